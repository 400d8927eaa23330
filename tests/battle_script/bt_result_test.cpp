// The windows of a won battle and the analysis window: experience counting
// up over frames with its cap and level-ups, the crystal drop schedule, and
// what the analysis shows by its options.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "battle/battle_hooks.h"
#include "battle_script/battle_popup.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_analysis.h"
#include "battle_script/bt_result.h"
#include "core/frame_timer.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"

namespace {

// Steps the battle windows frame by frame and reads their public fields. The windows, the popups,
// the frame timer and the hook table are globals, so SetUp installs the hooks the tests call
// through, and TearDown hides each window and zeroes the clock for the next test. A test opens a
// window first, then sets the length of a frame with FrameMs, and then calls the window's update
// by hand. Crystals builds on the same fixture and adds a way to open the drop window and count
// its sprites.
class Results : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallBattleScriptHooks();
        InstallBattleHudHooks();
        ClearPopups();
    }
    void TearDown() override
    {
        for (CBattleExpWindow& w : g_BattleExpWindow)
            w.Hide();
        g_BattleKiralWindow.Hide();
        g_BattleAnalysisWindow.Hide();
        ClearPopups();
        g_FrameTimer.m_fFrameDelta = 0.0f;
        g_FrameTimer.m_dwLastCount = 0;
    }
    static void FrameMs(float f)
    {
        // The whole-number copy drops the fraction: a 33.33 ms frame is stored as 33.33 in one
        // field and 33 in the other.
        g_FrameTimer.m_fFrameDelta = f;
        g_FrameTimer.m_dwLastCount = static_cast<DWORD>(f);
    }
    testkit::BattleFixture fx;
};

TEST(ResultLevels, LevelForExperience)
{
    // "from" is the level already held and acts as a floor: 50 points from level 10 still answer
    // 10. The pair 224999 and 225000 sits on both sides of the last threshold.
    struct Case {
        DWORD exp;
        int from, want;
    } cases[] = {
        {999, 9, 9},         {1000, 9, 10},      {2400, 9, 15},
        {50, 10, 10},        // never below the level held
        {224999, 100, 149},  {225000, 149, 150}, {999999, 149, 150},  // the top level is open-ended
        {999999, 150, 150},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelForExp(c.exp, c.from), c.want) << c.exp;
    // The number is right-aligned in six columns, so 1000 gets two leading spaces. Level 150 has
    // no next threshold and gives six dashes.
    char sz[16];
    FormatNextExp(150, sz, sizeof(sz));
    EXPECT_STREQ(sz, "------");
    FormatNextExp(149, sz, sizeof(sz));
    EXPECT_STREQ(sz, "225000");
    FormatNextExp(9, sz, sizeof(sz));
    EXPECT_STREQ(sz, "  1000");
}

TEST_F(Results, ExperienceCountsUpOverAboutTenSeconds)
{
    fx.Obj(0, BTF_PARTY);
    // A gain of 1500 on top of 900 held at level 9, so the count must end at 2400, which is level
    // 15 in the table above.
    OpenBattleExpWindow(0, 1500, 900, 9);
    CBattleExpWindow& w = g_BattleExpWindow[0];
    g_BattleExpWindow[0].ShowAtOnce();
    EXPECT_EQ(w.m_fX, 360.0f);
    FrameMs(1000.0f / 30.0f);
    int nFrames = 0;
    // The bound of 1000 ends the loop if the count never finishes. 300 frames of 33.33 ms make 10
    // seconds, about 5 points a frame; one frame of tolerance covers rounding.
    while (CountUpBattleExp() && nFrames < 1000)
        ++nFrames;
    EXPECT_NEAR(nFrames, 300, 1);
    EXPECT_EQ(w.m_dwShown, 2400u);
    EXPECT_EQ(w.m_byLevel, 15);
    EXPECT_TRUE(IsBattleMsgActive());  // "LEVEL UP"
    EXPECT_FALSE(CountUpBattleExp());
}

TEST_F(Results, ExperienceStopsAtTheCap)
{
    fx.Obj(1, BTF_PARTY);
    // 224000 + 5000 = 229000 passes 225000, where level 150 starts, so both the cap and the last
    // level-up are reached in one count.
    OpenBattleExpWindow(1, 5000, 224000, 149);
    CBattleExpWindow& w = g_BattleExpWindow[1];
    FrameMs(1000.0f);
    // Ten frames of one second cover the whole ten-second count.
    for (int i = 0; i < 10; ++i)
        w.CountUp();
    EXPECT_EQ(w.m_dwShown, RESULT_EXP_CAP);
    EXPECT_EQ(w.m_byLevel, 150);
    // A knocked-out member gains nothing: nothing counts.
    OpenBattleExpWindow(2, 0, 500, 7);
    EXPECT_EQ(g_BattleExpWindow[2].m_dwShown, 500u);
    g_BattleExpWindow[2].CountUp();
    EXPECT_EQ(g_BattleExpWindow[2].m_dwShown, 500u);
    EXPECT_EQ(g_BattleExpWindow[2].m_byLevel, 7);
}

class Crystals : public Results {
protected:
    // Counts over the whole sprite array of row e; IsVisible adds 0 or 1 for each sprite.
    static int Visible(int e)
    {
        int n = 0;
        for (const CSprite& s : g_BattleKiralWindow.m_Crystal[e])
            n += s.IsVisible();
        return n;
    }
    static void Open(std::initializer_list<WORD> amounts)
    {
        // Rows without an amount stay zero. The list must not hold more than KIRAL_ROWS values, as
        // the copy has no bound of its own.
        WORD w[KIRAL_ROWS] = {};
        std::copy(amounts.begin(), amounts.end(), w);
        g_BtLifeHooks.pfnOpenKiralWindow(w);
        // Marks the window as fully open by hand, so the tests need not step through its opening
        // before crystals can drop.
        g_BattleKiralWindow.m_wState |= WINDOW_OPEN;
    }
};

TEST_F(Crystals, TwentyThreeDropAsTwoBigAndThreeSmall)
{
    Open({23});
    CBattleKiralWindow& k = g_BattleKiralWindow;
    EXPECT_EQ(k.m_fTargetX, 372.0f);
    FrameMs(25.0f);
    // 23 is 2 big crystals of ten and 3 small ones, five sprites in all. One appears at the first
    // update and another every 50 ms, so the fifth comes at the ninth update; the last three
    // updates leave it time to land before IsDone is checked.
    const int want[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5};
    for (int i = 0; i < 12; ++i) {
        k.Update();
        EXPECT_EQ(Visible(0), want[i]) << "after " << 25 * (i + 1) << " ms";
    }
    EXPECT_TRUE(k.IsDone());
    EXPECT_TRUE(g_BtLifeHooks.pfnCountKiralWindow());
    EXPECT_EQ(Visible(1), 0);
    // Big crystals 16 px apart, then small ones 8 px apart.
    const CSprite* c = k.m_Crystal[0];
    EXPECT_EQ(c[0].m_Sprite.m_nRight - c[0].m_Sprite.m_nLeft, 16);
    EXPECT_EQ(c[2].m_Sprite.m_nRight - c[2].m_Sprite.m_nLeft, 8);
    // The second big crystal starts at 16 and is 16 wide, so the first small one goes to 32 and
    // the others to 40 and 48.
    const float x0 = k.m_fX + 4 + 92;
    const float xs[] = {x0, x0 + 16, x0 + 32, x0 + 40, x0 + 48};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c[i].m_fMoveTargetX, xs[i]) << i;
}

TEST_F(Crystals, NothingWonEndsAtOnceAndFinishPlacesAll)
{
    Open({});
    FrameMs(10.0f);
    g_BattleKiralWindow.Update();
    EXPECT_TRUE(g_BattleKiralWindow.IsDone());

    // The widest row moves the window left; Finish lands every crystal.
    Open({0, 153, 3});
    // 153 gives 15 big and 3 small crystals, 240 + 24 = 264 px, so the target is 276 instead of
    // the 372 seen with 23.
    EXPECT_EQ(g_BattleKiralWindow.m_fTargetX, 540.0f - (16 * 15 + 8 * 3));
    g_BattleKiralWindow.Finish();
    EXPECT_TRUE(g_BattleKiralWindow.IsDone());
    EXPECT_EQ(Visible(1), 18);
    EXPECT_EQ(Visible(2), 3);
    // Index 17 is the last of the 15 + 3 crystals in that row, so it is the one that would still
    // be moving if Finish missed any.
    const CSprite& last = g_BattleKiralWindow.m_Crystal[1][17];
    EXPECT_FALSE(last.IsAnimating(255));
    EXPECT_EQ(last.m_Sprite.m_nY, static_cast<SHORT>(g_BattleKiralWindow.m_fY - 4 + 20 + 15 + 32));
    g_BattleKiralWindow.Close();
    g_BattleKiralWindow.Hide();
    EXPECT_EQ(Visible(1), 0);
}

TEST_F(Results, AnalysisByOptionsAndTarget)
{
    SBtObjWork& member = fx.Obj(0, BTF_PARTY);
    fx.Obj(8, BTF_ENEMY);
    member.wQuartz[0].m_wQuartz = 657;
    struct Case {
        int hover;
        WORD options;
        int detail, rows;
    } cases[] = {
        {0, 0x09, 0, 11},  // a party member: brief whatever is equipped
        {8, 0x3B, 1, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hover);
        g_Battle.m_nHoverObj = c.hover;
        // Shown target and flags are cleared so the second case does not start from what the first
        // one left.
        g_Battle.m_nShownHoverObj = -1;
        g_Battle.m_dwFlags = 0;
        g_Battle.OpenAnalysis();
        const CBattleAnalysisWindow& a = g_BattleAnalysisWindow;
        EXPECT_EQ(a.m_wOptions, c.options);
        EXPECT_EQ(a.m_nDetail, c.detail);
        EXPECT_EQ(a.m_nRows, c.rows);
        EXPECT_EQ(a.m_nColumns, 32);
        EXPECT_EQ(a.m_nTarget, c.hover);
    }
    g_Battle.m_dwFlags = 0;

    // The wide view: scenario flag 9703, not in an episode unless its set keeps it.
    g_GameState.m_bySysWork66 = 255;
    // Flag 9703 is bit 7 of byte 1212, since 1212 * 8 = 9696.
    const int kFlag = 9703;
    g_GameState.m_byScenarioFlags[kFlag / 8] |= static_cast<BYTE>(1 << (kFlag % 8));
    OpenAnalysisWindow(64, 48, 0, 8, 0x3B, 1);
    // The wide view adds four rows: 24 becomes 28 here, and the brief 11 becomes 15 below once
    // battle set 904 allows it.
    EXPECT_EQ(g_BattleAnalysisWindow.m_nRows, 28);
    g_GameState.m_bySysWork66 = 3;
    OpenAnalysisWindow(64, 48, 0, 8, 0x3B, 0);
    EXPECT_EQ(g_BattleAnalysisWindow.m_nRows, 11);
    g_Battle.m_dwBtlSetNo = 904;
    OpenAnalysisWindow(64, 48, 0, 8, 0x3B, 0);
    EXPECT_EQ(g_BattleAnalysisWindow.m_nRows, 15);
    // TearDown does not touch these fields, so they are put back here.
    g_Battle.m_dwBtlSetNo = 0;
    g_GameState.m_bySysWork66 = 0;
    g_GameState.m_byScenarioFlags[kFlag / 8] = 0;

    char sz[64];
    // Each value takes three columns, seven of them 21 characters. The mask 0x1B lacks the
    // ANALYSIS_KIRAL bit, and the hidden values keep the same width.
    const BYTE drops[7] = {1, 2, 3, 4, 5, 6, 17};
    FormatKiralRow(drops, ANALYSIS_KIRAL, sz, sizeof(sz));
    EXPECT_STREQ(sz, "  1  2  3  4  5  6 17");
    FormatKiralRow(drops, 0x1B, sz, sizeof(sz));
    EXPECT_STREQ(sz, " ?? ?? ?? ?? ?? ?? ??");
}

}  // namespace
