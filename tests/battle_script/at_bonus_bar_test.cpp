// The AT bonus column: kinds drawn from the battle set's weights with the
// program's generator, the column moving up a position per turn, and the
// head kind the battle applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "battle_script/at_bonus_bar.h"
#include "core/frame_util.h"
#include "testkit/battle_fixture.h"

namespace {

constexpr int kSet = 42;

// One byte per kind, so a weight can be at most 255. A smaller n makes a block that is too short;
// a kind outside it throws through at().
std::vector<uint8_t> Weights(std::vector<std::pair<int, int>> kinds, size_t n = AT_BONUS_KINDS)
{
    std::vector<uint8_t> w(n, 0);
    for (auto [k, v] : kinds)
        w.at(static_cast<size_t>(k)) = static_cast<uint8_t>(v);
    return w;
}

// A multiset keeps duplicates, so two icons on one position would show up. Closing icons are left
// out, as they no longer hold a place.
std::multiset<int> Slots()
{
    std::multiset<int> s;
    for (const SAtBonusIcon& ic : g_AtBonusBar.m_Icon)
        if (ic.bActive && !ic.bClosing)
            s.insert(ic.bySlot);
    return s;
}

class AtBonus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Weights are looked up by battle set and monster set, so the tests store theirs under
        // kSet and 2 to have them found.
        g_Battle.m_byMonsterSet = 2;
        g_AtBonusBar.Init(1, kSet);
    }
    void TearDown() override { g_AtBonusBar.Init(0, 0); }
    testkit::BattleFixture fx;
};

TEST_F(AtBonus, PickKindFollowsCumulativeWeights)
{
    // Two weights of 200 each: the sum 400 is not taken modulo 256.
    fx.SetBonusWeights(kSet, 2, Weights({{4, 200}, {9, 200}}));
    for (DWORD seed : {1u, 77u, 12345u, 99999u}) {
        SetRandomSeed(seed);
        std::vector<int> want;
        // Each pick uses one random number, so replaying the seed gives the same sequence. Below
        // 200 of 400 is kind 4, the rest kind 9. If the sum wrapped to 400 - 256 = 144, kind 9
        // would not come up at all.
        for (int i = 0; i < 50; ++i)
            want.push_back(static_cast<int>((static_cast<DWORD>(Random()) & 0xFFFF) % 400) < 200 ? 4 : 9);
        SetRandomSeed(seed);
        std::vector<int> got;
        for (int i = 0; i < 50; ++i)
            got.push_back(g_AtBonusBar.PickKind());
        EXPECT_EQ(got, want);
        EXPECT_NE(std::count(got.begin(), got.end(), 4), 0);
        EXPECT_NE(std::count(got.begin(), got.end(), 9), 0);
    }
    // Every range: a weight of 1 on each kind picks kind r.
    std::vector<uint8_t> ones(AT_BONUS_KINDS, 1);
    fx.SetBonusWeights(kSet, 2, ones);
    SetRandomSeed(5);
    const int r = static_cast<int>((static_cast<DWORD>(Random()) & 0xFFFF) % AT_BONUS_KINDS);
    SetRandomSeed(5);
    EXPECT_EQ(g_AtBonusBar.PickKind(), r);
}

TEST_F(AtBonus, NoWeightsGiveNoBonus)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> weights;
        int monsterSet;
    } cases[] = {
        {"all zero", Weights({}), 2},
        {"a block shorter than 18 bytes", Weights({{3, 9}}, 17), 2},
        {"no entry for the monster set", Weights({{3, 9}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx.SetBonusWeights(kSet, c.monsterSet, c.weights);
        g_AtBonusBar.Init(1, kSet);
        g_AtBonusBar.Fill();
        for (const SAtBonusIcon& ic : g_AtBonusBar.m_Icon)
            EXPECT_EQ(ic.byKind, 0);
        // Runs the opening animation to its end, so that a head kind of 0 means no bonus and not a
        // column still moving.
        g_AtBonusBar.Update(500);
        EXPECT_EQ(g_AtBonusBar.GetHeadKind(), 0);
    }
    g_Battle.m_byMonsterSet = 1;
    fx.SetBonusWeights(kSet, 1, Weights({{3, 9}}, 18));
    EXPECT_EQ(g_AtBonusBar.PickKind(), 3);
}

TEST_F(AtBonus, AdvanceKeepsNinePositionsFilled)
{
    fx.SetBonusWeights(kSet, 2, Weights({{1, 1}, {12, 1}, {15, 1}}));
    g_AtBonusBar.Fill();
    EXPECT_TRUE(g_AtBonusBar.m_bShow);
    EXPECT_EQ(Slots(), (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(g_AtBonusBar.IsAnimating());
    g_AtBonusBar.Update(499);
    EXPECT_TRUE(g_AtBonusBar.IsAnimating());
    g_AtBonusBar.Update(1);
    EXPECT_FALSE(g_AtBonusBar.IsAnimating());
    const SAtBonusIcon& head = g_AtBonusBar.m_Icon[0];
    EXPECT_FLOAT_EQ(head.sprite.m_Sprite.m_fScaleX, 1.0f);
    EXPECT_EQ(head.sprite.m_Sprite.m_nX, 56);
    EXPECT_EQ(head.sprite.m_Sprite.m_nY, 32);
    const BYTE byFirst = head.byKind;
    ASSERT_NE(byFirst, 0);
    EXPECT_EQ(g_AtBonusBar.GetHeadKind(), byFirst);

    // The first advance finds no free icon (the head still closes).
    const BYTE bySecond = g_AtBonusBar.m_Icon[1].byKind;
    g_AtBonusBar.Advance();
    // Fill made ten icons, 0 to 9. The head is closing and the other nine have moved up to 0 to 8,
    // already counted at their new positions while still sliding. Until the 500 of the animation
    // have passed, no head kind is given.
    EXPECT_EQ(Slots(), (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(g_AtBonusBar.GetHeadKind(), 0);
    g_AtBonusBar.Update(250);
    EXPECT_EQ(g_AtBonusBar.GetHeadKind(), 0);
    g_AtBonusBar.Update(250);
    EXPECT_FALSE(g_AtBonusBar.m_Icon[0].bActive);
    EXPECT_EQ(g_AtBonusBar.GetHeadKind(), bySecond);
    EXPECT_EQ(g_AtBonusBar.m_Icon[1].sprite.m_Sprite.m_nY, 32);
    // This icon went from position 9 to 8, and 58 + 34 * 7 + 16 = 312 is where position 8 lies.
    EXPECT_EQ(g_AtBonusBar.m_Icon[9].sprite.m_Sprite.m_nY, 58 + 34 * 7 + 16);

    // From then on every advance adds one at position 8.
    for (int turn = 0; turn < 25; ++turn) {
        SCOPED_TRACE(turn);
        g_AtBonusBar.Advance();
        EXPECT_EQ(Slots(), (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
        g_AtBonusBar.Update(33.333332f);
        EXPECT_EQ(g_AtBonusBar.GetHeadKind(), 0);
        // With the step above this makes 16 steps, about 533. Fifteen would stop just short of 500
        // and leave the column moving.
        for (int i = 0; i < 15; ++i)
            g_AtBonusBar.Update(33.333332f);
        EXPECT_FALSE(g_AtBonusBar.IsAnimating());
        EXPECT_NE(g_AtBonusBar.GetHeadKind(), 0);
    }
}

// The weights are valid here, so it is the 0 given to Init that keeps Fill and Advance from adding
// icons.
TEST_F(AtBonus, DisabledColumnShowsAndAppliesNothing)
{
    fx.SetBonusWeights(kSet, 2, Weights({{7, 5}}));
    g_AtBonusBar.Init(0, kSet);
    g_AtBonusBar.Fill();
    g_AtBonusBar.Advance();
    EXPECT_FALSE(g_AtBonusBar.m_bShow);
    EXPECT_EQ(g_AtBonusBar.GetHeadKind(), 0);
    for (const SAtBonusIcon& ic : g_AtBonusBar.m_Icon)
        EXPECT_FALSE(ic.bActive);
}

}  // namespace
