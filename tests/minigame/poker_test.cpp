// The poker: every hand's rank against a plain count, the rules' cases,
// rates that multiply up to 9999, the timelines, the panel's cursor order,
// and games played with scripted keys on stacked decks on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "casino_fixture.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "minigame/casino/poker.h"
#include "testkit/card_kit.h"

namespace {

using testkit::CardId;

// The evaluator gets a bare pointer and reads five ids from it, so a list passed here must have
// exactly five entries.
int Rank(std::initializer_list<int> ids)
{
    const std::vector<int> v(ids);
    return Poker_EvaluateHand(v.data());
}

using Steps = std::vector<std::pair<int, int>>;

// Turns the used part of a step list into pairs of time and code, so that a mismatch prints both
// whole lists.
Steps Of(const SPokerSteps& s)
{
    Steps v;
    for (int i = 0; i < s.nCount; ++i)
        v.push_back({s.steps[i].wTime, s.steps[i].wCode});
    return v;
}

// Searches only the page the message window holds at this moment. A plan step must therefore ask
// while the text is up, since a later page replaces it.
bool Says(const char* pszText)
{
    return std::strstr(reinterpret_cast<const char*>(g_MessageWindow.m_Text.m_byPage), pszText) != nullptr;
}

// Hands as the deck deals them to slots 0 to 4.
const std::vector<int> kOnePair = {CardId(2, 0), CardId(2, 1), CardId(5, 0), CardId(8, 1), CardId(11, 2)};
// Five different ranks in mixed suits that form no straight: rank 0, which ends a run of wins and
// loses the stake.
const std::vector<int> kNoPair = {CardId(2, 0), CardId(5, 1), CardId(8, 2), CardId(11, 3), CardId(13, 0)};
const std::vector<int> kFlush = {CardId(2, 0), CardId(5, 0), CardId(8, 0), CardId(11, 0), CardId(13, 0)};
// The royal flush is deliberately out of order, so a game played with it also depends on the
// sorting that puts the ace last.
const std::vector<int> kRoyal = {CardId(13, 2), CardId(1, 2), CardId(11, 2), CardId(10, 2), CardId(12, 2)};
const std::vector<int> kTwoPairs = {CardId(3, 0), CardId(9, 1), CardId(3, 1), CardId(9, 0), CardId(13, 2)};

// Fixture for whole games on the global g_Poker. A test queues a plan of steps, each a condition
// and a key, and then blocks in Poker_Run. On every pass the hook stacks decks and records states,
// and a key is pressed once the condition of its step holds.
class PokerTest : public CasinoTest {
protected:
    void SetUp() override
    {
        CasinoTest::SetUp();
        m_nPassUs = 30000;
    }
    void TearDown() override
    {
        if (Poker_IsActive())
            Poker_Release();
        CasinoTest::TearDown();
    }
    // Each fresh deck before a deal is stacked with the next hand; the
    // states, judged ranks and rates are recorded.
    void StackEachDeal(std::vector<std::vector<int>> decks)
    {
        m_Decks = std::move(decks);
        m_OnEachPass = [this] {
            CPoker& p = g_Poker;
            // A deck may be stacked only while no card of it has been dealt, and a deal follows
            // only from the stake in state 3 or from the question whether to go on in state 8.
            const bool bFresh = p.m_Deck.m_wDealt == 0 && (p.m_nState == 3 || p.m_nState == 8);
            // The same fresh deck is seen on many passes while the game waits for a key.
            // m_bStacked makes it use up one prepared hand and not one a pass, and the first card
            // dealt clears the flag for the next deck.
            if (bFresh && !m_bStacked && m_nDeck < m_Decks.size()) {
                testkit::StackDeck(p.m_Deck, m_Decks[m_nDeck++]);
                m_bStacked = true;
            }
            if (p.m_Deck.m_wDealt > 0)
                m_bStacked = false;
            // A state is noted only when it differs from the last one, so the list holds the path
            // through the game and not its duration. Rank and rate are read on the pass that first
            // sees state 6, when the hand has already been judged.
            if (m_States.empty() || m_States.back() != p.m_nState) {
                m_States.push_back(p.m_nState);
                if (p.m_nState == 6) {
                    m_Ranks.push_back(p.m_nRank);
                    m_Rates.push_back(p.m_nRate);
                }
            }
            if (m_OnPokerPass)
                m_OnPokerPass();
        };
    }
    // These conditions are static and capture nothing, so they can be used as plain function
    // pointers in a plan. Each combines the state with a sign that input is accepted, because a
    // key pressed during the opening of a menu or panel would be lost and leave the plan one step
    // behind.
    static bool InState(int n) { return g_Poker.m_nState == n; }
    static bool MenuTakes() { return InState(0) && Takes(g_Poker.m_Menu); }
    static bool BetTakes() { return InState(3) && Takes(g_Poker.m_BetWindow); }
    static bool PanelTakes() { return InState(4) && (g_Poker.m_Panel.m_wFlags & PANEL_ACTIVE); }
    // The judge ignores presses in its first 500 ms, so a key meant to leave it has to wait that
    // long.
    static bool Judged() { return InState(6) && g_Poker.StateMs() > 500; }
    static bool Rolling() { return InState(7) && g_Poker.m_nJudgeShow == 3; }
    static bool AskedToGoOn() { return InState(8) && Takes(g_Poker.m_Menu); }
    // ALLHOLD, then CHANGE.
    static void HoldAll(std::vector<SPlanStep>& plan)
    {
        // The cursor starts on CHANGE. Down reaches ALLHOLD, Up returns to CHANGE, and confirming
        // there with five held cards leaves the hand as it was dealt.
        plan.insert(plan.end(), {{PanelTakes, KEY_DOWN}, {PanelTakes, KEY_ENTER}, {PanelTakes, KEY_UP},
                                 {PanelTakes, KEY_ENTER}});
    }

    std::vector<std::vector<int>> m_Decks;
    size_t m_nDeck = 0;
    bool m_bStacked = false;
    std::vector<int> m_States, m_Ranks, m_Rates;
    std::function<void()> m_OnPokerPass;
};

}  // namespace

// Goes through all hands of five out of 52 and compares the evaluator with a second, simple
// implementation. Each index starts above the one before, so a hand occurs once and in one order
// only. Hands in other orders are left to the next test.
TEST(PokerHands, EveryHandAgreesWithAPlainCount)
{
    int ids[5];
    int nHands = 0, nWrong = 0;
    int nByRank[POKER_RANKS] = {};
    for (ids[0] = 1; ids[0] <= 48; ++ids[0])
        for (ids[1] = ids[0] + 1; ids[1] <= 49; ++ids[1])
            for (ids[2] = ids[1] + 1; ids[2] <= 50; ++ids[2])
                for (ids[3] = ids[2] + 1; ids[3] <= 51; ++ids[3])
                    for (ids[4] = ids[3] + 1; ids[4] <= 52; ++ids[4]) {
                        const int r = Poker_EvaluateHand(ids);
                        ++nHands;
                        // The clamp keeps a rank outside the table from writing past the array.
                        // Such a result isn't hidden by it, because the comparison that follows
                        // uses the unclamped value.
                        ++nByRank[std::clamp(r, 0, POKER_RANKS - 1)];
                        // Each wrong hand is counted, but only the first five are printed, so a
                        // broken rule doesn't flood the log with up to 2.6 million lines.
                        if (r != testkit::PlainPokerRank(ids) && ++nWrong <= 5)
                            ADD_FAILURE() << ids[0] << " " << ids[1] << " " << ids[2] << " " << ids[3] << " "
                                          << ids[4] << ": " << r << " against " << testkit::PlainPokerRank(ids);
                    }
    EXPECT_EQ(nHands, 2598960);
    EXPECT_EQ(nWrong, 0);
    // The counts every deck of 52 has.
    EXPECT_EQ(std::vector<int>(nByRank, nByRank + POKER_RANKS),
              (std::vector<int>{1302540, 1098240, 123552, 54912, 10200, 5108, 3744, 624, 36, 4}));
}

// The ids are given unsorted on purpose. The ace counts low in A-2-3-4-5 and high in 10-J-Q-K-A,
// but a straight can't run across it, so J-Q-K-A-2 is no pair. The five highest cards of one suit
// are a royal flush, while 9 to K is only a straight flush.
TEST(PokerHands, TheRulesCasesAndTheOrderOfJudging)
{
    struct Case {
        const char* what;
        std::initializer_list<int> ids;
        int rank;
    } cases[] = {
        {"royal flush", {CardId(10, 1), CardId(1, 1), CardId(12, 1), CardId(11, 1), CardId(13, 1)}, HAND_ROYAL_FLUSH},
        {"mixed 10-J-Q-K-A", {CardId(10, 0), CardId(11, 1), CardId(12, 2), CardId(13, 3), CardId(1, 0)}, HAND_STRAIGHT},
        {"A-2-3-4-5", {CardId(5, 0), CardId(4, 1), CardId(3, 2), CardId(2, 3), CardId(1, 0)}, HAND_STRAIGHT},
        {"J-Q-K-A-2", {CardId(11, 0), CardId(12, 1), CardId(13, 2), CardId(1, 3), CardId(2, 0)}, HAND_NO_PAIR},
        {"K-A-2-3-4", {CardId(13, 0), CardId(1, 1), CardId(2, 2), CardId(3, 3), CardId(4, 0)}, HAND_NO_PAIR},
        {"2-2-5-5-5", {CardId(5, 0), CardId(2, 1), CardId(5, 2), CardId(2, 3), CardId(5, 1)}, HAND_FULL_HOUSE},
        {"7-7-7-7-K", {CardId(7, 0), CardId(13, 1), CardId(7, 2), CardId(7, 3), CardId(7, 1)}, HAND_FOUR},
        {"a pair of twos", {CardId(2, 0), CardId(2, 1), CardId(9, 2), CardId(11, 3), CardId(4, 0)}, HAND_ONE_PAIR},
        {"two pairs", {CardId(3, 0), CardId(9, 1), CardId(3, 1), CardId(9, 0), CardId(13, 2)}, HAND_TWO_PAIRS},
        {"three", {CardId(12, 0), CardId(12, 1), CardId(12, 2), CardId(1, 3), CardId(4, 0)}, HAND_THREE},
        {"flush", {CardId(2, 3), CardId(5, 3), CardId(8, 3), CardId(11, 3), CardId(13, 3)}, HAND_FLUSH},
        {"9 to K of one suit", {CardId(9, 2), CardId(10, 2), CardId(11, 2), CardId(12, 2), CardId(13, 2)},
         HAND_STRAIGHT_FLUSH},
        {"no pair", {CardId(2, 0), CardId(5, 1), CardId(8, 2), CardId(11, 3), CardId(13, 0)}, HAND_NO_PAIR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rank(c.ids), c.rank) << c.what;

    // Rank ascending, equal ranks by id, and the ace of A-10-J-Q-K last.
    const int a[5] = {CardId(5, 2), CardId(5, 0), CardId(1, 3), CardId(13, 0), CardId(2, 1)};
    int order[5];
    Poker_SortOrder(a, order);
    // The result lists positions in the hand, not ids. The ace at position 2 comes first, then the
    // two at 4, then the fives with suit 0 at position 1 before suit 2 at position 0, and last the
    // king at 3.
    EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{2, 4, 1, 0, 3}));
    const int royal[5] = {CardId(13, 2), CardId(1, 2), CardId(11, 2), CardId(10, 2), CardId(12, 2)};
    Poker_SortOrder(royal, order);
    // Only this one straight moves the ace to the end: 10 at position 3, jack at 2, queen at 4,
    // king at 0, ace at 1.
    EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{3, 2, 4, 0, 1}));
}

TEST(PokerRules, RatesMultiplyUpTo9999AndTheSoundsGoByRank)
{
    EXPECT_EQ(std::vector<int>(g_nPokerRates, g_nPokerRates + POKER_RANKS),
              (std::vector<int>{0, 2, 3, 4, 8, 10, 15, 50, 100, 500}));
    // A run starts at rate 1 and each win multiplies it by the rate of its rank: 1 x 10 = 10, then
    // 10 x 500 = 5000. The next factor 3 would give 15000, which is cut to 9999.
    int nRate = 1;
    nRate = Poker_NextRate(nRate, HAND_FLUSH);
    EXPECT_EQ(nRate, 10);
    nRate = Poker_NextRate(nRate, HAND_ROYAL_FLUSH);
    EXPECT_EQ(nRate, 5000);
    nRate = Poker_NextRate(nRate, HAND_TWO_PAIRS);
    EXPECT_EQ(nRate, 9999) << "not 15000";
    EXPECT_EQ(Poker_NextRate(nRate, HAND_ROYAL_FLUSH), 9999);
    // No pair has rate 0 and is multiplied like the others, so even a run at the upper limit falls
    // to nothing.
    EXPECT_EQ(Poker_NextRate(nRate, HAND_NO_PAIR), 0) << "no pair loses everything";
    EXPECT_EQ(Poker_NextRate(Poker_NextRate(1, HAND_ONE_PAIR), HAND_ONE_PAIR), 4);
    const int kSounds[POKER_RANKS] = {262, 263, 263, 263, 264, 264, 264, 265, 265, 265};
    for (int r = 0; r < POKER_RANKS; ++r)
        EXPECT_EQ(PokerRankSound(r), kSounds[r]) << r;
}

// The argument of PokerChangeSteps is the number of cards held. Five held is a case of its own
// with three steps, while every smaller number follows one formula, which the loop rebuilds for 0
// to 4.
TEST(PokerRules, TimelinesOfTheDealTheChangeAndTheCollect)
{
    EXPECT_EQ(Of(PokerDealSteps()), (Steps{{100, 50}, {240, 50}, {380, 50}, {520, 50}, {660, 50}, {1380, 53},
                                           {1520, 53}, {1660, 53}, {1800, 53}, {1940, 53}, {2660, 56}, {2670, 99}}));
    EXPECT_EQ(Of(PokerCollectSteps()), (Steps{{100, 5}, {750, 99}}));
    EXPECT_EQ(Of(PokerChangeSteps(5)), (Steps{{100, 0}, {1100, 56}, {1110, 99}}));
    EXPECT_EQ(Of(PokerChangeSteps(3)), (Steps{{100, 5}, {950, 101}, {960, 50}, {1100, 50}, {1550, 0}, {1900, 53},
                                             {2050, 53}, {2650, 0}, {3150, 56}, {3160, 99}}));
    for (int h = 0; h < 5; ++h) {
        SCOPED_TRACE(h);
        const Steps s = Of(PokerChangeSteps(h));
        const int n = 5 - h;
        // Two steps at the start, n of code 50, a pause, n of code 53 and three at the end make 2n
        // + 6. This has to be an ASSERT, because the checks below index the list by that length.
        ASSERT_EQ(s.size(), static_cast<size_t>(2 * n + 6));
        EXPECT_EQ(s[0], (std::pair<int, int>{100, 5}));
        EXPECT_EQ(s[1], (std::pair<int, int>{950, 101}));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(s[2 + i], (std::pair<int, int>{960 + 140 * i, 50}));
        // With three held, n is 2 and the pause comes at 960 + 140 + 450 = 1550, as in the literal
        // list above. With none held it falls on 1520, the same time as the last code 50, so the
        // order within the list decides which runs first.
        const int nPause = 960 + 140 * (n - 1) + 150 * h;
        EXPECT_EQ(s[2 + n], (std::pair<int, int>{nPause, 0}));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(s[3 + n + i], (std::pair<int, int>{nPause + 350 + 150 * i, 53}));
        // For three held: 1550 + 350 + 150 + 600 = 2650. The two closing steps follow 500 and 510
        // ms later, at 3150 and 3160.
        const int nLast = nPause + 350 + 150 * (n - 1) + 600;
        EXPECT_EQ(s[3 + 2 * n], (std::pair<int, int>{nLast, 0}));
        EXPECT_EQ(s[4 + 2 * n], (std::pair<int, int>{nLast + 500, 56}));
        EXPECT_EQ(s[5 + 2 * n], (std::pair<int, int>{nLast + 510, 99}));
    }
}

TEST(PokerRules, TheTimelineRunsWhatIsDueAndStallsOnAnUnknownCode)
{
    SPokerSteps s;
    s.Add(100, 1);
    s.Add(200, 2);
    s.Add(300, 77);
    s.Add(400, PT_END);
    SPokerTimeline t;
    // Step times are relative to this start value, so the step at 100 becomes due after 1100 on
    // the clock.
    t.Start(s, 1000);
    std::vector<int> ran;
    auto act = [&](WORD w) {
        ran.push_back(w);
        return w != 77;
    };
    t.Run(1100, act);
    EXPECT_TRUE(ran.empty()) << "more ms than its time must have passed";
    t.Run(1250, act);
    EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "a slow pass runs every action due";
    // Code 77 makes the callback return false. Run then stops without moving on, so the next call
    // offers 77 again and the end step at 400 is never reached, however late it is.
    t.Run(5000, act);
    t.Run(6000, act);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 77, 77}));
    EXPECT_FALSE(t.IsDone());
    SPokerSteps e;
    e.Add(10, PT_END);
    t.Start(e, 0);
    t.Run(11, [](WORD) { return true; });
    EXPECT_TRUE(t.IsDone());
}

// Button 0 is CHANGE, 1 is ALLHOLD and 2 to 6 are the card slots 0 to 4. Up walks 0, 2, 3, 4, 5,
// 6, 1 and back to 0, and Down goes the other way. Left acts like Up and Right like Down.
TEST(PokerRules, ThePanelsCursorOrder)
{
    CPokerPanel p;
    p.Layout(nullptr);
    for (int i = 0; i < CPokerPanel::kButtons; ++i)
        p.m_Buttons[i].m_wFlags = BUTTON_POINTER_SENSITIVE | BUTTON_SELECTABLE;
    constexpr DWORD U = KEY_UP, D = KEY_DOWN, L = KEY_LEFT, R = KEY_RIGHT;
    struct Case {
        int from;
        DWORD keys;
        int to;
    } cases[] = {
        {0, U, 2},         {2, L, 3},     {6, U, 1},         {1, U | L, 0},     {0, U | R, 2},
        {0, U | L | R, 2}, {0, U | D | L, 2}, {0, D, 1},     {1, R, 6},         {2, D | L, 0},
        {2, D | R, 0},     {2, D | L | R, 0}, {2, U | D | R, 0}, {3, 0, 3},     {3, U | D, 3},
        {3, L | R, 3},     {3, U | D | L | R, 3}, {-1, U, 0}, {-1, D, 1},
    };
    // With several keys, opposite ones cancel first and a vertical key then wins over a horizontal
    // one. From 0, Up with Right goes to 2, as with Up alone. Up, Down and Left leave only Left,
    // which also gives 2. With no button under the cursor, -1, Up enters at 0 and Down at 1.
    for (const Case& c : cases) {
        p.m_nHover = c.from;
        p.MoveCursor(c.keys);
        EXPECT_EQ(p.m_nHover, c.to) << c.from << " keys " << c.keys;
    }
    // Disabled buttons are passed over; with all but one the cursor lands on it.
    p.SetDisabled(2, true);
    p.SetDisabled(3, true);
    p.m_nHover = 0;
    p.MoveCursor(U);
    EXPECT_EQ(p.m_nHover, 4);
    // Button 0 is now the only one left, so the search has to go once round the ring and stop
    // where it began instead of looking for ever.
    for (int i = 1; i < CPokerPanel::kButtons; ++i)
        p.SetDisabled(i, true);
    p.m_nHover = 0;
    p.MoveCursor(D);
    EXPECT_EQ(p.m_nHover, 0);
}

// The payout is stake times the final rate, and the stake is taken first. Two presses of Left
// raise the stake from 1 to 10, but a player with 3 medals stays at 3 and ends with 3 - 3 + 3 x 2
// = 6.
TEST_F(PokerTest, StakesRatesAndPayOuts)
{
    struct Case {
        const char* what;
        int medals;
        std::vector<DWORD> stakeKeys;
        std::vector<std::vector<int>> hands;
        int goOn;  // hands after the first that are played on
        std::vector<int> ranks, rates;
        int wantMedals;
        bool bSkipRolls;
    } cases[] = {
        {"10 on two pairs of one, then stop: rate 4, 40 paid", 100, {KEY_LEFT, KEY_LEFT}, {kOnePair, kOnePair}, 1,
         {1, 1}, {2, 4}, 100 - 10 + 40, false},
        {"a hand without a pair loses the stake", 100, {KEY_LEFT, KEY_LEFT}, {kOnePair, kNoPair}, 1, {1, 0}, {2, 0},
         90, false},
        {"flush, royal flush, two pairs: 5,000, then 9,999", 5, {}, {kFlush, kRoyal, kTwoPairs}, 2, {5, 9, 2},
         {10, 5000, 9999}, 5 - 1 + 9999, true},
        {"the stake is at most the medals held", 3, {KEY_LEFT, KEY_LEFT}, {kOnePair}, 0, {1}, {2}, 3 - 3 + 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases share one fixture, so the medals, the deck counter and the recorded lists all
        // start afresh. Otherwise the ranks of one case would be compared together with those of
        // the case before.
        SetMedals(c.medals);
        m_nDeck = 0;
        m_bStacked = false;
        m_States.clear();
        m_Ranks.clear();
        m_Rates.clear();
        StackEachDeal(c.hands);
        std::vector<SPlanStep> plan = {{MenuTakes, KEY_ENTER}};
        for (DWORD k : c.stakeKeys)
            plan.push_back({BetTakes, k});
        plan.push_back({BetTakes, KEY_ENTER});
        for (size_t h = 0; h < c.hands.size(); ++h) {
            HoldAll(plan);
            plan.push_back({Judged, KEY_ENTER});
            if (c.bSkipRolls)
                plan.push_back({Rolling, KEY_ENTER});
            // After a hand without a pair the game asks nothing, so no answer may be planned. A
            // leftover step would wait for a question that never comes.
            if (c.ranks[h] == 0)
                break;
            // goOn counts the wins that are played on: with 1, the first question gets Enter for
            // yes and the second gets Down and Enter for stop.
            const bool bOn = static_cast<int>(h) < c.goOn;
            if (!bOn)
                plan.push_back({AskedToGoOn, KEY_DOWN});
            plan.push_back({AskedToGoOn, KEY_ENTER});
            if (!bOn)
                break;
        }
        if (c.bSkipRolls)
            plan.push_back({[] { return InState(9) && g_Poker.StateMs() > 500; }, KEY_ENTER});
        // The shown medals run after the real number. Leaving only once both agree also proves
        // that the display catches up with the payout.
        plan.push_back({[] { return MenuTakes() && g_Poker.m_nShownMedals == Medals(); }, KEY_ESC});
        Plan(plan);
        try {
            Poker_Run();
        } catch (...) {
            // A plan that gets stuck leaves Poker_Run by an exception, with the game still active.
            // It is released here so that the remaining cases start from a closed game and are
            // still checked.
            ADD_FAILURE() << "stopped at step " << m_nPlanStep << " in state " << g_Poker.m_nState;
            Poker_Release();
            continue;
        }
        EXPECT_TRUE(PlanDone());
        EXPECT_EQ(m_Ranks, c.ranks);
        EXPECT_EQ(m_Rates, c.rates);
        EXPECT_EQ(Medals(), c.wantMedals);
        EXPECT_FALSE(Poker_IsActive());
    }
}

TEST_F(PokerTest, AHeldHandIsKeptAndTheChangeReplacesTheFreeCards)
{
    SetMedals(20);
    // Twos in slots 0 and 1 held; three new cards make a full house.
    const std::vector<int> deck = {CardId(2, 0), CardId(2, 1), CardId(5, 2), CardId(9, 3), CardId(13, 0),
                                   CardId(2, 2), CardId(7, 1), CardId(7, 3)};
    StackEachDeal({deck, kOnePair});
    std::vector<std::vector<int>> hands;
    std::vector<int> dealt;
    // The hand and the cards dealt, taken once the test holds.
    auto snapWhen = [&](bool (*pfnWhen)()) {
        // The two vectors are captured by reference and must outlive Poker_Run, which they do as
        // locals of the test. The function pointer is copied, because the parameter is gone by the
        // time the condition is called.
        return [&hands, &dealt, pfnWhen] {
            if (!pfnWhen())
                return false;
            std::vector<int> ids(5);
            g_Poker.HandIds(ids.data());
            hands.push_back(ids);
            dealt.push_back(g_Poker.m_Deck.m_wDealt);
            return true;
        };
    };
    bool bReleased = false;
    Plan({
        {MenuTakes, KEY_ENTER},
        {BetTakes, KEY_ENTER},
        {PanelTakes, KEY_UP},      // slot 0
        {PanelTakes, KEY_ENTER},
        {PanelTakes, KEY_ENTER},   // released again
        {[&] {
             // Evaluated again on each pass until the panel takes input. The value that remains is
             // the one from the pass on which the step went ahead, before its Enter holds the card
             // again.
             bReleased = g_Poker.m_Hand[0].nHeld == 0;
             return PanelTakes();
         },
         KEY_ENTER},               // and held
        {PanelTakes, KEY_UP},      // slot 1
        {PanelTakes, KEY_ENTER},
        {PanelTakes, KEY_DOWN},
        {PanelTakes, KEY_DOWN},    // CHANGE
        {snapWhen(PanelTakes), KEY_ENTER},
        {snapWhen(Judged), KEY_ENTER},
        {AskedToGoOn, KEY_ENTER},  // the next hand: ALLHOLD and CHANGE deal nothing
        {snapWhen(PanelTakes), KEY_DOWN},
        {PanelTakes, KEY_ENTER},
        {PanelTakes, KEY_UP},
        {PanelTakes, KEY_ENTER},
        {snapWhen(Judged), KEY_ENTER},
        {AskedToGoOn, KEY_DOWN},
        {AskedToGoOn, KEY_ENTER},
        {[] { return MenuTakes() && g_Poker.m_nShownMedals == Medals(); }, KEY_ESC},
    });
    Poker_Run();
    EXPECT_TRUE(PlanDone());
    EXPECT_TRUE(bReleased) << "a second press releases the hold";
    ASSERT_EQ(hands.size(), 4u);
    EXPECT_EQ(hands[0], std::vector<int>(deck.begin(), deck.begin() + 5));
    // Slots 0 and 1 keep their twos, and the free slots 2 to 4 take the sixth to eighth card in
    // order: 2, 7, 7. That makes a full house with 5 + 3 = 8 cards dealt.
    EXPECT_EQ(hands[1], (std::vector<int>{deck[0], deck[1], deck[5], deck[6], deck[7]}));
    EXPECT_EQ(dealt[1], 8);
    EXPECT_EQ(m_Ranks, (std::vector<int>{HAND_FULL_HOUSE, HAND_ONE_PAIR}));
    EXPECT_EQ(hands[3], hands[2]) << "all five held: nothing dealt";
    EXPECT_EQ(dealt[3], 5);
    // The stake of 1 is multiplied by 15 for the full house and by 2 for the pair, so 20 - 1 + 30
    // = 49.
    EXPECT_EQ(Medals(), 20 - 1 + 15 * 2);
    EXPECT_GE(Count(257), 4) << "each hold and release";
}

TEST_F(PokerTest, TheJudgeWaitsHalfASecondAndAPressPaysAtOnce)
{
    SetMedals(50);
    StackEachDeal({kRoyal});
    bool bEarlyPress = false, bStillJudged = false;
    int nPayingPasses = 0;
    // Runs at the end of each pass, after the states have been recorded. bStillJudged needs both
    // an early press and a later pass still in state 6, so it can't become true if that press
    // ended the judge.
    m_OnPokerPass = [&] {
        // Past the press's tick and still at the judge.
        if (bEarlyPress && InState(6) && g_Poker.StateMs() > 400)
            bStillJudged = true;
        if (InState(9))
            ++nPayingPasses;
    };
    Plan({
        {MenuTakes, KEY_ENTER},
        {BetTakes, KEY_LEFT},
        {BetTakes, KEY_LEFT},
        {BetTakes, KEY_ENTER},
        {PanelTakes, KEY_DOWN},
        {PanelTakes, KEY_ENTER},
        {PanelTakes, KEY_UP},
        {PanelTakes, KEY_ENTER},
        {[&] { return bEarlyPress = InState(6) && g_Poker.StateMs() < 100; }, KEY_ENTER},
        {Judged, KEY_ENTER},
        {Rolling, KEY_ENTER},
        {AskedToGoOn, KEY_DOWN},
        {AskedToGoOn, KEY_ENTER},
        {[] { return InState(9) && g_Poker.StateMs() > 500; }, KEY_ENTER},
        {[] { return MenuTakes() && g_Poker.m_nShownMedals == Medals(); }, KEY_ESC},
    });
    Poker_Run();
    EXPECT_TRUE(PlanDone());
    EXPECT_TRUE(bStillJudged) << "a press before 500 ms ended the judge";
    // 10 medals at rate 500 pay 5000 and end at 5040, so cutting the roll short must not cost any
    // of them.
    EXPECT_EQ(Medals(), 50 - 10 + 10 * 500);
    // 5,000 medals roll at a few a pass: the press paid them in the middle.
    EXPECT_LT(nPayingPasses, 40);
    EXPECT_GT(Count(545), 0);
    EXPECT_EQ(Count(265), 1);
}

TEST_F(PokerTest, WithoutMedalsTheDealerSaysSoAndThePagesLeadBackToTheMenu)
{
    SetMedals(0);
    // No hand is dealt in this test. The call with an empty list is needed because it installs the
    // hook that records the states.
    StackEachDeal({});
    std::vector<SPlanStep> plan = {{MenuTakes, KEY_ENTER},
                                   {[] { return MenuTakes() && Says("メダルがありません"); }, KEY_DOWN},
                                   {MenuTakes, KEY_ENTER}};
    // The rules, page by page, each once it waits for its key.
    for (int i = 0; i < POKER_RULES_PAGES; ++i)
        plan.push_back({[] { return InState(1) && (g_MessageWindow.GetState() & MSG_WAITING); }, KEY_ENTER});
    // The cursor is back on the first entry after the rules, so two presses of Down reach the
    // third one, which leads to state 2.
    plan.push_back({MenuTakes, KEY_DOWN});
    plan.push_back({MenuTakes, KEY_DOWN});
    plan.push_back({MenuTakes, KEY_ENTER});
    plan.push_back({[] { return InState(2) && (g_MessageWindow.GetState() & MSG_WAITING); }, KEY_ESC});
    plan.push_back({MenuTakes, KEY_ESC});
    Plan(plan);
    Poker_Run();
    EXPECT_TRUE(PlanDone());
    // The refused game adds no entry: the dealer answers without leaving the menu, and state 3,
    // the stake, is never entered.
    EXPECT_EQ(m_States, (std::vector<int>{0, 1, 0, 2, 0}));
    EXPECT_EQ(Medals(), 0);
    EXPECT_EQ(m_HookCalls, (std::vector<std::string>{"close windows", "status display"}));
    EXPECT_EQ(g_Poker.m_pSheets[POKER_SHEET_TABLE], nullptr);
}
