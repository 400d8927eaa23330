// The camera on a fake clock: player turning within yaw ranges and 45-degree
// snaps, every motion type, eye-mode changes, the collision-limited follow
// and the hole search on synthetic scroll octrees, shakes, the published
// matrices against D3DX references, and culling through the installed cone.
#include <cmath>
#include <cstring>

#include "core/frame_util.h"
#include "core/input.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "world_fixture.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/display_list.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "render/zsort.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/fake_screen_device.h"
#include "testkit/model_writer.h"
#include "ui/caption_window.h"

namespace {

using namespace fieldtest;

// Tests on this fixture set up a pending turn through AddYawSpeed and then let Turn drain it. The
// camera, frame timer, configuration and key state are globals, so each test sets the ones it
// depends on before it reads a result.
class CameraTest : public FieldWorldTest {
protected:
    // Plays the pending turn out in steps of the frame time.
    void Turn()
    {
        // UpdateRotation takes its share off m_fYawSpeed until nothing is left. The cap of 1000
        // rounds keeps a turn that never runs out from hanging the test; the yaw check after it
        // would fail instead.
        for (int i = 0; i < 1000 && g_Camera.m_fYawSpeed != 0; ++i)
            g_Camera.UpdateRotation();
    }
};

TEST_F(CameraTest, TurningKeepsToTheYawRange)
{
    // A minimum above the maximum means the range passes through 0. For 300 to 60, a turn from 50
    // by 30 would reach 80 and stops at 60, while 310 by -30 would reach 280 and stops at 300.
    // Turning from 10 by -30 crosses 0 but stays inside, so it ends at 340 without being clamped.
    struct {
        WORD wMin, wMax;
        float fYaw, fTurn, fEnd;
        bool bInRangeAfter;
    } const kCases[] = {
        {0, 360, 350, 30, 20, true},    // free: wraps through 0
        {0, 360, 10, -30, 340, true},
        {0, 0, 0, 10, 0, true},         // (0, 0) clamps both ways
        {0, 0, 0, -10, 0, true},
        {90, 180, 170, 30, 180, true},  // clamped at the top
        {90, 180, 100, -30, 90, true},  // and at the bottom
        {300, 60, 50, 30, 60, true},    // a range through 0
        {300, 60, 310, -30, 300, true},
        {300, 60, 10, -30, 340, true},  // turning back through 0 inside it
        {300, 60, 350, 30, 20, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.wMin << "-" << c.wMax << " from " << c.fYaw << " by " << c.fTurn);
        g_Camera.SetYawRange(c.wMin, c.wMax);
        g_Camera.SetYaw(c.fYaw);
        // Drops what an earlier case may have left pending, so the turn under test is exactly
        // fTurn.
        g_Camera.m_fYawSpeed = 0;
        g_Camera.AddYawSpeed(c.fTurn);
        Turn();
        EXPECT_NEAR(g_Camera.GetYaw(), c.fEnd, 1e-3);
        EXPECT_EQ(g_Camera.IsYawInRange(), c.bInRangeAfter);
        // HasYawRange compares the two bounds and nothing more: 0 to 360 counts as a range
        // although it turns freely, and (0, 0) does not although it clamps.
        EXPECT_EQ(g_Camera.HasYawRange(), c.wMin != c.wMax);
    }
    // The range test does not move the yaw.
    g_Camera.SetYawRange(90, 180);
    // SetYaw stores an angle outside the range as it is. Clamping belongs to the turn, so 200 must
    // survive both the setter and the query.
    g_Camera.SetYaw(200);
    EXPECT_FALSE(g_Camera.IsYawInRange());
    EXPECT_EQ(g_Camera.GetYaw(), 200.0f);
    g_Camera.SetYawRange(300, 60);
    // Covers both sides of the wrap and the lower bound 300 itself, which belongs to the range. A
    // plain min <= yaw <= max test would reject all four.
    for (float y : {0.0f, 59.0f, 300.0f, 359.0f}) {
        g_Camera.SetYaw(y);
        EXPECT_TRUE(g_Camera.IsYawInRange()) << y;
    }
    g_Camera.SetYaw(200);
    EXPECT_FALSE(g_Camera.IsYawInRange());
}

TEST_F(CameraTest, TurnStepsAtFrameTimeAndStopsUnderScriptControl)
{
    g_Camera.SetYawRange(0, 360);
    g_Camera.SetYaw(0);
    // Five degrees are pending and one 10 ms frame takes 2 of them, so 3 must remain for later
    // frames.
    g_FrameTimer.m_fFrameDelta = 10.0f; // 2 degrees a frame
    g_Camera.AddYawSpeed(5);
    g_Camera.UpdateRotation();
    EXPECT_FLOAT_EQ(g_Camera.GetYaw(), 2.0f);
    EXPECT_FLOAT_EQ(g_Camera.m_fYawSpeed, 3.0f);
    // Under script control the rest of the turn is thrown away, not kept for later: the yaw stays
    // at 2 and the pending 3 degrees become 0. Otherwise the camera would jerk on when control
    // returns.
    m_pState->m_dwFlags |= CAMFLAG_A_CONTROLLED;
    g_Camera.UpdateRotation();
    EXPECT_FLOAT_EQ(g_Camera.GetYaw(), 2.0f);
    EXPECT_EQ(g_Camera.m_fYawSpeed, 0.0f);
}

TEST_F(CameraTest, FortyFiveDegreeSnaps)
{
    g_Config.bCamera45Deg = 1;
    g_Camera.SetYawRange(0, 360);
    // In this mode the sign of the turn picks the direction and the goal is the next multiple of
    // 45 that way. From 100 that is 90 or 135; from exactly 90 it is a full 45 away. 359.5 goes up
    // to 360, which must read as 0.
    struct {
        float fYaw, fTurn, fEnd;
    } const kCases[] = {
        {90, 1, 135}, {90, -1, 45}, {100, -1, 90}, {100, 1, 135}, {0, -1, 315}, {359.5f, 1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.fYaw << " " << c.fTurn);
        g_Camera.SetYaw(c.fYaw);
        g_Camera.m_fYawSpeed = 0;
        g_Camera.AddYawSpeed(c.fTurn);
        Turn();
        EXPECT_NEAR(g_Camera.GetYaw(), c.fEnd, 1e-3);
    }
    // A key pressed while a snap still turns is ignored.
    g_Camera.SetYaw(90);
    g_Camera.AddYawSpeed(1);
    g_Camera.UpdateRotation();
    // The amount still to turn after one frame. The assertion that it is not zero proves the snap
    // is still running, without which the opposite key below would start a new snap.
    const float fPending = g_Camera.m_fYawSpeed;
    ASSERT_NE(fPending, 0.0f);
    g_Camera.AddYawSpeed(-1);
    EXPECT_EQ(g_Camera.m_fYawSpeed, fPending);
    Turn();
    EXPECT_NEAR(g_Camera.GetYaw(), 135, 1e-3);
}

TEST_F(CameraTest, TurnKeysAndWheel)
{
    // The held keys are global input state, so they are put back at the end for the tests that
    // follow.
    const DWORD dwSavedHold = g_dwKeyHold;
    // Opposite keys cancel out, and a turn key takes precedence over the wheel: Z with wheel up
    // gives 0.8, not 12.8. The reverse setting flips the sign of the wheel step.
    struct {
        DWORD dwHold;
        bool bReverse;
        float fSpeed;
    } const kCases[] = {
        {KEY_Z, false, 0.8f},  {KEY_X, false, -0.8f}, {KEY_Z | KEY_X, false, 0},
        {KEY_WHEEL_UP, false, 12}, {KEY_WHEEL_DOWN, false, -12}, {KEY_WHEEL_UP, true, -12},
        {KEY_Z | KEY_WHEEL_UP, false, 0.8f}, {0, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dwHold);
        g_Camera.m_fYawSpeed = 0;
        g_dwKeyHold = c.dwHold;
        g_Config.bWheelReverse = c.bReverse;
        // Set again for each case so that a wheel step is present whatever the call before did
        // with it.
        g_WindowMouse.nWheel = 1;
        RotateCameraByInput(10.0f);
        EXPECT_FLOAT_EQ(g_Camera.m_fYawSpeed, c.fSpeed);
    }
    g_dwKeyHold = dwSavedHold;
}

TEST_F(CameraTest, TimedMotionsFollowTheirCourse)
{
    m_pState->m_dwFlags |= CAMFLAG_A_CONTROLLED;
    const float kHalfEased = 0.5f; // the cosine curve passes the middle at t = 0.5
    // The lambdas capture nothing, so they convert to the plain function pointers of the table,
    // and they reach the camera through the global. Yaw and eye run linearly while the other
    // motions follow the cosine curve, which is what bEased selects.
    struct {
        const char* pszName;
        void (*pfnStart)(DWORD ms);
        float (*pfnRead)();
        float fStart, fGoal;
        bool bEased;
    } const kCases[] = {
        {"target", [](DWORD ms) { g_Camera.TargetTo(V(10, 0, 0), ms, 1); },
         [] { V v; g_Camera.GetTarget(&v); return v.x; }, 0, 10, true},
        {"yaw", [](DWORD ms) { g_Camera.YawTo(40, ms, 1); }, [] { return g_Camera.GetYaw(); }, 0, 40, false},
        {"distance", [](DWORD ms) { g_Camera.DistanceTo(4.8f, ms, 1); },
         [] { return g_Camera.m_pParam->m_fDistance; }, 2.8f, 4.8f, true},
        {"eye", [](DWORD ms) { g_Camera.EyeTo(V(0, 9.5f, 10), ms, 1); },
         [] { V v; g_Camera.GetEye(&v); return v.z; }, -10, 10, false},
        {"roll", [](DWORD ms) { g_Camera.RollTo(30, ms, 1); }, [] { return g_Camera.m_pParam->m_fRoll; }, 0, 30, true},
        {"pitch", [](DWORD ms) { g_Camera.PitchTo(-20, ms, 1); }, [] { return g_Camera.m_fPitch; }, 0, -20, true},
        {"fov", [](DWORD ms) { g_Camera.FovTo(0.5f, ms, 1); }, [] { return g_Camera.m_pParam->m_fFov; },
         CAMERA_DEFAULT_FOV, 0.5f, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        // A new camera per case keeps the previous motion and its end value out of this one. The
        // readers go through m_pParam straight afterwards, so SetParamBlock(nullptr) has to leave
        // a usable block with the start values of the table in it.
        g_Camera = CCamera();
        g_Camera.SetParamBlock(nullptr);
        g_Camera.SetYawRange(0, 360);
        g_Camera.SetTarget(0, 0, 0);
        // With 400 ms from 1000, the samples below fall at a quarter (1100), at half (1200) and
        // past the end (1500).
        SetTime(1000);
        c.pfnStart(400);
        // Starting a timed motion must not move anything yet; the value changes in UpdateMotions.
        EXPECT_FALSE(g_Camera.IsMotionDone(1));
        EXPECT_FLOAT_EQ(c.pfnRead(), c.fStart);
        SetTime(1100);
        g_Camera.UpdateMotions();
        // The quarter point is what tells the two curves apart, since both give 0.5 at half time.
        // The linear yaw, for example, stands at 10 of its 40 degrees here.
        const float q = c.bEased ? CosineInterp(0, 1, 0.25f) : 0.25f;
        EXPECT_NEAR(c.pfnRead(), c.fStart + (c.fGoal - c.fStart) * q, 1e-4);
        SetTime(1200);
        g_Camera.UpdateMotions();
        EXPECT_NEAR(c.pfnRead(), c.fStart + (c.fGoal - c.fStart) * (c.bEased ? kHalfEased : 0.5f), 1e-4);
        // 100 ms past the end the value must rest on the goal, not run on beyond it.
        SetTime(1500);
        g_Camera.UpdateMotions();
        EXPECT_NEAR(c.pfnRead(), c.fGoal, 1e-5);
        EXPECT_TRUE(g_Camera.IsMotionDone(1));
        EXPECT_TRUE(g_Camera.IsMotionDone(0xFF));

        // No duration: at once, and the slot stays idle.
        g_Camera = CCamera();
        g_Camera.SetParamBlock(nullptr);
        g_Camera.SetTarget(0, 0, 0);
        // No UpdateMotions follows, so the start call itself has to apply the goal.
        c.pfnStart(0);
        EXPECT_NEAR(c.pfnRead(), c.fGoal, 1e-5);
        EXPECT_TRUE(g_Camera.IsMotionDone(1));
    }
}

TEST_F(CameraTest, MotionsRunOnlyUnderControlAndStopOnRequest)
{
    // The request is accepted without a control flag but does not advance until one is set.
    g_Camera.DistanceTo(10, 100, 3);
    SetTime(1200);
    g_Camera.UpdateMotions();
    EXPECT_FLOAT_EQ(Param().m_fDistance, 2.8f) << "no control flag: nothing moves";
    // The second flag word enables motions as well. The clock already stands beyond the 100 ms
    // duration, so one update goes straight to the goal of 10.
    m_pState->m_dwFlags2 |= CAMFLAG_B_MOTIONS;
    g_Camera.UpdateMotions();
    EXPECT_FLOAT_EQ(Param().m_fDistance, 10.0f);

    // Asking for the value it has leaves the slot idle.
    g_Camera.DistanceTo(10, 100, 3);
    EXPECT_TRUE(g_Camera.IsMotionDone(3));
    g_Camera.DistanceTo(4, 100, 3);
    g_Camera.RollTo(5, 100, 4);
    // 0xFF asks about the slots together and is false while one of them still runs; here 3 and 4
    // both do.
    EXPECT_FALSE(g_Camera.IsMotionDone(0xFF));
    g_Camera.StopMotion(3);
    EXPECT_TRUE(g_Camera.IsMotionDone(3));
    // 0xFFFF stops the motions in all slots, where a slot number stops just that one.
    g_Camera.StopMotion(0xFFFF);
    EXPECT_TRUE(g_Camera.IsMotionDone(0xFF));
    // A slot out of range starts nothing.
    g_Camera.DistanceTo(1, 100, 8);
    EXPECT_TRUE(g_Camera.IsMotionDone(0xFF));
}

TEST_F(CameraTest, YawMotionTakesTheShorterWay)
{
    m_pState->m_dwFlags |= CAMFLAG_A_CONTROLLED;
    g_Camera.SetYawRange(0, 360);
    g_Camera.SetYaw(350);
    // From 350 to 10 the short way is 20 degrees up through 0, not 340 down. Halfway, 350 + 10 =
    // 360 has to come back wrapped as 0, or the check would fail.
    g_Camera.YawTo(10, 200, 0);
    SetTime(1100);
    g_Camera.UpdateMotions();
    EXPECT_NEAR(g_Camera.GetYaw(), 0.0f, 1e-3);
    SetTime(1200);
    g_Camera.UpdateMotions();
    EXPECT_NEAR(g_Camera.GetYaw(), 10.0f, 1e-3);
}

TEST_F(CameraTest, ShakeIsSeededAndEndsClean)
{
    m_pState->m_dwFlags |= CAMFLAG_A_CONTROLLED;
    // The same seed is used again further down to replay the draws the shake made.
    SeedRandom(77);
    g_Camera.Shake(2.0f, 1.0f, 0.5f, 100, 5);
    EXPECT_TRUE(Param().m_wFlags & CAMERA_PARAM_VIEW_OFFSET);
    // Before the first update the offset is the full amplitude; random values come in with
    // UpdateMotions.
    EXPECT_EQ(g_Camera.m_vOffset, V(2.0f, 1.0f, 0.5f));
    EXPECT_TRUE(g_Camera.IsMotionDone(5)) << "a shake counts as done";
    g_FrameTimer.m_fFrameDelta = 16;
    SetTime(1016);
    g_Camera.UpdateMotions();
    SeedRandom(77);
    // An amplitude is the full width of the swing: x and z lie between -1 and 0.98, y between -0.5
    // and 0.49. The draws must stay in the order x, z, y because each one advances the generator.
    const float x = -1.0f + (Random() % 100) * 2.0f * 0.01f;
    const float z = -1.0f + (Random() % 100) * 2.0f * 0.01f;
    const float y = -0.5f + (Random() % 100) * 1.0f * 0.01f;
    EXPECT_FLOAT_EQ(g_Camera.m_vOffset.x, x);
    EXPECT_FLOAT_EQ(g_Camera.m_vOffset.z, z);
    EXPECT_FLOAT_EQ(g_Camera.m_vOffset.y, y);
    // The countdown holds the offset for 10 ms.
    g_FrameTimer.m_fFrameDelta = 5;
    // Only 5 ms have passed since the last draw, so x must be the same value and not a new one.
    SetTime(1021);
    g_Camera.UpdateMotions();
    EXPECT_FLOAT_EQ(g_Camera.m_vOffset.x, x);
    // The shake's 100 ms are over, so it must clear both the offset and its flag; a leftover
    // offset would keep the view displaced.
    SetTime(1100);
    g_Camera.UpdateMotions();
    EXPECT_EQ(g_Camera.m_vOffset, V(0, 0, 0));
    EXPECT_FALSE(Param().m_wFlags & CAMERA_PARAM_VIEW_OFFSET);
    // The slot type is read directly because IsMotionDone is true for a running shake too.
    EXPECT_EQ(g_Camera.m_Motion[5].m_wType, CAMMOT_IDLE);
}

TEST_F(CameraTest, OpenEndedMotions)
{
    m_pState->m_dwFlags |= CAMFLAG_A_CONTROLLED;
    m_Chrs[3].m_vPos[0] = 10;
    g_Camera.SetTarget(0, 0, 0);
    g_Camera.LookAtChr(3, 100, 0);
    EXPECT_EQ(g_Camera.m_wFollow, 3);
    EXPECT_FALSE(g_Camera.IsMotionDone(0));
    // This motion advances by frame time, not by the clock: 25 of 100 ms covers a quarter of the
    // way, so the target goes from 0 to 2.5 with the clock unchanged.
    g_FrameTimer.m_fFrameDelta = 25;
    g_Camera.UpdateMotions();
    EXPECT_FLOAT_EQ(Target().x, 2.5f);
    g_FrameTimer.m_fFrameDelta = 200; // a step past the goal lands on it
    g_Camera.UpdateMotions();
    EXPECT_FLOAT_EQ(Target().x, 10.0f);
    SetTime(100000);
    g_Camera.UpdateMotions();
    EXPECT_FALSE(g_Camera.IsMotionDone(0)) << "runs until stopped";

    // No duration: onto the character at once, never NaN.
    m_Chrs[4].m_vPos[2] = -7;
    g_Camera.LookAtChr(4, 0, 1);
    EXPECT_EQ(Target(), V(0, 0, -7));
    EXPECT_TRUE(g_Camera.IsMotionDone(1));

    // A static can be used in the lambda without a capture, which keeps it convertible to the
    // hook's function pointer. It is reset on its own line because a static's initial value
    // applies just once per process.
    static int s_nKeepSlot;
    s_nKeepSlot = -1;
    g_CameraHooks.pfnKeepChrOnScreen = [](int nSlot) { s_nKeepSlot = nSlot; };
    // The character number and the slot differ on purpose: the hook must receive slot 6, not
    // character 9.
    g_Camera.FollowChrTo(9, 500, 6);
    g_Camera.UpdateMotions();
    EXPECT_EQ(s_nKeepSlot, 6);
    EXPECT_FALSE(g_Camera.IsMotionDone(6));

    // A frame that is not found leaves the target where it is.
    m_pState->m_dwFlags |= CAMFLAG_A_BATTLE;
    // Stops the open-ended motions started above, which would otherwise go on moving the target.
    g_Camera.StopMotion(0xFFFF);
    g_Camera.SetTarget(1, 2, 3);
    g_Camera.LookAtFrame(nullptr, "nothing", 100, 2);
    g_Camera.UpdateMotions();
    EXPECT_EQ(Target(), V(1, 2, 3));
    // A missing frame does not end the motion; it stays active and simply leaves the target alone.
    EXPECT_FALSE(g_Camera.IsMotionDone(2));
    EXPECT_FALSE(g_Camera.IsMotionDone(0xFF));
}

// Two look targets of battle characters at +-4 on x; the battle says a
// character is on screen once the distance reaches 5.
struct FitFixture {
    // Returns true for a position found. The two points lie evenly about the origin, so their box
    // is centred on (0, 0, 0).
    static bool Position(int nChr, D3DXVECTOR3* p)
    {
        *p = V(nChr == 1 ? -4.0f : 4.0f, 0, 0);
        return true;
    }
    // Reads the live camera distance, so the search has to store each distance it tries before it
    // asks. The small slack lets a sum of steps that ends just under 5 count as 5.
    static bool OnScreen(int) { return g_Camera.m_pParam->m_fDistance >= 5.0f - 1e-4f; }
};

TEST_F(CameraTest, FittingLookTargets)
{
    g_CameraHooks.pfnGetBattleChrPosition = FitFixture::Position;
    g_CameraHooks.pfnIsBattleChrOnScreen = FitFixture::OnScreen;
    V c;
    // With no targets added the centre must still be a defined point, the origin.
    g_Camera.GetTargetsBox(&c);
    EXPECT_EQ(c, V(0, 0, 0));
    g_Camera.AddTarget(1, "", 1);
    g_Camera.AddTarget(2, "", 1);
    g_Camera.GetTargetsBox(&c);
    EXPECT_EQ(c, V(0, 0, 0));
    // The search goes up from 3 until both characters are on screen, which happens at 5. The
    // tolerance allows for landing one step further.
    const float f = g_Camera.FitTargets(3, 10);
    EXPECT_NEAR(f, 5.0f, 0.11f);
    EXPECT_FLOAT_EQ(Param().m_fDistance, 2.8f) << "the distance is restored";
    // Never fitting gives the first distance not below the maximum.
    const float fOver = g_Camera.FitTargets(3, 4);
    EXPECT_GE(fOver, 4.0f);
    EXPECT_LT(fOver, 4.1f);

    // Sixteen at most.
    for (int i = 0; i < 20; ++i)
        g_Camera.AddTarget(1, "", 1);
    EXPECT_EQ(g_Camera.m_wTargetCount, CAMERA_TARGETS);

    // The list is full at this point and would refuse the two targets added next.
    g_Camera.ResetTargets();
    g_Camera.AddTarget(1, "", 1);
    g_Camera.AddTarget(2, "", 1);
    m_pState->m_dwFlags |= CAMFLAG_A_CONTROLLED;
    g_Camera.SetTarget(10, 0, 0);
    g_Camera.StartFitTargets(0, 3, 10, 2);
    EXPECT_EQ(Target(), V(0, 0, 0)) << "no duration fits at once";
    EXPECT_NEAR(Param().m_fDistance, 5.0f, 0.11f);
    g_Camera.SetTarget(10, 0, 0);
    // This call takes no slot and uses slot 2. Like a shake, the motion counts as done while it
    // runs, so its type is what shows that it started.
    g_Camera.FitTargetsOver(1000, 3, 10);
    EXPECT_EQ(g_Camera.m_Motion[2].m_wType, CAMMOT_FIT_TARGETS);
    EXPECT_TRUE(g_Camera.IsMotionDone(2));
    EXPECT_FALSE(m_pState->m_dwFlags & CAMFLAG_A_FOLLOW);
    // Runs the clock from 1000 to 2990, almost twice the duration, so the updates past the end are
    // covered as well.
    for (int i = 0; i < 200; ++i) {
        SetTime(1000 + 10 * i);
        g_Camera.UpdateMotions();
    }
    EXPECT_TRUE(std::isfinite(Target().x));
    EXPECT_LT(Target().x, 10.0f);
}

TEST_F(CameraTest, EyeModeConvertsOnce)
{
    Param().m_vEye[0] = 0;
    Param().m_vEye[1] = 1;
    Param().m_vEye[2] = -2;
    g_Camera.SetTarget(5, 0, 5);
    g_Camera.SetDistance(2);
    g_Camera.SetYaw(90);
    // The argument is the reverse of the stored mode: 0 selects the fixed eye (m_byEyeMode 1) and
    // 1 selects the orbiting eye (m_byEyeMode 0).
    g_Camera.SetEyeMode(0);
    ASSERT_EQ(g_Camera.m_byEyeMode, 1);
    V eye;
    g_Camera.GetEye(&eye);
    // (0, 1, -2) turned 90 degrees about y is (-2, 1, 0), doubled, moved.
    EXPECT_NEAR(eye.x, 1, 1e-5);
    EXPECT_NEAR(eye.y, 2, 1e-5);
    EXPECT_NEAR(eye.z, 5, 1e-5);
    // The distance is now part of the eye position, so it goes back to 1; keeping 2 would scale
    // the eye a second time.
    EXPECT_FLOAT_EQ(Param().m_fDistance, 1.0f);
    EXPECT_NEAR(g_Camera.GetYaw(), 90, 1e-3) << "the fixed eye recomputes its heading";
    // Asking for the mode already set must change nothing. A repeated conversion would turn, scale
    // and move the eye again.
    g_Camera.SetEyeMode(0);
    V again;
    g_Camera.GetEye(&again);
    EXPECT_EQ(again, eye);

    // The way back divides by the current distance. (1, 2, 5) less the target is (-4, 2, 0),
    // halved is (-2, 1, 0), and turned back by 90 degrees it is the original (0, 1, -2).
    g_Camera.SetDistance(2);
    g_Camera.SetEyeMode(1);
    EXPECT_EQ(g_Camera.m_byEyeMode, 0);
    g_Camera.GetEye(&eye);
    EXPECT_NEAR(eye.x, 0, 1e-5);
    EXPECT_NEAR(eye.y, 1, 1e-5);
    EXPECT_NEAR(eye.z, -2, 1e-5);
    g_Camera.SetEyeMode(1);
    g_Camera.GetEye(&again);
    EXPECT_EQ(again, eye);
}

TEST_F(CameraTest, FollowNeverOvershootsAndStopsAtWalls)
{
    // Floor over x 0..10 with a wall at its edge facing back in.
    std::vector<Quad> q;
    AddGrid(&q, 0, 0, 10, 10, 2);
    q.push_back(WallX(10, -1, 5, 0, 10));
    auto tree = BuildTree(q);
    g_pScrollOctree = tree.get();

    g_Camera.SetTarget(2, 0, 5);
    // Remembers the last x so that the loop can show the approach never goes backwards nor past
    // the goal.
    float fLast = 2;
    for (int i = 0; i < 400; ++i) {
        g_Camera.FollowPoint(V(8, 0, 5), 33.0f);
        EXPECT_LE(Target().x, 8.0f);
        EXPECT_GE(Target().x, fLast);
        fLast = Target().x;
    }
    EXPECT_GT(fLast, 7.9f);

    // A goal beyond the wall: the target ends at the wall, not past it.
    for (int i = 0; i < 400; ++i)
        g_Camera.FollowPoint(V(15, 0, 5), 33.0f);
    // The small slack covers rounding at the wall, while the lower bound shows that the target did
    // move on from about 8 towards it.
    EXPECT_LE(Target().x, 10.0f + 1e-4f);
    EXPECT_GT(Target().x, 9.0f);

    // Without a wall in the way the target stays where it is.
    g_Camera.SetTarget(5, 0, 5);
    // The goal lies past the floor's edge at z = 10, where no wall stands. There is nothing to
    // stop at, so the step is refused as a whole.
    g_Camera.FollowPoint(V(5, 0, 15), 33.0f);
    EXPECT_EQ(Target(), V(5, 0, 5));

    // The height eases an eighth of the way each step.
    g_Camera.SetTarget(5, 0, 5);
    // The goal differs in height alone: an eighth of 8 is 1.
    g_Camera.FollowPoint(V(5, 8, 5), 33.0f);
    EXPECT_FLOAT_EQ(Target().y, 1.0f);

    // Flag B 0x40 switches the mesh check off.
    m_pState->m_dwFlags2 |= CAMFLAG_B_NO_SCROLL_CHECK;
    g_Camera.SetTarget(5, 0, 5);
    for (int i = 0; i < 100; ++i)
        g_Camera.FollowPoint(V(5, 0, 15), 33.0f);
    // The same goal beyond the floor was refused above; with the check off the target passes the
    // edge at 10.
    EXPECT_GT(Target().z, 10.0f);
}

TEST_F(CameraTest, TargetIntoAHoleLandsOnTheNearestGround)
{
    std::vector<Quad> q;
    // The hole spans 14 to 26 on both axes, so (20, 20) is its middle and the nearest ground is
    // equally far in four directions. The expected result fixes which of them wins.
    AddGrid(&q, 0, 0, 40, 40, 1, 0, 14, 14, 26, 26);
    auto tree = BuildTree(q);
    g_pScrollOctree = tree.get();

    g_Camera.TargetTo(V(20, 0, 20), 0, 0);
    // Straight along +z the ground starts 6 away.
    EXPECT_NEAR(Target().x, 20, 1e-4);
    EXPECT_NEAR(Target().z, 26, 0.05);
    // Probes from a little above the result to confirm there is ground under it, not just a
    // plausible coordinate.
    EXPECT_TRUE(ScrollProbe(tree.get(), Target() + V(0, 2, 0)));

    // On ground the goal stays.
    g_Camera.TargetTo(V(5, 0, 5), 0, 0);
    EXPECT_EQ(Target(), V(5, 0, 5));

    // No ground within 10: the goal is kept.
    std::vector<Quad> wide;
    // This hole spans 8 to 52, so its nearest edge is 22 away from (30, 30), well outside the
    // search distance.
    AddGrid(&wide, 0, 0, 60, 60, 2, 0, 8, 8, 52, 52);
    auto wideTree = BuildTree(wide);
    g_pScrollOctree = wideTree.get();
    g_Camera.TargetTo(V(30, 0, 30), 0, 0);
    EXPECT_EQ(Target(), V(30, 0, 30));
}

TEST_F(CameraTest, FreeSpotThenFollowToTheLeader)
{
    std::vector<Quad> q;
    AddGrid(&q, 0, 0, 40, 40, 1, 0, 14, 14, 26, 26);
    auto tree = BuildTree(q);
    g_pScrollOctree = tree.get();
    // The leader stands on ground at (30, 20) while the target starts in the middle of the hole.
    // Ending within 0.5 of the leader shows that the target gets out and then follows him.
    m_Chrs[0].m_vPos[0] = 30;
    m_Chrs[0].m_vPos[2] = 20;
    g_Camera.SetTarget(20, 0, 20);
    g_Camera.PlaceTargetInFreeSpot();
    const V t = Target();
    EXPECT_TRUE(ScrollProbe(tree.get(), V(t.x, 12, t.z)));
    EXPECT_NEAR(t.x, 30, 0.5);
    EXPECT_NEAR(t.z, 20, 0.5);

    // Without a scroll mesh the first point (the target itself) is taken.
    g_pScrollOctree = nullptr;
    // The leader is put on the target's own spot so that following him adds no movement and the
    // chosen point can be seen by itself.
    m_Chrs[0].m_vPos[0] = 20;
    g_Camera.SetTarget(20, 0, 20);
    g_Camera.PlaceTargetInFreeSpot();
    EXPECT_EQ(Target(), V(20, 0, 20));
}

TEST_F(CameraTest, MatricesMatchTheirReferences)
{
    // The screen size sets both the aspect ratio of the projection and the scale of the screen
    // matrix, so the references below use the same 640 by 480.
    g_nScreenWidth = 640;
    g_nScreenHeight = 480;
    SetViewport(0, 0, 640, 480);
    Param().m_vEye[0] = 0;
    Param().m_vEye[1] = 3;
    Param().m_vEye[2] = -10;
    g_Camera.SetTarget(1, 2, 3);
    g_Camera.SetDistance(1.5f);
    g_Camera.SetYaw(30);
    g_Camera.SetPitch(10);
    g_Camera.SetRoll(5);
    g_Camera.SetUpAngles(V(0, 0, 0));
    g_Camera.SetYawRange(0, 360);
    g_Camera.Update(false);

    D3DXMATRIX r, p, s, t, m;
    D3DXMatrixRotationY(&r, D3DXToRadian(30));
    D3DXMatrixRotationX(&p, D3DXToRadian(10));
    D3DXMatrixScaling(&s, 1.5f, 1.5f, 1.5f);
    D3DXMatrixTranslation(&t, 1, 2, 3);
    // D3DX transforms row vectors, so the factors apply from left to right: yaw, pitch, distance,
    // then the move to the target. Another order would swing the eye around the wrong point.
    m = r * p * s * t;
    V eye;
    const V e0(0, 3, -10), at(1, 2, 3), up(0, 1, 0);
    D3DXVec3TransformCoord(&eye, &e0, &m);
    V vp;
    g_Camera.GetViewPos(&vp);
    const V dv = vp - eye;
    EXPECT_NEAR(D3DXVec3Length(&dv), 0, 1e-4);

    D3DXMATRIX look, roll, view, proj, vport;
    D3DXMatrixLookAtLH(&look, &eye, &at, &up);
    D3DXMatrixRotationZ(&roll, D3DXToRadian(5));
    // The roll comes after the look-at matrix, so it turns the picture about the view axis and
    // leaves the eye where it is.
    view = look * roll;
    D3DXMatrixPerspectiveFovLH(&proj, CAMERA_DEFAULT_FOV, 640.0f / 480.0f, 2.0f, 1000.0f);
    D3DXMatrixIdentity(&vport);
    // Maps -1..1 to pixels. x = -1 becomes -320 + 320 = 0, and y = 1 becomes -240 + 240 = 0, since
    // screen y grows downwards.
    vport._11 = 320;
    vport._22 = -240;
    vport._41 = 320;
    vport._42 = 240;
    const D3DXMATRIX viewProj = view * proj, screen = view * proj * vport;
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(g_matView[i], view[i], 1e-4);
        EXPECT_NEAR(g_matProj[i], proj[i], 1e-4);
        EXPECT_NEAR(g_matViewProj[i], viewProj[i], 1e-4);
        // Screen values are scaled by hundreds of pixels, so rounding errors are larger and the
        // tolerance is wider.
        EXPECT_NEAR(g_Camera.m_matScreen[i], screen[i], 1e-2);
        // The index swaps row and column: i = 1 reads element 4. The published matrix is the
        // transposed projection.
        EXPECT_NEAR(g_matProjT[i], proj[(i % 4) * 4 + i / 4], 1e-6);
        EXPECT_NEAR(g_matDefaultProj[i], proj[i], 1e-6);
    }
    // The target projects to the middle of the screen (roll turns about it).
    V sp;
    D3DXVec3TransformCoord(&sp, &at, &g_Camera.m_matScreen);
    EXPECT_NEAR(sp.x, 320, 0.01);
    EXPECT_NEAR(sp.y, 240, 0.01);

    // The billboard faces along the view: the quad's normal -z turns to -D.
    const D3DXVECTOR3 nIn(0, 0, -1);
    V n;
    D3DXVec3TransformNormal(&n, &nIn, &g_Camera.m_matBillboard);
    V d = g_Camera.m_vViewDirUnit;
    // The comparison uses the horizontal heading, so the downward tilt of the view is removed and
    // the rest brought back to length 1.
    d.y = 0;
    D3DXVec3Normalize(&d, &d);
    EXPECT_NEAR(n.x, -d.x, 1e-4);
    EXPECT_NEAR(n.z, -d.z, 1e-4);
}

TEST_F(CameraTest, DegenerateViewsStayFinite)
{
    g_Camera.SetYawRange(0, 360);
    // Straight down: no horizontal direction for the billboard.
    Param().m_vEye[0] = 0;
    Param().m_vEye[1] = 10;
    Param().m_vEye[2] = 0;
    g_Camera.SetTarget(0, 0, 0);
    // With the view straight down, the up vector has to be tilted away from the y axis, or it
    // would be parallel to the view and the look-at matrix undefined.
    g_Camera.SetUpAngles(V(0, 90, 0));
    g_Camera.Update(false);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(g_Camera.m_matBillboard[i])) << i;

    // The eye on its target keeps the last direction.
    g_Camera.SetUpAngles(V(0, 0, 0));
    Param().m_vEye[1] = 3;
    Param().m_vEye[2] = -10;
    g_Camera.Update(false);
    // Taken from an ordinary view, so there is a valid direction to hold on to.
    const V dir = g_Camera.m_vViewDirUnit;
    // A distance of 0 shrinks the eye offset to nothing, which puts the eye on the target and
    // leaves no direction to normalise.
    g_Camera.SetDistance(0);
    g_Camera.Update(false);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(g_matView[i])) << i;
        EXPECT_TRUE(std::isfinite(g_Camera.m_matBillboard[i])) << i;
    }
    EXPECT_EQ(g_Camera.m_vViewDirUnit, dir);
}

TEST_F(CameraTest, FollowSnapsOrEasesOntoTheLeader)
{
    m_Chrs[2].m_vPos[0] = 4;
    g_Camera.FollowActor(2);
    EXPECT_TRUE(m_pState->m_dwFlags & CAMFLAG_A_FOLLOW);
    // Update(false) moves part of the way, strictly between 0 and 4, while Update(true) below goes
    // to the character at once.
    g_Camera.Update(false);
    EXPECT_GT(Target().x, 0.0f);
    EXPECT_LT(Target().x, 4.0f);
    g_Camera.Update(true);
    EXPECT_FLOAT_EQ(Target().x, 4.0f);
    g_Camera.StopFollow();
    EXPECT_FALSE(m_pState->m_dwFlags & CAMFLAG_A_FOLLOW);
    EXPECT_EQ(g_Camera.m_wFollow, 0);
}

// Counts indexed draws, which is how the culling test sees whether a model was drawn. It also
// supplies index buffers so that the model can be created on it.
class CountingDevice : public testkit::FakeDevice {
public:
    using FakeDevice::FakeDevice;
    HRESULT CreateIndexBuffer(UINT n, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8** pp) override
    {
        *pp = new testkit::FakeIndexBuffer(n);
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, UINT a, UINT b, UINT c, UINT n) override
    {
        ++m_nDraws;
        return FakeDevice::DrawIndexedPrimitive(t, a, b, c, n);
    }
    int m_nDraws = 0;
};

TEST_F(CameraTest, ModelsAreCulledThroughTheInstalledCone)
{
    auto pDevice = testkit::MakeCurrentFakeDevice<CountingDevice>();
    g_nScreenWidth = 640;
    g_nScreenHeight = 480;
    for (int i = 0; i < VERTEX_SHADER_COUNT; ++i)
        g_VertexShaders[i] = 1000 + i;
    // Installing the camera hooks changes these global tables, so they are saved here and put back
    // at the end. A hook left installed would carry over into later tests.
    const SModelHooks savedModel = g_ModelHooks;
    const SZSortHooks savedZ = g_ZSortHooks;
    const SDrawHooks savedDraw = g_DrawHooks;
    const SDispListHooks savedDisp = g_DispListHooks;
    const SRenderHooks savedRender = g_RenderHooks;
    const SMouseCursorHooks savedCursor = GetMouseCursorHooks();
    const SNameCaptionHooks savedCaption = GetNameCaptionHooks();
    g_ModelHooks = {};
    InstallCameraHooks();
    ASSERT_TRUE(g_ZSortRenderer.Init());
    {
        // The inner block destroys the model, and with it the resources made on this device,
        // before the renderer is released and the device replaced.
        const std::vector<uint8_t> image = testkit::WriteModel(testkit::MakeStaticQuadModel());
        CObjFile model;
        ASSERT_TRUE(model.Create(pDevice.get(), image.data(), image.size(), "m.x", false));
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, 0, 0, 20);
        model.Update(&world, 0);
        g_nRenderPass = RENDER_PASS_OPAQUE;
        g_Camera.SetYawRange(0, 360);
        g_Camera.SetTarget(0, 0, 0);
        g_Camera.SetDistance(1);
        struct {
            float fYaw;
            // The model sits at z = 20. At yaw 0 the eye at z = -10 looks straight at it; at 180
            // the eye is at z = 10 with the model behind it; at 90 the eye is at x = -10 looking
            // along +x, with the model about 63 degrees to the side.
            int nDraws;
        } const kCases[] = {{0, 1}, {180, 0}, {90, 0}};
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.fYaw);
            // The orbit eye (0, 0, -10) turned by the yaw looks at the origin.
            Param().m_vEye[0] = 0;
            Param().m_vEye[1] = 0;
            Param().m_vEye[2] = -10;
            g_Camera.SetYaw(c.fYaw);
            g_Camera.Update(false);
            // Cleared just before Draw so the count belongs to this one call.
            pDevice->m_nDraws = 0;
            model.Draw(pDevice.get(), true);
            EXPECT_EQ(pDevice->m_nDraws, c.nDraws);
        }
        // The readers see the camera's own values.
        D3DXMATRIX *pView, *pProj, *pViewProj;
        g_DrawHooks.pfnGetCameraMatrices(&pView, &pProj, &pViewProj);
        // Compares addresses, not values: the hooks hand out the live matrices, so readers see
        // later camera updates without asking again.
        EXPECT_EQ(pView, &g_matView);
        EXPECT_EQ(g_ZSortHooks.pfnGetScreenMatrix(), &g_Camera.m_matScreen);
        EXPECT_EQ(g_DispListHooks.pfnGetViewProj(), &g_matViewProj);
        // 90 is the yaw left by the last case of the table, so the order of the cases matters
        // here.
        EXPECT_FLOAT_EQ(GetMouseCursorHooks().pfnGetCameraYaw(), 90.0f);
        EXPECT_FLOAT_EQ(g_RenderHooks.pfnGetCameraFov(), CAMERA_DEFAULT_FOV);
        EXPECT_EQ(GetCameraRelativeAngle(1, 0), 90);
    }
    g_ZSortRenderer.Release();
    g_ModelHooks = savedModel;
    g_ZSortHooks = savedZ;
    g_DrawHooks = savedDraw;
    g_DispListHooks = savedDisp;
    g_RenderHooks = savedRender;
    SetMouseCursorHooks(savedCursor);
    SetNameCaptionHooks(savedCaption);
    SetCameraYawHook(nullptr);
    g_nRenderPass = 0;
    std::memset(g_VertexShaders, 0, sizeof(g_VertexShaders));
    g_TextureCache.ForgetBoundTextures();
    // The local device is destroyed when the test returns, so the state cache and the global
    // device pointer must go back to the fixture's device or they would be left dangling.
    BindDeviceStateCache(m_pDevice.get());
    g_pd3dDevice = m_pDevice.get();
}

} // namespace
