// Flow of action scripts: the conditional jump's sources and comparisons,
// counters, waits, loops over targets and chain members, subroutines, and
// starting, stopping and waiting for other slots.
#include <gtest/gtest.h>

#include "bs_fixture.h"
#include "script/game_state.h"

using namespace testkit;
using bstest::BsBattle;

namespace {

// Each test makes object 1 the acting object, assembles a small script image, loads and starts it,
// and reads back what the script left in its slot or in the battle. Starting a script runs it at
// once up to its first yield or its end, so marks pushed before a wait can be checked straight
// after the start. Frame is called only where a held wait has to be tried again. The battle, the
// objects and the script blocks are globals, so tests that loop over cases must put back the state
// that earlier cases changed.
class BsFlow : public ::testing::Test, public BsBattle {
protected:
    // Object 1 acts; objects 8 and 9 are its targets.
    SBtObjWork& Actor()
    {
        Obj(8, BTF_ENEMY);
        Obj(9, BTF_ENEMY);
        SBtObjWork& o = Obj(1, BTF_PARTY);
        Targets(o, {8, 9});
        // The base fixture leaves this at -1, so the acting object has to be named here.
        g_Battle.m_nActor = 1;
        return o;
    }
    // Runs entry 0 of object 1's block; answers the marks it pushed, oldest first.
    static std::vector<int> Run(const std::vector<uint8_t>& img, BYTE byOption = 0)
    {
        Load(1, img);
        // 0xFFFF means that no entry is current. Without it a second Run in the same test would
        // find entry 0 still recorded from the first, and an entry that is already current is what
        // control_set declines to start again.
        g_BtChrDisp[1].wScriptEntry = 0xFFFF;
        StartObjScript(g_Battle, &g_BtObjWork[1], 0, byOption, 0);
        // A start empties the slot's mark stack, so the marks belong to this run alone: two runs
        // in a row can give {1} and then {2}. They stay readable after the script has ended.
        std::vector<int> marks;
        const CScriptStack& st = Slot(1, 0).MarkStack;
        for (int i = 0; i < st.m_byCount; ++i)
            marks.push_back(st.m_byItem[i]);
        return marks;
    }
};

// The label is bound before body runs, so entry 0 points at the first op that body adds. Tests
// that need several entries or jumps build their image by hand.
std::vector<uint8_t> Entry0(const std::function<void(BsAsm&)>& body)
{
    BsAsm a;
    BsLabel l = a.Label();
    a.Entry(0, l).Bind(l);
    body(a);
    return a.Image();
}

// test_jump src, cmp, v: mark 1 when the test holds, 2 when it jumped.
std::vector<uint8_t> JumpTest(int src, int cmp, int64_t v)
{
    // Each branch has its own end, so exactly one mark is pushed. With the counter at 5, source 5,
    // comparison 4 and v 6 ask for 5 >= 6; that fails, the jump to the second label is taken and
    // the mark is 2.
    BsAsm a;
    BsLabel l = a.Label(), no = a.Label();
    a.Entry(0, l).Bind(l).Op("test_jump", {int64_t(src), int64_t(cmp), v, no});
    a.Op("push_mark", {int64_t(1)}).Op("end").Bind(no).Op("push_mark", {int64_t(2)}).Op("end");
    return a.Image();
}

// One row of the test_jump table: src, cmp and v become the operands, setup prepares the battle
// just before the run, and holds picks the expected mark, 1 or 2.
struct TestCase {
    const char* what;
    int src, cmp;
    int64_t v;
    std::function<void(SBtObjWork&)> setup;
    bool holds;
};

TEST_F(BsFlow, TestJumpSourcesAndComparisons)
{
    auto none = [](SBtObjWork&) {};
    // The counter is written before Run starts the slot, so these rows also rely on a start
    // keeping the counter's old value.
    auto counter5 = [](SBtObjWork&) { Slot(1, 0).byCounter = 5; };
    // Actor gives two targets, so cursor 2 is one past the last and no target is current. The rows
    // that use this with comparison 3 (not equal) against 0xFFFFFFFF expect false: the source
    // itself fails, whatever value would have been compared.
    auto pastEnd = [](SBtObjWork& o) { o.byTargetCur = 2; };
    // Comparison 1 is equal, 2 a common bit, 3 not equal, 4 at least, and 5 holds when v has a bit
    // the value lacks: counter 5 is binary 101, so 7 (111) holds and 4 (100) does not. Codes 0 and
    // 6 are false for the counter, yet sources 9, 27 and 28 hold with code 0, so they answer
    // without the common comparison. Source 9 uses the low 16 bits of v: 0x10046 gives 0x46, flag
    // 70.
    const TestCase cases[] = {
        {"counter == 5", 5, 1, 5, counter5, true},
        {"counter == 4", 5, 1, 4, counter5, false},
        {"counter & 4", 5, 2, 4, counter5, true},
        {"counter & 2", 5, 2, 2, counter5, false},
        {"counter != 4", 5, 3, 4, counter5, true},
        {"counter != 5", 5, 3, 5, counter5, false},
        {"counter >= 5", 5, 4, 5, counter5, true},
        {"counter >= 6", 5, 4, 6, counter5, false},
        {"7 has a bit 5 lacks", 5, 5, 7, counter5, true},
        {"4 has no bit 5 lacks", 5, 5, 4, counter5, false},
        {"unknown comparison 6", 5, 6, 5, counter5, false},
        {"unknown comparison 0", 5, 0, 5, counter5, false},
        {"source 0", 0, 1, 0, none, false},
        {"source 33", 33, 1, 0, none, false},
        {"source 40", 40, 3, 1, none, false},
        {"first target", 6, 1, 0, none, true},
        {"not the first target", 6, 1, 0, [](SBtObjWork& o) { o.byTargetCur = 1; }, false},
        {"last of one target, cursor 0", 6, 1, 255, [](SBtObjWork& o) { o.byTargetNum = 1; }, true},
        {"last of one target, cursor 1", 6, 1, 255, [](SBtObjWork& o) { o.byTargetNum = 1, o.byTargetCur = 1; }, false},
        {"cursor compared by cmp", 6, 4, 1, [](SBtObjWork& o) { o.byTargetCur = 1; }, true},
        {"cursor at the count (v 22)", 23, 1, 22, pastEnd, true},
        {"cursor before the count (v 22)", 23, 1, 22, none, false},
        {"own number 1 against v 25 (0)", 31, 3, 25, none, true},
        {"own number against v 255", 31, 1, 255, none, true},
        {"own number 1 == 1", 31, 1, 1, none, true},
        {"target flags", 3, 2, BTF_ENEMY, none, true},
        {"target flags, past the count", 3, 3, 0xFFFFFFFF, pastEnd, false},
        {"target flags 2, past the count", 4, 3, 0xFFFFFFFF, pastEnd, false},
        {"target display flags 2, past the count", 30, 3, 0xFFFFFFFF, pastEnd, false},
        {"target blocks, past the count", 32, 3, 0xFFFFFFFF, pastEnd, false},
        {"target blocks, empty entry", 32, 3, 0xFFFFFFFF, [](SBtObjWork& o) { o.wTarget[0] = 255; }, false},
        {"target guards", 32, 1, 1, [](SBtObjWork&) { g_BtObjWork[8].bGuarded = 1; }, true},
        {"target under max guard", 32, 1, 1, [](SBtObjWork&) { SetCondition(&g_BtObjWork[8], COND_MAX_GUARD, 3, 0); }, true},
        {"target does not block", 32, 1, 0, none, true},
        {"name byte 25", 1, 1, 7, [](SBtObjWork& o) { o.szName[24] = 7; }, true},
        {"scenario flag set", 9, 0, 70, [](SBtObjWork&) { SetScenarioFlag(70); }, true},
        {"scenario flag, low 16 bits", 9, 0, 0x10046, [](SBtObjWork&) { SetScenarioFlag(70); }, true},
        {"scenario flag clear", 9, 1, 71, [](SBtObjWork&) { SetScenarioFlag(70); }, false},
        {"display index", 10, 1, 3, [](SBtObjWork&) { g_BtChrDisp[1].wModelNo = 3; }, true},
        {"script variable", 11, 1, 9, [](SBtObjWork&) { g_BtChrDisp[1].byScriptVar = 9; }, true},
        {"script work 2", 14, 1, 123456, [](SBtObjWork& o) { o.dwScriptWork[2] = 123456; }, true},
        {"script work 3", 15, 1, 0, [](SBtObjWork& o) { o.dwScriptWork[3] = 1; }, false},
        {"chain position, last", 16, 1, 0xFFFFFFFF, [](SBtObjWork&) { AddChainChr(2), AddChainChr(1); }, true},
        {"chain position, not there", 16, 1, 0, none, true},
        {"call result", 17, 1, 77, [](SBtObjWork&) { g_Battle.m_dwCallResult = 77; }, true},
        {"previous action", 19, 1, 6, [](SBtObjWork& o) { o.wPrevActNo = 6; }, true},
        {"magic", 21, 1, 1005, [](SBtObjWork& o) { o.wUseMagic = 1005; }, true},
        {"target count", 22, 1, 2, none, true},
        {"game flags A", 24, 2, 0x40000, none, true},
        {"battle set", 25, 1, 4321, [](SBtObjWork&) { g_Battle.m_dwBtlSetNo = 4321; }, true},
        {"level", 26, 4, 10, none, true},
        {"steal found", 27, 0, 0, [](SBtObjWork&) { g_Battle.m_wStolenItem = 5; }, true},
        {"steal failed", 27, 0, 0, [](SBtObjWork&) { g_Battle.m_wStolenItem = 9999; }, false},
        {"nothing to steal", 27, 1, 0, none, false},
        {"retry", 28, 0, 0, [](SBtObjWork&) { g_Battle.m_bRetry = 1; }, true},
        {"cast interrupted", 8, 1, 1, [](SBtObjWork& o) { o.bResumed = 1; }, true},
    };
    // The order matters: the resets come first, then setup, then the run. ClearScripts after setup
    // would wipe the counter that counter5 writes into the slot. A new row that changes other
    // battle state may need its own reset here.
    for (const TestCase& c : cases) {
        SCOPED_TRACE(c.what);
        SBtObjWork& o = Actor();
        g_Battle.ClearChain();
        g_Battle.m_dwCallResult = 0;
        g_Battle.m_wStolenItem = 0;
        g_Battle.m_bRetry = 0;
        ClearScenarioFlag(70);
        ClearScripts(g_Battle);
        c.setup(o);
        EXPECT_EQ(Run(JumpTest(c.src, c.cmp, c.v)), std::vector<int>{c.holds ? 1 : 2});
    }
}

TEST_F(BsFlow, TestJumpSeesTheStartOption)
{
    Actor();
    // Source 2 shows bit 0x10 when the script was started with option 1 and not when it was
    // started with option 0.
    EXPECT_EQ(Run(JumpTest(2, 2, 0x10), 1), std::vector<int>{1});
    EXPECT_EQ(Run(JumpTest(2, 2, 0x10), 0), std::vector<int>{2});
}

TEST_F(BsFlow, CounterSubStopsAtZero)
{
    Actor();
    // Start value, amount taken off, expected rest. The counter is a byte, so 3 - 5 would wrap to
    // 254 if it were not held at 0; 200 - 1 = 199 shows that values above 127 are not taken as
    // negative.
    const int cases[][3] = {{3, 5, 0}, {5, 5, 0}, {6, 5, 1}, {200, 1, 199}};
    for (const auto& c : cases) {
        Run(Entry0([&](BsAsm& a) { a.Op("counter_set", {int64_t(c[0])}).Op("counter_sub", {int64_t(c[1])}); }));
        EXPECT_EQ(Slot(1, 0).byCounter, c[2]) << c[0] << " - " << c[1];
    }
}

TEST_F(BsFlow, WaitOfZeroYieldsOnce)
{
    Actor();
    // Even a wait of 0 gives up the rest of this pass, so no mark is there yet. The next frame
    // passes the first wait, pushes the mark and stops at the second.
    EXPECT_TRUE(Run(Entry0([](BsAsm& a) {
                    a.Op("wait_set", {int64_t(0)}).Op("wait").Op("push_mark", {int64_t(1)}).Op("wait");
                })).empty());
    Frame();
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 1);
    // The timer is exactly 0, not minus the frame time of 33.33.
    EXPECT_EQ(Slot(1, 0).fTimer, 0.0f);
}

TEST_F(BsFlow, ALoopOverTheTargetsRunsItsBodyOncePerTarget)
{
    SBtObjWork& o = Actor();
    Obj(10, BTF_ENEMY);
    Targets(o, {8, 9, 10});
    BsAsm a;
    BsLabel l = a.Label(), loop = a.Label(), out = a.Label();
    // The end test stands before the body. With three targets the cursor goes 0, 1, 2, pushing 5
    // each time; at 3 it equals the count, and the jump leaves with the cursor still one past the
    // last target.
    a.Entry(0, l).Bind(l).Op("target_first").Bind(loop).Op("target_end_jump", {out});
    a.Op("push_mark", {int64_t(5)}).Op("target_next").Op("jump", {loop}).Bind(out).Op("end");
    EXPECT_EQ(Run(a.Image()), (std::vector<int>{5, 5, 5}));
    EXPECT_EQ(o.byTargetCur, 3);
}

TEST_F(BsFlow, AMemberLoopLeavesAtTheMemberCount)
{
    Actor();
    AddChainChr(1);
    AddChainChr(2);
    BsAsm a;
    BsLabel l = a.Label(), loop = a.Label(), out = a.Label();
    // Kind 0 resets the member cursor, kind 2 jumps out once the cursor reaches the chain's member
    // count, and kind 1 advances it. With two members the body runs at cursor 0 and 1 and is left
    // at 2.
    a.Entry(0, l).Bind(l).Op("member_loop", {int64_t(0)}).Bind(loop).Op("member_loop", {int64_t(2), out});
    // Kind 7 must do nothing. If it advanced the cursor too, the first pass would go from 0 to 2
    // and leave only one mark.
    a.Op("push_mark", {int64_t(6)}).Op("member_loop", {int64_t(1)}).Op("member_loop", {int64_t(7)});
    a.Op("jump", {loop}).Bind(out).Op("end");
    EXPECT_EQ(Run(a.Image()), (std::vector<int>{6, 6}));
    EXPECT_EQ(g_Battle.m_byMemberCur, 2);
}

TEST_F(BsFlow, SubroutinesNestAndReturn)
{
    Actor();
    BsAsm a;
    BsLabel l = a.Label(), s1 = a.Label(), s2 = a.Label();
    a.Entry(0, l).Bind(l).Op("call_sub", {s1}).Op("push_mark", {int64_t(9)}).Op("end");
    // Two levels deep and back out.
    a.Bind(s1).Op("call_sub", {s2}).Op("return_sub");
    // The counter shows that the inner routine was reached, and the single mark 9 shows that both
    // returns led back to the op after the first call. The return stack must end empty.
    a.Bind(s2).Op("counter_set", {int64_t(1)}).Op("return_sub");
    EXPECT_EQ(Run(a.Image()), std::vector<int>{9});
    EXPECT_EQ(Slot(1, 0).RetStack.m_byCount, 0);
    EXPECT_EQ(Slot(1, 0).byCounter, 1);
}

TEST_F(BsFlow, ControlSetCopiesTheTargetsAndKeepsTheCurrentEntry)
{
    SBtObjWork& o = Actor();
    // Values other than zero, and a cursor moved off the first target, make it visible that
    // control_set copies them to object 2.
    o.sTargetX = 4;
    o.sTargetZ = 5;
    o.byTargetCur = 1;
    BsAsm b;
    BsLabel e = b.Label();
    // The wait keeps entry 7 alive, so the second control_set meets an entry that is still
    // current.
    b.Entry(7, e).Bind(e).Op("push_mark", {int64_t(3)}).Op("wait");
    ObjWith(2, b.Image());
    // Both commands name object 2 and entry 7 and run in the same pass.
    Run(Entry0([](BsAsm& a) { a.Op("control_set", {int64_t(2), int64_t(7)}).Op("control_set", {int64_t(2), int64_t(7)}); }));
    const SBtObjWork& t = g_BtObjWork[2];
    EXPECT_EQ(t.byTargetNum, 2);
    EXPECT_EQ(t.byTargetCur, 1);
    EXPECT_EQ(t.wTarget[1], 9);
    EXPECT_EQ(t.sTargetX, 4);
    EXPECT_EQ(t.sTargetZ, 5);
    EXPECT_EQ(Slot(2, 0).MarkStack.m_byCount, 1);  // started once
    EXPECT_EQ(g_BtChrDisp[2].wScriptEntry, 7);
}

TEST_F(BsFlow, ControlSetOnItselfStartsItsOwnEntry)
{
    Actor();
    BsAsm a;
    BsLabel l = a.Label(), e = a.Label();
    // The command replaces the code of the very slot that is running it. Entry 4's mark is there
    // without a Frame, so the new entry runs within the same start.
    a.Entry(0, l).Entry(4, e).Bind(l).Op("control_set", {sel::acting, int64_t(4)}).Op("end");
    a.Bind(e).Op("push_mark", {int64_t(8)}).Op("end");
    Run(a.Image());
    EXPECT_EQ(g_BtChrDisp[1].wScriptEntry, 4);
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 1);
}

TEST_F(BsFlow, MagicAndItemScriptsRunTheSharedBlocksAtOnce)
{
    SBtObjWork& o = Actor();
    BsAsm m;
    std::vector<BsLabel> l;
    // All four entries are declared before any code is bound. Entry i pushes 10 + i, so the mark
    // found in a shared block tells which entry was started.
    for (int i = 0; i < 4; ++i) {
        l.push_back(m.Label());
        m.Entry(i, l[i]);
    }
    for (int i = 0; i < 4; ++i)
        m.Bind(l[size_t(i)]).Op("push_mark", {int64_t(10 + i)}).Op("wait");
    const std::vector<uint8_t> shared = m.Image();
    Load(BT_BLOCK_MAGIC, shared);
    Load(BT_BLOCK_ITEM, shared);
    auto mark = [](int nBlock) { return int(Slot(nBlock, 0).MarkStack.m_byItem[0]); };

    // The operand 0xFFFF takes the number from wUseMagic, so 2 starts entry 2 and leaves mark 12.
    // That entry then sits at its wait, which is what magic_wait holds on.
    o.wUseMagic = 2;
    Run(Entry0([](BsAsm& a) { a.Op("magic_script", {int64_t(0xFFFF)}).Op("magic_wait").Op("push_mark", {int64_t(1)}); }));
    EXPECT_EQ(mark(BT_BLOCK_MAGIC), 12);
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 0);  // waits for the magic block
    o.wUseMagic = 1003;                             // own craft 3 names script 1
    o.OwnCraft[3][0] = 1;
    Run(Entry0([](BsAsm& a) { a.Op("magic_script", {int64_t(0xFFFF)}); }));
    EXPECT_EQ(mark(BT_BLOCK_MAGIC), 11);
    // Item scripts count from 400: 403 - 400 = 3, which leaves mark 13.
    o.wUseMagic = 403;
    Run(Entry0([](BsAsm& a) { a.Op("item_script").Op("item_wait").Op("push_mark", {int64_t(1)}); }));
    EXPECT_EQ(mark(BT_BLOCK_ITEM), 13);
    o.wUseMagic = 7;  // below 400: item script 0
    Run(Entry0([](BsAsm& a) { a.Op("item_script"); }));
    EXPECT_EQ(mark(BT_BLOCK_ITEM), 10);
    // Ends once both shared slots stop.
    Slot(BT_BLOCK_ITEM, 0).wFlags = 0;
    Run(Entry0([](BsAsm& a) { a.Op("item_wait").Op("push_mark", {int64_t(1)}); }));
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 1);
}

TEST_F(BsFlow, WaitBattleModeSetsTheWaitKindAndReleasesOnItsMode)
{
    Actor();
    // Wait kind, the mode that releases it, the phase that releases it. A 0 means that the column
    // is left alone, so kinds 1, 2, 3 and 5 are released by mode and kind 10 by phase.
    const int cases[][3] = {{1, 28, 0}, {2, 9, 0}, {3, 24, 0}, {5, 27, 0}, {10, 0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        g_Battle.m_nMode = 0;
        // The phase has to be put back too: the last row leaves it at 10, its own release value.
        g_Battle.m_nPhase = 3;
        Run(Entry0([&](BsAsm& a) { a.Op("wait_battle_mode", {int64_t(c[0])}).Op("push_mark", {int64_t(1)}); }));
        EXPECT_EQ(g_Battle.m_wWaitKind, c[0]);
        EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 0);
        if (c[1])
            g_Battle.m_nMode = DWORD(c[1]);
        if (c[2])
            g_Battle.m_nPhase = DWORD(c[2]);
        Frame();
        EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 1);
    }
    // Mode 28 would release kind 1 and phase 10 would release kind 10, but kind 4 answers to
    // neither.
    Run(Entry0([](BsAsm& a) { a.Op("wait_battle_mode", {int64_t(4)}).Op("push_mark", {int64_t(1)}); }));
    g_Battle.m_nMode = 28;
    g_Battle.m_nPhase = 10;
    Frame();
    EXPECT_TRUE(Running(1, 0));  // other kinds wait for ever
}

TEST_F(BsFlow, WaitPhaseRunHoldsUntilTheRunningPhase)
{
    Actor();
    g_Battle.m_nPhase = 2;
    Run(Entry0([](BsAsm& a) { a.Op("wait_phase_run").Op("push_mark", {int64_t(1)}); }));
    // The phase is still 2, so the wait is tried a second time and must hold again.
    Frame();
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 0);
    g_Battle.m_nPhase = 3;
    Frame();
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 1);
}

TEST_F(BsFlow, ThreadStartRunsTheCallersCodeInAnotherSlotWithoutTheOption)
{
    Actor();
    Obj(2, BTF_PARTY);
    BsAsm a;
    BsLabel l = a.Label(), t = a.Label();
    // Object 2, slot 3, the code label, and the option as the last operand.
    a.Entry(0, l).Bind(l).Op("thread_start", {int64_t(2), int64_t(3), t, int64_t(1)}).Op("end");
    a.Bind(t).Op("push_mark", {int64_t(4)}).Op("wait");
    Run(a.Image());
    // The thread's base is the caller's block 1, not object 2's own block, which has no image
    // here. Loading block 1 anew while the thread runs would change the code under it.
    EXPECT_EQ(Slot(2, 3).pBase, g_Battle.m_ScriptBlock[1].byData);
    // Compared for equality rather than by mask, so a bit kept from the option would fail the
    // check.
    EXPECT_EQ(Slot(2, 3).wFlags, BS_SLOT_RUNNING);
    EXPECT_EQ(Slot(2, 3).MarkStack.m_byItem[0], 4);
}

// The op adds the wait under test; the loop puts a push_mark right behind it, so a missing mark
// means that the script is held.
struct WaitCase {
    const char* what;
    std::function<void(BsAsm&)> op;
    bool waits;
};

// The object waited on (2) runs slot 1; object 17 runs slot 0.
TEST_F(BsFlow, WaitsOnOtherSlotsOnlyForObjectsThatCanRun)
{
    SBtObjWork& o = Actor();
    const auto busy = Entry0([](BsAsm& a) { a.Op("wait"); });
    // The rows differ in which objects a wait accepts. Object 17 runs slot 0, yet thread_wait
    // passes it by while chr_wait holds on it. Object 2 runs only slot 1, so chr_wait on it does
    // not hold. For wait_chr_state, object 8 has hit mark 0 and object 2 has mark 2; with both as
    // targets the wait holds, because one unmarked target is enough.
    const WaitCase cases[] = {
        {"thread_wait on a running slot", [](BsAsm& a) { a.Op("thread_wait", {int64_t(2), int64_t(1)}); }, true},
        {"thread_wait on an idle slot", [](BsAsm& a) { a.Op("thread_wait", {int64_t(2), int64_t(0)}); }, false},
        {"thread_wait on slot byte 9", [](BsAsm& a) { a.Op("thread_wait", {int64_t(2), int64_t(9)}); }, false},
        {"thread_wait on object 17", [](BsAsm& a) { a.Op("thread_wait", {int64_t(17), int64_t(0)}); }, false},
        {"thread_wait on every target", [](BsAsm& a) { a.Op("thread_wait", {sel::every_target, int64_t(1)}); }, true},
        {"thread_wait past the targets", [](BsAsm& a) {
             // Two steps take the cursor from 0 to 2, past both targets, so the target selector
             // names no object.
             a.Op("target_next").Op("target_next").Op("thread_wait", {sel::target, int64_t(1)});
         }, false},
        {"chr_wait on object 17", [](BsAsm& a) { a.Op("chr_wait", {int64_t(17)}); }, true},
        {"chr_wait on object 2", [](BsAsm& a) { a.Op("chr_wait", {int64_t(2)}); }, false},
        {"chr_wait on object 20", [](BsAsm& a) { a.Op("chr_wait", {int64_t(20)}); }, false},
        {"chr_wait on object 200", [](BsAsm& a) { a.Op("chr_wait", {int64_t(200)}); }, false},
        {"wait_chr_state unmarked", [](BsAsm& a) { a.Op("wait_chr_state", {int64_t(8), int64_t(2)}); }, true},
        {"wait_chr_state marked", [](BsAsm& a) { a.Op("wait_chr_state", {int64_t(9), int64_t(2)}); }, false},
        {"wait_chr_state every target", [](BsAsm& a) { a.Op("wait_chr_state", {sel::every_target, int64_t(2)}); }, true},
        {"wait_chr_state object 17", [](BsAsm& a) { a.Op("wait_chr_state", {int64_t(17), int64_t(2)}); }, false},
        {"popup_wait with nothing shown", [](BsAsm& a) { a.Op("popup_wait", {int64_t(0)}); }, false},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ClearScripts(g_Battle);
        Obj(2, BTF_PARTY);
        Obj(17, BTF_ENEMY);
        ObjWith(8, busy, BTF_ENEMY);
        // This also puts the cursor back to 0 after the row that moves it past the end. Both
        // targets run slot 1, which the every_target row waits on.
        Targets(o, {8, 2});
        // All three starts share the busy code in block 8, at an offset worked out from the first
        // byte of its image, so ObjWith must have loaded that block beforehand.
        StartScript(g_Battle, &g_BtObjWork[2], g_Battle.m_ScriptBlock[8].byData, 1, g_Battle.m_ScriptBlock[8].byData[0] + 2, 0);
        StartScript(g_Battle, &g_BtObjWork[8], g_Battle.m_ScriptBlock[8].byData, 1, g_Battle.m_ScriptBlock[8].byData[0] + 2, 0);
        StartScript(g_Battle, &g_BtObjWork[17], g_Battle.m_ScriptBlock[8].byData, 0, g_Battle.m_ScriptBlock[8].byData[0] + 2, 0);
        g_Battle.m_byHitMark[8] = 0;
        g_Battle.m_byHitMark[9] = 2;
        g_Battle.m_byHitMark[2] = 2;
        Run(Entry0([&](BsAsm& a) {
            c.op(a);
            a.Op("push_mark", {int64_t(1)});
        }));
        EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, c.waits ? 0 : 1);
    }
}

TEST_F(BsFlow, TheControlBlockSkipsCommandsThatNeedAnActingObject)
{
    Actor();
    g_Battle.m_dwFlags |= 0x4000;
    BsAsm a;
    BsLabel l = a.Label(), no = a.Label();
    // The control script is started with a null object, so these commands have nothing to act on.
    // They must still step over their operands, or the ops after them would be read from the wrong
    // place and mark 9 would not be reached.
    a.Entry(0, l).Bind(l).Op("target_first").Op("target_next").Op("magic_script", {int64_t(0xFFFF)}).Op("item_script");
    a.Op("thread_start", {sel::acting, int64_t(1), int64_t(0), int64_t(0)}).Op("control_set", {sel::target, int64_t(1)});
    a.Op("apply_result", {sel::every_target}).Op("callc", {int64_t(34), int64_t(0), int64_t(0), int64_t(0), int64_t(0)});
    // A source of the acting object is false without one: the jump is taken.
    a.Op("test_jump", {int64_t(21), int64_t(3), int64_t(0), no}).Op("push_mark", {int64_t(1)}).Op("end");
    a.Bind(no).Op("push_mark", {int64_t(9)}).Op("wait");
    Load(BT_BLOCK_CONTROL, a.Image());
    // With an image in the magic block, a magic_script that was not skipped would start something
    // there, and the idle check below would catch it.
    Load(BT_BLOCK_MAGIC, a.Image());
    StartControlScript(g_Battle, nullptr, 0, 2);
    EXPECT_TRUE(Running(BT_BLOCK_CONTROL, 2));
    EXPECT_EQ(Slot(BT_BLOCK_CONTROL, 2).MarkStack.m_byItem[0], 9);
    EXPECT_TRUE(IsScriptIdle(&g_Battle.m_ScriptBlock[BT_BLOCK_MAGIC], -1));
    // Object 1 is still the battle's acting object. Had target_next fallen back on it, its cursor
    // would now be 1.
    EXPECT_EQ(g_BtObjWork[1].byTargetCur, 0);
}

TEST_F(BsFlow, ThreadStopStopsSlotsOfTheNamedObjects)
{
    SBtObjWork& o = Actor();
    const auto busy = Entry0([](BsAsm& a) { a.Op("wait"); });
    // Each target runs slots 0 and 2, so stopping slot 2 can be told apart from stopping the whole
    // object.
    for (int n : {8, 9}) {
        ObjWith(n, busy, BTF_ENEMY);
        StartObjScript(g_Battle, &g_BtObjWork[n], 0, 0, 0);
        StartScript(g_Battle, &g_BtObjWork[n], g_Battle.m_ScriptBlock[n].byData, 2, g_Battle.m_ScriptBlock[n].byData[0] + 2, 0);
    }
    Targets(o, {8, 9});
    // The second command names slot 7, which was not started; object 8's slot 0 must run on
    // regardless.
    Run(Entry0([](BsAsm& a) { a.Op("thread_stop", {sel::every_target, int64_t(2)}).Op("thread_stop", {int64_t(8), int64_t(7)}); }));
    EXPECT_TRUE(Running(8, 0));
    EXPECT_FALSE(Running(8, 2));
    EXPECT_FALSE(Running(9, 2));
    // 255 is not one slot's number: it stops slot 0, which the earlier stop left running, and sets
    // the object's current entry back to 0xFFFF.
    Run(Entry0([](BsAsm& a) { a.Op("thread_stop", {int64_t(9), int64_t(255)}); }));
    EXPECT_FALSE(Running(9, 0));
    EXPECT_EQ(g_BtChrDisp[9].wScriptEntry, 0xFFFF);
}

}  // namespace
