// Script commands that steer threads (jumps, calls, ends, forks, waits),
// switch between free play and event mode, and read and write flags, work
// values, quest records and small bit sets.
#include <algorithm>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "field/actor_move.h"
#include "field/camera.h"
#include "field/minimap.h"
#include "field/portrait.h"
#include "render/fade.h"
#include "script/cmd_flow_inline.h"
#include "script/cmd_handlers.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/party.h"
#include "ui/message_window.h"

namespace {

// Runs script commands that steer threads and change shared game state. The usual path through a
// handler is to read the operands, store the position behind them with MovePC, and only then
// change something, so that operands which could not be read in full change nothing. Returning
// true carries on with the thread's next command, false ends its turn. Waiting commands return
// false with m_wPC still on themselves, and so run again on the next turn. Operands that index an
// array here are range checked first, and tests leave their answer in m_nResult, where the next
// test overwrites it.
constexpr int kThreadAll = 255;
constexpr DWORD kEventBeginFlags = 0xA0;
// A mask of the bits to keep. Its zeros are 0x121100A0, which takes in both bits of
// kEventBeginFlags, so ending an event undoes them.
constexpr DWORD kEventEndMask = 0xEDEEFF5F;
constexpr DWORD kEventEndFlagsB = 0x42;
constexpr DWORD kEventEndInputLock = 200;
constexpr int kCursorDefault = 24;
constexpr WORD kCameraAllSlots = 0xFFFF;
constexpr int kMapFlagCount = 32;
constexpr DWORD kMapFlagsAll = 0x3FFFF;  // bits 0..17
constexpr int kTriggerBits = 64;

bool ModeIn(BYTE m, std::initializer_list<BYTE> set) { return std::find(set.begin(), set.end(), m) != set.end(); }

void CallMenuHook(void (*pfn)(), const char* pszName)
{
    // Hooks are optional: one that is not set is logged by name and the command carries on.
    if (pfn)
        pfn();
    else
        LogUnsetHook(pszName);
}

// Null for a number past the table; each caller tests for it before touching the record.
SQuestState* Quest(WORD wQuest) { return wQuest < QUEST_RECORD_COUNT ? &g_GameState.m_Quest[wQuest] : nullptr; }

// The threads a thread operand names: one of four, or all four for 255.
// Empty for an actor past the table or a thread number out of range.
std::pair<SScriptThread*, SScriptThread*> ActorThreads(WORD wActor, int nThread, bool bAllowAll)
{
    // The pair is half open. Two nulls make a loop over it run zero times, and a null first also
    // serves callers as the "no such thread" test.
    if (wActor >= FIELD_ACTOR_COUNT)
        return {nullptr, nullptr};
    SScriptThread* p = g_GameState.m_FieldActor[wActor].m_Thread;
    // Without bAllowAll, 255 falls through to the range check below and gives the empty pair.
    if (bAllowAll && nThread == kThreadAll)
        return {p, p + THREADS_PER_ACTOR};
    if (nThread < 0 || nThread >= THREADS_PER_ACTOR)
        return {nullptr, nullptr};
    return {p + nThread, p + nThread + 1};
}

// Each set is an array of DWORDs holding 32 bits apiece. An unknown set number gives null.
DWORD* BitSet(int nSet)
{
    if (nSet == 0)
        return g_GameState.m_dwExitBoxBits;
    if (nSet == 1)
        return g_GameState.m_dwEventBoxBits;
    return nullptr;
}

// Splits one thread in two: the child runs the block that follows the operands, while the parent
// jumps over it. With dwAt 100, n 20 and a skip of 7, the child starts at 106 and the parent goes
// on at 127.
bool ForkBlock(CScript& s, SScriptThread& t, CScriptReader& r, DWORD dwParentSkip)
{
    // Taken before anything moves m_wPC, which still points at the opcode; both new positions are
    // counted from here.
    const DWORD dwAt = t.m_wPC;
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    const WORD wThread = r.U16();
    const BYTE n = r.U8();
    if (!r.Ok())
        return false;
    const auto range = ActorThreads(wActor, wThread, false);
    // A thread naming itself must not be overwritten by its own child. In that case, as with an
    // unknown actor or thread, the block is skipped and nobody runs it.
    if (range.first && range.first != &t) {
        SScriptThread& child = *range.first;
        // Copies the whole thread, return stacks and script slot included, so the lines after it
        // must replace what differs in the child.
        child = t;
        child.m_wValue = wActor;
        child.m_byState = THREAD_RUNNING;
        // One opcode byte plus five operand bytes (two words and a byte) make 6, the first byte of
        // the block.
        child.m_wPC = static_cast<WORD>(dwAt + 6);
        child.m_wFuncStart = child.m_wPC;
    }
    r.SetPos(dwAt + dwParentSkip + n);
    return CmdGo(t, r);
}

} // namespace

// ---- flow ----

bool Cmd_end_thread(CScript&, SScriptThread& t, CScriptReader&)
{
    ResetThread(&t);
    return false;
}

// Undoes Cmd_call by popping both stacks. The position was pushed as a SHORT, and the cast back to
// WORD restores offsets above 0x7FFF: 0x9000 is stored as a negative number and comes back as
// 0x9000.
bool Cmd_return(CScript&, SScriptThread& t, CScriptReader&)
{
    t.m_wPC = static_cast<WORD>(t.m_RetPos.Pop());
    t.m_bySlot = static_cast<BYTE>(t.m_RetSlot.Pop());
    return true;
}

bool Cmd_if(CScript& s, SScriptThread& t, CScriptReader& r) { return CmdIf(s, t, r); }
bool Cmd_goto(CScript& s, SScriptThread& t, CScriptReader& r) { return CmdGoto(s, t, r); }

bool Cmd_switch(CScript& s, SScriptThread& t, CScriptReader& r)
{
    // Only the low 16 bits are compared, so an expression worth -1 matches a case of 0xFFFF.
    const WORD wKey = static_cast<WORD>(EvalExpr(s, t, r, 0));
    const WORD wCount = r.U16();
    // The table is a count, that many value and target pairs, then the default target. The first
    // match wins, and the loop stops early once the reader has failed, so a bad count cannot keep
    // it running.
    for (int i = 0; i < wCount && r.Ok(); ++i) {
        const WORD wValue = r.U16();
        const WORD wTarget = r.U16();
        if (r.Ok() && wValue == wKey) {
            t.m_wPC = wTarget;
            return true;
        }
    }
    const WORD wDefault = r.U16();
    // Checks that the default was really read; the position it stores is replaced on the next
    // line.
    if (!MovePC(t, r))
        return false;
    t.m_wPC = wDefault;
    return true;
}

bool Cmd_call(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySlot = r.U8();
    const WORD wFunc = r.U16();
    // Must come before the push below, since m_wPC is what gets saved: the return has to land
    // behind this command's operands, not on the call itself.
    if (!MovePC(t, r))
        return false;
    if (bySlot >= SCRIPT_SLOT_COUNT) {
        s.FailThread(&t, "call into a slot above 7");
        return false;
    }
    // Both stacks are tested before either is pushed, so position and slot stay paired and a
    // failed call leaves them untouched.
    if (t.m_RetPos.m_byCount >= SCRIPT_STACK_DEPTH || t.m_RetSlot.m_byCount >= SCRIPT_STACK_DEPTH) {
        s.FailThread(&t, "calls nested too deep");
        return false;
    }
    t.m_RetPos.Push(static_cast<SHORT>(t.m_wPC));
    t.m_RetSlot.Push(t.m_bySlot);
    t.m_bySlot = bySlot;
    t.m_wPC = s.GetFuncOffset(bySlot, wFunc);
    return true;
}

// Leaves m_wPC where it is, so the thread stays parked on this command. Unlike Cmd_end_thread it
// does not reset the thread.
bool Cmd_halt(CScript&, SScriptThread&, CScriptReader&) { return false; }

// Runs once per turn until the time is used up. For 100 ms at 33 ms a frame the remainder goes 67,
// 34, 1, and the fourth turn finishes.
bool Cmd_sleep(CScript&, SScriptThread& t, CScriptReader& r)
{
    const DWORD dwMs = r.U32();
    if (!r.Ok())
        return false;
    // The thread state tells the first turn from later ones. Without this test the duration would
    // be reloaded from the operand each turn and never run out.
    if (t.m_byState != THREAD_SLEEPING) {
        t.m_byState = THREAD_SLEEPING;
        t.m_dwDuration = dwMs;
    }
    const float fDelta = g_FrameTimer.m_fFrameDelta;
    // A zero or negative frame time counts as 0 here, since converting a negative float to an
    // unsigned type is undefined.
    const DWORD d = fDelta > 0.0f ? static_cast<DWORD>(fDelta) : 0;
    if (t.m_dwDuration > d) {
        const float fLeft = static_cast<float>(t.m_dwDuration) - fDelta;
        // The remainder is stored as whole milliseconds, so fractions are cut off on each turn.
        t.m_dwDuration = fLeft > 0.0f ? static_cast<DWORD>(fLeft) : 0;
        return false;
    }
    t.m_byState = THREAD_RUNNING;
    // Ends the turn even when the wait is over, so a sleep of 0 still gives up the rest of this
    // turn.
    return CmdStop(t, r);
}

// ---- threads ----

bool Cmd_start_thread(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    const BYTE byThread = r.U8();
    const BYTE bySlot = r.U8();
    const WORD wFunc = r.U16();
    // The position is stored before EventStart because the target may be the running thread
    // itself; storing it afterwards would overwrite the position of the newly started function.
    if (!MovePC(t, r))
        return false;
    const auto range = ActorThreads(wActor, byThread, false);
    if (range.first)
        s.EventStart(range.first, bySlot, wFunc, wActor);
    return true;
}

bool Cmd_stop_thread(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    const BYTE byThread = r.U8();
    if (!MovePC(t, r))
        return false;
    const auto range = ActorThreads(wActor, byThread, true);
    // With 255 this resets all four threads of the actor, which can include the one running this
    // command.
    for (SScriptThread* p = range.first; p != range.second; ++p)
        ResetThread(p);
    return true;
}

bool Cmd_fork_block(CScript& s, SScriptThread& t, CScriptReader& r) { return ForkBlock(s, t, r, 7); }
bool Cmd_fork_block2(CScript& s, SScriptThread& t, CScriptReader& r) { return ForkBlock(s, t, r, 10); }

bool Cmd_wait_thread(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    const WORD wThread = r.U16();
    if (!r.Ok())
        return false;
    const auto range = ActorThreads(wActor, wThread, false);
    // A thread that does not exist counts as finished, so a bad operand does not block the script.
    // 255 is not accepted as "all" here and passes straight through as well.
    if (range.first && range.first->m_byState != THREAD_IDLE)
        return false;
    return CmdGo(t, r);
}

bool Cmd_start_event(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySlot = r.U8();
    const WORD wFunc = r.U16();
    if (!MovePC(t, r))
        return false;
    // Uses the one event thread in the game state, which belongs to no field actor, hence
    // SCRIPT_VALUE_NONE where Cmd_start_thread passes the actor.
    s.EventStart(&g_GameState.m_EventThread, bySlot, wFunc, SCRIPT_VALUE_NONE);
    return true;
}

bool Cmd_suspend_actor(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    const BYTE byThread = r.U8();
    if (!MovePC(t, r))
        return false;
    const auto range = ActorThreads(wActor, byThread, true);
    // Also guards the m_FieldChr access below: a range that is not empty proves wActor lies within
    // the actor table.
    if (!range.first)
        return true;
    for (SScriptThread* p = range.first; p != range.second; ++p)
        SuspendThread(p);
    SFieldChr& c = g_GameState.m_FieldChr[wActor];
    // The animation goes back to its start even when only one of the actor's threads is suspended,
    // and Cmd_resume_actor does not bring the old frame back.
    c.m_wFrame = 0;
    c.m_fAnimTime = 0.0f;
    return true;
}

bool Cmd_resume_actor(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    const BYTE byThread = r.U8();
    if (!MovePC(t, r))
        return false;
    const auto range = ActorThreads(wActor, byThread, true);
    for (SScriptThread* p = range.first; p != range.second; ++p)
        ResumeThread(p);
    return true;
}

// ---- values ----

bool Cmd_set_work(CScript& s, SScriptThread& t, CScriptReader& r) { return CmdSetWork(s, t, r); }

bool Cmd_set_system_work(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySelector = r.U8();
    if (!r.Ok())
        return false;
    // The current value is handed to the expression, and the result is written back only after the
    // whole command has been read.
    const int v = EvalExpr(s, t, r, GetSystemWork(bySelector));
    if (!MovePC(t, r))
        return false;
    SetSystemWork(bySelector, v);
    return true;
}

bool Cmd_set_actor_property(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    const BYTE byProperty = r.U8();
    if (!r.Ok())
        return false;
    const int v = EvalExpr(s, t, r, GetActorProperty(wActor, byProperty));
    if (!MovePC(t, r))
        return false;
    constexpr BYTE kThreadValue = 50;
    // Property 50 is written to the running thread's own value, whichever actor the operand names.
    if (byProperty == kThreadValue)
        t.m_nValue = v;
    else
        SetActorProperty(wActor, byProperty, v);
    return true;
}

bool Cmd_set_global_work(CScript& s, SScriptThread& t, CScriptReader& r) { return CmdSetGlobalWork(s, t, r); }

bool Cmd_test_mode(CScript& s, SScriptThread& t, CScriptReader& r)
{
    s.m_nResult = g_GameState.m_byModeFlag == 1;
    return CmdGo(t, r);
}

bool Cmd_set_sys_flags(CScript&, SScriptThread& t, CScriptReader& r)
{
    const DWORD dw = r.U32();
    if (!MovePC(t, r))
        return false;
    g_GameState.m_dwFlags |= dw;
    return true;
}

bool Cmd_clear_sys_flags(CScript&, SScriptThread& t, CScriptReader& r)
{
    const DWORD dw = r.U32();
    if (!MovePC(t, r))
        return false;
    g_GameState.m_dwFlags &= ~dw;
    return true;
}

bool Cmd_set_game_flags2(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byClear = r.U8();
    const DWORD dw = r.U32();
    if (!MovePC(t, r))
        return false;
    // Zero sets the bits; any other value clears them.
    if (byClear == 0)
        g_GameState.m_dwFlags2 |= dw;
    else
        g_GameState.m_dwFlags2 &= ~dw;
    return true;
}

// ---- flags and bit sets ----

bool Cmd_set_flag(CScript& s, SScriptThread& t, CScriptReader& r) { return CmdSetFlag(s, t, r); }
bool Cmd_clear_flag(CScript& s, SScriptThread& t, CScriptReader& r) { return CmdClearFlag(s, t, r); }

bool Cmd_wait_flag_clear(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD w = r.U16();
    // While the flag is still set, the position is not moved, so the same test is made again next
    // turn.
    if (!r.Ok() || IsScenarioFlag(w))
        return false;
    return CmdGo(t, r);
}

bool Cmd_wait_flag_set(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD w = r.U16();
    if (!r.Ok() || !IsScenarioFlag(w))
        return false;
    return CmdGo(t, r);
}

bool Cmd_wait_work(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wIndex = r.U16();
    const WORD wValue = r.U16();
    if (!r.Ok())
        return false;
    // An index past the table reads as 0: the wait then passes at once for a value of 0 and does
    // not end for any other.
    const int nWork = wIndex < WORK_VALUE_COUNT ? g_GameState.m_nWork[wIndex] : 0;
    // The operand is unsigned and the work value signed, so 0xFFFF waits for 65535 and a negative
    // work value never matches.
    if (nWork != static_cast<int>(wValue))
        return false;
    return CmdGo(t, r);
}

bool Cmd_set_flag2(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const WORD w = r.U16();
    if (!MovePC(t, r))
        return false;
    // The old state has to be read before the flag is set. A script can thus tell the first time
    // (0) from later ones (1).
    s.m_nResult = IsLearnFlag(w) ? 1 : 0;
    SetLearnFlag(w);
    return true;
}

bool Cmd_set_flag_bits(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySet = r.U8();
    const BYTE byBit = r.U8();
    const BYTE byOn = r.U8();
    if (!MovePC(t, r))
        return false;
    DWORD* pBits = BitSet(bySet);
    if (!pBits || byBit >= kTriggerBits)
        return true;
    // The bit number splits into a DWORD index and a bit within it: 37 gives index 1 (37 >> 5) and
    // bit 5 (37 & 31).
    const DWORD dwMask = 1u << (byBit & 31);
    if (byOn)
        pBits[byBit >> 5] |= dwMask;
    else
        pBits[byBit >> 5] &= ~dwMask;
    return true;
}

bool Cmd_set_map_flag(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    const BYTE byBit = r.U8();
    if (!MovePC(t, r))
        return false;
    DWORD& dw = g_GameState.m_dwMapFlags;
    // Operation 2 ignores the bit operand and sets bits 0 to 17 only, whereas operations 0 and 1
    // can reach all 32 bits.
    if (byOp == 2)
        dw |= kMapFlagsAll;
    else if (byBit < kMapFlagCount && byOp == 0)
        dw |= 1u << byBit;
    else if (byBit < kMapFlagCount && byOp == 1)
        dw &= ~(1u << byBit);
    return true;
}

bool Cmd_set_byte_table(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wIndex = r.U16();
    const BYTE byValue = r.U8();
    if (!MovePC(t, r))
        return false;
    if (wIndex < sizeof(g_GameState.m_byByteTable))
        g_GameState.m_byByteTable[wIndex] = byValue;
    return true;
}

namespace {

// A point record's flags as the commands see them: the byte at 28 and the
// unread byte after it, as one word.
void ChangePointFlags(CScript& s, BYTE byPoint, WORD wBits, bool bSet)
{
    if (byPoint >= s.PointCount())
        return;
    SScenePointRecord* p = s.Point(byPoint);
    WORD w;
    // The word spans two byte fields, so it is copied out and back with memcpy rather than read
    // through a WORD pointer. On a little-endian machine wBits 0x0102 touches bit 1 of the byte at
    // 28 and bit 0 of the one after it.
    std::memcpy(&w, &p->m_byFlags, sizeof(w));
    w = bSet ? (w | wBits) : (w & ~wBits);
    std::memcpy(&p->m_byFlags, &w, sizeof(w));
}

bool PointFlags(CScript& s, SScriptThread& t, CScriptReader& r, bool bSet)
{
    const BYTE byPoint = r.U8();
    const WORD wBits = r.U16();
    if (!MovePC(t, r))
        return false;
    ChangePointFlags(s, byPoint, wBits, bSet);
    return true;
}

} // namespace

bool Cmd_set_event_flags(CScript& s, SScriptThread& t, CScriptReader& r) { return PointFlags(s, t, r, true); }
bool Cmd_clear_event_flags(CScript& s, SScriptThread& t, CScriptReader& r) { return PointFlags(s, t, r, false); }

bool Cmd_set_event_box_flags(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    const BYTE byBox = r.U8();
    const WORD wBits = r.U16();
    if (!MovePC(t, r))
        return false;
    if (byBox < s.EventBoxCount()) {
        WORD& w = s.EventBox(byBox)->m_wFlags;
        // Operation 0 sets the bits; every other value clears them.
        w = byOp == 0 ? (w | wBits) : (w & ~wBits);
    }
    return true;
}

bool Cmd_set_exit_enable(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byExit = r.U8();
    const BYTE byOn = r.U8();
    if (!MovePC(t, r))
        return false;
    if (byExit < MAP_ENTRY_COUNT) {
        WORD& w = g_MapEntry[byExit].m_wFlags;
        // The stored flag means the opposite of the operand: switching an exit on clears
        // MAPENTRY_DISABLED.
        w = byOn ? (w & ~MAPENTRY_DISABLED) : (w | MAPENTRY_DISABLED);
    }
    return true;
}

namespace {

bool ExitHook(CScript& s, SScriptThread& t, CScriptReader& r, int nTable)
{
    const BYTE byKey = r.U8();
    const BYTE bySlot = r.U8();
    const WORD wFunc = r.U16();
    if (!MovePC(t, r))
        return false;
    // The function number becomes signed here, so a script's 0xFFFF arrives as -1.
    s.SetExitHook(nTable, byKey, bySlot, static_cast<SHORT>(wFunc));
    return true;
}

} // namespace

bool Cmd_set_exit_hook(CScript& s, SScriptThread& t, CScriptReader& r) { return ExitHook(s, t, r, 0); }
bool Cmd_set_exit_hook2(CScript& s, SScriptThread& t, CScriptReader& r) { return ExitHook(s, t, r, 1); }

// ---- quest records ----

bool Cmd_set_quest_bits(CScript&, SScriptThread& t, CScriptReader& r)
{
    // Done before the operands are looked at, so it takes effect even for an unknown quest or
    // operation.
    SetMemoTableSelector(1);
    const WORD wQuest = r.U16();
    const BYTE byOp = r.U8();
    WORD wBits = 0;
    // The operation decides the operand size: a word for 1 and 2, a byte for 3 and 4, nothing
    // otherwise. Reading a different size would leave the position in the middle of the script's
    // data.
    if (byOp == 1 || byOp == 2)
        wBits = r.U16();
    else if (byOp == 3 || byOp == 4)
        wBits = r.U8();
    if (!MovePC(t, r))
        return false;
    SQuestState* q = Quest(wQuest);
    if (!q)
        return true;
    switch (byOp) {
    case 1:
        q->m_wFlagWord |= wBits;
        // Tests m_wFlags, not the word just changed: the quest becomes the last one only if bit 1
        // or 2 was already set there, which operation 4 can do.
        if (q->m_wFlags & 0x06)
            g_GameState.m_wLastQuest = wQuest;
        break;
    case 2: q->m_wFlagWord &= ~wBits; break;
    // wBits holds a byte here, so its inverse has ones above bit 7 and the upper half of m_wFlags
    // survives.
    case 3: q->m_wFlags &= ~wBits; break;
    case 4: q->m_wFlags |= wBits; break;
    default: break;
    }
    return true;
}

bool Cmd_test_quest_bits(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const WORD wQuest = r.U16();
    const BYTE byWidth = r.U8();
    const WORD wBits = byWidth == 1 ? r.U16() : r.U8();
    if (!MovePC(t, r))
        return false;
    const SQuestState* q = Quest(wQuest);
    // The result is the masked bits themselves, not 0 or 1: flags 0x0C tested with 0x04 give 4. An
    // unknown quest gives 0.
    s.m_nResult = !q ? 0 : (byWidth == 1 ? (q->m_wFlagWord & wBits) : (q->m_wFlags & wBits));
    return true;
}

bool Cmd_nop_list(CScript&, SScriptThread& t, CScriptReader& r)
{
    constexpr int kMax = 12;
    // Skips words up to and including 0xFFFF, but twelve at most. Eleven values and the terminator
    // just fit.
    for (int i = 0; i < kMax && r.Ok(); ++i)
        if (r.U16() == 0xFFFF)
            break;
    return CmdGo(t, r);
}

namespace {

bool AddQuestCounter(SScriptThread& t, CScriptReader& r, bool bFirst)
{
    const WORD wQuest = r.U16();
    const SHORT n = r.I16();
    if (!MovePC(t, r))
        return false;
    if (SQuestState* q = Quest(wQuest)) {
        SHORT& c = bFirst ? q->m_sCounterA : q->m_sCounterB;
        // Adding as unsigned words and cutting to 16 bits makes the counter wrap instead of
        // stopping at its limits: 5 plus -3 is 5 + 65533 = 65538, which is cut to 2, and 32767
        // plus 1 becomes -32768.
        c = static_cast<SHORT>(static_cast<WORD>(c) + static_cast<WORD>(n));
    }
    return true;
}

} // namespace

bool Cmd_add_quest_value(CScript&, SScriptThread& t, CScriptReader& r) { return AddQuestCounter(t, r, true); }
bool Cmd_GFold(CScript&, SScriptThread& t, CScriptReader& r) { return AddQuestCounter(t, r, false); }

// ---- reserved ----

bool Cmd_reserved_stop(CScript&, SScriptThread& t, CScriptReader& r) { return CmdStop(t, r); }
bool Cmd_reserved_go(CScript&, SScriptThread& t, CScriptReader& r) { return CmdGo(t, r); }
bool Cmd_reserved_2(CScript&, SScriptThread& t, CScriptReader& r)
{
    // The operand bytes are unused but must still be stepped over, or the next opcode would be
    // read from among them.
    r.Skip(2);
    return CmdGo(t, r);
}
bool Cmd_reserved_168(CScript&, SScriptThread& t, CScriptReader& r)
{
    r.Skip(5);
    return CmdGo(t, r);
}
bool Cmd_reserved_228(CScript&, SScriptThread& t, CScriptReader& r)
{
    r.Skip(4);
    return CmdGo(t, r);
}

// ---- event mode ----

bool Cmd_event_begin(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE m = r.U8();
    if (!MovePC(t, r))
        return false;
    // A reference, so flag changes made by the functions called below are kept when GFA_EVENT is
    // added at the end.
    DWORD& dwFlags = g_GameState.m_dwFlags;
    dwFlags |= kEventBeginFlags;
    if (ModeIn(m, {0, 1, 4}))
        dwFlags &= ~GFA_FOLLOW;
    SetPartyAnim(0);
    // Modes 0, 3 and 4 pass -1 as the cursor shape, the others the default. The same three modes
    // are the ones that call ShowLetterbox, with 1 for 0 and 3 and with 0 for 4.
    SetCursorShape(ModeIn(m, {0, 3, 4}) ? -1 : kCursorDefault);
    if (m == 0 || m == 3)
        ShowLetterbox(1);
    else if (m == 4)
        ShowLetterbox(0);
    g_MiniMap.Close();
    CallMenuHook(GetScriptMenuHooks().pfnCloseHudButtons, "pfnCloseHudButtons");
    dwFlags |= GFA_EVENT;
    return true;
}

// Works over several turns: the first starts the closing steps, the following ones wait for camera
// and party, and the last restores free play.
bool Cmd_event_end(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE m = r.U8();
    if (!r.Ok())
        return false;
    const bool bSnapModes = ModeIn(m, {0, 1, 4, 5, 6});
    // The mark set at the end of this block keeps later turns from starting the fade, party reset
    // and camera move again.
    if (!s.IsInEventEnd(t)) {
        HideLetterbox();
        if (m == 0 || m == 2) {
            ResetPartyFollow(false);
        } else if (m == 4 || m == 5) {
            FadeFromCapture(0.5f);
            ResetPartyFollow(true);
        } else if (m == 6) {
            ResetPartyFollow(true);
        }
        if (bSnapModes) {
            g_GameState.m_dwFlags |= GFA_CAMERA_HELD;
            SnapCameraAngle(m == 5 || m == 6 ? 0 : 1000);
        } else {
            g_Camera.StopMotions();
        }
        s.MarkEventEnd(t);
    }
    // Until the camera has finished, the position stays on this command and the mark stays set, so
    // the next turn resumes at this check.
    if (!g_Camera.IsMotionDone(kCameraAllSlots))
        return false;
    int chrs[PARTY_SLOT_COUNT];
    const int nParty = GetPartyChrs(chrs);
    // Starts at 1, so actor 0 is not waited for. Only thread 0 of each follower counts; their
    // other threads may still be busy.
    for (int a = 1; a < nParty; ++a)
        if (g_GameState.m_FieldActor[a].m_Thread[0].m_byState != THREAD_IDLE)
            return false;

    // Drops the mark so that the next event end goes through its first-turn steps again.
    s.ClearEventEnd();
    SetCursorShape(kCursorDefault);
    g_GameState.m_dwFlags &= kEventEndMask;
    g_GameState.m_dwFlags2 &= ~kEventEndFlagsB;
    g_GameState.m_dwInputLock = kEventEndInputLock;
    // Key presses left over from the event are dropped, so free play does not act on them.
    g_dwKeyHold = 0;
    g_dwKeyTrigger = 0;
    CallMenuHook(GetScriptMenuHooks().pfnOpenHudButtons, "pfnOpenHudButtons");
    g_MiniMap.Open(0);
    g_MessageWindow.m_Text.m_nFace = -1;
    g_MessageWindow.SetDefaultPos(72, 320, 56, 3);
    // Set after the mask above, which therefore cannot remove it. End modes 2 and 3 do not set it,
    // even if the event began in a mode that cleared it.
    if (bSnapModes)
        g_GameState.m_dwFlags |= GFA_FOLLOW;
    int members[BATTLE_MEMBER_MAX];
    const int nMembers = GetBattleMemberChrs(members);
    // Party slot i is also actor i here. The list of members serves only for its count, which is
    // capped so that i stays within the party slots; empty slots are skipped.
    for (int i = 0; i < nMembers && i < PARTY_SLOT_COUNT; ++i) {
        if (g_GameState.m_dwParty[i] == CHR_NONE)
            continue;
        g_GameState.m_FieldChr[i].m_wKind = static_cast<WORD>((g_GameState.m_FieldChr[i].m_wKind & ~0x24) | 0x400);
        g_GameState.m_FieldActor[i].m_wFlags &= static_cast<WORD>(~0x840);
    }
    ClosePortrait(255);
    return CmdGo(t, r);
}

// ---- a query of the inventory ----

bool Cmd_get_item_count(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const WORD wItem = r.U16();
    const BYTE byMode = r.U8();
    if (!MovePC(t, r))
        return false;
    // Mode 2 asks whether the item is worn and gives 0 or 1. The other modes give a count, with
    // GetItemCount's second argument true only for mode 0.
    if (byMode == 2)
        s.m_nResult = IsEquippedInParty(wItem) ? 1 : 0;
    else
        s.m_nResult = GetItemCount(wItem, byMode == 0);
    return true;
}
