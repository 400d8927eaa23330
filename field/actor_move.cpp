/*
 * Moves the party over the field and finds whom the leader can talk to. UpdateFieldMovement runs
 * one step: the leader is steered by pad, keys or mouse, moved, set on the ground and recorded in
 * the follow trail, and only then do the followers take their places from that trail, each a fixed
 * delay further back. The trail runs on its own clock, which advances as points are recorded.
 * Script functions are reached through a hook table, and a hook that is not set is logged or gives
 * a neutral result.
 */
#include "field/actor_move.h"

#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/footstep.h"

SFieldScriptHooks g_FieldScriptHooks = {};
VRN_REGISTER_HOOK_TABLE(g_FieldScriptHooks);
CFollowTrail g_FollowTrail;
// Holds one number for two kinds of target: below FIELD_ACTOR_COUNT an actor, from there on a
// scene point's index plus FIELD_ACTOR_COUNT.
int g_nTalkTarget = TALK_NONE;

namespace {

constexpr DWORD GAME_FLAG_EVENT_LOCK = 0x80;
constexpr DWORD KEY_TALK = 0x4000000;
constexpr WORD CHR_KEEP_ANIM_TIME = 0x0020;

// Set when the leader moved in the previous party step.
bool s_bLeaderMoved = false;
// Set for the length of a party step while the leader walks to the mouse.
bool s_bMouseWalk = false;

void LogUnset(const char* pszName, bool* pbLogged)
{
    if (!*pbLogged) {
        *pbLogged = true;
        DebugPrintf("%s hook is not set\n", pszName);
    }
}

// The static flag belongs to the place where the macro is used, so each place logs its missing
// hook once and not on every step.
#define FIELD_HOOK_UNSET(name)                                                                                 \
    do {                                                                                                       \
        static bool s_bLogged = false;                                                                         \
        LogUnset(name, &s_bLogged);                                                                            \
    } while (0)

float FrameTime() { return g_FrameTimer.m_fFrameDelta; }

D3DXVECTOR3 ChrPos(const SFieldChr* c) { return D3DXVECTOR3(c->m_vPos[0], c->m_vPos[1], c->m_vPos[2]); }

// Key directions (up 1, down 2, right 4, left 8) to a heading; -1 none.
constexpr int kKeyAngle[16] = {-1, 0, 180, -1, 90, 45, 135, 90, 270, 315, 225, 270, -1, 0, 180, -1};

// Walk-cycle rate factors by chip-slot class and by party place.
constexpr float kClassRate[8] = {1.0f, 1.05f, 0.9f, 1.0f, 1.1f, 0.9f, 1.3f, 0.8f};
constexpr float kPlaceRate[16] = {1.0f, 0.9f, 1.0f, 1.1f, 1.0f, 0.9f, 1.0f, 1.1f,
                                  1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

float RunOrWalk()
{
    // The run key reverses the configured default: with default run off, holding it runs; with
    // default run on, holding it walks.
    const bool bRunKey = (g_dwKeyHold & KEY_A) != 0;
    return bRunKey != (g_Config.bDefaultRun != 0) ? RUN_SPEED : WALK_SPEED;
}

void SetFacing(SFieldActor* a, SFieldChr* c, float fDeg)
{
    a->m_fDir = fDeg;
    c->m_fDir = fDeg;
}

// The pad's speed, 0 when it gives none.
float PadSpeed(LONG x, LONG y)
{
    // The threshold is taken off each axis before the length is formed. On one axis, 100 units
    // beyond it give 25 * 0.00113636 + 0.01, about 0.038. Below about 88 units the result is under
    // 0.035 and counts as no input; from about 317 units it stays at 0.1.
    const float t = static_cast<float>(GetPadThreshold());
    const float ax = std::fmax(0.0f, std::fabs(static_cast<float>(x)) - t) * 0.25f;
    const float ay = std::fmax(0.0f, std::fabs(static_cast<float>(y)) - t) * 0.25f;
    float v = std::sqrt(ax * ax + ay * ay) * 0.0011363636f + 0.01f;
    if (v < 0.035f)
        v = 0;
    else if (v > 0.1f)
        v = 0.1f;
    // Without analogue control the stick only decides whether to move; the run key and the default
    // then choose the speed.
    if (!g_Config.bAnalog && v != 0)
        v = RunOrWalk();
    return v;
}

// Player control of the leader; false when the step ends here (a talk).
bool ControlLeader(int nActor, SFieldActor* a, SFieldChr* c)
{
    SetCursorShape(0x18);
    // Talking comes before any movement. The target is cleared after use, and false makes
    // MoveFieldActor leave before the leader is moved or animated.
    if (((g_dwKeyTrigger & KEY_TALK) || (g_dwKeyTrigger & KEYMASK_CONFIRM_KEYS)) && g_nTalkTarget != TALK_NONE) {
        if (g_nTalkTarget < FIELD_ACTOR_COUNT) {
            if (g_FieldScriptHooks.pfnStartActorEvent)
                g_FieldScriptHooks.pfnStartActorEvent(g_nTalkTarget);
            else
                FIELD_HOOK_UNSET("StartActorEvent");
        } else {
            if (g_FieldScriptHooks.pfnStartPointEvent)
                g_FieldScriptHooks.pfnStartPointEvent(g_nTalkTarget - FIELD_ACTOR_COUNT);
            else
                FIELD_HOOK_UNSET("StartPointEvent");
        }
        g_nTalkTarget = TALK_NONE;
        return false;
    }

    // A stick that gives no speed falls through to the keys, and those to the mouse; the first
    // source that applies sets both speed and heading.
    if (g_pJoystickDevice && FieldRecord().m_dwInputLock == 0) {
        const LONG x = g_JoyState.lX, y = g_JoyState.lY;
        const float v = PadSpeed(x, y);
        if (v != 0) {
            a->m_fSpeed = v;
            SetFacing(a, c, static_cast<float>(GetCameraRelativeAngle(-20 - y / 3, x / 3)));
            return true;
        }
    }

    // Opposite keys cancel out: up and down (3) give -1, while up, down and right (7) give 90. The
    // heading is relative to the camera's yaw.
    const int nAngle = kKeyAngle[g_dwKeyHold & KEY_DIRECTIONS];
    if (nAngle >= 0) {
        const float f = WrapDegrees(g_Camera.GetYaw() + static_cast<float>(nAngle));
        SetFacing(a, c, std::floor(f + 0.5f));
        a->m_fSpeed = RunOrWalk();
        return true;
    }

    if (g_dwKeyHold & KEY_MOUSE_CONFIRM_EDGE) {
        // The leader's position is already in world space, so an identity world matrix is enough
        // to find its place on screen.
        D3DXVECTOR3 pos = ChrPos(c), sp;
        D3DXMATRIX world;
        D3DXMatrixIdentity(&world);
        D3DXVec3Project(&sp, &pos, &g_Viewport, &g_matProj, &g_matView, &world);
        int mx = 0, my = 0;
        GetLastMousePos(&mx, &my);
        const float dx = static_cast<float>(mx) - sp.x, dy = static_cast<float>(my) - sp.y;
        // Speed grows with the cursor's distance from the leader on screen: distance * 0.0003125 +
        // 0.03. Under 48 pixels that is below 0.045 and the leader stands; at 224 pixels it
        // reaches the cap of 0.1.
        float v = std::sqrt((std::fabs(dx) * 0.25f) * (std::fabs(dx) * 0.25f) +
                            (std::fabs(dy) * 0.25f) * (std::fabs(dy) * 0.25f)) *
                      0.00125f +
                  0.03f;
        if (v < 0.045f)
            v = 0;
        else if (v > 0.1f)
            v = 0.1f;
        a->m_fSpeed = v;
        // The heading is measured from a point 20 pixels above the leader's projected position,
        // unlike the speed, which uses the position itself.
        const float fDir = static_cast<float>(GetCameraRelativeAngle(-(dy + 20), dx));
        a->m_fDir = fDir;
        if (g_FieldScriptHooks.pfnSetActorDir) {
            g_FieldScriptHooks.pfnSetActorDir(nActor, fDir);
        } else {
            FIELD_HOOK_UNSET("SetActorDir");
            c->m_fDir = fDir;
        }
        SetCursorShape(0);
        // Set even when the cursor is too close to walk, so that FinishWalkCycle lets the current
        // cycle run out.
        s_bMouseWalk = true;
        return true;
    }

    a->m_fSpeed = 0;
    return true;
}

void FinishWalkCycle(SFieldChr* c)
{
    // Animation 0 and its rate are restored only once the time is 0, so after a reset below this
    // happens on the next call.
    if (c->m_fAnimTime == 0) {
        c->m_sAnimNo = 0;
        c->m_fAnimRate = 1.1f;
        return;
    }
    if (s_bMouseWalk) {
        const float fBefore = c->m_fAnimTime;
        AdvanceChrAnim(c);
        // A time that did not fall means the cycle has not wrapped yet, so it keeps playing.
        // Without mouse walking the cycle is cut off at once.
        if (c->m_fAnimTime >= fBefore)
            return;
    }
    c->m_fAnimTime = 0;
    c->m_wFrame = 0;
}

} // namespace

int FieldPartyCount()
{
    if (g_FieldScriptHooks.pfnGetPartyCount)
        return g_FieldScriptHooks.pfnGetPartyCount();
    // With a count of 0, SetPartyAnim changes nobody and GetPoint uses its widest spacing, 280 per
    // rank.
    FIELD_HOOK_UNSET("GetPartyCount");
    return 0;
}

bool FieldQuartzInParty(int nQuartz)
{
    if (g_FieldScriptHooks.pfnIsQuartzInParty)
        return g_FieldScriptHooks.pfnIsQuartzInParty(nQuartz);
    FIELD_HOOK_UNSET("IsQuartzInParty");
    return false;
}

bool FieldEventRunning()
{
    if (g_FieldScriptHooks.pfnIsEventRunning)
        return g_FieldScriptHooks.pfnIsEventRunning();
    FIELD_HOOK_UNSET("IsEventRunning");
    return false;
}

void CountDownHold(SFieldActor* pActor, float fFrameTime)
{
    if (pActor->m_byEffectWait != 1)
        return;
    // The fraction of the frame time is dropped, so 16.7 counts as 16. A wait of 16 then ends in
    // this step, and the strict comparison below keeps the unsigned subtraction from passing zero.
    const DWORD dwStep = static_cast<DWORD>(fFrameTime);
    if (pActor->m_dwEffectWaitTime > dwStep) {
        pActor->m_dwEffectWaitTime -= dwStep;
        return;
    }
    pActor->m_byEffectWait = 0;
    pActor->m_dwEffectWaitTime = 0;
    pActor->m_byHold = 255;
}

// ---- follow trail ----

void CFollowTrail::ResetReads()
{
    m_nWrite = 224;
    m_pNext = &m_Points[224];
    // Ranks 1..7 start 32 points apart behind the write index; the rest have
    // not read yet.
    for (int n = 0; n < TRAIL_RANKS; ++n)
        m_nRead[n] = n >= 1 && n <= 7 ? 224 - 32 * n : -1;
}

void CFollowTrail::Reset(int nActor)
{
    const SFieldChr* c = GetFieldChr(nActor);
    const SFieldActor* a = nActor >= 0 && nActor < FIELD_ACTOR_COUNT ? &FieldRecord().m_FieldActor[nActor] : nullptr;
    if (!c || !a)
        return;
    // All points get the same place with time and speed 0, so whichever one a follower reads, it
    // stands on this actor.
    for (STrailPoint& p : m_Points) {
        std::memset(&p, 0, sizeof(p));
        std::memcpy(p.vLeader, c->m_vPos, sizeof(p.vLeader));
        std::memcpy(p.vFollower, c->m_vPos, sizeof(p.vFollower));
        p.fDir = a->m_fDir;
    }
    ResetReads();
}

void CFollowTrail::ResetToLeader()
{
    const SFieldActor& a = FieldRecord().m_FieldActor[0];
    // A free leader is not moved by the party step, so the trail is left as it was.
    if (a.m_wFlags & ACTOR_FREE)
        return;
    const SFieldChr* c = GetFieldChr(0);
    const DWORD dwClock = g_FrameTimer.m_dwTrailClock;
    for (int i = 0; i < TRAIL_POINTS; ++i) {
        STrailPoint& p = m_Points[i];
        std::memcpy(p.vLeader, c->m_vPos, sizeof(p.vLeader));
        std::memcpy(p.vFollower, c->m_vPos, sizeof(p.vFollower));
        p.dwTime = dwClock - static_cast<DWORD>(i);
        p.fDir = a.m_fDir;
        p.fSpeed = a.m_fSpeed;
        p.wValue = 0;
    }
    ResetReads();
}

void CFollowTrail::Push(int nActor, bool bSkip, WORD wValue)
{
    if (bSkip)
        return;
    const SFieldChr* c = GetFieldChr(nActor);
    if (!c)
        return;
    const SFieldActor& a = FieldRecord().m_FieldActor[nActor];
    // The trail clock advances only with a recorded point. While the leader stands, it stops too,
    // and the followers keep their distance instead of closing up.
    g_FrameTimer.m_dwTrailClock += static_cast<DWORD>(FrameTime());
    STrailPoint& p = m_Points[m_nWrite];
    std::memcpy(p.vLeader, c->m_vPos, sizeof(p.vLeader));
    p.dwTime = g_FrameTimer.m_dwTrailClock;
    p.fDir = a.m_fDir;
    p.fSpeed = a.m_fSpeed;
    p.wValue = wValue;
    // The index wraps round the ring, so the oldest point is the next to be overwritten.
    m_nWrite = (m_nWrite + 1) % TRAIL_POINTS;
    m_pNext = &m_Points[m_nWrite];
}

STrailPoint* CFollowTrail::GetPoint(int nRank)
{
    const int nCount = FieldPartyCount();
    // Smaller parties walk further apart: 8 members give 130 per rank, 4 give 130 + 150 * 4 / 8 =
    // 205, so rank 2 then trails by 410.
    float fDelay = (130.0f + (280.0f - 130.0f) * static_cast<float>(8 - nCount) / 8.0f) * static_cast<float>(nRank);
    if (fDelay < 0)
        fDelay = 0;
    const DWORD dwDelay = static_cast<DWORD>(fDelay);
    const DWORD dwClock = g_FrameTimer.m_dwTrailClock;
    // Clamped to 0, since the unsigned difference would wrap while the clock is still below the
    // delay.
    const DWORD t = dwClock > dwDelay ? dwClock - dwDelay : 0;

    // Searches back from the newest point to the first one not later than t. The counter ends the
    // search after one lap if every point is later.
    int i = (m_nWrite + TRAIL_POINTS - 1) % TRAIL_POINTS;
    for (int k = 0; k < TRAIL_POINTS && m_Points[i].dwTime > t; ++k)
        i = (i + TRAIL_POINTS - 1) % TRAIL_POINTS;
    if (nRank >= 0 && nRank < TRAIL_RANKS)
        m_nRead[nRank] = i;

    // The result is written into the ring's own point, which another rank may share, so the caller
    // has to copy it before the next GetPoint.
    STrailPoint& p = m_Points[i];
    const STrailPoint& q = m_Points[(i + 1) % TRAIL_POINTS];
    std::memcpy(p.vFollower, p.vLeader, sizeof(p.vFollower));
    // Blends only between two points that enclose t: with times 1000 and 1016 and t = 1004, f is
    // 0.25. At the newest point the next slot is not later, so its place is used unblended.
    if (q.dwTime != p.dwTime && p.dwTime < t && t < q.dwTime) {
        const float f = static_cast<float>(t - p.dwTime) / static_cast<float>(q.dwTime - p.dwTime);
        for (int k = 0; k < 3; ++k)
            p.vFollower[k] = p.vLeader[k] + f * (q.vLeader[k] - p.vLeader[k]);
    }
    return &p;
}

// ---- party step ----

bool MoveFieldActor(int nActor, int nRank)
{
    SFieldChr* c = GetFieldChr(nActor);
    if (!c)
        return false;
    SFieldActor* a = &FieldRecord().m_FieldActor[nActor];
    if (a->m_wFlags & ACTOR_FREE)
        return false;
    CountDownHold(a, FrameTime());

    if (nRank == 0) {
        if (!ControlLeader(nActor, a, c))
            return false;
    } else {
        const STrailPoint* p = g_FollowTrail.GetPoint(nRank);
        // Only x and z come from the trail; the height is left to PutChrOnGround below.
        c->m_vPos[0] = p->vFollower[0];
        c->m_vPos[2] = p->vFollower[2];
        a->m_fSpeed = p->fSpeed;
        SetFacing(a, c, p->fDir);
    }

    bool bMoved = false;
    bool bGrounded = false;
    if (a->m_wMoveState == 0) {
        if (nRank == 0 && a->m_fSpeed != 0) {
            // Kept so that the whole step can be undone: when PutChrOnGround returns true, the
            // leader goes back and counts as not moved.
            const D3DXVECTOR3 before = ChrPos(c);
            bMoved = MoveActorForward(a);
            bGrounded = true;
            if (PutChrOnGround(c, false)) {
                c->m_vPos[0] = before.x;
                c->m_vPos[1] = before.y;
                c->m_vPos[2] = before.z;
                bMoved = false;
            }
        }
        // Followers never set bMoved, so their walk depends on the leader's result from the
        // previous step. That same flag keeps the leader in the walk branch for one step after
        // being stopped.
        if (!s_bLeaderMoved && !bMoved) {
            FinishWalkCycle(c);
        } else {
            float f = 1.0f;
            // The chip class decides the rate; the actor number is used only for classes of 8 and
            // above. Class 6 at speed 0.06 plays animation 1 at 1.3 * 1.3 = 1.69.
            if (c->m_wChipClass < 8)
                f = kClassRate[c->m_wChipClass];
            else if (nActor < 16)
                f = kPlaceRate[nActor];
            const float s = a->m_fSpeed;
            if (s > 0.055f) {
                c->m_sAnimNo = 1;
                c->m_fAnimRate = f * 1.3f;
            } else {
                c->m_sAnimNo = 0;
                c->m_fAnimRate = s > 0.025f ? f * 1.2f : f * 1.1f;
            }
            if (c->m_wKind & CHR_FIXED_WALK)
                c->m_sAnimNo = 0;
            if (s == 0) {
                FinishWalkCycle(c);
            } else {
                AdvanceChrAnim(c);
                // Recorded after the move and the ground check, so followers never get a position
                // that was undone.
                if (nRank == 0)
                    g_FollowTrail.Push(nActor, false, 0);
            }
        }
    } else if (a->m_wMoveState == 6) {
        // State 6 lasts one step: it returns the actor to state 0 with animation 0, which plays
        // from the start unless the character keeps its time.
        a->m_wMoveState = 0;
        c->m_sAnimNo = 0;
        c->m_fAnimRate = 1.1f;
        if (!(c->m_wKind & CHR_KEEP_ANIM_TIME))
            c->m_fAnimTime = 0;
    }
    if (!bGrounded)
        PutChrOnGround(c, false);
    UpdateGroundType(nActor);
    return bMoved;
}

void UpdateFieldMovement()
{
    if (g_FrameTimer.m_bPaused)
        return;
    SGameState& g = FieldRecord();
    // The party does not walk here, but the first 16 characters are still kept on the ground.
    if (g.m_FieldActor[0].m_wMoveState >= 256 || (FieldGameFlagsA() & GAME_FLAG_EVENT_LOCK)) {
        for (int i = 0; i < 16; ++i)
            PutChrOnGround(GetFieldChr(i), false);
        return;
    }
    s_bMouseWalk = false;
    const bool bLeaderMoved = MoveFieldActor(0, 0);
    // Tested again because the leader's step may have started an event through a hook; the
    // followers then stay where they are.
    if (FieldGameFlagsA() & GAME_FLAG_EVENT_LOCK) {
        for (int i = 1; i < 16; ++i)
            PutChrOnGround(GetFieldChr(i), false);
    } else {
        for (int i = 1; i < 16; ++i)
            if (g.m_FieldActor[i].m_wFlags & ACTOR_FOLLOWER)
                MoveFieldActor(i, i);
    }
    // Stored after the followers have moved, since they must still see the previous step's value.
    s_bLeaderMoved = bLeaderMoved;
    std::memcpy(g.m_vMarkerPos, GetFieldChr(0)->m_vPos, sizeof(g.m_vMarkerPos));
}

void SetPartyAnim(WORD wAnim)
{
    const int n = FieldPartyCount();
    for (int i = 0; i < n && i < 16; ++i) {
        SFieldChr* c = GetFieldChr(i);
        c->m_sAnimNo = static_cast<SHORT>(wAnim);
        c->m_wFrame = 0;
        c->m_fAnimTime = 0;
    }
}

// ---- talk target ----

int FindTalkTarget()
{
    const SGameState& g = FieldRecord();
    const SFieldChr* L = GetFieldChr(0);
    const D3DXVECTOR3 lp = ChrPos(L);
    float fBest = 999999.0f;
    int nActor = TALK_NONE;
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
        const SFieldActor& a = g.m_FieldActor[i];
        const SFieldChr& c = g.m_FieldChr[i];
        // The cast makes a stored -1 equal 0xFFFF, which rules the actor out as a target.
        if (!(a.m_wFlags & ACTOR_TALKABLE) || static_cast<WORD>(a.m_sTalkSlot) == 0xFFFF ||
            static_cast<WORD>(a.m_sTalkFunc) == 0xFFFF || (c.m_wKind & (CHR_HIDDEN | CHR_NO_CONTACT)))
            continue;
        const float d = VecDistance(lp.x, lp.y, lp.z, c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
        // Reach is twice the leader's radius plus the actor's: radii of 0.4 and 0.3 give 1.1.
        // Scene points below add the leader's radius only once.
        if (d < 2 * L->m_fRadius + c.m_fRadius && d < fBest) {
            fBest = d;
            nActor = i;
        }
    }
    float fPointBest = 999999.0f;
    int nPoint = -1;
    const int nPoints = g_FieldScriptHooks.pfnGetPointCount ? g_FieldScriptHooks.pfnGetPointCount() : 0;
    for (int n = 0; n < nPoints && g_FieldScriptHooks.pfnGetPoint; ++n) {
        const SScenePoint* p = g_FieldScriptHooks.pfnGetPoint(n);
        if (!p || (p->dwFlags & 1))
            continue;
        // Scene points are stored in thousandths, so an nX of 2500 is 2.5 in field units.
        const float d = VecDistance(lp.x, lp.y, lp.z, p->nX * 0.001f, p->nY * 0.001f, p->nZ * 0.001f);
        if (d < L->m_fRadius + p->nRadius / 1000.0f && d < fPointBest) {
            fPointBest = d;
            nPoint = n;
        }
    }
    // A point must be strictly nearer than the best actor, so a tie goes to the actor.
    if (nPoint >= 0 && fPointBest < fBest)
        return FIELD_ACTOR_COUNT + nPoint;
    return nActor;
}
