// The blackjack duel: its judge, the skill an argument sets, the
// opponent's choice of cards on stacked decks with a scripted rand(), her
// lines, and whole matches played with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "casino_fixture.h"
#include "core/input.h"
#include "minigame/casino/blackjack_duel.h"
#include "testkit/card_kit.h"

namespace {

using testkit::CardId;

void SetHand(int nSide, std::initializer_list<int> ids, bool bHoleDown = false)
{
    testkit::SetHand(g_BlackjackDuel.m_Hands[nSide], nSide, ids, bHoleDown,
                     &g_BlackjackDuel.m_pSheets[TABLE_SHEET_CARDS]);
}

// The page now in the message window, up to its zero byte. A text of several pages is seen only
// one page at a time.
std::string Page() { return reinterpret_cast<const char*>(g_MessageWindow.m_Text.m_byPage); }

// Plays the duel through the pass hook: BlackjackDuel_Run returns only when the match is over, so
// AutoPlay must be called before it.
class DuelTest : public CasinoTest {
protected:
    void SetUp() override
    {
        CasinoTest::SetUp();
        m_nPassUs = 30000;
    }
    void TearDown() override
    {
        // Some tests work on the duel's data without running a match, so it is released only if
        // active, and before the base fixture is taken down.
        if (BlackjackDuel_IsActive())
            BlackjackDuel_Release();
        CasinoTest::TearDown();
    }
    // Plays the match: every text read page by page, every result
    // confirmed; at the choice and the give-up question the test decides.
    // Each round's deck is stacked as it starts.
    void AutoPlay(std::vector<std::vector<int>> decks, std::function<std::vector<DWORD>()> choose,
                  std::function<std::vector<DWORD>()> giveUp = {})
    {
        // The deck index and the stacked flag are not set back here, so a test can call AutoPlay
        // only once.
        m_Decks = std::move(decks);
        // The two callbacks are copied into the hook because it runs later, during
        // BlackjackDuel_Run, when AutoPlay's own parameters are gone.
        m_OnPass = [this, choose, giveUp] {
            CBlackjackDuel& d = g_BlackjackDuel;
            // A deck is stacked only while no card of the round has been dealt. The flag keeps the
            // passes before the deal from using up the decks of later rounds; the first card dealt
            // clears it for the next round. Once the list is used up, the deck is left as the game
            // made it.
            if ((d.m_nState == 0 || d.m_nState == DUEL_MESSAGE_WAIT) && d.m_Deck.m_wDealt == 0 && !m_bStacked &&
                m_nDeck < m_Decks.size()) {
                testkit::StackDeck(d.m_Deck, m_Decks[m_nDeck++]);
                m_bStacked = true;
            }
            if (d.m_Deck.m_wDealt > 0)
                m_bStacked = false;
            // The page is noted before any key of this pass can turn it. A page that stays up for
            // many passes gives one entry.
            if (d.m_nState == DUEL_MESSAGE_WAIT && (m_Texts.empty() || m_Texts.back() != Page()))
                m_Texts.push_back(Page());
            // A replayed draw keeps its round number, so it adds no entry here.
            if (m_Rounds.empty() || m_Rounds.back() != d.m_nRound)
                m_Rounds.push_back(d.m_nRound);
            // Keys from an earlier pass may still be waiting. Adding more before they are used
            // would pile up presses that later reach the wrong window.
            if (!m_Script.empty() || IsFading())
                return;
            // At most one branch fills the list, so a pass answers a single window. In any other
            // state the list stays empty and nothing is pressed.
            std::vector<DWORD> keys;
            if (d.m_nState == DUEL_MESSAGE_WAIT && IsTableMessageOut())
                keys = {KEY_ENTER};
            else if (d.m_nState == 8 && d.StateMs() > 600)
                keys = {KEY_ENTER};
            else if (d.m_nState == 4 && (d.m_Panel.m_wFlags & PANEL_ACTIVE))
                keys = choose();
            else if (d.m_nState == DUEL_GIVE_UP && Takes(d.m_Menu) && giveUp)
                keys = giveUp();
            for (DWORD k : keys)
                Press(k, 0);
        };
    }
    // Looks for the words within single pages, so a phrase that runs over a page break is not
    // found.
    bool Said(const char* pszText) const
    {
        for (const std::string& s : m_Texts)
            if (s.find(pszText) != std::string::npos)
                return true;
        return false;
    }
    // The fixed hands below hold two cards a side, so a match played with this answer never needs
    // a drawn card from the player.
    static std::vector<DWORD> Stand() { return {KEY_UP, KEY_ENTER}; }

    std::vector<std::vector<int>> m_Decks;
    size_t m_nDeck = 0;
    bool m_bStacked = false;
    std::vector<std::string> m_Texts;
    std::vector<int> m_Rounds;
};

// The player's 10 and 9 against her 10 and 7, a draw at 18, her 20.
const std::vector<int> kWin = {CardId(10, 2), CardId(9, 2), CardId(10, 3), CardId(7, 3)};
// The first two cards of a deck are the player's and the next two hers.
const std::vector<int> kDraw = {CardId(10, 2), CardId(8, 2), CardId(10, 3), CardId(8, 3)};
// A 13 counts as ten, so she has 20 against 18.
const std::vector<int> kLoss = {CardId(10, 2), CardId(8, 2), CardId(10, 3), CardId(13, 3)};

} // namespace

TEST_F(DuelTest, JudgeCodes)
{
    // The rows also fix which rule comes first. Seven cards worth 16 win even against her ace and
    // king, and an ace with a ten card is judged apart from an ordinary 21. With both bust, 25 and
    // 23, the code differs from the player's bust alone.
    struct Case {
        const char* what;
        std::initializer_list<int> player, opponent;
        SHORT want;
    } cases[] = {
        {"both bust", {CardId(10), CardId(6), CardId(9)}, {CardId(10, 1), CardId(5), CardId(8)}, DUEL_BOTH_BUST},
        {"player bust", {CardId(10), CardId(6), CardId(9)}, {CardId(10, 1), CardId(8)}, DUEL_BUST},
        {"both seven cards",
         {CardId(1), CardId(1, 1), CardId(2), CardId(2, 1), CardId(3), CardId(3, 1), CardId(4)},
         {CardId(1, 2), CardId(1, 3), CardId(2, 2), CardId(2, 3), CardId(3, 2), CardId(3, 3), CardId(4, 1)},
         DUEL_BOTH_SEVEN_CARDS},
        {"seven cards", {CardId(1), CardId(1, 1), CardId(2), CardId(2, 1), CardId(3), CardId(3, 1), CardId(4)},
         {CardId(1, 2), CardId(13)}, DUEL_SEVEN_CARDS},
        {"both blackjack", {CardId(1), CardId(13)}, {CardId(1, 1), CardId(12)}, DUEL_BOTH_BLACKJACK},
        {"blackjack", {CardId(1), CardId(13)}, {CardId(10, 1), CardId(9)}, DUEL_BLACKJACK},
        {"her blackjack", {CardId(10), CardId(10, 1)}, {CardId(1, 1), CardId(12)}, DUEL_OPPONENT_BLACKJACK},
        {"equal", {CardId(10), CardId(8)}, {CardId(9), CardId(9, 1)}, DUEL_DRAW},
        {"higher", {CardId(10), CardId(9)}, {CardId(9), CardId(9, 1)}, DUEL_WIN},
        {"lower", {CardId(10), CardId(7)}, {CardId(9), CardId(10, 1)}, DUEL_LOSE},
        {"she is bust", {CardId(10), CardId(7)}, {CardId(9), CardId(10, 1), CardId(5)}, DUEL_OPPONENT_BUST},
    };
    g_BlackjackDuel.m_nState = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetHand(SIDE_PLAYER, c.player);
        SetHand(SIDE_DEALER, c.opponent);
        EXPECT_EQ(BlackjackDuel_Judge(), c.want);
    }
}

TEST(DuelRules, SkillLevelsAndRoundOutcomes)
{
    // The first argument picks the level, with 0 the hardest at 8 and 2 the easiest at 0. The
    // second is the level kept from before.
    EXPECT_EQ(DuelSkillLevel(0, 3), 8);
    EXPECT_EQ(DuelSkillLevel(1, 3), 4);
    EXPECT_EQ(DuelSkillLevel(2, 3), 0);
    EXPECT_EQ(DuelSkillLevel(3, 3), 3);  // anything else keeps the last visit's
    EXPECT_EQ(DuelSkillLevel(-1, 8), 8);
    // Indexed by the judge's code: 1 is a round won, -1 lost and 0 drawn. The zeros at 3 to 5 only
    // fill the table, as the loop skips those codes.
    const int kOutcome[14] = {1, 1, -1, 0, 0, 0, 1, -1, 0, -1, 1, 0, 0, 0};
    const int kSound[3] = {396, 263, 262};
    for (int j = 0; j < 14; ++j) {
        if (j >= 3 && j <= 5)
            continue;
        SCOPED_TRACE(j);
        EXPECT_EQ(DuelRoundOutcome(j), kOutcome[j]);
        // An outcome of -1 cannot index the sounds, so it is mapped to entry 2: 396 for a draw,
        // 263 for a win, 262 for a loss.
        EXPECT_EQ(DuelResultSound(j), kSound[kOutcome[j] < 0 ? 2 : kOutcome[j]]);
    }
}

TEST(DuelRules, LinesByCardCountResultAndRound)
{
    char sz[512];
    // Page breaks: "%c%c" pairs; the text ends on the wait byte.
    EXPECT_EQ(FormatDuelLine(DuelOpeningLine().pszText, sz, sizeof(sz)), 1);
    // The last byte before the terminator is the wait byte, value 2.
    EXPECT_EQ(sz[std::strlen(sz) - 1], 2);
    EXPECT_EQ(FormatDuelLine(DuelMatchLine(false, false).pszText, sz, sizeof(sz)), 2);
    EXPECT_EQ(FormatDuelLine(DuelResumeLine(false).pszText, sz, sizeof(sz)), 0);
    EXPECT_EQ(FormatDuelLine(DuelResumeLine(true).pszText, sz, sizeof(sz)), 1);
    // Four bytes hold a, b, the wait byte and the terminator, which makes the length of 3 below.
    // The break pair is dropped whole and not counted.
    EXPECT_EQ(FormatDuelLine("ab%c%c", sz, 4), 0);  // cut to the buffer: no room for the break
    EXPECT_EQ(std::strlen(sz), 3u);

    // For DuelMatchLine the first argument says whether the player won the match, the second
    // whether the loser had won a round. A clean win is (true, false), and a loss after one won
    // round is (false, true).
    struct Case {
        const SDuelLine& line;
        const char* text;
        float x, y;
        int columns;
    } cases[] = {
        {DuelStandLine(2), "引かなくていいの", 85, 150, 10},
        {DuelStandLine(7), "よくそこまで", 85, 150, 10},
        {DuelResultLine(DUEL_OPPONENT_BLACKJACK), "ブラックジャック", 85, 240, 10},
        {DuelResultLine(DUEL_BOTH_BUST), "お互い", 85, 240, 10},
        {DuelNextRoundLine(1, false, false), "次は負けない", 215, 180, 10},
        {DuelNextRoundLine(-1, false, false), "次の勝負と", 215, 180, 10},
        {DuelNextRoundLine(0, false, false), "勝たせてもらう", 215, 180, 10},
        {DuelNextRoundLine(1, true, true), "ここまで", 215, 180, 10},
        {DuelNextRoundLine(0, true, false), "白黒はっきり", 215, 180, 10},
        {DuelMatchLine(true, false), "完敗よ", 200, 180, 15},
        {DuelMatchLine(true, true), "あなたの勝ちよ", 200, 180, 15},
        {DuelMatchLine(false, true), "私の勝ちね", 180, 180, 15},
        {DuelMatchLine(false, false), "もう終わり", 180, 180, 15},
        {DuelGiveUpLine(2), "投げ出す", 215, 90, 10},
        {DuelFarewellLine(), "終わりにしましょう", 215, 90, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only a fragment is looked for, since the raw text still holds its %c pairs.
        EXPECT_NE(std::strstr(c.line.pszText, c.text), nullptr);
        EXPECT_EQ(c.line.x, c.x);
        EXPECT_EQ(c.line.y, c.y);
        EXPECT_EQ(c.line.nColumns, c.columns);
        EXPECT_EQ(c.line.nRows, 2);
    }
}

// Her deal at skill levels 0, 4 and 8 with a stacked deck and scripted
// rand(): cards she passes over stay in the deck.
TEST_F(DuelTest, TheOpponentPicksHerCards)
{
    // Worked rows: holding 16, a ten would make 26 and is passed over for the 3. Holding 12, a ten
    // makes exactly 22 and is taken without asking rand(). At level 4 with 12 held, the 5 and the
    // 6 would make 17 and 18. After the 5 is passed over with 30, a 49 passes over the 6 as well
    // but a 50 keeps it, so the second limit is 50.
    struct Case {
        const char* what;
        int skill;
        std::initializer_list<int> held;  // her cards, the first face down
        std::vector<int> deck;
        std::vector<int> rand;
        // The number of rand() calls is checked too: a card that is never passed over must be
        // taken without a draw, or the rest of the script would shift.
        int wantId, wantCalls;
        std::vector<int> skipped;  // still in the deck afterwards
    } cases[] = {
        {"level 0 deals straight", 0, {}, {CardId(5), CardId(9)}, {0}, CardId(5), 0, {}},
        {"level 4, a middle card passed over", 4, {}, {CardId(5), CardId(9)}, {3, 5}, CardId(9), 2, {CardId(5)}},
        {"level 4, a king is never passed over", 4, {}, {CardId(13), CardId(9)}, {0}, CardId(13), 0, {}},
        {"level 4, one held: she knows her hole card", 4, {CardId(10)}, {CardId(7), CardId(8), CardId(2)},
         {9, 9, 10, 50}, CardId(8), 4, {CardId(7)}},
        {"level 8, two held, a bust passed over", 8, {CardId(10), CardId(6)}, {CardId(10, 1), CardId(3)}, {0},
         CardId(3), 1, {CardId(10, 1)}},
        {"level 8, exactly 22 is not avoided", 8, {CardId(10), CardId(2)}, {CardId(10, 1), CardId(3)}, {0},
         CardId(10, 1), 0, {}},
        {"level 4, 17 and 18 passed over while the chance holds", 4, {CardId(10), CardId(2)},
         {CardId(5), CardId(6), CardId(9)}, {30, 49}, CardId(9), 2, {CardId(5), CardId(6)}},
        {"level 4, the chance falls by 5", 4, {CardId(10), CardId(2)}, {CardId(5), CardId(6), CardId(9)}, {30, 50},
         CardId(6), 2, {CardId(5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBlackjackDuel& d = g_BlackjackDuel;
        d.m_nState = 5;
        d.m_nSkill = static_cast<SHORT>(c.skill);
        testkit::StackDeck(d.m_Deck, c.deck);
        SetHand(SIDE_DEALER, c.held, true);
        // The hands start with none, one or two cards, so the new card is found at the old count.
        const int nBefore = d.m_Hands[SIDE_DEALER].m_nCount;
        testkit::ScriptedRand r(c.rand);
        BlackjackDuel_DealCard(SIDE_DEALER);
        ASSERT_EQ(d.m_Hands[SIDE_DEALER].m_nCount, nBefore + 1);
        EXPECT_EQ(d.m_Hands[SIDE_DEALER].m_Cards[nBefore].m_nId, c.wantId);
        EXPECT_EQ(r.Calls(), c.wantCalls);
        // Passing a card over must not count as dealing it, however many were skipped.
        EXPECT_EQ(d.m_Deck.m_wDealt, 1);
        for (int id : c.skipped) {
            // A card keeps its entry in the deck after it is dealt; m_nPresent tells whether it is
            // still there to be drawn.
            const auto it = std::find_if(std::begin(d.m_Deck.m_Cards), std::end(d.m_Deck.m_Cards),
                                         [id](const SDeckCard& k) { return k.m_nId == id; });
            EXPECT_EQ(it->m_nPresent, 1) << id;
        }
    }
}

TEST_F(DuelTest, SkipsNeverDealACardTwice)
{
    CBlackjackDuel& d = g_BlackjackDuel;
    d.m_nState = 7;
    d.m_nSkill = 8;
    testkit::StackDeck(d.m_Deck, {CardId(10, 1), CardId(10, 2), CardId(10, 3)});
    // Everything from the fourth card on is gone: the skips wrap round to
    // the start, pass over what is gone and reach the tens again.
    for (int i = 3; i < CARD_COUNT; ++i)
        d.m_Deck.m_Cards[i].m_nPresent = 0;
    // The count of dealt cards has to agree with the flags cleared above, leaving three cards.
    d.m_Deck.m_wDealt = CARD_COUNT - 3;
    SetHand(SIDE_DEALER, {CardId(10), CardId(6)});
    // She holds 16, so each ten left would make 26, and a rand() of 0 favours passing over. The
    // deal must still end by taking one of them instead of going round for ever. The single
    // scripted value serves all the calls.
    testkit::ScriptedRand r({0});
    BlackjackDuel_DealCard(SIDE_DEALER);
    EXPECT_GT(r.Calls(), 3);  // the three tens were passed over and over
    const int id = d.m_Hands[SIDE_DEALER].m_Cards[2].m_nId;
    EXPECT_TRUE(id == CardId(10, 1) || id == CardId(10, 2) || id == CardId(10, 3)) << id;
    int nPresent = 0;
    for (const SDeckCard& k : d.m_Deck.m_Cards)
        nPresent += k.m_nPresent;
    // Three were left and one was dealt. A card handed out with its flag still set would leave 3.
    EXPECT_EQ(nPresent, 2);
}

TEST_F(DuelTest, FourStraightWinsEndTheMatchWithTheCleanWinLine)
{
    // Argument 2 sets skill 0, where she takes the next card as it lies, so the stacked hands come
    // out as written. At a higher skill she might pass cards over and change the results.
    AutoPlay({kWin, kWin, kWin, kWin}, Stand);
    EXPECT_TRUE(BlackjackDuel_Run(2));
    EXPECT_EQ(g_BlackjackDuel.m_nSkill, 0);
    EXPECT_EQ(g_BlackjackDuel.m_nWins, 4);
    EXPECT_EQ(g_BlackjackDuel.m_nLosses, 0);
    EXPECT_EQ(m_Rounds, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(Said("完敗よ"));
    EXPECT_TRUE(Said("次は負けない"));
    EXPECT_EQ(Count(263), 4);
    // The whole list is compared, so each hook must be called once and in this order.
    EXPECT_EQ(m_HookCalls, (std::vector<std::string>{"close windows", "status display"}));
}

TEST_F(DuelTest, ADrawIsPlayedAgainAndFourLossesLoseTheMatch)
{
    // Six decks for five rounds: the draw uses one without closing the round. The match ends at
    // the fourth loss, so no seventh deck is asked for.
    AutoPlay({kDraw, kWin, kLoss, kLoss, kLoss, kLoss}, Stand);
    EXPECT_FALSE(BlackjackDuel_Run(2));
    const CBlackjackDuel& d = g_BlackjackDuel;
    EXPECT_EQ(d.m_nWins, 1);
    EXPECT_EQ(d.m_nLosses, 4);
    // The draw left the first round open and was played again.
    EXPECT_EQ(m_Rounds, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(d.m_anRound[0], DUEL_ROUND_WON);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(d.m_anRound[i], DUEL_ROUND_LOST) << i;
    EXPECT_EQ(d.m_anRound[5], DUEL_ROUND_OPEN);
    EXPECT_EQ(Count(396), 1);
    EXPECT_TRUE(Said("勝たせてもらう"));  // after the draw
    EXPECT_TRUE(Said("私の勝ちね"));      // lost, with a win
}

TEST_F(DuelTest, GivingUpAsksAndOnlyYesEndsTheMatchLost)
{
    // One value for each time the question is put: the 2 picks the first comment looked for below.
    testkit::ScriptedRand r({2, 0, 1});
    int nQuestions = 0;
    AutoPlay(
        {kWin}, [] { return std::vector<DWORD>{KEY_ESC}; },
        [&] {
            ++nQuestions;
            // The menu opens on yes, so Enter alone gives up and Down comes first for no. After
            // each of the two refusals the choice comes back, Esc is pressed again and the
            // question returns.
            return nQuestions < 3 ? std::vector<DWORD>{KEY_DOWN, KEY_ENTER} : std::vector<DWORD>{KEY_ENTER};
        });
    // Skill 0: rand() serves the comments only.
    EXPECT_FALSE(BlackjackDuel_Run(2));
    EXPECT_EQ(nQuestions, 3);
    EXPECT_EQ(r.Calls(), 3);
    EXPECT_EQ(Count(2), 3);
    EXPECT_TRUE(Said("投げ出す"));            // rand() % 3 == 2
    EXPECT_TRUE(Said("そうこなくっちゃ"));    // the first "no" of the round
    EXPECT_TRUE(Said("何が楽しいの"));        // the next
    EXPECT_TRUE(Said("終わりにしましょう"));
    // Giving up loses the match, as the false result shows, but counts no round for either side.
    EXPECT_EQ(g_BlackjackDuel.m_nWins + g_BlackjackDuel.m_nLosses, 0);
}
