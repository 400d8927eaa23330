// Timed motions of battle objects: the action timer, straight moves, jumps,
// turns, walks along a searched route, circular moves and knock-back
// slides. Each is set up once and then stepped every frame by the battle
// frame delta until its step reports the end.
#include <algorithm>
#include <cmath>

#include "battle/battle_grid.h"
#include "core/debug_log.h"
#include "core/math_util.h"

namespace {

// Moves battle objects by interpolation: a Set method records start, end and a duration in
// milliseconds, and the matching Step method adds the frame time and writes the resulting place or
// facing to the display record. Straight moves, jumps, walks, circles and slides share vPos,
// dwActTimer and fActElapsed, so an object can run one of them at a time. A turn has its own clock
// but shares fTurnStart and fTurnEnd with walks. Walks chain segments along the route that the
// path search left in the object. StepJump returns 0 on landing, while the other steps return 1 at
// their end.
constexpr float kGravity = 9.81f;
constexpr DWORD kNoTimer = 0xFFFFFFFF;
constexpr int kDustStart = 18;
constexpr int kDustStep = 17;
constexpr WORD BTD_KEEP_FACING = 0x0002;

// A duration in whole milliseconds; speeds and heights come from scripts,
// so a duration that does not fit (or is not a number) is held in range.
DWORD ToMs(float fMs)
{
    // The negated test also catches a value that is not a number, for which > is false.
    if (!(fMs > 0.0f))
        return 0;
    // The cap fits a DWORD and stays below kNoTimer, so a very long motion is not mistaken for one
    // without a timer.
    return fMs >= 4.0e9f ? 4000000000u : static_cast<DWORD>(fMs);
}

// Milliseconds to cover the distance at the speed; 0 when it cannot move.
DWORD TravelMs(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float fSpeed)
{
    if (!(fSpeed > 0.0f))
        return 0;
    // Speed is in units per second: 5 units at speed 2 take 2500 ms.
    return ToMs(VecDistance(a.x, a.y, a.z, b.x, b.y, b.z) / fSpeed * 1000.0f);
}

// The motion's share done after this frame: 1 when the duration is 0 or
// the time is up.
float Advance(SBtObjWork* p, float fDelta)
{
    p->fActElapsed += fDelta;
    // kNoTimer counts as finished here, so a step that must not jump to its goal has to test for
    // it first, as StepKnockback does.
    if (p->dwActTimer == 0 || p->dwActTimer == kNoTimer)
        return 1.0f;
    return std::min(p->fActElapsed / static_cast<float>(p->dwActTimer), 1.0f);
}

void PutDust(SBtObjWork* p, int nIndex)
{
    const D3DXVECTOR3 v = DispVec(p);
    g_Battle.PutEffectOnObject(nullptr, p, &v, nIndex);
}

// Needs vPos, vStep and nRouteLen already set for the new segment, since both the duration and the
// heading are worked out from them.
void StartSegment(CBattle& b, SBtObjWork* p)
{
    p->dwActTimer = TravelMs(p->vPos, p->vStep, p->fMoveSpeed);
    p->fActElapsed = 0.0f;
    p->fTurnStart = p->pDisp->Chr.m_fDir;
    p->fTurnEnd = b.GetWalkHeading(p);
}

} // namespace

void SetActionTimer(SBtObjWork* pObj, DWORD dwMs) { pObj->dwActTimer = dwMs; }

// Counts dwActTimer itself down, whereas Advance leaves it as the full duration and adds to
// fActElapsed.
bool IsActionTimeUp(SBtObjWork* pObj)
{
    // A negative delta is held at 0 because casting it to an unsigned type is undefined. Fractions
    // of a millisecond are dropped.
    const DWORD d = static_cast<DWORD>(std::max(g_fBtFrameTime, 0.0f));
    // Comparing before subtracting keeps the unsigned timer from wrapping below 0.
    if (d >= pObj->dwActTimer)
        return true;
    pObj->dwActTimer -= d;
    return false;
}

// ---- straight move ----

DWORD SetMoveTo(SBtObjWork* pObj, float x, float y, float z, float fSpeed)
{
    pObj->vPos = DispVec(pObj);
    pObj->vGoal = D3DXVECTOR3(x, y, z);
    // With no distance or no positive speed this is 0, and the first StepMove puts the object on
    // its goal.
    pObj->dwActTimer = TravelMs(pObj->vPos, pObj->vGoal, fSpeed);
    pObj->fActElapsed = 0.0f;
    return pObj->dwActTimer;
}

int CBattle::StepMove(SBtObjWork* pObj)
{
    // Only whole milliseconds count here: a frame of 16.7 ms adds 16.
    const float t = Advance(pObj, static_cast<float>(static_cast<int>(g_fBtFrameTime)));
    if (t >= 1.0f) {
        SetDispVec(pObj, pObj->vGoal);
        pObj->fActElapsed = 0.0f;
        pObj->dwActTimer = 0;
        return 1;
    }
    SetDispVec(pObj, pObj->vPos + (pObj->vGoal - pObj->vPos) * t);
    return 0;
}

// ---- jump ----

DWORD CBattle::SetJump(SBtObjWork* pObj, const D3DXVECTOR3* pGoal, float fHeight, float fGravity)
{
    pObj->vPos = DispVec(pObj);
    // Without a goal the object jumps on the spot.
    pObj->vGoal = pGoal ? *pGoal : pObj->vPos;
    pObj->fActElapsed = 0.0f;
    const float g = fGravity * kGravity;
    const float h = std::max(fHeight, 0.0f);
    // Without a downward pull there is no arc; the zero timer makes the next StepJump place the
    // object on its goal.
    if (!(g > 0.0f)) {
        pObj->fJumpSpeed = 0.0f;
        pObj->dwActTimer = 0;
        return 0;
    }
    // Launch speed that just reaches h, with u the seconds up to the apex. For fGravity 1, height
    // 1 and a level goal, v is about 4.43, u about 0.4515 and the whole flight 903 ms.
    const float v = std::sqrt(2.0f * g * h);
    const float u = v / g;
    // A higher goal is met on the way down, after falling h - dy from the apex. Otherwise rise and
    // return take 2u, and the last term adds the time to drop the remaining |dy|.
    const float dy = pObj->vGoal.y - pObj->vPos.y;
    float fTime;
    if (dy > 0.0f)
        // A goal above the apex is reached by no fall at all: the flight
        // ends at the apex and the landing puts the object on its goal.
        fTime = u + std::sqrt(std::max(2.0f * g * (h - dy), 0.0f)) / g;
    else
        fTime = u + u + (std::sqrt(v * v + 2.0f * g * std::fabs(dy)) - v) / g;
    pObj->fJumpSpeed = v;
    pObj->dwActTimer = ToMs(fTime * 1000.0f);
    return pObj->dwActTimer;
}

DWORD CBattle::SetJumpBy(SBtObjWork* pObj, const D3DXVECTOR3* pOffset, float fHeight, float fGravity)
{
    const D3DXVECTOR3 goal = DispVec(pObj) + *pOffset;
    return SetJump(pObj, &goal, fHeight, fGravity);
}

// fGravity must be the value given to SetJump; the object keeps only the launch speed and duration
// derived from it.
int CBattle::StepJump(SBtObjWork* pObj, float fGravity)
{
    const float t = Advance(pObj, g_fBtFrameTime);
    if (t >= 1.0f) {
        SetDispVec(pObj, pObj->vGoal);
        return 0;
    }
    D3DXVECTOR3 p = pObj->vPos + (pObj->vGoal - pObj->vPos) * t;
    const float s = pObj->fActElapsed / 1000.0f;
    // Height follows the throw instead of the straight line; x and z stay linear.
    p.y = pObj->vPos.y + pObj->fJumpSpeed * s - 0.5f * fGravity * kGravity * s * s;
    SetDispVec(pObj, p);
    return 1;
}

// ---- turn ----

void CBattle::SetTurn(SBtObjWork* pObj, float fAngle, float fSpeed)
{
    float a = WrapDegrees(pObj->fDir);
    float b = WrapDegrees(fAngle);
    // Takes the shorter way round: from 350 to 10, b becomes 370 and the turn covers 20 degrees,
    // not 340.
    if (std::fabs(b - a) > 180.0f)
        (a < b ? a : b) += 360.0f;
    pObj->fTurnStart = a;
    pObj->fTurnEnd = b;
    pObj->fTurnElapsed = 0.0f;
    // The sign of the speed is ignored. With nothing to turn or no speed, the facing is set at
    // once and the first StepTurn ends.
    if (a != b && fSpeed != 0.0f) {
        pObj->fTurnDuration = std::fabs(b - a) / std::fabs(fSpeed) * 1000.0f;
    } else {
        pObj->fTurnDuration = 0.0f;
        SetFacing(pObj, b);
    }
}

int CBattle::StepTurn(SBtObjWork* pObj, bool bEased)
{
    pObj->fTurnElapsed += g_fBtFrameTime;
    const float t = pObj->fTurnDuration > 0.0f ? pObj->fTurnElapsed / pObj->fTurnDuration : 1.0f;
    if (t >= 1.0f) {
        SetFacing(pObj, pObj->fTurnEnd);
        return 1;
    }
    SetFacing(pObj, bEased ? CosineInterp(pObj->fTurnStart, pObj->fTurnEnd, t)
                           : Lerp(pObj->fTurnStart, pObj->fTurnEnd, t));
    return 0;
}

// ---- walk ----

float CBattle::GetWalkHeading(SBtObjWork* pObj)
{
    const float fFacing = pObj->pDisp->Chr.m_fDir;
    const D3DXVECTOR3 disp = DispVec(pObj);
    const SBtObjWork* pToward = pObj->wWalkToward != BT_NONE ? BtObj(pObj->wWalkToward) : nullptr;
    D3DXVECTOR3 from, to;
    if (pObj->nRouteLen > 0 && pObj->nRouteLen <= BT_ROUTE_MAX) {
        // The route is stored goal first, so this entry is the cell after vStep: the turn along
        // this segment ends facing the next one.
        from = pObj->vStep;
        to = D3DXVECTOR3(pObj->Route[pObj->nRouteLen - 1][0], 0.0f, pObj->Route[pObj->nRouteLen - 1][1]);
    } else if (!pToward) {
        from = disp;
        to = pObj->vStep;
    } else {
        // On the last segment the heading is taken from where the walk stops, not from the present
        // place.
        from = pObj->vStep;
        to = DispVec(pToward);
    }
    const float dx = to.x - from.x, dz = to.z - from.z;
    if (dx == 0.0f && dz == 0.0f)
        return fFacing;
    const float fHeading = GetAngleDeg(dz, dx);
    bool bClockwise = false;
    if (pToward) {
        const float* q = DispPos(pToward);
        const float fSide = AngleDelta(fFacing, GetAngleDeg(q[2] - disp.z, q[0] - disp.x), true);
        bClockwise = fSide > 0.0f;
    }
    // Left unwrapped, so that interpolating from the present facing runs through the chosen side.
    return fFacing + AngleDelta(fFacing, fHeading, bClockwise);
}

void CBattle::SetWalkTo(SBtObjWork* pObj, const D3DXVECTOR3* pGoal)
{
    // Sets the height of the steps too, as GetNextRouteCell replaces only x and z.
    pObj->vStep = *pGoal;
    MakeObjDistanceTable(pObj, true, true, true);
    // More than a test: the search writes the route the walk follows. If it records no cell,
    // GetNextRouteCell leaves vStep at the present place and the first StepWalk ends the walk.
    if (!CanReachCell(pObj, CellOf(pGoal->x), CellOf(pGoal->z))) {
        DebugTrace("キャラ[%d] は[%d][%d]へ到達不可能", ObjIndex(pObj), CellOf(pGoal->x), CellOf(pGoal->z));
        DebugTrace("%dは(%d,%d)に到達不可能", ObjIndex(pObj), CellOf(pGoal->x), CellOf(pGoal->z));
    }
    pObj->vGoal = *pGoal;
    pObj->vPos = DispVec(pObj);
    // The route includes the mover's own cell, so the first segment only brings it onto that
    // cell's whole coordinates.
    GetNextRouteCell(pObj);
    pObj->fMoveSpeed = GetMoveSpeed(pObj);
    StartSegment(*this, pObj);
    if (pObj->dwActTimer != 0)
        PutDust(pObj, kDustStart);
}

void CBattle::SetWalkToTarget(SBtObjWork* pObj, float fSpeed, bool bDust)
{
    SBtObjWork* t = BtObj(pObj->wTarget[0]);
    D3DXVECTOR3 goal = t ? DispVec(t) : DispVec(pObj);
    pObj->vStep = goal;
    MakeObjDistanceTable(pObj, true, true, true);
    // Success also leaves the route to the chosen cell in the object.
    if (t && !FindApproachCell(pObj, t, &pObj->vStep)) {
        DebugTrace("%dは%dに到達不可能", ObjIndex(pObj), pObj->wTarget[0]);
        pObj->vStep = goal;
    }
    goal = pObj->vStep;
    pObj->vGoal = goal;
    pObj->vPos = DispVec(pObj);
    GetNextRouteCell(pObj);
    // A negative speed asks for the object's own; 0 is kept and moves it one cell per step.
    pObj->fMoveSpeed = fSpeed >= 0.0f ? fSpeed : GetMoveSpeed(pObj);
    StartSegment(*this, pObj);
    if (bDust && pObj->dwActTimer != 0)
        PutDust(pObj, kDustStart);
}

int CBattle::StepWalk(SBtObjWork* pObj)
{
    float t = Advance(pObj, g_fBtFrameTime);
    if (t >= 1.0f) {
        // Must precede GetNextRouteCell, which copies the displayed place into vStep when the
        // route is used up.
        SetDispVec(pObj, pObj->vStep);
        pObj->vPos = pObj->vStep;
        if (!GetNextRouteCell(pObj)) {
            if (pObj->wWalkToward != BT_NONE)
                FaceObject(pObj, pObj->wWalkToward, false);
            return 1;
        }
        // Time left over from the finished segment is dropped.
        StartSegment(*this, pObj);
        t = 0.0f;
    }
    const D3DXVECTOR3 p = pObj->vPos + (pObj->vStep - pObj->vPos) * t;
    SetDispVec(pObj, p);
    if (pObj->wFlags2 & BTF2_OWN_MOVE) {
        SetFacing(pObj, CosineInterp(pObj->fTurnStart, pObj->fTurnEnd, t));
    } else if (pObj->vStep.x != p.x || pObj->vStep.z != p.z) {
        SetFacing(pObj, GetAngleDeg(pObj->vStep.z - p.z, pObj->vStep.x - p.x));
    }
    const WORD wFrame = pObj->pDisp->Chr.m_wFrame;
    if (wFrame == 0 || wFrame == 3) {
        // The flag allows one puff per footfall, however many steps the animation frame lasts.
        if (!pObj->bFootDust) {
            PutDust(pObj, kDustStep);
            pObj->bFootDust = 1;
        }
    } else {
        pObj->bFootDust = 0;
    }
    return 0;
}

// ---- circular move ----

int CBattle::SetCircleMove(SBtObjWork* pObj, float cx, float cy, float cz, float fAngle, float fSpeed)
{
    if (fAngle == 0.0f || fSpeed == 0.0f)
        return 0;
    pObj->vPos = DispVec(pObj);
    pObj->vGoal = D3DXVECTOR3(cx, cy, cz);
    pObj->fCircleAngle = fAngle;
    float r = Distance2D(cx, cz, pObj->vPos.x, pObj->vPos.z);
    // An object on the centre stays there, but its time is counted as for radius 1.
    if (r == 0.0f)
        r = 1.0f;
    // fSpeed / r is radians per second, turned into degrees. Radius 2, speed 2 and 90 degrees give
    // about 1570 ms. The direction comes from the sign of fAngle alone.
    pObj->dwActTimer = ToMs(std::fabs(fAngle / (fSpeed / r * 57.295776f)) * 1000.0f);
    pObj->fActElapsed = 0.0f;
    return 1;
}

int CBattle::StepCircleMove(SBtObjWork* pObj)
{
    const float t = Advance(pObj, g_fBtFrameTime);
    // Rotates the starting offset afresh each step, so rounding does not build up.
    const float a = Lerp(0.0f, pObj->fCircleAngle, t) * 0.017453292f;
    const D3DXVECTOR3& s = pObj->vPos;
    const D3DXVECTOR3& c = pObj->vGoal;
    float* d = pObj->pDisp->Chr.m_vPos;
    d[0] = c.x + std::cos(a) * (s.x - c.x) + std::sin(a) * (s.z - c.z);
    d[2] = c.z + std::cos(a) * (s.z - c.z) - std::sin(a) * (s.x - c.x);
    if (t >= 1.0f)
        return 1;
    if (!(pObj->pDisp->Chr.m_wKind & BTD_KEEP_FACING)) {
        const float fOut = GetAngleDeg(d[2] - c.z, d[0] - c.x);
        // A quarter turn from the outward direction faces along the circle.
        SetFacing(pObj, fOut + (pObj->fCircleAngle > 0.0f ? 90.0f : -90.0f));
    }
    return 0;
}

// ---- knock-back ----

void CBattle::SetKnockback(SBtObjWork* pObj, float fAngle, int nCells, int nTime, int)
{
    // Cancels the slide: StepKnockback then ends without moving the object.
    if (nTime == -1) {
        pObj->dwActTimer = kNoTimer;
        return;
    }
    static constexpr int kDir[9][2] = {{0, 1},  {1, 1},   {1, 0},  {1, -1}, {0, -1},
                                       {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
    pObj->vPos = pObj->vGoal = DispVec(pObj);
    pObj->dwActTimer = static_cast<DWORD>(nTime);
    pObj->fActElapsed = 0.0f;
    pObj->bKnockRunning = 1;
    // Nearest of eight directions; the ninth entry repeats the first for angles from 337.5 up. For
    // 350, 372.5 / 45 gives 8, again +z.
    const int nIndex = std::clamp(static_cast<int>((WrapDegrees(fAngle) + 22.5f) / 45.0f), 0, 8);
    pObj->wFlags2 &= static_cast<WORD>(~BTF2_NO_BLOCK);
    const SHORT sMov = pObj->Status.m_sStat[STAT_MOV];
    // Raised only while the table is built, so that the object's own movement range does not limit
    // the slide.
    pObj->Status.m_sStat[STAT_MOV] = 100;
    MakeObjDistanceTable(pObj, true, true, true);
    pObj->Status.m_sStat[STAT_MOV] = sMov;
    // Makes other objects' cell tests use vGoal, so the landing cell is taken during the slide.
    pObj->wFlags2 |= BTF2_AT_GOAL;
    const int ox = CellOf(pObj->vPos.x), oz = CellOf(pObj->vPos.z);
    // Beyond 17 cells every cell is outside the grid: the walk back starts
    // there with the same result.
    int k = std::clamp(nCells, -BT_GRID, BT_GRID);
    // Walks back from the farthest cell to the first open one; cells passed over are not tested.
    // With 3 cells asked and the third and second blocked, k ends at 1. A negative count goes the
    // opposite way.
    while (k != 0 && IsCellBlocked(ox + k * kDir[nIndex][0], oz + k * kDir[nIndex][1], m_nDistWork))
        k += k > 0 ? -1 : 1;
    pObj->vGoal = D3DXVECTOR3(static_cast<float>(ox + k * kDir[nIndex][0]), 0.0f,
                              static_cast<float>(oz + k * kDir[nIndex][1]));
    pObj->vStep = pObj->vPos;
    if (nTime == 0) {
        SetDispVec(pObj, pObj->vGoal);
        pObj->wFlags2 &= static_cast<WORD>(~BTF2_AT_GOAL);
        pObj->dwActTimer = kNoTimer;
    }
}

int CBattle::StepKnockback(SBtObjWork* pObj)
{
    // Tested before Advance, which would report the end and move the object to vGoal.
    if (pObj->dwActTimer == kNoTimer)
        return 1;
    const float t = Advance(pObj, g_fBtFrameTime);
    if (t >= 1.0f) {
        SetDispVec(pObj, pObj->vGoal);
        pObj->wFlags2 &= static_cast<WORD>(~BTF2_AT_GOAL);
        pObj->dwActTimer = kNoTimer;
        pObj->bKnockRunning = 0;
        return 1;
    }
    SetDispVec(pObj, pObj->vPos + (pObj->vGoal - pObj->vPos) * t);
    return 0;
}
