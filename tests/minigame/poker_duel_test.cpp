// The poker duel: the opponent's holds by his trial ranks and on real
// cards, his best five, the comparison without kickers, the stars, both
// panels' orders, his cheat on stacked decks with a scripted rand(), the
// timelines, and whole matches played with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "casino_fixture.h"
#include "core/input.h"
#include "minigame/casino/blackjack_table.h"
#include "minigame/casino/poker_duel.h"
#include "poker_duel_play.h"
#include "testkit/card_kit.h"

namespace {

using testkit::CardId;
using Steps = std::vector<std::pair<int, int>>;

// Flattens a step list into plain pairs of time in ms and action code, so that a whole timeline
// can be compared with a literal list in one EXPECT_EQ. Only the first nCount entries are read,
// because the array behind them may be larger than the list in use.
Steps Of(const SPokerSteps& s)
{
    Steps v;
    for (int i = 0; i < s.nCount; ++i)
        v.push_back({s.steps[i].wTime, s.steps[i].wCode});
    return v;
}

// The opponent's three cards and the shared three, face up at rest.
void SetTable(std::initializer_list<int> own, std::initializer_list<int> shared)
{
    // Fills the places from index 0 upwards and leaves the rest as they are. The caller may give
    // at most as many ids as each array has places, because the index isn't checked here.
    CPokerDuel& d = g_PokerDuel;
    int i = 0;
    for (int id : own)
        d.PlaceCard(d.m_Opponent[i++], id, 0);
    i = 0;
    for (int id : shared)
        d.PlaceCard(d.m_Shared[i++], id, 0);
}

// Fixture for tests that use the one global duel, g_PokerDuel. Rule tests call its methods
// directly after Reset(), while match tests hand stacked decks and key choosers to AutoPlay and
// then block in PokerDuel_Run until the match is over.
class PokerDuelTest : public CasinoTest {
protected:
    void SetUp() override
    {
        CasinoTest::SetUp();
        m_nPassUs = 30000;
    }
    void TearDown() override
    {
        // A test that stops halfway can leave the duel active. It is released before the base
        // class tears down, so that the next test doesn't start on a duel still in progress.
        if (PokerDuel_IsActive())
            PokerDuel_Release();
        CasinoTest::TearDown();
    }
    // Plays the match with the test's holds and answers.
    void AutoPlay(std::vector<std::vector<int>> decks, std::function<std::vector<DWORD>(int)> hold,
                  std::function<std::vector<DWORD>()> giveUp = {})
    {
        m_Play.decks = std::move(decks);
        m_Play.hold = std::move(hold);
        m_Play.giveUp = std::move(giveUp);
        // The hook holds this, so it is valid only while the fixture lives. On each pass m_Play is
        // told whether keys may be given now: not while earlier keys still wait in m_Script, nor
        // during a fade. The keys it returns are then queued in order.
        m_OnPass = [this] {
            for (DWORD k : m_Play.Pass(m_Script.empty() && !IsFading()))
                Press(k, 0);
        };
    }
    bool Said(const char* pszText) const { return m_Play.Said(pszText); }

    SPokerDuelPlay m_Play;
};

const std::vector<int> kPlayerRoyal = DuelRoyalRound();
// The opponent's four kings against the player's nothing.
const std::vector<int> kOpponentFour = DuelRound({CardId(2, 0), CardId(4, 1), CardId(6, 3)},
                                             {CardId(13, 0), CardId(13, 1), CardId(9, 2)},
                                             {CardId(13, 2), CardId(13, 3), CardId(8, 0)},
                                             {CardId(3, 3), CardId(10, 1), CardId(5, 0)});

// The hold panel's cursor starts on CHANGE. Down moves it to ALLHOLD, Enter holds the three cards,
// Up goes back to CHANGE and Enter confirms, so the player draws nothing and the stacked hand is
// judged as dealt.
constexpr DWORD kHoldAllAndChange[] = {KEY_DOWN, KEY_ENTER, KEY_UP, KEY_ENTER};

std::vector<DWORD> Keys(std::initializer_list<DWORD> a, std::initializer_list<DWORD> b = {})
{
    std::vector<DWORD> v(a);
    v.insert(v.end(), b.begin(), b.end());
    return v;
}

std::vector<DWORD> HoldAllAndChange() { return std::vector<DWORD>(std::begin(kHoldAllAndChange), std::end(kHoldAllAndChange)); }

}  // namespace

// R[i] is the hand rank of the five cards left when card i of six is taken out: 0 to 2 are his own
// cards c0 to c2, 3 to 5 the shared ones. In the mask, bit i set means that he keeps card i. A
// result of 0 changes all three and 7 changes none.
TEST(PokerDuelRules, HoldsByTheBestTrialAndWhereItIs)
{
    struct Case {
        const char* what;
        int R[6];
        int mask;
    } cases[] = {
        {"no pair: change all", {0, 0, 0, 0, 0, 0}, 0},
        {"a pair, none of his counts", {1, 1, 1, 0, 0, 0}, 0},
        {"a pair, c0 and c1 do not count", {1, 1, 0, 0, 0, 0}, 4},
        {"a pair, c0 and c2 do not count", {1, 0, 1, 0, 0, 0}, 2},
        {"a pair in c1 and c2", {1, 0, 0, 0, 0, 0}, 6},
        {"three, c1 and c2 do not count", {3, 3, 3, 1, 1, 1}, 0},
        {"a pair first without c1, c2 spare too", {0, 1, 1, 0, 0, 0}, 1},
        {"a pair first without c1", {0, 1, 0, 0, 0, 0}, 5},
        {"three first without c2", {1, 1, 3, 1, 1, 1}, 3},
        {"two pairs, c0 and c1 spare", {2, 2, 2, 1, 1, 1}, 4},
        {"two pairs, c0 and c2 spare", {2, 1, 2, 1, 1, 1}, 2},
        {"two pairs without c0 only", {2, 1, 1, 1, 1, 1}, 6},
        {"two pairs first without c1, c2 spare", {1, 2, 2, 1, 1, 1}, 1},
        {"two pairs first without c1", {1, 2, 1, 1, 1, 1}, 5},
        {"two pairs first without c2", {1, 1, 2, 1, 1, 1}, 3},
        {"straight without c0", {4, 1, 1, 0, 0, 0}, 6},
        {"flush without c1", {0, 5, 0, 0, 0, 0}, 5},
        {"full house without c2", {3, 3, 6, 3, 3, 3}, 3},
        {"best without a shared card", {0, 0, 0, 1, 0, 0}, 7},
        {"a full house without a shared card", {0, 0, 0, 0, 0, 6}, 7},
        {"four of a kind", {7, 1, 1, 1, 1, 1}, 7},
        {"straight flush", {1, 1, 8, 1, 1, 1}, 7},
    };
    // Two rows traced: {1,1,0,0,0,0} still has its pair without c0 or without c1, but loses it
    // without c2, so only c2 is kept and the mask is 4. {4,1,1,0,0,0} has its straight only
    // without c0, so c1 and c2 stay and the mask is 2 + 4 = 6.
    for (const Case& c : cases)
        EXPECT_EQ(PokerDuelHoldMask(c.R), c.mask) << c.what;
    // The highest rank, 3, stands at indices 1, 2 and 5. The answer must be 1, since the hold
    // decision and the choice of the best five both depend on which of several equal trials comes
    // first.
    const int ties[6] = {1, 3, 3, 2, 0, 3};
    EXPECT_EQ(PokerDuelBestTrial(ties), 1) << "ties keep the lower index";
}

// Runs the same decision on real cards. DecideHold must set nHeld on his three cards, collect the
// ranks he would like to draw and arm the cheat. Candidates are stored as rank minus one, so a
// nine is 8 and a king 12.
TEST_F(PokerDuelTest, HoldsAndTheBestFiveOnRealCards)
{
    CPokerDuel& d = g_PokerDuel;
    d.Reset();
    d.m_nCheatLevel = 8;
    struct Case {
        const char* what;
        std::initializer_list<int> own, shared;
        int mask;
        std::vector<int> candidates;
    } cases[] = {
        {"a straight with a spare king changes the king",
         {CardId(5, 0), CardId(6, 1), CardId(13, 2)}, {CardId(7, 0), CardId(8, 1), CardId(9, 3)}, 3, {4, 5, 6, 7, 8}},
        {"four nines change nothing",
         {CardId(9, 0), CardId(9, 1), CardId(2, 2)}, {CardId(9, 3), CardId(9, 2), CardId(5, 0)}, 7, {8, 1, 4}},
        {"no pair changes all", {CardId(2, 0), CardId(5, 1), CardId(9, 2)}, {CardId(11, 3), CardId(13, 0), CardId(7, 1)},
         0, {10, 12, 6}},
        {"a pair of his: the spare card goes", {CardId(4, 0), CardId(4, 1), CardId(12, 2)},
         {CardId(2, 3), CardId(7, 0), CardId(9, 1)}, 3, {3, 1, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, the armed cheat included. Without it the check after
        // DecideHold could pass on an old flag.
        d.ResetDeck();
        EXPECT_FALSE(d.m_bCheatArmed);
        SetTable(c.own, c.shared);
        d.DecideHold();
        int mask = 0;
        for (int i = 0; i < 3; ++i)
            mask |= d.m_Opponent[i].nHeld ? 1 << i : 0;
        EXPECT_EQ(mask, c.mask);
        // For the four nines all three own cards are held, so the list begins with 8 for the nine
        // and 1 for the two. The shared nines add nothing new and the shared five adds 4, giving
        // {8, 1, 4}. A card he changes, such as the king beside the straight, is not a candidate.
        EXPECT_EQ(std::vector<int>(d.m_nCandidate, d.m_nCandidate + d.m_nCandidates), c.candidates)
            << "his held ranks, then the shared ones, each once";
        EXPECT_TRUE(d.m_bCheatArmed);
    }
    // The last case left the cheat armed, so this also shows that DecideHold clears the flag at
    // level 0 and doesn't merely leave it alone.
    d.m_nCheatLevel = 0;
    d.DecideHold();
    EXPECT_FALSE(d.m_bCheatArmed) << "level 0 never cheats";

    // His best five of six: the first trial with the highest rank.
    const int six[6] = {CardId(1, 0), CardId(1, 1), CardId(3, 2), CardId(7, 3), CardId(9, 0), CardId(11, 1)};
    // For the final choice all six cards lie in m_Opponent, the shared ones after his own. Leaving
    // out either ace breaks the pair, while leaving out index 2, 3, 4 or 5 keeps it. The first of
    // these equal trials is index 2, so the three is dropped.
    for (int i = 0; i < 6; ++i)
        d.m_Opponent[i].c.m_nId = static_cast<SHORT>(six[i]);
    d.ChooseBestFive();
    std::vector<int> held;
    for (const SDuelCard& r : d.m_Opponent)
        held.push_back(r.nHeld);
    EXPECT_EQ(held, (std::vector<int>{1, 1, 0, 1, 1, 1})) << "the three is the first card he can spare";
    EXPECT_EQ(PokerDuel_EvaluateSelection(d.m_Opponent), HAND_ONE_PAIR);
    d.m_Opponent[2].nHeld = 1;
    EXPECT_EQ(PokerDuel_EvaluateSelection(d.m_Opponent), HAND_NO_PAIR) << "six held are no hand";
    // The cards still held are the two aces, the nine and the jack. The pair is there, but a
    // selection counts as a hand only with exactly five cards held, so the rank is no pair.
    d.m_Opponent[2].nHeld = d.m_Opponent[3].nHeld = 0;
    EXPECT_EQ(PokerDuel_EvaluateSelection(d.m_Opponent), HAND_NO_PAIR) << "nor are four";
    PokerDuel_Release();
}

// A round is decided by hand rank alone: equal ranks are a draw whatever the cards are. The stars
// then move by one, or by two with a raise, and stay within 0 and 7.
TEST(PokerDuelRules, ComparisonWithoutKickersAndStars)
{
    EXPECT_EQ(PokerDuel_CompareHands(2, 1), DUEL_PLAYER_WON);
    EXPECT_EQ(PokerDuel_CompareHands(1, 2), DUEL_OPPONENT_WON);
    EXPECT_EQ(PokerDuel_CompareHands(1, 1), DUEL_DRAWN) << "a pair of aces against a pair of twos";
    EXPECT_EQ(PokerDuel_CompareHands(0, 0), DUEL_DRAWN);
    struct Case {
        int stars;
        SHORT result;
        bool raise;
        int want;
    } cases[] = {
        {6, DUEL_PLAYER_WON, false, 7}, {5, DUEL_PLAYER_WON, true, 7},   {6, DUEL_PLAYER_WON, true, 7},
        {2, DUEL_OPPONENT_WON, true, 0}, {1, DUEL_OPPONENT_WON, false, 0}, {4, DUEL_DRAWN, true, 4},
        {3, DUEL_OPPONENT_WON, false, 2}, {3, DUEL_PLAYER_WON, true, 5},
    };
    // At the upper end 6 + 2 gives 7 and not 8. A loss with a raise at 2 stars reaches exactly 0,
    // and a draw leaves the 4 stars alone even when the round was raised.
    for (const Case& c : cases)
        EXPECT_EQ(PokerDuelStars(c.stars, c.result, c.raise), c.want) << c.stars << " " << c.result << " " << c.raise;
}

// Each panel's buttons form one ring, which Up and Left walk in one direction and Down and Right
// in the other. Both panels are driven through the common base CCardPanel, so the same walk works
// for each of them.
TEST(PokerDuelRules, BothPanelsCursorOrders)
{
    CPokerDuelPanel hold;
    hold.Layout(nullptr, nullptr);
    CPokerSelectPanel select;
    select.Layout(nullptr);
    for (CCardPanel* p : {static_cast<CCardPanel*>(&hold), static_cast<CCardPanel*>(&select)})
        for (int i = 0; i < p->m_nCount; ++i)
            p->m_Buttons[i].m_wFlags = BUTTON_POINTER_SENSITIVE | BUTTON_SELECTABLE;
    // Puts the cursor on a start button, moves it n times with the same keys and records where it
    // stands after each move. With n equal to the number of buttons the list must end on the start
    // button, which proves that the ring closes.
    auto walk = [](CCardPanel& p, int from, DWORD keys, int n) {
        std::vector<int> v;
        p.m_nHover = from;
        for (int i = 0; i < n; ++i) {
            p.MoveCursor(keys);
            v.push_back(p.m_nHover);
        }
        return v;
    };
    EXPECT_EQ(walk(hold, PD_CHANGE, KEY_UP, 7), (std::vector<int>{4, 5, 6, PD_FOLD, PD_RAISE, PD_ALLHOLD, PD_CHANGE}));
    EXPECT_EQ(walk(hold, PD_CHANGE, KEY_RIGHT, 7), (std::vector<int>{PD_ALLHOLD, PD_RAISE, PD_FOLD, 6, 5, 4, PD_CHANGE}));
    // Up and Down together cancel each other, so the cursor stays where it is. The select panel is
    // checked below in the same way with Left and Right.
    EXPECT_EQ(walk(hold, 5, KEY_UP | KEY_DOWN, 1), (std::vector<int>{5}));
    EXPECT_EQ(walk(select, 0, KEY_LEFT, 6), (std::vector<int>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(walk(select, 0, KEY_DOWN, 6), (std::vector<int>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(walk(select, 2, KEY_LEFT | KEY_RIGHT, 1), (std::vector<int>{2}));
    // Fewer than two stars: RAISE passed over; a spent FOLD too.
    hold.SetDisabled(PD_RAISE, true);
    // Up from FOLD would normally reach RAISE. As RAISE is disabled, the same press goes on to
    // ALLHOLD, so the player never has to press twice to get past a closed button.
    EXPECT_EQ(walk(hold, PD_FOLD, KEY_UP, 1), (std::vector<int>{PD_ALLHOLD}));
    hold.SetDisabled(PD_FOLD, true);
    // RAISE is still disabled from the step before, so one press has to pass over two buttons in a
    // row. The next check makes the same jump in the other direction.
    EXPECT_EQ(walk(hold, 6, KEY_LEFT, 1), (std::vector<int>{PD_ALLHOLD}));
    EXPECT_EQ(walk(hold, PD_ALLHOLD, KEY_DOWN, 1), (std::vector<int>{6}));
}

// Each pair is a time in ms from the start of the timeline and an action code, and the whole list
// is compared, so a shifted time or two swapped actions fail. Times never decrease, and each list
// closes with code 99.
TEST(PokerDuelRules, TimelinesAgainstTheExamples)
{
    EXPECT_EQ(Of(DuelDealSteps()),
              (Steps{{100, 50}, {240, 57}, {380, 50}, {520, 57}, {660, 50}, {800, 57}, {1700, 101}, {1701, 58},
                     {2601, 60}, {2741, 60}, {2881, 60}, {3781, 101}, {3782, 53}, {3922, 53}, {4062, 53}, {4782, 56},
                     {4783, 99}}));
    // The argument is the number of cards held. With all three held nothing is thrown away or
    // drawn, so the list shrinks to three steps.
    EXPECT_EQ(Of(DuelPlayerChangeSteps(3)), (Steps{{100, 0}, {600, 56}, {610, 99}}));
    // With no card held, each of the three groups of card actions has 3 - 0 = 3 entries: 240 to
    // 520, 1430 to 1710 and 2460 to 2760. The first two groups are spaced by 140 ms and the last
    // by 150.
    EXPECT_EQ(Of(DuelPlayerChangeSteps(0)),
              (Steps{{100, 62}, {240, 53}, {380, 53}, {520, 53}, {1020, 3}, {1420, 101}, {1430, 50}, {1570, 50},
                     {1710, 50}, {2110, 0}, {2460, 53}, {2610, 53}, {2760, 53}, {3360, 0}, {3370, 56}, {3380, 99}}));
    // The wait after the last code 50 is 400 ms plus 150 for each held card: here 1150 + 400 + 300
    // = 1850. With one card held it is 1430 + 550 = 1980, and with none 1710 + 400 = 2110.
    EXPECT_EQ(Of(DuelPlayerChangeSteps(2)),
              (Steps{{100, 62}, {240, 53}, {740, 3}, {1140, 101}, {1150, 50}, {1850, 0}, {2200, 53}, {2800, 0},
                     {2810, 56}, {2820, 99}}));
    EXPECT_EQ(Of(DuelPlayerChangeSteps(1)),
              (Steps{{100, 62}, {240, 53}, {380, 53}, {880, 3}, {1280, 101}, {1290, 50}, {1430, 50}, {1980, 0},
                     {2330, 53}, {2480, 53}, {3080, 0}, {3090, 56}, {3100, 99}}));
    EXPECT_EQ(Of(DuelOpponentChangeSteps(3)), (Steps{{100, 0}, {1100, 56}, {1110, 66}, {1120, 61}, {1720, 56}, {1730, 99}}));
    EXPECT_EQ(Of(DuelOpponentChangeSteps(0)),
              (Steps{{10, 62}, {600, 4}, {1240, 101}, {1250, 57}, {1390, 57}, {1530, 57}, {1930, 0}, {2430, 56},
                     {2440, 66}, {2450, 61}, {3050, 56}, {3060, 99}}));
    // The opponent's change follows the same rule for its wait: 1390 + 400 + 150 = 1940 with one
    // card held. The times after it all shift along with it.
    EXPECT_EQ(Of(DuelOpponentChangeSteps(1)),
              (Steps{{10, 62}, {600, 4}, {1240, 101}, {1250, 57}, {1390, 57}, {1940, 0}, {2440, 56}, {2450, 66},
                     {2460, 61}, {3060, 56}, {3070, 99}}));
    EXPECT_EQ(Of(DuelOpponentChangeSteps(2)),
              (Steps{{10, 62}, {600, 4}, {1240, 101}, {1250, 57}, {1950, 0}, {2450, 56}, {2460, 66}, {2470, 61},
                     {3070, 56}, {3080, 99}}));
    EXPECT_EQ(Of(DuelRevealSteps()),
              (Steps{{100, 62}, {101, 64}, {151, 64}, {201, 64}, {251, 64}, {301, 64}, {351, 64}, {1151, 54},
                     {1152, 62}, {1153, 65}, {1203, 65}, {1253, 65}, {1303, 65}, {1353, 65}, {2153, 99}}));
    EXPECT_EQ(Of(DuelCollectSteps()), (Steps{{100, 5}, {1100, 99}}));
}

// His deal with the cheat: rand() picks the wanted rank among the
// candidates, then whether the card at the top is exchanged for the last
// card of that rank still in the deck.
TEST_F(PokerDuelTest, TheCheatOnStackedDecks)
{
    // Sets the candidates and the flag by hand instead of through DecideHold, so each row tests
    // Deal alone. Candidates are rank minus one here too: 4 asks for a five, 6 for a seven, 10 for
    // a jack and 12 for a king.
    CPokerDuel& d = g_PokerDuel;
    d.Reset();
    struct Case {
        const char* what;
        SHORT level;
        std::vector<int> candidates;
        std::vector<int> rands;
        int wantId;        // the card he gets
        bool armedAfter;
        int randCalls;
    } cases[] = {
        {"level 8: 7 of 10 takes the five", 8, {4}, {0, 7}, CardId(5, 3), false, 2},
        {"level 8: 8 of 10 does not", 8, {4}, {0, 8}, CardId(13, 1), true, 2},
        {"level 8, a jack: 8 of 10 still does", 8, {10}, {0, 8}, CardId(11, 3), false, 2},
        {"level 8, a jack: 9 of 10 does not", 8, {10}, {0, 9}, CardId(13, 1), true, 2},
        {"level 4: 3 of 10", 4, {4}, {0, 3}, CardId(5, 3), false, 2},
        {"level 4: 4 of 10 does not", 4, {4}, {0, 4}, CardId(13, 1), true, 2},
        {"level 4, a jack: 4 of 10", 4, {10}, {0, 4}, CardId(11, 3), false, 2},
        {"level 0 deals straight", 0, {4}, {0, 0}, CardId(13, 1), true, 0},
        {"the second candidate by rand()", 8, {4, 10}, {3, 0}, CardId(11, 3), false, 2},
        {"a rank no longer in the deck", 8, {6}, {0, 0}, CardId(13, 1), true, 1},
        {"the wanted card is the top one", 8, {12}, {0, 0}, CardId(13, 1), true, 1},
    };
    // The top card, then the rest in id order with a five and a jack of
    // clubs last; every other five, jack, king and seven dealt before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.ResetDeck();
        // Puts the king of suit 1 on top, the card he gets whenever no exchange takes place.
        testkit::StackDeck(d.m_Deck, {CardId(13, 1)});
        // Cards are taken out by clearing their present flag and not by moving them, so deck
        // positions stay valid. One five and one jack remain, both of suit 3, no seven at all, and
        // no king but the top one. Thus each row has exactly one possible outcome.
        for (SDeckCard& k : d.m_Deck.m_Cards) {
            const int r = CardRank(k.m_nId);
            if ((r == 5 || r == 11) && CardSuit(k.m_nId) != 3)
                k.m_nPresent = 0;
            if (r == 7 || (r == 13 && k.m_nId != CardId(13, 1)))
                k.m_nPresent = 0;
        }
        d.m_nCheatLevel = c.level;
        d.m_nCandidates = static_cast<int>(c.candidates.size());
        for (size_t i = 0; i < c.candidates.size(); ++i)
            d.m_nCandidate[i] = static_cast<SHORT>(c.candidates[i]);
        d.m_bCheatArmed = true;
        // The first value picks the candidate: with two candidates, 3 modulo 2 is 1, the second
        // one. The next value must be below the level for the exchange to happen, so at level 8 a
        // 7 succeeds and an 8 fails. For a jack the limit is one higher.
        testkit::ScriptedRand rand(c.rands);
        d.Deal(DUEL_OPPONENT);
        EXPECT_EQ(d.m_Opponent[0].c.m_nId, c.wantId);
        // An exchange changes which card lies at the top but not the dealing position: he still
        // takes position 0 and the deck counts one card dealt, just as in an honest deal.
        EXPECT_EQ(d.m_Opponent[0].nDeckPos, 0);
        EXPECT_EQ(d.m_Deck.m_wDealt, 1);
        EXPECT_EQ(d.m_bCheatArmed, c.armedAfter);
        // The number of calls shows how far the cheat got: 0 at level 0, 1 when the wanted rank is
        // missing or already on top, and 2 when the chance was really drawn. Only an exchange that
        // was carried out disarms it.
        EXPECT_EQ(rand.Calls(), c.randCalls);
        // One exchange a change at most: the next deal takes the deck as it is.
        if (!c.armedAfter) {
            // Read after the first deal, because the exchange may have moved cards. The second
            // deal must hand out exactly this card and leave the rand() count unchanged.
            const int nNext = d.m_Deck.m_Cards[1].m_nId;
            d.Deal(DUEL_OPPONENT);
            EXPECT_EQ(d.m_Opponent[1].c.m_nId, nNext);
            EXPECT_EQ(rand.Calls(), c.randCalls);
        }
    }
    d.ResetDeck();
    EXPECT_FALSE(d.m_bCheatArmed) << "a new round disarms";
    EXPECT_EQ(d.m_nCandidates, 0);
    PokerDuel_Release();
}

TEST_F(PokerDuelTest, DiscardsAreSeenThroughTheRestoreList)
{
    CPokerDuel& d = g_PokerDuel;
    d.Reset();
    d.ResetDeck();
    // The only five in the deck went to the player and was thrown away.
    testkit::StackDeck(d.m_Deck, {CardId(5, 0), CardId(13, 1), CardId(12, 1)});
    for (SDeckCard& k : d.m_Deck.m_Cards)
        if (CardRank(k.m_nId) == 5 && k.m_nId != CardId(5, 0))
            k.m_nPresent = 0;
    d.Deal(DUEL_PLAYER);
    EXPECT_EQ(d.m_Player[0].c.m_nId, CardId(5, 0));
    // The start time lies 10 seconds back, so one UpdateCard finds the movement finished. The card
    // then leaves the table and its deck position, 0, goes on the restore list. m_nRestoreLast is
    // the index of the last entry, so 0 means one entry and -1 means none.
    d.m_Player[0].c.Start(DUEL_CARD_COLLECTED, MiniGameNow() - 10000);
    d.UpdateCard(d.m_Player[0]);
    EXPECT_EQ(d.m_Player[0].c.m_nPresent, 0);
    EXPECT_EQ(d.m_nRestoreLast, 0);
    EXPECT_EQ(d.m_nRestore[0], 0);
    d.m_nCheatLevel = 8;
    d.m_nCandidates = 1;
    d.m_nCandidate[0] = 4;
    d.m_bCheatArmed = true;
    {
        testkit::ScriptedRand rand({0, 0});
        d.Deal(DUEL_OPPONENT);
        EXPECT_EQ(d.m_Opponent[0].c.m_nId, CardId(13, 1)) << "the discard is not in the deck yet";
    }
    // Marks the listed positions as present again and empties the list. The cheat is still armed,
    // because the deal before found no five and exchanged nothing.
    d.RestoreDiscards();
    EXPECT_EQ(d.m_nRestoreLast, -1);
    EXPECT_TRUE(d.m_Deck.m_Cards[0].m_nPresent);
    {
        testkit::ScriptedRand rand({0, 0});
        d.Deal(DUEL_OPPONENT);
        // The five lies at position 0, behind the point up to which the deck has been dealt. The
        // search must therefore cover the whole deck and not just the cards still to come.
        EXPECT_EQ(d.m_Opponent[1].c.m_nId, CardId(5, 0)) << "he finds the player's discard";
    }
    // The list keeps 52 positions; more are dropped.
    for (int i = 0; i < 60; ++i)
        d.AppendRestore(i % CARD_COUNT);
    // The modulo keeps each position within the deck, so only the length is under test: after 60
    // appends the last index is 51 and the surplus 8 have not been written past the end.
    EXPECT_EQ(d.m_nRestoreLast, DUEL_RESTORE_MAX - 1);
    d.AppendRestore(-1);
    d.RestoreDiscards();
    EXPECT_EQ(d.m_nRestoreLast, -1);
    // A spent deck is shuffled before the next deal reads it.
    d.m_Deck.m_wDealt = CARD_COUNT;
    d.m_bCheatArmed = true;
    {
        testkit::ScriptedRand rand({0, 0});
        d.Deal(DUEL_OPPONENT);
    }
    // The count starts again with the shuffle and this deal adds one. A deal that read on at
    // position 52 would go past the last card.
    EXPECT_EQ(d.m_Deck.m_wDealt, 1);
    PokerDuel_Release();
}

TEST_F(PokerDuelTest, RaisedTwiceTwoRoyalRoundsWinTheMatch)
{
    // RAISE (Down, Down), then ALLHOLD and CHANGE.
    AutoPlay({kPlayerRoyal, kPlayerRoyal}, [](int) { return Keys({KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER}); });
    // The match starts with 3 stars. Two raised wins give 3 + 2 = 5 and 5 + 2 = 7, which ends it,
    // so the recorded stars, one value for each round's start, are only 3 and 5.
    const bool bWon = PokerDuel_Run(2);
    EXPECT_TRUE(bWon);
    EXPECT_EQ(PokerDuel_GetResult(), 1);
    EXPECT_EQ(m_Play.stars, (std::vector<int>{3, 5}));
    EXPECT_FALSE(g_PokerDuel.m_bRaise) << "each judged round switches RAISE off";
    EXPECT_TRUE(Said("星２個の勝負か")) << "the RAISE talk, once a round";
    EXPECT_TRUE(Said("ロイヤルフラッシュ"));
    EXPECT_TRUE(Said("一度も勝たせてくれねえ")) << "no round lost";
    EXPECT_EQ(Count(265), 2);
    // The argument of PokerDuel_Run sets how hard he cheats: 2 gives level 0, 1 gives level 4 and
    // 0 gives level 8, as the matches below check.
    EXPECT_EQ(g_PokerDuel.m_nCheatLevel, 0);
    EXPECT_EQ(m_HookCalls, (std::vector<std::string>{"close windows", "status display"}));
}

TEST_F(PokerDuelTest, LostRoundsWithARaiseAndWithoutEndTheMatchLost)
{
    std::vector<bool> raiseOpen;
    // Notes at each key of the hold phase whether RAISE can be chosen. The first entry belongs to
    // the round with 3 stars and the last to the round with 1, so front and back are enough to
    // compare the two.
    m_Play.onHoldKey = [&](DWORD) { raiseOpen.push_back(g_PokerDuel.m_Panel.IsChoosable(PD_RAISE)); };
    AutoPlay({kOpponentFour, kOpponentFour}, [](int nRound) {
        return nRound == 0 ? Keys({KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER})
                           : Keys({KEY_DOWN, KEY_ENTER, KEY_UP, KEY_ENTER});
    });
    EXPECT_FALSE(PokerDuel_Run(1));
    // The raised loss costs two stars, 3 to 1, and the plain loss the last one. The match ends at
    // 0, and that value is not in the list because no further round starts.
    EXPECT_EQ(m_Play.stars, (std::vector<int>{3, 1}));
    EXPECT_EQ(g_PokerDuel.m_nStars, 0);
    ASSERT_FALSE(raiseOpen.empty());
    EXPECT_TRUE(raiseOpen.front());
    EXPECT_FALSE(raiseOpen.back()) << "one star: no RAISE";
    EXPECT_TRUE(Said("すまねえな"));
    EXPECT_TRUE(Said("出直してくる"));
    EXPECT_EQ(Count(262), 2);
    EXPECT_EQ(g_PokerDuel.m_nCheatLevel, 4);
}

TEST_F(PokerDuelTest, AFoldKeepsTheStarsAndTheNextRoundCannotFold)
{
    bool bFoldOpen = true;
    m_Play.onHoldKey = [&](DWORD) {
        // Turns false as soon as FOLD is found closed and stays false. As it starts as true, the
        // check at the end also fails if no key of that round was seen at all.
        if (m_Play.nRound == 2)
            bFoldOpen = bFoldOpen && g_PokerDuel.m_Panel.IsChoosable(PD_FOLD);
    };
    int nGiveUps = 0;
    AutoPlay({kPlayerRoyal, kPlayerRoyal, kPlayerRoyal},
             [](int nRound) {
                 // FOLD (Down three times); then hold all and change; then give up.
                 if (nRound == 0)
                     return Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});
                 return nRound == 1 ? HoldAllAndChange() : Keys({KEY_ESC});
             },
             [&] {
                 ++nGiveUps;
                 return Keys({KEY_ENTER});
             });
    EXPECT_TRUE(PokerDuel_Run(2) == false);
    // The second round starts with the same 3 stars, and its win without a raise makes 4 for the
    // third. That round is given up before it is judged, so it adds no result.
    EXPECT_EQ(m_Play.stars, (std::vector<int>{3, 3, 4})) << "the fold changed nothing";
    EXPECT_EQ(nGiveUps, 1);
    EXPECT_FALSE(bFoldOpen) << "no second fold";
    EXPECT_TRUE(Said("配り直す"));
}

TEST_F(PokerDuelTest, GivingUpAsksAndOnlyYesEndsTheMatch)
{
    std::vector<std::vector<DWORD>> answers = {{KEY_DOWN, KEY_ENTER}, {KEY_DOWN, KEY_ENTER}, {KEY_ENTER}};
    size_t nAnswer = 0;
    std::vector<int> returnedTo;
    AutoPlay({kPlayerRoyal}, [](int) { return Keys({KEY_ESC, KEY_ESC, KEY_ESC}); },
             [&] {
                 returnedTo.push_back(g_PokerDuel.m_nReturnState);
                 // Down and Enter answer no, and Enter alone answers yes. If more questions come
                 // than there are answers, yes is given so that the match still ends, and the
                 // longer returnedTo list then fails the test.
                 return nAnswer < answers.size() ? answers[nAnswer++] : std::vector<DWORD>{KEY_ENTER};
             });
    {
        // The three values select the wording of the three questions in turn, so each of the three
        // texts appears once. The script must stay in scope until the match is over.
        testkit::ScriptedRand rand({0, 1, 2});
        EXPECT_FALSE(PokerDuel_Run(0));
    }
    EXPECT_EQ(nAnswer, 3u);
    // Each question has to remember the hold phase as the state to return to. After a no the
    // player goes on with the same hand, which is why the second and third Escape ask again.
    EXPECT_EQ(returnedTo, (std::vector<int>{PD_STATE_HOLD, PD_STATE_HOLD, PD_STATE_HOLD}));
    EXPECT_TRUE(Said("勝負を降りるだと")) << "rand() 0";
    EXPECT_TRUE(Said("逃げるのか")) << "rand() 1";
    EXPECT_TRUE(Said("いい度胸")) << "rand() 2";
    EXPECT_TRUE(Said("冗談きつい")) << "the first no: the long answer";
    EXPECT_TRUE(Said("揺さぶり")) << "the second: the short one";
    EXPECT_TRUE(Said("つまんねえ"));
    EXPECT_EQ(Count(2), 3);
    EXPECT_EQ(g_PokerDuel.m_nCheatLevel, 8);
}
