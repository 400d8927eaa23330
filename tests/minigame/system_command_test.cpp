// The scenario command system with the casino's sub-operations on an
// assembled script: 12 runs the slot machine, 13 the blackjack and 15 the
// poker, all leaving the result word; 29 and 28 run the duels and write
// whether the player won.
#include <gtest/gtest.h>

#include "casino_fixture.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"
#include "minigame/casino/casino_hooks.h"
#include "minigame/casino/poker.h"
#include "minigame/casino/poker_duel.h"
#include "minigame/casino/roulette.h"
#include "minigame/casino/slot_machine.h"
#include "core/mouse_cursor.h"
#include "ui/message_window.h"
#include "script/scene.h"
#include "script/script_fixture.h"
#include "poker_duel_play.h"
#include "testkit/card_kit.h"

namespace {

using testkit::CardId;

// Each test sets m_OnPass to play the game from inside and then calls RunSystem. The hooks press a
// key only while m_Script is empty and no fade runs, so one answer is used up before the next is
// chosen.
class SystemCommandTest : public CasinoTest {
protected:
    void SetUp() override
    {
        CasinoTest::SetUp();
        scripttest::ResetScriptEngine();
        // The games draw on this test's device.
        BindDeviceStateCache(m_pDevice.get());
        // Cleared before the casino's hooks go in, so a hook left by another test cannot answer a
        // command here.
        g_SceneCommandHooks = {};
        InstallCasinoHooks();
        m_nPassUs = 30000;
    }
    void TearDown() override
    {
        g_SceneCommandHooks = {};
        CasinoTest::TearDown();
    }
    // The command on the event thread; a work value marks that the script
    // went on after it.
    void RunSystem(int nSub, int nA1)
    {
        // Function 0 holds three commands: the system call with its sub-operation and first
        // argument, a write of 1 to work value 100, and the end of the thread.
        scripttest::ScriptAsm a;
        a.Function(0).Cmd("system", {nSub, nA1, 0, 0, 0, 0, 0, 0, 0});
        a.Cmd("set_work", {100, scripttest::ScriptExpr().Push(1)}).Cmd("end_thread");
        const testkit::ScriptBytes b = a.Build(nullptr);
        ASSERT_TRUE(g_Script.SetSlotImage(0, b.data(), static_cast<DWORD>(b.size())));
        g_Script.BindSceneSections();
        g_GameState.m_nWork[100] = 0;
        g_Script.EventStart(&g_GameState.m_EventThread, 0, 0, SCRIPT_VALUE_NONE);
        // The check below follows this single call directly, so the whole game has to be played
        // out within it. That is why m_OnPass must be set beforehand and must always lead to an
        // exit.
        g_Script.RunThread(&g_GameState.m_EventThread);
        EXPECT_EQ(g_GameState.m_nWork[100], 1);
    }
};

} // namespace

TEST_F(SystemCommandTest, ThirteenRunsTheBlackjackAndLeavesTheResultWord)
{
    // The duels write 0 or 1, so a 5 still standing at the end shows that this command left the
    // word alone.
    g_Script.m_nResult = 5;
    bool bRan = false;
    m_OnPass = [&] {
        // Latched, because the game is no longer active once RunSystem returns.
        bRan = bRan || Blackjack_IsActive();
        if (m_Script.empty() && g_Blackjack.m_nState == 0 && Takes(g_Blackjack.m_Menu))
            Press(KEY_ESC, 0);
    };
    RunSystem(13, 0);
    EXPECT_TRUE(bRan);
    EXPECT_FALSE(Blackjack_IsActive());
    EXPECT_EQ(g_Script.m_nResult, 5);
}

TEST_F(SystemCommandTest, ElevenRunsTheRouletteThroughASpinAndItsPayment)
{
    g_Script.m_nResult = 5;
    SetMedals(20);
    SeedRandom(7);
    std::vector<int> steps;
    int nPocket = -1;
    int nHeldPlusBoard = -1;
    size_t nPlaced = 0;
    const std::pair<int, int> cells[3] = {{10, 3}, {2, 7}, {3, 7}};
    // Passes of 10 ms: the ball passes pockets faster than it may tick.
    m_nPassUs = 10000;
    std::vector<DWORD> ticks;
    int nTicks = 0;
    // One medal each on 17, red and black, START, every message answered, then no more.
    m_OnPass = [&] {
        const int nStep = Roulette_GetStep();
        // Catches up with the count of sound 255, storing one time per tick. Two ticks in one pass
        // would get the same time and fail the spacing check at the end.
        for (const int n = Count(255); nTicks < n; ++nTicks)
            ticks.push_back(MiniGameNow());
        // Only changes are stored, so a step that lasts many passes appears once in the path
        // compared below.
        if (steps.empty() || steps.back() != nStep)
            steps.push_back(nStep);
        if (nStep == 21) {
            // A bet only moves medals from the player to the board, so the sum must not change
            // during step 21: 20 + 0 before the first bet, 17 + 3 after the third. The -1 lets the
            // first pass set the value.
            const int n = Medals() + g_Roulette.SumBets();
            EXPECT_TRUE(nHeldPlusBoard < 0 || n == nHeldPlusBoard);
            nHeldPlusBoard = n;
        }
        // Read ahead of the early return below, so the last reading of step 40 is kept even while
        // a key is pending. The expected payment is worked out from it.
        if (nStep == 40)
            g_Roulette.GetPocketAt(&nPocket);
        if (!m_Script.empty() || IsFading() || !Roulette_IsActive())
            return;
        const bool bMessageOut = (g_MessageWindow.GetState() & (MSG_WAITING | MSG_FINISHED)) != 0;
        if (nStep == 10 && Takes(g_Roulette.m_StartMenu)) {
            Press(KEY_ENTER, 0);
        } else if (nStep == 21 && nPlaced < 3) {
            // The index moves on with the press, so each cell is clicked once. When it reaches 3,
            // the next branch points at START instead.
            const auto [c, r] = cells[nPlaced++];
            const SCellPlace p = RouletteCellPlace(c, r);
            SetMousePos640(g_Roulette.m_nBoardX + p.x, g_Roulette.m_nBoardY + p.y);
            Press(KEY_ENTER, 0);
        } else if (nStep == 21) {
            SetMousePos640(32, 32);
            Press(KEY_ENTER, 0);
        } else if ((nStep == 40 || nStep == 51 || nStep == 71 || nStep == 251) && bMessageOut) {
            Press(KEY_ENTER, 0);
        } else if (nStep == 101 && Takes(g_Roulette.m_ContinueMenu)) {
            Press(KEY_ESC, 0);
        }
    };
    RunSystem(11, 0);
    EXPECT_FALSE(Roulette_IsActive());
    EXPECT_EQ(g_Script.m_nResult, 5);
    ASSERT_GE(nPocket, 0);
    const bool bWin = nPocket >= 1 && nPocket <= 36;
    // Pocket 17 brings 36 for the number and 2 for its colour: 20 - 3 + 36 + 2 = 55. Another
    // pocket from 1 to 36 pays one colour only and leaves 19; outside that range all three stakes
    // are lost, leaving 17.
    EXPECT_EQ(Medals(), 20 - 3 + (nPocket == 17 ? 36 : 0) + (bWin ? 2 : 0));
    // With red and black both covered, a pocket from 1 to 36 always takes the paying path through
    // steps 60 to 73. Otherwise steps 50 and 51 stand in its place, and both paths join again at
    // 100.
    const std::vector<int> want = bWin ? std::vector<int>{0, 10, 11, 20, 21, 30, 31, 35, 40, 41, 42, 60, 61,
                                                                   62, 70, 71, 72, 73, 100, 101, 102, 250, 251}
                                                : std::vector<int>{0, 10, 11, 20, 21, 30, 31, 35, 40, 41, 42, 50, 51,
                                                                   100, 101, 102, 250, 251};
    EXPECT_EQ(steps, want);
    // Makes sure the spacing loop below has enough ticks to compare.
    ASSERT_GT(ticks.size(), 20u);
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] - ticks[i - 1], 32u) << i;
}

TEST_F(SystemCommandTest, TwelveRunsTheSlotMachineWithAStakeOfAtLeastOne)
{
    for (int nStake : {0, -5, 3}) {
        SCOPED_TRACE(nStake);
        g_Script.m_nResult = 5;
        // SetUp runs once for the test, not once per stake, so what the previous run left behind
        // is reset here.
        m_nReads = 0;
        SetMedals(50);
        int nSeen = 0;
        bool bBet = false;
        // One line bet and taken back, then cancel with nothing bet leaves.
        m_OnPass = [&] {
            const CSlotMachine& m = g_SlotMachine;
            if (!SlotMachine_IsActive() || !m_Script.empty() || IsFading() || !(m.m_Panel.m_wFlags & PANEL_ACTIVE))
                return;
            // Copied during play, since the check comes after the machine has been released.
            nSeen = m.m_nStake;
            // ENTER places the line once, and every later pass presses ESC. With a stake of 3 the
            // medals go 50, 47 and back to 50 on the first ESC; the second finds nothing bet and
            // leaves.
            if (!bBet) {
                bBet = true;
                Press(KEY_ENTER, 0);
            }
            else
                Press(KEY_ESC, 0);
        };
        RunSystem(12, nStake);
        EXPECT_TRUE(bBet);
        EXPECT_EQ(nSeen, nStake < 1 ? 1 : nStake);
        EXPECT_FALSE(SlotMachine_IsActive());
        EXPECT_EQ(Medals(), 50);
        EXPECT_EQ(g_Script.m_nResult, 5);
    }
}

TEST_F(SystemCommandTest, TwentyNineWritesTheDuelsResult)
{
    struct Case {
        const char* what;
        int before;
        bool bWin;
        int want;
    } cases[] = {{"given up", 7, false, 0}, {"won", 0, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Script.m_nResult = c.before;
        m_nReads = 0;
        // A blackjack every round wins without a choice; the plain hand is
        // given up at its first choice.
        const std::vector<int> deck = c.bWin ? std::vector<int>{CardId(1, 2), CardId(13, 2), CardId(10, 3), CardId(7, 3)}
                                             : std::vector<int>{CardId(10, 2), CardId(6, 2), CardId(10, 3), CardId(7, 3)};
        m_OnPass = [&] {
            CBlackjackDuel& d = g_BlackjackDuel;
            // Stacked whenever nothing has been dealt yet, so the same cards come again for a
            // fresh deck. This stands before the early return because dealing must not start from
            // an unstacked deck while a fade or key is pending.
            if (d.m_Deck.m_wDealt == 0)
                testkit::StackDeck(d.m_Deck, deck);
            if (!m_Script.empty() || IsFading())
                return;
            // Giving up takes two answers, ESC at the choice in state 4 and ENTER in the menu of
            // DUEL_GIVE_UP. The won duel gets by on the first two branches.
            if (d.m_nState == DUEL_MESSAGE_WAIT && IsTableMessageOut())
                Press(KEY_ENTER, 0);
            else if (d.m_nState == 8 && d.StateMs() > 600)
                Press(KEY_ENTER, 0);
            else if (d.m_nState == 4 && (d.m_Panel.m_wFlags & PANEL_ACTIVE))
                Press(KEY_ESC, 0);
            else if (d.m_nState == DUEL_GIVE_UP && Takes(d.m_Menu))
                Press(KEY_ENTER, 0);
        };
        RunSystem(29, 2);
        EXPECT_EQ(g_Script.m_nResult, c.want);
        EXPECT_EQ(g_BlackjackDuel.m_nWins, c.bWin ? 4 : 0);
    }
}

TEST_F(SystemCommandTest, FifteenRunsThePokerAndLeavesTheResultWord)
{
    g_Script.m_nResult = 5;
    SetMedals(3);
    bool bRan = false;
    m_OnPass = [&] {
        bRan = bRan || Poker_IsActive();
        // Leaving from the opening menu means no bet is made, so the 3 medals must still be there
        // afterwards.
        if (m_Script.empty() && g_Poker.m_nState == 0 && Takes(g_Poker.m_Menu))
            Press(KEY_ESC, 0);
    };
    RunSystem(15, 0);
    EXPECT_TRUE(bRan);
    EXPECT_FALSE(Poker_IsActive());
    EXPECT_EQ(g_Script.m_nResult, 5);
    EXPECT_EQ(Medals(), 3);
}

TEST_F(SystemCommandTest, TwentyEightWritesThePokerDuelsResultOnlyAtSevenStars)
{
    struct Case {
        const char* what;
        int before;
        int rounds;  // won, raised, before giving up
        int want;
    } cases[] = {{"given up at once", 7, 0, 0}, {"given up at five stars", 7, 1, 0}, {"seven stars", 0, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Script.m_nResult = c.before;
        m_nReads = 0;
        SPokerDuelPlay play;
        play.decks.assign(3, DuelRoyalRound());
        // RAISE, ALLHOLD, CHANGE; or give up.
        play.hold = [&](int nRound) {
            // Rounds count from 0: with rounds at 1, round 0 is raised and won and round 1 is
            // given up; with 0 the first hand is given up.
            return nRound < c.rounds ? std::vector<DWORD>{KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER}
                                     : std::vector<DWORD>{KEY_ESC};
        };
        play.giveUp = [] { return std::vector<DWORD>{KEY_ENTER}; };
        m_OnPass = [&] {
            for (DWORD k : play.Pass(m_Script.empty() && !IsFading()))
                Press(k, 0);
        };
        RunSystem(28, 2);
        EXPECT_EQ(g_Script.m_nResult, c.want);
        // Gives 3, 5 and 5 for 0, 1 and 2 rounds. The last entry is still 5 in the run that wins,
        // so the result word alone tells the last two cases apart.
        EXPECT_EQ(play.stars.back(), 3 + 2 * std::min(c.rounds, 1));
    }
}
