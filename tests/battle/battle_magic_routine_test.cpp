/*
 * Checks which routine and which character script belong to an action number, and then runs
 * attacks, crafts, splitting and summoning step by step. A scene places the objects, the test
 * fills in the action and calls SetActionType, and each Frame call advances the actor once.
 * Through busy and marks the test plays the part of the character script, saying whether it still
 * runs and which marks it has reached, while Entries lists the scripts started so far. An object
 * whose action is over has wActNo 24.
 */
#include <gtest/gtest.h>

#include <string>

#include "battle/battle_magic_routine.h"
#include "battle_exec_fixture.h"
#include "field/camera.h"
#include "script/game_state.h"

namespace {

using exectest::ExecScene;

// The ranges join without a gap from -5 to 1200, so numbers without a routine are checked for
// nullptr as well. A new routine means splitting the range it falls in.
TEST(MagicRoutine, Table)
{
    struct Case {
        int first, last;
        MagRoutine want;
    };
    const Case cases[] = {
        {0, 0, nullptr},           {1, 2, MagScriptAttack},    {3, 4, nullptr},
        {5, 5, MagScript5},        {6, 6, nullptr},            {7, 7, MagScript7},
        {8, 8, nullptr},           {9, 9, MagScriptAttack},    {10, 131, MagScript0},
        {132, 229, MagScriptCraft}, {230, 299, MagScriptZCraft}, {300, 302, nullptr},
        {303, 303, MagScript303},  {304, 304, MagScript304},   {305, 307, nullptr},
        {308, 308, MagScript308},  {309, 309, nullptr},        {310, 409, MagScriptCraft},
        {410, 1200, nullptr},      {-5, -1, nullptr},
    };
    for (const Case& c : cases)
        for (int n = c.first; n <= c.last; ++n)
            EXPECT_EQ(GetMagicRoutine(n), c.want) << n;
}

TEST(MagicRoutine, CraftScriptNumbers)
{
    ExecScene s;
    SBtObjWork& o = s.Put(0, BTF_PARTY, 4, 4);
    struct Case {
        WORD chr;
        int craft;
        int want;
    };
    // Scripts start at 16 for a character's first craft. Character 0 begins at 150, so craft 160
    // would give 160 - 150 + 16 = 26, less 5 for lying past its own range: 21.
    const Case crafts[] = {
        {3, 183, 19},    // 183 - 180 + 16
        {0, 150, 16},
        {18, 400, 16},
        {0, 160, 21},    // past the character's own range the numbers close up by 5
        {19, 150, -1},   // no base
        {255, 140, -1},  // an enemy
    };
    for (const Case& c : crafts) {
        o.wChrId = c.chr;
        EXPECT_EQ(GetCraftScriptNo(&o, c.craft), c.want) << c.chr << " " << c.craft;
    }
    const Case zcrafts[] = {
        {0, 230, 26}, {1, 235, 26}, {8, 299, 28}, {14, 283, 27}, {10, 275, 27},
        {11, 277, 27}, {2, 242, 28}, {15, 284, 26}, {16, 230, -1}, {255, 230, -1},
    };
    for (const Case& c : zcrafts) {
        o.wChrId = c.chr;
        EXPECT_EQ(GetZCraftScriptNo(&o, c.craft), c.want) << c.chr << " " << c.craft;
    }
    // Character 2 in its other look plays script 26 for 242, and crafts 8 lower.
    g_GameState.m_wNameRecordId[2] = 24;
    o.wChrId = 2;
    EXPECT_EQ(GetZCraftScriptNo(&o, 242), 26);
    // In the other look the first craft is 178 instead of 170, so this comes to script 16.
    EXPECT_EQ(GetCraftScriptNo(&o, 178), 178 - 8 - 170 + 16);
}

// An attacker (party 0 at 4,4) with one target (enemy 8 at 8,4).
struct AttackScene : ExecScene {
    // These initializers call Put on the scene, which works because the base class is already
    // constructed when they run.
    SBtObjWork& a = Put(0, BTF_PARTY, 4, 4);
    SBtObjWork& t = Put(8, BTF_ENEMY, 8, 4);
    explicit AttackScene(int area = 1)
    {
        fx.SetMagic({{1, {.flags = 0x10, .area = area, .reach = 1}}});
        a.wActType = BTC_ATTACK;
        a.wUseMagic = 1;
        a.wTarget[0] = 8;
        a.byTargetNum = 1;
        g_Battle.m_nActor = 0;
        g_Battle.SetActionType(5, &a);
    }
};

TEST(MagicRoutine, AttackWalksUpAndStrikes)
{
    AttackScene s;
    s.Frame(s.a);
    EXPECT_EQ(s.a.wActCount, 4);
    EXPECT_EQ(s.Entries(0), std::vector<int>{2});
    // The frame limit makes a walk that never arrives fail the checks below instead of hanging the
    // test.
    for (int i = 0; i < 300 && s.a.wActCount == 4; ++i)
        s.Frame(s.a, 33.0f);
    // Script 2 is the walk, 5 the strike and 1 the return to standing.
    EXPECT_EQ(s.Entries(0), (std::vector<int>{2, 5, 1}));
    EXPECT_EQ(s.a.wActNo, 24);
    EXPECT_FLOAT_EQ(s.a.pDisp->Chr.m_vPos[0], 6.0f) << "the nearest cell in reach";
    // The target lies along +x from the attacker, which is 90 degrees.
    EXPECT_NEAR(s.a.fDir, 90.0f, 0.01f);
}

TEST(MagicRoutine, AttackFromWhereItStands)
{
    // With these areas the walk is left out: the count goes straight to 5, and the strike script
    // starts a frame later with the position unchanged.
    for (int area : {4, 5, 13, 14}) {
        AttackScene s(area);
        s.Frame(s.a);
        EXPECT_EQ(s.a.wActCount, 5) << area;
        EXPECT_TRUE(s.Entries(0).empty()) << area;
        // Set before the frame that starts the script, so the routine finds it still playing and
        // waits until the flag is cleared.
        s.busy[0] = true;
        s.Frame(s.a);
        EXPECT_EQ(s.Entries(0), std::vector<int>{5}) << area;
        EXPECT_FLOAT_EQ(s.a.pDisp->Chr.m_vPos[0], 4.0f) << area;
        s.busy[0] = false;
        s.Frame(s.a);
        EXPECT_EQ(s.a.wActNo, 24) << area;
    }
}

TEST(MagicRoutine, AttackEntryScriptPlaysInPlace)
{
    AttackScene s;
    // A script number in this byte replaces both the walk and the strike, so neither 2 nor 5
    // appears and the attacker stays at x 4.
    s.a.AttackEntry.byData[5] = 12;  // as the status data gives it; the AI makes no copy
    s.busy[0] = true;
    s.Frame(s.a);
    EXPECT_EQ(s.Entries(0), std::vector<int>{12});
    EXPECT_EQ(s.a.wActCount, 2);
    s.busy[0] = false;
    s.Frame(s.a);
    EXPECT_EQ(s.Entries(0), (std::vector<int>{12, 1}));
    EXPECT_EQ(s.a.wActNo, 24);
    EXPECT_FLOAT_EQ(s.a.pDisp->Chr.m_vPos[0], 4.0f);
}

TEST(MagicRoutine, CraftPlaysItsScript)
{
    ExecScene s;
    s.fx.SetMagic({{183, {}}});
    SBtObjWork& a = s.Put(3, BTF_PARTY, 4, 4);
    a.wActType = BTC_CRAFT;
    a.wUseMagic = 183;
    g_Battle.m_nActor = 3;
    g_Battle.SetActionType(9, &a);
    s.Frame(a);
    EXPECT_EQ(g_Battle.m_sCameraType, 6);
    // Ends the opening camera move at once, so the next frame can start the craft script.
    g_Camera.StopMotions();
    s.busy[3] = true;
    s.Frame(a);
    EXPECT_EQ(s.Entries(3), std::vector<int>{19});
    s.busy[3] = false;
    s.Frame(a);
    EXPECT_EQ(s.Entries(3), (std::vector<int>{19, 1}));
    EXPECT_EQ(g_Battle.m_sCameraType, -1);
    EXPECT_EQ(a.wActNo, 24);
}

TEST(MagicRoutine, SplitHalvesTheCaster)
{
    struct Case {
        int share;
        int wantCaster, wantClone;
    };
    // Share 0 halves in whole numbers, so 1001 HP becomes 500 for each and 41 EP becomes 20. Share
    // 1 gives both the full value, and share 2 leaves the caster whole and the clone with 0.
    const Case cases[] = {{0, 500, 500}, {1, 1001, 1001}, {2, 1001, 0}};
    for (const Case& c : cases) {
        ExecScene s;
        s.fx.SetMagic({{304, {.delay = 30, .b2 = c.share}}});
        SBtObjWork& o = s.Put(8, BTF_ENEMY, 4, 4);
        o.Status.m_nMaxHP = o.Status.m_nHP = 1001;
        o.Status.m_wMaxEP = o.Status.m_wEP = 41;
        o.wUseMagic = 304;
        o.wActType = BTC_ARTS;
        o.byActScp = 20;
        o.wSummonObj = 9;
        o.sTargetX = 5;
        o.sTargetZ = 4;
        g_Battle.SetActionType(7, &o);
        s.Frame(o);
        EXPECT_EQ(s.Entries(8), std::vector<int>{20}) << c.share;
        EXPECT_TRUE(g_BtObjWork[9].wFlags & BTF_ABSENT) << "no clone before the mark";
        // The clone appears only when the caster's script reaches mark 2, not when the script
        // starts.
        s.marks[8] = {2};
        s.busy[8] = true;
        s.Frame(o);
        const SBtObjWork& k = g_BtObjWork[9];
        EXPECT_EQ(o.Status.m_nHP, c.wantCaster) << c.share;
        EXPECT_EQ(k.Status.m_nHP, c.wantClone) << c.share;
        EXPECT_EQ(k.wActNo, 24) << c.share;
        EXPECT_TRUE(k.wFlags & BTF_ENEMY) << c.share;
        EXPECT_EQ(s.fx.atAdded, std::vector<int>{9}) << c.share;
        if (c.share == 0) {
            EXPECT_EQ(o.Status.m_wEP, 20);
        }
        SBtObjWork& kk = g_BtObjWork[9];
        for (int i = 0; i < 100 && o.wActCount == 4; ++i) {
            // The script plays for three more frames and then ends, which lets the caster leave
            // step 4.
            s.busy[8] = i < 3;
            s.Frame(o, 50.0f);
        }
        EXPECT_FLOAT_EQ(kk.vGoal.x, 5.0f) << c.share << ": walks to the chosen cell";
        s.Frame(o, 500.0f);
        EXPECT_EQ(o.wActNo, 24) << c.share;
    }
}

TEST(MagicRoutine, SummonWithoutMarkWait)
{
    struct Case {
        int script;
        bool needsMark;
    };
    // Script 1 is the standing script and brings no mark, so waiting for one would never end; the
    // summoned object appears by the second frame. Script 22 has to reach mark 2 first. After that
    // both cases must end alike.
    for (const Case c : {Case{1, false}, Case{22, true}}) {
        ExecScene s;
        s.fx.SetMagic({{308, {.b2 = 1}}});
        SBtObjWork& o = s.Put(8, BTF_ENEMY, 4, 4);
        SBtObjWork& p = s.Put(10, BTF_ENEMY, 8, 8);
        o.wUseMagic = 308;
        o.wActType = BTC_ARTS;
        o.byActScp = static_cast<BYTE>(c.script);
        o.wSummonObj = 10;
        g_Battle.SetActionType(7, &o);
        s.Frame(o);
        s.Frame(o);
        EXPECT_EQ(p.wActNo == 24, !c.needsMark) << c.script;
        s.marks[8] = {2};
        s.Frame(o);
        EXPECT_EQ(p.wActNo, 24) << c.script;
        EXPECT_EQ(p.wMaster, 8) << c.script;
        EXPECT_TRUE(p.wFlags2 & BTF2_NOT_NEEDED) << c.script;
        p.pDisp->Chr.m_fFadeRate = 0.0f;
        s.Frame(o, 0.0f);
        s.Frame(o, 500.0f);
        EXPECT_EQ(o.wActNo, 24) << c.script;
    }
}

} // namespace
