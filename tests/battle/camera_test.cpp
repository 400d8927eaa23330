// The battle's camera views on the engine camera, the distance fitting and
// the keep-on-screen follow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "battle/battle_present.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"

namespace {

// Gives the projection code a 640 by 480 view and the camera's current matrices, so no device is
// needed. It reads the matrices as they stand: after a parameter changes, g_Camera.Update has to
// run before the projection shows it.
void CameraView(D3DVIEWPORT8* vp, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *vp = {0, 0, 640, 480, 0.0f, 1.0f};
    *proj = g_Camera.m_matProj;
    *view = g_Camera.m_matView;
}

// Gives each test a fresh battle and a default camera, and puts the global camera back afterwards.
class BattleCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pBattle = std::make_unique<testkit::BattleFixture>();
        m_savedCamera = std::make_unique<CCamera>(g_Camera);
        g_Camera = CCamera();
        g_Camera.m_pParam = &g_Camera.m_DefaultParam;
        SetFieldGameRecord(&g_GameState);
        g_GameState.m_dwFlags |= 0x20;
        SetViewStateHook(CameraView);
        // Needs the parameter pointer, the game record and the view hook set above; the first
        // projection then finds valid matrices.
        g_Camera.Update(false);
    }
    void TearDown() override
    {
        SetViewStateHook(nullptr);
        SetFieldGameRecord(nullptr);
        g_Camera = *m_savedCamera;
        m_pBattle.reset();
    }
    // Places an object on the ground plane and gives it bounds and a scale for the screen test.
    // The height is not written here. It returns the work so that a caller can go on to set the
    // centre offset.
    SBtObjWork& At(int n, WORD wSide, float x, float z)
    {
        SBtObjWork& o = m_pBattle->Obj(n, wSide);
        SBtChrDisp& d = g_BtChrDisp[n];
        d.Chr.m_wKind = 0;
        d.Chr.m_vPos[0] = x;
        d.Chr.m_vPos[2] = z;
        d.byBounds[0] = 64;
        d.byBounds[1] = 0;
        d.byBounds[2] = 192;
        d.byBounds[3] = 255;
        d.Chr.m_vScale[0] = d.Chr.m_vScale[1] = 0.3f;
        return o;
    }
    // Looks at every motion slot, so a camera call that starts just one kind of motion is noticed
    // too.
    static bool AnyMotion()
    {
        for (const SCameraMotion& m : g_Camera.m_Motion)
            if (m.m_wType != CAMMOT_IDLE)
                return true;
        return false;
    }
    // The order matters: Update rebuilds the matrices, ProjectObjectToScreen uses them, and
    // IsObjectOnScreen judges that projection. It stops at the first object off screen.
    static bool AllOnScreen(const std::vector<int>& objs)
    {
        g_Camera.Update(false);
        for (int n : objs) {
            ProjectObjectToScreen(&g_BtChrDisp[n]);
            if (!IsObjectOnScreen(&g_BtChrDisp[n]))
                return false;
        }
        return true;
    }

    std::unique_ptr<testkit::BattleFixture> m_pBattle;
    std::unique_ptr<CCamera> m_savedCamera;
};

}  // namespace

TEST_F(BattleCameraTest, CloseViewMovesOncePerObject)
{
    // The offset has x and z parts on purpose: the target must be (3, 0.5, 4) and not (3.2, 0.5,
    // 4.1).
    At(0, BTF_PARTY, 3, 4).pDisp->vCentreOffset = D3DXVECTOR3(0.2f, 0.5f, 0.1f);
    At(1, BTF_PARTY, 6, 2);
    CBattle& b = g_Battle;
    b.m_nActor = 0;
    b.m_fDefaultYaw = 45.0f;
    b.SetCamera(6, 500);
    // Each kind of motion has its own slot: 0 target, 1 yaw, 2 distance, 3 eye. The other tests
    // read the slots by these numbers.
    const SCameraMotion* m = g_Camera.m_Motion;
    EXPECT_EQ(m[0].m_wType, CAMMOT_TARGET);
    EXPECT_EQ(m[0].m_vTarget1, D3DXVECTOR3(3.0f, 0.5f, 4.0f));  // raised by the centre height only
    EXPECT_EQ(m[3].m_wType, CAMMOT_EYE);
    EXPECT_EQ(m[3].m_vEye1, D3DXVECTOR3(0, 20, -30));
    EXPECT_EQ(m[2].m_wType, CAMMOT_DISTANCE);
    EXPECT_FLOAT_EQ(m[2].m_fDistance1, 1.0f);
    EXPECT_EQ(m[1].m_wType, CAMMOT_YAW);
    EXPECT_FLOAT_EQ(m[1].m_fYaw1, 45.0f);
    EXPECT_EQ(b.m_sCameraType, 6);

    // Clears the motions of the first call; otherwise AnyMotion could not tell them from new ones.
    g_Camera.StopMotions();
    b.SetCamera(6, 500);  // the same view of the same object: nothing
    EXPECT_FALSE(AnyMotion());
    b.SetCamera(9, 500);  // another close-view type moves
    EXPECT_TRUE(AnyMotion());
    g_Camera.StopMotions();
    b.SetCamera(9, 500);
    EXPECT_FALSE(AnyMotion());
    // The type is unchanged but the actor is new, and that alone is enough to move the camera, now
    // to (6, 0, 2).
    b.m_nActor = 1;
    b.SetCamera(9, 500);
    EXPECT_EQ(g_Camera.m_Motion[0].m_vTarget1, D3DXVECTOR3(6, 0, 2));
}

TEST_F(BattleCameraTest, TypesAsATable)
{
    SBtObjWork& a = At(0, BTF_PARTY, 2, 2);
    At(8, BTF_ENEMY, 6, 4).pDisp->vCentreOffset = D3DXVECTOR3(0, 1, 0);
    At(9, BTF_ENEMY, 8, 8).pDisp->vCentreOffset = D3DXVECTOR3(0, 1, 0);
    CBattle& b = g_Battle;
    b.m_nActor = 0;

    // Without targets 3, 4 and 14 only record the type.
    for (int t : {3, 4, 14}) {
        g_Camera.StopMotions();
        b.SetCamera(t, 300);
        EXPECT_FALSE(AnyMotion()) << t;
        EXPECT_EQ(b.m_sCameraType, t);
    }
    a.wTarget[0] = 8;
    a.wTarget[1] = 9;
    a.byTargetNum = 2;
    // For type 3 the centre is ((6 + 8) / 2, 1, (4 + 8) / 2) = (7, 1, 6). For type 14 the midpoint
    // is ((2 + 6) / 2, (0 + 1) / 2, (2 + 4) / 2) = (4, 0.5, 3), the actor having no centre offset.
    // Type 11 looks at a fixed point, whatever the targets are.
    struct Case {
        int nType;
        D3DXVECTOR3 vTarget;
    } cases[] = {
        {3, D3DXVECTOR3(7, 1, 6)},    // the targets' centre
        {4, D3DXVECTOR3(6, 1, 4)},    // the first target's aim point
        {14, D3DXVECTOR3(4, 0.5f, 3)},  // midway between actor and first target
        {11, D3DXVECTOR3(8, -1, 8)},
    };
    for (const Case& c : cases) {
        g_Camera.StopMotions();
        b.SetCamera(c.nType, 300);
        EXPECT_EQ(g_Camera.m_Motion[0].m_wType, CAMMOT_TARGET) << c.nType;
        EXPECT_EQ(g_Camera.m_Motion[0].m_vTarget1, c.vTarget) << c.nType;
        EXPECT_EQ(g_Camera.m_Motion[0].m_dwDuration, 300u) << c.nType;
    }
    // Still the motion of the last row, type 11.
    EXPECT_FLOAT_EQ(g_Camera.m_Motion[2].m_fDistance1, 2.0f);

    // The initial camera, then saving and restoring around a craft.
    b.SetCamera(19, 0);
    // A reference to the live parameters, so it follows every later camera change. The assignment
    // to m_SavedCamera below makes the real copy.
    const SCameraParam& p = *g_Camera.m_pParam;
    EXPECT_FLOAT_EQ(p.m_fYaw, 330.0f);
    // 15 degrees in radians.
    EXPECT_FLOAT_EQ(p.m_fFov, 0.2617994f);
    EXPECT_EQ(D3DXVECTOR3(p.m_vTarget[0], p.m_vTarget[1], p.m_vTarget[2]), D3DXVECTOR3(5, 0, 13));
    EXPECT_FLOAT_EQ(b.m_fDefaultYaw, 45.0f);
    b.m_SavedCamera = p;
    b.m_bySavedEyeMode = g_Camera.m_byEyeMode;
    // Moves the camera away, so that finding 330 and 13 again shows type 22 restored the saved
    // view.
    g_Camera.SetYaw(10.0f);
    g_Camera.SetTarget(1, 1, 1);
    b.SetCamera(22, 0);
    EXPECT_FLOAT_EQ(g_Camera.m_pParam->m_fYaw, 330.0f);
    EXPECT_EQ(g_Camera.m_pParam->m_vTarget[2], 13.0f);

    // The result pose turns the standing party to the actor's facing.
    At(1, BTF_PARTY, 4, 4);
    At(2, BTF_PARTY, 5, 4);
    // The knocked-out member must keep its facing of 0 while the other turns to 90.
    SetCondition(&g_BtObjWork[2], COND_KO, 0, 0);
    g_BtChrDisp[0].Chr.m_fDir = 90.0f;
    b.SetCamera(15, 0);
    EXPECT_FLOAT_EQ(g_BtChrDisp[1].Chr.m_fDir, 90.0f);
    EXPECT_FLOAT_EQ(g_BtChrDisp[2].Chr.m_fDir, 0.0f);
    EXPECT_FLOAT_EQ(g_Camera.m_pParam->m_fYaw, 250.0f);
    EXPECT_EQ(g_Camera.m_Motion[2].m_wType, CAMMOT_DISTANCE);
    EXPECT_FLOAT_EQ(g_Camera.m_Motion[2].m_fDistance1, 3.6f);
}

TEST_F(BattleCameraTest, FittedDistanceShowsEveryLivingObject)
{
    At(0, BTF_PARTY, 1, 1);
    At(1, BTF_PARTY, 15, 2);
    At(8, BTF_ENEMY, 3, 15);
    At(9, BTF_ENEMY, 14, 14);
    At(10, BTF_ENEMY, 8, 8);
    SetCondition(&g_BtObjWork[10], COND_KO, 0, 0);  // down: not fitted
    // Far outside the field: if the fallen object were fitted as well, the search could not find a
    // near distance that shows everyone.
    g_BtChrDisp[10].Chr.m_vPos[0] = 500.0f;
    CBattle& b = g_Battle;
    b.m_nActor = 0;
    b.SetCamera(0, 400);
    ASSERT_EQ(b.m_nLiveObjCount, 4);
    const float d = g_Camera.m_Motion[2].m_fDistance1;
    EXPECT_GT(d, 1.0f);
    // d times 10 must be a whole number within rounding, since floats cannot hold most tenths
    // exactly.
    EXPECT_NEAR(d * 10.0f, std::round(d * 10.0f), 1e-3);  // steps of 0.1

    // At that distance all four are on screen, one step nearer some is not.
    const float fSaved = g_Camera.m_pParam->m_fDistance;
    const std::vector<int> living = {0, 1, 8, 9};
    g_Camera.m_pParam->m_fDistance = d;
    EXPECT_TRUE(AllOnScreen(living));
    // One step nearer must lose someone, which proves that d is the smallest fitting step and not
    // merely a sufficient one.
    g_Camera.m_pParam->m_fDistance = d - 0.1f;
    EXPECT_FALSE(AllOnScreen(living));
    // The trial distances were written straight into the live parameters; they are undone before
    // the next search.
    g_Camera.m_pParam->m_fDistance = fSaved;

    // An object that can never be on screen stops the search at 10.
    g_BtChrDisp[9].Chr.m_vPos[2] = -10000.0f;
    EXPECT_FLOAT_EQ(b.FitCameraDistance(), 10.0f);
}

TEST_F(BattleCameraTest, KeepOnScreenStepsTheTarget)
{
    At(0, BTF_PARTY, 8, 8);
    At(8, BTF_ENEMY, 40, 8);  // far off to the side
    g_Camera.SetTarget(8, 0, 8);
    g_Camera.SetEye(0, 20, -30);
    g_Camera.SetDistance(1.0f);
    g_Camera.Update(false);
    // The follow starts at 1000 and lasts 1000 ms, so it ends at 2000. With frames of 100 ms, a
    // call at 1500 has 500 ms left and covers a fifth of the way.
    g_FrameTimer.m_dwGameTime = 1000;
    g_FrameTimer.m_fFrameDelta = 100.0f;
    g_Camera.FollowChrTo(8, 1000, 0);
    SCameraMotion& m = g_Camera.m_Motion[0];
    g_FrameTimer.m_dwGameTime = 1500;  // 500 ms left
    EXPECT_TRUE(g_Battle.CameraKeepOnScreen(&m));
    D3DXVECTOR3 t;
    g_Camera.GetTarget(&t);
    // The gap is 40 - 8 = 32, so the step is 32 / 500 * 100 = 6.4 and the target reaches 14.4.
    EXPECT_NEAR(t.x, 8 + 32.0f / 500 * 100, 1e-3);
    // Past the end at 2000 there is no time left to divide by, and the target goes straight to the
    // object.
    g_FrameTimer.m_dwGameTime = 3000;  // none left: at the object
    EXPECT_TRUE(g_Battle.CameraKeepOnScreen(&m));
    g_Camera.GetTarget(&t);
    EXPECT_FLOAT_EQ(t.x, 40.0f);
    // Without this the object would be judged with the matrices from before the target moved.
    g_Camera.Update(false);
    EXPECT_FALSE(g_Battle.CameraKeepOnScreen(&m));  // now on screen
    // With no object to follow there is nothing to keep on screen, and the call returns false.
    g_Camera.m_wFollow = BT_NONE;
    EXPECT_FALSE(g_Battle.CameraKeepOnScreen(&m));
}

// The opening camera without a control script swings in over two seconds
// and a pressed button cuts it short; with a control script the script
// moves the camera and the intro step.
TEST_F(BattleCameraTest, IntroCamera)
{
    CBattle& b = g_Battle;
    // The key state is global; it is put back at the end so that later tests see no pressed
    // button.
    const DWORD dwSavedTrigger = g_dwKeyTrigger;
    g_dwKeyTrigger = 0;
    b.m_dwCtrlScpNo = 0;
    // Mode is the intro's step counter, and 0 starts it. True means that the intro goes on.
    b.m_nMode = 0;
    EXPECT_TRUE(b.IntroCamera());
    EXPECT_FLOAT_EQ(g_Camera.GetYaw(), 45.0f);
    // The first call sets the near distance of 0.5 at once and starts a motion out to 1.0; eye,
    // target and yaw are already in place.
    EXPECT_FLOAT_EQ(g_Camera.GetParam()->m_fDistance, 0.5f);
    EXPECT_EQ(g_Camera.m_Motion[2].m_wType, CAMMOT_DISTANCE);
    EXPECT_FLOAT_EQ(g_Camera.m_Motion[2].m_fDistance1, 1.0f);
    const float* eye = g_Camera.GetParam()->m_vEye;
    const float* at = g_Camera.GetParam()->m_vTarget;
    EXPECT_EQ(D3DXVECTOR3(eye[0], eye[1], eye[2]), D3DXVECTOR3(0, 20, -30));
    EXPECT_EQ(D3DXVECTOR3(at[0], at[1], at[2]), D3DXVECTOR3(8, -1, 8));
    EXPECT_TRUE(b.IntroCamera()) << "the motions still run";
    // Stands in for the two seconds running out. One more call still returns true, then the intro
    // is over and further calls keep returning false.
    g_Camera.StopMotions();
    EXPECT_TRUE(b.IntroCamera()) << "step 3 waits once more";
    EXPECT_FALSE(b.IntroCamera()) << "the motions have ended";
    EXPECT_FALSE(b.IntroCamera());

    b.m_nMode = 0;
    EXPECT_TRUE(b.IntroCamera());
    g_dwKeyTrigger = KEY_ENTER;
    EXPECT_FALSE(b.IntroCamera()) << "a pressed button ends it";
    // Cutting the intro short must also stop its motions, or the camera would go on swinging into
    // the first turn.
    EXPECT_FALSE(AnyMotion());

    // The button is held down here to show that it does not end an intro run by a control script.
    g_dwKeyTrigger = KEY_ENTER;
    b.m_dwCtrlScpNo = 0x310000;
    b.m_nMode = 0;
    // A yaw the built-in intro would replace with 45, so finding 10 again shows that the camera
    // was left to the script.
    g_Camera.SetYaw(10.0f);
    EXPECT_TRUE(b.IntroCamera()) << "the control script's step, button or not";
    EXPECT_FLOAT_EQ(g_Camera.GetYaw(), 10.0f);
    EXPECT_FALSE(AnyMotion());
    // Done here in place of the script: step 5 is what ends the intro.
    b.m_nMode = 5;
    EXPECT_FALSE(b.IntroCamera());
    b.m_dwCtrlScpNo = 0;
    g_dwKeyTrigger = dwSavedTrigger;
}
