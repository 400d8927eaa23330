// The blackjack: hand values, judge codes and pay-outs as tables of stacked
// hands; the dealer's rule and the buttons of the player's choice; whole
// rounds played with scripted keys on a stacked deck.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "casino_fixture.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "minigame/casino/blackjack.h"
#include "testkit/card_kit.h"

namespace {

using testkit::CardId;

// Lays the cards straight into one side's hand, past the deck and the deal, with the game's own
// card sheet. With bHoleDown the first id lies face down.
void SetHand(int nSide, std::initializer_list<int> ids, bool bHoleDown = false)
{
    testkit::SetHand(g_Blackjack.m_Hands[nSide], nSide, ids, bHoleDown, &g_Blackjack.m_pSheets[TABLE_SHEET_CARDS]);
}

// Looks for the text anywhere in the message window's current page. The page is kept as bytes, so
// the search ends at its first zero byte.
bool Says(const char* pszText)
{
    return std::strstr(reinterpret_cast<const char*>(g_MessageWindow.m_Text.m_byPage), pszText) != nullptr;
}

class BlackjackTest : public CasinoTest {
protected:
    void SetUp() override
    {
        CasinoTest::SetUp();
        // Each read of the held word moves the clock on 30 ms here, not the fixture's 10 ms. Press
        // holds a key for four reads and releases it for four, so each half lasts 120 ms.
        m_nPassUs = 30000;
    }
    void TearDown() override
    {
        // A round driven by Blackjack_Run has already released the table when it returns; this
        // catches a test that ended with the table still up. It comes before the base class
        // flushes the texture cache and takes the load buffers away.
        if (Blackjack_IsActive())
            Blackjack_Release();
        CasinoTest::TearDown();
    }
    // The deck stacked at the start of every round.
    void StackEachRound(std::vector<std::vector<int>> rounds)
    {
        m_Rounds = std::move(rounds);
        m_nRound = 0;
        // Plan runs this hook on each pass before it tests its step, and does not clear it, so the
        // stacking can be set up before the plan.
        m_OnEachPass = [this] {
            CBlackjack& b = g_Blackjack;
            // The menu state lasts many passes, so m_bStacked keeps one visit to it from using up
            // more than one deck. Once the list is used up the deck is left as the game made it.
            if (b.m_nState == 0 && b.m_Deck.m_wDealt == 0 && m_nRound < m_Rounds.size() && !m_bStacked) {
                testkit::StackDeck(b.m_Deck, m_Rounds[m_nRound++]);
                m_bStacked = true;
            }
            // Leaving the menu arms the stacking again for the next visit.
            if (b.m_nState != 0)
                m_bStacked = false;
            // m_nRound was already counted up when the deck was stacked, so the first round is
            // recorded as 1. State 9 is left out because the pay-out changes the held medals after
            // the result.
            if (b.m_nState >= 3 && b.m_nState <= 8 && b.m_nBet > 0)
                m_HeldPlusBet.push_back({static_cast<int>(m_nRound), Medals() + b.m_nBet});
            // Only changes are kept, as seen at a read of the keys. A state entered and left
            // between two reads does not appear.
            if (m_States.empty() || m_States.back() != b.m_nState)
                m_States.push_back(b.m_nState);
        };
    }
    static bool InState(int n) { return g_Blackjack.m_nState == n; }
    static bool MenuTakes() { return InState(0) && Takes(g_Blackjack.m_Menu); }
    static bool BetTakes() { return InState(3) && Takes(g_Blackjack.m_BetWindow); }
    // The panel is tested by its own active flag and not through Takes, which looks at a window's
    // open and glide bits.
    static bool PanelTakes() { return InState(4) && (g_Blackjack.m_Panel.m_wFlags & PANEL_ACTIVE); }
    // The wait of more than 300 ms in state 8 lets the result stand before the key that ends it is
    // pressed.
    static bool ResultShown() { return InState(8) && g_Blackjack.StateMs() > 300; }
    // m_bRoundPlayed tells the menu after a round from the one at the start, which MenuTakes alone
    // would also accept.
    static bool BackAtMenu() { return MenuTakes() && g_Blackjack.m_bRoundPlayed; }

    std::vector<std::vector<int>> m_Rounds;
    size_t m_nRound = 0;
    bool m_bStacked = false;
    struct SHeld {
        int nRound, nMedals;
    };
    std::vector<SHeld> m_HeldPlusBet;
    std::vector<int> m_States;
};

} // namespace

TEST_F(BlackjackTest, HandValues)
{
    // One ace counts 11 while the total stays within 21, and further aces count 1: four aces and a
    // 7 make 11+1+1+1+7 = 21, while ace, 6 and 10 fall back to 1+6+10 = 17. Pictures count 10.
    struct Case {
        std::initializer_list<int> ids;
        bool bHoleDown;
        int state;
        int want;
    } cases[] = {
        {{CardId(1), CardId(13)}, false, 5, 21},
        {{CardId(1), CardId(1, 1), CardId(9)}, false, 5, 21},
        {{CardId(1), CardId(1, 1), CardId(1, 2), CardId(1, 3), CardId(7)}, false, 5, 21},
        {{CardId(1), CardId(6)}, false, 5, 17},
        {{CardId(1), CardId(6), CardId(10)}, false, 5, 17},
        {{CardId(10), CardId(6), CardId(9)}, false, 5, 25},
        {{CardId(12), CardId(11)}, false, 4, 20},
        {{CardId(13), CardId(5)}, true, 5, 5},  // the face-down card counts nothing
        {{CardId(10), CardId(9)}, false, 0, 0},  // nothing shown in the menu
        {{CardId(10), CardId(9)}, false, 9, 0},  // nor while collecting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        SetHand(SIDE_PLAYER, c.ids, c.bHoleDown);
        // The value depends on the state as well as the cards: states 0 and 9 give 0 for the same
        // 10 and 9.
        g_Blackjack.m_nState = static_cast<SHORT>(c.state);
        EXPECT_EQ(Blackjack_GetHandValue(SIDE_PLAYER), c.want);
    }
}

TEST_F(BlackjackTest, JudgeCodesOfStackedHands)
{
    const int AS = CardId(1, 0), JS = CardId(11, 0), AD = CardId(1, 1), JD = CardId(11, 1);
    // Special hands go before totals: six cards worth 15 beat the dealer's 20, and 7.7.7 beats an
    // equal 21. The player's bust is judged before the dealer's, so 24 against 24 is BJ_BUST and
    // not a draw. The reversed pairs show that the order of the cards in a hand does not matter.
    struct Case {
        const char* what;
        std::initializer_list<int> player, dealer;
        SHORT want;
    } cases[] = {
        {"spade pair whatever the dealer", {AS, JS}, {AD, JD}, BJ_PURE_BLACKJACK},
        {"diamond pair against the spade pair", {AD, JD}, {JS, AS}, BJ_LOSE},
        {"diamond pair", {JD, AD}, {CardId(10), CardId(9)}, BJ_QUEEN_JACK},
        {"blackjack against blackjack", {CardId(1, 2), CardId(13, 2)}, {CardId(1, 3), CardId(10, 3)}, BJ_DRAW},
        {"blackjack", {CardId(1, 2), CardId(13, 2)}, {CardId(10), CardId(9)}, BJ_BLACKJACK},
        {"blackjack against a special pair", {CardId(1, 2), CardId(13, 2)}, {AD, JD}, BJ_LOSE},
        {"7.7.7 against 21", {CardId(7), CardId(7, 1), CardId(7, 2)}, {CardId(10), CardId(5), CardId(6)},
         BJ_THREE_SEVENS},
        {"7 and 7 is no 7.7.7", {CardId(7), CardId(7, 1)}, {CardId(10), CardId(7, 2)}, BJ_LOSE},
        {"six cards", {CardId(2), CardId(2, 1), CardId(3), CardId(3, 1), CardId(4), AS}, {CardId(10), CardId(10, 1)},
         BJ_SIX_CARDS},
        {"seven cards", {AS, AD, CardId(2), CardId(2, 1), CardId(3), CardId(3, 1), CardId(4)}, {CardId(10), JD},
         BJ_SEVEN_CARDS},
        {"dealer over 21", {CardId(10), CardId(2)}, {CardId(10, 1), CardId(6), CardId(8)}, BJ_WIN},
        {"bust first", {CardId(10), CardId(5), CardId(9)}, {CardId(10, 1), CardId(6), CardId(8)}, BJ_BUST},
        {"dealer blackjack", {CardId(10), CardId(10, 1)}, {CardId(1, 2), CardId(12)}, BJ_LOSE},
        {"equal", {CardId(10), CardId(8)}, {CardId(9), CardId(9, 1)}, BJ_DRAW},
        {"higher", {CardId(10), CardId(9)}, {CardId(9), CardId(9, 1)}, BJ_WIN},
        {"lower", {CardId(10), CardId(7)}, {CardId(9), CardId(10, 1)}, BJ_LOSE},
    };
    // State 7 is the one a round passes through just before the result. In states 0 and 9 the
    // hands would count as 0.
    g_Blackjack.m_nState = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetHand(SIDE_PLAYER, c.player);
        SetHand(SIDE_DEALER, c.dealer);
        EXPECT_EQ(Blackjack_JudgeHands(), c.want);
    }
}

TEST_F(BlackjackTest, PayoutsOfTheJudgeCodes)
{
    // The pay-out is the net change, with the stake already taken off: seven cards at a bet of 10
    // give 250 * 10 - 10 = 2490. At 5000 the same sum is 1245000 and is cut to 999999. Surrender
    // gives back half rounded down, so a bet of 7 returns 3 and loses 4.
    struct Case {
        SHORT judge;
        int bet, want;
    } cases[] = {
        {BJ_WIN, 10, 10},           {BJ_BLACKJACK, 10, 20},     {BJ_QUEEN_JACK, 10, 90},
        {BJ_PURE_BLACKJACK, 10, 490}, {BJ_THREE_SEVENS, 10, 990}, {BJ_SIX_CARDS, 10, 1190},
        {BJ_SEVEN_CARDS, 10, 2490}, {BJ_LOSE, 10, -10},         {BJ_DRAW, 10, 0},
        {BJ_BUST, 10, -10},         {BJ_SURRENDER, 7, -4},      {BJ_SURRENDER, 10, -5},
        {BJ_SEVEN_CARDS, 5000, 999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.judge);
        // The pay-out follows from the judge code and the bet alone, so no hands are laid.
        g_Blackjack.m_nJudge = c.judge;
        EXPECT_EQ(Blackjack_GetPayout(c.bet), c.want);
    }
}

TEST_F(BlackjackTest, TheDealerDrawsToSixteenAndStandsOnSoftSeventeen)
{
    struct Case {
        std::initializer_list<int> dealer;
        bool bFinished;
    } cases[] = {
        {{CardId(1), CardId(6)}, true},
        {{CardId(10), CardId(7)}, true},
        {{CardId(10), CardId(6)}, false},
        {{CardId(2), CardId(3), CardId(4)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bFinished);
        SetHand(SIDE_DEALER, c.dealer);
        // Cleared for each case, so that a true left by a standing dealer cannot be taken for the
        // answer of the next one.
        g_Blackjack.m_bDealerDone = false;
        g_Blackjack.SetState(6);
        Blackjack_Step();
        // Standing and drawing both lead to state 7. They differ in the done flag and in the first
        // action of the timeline.
        EXPECT_EQ(g_Blackjack.m_nState, 7);
        EXPECT_EQ(g_Blackjack.m_bDealerDone, c.bFinished);
        EXPECT_EQ(g_Blackjack.m_wTimelineAction[0], c.bFinished ? TL_PAN_TABLE : TL_DEAL_DEALER);
    }
}

TEST_F(BlackjackTest, DoubleDownAndSurrenderOnlyOnTwoCardsAndDoubleDownOnlyWithTheBetInHand)
{
    // Doubling takes a second stake as large as the first, so with a bet of 10 it needs 10 shown
    // medals: exactly 10 is enough and 9 is not. Surrender costs nothing more and hangs on the
    // card count only.
    struct Case {
        int cards, shown;
        bool bDouble, bSurrender;
    } cases[] = {
        {2, 10, true, true},
        {2, 9, false, true},
        {3, 50, false, false},
    };
    g_Blackjack.Reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        SetHand(SIDE_PLAYER, {CardId(2), CardId(3), CardId(4)});
        // Three cards are laid each time and the count is then cut to the case's number, so a
        // two-card hand is 2 and 3.
        g_Blackjack.m_Hands[SIDE_PLAYER].m_nCount = static_cast<SHORT>(c.cards);
        g_Blackjack.m_nBet = 10;
        g_Blackjack.m_nShownMedals = c.shown;
        g_Blackjack.SetState(4);
        Blackjack_Step();
        const CCardPanel& p = g_Blackjack.m_Panel;
        EXPECT_TRUE(p.IsChoosable(BJ_HIT));
        EXPECT_TRUE(p.IsChoosable(BJ_STAND));
        EXPECT_EQ(p.IsChoosable(BJ_DOUBLEDOWN), c.bDouble);
        EXPECT_EQ(p.IsChoosable(BJ_SURRENDER_BUTTON), c.bSurrender);
    }
    Blackjack_Release();
}

TEST_F(BlackjackTest, WithoutMedalsTheDealerSaysSoAndTheMenuStays)
{
    SetMedals(0);
    std::vector<int> states;
    m_OnEachPass = [&] { states.push_back(g_Blackjack.m_nState); };
    // The second ENTER waits for the refusal to be on the page, which shows that asking again is
    // refused as well and does not start a round.
    Plan({{MenuTakes, KEY_ENTER}, {[] { return MenuTakes() && Says("メダルがありません"); }, KEY_ENTER},
          {[] { return MenuTakes() && Says("メダルがありません"); }, KEY_ESC}});
    Blackjack_Run();
    EXPECT_TRUE(PlanDone());
    for (int s : states)
        EXPECT_EQ(s, 0);
    EXPECT_EQ(Count(1), 2);
    EXPECT_EQ(Count(2), 1);
    EXPECT_EQ(Medals(), 0);
    EXPECT_EQ(m_HookCalls, (std::vector<std::string>{"close windows", "status display"}));
    EXPECT_FALSE(Blackjack_IsActive());
    EXPECT_EQ(g_Blackjack.m_pSheets[0], nullptr);
}

TEST_F(BlackjackTest, ARoundBetAndStoodPaysAndTheNextBetStartsAtTheSameStake)
{
    SetMedals(50);
    // Player 10 and 9 against the dealer's 10 and 7 (who stands): a win.
    const std::vector<int> win = {CardId(10, 2), CardId(9, 2), CardId(10, 3), CardId(7, 3)};
    // The same deck twice, one for each round; the menu visit after the second round finds the
    // list used up.
    StackEachRound({win, win});
    int nSecondStart = 0;
    Plan({
        {MenuTakes, KEY_ENTER},
        {BetTakes, KEY_UP}, {BetTakes, KEY_UP}, {BetTakes, KEY_UP}, {BetTakes, KEY_UP},  // stake 5
        {BetTakes, KEY_ENTER},
        {PanelTakes, KEY_UP},   // HIT to STAND
        {PanelTakes, KEY_ENTER},
        {ResultShown, KEY_ENTER},
        {BackAtMenu, KEY_ENTER},  // play on
        {[&] {
             if (!BetTakes())
                 return false;
             // Read on the first pass the second BET window takes input, before any key can change
             // the stake.
             nSecondStart = g_Blackjack.m_BetWindow.m_nValue;
             return true;
         },
         KEY_ESC},  // cancel in the BET window does nothing
        {BetTakes, KEY_ENTER},
        {PanelTakes, KEY_UP},
        {PanelTakes, KEY_ENTER},
        {ResultShown, KEY_ENTER},
        {BackAtMenu, KEY_DOWN},
        {BackAtMenu, KEY_ENTER},  // " やめる"
    });
    Blackjack_Run();
    EXPECT_TRUE(PlanDone());
    EXPECT_EQ(nSecondStart, 5);
    // Two wins at a stake of 5: 50 + 5 + 5.
    EXPECT_EQ(Medals(), 60);
    EXPECT_EQ(Count(263), 2);
    EXPECT_EQ(g_Blackjack.m_BetWindow.m_nRemembered, 1);  // forgotten on leaving
    // Each round runs 5, 3, 5, 4, 7, 6, 7, 8, 9 and back to 0. State 6 comes once because the
    // dealer's 17 stands without a draw.
    EXPECT_EQ(m_States, (std::vector<int>{0, 5, 3, 5, 4, 7, 6, 7, 8, 9, 0, 5, 3, 5, 4, 7, 6, 7, 8, 9, 0}));
    // Held plus staked medals do not change from the bet to the pay-out.
    ASSERT_FALSE(m_HeldPlusBet.empty());
    for (const SHeld& h : m_HeldPlusBet)
        EXPECT_EQ(h.nMedals, h.nRound == 1 ? 50 : 55) << h.nRound;
}

TEST_F(BlackjackTest, OneRoundOfEachEnding)
{
    // The bets follow from the keys. LEFT on the top digit jumps to the maximum, here 7, and
    // surrender leaves 3. Four UPs make 5, doubled to 10, and 5+6+10 = 21 against 17 brings 10
    // medals to 20. With no bet keys the stake stays 1, so the blackjack pays 2 and the bust costs
    // 1.
    struct Case {
        const char* what;
        int medals;
        std::vector<int> deck;  // player, player, dealer, dealer, then draws
        std::vector<DWORD> betKeys, choiceKeys;
        int wantMedals, wantSound;
        SHORT wantJudge;
    } cases[] = {
        {"surrender keeps half of 7", 7, {CardId(10), CardId(6), CardId(10, 1), CardId(7, 1)}, {KEY_LEFT},
         {KEY_DOWN, KEY_ENTER}, 3, 262, BJ_SURRENDER},
        {"double down with exactly the bet in hand", 10,
         {CardId(5), CardId(6), CardId(10, 1), CardId(7, 1), CardId(10, 2)}, {KEY_UP, KEY_UP, KEY_UP, KEY_UP},
         {KEY_UP, KEY_UP, KEY_ENTER}, 20, 263, BJ_WIN},
        {"a blackjack ends the turn at once", 10, {CardId(1, 2), CardId(13, 2), CardId(10, 1), CardId(7, 1)}, {}, {},
         12, 264, BJ_BLACKJACK},
        {"bust after a hit", 10, {CardId(10), CardId(6), CardId(10, 1), CardId(7, 1), CardId(10, 2)}, {},
         {KEY_ENTER}, 9, 262, BJ_BUST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Sounds.clear();
        m_nReads = 0;
        SetMedals(c.medals);
        StackEachRound({c.deck});
        SHORT nJudge = -1;
        std::vector<SPlanStep> plan = {{MenuTakes, KEY_ENTER}};
        for (DWORD k : c.betKeys)
            plan.push_back({BetTakes, k});
        plan.push_back({BetTakes, KEY_ENTER});
        for (DWORD k : c.choiceKeys)
            plan.push_back({PanelTakes, k});
        // The judge code is copied on each pass while this step waits, so the value kept is the
        // one standing when the result is shown, before the table moves on.
        plan.push_back({[&] {
                            nJudge = g_Blackjack.m_nJudge;
                            return ResultShown();
                        },
                        KEY_ENTER});
        plan.push_back({BackAtMenu, KEY_ESC});
        Plan(plan);
        // An exception out of the game loop fails only its own case: the step and state reached
        // are reported, the table is released and the next case runs.
        try {
            Blackjack_Run();
        } catch (...) {
            ADD_FAILURE() << "stopped at step " << m_nPlanStep << " in state " << g_Blackjack.m_nState;
            Blackjack_Release();
            continue;
        }
        EXPECT_TRUE(PlanDone());
        EXPECT_EQ(nJudge, c.wantJudge);
        EXPECT_EQ(Medals(), c.wantMedals);
        EXPECT_EQ(Count(c.wantSound), 1);
        // Doubling moves medals from the hand to the bet, so the sum stays at the starting medals
        // there too.
        for (const SHeld& h : m_HeldPlusBet)
            EXPECT_EQ(h.nMedals, c.medals);
        // The next case starts with its own medals, and sums kept from this one would be compared
        // with them.
        m_HeldPlusBet.clear();
    }
}
