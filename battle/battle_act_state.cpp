// What each battle object's body does frame by frame: the action states and
// their handlers, the hit reaction with its knock-back, going down and
// dying, running away and leaving, the cast wait, and the re-targeting of
// actions that wait for their turn.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/battle.h"
#include "battle/battle_grid.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "core/math_util.h"
#include "core/sound_effect.h"
#include "field/camera.h"
#include "field/effect_work.h"
#include "field/emotion.h"
#include "field/field_chr.h"
#include "script/data_table.h"
#include "script/game_state.h"

namespace {

constexpr DWORD GAME_FLAG_BATTLE_BUSY = 0x20;
constexpr DWORD BTL_NO_KNOCKBACK = 0x2000;
constexpr DWORD BTL_IGNORE_GUARD = 0x100000;
// Entry numbers of an object's script, as passed to StartObjScript.
constexpr WORD SCRIPT_IDLE = 1, SCRIPT_WALK = 2, SCRIPT_HIT = 3, SCRIPT_DOWN = 4, SCRIPT_POSE = 8;
constexpr WORD SLOT_ALL = 255;

int Index(const SBtObjWork* p) { return ObjIndex(p); }

// Stops all script slots before starting the new entry, so that the old motion does not run on
// beside it.
void RestartScript(SBtObjWork* p, int nEntry)
{
    g_Battle.StopScript(Index(p), SLOT_ALL);
    g_Battle.StartObjScript(Index(p), nEntry);
}

bool IsPartySide(const SBtObjWork* p) { return Index(p) < BT_ENEMY_FIRST; }

void DamageVoice(int nObj, int nKind)
{
    // The voice hook is optional: when it is not set, that is logged and the hit goes on without a
    // voice.
    if (!g_BtHudHooks.pfnDamageVoice) {
        LogUnsetHook("BtHud.DamageVoice");
        return;
    }
    g_BtHudHooks.pfnDamageVoice(nObj, nKind);
}

// A condition written into a slot without the effects of taking it on
// (the vanish of an object that has just been finished off).
void MarkCondition(SBtObjWork* p, DWORD dwKind, BYTE byMode)
{
    // A slot that already holds the condition is left alone, its mode included. When no slot is
    // free the flag is not raised either, which keeps the flags in step with the slots.
    if (!FindCondition(p, dwKind)) {
        SBtCondition* c = FindFreeConditionSlot(p);
        if (!c)
            return;
        c->dwKind = dwKind;
        c->byMode = byMode;
    }
    p->Status.m_dwCondition |= dwKind;
}

void ReleaseAllEffects(SBtObjWork* p)
{
    // The slots are released one at a time with bEndNow off, so each effect is finished by
    // BtFinishEffect rather than ended at once.
    for (int i = 0; i < BT_OBJ_EFFECTS; ++i)
        ReleaseObjectEffects(p, false, i);
}

// The hit reaction as the effect parts ask for it: (target, source, 0,
// knock-back switch, 0, face switch, knock-back time).
void EffectDamageAnime(SBtObjWork* pTarget, SBtObjWork* pSource, int, int nKnock, int, int nFace, int nTime)
{
    g_Battle.StartDamageAnime(pTarget, pSource, nKnock, nFace, nTime);
}

void EffectApplyActionEffects(SBtObjWork* pSource, SBtObjWork* pTarget)
{
    g_Battle.ApplyActionEffects(pSource, pTarget);
}

// What an effect reads of a battle object: where its display record
// stands and faces, its centre offset, colours and target list.
bool EffectObjView(const SBtObjWork* p, SEffectObjView* v)
{
    // On failure the view is left unwritten, so callers must look at the result before reading it.
    if (!p || !p->pDisp)
        return false;
    const SFieldChr& c = p->pDisp->Chr;
    v->vPos = D3DXVECTOR3(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
    v->vAngles = D3DXVECTOR3(c.m_fDir, c.m_vAngle[1], c.m_vAngle[2]);
    D3DXVECTOR3 vCentre;
    GetObjectCentre(&vCentre, p);
    v->vCentre = vCentre - v->vPos;
    v->bHidden = (c.m_wKind & BTD_HIDDEN) != 0;
    v->dwColor1 = c.m_dwColor;
    v->dwColor2 = c.m_dwColor2;
    v->byNumber = static_cast<BYTE>(p->ChrNo);
    // The count is capped because it also bounds the copy loop over wTarget below.
    v->byTargetCount = static_cast<BYTE>(std::min<int>(p->byTargetNum, BT_TARGET_MAX));
    for (int i = 0; i < v->byTargetCount; ++i)
        v->byTargets[i] = static_cast<BYTE>(p->wTarget[i]);
    v->byTargetCursor = p->byTargetCur;
    return true;
}

// The source missed the target this action: no hit effect shows on it.
bool EffectIsHitMarked(const SBtObjWork* pSource, const SBtObjWork* pTarget)
{
    const int t = ObjIndex(pTarget);
    // byMiss covers rule objects only; a target outside that range counts as not marked.
    return t >= 0 && t < BT_RULE_OBJ_COUNT && pSource->byMiss[t] != 0;
}

void EffectSetMark1(SBtObjWork* pTarget)
{
    const int t = ObjIndex(pTarget);
    // Only bit 0 is raised; other bits in the mark stay as they are.
    if (t >= 0 && t < BT_RULE_OBJ_COUNT)
        g_Battle.m_byHitMark[t] |= 1;
}

} // namespace

// Fills the global hook table through which effects reach the battle. It has to run before an
// effect asks for a hit reaction or an object view.
void InstallActionHooks()
{
    SEffectHooks& h = g_EffectHooks;
    h.pfnStartDamageAnime = EffectDamageAnime;
    h.pfnApplyActionEffects = EffectApplyActionEffects;
    h.pfnGetObjView = EffectObjView;
    h.pfnGetObject = [](BYTE byNumber) { return BtObj(byNumber); };
    // The aimed cell serves directly as x and z on the ground, with height 0. This hook always
    // reports success.
    h.pfnGetAimedPoint = [](const SBtObjWork* pSource, D3DXVECTOR3* pPoint) {
        *pPoint = D3DXVECTOR3(pSource->sTargetX, 0.0f, pSource->sTargetZ);
        return true;
    };
    h.pfnIsHitMarked = EffectIsHitMarked;
    h.pfnSetMark1 = EffectSetMark1;
    h.pfnSetObjColors = [](SBtObjWork* pObj, DWORD dwColor1, DWORD dwColor2) {
        if (pObj && pObj->pDisp) {
            pObj->pDisp->Chr.m_dwColor = dwColor1;
            pObj->pDisp->Chr.m_dwColor2 = dwColor2;
        }
    };
    h.pfnGetHeldEffects = [](int nObj) {
        SBtObjWork* p = BtObj(nObj);
        return p ? p->hEffectData : nullptr;
    };
}

// ---- dispatch ----

void CBattle::UpdateAction(SBtObjWork* pObj)
{
    // wActNo chooses the state and wActCount the step within it. A handler does one frame's work
    // and returns, so waiting means leaving the step unchanged. Numbers without a case, such as 15
    // and 20, end up in ActIdle, which does nothing unless the step is 0.
    switch (pObj->wActNo) {
    case 2: ActMove(pObj); break;
    case 3: ActDamage(pObj); break;
    case 5: case 9: AlgoAttack(pObj); break;
    case 6: case 8: AlgoAriaMagic(pObj); break;
    case 7: ExecArtsAction(pObj); break;
    case 10: ExecCraftAction(pObj); break;
    case 11: ExecApproach(pObj); break;
    case 12: ActDown(pObj); break;
    case 13: AlgoDieMagic(pObj); break;
    case 14: ActTogether(pObj); break;
    case 16: PlayReflect(pObj); break;
    case 19: ActRunAway(pObj); break;
    case 21: ActEscape(pObj); break;
    case 22: ActWaitShort(pObj); break;
    case 23: ActScriptPose(pObj); break;
    case 24: ActWaitIdle(pObj); break;
    default: ActIdle(pObj); break;
    }
}

bool CBattle::PopScriptMark(SBtObjWork* pObj, int nBlock, int nSlot, BYTE byValue)
{
    if (!g_BtScriptHooks.pfnPopScriptMark) {
        LogUnsetHook("BtScript.PopScriptMark");
        return false;
    }
    const int nObj = Index(pObj);
    if (nSlot >= 0)
        return g_BtScriptHooks.pfnPopScriptMark(nObj, nBlock, nSlot) == byValue;
    // A negative slot means any slot. The search stops at the first match, so marks in later slots
    // are not popped by this call.
    for (int s = 0; s < BT_SCRIPT_SLOTS; ++s)
        if (g_BtScriptHooks.pfnPopScriptMark(nObj, nBlock, s) == byValue)
            return true;
    return false;
}

// ---- idle, walk, waits ----

void CBattle::ActIdle(SBtObjWork* pObj)
{
    // The idle script starts once. While HP is 0 or a disabling condition holds, the step stays 0,
    // so the script starts by itself on the first frame after the condition has gone.
    if (pObj->Status.m_nHP > 0 && !(pObj->Status.m_dwCondition & COND_DISABLING) && pObj->wActCount == 0) {
        RestartScript(pObj, SCRIPT_IDLE);
        pObj->wActCount = 1;
    }
}

void CBattle::ActMove(SBtObjWork* pObj)
{
    const int n = Index(pObj);
    // With BTF2_OWN_MOVE the object's walk script carries the body and arrival means that script
    // slot 0 is idle. Otherwise SetWalkTo and StepWalk move it and StepWalk reports the arrival.
    const bool bOwnMove = (pObj->wFlags2 & BTF2_OWN_MOVE) != 0;
    if (pObj->wActCount == 0) {
        g_GameState.m_dwFlags |= GAME_FLAG_BATTLE_BUSY;
        if (bOwnMove) {
            SetCamera(6, 500);
            g_Camera.TargetTo(pObj->vGoal + pObj->pDisp->vCentreOffset, 500, 0);
            RestartScript(pObj, SCRIPT_WALK);
        } else {
            g_Camera.ResetTargets();
            g_Camera.AddTarget(static_cast<WORD>(n), "", 0.0f);
            g_Camera.FitTargetsOver(150, 1.0f, 1.2f);
            RestartScript(pObj, SCRIPT_WALK);
            // A copy is passed so that the pointer given to SetWalkTo does not point into the
            // object being changed.
            const D3DXVECTOR3 goal = pObj->vGoal;
            SetWalkTo(pObj, &goal);
        }
        pObj->wActCount = 1;
        // Arrival is first tested on the next call, after the walk has been set up.
        return;
    }
    const bool bArrived = bOwnMove ? IsScriptIdle(n, 0) : StepWalk(pObj) != 0;
    if (bArrived) {
        RestartScript(pObj, SCRIPT_IDLE);
        // State 24 holds the object for a moment before it returns to state 0.
        SetActionType(24, pObj);
    }
}

void CBattle::ActWaitIdle(SBtObjWork* pObj)
{
    if (pObj->wActCount == 0) {
        // The timer is set only in step 0; setting it on every frame would keep the wait from
        // ending.
        SetActionTimer(pObj, 800);
        pObj->wActCount = 1;
    }
    if (IsActionTimeUp(pObj))
        SetActionType(0, pObj);
}

// A revived object, or an enemy that waits, holds still a moment before it
// settles.
void CBattle::ActWaitShort(SBtObjWork* pObj)
{
    if (pObj->wActCount == 0) {
        SetActionTimer(pObj, 500);
        pObj->wActCount = 1;
    }
    // This goes on to state 24 and its own wait, so the full pause is 500 and then 800 before
    // state 0.
    if (IsActionTimeUp(pObj))
        SetActionType(24, pObj);
}

void CBattle::ActScriptPose(SBtObjWork* pObj)
{
    // Nothing here leaves the state: the pose lasts until other code changes the action.
    if (pObj->wActCount == 0) {
        RestartScript(pObj, SCRIPT_POSE);
        pObj->wActCount = 1;
    }
}

// ---- hit reaction ----

void CBattle::ActDamage(SBtObjWork* pObj)
{
    // The reaction ends only when the hit script and the knock-back are both done. The order of
    // the test matters: StepKnockback is called only on frames where script slot 0 is idle.
    if (!IsScriptIdle(Index(pObj), 0) || !StepKnockback(pObj))
        return;
    // Without HP there is nothing to resume. In state 0 ActIdle starts no idle script for such an
    // object.
    if (pObj->Status.m_nHP <= 0) {
        SetActionType(0, pObj);
        return;
    }
    ResumeAfterHit(pObj);
    // An object with a marker whose magic record has 12 in byte 5 keeps its aim relative to
    // itself. The aimed cell moves by as much as the hit pushed the body: hit at x 10, now at 13,
    // an aim at 20 becomes 23. Fractions of the shift are dropped.
    if (pObj->hMarker && GetBattleMagicData(pObj, pObj->wUseMagic)[5] == 12) {
        const float* p = DispPos(pObj);
        const D3DXVECTOR3& h = pObj->pDisp->vHitPos;
        pObj->sTargetX = static_cast<SHORT>(pObj->sTargetX + static_cast<int>(p[0] - h.x));
        pObj->sTargetZ = static_cast<SHORT>(pObj->sTargetZ + static_cast<int>(p[2] - h.z));
    }
}

void CBattle::ResumeAfterHit(SBtObjWork* pObj)
{
    // During a Z craft run only the script changes; the action number and step stay untouched.
    if (m_bZCraftRun) {
        StartObjScript(Index(pObj), SCRIPT_IDLE);
        return;
    }
    // This is tested before the cast is resumed, so a caster that can no longer act does not go on
    // casting.
    if (pObj->Status.m_dwCondition & COND_DISABLING) {
        SetActionType(0, pObj);
        SetConditionChrAnime(pObj);
        return;
    }
    const WORD prev = pObj->wPrevActNo;
    // Step 100 is the re-entry point of an interrupted action. Entering there instead of at step 0
    // keeps AlgoAriaMagic from repeating its caption and camera move. A cast flagged as broken
    // falls through to state 0.
    if ((prev == 6 || prev == 8 || prev == 15) && !pObj->bCastBroken) {
        pObj->wActNo = prev;
        pObj->wActCount = 100;
        pObj->bCastResumed = 1;
    } else if (prev == 20) {
        // The handler is called directly because UpdateAction sends number 20 to ActIdle, which
        // would never run step 100.
        pObj->wActNo = 20;
        pObj->wActCount = 100;
        ActRunAway(pObj);
    } else {
        SetActionType(0, pObj);
    }
}

// Tests the reasons for showing no reaction one after another, and only then puts the target in
// state 3, turns it, starts the hit script and sets the knock-back. Damage itself is not dealt
// here.
void CBattle::StartDamageAnime(SBtObjWork* pTarget, SBtObjWork* pAttacker, int nKnock, int nFace, int nKnockTime)
{
    const DWORD m = m_nMode;
    // Hits are accepted in these five battle modes only. At any other time the call is logged and
    // dropped.
    if (m != 9 && m != 19 && m != 25 && m != 30 && m != 48) {
        DebugTrace("%dはﾀﾞﾒｰｼﾞ、ﾀﾞﾒｰｼﾞｱﾆﾒを与えるタイミングが不正です。", pAttacker ? Index(pAttacker) : -1);
        return;
    }
    if (!pTarget)
        return;
    const int t = Index(pTarget);
    if ((m_dwFlags & BTL_NO_ENEMY_HIT) && t >= BT_ENEMY_FIRST)
        return;
    // A missed target gets a sound and no reaction.
    if (pAttacker && t < BT_RULE_OBJ_COUNT && pAttacker->byMiss[t]) {
        SoundEffectPlay(520, true, false, 0, false);
        return;
    }
    if (pAttacker && (IsAttackReflected(pAttacker, pTarget) || IsArtsReflected(pAttacker, pTarget)))
        return;
    if (BtGetBonusHeadKind() == 15)
        return;
    // BTL_IGNORE_GUARD lifts only this test. Reflection above and the attack and arts guards below
    // still stop the reaction.
    if (!(m_dwFlags & BTL_IGNORE_GUARD) && (FindCondition(pTarget, COND_MAX_GUARD) || pTarget->bGuarded))
        return;
    if (pAttacker && (IsAttackGuarded(pAttacker, pTarget) || IsArtsGuarded(pAttacker, pTarget)))
        return;

    DropKiral(pTarget, pAttacker ? Index(pAttacker) : BT_NONE, false, false);
    // BTF2_NO_TURN rules out both turning toward the base point and being knocked back.
    const bool bTurns = !(pTarget->wFlags2 & BTF2_NO_TURN);
    D3DXVECTOR3 base;
    GetKnockbackBase(&base, pAttacker);
    SetActionType(3, pTarget);
    if (nFace && bTurns && !(m_dwFlags & BTL_NO_FACE))
        FacePosition(pTarget, base.x, base.z);
    RestartScript(pTarget, SCRIPT_HIT);

    if (nKnock && bTurns && !(m_dwFlags & BTL_NO_KNOCKBACK) && !pTarget->bKnockRunning) {
        // A power of 255 means none was set and counts as 1. With k 3 and a knock time of 200 the
        // result is 300; a product that truncates to 0 falls back to the plain knock time.
        const int k = (m_byKnockPower != 255 ? m_byKnockPower : 1) + pTarget->wKnockWeight;
        int nTime = static_cast<int>(k * nKnockTime * 0.5);
        if (nTime == 0)
            nTime = nKnockTime;
        const float* p = DispPos(pTarget);
        // The direction leads from the base point to the target, so the push goes away from the
        // base. It is cut to whole degrees.
        const float fDir = static_cast<float>(static_cast<int>(GetAngleDeg(p[2] - base.z, p[0] - base.x)));
        DebugTrace("ノックバック　%f (%f %f)", fDir, base.x, base.z);
        SetKnockback(pTarget, fDir, k, nTime, 1);
    } else {
        // The knock-back is set even without a push, with zero strength, because ActDamage asks
        // StepKnockback in both cases.
        SetKnockback(pTarget, 0.0f, 0, -1, 1);
    }
    // Taken before the first knock-back step: ActDamage later measures the shift of the aim from
    // here.
    pTarget->pDisp->vHitPos = DispVec(pTarget);
    ActDamage(pTarget);
    DamageVoice(t, 1);
}

// ---- death ----

void DieInit(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    // Dying is set up once only. Either the KO condition or bDeathStarted, raised at the end,
    // turns a second call away.
    if ((pObj->Status.m_dwCondition & COND_KO) || pObj->bDeathStarted)
        return;
    const int n = Index(pObj);
    DebugTrace("DieInit %d %x", n, pObj->wFlags);
    pObj->Status.m_nHP = 0;
    b.UseCp(pObj, 200, false);
    BtEndEffect(&pObj->hMarker);
    g_Emotion.Close(static_cast<SHORT>(n));
    // This empties all condition slots, so conditions that must outlast death have to be set after
    // DieInit, as ActDown does.
    ClearAllConditionSlots(pObj);
    ReleaseAllEffects(pObj);
    if (b.m_dwBtlSetNo < 10000 && (pObj->wFlags & BTF_GUEST) && !(pObj->wFlags2 & BTF2_LEFT))
        b.m_bAllyFell = 1;
    BtRemoveFromAtBar(n);
    if (pObj->wFlags & BTF_ENEMY) {
        AddGetItemUp(pObj);
        // An enemy's fall heals the party-side attacker that carries quartz 728 by 2% of its
        // maximum HP, at least 1: 1200 gives 24, and 30 gives 1.
        SBtObjWork* k = pObj->wAttacker < BT_ENEMY_FIRST ? BtObj(pObj->wAttacker) : nullptr;
        if (k && IsPresent(k) && ObjHasQuartz(k, 728))
            b.ChangeHp(k, std::max(1, static_cast<int>(k->Status.m_nMaxHP * 0.02)), true);
    }
    if (pObj->wFlags2 & BTF2_MARKED)
        b.m_bMarkedDown = 1;
    if (n < BT_RULE_OBJ_COUNT)
        b.m_byZBreakReserve[n] = 0;
    for (int i = 0; i < BT_RULE_OBJ_COUNT; ++i) {
        SBtObjWork& o = g_BtObjWork[i];
        // Objects that have this one as master lose all their HP with it. They do not go through
        // DieInit here; m_bDiedAgain records that further objects are at 0.
        if (IsPresent(&o) && o.wMaster == n) {
            b.LoseHp(&o, o.Status.m_nHP);
            b.m_bDiedAgain = 1;
        }
    }
    pObj->bDeathStarted = 1;
}

void CBattle::ActDown(SBtObjWork* pObj)
{
    const int n = Index(pObj);
    // A return in this switch waits for the next frame, while a break drops into step 6 below the
    // switch in the same frame.
    switch (pObj->wActCount) {
    case 0:
        // Death was already set up elsewhere, so the camera move and the falling motion are
        // skipped.
        if (pObj->bDeathStarted) {
            pObj->wActCount = 6;
            break;
        }
        g_Camera.SetEyeMode(1);
        g_Camera.TargetTo(DispVec(pObj) + pObj->pDisp->vCentreOffset, 500, 0);
        pObj->wActCount = 1;
        return;
    case 1: {
        if (!g_Camera.IsMotionDone(255))
            return;
        const SBtCondition* v = FindCondition(pObj, COND_VANISH);
        if (v && v->byMode == 4) {
            // Vanished for good: it goes down where it is, unseen.
            DieInit(pObj);
            // DieInit has just emptied the condition slots, so KO and the vanish are written again
            // after it. The vanish goes in through MarkCondition, without the effects of taking it
            // on.
            SetCondition(pObj, COND_KO, 0, 0);
            MarkCondition(pObj, COND_VANISH, 4);
            SetActionType(0, pObj);
            return;
        }
        RestartScript(pObj, SCRIPT_DOWN);
        pObj->wActCount = 3;
        return;
    }
    case 3: {
        if (!IsScriptIdle(n, 0))
            return;
        // The last one of a side to fall gets an extra pause of 500 before the body is dealt with;
        // the others go straight to step 6.
        const bool bLast = (pObj->wFlags & BTF_ENEMY) ? AreEnemiesDown() : IsPartySide(pObj) && IsPartyDown();
        if (bLast) {
            SetActionTimer(pObj, 500);
            pObj->wActCount = 5;
            return;
        }
        pObj->wActCount = 6;
        break;
    }
    case 5:
        if (!IsActionTimeUp(pObj))
            return;
        pObj->wActCount = 6;
        break;
    case 10:
        // A transformed party member falls a second time in its own shape, and KO follows once
        // that motion has ended. State and step are written after these calls, so the next frame
        // is certain to reach step 11.
        EndTransform(pObj);
        RestartScript(pObj, SCRIPT_DOWN);
        pObj->wActNo = 12;
        pObj->wActCount = 11;
        return;
    case 11:
        if (!IsScriptIdle(n, 0))
            return;
        SetCondition(pObj, COND_KO, 0, 0);
        SetActionType(0, pObj);
        ReleaseHeldEffectData();
        return;
    default:
        return;
    }
    // Step 6: the body leaves the field, or stays down.
    if (!(pObj->wFlags2 & BTF2_KEEP_DEAD)) {
        // An object not kept when dead gives up its work slot here and never receives the KO
        // condition.
        ReleaseBtObjWork(n);
        return;
    }
    // Counted before the transform branch. Steps 10 and 11 return without coming past here, so
    // each fall counts once.
    if (IsPartySide(pObj))
        ++g_GameState.m_wDownCount;
    if (IsPartySide(pObj) && pObj->wTransform != BT_NONE) {
        pObj->wActCount = 10;
        return;
    }
    SetCondition(pObj, COND_KO, 0, 0);
    SetActionType(0, pObj);
}

// ---- running away ----

void CBattle::ActRunAway(SBtObjWork* pObj)
{
    const int n = Index(pObj);
    switch (pObj->wActCount) {
    case 0: {
        // The emotion is placed above the head, at twice the centre height plus a margin: a centre
        // at 0.8 gives 1.9.
        const float fHeight = pObj->pDisp->vCentreSource.y * 2.0f + 0.3f;
        g_Emotion.Add(static_cast<WORD>(n), 0.0f, fHeight, 40, 43, 100, 0);
        if (pObj->wFlags & BTF_ENEMY)
            FindSafeCell(pObj, false);
        SetCamera(12, 0);
        // Read after FindSafeCell, which runs for enemies only; a party member uses the goal it
        // already has.
        const D3DXVECTOR3 goal = pObj->vGoal;
        SetWalkTo(pObj, &goal);
        pObj->wActCount = 1;
        break;
    }
    case 1:
        g_Camera.SetTarget(DispVec(pObj));
        if (StepWalk(pObj)) {
            const BYTE* rec = GetMagicData(BT_MAGIC_RUN_AWAY);
            const int nDelay = rec ? ReadShort(rec + 14) : 0;
            // A missing record means no delay. A negative one is raised to 0, since the cast to
            // DWORD would turn it into a huge wait.
            AddAtDelay(pObj, static_cast<DWORD>(std::max(nDelay, 0)));
            SetActionType(20, pObj);
            // State 20 is handled by ActIdle, which acts only in step 0. Step 1 therefore keeps
            // the idle script from starting while the object waits to leave.
            pObj->wActCount = 1;
        }
        break;
    // Reached only from ResumeAfterHit: after a hit the object turns to its final direction and
    // takes up the walk script again. Step 101 has no case, so this happens once.
    case 100:
        pObj->wActNo = 20;
        SetFacing(pObj, pObj->fTurnEnd);
        RestartScript(pObj, SCRIPT_WALK);
        pObj->wActCount = 101;
        break;
    default:
        break;
    }
}

void CBattle::ActEscape(SBtObjWork* pObj)
{
    const int n = Index(pObj);
    if (pObj->wActCount == 0) {
        if (pObj->wFlags & BTF_ENEMY) {
            char sz[128];
            std::snprintf(sz, sizeof(sz), "%sは逃げ出した。", pObj->pDisp->Chr.m_szName);
            BtOpenCaption(sz, 800);
        }
        g_Emotion.Close(static_cast<SHORT>(n));
        ReleaseAllEffects(pObj);
        // The KO condition is the one that survives leaving.
        ClearConditionsKeepKo(pObj);
        FadeOutChr(pObj->pDisp->Chr, 500);
        SoundEffectPlay(525, true, false, 0, false);
        pObj->wActCount = 1;
        return;
    }
    // The object stays on the turn bar until its fade is over.
    if (pObj->wActCount == 1 && IsChrFadeDone(pObj->pDisp->Chr)) {
        BtRemoveFromAtBar(n);
        if (pObj->wFlags & BTF_ENEMY)
            ReleaseBtObjWork(n);
        SetActionType(24, pObj);
    }
}

// ---- re-targeting ----

bool CBattle::RetargetCraft(SBtObjWork* pObj, bool bForce)
{
    // Actions with 10 or more in byte 5 of their record keep their target unless the caller forces
    // a new choice. True means the action can go ahead.
    if (!bForce && GetBattleMagicData(pObj, pObj->wUseMagic)[5] >= 10)
        return true;
    // A zeroed entry stands in when the action came from no table, has another type, or has an
    // index past its table.
    SBtActionEntry def = {};
    SBtActionEntry* e = &def;
    const WORD i = pObj->wTableIndex;
    if (i != 0xFFFF) {
        if (pObj->wActType == BTC_CRAFT && i < BT_CRAFT_ENTRIES)
            e = &pObj->CraftUse[i];
        else if (pObj->wActType == BTC_ARTS && i < BT_MAGIC_ENTRIES)
            e = &pObj->MagicUse[i];
        else if (pObj->wActType == BTC_ZCRAFT && i < BT_ZCRAFT_ENTRIES)
            e = &pObj->ZCraftUse[i];
    }
    // The distances are refreshed before targets are chosen, as objects may have moved since the
    // action was decided.
    MakeObjDistanceTable(pObj, true, true, true);
    return DecideActionTarget(pObj, 0, pObj->wUseMagic, pObj->wActType, e);
}

void CBattle::RetargetPending(SBtObjWork* pObj)
{
    // Only present objects in the cast wait states 6 and 8 are looked at.
    if ((pObj->wActNo != 6 && pObj->wActNo != 8) || !IsPresent(pObj))
        return;
    const BYTE* rec = GetBattleMagicData(pObj, pObj->wUseMagic);
    if (rec[5] >= 10)
        return;
    SBtObjWork* t = pObj->byTargetNum ? BtObj(pObj->wTarget[0]) : nullptr;
    // The first target must be present and not vanished. A knocked-out one is accepted only when
    // flag 0x20 is set in the word at offset 2 of the record.
    bool bFit = t && IsPresent(t) && !FindCondition(t, COND_VANISH) &&
                (!FindCondition(t, COND_KO) || (ReadWord(rec + 2) & 0x20));
    if (bFit) {
        MakeObjDistanceTable(pObj, true, true, true);
        PickAutoTarget(pObj, pObj->wActType, false);
        // A living target can still have become unreachable, so it must also be among the
        // candidates PickAutoTarget has just gathered. The clamp keeps the search inside the list.
        bFit = std::find(m_pCandidate, m_pCandidate + std::clamp<int>(m_sCandidateCount, 0, BT_TARGET_MAX), t) !=
               m_pCandidate + std::clamp<int>(m_sCandidateCount, 0, BT_TARGET_MAX);
    }
    if (bFit)
        return;
    DebugTrace("クラフト発動[%d] ターゲットがいないので再選択", Index(pObj));
    if (RetargetCraft(pObj, false)) {
        const int nFirst = pObj->byTargetNum ? pObj->wTarget[0] : BT_NONE;
        FaceObject(pObj, nFirst, false);
        MarkActionArea(pObj, rec[5] >= 10 ? -12 : nFirst, true);
    } else {
        DebugTrace("クラフト発動 再選択できなかった");
        // With no new target to be found, the pending action is given up.
        ResetToIdle(pObj, true);
    }
}

// ---- the cast wait ----

int AlgoAriaMagic(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    const int n = Index(pObj);
    // The cast goes through set-up, the wait for the script's mark, and a timed wait to step 3,
    // which has no case and holds. Step 100 is the way back in after a hit.
    switch (pObj->wActCount) {
    case 0:
        g_GameState.m_dwFlags |= GAME_FLAG_BATTLE_BUSY;
        b.SetCamera(20, 500);
        DebugTrace("AlgoAriaMagic %d %d", n, pObj->wUseMagic);
        pObj->bCastResumed = 0;
        RestartScript(pObj, pObj->byCastScp);
        if ((pObj->wFlags & BTF_ENEMY) && pObj->wActType == BTC_ARTS) {
            char sz[128];
            std::snprintf(sz, sizeof(sz), "%sはアーツを使う準備をしている。", pObj->pDisp->Chr.m_szName);
            BtOpenCaption(sz, 1500);
        }
        pObj->wActCount = 1;
        break;
    case 1:
        // The casting script itself tells when it has come far enough, by leaving mark 1 in any
        // slot of the object's own block.
        if (!b.PopScriptMark(pObj, n, -1, 1))
            break;
        // The timer is set as step 1 ends; the fall-through then tests it in the same frame.
        SetActionTimer(pObj, 1000);
        pObj->wActCount = 2;
        [[fallthrough]];
    case 2:
        // Both the time and the camera must be done, so the next turn does not begin in the middle
        // of a camera move.
        if (IsActionTimeUp(pObj) && g_Camera.IsMotionDone(255)) {
            // Ready: the arts goes off on the object's next turn.
            pObj->bActDone = 1;
            pObj->bCastReady = 1;
            pObj->wActCount = 3;
        }
        break;
    case 100:
        DebugTrace("ダメージにより再詠唱");
        b.StopScript(n, SLOT_ALL);
        // The cast script starts over, but this path ends in step 101 and does not raise
        // bCastReady itself.
        b.StartObjScript(n, pObj->byCastScp, 0, 1);
        pObj->wActCount = 101;
        break;
    default:
        break;
    }
    return 1;
}
