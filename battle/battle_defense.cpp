// Defence after an action: reflect quartz sending a hit back to its
// sources, and the revive items that bring a downed object back.
#include "battle/battle_placeholders.h"
#include "battle/battle_turn.h"
#include "core/debug_log.h"
#include "field/camera.h"
#include "field/effect_manager.h"
#include "field/effect_work.h"
#include "script/chr_status.h"

namespace {

// Both paths end in action state 16, entered through StartDefenceAction and then advanced by
// PlayReflect one step per call. CheckDefenseQuartz is polled after an action: it walks the
// actor's targets through m_wLoopIndex, collects on a reflecting target the objects that hit it,
// and answers true until nobody is left in state 16. CheckReviveItem instead uses up an equipped
// item and starts the same state with the item's number as wDefenseKind, which is how PlayReflect
// tells the two apart.
constexpr WORD SLOT_TARGET = 0;
// The two revive values serve twice: as equipment numbers to search for and as the wDefenseKind of
// the action they start.
constexpr WORD kFullRevive = 320, kRevive = 325, kPhysReflect = 650, kArtsReflect = 651;
constexpr float kReflectGapMs = 600.0f;
constexpr float kSourceGapMs = 200.0f;
constexpr int kReflectHitEffect = 8;

// Steps of the reflect action (the action step counter).
enum EReflectStep : WORD { RS_START, RS_PLAY, RS_SOURCES, RS_LAST_HIT, RS_REVIVED };

bool IsEffectDone(CBattleEffect* h) { return !h || h->IsFree(); }

D3DXVECTOR3 Centre(const SBtObjWork* p)
{
    D3DXVECTOR3 c;
    GetObjectCentre(&c, p);
    return c;
}

// The defence effect at the object's centre into its effect handle 2, from
// the first system-effect slot.
void PlayDefenceEffect(CBattle& b, SBtObjWork* p, const char* pszFile)
{
    LoadEffect(&g_EffectSlot[0], pszFile, false);
    const D3DXVECTOR3 c = Centre(p);
    const D3DXVECTOR3 one(1.0f, 1.0f, 1.0f);
    b.PutEffectByIndex(&p->hEffect[2], p, &c, nullptr, &one, 0);
}

void EndDefenceEffect(SBtObjWork* p)
{
    BtEndEffect(&p->hEffect[2]);
    CEffectMngr::Release(&g_EffectSlot[0]);
}

// The status built again from the equipment left, keeping the points.
void RebuildKeepingPoints(SBtObjWork* p)
{
    // Character ids above 18 keep their status as it is.
    if (p->wChrId > 18)
        return;
    // CalcEquipStatus writes over Status, so the current points and conditions are copied first.
    // Maximum HP and maximum CP are not put back and so follow the remaining equipment, while
    // maximum EP keeps its old value.
    const SChrStatus kept = p->Status;
    CalcEquipStatus(p->wChrId, &p->Status, p->BaseStatus);
    p->Status.m_nHP = kept.m_nHP;
    p->Status.m_wMaxEP = kept.m_wMaxEP;
    p->Status.m_wEP = kept.m_wEP;
    p->Status.m_wCP = kept.m_wCP;
    p->Status.m_dwCondition = kept.m_dwCondition;
}

bool HitLanded(const SBtObjWork* pFrom, int nTarget)
{
    // The range test must come first, since nTarget indexes byMiss.
    return nTarget >= 0 && nTarget < BT_RULE_OBJ_COUNT && pFrom->byMiss[nTarget] == 0;
}

void AddReflectSource(SBtObjWork* t, const SBtObjWork* pSource)
{
    // On a reflecting object byTargetNum counts its sources, not targets. Sources beyond
    // BT_TARGET_MAX are dropped.
    if (t->byTargetNum < BT_TARGET_MAX)
        t->wReflectSrc[t->byTargetNum++] = pSource->ChrNo;
}

// Starts the reflect or revive action of kind on the object.
void StartDefenceAction(CBattle& b, SBtObjWork* p, WORD wKind)
{
    const WORD wPrev = p->wActNo;
    p->wDefenseKind = wKind;
    b.SetActionType(16, p);
    // Written after SetActionType so that the state held before the defence action is the one
    // recorded.
    p->wPrevActNo = wPrev;
    b.PlayReflect(p);
}

}  // namespace

// ---- the reflect and revive action (state 16) ----

void CBattle::PlayReflect(SBtObjWork* pObj)
{
    const bool bRevive = pObj->wDefenseKind == kFullRevive || pObj->wDefenseKind == kRevive;
    switch (pObj->wActCount) {
    case RS_START:
        g_Camera.TargetTo(Centre(pObj), 500, SLOT_TARGET);
        PlayDefenceEffect(*this, pObj, bRevive ? "magic\\mgresure.eff" : "magic\\mgmirr01.eff");
        pObj->wActCount = RS_PLAY;
        return;
    case RS_PLAY:
        if (!IsEffectDone(pObj->hEffect[2]))
            return;
        EndDefenceEffect(pObj);
        if (bRevive) {
            ClearAllConditionSlots(pObj);
            ReleaseObjectEffects(pObj, false, 255);
            BtEndEffect(&pObj->hMarker);
            ChangeHp(pObj, pObj->Status.m_nMaxHP, true);
            // The lesser item restores HP only.
            if (pObj->wDefenseKind == kFullRevive) {
                ChangeEp(pObj, pObj->Status.m_wMaxEP, true);
                AddCpWithPopup(pObj, pObj->Status.m_wCPMax, true);
            }
            pObj->dwActTimer = 1000;
            pObj->wActCount = RS_REVIVED;
            return;
        }
        if (SBtObjWork* e = BtObj(pObj->wReflectSrc[0]); e && !IsObjectOnScreen(e->pDisp))
            g_Camera.TargetTo(Centre(e), 500, SLOT_TARGET);
        m_bReflecting = 1;
        m_dwFlags |= BTL_REFLECTED;
        // Zero lets the first source be hit on the very next call.
        pObj->fActElapsed = 0.0f;
        pObj->byTargetCur = 0;
        pObj->wActCount = RS_SOURCES;
        return;
    case RS_SOURCES:
        pObj->fActElapsed -= g_fBtFrameTime;
        // A loop, so a long frame catches up: at 450 ms the timer runs -450, -250, -50, 150 and
        // three sources are hit at once. At 16 ms the first hit leaves 184, and the second follows
        // 12 frames later.
        while (pObj->fActElapsed <= 0.0f && pObj->byTargetCur < pObj->byTargetNum) {
            SBtObjWork* e = BtObj(pObj->wReflectSrc[pObj->byTargetCur++]);
            pObj->fActElapsed += kSourceGapMs;
            // A source that no longer resolves still uses up its 200 ms.
            if (!e)
                continue;
            SetKnockbackBase(pObj, pObj->pDisp->Chr.m_vPos[0], pObj->pDisp->Chr.m_vPos[2], 1);
            const D3DXVECTOR3 c = Centre(e);
            PutEffectByIndex(&pObj->hEffect[2], e, &c, nullptr, nullptr, kReflectHitEffect);
        }
        if (pObj->byTargetCur >= pObj->byTargetNum)
            pObj->wActCount = RS_LAST_HIT;
        return;
    case RS_LAST_HIT:
        if (!IsEffectDone(pObj->hEffect[2]))
            return;
        BtEndEffect(&pObj->hEffect[2]);
        m_bReflecting = 0;
        ResumeAfterHit(pObj);
        return;
    case RS_REVIVED: {
        const DWORD d = static_cast<DWORD>(g_fBtFrameTime);
        // Compared before subtracting because the timer is unsigned and would wrap. With 16 ms
        // frames, 62 of them leave 8 and the 63rd ends the action.
        if (d < pObj->dwActTimer) {
            pObj->dwActTimer -= d;
            return;
        }
        SetActionType(0, pObj);
        return;
    }
    default:
        return;
    }
}

// ---- defence quartz after an action (true while it still plays) ----

bool CBattle::CheckDefenseQuartz(SBtObjWork* pActor)
{
    m_fTurnTimer -= g_fBtFrameTime;
    for (;;) {
        if (m_wLoopIndex >= pActor->byTargetNum || m_wLoopIndex >= BT_TARGET_MAX) {
            // With the targets used up, the answer stays true until the last defence action has
            // left state 16.
            for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
                if (g_BtObjWork[n].wActNo == 16)
                    return true;
            return false;
        }
        if (m_fTurnTimer > 0.0f)
            return true;
        SBtObjWork* t = BtObj(pActor->wTarget[m_wLoopIndex]);
        if (!t) {
            ++m_wLoopIndex;
            continue;
        }
        const int nT = ObjIndex(t);
        // Cleared before the reflect tests, so sources from an earlier reflect cannot be hit
        // again.
        t->byTargetNum = 0;
        if (IsAttackReflected(pActor, t)) {
            if (pActor->wActType != BTC_CHAIN && m_nDefender == -1) {
                if (HitLanded(pActor, nT))
                    AddReflectSource(t, pActor);
            } else {
                // In a chain, only the members whose own hit landed on this target become sources.
                for (int k = 0; k < m_sChainCount; ++k)
                    if (const SBtObjWork* m = GetChainMember(k); m && HitLanded(m, nT))
                        AddReflectSource(t, m);
            }
            ++m_wLoopIndex;
            // If everyone missed, nothing is reflected and the next target is tried in the same
            // call.
            if (t->byTargetNum == 0)
                continue;
            StartDefenceAction(*this, t, kPhysReflect);
            m_fTurnTimer = kReflectGapMs;
            DebugTrace("防御クオーツ効果発生 物理反射クオーツ chr %d ﾀｹﾞﾄ %d\n", ObjIndex(pActor), nT);
            return true;
        }
        if (IsArtsReflected(pActor, t)) {
            ++m_wLoopIndex;
            // A missed art starts nothing, but ends this call; the next one goes on with the
            // following target.
            if (!HitLanded(pActor, nT))
                return true;
            AddReflectSource(t, pActor);
            StartDefenceAction(*this, t, kArtsReflect);
            m_fTurnTimer = kReflectGapMs;
            DebugTrace("防御クオーツ効果発生 魔法反射クオーツ chr %d ﾀｹﾞﾄ %d\n", ObjIndex(pActor), nT);
            return true;
        }
        ++m_wLoopIndex;
    }
}

// ---- revive items (for a downed object) ----

bool CBattle::CheckReviveItem(SBtObjWork* pObj)
{
    if (IsVanishedObj(pObj))
        return false;
    WORD wItem = 0;
    if (ObjHasEquip(pObj, kFullRevive))
        wItem = kFullRevive;
    else if (ObjHasEquip(pObj, kRevive))
        wItem = kRevive;
    else
        return false;
    // Only the first matching slot is emptied, so a second copy remains for another revive. This
    // must precede the rebuild, or the spent item would still count in the status.
    for (WORD& w : pObj->wEquip) {
        if (w == wItem) {
            w = 0;  // used up
            break;
        }
    }
    RebuildKeepingPoints(pObj);
    StartDefenceAction(*this, pObj, wItem);
    return true;
}
