// The script commands that take time: each reads its operands, moves pc
// past them and hands them to its start routine. Walks, jumps, sways and
// animation ranges always end the thread's frame; the others go on in the
// same frame when nothing needed time.
#include <cmath>

#include "core/math_util.h"
#include "script/cmd_handlers.h"
#include "script/cmd_screen.h"
#include "script/game_state.h"
#include "script/timed_action.h"

namespace {

// The raw operand is turned into a resolved actor here, against the running thread, because the
// start routines and TimedChr expect a resolved number and not the operand itself.
WORD ReadActor(CScriptReader& r, const SScriptThread& t) { return SCP_GETACTOR(r.U16(), &t); }

// p must have room for three floats. The components come in script order, x, y, z, as WalkTo and
// Jump match them index by index with m_vPos.
void ReadK3(CScriptReader& r, float* p)
{
    for (int i = 0; i < 3; ++i)
        p[i] = r.K();
}

// pc past the operands; then the command stops for this frame.
template <class F> bool Timed(SScriptThread& t, CScriptReader& r, F start)
{
    // When MovePC fails, start is never called, so a command with a bad move leaves no
    // half-started action behind.
    if (!MovePC(t, r))
        return false;
    // pc already stands past the command here, so the thread does not read the same command again
    // once the action is over. The lambdas capture the caller's locals by reference, which holds
    // because start runs before the caller returns.
    start();
    return false;
}

// pc past the operands; the command goes on when nothing was started.
template <class F> bool TimedOrGo(SScriptThread& t, CScriptReader& r, F start)
{
    if (!MovePC(t, r))
        return false;
    // The result is inverted: a start routine returns true when an action now runs, and the
    // command must then return false to end the frame. False from start means the end value is
    // already applied, so true lets the thread go on.
    return !start();
}

// Shared by the four walk commands, whose operands are laid out alike: actor, three coordinates,
// speed, pose byte. bTurn and bRelative come from the command itself, not from the script data.
bool WalkTo(SScriptThread& t, CScriptReader& r, bool bTurn, bool bRelative)
{
    const WORD wActor = ReadActor(r, t);
    float p[3];
    ReadK3(r, p);
    const float fSpeed = r.K();
    const bool bKeepPose = r.U8() != 0;
    return Timed(t, r, [&] {
        // StartWalkTo takes an absolute target, so an offset is added to the actor's position at
        // the moment of the start. An actor at (10, 0, 5) with operands (2, 0, -1) gets the target
        // (12, 0, 4).
        if (bRelative)
            for (int i = 0; i < 3; ++i)
                p[i] += TimedChr(wActor).m_vPos[i];
        StartWalkTo(&t, wActor, p, fSpeed, bTurn, bKeepPose);
    });
}

// The distance comes before the speed in the operands. Both are read with K(), so swapping them
// would go unnoticed by the reader and only change the walk.
bool WalkToChr(SScriptThread& t, CScriptReader& r, bool bTurn)
{
    const WORD wActor = ReadActor(r, t);
    const WORD wOther = ReadActor(r, t);
    const float fDistance = r.K();
    const float fSpeed = r.K();
    const bool bKeepPose = r.U8() != 0;
    return Timed(t, r, [&] { StartWalkToChr(&t, wActor, wOther, fDistance, fSpeed, bTurn, bKeepPose); });
}

bool Jump(SScriptThread& t, CScriptReader& r, bool bAbsolute)
{
    const WORD wActor = ReadActor(r, t);
    float p[3];
    ReadK3(r, p);
    const float fHeight = r.K();
    const float fGravity = r.K();
    return Timed(t, r, [&] {
        // The reverse of WalkTo: StartJump takes an offset, so an absolute spot has the actor's
        // position subtracted. With the actor at x = 10 and a spot at x = 12, p[0] becomes 2.
        if (bAbsolute)
            for (int i = 0; i < 3; ++i)
                p[i] -= TimedChr(wActor).m_vPos[i];
        StartJump(&t, wActor, p, fHeight, fGravity);
    });
}

bool ChrColor(SScriptThread& t, CScriptReader& r, bool bSecond)
{
    const WORD wActor = ReadActor(r, t);
    // Separate declarators are initialised from left to right, so the bytes are read in script
    // order. Reading them directly as call arguments would not guarantee that order.
    const BYTE byR = r.U8(), byG = r.U8(), byB = r.U8();
    // The second form has no alpha byte in its operands. Reading one would take the first byte of
    // the duration and shift what follows; the 0xFF is only a filler that StartChrColor2 does not
    // receive.
    const BYTE byA = bSecond ? 0xFF : r.U8();
    const DWORD dwMs = r.U32();
    return TimedOrGo(t, r, [&] {
        return bSecond ? StartChrColor2(&t, wActor, byR, byG, byB, dwMs)
                       : StartChrColor(&t, wActor, byR, byG, byB, byA, dwMs);
    });
}

// A camera value over time (distance, rotation, field of view, roll).
template <class F> bool CameraValue(SScriptThread& t, CScriptReader& r, F start)
{
    const float fValue = r.K();
    const DWORD dwMs = r.U32();
    return TimedOrGo(t, r, [&] { return start(&t, fValue, dwMs); });
}

template <class F> bool CameraPoint(SScriptThread& t, CScriptReader& r, F start)
{
    // The point lives on this stack frame, so a start routine has to copy the three floats if the
    // action needs them in later frames.
    float p[3];
    ReadK3(r, p);
    const DWORD dwMs = r.U32();
    return TimedOrGo(t, r, [&] { return start(&t, p, dwMs); });
}

} // namespace

bool Cmd_turn_to_chr(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    const WORD wOther = ReadActor(r, t);
    // Turn speeds are signed whole numbers here, unlike the walk speeds, which are read with K().
    const float fSpeed = r.I16();
    return TimedOrGo(t, r, [&] { return StartTurnToChr(&t, wActor, wOther, fSpeed); });
}

bool Cmd_turn_to_pos(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    const float x = r.K();
    const float z = r.K();
    const float fSpeed = r.I16();
    return TimedOrGo(t, r, [&] { return StartTurnToPos(&t, wActor, x, z, fSpeed); });
}

bool Cmd_turn_chr(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    // Signed, so a script can give a negative angle directly; Cmd_walk_dir reads its angle
    // unsigned.
    const float fAngle = r.I16();
    const float fSpeed = r.I16();
    return TimedOrGo(t, r, [&] { return StartTurn(&t, wActor, fAngle, fSpeed); });
}

bool Cmd_walk_random(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    const float x1 = r.K(), z1 = r.K(), x2 = r.K(), z2 = r.K();
    const float fSpeed = r.K();
    return Timed(t, r, [&] { StartWalkRandom(&t, wActor, x1, z1, x2, z2, fSpeed); });
}

bool Cmd_walk_to(CScript&, SScriptThread& t, CScriptReader& r) { return WalkTo(t, r, true, false); }
bool Cmd_walk_to_keep_dir(CScript&, SScriptThread& t, CScriptReader& r) { return WalkTo(t, r, false, false); }
bool Cmd_walk_by(CScript&, SScriptThread& t, CScriptReader& r) { return WalkTo(t, r, true, true); }
bool Cmd_walk_by_keep_dir(CScript&, SScriptThread& t, CScriptReader& r) { return WalkTo(t, r, false, true); }
bool Cmd_walk_to_chr(CScript&, SScriptThread& t, CScriptReader& r) { return WalkToChr(t, r, true); }
bool Cmd_walk_to_chr_keep_dir(CScript&, SScriptThread& t, CScriptReader& r) { return WalkToChr(t, r, false); }

bool Cmd_walk_dir(CScript&, SScriptThread& t, CScriptReader& r)
{
    // This flag stands before the actor, unlike the pose byte at the end, and has the opposite
    // sense of bTurn: nonzero is passed on as bTurn = false.
    const bool bKeepFacing = r.U8() != 0;
    const WORD wActor = ReadActor(r, t);
    // Unsigned: the bit pattern of -90 would arrive as 65446.
    const float fAngle = r.U16();
    const float fDistance = r.K();
    const float fSpeed = r.K();
    const bool bKeepPose = r.U8() != 0;
    return Timed(t, r, [&] { StartWalkDir(&t, wActor, fAngle, fDistance, fSpeed, !bKeepFacing, bKeepPose); });
}

bool Cmd_jump_by(CScript&, SScriptThread& t, CScriptReader& r) { return Jump(t, r, false); }
bool Cmd_jump_to(CScript&, SScriptThread& t, CScriptReader& r) { return Jump(t, r, true); }

bool Cmd_walk_around(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    const float cx = r.K(), cz = r.K();
    const float fAngle = r.K();
    const float fSpeed = r.K();
    const int nFacing = r.U16();
    return Timed(t, r, [&] { StartWalkAround(&t, wActor, cx, cz, fAngle, fSpeed, nFacing); });
}

// The first byte selects the operand layout. A script binds a slot with 0, hands it points with 1,
// one per command, then starts the motion; the thread's work word links these steps.
bool Cmd_chr_motion(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySub = r.U8();
    if (bySub == 0) {
        const WORD wActor = ReadActor(r, t);
        return GoAfter(t, r, [&] { BindMotionSlot(&t, wActor); });
    }
    // There is no actor operand: the point goes to the slot the thread holds, so sub-command 0 has
    // to come first.
    if (bySub == 1) {
        float p[3];
        ReadK3(r, p);
        return GoAfter(t, r, [&] { SetMotionSlot(&t, p[0], p[1], p[2]); });
    }
    // Reached for every value other than 0 and 1, not for one fixed number.
    const WORD wActor = ReadActor(r, t);
    const float fSpeed = r.K();
    const BYTE byFlags = r.U8();
    return TimedOrGo(t, r, [&] { return StartMotion(&t, wActor, fSpeed, byFlags); });
}

bool Cmd_chr_anime(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    const BYTE byFirst = r.U8(), byLast = r.U8();
    const float fRate = r.K();
    return Timed(t, r, [&] { StartAnimeRange(&t, wActor, byFirst, byLast, fRate); });
}

bool Cmd_chr_sway(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    const float fAmplitude = r.K(), fHeight = r.K();
    // The duration sits between the K() values, so the rate must be read after it.
    const DWORD dwMs = r.U32();
    const float fRate = r.K();
    return Timed(t, r, [&] { StartChrSway(&t, wActor, fAmplitude, fHeight, dwMs, fRate); });
}

bool Cmd_chr_color(CScript&, SScriptThread& t, CScriptReader& r) { return ChrColor(t, r, false); }
bool Cmd_chr_color2(CScript&, SScriptThread& t, CScriptReader& r) { return ChrColor(t, r, true); }

bool Cmd_camera_move(CScript&, SScriptThread& t, CScriptReader& r) { return CameraPoint(t, r, StartCameraMove); }
bool Cmd_camera_look_at(CScript&, SScriptThread& t, CScriptReader& r)
{
    return CameraPoint(t, r, StartCameraLookAt);
}

// The actor counterpart of Cmd_camera_look_at: it goes through the look-at routine, not
// StartCameraMove.
bool Cmd_camera_move_to_actor(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    const DWORD dwMs = r.U32();
    return TimedOrGo(t, r, [&] { return StartCameraLookAtChr(&t, wActor, dwMs); });
}

// Takes no duration and starts no timed action; the eye parameter is computed from the actor's
// position when the command runs.
bool Cmd_camera_follow_actor(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    return GoAfter(t, r, [&] { CameraFollowChr(wActor); });
}

bool Cmd_camera_distance(CScript&, SScriptThread& t, CScriptReader& r)
{
    return CameraValue(t, r, StartCameraDistance);
}
bool Cmd_camera_rotate(CScript&, SScriptThread& t, CScriptReader& r) { return CameraValue(t, r, StartCameraRotate); }
bool Cmd_camera_fov(CScript&, SScriptThread& t, CScriptReader& r) { return CameraValue(t, r, StartCameraFov); }
bool Cmd_camera_roll(CScript&, SScriptThread& t, CScriptReader& r) { return CameraValue(t, r, StartCameraRoll); }

bool Cmd_chr_rotate(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = ReadActor(r, t);
    const float a = r.K(), b = r.K(), c = r.K();
    const DWORD dwMs = r.U32();
    return TimedOrGo(t, r, [&] { return StartChrRotate(&t, wActor, a, b, c, dwMs); });
}

// Two selector bytes come first, then four colour bytes including alpha, then the duration.
bool Cmd_effect_color(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySet = r.U8(), byWork = r.U8();
    const BYTE byR = r.U8(), byG = r.U8(), byB = r.U8(), byA = r.U8();
    const DWORD dwMs = r.U32();
    return TimedOrGo(t, r, [&] { return ScpEffectColorInit(&t, bySet, byWork, byR, byG, byB, byA, dwMs); });
}
