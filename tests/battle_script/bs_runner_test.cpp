// The action-script runner: starting, yielding, stopping, marks, selector
// resolution, position codes, effect slots, the frame's pass with its
// pre-roll, and what bad block data does.
#include <gtest/gtest.h>

#include <cmath>

#include "bs_fixture.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "field/camera.h"
#include "field/effect_work.h"
#include "testkit/log_capture.h"

using namespace testkit;
using bstest::BsBattle;

namespace {

// GoogleTest builds a new object for each TEST_F, so the BsBattle part and its helpers are
// constructed anew for every test.
class BsRunner : public ::testing::Test, public BsBattle {};

// Builds a block image with one entry, whose label is bound right behind the entry so that the
// code written by body starts there. Tests pass nEntry to place that code under another number, as
// the magic block does with 2.
std::vector<uint8_t> OneEntry(const std::function<void(BsAsm&)>& body, int nEntry = 0)
{
    BsAsm a;
    BsLabel l = a.Label();
    a.Entry(nEntry, l).Bind(l);
    body(a);
    return a.Image();
}

TEST_F(BsRunner, EndAndNonOpcodeBytesEndTheSlotAtOnce)
{
    // 0 is the end byte and the other three have no command. Both kinds stop the slot during the
    // start itself, before any Frame.
    for (int byte : {0, 178, 200, 255}) {
        SCOPED_TRACE(byte);
        ObjWith(0, OneEntry([&](BsAsm& a) { a.Raw({uint8_t(byte)}); }));
        // 255 means all slots, so each byte is tried on an object with nothing running.
        StopScript(g_Battle, &g_BtObjWork[0], 255);
        StartObjScript(g_Battle, &g_BtObjWork[0], 0, 0, 0);
        EXPECT_FALSE(Running(0, 0));
        EXPECT_TRUE(IsScriptIdle(&g_Battle.m_ScriptBlock[0], 0));
        EXPECT_TRUE(g_Battle.IsScriptIdle(0, 0));
    }
}

// The start already runs the slot once: wait_set stores 50, wait takes off 33.3 and yields on its
// own byte with 16.7 left. The next frame brings it below zero and moves the cursor on, yet still
// yields. The mark is pushed only in the frame after that.
TEST_F(BsRunner, AWaitingOpcodeResumesOnItsOwnByteNextFrame)
{
    BsAsm a;
    BsLabel l = a.Label(), w = a.Label();
    a.Entry(1, l).Bind(l).Op("wait_set", {int64_t(50)}).Bind(w).Op("wait").Op("push_mark", {int64_t(9)}).Op("end");
    ObjWith(2, a.Image());
    StartObjScript(g_Battle, &g_BtObjWork[2], 1, 0, 0);
    EXPECT_TRUE(Running(2, 0));
    EXPECT_EQ(Cursor(2, 0), a.At(w));
    Frame();  // 50 - 2 x 33.3 < 0: finishes, still yields
    EXPECT_EQ(Cursor(2, 0), a.At(w) + 1);
    EXPECT_TRUE(Running(2, 0));
    Frame();
    EXPECT_FALSE(Running(2, 0));
    EXPECT_TRUE(g_Battle.PopScriptMark(2, -1, 0, 9));
}

// The display's wScriptEntry remembers the entry, and SetObjScript leaves the object alone when
// asked for the same one, even if its code has run to the end. Only stopping slot 0 makes the
// object forget it, so that the same call starts it again.
TEST_F(BsRunner, SetObjScriptKeepsTheCurrentEntryUntilSlotZeroStops)
{
    BsAsm a;
    BsLabel l = a.Label();
    a.Entry(3, l).Bind(l).Op("push_mark", {int64_t(4)}).Op("end");
    SBtObjWork& o = ObjWith(5, a.Image());
    SBtScriptBlock* b = &g_Battle.m_ScriptBlock[5];
    auto marks = [&] { return int(Slot(5, 0).MarkStack.m_byCount); };

    SetObjScript(g_Battle, &o, b, 3, 0, 0);
    EXPECT_EQ(marks(), 1);
    SetObjScript(g_Battle, &o, b, 3, 0, 0);  // ended, but still the current entry
    EXPECT_EQ(marks(), 1);
    // Slot 1 does not own the entry, so stopping it must not open the way for a restart.
    StopScript(g_Battle, &o, 1);             // another slot keeps the entry
    SetObjScript(g_Battle, &o, b, 3, 0, 0);
    EXPECT_EQ(marks(), 1);
    StopScript(g_Battle, &o, 0);
    SetObjScript(g_Battle, &o, b, 3, 0, 0);  // the start empties the stack, then pushes
    EXPECT_EQ(marks(), 1);
    EXPECT_EQ(g_BtChrDisp[5].wScriptEntry, 3);
}

TEST_F(BsRunner, StartsCopyAnchorsZeroTheOffsetAndSetTheOption)
{
    BsAsm a;
    BsLabel l = a.Label();
    // The sixteen bytes are x and y in turn: anchor 0 is (1, 2) and anchor 7 is (15, 16).
    a.Anchors({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    a.Entry(0, l).Bind(l).Op("wait");
    SBtObjWork& o = ObjWith(1, a.Image());
    // A value other than zero, so the check below can tell that the start cleared it.
    g_BtChrDisp[1].Chr.m_vOffset[1] = 3.0f;
    // Entry 0 with option 1 in slot 2. The wait keeps the slot running, so both flags are there to
    // compare afterwards.
    StartObjScript(g_Battle, &o, 0, 1, 2);
    EXPECT_EQ(g_BtChrDisp[1].Chr.m_byAnchorX[0], 1);
    EXPECT_EQ(g_BtChrDisp[1].Chr.m_byAnchorY[0], 2);
    EXPECT_EQ(g_BtChrDisp[1].Chr.m_byAnchorX[7], 15);
    EXPECT_EQ(g_BtChrDisp[1].Chr.m_byAnchorY[7], 16);
    EXPECT_EQ(g_BtChrDisp[1].Chr.m_vOffset[1], 0.0f);
    EXPECT_EQ(Slot(1, 2).wFlags, BS_SLOT_RUNNING | BS_SLOT_OPTION);
}

TEST_F(BsRunner, SlotsOutsideZeroToThreeDoNothing)
{
    SBtObjWork& o = ObjWith(0, OneEntry([](BsAsm& a) { a.Op("wait"); }));
    SBtScriptBlock* b = &g_Battle.m_ScriptBlock[0];
    StartScript(g_Battle, &o, b->byData, 4, b->byData[0] + 1000, 0);
    StartScript(g_Battle, &o, b->byData, -1, 0, 0);
    // -1 asks about all slots together, so neither refused start left anything running.
    EXPECT_TRUE(IsScriptIdle(b, -1));
    // A proper start in slot 0 gives the stops in the loop something they could wrongly end.
    StartObjScript(g_Battle, &o, 0, 0, 0);
    // 254 is the neighbour of 255, which does stop all slots.
    for (int n : {4, 7, 254}) {
        StopScript(g_Battle, &o, static_cast<BYTE>(n));  // no slot: nothing stops
        EXPECT_TRUE(IsScriptIdle(b, n));                  // no slot counts as idle
    }
    EXPECT_TRUE(Running(0, 0));
    // An empty stack pops 255, so any real slot with no marks would answer true here. False shows
    // that slot 9 was never looked at.
    EXPECT_FALSE(PopScriptMark(&o, b, 9, 255));
}

// With -1 the slots are tried from 0 upward and the search ends at the first match, so one call
// takes one mark: slot 0 loses its 7 and slot 2 keeps its own.
TEST_F(BsRunner, PopScriptMarkOfAllSlotsStopsAtTheFirstMatch)
{
    SBtObjWork& o = Obj(3, BTF_PARTY);
    SBtScriptBlock* b = &g_Battle.m_ScriptBlock[3];
    b->Slot[0].MarkStack.Push(7);
    b->Slot[2].MarkStack.Push(7);
    EXPECT_TRUE(PopScriptMark(&o, b, -1, 7));
    EXPECT_EQ(b->Slot[0].MarkStack.m_byCount, 0);
    EXPECT_EQ(b->Slot[2].MarkStack.m_byCount, 1);
    EXPECT_FALSE(PopScriptMark(&o, b, 1, 255 - 1));  // empty pops 255
    EXPECT_TRUE(PopScriptMark(&o, b, 1, 255));
}

TEST_F(BsRunner, TargetPastTheCountSkipsTheCommandAndGoesOnInTheSameFrame)
{
    CLogCapture log;
    SBtObjWork& o = ObjWith(0, OneEntry([](BsAsm& a) {
        a.Op("thread_wait", {sel::target, int64_t(0)}).Op("push_mark", {int64_t(3)}).Op("wait");
    }));
    Obj(8, BTF_ENEMY);
    Targets(o, {8});
    // One target has index 0 only, so index 1 names none and thread_wait has no object to wait
    // for.
    o.byTargetCur = 1;
    StartObjScript(g_Battle, &o, 0, 0, 0);
    // Read right after the start, with no Frame between: the mark was pushed in the same run that
    // skipped the command.
    EXPECT_TRUE(PopScriptMark(&o, &g_Battle.m_ScriptBlock[0], 0, 3));
}

TEST_F(BsRunner, ObjectsNineteenAndTwentyHaveNoBlock)
{
    SBtObjWork& t = Obj(19, BTF_ENEMY);
    EXPECT_EQ(ObjScriptBlock(g_Battle, &t), nullptr);
    // The magic block gets code that would keep waiting, so a start for object 19 that strayed
    // into it would show as a busy slot.
    Load(BT_BLOCK_MAGIC, OneEntry([](BsAsm& a) { a.Op("wait"); }));
    StartObjScript(g_Battle, &t, 0, 0, 0);
    EXPECT_TRUE(IsScriptIdle(&g_Battle.m_ScriptBlock[BT_BLOCK_MAGIC], -1));
    // An object without a block counts as idle, so whoever waits for it is not held up.
    EXPECT_TRUE(g_Battle.IsScriptIdle(19, 0));
    EXPECT_TRUE(g_Battle.IsScriptIdle(20, 255));
    EXPECT_EQ(ObjScriptBlock(g_Battle, nullptr), nullptr);
}

// Bad block data ends the slot (or starts nothing) with a log line.
struct BadCase {
    const char* name;
    std::function<std::vector<uint8_t>()> image;
    bool started;  // the slot ran at all
};

// Two kinds of failure are told apart. If the entry itself cannot be used, nothing starts and the
// slot stays untouched. If the code goes wrong once it runs, the slot ends with a log line, and
// this includes a loop that never yields.
TEST_F(BsRunner, BadBlockDataEndsTheSlotWithALogLine)
{
    const BadCase cases[] = {
        {"jump past the block", [] { return OneEntry([](BsAsm& a) { a.Op("jump", {int64_t(20000)}); }); }, true},
        {"call to 0xFFFF", [] { return OneEntry([](BsAsm& a) { a.Op("call_sub", {int64_t(0xFFFF)}); }); }, true},
        {"test jump past the block",
         [] { return OneEntry([](BsAsm& a) { a.Op("test_jump", {int64_t(0), int64_t(1), int64_t(0), int64_t(40000)}); }); },
         true},
        {"return with an empty stack", [] { return OneEntry([](BsAsm& a) { a.Op("return_sub"); }); }, true},
        {"a loop that never yields",
         [] {
             BsAsm a;
             BsLabel l = a.Label();
             a.Entry(0, l).Bind(l).Op("nop").Op("jump", {l});
             return a.Image();
         },
         true},
        {"entry 0xFFFF", [] { BsAsm a; a.EntryRaw(0, 0xFFFF); return a.Image(); }, false},
        {"entry offset 20000", [] { BsAsm a; a.EntryRaw(0, 20000); return a.Image(); }, false},
        {"entry table past the block",
         [] {
             // Little-endian 0x4E1F is 19999, the block's last byte, so the second byte of entry 0
             // would lie outside.
             std::vector<uint8_t> img(6, 0);
             img[0] = 0x1F;  // table at 19999: entry 0 straddles the end
             img[1] = 0x4E;
             return img;
         },
         false},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLogCapture log;
        // The cases share object 0, so its slots and remembered entry are put back before each
        // one.
        ClearScripts(g_Battle);
        g_BtChrDisp[0].wScriptEntry = 0xFFFF;
        ObjWith(0, c.image());
        StartObjScript(g_Battle, &g_BtObjWork[0], 0, 0, 0);
        Frame();
        EXPECT_FALSE(Running(0, 0));
        if (c.started) {
            // Other lines may be logged as well, so every entry is searched for the words.
            bool bLogged = false;
            for (const std::string& e : log.Entries())
                bLogged = bLogged || e.find("the slot ends") != std::string::npos;
            EXPECT_TRUE(bLogged);
        } else {
            // No base pointer means that the start gave up before setting up the slot. It relies
            // on ClearScripts having emptied what an earlier case left.
            EXPECT_EQ(Slot(0, 0).pBase, nullptr);
        }
    }
}

TEST_F(BsRunner, OperandsPastTheBlockEndEndTheSlot)
{
    CLogCapture log;
    SBtObjWork& o = Obj(0, BTF_PARTY);
    SBtScriptBlock* b = &g_Battle.m_ScriptBlock[0];
    b->byData[BT_SCRIPT_BYTES - 2] = static_cast<BYTE>(BsOpcode("wait_set"));  // needs 4 bytes, has 1
    // Goes straight to an offset without an entry table, since the opcode has to stand two bytes
    // before the end.
    StartScript(g_Battle, &o, b->byData, 0, BT_SCRIPT_BYTES - 2, 0);
    EXPECT_FALSE(Running(0, 0));
    // The timer stays at zero: no value is made up from the single byte that was there.
    EXPECT_EQ(Slot(0, 0).fTimer, 0.0f);
    // An assert, because back() on an empty list is undefined.
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_NE(log.Entries().back().find("run past the block"), std::string::npos);
}

// Both stacks hold four values. A push too many throws and aborts the program, unlike a return
// with an empty stack, which only ends the slot with a log line.
TEST_F(BsRunner, AFifthPushOnEitherStackIsFatal)
{
    // A subroutine that calls itself, and five marks.
    BsAsm calls;
    BsLabel c = calls.Label();
    calls.Entry(0, c).Bind(c).Op("call_sub", {c});
    const auto marks = OneEntry([](BsAsm& a) {
        for (int i = 0; i < 5; ++i)
            a.Op("push_mark", {int64_t(i)});
    });
    for (const auto& img : {calls.Image(), marks}) {
        ObjWith(0, img);
        g_BtChrDisp[0].wScriptEntry = 0xFFFF;
        try {
            StartObjScript(g_Battle, &g_BtObjWork[0], 0, 0, 0);
            // Reached only if the start returned normally. The expected way out is the thrown int
            // caught below.
            ADD_FAILURE() << "no fatal error";
        } catch (int n) {
            EXPECT_EQ(n, THROW_ABORT_PROGRAM);
        }
    }
}

// A started slot runs at once, inside the thread_start that started it, so two slots starting each
// other would recurse without end. The nesting limit breaks the chain and logs it.
TEST_F(BsRunner, StartsThatStartEachOtherEndAtTheNestingLimit)
{
    CLogCapture log;
    // Slot 0 starts slot 1 at its own code, which starts slot 0 again.
    BsAsm a;
    BsLabel l = a.Label(), m = a.Label();
    a.Entry(0, l).Bind(l).Op("thread_start", {sel::acting, int64_t(1), m, int64_t(0)}).Op("wait");
    a.Bind(m).Op("thread_start", {sel::acting, int64_t(0), l, int64_t(0)}).Op("wait");
    ObjWith(0, a.Image());
    StartObjScript(g_Battle, &g_BtObjWork[0], 0, 0, 0);
    bool bLogged = false;
    for (const std::string& e : log.Entries())
        bLogged = bLogged || e.find("nest too deep") != std::string::npos;
    EXPECT_TRUE(bLogged);
}

TEST_F(BsRunner, SharedBlocksRunWithTheActorAndControlOnlyWhenPresent)
{
    SBtObjWork& o = Obj(1, BTF_PARTY);
    // The shared blocks belong to no object, so the frame's pass runs them with the battle's
    // current actor.
    g_Battle.m_nActor = 1;
    Load(BT_BLOCK_MAGIC, OneEntry([](BsAsm& a) { a.Op("target_first").Op("wait").Op("target_next").Op("end"); }, 2));
    Load(BT_BLOCK_CONTROL, OneEntry([](BsAsm& a) { a.Op("push_mark", {int64_t(1)}).Op("end"); }));
    Targets(o, {8, 9});
    // Begins at 1 so that target_first visibly sets it back to 0 during the start, ahead of any
    // frame.
    o.byTargetCur = 1;
    StartMagicScript(g_Battle, &o, 2, 0);
    EXPECT_EQ(o.byTargetCur, 0);
    // The wait yielded once; this frame runs target_next, which moves from 0 to 1, and then the
    // end.
    Frame();
    EXPECT_EQ(o.byTargetCur, 1);
    EXPECT_FALSE(Running(BT_BLOCK_MAGIC, 0));
    StartMagicScript(g_Battle, &o, 5, 0);  // no such entry: nothing starts
    EXPECT_FALSE(Running(BT_BLOCK_MAGIC, 0));

    // The block holds valid code, but without the 0x4000 flag in the battle the start does
    // nothing. The acting object may be null here, as push_mark needs none.
    StartControlScript(g_Battle, nullptr, 0, 1);
    EXPECT_EQ(Slot(BT_BLOCK_CONTROL, 1).pBase, nullptr);  // no control script flag
    g_Battle.m_dwFlags |= 0x4000;
    StartControlScript(g_Battle, nullptr, 0, 1);
    EXPECT_TRUE(PopScriptMark(nullptr, &g_Battle.m_ScriptBlock[BT_BLOCK_CONTROL], 1, 1));
}

// Before the first pass, objects 0 and 3 each run a random number of 1 ms steps, so their scripts
// drift apart. With a draw of 120, the timer would end at 10000 - 66.67 - 120 = 9813.33.
TEST_F(BsRunner, ThePreRollRunsEachPresentObjectARandomNumberOfMillisecondSteps)
{
    const auto img = OneEntry([](BsAsm& a) { a.Op("wait_set", {int64_t(10000)}).Op("wait"); });
    for (int n : {0, 3, 16})
        ObjWith(n, img);
    for (int n : {0, 3, 16})
        StartObjScript(g_Battle, &g_BtObjWork[n], 0, 0, 0);
    // The scripts are started before the seeding, and the two numbers are drawn in object order, 0
    // then 3, as the pass draws them. Absent objects take no draw; otherwise r3 would not match.
    SetRandomSeed(99);
    const int r0 = RandomBelow(200), r3 = RandomBelow(200);
    SetRandomSeed(99);
    bool bFirst = false;
    RunBattleScripts(g_Battle, &bFirst);
    // The pass sets the flag itself, so the pre-roll is not repeated while the caller keeps it.
    EXPECT_TRUE(bFirst);
    // The 1 ms steps change the frame time for a while; it has to be back at a full frame
    // afterwards.
    EXPECT_FLOAT_EQ(g_fBtFrameTime, 33.333332f);
    const float fOne = 10000.0f - 2 * 33.333332f;  // the start's run and the frame's
    EXPECT_NEAR(Slot(0, 0).fTimer, fOne - r0, 0.01);
    EXPECT_NEAR(Slot(3, 0).fTimer, fOne - r3, 0.01);
    EXPECT_NEAR(Slot(16, 0).fTimer, fOne, 0.01);  // objects 16-18 have no pre-roll
}

// 255 is the acting object, 254 its current target, here 9, and numbers up to 20 name the object
// directly, even one that was not set up. 21 names none, and 254 without an acting object gives
// nullptr.
TEST_F(BsRunner, SelectorsResolveThroughTheActingObject)
{
    SBtObjWork& o = Obj(2, BTF_PARTY);
    Obj(9, BTF_ENEMY);
    Targets(o, {9, 10});
    EXPECT_EQ(BsResolve(g_Battle, &o, 255), &o);
    EXPECT_EQ(BsResolve(g_Battle, &o, 254), &g_BtObjWork[9]);
    EXPECT_EQ(BsResolve(g_Battle, &o, 20), &g_BtObjWork[20]);
    EXPECT_EQ(BsResolve(g_Battle, &o, 21), nullptr);
    EXPECT_EQ(BsResolve(g_Battle, nullptr, 254), nullptr);
    AddChainChr(2);
    AddChainChr(9);
    // The chain is now 2, 9, so selector 234 finds object 9 at index 1 and nothing at index 2,
    // which is past the end.
    g_Battle.m_byMemberCur = 1;
    EXPECT_EQ(BsResolve(g_Battle, &o, 234), &g_BtObjWork[9]);
    g_Battle.m_byMemberCur = 2;
    EXPECT_EQ(BsResolve(g_Battle, &o, 234), nullptr);
}

struct PointCase {
    int code;
    // The base point (1, 1, 1) with the code's point added.
    D3DXVECTOR3 expect;
};

TEST_F(BsRunner, PositionCodesAddTheirPoint)
{
    SBtObjWork& o = Obj(1, BTF_PARTY);
    Obj(8, BTF_ENEMY);
    auto put = [](int n, float x, float y, float z) {
        float* p = g_BtChrDisp[n].Chr.m_vPos;
        p[0] = x, p[1] = y, p[2] = z;
    };
    put(1, 1, 0, 1);
    put(8, 5, 2, 3);
    g_BtChrDisp[8].vCentreOffset = D3DXVECTOR3(0, 1, 0);
    g_BtChrDisp[1].vCentreOffset = D3DXVECTOR3(0, 0.5f, 0);
    g_BtChrDisp[1].vSavedPoint = D3DXVECTOR3(7, 0, 7);
    o.vGoal = D3DXVECTOR3(4, 0, 4);
    o.sTargetX = 6;
    o.sTargetZ = 2;
    Targets(o, {8});
    const D3DXVECTOR3 base(1, 1, 1);
    // Each code adds its point to the vector. 254 adds the target's position: (1, 1, 1) + (5, 2,
    // 3) = (6, 3, 4). 244 adds the centre offset as well and gives y = 4, while 249 does so for
    // the acting object with y = 1.5. 251 adds the target cell (6, 2) to x and z. 253 adds
    // nothing.
    const PointCase cases[] = {
        {8, {6, 3, 4}},
        {238, {5, 1, 5}},
        {240, {8, 1, 8}},
        {241, {1, 1, 1}},       // no linked object: unchanged
        {242, {6, 1, 4}},       // targets' centre (with offset) at height 0
        {243, {9, 1, 9}},       // the grid centre: x and z only
        {244, {6, 4, 4}},
        {248, {6, 4, 4}},
        {249, {2, 1.5f, 2}},
        {251, {7, 1, 3}},
        {253, {1, 1, 1}},
        {254, {6, 3, 4}},
        {255, {2, 1, 2}},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.code);
        // Set again for every case, because GetScriptPoint changes the vector in place.
        D3DXVECTOR3 v = base;
        GetScriptPoint(g_Battle, &o, &o, static_cast<BYTE>(c.code), &v);
        EXPECT_NEAR(v.x, c.expect.x, 1e-5);
        EXPECT_NEAR(v.y, c.expect.y, 1e-5);
        EXPECT_NEAR(v.z, c.expect.z, 1e-5);
    }
}

// The vector is turned, then moved to the target: (0, 0, 2) faces +x as (2, 0, 0), and adding the
// target's (4, 0, 0) gives (6, 0, 0), two units beyond it.
TEST_F(BsRunner, CodeTwoThirtyOneTurnsTheVectorTowardTheTargets)
{
    SBtObjWork& o = Obj(1, BTF_PARTY);
    Obj(8, BTF_ENEMY);
    g_BtChrDisp[8].Chr.m_vPos[0] = 4;  // due +x of the acting object at the origin
    Targets(o, {8});
    D3DXVECTOR3 v(0, 0, 2);  // two units "ahead"
    GetScriptPoint(g_Battle, &o, &o, 231, &v);
    EXPECT_NEAR(v.x, 6, 1e-4);
    EXPECT_NEAR(v.y, 0, 1e-4);
    EXPECT_NEAR(v.z, 0, 1e-4);
}

// Numbers 0 to 61 index the shared table, and 256 to 271 the object's own sixteen, so 271 is its
// slot 15 and needs an object. 128 leads to the same slot as 13.
TEST_F(BsRunner, EffectNumbersAndHandlesNameTheirSlots)
{
    SBtObjWork& o = Obj(1, BTF_PARTY);
    EXPECT_EQ(GetEffectDataSlot(128, &o), GetEffectDataSlot(13, &o));
    EXPECT_EQ(GetEffectDataSlot(0, &o), &g_EffectSlot[0]);
    EXPECT_EQ(GetEffectDataSlot(61, &o), &g_EffectSlot[61]);
    EXPECT_EQ(GetEffectDataSlot(271, &o), &o.hEffectData[15]);
    // The values just outside the valid ranges and on both sides of 128, plus the largest WORD.
    for (int n : {62, 127, 129, 255, 272, 0xFFFF})
        EXPECT_EQ(GetEffectDataSlot(static_cast<WORD>(n), &o), nullptr) << n;
    EXPECT_EQ(GetEffectDataSlot(256, nullptr), nullptr);
    EXPECT_EQ(GetEffectHandleSlot(&o, 15), &o.hEffect[15]);
    EXPECT_EQ(GetEffectHandleSlot(&o, 16), nullptr);
}

// The answer comes from the loaded block data: without a linked entry it is BT_NONE, and loading a
// new image into the same object changes it to 9.
TEST_F(BsRunner, ABlockWithoutALinkedObjectAnswersNone)
{
    BsAsm a;
    ObjWith(4, a.Image(), BTF_ENEMY);
    EXPECT_EQ(g_Battle.GetLinkedObject(4), BT_NONE);
    BsAsm b;
    b.Linked(9, {"Frame1"});
    ObjWith(4, b.Image(), BTF_ENEMY);
    EXPECT_EQ(g_Battle.GetLinkedObject(4), 9);
}

TEST_F(BsRunner, TheBattleReachesTheEngineThroughItsHooks)
{
    BsAsm a;
    BsLabel l = a.Label();
    a.Entry(1, l).Bind(l).Op("push_mark", {int64_t(2)}).Op("wait");
    ObjWith(6, a.Image());
    g_Battle.StartObjScript(6, 1, 3);
    EXPECT_FALSE(g_Battle.IsScriptIdle(6, 3));
    // 255 asks whether all slots are idle, so slot 3 alone is enough for false.
    EXPECT_FALSE(g_Battle.IsScriptIdle(6, 255));
    EXPECT_TRUE(g_Battle.PopScriptMark(6, -1, 3, 2));
    g_Battle.StopScript(6, 255);
    EXPECT_TRUE(g_Battle.IsScriptIdle(6, 255));
    // Stopping everything includes slot 0, so the remembered entry goes back to 0xFFFF, which
    // stands for none.
    EXPECT_EQ(g_BtChrDisp[6].wScriptEntry, 0xFFFF);
    g_Battle.ClearScripts();
    EXPECT_EQ(g_Battle.m_ScriptBlock[6].byData[0], 0);
}

// A slot waiting on a multi-frame command is stepped straight through its
// handler by the block pass; a single slot's run takes the full decode.
// The same motions in two blocks, one run each way, stay alike frame by
// frame: eased lerp, turn, jump, and the marker after them in the frame
// the jump lands.
TEST_F(BsRunner, WaitingMotionsStepAlikeThroughTheBlockPassAndTheSlotRun)
{
    BsAsm a;
    BsLabel l = a.Label();
    a.Entry(0, l).Bind(l);
    a.Op("move_lerp", {sel::acting, int64_t(255), Milli(2), int64_t(0), Milli(1), int64_t(150), int64_t(3)});
    a.Op("turn_to", {sel::acting, int64_t(254), int64_t(200)});
    a.Op("leap_by", {sel::acting, Milli(-1), int64_t(0), Milli(2), int64_t(1000), int64_t(1000)});
    a.Op("set_disp_var", {sel::acting, int64_t(7)});
    // The long wait keeps the slot running after the marker, so the final checks see a live slot
    // that is no longer in a motion.
    a.Op("wait_set", {int64_t(1000000)}).Op("wait");
    const std::vector<uint8_t> img = a.Image();
    float* pTarget = Obj(8, BTF_ENEMY).pDisp->Chr.m_vPos;
    pTarget[0] = 5.0f;
    pTarget[2] = 6.0f;
    for (int n : {0, 1}) {
        SBtObjWork& o = ObjWith(n, img);
        Targets(o, {8});
        float* p = o.pDisp->Chr.m_vPos;
        // Both objects begin at the same point and facing and aim at the same target, which is
        // what allows exact comparison of floats instead of a tolerance.
        p[0] = p[2] = 1.0f;
        p[1] = 0.0f;
        g_Battle.SetFacing(&o, 0.0f);
        StartObjScript(g_Battle, &o, 0, 0, 0);
        ASSERT_TRUE(Slot(n, 0).wFlags & BS_SLOT_MOTION_A) << "the lerp set up and yields";
    }
    int nFrame = 0;
    for (; nFrame < 200 && g_BtChrDisp[0].byScriptVar != 7; ++nFrame) {
        SCOPED_TRACE(nFrame);
        // Every frame here begins inside a motion: the frame one ends
        // goes on at once into the next set-up, or past the marker.
        ASSERT_TRUE(Slot(0, 0).wFlags & BS_SLOT_MOTION_A);
        // Object 0 takes the block pass with its direct step and object 1 the single slot's full
        // decode, once each per frame.
        RunScriptBlock(g_Battle, &g_BtObjWork[0], &g_Battle.m_ScriptBlock[0]);
        RunScriptSlot(g_Battle, &g_BtObjWork[1], &Slot(1, 0));
        const SFieldChr& c0 = g_BtChrDisp[0].Chr;
        const SFieldChr& c1 = g_BtChrDisp[1].Chr;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(c0.m_vPos[k], c1.m_vPos[k]);
        ASSERT_EQ(c0.m_fDir, c1.m_fDir);
        ASSERT_EQ(Cursor(0, 0), Cursor(1, 0));
        ASSERT_EQ(Slot(0, 0).wFlags, Slot(1, 0).wFlags);
        ASSERT_EQ(Slot(0, 0).fTimer, Slot(1, 0).fTimer);
        ASSERT_EQ(g_BtChrDisp[0].byScriptVar, g_BtChrDisp[1].byScriptVar);
    }
    EXPECT_EQ(g_BtChrDisp[0].byScriptVar, 7);
    // The lerp's 150 ms and the turn's 200 ms already fill about ten frames of 33.3 ms, and the
    // jump comes on top.
    EXPECT_GT(nFrame, 10);
    EXPECT_TRUE(Running(0, 0));
    EXPECT_FALSE(Slot(0, 0).wFlags & BS_SLOT_MOTION_A);
}

// The direct step keeps what the full run checks: the cursor inside the
// block, operands against its end, the frame's opcode limit, end bytes.
TEST_F(BsRunner, ResumedMotionsKeepTheRunnersChecks)
{
    const int nLerp = BsOpcode("move_lerp");
    struct SCase {
        const char* name;
        int nAt;                  // where the cursor stands (block offset)
        std::vector<uint8_t> at;  // the bytes there
        const char* pszLog;       // the line that ends the slot; nullptr: none
    };
    // A 1 ms lerp whose next opcode jumps to itself for ever.
    std::vector<uint8_t> runaway = {uint8_t(nLerp), 255, 253, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                    uint8_t(BsOpcode("target_end_jump")), 0, 0};
    // The bytes go to offset 100 and the lerp is 20 long, so the jump opcode stands at 120 and its
    // two target bytes lead back to 120. The row that uses this has to keep the offset 100.
    runaway[21] = uint8_t((100 + 20) & 0xFF);
    runaway[22] = uint8_t((100 + 20) >> 8);
    // The first row has no bytes, as its cursor already stands outside the block. An end byte is a
    // normal finish, so its row expects no line.
    const SCase cases[] = {
        {"cursor past the block", BT_SCRIPT_BYTES, {}, "cursor outside the block"},
        {"operands past the block", BT_SCRIPT_BYTES - 5, {uint8_t(nLerp), 255, 253, 0, 0}, "run past the block"},
        {"a runaway loop after the motion", 100, runaway, "opcode limit"},
        {"an end byte under the cursor", 100, {0}, nullptr},
    };
    SBtObjWork& o = Obj(0, BTF_PARTY);
    // With zero targets and index 0, target_end_jump finds itself at the end and jumps each time.
    o.byTargetNum = 0;
    o.byTargetCur = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLogCapture log;
        ClearScripts(g_Battle);
        SBtScriptBlock& b = g_Battle.m_ScriptBlock[0];
        if (!c.at.empty())
            std::memcpy(b.byData + c.nAt, c.at.data(), c.at.size());
        SBtScriptSlot& s = Slot(0, 0);
        s.pBase = b.byData;
        s.pCursor = b.byData + c.nAt;
        // The slot is put by hand into the state of a motion under way, so the block pass takes
        // the direct step without a set-up run. With a duration of 1 ms, one frame finishes it.
        s.wFlags = BS_SLOT_RUNNING | BS_SLOT_MOTION_A;
        s.fTimer = 0.0f;
        s.dwDuration = 1;
        RunScriptBlock(g_Battle, &o, &b);
        EXPECT_FALSE(Running(0, 0));
        bool bLogged = false;
        for (const std::string& e : log.Entries())
            bLogged = bLogged || (c.pszLog && e.find(c.pszLog) != std::string::npos);
        EXPECT_EQ(bLogged, c.pszLog != nullptr);
    }

    // Registering a plain handler over a step opcode takes it off the
    // direct path.
    EXPECT_EQ(g_BsStep[nLerp], BsGetHandler(nLerp));
    // Even the same function, registered again, clears the direct step: only the install pairs the
    // two tables.
    BsSetHandler(nLerp, BsGetHandler(nLerp));
    EXPECT_EQ(g_BsStep[nLerp], nullptr);
    // The tables are global, so the step is put back for the tests that follow.
    InstallBsCommands();
    EXPECT_NE(g_BsStep[nLerp], nullptr);
}

}  // namespace
