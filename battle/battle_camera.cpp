// The battle's numbered camera views on the one engine camera, the fitting
// of its distance to every living object, the follow check that keeps a
// focused object on screen, and hiding objects that block the view.
#include <cmath>
#include <cstring>

#include "battle/battle.h"
#include "core/frame_timer.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "script/game_state.h"

namespace {

const D3DXVECTOR3 kStdEye(0.0f, 20.0f, -30.0f);
// 15 degrees in radians.
constexpr float kFov15 = 0.2617994f;
constexpr float kMaxFitDistance = 10.0f;
// One slot per kind of motion, so target, yaw, distance and the rest can run side by side.
constexpr WORD SLOT_TARGET = 0, SLOT_YAW = 1, SLOT_DISTANCE = 2, SLOT_EYE = 3, SLOT_FOV = 4, SLOT_ROLL = 5,
               SLOT_SHAKE = 6, SLOT_PITCH = 7;

D3DXVECTOR3 DispPos(int n)
{
    const float* p = g_BtChrDisp[n].Chr.m_vPos;
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

// Position plus the centre offset: where the camera aims at an object.
D3DXVECTOR3 AimPoint(int n) { return DispPos(n) + g_BtChrDisp[n].vCentreOffset; }

// Gives -1 for no object, an empty target list or an index out of range; SetCamera tests for that
// before aiming.
int FirstTarget(const SBtObjWork* p)
{
    if (!p || p->byTargetNum == 0 || p->wTarget[0] >= BT_OBJ_COUNT)
        return -1;
    return p->wTarget[0];
}

bool IsDown(const SBtObjWork& o) { return FindCondition(&o, COND_KO) != nullptr; }

}  // namespace

// Averages the aim points of the valid targets; indices out of range are left out of the sum and
// the count. Aim points at x 4 and 10 give 7. Without a valid target, or with a null object, the
// result is the origin.
D3DXVECTOR3* GetTargetsCentre(D3DXVECTOR3* pOut, const SBtObjWork* pObj, bool bFlatten)
{
    D3DXVECTOR3 sum(0, 0, 0);
    int n = 0;
    for (int i = 0; pObj && i < pObj->byTargetNum && i < BT_TARGET_MAX; ++i) {
        const int t = pObj->wTarget[i];
        if (t >= BT_OBJ_COUNT)
            continue;
        sum += AimPoint(t);
        ++n;
    }
    *pOut = n ? sum / static_cast<float>(n) : D3DXVECTOR3(0, 0, 0);
    if (bFlatten)
        pOut->y = 0;
    return pOut;
}

// Views aimed at the actor or its targets do nothing when these are missing, yet the type is still
// stored at the end. The last type and object are copied first, as some views use them to avoid
// restarting for the same subject.
void CBattle::SetCamera(int nType, DWORD dwMs)
{
    CCamera& cam = g_Camera;
    const int a = (m_nActor >= 0 && m_nActor < BT_OBJ_COUNT) ? m_nActor : -1;
    const SBtObjWork* pA = a >= 0 ? &g_BtObjWork[a] : nullptr;
    const int nFirst = FirstTarget(pA);
    const SHORT sLastType = m_sCameraType, sLastObj = m_sCameraObj;

    switch (nType) {
    case 0: {
        cam.StopMotions();
        // FitCameraDistance reads this list, so it must be rebuilt before the call further down.
        m_nLiveObjCount = 0;
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
            if (IsPresent(&g_BtObjWork[n]) && !IsDown(g_BtObjWork[n]))
                m_wLiveObj[m_nLiveObjCount++] = static_cast<WORD>(n);
        const D3DXVECTOR3 eye(0.0f, 6.5f, -10.0f);
        // Eye, target and yaw are set at once so that the fit measures the final view. The
        // distance was not changed, so it is the part that visibly moves from its old value to d.
        cam.SetEye(eye);
        if (a >= 0)
            cam.SetTarget(DispPos(a));
        cam.SetYaw(45.0f);
        const float d = FitCameraDistance();
        cam.EyeTo(eye, dwMs, SLOT_EYE);
        if (a >= 0)
            cam.TargetTo(DispPos(a), dwMs, SLOT_TARGET);
        cam.DistanceTo(d, dwMs, SLOT_DISTANCE);
        cam.YawTo(45.0f, dwMs, SLOT_YAW);
        break;
    }
    case 2:
        cam.FitTargetsOver(dwMs, 1.0f, 3.0f);
        break;
    case 3:
        if (pA && pA->byTargetNum) {
            D3DXVECTOR3 c;
            cam.TargetTo(*GetTargetsCentre(&c, pA, false), dwMs, SLOT_TARGET);
        }
        break;
    case 4:
        if (nFirst >= 0)
            cam.TargetTo(AimPoint(nFirst), dwMs, SLOT_TARGET);
        break;
    case 6:
    case 9:
    case 20:
        // Asking again for the same view of the same actor leaves the running motions alone.
        if (a < 0 || (sLastType == nType && sLastObj == a))
            break;
        if (cam.m_byEyeMode)
            cam.SetEyeMode(1);
        cam.StopMotions();
        cam.TargetTo(DispPos(a) + D3DXVECTOR3(0, g_BtChrDisp[a].vCentreOffset.y, 0), dwMs, SLOT_TARGET);
        cam.EyeTo(kStdEye, dwMs, SLOT_EYE);
        cam.DistanceTo(1.0f, dwMs, SLOT_DISTANCE);
        cam.YawTo(m_fDefaultYaw, dwMs, SLOT_YAW);
        // Comes after the plain motions, since it may fit the camera to named frames of the
        // actor's model.
        CameraLookAtObject(a, false, dwMs);
        m_sCameraObj = static_cast<SHORT>(a);
        break;
    case 7:
        cam.Shake(0.2f, 0.8f, 0.0f, 150, SLOT_SHAKE);
        break;
    case 10:
        ShowOccludedObjects();
        if (pA && pA->byTargetNum) {
            cam.StopMotions();
            cam.SetDistance(1.0f);
            cam.SetEye(kStdEye);
            D3DXVECTOR3 c;
            // This view takes a fixed 1000 ms and ignores dwMs.
            cam.TargetTo(*GetTargetsCentre(&c, pA, false), 1000, SLOT_TARGET);
        }
        break;
    case 11:
        g_GameState.m_dwFlags |= 0x20;
        ShowOccludedObjects();
        cam.StopMotions();
        cam.TargetTo(D3DXVECTOR3(8.0f, -1.0f, 8.0f), dwMs, SLOT_TARGET);
        cam.EyeTo(kStdEye, dwMs, SLOT_EYE);
        cam.DistanceTo(2.0f, dwMs, SLOT_DISTANCE);
        break;
    case 12:
    case 13:
    case 18:
        // Runs before the repeat check, so hidden objects return even when the view itself is not
        // started again.
        ShowOccludedObjects();
        if (sLastType == nType || a < 0)
            break;
        cam.EyeTo(kStdEye, dwMs, SLOT_EYE);
        cam.DistanceTo(1.0f, dwMs, SLOT_DISTANCE);
        cam.TargetTo(AimPoint(a), dwMs, SLOT_TARGET);
        break;
    case 14:
        if (a >= 0 && nFirst >= 0)
            cam.TargetTo((AimPoint(a) + AimPoint(nFirst)) * 0.5f, dwMs, SLOT_TARGET);
        break;
    case 15: {
        if (a < 0)
            break;
        const float fAngle = g_BtChrDisp[a].Chr.m_fDir;
        // Standing objects in the slots below the enemies are turned the actor's way, so the group
        // faces in one direction.
        for (int n = 0; n < BT_ENEMY_FIRST; ++n)
            if (IsPresent(&g_BtObjWork[n]) && !IsDown(g_BtObjWork[n]))
                g_BtChrDisp[n].Chr.m_fDir = fAngle;
        cam.SetEyeMode(1);
        cam.StopMotions();
        cam.SetDistance(1.5f);
        cam.SetTarget(DispPos(a));
        // Behind the actor and 20 degrees to the side: a facing of 90 gives a yaw of 250. The
        // distance then grows from 1.5 to 3.6 in 500 ms, whatever dwMs says.
        cam.SetYaw(fAngle + 180.0f - 20.0f);
        cam.SetEye(D3DXVECTOR3(0.0f, 5.5f, -7.0f));
        cam.DistanceTo(3.6f, 500, SLOT_DISTANCE);
        break;
    }
    case 16:
        if (a < 0 || (sLastType == 16 && sLastObj == a))
            break;
        cam.SetEyeMode(0);
        cam.TargetTo(AimPoint(a), dwMs, SLOT_TARGET);
        // Objects hidden here stay so until a view that calls ShowOccludedObjects, such as 10 to
        // 13 or 18.
        HideOccludingObjects();
        m_sCameraObj = static_cast<SHORT>(a);
        break;
    case 17:
        if (a < 0)
            break;
        cam.SetEyeMode(1);
        cam.SetTarget(AimPoint(a));
        cam.SetYaw(g_BtChrDisp[a].Chr.m_fDir + 180.0f);
        break;
    case 19:
        cam.SetPitch(0.0f);
        cam.SetRoll(0.0f);
        cam.SetYaw(-30.0f);
        cam.SetEye(D3DXVECTOR3(0.0f, 20.0f, -20.0f));
        cam.SetTarget(D3DXVECTOR3(5.0f, 0.0f, 13.0f));
        cam.SetDistance(1.0f);
        cam.SetFov(kFov15);
        cam.SetEyeMode(1);
        // Later views of type 6, 9, 20 and 23 turn to this yaw.
        m_fDefaultYaw = 45.0f;
        break;
    case 22:
        // Motions are stopped before the saved parameters are copied back, otherwise a running one
        // would move the camera off them again.
        cam.StopMotions();
        cam.SetEyeMode(m_bySavedEyeMode ? 0 : 1);
        *cam.m_pParam = m_SavedCamera;
        break;
    case 23:
        cam.SetEyeMode(1);
        cam.StopMotions();
        cam.YawTo(m_fDefaultYaw, dwMs, SLOT_YAW);
        cam.EyeTo(kStdEye, dwMs, SLOT_EYE);
        cam.DistanceTo(1.0f, dwMs, SLOT_DISTANCE);
        cam.RollTo(0.0f, dwMs, SLOT_ROLL);
        cam.PitchTo(0.0f, dwMs, SLOT_PITCH);
        cam.FovTo(kFov15, dwMs, SLOT_FOV);
        break;
    case 24: {
        cam.SetEyeMode(m_bySavedEyeMode ? 0 : 1);
        cam.StopMotions();
        // Unlike view 22, this restores yaw, distance, field of view and eye one by one and leaves
        // the other parameters, the target among them, as they are.
        SCameraParam& p = *cam.m_pParam;
        p.m_fYaw = m_SavedCamera.m_fYaw;
        p.m_fDistance = m_SavedCamera.m_fDistance;
        p.m_fFov = m_SavedCamera.m_fFov;
        std::memcpy(p.m_vEye, m_SavedCamera.m_vEye, sizeof(p.m_vEye));
        break;
    }
    case 25:
        if (pA && pA->byTargetCur < pA->byTargetNum && pA->byTargetCur < BT_TARGET_MAX &&
            pA->wTarget[pA->byTargetCur] < BT_OBJ_COUNT)
            cam.FollowChrTo(pA->wTarget[pA->byTargetCur], dwMs, SLOT_TARGET);
        break;
    // Like view 23, but yaw and pitch keep their present values.
    case 26:
        cam.SetEyeMode(1);
        cam.StopMotions();
        cam.EyeTo(kStdEye, dwMs, SLOT_EYE);
        cam.DistanceTo(1.0f, dwMs, SLOT_DISTANCE);
        cam.RollTo(0.0f, dwMs, SLOT_ROLL);
        cam.FovTo(kFov15, dwMs, SLOT_FOV);
        break;
    default:
        break;
    }
    m_sCameraType = static_cast<SHORT>(nType);
}

// Collects frame names from the object's script block as camera targets and fits the camera to
// them. Old targets are cleared even when n is out of range, and without new ones the camera is
// not moved.
void CBattle::CameraLookAtObject(int n, bool bWithMap, DWORD dwMs)
{
    g_Camera.ResetTargets();
    if (n < 0 || n >= BT_SCRIPT_OBJ_COUNT)
        return;
    const BYTE* pData = m_ScriptBlock[n].byData;
    // Low byte first: bytes 0x20 and 0x01 give offset 288, so the names begin at 289. Offset 0
    // means there is no list.
    const WORD wAt = static_cast<WORD>(pData[4] | (pData[5] << 8));
    if (wAt != 0) {
        // Zero-ended frame names after the linked-object byte, up to the
        // first name of one character or none.
        size_t at = static_cast<size_t>(wAt) + 1;
        while (at < BT_SCRIPT_BYTES) {
            const char* psz = reinterpret_cast<const char*>(pData + at);
            const size_t len = strnlen(psz, BT_SCRIPT_BYTES - at);
            // A name that reaches the end of the block without its zero is not used, which keeps
            // reads inside the block.
            if (len <= 1 || at + len >= BT_SCRIPT_BYTES)
                break;
            g_Camera.AddTarget(static_cast<WORD>(n), psz, 2.0f);
            at += len + 1;
        }
    }
    if (bWithMap)
        g_Camera.AddTarget(BT_NONE, nullptr, 0.0f);
    if (g_Camera.m_wTargetCount)
        g_Camera.FitTargetsOver(dwMs, 1.0f, 2.0f);
}

// Returns true when it had to move the target, false when there is nothing to follow or the object
// is already visible.
bool CBattle::CameraKeepOnScreen(SCameraMotion* pMotion)
{
    const WORD n = g_Camera.m_wFollow;
    if (!pMotion || n >= BT_OBJ_COUNT)
        return false;
    SBtChrDisp& d = g_BtChrDisp[n];
    ProjectObjectToScreen(&d);
    if (IsObjectOnScreen(&d))
        return false;
    const D3DXVECTOR3 p = AimPoint(n);
    D3DXVECTOR3 c;
    g_Camera.GetTarget(&c);
    // Time left in the motion. The signed difference turns negative once the end has passed, where
    // an unsigned one would become huge and the camera would hardly move.
    const float r = static_cast<float>(static_cast<int>(pMotion->m_dwStart + pMotion->m_dwDuration) -
                                       static_cast<int>(g_FrameTimer.m_dwGameTime));
    if (r > 0)
        g_Camera.SetTarget(c + (p - c) / r * g_FrameTimer.m_fFrameDelta);
    else
        g_Camera.SetTarget(p);
    return true;
}

// Tries distances from 1.0 upward in steps of 0.1 and returns the first that shows every object in
// m_wLiveObj. An empty list gives 1.0 at once.
float CBattle::FitCameraDistance()
{
    SCameraParam& p = *g_Camera.m_pParam;
    const float fSaved = p.m_fDistance;
    float d = 1.0f;
    // An object that can never be on screen must not hold the battle: the
    // search stops at a distance that shows the whole field.
    for (; d < kMaxFitDistance; d += 0.1f) {
        p.m_fDistance = d;
        // The projection uses the camera's computed state, so each trial distance needs an update
        // before it is tested.
        g_Camera.Update(false);
        bool bAll = true;
        for (int i = 0; i < m_nLiveObjCount && bAll; ++i) {
            SBtChrDisp& disp = g_BtChrDisp[m_wLiveObj[i]];
            ProjectObjectToScreen(&disp);
            bAll = IsObjectOnScreen(&disp);
        }
        if (bAll)
            break;
    }
    if (d > kMaxFitDistance)
        d = kMaxFitDistance;
    // The trials wrote into the live camera, so the old distance is put back and the camera
    // updated again. The caller decides how to move to the result.
    p.m_fDistance = fSaved;
    g_Camera.Update(false);
    return d;
}

void CBattle::HideOccludingObjects()
{
    if (m_nActor < 0 || m_nActor >= BT_SCRIPT_OBJ_COUNT)
        return;
    // Brings m_vViewDir up to date, since the target may just have changed.
    g_Camera.Update(false);
    D3DXVECTOR3 view = g_Camera.m_vViewDir;
    view.y = 0;
    D3DXVec3Normalize(&view, &view);
    const D3DXVECTOR3 a = DispPos(m_nActor);
    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
        SBtObjWork& o = g_BtObjWork[n];
        if (n == m_nActor || !IsPresent(&o) || !(o.wFlags2 & BTF2_OWN_MOVE))
            continue;
        D3DXVECTOR3 dir = a - DispPos(n);
        dir.y = 0;
        D3DXVec3Normalize(&dir, &dir);
        // Both vectors are flat and of length 1, so above 0.5 means within 60 degrees. Looking
        // along +z at an actor on (8, 8), an object on (8, 5) gives 1 and is hidden; one on (8,
        // 11) gives -1 and stays.
        if (D3DXVec3Dot(&dir, &view) > 0.5f) {
            g_BtChrDisp[n].wFlags2 |= BTD2_CAMERA_HIDDEN;
            HideObjectEffects(&o);
        }
    }
}

void CBattle::ShowOccludedObjects()
{
    for (int n = 0; n < BT_OBJ_COUNT; ++n) {
        SBtObjWork& o = g_BtObjWork[n];
        SBtChrDisp& d = g_BtChrDisp[n];
        // A vanished object keeps its flag and its effects stay off, so bringing back the view
        // does not reveal it.
        if (!IsPresent(&o) || FindCondition(&o, COND_VANISH) || !(d.wFlags2 & BTD2_CAMERA_HIDDEN))
            continue;
        d.wFlags2 &= static_cast<WORD>(~BTD2_CAMERA_HIDDEN);
        ShowObjectEffects(&o);
    }
}
