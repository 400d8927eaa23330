// Timed actions: each start routine stores its motion in the thread's
// timed-action fields and switches the thread into its state; the updater
// of that state advances it by the frame's time until it sets the thread
// back to running.
#include "script/timed_action.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/math_util.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/effect_work.h"
#include "script/game_state.h"
#include "script/party.h"
#include "script/script.h"

namespace {

// The timed-action fields of a thread, as float indexes of its parameter
// block (offset 40 + 4 i of the record).
constexpr int P_START = 0;     // 40, 44, 48
constexpr int P_TARGET = 3;    // 52, 56, 60
// Four floats, 6..9, whose meaning depends on the action: the actor flags saved by a jump, the
// offset saved by a sway, the fixed eye of a camera turn, or the two alpha ends of a colour fade.
constexpr int P_MORE = 6;      // 64 .. 76
// Several start routines store their speed here, but of the updaters below only the sway reads it
// back, as its rate.
constexpr int P_SPEED = 12;    // 88
// In walks to a point a nonzero value keeps the walking pose on arrival; in turns and camera
// values it is the start, with the end in P_EXTRA2; on a circle it is the whole angle.
constexpr int P_EXTRA1 = 13;   // 92
constexpr int P_EXTRA2 = 14;   // 96
constexpr int P_OPTION = 15;   // 100, an integer

constexpr float kMoveSpeedScale = 0.005f;
constexpr float kGravity = 9.81f;
constexpr float kPullBackStep = 0.1f;
constexpr float kRadToDeg = 57.295776f;
constexpr float kDegToRad = 0.017453292f;
// Serves as the height a landing probe falls from and as the mark that it hit nothing, so it must
// lie above any real ground.
constexpr float kDropHeight = 99999.0f;
// Exclusive limit in milliseconds: the remainder gives pauses of 0..2999.
constexpr DWORD kRandomPause = 3000;
constexpr WORD kActorQuickPause = 0x1000;
constexpr WORD kChrFollowY = CHR_ATTACHED;  // 0x04: walks and jumps keep their own height
constexpr WORD kChrGrounded = CHR_GROUNDED;
constexpr WORD kChrAnimHeld = CHR_ANIM_HELD;

// A pool shared by all threads. A slot is free while its m_nCount is 0; the thread using it keeps
// the slot number plus one in m_nValue.
CShortPath s_MotionSlot[MOTION_SLOT_COUNT];

float* Start(SScriptThread* t) { return t->m_fParam + P_START; }
float* Target(SScriptThread* t) { return t->m_fParam + P_TARGET; }

// Seconds to whole milliseconds; a duration that is no finite positive
// number (a speed or rate of 0, a negative one) ends the action at its
// target on its first update.
DWORD MsFromSeconds(float fSeconds)
{
    // Written as a negated test so that NaN, as from 0 / 0, also lands here along with zero and
    // negative values.
    if (!(fSeconds > 0.0f) || !std::isfinite(fSeconds))
        return 0;
    const double ms = static_cast<double>(fSeconds) * 1000.0;
    // A longer time is cut to the largest DWORD, since casting a double that does not fit is
    // undefined.
    if (ms >= 4294967295.0)
        return std::numeric_limits<DWORD>::max();
    return static_cast<DWORD>(ms);
}

// Does not touch the parameter block, so callers may fill it before or after. It does set the
// state, so a Done meant to end the action at once has to come after it.
void Begin(SScriptThread* t, BYTE byState, WORD wActor, DWORD dwDuration)
{
    t->m_byState = byState;
    t->m_wMoveActor = wActor;
    t->m_dwDuration = dwDuration;
    t->m_dwElapsed = 0;
}

// Adds the frame's whole milliseconds and answers the progress 0..1.
float Progress(SScriptThread* t)
{
    // The fraction of the frame time is dropped: a frame of 16.7 ms adds 16.
    t->m_dwElapsed += static_cast<DWORD>(static_cast<int>(g_FrameTimer.m_fFrameDelta));
    // Keeps the division below from dividing by zero and makes an action without duration arrive
    // on its first update.
    if (t->m_dwDuration == 0)
        return 1.0f;
    const float f = static_cast<float>(t->m_dwElapsed) / static_cast<float>(t->m_dwDuration);
    return f > 1.0f ? 1.0f : f;
}

void Done(SScriptThread* t) { t->m_byState = THREAD_RUNNING; }

void Lerp3(float* pOut, const float* a, const float* b, float t)
{
    for (int i = 0; i < 3; ++i)
        pOut[i] = Lerp(a[i], b[i], t);
}

void SetPos(SFieldChr& c, const float* p) { std::memcpy(c.m_vPos, p, sizeof(c.m_vPos)); }

// Leaves m_fAnimTime alone; callers skip this for actors whose animation is held.
void StopWalkPose(SFieldChr& c)
{
    c.m_sAnimNo = 0;
    c.m_wFrame = 0;
}

float Distance3(const float* a, const float* b) { return VecDistance(a[0], a[1], a[2], b[0], b[1], b[2]); }

// ---- updaters ----

void UpdateWalkRandom(SScriptThread* t)
{
    SFieldChr& c = TimedChr(t->m_wMoveActor);
    SFieldActor& a = TimedActor(t->m_wMoveActor);
    // m_nValue is the phase: 0 walks, anything else pauses. In the pause m_dwDuration is the time
    // left and counts down, and the thread runs on only when it is used up.
    if (t->m_nValue != 0) {
        const DWORD d = static_cast<DWORD>(static_cast<int>(g_FrameTimer.m_fFrameDelta));
        // Compared before subtracting because the values are unsigned and would wrap below zero.
        if (t->m_dwDuration > d)
            t->m_dwDuration -= d;
        else
            Done(t);
        return;
    }
    const float f = Progress(t);
    SetChrWalkAnim(&a);
    AdvanceChrAnim(&c);
    const float* s = Start(t);
    const float* e = Target(t);
    // Height is taken from the actor, not from the path, so that PutChrOnGround can settle it on
    // uneven ground.
    const float p[3] = {Lerp(s[0], e[0], f), c.m_vPos[1], Lerp(s[2], e[2], f)};
    // Arriving and being refused end the walk alike: the actor stays where it is and the pause
    // phase begins. Nothing here tries to get round an obstacle.
    if (!MoveActorChecked(t->m_wMoveActor, p[0], p[1], p[2], true) || f >= 1.0f) {
        if (!(c.m_wKind & kChrAnimHeld))
            c.m_wFrame = 0;
        t->m_nValue = 1;
        t->m_dwDuration = (a.m_wFlags & kActorQuickPause) ? 1 : static_cast<DWORD>(Random()) % kRandomPause;
    }
    const D3DXVECTOR3 from(s[0], s[1], s[2]), to(p[0], p[1], p[2]);
    SetActorDir(&c, GetAngleToPoint(&from, &to));
    PutChrOnGround(&c, false);
}

// Serves the four walk states. The position is computed from start, target and progress, so time
// must stand still while the actor is blocked.
void UpdateWalk(SScriptThread* t)
{
    SFieldChr& c = TimedChr(t->m_wMoveActor);
    SFieldActor& a = TimedActor(t->m_wMoveActor);
    // Kept so that a blocked frame can be taken back; otherwise the actor would leap ahead once
    // the way is clear.
    const DWORD dwBefore = t->m_dwElapsed;
    const float f = Progress(t);
    const float* s = Start(t);
    const float* e = Target(t);
    // The two turning states face along the whole path. With equal x and z there is no heading, so
    // the old one stays.
    if ((t->m_byState == TA_WALK_TURN || t->m_byState == TA_WALK_CHR_TURN) && (s[0] != e[0] || s[2] != e[2]))
        SetActorDir(&c, GetAngleDeg(static_cast<double>(e[2]) - s[2], static_cast<double>(e[0]) - s[0]));
    SetChrWalkAnim(&a);
    AdvanceChrAnim(&c);
    if (f >= 1.0f) {
        // The pose goes back to standing unless the animation is held or the walk was started with
        // bKeepPose.
        if (!(c.m_wKind & kChrAnimHeld) && t->m_fParam[P_EXTRA1] == 0.0f)
            StopWalkPose(c);
        Done(t);
    }
    // Only an actor with CHR_ATTACHED takes its height from the path; others keep the height they
    // have.
    const float y = (c.m_wKind & kChrFollowY) ? Lerp(s[1], e[1], f) : c.m_vPos[1];
    if (!MoveActorChecked(t->m_wMoveActor, Lerp(s[0], e[0], f), y, Lerp(s[2], e[2], f), false))
        t->m_dwElapsed = dwBefore;  // blocked: the walk waits in place
    PutChrOnGround(&c, false);
}

void UpdateTurn(SScriptThread* t)
{
    SFieldChr& c = TimedChr(t->m_wMoveActor);
    const float f = Progress(t);
    if (f >= 1.0f) {
        Done(t);
        if (!(c.m_wKind & kChrAnimHeld))
            StopWalkPose(c);
    }
    // The stored ends may exceed a full turn, so the wrap comes after the interpolation. From 350
    // to 370 the halfway point is 360, which is heading 0, not 180.
    SetActorDir(&c, WrapDegrees(Lerp(t->m_fParam[P_EXTRA1], t->m_fParam[P_EXTRA2], f)));
    AdvanceChrAnim(&c);
    PutChrOnGround(&c, false);
}

// x and z move evenly while y follows y0 + v * t - g * t * t / 2, with the launch speed and
// gravity factor that StartJump left in the actor.
void UpdateJump(SScriptThread* t)
{
    SFieldChr& c = TimedChr(t->m_wMoveActor);
    const SFieldActor& a = TimedActor(t->m_wMoveActor);
    const float f = Progress(t);
    const float* s = Start(t);
    const float* e = Target(t);
    if (f >= 1.0f) {
        // The stored target is used instead of the curve, whose last step would overshoot by part
        // of a frame.
        SetPos(c, e);
        // Gives back the flags from before the jump, undoing both changes made by StartJump. A
        // WORD passes through a float without loss.
        c.m_wKind = static_cast<WORD>(t->m_fParam[P_MORE]);
        Done(t);
        return;
    }
    const float sec = static_cast<float>(t->m_dwElapsed) * 0.001f;
    // During a jump m_fSpeed holds the gravity factor, not a walking speed.
    const float g = a.m_fSpeed * kGravity;
    c.m_vPos[0] = Lerp(s[0], e[0], f);
    c.m_vPos[2] = Lerp(s[2], e[2], f);
    c.m_vPos[1] = s[1] + sec * a.m_fJumpSpeed - 0.5f * g * sec * sec;
}

// Turns the offset between centre and starting point by the angle covered so far. Working from the
// start each frame keeps rounding errors from adding up and the radius from drifting.
void UpdateWalkAround(SScriptThread* t)
{
    SFieldChr& c = TimedChr(t->m_wMoveActor);
    SFieldActor& a = TimedActor(t->m_wMoveActor);
    const float f = Progress(t);
    if (f >= 1.0f)
        Done(t);
    const float fTurn = t->m_fParam[P_EXTRA1];
    const float ang = Lerp(0.0f, fTurn, f) * kDegToRad;
    const float cx = t->m_fParam[P_TARGET], cz = t->m_fParam[P_TARGET + 2];
    const float sx = t->m_fParam[P_START] - cx, sz = t->m_fParam[P_START + 2] - cz;
    const float co = std::cos(ang), si = std::sin(ang);
    // A positive angle turns from +z toward +x: an offset of (0, 1) in x and z becomes (1, 0)
    // after 90 degrees.
    c.m_vPos[0] = cx + co * sx + si * sz;
    c.m_vPos[2] = cz + co * sz - si * sx;
    const float h = GetAngleDeg(static_cast<double>(c.m_vPos[2]) - cz, static_cast<double>(c.m_vPos[0]) - cx);
    // h points from the centre to the actor. 0 leaves the facing alone, 1 looks along the path, so
    // the side depends on the sign of the turn, 2 looks at the centre, and other values look
    // outward.
    switch (t->m_nParam[P_OPTION]) {
    case 0: break;
    case 1: SetActorDir(&c, WrapDegrees(fTurn > 0.0f ? h + 90.0f : h - 90.0f)); break;
    case 2: SetActorDir(&c, WrapDegrees(h + 180.0f)); break;
    default: SetActorDir(&c, h); break;
    }
    SetChrWalkAnim(&a);
    AdvanceChrAnim(&c);
    PutChrOnGround(&c, false);
}

void UpdateMotion(SScriptThread* t)
{
    const float f = Progress(t);
    CShortPath* pPath = GetMotionSlot(t);
    if (!pPath)
        return;
    SFieldChr& c = TimedChr(t->m_wMoveActor);
    SFieldActor& a = TimedActor(t->m_wMoveActor);
    // Remembered before the move, because the heading comes from the step made in this frame.
    const D3DXVECTOR3 old(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
    D3DXVECTOR3 p(0, 0, 0);
    if (f >= 1.0f) {
        Done(t);
        t->m_nValue = 0;
        // Ends on the last point itself. The count is checked first as it forms the index.
        if (pPath->m_nCount >= 1 && pPath->m_nCount <= 4)
            p = pPath->m_Points[pPath->m_nCount - 1];
        // Frees the slot for other threads, so it has to follow the read of the last point.
        pPath->m_nCount = 0;
    } else {
        p = old;
        pPath->GetPoint(&p, f);
    }
    c.m_vPos[0] = p.x;
    c.m_vPos[1] = p.y;
    c.m_vPos[2] = p.z;
    const int nFlags = t->m_nParam[P_OPTION];
    // Without a step there is no direction, so the angles stay as they were. Bit 2 turns the actor
    // to the heading, bit 4 tilts it with the slope.
    if (nFlags != 0 && p != old) {
        const D3DXVECTOR3 step = p - old;
        const float h = GetAngleDeg(step.z, step.x);
        if (nFlags & 2) {
            c.m_vAngle[0] = h;
            SetActorDir(&c, h);
        }
        if (nFlags & 4) {
            // The step turned onto the heading: its forward part is its
            // horizontal length; measured from straight up, less 90.
            const float fForward = std::sqrt(step.x * step.x + step.z * step.z);
            // A level step gives 90 - 90 = 0, a climb of 45 degrees gives -45, and straight up
            // gives -90.
            c.m_vAngle[1] = std::atan2(fForward, step.y) * kRadToDeg - 90.0f;
        }
    }
    SetChrWalkAnim(&a);
    AdvanceChrAnim(&c);
    PutChrOnGround(&c, false);
}

void UpdateAnimeRange(SScriptThread* t)
{
    SFieldChr& c = TimedChr(t->m_wMoveActor);
    const float f = Progress(t);
    const float st = t->m_fParam[P_EXTRA1], en = t->m_fParam[P_EXTRA2];
    if (f < 1.0f) {
        c.m_fAnimTime = std::trunc(Lerp(st, en, f));
    } else {
        c.m_fAnimTime = en;
        Done(t);
    }
    // Ten time units make a frame. A range ending with frame 3 stops at 39, and 39 / 10 is still
    // 3, where 40 would already show frame 4.
    c.m_wFrame = static_cast<WORD>(static_cast<int>(c.m_fAnimTime) / 10);
}

void UpdateChrSway(SScriptThread* t)
{
    SFieldChr& c = TimedChr(t->m_wMoveActor);
    const float f = Progress(t);
    // A duration of 0 means an endless sway. Progress answers 1 for it at once, so the duration
    // has to be tested as well.
    if (t->m_dwDuration != 0 && f >= 1.0f) {
        std::memcpy(c.m_vOffset, t->m_fParam + P_MORE, sizeof(c.m_vOffset));
        Done(t);
        return;
    }
    D3DXVECTOR3 v = g_Camera.m_vViewDirUnit;
    // A quarter turn makes the view direction point sideways, so the actor sways across the screen
    // however the camera stands.
    RotateXZ(&v, 90.0f);
    // The phase comes from the shared game clock, not from the action's own time, so sways of
    // equal rate move in step. With a whole rate the jump from 359 back to 0 joins smoothly.
    const float fDeg = static_cast<float>(g_FrameTimer.m_dwGameTime % 360) * t->m_fParam[P_SPEED];
    const float s = std::sin(fDeg * kDegToRad);
    const float fAmp = t->m_fParam[P_TARGET], fHeight = t->m_fParam[P_TARGET + 1];
    c.m_vOffset[0] = v.x * s * fAmp;
    c.m_vOffset[1] = s * fHeight;
    c.m_vOffset[2] = v.z * s * fAmp;
}

// Four channels: r, g, b at the start and target triples, alpha at P_MORE
// (start) and P_MORE + 1 (target).
void StoreChannels(SScriptThread* t, DWORD dwFrom, BYTE r, BYTE g, BYTE b, BYTE a)
{
    t->m_fParam[P_START] = static_cast<float>((dwFrom >> 16) & 0xFF);
    t->m_fParam[P_START + 1] = static_cast<float>((dwFrom >> 8) & 0xFF);
    t->m_fParam[P_START + 2] = static_cast<float>(dwFrom & 0xFF);
    t->m_fParam[P_MORE] = static_cast<float>(dwFrom >> 24);
    t->m_fParam[P_TARGET] = r;
    t->m_fParam[P_TARGET + 1] = g;
    t->m_fParam[P_TARGET + 2] = b;
    t->m_fParam[P_MORE + 1] = a;
}

DWORD LerpChannels(const SScriptThread* t, float f)
{
    auto ch = [&](int nStart, int nTarget) {
        // The cast drops fractions: a channel halfway from 0 to 255 is 127.5 and becomes 127.
        return static_cast<DWORD>(static_cast<int>(Lerp(t->m_fParam[nStart], t->m_fParam[nTarget], f))) & 0xFF;
    };
    return ch(P_MORE, P_MORE + 1) << 24 | ch(P_START, P_TARGET) << 16 | ch(P_START + 1, P_TARGET + 1) << 8 |
           ch(P_START + 2, P_TARGET + 2);
}

void UpdateChrColor(SScriptThread* t)
{
    const float f = Progress(t);
    // Written before Done, so the last update stores the full target colour.
    TimedChr(t->m_wMoveActor).m_dwColor = LerpChannels(t, f);
    if (f >= 1.0f)
        Done(t);
}

void UpdateChrColor2(SScriptThread* t)
{
    const float f = Progress(t);
    // The alpha byte is forced to 0xFF whatever the interpolation gave.
    TimedChr(t->m_wMoveActor).m_dwColor2 = LerpChannels(t, f) | 0xFF000000u;
    if (f >= 1.0f)
        Done(t);
}

// Camera moves ease in and out between start and target and put the
// target exactly at the end.
float CameraProgress(SScriptThread* t, bool* pbEnd)
{
    const float f = Progress(t);
    *pbEnd = f >= 1.0f;
    // The thread is already set back to running here; the caller still applies the final value in
    // the same update.
    if (*pbEnd)
        Done(t);
    return *pbEnd ? 1.0f : CosineInterp(0.0f, 1.0f, f);
}

// The eased point between the start and the target, the target at the end.
D3DXVECTOR3 CameraPoint(SScriptThread* t)
{
    bool bEnd;
    const float s = CameraProgress(t, &bEnd);
    // Uses the stored target instead of interpolating, so the camera ends on exactly the requested
    // floats.
    if (bEnd)
        return D3DXVECTOR3(Target(t));
    float v[3];
    Lerp3(v, Start(t), Target(t), s);
    return D3DXVECTOR3(v);
}

void UpdateCameraMove(SScriptThread* t) { g_Camera.SetEye(CameraPoint(t)); }

void UpdateCameraLookAt(SScriptThread* t) { g_Camera.SetTarget(CameraPoint(t)); }

// Counterpart of CameraPoint for a single number, used by distance, field of view and roll; the
// ends lie in P_EXTRA1 and P_EXTRA2.
float CameraValue(SScriptThread* t)
{
    bool bEnd;
    const float s = CameraProgress(t, &bEnd);
    return bEnd ? t->m_fParam[P_EXTRA2] : Lerp(t->m_fParam[P_EXTRA1], t->m_fParam[P_EXTRA2], s);
}

void UpdateCameraDistance(SScriptThread* t) { g_Camera.SetDistance(CameraValue(t)); }
void UpdateCameraFov(SScriptThread* t) { g_Camera.SetFov(CameraValue(t)); }
void UpdateCameraRoll(SScriptThread* t) { g_Camera.SetRoll(CameraValue(t)); }

void UpdateCameraRotate(SScriptThread* t)
{
    bool bEnd;
    const float s = CameraProgress(t, &bEnd);
    const float fAngle = Lerp(t->m_fParam[P_EXTRA1], t->m_fParam[P_EXTRA2], s);
    if (g_Camera.m_byEyeMode == 1) {
        // Fixed eye: the target turns round the eye instead.
        const float* pEye = t->m_fParam + P_MORE;
        // Start target and eye were both saved by StartCameraRotate, so each frame turns the
        // original direction by the full angle so far and no error builds up.
        D3DXVECTOR3 v(Start(t)[0] - pEye[0], Start(t)[1] - pEye[1], Start(t)[2] - pEye[2]);
        RotateXZ(&v, fAngle);
        g_Camera.SetTarget(v.x + pEye[0], v.y + pEye[1], v.z + pEye[2]);
    } else if (!bEnd) {
        g_Camera.SetYaw(fAngle);
    }
    // The target angle may lie outside one turn after the shorter way was chosen: a stored 370 is
    // set as 10.
    if (bEnd)
        g_Camera.SetYaw(WrapDegrees(t->m_fParam[P_EXTRA2]));
}

void UpdateChrRotate(SScriptThread* t)
{
    SFieldChr& c = TimedChr(t->m_wMoveActor);
    const float f = Progress(t);
    // Each angle runs straight between its two numbers with no search for the shorter way: 350 to
    // 10 goes back through 180.
    Lerp3(c.m_vAngle, Start(t), Target(t), f);
    if (f >= 1.0f)
        Done(t);
}

void UpdateEffectColor(SScriptThread* t)
{
    const float f = Progress(t);
    const int nWork = t->m_nParam[P_OPTION];
    // The work is looked up anew on every update, since it can vanish while the fade runs; then
    // only the time passes.
    if (nWork >= 0 && nWork < EFFECT_SCRIPT_WORKS && g_ScriptEffectWork[nWork]) {
        CBattleEffect* w = g_ScriptEffectWork[nWork];
        // m_nValue chooses the colour set: 0 is the first, anything else the second.
        float* pColor = t->m_nValue == 0 ? w->m_fColor1 : w->m_fColor2;
        for (int i = 0; i < 3; ++i)
            pColor[i] = Lerp(t->m_fParam[P_START + i], t->m_fParam[P_TARGET + i], f);
        pColor[3] = Lerp(t->m_fParam[P_MORE], t->m_fParam[P_MORE + 1], f);
    }
    if (f >= 1.0f)
        Done(t);
}

} // namespace

// ---------------------------------------------------------------- helpers

SFieldChr& TimedChr(WORD wActor) { return g_GameState.m_FieldChr[wActor < FIELD_ACTOR_COUNT ? wActor : 0]; }
// An actor out of range falls back to entry 0, here as in TimedChr, so callers get a valid
// reference but no sign that the number was wrong.
SFieldActor& TimedActor(WORD wActor) { return g_GameState.m_FieldActor[wActor < FIELD_ACTOR_COUNT ? wActor : 0]; }

// All or nothing: when a test refuses, the position is unchanged and the caller decides what
// follows. The free-spot test applies to every move, while CanChrMoveTo is asked only when bCheck
// is set.
bool MoveActorChecked(WORD wActor, float x, float y, float z, bool bCheck)
{
    SFieldChr& c = TimedChr(wActor);
    if (bCheck && !CanChrMoveTo(&c, x, y, z, 0))
        return false;
    if (!IsChrSpotFree(&c, x, y, z))
        return false;
    c.m_vPos[0] = x;
    c.m_vPos[1] = y;
    c.m_vPos[2] = z;
    return true;
}

// Eighth of a turn as seen from the camera. Adding 22.5 centres each eighth on its direction, and
// 2 shifts the numbering: with yaw 0, angle 0 gives 2, and angle 30 gives 52 / 45 + 2 = 3.
int GetDir8(float fAngle)
{
    const int v = WrapDegreesInt(static_cast<int>(fAngle + 22.5f - g_Camera.GetYaw()));
    return (v / 45 + 2) % 8;
}

void CameraFollowChr(WORD wActor)
{
    const SFieldChr& c = TimedChr(wActor);
    D3DXVECTOR3 vTarget;
    g_Camera.GetTarget(&vTarget);
    g_Camera.SetEye(c.m_vPos[0] - vTarget.x, c.m_vPos[1] - vTarget.y, c.m_vPos[2] - vTarget.z);
}

// Ties each state to its updater. A new timed action needs an entry here as well as a start
// routine.
void InstallTimedActions()
{
    PFN_TIMED_ACTION* t = g_pfnTimedAction;
    t[THREAD_SCENE_WAIT] = nullptr;
    t[TA_WALK_RANDOM] = UpdateWalkRandom;
    // Relies on the four walk states being numbered without a gap; a state inserted between them
    // would get UpdateWalk too.
    for (BYTE s = TA_WALK_TURN; s <= TA_WALK_CHR; ++s)
        t[s] = UpdateWalk;
    // Both turn states run the same updater; they differ so that StartTurn and StartTurnToChr each
    // recognise a turn already under way.
    t[TA_TURN_CHR] = t[TA_TURN] = UpdateTurn;
    t[TA_JUMP] = UpdateJump;
    t[TA_WALK_AROUND] = UpdateWalkAround;
    t[TA_MOTION] = UpdateMotion;
    t[TA_ANIME_RANGE] = UpdateAnimeRange;
    t[TA_SWAY] = UpdateChrSway;
    t[TA_COLOR] = UpdateChrColor;
    t[TA_COLOR2] = UpdateChrColor2;
    t[TA_CAMERA_MOVE] = UpdateCameraMove;
    t[TA_CAMERA_LOOK_AT] = UpdateCameraLookAt;
    t[TA_CAMERA_DISTANCE] = UpdateCameraDistance;
    t[TA_CAMERA_ROTATE] = UpdateCameraRotate;
    t[TA_CAMERA_FOV] = UpdateCameraFov;
    t[TA_CAMERA_ROLL] = UpdateCameraRoll;
    t[TA_CHR_ROTATE] = UpdateChrRotate;
    t[TA_EFFECT_COLOR] = UpdateEffectColor;
}

// ---------------------------------------------------------------- motion slots

void InitMotionSlots() { ClearMotionSlots(); }

// Threads are not told: one that still holds a slot number in m_nValue now refers to an empty
// path.
void ClearMotionSlots()
{
    for (CShortPath& p : s_MotionSlot)
        p = CShortPath{};
}

// Reserves nothing. The slot stays free until a point is in it, so BindMotionSlot adds the first
// one right away.
int AllocMotionSlot()
{
    for (int i = 0; i < MOTION_SLOT_COUNT; ++i)
        if (s_MotionSlot[i].m_nCount == 0)
            return i;
    return -1;
}

// The work word holds the slot number plus one (0: none).
CShortPath* GetMotionSlot(const SScriptThread* pThread)
{
    // Other actions use m_nValue too, as the phase of a random walk or the colour set of an
    // effect, so the number is a slot only between binding and the end of the motion.
    const int n = pThread->m_nValue;
    return n >= 1 && n <= MOTION_SLOT_COUNT ? &s_MotionSlot[n - 1] : nullptr;
}

void BindMotionSlot(SScriptThread* pThread, WORD wActor)
{
    const int n = AllocMotionSlot();
    // With no slot free the thread gets 0; SetMotionSlot then does nothing and StartMotion answers
    // false.
    if (n < 0) {
        pThread->m_nValue = 0;
        return;
    }
    pThread->m_nValue = n + 1;
    CShortPath& p = s_MotionSlot[n];
    p.m_nCount = 0;
    const SFieldChr& c = TimedChr(wActor);
    const D3DXVECTOR3 v(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
    // The path begins where the actor stands. UpdateMotion accepts at most four points, so three
    // remain for SetMotionSlot.
    p.AddPoint(&v);
}

void SetMotionSlot(SScriptThread* pThread, float x, float y, float z)
{
    if (CShortPath* p = GetMotionSlot(pThread)) {
        const D3DXVECTOR3 v(x, y, z);
        p->AddPoint(&v);
    }
}

// ---------------------------------------------------------------- walks

void StartWalkRandom(SScriptThread* pThread, WORD wActor, float x1, float z1, float x2, float z2, float fSpeed)
{
    // The corners may come in either order. They are sorted because std::clamp below needs its
    // lower limit first.
    if (x2 < x1)
        std::swap(x1, x2);
    if (z2 < z1)
        std::swap(z1, z2);
    SFieldChr& c = TimedChr(wActor);
    TimedActor(wActor).m_fSpeed = fSpeed * kMoveSpeedScale;
    // The cast to an unsigned type keeps the remainder in 0..99.
    const WORD r1 = static_cast<WORD>(Random());
    const WORD r2 = static_cast<WORD>(Random());
    // Picks a hundredth of the range: between 10 and 30 a remainder of 75 gives 10 + 75 * 20 *
    // 0.01 = 25.
    const float x = std::clamp(x1 + static_cast<float>(r1 % 100) * (x2 - x1) * 0.01f, x1, x2);
    const float z = std::clamp(z1 + static_cast<float>(r2 % 100) * (z2 - z1) * 0.01f, z1, z2);
    SScriptThread* t = pThread;
    std::memcpy(Start(t), c.m_vPos, sizeof(c.m_vPos));
    Target(t)[0] = x;
    Target(t)[1] = c.m_vPos[1];
    Target(t)[2] = z;
    t->m_fParam[P_SPEED] = fSpeed;
    const float fDist = Distance3(Start(t), Target(t));
    // The chosen point is where the actor already stands, so the action opens with the pause phase
    // instead of a walk of no length.
    if (fDist == 0.0f) {
        Begin(t, TA_WALK_RANDOM, wActor, static_cast<DWORD>(Random()) % kRandomPause);
        t->m_nValue = 1;
    } else {
        // Speed is in units a second: 500 units at 250 take 2000 ms.
        Begin(t, TA_WALK_RANDOM, wActor, MsFromSeconds(fDist / fSpeed));
        t->m_nValue = 0;
    }
}

namespace {

// The common tail of the walks to a point: states 4..7.
void BeginWalk(SScriptThread* t, BYTE byState, WORD wActor, const float* pTarget, float fSpeed, bool bKeepPose)
{
    const SFieldChr& c = TimedChr(wActor);
    std::memcpy(Start(t), c.m_vPos, sizeof(c.m_vPos));
    std::memcpy(Target(t), pTarget, 3 * sizeof(float));
    t->m_fParam[P_SPEED] = fSpeed;
    t->m_fParam[P_EXTRA1] = bKeepPose ? 1.0f : 0.0f;
    TimedActor(wActor).m_fSpeed = fSpeed * kMoveSpeedScale;
    const float fDist = Distance3(Start(t), Target(t));
    Begin(t, byState, wActor, MsFromSeconds(fDist / fSpeed));
    // Already there: the state that Begin has just set is undone, and the script runs on without a
    // wait.
    if (fDist == 0.0f)
        Done(t);
}

} // namespace

void StartWalkTo(SScriptThread* pThread, WORD wActor, const float* pTarget, float fSpeed, bool bTurn,
                 bool bKeepPose)
{
    // A repeated call during such a walk leaves it alone; starting again would reset the elapsed
    // time and measure from the present position.
    if (pThread->m_byState == TA_WALK_TURN || pThread->m_byState == TA_WALK)
        return;
    BeginWalk(pThread, bTurn ? TA_WALK_TURN : TA_WALK, wActor, pTarget, fSpeed, bKeepPose);
}

void StartWalkTo(SScriptThread* pThread, WORD wActor, const float* pTarget, float fSpeed, bool bTurn)
{
    StartWalkTo(pThread, wActor, pTarget, fSpeed, bTurn, false);
}

// The other actor's position is read once, at the start. If it moves on, the walk still goes to
// the old place.
void StartWalkToChr(SScriptThread* pThread, WORD wActor, WORD wOther, float fDistance, float fSpeed, bool bTurn,
                    bool bKeepPose)
{
    SScriptThread* t = pThread;
    if (t->m_byState == TA_WALK_CHR_TURN || t->m_byState == TA_WALK_CHR)
        return;
    const float* s = TimedChr(wActor).m_vPos;
    const float* o = TimedChr(wOther).m_vPos;
    const BYTE byState = bTurn ? TA_WALK_CHR_TURN : TA_WALK_CHR;
    const float dx = o[0] - s[0], dy = o[1] - s[1], dz = o[2] - s[2];
    const float fDistSq = dx * dx + dy * dy + dz * dz;
    // Near enough already, compared as squares to spare the root. This also covers two actors on
    // the same spot, for which no direction could be formed.
    if (fDistSq <= fDistance * fDistance) {
        Begin(t, byState, wActor, 0);
        Done(t);
        return;
    }
    float p[3] = {o[0], o[1], o[2]};
    if (fDistance != 0.0f) {
        // Back from the other actor in steps of 0.1 along the line until
        // the point lies at least the distance from it. The steps that
        // cannot reach it yet are taken at once.
        D3DXVECTOR3 u;
        VecNormalize(&u, dx, dy, dz);
        // For a distance of 5 this skips 50 - 2 = 48 steps; the loop below takes the last few, so
        // rounding cannot leave the point too near.
        const float fSkip = std::max(0.0f, std::floor(fDistance / kPullBackStep) - 2.0f);
        p[0] -= u.x * kPullBackStep * fSkip;
        p[1] -= u.y * kPullBackStep * fSkip;
        p[2] -= u.z * kPullBackStep * fSkip;
        // The limit of 64 ends the loop even where coordinates are so large that a step of 0.1 is
        // lost in rounding.
        for (int n = 0; n < 64 && Distance3(o, p) < fDistance; ++n) {
            p[0] -= u.x * kPullBackStep;
            p[1] -= u.y * kPullBackStep;
            p[2] -= u.z * kPullBackStep;
        }
    }
    BeginWalk(t, byState, wActor, p, fSpeed, bKeepPose);
}

void StartWalkDir(SScriptThread* pThread, WORD wActor, float fAngle, float fDistance, float fSpeed, bool bTurn,
                  bool bKeepPose)
{
    const SFieldChr& c = TimedChr(wActor);
    // The angle counts from the actor's present facing. Heading 0 is +z and 90 is +x, so an actor
    // facing 90 with angle 0 and distance 5 walks 5 along x.
    const float fDir = (c.m_fDir + fAngle) * kDegToRad;
    const float p[3] = {c.m_vPos[0] + fDistance * std::sin(fDir), c.m_vPos[1], c.m_vPos[2] + fDistance * std::cos(fDir)};
    StartWalkTo(pThread, wActor, p, fSpeed, bTurn, bKeepPose);
}

// ---------------------------------------------------------------- turns

bool StartTurn(SScriptThread* pThread, WORD wActor, float fAngle, float fSpeed)
{
    SScriptThread* t = pThread;
    // The result says whether the thread has to wait: true while a turn runs, false once the actor
    // faces the right way.
    if (t->m_byState == TA_TURN)
        return true;
    SFieldChr& c = TimedChr(wActor);
    float s = WrapDegrees(c.m_fDir);
    float e = WrapDegrees(fAngle);
    // Saved before e may grow past 360, for the case where the facing is set directly.
    const float fWrapped = e;
    t->m_dwElapsed = 0;
    // Takes the shorter way round: from 350 to 10 the gap is 340, so the end becomes 370 and the
    // turn covers 20 degrees.
    if (std::fabs(e - s) > 180.0f) {
        if (s < e)
            s += 360.0f;
        else
            e += 360.0f;
    }
    t->m_fParam[P_EXTRA1] = s;
    t->m_fParam[P_EXTRA2] = e;
    t->m_wMoveActor = wActor;
    // No turn is played if there is nothing to turn, no speed, or, for an actor without a map
    // object, if both angles fall in the same eighth as seen from the camera.
    if (s == e || fSpeed == 0.0f ||
        (TimedActor(wActor).m_wMapObject == MAP_OBJECT_NONE && GetDir8(s) == GetDir8(e))) {
        Done(t);
        SetActorDir(&c, fWrapped);
        return false;
    }
    // Speed is in degrees a second: 90 degrees at 180 take 500 ms.
    Begin(t, TA_TURN, wActor, MsFromSeconds(std::fabs(e - s) / fSpeed));
    c.m_fAnimRate = fSpeed / 600.0f;
    return true;
}

namespace {

// Heading toward a point in whole degrees, the fraction cut off. The z difference comes first in
// GetAngleDeg, then x.
float WholeHeading(const float* pFrom, float x, float z)
{
    return std::trunc(GetAngleDeg(static_cast<double>(z) - pFrom[2], static_cast<double>(x) - pFrom[0]));
}

} // namespace

bool StartTurnToChr(SScriptThread* pThread, WORD wActor, WORD wOther, float fSpeed)
{
    if (pThread->m_byState == TA_TURN_CHR)
        return true;
    const float* s = TimedChr(wActor).m_vPos;
    const float* o = TimedChr(wOther).m_vPos;
    // On the same spot there is no heading, so the facing is kept and the script does not wait.
    if (s[0] == o[0] && s[2] == o[2])
        return false;
    if (!StartTurn(pThread, wActor, WholeHeading(s, o[0], o[2]), fSpeed))
        return false;
    // Relabelled after StartTurn so that the next call finds its own state at the top; the updater
    // is the same.
    pThread->m_byState = TA_TURN_CHR;
    return true;
}

bool StartTurnToPos(SScriptThread* pThread, WORD wActor, float x, float z, float fSpeed)
{
    return StartTurn(pThread, wActor, WholeHeading(TimedChr(wActor).m_vPos, x, z), fSpeed);
}

// ---------------------------------------------------------------- jump

void StartJump(SScriptThread* pThread, WORD wActor, const float* pOffset, float fHeight, float fGravity)
{
    SScriptThread* t = pThread;
    if (t->m_byState == TA_JUMP)
        return;
    SFieldChr& c = TimedChr(wActor);
    SFieldActor& a = TimedActor(wActor);
    float* s = Start(t);
    float* e = Target(t);
    std::memcpy(s, c.m_vPos, sizeof(c.m_vPos));
    for (int i = 0; i < 3; ++i)
        e[i] = s[i] + pOffset[i];
    // Saved before the flags change below, for UpdateJump to put back on landing.
    t->m_fParam[P_MORE] = static_cast<float>(c.m_wKind);
    c.m_wKind &= ~kChrGrounded;
    float fLand = e[1];
    if (!(c.m_wKind & kChrFollowY)) {
        // A copy of the actor is dropped at the landing point to find the ground there, so the
        // real one is not moved. Only actors without CHR_ATTACHED do this; the others land at the
        // offset's height.
        SFieldChr probe = c;
        probe.m_vPos[0] = e[0];
        probe.m_vPos[1] = kDropHeight;
        probe.m_vPos[2] = e[2];
        DropChrToGround(&probe);
        // No ground below the target: the jump lands at the offset's height.
        if (probe.m_vPos[1] != kDropHeight)
            fLand = e[1] = probe.m_vPos[1];
    }
    // Set after the test above, which still needs the actor's own flag.
    c.m_wKind |= kChrFollowY;
    const float g = fGravity * kGravity;
    // Launch speed that just reaches fHeight, from v * v = 2 * g * h. Factor 1 and height 4.905
    // give 9.81.
    const float w = std::sqrt(std::max(0.0f, 2.0f * g * fHeight));
    a.m_fJumpSpeed = w;
    a.m_fSpeed = fGravity;
    const float d = fLand - s[1];
    // No gravity, no height, or a landing above the apex: no finite flight,
    // so the jump ends on its target at the first update.
    float fTotal = 0.0f;
    if (g > 0.0f && fHeight >= 0.0f && d <= fHeight) {
        // Time to the apex. With factor 1 and height 4.905 it is 1 second, so a level landing
        // takes 2 seconds.
        const float tu = w / g;
        // A higher landing adds the fall from the apex to it. A lower one adds the rise and fall
        // back to the start, then the rest of the drop: 14.715 below the start, the example above
        // takes 3 seconds.
        if (d > 0.0f)
            fTotal = tu + std::sqrt(2.0f * g * (fHeight - d)) / g;
        else
            fTotal = tu + tu + (std::sqrt(2.0f * g * std::fabs(d) + w * w) - w) / g;
    }
    Begin(t, TA_JUMP, wActor, MsFromSeconds(fTotal));
}

// ---------------------------------------------------------------- circle walk

void StartWalkAround(SScriptThread* pThread, WORD wActor, float cx, float cz, float fAngle, float fSpeed,
                     int nFacing)
{
    SScriptThread* t = pThread;
    if (t->m_byState == TA_WALK_AROUND)
        return;
    SFieldChr& c = TimedChr(wActor);
    std::memcpy(Start(t), c.m_vPos, sizeof(c.m_vPos));
    Target(t)[0] = cx;
    Target(t)[1] = c.m_vPos[1];
    Target(t)[2] = cz;
    float r = Distance2D(cx, cz, c.m_vPos[0], c.m_vPos[2]);
    // A radius of 0 would divide by zero below, so an actor standing on the centre counts as 1
    // away.
    if (r == 0.0f)
        r = 1.0f;
    t->m_fParam[P_MORE] = r;
    t->m_fParam[P_SPEED] = fSpeed;
    t->m_fParam[P_EXTRA1] = fAngle;
    t->m_nParam[P_OPTION] = nFacing;
    TimedActor(wActor).m_fSpeed = fSpeed * kMoveSpeedScale;
    if (fAngle != 0.0f && fSpeed != 0.0f) {
        // Speed along the circle over the radius gives radians a second, turned into degrees. At
        // radius 100 and speed 100 that is about 57.3, so half a circle takes some 3.14 seconds.
        Begin(t, TA_WALK_AROUND, wActor, MsFromSeconds(std::fabs(fAngle) / (fSpeed / r * kRadToDeg)));
        return;
    }
    // With no angle or no speed there is no walk: fAngle is then taken as the facing, and the
    // thread is set back to running.
    Begin(t, TA_WALK_AROUND, wActor, 0);
    SetActorDir(&c, fAngle);
    Done(t);
}

// ---------------------------------------------------------------- motion path

bool StartMotion(SScriptThread* pThread, WORD wActor, float fSpeed, BYTE byFlags)
{
    CShortPath* p = GetMotionSlot(pThread);
    if (fSpeed == 0.0f || !p)
        return false;
    // Has to follow the last SetMotionSlot, since UpdateMotion asks for points by progress along
    // the finished path.
    p->CalcRatios();
    pThread->m_nParam[P_OPTION] = byFlags;
    Begin(pThread, TA_MOTION, wActor, MsFromSeconds(p->GetLength() / fSpeed));
    return true;
}

// ---------------------------------------------------------------- animation, sway, colours, angles

void StartAnimeRange(SScriptThread* pThread, WORD wActor, BYTE byFirst, BYTE byLast, float fRate)
{
    SFieldChr& c = TimedChr(wActor);
    c.m_fAnimRate = fRate;
    const float st = static_cast<float>(byFirst * 10);
    // The last unit of byLast, so that frame shows for its full ten units: frames 2 to 4 run from
    // 20 to 49.
    const float en = static_cast<float>((byLast + 1) * 10 - 1);
    c.m_fAnimTime = st;
    pThread->m_fParam[P_EXTRA1] = st;
    pThread->m_fParam[P_EXTRA2] = en;
    pThread->m_fParam[P_SPEED] = fRate;
    // The rate is in time units per sixtieth of a second: 29 units at rate 1 take 29 / 60 seconds,
    // 483 ms. The absolute value lets a range with byFirst above byLast play backwards.
    Begin(pThread, TA_ANIME_RANGE, wActor, MsFromSeconds(std::fabs(en - st) / fRate / 60.0f));
}

void StartChrSway(SScriptThread* pThread, WORD wActor, float fAmplitude, float fHeight, DWORD dwMs, float fRate)
{
    const SFieldChr& c = TimedChr(wActor);
    // The present offset is kept so that the end of the sway can restore it. With dwMs 0 there is
    // no end, and the sway goes on until something else changes the thread's state.
    std::memcpy(pThread->m_fParam + P_MORE, c.m_vOffset, sizeof(c.m_vOffset));
    pThread->m_fParam[P_TARGET] = fAmplitude;
    pThread->m_fParam[P_TARGET + 1] = fHeight;
    pThread->m_fParam[P_SPEED] = fRate;
    Begin(pThread, TA_SWAY, wActor, dwMs);
}

namespace {

DWORD Argb(BYTE a, BYTE r, BYTE g, BYTE b)
{
    // Widened before shifting: a BYTE would become a signed int, and 0xFF moved up by 24 would run
    // into its sign bit.
    return static_cast<DWORD>(a) << 24 | static_cast<DWORD>(r) << 16 | static_cast<DWORD>(g) << 8 | b;
}

} // namespace

bool StartChrColor(SScriptThread* pThread, WORD wActor, BYTE r, BYTE g, BYTE b, BYTE a, DWORD dwMs)
{
    SFieldChr& c = TimedChr(wActor);
    // Without a duration the colour is set at once and false tells the caller that there is
    // nothing to wait for; the thread's state is not touched.
    if (dwMs == 0) {
        c.m_dwColor = Argb(a, r, g, b);
        return false;
    }
    StoreChannels(pThread, c.m_dwColor, r, g, b, a);
    Begin(pThread, TA_COLOR, wActor, dwMs);
    return true;
}

bool StartChrColor2(SScriptThread* pThread, WORD wActor, BYTE r, BYTE g, BYTE b, DWORD dwMs)
{
    SFieldChr& c = TimedChr(wActor);
    if (dwMs == 0) {
        c.m_dwColor2 = Argb(0xFF, r, g, b);
        return false;
    }
    // Both alpha ends are 0xFF, so this colour stays opaque through the whole fade.
    StoreChannels(pThread, c.m_dwColor2 | 0xFF000000u, r, g, b, 0xFF);
    Begin(pThread, TA_COLOR2, wActor, dwMs);
    return true;
}

bool StartChrRotate(SScriptThread* pThread, WORD wActor, float a, float b, float c, DWORD dwMs)
{
    // Three times -1 asks for the default pose, which ends up as m_vAngle = {0, 20, 0}. The test
    // is exact, so a single -1 is an ordinary angle.
    if (a == -1.0f && b == -1.0f && c == -1.0f) {
        a = 20.0f;
        b = c = 0.0f;
    }
    SFieldChr& chr = TimedChr(wActor);
    // The first two arguments are swapped on purpose of storage: a belongs in m_vAngle[1], b in
    // m_vAngle[0].
    const float target[3] = {b, a, c};
    if (dwMs == 0) {
        std::memcpy(chr.m_vAngle, target, sizeof(target));
        return false;
    }
    std::memcpy(Start(pThread), chr.m_vAngle, sizeof(chr.m_vAngle));
    std::memcpy(Target(pThread), target, sizeof(target));
    Begin(pThread, TA_CHR_ROTATE, wActor, dwMs);
    return true;
}

bool ScpEffectColorInit(SScriptThread* pThread, BYTE bySet, BYTE byWork, BYTE r, BYTE g, BYTE b, BYTE a,
                        DWORD dwMs)
{
    SScriptThread* t = pThread;
    Begin(t, TA_EFFECT_COLOR, t->m_wMoveActor, dwMs);
    t->m_nParam[P_OPTION] = byWork;
    t->m_nValue = bySet;
    // Begin has already set the state, so it must be taken back before returning false.
    if (byWork >= EFFECT_SCRIPT_WORKS) {
        Done(t);
        return false;
    }
    CBattleEffect* w = g_ScriptEffectWork[byWork];
    if (!w)
        return true;  // the updater only counts the time
    const float* pColor = bySet == 0 ? w->m_fColor1 : w->m_fColor2;
    const BYTE target[4] = {r, g, b, a};
    for (int i = 0; i < 3; ++i) {
        t->m_fParam[P_START + i] = pColor[i];
        // Effect colours are floats where 255 becomes 1.0, unlike the 0..255 channels of the actor
        // fades: 51 becomes 0.2.
        t->m_fParam[P_TARGET + i] = static_cast<float>(target[i]) / 255.0f;
    }
    t->m_fParam[P_MORE] = pColor[3];
    t->m_fParam[P_MORE + 1] = static_cast<float>(a) / 255.0f;
    if (dwMs == 0) {
        // Progress answers 1 for a zero duration, so a single update writes the target colour.
        UpdateEffectColor(t);
        Done(t);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- camera

namespace {

bool BeginCameraPoint(SScriptThread* t, BYTE byState, const D3DXVECTOR3& vFrom, const float* pTo, DWORD dwMs)
{
    std::memcpy(Start(t), &vFrom, 3 * sizeof(float));
    std::memcpy(Target(t), pTo, 3 * sizeof(float));
    // Camera actions move no actor, so the thread's own actor number is passed back in and stays
    // as it was.
    Begin(t, byState, t->m_wMoveActor, dwMs);
    return true;
}

// Answers true like BeginCameraPoint, so that the start routines can return it directly as their
// sign to wait.
bool BeginCameraValue(SScriptThread* t, BYTE byState, float fFrom, float fTo, DWORD dwMs)
{
    t->m_fParam[P_EXTRA1] = fFrom;
    t->m_fParam[P_EXTRA2] = fTo;
    Begin(t, byState, t->m_wMoveActor, dwMs);
    return true;
}

} // namespace

bool StartCameraMove(SScriptThread* pThread, const float* pPoint, DWORD dwMs)
{
    D3DXVECTOR3 vEye;
    g_Camera.GetEye(&vEye);
    const D3DXVECTOR3 vTo(pPoint);
    // Already there, or no time given: the eye is set at once and the script does not wait.
    if (vTo == vEye || dwMs == 0) {
        g_Camera.SetEye(vTo);
        return false;
    }
    return BeginCameraPoint(pThread, TA_CAMERA_MOVE, vEye, pPoint, dwMs);
}

bool StartCameraLookAt(SScriptThread* pThread, const float* pPoint, DWORD dwMs)
{
    D3DXVECTOR3 vTarget;
    g_Camera.GetTarget(&vTarget);
    const D3DXVECTOR3 vTo(pPoint);
    if (vTo == vTarget || dwMs == 0) {
        g_Camera.SetTarget(vTo);
        return false;
    }
    return BeginCameraPoint(pThread, TA_CAMERA_LOOK_AT, vTarget, pPoint, dwMs);
}

bool StartCameraLookAtChr(SScriptThread* pThread, WORD wActor, DWORD dwMs)
{
    const float* p = TimedChr(wActor).m_vPos;
    // A copy of the position at this moment; the camera does not follow if the actor walks on.
    const float v[3] = {p[0], p[1], p[2]};
    return StartCameraLookAt(pThread, v, dwMs);
}

bool StartCameraDistance(SScriptThread* pThread, float fValue, DWORD dwMs)
{
    // Unlike the eye and target moves, an unchanged value is not cut short: the thread still waits
    // the full time. Field of view and roll behave the same way.
    if (dwMs == 0) {
        g_Camera.SetDistance(fValue);
        return false;
    }
    return BeginCameraValue(pThread, TA_CAMERA_DISTANCE, g_Camera.m_pParam->m_fDistance, fValue, dwMs);
}

bool StartCameraFov(SScriptThread* pThread, float fValue, DWORD dwMs)
{
    if (dwMs == 0) {
        g_Camera.SetFov(fValue);
        return false;
    }
    return BeginCameraValue(pThread, TA_CAMERA_FOV, g_Camera.m_pParam->m_fFov, fValue, dwMs);
}

bool StartCameraRoll(SScriptThread* pThread, float fValue, DWORD dwMs)
{
    if (dwMs == 0) {
        g_Camera.SetRoll(fValue);
        return false;
    }
    return BeginCameraValue(pThread, TA_CAMERA_ROLL, g_Camera.m_pParam->m_fRoll, fValue, dwMs);
}

bool StartCameraRotate(SScriptThread* pThread, float fValue, DWORD dwMs)
{
    const bool bFixedEye = g_Camera.m_byEyeMode == 1;
    // With a fixed eye the angle is relative and starts from 0; otherwise it runs from the present
    // yaw to an absolute one.
    const float fStart = bFixedEye ? 0.0f : g_Camera.GetYaw();
    float fTarget = fValue;
    // Chooses the shorter way: from yaw 350 to 10 the difference is -340, so the target becomes
    // 370 and the camera turns 20 degrees.
    if (fTarget - fStart > 180.0f)
        fTarget -= 360.0f;
    else if (fTarget - fStart < -180.0f)
        fTarget += 360.0f;
    // Compared after wrapping, so that 0 and 360 count as the same angle.
    if (dwMs == 0 || WrapDegrees(fStart) == WrapDegrees(fTarget)) {
        g_Camera.SetYaw(WrapDegrees(fTarget));
        return false;
    }
    // UpdateCameraRotate turns this saved target round this saved eye. They go into the start
    // triple and P_MORE, clear of the two angles stored below.
    if (bFixedEye) {
        D3DXVECTOR3 v;
        g_Camera.GetTarget(&v);
        std::memcpy(Start(pThread), &v, sizeof(float) * 3);
        g_Camera.GetEye(&v);
        std::memcpy(pThread->m_fParam + P_MORE, &v, sizeof(float) * 3);
    }
    return BeginCameraValue(pThread, TA_CAMERA_ROTATE, fStart, fTarget, dwMs);
}
