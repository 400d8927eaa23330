/*
 * Drives the motion commands of battle scripts and checks positions, facings and the number of
 * frames they take. A timed move spends its first frame on set-up, then advances by g_fBtFrameTime
 * in each later frame, with the cursor staying on the command until the goal is reached; the next
 * opcode then runs in that same frame. The tests therefore set g_fBtFrameTime and the starting
 * places before the first s.Frame, and use Mark to see when control moves on. Facing 0 looks along
 * +z and 90 along +x.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "battle/battle_draw.h"
#include "bs_present_scene.h"
#include "core/math_util.h"

namespace {

using bstest::Code;
using bstest::Mark;
using bstest::Scene;

// move_lerp: sel, pos, x, y, z, ms, flags.
Code MoveLerp(int sel, int pos, float x, float y, float z, int ms, int flags)
{
    // Coordinates go in as thousandths, so 3 is stored as 3000. Position code 253 takes them as
    // the goal itself, 254 as an offset from the current target.
    return Code().u8(17).u8(sel).u8(pos).milli(x).milli(y).milli(z).u32(ms).u8(flags);
}

TEST(BsMotion, MultiFrameProtocol)
{
    // Each case: a command and the frames it takes; the mark after it
    // must run in the frame the command ends.
    struct Case {
        const char* name;
        Code cmd;
        float frameMs;
        int yields;  // frames that yield before the one that goes on
    };
    // Set-up counts as a yield, which is why a lerp of 0 ms still yields once, while a turn of 0
    // ms finishes without yielding.
    const Case cases[] = {
        {"lerp of 100 ms in 40 ms frames: set-up, 40, 80, then 120 ends", MoveLerp(255, 253, 3, 0, 0, 100, 0), 40, 3},
        {"lerp of 0 ms lands in the first step frame", MoveLerp(255, 253, 3, 0, 0, 0, 0), 40, 1},
        {"lerp to where the object stands answers at once", MoveLerp(255, 253, 1, 0, 1, 500, 0), 40, 0},
        {"leap_back with gravity 0 moves without a jump", Code().u8(16).u16(500).u16(0), 40, 0},
        {"turn toward its own position ends at once", Code().u8(11).u8(255).u8(255).u16(300), 40, 0},
        {"turn of 0 ms faces at once", Code().u8(11).u8(255).u8(8).u16(0), 40, 0},
        {"turn of 90 degrees over 100 ms", Code().u8(11).u8(255).u8(8).u16(100), 40, 3},
        {"frozen time never ends a timed move", MoveLerp(255, 253, 3, 0, 0, 100, 0), 0, 10},
    };
    for (const Case& c : cases) {
        Scene s;
        // The third case depends on this place: its goal is the same (1, 0, 1), so there is no way
        // to go.
        Scene::Place(*s.acting, 1, 0, 1);
        s.acting->pDisp->vSavedPoint = D3DXVECTOR3(5, 0, 5);
        s.Target(8, 3, 1);  // due +x of the acting object
        g_Battle.SetFacing(s.acting, 0.0f);
        g_fBtFrameTime = c.frameMs;
        s.Load(Code().then(c.cmd).then(Mark(7)));
        int n = 0;
        // The cap keeps the frozen-time case from looping forever; it leaves with n at 10, and the
        // checks for a finished command are then skipped.
        while (n < 10 && s.Frame()) {
            EXPECT_EQ(s.At(), 0) << c.name << ": a yield leaves the cursor on the command";
            EXPECT_EQ(s.acting->pDisp->byScriptVar, 0) << c.name;
            ++n;
        }
        EXPECT_EQ(n, c.yields) << c.name;
        if (n < 10) {
            EXPECT_EQ(s.acting->pDisp->byScriptVar, 7) << c.name << ": the next opcode runs in the same frame";
            EXPECT_EQ(s.slot.wFlags & (BS_SLOT_MOTION_A | BS_SLOT_MOTION_B), 0) << c.name;
        }
    }
}

TEST(BsMotion, MoveLerpClampsAndEases)
{
    struct Case {
        const char* name;
        int flags;
        float frameMs;
        std::vector<float> xs;  // x after each step frame
    };
    // Cosine easing at a quarter of the time: (1 - cos 45°) / 2 is about 0.146, so over the 2
    // units from x = 1 the object stands near 1.293.
    const float e25 = static_cast<float>((1 - std::cos(M_PI * 0.25)) / 2);
    // The way is 2 units in 100 ms. Frames of 70 ms give 1 + 2 * 0.7 = 2.4, then 140 ms counts as
    // 100 and gives 3.0 instead of 3.8.
    const Case cases[] = {
        {"linear", 0, 25, {1.5f, 2.0f, 2.5f, 3.0f}},
        {"clamped to the goal", 0, 70, {2.4f, 3.0f}},
        {"cosine eased", 2, 25, {1 + 2 * e25, 2.0f, 3 - 2 * e25, 3.0f}},
    };
    for (const Case& c : cases) {
        Scene s;
        Scene::Place(*s.acting, 1, 0, 0);
        s.Load(MoveLerp(255, 253, 3, 0, 0, 100, c.flags));
        g_fBtFrameTime = c.frameMs;
        ASSERT_TRUE(s.Frame()) << c.name;
        EXPECT_FLOAT_EQ(Scene::Pos(*s.acting).x, 1.0f) << c.name << ": the set-up frame does not move";
        for (float x : c.xs) {
            s.Frame();
            EXPECT_NEAR(Scene::Pos(*s.acting).x, x, 1e-5) << c.name;
        }
        // Compared exactly, against the stored thousandths scaled back, so no rounding from the
        // interpolation may remain in the final position.
        EXPECT_EQ(Scene::Pos(*s.acting).x, 3000 * 0.001f) << c.name << ": ends exactly on the goal";
        EXPECT_FALSE(s.Running()) << c.name;
    }
}

TEST(BsMotion, MoveLerpFacesAlongItsWay)
{
    Scene s;
    Scene::Place(*s.acting, 2, 0, 2);
    g_Battle.SetFacing(s.acting, 0.0f);
    // Goal: the target's position plus the offset, facing flag set.
    s.Target(8, 2, 0);
    s.Load(MoveLerp(255, 254, -2, 0, 0, 50, 1));
    g_fBtFrameTime = 50;
    s.Frame();
    s.Frame();
    EXPECT_EQ(Scene::Pos(*s.acting), D3DXVECTOR3(0, 0, 0));
    // The way from (2, 0, 2) to (0, 0, 0) runs equally along -x and -z, which is 180 + 45 degrees.
    EXPECT_NEAR(s.acting->fDir, 225.0f, 1e-3);
}

TEST(BsMotion, JumpsLandOnTheirGoals)
{
    struct Case {
        const char* name;
        Code cmd;
        D3DXVECTOR3 goal;
        bool hitPosition;  // the goal is the hit position before the target
    };
    // Goals follow from the start (2, 0, 2) and the target (6, 0, 4): leap_to adds 1 to the
    // target's z for (6, 0, 5), leap_by adds (-1, 0, 2) to the start for (1, 0, 4).
    const Case cases[] = {
        {"leap_to the target plus an offset", Code().u8(13).u8(255).u8(254).milli(0).milli(0).milli(1).u16(1000).u16(1000),
         D3DXVECTOR3(6, 0, 5), false},
        {"leap_by an offset", Code().u8(14).u8(255).milli(-1).milli(0).milli(2).u16(1000).u16(1000), D3DXVECTOR3(1, 0, 4),
         false},
        {"leap_back to the saved point", Code().u8(16).u16(1000).u16(1000), D3DXVECTOR3(4, 0, 0), false},
        {"leap_to_target keeps the start and lands before the target", Code().u8(15).u16(1000).u16(1000),
         D3DXVECTOR3(0, 0, 0), true},
    };
    for (const Case& c : cases) {
        Scene s;
        Scene::Place(*s.acting, 2, 0, 2);
        s.acting->pDisp->vSavedPoint = D3DXVECTOR3(4, 0, 0);
        SBtObjWork& t = s.Target(8, 6, 4);
        D3DXVECTOR3 goal = c.goal;
        // Worked out before the script runs, because the acting object is an input and the jump
        // moves it.
        if (c.hitPosition)
            g_Battle.GetHitPosition(&goal, s.acting, &t, s.acting->fRadius + t.fRadius);
        s.Load(Code().then(c.cmd).then(Mark(1)));
        g_fBtFrameTime = 20;
        ASSERT_TRUE(s.Frame()) << c.name;
        EXPECT_TRUE(s.slot.wFlags & BS_SLOT_MOTION_A) << c.name;
        bool bRose = false;
        int n = 0;
        while (s.Frame() && n < 500) {
            // Start and goals lie at height 0, so only a real flight can pass 0.1.
            bRose = bRose || Scene::Pos(*s.acting).y > 0.1f;
            ++n;
        }
        EXPECT_TRUE(bRose) << c.name << ": it flies";
        EXPECT_EQ(s.acting->pDisp->byScriptVar, 1) << c.name;
        const D3DXVECTOR3 p = Scene::Pos(*s.acting);
        EXPECT_NEAR(p.x, goal.x, 1e-4) << c.name;
        EXPECT_NEAR(p.y, goal.y, 1e-4) << c.name;
        EXPECT_NEAR(p.z, goal.z, 1e-4) << c.name;
        if (c.hitPosition) {
            // The preset (4, 0, 0) has been replaced by the start, the point a later leap_back
            // would return to.
            EXPECT_EQ(s.acting->pDisp->vSavedPoint, D3DXVECTOR3(2, 0, 2)) << c.name;
        }
    }
}

TEST(BsMotion, TurnTakesTheShortWayOverItsTime)
{
    Scene s;
    Scene::Place(*s.acting, 4, 0, 4);
    g_Battle.SetFacing(s.acting, 350.0f);
    // turn_to_ex toward angle 30 (position code 253: the added angle itself).
    s.Load(Code().u8(12).u8(255).u8(253).u16(30).u16(400).u8(0));
    g_fBtFrameTime = 100;
    ASSERT_TRUE(s.Frame());
    s.Frame();
    EXPECT_NEAR(s.acting->fDir, 360.0f, 1e-3) << "a quarter of the 40 degrees";
    s.Frame();
    s.Frame();
    EXPECT_FALSE(s.Frame());
    // Wrapped first, since the turn counts up through 360 and the facing may end a full circle
    // above 30.
    EXPECT_NEAR(WrapDegrees(s.acting->fDir), 30.0f, 1e-3);
}

TEST(BsMotion, StraightMovesAndWalks)
{
    // move_to mode 1 kind 0 toward the target, stopping 1 short of it.
    Scene s;
    Scene::Place(*s.acting, 2, 0, 2);
    s.Target(8, 6, 2);
    s.Load(Code().u8(32).u8(1).u8(255).u8(254).u8(0).milli(-1).milli(2).then(Mark(3)));
    g_fBtFrameTime = 250;
    ASSERT_TRUE(s.Frame());
    EXPECT_TRUE(s.slot.wFlags & BS_SLOT_MOTION_B);
    EXPECT_EQ(s.acting->pDisp->vDirection, D3DXVECTOR3(1, 0, 0));
    // Counts the set-up frame already run. Each step covers 0.5, so 3 units need six steps: five
    // yield, and the sixth arrives and is not counted.
    int n = 1;
    while (s.Frame())
        ++n;
    EXPECT_EQ(n, 6) << "3 units at 2 per second: set-up and five more frames";
    EXPECT_EQ(Scene::Pos(*s.acting), D3DXVECTOR3(5, 0, 2));
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 3);

    // move_dir goes on along that direction and faces it.
    g_Battle.SetFacing(s.acting, 0.0f);
    // Needs the vDirection left by the move above. The facing was just put back to 0, so the 90
    // checked below comes from this move.
    s.Load(Code().u8(33).u8(0).u8(255).milli(1).milli(4));
    while (s.Frame()) {
    }
    EXPECT_EQ(Scene::Pos(*s.acting), D3DXVECTOR3(6, 0, 2));
    EXPECT_FLOAT_EQ(s.acting->fDir, 90.0f);
}

TEST(BsMotion, Placement)
{
    Scene s;
    SBtObjWork& t = s.Target(8, 6, 4);
    t.pDisp->vCentreOffset = D3DXVECTOR3(0, 1, 0);
    Scene::Place(*s.acting, 2, 0, 2);
    // set_pos of the target at the acting object plus (1, 0, 0), then
    // set_pos_base at the grid centre, minus its centre offset.
    s.Load(Code().u8(8).u8(254).u8(255).milli(1).milli(0).milli(0));
    s.Frame();
    EXPECT_EQ(Scene::Pos(t), D3DXVECTOR3(3, 0, 2));
    // The numbers are (8, 0, 8) plus 2 in height minus the centre offset of 1, giving (8, 1, 8);
    // the plain set_pos above left the offset out.
    s.Load(Code().u8(9).u8(8).u8(243).milli(0).milli(2).milli(0));
    s.Frame();
    EXPECT_EQ(Scene::Pos(t), D3DXVECTOR3(8, 1, 8));

    // save_pos 247 keeps every object's position; set_pos_mode 5 brings
    // it back.
    Scene::Place(g_BtObjWork[20], 9, 9, 9);
    s.Load(Code().u8(137).u8(247));
    s.Frame();
    for (int n = 0; n < BT_OBJ_COUNT; ++n)
        EXPECT_EQ(g_BtChrDisp[n].vSavedPoint, Scene::Pos(g_BtObjWork[n])) << n;
    // Moves the target away so that its return to (8, 1, 8) can only come from the saved point.
    Scene::Place(t, 0, 0, 0);
    s.Load(Code().u8(10).u8(254).u8(5).u8(0).u32(0));
    s.Frame();
    EXPECT_EQ(Scene::Pos(t), D3DXVECTOR3(8, 1, 8));
}

TEST(BsMotion, DegOnAPartTurnsItAboutItsBody)
{
    Scene s;
    SBtObjWork& body = s.fx.Obj(9, BTF_ENEMY);
    Scene::Place(body, 8, 0, 8);
    SBtObjWork& part = s.Target(10, 8, 10);  // 2 ahead (+z) of the body
    part.wFlags2 |= 0x0080;
    // The part's block names object 9 as the body it belongs to.
    SBtScriptBlock& pb = g_Battle.m_ScriptBlock[10];
    // Byte 4 holds the offset, 100, at which the body's object number is found.
    pb.byData[4] = 100;
    pb.byData[100] = 9;
    g_Battle.SetFacing(&part, 0.0f);
    s.Load(Code().u8(3).u8(254).u16(90));
    s.Frame();
    // The part keeps its distance of 2 ahead of the body: (8, 10) at facing 0 becomes (10, 8) in x
    // and z at facing 90.
    const D3DXVECTOR3 p = Scene::Pos(part);
    EXPECT_NEAR(p.x, 10.0f, 1e-4) << "turned with its new facing";
    EXPECT_NEAR(p.z, 8.0f, 1e-4);
    EXPECT_FLOAT_EQ(part.fDir, 90.0f);
}

}  // namespace
