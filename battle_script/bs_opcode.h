// What every action-script opcode handler shares: its signature, the
// bounded operand reader, the handler table and the object selectors.
//
// A handler receives the battle, the acting object (none in the control
// block) and the slot whose cursor stands on its opcode byte. It reads its
// operands through CBsArgs, which never reads outside the block, and
// answers 0 (go on with the next opcode this frame) or non-zero (yield).
#pragma once

#include <cstring>

#include "battle/battle.h"

constexpr int BS_OPCODES = 178;

// Slot flag bits.
constexpr WORD BS_SLOT_MOTION_A = 0x01;   // turns, jumps, lerps, offset moves
constexpr WORD BS_SLOT_MOTION_B = 0x02;   // walks, straight moves, circles
constexpr WORD BS_SLOT_RUNNING = 0x04;
constexpr WORD BS_SLOT_OPTION = 0x10;

using BsHandler = int (*)(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot);

// The 178-entry dispatch table. Each family of opcodes fills its entries
// when the battle interface is installed; an entry left empty ends the
// slot with a log line.
void BsSetHandler(int nOpcode, BsHandler pfn);
BsHandler BsGetHandler(int nOpcode);
// The table itself, for the runner's dispatch.
extern BsHandler g_BsHandler[BS_OPCODES];
// A multi-frame command whose handler, run again while the slot's motion
// bit (0x01 or 0x02) is set, only steps its motion: registered as by
// BsSetHandler, and the runner re-enters it directly in the frames it
// waits, past the generic decode. Any other registration of the opcode
// takes it off that path.
void BsSetStepHandler(int nOpcode, BsHandler pfn);
// Those handlers by opcode byte (256 entries, so any byte indexes it).
extern BsHandler g_BsStep[256];

// Ends the slot (running bit cleared) after a fault, with one log line
// naming the opcode and its offset in the block.
void BsFault(SBtScriptSlot& slot, const char* pszWhy);

// Reads the operands that follow the opcode byte at slot.pCursor. Every
// read checks the block's end; a read past it marks the reader bad and
// answers 0. Commit() moves the cursor behind the operands read, or ends
// the slot with a log line when a read failed (the handler then returns
// non-zero at once).
class CBsArgs {
public:
    explicit CBsArgs(SBtScriptSlot& slot)
        : m_Slot(slot), m_pOp(slot.pCursor), m_pPos(slot.pCursor + 1),
          m_pEnd(slot.pBase + BT_SCRIPT_BYTES) {
        if (m_pOp < slot.pBase || m_pOp >= m_pEnd) m_bOk = false;
    }

    BYTE U8() { BYTE v = 0; Take(&v, 1); return v; }
    signed char S8() { return static_cast<signed char>(U8()); }
    WORD U16() { WORD v = 0; Take(&v, 2); return v; }
    SHORT S16() { return static_cast<SHORT>(U16()); }
    DWORD U32() { DWORD v = 0; Take(&v, 4); return v; }
    int S32() { return static_cast<int>(U32()); }
    // A signed 32-bit value in thousandths.
    float Milli() { return static_cast<float>(S32()) * 0.001f; }

    // An inline zero-ended string: copied into pBuf (nMax bytes including
    // the zero), cut at a character boundary of double-byte text; the
    // cursor always ends behind the terminating zero. A string that runs
    // to the block's end is a bad read.
    const char* Str(char* pBuf, int nMax);
    // The string in place (no copy), or "" after a bad read.
    const char* StrInPlace();

    bool Ok() const { return m_bOk; }
    // Where the next operand would be read (block-relative offset).
    int Offset() const { return static_cast<int>(m_pPos - m_Slot.pBase); }

    // Moves the cursor behind the operands; false (slot ended, logged)
    // after a bad read.
    bool Commit()
    {
        if (!m_bOk)
            return Fail();
        m_Slot.pCursor = m_pPos;
        return true;
    }
    // Leaves the cursor on the opcode byte so the command runs again next
    // frame; answers the yield value (1).
    int Wait() { m_Slot.pCursor = m_pOp; return 1; }

private:
    bool Fail();
    void Take(void* p, size_t n) {
        if (!m_bOk || m_pPos + n > m_pEnd) { m_bOk = false; std::memset(p, 0, n); return; }
        std::memcpy(p, m_pPos, n);
        m_pPos += n;
    }

    SBtScriptSlot& m_Slot;
    BYTE* m_pOp;
    BYTE* m_pPos;
    BYTE* m_pEnd;
    bool m_bOk = true;
};

// Selector resolution shared by the opcodes that say their selector is
// resolved: 255 the acting object, 254 its current target, 234 the chain
// member at the member cursor, 0-20 that object. Answers nullptr when the
// selector names nothing (the command is then skipped: operands consumed,
// nothing done, no wait); 254 past the target count logs
// "Target Counter is Over.". 255, by far the most frequent selector, is
// answered inline; BsResolveOther does the rest.
SBtObjWork* BsResolveOther(CBattle& bt, SBtObjWork* pActing, BYTE bySelector);
inline SBtObjWork* BsResolve(CBattle& bt, SBtObjWork* pActing, BYTE bySelector)
{
    return bySelector == 255 ? pActing : BsResolveOther(bt, pActing, bySelector);
}

// The slot's own block, or nullptr when its base is not one of the 22.
SBtScriptBlock* BsBlockOf(CBattle& bt, const SBtScriptSlot& slot);

// ---- the runner and the operations the battle starts scripts with ----

class CBattleEffect;
struct SEffectData;

// Opcodes one slot may run in one frame before it counts as runaway and
// ends with a log line (valid scripts yield long before).
constexpr int BS_FRAME_OPCODE_CAP = 100000;
// How deep starts (which run the started slot at once) may nest.
constexpr int BS_MAX_NESTING = 16;

// The object's own block (objects 0-18); nullptr for the summon templates
// 19 and 20 and for anything else.
SBtScriptBlock* ObjScriptBlock(CBattle& bt, const SBtObjWork* pObj);
// The code offset of an entry of a block, or -1 when the block has no such
// script (table slot past the block, 0xFFFF, or 20,000 and above).
int ScriptEntryOffset(const SBtScriptBlock& block, WORD wEntry);

void StartScript(CBattle& bt, SBtObjWork* pObj, BYTE* pBlock, int nSlot, int nOffset, BYTE byOption);
void RunScriptSlot(CBattle& bt, SBtObjWork* pObj, SBtScriptSlot* pSlot);
void RunScriptBlock(CBattle& bt, SBtObjWork* pObj, SBtScriptBlock* pBlock);
// n = -1: no slot runs; n 0-3: that slot does not run; other n: idle.
bool IsScriptIdle(const SBtScriptBlock* pBlock, int n);
bool PopScriptMark(SBtObjWork* pObj, SBtScriptBlock* pBlock, int n, BYTE byValue);
void StartObjScript(CBattle& bt, SBtObjWork* pObj, WORD wEntry, BYTE byOption, BYTE bySlot);
void SetObjScript(CBattle& bt, SBtObjWork* pObj, SBtScriptBlock* pBlock, WORD wEntry, BYTE byOption, BYTE bySlot);
void StartMagicScript(CBattle& bt, SBtObjWork* pObj, WORD wEntry, BYTE bySlot);
void StartItemScript(CBattle& bt, SBtObjWork* pObj, WORD wEntry, BYTE bySlot);
void StartControlScript(CBattle& bt, SBtObjWork* pObj, WORD wEntry, BYTE bySlot);
// n 255: every slot; 0-3 that slot; others nothing.
void StopScript(CBattle& bt, SBtObjWork* pObj, BYTE n);
void ClearScripts(CBattle& bt);
// Adds the point of a position code to *pv (codes naming nothing leave it).
void GetScriptPoint(CBattle& bt, SBtObjWork* pActing, SBtObjWork* pSelected, BYTE byCode, D3DXVECTOR3* pv);
SEffectData** GetEffectDataSlot(WORD wNumber, SBtObjWork* pActing);
CBattleEffect** GetEffectHandleSlot(SBtObjWork* pObj, WORD n);
// The frame's script pass (see CBattle::RunScripts).
void RunBattleScripts(CBattle& bt, bool* pbFirst);

// cursor := base + offset; an offset outside the block ends the slot
// with a log line (false).
bool BsJump(SBtScriptSlot& slot, WORD wOffset);

// The acting object of a slot's command, or nullptr after logging once per
// opcode: commands that need one are skipped in the control block.
SBtObjWork* BsNeedActing(SBtObjWork* pActing, SBtScriptSlot& slot);

// Registers the handlers of the flow, battle-state and routine-call
// families, and of the presentation families (InstallBsPresentCommands).
void InstallBsCommands();
void InstallBsFlowCommands();
void InstallBsStateCommands();
void InstallBsCallcCommands();
void InstallBsPresentCommands();
// Puts back what callc 4 changed in magic records (battle release).
void UndoMagicPatches();
// Battle release: the load timer stops and magic records are restored.
void ReleaseBattleScripts();
// Fills g_BtScriptHooks (part of InstallBattleScriptHooks).
void InstallBsScriptHooks();


