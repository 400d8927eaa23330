// The dice board game's flow through system 25 of an assembled script, on
// the writer's ten-square board with scripted keys and the manual clock: a
// driver answers whatever the game asks (the select's cells, the title
// menu, the command panel, questions, messages, the dice, the game-over
// menu) by the case's choices, and the result word, the flags and what the
// game showed are read afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dice_fixture.h"
#include "minigame/action/action_hooks.h"
#include "minigame/action/dice_shell.h"
#include "minigame/action/dice_windows.h"
#include "script/scene.h"
#include "script/script.h"
#include "script/script_fixture.h"
#include "ui/menu_globals.h"
#include "ui/yes_no.h"

namespace {

// Plays whole games inside one script call and checks how they end. RunGame starts the event
// thread and returns once the game is over, so everything a test does meanwhile happens in
// m_OnPass, which calls Drive. Drive looks at what is on the screen and queues at most one key,
// led by the answers the test stored beforehand, and logs the game states as they come. A test
// that puts its own function in m_OnPass must still call Drive, or no key is pressed. The debug
// key test needs no script and calls DebugKeys directly.
constexpr int kCharacter = 14;

class DiceFlow : public DiceTest {
protected:
    void SetUp() override
    {
        DiceTest::SetUp();
        scripttest::ResetScriptEngine();
        BindDeviceStateCache(m_pDevice.get());
        InitMenuGlobals();
        // Emptied before the game's hooks are installed and again in TearDown, so that hooks do
        // not carry over from one test to another.
        g_SceneCommandHooks = {};
        InstallActionGameHooks();
        m_nPassUs = 30000;
        // The board is written for character 14 alone, so a run that goes past the select has to
        // take that character's cell, which is cell 0.
        WriteBoard(kCharacter, TenSquareBoard());
        m_OnPass = [this] { Drive(); };
    }
    void TearDown() override
    {
        g_SceneCommandHooks = {};
        g_FrameTimer.m_fSpeed = 1.0f;
        DiceTest::TearDown();
    }

public:
    // What the driver answers.
    int m_nCell = 0;                 // the select's cell
    int m_nTitleItem = 0;            // start, rules, quit
    // Used up from the front. Once it is empty the driver leaves the open panel alone, so the list
    // must end with a choice that brings the game to an end.
    std::vector<int> m_Commands;     // the command panel's choices, turn by turn
    // While m_bCancelSelect is set the answer is yes whatever this says.
    bool m_bYes = true;              // every question
    // Cleared when the ESC is sent, which also sets m_bYes, so the question that follows is
    // answered with yes.
    bool m_bCancelSelect = false;    // ESC at the select first
    int m_nOverItem = 0;             // the game-over menu's item
    // Run once when the play state first opens the panel.
    std::function<void()> m_OnFirstPanel;

    // Seen while the game ran.
    std::vector<int> m_States;       // game states in order of entry
    // Stays at -1 until the game-over menu has been seen taking keys.
    int m_nOverItems = -1;           // the game-over menu's item count
    // Counts the choices entered, not the times the panel opened. It also decides whether
    // m_OnFirstPanel is still due.
    int m_nPanels = 0;

    static bool Asked() { return Takes(g_YesNoMenu); }
    static bool Messaging()
    {
        // A box that is already closing no longer counts, so it is not sent a second ENTER.
        return IsWindowListed(&g_MessageBox) && (g_MessageBox.m_wState & WINDOW_OPEN) &&
               !(g_MessageBox.m_wState & WINDOW_CLOSING);
    }
    void Keys(std::initializer_list<DWORD> keys)
    {
        for (DWORD k : keys)
            Press(k, 0);
    }

    // The checks run from what can lie on top, questions and messages, down to the menus and panel
    // of each state. The first match queues one key and returns, so a key is never meant for two
    // windows.
    void Drive()
    {
        const int s = g_DiceGame.m_nGameState;
        // Logged on change and before the return below, so a state that passes while a key is
        // still waiting is recorded too.
        if (m_States.empty() || m_States.back() != s)
            m_States.push_back(s);
        // Waits until the queued key has been used up. Otherwise the next decision would be based
        // on a cursor that has not moved yet.
        if (!m_Script.empty())
            return;
        CMiniGame07& g = g_MiniGame07;
        if (Asked()) {
            const bool bYesNow = m_bCancelSelect ? true : m_bYes;
            // Cursor 0 is yes. ENTER is pressed when the cursor stands on the wanted answer, UP
            // otherwise: wanting no with the cursor at 0 gives UP, and with the cursor off 0 gives
            // ENTER.
            Keys({static_cast<DWORD>(bYesNow == (g_YesNoMenu.m_nCursor == 0) ? KEY_ENTER : KEY_UP)});
            return;
        }
        if (Messaging()) {
            Keys({KEY_ENTER});
            return;
        }
        // The dice take ENTER in states 1 and 3; in any other state the checks further down get
        // their turn.
        if (g_Dice.m_nState == 1 || g_Dice.m_nState == 3) {
            Keys({KEY_ENTER});
            return;
        }
        CCharGridMenu& grid = g_CharSelectWindow.m_Grid;
        if (Takes(grid)) {
            if (m_bCancelSelect) {
                m_bCancelSelect = false;
                m_bYes = true;
                Keys({KEY_ESC});
            } else {
                // Moves right one cell per key until the cursor is on the wanted cell, then
                // confirms.
                Keys({grid.m_nCursor == m_nCell ? KEY_ENTER : KEY_RIGHT});
            }
            return;
        }
        if (s == DICE_STATE_TITLE && Takes(g)) {
            Keys({g.m_nCursor == m_nTitleItem ? KEY_ENTER : KEY_DOWN});
            return;
        }
        if (s == DICE_STATE_GAME_OVER && Takes(g.m_GameOverMenu)) {
            m_nOverItems = g.m_GameOverMenu.m_nItemCount;
            Keys({g.m_GameOverMenu.m_nCursor == m_nOverItem ? KEY_ENTER : KEY_DOWN});
            return;
        }
        const CStatusPanel& panel = g_StatusPanel;
        // The panel must be fully open, not closing, in the choosing step and without a decision.
        // The last test keeps the driver from answering again while an entered choice is still
        // being carried out.
        if (s == DICE_STATE_PLAY && (panel.m_wFlags & STATUS_OPENED) && !(panel.m_wFlags & STATUS_CLOSING) &&
            g_DiceGame.m_nSubState == PLAY_CHOOSE && panel.m_nDecided < 0) {
            // m_nPanels rises only with the first ENTER, so while KEY_DOWN is still moving to the
            // first command this runs again on later passes. The function should therefore set
            // fixed values and not add to them.
            if (m_nPanels == 0 && m_OnFirstPanel)
                m_OnFirstPanel();
            if (m_Commands.empty())
                return;
            const int c = m_Commands.front();
            if (panel.m_nCurrent == c) {
                m_Commands.erase(m_Commands.begin());
                ++m_nPanels;
                Keys({KEY_ENTER});
            } else {
                Keys({KEY_DOWN});
            }
        }
    }

    // system 25 on the event thread.
    void RunGame()
    {
        scripttest::ScriptAsm a;
        a.Function(0).Cmd("system", {25, 0, 0, 0, 0, 0, 0, 0, 0});
        a.Cmd("end_thread");
        const testkit::ScriptBytes b = a.Build(nullptr);
        ASSERT_TRUE(g_Script.SetSlotImage(0, b.data(), static_cast<DWORD>(b.size())));
        g_Script.BindSceneSections();
        // 7 is neither 255 nor the character's number 14, so a matching result shows that the game
        // itself wrote it. The played flag is cleared below for the same reason.
        g_Script.m_nResult = 7;
        g_GameState.m_dwFlags &= ~DICE_FLAG_PLAYED;
        g_Script.EventStart(&g_GameState.m_EventThread, 0, 0, SCRIPT_VALUE_NONE);
        // Returns only when the game has ended; the checks after it look at what it left behind.
        g_Script.RunThread(&g_GameState.m_EventThread);
        EXPECT_FALSE(MiniGame07_IsRunning());
        EXPECT_TRUE(g_GameState.m_dwFlags & DICE_FLAG_PLAYED);
        EXPECT_FALSE(g_GameState.m_dwFlags2 & DICE_FLAG2_TITLE_LOAD);
    }

    static void PutBeforeGoal()
    {
        SBoardPiece& p = g_BoardPiece[kCharacter];
        const SBoardSquare& sq = g_DiceBoard.m_Square[8];
        // The square's index and the position on the board are separate fields and must be moved
        // together.
        p.m_nSquare = 8;
        p.m_fX = sq.m_fX;
        p.m_fZ = sq.m_fZ;
        // Fixes the length of the coming walk at one square, so the die's face does not matter and
        // the walk from 8 ends on the goal at 9.
        g_BoardMove.m_nSteps = 1;
    }
};

}  // namespace

TEST_F(DiceFlow, TheResultWordByHowTheGameEnds)
{
    struct Case {
        const char* what;
        std::function<void(DiceFlow&)> set;
        int nResult;
        std::vector<int> states;
    };
    // Every way out short of the goal gives 255; reaching the goal gives the character's number.
    // The state list also shows how far each run came.
    const std::vector<Case> cases = {
        {"back from the select", [](DiceFlow& t) { t.m_bCancelSelect = true; }, 255, {DICE_STATE_SELECT}},
        {"quit at the title", [](DiceFlow& t) { t.m_nTitleItem = 2; }, 255, {DICE_STATE_SELECT, DICE_STATE_TITLE}},
        {"give up in play",
         [](DiceFlow& t) { t.m_Commands = {DICE_CHOICE_GIVE_UP}; },
         255,
         {DICE_STATE_SELECT, DICE_STATE_TITLE, DICE_STATE_PLAY}},
        {"the goal",
         [](DiceFlow& t) {
             t.m_Commands = {DICE_CHOICE_ROLL};
             t.m_OnFirstPanel = PutBeforeGoal;
         },
         kCharacter,
         {DICE_STATE_SELECT, DICE_STATE_TITLE, DICE_STATE_PLAY, DICE_STATE_GOAL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture object, so all answers and logs go back to their defaults
        // before a case sets its own.
        m_nCell = 0;
        m_nTitleItem = 0;
        m_Commands.clear();
        m_bYes = true;
        m_bCancelSelect = false;
        m_OnFirstPanel = nullptr;
        m_States.clear();
        m_nPanels = 0;
        m_nReads = 0;
        c.set(*this);
        RunGame();
        EXPECT_EQ(g_Script.m_nResult, c.nResult);
        EXPECT_EQ(m_States, c.states);
    }
}

TEST_F(DiceFlow, TheSelectOffersFourCellsAndTheTitleComesAfterIt)
{
    EXPECT_EQ((std::vector<int>(g_anSelectOrder, g_anSelectOrder + SELECT_OFFERED)), (std::vector<int>{14, 3, 0, 15}));
    // Cell 0 is taken: the title's first pass finds character 14 set up.
    bool bSawTitle = false;
    m_nTitleItem = 2;
    m_OnEachPass = nullptr;
    m_OnPass = [&] {
        // Runs on the first title pass only, before any title key is sent, so it sees the
        // character as the select left it.
        if (g_DiceGame.m_nGameState == DICE_STATE_TITLE && !bSawTitle) {
            bSawTitle = true;
            const SBoardPiece& p = g_BoardPiece[kCharacter];
            EXPECT_EQ(g_DiceGame.m_nCharacter, kCharacter);
            EXPECT_EQ(p.m_nState, PIECE_ON_BOARD);
            EXPECT_EQ(p.m_nMaxHp, 14);
            EXPECT_EQ(p.m_nHp, 14);
            EXPECT_EQ(p.m_nCp, 0);
            EXPECT_EQ(p.m_nMoney, 100);
            EXPECT_EQ(p.m_nDice, 30);
            EXPECT_EQ(p.m_nMarker, 90);
            EXPECT_EQ(p.m_nSquare, 0);
            EXPECT_GT(g_DiceBoard.m_nSquareCount, 0);
        }
        Drive();
    };
    RunGame();
    // The checks above sit in a callback. Without this line the test would pass even if the title
    // never came.
    EXPECT_TRUE(bSawTitle);
}

TEST_F(DiceFlow, HpAtZeroCountsAtTheNextTurnStartAndOneDieOffersNoRetry)
{
    // HP falls to 0 with the panel open: the roll still walks its step and
    // the game is over only at the next turn start, where one die left
    // leaves the way back alone.
    m_Commands = {DICE_CHOICE_ROLL};
    m_OnFirstPanel = [] {
        SBoardPiece& p = g_BoardPiece[kCharacter];
        p.m_nHp = 0;
        p.m_nDice = 1;
        g_BoardMove.m_nSteps = 1;
    };
    int nSquareAtOver = -1;
    m_OnPass = [&] {
        // Keeps the square of the first game-over pass. From square 0 with one step that is 1,
        // which proves the walk was finished although HP was already 0.
        if (g_DiceGame.m_nGameState == DICE_STATE_GAME_OVER && nSquareAtOver < 0)
            nSquareAtOver = g_BoardPiece[kCharacter].m_nSquare;
        Drive();
    };
    RunGame();
    EXPECT_EQ(g_Script.m_nResult, 255);
    EXPECT_EQ(nSquareAtOver, 1);
    EXPECT_EQ(m_nOverItems, 1);
    // The closing SELECT comes from the way back, the menu's single item; no second title follows
    // it.
    EXPECT_EQ(m_States, (std::vector<int>{DICE_STATE_SELECT, DICE_STATE_TITLE, DICE_STATE_PLAY, DICE_STATE_GAME_OVER,
                                          DICE_STATE_SELECT}));
}

TEST_F(DiceFlow, ARetrySpendsADieAndHealsByItsRollOnTheCheckpointBehind)
{
    // A die gives 1 to 6. With a maximum of 14 the whole roll is healed; with 2 the cap shows,
    // since a roll of 5 gives 2 HP.
    for (const int nMaxHp : {14, 2}) {
        SCOPED_TRACE(nMaxHp);
        // The second command is needed after the comeback, to give up and end the run.
        m_Commands = {DICE_CHOICE_ROLL, DICE_CHOICE_GIVE_UP};
        m_nOverItem = 0;
        m_States.clear();
        m_nPanels = 0;
        m_nReads = 0;
        m_OnFirstPanel = [nMaxHp] {
            SBoardPiece& p = g_BoardPiece[kCharacter];
            // One step leads from 7 to 8, where the game is over. The return is expected on
            // checkpoint 3, although that square lies on the other way of the fork.
            const SBoardSquare& sq = g_DiceBoard.m_Square[7];
            p.m_nSquare = 7;
            p.m_fX = sq.m_fX;
            p.m_fZ = sq.m_fZ;
            p.m_nMaxHp = nMaxHp;
            p.m_nHp = 0;
            p.m_nDice = 5;
            p.m_nCp = 50;
            g_BoardMove.m_nSteps = 1;
        };
        bool bOver = false, bBack = false;
        int nSquare = -1, nHp = -1, nDice = -1, nCp = -1, nShown = 0;
        m_OnPass = [&] {
            const SBoardPiece& p = g_BoardPiece[kCharacter];
            bOver = bOver || g_DiceGame.m_nGameState == DICE_STATE_GAME_OVER;
            // Taken on the first play pass after the game over, before the next command can change
            // the values: dice 5 - 1 = 4, and CP from 50 to 0.
            if (bOver && !bBack && g_DiceGame.m_nGameState == DICE_STATE_PLAY) {
                bBack = true;
                nSquare = p.m_nSquare;
                nHp = p.m_nHp;
                nDice = p.m_nDice;
                nCp = p.m_nCp;
                // The number shown over the piece is the only trace of the roll here, so the
                // healed HP is checked against it.
                for (const SBoardNumber& s : p.m_Number)
                    if (s.m_nKind == NUMBER_HP)
                        nShown = s.m_nValue;
            }
            Drive();
        };
        RunGame();
        EXPECT_TRUE(bBack);
        EXPECT_EQ(m_nOverItems, 2);
        EXPECT_EQ(nSquare, 3);
        EXPECT_EQ(nCp, 0);
        EXPECT_EQ(nDice, 4);
        EXPECT_GE(nShown, 1);
        EXPECT_LE(nShown, 6);
        EXPECT_EQ(nHp, std::min(nShown, nMaxHp));
        EXPECT_EQ(g_Script.m_nResult, 255);
    }
}

TEST_F(DiceFlow, TheMapViewFadesItsMapInAndOutAndTheTurnStartsAgain)
{
    m_Commands = {DICE_CHOICE_MAP, DICE_CHOICE_GIVE_UP};
    std::vector<DWORD> states;
    m_OnPass = [&] {
        const DWORD s = g_MiniGame07.m_MapView.m_dwState;
        // Logged only while the map is the current choice. The closing 0 of the expected list
        // shows that the view is back at rest before the choice is cleared.
        if (g_DiceGame.m_nChoice == DICE_CHOICE_MAP && (states.empty() || states.back() != s))
            states.push_back(s);
        // State 2 is where the view waits for a key. The empty queue keeps ESC from being sent
        // twice.
        if (s == 2 && m_Script.empty() && !Asked()) {
            Keys({KEY_ESC});
            return;
        }
        Drive();
    };
    RunGame();
    EXPECT_EQ(states, (std::vector<DWORD>{0, 1, 2, 3, 4, 0}));
    // One choice for the map and one for giving up, so the panel was offered again after the map
    // closed.
    EXPECT_EQ(m_nPanels, 2);
    EXPECT_EQ(g_Script.m_nResult, 255);
}

TEST_F(DiceFlow, DebugKeysWorkWithYAndKeypadZeroSlowsTheGame)
{
    SBoardPiece& p = g_BoardPiece[kCharacter];
    g_DiceGame.m_nCharacter = kCharacter;
    struct Case {
        const char* what;
        DWORD dwHeld;
        bool bY;
        int nCp, nMoney, nDice, nHp;
        bool bPanel;
        float fSpeed;
        int nSteps;
    };
    // Each row gives the values after one action from CP 10, money 100, 20 dice and 14 HP. Y with
    // right adds 100 CP and 1000 money, up takes 10 dice, down takes 5 HP and left opens the
    // panel. A step count of -1 means untouched.
    const Case cases[] = {
        {"Y and right", KEY_RIGHT, true, 110, 1100, 20, 14, false, 1.0f, -1},
        {"Y and left", KEY_LEFT, true, 10, 100, 20, 14, true, 1.0f, -1},
        {"Y and up", KEY_UP, true, 10, 100, 10, 14, false, 1.0f, -1},
        {"Y and down", KEY_DOWN, true, 10, 100, 20, 9, false, 1.0f, -1},
        {"right without Y", KEY_RIGHT, false, 10, 100, 20, 14, false, 1.0f, -1},
        {"keypad 0", KEY_NUMPAD0, false, 10, 100, 20, 14, false, 0.25f, -1},
        {"keypad 0 and right", KEY_NUMPAD0 | KEY_RIGHT, false, 10, 100, 20, 14, false, 0.25f, 6},
        {"keypad 0 and left", KEY_NUMPAD0 | KEY_LEFT, false, 10, 100, 20, 14, false, 0.25f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MiniGame07_ResetPieces(kCharacter);
        p.m_nState = PIECE_ON_BOARD;
        p.m_nMaxHp = p.m_nHp = 14;
        p.m_nCp = 10;
        p.m_nMoney = 100;
        p.m_nDice = 20;
        g_StatusPanel.Init();
        MiniGame07_MoveReset();
        g_byKeyboardState[0x15] = c.bY ? 0x80 : 0;
        // Arms the latch for this case. The keys are then held for two passes, yet CP goes from 10
        // to 110 and not to 210.
        g_MiniGame07.m_bDebugLatch = 1;
        // Held for two passes: the latch lets one act.
        for (int i = 0; i < 2; ++i) {
            g_dwKeyHold = c.dwHeld;
            g_MiniGame07.DebugKeys();
        }
        EXPECT_EQ(p.m_nCp, c.nCp);
        EXPECT_EQ(p.m_nMoney, c.nMoney);
        EXPECT_EQ(p.m_nDice, c.nDice);
        EXPECT_EQ(p.m_nHp, c.nHp);
        EXPECT_EQ((g_StatusPanel.m_wFlags & STATUS_OPEN) != 0, c.bPanel);
        EXPECT_EQ(g_FrameTimer.m_fSpeed, c.fSpeed);
        EXPECT_EQ(g_BoardMove.m_nSteps, c.nSteps);
        g_dwKeyHold = 0;
        // A pass with nothing held brings the speed back to 1, so the slowdown lasts only as long
        // as keypad 0 is down.
        g_MiniGame07.DebugKeys();
        EXPECT_EQ(g_FrameTimer.m_fSpeed, 1.0f);
    }
    // The keyboard state is global, so Y must not stay pressed for the tests that follow.
    g_byKeyboardState[0x15] = 0;
    g_StatusPanel.Reset();
}
