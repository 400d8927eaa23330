// The slot machine's reels and pay table: the strip choice with a seeded
// generator and with one that never finds three, the first matching pay
// row, and the reel steps that quicken with each stop.
#include <gtest/gtest.h>

#include <set>

#include "casino_fixture.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "minigame/casino/slot_machine.h"
#include "minigame/casino/slot_reels.h"

namespace {

TEST(SlotReels, StripsAreThreeDifferentOrThreeInARow)
{
    for (DWORD s : {1u, 5u, 42u, 1000u}) {
        SeedRandom(s);
        int n[3];
        ChooseSlotStrips(n);
        EXPECT_EQ(std::set<int>(n, n + 3).size(), 3u) << s;
        for (int i : n)
            EXPECT_TRUE(i >= 0 && i < SLOT_STRIPS);
    }
    struct Case {
        WORD (*pfn)(WORD);
        int want[3];
    } cases[] = {
        {[](WORD) -> WORD { return 2; }, {2, 3, 4}},
        {[](WORD) -> WORD { return 4; }, {4, 5, 0}},
        // b found, c never differs from both: the last draw names the run.
        {[](WORD) -> WORD {
             static int i = 0;
             static const WORD seq[] = {1, 3, 1, 3, 1, 3, 3, 1, 1, 3, 3, 5};
             return seq[i++ % 12];
         },
         {5, 0, 1}},
    };
    for (const Case& k : cases) {
        int n[3];
        ChooseSlotStrips(n, k.pfn);
        EXPECT_EQ(n[0], k.want[0]);
        EXPECT_EQ(n[1], k.want[1]);
        EXPECT_EQ(n[2], k.want[2]);
    }
    // Set-up copies the strip and a window of four in a row.
    SeedRandom(9);
    SSlotReel reels[3];
    SetUpSlotReels(reels);
    for (const SSlotReel& r : reels) {
        EXPECT_EQ(r.m_byState, REEL_STOPPED);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(r.m_wWindow[i], (r.m_wWindow[0] + i) % SLOT_STRIP_LENGTH);
    }
}

TEST(SlotReels, FirstMatchingPayRow)
{
    struct Case {
        int s1, s2, s3, row, pay;
    } cases[] = {
        {0, 1, 2, 8, 1},   {0, 0, 3, 7, 2},   {0, 0, 0, 6, 5},   {4, 4, 4, 1, 50},  {4, 4, 2, 5, 8},
        {5, 5, 5, 0, 100}, {3, 3, 3, 2, 30},  {2, 2, 2, 3, 20},  {1, 1, 1, 4, 10},  {1, 0, 0, -1, 0},
        {5, 5, 4, -1, 0},  {2, 0, 0, -1, 0},
    };
    for (const Case& k : cases) {
        const int row = SlotMachine_MatchLine(k.s1, k.s2, k.s3);
        EXPECT_EQ(row, k.row) << k.s1 << k.s2 << k.s3;
        EXPECT_EQ(row >= 0 ? g_nSlotPays[row] : 0, k.pay);
    }
    EXPECT_EQ(SlotRowSound(0), 265);
    EXPECT_EQ(SlotRowSound(4), 264);
    EXPECT_EQ(SlotRowSound(8), 263);
}

TEST(SlotReels, StepsQuickenWithEachStopAndStopOnWholeSymbols)
{
    SSlotReel reels[3];
    for (int i = 0; i < 3; ++i) {
        reels[i].SetUp(i, 0);
        reels[i].Start(1000);
    }
    // One symbol per 105 ms at the start.
    EXPECT_FALSE(reels[0].Advance(1104));
    EXPECT_TRUE(reels[0].Advance(1105));
    EXPECT_EQ(reels[0].m_wWindow[0], 1);
    EXPECT_FLOAT_EQ(reels[0].Travel(1105), 0.0f);
    reels[1].m_dwStepStart = reels[2].m_dwStepStart = 1105;
    RequestReelStop(reels, 0);
    EXPECT_EQ(reels[0].m_byState, REEL_STOPPING);
    // 105 x 0.9 = 94.5 ms for the others.
    EXPECT_FALSE(reels[1].Advance(1105 + 94));
    EXPECT_TRUE(reels[1].Advance(1105 + 95));
    EXPECT_TRUE(reels[0].Advance(1210));
    EXPECT_EQ(reels[0].m_byState, REEL_STOPPED);
    EXPECT_FALSE(reels[0].Advance(5000));
    const DWORD t = reels[2].m_dwStepStart = 2000;
    RequestReelStop(reels, 1);
    // Stopping a reel that is not spinning changes nothing.
    RequestReelStop(reels, 0);
    EXPECT_FLOAT_EQ(reels[2].m_fSpeed, 0.9f * 0.9f);
    // 85.05 ms for the last reel.
    EXPECT_FALSE(reels[2].Advance(t + 85));
    EXPECT_TRUE(reels[2].Advance(t + 86));
    EXPECT_FALSE(AllReelsStopped(reels));
    RequestReelStop(reels, 2);
    // The step start moved on by whole ms of 85.05: the next step 85.05 ms after it.
    EXPECT_FALSE(reels[2].Advance(t + 170));
    EXPECT_TRUE(reels[2].Advance(t + 171));
    EXPECT_EQ(reels[2].m_byState, REEL_STOPPED);
    reels[1].Advance(10000);
    EXPECT_TRUE(AllReelsStopped(reels));
}

// The game's steps one pass at a time: a button pressed under the pointer,
// confirm and cancel, the reels' windows stacked.
class SlotMachineTest : public CasinoTest {
protected:
    void SetUp() override
    {
        CasinoTest::SetUp();
        BindDeviceStateCache(m_pDevice.get());
    }
    void TearDown() override
    {
        if (SlotMachine_IsActive())
            SlotMachine_Release();
        g_dwKeyTrigger = 0;
        CasinoTest::TearDown();
    }
    void Start(int nStake, int nMedals)
    {
        SetMedals(nMedals);
        SlotMachine_Init(nStake);
        g_FrameTimer.m_fFrameDelta = 300.0f;
        SlotMachine_Update();
        ASSERT_TRUE(g_SlotMachine.m_Panel.m_wFlags & PANEL_ACTIVE);
        m_Sounds.clear();
    }
    bool Pass(DWORD dwTrigger, float fFrameMs = 30.0f)
    {
        g_FrameTimer.m_dwGameTime += static_cast<DWORD>(fFrameMs);
        g_FrameTimer.m_fFrameDelta = fFrameMs;
        g_dwKeyTrigger = dwTrigger;
        const bool b = SlotMachine_Step();
        g_dwKeyTrigger = 0;
        SlotMachine_Update();
        return b;
    }
    bool Choose(int nButton)
    {
        g_SlotMachine.m_Panel.WarpMouseToButton(nButton);
        return Pass(KEY_ENTER);
    }
    // Reel i shows these symbols in its bottom, middle and top rows.
    static void Stack(int i, int nBottom, int nMiddle, int nTop)
    {
        SSlotReel& r = g_SlotMachine.m_Reels[i];
        r.SetUp(0, 0);
        r.m_wStrip[0] = static_cast<WORD>(nBottom);
        r.m_wStrip[1] = static_cast<WORD>(nMiddle);
        r.m_wStrip[2] = static_cast<WORD>(nTop);
    }
};

TEST_F(SlotMachineTest, BetRefusalsCancelAndQuitGiveTheStakesBack)
{
    CSlotMachine& m = g_SlotMachine;
    Start(2, 3);
    EXPECT_TRUE(Choose(SLOT_BET));
    EXPECT_EQ(Medals(), 1);
    EXPECT_EQ(m.m_nLines, 1);
    EXPECT_EQ(m.m_nTotalBet, 2);
    EXPECT_EQ(m.m_nState, 1);
    EXPECT_EQ(m_Sounds, (std::vector<int>{1, 260}));
    // Fewer medals than the stake.
    m_Sounds.clear();
    EXPECT_TRUE(Choose(SLOT_BET));
    EXPECT_EQ(m_Sounds, std::vector<int>{3});
    EXPECT_EQ(m.m_nLines, 1);
    SetMedals(101);
    for (int i = 0; i < 5; ++i)
        Choose(SLOT_BET);
    EXPECT_EQ(m.m_nLines, 5);
    EXPECT_EQ(Medals(), 93);
    EXPECT_EQ(Count(3), 2);  // the sixth line refused
    // Cancel takes one line back per press.
    m_Sounds.clear();
    EXPECT_TRUE(Pass(KEY_ESC));
    EXPECT_TRUE(Pass(KEY_ESC));
    EXPECT_EQ(m.m_nLines, 3);
    EXPECT_EQ(Medals(), 97);
    EXPECT_EQ(m_Sounds, (std::vector<int>{2, 2}));
    // QUIT gives back the rest and ends the game.
    EXPECT_FALSE(Choose(SLOT_QUIT));
    EXPECT_EQ(Medals(), 103);
    EXPECT_EQ(m.m_nTotalBet, 0);

    // Cancel with nothing bet ends it too; cancelling the last line goes back to state 0.
    Start(1, 5);
    Choose(SLOT_BET);
    EXPECT_TRUE(Pass(KEY_ESC));
    EXPECT_EQ(m.m_nState, 0);
    EXPECT_EQ(Medals(), 5);
    EXPECT_FALSE(Pass(KEY_ESC));
}

TEST_F(SlotMachineTest, StakesBelowOnePlayAsOne)
{
    for (int n : {0, -5, 1}) {
        Start(n, 10);
        EXPECT_EQ(g_SlotMachine.m_nStake, 1);
        Choose(SLOT_BET);
        EXPECT_EQ(Medals(), 9) << n;
        SlotMachine_Release();
    }
}

TEST_F(SlotMachineTest, LinesShownInTurnAndPaidAfterTheLast)
{
    CSlotMachine& m = g_SlotMachine;
    Start(3, 100);
    for (int i = 0; i < 3; ++i)
        Choose(SLOT_BET);
    EXPECT_EQ(Medals(), 91);
    EXPECT_TRUE(Choose(SLOT_START));
    EXPECT_EQ(m.m_nState, 2);
    for (int i = 0; i < 14 && m.m_nState == 2; ++i)
        Pass(0);
    ASSERT_EQ(m.m_nState, 3);
    EXPECT_TRUE(m.m_Panel.IsChoosable(SLOT_STOP1));
    EXPECT_FALSE(m.m_Panel.IsChoosable(SLOT_QUIT));
    // Line 1 (middle) 4 4 4, line 2 (top) nothing, line 3 (bottom) 0 2 2.
    Stack(0, 0, 4, 3);
    Stack(1, 2, 4, 3);
    Stack(2, 2, 4, 1);
    m_Sounds.clear();
    SlotMachine_Update();
    EXPECT_EQ(m.m_nState, 4);
    EXPECT_EQ(m.m_nLine, 1);
    EXPECT_EQ(m.m_nRow, 1);
    EXPECT_EQ(m.m_nWin, 150);
    EXPECT_EQ(m_Sounds, std::vector<int>{265});
    // Nothing is paid while the lines are shown.
    Pass(0);
    EXPECT_EQ(Medals(), 91);
    // The next line is evaluated in the same pass: line 2 is passed over,
    // line 3 pays 1 x 3.
    Pass(KEY_ENTER);
    EXPECT_EQ(m.m_nLine, 3);
    EXPECT_EQ(m.m_nRow, 8);
    EXPECT_EQ(m.m_nWin, 153);
    Pass(KEY_ENTER);
    EXPECT_EQ(m.m_nState, 5);
    int nSteps = 0;
    while (m.m_nState == 5 && nSteps < 100) {
        Pass(0, 100.0f);
        ++nSteps;
    }
    EXPECT_EQ(Medals(), 91 + 153);
    EXPECT_EQ(nSteps, 11);  // 15 medals a pass of 100 ms
    EXPECT_EQ(m.m_nState, 0);
    EXPECT_EQ(m.m_nLines, 0);
    EXPECT_EQ(m.m_nTotalBet, 0);
    EXPECT_EQ(m.m_nRow, -1);

    // No line matches: one confirm pays nothing and play goes on. START
    // answers from the pass after the bet on.
    Pass(0);
    Choose(SLOT_BET);
    Pass(0);
    Choose(SLOT_START);
    for (int i = 0; i < 14 && m.m_nState == 2; ++i)
        Pass(0);
    Stack(0, 1, 1, 1);
    Stack(1, 2, 2, 2);
    Stack(2, 2, 2, 2);
    SlotMachine_Update();
    EXPECT_EQ(m.m_nState, 4);
    EXPECT_EQ(m.m_nRow, -1);
    Pass(KEY_ENTER);
    Pass(0);
    EXPECT_EQ(m.m_nState, 0);
    EXPECT_EQ(Medals(), 244 - 3);
}

TEST_F(SlotMachineTest, PayOutNearTheCapStopsThere)
{
    CSlotMachine& m = g_SlotMachine;
    Start(10, 999990);
    Choose(SLOT_BET);
    m.m_nState = 5;
    m.m_nWin = 1000;
    m.m_nTotalBet = 0;
    for (int i = 0; i < 200 && m.m_nState == 5; ++i)
        Pass(0, 50.0f);
    EXPECT_EQ(Medals(), 999999);
    EXPECT_EQ(m.m_nState, 0);
}

}  // namespace
