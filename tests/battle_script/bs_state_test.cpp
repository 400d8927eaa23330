// Battle-state commands and routine calls of action scripts: the writes to
// the battle's words, forced commands, target lists, object clones, the
// result words of callc, and that every opcode of these families moves
// the cursor by exactly its encoded length.
#include <gtest/gtest.h>

#include <cmath>

#include "bs_fixture.h"
#include "battle_script/bs_load_timer.h"
#include "core/frame_util.h"
#include "field/map_object.h"
#include "script/game_state.h"

using namespace testkit;
using bstest::BsBattle;

namespace {

// Object 1 is the party member whose scripts run here; 8 and 9 are enemies and its targets, in
// that order. A test builds a script body with Run or Callc, which replace object 1's image and
// start entry 0 in slot 0, then checks the battle globals. Nothing but the script itself is reset
// between two runs in one test, so later runs see what earlier ones left behind.
class BsState : public ::testing::Test, public BsBattle {
protected:
    BsState()
    {
        // Everything later refers to these objects by number: the target selector resolves to 8
        // because it comes first in the list and the cursor starts there.
        Obj(8, BTF_ENEMY);
        Obj(9, BTF_ENEMY);
        SBtObjWork& o = Obj(1, BTF_PARTY);
        Targets(o, {8, 9});
        // force_command is refused for an object that is not the current actor, so object 1 has to
        // hold the turn before any body runs.
        g_Battle.m_nActor = 1;
    }
    // callc 4 patches the magic data in place. Undoing it here keeps a test that stops halfway
    // from leaving altered data to the next one.
    ~BsState() override { UndoMagicPatches(); }
    static SBtObjWork& A() { return g_BtObjWork[1]; }
    // Runs the body as entry 0 of object 1 from a clean start.
    static void Run(const std::function<void(BsAsm&)>& body)
    {
        // The label is bound before the body adds anything, so entry 0 points at the body's first
        // opcode.
        BsAsm a;
        BsLabel l = a.Label();
        a.Entry(0, l).Bind(l);
        body(a);
        Load(1, a.Image());
        // A started entry leaves its number in this word (counter_attack below leaves 3). Setting
        // it to 0xFFFF first makes a second Run in the same test start like the first.
        g_BtChrDisp[1].wScriptEntry = 0xFFFF;
        StartObjScript(g_Battle, &g_BtObjWork[1], 0, 0, 0);
    }
    // Operands left out are passed as 0, so the encoded command has the same length for each sub
    // number.
    static void Callc(int sub, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0)
    {
        Run([&](BsAsm& s) { s.Op("callc", {int64_t(sub), a, b, c, d}); });
    }
    // Positions live in the display record, not in the object work, so a test moves an object by
    // writing here directly.
    static void Put(int n, float x, float y, float z)
    {
        float* p = g_BtChrDisp[n].Chr.m_vPos;
        p[0] = x, p[1] = y, p[2] = z;
    }
};

// op builds the script body and holds is evaluated after it has run, so holds must read the live
// globals and not values taken when the table was built.
struct WriteCase {
    const char* what;
    std::function<void(BsAsm&)> op;
    std::function<bool()> holds;
};

// One table drives many single writes. Each case starts from the values set in the loop, chosen to
// differ from the expected result wherever a write is expected, and each script must also finish
// in its first pass.
TEST_F(BsState, BattleStateWrites)
{
    CBattle& b = g_Battle;
    // Operands are integers, and fractions come in thousandths: a time scale of 1500 gives 1.5 and
    // a yaw of -45000 gives -45. The craft option keeps 16 bits, so -2 is read back as 0xFFFE.
    const WriteCase cases[] = {
        {"knock power", [](BsAsm& a) { a.Op("set_battle_byte", {int64_t(3)}); }, [&] { return b.m_byKnockPower == 3; }},
        {"time scale", [](BsAsm& a) { a.Op("set_time_scale", {int64_t(1500)}); }, [&] { return std::fabs(b.m_fTimeScale - 1.5f) < 1e-6f; }},
        {"flag set", [](BsAsm& a) { a.Op("battle_flag_set", {int64_t(0x10010)}); },
         [&] { return (b.m_dwFlags & 0x10010) == 0x10010; }},
        {"flag clear", [](BsAsm& a) { a.Op("battle_flag_clear", {int64_t(0x10)}); },
         [&] { return !(b.m_dwFlags & 0x10) && (b.m_dwFlags & BTL_LIVE); }},
        {"battle end keeps the result on 255",
         [](BsAsm& a) { a.Op("battle_end", {int64_t(255)}); },
         [&] { return b.m_byResult == 6 && b.m_nPhase == 10 && b.m_nStep == 0 && b.m_wWaitKind == 0; }},
        {"battle end sets a result", [](BsAsm& a) { a.Op("battle_end", {int64_t(3)}); },
         [&] { return b.m_byResult == 3 && b.m_nPhase == 10; }},
        {"battle finish", [](BsAsm& a) { a.Op("battle_finish", {int64_t(1), int64_t(9)}); },
         [&] { return b.m_byResult == 1 && b.m_nMode == 32 && b.m_nStep == 0 && b.m_nPhase == 4; }},
        {"script damage", [](BsAsm& a) { a.Op("set_battle_word", {int64_t(0xFFFF)}); },
         [&] { return b.m_dwScriptDamage == 0xFFFF; }},
        {"forced actor", [](BsAsm& a) { a.Op("set_battle_byte2", {int64_t(9)}); }, [&] { return b.m_dwForcedActor == 9; }},
        {"craft option", [](BsAsm& a) { a.Op("set_battle_word2", {int64_t(-2)}); },
         [&] { return b.m_wCraftOption == 0xFFFE; }},
        {"mode", [](BsAsm& a) { a.Op("set_mode_value", {int64_t(1), int64_t(28)}); }, [&] { return b.m_nMode == 28; }},
        {"saved yaw", [](BsAsm& a) { a.Op("set_mode_value", {int64_t(3), int64_t(-45000)}); },
         [&] { return std::fabs(b.m_fDefaultYaw + 45.0f) < 1e-4f && b.m_nMode == 5; }},
        {"mode value 2 changes nothing", [](BsAsm& a) { a.Op("set_mode_value", {int64_t(2), int64_t(7)}); },
         [&] { return b.m_nMode == 5; }},
        {"turn limit", [](BsAsm& a) { a.Op("set_battle_dword", {int64_t(12)}); }, [&] { return b.m_dwTurnLimit == 12; }},
        {"script work 12-15",
         [](BsAsm& a) {
             // Indices 12 to 15 map to dwScriptWork[0] to [3], so 12 lands in [0] and 15 in [3].
             // The second line tries 16 and 11, the neighbours on both sides, which must be
             // dropped without disturbing the slots checked below.
             a.Op("set_obj_dword", {sel::acting, int64_t(12), int64_t(5)}).Op("set_obj_dword", {int64_t(8), int64_t(15), int64_t(6)});
             a.Op("set_obj_dword", {sel::acting, int64_t(16), int64_t(7)}).Op("set_obj_dword", {sel::acting, int64_t(11), int64_t(7)});
         },
         [] {
             return A().dwScriptWork[0] == 5 && g_BtObjWork[8].dwScriptWork[3] == 6 && A().dwScriptWork[1] == 0 &&
                    A().dwScriptWork[3] == 0;
         }},
        {"AT by character id", [](BsAsm& a) { a.Op("set_at_by_id", {int64_t(1), int64_t(77)}); },
         [] { return A().dwAt == 77 && g_BtObjWork[8].dwAt == 0; }},
        {"AT delay of object 16 changes nothing", [](BsAsm& a) { a.Op("add_at_delay", {int64_t(16), int64_t(50)}); },
         [] { return g_BtObjWork[16].dwAt == 123; }},
        {"scenario flag", [](BsAsm& a) { a.Op("scenario_flag", {int64_t(0), int64_t(300)}).Op("scenario_flag", {int64_t(0), int64_t(301)}).Op("scenario_flag", {int64_t(1), int64_t(301)}); },
         [] { return IsScenarioFlag(300) && !IsScenarioFlag(301); }},
        {"copy targets without the cursor",
         [](BsAsm& a) { a.Op("copy_targets", {sel::acting, int64_t(8)}); },
         [] {
             // The count, both list entries and the target cell are copied, but the cursor is not:
             // object 1 has cursor 1 and object 8 must still have 0.
             const SBtObjWork& t = g_BtObjWork[8];
             return t.byTargetNum == 2 && t.wTarget[0] == 8 && t.wTarget[1] == 9 && t.byTargetCur == 0 &&
                    t.sTargetX == 3 && t.sTargetZ == 4;
         }},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Result 6 is what battle_end with 255 has to preserve; battle_end with 3 must replace it.
        b.m_byResult = 6;
        // Mode 5 lets the yaw case and the mode value 2 case show that they left the mode alone.
        b.m_nMode = 5;
        b.m_nPhase = 3;
        // Step and wait kind start nonzero because battle_end has to bring both back to 0.
        b.m_nStep = 2;
        b.m_wWaitKind = 1;
        // Bit 0x10 is already set so that clearing it is visible, and BTL_LIVE has to survive that
        // clear.
        b.m_dwFlags = BTL_LIVE | 0x10;
        ClearScenarioFlag(300);
        g_BtObjWork[16].dwAt = 123;
        A().sTargetX = 3;
        A().sTargetZ = 4;
        A().byTargetCur = 1;
        g_BtObjWork[8].byTargetCur = 0;
        Run(c.op);
        EXPECT_TRUE(c.holds());
        // No command in the table may yield or wait; a slot still running here means the script
        // did not reach its end in one pass.
        EXPECT_FALSE(Running(1, 0));
    }
}

TEST_F(BsState, GlobalFlagChangesGameFlagsAndAlwaysYields)
{
    // Each pair holds the sub-operation and the expected state of bit 0x100. 0 and 1 set and clear
    // it in m_dwFlags, 2 and 3 do the same in m_dwFlags2, and 4 touches neither, so its -1 is
    // never compared.
    const int ops[][2] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, -1}};
    for (const auto& op : ops) {
        SCOPED_TRACE(op[0]);
        // The bit starts set just for the clearing operations, so a command that did nothing would
        // fail in cases 0 to 3.
        g_GameState.m_dwFlags = 0x40000 | (op[0] == 1 ? 0x100 : 0);
        g_GameState.m_dwFlags2 = op[0] == 3 ? 0x100 : 0;
        Run([&](BsAsm& a) { a.Op("global_flag", {int64_t(op[0]), int64_t(0x100)}).Op("push_mark", {int64_t(1)}); });
        EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 0);  // yielded
        const bool bA = g_GameState.m_dwFlags & 0x100, bB = g_GameState.m_dwFlags2 & 0x100;
        if (op[0] < 2)
            EXPECT_EQ(bA, op[1] == 1);
        else if (op[0] < 4)
            EXPECT_EQ(bB, op[1] == 1);
        else
            EXPECT_TRUE(!bA && !bB);
        // The mark appears one frame later, which tells a yield apart from a stopped slot.
        Frame();
        EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 1);
    }
}

// Distance is measured on the ground plane from object 1: 9 and 10 are 2 away, 8 and 11 are 3
// away. Sorting 8, 9, 10, 11 therefore gives 9, 10, 8, 11, with each tie in its former list order.
// With height counted, 9 would be about 5.4 away and come last.
TEST_F(BsState, SortKeepsTheOrderOfEqualDistances)
{
    Obj(10, BTF_ENEMY);
    Obj(11, BTF_ENEMY);
    Put(1, 0, 0, 0);
    Put(8, 3, 0, 0);
    Put(9, 0, 5, 2);   // height does not count
    Put(10, -2, 0, 0);
    Put(11, 0, 0, -3);
    Targets(A(), {8, 9, 10, 11});
    Run([](BsAsm& a) { a.Op("sort", {int64_t(0)}); });
    EXPECT_EQ(std::vector<WORD>(A().wTarget, A().wTarget + 4), (std::vector<WORD>{9, 10, 8, 11}));
    // Both objects are 3 away, so the list must come out as it went in, with 11 ahead of 8, under
    // operand 1 as well.
    Targets(A(), {11, 8});
    Run([](BsAsm& a) { a.Op("sort", {int64_t(1)}); });
    EXPECT_EQ(A().wTarget[0], 11);
}

TEST_F(BsState, MapObjectFlagsStayInsideTheLoadedObjects)
{
    // Four entries are marked but three count as loaded, so entry 3 shows any write that runs past
    // the count.
    g_wMapObjectCount = 3;
    for (int i = 0; i < 4; ++i)
        g_MapObjects[i].dwFlags = 0x1;
    // Index 255 addresses the whole loaded range: operation 1 adds 0x30 to 0x1, giving 0x31 in
    // entry 2, while entry 3 keeps 0x1.
    Run([](BsAsm& a) { a.Op("mapobj_flags", {int64_t(1), int64_t(255), int64_t(0x30), int64_t(0), int64_t(0), int64_t(0)}); });
    EXPECT_EQ(g_MapObjects[2].dwFlags, 0x31u);
    EXPECT_EQ(g_MapObjects[3].dwFlags, 0x1u);
    Run([](BsAsm& a) {
        // Operation 2 clears bits: 0x31 without 0x11 leaves 0x20.
        a.Op("mapobj_flags", {int64_t(2), int64_t(1), int64_t(0x11), int64_t(0), int64_t(0), int64_t(0)});
        // Operation 3 sets a position in thousandths, so 1500 and -2000 become 1.5 and -2. The
        // next two commands use indices 3 and 200, at and beyond the count, and must write
        // nothing.
        a.Op("mapobj_flags", {int64_t(3), int64_t(0), int64_t(1500), int64_t(-2000), int64_t(250), int64_t(0)});
        a.Op("mapobj_flags", {int64_t(3), int64_t(3), int64_t(1), int64_t(1), int64_t(1), int64_t(0)});
        a.Op("mapobj_flags", {int64_t(1), int64_t(200), int64_t(1), int64_t(1), int64_t(1), int64_t(0)});
    });
    EXPECT_EQ(g_MapObjects[1].dwFlags, 0x20u);
    EXPECT_FLOAT_EQ(g_MapObjects[0].vPos.y, -2.0f);
    EXPECT_FLOAT_EQ(g_MapObjects[0].vPos.x, 1.5f);
    EXPECT_EQ(g_MapObjects[3].vPos.x, 0.0f);
    // The count is a global that outlives the test, so it is put back to 0 for the tests that
    // follow.
    g_wMapObjectCount = 0;
}

// c and d are raw operands whose meaning depends on kind: for 0, c is the target; for 2, 3 and 4,
// c is an index into the actor's arts, craft or Z-craft list and d is the target.
struct ForceCase {
    int kind;
    int c, d;
    WORD command, magic, actNo;
    int target;
};

TEST_F(BsState, ForceCommandSetsUpTheActorsTurn)
{
    // Byte 6 of a list entry is the number that ends up in wUseMagic. The entries sit at different
    // indices (1, 0 and 2), so reading the wrong list or index shows up as a wrong number.
    A().MagicUse[1].byData[6] = 21;
    A().CraftUse[0].byData[6] = 31;
    A().ZCraftUse[2].byData[6] = 41;
    const ForceCase cases[] = {
        {0, 9, 0, BTC_ATTACK, 0, 5, 9},
        {2, 1, 8, BTC_ARTS, 21, 6, 8},
        {3, 0, 9, BTC_CRAFT, 31, 9, 9},
        {4, 2, 8, BTC_ZCRAFT, 41, 10, 8},
    };
    for (const ForceCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // The target stands at (6, 7), and for kinds 2 to 4 the command must turn that position
        // into the actor's target cell.
        Put(c.target, 6, 0, 7);
        Run([&](BsAsm& a) { a.Op("force_command", {int64_t(1), int64_t(c.kind), int64_t(c.c), int64_t(c.d)}); });
        EXPECT_EQ(A().wActType, c.command);
        EXPECT_EQ(A().wUseMagic, c.magic);
        EXPECT_EQ(A().wActNo, c.actNo);
        EXPECT_EQ(A().byTargetNum, 1);
        EXPECT_EQ(A().wTarget[0], c.target);
        if (c.kind >= 2) {
            EXPECT_EQ(A().sTargetX, 6);
            EXPECT_EQ(A().sTargetZ, 7);
        }
    }
    // Kind 1 is a move, with c and d as whole-unit x and z, not thousandths: 4 and 5 give the goal
    // (4, 0, 5).
    Run([](BsAsm& a) { a.Op("force_command", {int64_t(1), int64_t(1), int64_t(4), int64_t(5)}); });
    EXPECT_EQ(A().wActType, BTC_MOVE);
    EXPECT_EQ(A().wActNo, 2);
    EXPECT_EQ(A().vGoal, D3DXVECTOR3(4, 0, 5));
    Put(1, 2, 0, 3);
    // 0xFFFF in c means stay in place: the goal becomes the actor's own position (2, 0, 3) and the
    // 5 in d is ignored.
    Run([](BsAsm& a) { a.Op("force_command", {int64_t(1), int64_t(1), int64_t(0xFFFF), int64_t(5)}); });
    EXPECT_EQ(A().vGoal, D3DXVECTOR3(2, 0, 3));
    Run([](BsAsm& a) { a.Op("force_command", {int64_t(1), int64_t(5), int64_t(0), int64_t(0)}); });
    EXPECT_EQ(A().wActNo, 11);
    // This relies on the 11 left by the run just before it. A rejected list index has to leave the
    // previous action number standing.
    Run([](BsAsm& a) { a.Op("force_command", {int64_t(1), int64_t(2), int64_t(80), int64_t(8)}); });
    EXPECT_EQ(A().wActNo, 11);  // no arts entry 80: nothing
}

// Object 8 exists but does not hold the turn, and 255 is refused here too. The mark after the
// command tells a stop from skipping: the slot must be dead and the mark never pushed.
TEST_F(BsState, ForceCommandOutsideTheTurnStopsTheSlot)
{
    for (int obj : {8, 12, 21, 255}) {
        SCOPED_TRACE(obj);
        Run([&](BsAsm& a) {
            a.Op("force_command", {int64_t(obj), int64_t(0), int64_t(9), int64_t(0)}).Op("push_mark", {int64_t(1)});
        });
        EXPECT_FALSE(Running(1, 0));
        EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 0);
    }
}

TEST_F(BsState, ObjReinitClonesIntoSeventeenAndEighteenOnly)
{
    BsAsm b;
    BsLabel l = b.Label();
    // The wait keeps object 8's slot 0 running while it is cloned, so the test can tell copied
    // data from copied run state.
    b.Entry(0, l).Bind(l).Op("wait");
    ObjWith(8, b.Image(), BTF_ENEMY);
    StartObjScript(g_Battle, &g_BtObjWork[8], 0, 0, 0);
    Put(8, 4, 1, 2);
    g_BtChrDisp[8].Chr.m_vScale[0] = 2.0f;
    g_BtObjWork[8].wFlags2 = 0x80;
    Targets(g_BtObjWork[8], {1});
    // Objects 16 and 19 lie just outside the permitted pair. They are created at the origin, so an
    // x of 4 taken from object 8 would give away a clone.
    for (int to : {16, 19})
        Obj(to, BTF_ENEMY);
    Run([](BsAsm& a) {
        a.Op("obj_reinit", {int64_t(16), int64_t(8)}).Op("obj_reinit", {int64_t(19), int64_t(8)});
        a.Op("obj_reinit", {int64_t(17), int64_t(8)});
    });
    EXPECT_EQ(g_BtChrDisp[16].Chr.m_vPos[0], 0.0f);
    EXPECT_EQ(g_BtChrDisp[19].Chr.m_vPos[0], 0.0f);
    const SBtObjWork& c = g_BtObjWork[17];
    EXPECT_EQ(c.wFlags, BTF_ENEMY);
    EXPECT_EQ(c.wFlags2, 0x80);
    EXPECT_EQ(g_BtChrDisp[17].Chr.m_vPos[0], 4.0f);
    EXPECT_EQ(g_BtChrDisp[17].Chr.m_vScale[0], 2.0f);
    EXPECT_EQ(c.byTargetNum, 1);
    EXPECT_EQ(std::memcmp(g_Battle.m_ScriptBlock[17].byData, g_Battle.m_ScriptBlock[8].byData, BT_SCRIPT_BYTES), 0);
    // The clone gets the script bytes but starts with no running slot, while the source keeps
    // running.
    EXPECT_TRUE(IsScriptIdle(&g_Battle.m_ScriptBlock[17], -1));
    EXPECT_TRUE(Running(8, 0));
    // The base pointer must lead into the clone's own block. A plain copy of the slot would still
    // point at object 8's bytes, and the clone would run from memory it does not own.
    EXPECT_EQ(Slot(17, 0).pBase, g_Battle.m_ScriptBlock[17].byData);
}

TEST_F(BsState, LoadAndReleaseOnlyTouchObjectsWithABlock)
{
    Obj(18, BTF_ENEMY);
    Obj(19, BTF_ENEMY);
    Run([](BsAsm& a) {
        // Object 18 is cleared before loading, so a failed load leaves it absent. Object 19 has to
        // be refused before that clearing, or its flags would be lost. 250 and 200 are out of
        // range and have no effect.
        a.Op("cas_load_chr", {int64_t(18), int64_t(0x123)}).Op("cas_load_chr", {int64_t(19), int64_t(0x123)});
        a.Op("cas_load_chr", {int64_t(250), int64_t(0x123)}).Op("release_chr", {int64_t(200)});
    });
    EXPECT_TRUE(g_BtObjWork[18].wFlags & BTF_ABSENT);   // cleared; the load failed
    EXPECT_EQ(g_BtObjWork[19].wFlags, BTF_ENEMY);        // templates are left alone
    EXPECT_FALSE(Running(1, 0));
    Run([](BsAsm& a) { a.Op("release_chr", {int64_t(9)}); });
    EXPECT_TRUE(g_BtObjWork[9].wFlags & BTF_ABSENT);
}

// The first run has no attack in progress and names the acting object, so slot 2 starts on neither
// side. Once the action is an attack and the operand names the target, object 8 starts its entry 3
// in slot 2. The wait after the mark keeps that slot alive long enough to be seen.
TEST_F(BsState, CounterAttackNeedsTheCurrentTarget)
{
    BsAsm b;
    BsLabel l = b.Label(), hit = b.Label();
    b.Entry(0, l).Entry(3, hit).Bind(l).Op("wait").Bind(hit).Op("push_mark", {int64_t(3)}).Op("wait");
    ObjWith(8, b.Image(), BTF_ENEMY);
    Run([](BsAsm& a) { a.Op("counter_attack", {sel::acting, int64_t(2)}); });
    EXPECT_FALSE(Running(8, 2));
    EXPECT_FALSE(Running(1, 2));
    A().wActType = BTC_ATTACK;
    Run([](BsAsm& a) { a.Op("counter_attack", {sel::target, int64_t(2)}); });
    EXPECT_TRUE(Running(8, 2));
    EXPECT_EQ(g_BtChrDisp[8].wScriptEntry, 3);
}

TEST_F(BsState, TheLoadTimerCommandIsTwoBytesAndAlwaysYields)
{
    Run([](BsAsm& a) { a.Op("cas_load_timer", {int64_t(5)}).Op("push_mark", {int64_t(1)}); });
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 0);
    // The code begins two bytes after the offset held in byte 0 of the block. The second 2 is the
    // command itself, so the cursor stands on push_mark.
    EXPECT_EQ(Cursor(1, 0), g_Battle.m_ScriptBlock[1].byData[0] + 2 + 2);
    EXPECT_FALSE(g_BattleLoadTimer.IsRunning());
}

// ---- callc ----

TEST_F(BsState, CallcResultWords)
{
    struct Case {
        const char* what;
        int sub;
        int64_t a;
        DWORD before, after;
    };
    // The condition word is then overwritten with 0x21, so sub 45 is compared with a fixed value
    // whatever bit SetCondition used.
    SetCondition(&g_BtObjWork[8], COND_POISON, 3, 0);
    g_BtObjWork[8].Status.m_dwCondition = 0x21;
    // Where a write is expected, before differs from after, as in 99 to 0 or 42 to 1. Where the
    // word must be kept, both are 42, which shows that a rejected or unknown sub does not fall
    // back to 0.
    const Case cases[] = {
        {"5 stores a", 5, 0x12345678, 0, 0x12345678},
        {"46 of 0 gives 0", 46, 0, 99, 0},
        {"45 of object 8", 45, 8, 0, 0x21},
        {"45 of 19 keeps the word", 45, 19, 42, 42},
        {"14: the clone placement always answers it placed them", 14, 0, 42, 1},
        {"unknown 60 keeps the word", 60, 0, 42, 42},
        {"27 keeps the word", 27, 0, 42, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Battle.m_dwCallResult = c.before;
        Callc(c.sub, c.a);
        EXPECT_EQ(g_Battle.m_dwCallResult, c.after);
        // 18 is the full length of callc, and it is the same for unknown and rejected subs, so the
        // script stays in step after them.
        EXPECT_EQ(Cursor(1, 0), g_Battle.m_ScriptBlock[1].byData[0] + 2 + 18);
    }
    // The expected numbers are drawn first, then the seed is set again so the script replays the
    // sequence. The order must match, first below 4 and then below 10, and one extra draw in
    // between would shift the second result.
    SetRandomSeed(5);
    const int r4 = RandomBelow(4), r10 = RandomBelow(10);
    SetRandomSeed(5);
    Callc(3);
    EXPECT_EQ(g_Battle.m_dwCallResult, DWORD(r4));
    Callc(46, 10);
    EXPECT_EQ(g_Battle.m_dwCallResult, DWORD(r10));
}

// Sub 5 stores 7 and test_jump compares the result word with 7. A match goes on to mark 1 while
// the jump to no would leave mark 2, so the first item on the stack tells which path was taken.
TEST_F(BsState, CallcResultFeedsTheConditionalJump)
{
    BsAsm a;
    BsLabel l = a.Label(), no = a.Label();
    a.Entry(0, l).Bind(l).Op("callc", {int64_t(5), int64_t(7), int64_t(0), int64_t(0), int64_t(0)});
    a.Op("test_jump", {int64_t(17), int64_t(1), int64_t(7), no}).Op("push_mark", {int64_t(1)}).Op("end");
    a.Bind(no).Op("push_mark", {int64_t(2)});
    Load(1, a.Image());
    StartObjScript(g_Battle, &A(), 0, 0, 0);
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byItem[0], 1);
}

TEST_F(BsState, CallcPlacesAtMostSixTargets)
{
    for (int n = 2; n <= 15; ++n)
        Obj(n, BTF_ENEMY);
    Targets(A(), {2, 3, 4});
    // The operands are a centre in thousandths, here (8, 0, 8). The first target lands 2 beyond it
    // in z, at 10, and the next two lie 1 to either side in x, at 7 and 9.
    Callc(15, 8000, 0, 8000);
    EXPECT_FLOAT_EQ(g_BtChrDisp[2].Chr.m_vPos[2], 10.0f);
    EXPECT_FLOAT_EQ(g_BtChrDisp[3].Chr.m_vPos[0], 7.0f);
    EXPECT_FLOAT_EQ(g_BtChrDisp[4].Chr.m_vPos[0], 9.0f);
    Targets(A(), {2, 3, 4, 5, 6, 7, 8, 9});
    // Around the origin the sixth target, object 7, gets z -2. Object 8 is seventh in the list and
    // keeps its place at 0.
    Callc(15, 0, 0, 0);
    EXPECT_FLOAT_EQ(g_BtChrDisp[7].Chr.m_vPos[2], -2.0f);
    EXPECT_FLOAT_EQ(g_BtChrDisp[8].Chr.m_vPos[0], 0.0f);  // the seventh stays
    EXPECT_FLOAT_EQ(g_BtChrDisp[8].Chr.m_vPos[2], 0.0f);
}

TEST_F(BsState, CallcContactHitNeedsTouchingObjects)
{
    struct Case {
        const char* what;
        float distance;
        WORD victimAct;
        int64_t attacker, victim;
        DWORD result;
    };
    // 255 stands for the acting object and 254 for its target. A distance of exactly 1.0 still
    // counts as touching and 1.001 does not. Bad object numbers answer 0, but a victim already in
    // a reaction leaves the word at 42, so a script can see no fresh answer there.
    const Case cases[] = {
        {"touching", 1.0f, 0, 255, 254, 1},
        {"just apart", 1.001f, 0, 255, 254, 0},
        {"already reacting", 0.5f, 3, 255, 8, 42},
        {"attacker out of range", 0.5f, 0, 21, 8, 0},
        {"victim out of range", 0.5f, 0, 255, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(1, 0, 0, 0);
        Put(8, c.distance, 0, 0);
        // The victim's action number is set again for each case, because a hit in an earlier one
        // may have changed it.
        g_BtObjWork[8].wActNo = c.victimAct;
        g_Battle.m_dwCallResult = 42;
        Callc(16, c.attacker, c.victim, 300, 2);
        EXPECT_EQ(g_Battle.m_dwCallResult, c.result);
    }
}

TEST_F(BsState, CallcGrowthFollowsTheTurnsInFloatingPoint)
{
    g_BtObjWork[8].wTurns = 1;
    // The scale moves from 1 towards c / 1000 by turns / b: 1 + (2 - 1) * 1 / 4 = 1.25. Integer
    // division would turn the quarter into 0 and leave the scale at 1.
    Callc(32, 8, 4, 2000, 0xFFFF);
    EXPECT_FLOAT_EQ(g_BtChrDisp[8].Chr.m_vScale[0], 1.25f);  // a quarter of the way
    EXPECT_FLOAT_EQ(g_BtChrDisp[8].Chr.m_vScale[2], 1.25f);
    // With b at 0 there is no fraction to divide, and the full scale of 3 applies at once.
    Callc(32, 8, 0, 3000, 0xFFFF);
    EXPECT_FLOAT_EQ(g_BtChrDisp[8].Chr.m_vScale[1], 3.0f);   // b 0: all the way
    SetCondition(&g_BtObjWork[9], COND_KO, 1, 0);
    Callc(32, 9, 0, 3000, 0xFFFF);
    EXPECT_FLOAT_EQ(g_BtChrDisp[9].Chr.m_vScale[1], 1.0f);   // down objects do not grow
}

TEST_F(BsState, CallcRequestAndWaitForAPostActionEffect)
{
    Run([](BsAsm& a) {
        // Sub 9 stores its first operand as the kind and the other three as arguments; sub 10 then
        // holds the slot until the kind is 0 again.
        a.Op("callc", {int64_t(9), int64_t(4), int64_t(1), int64_t(2), int64_t(3)});
        a.Op("callc", {int64_t(10), int64_t(0), int64_t(0), int64_t(0), int64_t(0)}).Op("push_mark", {int64_t(1)});
    });
    EXPECT_EQ(g_Battle.m_sAfterKind, 4);
    EXPECT_EQ(g_Battle.m_dwAfterArg[2], 3u);
    Frame();
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 0);
    // The test clears the kind by hand, in place of the effect finishing. The frame before this
    // shows that the wait really holds.
    g_Battle.m_sAfterKind = 0;
    Frame();
    EXPECT_EQ(Slot(1, 0).MarkStack.m_byCount, 1);
}

TEST_F(BsState, CallcMagicPatchesAreUndoneAtRelease)
{
    BtMagic m;
    m.charge = 0;
    SetMagic({{20, m}});
    const BYTE* p = GetBattleMagicData(&A(), 20);
    ASSERT_NE(p, nullptr);
    // p points at the live data that the patches change, so the original bytes have to be copied
    // before the script runs.
    const std::vector<BYTE> before(p, p + 32);
    Run([](BsAsm& a) {
        a.Op("callc", {int64_t(4), int64_t(20), int64_t(2), int64_t(0x1234), int64_t(0)});
        a.Op("callc", {int64_t(4), int64_t(20), int64_t(5), int64_t(0x77), int64_t(0)});
        // Field 2 is patched a second time on purpose. Release must bring back the original bytes,
        // not the 0x1234 that was there before this last write.
        a.Op("callc", {int64_t(4), int64_t(20), int64_t(2), int64_t(0x5678), int64_t(0)});
    });
    // Field 2 covers bytes 24 and 25, low byte first, and field 5 is byte 7.
    EXPECT_EQ(p[24] | (p[25] << 8), 0x5678);
    EXPECT_EQ(p[7], 0x77);
    ReleaseBattleScripts();
    EXPECT_EQ(std::vector<BYTE>(p, p + 32), before);
}

TEST_F(BsState, CallcColumnWritesStayOnTheGrid)
{
    Obj(3, BTF_PARTY);
    Callc(35, 3, 7);
    EXPECT_EQ(g_BtObjWork[3].sTargetX, 3);
    EXPECT_EQ(g_BtObjWork[3].sTargetZ, 7);
    A().sTargetX = 1;
    const SHORT sBefore = g_BtObjWork[8].sTargetX;
    // Neither 255 nor 254 may change the cells of the actor or its target, and 17 is off the grid,
    // so object 3 keeps the 7 written above.
    Callc(35, 255, 7);
    Callc(35, 254, 7);
    Callc(35, 3, 17);
    EXPECT_EQ(A().sTargetX, 1);
    EXPECT_EQ(g_BtObjWork[8].sTargetX, sBefore);
    EXPECT_EQ(g_BtObjWork[3].sTargetZ, 7);
}

TEST_F(BsState, CallcPointAndGoal)
{
    Put(8, 2, 0, 3);
    // 254 resolves to object 8 itself, so its goal is its own position (2, 0, 3) with the offset
    // added: (3, 0, 2.5).
    Callc(17, 8, 254, 1000, -500);  // object 8's goal: its target's position plus (1, 0, -0.5)
    EXPECT_EQ(g_BtObjWork[8].vGoal, D3DXVECTOR3(3, 0, 2.5f));
    // Sub 31 gives object 1 a knockback base taken from object 8, shifted by 1 in z, so (2, 3)
    // becomes (2, 4).
    Callc(31, 255, 8, 0, 1000);
    D3DXVECTOR3 v;
    g_Battle.GetKnockbackBase(&v, &A());
    EXPECT_FLOAT_EQ(v.x, 2.0f);
    EXPECT_FLOAT_EQ(v.z, 4.0f);
}

// Each opcode of these families, given operands under which it finishes
// at once, leaves the cursor right after its encoded length.
TEST_F(BsState, EveryCommandAdvancesByItsLength)
{
    // A jump operand is just a placeholder here, since its label exists only once the script is
    // being built. Sub 10 of callc passes at once because no post-action effect is pending.
    // member_loop appears in forms of different length, as its sub 2 carries a jump target as
    // well.
    const std::vector<std::pair<const char*, std::vector<BsArg>>> ops = {
        {"jump", {}}, {"wait_set", {int64_t(0)}}, {"thread_start", {int64_t(2), int64_t(1), int64_t(0), int64_t(0)}},
        {"thread_wait", {int64_t(2), int64_t(1)}}, {"thread_stop", {int64_t(2), int64_t(1)}},
        {"control_set", {int64_t(2), int64_t(-1)}}, {"chr_wait", {int64_t(2)}},
        {"test_jump", {int64_t(5), int64_t(1), int64_t(0), int64_t(0)}}, {"target_end_jump", {int64_t(0)}},
        {"target_first", {}}, {"target_next", {}}, {"wait_chr_state", {int64_t(20), int64_t(1)}},
        {"counter_set", {int64_t(1)}}, {"counter_sub", {int64_t(1)}}, {"push_mark", {int64_t(1)}},
        {"magic_script", {int64_t(9)}}, {"magic_wait", {}}, {"nop", {}}, {"wait_battle_mode", {int64_t(1)}},
        {"wait_phase_run", {}}, {"scp_test", {int64_t(1)}}, {"item_script", {}}, {"item_wait", {}},
        {"popup_wait", {int64_t(0)}}, {"member_loop", {int64_t(0)}}, {"member_loop", {int64_t(2), int64_t(0)}},
        {"member_loop", {int64_t(9)}}, {"skip4", {int64_t(0)}},
        {"apply_result", {int64_t(253)}}, {"damage_anime", {int64_t(20), int64_t(0), int64_t(0)}},
        {"copy_targets", {int64_t(2), int64_t(3)}}, {"set_battle_byte", {int64_t(1)}}, {"system_work", {int64_t(200), int64_t(1)}},
        {"set_time_scale", {int64_t(1000)}}, {"zcraft_chip", {int64_t(0), int64_t(0), int64_t(0)}},
        {"zcraft_chip_reset", {}}, {"die", {}}, {"battle_flag_set", {int64_t(0)}}, {"battle_flag_clear", {int64_t(0)}},
        {"add_at_delay", {int64_t(20), int64_t(0)}}, {"force_command", {int64_t(1), int64_t(9), int64_t(0), int64_t(0)}},
        {"battle_end", {int64_t(255)}}, {"battle_finish", {int64_t(0), int64_t(0)}}, {"set_battle_word", {int64_t(0)}},
        {"set_battle_byte2", {int64_t(0)}}, {"frame_timer", {int64_t(2)}}, {"craft_end", {int64_t(0)}},
        {"set_battle_word2", {int64_t(0)}}, {"set_mode_value", {int64_t(0), int64_t(0)}}, {"make_target_list", {}},
        {"sort", {int64_t(0)}}, {"set_obj_dword", {int64_t(2), int64_t(12), int64_t(0)}},
        {"set_at_by_id", {int64_t(-1), int64_t(0)}}, {"obj_reinit", {int64_t(16), int64_t(2)}},
        {"chain_voice", {int64_t(0)}}, {"set_battle_dword", {int64_t(0)}}, {"action_end", {int64_t(20)}},
        {"cas_load_chr", {int64_t(250), int64_t(0)}}, {"release_chr", {int64_t(250)}},
        {"reset_idle", {int64_t(20), int64_t(0)}}, {"counter_attack", {int64_t(255), int64_t(0)}},
        {"mapobj_flags", {int64_t(9), int64_t(0), int64_t(0), int64_t(0), int64_t(0), int64_t(0)}},
        {"scenario_flag", {int64_t(9), int64_t(0)}},
        {"callc", {int64_t(0), int64_t(0), int64_t(0), int64_t(0), int64_t(0)}},
        {"callc", {int64_t(10), int64_t(0), int64_t(0), int64_t(0), int64_t(0)}},
        {"callc", {int64_t(19), int64_t(2), int64_t(0), int64_t(0), int64_t(0)}},
    };
    g_Battle.m_nMode = 28;
    g_Battle.m_nPhase = 3;
    Obj(2, BTF_PARTY);
    for (const auto& [name, args] : ops) {
        SCOPED_TRACE(name);
        BsAsm a;
        BsLabel l = a.Label(), next = a.Label();
        a.Entry(0, l).Bind(l);
        std::vector<BsArg> v = args;
        // Jump targets are pointed at the next command, so a taken jump and a fall-through end at
        // the same place and both pass.
        if (std::string(name) == "jump")
            v = {next};
        if (std::string(name) == "test_jump" || std::string(name) == "target_end_jump")
            v.back() = next;
        if (std::string(name) == "member_loop" && v.size() == 2)
            v.back() = next;
        // The operands have to be written out as a braced list, whose size is fixed in the source,
        // so each count needs its own call. Six is the longest, for mapobj_flags.
        switch (v.size()) {
        case 0: a.Op(name); break;
        case 1: a.Op(name, {v[0]}); break;
        case 2: a.Op(name, {v[0], v[1]}); break;
        case 3: a.Op(name, {v[0], v[1], v[2]}); break;
        case 4: a.Op(name, {v[0], v[1], v[2], v[3]}); break;
        case 5: a.Op(name, {v[0], v[1], v[2], v[3], v[4]}); break;
        case 6: a.Op(name, {v[0], v[1], v[2], v[3], v[4], v[5]}); break;
        }
        // These two commands are the probe. A cursor even one byte off would decode something
        // else, so the counter would not become 77, and the wait then parks the slot so its
        // position can be read.
        a.Bind(next).Op("counter_set", {int64_t(77)}).Op("wait_battle_mode", {int64_t(4)});
        Load(1, a.Image());
        g_BtChrDisp[1].wScriptEntry = 0xFFFF;
        // The previous command left 77 here; without the reset a failing command could pass on the
        // old value.
        Slot(1, 0).byCounter = 0;
        StartObjScript(g_Battle, &A(), 0, 0, 0);
        if (Slot(1, 0).byCounter != 77)
            Frame();  // commands that always yield go on next frame
        EXPECT_EQ(Slot(1, 0).byCounter, 77);
        EXPECT_TRUE(Running(1, 0));
        // The slot rests on the wait, two bytes past next, because counter_set is two bytes long.
        EXPECT_EQ(Cursor(1, 0), a.At(next) + 2);
    }
}

}  // namespace
