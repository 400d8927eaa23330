// The action-script runner: starting, running, stopping and querying the
// run slots of the 22 script blocks, selector resolution, position codes
// and the effect-slot numbers every opcode shares.
#include <cstring>

#include "battle/battle_present.h"
#include "battle_script/bs_flow_step.h"
#include "battle_script/bs_opcode.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "field/effect_work.h"

namespace {

constexpr float BS_DEG_TO_RAD = 0.017453292f;

// Low byte first, read one byte at a time, so an odd offset needs no alignment. The bytes 34 12
// (hex) give 0x1234.
WORD ReadU16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Sets a slot up to run from an offset of a block; false (logged, slot
// untouched) when the offset lies outside the block.
bool BeginSlot(SBtScriptSlot& s, BYTE* pBase, int nOffset, BYTE byOption)
{
    if (!pBase || nOffset < 0 || nOffset >= BT_SCRIPT_BYTES) {
        DebugPrintf("action script: start offset %d lies outside the block; nothing starts\n", nOffset);
        return false;
    }
    s.pBase = pBase;
    s.pCursor = pBase + nOffset;
    // The flag word is assigned, not or-ed. A motion bit left by the slot's previous script would
    // otherwise send the new one into ResumeStep.
    s.wFlags = static_cast<WORD>(BS_SLOT_RUNNING | (byOption ? BS_SLOT_OPTION : 0));
    s.RetStack.Init();
    s.MarkStack.Init();
    return true;
}

// Starts an entry of a shared block (magic, item, control) in one of its
// slots and runs the whole block once.
void StartSharedScript(CBattle& bt, SBtObjWork* pObj, int nBlock, WORD wEntry, BYTE bySlot)
{
    if (bySlot >= BT_SCRIPT_SLOTS)
        return;
    SBtScriptBlock& b = bt.m_ScriptBlock[nBlock];
    const int nOff = ScriptEntryOffset(b, wEntry);
    if (nOff < 0) {
        DebugTrace("action script: block %d has no entry %d\n", nBlock, wEntry);
        return;
    }
    if (!BeginSlot(b.Slot[bySlot], b.byData, nOff, 0))
        return;
    // Runs every running slot of the block, not only the new one, so scripts already going there
    // get an extra turn, with pObj as their acting object.
    RunScriptBlock(bt, pObj, &b);
}

D3DXVECTOR3 DispPos(const SBtObjWork* p)
{
    const float* v = g_BtChrDisp[ObjIndex(p)].Chr.m_vPos;
    return D3DXVECTOR3(v[0], v[1], v[2]);
}

// ObjIndex is used to index g_BtChrDisp, so pointers from outside the object array have to be
// turned away before it is called.
bool IsObj(const SBtObjWork* p) { return p && p >= g_BtObjWork && p < g_BtObjWork + BT_OBJ_COUNT; }

D3DXVECTOR3 MiddleOf(const SBtObjWork* p) { return DispPos(p) + g_BtChrDisp[ObjIndex(p)].vCentreOffset; }

SBtObjWork* CurrentTarget(SBtObjWork* pActing)
{
    // The same two limits as selector 254 in BsResolveOther, but without a log line.
    if (!pActing || pActing->byTargetCur >= pActing->byTargetNum || pActing->byTargetCur >= BT_TARGET_MAX)
        return nullptr;
    return BtObj(pActing->wTarget[pActing->byTargetCur]);
}

// One random object of a list; nullptr when the list is empty.
SBtObjWork* RandomOf(const WORD* pList, int nCount)
{
    if (nCount <= 0)
        return nullptr;
    return BtObj(pList[RandomBelow(static_cast<WORD>(nCount))]);
}

}  // namespace

// Blocks are numbered like their objects. Objects from BT_SCRIPT_OBJ_COUNT up own none, and the
// callers here take nullptr as "nothing to do".
SBtScriptBlock* ObjScriptBlock(CBattle& bt, const SBtObjWork* pObj)
{
    if (!IsObj(pObj))
        return nullptr;
    const int n = ObjIndex(pObj);
    return n < BT_SCRIPT_OBJ_COUNT ? &bt.m_ScriptBlock[n] : nullptr;
}

// The block's first word is the offset of its entry table, and each entry is a two-byte offset.
// With the table at 32, entry 3 is read from 32 + 2 x 3 = 38. The answer is -1 when the table cell
// or the offset found in it lies outside the block.
int ScriptEntryOffset(const SBtScriptBlock& block, WORD wEntry)
{
    const int nTable = ReadU16(block.byData);
    const int nAt = nTable + 2 * wEntry;
    if (nAt + 2 > BT_SCRIPT_BYTES)
        return -1;
    const int nOff = ReadU16(block.byData + nAt);
    return nOff >= BT_SCRIPT_BYTES ? -1 : nOff;
}

// Resolves one selector to at most one object. Group selectors such as 252 fall through to the
// default and give nullptr, so a command that accepts them has to handle them before it comes
// here. A plain number gives that record whether or not the object is present.
SBtObjWork* BsResolveOther(CBattle& bt, SBtObjWork* pActing, BYTE bySelector)
{
    switch (bySelector) {
    case 255:
        return pActing;
    case 254:
        if (!pActing)
            return nullptr;
        if (pActing->byTargetCur >= pActing->byTargetNum || pActing->byTargetCur >= BT_TARGET_MAX) {
            DebugTrace("Target Counter is Over.");
            return nullptr;
        }
        return BtObj(pActing->wTarget[pActing->byTargetCur]);
    case 234:
        return bt.m_byMemberCur < bt.m_sChainCount ? bt.GetChainMember(bt.m_byMemberCur) : nullptr;
    default:
        return bySelector < BT_OBJ_COUNT ? &g_BtObjWork[bySelector] : nullptr;
    }
}

// Hands pActing back so that a handler can test it within its condition. The slot is not stopped:
// a script without an acting object simply goes on behind the command.
SBtObjWork* BsNeedActing(SBtObjWork* pActing, SBtScriptSlot& slot)
{
    if (!pActing) {
        const long nOff = static_cast<long>(slot.pCursor - slot.pBase);
        DebugTrace("action script: opcode %d at %ld needs an acting object; skipped\n", slot.pCursor[0], nOff);
    }
    return pActing;
}

// Offsets count from the start of the block the slot runs, which need not be the object's own. On
// a bad target the cursor stays where it was.
bool BsJump(SBtScriptSlot& slot, WORD wOffset)
{
    if (wOffset >= BT_SCRIPT_BYTES) {
        BsFault(slot, "jump target outside the block");
        return false;
    }
    slot.pCursor = slot.pBase + wOffset;
    return true;
}

// The slot belongs to pObj, but pBlock may be the data of another block, so a slot's pBase can
// differ from its owner's byData. The script runs at once, up to its first yield, before this
// returns.
void StartScript(CBattle& bt, SBtObjWork* pObj, BYTE* pBlock, int nSlot, int nOffset, BYTE byOption)
{
    if (nSlot < 0 || nSlot >= BT_SCRIPT_SLOTS)
        return;
    SBtScriptBlock* pOwn = ObjScriptBlock(bt, pObj);
    if (!pOwn)
        return;
    SBtScriptSlot& s = pOwn->Slot[nSlot];
    if (BeginSlot(s, pBlock, nOffset, byOption))
        RunScriptSlot(bt, pObj, &s);
}

namespace {

// nDone: opcodes the slot already ran this frame.
[[gnu::always_inline]] inline void RunSlotSteps(CBattle& bt, SBtObjWork* pObj, SBtScriptSlot* pSlot, int nDone)
{
    // Counting from nDone makes a resumed step and the opcodes after it share one frame limit. The
    // running bit is tested on each turn because a handler may stop its own slot.
    for (int n = nDone; pSlot->wFlags & BS_SLOT_RUNNING;) {
        // One unsigned compare: below the base wraps to a large offset.
        if (!pSlot->pBase ||
            static_cast<size_t>(pSlot->pCursor - pSlot->pBase) >= static_cast<size_t>(BT_SCRIPT_BYTES)) {
            BsFault(*pSlot, "cursor outside the block");
            return;
        }
        // The cheap flow opcodes run here with the offset in a register;
        // the cursor is stored only when another opcode comes up.
        uint32_t nOff = static_cast<uint32_t>(pSlot->pCursor - pSlot->pBase);
        for (;;) {
            // Ends a script that loops without yielding. The slot's own cursor is stale inside
            // this loop, so it is stored before the fault is raised.
            if (n++ >= BS_FRAME_OPCODE_CAP) {
                pSlot->pCursor = pSlot->pBase + nOff;
                BsFault(*pSlot, "no yield within the frame's opcode limit");
                return;
            }
            const EBsStep e = BsFlowStep(bt, pObj, *pSlot, nOff);
            // nOff is not written back on this path, so a flow step that yields has to leave
            // pCursor right by itself.
            if (e == EBsStep::Yield)
                return;
            if (e == EBsStep::Other)
                break;
            // A flow step may have moved the offset past the end, so it is tested before the next
            // opcode byte is read.
            if (nOff >= static_cast<uint32_t>(BT_SCRIPT_BYTES)) {
                pSlot->pCursor = pSlot->pBase + nOff;
                BsFault(*pSlot, "cursor outside the block");
                return;
            }
        }
        pSlot->pCursor = pSlot->pBase + nOff;
        const BYTE byOp = *pSlot->pCursor;
        // Opcode 0 is the normal end of a script. Numbers from BS_OPCODES up end it just as
        // quietly, which also keeps the table index below in range. A number inside the table with
        // no handler is a fault instead.
        if (byOp == 0 || byOp >= BS_OPCODES) {
            pSlot->wFlags &= static_cast<WORD>(~BS_SLOT_RUNNING);
            return;
        }
        const BsHandler pfn = g_BsHandler[byOp];
        if (!pfn) {
            BsFault(*pSlot, "opcode without a handler");
            return;
        }
        // A handler answers non-zero to end the slot's turn and 0 to go on with the next opcode in
        // the same frame.
        if (pfn(bt, pObj, *pSlot))
            return;
    }
}

// Starts run the started slot at once, so scripts that start each other
// nest; a cycle of starts ends here instead of exhausting the stack.
thread_local int t_nDepth = 0;

// Counting in the constructor and destructor brings the depth back down on each of the many
// returns of RunSlotSteps.
struct SDepth {
    SDepth() { ++t_nDepth; }
    ~SDepth() { --t_nDepth; }
};

inline void RunSlotGuarded(CBattle& bt, SBtObjWork* pObj, SBtScriptSlot* pSlot, int nDone = 0)
{
    if (t_nDepth >= BS_MAX_NESTING) {
        BsFault(*pSlot, "starts nest too deep");
        return;
    }
    SDepth depth;
    RunSlotSteps(bt, pObj, pSlot, nDone);
}

// A slot in the middle of a multi-frame command (a motion bit set, the
// cursor on a step handler's opcode) goes straight into that handler, as
// the first turn of the loop above would; while the motion goes on that
// is all the slot does this frame. False when the slot needs the full run.
inline bool ResumeStep(CBattle& bt, SBtObjWork* pObj, SBtScriptSlot& s)
{
    if (!s.pBase || static_cast<size_t>(s.pCursor - s.pBase) >= static_cast<size_t>(BT_SCRIPT_BYTES))
        return false;
    const BsHandler pfn = g_BsStep[*s.pCursor];
    // At the nesting limit the answer is false, so the slot goes to RunSlotGuarded, which raises
    // the fault.
    if (!pfn || t_nDepth >= BS_MAX_NESTING)
        return false;
    int nAnswer;
    {
        // This scope closes before the call below, so the rest of the script counts as one nesting
        // level and not two.
        SDepth depth;
        nAnswer = pfn(bt, pObj, s);
    }
    // An answer of 0 lets the script go on in the same frame. The 1 stands for the step just run,
    // so it counts toward the opcode limit.
    if (nAnswer == 0 && (s.wFlags & BS_SLOT_RUNNING))
        RunSlotGuarded(bt, pObj, &s, 1);
    return true;
}

}  // namespace

void RunScriptSlot(CBattle& bt, SBtObjWork* pObj, SBtScriptSlot* pSlot)
{
    if (pSlot)
        RunSlotGuarded(bt, pObj, pSlot);
}

void RunScriptBlock(CBattle& bt, SBtObjWork* pObj, SBtScriptBlock* pBlock)
{
    if (!pBlock)
        return;
    for (SBtScriptSlot& s : pBlock->Slot) {
        // The flags are read when the slot's turn comes, not beforehand: an earlier slot's script
        // may have started or stopped this one within the same pass.
        const WORD w = s.wFlags;
        if (!(w & BS_SLOT_RUNNING))
            continue;
        if ((w & (BS_SLOT_MOTION_A | BS_SLOT_MOTION_B)) && ResumeStep(bt, pObj, s))
            continue;
        RunSlotGuarded(bt, pObj, &s);
    }
}

// A null block or a slot number out of range counts as idle, so a caller waiting for the end is
// not held up by it. With -1 all slots of the block have to be idle.
bool IsScriptIdle(const SBtScriptBlock* pBlock, int n)
{
    if (!pBlock)
        return true;
    if (n == -1) {
        for (const SBtScriptSlot& s : pBlock->Slot)
            if (s.wFlags & BS_SLOT_RUNNING)
                return false;
        return true;
    }
    if (n < 0 || n >= BT_SCRIPT_SLOTS)
        return true;
    return !(pBlock->Slot[n].wFlags & BS_SLOT_RUNNING);
}

// The test uses the mark up, whether it matches or not. With -1 the slots are popped in order up
// to the first match: for marks 5, 7, 7 and the value 7, the first two slots lose theirs and the
// third keeps its own.
bool PopScriptMark(SBtObjWork*, SBtScriptBlock* pBlock, int n, BYTE byValue)
{
    if (!pBlock)
        return false;
    if (n == -1) {
        for (SBtScriptSlot& s : pBlock->Slot)
            if (s.MarkStack.Pop() == byValue)
                return true;
        return false;
    }
    if (n < 0 || n >= BT_SCRIPT_SLOTS)
        return false;
    return pBlock->Slot[n].MarkStack.Pop() == byValue;
}

void StartObjScript(CBattle& bt, SBtObjWork* pObj, WORD wEntry, BYTE byOption, BYTE bySlot)
{
    if (IsPresent(pObj))
        SetObjScript(bt, pObj, ObjScriptBlock(bt, pObj), wEntry, byOption, bySlot);
}

void SetObjScript(CBattle& bt, SBtObjWork* pObj, SBtScriptBlock* pBlock, WORD wEntry, BYTE byOption, BYTE bySlot)
{
    if (!IsPresent(pObj) || !IsObj(pObj) || !pBlock || wEntry == 0xFFFF)
        return;
    SBtChrDisp& d = g_BtChrDisp[ObjIndex(pObj)];
    // An entry that is already current is not restarted. StopScript on slot 0 or on 255 resets
    // wScriptEntry, after which the same entry is accepted again.
    if (d.wScriptEntry == wEntry)
        return;
    const int nOff = ScriptEntryOffset(*pBlock, wEntry);
    if (nOff < 0) {
        DebugTrace("action script: object %d has no entry %d\n", ObjIndex(pObj), wEntry);
        return;
    }
    // Stored before the start, because the script runs inside StartScript and may itself set
    // another entry. Storing it afterwards would overwrite that newer value.
    d.wScriptEntry = wEntry;
    // The block's second word is the offset of eight anchor pairs, x then y, one byte each; pair 3
    // lies at +6 and +7. If the 16 bytes do not fit in the block, the old anchors stay and the
    // script still starts.
    const int nAnchors = ReadU16(pBlock->byData + 2);
    if (nAnchors + 16 <= BT_SCRIPT_BYTES) {
        for (int i = 0; i < 8; ++i) {
            d.Chr.m_byAnchorX[i] = pBlock->byData[nAnchors + 2 * i];
            d.Chr.m_byAnchorY[i] = pBlock->byData[nAnchors + 2 * i + 1];
        }
    }
    // Clears the displacement an earlier script may have left, so the new one starts from the
    // object's plain position.
    for (float& f : d.Chr.m_vOffset)
        f = 0.0f;
    StartScript(bt, pObj, pBlock->byData, bySlot, nOff, byOption);
}

void StartMagicScript(CBattle& bt, SBtObjWork* pObj, WORD wEntry, BYTE bySlot)
{
    StartSharedScript(bt, pObj, BT_BLOCK_MAGIC, wEntry, bySlot);
}

void StartItemScript(CBattle& bt, SBtObjWork* pObj, WORD wEntry, BYTE bySlot)
{
    StartSharedScript(bt, pObj, BT_BLOCK_ITEM, wEntry, bySlot);
}

void StartControlScript(CBattle& bt, SBtObjWork* pObj, WORD wEntry, BYTE bySlot)
{
    // Without this battle flag the request is dropped. The first run gets pObj as acting object,
    // but later runs from RunBattleScripts get none, so commands in control scripts have to cope
    // with nullptr.
    if (bt.m_dwFlags & 0x4000)
        StartSharedScript(bt, pObj, BT_BLOCK_CONTROL, wEntry, bySlot);
}

void StopScript(CBattle& bt, SBtObjWork* pObj, BYTE n)
{
    SBtScriptBlock* pBlock = ObjScriptBlock(bt, pObj);
    if (!pBlock)
        return;
    if (n == 255) {
        // Only the running bit goes. The cursor and stacks keep their values until BeginSlot sets
        // the slot up again.
        for (SBtScriptSlot& s : pBlock->Slot)
            s.wFlags &= static_cast<WORD>(~BS_SLOT_RUNNING);
    } else if (n < BT_SCRIPT_SLOTS) {
        pBlock->Slot[n].wFlags &= static_cast<WORD>(~BS_SLOT_RUNNING);
    } else {
        return;
    }
    // Forgetting the entry lets SetObjScript start the same one again. Stopping any other slot
    // leaves the object's current entry in force.
    if (n == 255 || n == 0)
        g_BtChrDisp[ObjIndex(pObj)].wScriptEntry = 0xFFFF;
}

void ClearScripts(CBattle& bt)
{
    // This wipes the loaded script data as well as the slots, so blocks have to be filled again
    // before anything is started from them.
    std::memset(static_cast<void*>(bt.m_ScriptBlock), 0, sizeof(bt.m_ScriptBlock));
}

// *pv comes in as an offset and goes out as offset plus point, so the caller has to set it first.
// A code that names nothing, or whose object is absent, leaves it as it was.
void GetScriptPoint(CBattle& bt, SBtObjWork* pActing, SBtObjWork* pSelected, BYTE byCode, D3DXVECTOR3* pv)
{
    if (!pv)
        return;
    auto add = [pv](const D3DXVECTOR3& p) { *pv += p; };
    if (byCode < BT_OBJ_COUNT) {
        add(DispPos(&g_BtObjWork[byCode]));
        return;
    }
    const bool bActing = IsObj(pActing);
    const bool bSelected = IsObj(pSelected);
    D3DXVECTOR3 c;
    switch (byCode) {
    case 231: {
        if (!bActing)
            return;
        // The offset is first turned by the direction from the acting object to the centre of its
        // targets, then the centre is added. It therefore follows that line and not the world
        // axes.
        GetTargetsCentre(&c, pActing, true);
        D3DXVECTOR3 dir = c - DispPos(pActing), ang;
        GetDirectionAngles(&ang, &dir);
        D3DXMATRIX m;
        D3DXMatrixRotationYawPitchRoll(&m, ang.x * BS_DEG_TO_RAD, ang.y * BS_DEG_TO_RAD, 0.0f);
        D3DXVECTOR3 turned;
        D3DXVec3TransformCoord(&turned, pv, &m);
        *pv = turned + c;
        return;
    }
    case 234:
        if (SBtObjWork* p = BsResolve(bt, pActing, 234); IsObj(p))
            add(DispPos(p));
        return;
    case 235:
        if (!bSelected)
            return;
        // Asking for this point also acts on the object, since the walk is set up before vGoal is
        // read. Code 238 reads the goal as it stands.
        bt.SetWalkToTarget(pSelected, pSelected->fMoveSpeed, false);
        add(pSelected->vGoal);
        return;
    case 236: {
        WORD list[BT_OBJ_COUNT];
        // Drawn anew on each call, so two requests with the same code may give different enemies.
        if (SBtObjWork* p = RandomOf(list, ListLivingEnemies(list)))
            add(DispPos(p));
        return;
    }
    case 237: {
        WORD list[BT_OBJ_COUNT];
        if (SBtObjWork* p = RandomOf(list, ListPartyObjects(list, false)))
            add(DispPos(p));
        return;
    }
    case 238:
        if (bSelected)
            add(pSelected->vGoal);
        return;
    case 240:
        if (bSelected)
            add(g_BtChrDisp[ObjIndex(pSelected)].vSavedPoint);
        return;
    case 241: {
        if (!bActing)
            return;
        const int nLinked = bt.GetLinkedObject(ObjIndex(pActing));
        if (nLinked < BT_OBJ_COUNT)
            add(DispPos(&g_BtObjWork[nLinked]));
        return;
    }
    case 242:
        if (bActing)
            add(*GetTargetsCentre(&c, pActing, true));
        return;
    case 243:
        pv->x += 8.0f;
        pv->z += 8.0f;
        return;
    case 244:
    case 252:
        if (bActing)
            add(*GetTargetsCentre(&c, pActing, false));
        return;
    case 248:
        if (SBtObjWork* p = CurrentTarget(pActing))
            add(MiddleOf(p));
        return;
    case 249:
        if (bActing)
            add(MiddleOf(pActing));
        return;
    case 250:
        g_Camera.GetTarget(&c);
        add(c);
        return;
    case 251:
        if (bActing) {
            // The stored cell has no height, so y keeps the incoming offset.
            pv->x += pActing->sTargetX;
            pv->z += pActing->sTargetZ;
        }
        return;
    case 254:
        if (SBtObjWork* p = CurrentTarget(pActing))
            add(DispPos(p));
        return;
    case 255:
        if (bActing)
            add(DispPos(pActing));
        return;
    default:
        return;
    }
}

// Numbers below EFFECT_SLOTS, and 128, which stands for slot 13, name slots shared by the whole
// battle. 256 to 271 name the acting object's own sixteen, so 259 is its hEffectData[3]. The
// answer is the address of the slot, which lets the caller replace its content.
SEffectData** GetEffectDataSlot(WORD wNumber, SBtObjWork* pActing)
{
    if (wNumber < EFFECT_SLOTS)
        return &g_EffectSlot[wNumber];
    if (wNumber == 128)
        return &g_EffectSlot[13];
    if (wNumber >= 256 && wNumber < 256 + 16 && IsObj(pActing))
        return &pActing->hEffectData[wNumber - 256];
    return nullptr;
}

CBattleEffect** GetEffectHandleSlot(SBtObjWork* pObj, WORD n)
{
    if (!IsObj(pObj) || n >= BT_OBJ_EFFECTS)
        return nullptr;
    return &pObj->hEffect[n];
}

void RunBattleScripts(CBattle& bt, bool* pbFirst)
{
    if (!(bt.m_dwFlags & BTL_LIVE))
        return;
    // Read once, so all objects in this pass are treated alike even if a script switches the
    // timer. While it runs, actions stand still but the scripts go on.
    const bool bTimer = bt.IsLoadTimerRunning();
    for (int i = BT_SCRIPT_OBJ_COUNT - 1; i >= 0; --i) {
        SBtObjWork* p = &g_BtObjWork[i];
        // Tested at the object's own turn, since a script run earlier in this loop can load or
        // release objects.
        if (!IsPresent(p))
            continue;
        if (!bTimer)
            bt.UpdateAction(p);
        RunScriptBlock(bt, p, &bt.m_ScriptBlock[i]);
    }
    // Objects that run the same idle script start at different points of it.
    if (pbFirst && !*pbFirst) {
        *pbFirst = true;
        // A frame time of 1 during these extra runs keeps the starting points independent of the
        // real frame rate. It has to be put back before the runs below.
        const float fSaved = g_fBtFrameTime;
        g_fBtFrameTime = 1.0f;
        for (int i = 0; i < BT_RULE_OBJ_COUNT; ++i) {
            SBtObjWork* p = &g_BtObjWork[i];
            if (!IsPresent(p))
                continue;
            // Zero to 199 extra passes, drawn once per object; UpdateAction is not called in them.
            for (int n = RandomBelow(200); n > 0; --n)
                RunScriptBlock(bt, p, &bt.m_ScriptBlock[i]);
        }
        g_fBtFrameTime = fSaved;
    }
    // Magic and item scripts need the actor as their acting object, so they stand still while
    // m_nActor names no object.
    if (SBtObjWork* pActor = BtObj(bt.m_nActor)) {
        RunScriptBlock(bt, pActor, &bt.m_ScriptBlock[BT_BLOCK_MAGIC]);
        RunScriptBlock(bt, pActor, &bt.m_ScriptBlock[BT_BLOCK_ITEM]);
    }
    RunScriptBlock(bt, nullptr, &bt.m_ScriptBlock[BT_BLOCK_CONTROL]);
}

// Has to run before any script does: an opcode whose table entry is empty faults the slot.
void InstallBsCommands()
{
    InstallBsFlowCommands();
    InstallBsStateCommands();
    InstallBsCallcCommands();
    InstallBsPresentCommands();
}
