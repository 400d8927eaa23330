// Flow of action scripts: jumps and subroutines, counters, loops over the
// targets and the chain members, starting, stopping and waiting for other
// slots, waits on time and on the battle's state machine, and the
// conditional jump over 32 sources.
#include <algorithm>

#include "battle/battle_hooks.h"
#include "battle_script/battle_popup.h"
#include "battle_script/bs_flow_step.h"
#include "battle_script/bs_opcode.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "script/game_state.h"
#include "script/script.h"

namespace {

// A handler returns this to end the slot's turn for the frame, whether it waits or has faulted; 0
// lets the next opcode run in the same frame.
constexpr int BS_YIELD = 1;

// The one-byte opcodes: the cursor stood on a byte of the block, so one
// past it is at most the block's end, which the runner's next fetch checks.
int Advance(SBtScriptSlot& s)
{
    ++s.pCursor;
    return 0;
}

// The cheap flow opcodes of BsFlowStep, one at the slot's cursor.
int OpFlowStep(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    // A cursor in front of pBase gives a negative difference, which the cast turns into a huge
    // value, so the one comparison below rejects both sides of the block.
    const size_t nAt = static_cast<size_t>(s.pCursor - s.pBase);
    if (!s.pBase || nAt >= static_cast<size_t>(BT_SCRIPT_BYTES)) {
        BsFault(s, "cursor outside the block");
        return BS_YIELD;
    }
    uint32_t nOff = static_cast<uint32_t>(nAt);
    // On Next only the local offset has moved, so the cursor is stored here. On Yield the step has
    // stored it already; writing nOff back would undo the step past a finished wait and run that
    // wait again.
    switch (BsFlowStep(bt, pActing, s, nOff)) {
    case EBsStep::Next:
        s.pCursor = s.pBase + nOff;
        return 0;
    case EBsStep::Yield:
        return BS_YIELD;
    case EBsStep::Other:
        break;
    }
    BsFault(s, "opcode without a handler");
    return BS_YIELD;
}

// Objects that can be waited on: 0-15 and present.
SBtObjWork* Waitable(SBtObjWork* p)
{
    // Null tells the caller there is nothing to wait for, so an absent object cannot hold a script
    // up.
    return p && ObjIndex(p) < BT_RULE_OBJ_COUNT && IsPresent(p) ? p : nullptr;
}

// Operands are selector, slot, offset and option. The new slot runs in the same block as the
// caller, so wOff counts from the caller's pBase. A selector that resolves to nothing starts
// nothing and the script goes on.
int OpThreadStart(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8(), bySlot = a.U8();
    const WORD wOff = a.U16();
    a.U8();  // the start option is read but never reaches the started slot
    if (!a.Commit())
        return BS_YIELD;
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        StartScript(bt, p, s.pBase, bySlot, wOff, 0);
    return 0;
}

// Holds the slot until script slot bySlot is idle on the selected object, or on all of the acting
// object's targets when the selector is 252.
int OpThreadWait(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8(), bySlot = a.U8();
    // A wait tests Ok before it commits, because the cursor has to stay on this opcode for as long
    // as the wait repeats.
    if (!a.Ok())
        return a.Commit() ? 0 : BS_YIELD;
    auto running = [&](SBtObjWork* p) {
        p = Waitable(p);
        return p && !IsScriptIdle(ObjScriptBlock(bt, p), bySlot);
    };
    bool bWait = false;
    if (bySel == 252) {
        // The count is checked against the array size as well, since byTargetNum alone does not
        // bound wTarget. Without an acting object or targets the loop does not run and the wait
        // ends at once.
        for (int i = 0; pActing && i < pActing->byTargetNum && i < BT_TARGET_MAX; ++i)
            bWait = bWait || running(BtObj(pActing->wTarget[i]));
    } else {
        bWait = running(BsResolve(bt, pActing, bySel));
    }
    if (bWait)
        return a.Wait();
    return a.Commit() ? 0 : BS_YIELD;
}

// Takes the same selectors as OpThreadWait, but without the Waitable filter: whatever object the
// selector resolves to gets the stop.
int OpThreadStop(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8(), bySlot = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    if (bySel == 252) {
        for (int i = 0; pActing && i < pActing->byTargetNum && i < BT_TARGET_MAX; ++i)
            if (SBtObjWork* p = BtObj(pActing->wTarget[i]))
                StopScript(bt, p, bySlot);
    } else if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
        StopScript(bt, p, bySlot);
    }
    return 0;
}

// Hands the acting object's targets to another object and then starts entry wEntry in that
// object's own block, not in the caller's.
int OpControlSet(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8();
    const WORD wEntry = a.U16();
    if (!a.Commit())
        return BS_YIELD;
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    if (!p)
        return 0;
    // The targets go over before the script is set, so the new script finds them in place. Without
    // an acting object the receiver keeps its old list.
    if (pActing) {
        std::copy(pActing->wTarget, pActing->wTarget + BT_TARGET_MAX, p->wTarget);
        p->byTargetNum = pActing->byTargetNum;
        p->byTargetCur = pActing->byTargetCur;
        p->sTargetX = pActing->sTargetX;
        p->sTargetZ = pActing->sTargetZ;
    }
    DebugTrace("control_set %d %d", ObjIndex(p), static_cast<SHORT>(wEntry));
    SetObjScript(bt, p, ObjScriptBlock(bt, p), wEntry, 0, 0);
    return 0;
}

// The operand is a plain object number, not a selector, and only slot 0 of that object's block is
// waited for.
int OpChrWait(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byObj = a.U8();
    if (!a.Ok())
        return a.Commit() ? 0 : BS_YIELD;
    // Objects 19 and up have no block of their own: nothing to wait for.
    if (byObj < BT_SCRIPT_OBJ_COUNT && !IsScriptIdle(&bt.m_ScriptBlock[byObj], 0))
        return a.Wait();
    return a.Commit() ? 0 : BS_YIELD;
}

// ---- test_jump ----

SBtObjWork* TestTarget(SBtObjWork* pActing)
{
    // After the last target the cursor equals the count, so this yields null and the target
    // sources of BsTest come out false.
    if (!pActing || pActing->byTargetCur >= pActing->byTargetNum || pActing->byTargetCur >= BT_TARGET_MAX)
        return nullptr;
    return BtObj(pActing->wTarget[pActing->byTargetCur]);
}

bool TargetBlocks(CBattle& bt, SBtObjWork* pActing, SBtObjWork* t)
{
    return FindCondition(t, COND_MAX_GUARD | COND_ARTS_GUARD) || t->bGuarded || BtGetBonusHeadKind() == 15 ||
           bt.IsArtsReflected(pActing, t);
}

// An object outside the chain gets 0, the same answer as the chain's first member, so callers
// cannot tell the two apart.
int ChainPosition(CBattle& bt, const SBtObjWork* p)
{
    for (int i = 0; i < bt.m_sChainCount && i < BT_CHAIN_MAX; ++i)
        if (bt.m_wChain[i] == ObjIndex(p))
            return i;
    return 0;
}

}  // namespace

bool BsTest(CBattle& bt, SBtObjWork* pA, const SBtScriptSlot& s, BYTE bySrc, BYTE byCmp, DWORD v)
{
    // v is captured by reference: the cases below that replace a special operand value rely on cmp
    // seeing the new v.
    auto cmp = [&](DWORD dwValue) { return BsCompare(byCmp, dwValue, v); };
    SBtObjWork* t = TestTarget(pA);
    // These sources work without an acting object. The rest follow the null check, where a missing
    // object gives false and so makes the script jump.
    switch (bySrc) {
    case 2: return cmp(s.wFlags);
    case 5: return cmp(s.byCounter);
    // Here the operand is the flag's number, not a value to compare, and byCmp is ignored.
    case 9: return IsScenarioFlag(static_cast<int>(v & 0xFFFF));
    case 17: return cmp(bt.m_dwCallResult);
    case 20: return cmp(RandomBelow(100));
    case 24: return cmp(g_GameState.m_dwFlags);
    case 25: return cmp(bt.m_dwBtlSetNo);
    case 27: return bt.m_wStolenItem != 0 && bt.m_wStolenItem != 9999;
    case 28: return bt.m_bRetry != 0;
    case 29: return cmp(static_cast<DWORD>(g_Script.m_nScene));
    default: break;
    }
    if (!pA)
        return false;
    const SBtChrDisp& d = g_BtChrDisp[ObjIndex(pA)];
    switch (bySrc) {
    // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed.
    case 1: return cmp(static_cast<BYTE>(pA->szName[24]));
    case 3: return t && cmp(t->wFlags);
    case 4: return t && cmp(t->wFlags2);
    // Operands 0 and 255 ask for the first and last target and ignore byCmp. With 3 targets, 255
    // is true at cursor 2, as 2 + 1 == 3.
    case 6:
        if (v == 0)
            return pA->byTargetCur == 0;
        if (v == 255)
            return pA->byTargetCur + 1 == pA->byTargetNum;
        return cmp(pA->byTargetCur);
    case 7:
    case 18: return cmp(static_cast<DWORD>(GetTargetCellSide(pA)));
    case 8: return cmp(pA->bResumed);
    case 10: return cmp(d.wModelNo);
    case 11: return cmp(d.byScriptVar);
    case 12: case 13: case 14: case 15: return cmp(pA->dwScriptWork[bySrc - 12]);
    // Operand 0xFFFFFFFF stands for the last chain position: with 4 members it becomes 3.
    case 16:
        if (v == 0xFFFFFFFF)
            v = static_cast<DWORD>(bt.m_sChainCount - 1);
        return cmp(static_cast<DWORD>(ChainPosition(bt, pA)));
    case 19: return cmp(pA->wPrevActNo);
    case 21: return cmp(pA->wUseMagic);
    case 22: return cmp(pA->byTargetNum);
    // Operand 22 stands for the target count, so it cannot be used as a literal cursor value here.
    case 23:
        if (v == 22)
            v = pA->byTargetNum;
        return cmp(pA->byTargetCur);
    case 26: return cmp(pA->Status.m_wLevel);
    case 30: return t && cmp(g_BtChrDisp[ObjIndex(t)].wFlags2);
    // Operand 255 becomes the object's own number, and other values from 19 up become 0, so 40
    // compares against object 0.
    case 31:
        if (v == 255)
            v = static_cast<DWORD>(ObjIndex(pA));
        else if (v >= 19)
            v = 0;
        return cmp(static_cast<DWORD>(ObjIndex(pA)));
    case 32: return t && cmp(TargetBlocks(bt, pA, t) ? 1 : 0);
    default: return false;
    }
}

namespace {

// Loop exit for the target opcodes: OpTargetFirst sets the cursor to 0, OpTargetNext raises it,
// and this jumps once it reaches the count. With 3 targets the body runs for 0, 1 and 2, and the
// jump comes at 3.
int OpTargetEndJump(CBattle&, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const WORD wOff = a.U16();
    if (!a.Commit())
        return BS_YIELD;
    if (BsNeedActing(pActing, s) && pActing->byTargetCur >= pActing->byTargetNum)
        return BsJump(s, wOff) ? 0 : BS_YIELD;
    return 0;
}

int OpTargetFirst(CBattle&, SBtObjWork* pActing, SBtScriptSlot& s)
{
    if (BsNeedActing(pActing, s))
        pActing->byTargetCur = 0;
    return Advance(s);
}

int OpTargetNext(CBattle&, SBtObjWork* pActing, SBtScriptSlot& s)
{
    if (BsNeedActing(pActing, s))
        ++pActing->byTargetCur;
    return Advance(s);
}

// Done when each selected object has at least one of the byBits set: for bits 6 a mark of 4 is
// enough.
int OpWaitChrState(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8(), byBits = a.U8();
    if (!a.Ok())
        return a.Commit() ? 0 : BS_YIELD;
    // Only objects 0-15 have a per-turn hit mark.
    auto marked = [&](const SBtObjWork* p) {
        const int n = p ? ObjIndex(p) : BT_RULE_OBJ_COUNT;
        // A missing object or one numbered 16 and up counts as marked; it could never get a mark
        // and would block the script, and the index would leave the range.
        return n >= BT_RULE_OBJ_COUNT || (bt.m_byHitMark[n] & byBits) != 0;
    };
    bool bDone = true;
    if (bySel == 252) {
        for (int i = 0; pActing && i < pActing->byTargetNum && i < BT_TARGET_MAX; ++i)
            bDone = bDone && marked(BtObj(pActing->wTarget[i]));
    } else {
        bDone = marked(BsResolve(bt, pActing, bySel));
    }
    if (!bDone)
        return a.Wait();
    return a.Commit() ? 0 : BS_YIELD;
}

int OpCallSub(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const WORD wOff = a.U16();
    if (!a.Commit())
        return BS_YIELD;
    // Commit has already moved the cursor past the operands, so this is the return offset: a call
    // at 100 takes 3 bytes and pushes 103. It must be pushed before BsJump replaces the cursor.
    // OpReturnSub casts back to WORD, which restores offsets above 32767.
    s.RetStack.Push(static_cast<SHORT>(s.pCursor - s.pBase));
    return BsJump(s, wOff) ? 0 : BS_YIELD;
}

int OpReturnSub(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    if (s.RetStack.m_byCount == 0) {
        BsFault(s, "return with an empty return stack");
        return BS_YIELD;
    }
    return BsJump(s, static_cast<WORD>(s.RetStack.Pop())) ? 0 : BS_YIELD;
}

int OpPushMark(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE v = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    s.MarkStack.Push(v);
    return 0;
}

int OpMagicScript(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    WORD wEntry = a.U16();
    // A failed read yields; a good read without an acting object merely skips the opcode.
    if (!a.Commit() || !BsNeedActing(pActing, s))
        return a.Ok() ? 0 : BS_YIELD;
    // 0xFFFF means the magic the object is using. Numbers from BT_OWN_CRAFT_FIRST up index
    // OwnCraft, whose first two bytes hold the entry, low byte first: 0x2C, 0x01 gives 300. An
    // index past the table starts nothing.
    if (wEntry == 0xFFFF) {
        wEntry = pActing->wUseMagic;
        if (wEntry >= BT_OWN_CRAFT_FIRST) {
            const int n = wEntry - BT_OWN_CRAFT_FIRST;
            if (n >= BT_OWN_CRAFTS)
                return 0;
            wEntry = static_cast<WORD>(pActing->OwnCraft[n][0] | (pActing->OwnCraft[n][1] << 8));
        }
    }
    StartMagicScript(bt, pActing, wEntry, 0);
    return 0;
}

// The opcode has no operands; CBsArgs serves only to hold the cursor or step it past the opcode.
int WaitBlock(CBattle& bt, SBtScriptSlot& s, int nBlock)
{
    CBsArgs a(s);
    if (!IsScriptIdle(&bt.m_ScriptBlock[nBlock], -1))
        return a.Wait();
    return a.Commit() ? 0 : BS_YIELD;
}

int OpMagicWait(CBattle& bt, SBtObjWork*, SBtScriptSlot& s) { return WaitBlock(bt, s, BT_BLOCK_MAGIC); }
int OpItemWait(CBattle& bt, SBtObjWork*, SBtScriptSlot& s) { return WaitBlock(bt, s, BT_BLOCK_ITEM); }

// Kind 10 looks at the phase, the others at the mode. An unlisted kind is never reached, so its
// wait does not end by itself.
bool BattleModeReached(const CBattle& bt, BYTE byKind)
{
    switch (byKind) {
    case 1: return bt.m_nMode == 28;
    case 2: return bt.m_nMode == 9;
    case 3: return bt.m_nMode == 24;
    case 5: return bt.m_nMode == 27;
    case 10: return bt.m_nPhase == 10;
    default: return false;
    }
}

int OpWaitBattleMode(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byKind = a.U8();
    if (!a.Ok())
        return a.Commit() ? 0 : BS_YIELD;
    // Stored before the test on each pass, so the battle holds the kind even when the wait ends at
    // once. It is not cleared here afterwards.
    bt.m_wWaitKind = byKind;
    if (!BattleModeReached(bt, byKind))
        return a.Wait();
    return a.Commit() ? 0 : BS_YIELD;
}

int OpWaitPhaseRun(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    if (bt.m_nPhase != 3)
        return a.Wait();
    return a.Commit() ? 0 : BS_YIELD;
}

int OpScpTest(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE v = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    DebugTrace("scp_test [%d] %x", v, v);
    return 0;
}

int OpItemScript(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    if (Advance(s))
        return BS_YIELD;
    if (BsNeedActing(pActing, s)) {
        const WORD w = pActing->wUseMagic;
        // Numbers from 400 up map to entries from 0, so 405 starts entry 5; anything lower starts
        // entry 0.
        StartItemScript(bt, pActing, w >= 400 ? static_cast<WORD>(w - 400) : 0, 0);
    }
    return 0;
}

// The operand is read only to step over it; the wait depends on the message state alone.
int OpPopupWait(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    a.U8();
    if (a.Ok() && IsBattleMsgActive())
        return a.Wait();
    return a.Commit() ? 0 : BS_YIELD;
}

// The cursor lives in the battle, not in the slot, so scripts looping at the same time share it.
// Sub-opcode 0 resets it, 1 advances it, and 2 jumps out once it reaches the chain count.
int OpMemberLoop(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySub = a.U8();
    // Only sub-opcode 2 carries an offset. Reading one for the others would swallow the next two
    // bytes of script.
    const WORD wOff = bySub == 2 ? a.U16() : 0;
    if (!a.Commit())
        return BS_YIELD;
    switch (bySub) {
    case 0: bt.m_byMemberCur = 0; break;
    case 1: ++bt.m_byMemberCur; break;
    case 2:
        if (bt.m_sChainCount <= bt.m_byMemberCur)
            return BsJump(s, wOff) ? 0 : BS_YIELD;
        break;
    default: break;
    }
    return 0;
}

int OpSkip4(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    a.U32();
    return a.Commit() ? 0 : BS_YIELD;
}

}  // namespace

// Each number given to OpFlowStep needs a case in BsFlowStep, or running it ends in the fault for
// an opcode without a handler.
void InstallBsFlowCommands()
{
    BsSetHandler(1, OpFlowStep);
    BsSetHandler(6, OpFlowStep);
    BsSetHandler(7, OpFlowStep);
    BsSetHandler(34, OpThreadStart);
    BsSetHandler(35, OpThreadWait);
    BsSetHandler(47, OpThreadStop);
    BsSetHandler(73, OpControlSet);
    BsSetHandler(74, OpChrWait);
    BsSetHandler(75, OpFlowStep);
    BsSetHandler(76, OpTargetEndJump);
    BsSetHandler(77, OpTargetFirst);
    BsSetHandler(78, OpTargetNext);
    BsSetHandler(79, OpWaitChrState);
    BsSetHandler(80, OpCallSub);
    BsSetHandler(81, OpReturnSub);
    BsSetHandler(82, OpFlowStep);
    BsSetHandler(83, OpFlowStep);
    BsSetHandler(84, OpPushMark);
    BsSetHandler(85, OpMagicScript);
    BsSetHandler(86, OpMagicWait);
    BsSetHandler(104, OpFlowStep);
    BsSetHandler(113, OpWaitBattleMode);
    BsSetHandler(114, OpWaitPhaseRun);
    BsSetHandler(121, OpScpTest);
    BsSetHandler(139, OpItemScript);
    BsSetHandler(140, OpItemWait);
    BsSetHandler(143, OpPopupWait);
    BsSetHandler(164, OpMemberLoop);
    BsSetHandler(169, OpSkip4);
}
