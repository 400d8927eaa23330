// The dice on the effect works' clock (fixed results, the auto-throw, a
// cancel, two kinds settling, one die alone) and the board camera (follow,
// the zoom-0.5 clamps, the modal zoom and glide, the route view's keys,
// mouse and wait).
#include <gtest/gtest.h>

#include <vector>

#include "dice_fixture.h"

namespace {

constexpr DWORD kEnter = 0x40;
constexpr DWORD kEsc = 0x10;

// Runs whole rolls through RollModal with the effects installed. A test plans its keys first,
// because RollModal returns only when the roll is over; the pass hook set here is what sees the
// states in between.
class DiceRoll : public DiceTest {
protected:
    void SetUp() override
    {
        DiceTest::SetUp();
        InstallEffects();
        // A value other than 0, so a test can see the word being cleared: a cancelled or empty
        // roll ends with 0, a finished one leaves the 2.
        g_DiceGame.m_nSubState = 2;
        // A state is noted only when it differs from the last one noted, so a state lasting many
        // passes gives one entry and a full roll reads 0, 1, 2, 3, 4.
        m_OnEachPass = [this] {
            if (m_States.empty() || m_States.back() != g_Dice.m_nState)
                m_States.push_back(g_Dice.m_nState);
        };
    }
    static bool In(int n) { return g_Dice.m_nState == n; }
    // Gives the data behind a die's effect, or null when the die has none. Tests compare the
    // pointer with an entry of m_Effects, so they check which effect plays and not merely that one
    // does.
    const SEffectData* Shown(int nDie) const
    {
        const CBattleEffect* w = g_Dice.m_Die[nDie].m_pEffect;
        return w ? w->m_pData : nullptr;
    }
    std::vector<int> m_States;
};

class BoardCamera : public DiceTest {
protected:
    void SetUp() override
    {
        DiceTest::SetUp();
        // The order matters: the board is written before its text table is loaded, and the squares
        // are filled from the loaded table. A failed load here ends the test before its body runs.
        WriteBoard(0, TenSquareBoard());
        ASSERT_TRUE(MiniGame07_LoadTextTable(0));
        MiniGame07_FillSquares();
    }
    // The route view settled on a square: one update with the words given.
    static void RouteOn(int nSquare)
    {
        CBoardCamera& c = g_BoardCamera;
        c.m_nState = CAMERA_ROUTE;
        c.m_nRouteSquare = nSquare;
        // At zoom 1 the scroll is the board point in the view's top left corner, so half of 640 by
        // 480 is taken off to centre the square. Square 8 at (1600, 1000) gives (1280, 760).
        c.m_fScrollX = g_DiceBoard.m_Square[nSquare].m_fX - 320.0f;
        c.m_fScrollY = g_DiceBoard.m_Square[nSquare].m_fZ - 240.0f;
        c.m_nMoved = 0;
    }
    // Both key words stay set after the call, so a test that wants the keys let go has to run
    // another update with zeros.
    static void Update(DWORD dwTrigger, DWORD dwHeld)
    {
        g_dwKeyTrigger = dwTrigger;
        g_dwKeyHold = dwHeld;
        g_BoardCamera.Update();
    }
};

}  // namespace

TEST_F(DiceRoll, KindsHaveTheirFacesAndAResultInRangeIsKept)
{
    const int faces[DIE_KINDS] = {6, 6, 5, 4, 3, 2};
    // Each kind owns a run of effects, the tumble first and then one per face, so the next kind
    // starts faces + 1 further on: 0 + 7 = 7, 14 + 6 = 20, 25 + 4 = 29. Face v of a kind is its
    // first effect + v.
    const int first[DIE_KINDS] = {0, 7, 14, 20, 25, 29};
    for (int k = 0; k < DIE_KINDS; ++k) {
        SBoardDie& d = g_Dice.m_Die[0];
        d.Set(0, 0, 0, 0, k);
        EXPECT_EQ(d.m_nFaces, faces[k]) << k;
        EXPECT_EQ(d.m_nFirstEffect, first[k]) << k;
        for (int v = 1; v <= faces[k]; ++v) {
            d.Roll(v);
            EXPECT_EQ(d.m_nResult, v) << k;
            EXPECT_EQ(d.m_nResultEffect, first[k] + v) << k;
        }
        // One above the last face is out of range and gives a random face instead. The value is
        // not known here, so thirty tries check the range only.
        for (int n = 0; n < 30; ++n) {
            d.Roll(faces[k] + 1);
            EXPECT_GE(d.m_nResult, 1) << k;
            EXPECT_LE(d.m_nResult, faces[k]) << k;
        }
    }
    SBoardDie& d = g_Dice.m_Die[1];
    d.Set(0, 0, 0, 0, 4);
    // The same seed is set twice, once to work out the expected face and once for the roll. They
    // agree only if Roll takes a single Random() and maps it with % faces + 1, so an extra draw in
    // Roll would fail here.
    SetRandomSeed(7);
    const int nRandom = Random() % 3 + 1;
    SetRandomSeed(7);
    d.Roll(4);
    EXPECT_EQ(d.m_nResult, nRandom) << "4 on three faces rolls at random";
    d.Set(0, 0, 0, 0, 6);
    EXPECT_EQ(d.m_nFaces, 3) << "no die of kind 6: unchanged";
}

TEST_F(DiceRoll, ARollTumblesShowsItsFaceHeldAtTheClockLimitAndEndsOnConfirm)
{
    // The fifth argument of SetDie is the kind and the sixth the die's index.
    g_Dice.SetDie(0, 0, -5.0f, 315.0f, 0, 0);
    g_Dice.m_Die[0].Roll(5);
    bool bHeldAtLimit = false;
    // The second step's condition is also a probe: when asked in state 3 it notes whether the
    // face's effect is held, with its stop time at DIE_HOLD_MS and its clock at DIE_SETTLE_MS or
    // later. It has to look before the Enter, since the confirm sets the stop time back to 0.
    Plan({{[] { return In(1); }, kEnter},
          {[&] {
               const CBattleEffect* w = g_Dice.m_Die[0].m_pEffect;
               if (In(3) && w && w->m_fStopTime == DIE_HOLD_MS && w->m_fClock >= DIE_SETTLE_MS)
                   bHeldAtLimit = true;
               return In(3);
           },
           kEnter}});
    // The earlier hook is copied into the new one before the assignment, so the states are still
    // recorded. Captured by reference, it would call itself without end.
    m_OnEachPass = [&, was = m_OnEachPass] {
        was();
        if (In(1))
            EXPECT_EQ(Shown(0), m_Effects[0].get());
    };
    g_Dice.RollModal();
    EXPECT_EQ(g_Dice.m_nState, ROLL_DONE);
    EXPECT_EQ(m_States, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(bHeldAtLimit);
    EXPECT_EQ(Shown(0), m_Effects[5].get());
    EXPECT_EQ(g_Dice.m_Die[0].m_pEffect->m_fStopTime, 0.0f) << "let go on confirm";
    EXPECT_EQ(g_Dice.GetResult(0), 5);
    EXPECT_EQ(Count(DIE_THROW_SOUND), 1);
    EXPECT_EQ(g_DiceGame.m_nSubState, 2);
}

TEST_F(DiceRoll, TheAutoThrowShowsTheFacesWithoutAConfirm)
{
    // The first option allows a cancel, the second turns on the auto-throw.
    g_Dice.SetOptions(true, true);
    g_Dice.SetDie(0, 0, 0, 0, 2, 0);
    g_Dice.m_Die[0].Roll(2);
    // No key is planned for state 1, so the roll can leave it only by itself. The single tumbling
    // pass counted below shows that it does so at once.
    Plan({{[] { return In(3); }, kEnter}});
    int nPassesTumbling = 0;
    m_OnEachPass = [&, was = m_OnEachPass] {
        was();
        nPassesTumbling += In(1) ? 1 : 0;
    };
    g_Dice.RollModal();
    EXPECT_EQ(g_Dice.m_nState, ROLL_DONE);
    EXPECT_EQ(nPassesTumbling, 1);
    // Kind 2 starts at effect 14, so its face 2 is effect 16.
    EXPECT_EQ(Shown(0), m_Effects[16].get());
}

TEST_F(DiceRoll, ACancelEndsTheRollWithTheModeWordClearedWhenAllowed)
{
    for (const bool bAllowed : {true, false}) {
        // Both runs share one fixture, so the dice, the mode word and the recorded states are set
        // back by hand before each.
        g_Dice.Reset();
        g_DiceGame.m_nSubState = 2;
        m_States.clear();
        g_Dice.SetOptions(bAllowed, false);
        g_Dice.SetDie(0, 0, 0, 0, 0, 0);
        std::vector<SPlanStep> plan = {{[] { return In(1); }, kEsc}};
        // When a cancel is not allowed the Esc has no effect and the roll goes on, so it needs the
        // two confirms of an ordinary roll to come to its end.
        if (!bAllowed)
            plan.insert(plan.end(), {{[] { return In(1); }, kEnter}, {[] { return In(3); }, kEnter}});
        Plan(plan);
        g_Dice.RollModal();
        if (bAllowed) {
            EXPECT_EQ(g_DiceGame.m_nSubState, 0);
            // A shown face is at least 1, so 0 can only mean no result.
            EXPECT_EQ(g_Dice.GetResult(0), 0) << "no result shown";
            EXPECT_EQ(g_Dice.m_Die[0].m_nState, 0);
            EXPECT_EQ(m_States, (std::vector<int>{0, 1}));
        } else {
            EXPECT_EQ(g_DiceGame.m_nSubState, 2);
            EXPECT_EQ(g_Dice.m_nState, ROLL_DONE);
        }
    }
}

TEST_F(DiceRoll, ARollBegunInSubStateZeroStillRuns)
{
    // 0 is also what a cancel leaves in this word, so a roll that took the word alone as its sign
    // to stop would end here before it began.
    g_DiceGame.m_nSubState = 0;
    g_Dice.SetDie(0, 0, 0, 0, 0, 0);
    Plan({{[] { return In(1); }, kEnter}, {[] { return In(3); }, kEnter}});
    g_Dice.RollModal();
    EXPECT_EQ(g_Dice.m_nState, ROLL_DONE);
    EXPECT_GE(g_Dice.GetResult(0), 1);
}

TEST_F(DiceRoll, NoDieSetEndsTheRollAtOnce)
{
    // No keys are planned: with no die set the call has to return by itself, leaving the mode word
    // as a cancel does.
    g_Dice.RollModal();
    EXPECT_EQ(g_DiceGame.m_nSubState, 0);
    EXPECT_EQ(g_Dice.m_nState, 0);
}

TEST_F(DiceRoll, DiceOfTwoKindsSettleWhenBothFacesHavePlayedLongEnough)
{
    g_Dice.SetDie(1.5f, 0, -4.5f, 315.0f, 1, 0);
    g_Dice.SetDie(0, 0, 6.5f, 135.0f, 3, 1);
    g_Dice.m_Die[0].Show(true);
    g_Dice.m_Die[1].Show(true);
    CBattleEffect* w0 = g_Dice.m_Die[0].m_pEffect;
    CBattleEffect* w1 = g_Dice.m_Die[1].m_pEffect;
    ASSERT_NE(w0, nullptr);
    ASSERT_NE(w1, nullptr);
    struct Case {
        float f0, f1;
        bool bSettled;
    };
    // Both clocks must have reached 1200, the limit itself included. 1250 with 1100 and 1199 with
    // 1300 each fail on one die, so neither the sum nor the later clock decides.
    for (const Case& c : {Case{0, 0, false}, Case{1250, 1100, false}, Case{1199, 1300, false}, Case{1200, 1200, true}}) {
        w0->m_fClock = c.f0;
        w1->m_fClock = c.f1;
        EXPECT_EQ(g_Dice.IsSettled(), c.bSettled) << c.f0 << ", " << c.f1;
    }
    // A die whose effect could not be put counts as settled.
    w1->m_fClock = 0;
    // The clock was put back to 0 first, so the answer below cannot come from the 1200 of the last
    // case. w1 is not used after this.
    EndEffect(&g_Dice.m_Die[1].m_pEffect);
    EXPECT_TRUE(g_Dice.IsSettled());
}

TEST_F(DiceRoll, OneDieRollsAloneAndLeavesTheRollIdle)
{
    g_Dice.SetDie(-1.0f, 0, -1.0f, 0, 4, 1);
    g_Dice.m_Die[1].Roll(3);
    // One Enter is enough: state 1 is passed through as in a full roll, but the call then returns
    // to state 0 with no second confirm and no throw sound.
    Plan({{[] { return In(1); }, kEnter}});
    g_Dice.RollModalOne(1);
    EXPECT_EQ(g_Dice.m_nState, 0);
    EXPECT_EQ(g_Dice.GetResult(1), 3);
    // Kind 4 starts at effect 25, so its face 3 is effect 28.
    EXPECT_EQ(Shown(1), m_Effects[28].get());
    EXPECT_EQ(Count(DIE_THROW_SOUND), 0);
}

TEST_F(BoardCamera, TheFollowCentresThePieceAndTheScrollIsClampedToTheBoard)
{
    CBoardCamera& c = g_BoardCamera;
    g_BoardPiece[0].m_fX = 1000.0f;
    g_BoardPiece[0].m_fZ = 2000.0f;
    c.Update();
    EXPECT_EQ(c.m_fScrollX, 680.0f);
    EXPECT_EQ(c.m_fScrollY, 1760.0f);
    float x, y;
    c.BoardToScreen(1000.0f, 2000.0f, &x, &y);
    EXPECT_EQ(x, 320.0f);
    EXPECT_EQ(y, 240.0f);
    c.m_nState = CAMERA_STILL;
    c.m_fZoom = 0.5f;
    struct Case {
        float x, y, cx, cy;
    };
    // At zoom 0.5 the scroll counts screen pixels of the shrunken board. The upper limits fit a
    // board of 4096 each way: 4096 x 0.5 - 640 = 1408 and 4096 x 0.5 - 480 = 1568. The limits
    // themselves and points inside them stay as they are.
    for (const Case& k : {Case{-5, -5, 0, 0}, Case{5000, 5000, 1408, 1568}, Case{1408, 1568, 1408, 1568}, Case{700, 30, 700, 30}}) {
        c.m_fScrollX = k.x;
        c.m_fScrollY = k.y;
        EXPECT_EQ(c.Update(), 0);
        EXPECT_EQ(c.m_fScrollX, k.cx) << k.x;
        EXPECT_EQ(c.m_fScrollY, k.cy) << k.y;
    }
}

TEST_F(BoardCamera, TheZoomAndTheGlideEaseModallyToTheirEnds)
{
    CBoardCamera& c = g_BoardCamera;
    g_BoardPiece[0].m_fX = 1600.0f;
    g_BoardPiece[0].m_fZ = 1000.0f;
    // The rate comes first, then the zoom to reach. The call returns with the zoom already there
    // and the view following the piece: 1600 x 0.5 - 320 = 480.
    c.ZoomTo(0.005f, 0.5f);
    EXPECT_EQ(c.m_fZoom, 0.5f);
    EXPECT_EQ(c.m_fScrollX, 480.0f) << "following at the new zoom";
    const DWORD dwStart = g_FrameTimer.m_dwGameTime;
    c.ZoomTo(0.0f, 1.0f);
    EXPECT_EQ(c.m_fZoom, 1.0f);
    EXPECT_EQ(g_FrameTimer.m_dwGameTime, dwStart) << "a rate of 0: at once";
    c.m_nState = CAMERA_GLIDE_PIECE;
    c.m_fScrollX = 0.0f;
    c.m_fScrollY = 0.0f;
    // One Update runs the whole glide and advances the game time itself, ending with the piece
    // centred: 1600 - 320 and 1000 - 240.
    EXPECT_EQ(c.Update(), CAMERA_GLIDE_PIECE);
    EXPECT_EQ(c.m_fScrollX, 1280.0f);
    EXPECT_EQ(c.m_fScrollY, 760.0f);
    EXPECT_GE(g_FrameTimer.m_dwGameTime - dwStart, 1000u) << "t reached 0.2 at 0.0002 per ms";
    c.m_nState = CAMERA_GLIDE_POINT;
    // The target is a scroll and not a point to centre, which is why a y of 10 arrives as 10.
    c.m_fTargetX = 9000.0f;
    c.m_fTargetY = 10.0f;
    EXPECT_EQ(c.Update(), CAMERA_GLIDE_POINT);
    EXPECT_EQ(c.m_fScrollX, 3456.0f) << "the target clamped to the board";
    EXPECT_EQ(c.m_fScrollY, 10.0f);
}

TEST_F(BoardCamera, RouteViewKeysTakeOneArrowPerPressTheLaterDirectionWinning)
{
    struct Case {
        const char* name;
        DWORD dwKeys;
        int nTo;
    };
    // Square 8 (1600, 1000): forward to 9 (right), back to 5 (up and left).
    for (const Case& k : {Case{"right", 0x4, 9}, Case{"left", 0x8, 5}, Case{"up after right", 0x4 | 0x1, 5},
                          Case{"down: no arrow", 0x2, 8}}) {
        RouteOn(8);
        // The latch survives from one case to the next, so without this the direction of the last
        // case would still count as held and block the move.
        g_BoardCamera.m_bDirLatch = 0;
        Update(k.dwKeys, k.dwKeys);
        EXPECT_EQ(g_BoardCamera.m_nRouteSquare, k.nTo) << k.name;
        EXPECT_EQ(g_BoardCamera.m_nMoved, k.nTo != 8 ? 1 : 0) << k.name;
    }
    // Held on: no second move until the direction is let go.
    RouteOn(8);
    g_BoardCamera.m_bDirLatch = 0;
    Update(0x4, 0x4);
    RouteOn(9);
    Update(0x4, 0x4);
    EXPECT_EQ(g_BoardCamera.m_nRouteSquare, 9);
    // An update without keys lets the direction go, and the press after it is taken as a new one.
    Update(0, 0);
    Update(0x8, 0x8);
    EXPECT_EQ(g_BoardCamera.m_nRouteSquare, 8);
}

TEST_F(BoardCamera, TheRouteViewWaitsUntilTheViewHasComeToTheSquare)
{
    RouteOn(8);
    // 40 off the square, the view counts as still on its way: the key is not taken and no arrow is
    // active, though the arrows already have their places.
    g_BoardCamera.m_fScrollX -= 40.0f;
    Update(0x4, 0x4);
    EXPECT_EQ(g_BoardCamera.m_nRouteSquare, 8);
    for (const SBoardArrow& a : g_BoardMove.m_Arrow)
        EXPECT_EQ(a.m_bActive, 0);
    // The arrows point at the square's neighbours.
    const SBoardArrow* a = g_BoardMove.m_Arrow;
    EXPECT_EQ(a[0].m_nSquare, 9);
    // An arrow stands 80 from the square towards its neighbour, here 1600 + 80. Slots 0 and 1 are
    // the ways on and slot 2 the way back; square 8 has only one way on.
    EXPECT_NEAR(a[0].m_fX, 1680.0f, 0.01f);
    EXPECT_NEAR(a[0].m_fY, 1000.0f, 0.01f);
    EXPECT_EQ(a[1].m_bShown, 0);
    EXPECT_EQ(a[2].m_nSquare, 5);
    // A square by the board's edge settles where the clamp holds the view.
    g_DiceBoard.m_Square[0].m_fX = 100.0f;
    g_DiceBoard.m_Square[0].m_fZ = 100.0f;
    RouteOn(0);
    // Centring (100, 100) would need a scroll of (-220, -140), which the clamp holds at (0, 0).
    // The view must count as settled there, or the keys would never be taken on this square.
    g_BoardCamera.m_fScrollX = g_BoardCamera.m_fScrollY = 0.0f;
    g_BoardCamera.m_bDirLatch = 0;
    Update(0x4, 0x4);
    EXPECT_EQ(g_BoardCamera.m_nRouteSquare, 1);
}

TEST_F(BoardCamera, TheMouseTakesTheArrowItClicks)
{
    RouteOn(8);
    // This first update places the arrows; their positions are read just below.
    Update(0, 0);
    const SBoardArrow& back = g_BoardMove.m_Arrow[2];
    SetMousePos640(static_cast<int>(back.m_fX - g_BoardCamera.m_fScrollX) + 10,
                   static_cast<int>(back.m_fY - g_BoardCamera.m_fScrollY));
    // Pointing alone only selects the arrow. The move comes with the button in the next update.
    Update(0, 0);
    EXPECT_EQ(g_BoardMove.m_Arrow[2].m_bSelected, 1);
    EXPECT_EQ(g_BoardMove.m_Arrow[0].m_bSelected, 0);
    Update(0x8000000, 0x8000000);
    EXPECT_EQ(g_BoardCamera.m_nRouteSquare, 5);
    EXPECT_EQ(g_BoardCamera.m_nRouteArrow, 2);
}

TEST_F(BoardCamera, StateThreeKeepsToTheNearWindowAndPassesTheGoal)
{
    // Square 9 is the goal: no way on in the free view; in the near view
    // the next index is taken when it is near.
    for (SBoardSquare& sq : g_DiceBoard.m_Square)
        sq.m_bNear = 0;
    RouteOn(9);
    Update(0, 0);
    EXPECT_EQ(g_BoardMove.m_Arrow[0].m_bShown, 0);
    g_BoardCamera.m_nState = CAMERA_ROUTE_NEAR;
    // In this state an arrow needs its neighbour marked near. Square 8 is the only one marked, so
    // the way back shows now and goes when the mark is cleared below.
    g_DiceBoard.m_Square[8].m_bNear = 1;
    Update(0, 0);
    EXPECT_EQ(g_BoardMove.m_Arrow[0].m_bShown, 0) << "square 10 is off the board";
    EXPECT_EQ(g_BoardMove.m_Arrow[2].m_nSquare, 8);
    g_DiceBoard.m_Square[8].m_bNear = 0;
    Update(0, 0);
    EXPECT_EQ(g_BoardMove.m_Arrow[2].m_bShown, 0);
}
