/*
 * Turns a block of camera parameters into the view, projection, billboard and screen matrices for
 * drawing. Starters such as TargetTo and YawTo claim a motion slot, UpdateMotions writes the
 * moving values into the camera, and Update builds the matrices and publishes them to globals and
 * the device. A changed parameter therefore does not show before the next Update. The eye has two
 * modes: an offset that orbits the target by yaw and distance, or a point in the world.
 * InstallCameraHooks hands the results to the drawing, cursor and caption code.
 */
#include "field/camera.h"

#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "field/actor_physics.h"
#include "field/field_state.h"
#include "field/map_cache.h"
#include "field/minimap.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/display_list.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/transition.h"
#include "render/zsort.h"
#include "ui/caption_window.h"

CCamera g_Camera;
SCameraHooks g_CameraHooks = {};
VRN_REGISTER_HOOK_TABLE(g_CameraHooks);

D3DXMATRIX g_matView(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
// These copies rely on g_matView being defined above them, since initialisation within a file runs
// in order of definition.
D3DXMATRIX g_matProj = g_matView;
D3DXMATRIX g_matViewProj = g_matView;
D3DXMATRIX g_matProjT = g_matView;
D3DXMATRIX g_matDefaultProj = g_matView;
D3DVIEWPORT8 g_Viewport = {0, 0, 640, 480, 0.0f, 1.0f};

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.14159265f;

float FrameTime() { return g_FrameTimer.m_fFrameDelta; }
DWORD Now() { return g_FrameTimer.m_dwGameTime; }

D3DXVECTOR3 V3(const float* p) { return D3DXVECTOR3(p[0], p[1], p[2]); }
void Put(float* p, const D3DXVECTOR3& v)
{
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

// The fourth row of the combined matrix is its translation, as Direct3D multiplies row vectors
// from the left.
D3DXVECTOR3 FrameWorldPos(const SObjFrame* f)
{
    return D3DXVECTOR3(f->matCombined._41, f->matCombined._42, f->matCombined._43);
}

// The yaw range as the turn and the range test take it: hi past 360 for a
// range through 0, and the yaw lifted to match.
struct SYawRange {
    float lo, hi, yaw;
};
SYawRange UnwrapRange(const SCameraParam& p)
{
    SYawRange r{static_cast<float>(p.m_wYawMin), static_cast<float>(p.m_wYawMax), p.m_fYaw};
    // Example: a range of 300 to 60 becomes 300 to 420. A yaw of 30 is lifted to 390 and lies
    // inside; a yaw of 200 becomes 560 and lies outside.
    if (r.lo > r.hi)
        r.hi += 360.0f;
    if (r.hi >= 360.0f && r.yaw < r.lo)
        r.yaw += 360.0f;
    return r;
}

// The eye is an offset here, not a place: with distance 2.8 and yaw 0 it becomes (0, 26.6, -28),
// and adding the target puts the camera at (0, 36.1, -38). The yaw range stays 0 to 0 from the
// memset, so this block does not turn.
void BuildDefaultParam(SCameraParam* p)
{
    std::memset(p, 0, sizeof(*p));
    p->m_vEye[0] = 0.0f;
    p->m_vEye[1] = 9.5f;
    p->m_vEye[2] = -10.0f;
    p->m_vTarget[0] = 0.0f;
    p->m_vTarget[1] = 9.5f;
    p->m_vTarget[2] = -10.0f;
    p->m_fDistance = 2.8f;
    p->m_fFov = CAMERA_DEFAULT_FOV;
}

// Unsigned subtraction keeps the elapsed time right when the clock wraps. The duration must not be
// 0; the starters of timed motions deal with 0 before they fill a slot. The result can pass 1, and
// UpdateMotion clamps it.
float Progress(const SCameraMotion& m)
{
    return static_cast<float>(Now() - m.m_dwStart) / static_cast<float>(m.m_dwDuration);
}

} // namespace

// Casts straight down from p to 0.1 above the tree's lowest point. pGround may be null and is
// written just on a hit, so a caller's value survives a miss.
bool ScrollProbe(const COctree* pTree, const D3DXVECTOR3& p, D3DXVECTOR3* pGround)
{
    D3DXVECTOR3 p1(p.x, pTree->GetRoot().m_vMin.y + 0.1f, p.z);
    D3DXVECTOR3 out(0, 0, 0);
    const bool bHit = pTree->GetGroundHeight(p, &p1, &out);
    if (bHit && pGround)
        *pGround = out;
    return bHit;
}

CCamera::CCamera()
{
    BuildDefaultParam(&m_DefaultParam);
    // m_pParam points into the object itself, so a copied camera would go on using the parameter
    // block of its source.
    m_pParam = &m_DefaultParam;
    m_fYawSpeed = 0;
    m_fPitch = 0;
    m_wFollow = 0;
    m_pFollowFrame = nullptr;
    std::memset(m_Motion, 0, sizeof(m_Motion));
    m_byEyeMode = 0;
    m_vOffset = D3DXVECTOR3(0, 0, 0);
    m_fShakeCount = 0;
    m_fNear = CAMERA_DEFAULT_NEAR;
    m_fFar = CAMERA_DEFAULT_FAR;
    D3DXMatrixIdentity(&m_matBillboard);
    m_vViewDir = D3DXVECTOR3(0, 0, 1);
    m_vViewDirUnit = D3DXVECTOR3(0, 0, 1);
    m_fViewDist = 1.0f;
    D3DXMatrixIdentity(&m_matProj);
    D3DXMatrixIdentity(&m_matView);
    D3DXMatrixIdentity(&m_matViewport);
    D3DXMatrixIdentity(&m_matScreen);
    std::memset(m_Targets, 0, sizeof(m_Targets));
    m_wTargetCount = 0;
    m_vEyePos = D3DXVECTOR3(0, 0, 0);
}

// ---- parameters ----

void CCamera::SetParamBlock(SCameraParam* pParam)
{
    // The block is used in place, not copied: it must outlive its use here, and motions write into
    // it. Running motions are not stopped, and the follow flag stays as it is, so a camera that is
    // still following turns to actor 0.
    m_pParam = pParam ? pParam : &m_DefaultParam;
    m_byEyeMode = 0;
    m_wFollow = 0;
    m_pFollowFrame = nullptr;
}

void CCamera::SetEye(float x, float y, float z) { Put(m_pParam->m_vEye, D3DXVECTOR3(x, y, z)); }
void CCamera::SetTarget(float x, float y, float z) { Put(m_pParam->m_vTarget, D3DXVECTOR3(x, y, z)); }
void CCamera::SetYaw(float fDeg) { m_pParam->m_fYaw = WrapDegrees(fDeg); }
void CCamera::SetUpAngles(const D3DXVECTOR3& v) { Put(m_pParam->m_vUpAngle, v); }

void CCamera::SetYawRange(WORD wMin, WORD wMax)
{
    m_pParam->m_wYawMin = wMin;
    m_pParam->m_wYawMax = wMax;
}

void CCamera::GetEye(D3DXVECTOR3* p) const { *p = V3(m_pParam->m_vEye); }
void CCamera::GetTarget(D3DXVECTOR3* p) const { *p = V3(m_pParam->m_vTarget); }
void CCamera::GetViewPos(D3DXVECTOR3* p) const { *p = V3(m_pParam->m_vViewPos); }
void CCamera::SetViewPos(const D3DXVECTOR3& v) { Put(m_pParam->m_vViewPos, v); }

// Both ends count as inside. The range is unwrapped first, so one that runs through 0 needs no
// case of its own.
bool CCamera::IsYawInRange() const
{
    const SYawRange r = UnwrapRange(*m_pParam);
    return r.lo <= r.yaw && r.yaw <= r.hi;
}

void CCamera::SetClipPlanes(float fNear, float fFar)
{
    // -1 picks the default for that plane alone. The planes reach the projection with the next
    // Update.
    m_fNear = fNear == -1.0f ? CAMERA_DEFAULT_NEAR : fNear;
    m_fFar = fFar == -1.0f ? CAMERA_DEFAULT_FAR : fFar;
}

// The request names the mode to leave: 0 turns an orbiting eye into a world point, and 1 turns a
// world point back into an offset. A request that does not match the current mode converts
// nothing. Motions are made idle first, because their snapshots hold eye values in the old mode's
// terms.
void CCamera::SetEyeMode(WORD wRequest)
{
    for (SCameraMotion& m : m_Motion)
        m.m_wType = CAMMOT_IDLE;
    SCameraParam& p = *m_pParam;
    D3DXMATRIX rot, scale, trans, mat;
    D3DXMatrixRotationY(&rot, p.m_fYaw * kDegToRad);
    D3DXMatrixScaling(&scale, p.m_fDistance, p.m_fDistance, p.m_fDistance);
    D3DXMatrixTranslation(&trans, p.m_vTarget[0], p.m_vTarget[1], p.m_vTarget[2]);
    mat = rot * scale * trans;
    if (wRequest == 0 && m_byEyeMode == 0) {
        D3DXVECTOR3 e = V3(p.m_vEye), out;
        D3DXVec3TransformCoord(&out, &e, &mat);
        Put(p.m_vEye, out);
        Put(p.m_vViewPos, out);
        // The distance is now part of the world position, so it drops to 1; keeping it would scale
        // the eye away from the target a second time in Update.
        p.m_fDistance = 1.0f;
        m_byEyeMode = 1;
    } else if (wRequest == 1 && m_byEyeMode == 1) {
        // Undoes the orbit: take off the target, turn back by the yaw, divide by the distance. In
        // world mode the yaw is the heading from eye to target, so the sideways part x should come
        // out near 0 and is cleared. The distance must not be 0.
        D3DXVECTOR3 e = V3(p.m_vViewPos) - V3(p.m_vTarget), out;
        D3DXMatrixRotationY(&rot, -p.m_fYaw * kDegToRad);
        D3DXVec3TransformCoord(&out, &e, &rot);
        out.x = 0;
        out /= p.m_fDistance;
        Put(p.m_vEye, out);
        m_byEyeMode = 0;
    }
    Update(false);
}

// The flag makes Update move the target along; m_wFollow alone has no effect there. LookAtChr and
// FollowChrTo set m_wFollow without the flag.
void CCamera::FollowActor(WORD wActor)
{
    FieldGameFlagsA() |= CAMFLAG_A_FOLLOW;
    m_wFollow = wActor;
}

void CCamera::StopFollow()
{
    FieldGameFlagsA() &= ~CAMFLAG_A_FOLLOW;
    m_wFollow = 0;
}

void CCamera::SetOffset(float x, float y, float z)
{
    m_vOffset = D3DXVECTOR3(x, y, z);
    // Update adds the offset just while this flag is set, so offset and flag change together here
    // and in ClearOffset.
    m_pParam->m_wFlags |= CAMERA_PARAM_VIEW_OFFSET;
}

void CCamera::ClearOffset()
{
    m_vOffset = D3DXVECTOR3(0, 0, 0);
    m_pParam->m_wFlags &= ~CAMERA_PARAM_VIEW_OFFSET;
}

// Borrows the billboard matrix for its rotation and overwrites its translation. Update rebuilds
// the matrix without a translation, so this has to be called again for each object after it.
void CCamera::SetOriginFromObject(float x, float y, float z)
{
    m_matBillboard._41 = x;
    m_matBillboard._42 = y;
    m_matBillboard._43 = z;
    CacheSetTransform(D3DTS_WORLD, &m_matBillboard);
}

// Eases the target towards the point, held back by the edge of the scroll area. The height closes
// an eighth of its gap per call whatever the frame time, and does so even when x and z stay put.
void CCamera::FollowPoint(const D3DXVECTOR3& vRequested, float fFrameTime)
{
    SCameraParam& p = *m_pParam;
    D3DXVECTOR3 t = V3(p.m_vTarget);
    D3DXVECTOR3 goal = vRequested;
    t.y += (goal.y - t.y) * 0.125f;
    p.m_vTarget[1] = t.y;
    if (goal.x == t.x && goal.z == t.z)
        return;
    const COctree* pTree = g_pScrollOctree;
    if (!(FieldGameFlagsB() & CAMFLAG_B_NO_SCROLL_CHECK) && pTree) {
        const D3DXVECTOR3 top(goal.x, goal.y + 2.0f, goal.z);
        // No scroll ground under the goal: look for the wall between target and goal and aim for
        // the place where it is hit. The ray starts an eighth of the gap behind the target, so a
        // target right at the wall still begins on the near side. Without a wall the target keeps
        // its x and z.
        if (!ScrollProbe(pTree, top)) {
            D3DXVECTOR3 from = t + (t - goal) * 0.125f;
            from.y = goal.y + 1.0f;
            D3DXVECTOR3 to(goal.x, goal.y + 1.0f, goal.z);
            D3DXVECTOR3 record(0, 0, 0), hit(0, 0, 0);
            if (!pTree->HitWall(from, &to, &record, &hit))
                return;
            const float fFloor = pTree->GetRoot().m_vMin.y;
            D3DXVECTOR3 low(hit.x, fFloor, hit.z), ground(0, 0, 0);
            goal = pTree->GetGroundHeight(top, &low, &ground) ? ground : hit;
        }
    }
    if (goal.x == t.x && goal.z == t.z)
        return;
    const float dx = goal.x - t.x, dz = goal.z - t.z;
    // Works out to distance * frame time * 0.00875, so a frame time of 16 covers 14 percent of
    // what is left and the target slows as it arrives.
    const float fSpeed = std::sqrt((std::fabs(dx) * 70.0f) * (std::fabs(dx) * 70.0f) +
                                   (std::fabs(dz) * 70.0f) * (std::fabs(dz) * 70.0f)) *
                         fFrameTime * 0.000125f;
    const float fHeading = GetAngleDeg(dz, dx) * kDegToRad;
    const float cx = t.x + std::sin(fHeading) * fSpeed;
    const float cz = t.z + std::cos(fHeading) * fSpeed;
    // The step counts just if it ends nearer to the requested point, measured to the original
    // request and not to the clipped goal. That refuses overlong steps and slides that lead away.
    if (DistanceSq2D(cx, cz, vRequested.x, vRequested.z) < DistanceSq2D(t.x, t.z, vRequested.x, vRequested.z)) {
        p.m_vTarget[0] = cx;
        p.m_vTarget[2] = cz;
    }
}

// Finds a start on the scroll area and then runs the follow step until the target settles. The
// search tries 64 directions on rings 0.5 apart, out to 15.5; if no point has ground, x and z stay
// as they were.
void CCamera::PlaceTargetInFreeSpot()
{
    SCameraParam& p = *m_pParam;
    const D3DXVECTOR3 t = V3(p.m_vTarget);
    const COctree* pTree = g_pScrollOctree;
    bool bFound = false;
    for (int ring = 0; ring < 32 && !bFound; ++ring) {
        const float r = ring * 0.5f;
        for (int k = 0; k < 64; ++k) {
            const float a = k * 5.625f * kDegToRad;
            const D3DXVECTOR3 pt(t.x + std::cos(a) * r, 12.0f, t.z + std::sin(a) * r);
            if (!pTree || ScrollProbe(pTree, pt)) {
                p.m_vTarget[0] = pt.x;
                p.m_vTarget[2] = pt.z;
                bFound = true;
                break;
            }
        }
    }
    const SFieldChr* pLeader = GetFieldChr(0);
    const D3DXVECTOR3 leader = V3(pLeader->m_vPos);
    // FollowPoint stops changing the target once it arrives or is held at an edge; the limit of
    // 10000 ends the loop should the values not settle.
    for (int i = 0; i < 10000; ++i) {
        const D3DXVECTOR3 before = V3(p.m_vTarget);
        FollowPoint(leader, 10.0f);
        if (V3(p.m_vTarget) == before)
            break;
    }
}

// ---- look targets ----

void CCamera::ResetTargets()
{
    StopFollow();
    m_wTargetCount = 0;
    std::memset(m_Targets, 0, sizeof(m_Targets));
}

// Without the hook or the model the old frame pointer stays. AddTarget clears the entry
// beforehand, so there a missing model leaves null, and the target is then handled by its
// position.
void CCamera::ResolveTarget(SCameraTarget& t)
{
    CObjFile* pModel = g_CameraHooks.pfnGetBattleChrModel ? g_CameraHooks.pfnGetBattleChrModel(t.m_wActor) : nullptr;
    if (pModel)
        t.m_pFrame = pModel->FindFrame(t.m_szFrame);
}

void CCamera::AddTarget(WORD wActor, const char* pszFrame, float fRadius)
{
    // A full list drops the new target without a word.
    if (m_wTargetCount >= CAMERA_TARGETS)
        return;
    SCameraTarget& t = m_Targets[m_wTargetCount];
    std::memset(&t, 0, sizeof(t));
    t.m_wActor = wActor;
    // The copy stops one short of the buffer and the memset has zeroed it, so a name that is too
    // long is cut but still terminated.
    if (pszFrame)
        std::strncpy(t.m_szFrame, pszFrame, sizeof(t.m_szFrame) - 1);
    t.m_fRadius = fRadius;
    ResolveTarget(t);
    ++m_wTargetCount;
}

void CCamera::ResolveTargets(int nIndex)
{
    // -1 goes through the whole array, unused entries included, whereas ResolveAllTargets stops at
    // m_wTargetCount.
    if (nIndex == -1) {
        for (SCameraTarget& t : m_Targets)
            ResolveTarget(t);
    } else if (nIndex >= 0 && nIndex < CAMERA_TARGETS) {
        ResolveTarget(m_Targets[nIndex]);
    }
}

void CCamera::ResolveAllTargets()
{
    for (int i = 0; i < m_wTargetCount; ++i)
        ResolveTarget(m_Targets[i]);
}

// Gives the centre of the box around the targets, not the mean of their positions, so several
// targets close together do not pull it to their side. With no targets it is the origin.
void CCamera::GetTargetsBox(D3DXVECTOR3* pCentre) const
{
    if (m_wTargetCount == 0) {
        *pCentre = D3DXVECTOR3(0, 0, 0);
        return;
    }
    // The start values lie far outside, so the first point replaces both ends; coordinates have to
    // stay within 99999 for that.
    D3DXVECTOR3 lo(99999.0f, 99999.0f, 99999.0f), hi(-99999.0f, -99999.0f, -99999.0f);
    auto grow = [&](const D3DXVECTOR3& v) {
        lo.x = std::fmin(lo.x, v.x);
        lo.y = std::fmin(lo.y, v.y);
        lo.z = std::fmin(lo.z, v.z);
        hi.x = std::fmax(hi.x, v.x);
        hi.y = std::fmax(hi.y, v.y);
        hi.z = std::fmax(hi.z, v.z);
    };
    for (int i = 0; i < m_wTargetCount; ++i) {
        const SCameraTarget& t = m_Targets[i];
        if (t.m_pFrame) {
            grow(FrameWorldPos(t.m_pFrame));
        } else {
            D3DXVECTOR3 pos(0, 0, 0);
            if (g_CameraHooks.pfnGetBattleChrPosition)
                g_CameraHooks.pfnGetBattleChrPosition(t.m_wActor, &pos);
            // Without a frame the target counts as a cube reaching 1 to each side of its position.
            grow(pos - D3DXVECTOR3(1, 1, 1));
            grow(pos + D3DXVECTOR3(1, 1, 1));
        }
    }
    *pCentre = (lo + hi) * 0.5f;
}

// Tries distances from fMin upwards in steps of 0.1 and returns the first at which the targets are
// on screen. If none fits, the result is the first value at or past fMax. Distance and matrices
// are set back before the return, so the caller applies the result.
float CCamera::FitTargets(float fMin, float fMax)
{
    const float fSaved = m_pParam->m_fDistance;
    float d = fMin;
    while (d < fMax) {
        m_pParam->m_fDistance = d;
        // The screen tests need the matrices of the distance on trial, hence a full Update for
        // each one. Update also runs following and the turn in progress, so these advance with
        // every trial.
        Update(false);
        bool bAllOn = true;
        for (int i = m_wTargetCount - 1; i >= 0 && bAllOn; --i) {
            const SCameraTarget& t = m_Targets[i];
            if (t.m_pFrame) {
                const D3DXVECTOR3 pos = FrameWorldPos(t.m_pFrame);
                // An unset hook counts as on screen, so the search ends at fMin instead of running
                // out to fMax.
                bAllOn = !g_CameraHooks.pfnIsPointOnScreen || g_CameraHooks.pfnIsPointOnScreen(&pos, t.m_fRadius);
            } else {
                bAllOn = !g_CameraHooks.pfnIsBattleChrOnScreen || g_CameraHooks.pfnIsBattleChrOnScreen(t.m_wActor);
            }
        }
        if (bAllOn)
            break;
        d += 0.1f;
    }
    m_pParam->m_fDistance = fSaved;
    Update(false);
    return d;
}

// ---- motions ----

namespace {

} // namespace

// The slot, made idle; null (with a log line) for a slot out of range.
SCameraMotion* CCamera::ClaimSlot(WORD wSlot, const char* pszWho)
{
    if (wSlot >= CAMERA_MOTION_SLOTS) {
        DebugPrintf("%s: camera motion slot %u out of range\n", pszWho, static_cast<unsigned>(wSlot));
        return nullptr;
    }
    // Made idle before the caller looks at its duration, so a starter that applies its value at
    // once also ends the motion that held the slot.
    m_Motion[wSlot].m_wType = CAMMOT_IDLE;
    return &m_Motion[wSlot];
}

namespace {

// The slot's snapshot of the current values, its start and length.
void Begin(const CCamera& c, SCameraMotion& m, WORD wType, DWORD dwMs)
{
    // Every end value starts out equal to its start value, so a starter overwrites just the one it
    // moves.
    const SCameraParam& p = *c.m_pParam;
    m.m_wType = wType;
    m.m_vEye0 = V3(p.m_vEye);
    m.m_vTarget0 = V3(p.m_vTarget);
    m.m_fDistance0 = p.m_fDistance;
    m.m_fYaw0 = p.m_fYaw;
    m.m_fRoll0 = p.m_fRoll;
    m.m_fFov0 = p.m_fFov;
    m.m_fPitch0 = c.m_fPitch;
    m.m_vEye1 = m.m_vEye0;
    m.m_vTarget1 = m.m_vTarget0;
    m.m_fDistance1 = m.m_fDistance0;
    m.m_fYaw1 = m.m_fYaw0;
    m.m_fRoll1 = m.m_fRoll0;
    m.m_fFov1 = m.m_fFov0;
    m.m_fPitch1 = m.m_fPitch0;
    m.m_dwStart = Now();
    m.m_dwDuration = dwMs;
}

} // namespace

// Moves the target to v, or to a nearby place with scroll ground if v has none. The height of v is
// kept in both cases.
void CCamera::TargetTo(const D3DXVECTOR3& v, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "TargetTo");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    D3DXVECTOR3 goal = v;
    const COctree* pTree = g_pScrollOctree;
    if (pTree && !ScrollProbe(pTree, D3DXVECTOR3(v.x, v.y + 2.0f, v.z))) {
        // Bisect towards the nearest radius with ground, up to 10.
        float fRadius = 10.0f, fLow = 0.0f, fFound = 0.0f, fDir = 0.0f;
        bool bFound = false;
        // Eight directions are probed per radius. Hits at 10 and 5 lead to 2.5; a miss there sets
        // the lower bound, and 3.75 comes next. A miss at 10 gives up at once and leaves v as the
        // goal. fFound and fDir come from the same hit, so the goal lies on probed ground.
        for (int round = 0; round < 10; ++round) {
            bool bHit = false;
            for (int k = 0; k < 8; ++k) {
                const float a = k * 45.0f;
                const D3DXVECTOR3 pt(v.x + std::sin(a * kDegToRad) * fRadius, v.y + 2.0f,
                                     v.z + std::cos(a * kDegToRad) * fRadius);
                if (ScrollProbe(pTree, pt)) {
                    bHit = true;
                    fDir = a;
                    break;
                }
            }
            if (bHit) {
                bFound = true;
                fFound = fRadius;
                fRadius = (fRadius + fLow) * 0.5f;
            } else {
                if (!bFound)
                    break;
                fLow = fRadius;
                fRadius = (fLow + fFound) * 0.5f;
            }
        }
        if (bFound) {
            goal.x = v.x + std::sin(fDir * kDegToRad) * fFound;
            goal.z = v.z + std::cos(fDir * kDegToRad) * fFound;
        }
    }
    if (dwMs == 0 || goal == V3(m_pParam->m_vTarget)) {
        SetTarget(goal);
        return;
    }
    Begin(*this, m, CAMMOT_TARGET, dwMs);
    m.m_vTarget1 = goal;
}

void CCamera::YawTo(float fDeg, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "YawTo");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    const float fYaw = m_pParam->m_fYaw;
    if (dwMs == 0 || fDeg == fYaw) {
        SetYaw(fDeg);
        return;
    }
    Begin(*this, m, CAMMOT_YAW, dwMs);
    float g = fDeg;
    // For a world-point eye the slot holds an angle to turn the eye about the target, counted from
    // where it stands now, so it starts at 0.
    if (m_byEyeMode == 1) {
        g -= fYaw;
        m.m_fYaw0 = 0.0f;
    }
    // Takes the shorter way round for an orbiting eye: from 350 to 10 the end becomes 370, a turn
    // of 20 instead of 340, and from 10 to 350 it becomes -10.
    if (g - fYaw > 180.0f && g > fYaw)
        g -= 360.0f;
    if (g - fYaw < -180.0f && g < fYaw)
        g += 360.0f;
    m.m_fYaw1 = g;
}

void CCamera::DistanceTo(float f, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "DistanceTo");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    if (dwMs == 0 || f == m_pParam->m_fDistance) {
        m_pParam->m_fDistance = f;
        return;
    }
    Begin(*this, m, CAMMOT_DISTANCE, dwMs);
    m.m_fDistance1 = f;
}

void CCamera::EyeTo(const D3DXVECTOR3& v, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "EyeTo");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    if (dwMs == 0 || v == V3(m_pParam->m_vEye)) {
        SetEye(v);
        return;
    }
    Begin(*this, m, CAMMOT_EYE, dwMs);
    m.m_vEye1 = v;
}

void CCamera::RollTo(float fDeg, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "RollTo");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    if (dwMs == 0) {
        m_pParam->m_fRoll = fDeg;
        return;
    }
    Begin(*this, m, CAMMOT_ROLL, dwMs);
    m.m_fRoll1 = fDeg;
}

// The pitch belongs to the camera, not to the parameter block, so it outlives SetParamBlock.
// Update uses it for the orbiting eye alone.
void CCamera::PitchTo(float fDeg, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "PitchTo");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    if (dwMs == 0) {
        m_fPitch = fDeg;
        return;
    }
    Begin(*this, m, CAMMOT_PITCH, dwMs);
    m.m_fPitch1 = fDeg;
}

void CCamera::FovTo(float f, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "FovTo");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    if (dwMs == 0 || f == m_pParam->m_fFov) {
        m_pParam->m_fFov = f;
        return;
    }
    Begin(*this, m, CAMMOT_FOV, dwMs);
    m.m_fFov1 = f;
}

void CCamera::Shake(float x, float y, float z, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "Shake");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    if (dwMs == 0) {
        // A shake of no length is over before it starts.
        ClearOffset();
        return;
    }
    Begin(*this, m, CAMMOT_SHAKE, dwMs);
    // The start eye is reused to hold the strengths. z is not kept: it sets the first offset, and
    // later z offsets are drawn with the strength of x.
    m.m_vEye0.x = x;
    m.m_vEye0.y = y;
    SetOffset(x, y, z);
}

bool CCamera::GetActorPosition(WORD wActor, D3DXVECTOR3* pPos) const
{
    // In battle the position comes from a hook, and an unset hook gives false. pPos is not filled
    // when a field index is out of range, so callers must test the result.
    if (FieldGameFlagsA() & CAMFLAG_A_BATTLE)
        return g_CameraHooks.pfnGetBattleChrPosition && g_CameraHooks.pfnGetBattleChrPosition(wActor, pPos);
    const SFieldChr* c = GetFieldChr(wActor);
    if (!c)
        return false;
    *pPos = V3(c->m_vPos);
    return true;
}

void CCamera::LookAtChr(WORD wActor, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "LookAtChr");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    // m_wFollow is shared by the camera: a second look or follow motion in another slot also
    // redirects the first.
    m_wFollow = wActor;
    D3DXVECTOR3 pos;
    if (!GetActorPosition(wActor, &pos))
        pos = V3(m_pParam->m_vTarget);
    if (dwMs == 0) {
        SetTarget(pos);
        return;
    }
    Begin(*this, m, CAMMOT_LOOK_CHR, dwMs);
    m.m_vTarget1 = pos;
}

void CCamera::FollowChrTo(WORD wActor, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "FollowChrTo");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    m_wFollow = wActor;
    // The duration may be 0 here, as UpdateMotion does not divide by it for this type but passes
    // the slot to pfnKeepChrOnScreen.
    Begin(*this, m, CAMMOT_FOLLOW_CHR, dwMs);
}

void CCamera::LookAtFrame(CObjFile* pModel, const char* pszFrame, DWORD dwMs, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "LookAtFrame");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    // The frame is a bare pointer into the model and is read on each motion step, so the motion
    // must stop before the model goes. Outside battle it is null and the target stays where it is.
    if ((FieldGameFlagsA() & CAMFLAG_A_BATTLE) && pModel && pszFrame)
        m_pFollowFrame = pModel->FindFrame(pszFrame);
    else
        m_pFollowFrame = nullptr;
    Begin(*this, m, CAMMOT_LOOK_FRAME, dwMs);
}

void CCamera::StartFitTargets(DWORD dwMs, float fMin, float fMax, WORD wSlot)
{
    SCameraMotion* pm = ClaimSlot(wSlot, "StartFitTargets");
    if (!pm)
        return;
    SCameraMotion& m = *pm;
    if (dwMs == 0) {
        // No time to ramp over: fit at once.
        if (m_wTargetCount) {
            D3DXVECTOR3 centre;
            GetTargetsBox(&centre);
            SetTarget(centre);
            m_pParam->m_fDistance = FitTargets(fMin, fMax);
        }
        return;
    }
    Begin(*this, m, CAMMOT_FIT_TARGETS, dwMs);
    // For this type the two distances are the bounds of the search, not the ends of a ramp.
    m.m_fDistance0 = fMin;
    m.m_fDistance1 = fMax;
    FitTargetsStep(m, FrameTime());
}

// Uses slot 2 and also frees slot 0. Following is stopped because it would pull the target away
// from the centre of the group, also during the trial Updates of FitTargets.
void CCamera::FitTargetsOver(DWORD dwMs, float fMin, float fMax)
{
    StopMotion(0);
    StopMotion(2);
    if (!m_wTargetCount)
        return;
    Update(false);
    StopFollow();
    StartFitTargets(dwMs, fMin, fMax, 2);
}

void CCamera::FitTargetsStep(SCameraMotion& m, float fFrameTime)
{
    if (!m_wTargetCount)
        return;
    SCameraParam& p = *m_pParam;
    const D3DXVECTOR3 old = V3(p.m_vTarget);
    const float fOldDist = p.m_fDistance;
    D3DXVECTOR3 centre;
    GetTargetsBox(&centre);
    // The target is put on the centre for the trial, since the fitting distance depends on where
    // the camera looks; the eased values replace both afterwards.
    SetTarget(centre);
    const float f = FitTargets(m.m_fDistance0, m.m_fDistance1);
    // The pull grows to full strength over the first 500 of the clock. At 250, with a frame time
    // of 16 and a duration of 400, k is 0.5 * 16 / 400 = 0.02, so 2 percent of the gap closes.
    const float r = std::fmin(1.0f, static_cast<float>(Now() - m.m_dwStart) * 0.002f);
    const float k = r * fFrameTime / static_cast<float>(m.m_dwDuration);
    SetTarget(old + (centre - old) * k);
    p.m_fDistance = fOldDist + (f - fOldDist) * k;
}

void CCamera::StopMotion(WORD wSlot)
{
    if (wSlot == 0xFFFF) {
        for (SCameraMotion& m : m_Motion)
            m.m_wType = CAMMOT_IDLE;
    } else if (wSlot < CAMERA_MOTION_SLOTS) {
        m_Motion[wSlot].m_wType = CAMMOT_IDLE;
    }
}

// The offset is cleared as well, because a shake stopped halfway would leave its last offset in
// the view.
void CCamera::StopMotions()
{
    StopMotion(0xFFFF);
    ClearOffset();
}

// Shakes and fits count as done, so waiting on a slot does not wait for them; a fit has no end of
// its own. A low byte of 0xFF asks about all slots, and a slot out of range counts as done.
bool CCamera::IsMotionDone(WORD wSlot) const
{
    auto done = [](const SCameraMotion& m) {
        return m.m_wType == CAMMOT_IDLE || m.m_wType == CAMMOT_SHAKE || m.m_wType == CAMMOT_FIT_TARGETS;
    };
    if ((wSlot & 0xFF) == 0xFF) {
        for (const SCameraMotion& m : m_Motion)
            if (!done(m))
                return false;
        return true;
    }
    return wSlot >= CAMERA_MOTION_SLOTS || done(m_Motion[wSlot]);
}

void CCamera::EndMotion(SCameraMotion& m) { m.m_wType = CAMMOT_IDLE; }

void CCamera::UpdateMotion(int nSlot, float fFrameTime)
{
    SCameraMotion& m = m_Motion[nSlot];
    SCameraParam& p = *m_pParam;
    // These four types have no end time: they run until stopped or replaced, and each closes part
    // of the remaining gap per frame or leaves the work to a hook.
    const bool bTimed = m.m_wType != CAMMOT_LOOK_CHR && m.m_wType != CAMMOT_FOLLOW_CHR &&
                        m.m_wType != CAMMOT_LOOK_FRAME && m.m_wType != CAMMOT_FIT_TARGETS;
    float t = 0;
    bool bEnd = false;
    if (bTimed) {
        t = Progress(m);
        if (t >= 1.0f) {
            t = 1.0f;
            bEnd = true;
        }
    }
    // e eases in and out, while t is linear. Yaw and eye motions use t, the other timed moves use
    // e, and the last step sets the exact end value so that rounding leaves no remainder.
    const float e = CosineInterp(0.0f, 1.0f, t);
    switch (m.m_wType) {
    case CAMMOT_TARGET:
        SetTarget(bEnd ? m.m_vTarget1 : m.m_vTarget0 + (m.m_vTarget1 - m.m_vTarget0) * e);
        break;
    case CAMMOT_YAW: {
        const float a = bEnd ? m.m_fYaw1 : m.m_fYaw0 + (m.m_fYaw1 - m.m_fYaw0) * t;
        if (m_byEyeMode == 1) {
            // Turns the eye from its starting place each time instead of from the last step, so
            // rounding does not add up and the radius holds.
            D3DXVECTOR3 v = m.m_vEye0 - V3(p.m_vTarget);
            RotateXZ(&v, a);
            SetEye(v + V3(p.m_vTarget));
        } else {
            SetYaw(a);
        }
        break;
    }
    case CAMMOT_DISTANCE:
        p.m_fDistance = bEnd ? m.m_fDistance1 : m.m_fDistance0 + (m.m_fDistance1 - m.m_fDistance0) * e;
        break;
    case CAMMOT_EYE:
        SetEye(bEnd ? m.m_vEye1 : m.m_vEye0 + (m.m_vEye1 - m.m_vEye0) * t);
        break;
    case CAMMOT_ROLL:
        p.m_fRoll = bEnd ? m.m_fRoll1 : m.m_fRoll0 + (m.m_fRoll1 - m.m_fRoll0) * e;
        break;
    case CAMMOT_PITCH:
        m_fPitch = bEnd ? m.m_fPitch1 : m.m_fPitch0 + (m.m_fPitch1 - m.m_fPitch0) * e;
        break;
    case CAMMOT_FOV:
        p.m_fFov = bEnd ? m.m_fFov1 : m.m_fFov0 + (m.m_fFov1 - m.m_fFov0) * e;
        break;
    case CAMMOT_SHAKE:
        if (bEnd) {
            EndMotion(m);
            ClearOffset();
            return;
        }
        // Draws a new offset each time 10 units of frame time have passed. With x = 4 and a draw
        // of 0 to 99 the offset lies between -2 and 1.96. The counter is shared, so two shakes at
        // once run it down together.
        m_fShakeCount -= fFrameTime;
        if (m_fShakeCount <= 0) {
            m_fShakeCount = 10.0f;
            const float x = m.m_vEye0.x, y = m.m_vEye0.y;
            if (x != 0) {
                m_vOffset.x = -x / 2 + (Random() % 100) * x * 0.01f;
                m_vOffset.z = -x / 2 + (Random() % 100) * x * 0.01f;
            }
            if (y != 0)
                m_vOffset.y = -y / 2 + (Random() % 100) * y * 0.01f;
        }
        return;
    case CAMMOT_LOOK_CHR: {
        D3DXVECTOR3 goal;
        if (!GetActorPosition(m_wFollow, &goal))
            return;
        const D3DXVECTOR3 cur = V3(p.m_vTarget);
        const D3DXVECTOR3 rest = goal - cur;
        // A frame time of 16 and a duration of 160 close a tenth of the gap per frame. A frame
        // longer than the duration would overshoot, hence the jump to the goal.
        const D3DXVECTOR3 step = rest * (fFrameTime / static_cast<float>(m.m_dwDuration));
        SetTarget(D3DXVec3Length(&step) >= D3DXVec3Length(&rest) ? goal : cur + step);
        return;
    }
    case CAMMOT_FOLLOW_CHR:
        if (g_CameraHooks.pfnKeepChrOnScreen)
            g_CameraHooks.pfnKeepChrOnScreen(nSlot);
        return;
    case CAMMOT_LOOK_FRAME: {
        if (!m_pFollowFrame)
            return;
        const D3DXVECTOR3 goal = FrameWorldPos(m_pFollowFrame);
        const D3DXVECTOR3 cur = V3(p.m_vTarget);
        // LookAtFrame lets a duration of 0 through, so it is caught here and means that the target
        // sits on the frame.
        SetTarget(m.m_dwDuration == 0 ? goal : cur + (goal - cur) * (fFrameTime / static_cast<float>(m.m_dwDuration)));
        return;
    }
    case CAMMOT_FIT_TARGETS:
        FitTargetsStep(m, fFrameTime);
        return;
    default:
        return;
    }
    if (bEnd) {
        if (m.m_wType == CAMMOT_YAW && m_byEyeMode == 0)
            SetYaw(m.m_fYaw1);
        EndMotion(m);
    }
}

// Without one of the two flags the motions stand still, but their start times do not move: when
// updates resume, a timed motion jumps to where the game time puts it.
void CCamera::UpdateMotions()
{
    if (!(FieldGameFlagsA() & CAMFLAG_A_CONTROLLED) && !(FieldGameFlagsB() & CAMFLAG_B_MOTIONS))
        return;
    const float ft = FrameTime();
    for (int i = 0; i < CAMERA_MOTION_SLOTS; ++i)
        if (m_Motion[i].m_wType != CAMMOT_IDLE)
            UpdateMotion(i, ft);
}

// ---- per frame ----

void CCamera::UpdateRotation()
{
    SCameraParam& p = *m_pParam;
    const float s = FrameTime() * 0.2f;
    const bool bFree = p.m_wYawMin == 0 && p.m_wYawMax == 360;
    float lo = 0, hi = 0, yaw = p.m_fYaw;
    if (!bFree) {
        const SYawRange r = UnwrapRange(p);
        lo = r.lo;
        hi = r.hi;
        yaw = r.yaw;
    }
    // A controlled camera throws away the rest of the player's turn, so it does not resume once
    // control comes back.
    if ((FieldGameFlagsA() & CAMFLAG_A_CONTROLLED) && m_fYawSpeed != 0) {
        m_fYawSpeed = 0;
        g_MiniMap.StartTurnDisplay();
        return;
    }
    if (m_fYawSpeed < 0) {
        if (m_fYawSpeed < -s) {
            yaw -= s;
            m_fYawSpeed += s;
        } else {
            yaw += m_fYawSpeed;
            m_fYawSpeed = 0;
        }
        // The limit is applied to the unwrapped yaw, before it is brought back to 0 to 360; in a
        // range through 0 the wrapped value would compare wrongly. Reaching the limit also drops
        // the rest of the turn.
        if (!bFree && yaw <= lo) {
            yaw = lo;
            m_fYawSpeed = 0;
            g_MiniMap.StartTurnDisplay();
        }
    } else if (m_fYawSpeed > 0) {
        if (m_fYawSpeed > s) {
            yaw += s;
            m_fYawSpeed -= s;
        } else {
            yaw += m_fYawSpeed;
            m_fYawSpeed = 0;
        }
        if (!bFree && yaw >= hi) {
            yaw = hi;
            m_fYawSpeed = 0;
            g_MiniMap.StartTurnDisplay();
        }
    }
    while (yaw >= 360.0f)
        yaw -= 360.0f;
    while (yaw < 0.0f)
        yaw += 360.0f;
    p.m_fYaw = yaw;
}

// Runs the follow step, places the eye, then builds and publishes the matrices. bSnap puts the
// target on the followed field actor at once instead of easing towards it.
void CCamera::Update(bool bSnap)
{
    SCameraParam& p = *m_pParam;
    const DWORD dwFlagsA = FieldGameFlagsA();
    if (dwFlagsA & CAMFLAG_A_FOLLOW) {
        D3DXVECTOR3 pos;
        if (dwFlagsA & CAMFLAG_A_BATTLE) {
            if (g_CameraHooks.pfnGetBattleChrFollowPosition &&
                g_CameraHooks.pfnGetBattleChrFollowPosition(m_wFollow, &pos))
                SetTarget(pos);
        } else if (const SFieldChr* c = GetFieldChr(m_wFollow)) {
            pos = V3(c->m_vPos);
            if (bSnap)
                SetTarget(pos);
            else
                FollowPoint(pos, FrameTime());
        }
    }

    const D3DXVECTOR3 E = V3(p.m_vEye);
    D3DXVECTOR3 T = V3(p.m_vTarget);
    // Taken before the offset is added, so a shake does not turn the yaw of a world-point eye.
    const float h = GetAngleDeg(T.z - E.z, T.x - E.x);
    if (p.m_wFlags & CAMERA_PARAM_VIEW_OFFSET)
        T += m_vOffset;

    D3DXVECTOR3 eye;
    if (m_byEyeMode == 0) {
        UpdateRotation();
        D3DXMATRIX rot, pitch, scale, trans, mat;
        D3DXMatrixRotationY(&rot, p.m_fYaw * kDegToRad);
        D3DXMatrixRotationX(&pitch, m_fPitch * kDegToRad);
        D3DXMatrixScaling(&scale, p.m_fDistance, p.m_fDistance, p.m_fDistance);
        D3DXMatrixTranslation(&trans, T.x, T.y, T.z);
        // The order counts: the offset is turned by yaw, then pitched about the world x axis, then
        // scaled, and moved to the target last, so that it orbits the target and not the origin.
        mat = rot * pitch * scale * trans;
        D3DXVec3TransformCoord(&eye, &E, &mat);
    } else {
        Put(p.m_vViewPos, E);
        SetYaw(h);
        // At distance 1 this is E itself, so an offset moves the point looked at and not the eye.
        // An orbiting eye shifts along with its target.
        eye = T + (E - T) * p.m_fDistance;
    }
    Put(p.m_vViewPos, eye);
    m_vEyePos = eye;

    D3DXMATRIX upRot;
    D3DXMatrixRotationYawPitchRoll(&upRot, p.m_vUpAngle[0] * kDegToRad, p.m_vUpAngle[1] * kDegToRad,
                                   p.m_vUpAngle[2] * kDegToRad);
    const D3DXVECTOR3 upIn(0, 1, 0);
    D3DXVECTOR3 up;
    D3DXVec3TransformCoord(&up, &upIn, &upRot);

    // An eye on its target has no direction of its own: keep the last one.
    D3DXVECTOR3 D = T - eye;
    const float fLen = D3DXVec3Length(&D);
    D3DXVECTOR3 at = T;
    if (fLen > 0) {
        m_vViewDir = D;
        m_vViewDirUnit = D / fLen;
    } else {
        at = eye + m_vViewDirUnit;
        m_vViewDir = D3DXVECTOR3(0, 0, 0);
    }
    D3DXMATRIX look, roll;
    D3DXMatrixLookAtLH(&look, &eye, &at, &up);
    D3DXMatrixRotationZ(&roll, p.m_fRoll * kDegToRad);
    // The roll comes after the look-at matrix, so it turns the picture about the line of sight.
    m_matView = look * roll;
    g_matView = m_matView;
    CacheSetTransform(D3DTS_VIEW, &m_matView);

    const float fAspect = static_cast<float>(g_nScreenWidth) / static_cast<float>(g_nScreenHeight);
    D3DXMatrixPerspectiveFovLH(&m_matProj, p.m_fFov, fAspect, m_fNear, m_fFar);
    // Ignores the current field of view and clip planes, so it stays the same through FovTo and
    // SetClipPlanes and follows just the screen's aspect.
    D3DXMatrixPerspectiveFovLH(&g_matDefaultProj, CAMERA_DEFAULT_FOV, fAspect, CAMERA_DEFAULT_NEAR,
                               CAMERA_DEFAULT_FAR);
    CacheSetTransform(D3DTS_PROJECTION, &m_matProj);
    g_matProj = m_matProj;

    // The billboard turns a quad in the x-y plane to face along the view;
    // the two-argument form keeps a defined angle straight up or down.
    const D3DXVECTOR3 dir = fLen > 0 ? D : m_vViewDirUnit;
    // Looking along +z gives an angle of 0, and looking along +x gives 90 degrees.
    const float a = kPi / 2 - std::atan2(dir.z, dir.x);
    D3DXMatrixRotationY(&m_matBillboard, a);

    g_matViewProj = m_matView * m_matProj;
    // Uses the viewport matrix as ApplyViewport left it, so a changed viewport reaches m_matScreen
    // with the next Update.
    m_matScreen = g_matViewProj * m_matViewport;
    D3DXMatrixTranspose(&g_matProjT, &m_matProj);
    m_fViewDist = fLen;
}

// Adds to the angle still to turn, or in 45-degree mode aims at the next multiple of 45. From 50 a
// positive request turns 40 to 90 and a negative one turns -5 to 45; from 45 they turn 45 either
// way. The size of the request does not matter in that mode.
void CCamera::AddYawSpeed(float fDeg)
{
    if (!g_Config.bCamera45Deg) {
        m_fYawSpeed += fDeg;
        return;
    }
    // A request during a turn is ignored, so the camera comes to rest on a multiple of 45.
    if (m_fYawSpeed != 0)
        return;
    const float yaw = m_pParam->m_fYaw;
    const int y = static_cast<int>(yaw);
    if (fDeg > 0)
        m_fYawSpeed = static_cast<float>((y / 45 + 1) * 45) - yaw;
    else
        m_fYawSpeed = static_cast<float>(((y + 44) / 45) * 45 - 45) - yaw;
}

// Both turn keys together cancel out and the wheel is not looked at. A held key adds 0.08 per unit
// of frame time, less than the 0.2 UpdateRotation pays out, so no backlog builds up; a wheel step
// adds 12 at once and is spread over several frames.
void RotateCameraByInput(float fFrameTime)
{
    const DWORD dwHold = g_dwKeyHold;
    const bool bLeft = (dwHold & KEY_Z) != 0, bRight = (dwHold & KEY_X) != 0;
    if (bLeft && bRight)
        return;
    if (bLeft) {
        g_Camera.AddYawSpeed(fFrameTime * 0.08f);
    } else if (bRight) {
        g_Camera.AddYawSpeed(fFrameTime * -0.08f);
    } else {
        g_WindowMouse.nWheel = 0;
        float v = 0;
        if (dwHold & KEY_WHEEL_UP)
            v = 12.0f;
        else if (dwHold & KEY_WHEEL_DOWN)
            v = -12.0f;
        if (g_Config.bWheelReverse)
            v = -v;
        if (v != 0)
            g_Camera.AddYawSpeed(v);
    }
}

void SetViewport(DWORD x, DWORD y, DWORD dwWidth, DWORD dwHeight)
{
    const D3DVIEWPORT8 vp = {x, y, dwWidth, dwHeight, 0.0f, 1.0f};
    ApplyViewport(&vp);
}

// Null applies the current viewport again. Width and height are cut to the back buffer, while the
// position is taken as it is.
void ApplyViewport(const D3DVIEWPORT8* pViewport)
{
    if (pViewport)
        g_Viewport = *pViewport;
    int w = 0, h = 0;
    GetBackBufferSize(&w, &h);
    if (g_Viewport.Width > static_cast<DWORD>(w))
        g_Viewport.Width = static_cast<DWORD>(w);
    if (g_Viewport.Height > static_cast<DWORD>(h))
        g_Viewport.Height = static_cast<DWORD>(h);
    const float fw = static_cast<float>(g_Viewport.Width), fh = static_cast<float>(g_Viewport.Height);
    D3DXMATRIX& m = g_Camera.m_matViewport;
    D3DXMatrixIdentity(&m);
    // Maps the range -1 to 1 onto pixels with y pointing down: for 640 by 480 at the origin, x
    // from -1 to 1 becomes 0 to 640 and y = 1 becomes 0.
    m._11 = fw / 2;
    m._22 = -fh / 2;
    m._33 = g_Viewport.MaxZ - g_Viewport.MinZ;
    m._41 = static_cast<float>(g_Viewport.X) + fw / 2;
    m._42 = static_cast<float>(g_Viewport.Y) + fh / 2;
    m._43 = g_Viewport.MinZ;
    if (g_pd3dDevice)
        g_pd3dDevice->SetViewport(&g_Viewport);
}

// ---- what the layers below read of the camera ----

namespace {

// Hands out the addresses of the globals, so a reader who keeps the pointers sees the matrices of
// the latest Update.
void GetCameraMatrices(D3DXMATRIX** ppView, D3DXMATRIX** ppProj, D3DXMATRIX** ppViewProj)
{
    *ppView = &g_matView;
    *ppProj = &g_matProj;
    *ppViewProj = &g_matViewProj;
}
const D3DXMATRIX* GetViewProj() { return &g_matViewProj; }
const D3DXMATRIX* GetScreenMatrix() { return &g_Camera.m_matScreen; }
bool GetViewCone(D3DXVECTOR3* pEye, float* pfHalf, D3DXVECTOR3* pDir, float* pfLen)
{
    *pEye = g_Camera.m_vEyePos;
    *pfHalf = g_Camera.m_pParam->m_fFov;
    *pDir = g_Camera.m_vViewDir;
    *pfLen = g_Camera.m_fViewDist;
    // False when the eye sits on its target: the direction is then a zero vector. The outputs are
    // written in that case too.
    return g_Camera.m_fViewDist > 0;
}
// The eye is the one used for the last view, whereas GetTarget reads the block and so leaves out
// the view offset.
void GetEye(D3DXVECTOR3* p) { *p = g_Camera.m_vEyePos; }
void GetTarget(D3DXVECTOR3* p) { g_Camera.GetTarget(p); }
float GetFov() { return g_Camera.m_pParam->m_fFov; }
float GetYaw() { return g_Camera.GetYaw(); }
void GetLeaderPosition(D3DXVECTOR3* p) { *p = V3(GetFieldChr(0)->m_vPos); }
bool GetLeaderScreenPos(float* pfX, float* pfY)
{
    D3DXVECTOR3 pos = V3(GetFieldChr(0)->m_vPos), out;
    ProjectToScreen(&pos, &out, nullptr);
    *pfX = out.x;
    *pfY = out.y;
    return true;
}
bool GetViewAndProj(D3DXMATRIX* pView, D3DXMATRIX* pProj)
{
    *pView = g_matView;
    *pProj = g_matProj;
    return true;
}

} // namespace

void InstallCameraHooks()
{
    g_DrawHooks.pfnGetCameraMatrices = GetCameraMatrices;
    g_ModelHooks.pfnGetViewProj = GetViewProj;
    g_ModelHooks.pfnGetViewCone = GetViewCone;
    g_ZSortHooks.pfnGetScreenMatrix = GetScreenMatrix;
    g_DispListHooks.pfnGetViewProj = GetViewProj;
    g_RenderHooks.pfnGetCameraEye = GetEye;
    g_RenderHooks.pfnGetCameraTarget = GetTarget;
    g_RenderHooks.pfnGetCameraFov = GetFov;
    g_RenderHooks.pfnGetLeaderPosition = GetLeaderPosition;
    SetCameraYawHook(GetYaw);
    // The cursor and caption tables are read, changed and written back as a whole, so entries set
    // elsewhere are kept.
    SMouseCursorHooks cursor = GetMouseCursorHooks();
    cursor.pfnGetLeaderScreenPos = GetLeaderScreenPos;
    cursor.pfnGetCameraYaw = GetYaw;
    SetMouseCursorHooks(cursor);
    SNameCaptionHooks captions = GetNameCaptionHooks();
    captions.pfnGetViewProj = GetViewAndProj;
    SetNameCaptionHooks(captions);
}
