/*
 * Battle objects are moved through timers, jumps, turns, knockbacks, circle moves and walks, one
 * simulated frame at a time, and checked for position, facing and finish. A scene places an
 * object, a Set call starts the motion, and each Step call advances it by the global
 * g_fBtFrameTime, which the tests write themselves. The return value differs: StepJump gives 1 in
 * flight and 0 on landing, while the other Step calls give 0 under way and 1 when done.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math_util.h"
#include "grid_scene.h"

namespace {

using gridtest::GridScene;
using gridtest::Place;

// Holds the global frame time for one scope. The destructor writes 0 and not the earlier value, so
// nested deltas would not restore the outer one.
struct FrameDelta {
    explicit FrameDelta(float ms) { g_fBtFrameTime = ms; }
    ~FrameDelta() { g_fBtFrameTime = 0.0f; }
};

TEST(GridMotion, ActionTimerCountsWholeMilliseconds)
{
    GridScene s;
    SBtObjWork& o = s.Put(0, BTF_PARTY, 4, 4);
    FrameDelta f(33.333332f);
    // The frame of 33.33 ms counts as 33, leaving 50 - 33 = 17. The next frame needs more than 17,
    // so the timer reports its end and keeps the 17.
    SetActionTimer(&o, 50);
    EXPECT_FALSE(IsActionTimeUp(&o));
    EXPECT_EQ(o.dwActTimer, 17u);
    EXPECT_TRUE(IsActionTimeUp(&o));
    EXPECT_EQ(o.dwActTimer, 17u);
    g_fBtFrameTime = 0.0f;
    SetActionTimer(&o, 1);
    EXPECT_FALSE(IsActionTimeUp(&o));
}

TEST(GridMotion, JumpTimes)
{
    GridScene s;
    SBtObjWork& o = s.Put(0, BTF_PARTY, 4, 4);
    const float g = 9.81f, h = 2.0f;
    const float v = std::sqrt(2 * g * h);
    struct Case {
        const char* name;
        float dy;
        float seconds;
    };
    // With h = 2 the launch speed is about 6.26, so a flat jump lasts about 1.28 s. A lower goal
    // adds the extra fall, a higher one shortens the way down, and a goal above the apex gets the
    // climb time of about 0.64 s.
    const Case cases[] = {
        {"flat", 0.0f, 2 * v / g},
        {"one down", -1.0f, 2 * v / g + (std::sqrt(v * v + 2 * g * 1.0f) - v) / g},
        {"one up", 1.0f, v / g + std::sqrt(2 * g * (h - 1.0f)) / g},
        {"above the apex", 3.0f, v / g},
    };
    for (const Case& c : cases) {
        Place(o, 4, 4);
        const D3DXVECTOR3 goal(6, c.dy, 4);
        const DWORD ms = g_Battle.SetJump(&o, &goal, h, 1.0f);
        EXPECT_NEAR(static_cast<double>(ms), c.seconds * 1000.0, 1.0) << c.name;
        EXPECT_FLOAT_EQ(o.fJumpSpeed, v) << c.name;
    }
    // In the air: the height follows the throw; the landing puts it on the goal.
    Place(o, 4, 4);
    const D3DXVECTOR3 goal(6, 0, 4);
    const DWORD ms = g_Battle.SetJump(&o, &goal, h, 1.0f);
    // Half the flight time puts the object at the apex, midway between x = 4 and x = 6. The second
    // step uses up the rest.
    FrameDelta f(ms / 2.0f);
    EXPECT_EQ(g_Battle.StepJump(&o, 1.0f), 1);
    EXPECT_NEAR(o.pDisp->Chr.m_vPos[1], h, 0.01);
    EXPECT_NEAR(o.pDisp->Chr.m_vPos[0], 5.0f, 0.01);
    EXPECT_EQ(g_Battle.StepJump(&o, 1.0f), 0);
    EXPECT_EQ(o.pDisp->Chr.m_vPos[0], 6.0f);
    EXPECT_EQ(o.pDisp->Chr.m_vPos[1], 0.0f);
    // No gravity: no flight at all.
    EXPECT_EQ(g_Battle.SetJump(&o, &goal, h, 0.0f), 0u);
}

TEST(GridMotion, TurnsTheShortWay)
{
    GridScene s;
    SBtObjWork& o = s.Put(0, BTF_PARTY, 4, 4);
    g_Battle.SetFacing(&o, 350.0f);
    g_Battle.SetTurn(&o, 10.0f, 20.0f);
    // The short way from 350 to 10 is 20 degrees, one second at speed 20. The direction runs on to
    // 370 instead of wrapping, so halfway is 360.
    EXPECT_FLOAT_EQ(o.fTurnDuration, 1000.0f);
    FrameDelta f(500.0f);
    EXPECT_EQ(g_Battle.StepTurn(&o, false), 0);
    EXPECT_FLOAT_EQ(o.fDir, 360.0f);
    EXPECT_EQ(g_Battle.StepTurn(&o, false), 1);
    EXPECT_FLOAT_EQ(o.fDir, 370.0f);
    // Backwards the same way, eased; no speed turns at once.
    g_Battle.SetFacing(&o, 10.0f);
    g_Battle.SetTurn(&o, 350.0f, 20.0f);
    EXPECT_FLOAT_EQ(o.fTurnStart, 370.0f);
    g_fBtFrameTime = 250.0f;
    g_Battle.StepTurn(&o, true);
    // A quarter of the way in time, an even turn from 370 to 350 would be at 365. Easing starts
    // slower, so the direction is still above that.
    EXPECT_GT(o.fDir, 365.0f);
    g_Battle.SetTurn(&o, 90.0f, 0.0f);
    EXPECT_FLOAT_EQ(o.fDir, 90.0f);
    EXPECT_EQ(g_Battle.StepTurn(&o, true), 1);
}

TEST(GridMotion, KnockbackLandsBeforeWallsAndInsideTheGrid)
{
    // A wall across the whole row z = 10: nothing beyond it is reachable.
    std::vector<std::string> g = gridtest::kOpen;
    g[10] = std::string(17, '#');
    struct Case {
        const char* name;
        float x, z, angle;
        int cells;
        D3DXVECTOR3 want;
    };
    // Angle 0 pushes towards larger z. From z = 8, three cells would end at 11, but the wall at 10
    // stops the push at 9. Angle 80 lands on the straight line along x, with z unchanged.
    const Case cases[] = {
        {"wall one away", 8, 8, 0, 3, D3DXVECTOR3(8, 0, 9)},
        {"grid edge", 4, 15, 10, 3, D3DXVECTOR3(4, 0, 16)},
        {"diagonal", 4, 4, 225, 2, D3DXVECTOR3(2, 0, 2)},
        {"open", 4, 4, 80, 3, D3DXVECTOR3(7, 0, 4)},
    };
    for (const Case& c : cases) {
        GridScene s(g);
        SBtObjWork& o = s.Put(8, BTF_ENEMY, c.x, c.z, 2);
        g_Battle.SetKnockback(&o, c.angle, c.cells, 300, 1);
        EXPECT_EQ(o.vGoal, c.want) << c.name;
        EXPECT_TRUE(o.wFlags2 & BTF2_AT_GOAL) << c.name;
        FrameDelta f(200.0f);
        EXPECT_EQ(g_Battle.StepKnockback(&o), 0);
        EXPECT_EQ(g_Battle.StepKnockback(&o), 1);
        EXPECT_EQ(o.pDisp->Chr.m_vPos[0], c.want.x) << c.name;
        EXPECT_EQ(o.pDisp->Chr.m_vPos[2], c.want.z) << c.name;
        EXPECT_FALSE(o.wFlags2 & BTF2_AT_GOAL);
        // The open case moves three cells with a MOV of 2, so the push is not bound by the stat
        // and must leave it unchanged.
        EXPECT_EQ(o.Status.m_sStat[STAT_MOV], 2);
    }
    GridScene s(g);
    SBtObjWork& o = s.Put(8, BTF_ENEMY, 8, 8);
    g_Battle.SetKnockback(&o, 0, 1, 0, 1);
    EXPECT_EQ(o.pDisp->Chr.m_vPos[2], 9.0f);
    EXPECT_EQ(o.dwActTimer, 0xFFFFFFFFu);
    // The object now stands at z = 9 with the wall right ahead, so this push cannot move it. Frame
    // time is 0 here, so the step ends without time passing.
    g_Battle.SetKnockback(&o, 0, 1, -1, 1);
    EXPECT_EQ(g_Battle.StepKnockback(&o), 1);
    EXPECT_EQ(o.pDisp->Chr.m_vPos[2], 9.0f);
}

TEST(GridMotion, CircleMoveFacesAcrossTheWayItGoes)
{
    GridScene s;
    SBtObjWork& o = s.Put(0, BTF_PARTY, 10, 8);
    EXPECT_EQ(g_Battle.SetCircleMove(&o, 8, 0, 8, 0, 2), 0);
    ASSERT_EQ(g_Battle.SetCircleMove(&o, 8, 0, 8, -90, 2), 1);
    // A quarter of a circle of radius 2 at 2 units a second.
    EXPECT_NEAR(static_cast<double>(o.dwActTimer), 3.14159 / 2 * 1000, 1.0);
    FrameDelta f(o.dwActTimer / 2.0f);
    EXPECT_EQ(g_Battle.StepCircleMove(&o), 0);
    const float* p = o.pDisp->Chr.m_vPos;
    const float out = GetAngleDeg(p[2] - 8, p[0] - 8);
    // The distance from the centre must stay 2 in mid-move, which a straight line between the end
    // points would not keep.
    EXPECT_NEAR(std::hypot(p[0] - 8, p[2] - 8), 2.0, 1e-4);
    EXPECT_NEAR(o.fDir, out - 90.0f, 1e-3);
    EXPECT_EQ(g_Battle.StepCircleMove(&o), 1);
    // The display flag keeps the facing.
    Place(o, 10, 8);
    g_Battle.SetFacing(&o, 33.0f);
    o.pDisp->Chr.m_wKind |= 0x0002;
    g_Battle.SetCircleMove(&o, 8, 0, 8, 90, 2);
    g_Battle.StepCircleMove(&o);
    EXPECT_EQ(o.fDir, 33.0f);
}

TEST(GridMotion, WalkAlongTheRouteAndStraightMove)
{
    std::vector<std::string> g = gridtest::kOpen;
    for (int z = 0; z < 12; ++z)
        g[z][6] = '#';
    GridScene s(g);
    SBtObjWork& o = s.Put(0, BTF_PARTY, 4, 4, 30);
    o.wWalkSpeed = 4;
    const D3DXVECTOR3 goal(8, 0, 4);
    g_Battle.SetWalkTo(&o, &goal);
    EXPECT_GT(o.nRouteLen, 8);
    FrameDelta f(33.333332f);
    int frames = 0, done = 0;
    float maxZ = 0;
    // The cap of 400 frames, about 13 seconds, ends the loop if the walk never reports its end;
    // the assertion on done then fails.
    while (!done && frames < 400) {
        done = g_Battle.StepWalk(&o);
        maxZ = std::max(maxZ, o.pDisp->Chr.m_vPos[2]);
        ++frames;
    }
    ASSERT_EQ(done, 1);
    EXPECT_EQ(o.pDisp->Chr.m_vPos[0], 8.0f);
    EXPECT_EQ(o.pDisp->Chr.m_vPos[2], 4.0f);
    EXPECT_GE(maxZ, 12.0f);  // around the wall
    // Straight: whole milliseconds of the frame.
    Place(o, 0, 0);
    EXPECT_EQ(SetMoveTo(&o, 3, 0, 4, 5), 1000u);
    // The distance is 5 at speed 5, so 1000 ms. The frame counts as 500, which gives exactly half
    // of x = 3; keeping the 0.9 would overshoot 1.5.
    g_fBtFrameTime = 500.9f;
    EXPECT_EQ(g_Battle.StepMove(&o), 0);
    EXPECT_FLOAT_EQ(o.pDisp->Chr.m_vPos[0], 1.5f);
    EXPECT_EQ(g_Battle.StepMove(&o), 1);
    EXPECT_EQ(o.pDisp->Chr.m_vPos[2], 4.0f);
    EXPECT_EQ(SetMoveTo(&o, 3, 0, 4, 0), 0u);
}

} // namespace
