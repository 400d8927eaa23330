// Aftermaths an action script asks for behind an action: whirls, a pull
// toward a cell, a spiral that makes the targets vanish, a floor break, a
// random warp, a hold, the message after a steal and the party blown away.
// The per-magic routine table steps them every frame until they are done.
#include <algorithm>
#include <cmath>

#include "battle/battle_ai.h"
#include "battle/battle_grid.h"
#include "battle/battle_map.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/math_util.h"
#include "core/sound_effect.h"
#include "field/effect_work.h"
#include "script/data_table.h"
#include "ui/message_box.h"

namespace {

// These two are bits of a target's wFlags2. The first exempts it from the whirl and the pull, the
// second from the pull alone.
constexpr WORD kStaysPut = 0x0100;
constexpr WORD kNoPull = 0x0200;
constexpr BYTE kWhirlShadow = 0x10;
constexpr WORD kShownFlag = 0x0001;
constexpr int kClockSlot = 3;
// One 1500th per unit of the clock, so AfterSpiralVanish shrinks a target from full size to
// nothing in about 1500 units.
constexpr float kShrinkRate = 0.00066666666f;

// The cast to int lets a script pass negative values: 0xFFFFFC18 is read as -1000 and gives -1.0.
float Thousandths(DWORD dw) { return static_cast<float>(static_cast<int>(dw)) / 1000.0f; }

// The objects of the actor's target list that have a script block (their
// slot 3 is the effect's clock).
template <class F> void ForTargets(SBtObjWork* pActor, F f)
{
    // The callback gets the position in the target list, not the object number. Skipped targets
    // leave gaps, which is harmless because the callers index arrays and mask bits by that
    // position.
    for (int i = 0; i < pActor->byTargetNum && i < BT_TARGET_MAX; ++i) {
        const WORD w = pActor->wTarget[i];
        if (w < BT_SCRIPT_OBJ_COUNT)
            f(i, &g_BtObjWork[w]);
    }
}

SBtScriptSlot& Clock(const SBtObjWork* p) { return g_Battle.m_ScriptBlock[ObjIndex(p)].Slot[kClockSlot]; }

// The elapsed share of the clock: 1 at the end or without a duration.
float ClockShare(const SBtScriptSlot& s)
{
    if (s.dwDuration == 0)
        return 1.0f;
    return std::min(s.fTimer / static_cast<float>(s.dwDuration), 1.0f);
}

bool IsInsideTrapezoid(float fLateral, float fForward, float r)
{
    if (fForward < 0.0f || fForward > 5.0f)
        return false;
    // The half width grows from 4r beside the object to 8r at five cells ahead. For r = 0.5 that
    // is 2 cells at the start and 4 at the far end.
    return std::fabs(fLateral) <= 4.0f * r + 4.0f * r * fForward / 5.0f;
}

// Where a pulled target goes: the free cell of a trapezoid opening toward
// the centre c that lies nearest to c; its own place when there is none.
D3DXVECTOR3 PullDestination(SBtObjWork* t, const D3DXVECTOR3& c)
{
    CBattle& b = g_Battle;
    const D3DXVECTOR3 p = DispVec(t);
    b.ClearDistTables();
    b.InitDistTable();
    D3DXVECTOR3 dir(c.x - p.x, 0.0f, c.z - p.z);
    const float len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    // A target standing exactly on the centre has no direction, so +z is used instead of dividing
    // by zero.
    dir = len > 0.0f ? dir / len : D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    for (int z = 0; z < BT_GRID; ++z) {
        for (int x = 0; x < BT_GRID; ++x) {
            const float dx = x - p.x, dz = z - p.z;
            // The offset to the cell is split along dir and across it. With dir pointing to +z,
            // fForward is simply dz and fLateral is dx.
            const float fForward = dx * dir.x + dz * dir.z;
            const float fLateral = dx * dir.z - dz * dir.x;
            if (!IsInsideTrapezoid(fLateral, fForward, t->fRadius))
                b.m_nDistWork[GridIndex(x, z)] = GRID_BLOCKED;
        }
    }
    b.MarkGridCells(t, nullptr, b.m_nDistWork, false, true);
    for (int& v : b.m_nDistWork)
        if (v == GRID_FREE)
            v = 0;
    float fBest = 999999.0f;
    D3DXVECTOR3 dest = p;
    // The scan runs from the last cell down and a cell must be strictly nearer to replace the best
    // one, so on a tie the higher grid index wins.
    for (int i = BT_GRID_CELLS - 1; i >= 0; --i) {
        const int x = i % BT_GRID, z = i / BT_GRID;
        if (IsCellBlocked(x, z, b.m_nDistWork))
            continue;
        const D3DXVECTOR3 cell(static_cast<float>(x), p.y, static_cast<float>(z));
        // A cell that passed the grid test must also be free at its exact position, with the
        // target's own height.
        if (!IsPlaceFree(t, &cell, true))
            continue;
        const float d = DistanceSq2D(cell.x, cell.z, c.x, c.z);
        if (d < fBest) {
            fBest = d;
            dest = cell;
        }
    }
    return dest;
}

} // namespace

// A step function returns what it stores in m_sAfterStep, and -1 frees the kind. The step itself
// is left at -1, and since the set-up runs at step 0, a new request has to reset it along with the
// kind.
void CBattle::RunAfterEffect(SBtObjWork* pObj)
{
    SHORT sStep;
    switch (m_sAfterKind) {
    case 1: case 2: sStep = AfterWhirl(pObj); break;
    case 3: sStep = AfterPullIn(pObj); break;
    case 4: sStep = AfterSpiralVanish(pObj); break;
    case 5: sStep = AfterBreakFloor(pObj); break;
    case 6: sStep = AfterRandomWarp(pObj); break;
    case 7: sStep = AfterHold(pObj); break;
    case 8:
        // The transformation keeps its own record; the script's request
        // fills it until the load timer lets it run.
        if (m_sAfterStep == 0)
            m_Transform = {0, m_dwAfterArg[0], static_cast<int>(m_dwAfterArg[1]), static_cast<int>(m_dwAfterArg[2])};
        m_sAfterStep = sStep = static_cast<SHORT>(Transform(pObj));
        break;
    case 9: sStep = ShowStealResult(pObj); break;
    case 10: sStep = AfterBlowAway(pObj); break;
    // An unknown kind is dropped at once, so it cannot keep the aftermath waiting.
    default: m_sAfterKind = 0; return;
    }
    if (sStep == -1)
        m_sAfterKind = 0;
}

SHORT CBattle::AfterWhirl(SBtObjWork* pObj)
{
    const D3DXVECTOR3 c(pObj->sTargetX, 0.0f, pObj->sTargetZ);
    const bool bIn = m_sAfterKind == 1;
    if (m_sAfterStep == 0) {
        ForTargets(pObj, [&](int, SBtObjWork* t) {
            if (t->wFlags2 & kStaysPut)
                return;
            const D3DXVECTOR3 p = DispVec(t);
            // Positions are kept relative to the centre so that RotateXZ can turn them about the
            // origin; the centre is added back when the target is placed. The height stays
            // absolute.
            t->vPos = D3DXVECTOR3(p.x - c.x, p.y, p.z - c.z);
            if (bIn) {
                t->vGoal = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
                t->pDisp->byShadowMode |= kWhirlShadow;
            } else {
                // Outward, the goal lies 2 units along z from the start, whatever side of the
                // centre the target is on.
                t->vGoal = t->vPos + D3DXVECTOR3(0.0f, 0.0f, 2.0f);
            }
            const D3DXVECTOR3 d = t->vGoal - t->vPos;
            const DWORD dwLen = static_cast<DWORD>(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
            // The first argument is a speed in thousandths of a cell, turned into clock units per
            // cell. The distance was cut to whole cells, so at 2000 a path of 3.7 cells takes 3 *
            // 500 = 1500 units. A path under one cell, or a speed of 0, gives duration 0, which
            // ClockShare treats as already finished.
            const DWORD dwPerCell = m_dwAfterArg[0] ? 1000000u / m_dwAfterArg[0] : 0;
            SBtScriptSlot& s = Clock(t);
            s.fTimer = 0.0f;
            s.dwDuration = m_dwAfterArg[0] ? dwLen * dwPerCell : 0;
        });
        return m_sAfterStep = 1;
    }
    bool bAllDone = true;
    ForTargets(pObj, [&](int, SBtObjWork* t) {
        if (t->wFlags2 & kStaysPut)
            return;
        SBtScriptSlot& s = Clock(t);
        // The timer is not stopped at the duration. Once f has reached 1 the target keeps spinning
        // and changing height until it passes the end height.
        s.fTimer += g_fBtFrameTime;
        const float f = ClockShare(s);
        D3DXVECTOR3 off = t->vPos + (t->vGoal - t->vPos) * f;
        if (f >= 1.0f) {
            off = t->vGoal;
            t->pDisp->byShadowMode &= static_cast<BYTE>(~kWhirlShadow);
        }
        RotateXZ(&off, bIn ? f * s.fTimer : -(f * s.fTimer));
        // The second argument is the climb in thousandths per clock unit. With 5, a finished
        // inward target at 1000 units is 0.005 * 1000 = 5 high. Inward ends at or above the third
        // argument, outward at or below it.
        const float y = Thousandths(m_dwAfterArg[1]) * s.fTimer * f + off.y;
        const float fEnd = Thousandths(m_dwAfterArg[2]);
        // One target short of its end height keeps the whole whirl running, and the others go on
        // moving meanwhile.
        if (!(bIn ? y < fEnd : y > fEnd))
            bAllDone = false;
        SetDispVec(t, D3DXVECTOR3(off.x + c.x, y, off.z + c.z));
    });
    return m_sAfterStep = bAllDone ? -1 : 1;
}

SHORT CBattle::AfterPullIn(SBtObjWork* pObj)
{
    const D3DXVECTOR3 c(pObj->sTargetX, 0.0f, pObj->sTargetZ);
    const float fTurn = Thousandths(m_dwAfterArg[1]);
    if (m_sAfterStep == 0) {
        D3DXVECTOR3 dest[BT_TARGET_MAX];
        ForTargets(pObj, [&](int i, SBtObjWork* t) {
            // The set-up takes three passes: note the starting places, choose destinations one
            // target after another, then put everyone back and start the moves. dest[i] begins as
            // the target's own place, which is what an exempt target keeps.
            t->vGoal = DispVec(t);
            t->wFlags2 |= BTF2_AT_GOAL;
            dest[i] = t->vGoal;
        });
        ForTargets(pObj, [&](int i, SBtObjWork* t) {
            // The base MOV decides here, so a target whose MOV is 0 by nature is not pulled.
            if ((t->wFlags2 & (kStaysPut | kNoPull)) || t->BaseStatus.m_sStat[STAT_MOV] == 0)
                return;
            dest[i] = PullDestination(t, c);
            // Later targets see the cell taken.
            SetDispVec(t, dest[i]);
        });
        m_wAfterMoving = 0;
        ForTargets(pObj, [&](int i, SBtObjWork* t) {
            // The target was placed on its destination while the cells were chosen, so it must go
            // back before the move is started.
            SetDispVec(t, t->vGoal);
            t->wFlags2 &= static_cast<WORD>(~BTF2_AT_GOAL);
            SetMoveTo(t, dest[i].x, dest[i].y, dest[i].z, Thousandths(m_dwAfterArg[0]));
            // The bits stand for positions in the target list. The pull ends when the last one is
            // cleared.
            m_wAfterMoving |= static_cast<WORD>(1u << i);
        });
        return m_sAfterStep = 1;
    }
    ForTargets(pObj, [&](int i, SBtObjWork* t) {
        if (!(m_wAfterMoving & (1u << i)))
            return;
        // The duration is read before StepMove, so the share below uses the value the move had as
        // the frame began.
        const DWORD dwTotal = t->dwActTimer;
        if (StepMove(t))
            m_wAfterMoving &= static_cast<WORD>(~(1u << i));
        // The swing about the centre grows from 0 to fTurn with the elapsed share of the move.
        // With the second argument at 0 the step adds no turn.
        if (fTurn != 0.0f && dwTotal != 0) {
            const float f = std::min(t->fActElapsed / static_cast<float>(dwTotal), 1.0f);
            D3DXVECTOR3 off = DispVec(t) - c;
            RotateXZ(&off, Lerp(0.0f, fTurn, f));
            SetDispVec(t, off + c);
        }
    });
    return m_sAfterStep = m_wAfterMoving ? 1 : -1;
}

SHORT CBattle::AfterSpiralVanish(SBtObjWork* pObj)
{
    const D3DXVECTOR3 c(pObj->sTargetX, 0.0f, pObj->sTargetZ);
    if (m_sAfterStep == 0) {
        ForTargets(pObj, [&](int i, SBtObjWork* t) {
            // The effects are dragged along with the target every frame, so their places are saved
            // now and put back when all targets are gone. Empty slots get a zero that is not used.
            for (int k = 0; k < BT_OBJ_EFFECTS; ++k)
                m_vAfterFxSave[i][k] = t->hEffect[k] ? t->hEffect[k]->m_vPos : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            t->vPos = DispVec(t) - c;
            const D3DXVECTOR3 lo(0.0f, 0.0f, 0.0f), hi(45.0f, 45.0f, 45.0f);
            // vGoal holds no place here. It gives three random final angles between 0 and 45,
            // which are scaled by the elapsed share below.
            RandomPointInBox(&t->vGoal, &lo, &hi);
            SBtScriptSlot& s = Clock(t);
            s.fTimer = 0.0f;
            // With a first argument of 500 a target reaches the centre after 2000 units and is
            // gone at about 3500, because the shrinking starts when this duration is over.
            s.dwDuration = m_dwAfterArg[0] + 1500;
        });
        return m_sAfterStep = 1;
    }
    bool bAllDone = true;
    const float fTurn = Thousandths(m_dwAfterArg[1]);
    ForTargets(pObj, [&](int, SBtObjWork* t) {
        SBtScriptSlot& s = Clock(t);
        s.fTimer += g_fBtFrameTime;
        const float f = ClockShare(s);
        D3DXVECTOR3 off(0.0f, 0.0f, 0.0f);
        float* scale = t->pDisp->Chr.m_vScale;
        if (f < 1.0f) {
            // The distance to the centre falls evenly while RotateXZ turns the offset further, and
            // together they draw the spiral.
            off = t->vPos - t->vPos * f;
            bAllDone = false;
        } else {
            const float g = (s.fTimer - static_cast<float>(s.dwDuration)) * kShrinkRate;
            if (g < 1.0f) {
                scale[0] = scale[1] = scale[2] = 1.0f - g;
                bAllDone = false;
            } else {
                // A target that has shrunk away is hidden again each frame until the slowest one
                // is done too.
                HideObject(ObjIndex(t));
            }
        }
        RotateXZ(&off, Lerp(0.0f, fTurn, f));
        float* rot = t->pDisp->Chr.m_vAngle;
        rot[0] = t->vGoal.x * f;
        rot[1] = t->vGoal.y * f;
        rot[2] = t->vGoal.z * f;
        const D3DXVECTOR3 at = off + c;
        SetDispVec(t, at);
        SetObjectEffectPos(t, 255, &at);
    });
    if (!bAllDone)
        return m_sAfterStep = 1;
    // The saved places are written back just for slots that hold an effect at this moment.
    ForTargets(pObj, [&](int i, SBtObjWork* t) {
        for (int k = 0; k < BT_OBJ_EFFECTS; ++k)
            if (t->hEffect[k])
                BtSetEffectPos(t->hEffect[k], &m_vAfterFxSave[i][k]);
    });
    return m_sAfterStep = -1;
}

SHORT CBattle::AfterBreakFloor(SBtObjWork* pObj)
{
    // The first call merely advances the step, so the floor breaks one call later.
    if (m_sAfterStep == 0)
        return m_sAfterStep = 1;
    BattleBreakMap_Break(pObj);
    return m_sAfterStep = -1;
}

SHORT CBattle::AfterRandomWarp(SBtObjWork* pObj)
{
    SEffectData* pData = BtGetSystemEffect(0);
    if (m_sAfterStep == 0) {
        DebugTrace("ランダムランダムランダム\n");
        ForTargets(pObj, [&](int, SBtObjWork* t) {
            CBattleEffect* h = nullptr;
            // The effect is put once at the old place and once at the new, so the position must be
            // read again after the move.
            D3DXVECTOR3 at = DispVec(t);
            BtPutEffect(&h, pData, t, &at, nullptr, nullptr);
            MoveToRandomFreeCell(t, 0);
            at = DispVec(t);
            h = nullptr;
            BtPutEffect(&h, pData, t, &at, nullptr, nullptr);
        });
        return m_sAfterStep = 1;
    }
    // The step holds while the shared effect data is in use. Without data there is nothing to wait
    // for and the warp ends on the second call.
    if (pData && IsEffectDataActive(pData))
        return m_sAfterStep;
    return m_sAfterStep = -1;
}

// The step is handed back unchanged, so the hold lasts until other code sets m_sAfterStep to -1 or
// replaces the kind.
SHORT CBattle::AfterHold(SBtObjWork*) { return m_sAfterStep; }

SHORT CBattle::ShowStealResult(SBtObjWork* pObj)
{
    if (m_sAfterStep == 0) {
        // Two values of m_wStolenItem are not items: 9999 stands for a failed theft and 0 for a
        // target that had nothing. They must be tested before the item name is looked up. The
        // second case shows its line without a sound.
        if (m_wStolenItem == 9999) {
            MessageBoxf("アイテムを奪うのに失敗した・・・");
            SoundEffectPlay(262, true, false, 0, false);
        } else if (m_wStolenItem == 0) {
            const SBtObjWork* t = BtObj(pObj->wTarget[0]);
            MessageBoxf("%sは何も持っていなかった", t ? t->szName : "");
        } else {
            // An item the loaded tables do not name still gets its line.
            const char* pszName = GetItemName(m_wStolenItem);
            MessageBoxf("#%dM#2C%s#0Cを手に入れた！", m_wStolenItem, pszName ? pszName : "");
            SoundEffectPlay(265, true, false, 0, false);
        }
        return m_sAfterStep = 1;
    }
    // The message stays up until a button is pressed, and the step is kept until then.
    if (!IsAnyButtonPressed())
        return m_sAfterStep;
    CloseMessageBox();
    return m_sAfterStep = -1;
}

SHORT CBattle::AfterBlowAway(SBtObjWork*)
{
    if (m_sAfterStep == 0) {
        // The party is thrown away from the object in the first enemy slot, whichever object
        // acted.
        const D3DXVECTOR3 from = DispVec(&g_BtObjWork[BT_ENEMY_FIRST]);
        m_wAfterMoving = 0;
        for (int n = 0; n < BT_ENEMY_FIRST; ++n) {
            SBtObjWork* o = &g_BtObjWork[n];
            // A member that is not drawn gets no bit, so the loop below does not wait for it.
            if (o->pDisp->Chr.m_wKind & BTD_NOT_DRAWN)
                continue;
            o->pDisp->Chr.m_wKind &= static_cast<WORD>(~kShownFlag);
            const D3DXVECTOR3 p = DispVec(o);
            D3DXVECTOR3 d = p - from;
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A member standing exactly on the origin of the blast gets no direction, and its goal
            // is its own place.
            d = len > 0.0f ? d / len : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            // Both arguments are in thousandths: 8000 as the first throws a member 8 units from
            // where it stands.
            const D3DXVECTOR3 goal = p + d * Thousandths(m_dwAfterArg[0]);
            SetMoveTo(o, goal.x, goal.y, goal.z, Thousandths(m_dwAfterArg[1]));
            FaceObject(o, BT_ENEMY_FIRST, false);
            StopScript(n, 255);
            StartObjScript(n, 3);
            // Unlike in the pull, the bits stand for object numbers. The 16 bits are enough as
            // long as the party slots stay below 16.
            m_wAfterMoving |= static_cast<WORD>(1u << n);
        }
        return m_sAfterStep = 1;
    }
    for (int n = 0; n < BT_ENEMY_FIRST; ++n) {
        if (!(m_wAfterMoving & (1u << n)))
            continue;
        SBtObjWork* o = &g_BtObjWork[n];
        if (StepMove(o)) {
            // Each member is hidden as soon as its own flight ends, without waiting for the
            // others.
            o->pDisp->Chr.m_wKind |= BTD_HIDDEN;
            m_wAfterMoving &= static_cast<WORD>(~(1u << n));
        }
    }
    return m_sAfterStep = m_wAfterMoving ? 1 : -1;
}
