// The slot machine's reels and pay table: the strip choice with a seeded
// generator and with one that never finds three, the first matching pay
// row, and the reel steps that quicken with each stop.
#include <gtest/gtest.h>

#include <set>

#include "core/frame_util.h"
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

}  // namespace
