// Action-script commands that place, turn, jump, walk and slide battle
// objects. Multi-frame commands set up on their first run (slot bit
// clear), set the bit and yield on themselves; later runs step the motion
// and, in the frame it ends, clear the bit and let the script go on.
#include <cmath>

#include "battle/battle_grid.h"
#include "battle/battle_present.h"
#include "battle_script/bs_present.h"
#include "battle_script/bs_present_internal.h"
#include "core/math_util.h"

namespace {

// Places, turns, jumps, walks and slides battle objects on behalf of action scripts. A handler
// reads its operands through CBsArgs, resolves the selector, then either changes the object at
// once or starts a motion and waits. A waiting command is entered again from its own start, so it
// reads the same operands on each run and lets a slot bit choose between set-up and step. A marks
// turns, jumps and timed interpolations, B marks walks, straight moves and circles. The
// interpolations keep their end points and timer in the slot, so a slot can run one of them at a
// time.
constexpr WORD A = BS_SLOT_MOTION_A;
constexpr WORD B = BS_SLOT_MOTION_B;

// An exact comparison that leaves height out. Two points that share x and z have no horizontal
// heading and no ground to walk between them, and callers use this to skip such turns and walks.
bool SameXZ(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x == b.x && a.z == b.z; }

// The offset goes in as the starting value of v, and GetScriptPoint works on it in place according
// to byCode. The result is whatever v then holds, as no return value is looked at here.
D3DXVECTOR3 Point(CBattle& bt, SBtObjWork* pActing, SBtObjWork* pSel, BYTE byCode, const D3DXVECTOR3& vOffset)
{
    D3DXVECTOR3 v = vOffset;
    GetScriptPoint(bt, pActing, pSel, byCode, &v);
    return v;
}

// The hit position before the target: where the object stands to strike
// it, the two bodies apart.
D3DXVECTOR3 HitPosition(CBattle& bt, SBtObjWork* pObj, SBtObjWork* pTarget)
{
    D3DXVECTOR3 v;
    // The distance asked for is the sum of both radii: radii of 30 and 45 ask for 75.
    bt.GetHitPosition(&v, pObj, pTarget, pObj->fRadius + pTarget->fRadius);
    return v;
}

// A multi-frame command set up: its bit set, it yields on itself.
int Begin(CBsArgs& a, SBtScriptSlot& slot, WORD wBit)
{
    // Without the bit the next run would take the set-up path again and start the motion afresh
    // every frame.
    slot.wFlags |= wBit;
    return a.Wait();
}

// Ends a multi-frame command: bit cleared, the script goes on.
int Finish(CBsArgs& a, SBtScriptSlot& slot, WORD wBit)
{
    // The complement of a WORD is computed as an int, so the cast brings the mask back to 16 bits.
    // The slot's other flags survive.
    slot.wFlags &= static_cast<WORD>(~wBit);
    return BsNext(a);
}

// The object a multi-frame command (bit wBit) works on, once its operands
// are read: the selector resolved (255 for the acting object). nullptr
// when this run is over, *pnAnswer then the handler's answer: after a bad
// read the slot ends; with no object the command is finished.
SBtObjWork* MotionObject(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot, CBsArgs& a, BYTE bySel, WORD wBit,
                         int* pnAnswer)
{
    // The selector is resolved only after a good read, as a byte from a failed read names nothing.
    SBtObjWork* p = a.Ok() ? BsResolve(bt, pActing, bySel) : nullptr;
    // The bit is cleared even when the object disappears in mid-motion. Left set, it would make
    // the next command that shares the bit step a motion it never set up.
    if (!p)
        *pnAnswer = Finish(a, slot, wBit);
    return p;
}

// Walks, straight moves and circles (bit B) are stepped until their step
// reports the end. As MotionObject, and a command already running is
// stepped here (nullptr, *pnAnswer set): the object answered is one to set
// the command up for.
SBtObjWork* WalkObject(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot, CBsArgs& a, BYTE bySel,
                       int (CBattle::*pfnStep)(SBtObjWork*), int* pnAnswer)
{
    // Callers must return *pnAnswer on nullptr, which here covers three cases: a bad read, no
    // object, and a running motion that has just been stepped. Only a non-null result means that
    // set-up should go on.
    SBtObjWork* p = MotionObject(bt, pActing, slot, a, bySel, B, pnAnswer);
    // A step function passed in here answers non-zero when the motion has ended. StepJump, used by
    // the jumps, answers the other way round.
    if (p && (slot.wFlags & B)) {
        *pnAnswer = (bt.*pfnStep)(p) ? Finish(a, slot, B) : a.Wait();
        return nullptr;
    }
    return p;
}

// ---- placement ----

int OpSetDispVar(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE v = a.U8();
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        p->pDisp->byScriptVar = v;
    return BsNext(a);
}

// Swings a part around the body it is linked to, keeping its height and its distance. The rotation
// is the old facing minus the new one: facing 90 and told to face 30, the offset is rotated by 60.
// It must therefore run before the part's facing is changed.
void TurnPartAboutLink(CBattle& bt, SBtObjWork* p, float fDeg)
{
    SBtObjWork* pLink = BtObj(bt.GetLinkedObject(ObjIndex(p)));
    if (!pLink)
        return;
    const D3DXVECTOR3 c = DispVec(pLink);
    const D3DXVECTOR3 pos = DispVec(p);
    D3DXVECTOR3 r(pos.x - c.x, 0.0f, pos.z - c.z);
    RotateXZ(&r, p->pDisp->Chr.m_fDir - fDeg);
    SetDispVec(p, D3DXVECTOR3(c.x + r.x, pos.y, c.z + r.z));
}

// Selector 254 means the first target here and is the only one that also moves a part around its
// body. The target group, 255 and object numbers 0 to 20 just get the facing; other selectors are
// passed over without effect.
int OpDeg(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const float fDeg = a.U16();
    if (!a.Ok())
        return BsNext(a);
    if (bySel == 254) {
        SBtObjWork* p = BsFirstTarget(pActing);
        if (p) {
            // Position first, facing second: once SetFacing has run, the old angle that the
            // rotation is measured from may be gone.
            if (p->wFlags2 & BTF2_PART)
                TurnPartAboutLink(bt, p, fDeg);
            bt.SetFacing(p, fDeg);
        }
    } else if (bySel == BS_SEL_TARGETS || bySel == 255 || bySel <= 20) {
        BsForEachSelected(bt, pActing, bySel, [&](SBtObjWork* p) { bt.SetFacing(p, fDeg); });
    }
    return BsNext(a);
}

// Mode 0 faces the first target, mode 1 adds the signed operand to the present facing. With a
// facing of 350 and an operand of 20 the sum is 370, which goes through WrapDegrees before it is
// stored.
int OpSetAngle(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byMode = a.U8();
    const SHORT v = a.S16();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    if (!p)
        return BsNext(a);
    float fDeg = p->pDisp->Chr.m_fDir;
    if (byMode == 0) {
        // BsHeading leaves fDeg alone when both stand on the same x and z, so the object then
        // keeps its present facing. The same holds when there is no target.
        if (SBtObjWork* t = BsFirstTarget(pActing))
            BsHeading(DispVec(p), DispVec(t), &fDeg);
    } else if (byMode == 1) {
        fDeg += v;
    }
    bt.SetFacing(p, WrapDegrees(fDeg));
    return BsNext(a);
}

// A narrower lookup than BsResolve: 255 is the acting object, 254 the cursor target, and any other
// value is taken directly as an object number. The result can be nullptr.
SBtObjWork* PlainSelect(SBtObjWork* pActing, BYTE bySel)
{
    if (bySel == 255)
        return pActing;
    if (bySel == 254)
        return BsCursorTarget(pActing);
    return BtObj(bySel);
}

int OpFaceDir(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byMode = a.U8();
    const float v = a.Milli();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = PlainSelect(pActing, bySel);
    if (!p)
        return BsNext(a);
    // A reference into the display record, so the direction outlives this command. OpMoveDir later
    // moves the object along it.
    D3DXVECTOR3& dir = p->pDisp->vDirection;
    const D3DXVECTOR3 from = DispVec(p);
    // Mode 2 looks toward the acting object, modes 0 and 3 toward the cursor target. Mode 1 needs
    // no second object, which is why it is tested before pToward below; an unknown mode or a
    // missing target ends the command.
    SBtObjWork* pToward = byMode == 2 ? pActing : (byMode == 0 || byMode == 3) ? BsCursorTarget(pActing) : nullptr;
    if (byMode == 1) {
        // Only the slope changes. A direction of (1, 0, 0) given v = 1 becomes about (0.71, 0.71,
        // 0) after normalizing.
        dir.y = v;
    } else if (pToward) {
        dir = DispVec(pToward) - from;
        if (byMode == 3)
            dir.y = 0.0f;
    } else {
        return BsNext(a);
    }
    VecNormalize(&dir, dir.x, dir.y, dir.z);
    // A direction straight up or down has no horizontal heading, so the facing is kept.
    if (dir.x != 0.0f || dir.z != 0.0f)
        bt.SetFacing(p, GetAngleDeg(dir.z, dir.x));
    return BsNext(a);
}

// Shared by the two absolute placements. With bCentre the object's centre, not its origin, lands
// on the point: for a point at height 50 and a centre offset of 30 the origin goes to height 20.
int SetPosCommon(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot, bool bCentre)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byCode = a.U8();
    const D3DXVECTOR3 off = BsReadVec(a);
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
        D3DXVECTOR3 v = Point(bt, pActing, p, byCode, off);
        if (bCentre)
            v -= p->pDisp->vCentreOffset;
        SetDispVec(p, v);
    }
    return BsNext(a);
}

int OpSetPos(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot) { return SetPosCommon(bt, pActing, slot, false); }
int OpSetPosBase(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot) { return SetPosCommon(bt, pActing, slot, true); }

// Works out a new position by mode and writes it in one place at the end. A mode that lacks an
// object it needs, or an unknown mode, returns early and leaves the object where it was.
void PlaceByMode(CBattle& bt, SBtObjWork* pActing, SBtObjWork* p, BYTE byMode, BYTE bySel2, float v)
{
    D3DXVECTOR3 pos = DispVec(p);
    switch (byMode) {
    case 0: {
        // The mover tested for reach is the acting object, and pos is handed over for
        // CanReachObject to fill in. p itself is then placed there.
        SBtObjWork* t = BsCursorTarget(pActing);
        if (!pActing || !t || !bt.CanReachObject(pActing, t, &pos))
            return;
        break;
    }
    case 1:
        // Back to the home position. The second selector serves as a switch here: 0 also restores
        // the home facing.
        pos = p->pDisp->vHome;
        if (bySel2 == 0)
            bt.SetFacing(p, p->pDisp->fHomeDir);
        break;
    case 2:
        pos.y = 0.0f;
        break;
    case 3: {
        // A point v along the line from the chosen object to the cursor target, raised by 8. From
        // (0, 0, 0) toward (100, 0, 0) with v = 30 it is (30, 8, 0).
        SBtObjWork* pFrom = BsResolve(bt, pActing, bySel2);
        SBtObjWork* t = BsCursorTarget(pActing);
        if (!pFrom || !t)
            return;
        const D3DXVECTOR3 s = DispVec(pFrom);
        D3DXVECTOR3 d = DispVec(t) - s;
        VecNormalize(&d, d.x, d.y, d.z);
        pos = s + d * v;
        pos.y += 8.0f;
        break;
    }
    case 4: {
        SBtObjWork* t = BsFirstTarget(pActing);
        if (!pActing || !t)
            return;
        // The spot is worked out from the acting object's radius and position, while the object
        // placed on it is the one the selector named.
        pos = HitPosition(bt, pActing, t);
        break;
    }
    case 5:
        // The point stored earlier by OpSavePos, OpLeapToTarget or OpLeapToSafe.
        pos = p->pDisp->vSavedPoint;
        break;
    default:
        return;
    }
    SetDispVec(p, pos);
}

int OpSetPosMode(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byMode = a.U8();
    const BYTE bySel2 = a.U8();
    const float v = a.Milli();
    if (!a.Ok())
        return BsNext(a);
    // For the target group only mode 1 is accepted, where each object has a home of its own. Any
    // other mode passes without effect.
    if (bySel == BS_SEL_TARGETS && byMode != 1)
        return BsNext(a);
    BsForEachSelected(bt, pActing, bySel, [&](SBtObjWork* p) { PlaceByMode(bt, pActing, p, byMode, bySel2, v); });
    return BsNext(a);
}

// Turns (11, 12): the goal angle, false when there is nothing to turn.
int TurnCommon(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot, CBsArgs& a, BYTE bySel, BYTE byCode,
               float fAdd, int nMs, bool bEased)
{
    int nAnswer = 0;
    // Shared by both turn commands. The first run finds the goal angle and a turning rate, later
    // runs only call StepTurn, which answers non-zero once the goal is reached.
    SBtObjWork* p = MotionObject(bt, pActing, slot, a, bySel, A, &nAnswer);
    if (!p)
        return nAnswer;
    if (slot.wFlags & A)
        return bt.StepTurn(p, bEased) ? Finish(a, slot, A) : a.Wait();
    // Without a point the operand is the absolute goal angle. With one it is added to the heading
    // toward that point: a heading of 90 and an operand of -30 give a goal of 60.
    float fGoal = fAdd;
    if (byCode != BS_SEL_NONE) {
        const D3DXVECTOR3 at = Point(bt, pActing, p, byCode, D3DXVECTOR3(0, 0, 0));
        if (!BsHeading(DispVec(p), at, &fGoal))
            return BsNext(a);
        fGoal += fAdd;
    }
    const float fDelta = AngleDelta(p->fDir, fGoal, true);
    if (fDelta == 0.0f)
        return BsNext(a);
    // Catches zero and negative times, which OpTurnToEx can read from its signed operand, before
    // the division below. The object snaps to the goal instead.
    if (nMs <= 0) {
        bt.SetFacing(p, WrapDegrees(fGoal));
        return BsNext(a);
    }
    // The rate is in degrees per second: 90 degrees in 500 ms gives 90 * 1000 / 500 = 180.
    bt.SetTurn(p, fGoal, std::fabs(fDelta) * 1000.0f / static_cast<float>(nMs));
    return Begin(a, slot, A);
}

int OpTurnTo(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byCode = a.U8();
    const int nMs = a.U16();
    // The shortcut needs a point to face. With no point and no time the command goes through
    // TurnCommon, where the zero angle passed along becomes the goal. A turn already in progress
    // also goes there, so that its bit gets cleared.
    if (a.Ok() && nMs == 0 && byCode != BS_SEL_NONE && !(slot.wFlags & A)) {
        // At once: the battle core's facing toward the point.
        if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
            const D3DXVECTOR3 at = Point(bt, pActing, p, byCode, D3DXVECTOR3(0, 0, 0));
            if (!SameXZ(at, DispVec(p)))
                bt.FacePosition(p, at.x, at.z);
        }
        return BsNext(a);
    }
    return TurnCommon(bt, pActing, slot, a, bySel, byCode, 0.0f, nMs, false);
}

// The full form of OpTurnTo, with an angle added to the goal and optional easing. The easing flag
// matters on every run, as StepTurn is given it each frame.
int OpTurnToEx(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byCode = a.U8();
    const float fAdd = a.S16();
    const int nMs = a.S16();
    const bool bEased = a.U8() != 0;
    return TurnCommon(bt, pActing, slot, a, bySel, byCode, fAdd, nMs, bEased);
}

// Jumps (13-16, 31): set up toward the goal, then stepped with the same
// gravity scale until the landing.
int JumpCommon(CBattle& bt, SBtScriptSlot& slot, CBsArgs& a, SBtObjWork* p, const D3DXVECTOR3* pGoal, float fHeight,
               float fGravity)
{
    // StepJump answers non-zero while the object is still in the air. The goal is not looked at on
    // this path, so callers may pass a placeholder or nullptr once the jump runs.
    if (slot.wFlags & A)
        return bt.StepJump(p, fGravity) ? a.Wait() : Finish(a, slot, A);
    if (!pGoal)
        return BsNext(a);
    const D3DXVECTOR3 goal = *pGoal;
    if (bt.SetJump(p, &goal, fHeight, fGravity) == 0) {
        // No flight (no gravity or no time): the object lands at once.
        SetDispVec(p, goal);
        return BsNext(a);
    }
    return Begin(a, slot, A);
}

int OpLeapTo(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byCode = a.U8();
    const D3DXVECTOR3 off = BsReadVec(a);
    // Height and gravity are signed thousandths: 1500 becomes 1.5, and the largest value is
    // 32.767.
    const float h = a.S16() * 0.001f;
    const float g = a.S16() * 0.001f;
    int nAnswer = 0;
    SBtObjWork* p = MotionObject(bt, pActing, slot, a, bySel, A, &nAnswer);
    if (!p)
        return nAnswer;
    // In flight the goal is no longer needed, so the point is looked up on the first run only.
    const D3DXVECTOR3 goal = (slot.wFlags & A) ? D3DXVECTOR3(0, 0, 0) : Point(bt, pActing, p, byCode, off);
    return JumpCommon(bt, slot, a, p, &goal, h, g);
}

int OpLeapBy(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const D3DXVECTOR3 off = BsReadVec(a);
    const float h = a.S16() * 0.001f;
    const float g = a.S16() * 0.001f;
    int nAnswer = 0;
    SBtObjWork* p = MotionObject(bt, pActing, slot, a, bySel, A, &nAnswer);
    if (!p)
        return nAnswer;
    // This sum is made again each frame from the moving position, but JumpCommon uses it only on
    // the run that starts the jump. The landing point does not drift.
    const D3DXVECTOR3 goal = DispVec(p) + off;
    return JumpCommon(bt, slot, a, p, &goal, h, g);
}

int OpLeapToTarget(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const float h = a.S16() * 0.001f;
    const float g = a.S16() * 0.001f;
    int nAnswer = 0;
    // Selector 255 yields the acting object, so past this check pActing is known to exist.
    if (!MotionObject(bt, pActing, slot, a, 255, A, &nAnswer))
        return nAnswer;
    if (slot.wFlags & A)
        return JumpCommon(bt, slot, a, pActing, nullptr, h, g);
    SBtObjWork* t = BsFirstTarget(pActing);
    // Saved before the target is checked, so a later OpLeapBack has a point to return to even if
    // no leap takes place. It is saved only on the first run; in flight it would be overwritten
    // with points along the arc.
    pActing->pDisp->vSavedPoint = DispVec(pActing);
    if (!t)
        return BsNext(a);
    const D3DXVECTOR3 goal = HitPosition(bt, pActing, t);
    if (goal == DispVec(pActing))
        return BsNext(a);
    return JumpCommon(bt, slot, a, pActing, &goal, h, g);
}

int OpLeapBack(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const float h = a.S16() * 0.001f;
    const SHORT sGravity = a.S16();
    int nAnswer = 0;
    if (!MotionObject(bt, pActing, slot, a, 255, A, &nAnswer))
        return nAnswer;
    const D3DXVECTOR3 goal = pActing->pDisp->vSavedPoint;
    // A gravity operand of zero asks for the return without a flight. The raw integer is tested,
    // before scaling. The bit test leaves a running jump to JumpCommon.
    if (sGravity == 0 && !(slot.wFlags & A)) {
        SetDispVec(pActing, goal);
        return BsNext(a);
    }
    return JumpCommon(bt, slot, a, pActing, &goal, h, sGravity * 0.001f);
}

int OpLeapToSafe(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const float h = a.S16() * 0.001f;
    const float g = a.S16() * 0.001f;
    const BYTE byFlag = a.U8();
    int nAnswer = 0;
    if (!MotionObject(bt, pActing, slot, a, 255, A, &nAnswer))
        return nAnswer;
    if (slot.wFlags & A)
        return JumpCommon(bt, slot, a, pActing, nullptr, h, g);
    // Keeps the starting point for OpLeapBack, and must come before the jump moves the object.
    pActing->pDisp->vSavedPoint = DispVec(pActing);
    bt.FindSafeCell(pActing, byFlag != 0);
    // FindSafeCell leaves its answer in vGoal, so this has to be read after the call.
    const D3DXVECTOR3 goal = pActing->vGoal;
    return JumpCommon(bt, slot, a, pActing, &goal, h, g);
}

// The whole command in bytes: opcode 1, selector 1, point code 1, offset 12, time 4, flags 1,
// together 20. It must match the reads in SetUpMoveLerp, as the stepping path finds the flags at
// byte 19 and the next command at byte 20.
constexpr int kMoveLerpLength = 20;

// One step of a running interpolated move; true in the frame it ends.
bool StepLerp(CBattle& bt, SBtObjWork* p, SBtScriptSlot& slot, BYTE byFlags)
{
    // The end is judged on the plain time, before easing, so easing changes the pace but not the
    // duration. The last frame uses exactly 1, which puts the object on the end point even when
    // the timer has run past it.
    float t = BsAdvanceTimer(slot);
    const bool bDone = t >= 1.0f;
    if (byFlags & 2)
        t = CosineInterp(0.0f, 1.0f, t);
    SetDispVec(p, BsTimedValue(slot, bDone ? 1.0f : t));
    // Flag 1 turns the object along the path. The heading comes from the two end points, not from
    // the current step, and a purely vertical path leaves the facing alone.
    if (byFlags & 1) {
        float fDeg;
        if (BsHeading(BsTimedValue(slot, 0.0f), BsTimedValue(slot, 1.0f), &fDeg))
            bt.SetFacing(p, fDeg);
    }
    return bDone;
}

// The first run of an interpolated move (kept out of the per-frame step).
[[gnu::noinline]] int SetUpMoveLerp(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byCode = a.U8();
    const D3DXVECTOR3 off = BsReadVec(a);
    const DWORD dwMs = a.U32();
    // The flags byte is not used in set-up, but reading it lets a truncated command fail here and
    // moves the reader past it.
    a.U8();
    int nAnswer = 0;
    SBtObjWork* p = MotionObject(bt, pActing, slot, a, bySel, A, &nAnswer);
    if (!p)
        return nAnswer;
    const D3DXVECTOR3 from = DispVec(p);
    const D3DXVECTOR3 to = Point(bt, pActing, p, byCode, off);
    if (from == to)
        return BsNext(a);
    // BsStartTimed sets bit A itself, so the command waits directly instead of going through
    // Begin. The object first moves on the next run.
    BsStartTimed(slot, A, from, to, dwMs);
    return a.Wait();
}

int OpMoveLerp(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    BYTE* pOp = slot.pCursor;
    // The raw reads below need all 20 bytes inside the script. When they would not fit, the
    // checked reader takes over, and its failed read ends the command and clears the bit.
    if (!(slot.wFlags & A) || pOp + kMoveLerpLength > slot.pBase + BT_SCRIPT_BYTES)
        return SetUpMoveLerp(bt, pActing, slot);
    // Stepping: the set-up read the operands; only the selector and the
    // flags matter now (this runs every frame for every moving object).
    SBtObjWork* p = BsResolve(bt, pActing, pOp[1]);
    // The answer 1 yields with the cursor still on this command. A finished move and a missing
    // object both fall through to the lines below, which clear the bit and step the cursor over
    // the command by hand, as no CBsArgs is in use.
    if (p && !StepLerp(bt, p, slot, pOp[kMoveLerpLength - 1]))
        return 1;
    slot.wFlags &= static_cast<WORD>(~A);
    slot.pCursor = pOp + kMoveLerpLength;
    return 0;
}

// Only x and z decide whether there is anything to walk; a goal straight above or below ends the
// command at once.
int StartWalk(CBattle& bt, SBtScriptSlot& slot, CBsArgs& a, SBtObjWork* p, const D3DXVECTOR3& goal)
{
    if (SameXZ(goal, DispVec(p)))
        return BsNext(a);
    bt.SetWalkTo(p, &goal);
    return Begin(a, slot, B);
}

int OpWalkToTarget(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const float fSpeed = static_cast<float>(a.U32()) * 0.001f;
    int nAnswer = 0;
    if (!WalkObject(bt, pActing, slot, a, 255, &CBattle::StepWalk, &nAnswer))
        return nAnswer;
    // The goal chosen by SetWalkToTarget is read back from vGoal. If it is where the object
    // already stands, the bit is never set and the script goes on.
    bt.SetWalkToTarget(pActing, fSpeed, true);
    if (SameXZ(pActing->vGoal, DispVec(pActing)))
        return BsNext(a);
    return Begin(a, slot, B);
}

int OpWalkToSafe(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byFlag = a.U8();
    int nAnswer = 0;
    SBtObjWork* p = WalkObject(bt, pActing, slot, a, bySel, &CBattle::StepWalk, &nAnswer);
    if (!p)
        return nAnswer;
    // The chosen cell comes back in vGoal, which is passed on as the goal of the walk.
    bt.FindSafeCell(p, byFlag != 0);
    return StartWalk(bt, slot, a, p, p->vGoal);
}

int OpWalkToCell(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    // Not used, but it must be read so that the reader ends up behind the whole command.
    a.U32();
    int nAnswer = 0;
    if (!WalkObject(bt, pActing, slot, a, 255, &CBattle::StepWalk, &nAnswer))
        return nAnswer;
    return StartWalk(bt, slot, a, pActing, D3DXVECTOR3(pActing->sTargetX, 0.0f, pActing->sTargetZ));
}

// Compares all three coordinates, so a purely vertical move counts here, unlike in StartWalk.
int StartMove(CBattle& bt, SBtScriptSlot& slot, CBsArgs& a, SBtObjWork* p, const D3DXVECTOR3& goal, float fSpeed)
{
    if (goal == DispVec(p))
        return BsNext(a);
    SetMoveTo(p, goal.x, goal.y, goal.z, fSpeed);
    return Begin(a, slot, B);
}

int OpMoveTo(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byMode = a.U8();
    const BYTE byMover = a.U8();
    const BYTE byTarget = a.U8();
    const BYTE byKind = a.U8();
    const float fDist = a.Milli();
    const float fSpeed = a.Milli();
    int nAnswer = 0;
    SBtObjWork* p = WalkObject(bt, pActing, slot, a, byMover, &CBattle::StepMove, &nAnswer);
    if (!p)
        return nAnswer;
    // Only selector 254 names a target for this command. Kind 2, outside mode 2, can do without
    // one because it aims at the whole target group.
    SBtObjWork* t = byTarget == 254 ? BsCursorTarget(pActing) : nullptr;
    D3DXVECTOR3 goal;
    // Mode 2 overrides the kind and goes to the striking position. Kind 0 brings origin to origin,
    // kind 1 centre to centre: with a target at height 0 and centre offsets of 40 for it and 30
    // for the mover, the goal height is 10.
    if (byMode == 2 || byKind == 0 || byKind == 1) {
        if (!t || !pActing)
            return BsNext(a);
        if (byMode == 2)
            goal = HitPosition(bt, pActing, t);
        else if (byKind == 0)
            goal = DispVec(t);
        else
            goal = DispVec(t) + t->pDisp->vCentreOffset - p->pDisp->vCentreOffset;
    } else if (byKind == 2 && pActing) {
        GetTargetsCentre(&goal, pActing, true);
        goal.y = 0.0f;
    } else {
        return BsNext(a);
    }
    D3DXVECTOR3 dir = goal - DispVec(p);
    VecNormalize(&dir, dir.x, dir.y, dir.z);
    // The distance is added past the goal along the line of travel: a goal 100 ahead with a
    // distance of 20 becomes 120.
    goal += dir * fDist;
    // Kept so that a later OpMoveDir can carry on in the same direction.
    p->pDisp->vDirection = dir;
    if (byMode == 0 && t)
        bt.FaceObject(p, ObjIndex(t), false);
    return StartMove(bt, slot, a, p, goal, fSpeed);
}

int OpMoveDir(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const bool bNoFace = a.U8() != 0;
    const BYTE bySel = a.U8();
    const float fDist = a.Milli();
    const float fSpeed = a.Milli();
    int nAnswer = 0;
    SBtObjWork* p = WalkObject(bt, pActing, slot, a, bySel, &CBattle::StepMove, &nAnswer);
    if (!p)
        return nAnswer;
    // Normalized in a copy, so the stored direction stays as it was. Its height part counts too,
    // so the move may climb or sink.
    D3DXVECTOR3 dir = p->pDisp->vDirection;
    VecNormalize(&dir, dir.x, dir.y, dir.z);
    if (!bNoFace && (dir.x != 0.0f || dir.z != 0.0f))
        bt.SetFacing(p, GetAngleDeg(dir.z, dir.x));
    return StartMove(bt, slot, a, p, DispVec(p) + dir * fDist, fSpeed);
}

int OpCircleMove(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byCentre = a.U8();
    const D3DXVECTOR3 off = BsReadVec(a);
    const float fDeg = a.S16();
    const float fSpeed = a.Milli();
    int nAnswer = 0;
    SBtObjWork* p = WalkObject(bt, pActing, slot, a, bySel, &CBattle::StepCircleMove, &nAnswer);
    if (!p)
        return nAnswer;
    // With no centre object the offset is itself the centre in world coordinates; otherwise it is
    // added to that object's position.
    D3DXVECTOR3 c = off;
    if (byCentre != BS_SEL_NONE) {
        SBtObjWork* pc = BsResolve(bt, pActing, byCentre);
        if (!pc)
            return BsNext(a);
        c += DispVec(pc);
    }
    if (!bt.SetCircleMove(p, c.x, c.y, c.z, fDeg, fSpeed))
        return BsNext(a);
    return Begin(a, slot, B);
}

int OpModelRotateTo(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const float x = a.S16();
    const float y = a.S16();
    const float z = a.S16();
    const DWORD dwMs = a.U32();
    const BYTE byAxes = a.U8();
    int nAnswer = 0;
    SBtObjWork* p = MotionObject(bt, pActing, slot, a, bySel, A, &nAnswer);
    if (!p)
        return nAnswer;
    float* ang = p->pDisp->Chr.m_vAngle;
    // Set-up falls straight through to the step, so the model begins to turn in the same frame.
    // The starting angles must be taken only once, because ang is overwritten on every run.
    if (!(slot.wFlags & A)) {
        const D3DXVECTOR3 from(ang[0], ang[1], ang[2]);
        // Bit 4 selects x, bit 2 y and bit 1 z. An axis left out gets its present angle as its
        // goal and so holds still: a mask of 5 turns x and z only.
        const D3DXVECTOR3 to((byAxes & 4) ? x : from.x, (byAxes & 2) ? y : from.y, (byAxes & 1) ? z : from.z);
        BsStartTimed(slot, A, from, to, dwMs);
    }
    const float t = BsAdvanceTimer(slot);
    const D3DXVECTOR3 v = BsTimedValue(slot, t);
    ang[0] = v.x;
    ang[1] = v.y;
    ang[2] = v.z;
    return t >= 1.0f ? Finish(a, slot, A) : a.Wait();
}

int OpApproachTarget(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* t = bySel == 254 ? BsCursorTarget(pActing) : nullptr;
    if (pActing && t) {
        // The distance table is rebuilt for the acting object before the cell search. The cell
        // found goes into vStep; this command does not move anyone.
        MakeObjDistanceTable(pActing, true, true, true);
        bt.FindApproachCell(pActing, t, &pActing->vStep);
    }
    return BsNext(a);
}

int OpSetDispOffset(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const D3DXVECTOR3 off = BsReadVec(a);
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
        // The offset is replaced, not added to, and the object's position is left alone.
        float* o = p->pDisp->Chr.m_vOffset;
        o[0] = off.x;
        o[1] = off.y;
        o[2] = off.z;
    }
    return BsNext(a);
}

int SetAnchor(SBtObjWork* pActing, SBtScriptSlot& slot, bool bY)
{
    CBsArgs a(slot);
    const BYTE i = a.U8();
    const BYTE v = a.U8();
    if (!a.Ok())
        return BsNext(a);
    // Only the 8 facing frames have anchors.
    if (pActing && i < 8)
        (bY ? pActing->pDisp->Chr.m_byAnchorY : pActing->pDisp->Chr.m_byAnchorX)[i] = v;
    return BsNext(a);
}

int OpSetParamA(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot) { return SetAnchor(pActing, slot, false); }
int OpSetParamB(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot) { return SetAnchor(pActing, slot, true); }

int OpSavePos(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    if (!a.Ok())
        return BsNext(a);
    // The whole group is handled by walking the display records themselves, without resolving any
    // object.
    if (bySel == BS_SEL_ALL) {
        for (SBtChrDisp& d : g_BtChrDisp)
            d.vSavedPoint = D3DXVECTOR3(d.Chr.m_vPos[0], d.Chr.m_vPos[1], d.Chr.m_vPos[2]);
    } else if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
        p->pDisp->vSavedPoint = DispVec(p);
    }
    return BsNext(a);
}

} // namespace

// Only the cursor's range is checked here, not the number of targets. Callers must expect nullptr.
SBtObjWork* BsCursorTarget(SBtObjWork* pActing)
{
    if (!pActing || pActing->byTargetCur >= BT_TARGET_MAX)
        return nullptr;
    return BtObj(pActing->wTarget[pActing->byTargetCur]);
}

SBtObjWork* BsFirstTarget(SBtObjWork* pActing)
{
    return pActing && pActing->byTargetNum > 0 ? BtObj(pActing->wTarget[0]) : nullptr;
}

// Returns false and leaves *pDeg untouched when the points share x and z. OpSetAngle relies on
// this to keep the old facing.
bool BsHeading(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float* pDeg)
{
    if (SameXZ(from, to))
        return false;
    *pDeg = GetAngleDeg(to.z - from.z, to.x - from.x);
    return true;
}

// Sets the bit as well, so a caller goes on to wait or step without calling Begin. It overwrites
// any timed motion the slot was holding.
void BsStartTimed(SBtScriptSlot& slot, WORD wBit, const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo, DWORD dwMs)
{
    slot.vFrom[0] = vFrom.x;
    slot.vFrom[1] = vFrom.y;
    slot.vFrom[2] = vFrom.z;
    slot.vTo[0] = vTo.x;
    slot.vTo[1] = vTo.y;
    slot.vTo[2] = vTo.z;
    slot.fTimer = 0.0f;
    slot.dwDuration = dwMs;
    slot.wFlags |= wBit;
}

// The turns, jumps, lerps, walks and circles are step handlers: the
// runner re-enters them directly in the frames they wait.
void InstallBsMotionCommands()
{
    // The number is the opcode a handler answers to. The operands a handler reads fix the length
    // of its command, so adding or dropping a read shifts everything a script holds after it.
    BsSetHandler(2, OpSetDispVar);
    BsSetHandler(3, OpDeg);
    BsSetHandler(4, OpSetAngle);
    BsSetHandler(5, OpFaceDir);
    BsSetHandler(8, OpSetPos);
    BsSetHandler(9, OpSetPosBase);
    BsSetHandler(10, OpSetPosMode);
    BsSetStepHandler(11, OpTurnTo);
    BsSetStepHandler(12, OpTurnToEx);
    BsSetStepHandler(13, OpLeapTo);
    BsSetStepHandler(14, OpLeapBy);
    BsSetStepHandler(15, OpLeapToTarget);
    BsSetStepHandler(16, OpLeapBack);
    BsSetStepHandler(17, OpMoveLerp);
    BsSetStepHandler(30, OpWalkToTarget);
    BsSetStepHandler(31, OpLeapToSafe);
    BsSetStepHandler(32, OpMoveTo);
    BsSetStepHandler(33, OpMoveDir);
    BsSetHandler(46, OpSetDispOffset);
    BsSetHandler(50, OpSetParamA);
    BsSetHandler(51, OpSetParamB);
    BsSetStepHandler(124, OpWalkToSafe);
    BsSetStepHandler(126, OpWalkToCell);
    BsSetStepHandler(132, OpModelRotateTo);
    BsSetHandler(137, OpSavePos);
    BsSetHandler(145, OpApproachTarget);
    BsSetStepHandler(146, OpCircleMove);
}
