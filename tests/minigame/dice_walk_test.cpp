// The walk over the test board with set dice and scripted keys: the bounce
// at the goal, a stop square keeping the steps left, the checkpoint's rest,
// the rebuild around a plain square, forks chosen by keys and by the
// mouse, a link that leaves the board, and the goal.
#include <gtest/gtest.h>

#include <vector>

#include "dice_fixture.h"
#include "minigame/casino/minigame_frame.h"

namespace {

constexpr DWORD kEnter = 0x40;
constexpr DWORD kLeft = 0x8;
constexpr DWORD kRight = 0x4;
constexpr DWORD kMouseLeft = 0x8000000;

class DiceWalk : public DiceTest {
protected:
    void SetUp() override
    {
        DiceTest::SetUp();
        WriteBoard(0, TenSquareBoard());
        ASSERT_TRUE(MiniGame07_LoadTextTable(0));
        MiniGame07_FillSquares();
        g_DiceGame.m_nCharacter = 0;
        g_DiceGame.m_nGameState = DICE_STATE_PLAY;
        g_DiceGame.m_nSubState = 2;
        SBoardPiece& p = g_BoardPiece[0];
        p.m_nState = PIECE_ON_BOARD;
        p.m_nMaxHp = 16;
        p.m_nHp = 10;
        p.m_nDice = 30;
        p.m_nMoney = 100;
        m_OnEachPass = [this] {
            const CBoardMove& m = g_BoardMove;
            if (m.m_nState == MOVE_WALK && (m_Path.empty() || m_Path.back() != m.m_nTo))
                m_Path.push_back(m.m_nTo);
        };
    }
    // The piece on a square, the board built around it, the movement idle.
    void StandOn(int nSquare)
    {
        g_BoardPiece[0].PlaceOnSquare(nSquare);
        MiniGame07_BuildBoard(0);
        MiniGame07_MoveReset();
        m_Path.clear();
    }
    // The dice's two confirms, then the steps of the walk.
    std::vector<SPlanStep> Throw()
    {
        return {{[] { return g_Dice.m_nState == 1; }, kEnter}, {[] { return g_Dice.m_nState == 3; }, kEnter}};
    }
    // The play state's movement step each pass until the walk is done.
    bool Walk(int nRoll, std::vector<SPlanStep> steps)
    {
        if (nRoll > 0)
            SeedFor(nRoll);
        std::vector<SPlanStep> plan = nRoll > 0 ? Throw() : std::vector<SPlanStep>{};
        plan.insert(plan.end(), steps.begin(), steps.end());
        Plan(plan);
        for (int i = 0; i < 5000 && g_BoardMove.m_nState != MOVE_DONE; ++i) {
            if (!BeginMiniGamePass(nullptr, false))
                continue;
            MiniGame07_MoveStep(0);
            MiniGame07_Draw();
        }
        return g_BoardMove.m_nState == MOVE_DONE;
    }
    static bool AtFork() { return g_BoardMove.m_nState == MOVE_FORK; }
    std::vector<int> m_Path;
};

}  // namespace

TEST_F(DiceWalk, AFourTwoSquaresBeforeTheGoalBouncesBackToWhereItStarted)
{
    StandOn(7);
    ASSERT_TRUE(Walk(4, {}));
    EXPECT_EQ(m_Path, (std::vector<int>{8, 9, 8, 7}));
    EXPECT_EQ(g_BoardPiece[0].m_nSquare, 7);
    EXPECT_EQ(g_BoardPiece[0].m_fX, 1400.0f);
    EXPECT_EQ(g_BoardPiece[0].m_nDice, 29);
    EXPECT_EQ(g_BoardMove.m_nSteps, 0);
    EXPECT_EQ(g_BoardMove.m_bBounce, 0);
    // The goal was passed, not reached.
    EXPECT_EQ(g_DiceGame.m_nGameState, DICE_STATE_PLAY);
    EXPECT_GT(Count(163), 0);
}

TEST_F(DiceWalk, AStopSquareKeepsTheStepsLeftForTheNextRollCommand)
{
    StandOn(3);
    ASSERT_TRUE(Walk(4, {}));
    EXPECT_EQ(m_Path, (std::vector<int>{4}));
    EXPECT_EQ(g_BoardMove.m_nSteps, 3);
    EXPECT_EQ(g_BoardPiece[0].m_nDice, 29);
    // The play state sets the movement idle; the pending steps walk on
    // without a die to the goal, which ends the game.
    g_BoardMove.m_nState = MOVE_ROLL;
    m_Path.clear();
    ASSERT_TRUE(Walk(0, {}));
    EXPECT_EQ(m_Path, (std::vector<int>{5, 8, 9}));
    EXPECT_EQ(g_BoardPiece[0].m_nDice, 29);
    EXPECT_EQ(g_DiceGame.m_nGameState, DICE_STATE_GOAL);
    EXPECT_FALSE(IsFadingOut());
}

TEST_F(DiceWalk, ForksAreChosenByKeysAndTheCheckpointRestsOnTheWay)
{
    struct Case {
        const char* name;
        int nHp;
        std::vector<DWORD> keys;
        std::vector<int> path;
        int nHpAfter;
    };
    for (const Case& c : {Case{"left takes the first way (equal x)", 10, {kRight, kLeft, kEnter}, {2, 3, 4}, 11},
                          Case{"right takes the second way", 10, {kRight, kEnter}, {2, 6, 7}, 10},
                          Case{"the rest stops at the maximum", 16, {kEnter}, {2, 3, 4}, 16}}) {
        StandOn(1);
        g_BoardPiece[0].m_nHp = c.nHp;
        m_Sounds.clear();
        std::vector<SPlanStep> steps;
        for (DWORD k : c.keys)
            steps.push_back({AtFork, k});
        steps.push_back({[] { return IsMessageBoxOpen(); }, kEnter});
        const bool bRest = c.path[1] == 3;
        if (!bRest)
            steps.pop_back();
        ASSERT_TRUE(Walk(3, steps)) << c.name;
        EXPECT_EQ(m_Path, c.path) << c.name;
        EXPECT_EQ(g_BoardPiece[0].m_nHp, c.nHpAfter) << c.name;
        EXPECT_EQ(Count(4), static_cast<int>(c.keys.size()) - 1) << c.name;
        EXPECT_EQ(Count(1), 1) << c.name;
        if (bRest)
            EXPECT_EQ(g_BoardMove.m_nSteps, 0) << c.name;
    }
}

TEST_F(DiceWalk, TheMouseChoosesTheArrowItClicks)
{
    StandOn(1);
    g_bMouseActive = true;
    bool bPointed = false;
    auto onFork = m_OnEachPass;
    m_OnEachPass = [&] {
        onFork();
        // Once the fork has put the pointer on the first arrow, over the second.
        if (AtFork() && !g_BoardMove.m_bForkEnter && !bPointed) {
            const SBoardArrow& b = g_BoardMove.m_Arrow[1];
            SetMousePos640(static_cast<int>(b.m_fX - g_BoardCamera.m_fScrollX),
                           static_cast<int>(b.m_fY - g_BoardCamera.m_fScrollY));
            bPointed = true;
        }
    };
    ASSERT_TRUE(Walk(2, {{[&] { return bPointed; }, kMouseLeft}}));
    g_bMouseActive = false;
    EXPECT_EQ(m_Path, (std::vector<int>{2, 6}));
    // Stopped on the chest square, facing the next one.
    EXPECT_FLOAT_EQ(g_BoardPiece[0].m_fAngle, g_BoardPiece[0].AngleTo(1400.0f, 1100.0f));
}

TEST_F(DiceWalk, StoppingOnAPlainSquareBuildsTheBoardAroundIt)
{
    StandOn(0);
    for (int i = BOARD_FIRST_ENEMY_PIECE; i < BOARD_PIECES; ++i)
        MiniGame07_ResetPieces(i);
    for (SBoardSquare& sq : g_DiceBoard.m_Square)
        sq.ResetOccupants();
    ASSERT_TRUE(Walk(1, {}));
    EXPECT_EQ(m_Path, (std::vector<int>{1}));
    EXPECT_EQ(g_DiceBoard.m_Square[5].m_nOccupant1, 64);
    EXPECT_EQ(g_DiceBoard.m_Square[6].m_nOccupant1, 66);
    EXPECT_EQ(g_BoardPiece[66].m_nState, PIECE_CHEST);
}

TEST_F(DiceWalk, ALinkThatLeavesTheBoardEndsTheWalkWhereItIs)
{
    testkit::BoardTables t = TenSquareBoard();
    t.squares = testkit::BoardTable({{0, 0, 0, 0, 1000, 1000, 0}, {0, 0, 200, 0, 1100, 1000, 0}, {0, 0, 0, 0, 1200, 1000, 0}}, {});
    WriteBoard(0, t);
    ASSERT_TRUE(MiniGame07_LoadTextTable(0));
    MiniGame07_FillSquares();
    StandOn(0);
    ASSERT_TRUE(Walk(3, {}));
    EXPECT_EQ(m_Path, (std::vector<int>{1}));
    EXPECT_EQ(g_BoardPiece[0].m_nSquare, 1);
}

TEST_F(DiceWalk, TheStepPanelFadesInWhileWalkingAndOutAfter)
{
    CBoardMove& m = g_BoardMove;
    m.m_nState = MOVE_WALK;
    for (int i = 0; i < 25; ++i)
        MiniGame07_UpdateStepPanel();
    EXPECT_EQ(m.m_bShowSteps, 1);
    EXPECT_FLOAT_EQ(m.m_fStepsAlpha, 1.0f);
    m.m_nState = MOVE_DONE;
    for (int i = 0; i < 19; ++i)
        MiniGame07_UpdateStepPanel();
    EXPECT_EQ(m.m_bShowSteps, 1);
    for (int i = 0; i < 2; ++i)
        MiniGame07_UpdateStepPanel();
    EXPECT_EQ(m.m_bShowSteps, 0);
}
