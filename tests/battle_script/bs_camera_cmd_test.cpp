/*
 * Runs small byte scripts through a battle scene and checks what the camera commands leave in the
 * global g_Camera. Each test builds a CameraScene, which resets that camera, then loads code and
 * steps it with Frame(), whose result tells whether the script is still waiting. Motions are
 * checked by the slot they occupy and the goal they store, without being played to their end.
 * Where a command may hold the script up, a Mark behind it shows in byScriptVar whether the script
 * got past.
 */
#include <gtest/gtest.h>

#include <memory>

#include "bs_present_scene.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "script/game_state.h"

namespace {

using bstest::Code;
using bstest::Mark;
using bstest::Scene;

// A scene whose camera starts from its defaults; the game's camera is
// given back afterwards.
struct CameraScene : Scene {
    // Member initializers run before the constructor body, so this copy is taken before g_Camera
    // is reset.
    std::unique_ptr<CCamera> saved = std::make_unique<CCamera>(g_Camera);
    CameraScene()
    {
        g_Camera = CCamera();
        // Set after the assignment above, so that the pointer refers to the parameter block inside
        // g_Camera itself and not to one in the temporary.
        g_Camera.m_pParam = &g_Camera.m_DefaultParam;
        SetFieldGameRecord(&g_GameState);
    }
    ~CameraScene() { g_Camera = *saved; }
};

// Each command must fill its own slot with the right type and duration and leave the other slots
// idle, so that different kinds of motion can run side by side. One frame is enough, as a command
// starts its motion without waiting for it.
TEST(BsCamera, MotionsGoToTheirSlotsScaled)
{
    struct Case {
        const char* name;
        Code cmd;
        int slot;
        WORD type;
    };
    const Case cases[] = {
        {"target to the grid centre", Code().u8(53).u8(243).milli(0).milli(1).milli(0).u32(500), 0, CAMMOT_TARGET},
        {"target by", Code().u8(54).milli(1).milli(0).milli(0).u32(500), 0, CAMMOT_TARGET},
        {"yaw to", Code().u8(57).u32(45).u32(500), 1, CAMMOT_YAW},
        {"yaw by", Code().u8(58).u32(-30).u32(500), 1, CAMMOT_YAW},
        {"distance", Code().u8(59).milli(2.5).u32(500), 2, CAMMOT_DISTANCE},
        {"eye to", Code().u8(55).milli(1).milli(2).milli(3).u32(500), 3, CAMMOT_EYE},
        {"field of view", Code().u8(62).milli(0.5).u32(500), 4, CAMMOT_FOV},
        {"roll", Code().u8(60).u16(-20).u32(500), 5, CAMMOT_ROLL},
        {"shake", Code().u8(61).milli(0.1).milli(0.2).milli(0).u32(500), 6, CAMMOT_SHAKE},
        {"pitch", Code().u8(174).u16(15).u32(500), 7, CAMMOT_PITCH},
    };
    for (const Case& c : cases) {
        CameraScene s;
        g_Camera.SetYaw(10.0f);
        g_Camera.SetTarget(2, 0, 2);
        s.Load(c.cmd);
        s.Frame();
        const SCameraMotion& m = g_Camera.m_Motion[c.slot];
        EXPECT_EQ(m.m_wType, c.type) << c.name;
        EXPECT_EQ(m.m_dwDuration, 500u) << c.name;
        for (int i = 0; i < CAMERA_MOTION_SLOTS; ++i)
            if (i != c.slot) {
                EXPECT_EQ(g_Camera.m_Motion[i].m_wType, CAMMOT_IDLE) << c.name << " slot " << i;
            }
    }
}

// Four commands in one script all take effect in a single frame. The grid centre is (8, 0, 8), so
// the offset (0, 1, 0) gives the goal (8, 1, 8).
TEST(BsCamera, MotionGoals)
{
    CameraScene s;
    g_Camera.SetTarget(2, 0, 2);
    g_Camera.SetYaw(10.0f);
    s.Load(Code().u8(53).u8(243).milli(0).milli(1).milli(0).u32(500).u8(59).milli(2.5).u32(500).u8(58).u32(-30).u32(500)
               .u8(62).milli(0.5).u32(500));
    s.Frame();
    EXPECT_EQ(g_Camera.m_Motion[0].m_vTarget1, D3DXVECTOR3(8, 1, 8));
    EXPECT_FLOAT_EQ(g_Camera.m_Motion[2].m_fDistance1, 2.5f);
    EXPECT_FLOAT_EQ(g_Camera.m_Motion[4].m_fFov1, 0.5f);
    s.Load(Code().u8(54).milli(1).milli(0).milli(-1).u32(500));
    s.Frame();
    // (2, 0, 2) plus (1, 0, -1) is (3, 0, 1). The earlier motion towards (8, 1, 8) was started but
    // has not moved the camera, so its goal plays no part.
    EXPECT_EQ(g_Camera.m_Motion[0].m_vTarget1, D3DXVECTOR3(3, 0, 1)) << "by: from the current target";
}

// Only the yaw slot is busy, so waiting on it or on all slots (255) holds the script, while an
// idle slot or a number past the last slot lets it run on to the Mark in the same frame.
TEST(BsCamera, CameraWait)
{
    struct Case {
        const char* name;
        int slot;
        bool waits;
    };
    const Case cases[] = {
        {"the busy yaw slot", 1, true},
        {"an idle slot", 2, false},
        {"all slots", 255, true},
        {"slot 8 is done at once", 8, false},
        {"slot 200 is done at once", 200, false},
    };
    for (const Case& c : cases) {
        CameraScene s;
        g_Camera.YawTo(90.0f, 1000, 1);
        s.Load(Code().u8(63).u8(c.slot).then(Mark(1)));
        EXPECT_EQ(s.Frame(), c.waits) << c.name;
        EXPECT_EQ(s.acting->pDisp->byScriptVar, c.waits ? 0 : 1) << c.name;
        if (c.waits) {
            // Frees the slot without playing the 1000 ms motion; the next frame must then pass the
            // wait.
            g_Camera.StopMotions();
            EXPECT_FALSE(s.Frame()) << c.name;
            EXPECT_EQ(s.acting->pDisp->byScriptVar, 1) << c.name;
        }
    }
}

TEST(BsCamera, FollowTakesTheFirstTarget)
{
    CameraScene s;
    s.Target(8, 1, 1);
    s.Target(9, 2, 2);
    // With the cursor on the second target, a command that used the cursor would follow 9 instead
    // of 8.
    s.acting->byTargetCur = 1;
    s.Load(Code().u8(65).u8(254));
    s.Frame();
    EXPECT_EQ(g_Camera.m_wFollow, 8) << "the first of the list, not the one at the cursor";
    s.Load(Code().u8(65).u8(255));
    s.Frame();
    EXPECT_EQ(g_Camera.m_wFollow, 0);
    // m_wFollow is 0 here just as it was after 255, because the acting object is number 0. The
    // number alone cannot tell the two apart, so the flag is checked as well.
    s.Load(Code().u8(65).u8(253));
    s.Frame();
    EXPECT_EQ(g_Camera.m_wFollow, 0);
    EXPECT_FALSE(g_GameState.m_dwFlags & CAMFLAG_A_FOLLOW);
}

TEST(BsCamera, LookTargetsClipAndEyeMode)
{
    CameraScene s;
    s.Target(8, 1, 1);
    s.Target(9, 2, 2);
    s.Load(Code().u8(149).u8(150).u8(252).str("head").u16(1500).u8(150).u8(255).str("").u16(0).u8(150).u8(240).str("x")
               .u16(0));
    s.Frame();
    // 252 adds both targets, 255 the acting object and 240 nothing, which makes 3. The assertion
    // ends the test before entries that were not filled are read.
    ASSERT_EQ(g_Camera.m_wTargetCount, 3) << "every target and the acting object; 240 names nothing";
    EXPECT_EQ(g_Camera.m_Targets[0].m_wActor, 8);
    EXPECT_EQ(g_Camera.m_Targets[1].m_wActor, 9);
    EXPECT_STREQ(g_Camera.m_Targets[1].m_szFrame, "head");
    EXPECT_FLOAT_EQ(g_Camera.m_Targets[1].m_fRadius, 1.5f);
    EXPECT_EQ(g_Camera.m_Targets[2].m_wActor, 0);

    // Both distances are given in thousandths: 500 becomes 0.5 and 2000000 becomes 2000.
    s.Load(Code().u8(170).u32(500).u32(2000000));
    s.Frame();
    EXPECT_FLOAT_EQ(g_Camera.m_fNear, 0.5f);
    EXPECT_FLOAT_EQ(g_Camera.m_fFar, 2000.0f);
    // -1 is not scaled and does not keep the distances set just before; it brings back 2 and 1000.
    s.Load(Code().u8(170).u32(-1).u32(-1));
    s.Frame();
    EXPECT_FLOAT_EQ(g_Camera.m_fNear, 2.0f);
    EXPECT_FLOAT_EQ(g_Camera.m_fFar, 1000.0f);
}

}  // namespace
