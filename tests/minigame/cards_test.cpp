// The card widgets: the deck and its shuffle, dealing, hands, the card's
// flight, turn and slide at given times, the button panel's cursor over
// every direction word, and the BET window's remembered stake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "casino_fixture.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/button_panel.h"
#include "minigame/casino/cards.h"
#include "testkit/card_kit.h"

namespace {

std::vector<int> Ids(const SCardDeck& d)
{
    std::vector<int> v;
    for (const SDeckCard& c : d.m_Cards)
        v.push_back(c.m_nId);
    return v;
}

} // namespace

TEST(CardDeck, AShuffleSwapsEachPlaceInOrderWithOneOfTheGeneratorsDraws)
{
    for (DWORD dwSeed : {1u, 77u, 123456u}) {
        SCOPED_TRACE(dwSeed);
        SeedRandom(dwSeed);
        std::vector<int> want(CARD_COUNT);
        for (int i = 0; i < CARD_COUNT; ++i)
            want[i] = i + 1;
        for (int i = 0; i < CARD_COUNT; ++i)
            std::swap(want[i], want[RandomBelow(CARD_COUNT)]);
        SeedRandom(dwSeed);
        SCardDeck d;
        d.Reset();
        d.Shuffle();
        EXPECT_EQ(Ids(d), want);
        std::vector<int> sorted = Ids(d);
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < CARD_COUNT; ++i)
            EXPECT_EQ(sorted[i], i + 1);
    }
}

TEST(CardDeck, FiftyTwoDealsThenNothing)
{
    SCardDeck d;
    d.Reset();
    testkit::StackDeck(d, {testkit::CardId(5, 2), testkit::CardId(1)});
    std::set<int> seen;
    for (int i = 0; i < CARD_COUNT; ++i) {
        const int id = d.Deal();
        EXPECT_TRUE(seen.insert(id).second) << id;
        if (i == 0)
            EXPECT_EQ(id, testkit::CardId(5, 2));
    }
    EXPECT_EQ(d.m_wDealt, CARD_COUNT);
    EXPECT_EQ(d.Deal(), 0);
    EXPECT_EQ(d.PeekId(), 0);
    d.Skip();
    EXPECT_EQ(d.m_wDealt, CARD_COUNT);
}

TEST(CardDeck, SkipsPassOverCardsThatAreGoneAndWrap)
{
    SCardDeck d;
    d.Reset();
    d.m_Cards[1].m_nPresent = 0;  // dealt earlier
    d.Skip();                     // passes over 1 at position 0
    EXPECT_EQ(d.PeekId(), 3);     // position 1 is gone: on to 3
    d.m_wPosition = 51;
    d.Skip();
    EXPECT_EQ(d.PeekId(), 1);  // wraps to the start
}

class CardHandTest : public CasinoTest {};

TEST_F(CardHandTest, AddCardFillsSlotsInOrderAndAFullHandTakesNoMore)
{
    CCardHand h;
    h.Reset(SIDE_PLAYER, nullptr);
    for (int i = 0; i < HAND_SLOTS; ++i)
        h.AddCard(i + 1, 100);
    EXPECT_EQ(h.m_nCount, HAND_SLOTS);
    const CCardHand before = h;
    h.AddCard(40, 200);
    EXPECT_EQ(h.m_nCount, HAND_SLOTS);
    for (int i = 0; i < HAND_SLOTS; ++i) {
        EXPECT_EQ(h.m_Cards[i].m_nId, before.m_Cards[i].m_nId);
        EXPECT_EQ(h.m_Cards[i].m_dwStart, before.m_Cards[i].m_dwStart);
        EXPECT_EQ(h.m_Cards[i].m_nKind, CARD_DEALT);
        EXPECT_EQ(h.m_Cards[i].m_nIndex, i);
    }
}

// The player's second card from the moment it is dealt: its flight to the
// landing point, the turn face up there, the slide to its slot while the
// hand shifts.
TEST_F(CardHandTest, ThePlayersSecondCardAtGivenTimes)
{
    CCardHand h;
    h.Reset(SIDE_PLAYER, nullptr);
    h.AddCard(testkit::CardId(9), 0);  // the hole card
    h.m_Cards[0].Start(CARD_REST, 0);
    h.AddCard(testkit::CardId(4), 1000);
    SCardSounds sounds{};
    struct Case {
        DWORD t;
        float x, y, angle, turnScale;
        bool back;
        SHORT kind;
    } cases[] = {
        {1000, -160, 68, 0, 1, true, CARD_DEALT},
        {1275, 159.5f, 341.5f, -22.5f, 1, true, CARD_DEALT},
        {1550, 438, 338, -45, 1, true, CARD_TURN},
        {1550 + 99, 438, 338, -45, 0.5f, true, CARD_TURN},     // 90 degrees
        {1550 + 198, 438, 338, -45, 0.0f, false, CARD_TURN},   // edge-on: the face from here
        {1550 + 297, 438, 338, -45, 0.5f, false, CARD_TURN},   // 270 degrees
        {1550 + 396, 438, 338, -45, 1, false, CARD_SLIDE},
        {1550 + 396 + 300, 456, 305, -43, 1, false, CARD_REST},  // in its shifted slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        h.Update(c.t, sounds);
        const CCardSprite& s = h.m_Cards[1];
        EXPECT_NEAR(s.m_fX, c.x, 0.01f);
        EXPECT_NEAR(s.m_fY, c.y, 0.01f);
        EXPECT_NEAR(s.m_fAngle, c.angle, 0.01f);
        EXPECT_NEAR(s.m_fTurnScale, c.turnScale, 0.01f);
        EXPECT_EQ(s.ShowsBack(), c.back);
        EXPECT_EQ(s.m_nKind, c.kind);
    }
    // The hole card stayed in slot 0 back up and moved with the hand.
    EXPECT_TRUE(h.m_Cards[0].ShowsBack());
    EXPECT_NEAR(h.m_Cards[0].m_fX, 438 - 14, 0.01f);
    EXPECT_NEAR(h.m_Cards[0].m_fY, 338 + 14, 0.01f);
    // One deal sound and one turn sound for the action.
    EXPECT_EQ(Count(254), 1);
    EXPECT_EQ(Count(256), 1);
}

TEST_F(CardHandTest, CollectedCardsTurnAndFlyOutTopSlotFirst)
{
    CCardHand h;
    h.Reset(SIDE_DEALER, nullptr);
    for (int i = 0; i < 3; ++i) {
        h.AddCard(i + 1, 0);
        h.m_Cards[i].m_nBack = 0;
        h.m_Cards[i].Start(CARD_REST, 0);
    }
    SCardSounds sounds{};
    h.Update(10, sounds);
    ASSERT_TRUE(h.CollectOne(10));
    EXPECT_EQ(h.m_Cards[2].m_nKind, CARD_TURN);
    EXPECT_EQ(h.m_Cards[2].m_nNextKind, CARD_COLLECT);
    ASSERT_TRUE(h.CollectOne(10));
    EXPECT_EQ(h.m_Cards[1].m_nNextKind, CARD_COLLECT);
    ASSERT_TRUE(h.CollectOne(10));
    EXPECT_FALSE(h.CollectOne(10));  // all three are leaving
    h.Update(10 + 396, sounds);
    EXPECT_EQ(h.m_Cards[2].m_nKind, CARD_COLLECT);
    EXPECT_TRUE(h.m_Cards[2].ShowsBack());
    h.Update(10 + 396 + 300, sounds);
    EXPECT_FALSE(h.HasCardOnTable());
    EXPECT_NEAR(h.m_Cards[2].m_fX, 353, 0.01f);
    EXPECT_NEAR(h.m_Cards[2].m_fY, -112, 0.01f);
}

TEST(ButtonPanel, MoveCursorOverEveryDirectionWord)
{
    // From button 0 of four: +1 next, -1 previous, 0 no move.
    const int kStep[16] = {0, 1, -1, 0, 1, 1, -1, 0, -1, 1, -1, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        WORD flags[4];
        int next, previous;  // where +1 and -1 land from button 0
    } cases[] = {
        {"all enabled", {5, 5, 5, 5}, 1, 3},
        {"disabled ones skipped", {5, 7, 5, 7}, 2, 2},
        {"unchoosable skipped", {5, 1, 1, 5}, 3, 3},
        {"none to land on: a full turn", {7, 7, 7, 7}, 0, 0},
    };
    for (const Case& c : cases) {
        for (DWORD w = 0; w < 16; ++w) {
            SCOPED_TRACE(std::string(c.what) + " word " + std::to_string(w));
            CButtonPanel p;
            p.m_nCount = 4;
            for (int i = 0; i < 4; ++i)
                p.m_Buttons[i].m_wFlags = c.flags[i];
            p.m_nHover = 0;
            const bool bMoved = p.MoveCursor(w | KEY_ENTER);
            EXPECT_EQ(bMoved, kStep[w] != 0);
            EXPECT_EQ(p.m_nHover, kStep[w] > 0 ? c.next : (kStep[w] < 0 ? c.previous : 0));
        }
    }
}

TEST(ButtonPanel, OnTheCardPanelUpGoesToStandAndDownToSurrender)
{
    CCardPanel p;
    static IDirect3DTexture8* s_pNone = nullptr;
    const int rows[4] = {0, 1, 2, 3}, tops[4] = {304, 338, 372, 406};
    p.Layout(&s_pNone, rows, tops, 4);
    p.Open();
    for (int i = 0; i < 4; ++i)
        p.SetDisabled(i, false);
    p.m_nHover = BJ_HIT;
    p.MoveCursor(KEY_UP);
    EXPECT_EQ(p.m_nHover, BJ_STAND);
    p.m_nHover = BJ_HIT;
    p.MoveCursor(KEY_DOWN);
    EXPECT_EQ(p.m_nHover, BJ_SURRENDER_BUTTON);
    // Without a hovered button the first move lands on the first or last.
    p.m_nHover = -1;
    p.MoveCursor(KEY_UP);
    EXPECT_EQ(p.m_nHover, BJ_HIT);
}

class BetWindowTest : public CasinoTest {
protected:
    void TearDown() override
    {
        m_Bet.Hide();
        CasinoTest::TearDown();
    }
    CBetWindow m_Bet;
};

TEST_F(BetWindowTest, TheStakeOfTheLastBetIsOfferedWhileThePlayerHoldsIt)
{
    struct Case {
        int remembered, medals, start;
        int wantStake, wantRemembered;
    } cases[] = {
        {30, 50, 1, 30, 30},
        {30, 30, 1, 30, 30},
        {30, 29, 1, 1, 1},   // fewer medals: the start value, and forgotten
        {1, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medals);
        SetMedals(c.medals);
        m_Bet.m_nRemembered = c.remembered;
        m_Bet.Open(204, 54, 4, 1, std::max(1, std::min(c.medals, 100)), c.start);
        EXPECT_EQ(m_Bet.m_nValue, c.wantStake);
        EXPECT_EQ(m_Bet.m_nRemembered, c.wantRemembered);
        EXPECT_EQ(m_Bet.m_nDigitCount, CountDigits(m_Bet.m_nMaximum));
        EXPECT_EQ(m_Bet.m_nSelected, 0);
        EXPECT_EQ(m_Bet.m_nOuterWidth, BET_CLIENT_W + 32);
        m_Bet.Hide();
    }
}

TEST_F(BetWindowTest, KeysEditTheDigitsAndConfirmOnOkTakesTheStake)
{
    SetMedals(500);
    m_Bet.m_nRemembered = 1;
    m_Bet.Open(204, 54, 4, 1, 100, 1);
    m_Bet.m_wState |= WINDOW_OPEN;
    m_Bet.m_wState &= static_cast<WORD>(~WINDOW_GLIDE);
    int x, y;
    auto input = [&](DWORD w) {
        GetLastMousePos(&x, &y);
        return m_Bet.Input(w, x, y);
    };
    EXPECT_EQ(input(KEY_UP), MENU_MOVED);     // 2
    EXPECT_EQ(input(KEY_LEFT), MENU_MOVED);   // the tens
    EXPECT_EQ(input(KEY_UP), MENU_MOVED);     // 12
    EXPECT_EQ(m_Bet.m_nValue, 12);
    EXPECT_EQ(input(KEY_LEFT), MENU_MOVED);   // the hundreds
    EXPECT_EQ(input(KEY_LEFT), MENU_MOVED);   // past the top digit: the maximum
    EXPECT_EQ(m_Bet.m_nValue, 100);
    EXPECT_EQ(input(KEY_ESC), MENU_CANCEL);   // the window stays
    EXPECT_EQ(m_Bet.m_nValue, 100);
    EXPECT_EQ(input(0), MENU_NONE);           // the pointer rests on OK
    EXPECT_EQ(m_Bet.m_nCursor, 0);
    EXPECT_EQ(input(KEY_ENTER), 0);
}
