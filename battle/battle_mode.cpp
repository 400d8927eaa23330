// The modes of a turn outside the player's choice: new turn, next actor,
// AT bonus, turn start (with reserved Z-Breaks, pending casts and the AI),
// the action, settling, condition turns and damage, last crafts, deaths
// and damage reactions.
#include <algorithm>

#include "battle/battle_placeholders.h"
#include "battle/battle_turn.h"
#include "core/debug_log.h"
#include "field/camera.h"
#include "field/effect_work.h"
#include "script/chr_status.h"
#include "script/data_table.h"

namespace {

constexpr DWORD kZBreakFailedColor = 0xFF0088FF;
// Condition bit handed to FindCondition; BtModeTurnStart sends an actor that has it to
// EnemyForcedAttack instead of a choice.
constexpr DWORD kConfusion = 0x80;
constexpr int kLastCraftTrigger = 11;

bool IsCameraIdle() { return g_Camera.IsMotionDone(255); }

// Null when m_nActor names no object, so callers test the result first.
SBtObjWork* Actor(const CBattle& b) { return BtObj(b.m_nActor); }

// The actor of the coming turn: the script's in scripted battles, else the
// bar's head; 255 none.
int TurnCandidate(const CBattle& b)
{
    // The forced actor is returned unchecked, so callers test for BT_NONE and a null object before
    // taking it as m_nActor.
    if (b.m_dwFlags & BTL_SCRIPTED)
        return static_cast<int>(b.m_dwForcedActor);
    return BtGetHeadObj();
}

// Action 6 is set for arts and 8 for crafts whose record has a nonzero word at offset 12, both in
// BtModeTargetCursor. An actor still in one of them at turn start has its cast or charge pending.
bool IsCasting(const SBtObjWork* p) { return p->wActNo == 6 || p->wActNo == 8; }

// 255 marks an object without AI; in an unscripted battle its turn goes to the command ring.
bool HasAiType(const SBtObjWork* p) { return p->wAiType != 255; }

// Asks the slots below BT_GUEST_FIRST, so guests don't count.
bool IsPartyZBreakPossible(CBattle& b)
{
    for (int n = 0; n < BT_GUEST_FIRST; ++n)
        if (b.CanZBreak(n))
            return true;
    return false;
}

// A null handle counts as done, so bonuses that start no effect don't hold the mode.
bool IsAtBonusFxDone(const CBattle& b) { return !b.m_hAtBonusFx || b.m_hAtBonusFx->IsFree(); }

}  // namespace

// ---- mode 16: new turn ----

void CBattle::BtModeNewTurn()
{
    BT_TURN_CALL(g_BtHudHooks, pfnSetPanelTurn, -1);
    // The last actor's first target is lent to wTarget2 for pfnFixTurn. The object loop below sets
    // wTarget2 back to BT_NONE, so this has to stay ahead of the hook.
    if (SBtObjWork* a = Actor(*this))
        a->wTarget2 = a->wTarget[0];
    BT_TURN_CALL(g_BtTurnHooks, pfnFixTurn);

    m_dwFlags &= ~(BTL_REFLECTED | BTL_NO_FACE | BTL_OWN_CELL_BLOCKED);
    m_byKnockPower = 255;
    m_sHitCount = m_sReactCount = 0;
    m_wStolenItem = 0;
    ClearPopups();
    ClearChain();
    std::fill(std::begin(m_byHitMark), std::end(m_byHitMark), 0);
    std::fill(std::begin(m_byReactMark), std::end(m_byReactMark), 0);
    ClearDamageModifiers();

    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork* p = &g_BtObjWork[n];
        // Marks and targets are cleared for empty slots too; the rest of the loop reads pDisp and
        // so needs a present object.
        p->bActDone = p->bCastReady = p->bInterrupted = p->bGuarded = 0;
        p->wAttacker = p->wTarget2 = BT_NONE;
        if (!IsPresent(p))
            continue;
        const float* v = p->pDisp->Chr.m_vPos;
        // The goal becomes the spot where the object stands, which leaves no movement goal from
        // the last turn.
        p->vGoal = D3DXVECTOR3(v[0], v[1], v[2]);
        p->wFlags2 &= ~(BTF2_AT_GOAL | BTF2_NO_BLOCK | BTF2_NO_QUARTZ_HIT);
        m_dwTurnEffects[n] = 0;
        ClearMissMarks();
    }

    m_nDefender = -1;
    // Saved here because BtModeNextActor overwrites m_nActor.
    m_nPrevActor = m_nActor;
    m_bActed = m_bHpLost = m_bHpChanged = 0;
    // The advance of this one turn is kept apart from the running total, since
    // BtModeConditionTurns later counts conditions down by it.
    m_dwAtAdvance = BT_TURN_ASK(g_BtTurnHooks, pfnAdvanceToHead, DWORD{0});
    m_dwAtAdvanceTotal += m_dwAtAdvance;
    m_bNewTurn = 1;
    m_nMode = BTM_NEXT_ACTOR;
    m_nStep = 0;
}

// ---- mode 17: next actor ----

void CBattle::BtModeNextActor()
{
    if (m_nStep == 0) {
        // Both hooks run before TurnCandidate, because outside scripted battles the candidate is
        // read from the head of the bar they work on.
        BT_TURN_CALL(g_BtTurnHooks, pfnSettleOrder);
        BT_TURN_CALL(g_BtTurnHooks, pfnAdvanceBonus);
        const int n = TurnCandidate(*this);
        // Without a valid candidate m_nActor keeps its old value.
        if (n != BT_NONE && BtObj(n)) {
            m_nActor = n;
            SetCamera(6, 500);
            if (!(g_BtObjWork[n].wFlags & BTF_PARTY))
                m_sCameraObj = -1;
        }
        m_fTurnTimer = 0.0f;
        m_nStep = 1;
        return;
    }
    if (IsAtBarMoving() || !IsCameraIdle())
        return;
    const int nBonus = BtGetBonusHeadKind();
    // One tutorial is begun per call, and the mode stays in this step until none of the three is
    // due. Kind 4 is asked for only when the head of the bar carries a bonus.
    for (int nKind : {1, 4, 64}) {
        if (nKind == 4 && nBonus == 0)
            continue;
        if (IsTutorialDue(nKind)) {
            BT_TURN_CALL(g_BtHudHooks, pfnBeginTutorial, nKind);
            return;
        }
    }
    BT_TURN_CALL(g_BtTurnHooks, pfnSetPreIcon, 255);
    m_nMode = BTM_AT_BONUS;
    m_nStep = 0;
}

// ---- mode 8: AT bonus ----

void CBattle::BtModeAtBonus()
{
    // Step 0 pays the bonus out once; step 1 does nothing but wait for its effect, so the payment
    // can't repeat.
    if (m_nStep == 0) {
        const int nKind = BtGetBonusHeadKind();
        SBtObjWork* a = Actor(*this);
        if (nKind != 0 && a) {
            AddBonusPopup(nKind, 0, 0);
            // The old effect is finished first because the handle is about to be used again.
            BtFinishEffect(&m_hAtBonusFx);
            SChrStatus& s = a->Status;
            D3DXVECTOR3 c;
            // Kinds 1 and 2 give a tenth or a half of max HP, 3 and 4 the same shares of max EP, 5
            // and 6 a fixed 10 or 50 CP. With 250 max HP kind 1 heals 25 and kind 2 heals 125;
            // with 7 max HP the tenth rounds down to 0 and is raised to 1. Other kinds get just
            // the popup here; 9 and 10 pay out as experience in BtModeDeath.
            switch (nKind) {
            case 1:
            case 2:
                ChangeHp(a, std::max(1, s.m_nMaxHP / (nKind == 1 ? 10 : 2)), true);
                PutEffectByIndex(&m_hAtBonusFx, a, GetObjectCentre(&c, a), nullptr, nullptr, 11);
                break;
            case 3:
            case 4: ChangeEp(a, std::max(1, s.m_wMaxEP / (nKind == 3 ? 10 : 2)), true); break;
            case 5: AddCpWithPopup(a, 10, true); break;
            case 6: AddCpWithPopup(a, 50, true); break;
            default: break;
            }
        }
        m_nStep = 1;
        return;
    }
    if (!IsAtBonusFxDone(*this))
        return;
    m_nMode = BTM_TURN_START;
    m_nStep = 0;
}

// ---- mode 28: turn start ----

void CBattle::BtModeTurnStart()
{
    // The same wait field holds three modes by value: 1 this one, 2 the action, 3 the settling.
    if (m_wWaitKind == 1)
        return;
    SBtObjWork* a = Actor(*this);
    if (!a) {
        m_nMode = BTM_ACTION;
        m_nStep = 0;
        return;
    }
    CountDownConditions(a, 0, 1, 0);
    // The candidate is asked for again after the countdown, and the local pointer has to follow
    // m_nActor, as everything below works on it.
    const int n = TurnCandidate(*this);
    if (n != BT_NONE && BtObj(n)) {
        m_nActor = n;
        a = &g_BtObjWork[n];
    }
    a->dwAt = 0;
    ShiftEventHistory(a);
    CooperativeTechnique(a);

    // A reserved Z-Break replaces the normal choice. On success StartPartyZBreak has already set
    // the next mode, so nothing more is done here; on failure the turn is spent waiting.
    if (m_nActor < BT_RULE_OBJ_COUNT && m_byZBreakReserve[m_nActor]) {
        if (!StartPartyZBreak(m_nActor)) {
            BtShowMessage(a, "Z-BREAK FAILED", kZBreakFailedColor);
            EnemyWaitTurn(a);
            BtRefreshZBreak(m_nActor);
            m_nMode = BTM_ACTION;
            m_nStep = 0;
        }
        return;
    }
    // No action is started. BtModeAction puts the disabled actor into state 0 and takes that as
    // finished.
    if (FindCondition(a, COND_DISABLING)) {
        m_nMode = BTM_ACTION;
        m_nStep = 0;
        return;
    }

    // Stays true as long as the actor still has to pick an action. A pending cast that can't go
    // off leaves it true and falls through to the AI or the command ring.
    bool bChoose = true;
    if (!IsCasting(a)) {
        ShowAllMarkers();
        if (FindCondition(a, kConfusion)) {
            EnemyForcedAttack(a);
            m_nMode = BTM_ACTION;
            m_nStep = 0;
            return;
        }
    } else {
        // A pending cast or charge goes off now when it still can.
        const bool bCast = a->wActNo == 6;
        // bCast was read from wActNo before this call, since it still has to tell arts from
        // charged crafts afterwards.
        ResetToIdle(a, false);
        WORD wKind = 0;
        GetActionRange(a, &wKind, nullptr);
        const BYTE* r = GetBattleMagicData(a, a->wUseMagic);
        // The cost is the short at offset 16 of the record, 0 without a record. Arts are paid from
        // EP and charged crafts from CP, while an enemy's art is tested against a flat 1000
        // instead of its own EP. A cost of 40 with 30 EP left drops the cast and lets the actor
        // choose anew.
        int nCost = r ? ReadShort(r + 16) : 0;
        if (a->wChrId <= 18)
            nCost = ApplyQuartzCut(a->wChrId, nCost);
        int nHave = bCast ? a->Status.m_wEP : a->Status.m_wCP;
        if (bCast && (a->wFlags & BTF_ENEMY))
            nHave = 1000;
        if (nHave < nCost) {
            // Range kinds from 10 up are aimed at an area, so they need no living target.
            DebugTrace("CP足らん\n");
        } else if (wKind >= 10) {
            bChoose = false;
        } else {
            SBtObjWork* t = BtObj(a->wTarget[0]);
            // A downed target is accepted only when bit 0x20 of record byte 2 is set.
            bool bValid = t && !IsVanishedObj(t) && (!IsDownObj(t) || (r && (r[2] & 0x20)));
            if (bValid) {
                // The target must also still be among the candidates for the present positions. It
                // is compared through t, fetched before PickAutoTarget runs.
                MakeCommandDistanceTable(a);
                PickAutoTarget(a, a->wActType, false);
                bValid = false;
                for (int i = 0; i < m_sCandidateCount; ++i)
                    bValid = bValid || m_pCandidate[i] == t;
            }
            if (bValid) {
                bChoose = false;
            } else {
                DebugTrace("クラフト発動[%d] ターゲットがいないので再選択\n", m_nActor);
                if (RetargetCraft(a, true))
                    bChoose = false;
                else
                    DebugTrace("クラフト発動 再選択できなかった\n");
            }
        }
        // Party members come through here too, despite the name of the call.
        if (!bChoose) {
            EnemyContinueCast(a);
            m_nMode = BTM_ACTION;
            m_nStep = 0;
            return;
        }
    }

    // A scripted battle skips both EnemyThink and the command ring and goes straight to the action
    // mode.
    const bool bScripted = (m_dwFlags & BTL_SCRIPTED) != 0;
    if (HasAiType(a)) {
        if (!bScripted)
            EnemyThink(a);
        m_nMode = BTM_ACTION;
    } else {
        m_nMode = bScripted ? BTM_ACTION : BTM_COMMAND;
    }
    m_nStep = 0;
}

// Mode and step change only when EnemyThinkZBreak agrees; after false the caller must pick the
// next mode itself.
bool CBattle::StartEnemyZBreak(int n)
{
    SBtObjWork* p = BtObj(n);
    if (!p || !EnemyThinkZBreak(p))
        return false;
    m_nMode = BTM_ACTION;
    m_nStep = 0;
    return true;
}

// True means the next mode is set: cursor set-up for the party, action for an enemy. False leaves
// the mode to the caller.
bool CBattle::StartPartyZBreak(int n)
{
    if (n >= BT_ENEMY_FIRST)
        return StartEnemyZBreak(n);
    SBtObjWork* p = BtObj(n);
    if (!p || n < 0)
        return false;
    // The reservation is dropped before the checks, so a failed Z-Break isn't tried again on the
    // next call.
    m_byZBreakReserve[n] = 0;
    if (!CanZBreak(n)) {
        BT_TURN_CALL(g_BtTurnHooks, pfnClearInserted, n);
        return false;
    }
    // Ids above 18 are refused before the id is used as an index into m_wZBreak.
    if (p->wChrId > 18)
        return false;
    m_nActor = n;
    p->wActType = BTC_ZCRAFT;
    p->wUseMagic = g_GameState.m_wZBreak[p->wChrId];
    PickAutoTarget(p, BTC_ZCRAFT, false);
    ListActionCells(p, BTC_ZCRAFT);
    SetCamera(6, 500);
    SetCamera(11, 200);
    // Stays set through the target choice; BtModeTargetCursor clears it when the Z-craft is
    // confirmed.
    m_dwFlags |= BTL_PARTY_ZBREAK;
    BT_TURN_CALL(g_BtDrawHooks, pfnMarkZBreakRedraw);
    BT_TURN_CALL(g_BtHudHooks, pfnCloseCommandMenu);
    m_nMode = BTM_CURSOR_SETUP;
    m_nStep = 0;
    return true;
}

// ---- mode 9: action ----

void CBattle::BtModeAction()
{
    if (m_wWaitKind == 2)
        return;
    SBtObjWork* a = Actor(*this);
    // Step 0 books the turn once, shifting the order and adding the delay; later calls just watch
    // for the end of the action.
    if (m_nStep == 0) {
        if (!(m_dwFlags & BTL_SCRIPTED))
            BT_TURN_CALL(g_BtTurnHooks, pfnShiftOrder);
        BtCloseCaption();
        m_bNewTurn = 0;
        BT_TURN_CALL(g_BtHudHooks, pfnRefreshZBreakButtons);
        // Chain crafts are left out of the delay added here.
        if (a && a->wActType != BTC_CHAIN)
            AddAtDelay(a, GetActionAtDelay(a, a->wActType, a->wUseMagic, IsCasting(a)));
        if (IsTutorialDue(32))
            BT_TURN_CALL(g_BtDrawHooks, pfnMarkZBreakRedraw);
        m_nStep = 1;
        return;
    }
    // While this tutorial is due and a party member could Z-Break, the action can't settle; both
    // branches return, whether or not the button is down.
    if (IsTutorialDue(32) && IsPartyZBreakPossible(*this)) {
        if (!BT_TURN_ASK(g_BtHudHooks, pfnIsZBreakPressed, false))
            BT_TURN_CALL(g_BtHudHooks, pfnBeginTutorial, 32);
        return;
    }
    bool bBusy = false;
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork* p = &g_BtObjWork[n];
        if (!IsStanding(p))
            continue;
        // State 0 is forced on disabled objects that aren't busy, which is what lets a disabled
        // actor pass the finish test below.
        if (IsObjectBusy(p, false))
            bBusy = true;
        else if (FindCondition(p, COND_DISABLING))
            p->wActNo = 0;
    }
    if (bBusy)
        return;
    // An actor back in state 0 (disabled, or its action ended by a hit)
    // has finished too.
    if (!IsPresent(a) || a->bCastReady || a->bActDone || a->wActNo == 0) {
        m_nMode = BTM_SETTLE;
        m_nStep = 0;
    }
}

// ---- mode 24: settle ----

void CBattle::BtModeActionSettle()
{
    if (m_wWaitKind == 3 || IsAtBarMoving() || IsBtMsgActive())
        return;
    m_byKnockPower = 255;
    m_dwFlags &= ~(BTL_SETTLE | BTL_REFLECTED | BTL_ALL_HIT | BTL_NO_FACE);
    m_nMode = BTM_CONDITION_TURNS;
    m_nStep = 0;
}

// ---- mode 25: condition turns ----

void CBattle::BtModeConditionTurns()
{
    if (m_nStep == 0) {
        m_wLoopIndex = 0;
        m_fTurnTimer = 0.0f;
        m_nStep = 1;
    }
    // The defender is checked, or the actor when no defender is set. A true answer holds the mode,
    // and the check is repeated on the next call.
    if (m_bActed) {
        SBtObjWork* d = BtObj(m_nDefender >= 0 ? m_nDefender : m_nActor);
        if (d && CheckDefenseQuartz(d))
            return;
        if (IsBtMsgActive())
            return;
    }
    // Reached once per turn, after the waits above, because the mode changes right behind it. Were
    // it to run while waiting, conditions would count down on every frame.
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        CountDownConditions(&g_BtObjWork[n], m_dwAtAdvance, 0, 0);
        CountDownConditions(&g_BtObjWork[n], 0, 3, 0);
    }
    m_nMode = BTM_CONDITION_DAMAGE;
    m_nStep = 0;
}

// ---- mode 23: condition damage ----

void CBattle::BtModeConditionDamage()
{
    // The first call is spent idle, so the damage comes one call later.
    if (m_nStep == 0) {
        m_nStep = 1;
        return;
    }
    if (SBtObjWork* a = Actor(*this); IsPresent(a))
        ConditionDamage(a);
    m_nMode = BTM_LAST_CRAFT;
    m_nStep = 0;
}

// ---- mode 19: last crafts ----

namespace {

// The craft-table entry of trigger kind 11; -1 none.
int FindLastCraft(const SBtObjWork* p)
{
    // With several matching entries the lowest index wins.
    for (int i = 0; i < BT_CRAFT_ENTRIES; ++i)
        if (p->CraftUse[i].byData[0] == kLastCraftTrigger)
            return i;
    return -1;
}

// Paces a loop over objects 0-15 with the turn timer: the next object
// from the loop index that fits is handed to the visitor, which answers
// the time to wait after it. True once the loop has passed object 15.
template <class Fit, class Visit>
bool PaceObjects(CBattle& b, Fit fit, Visit visit)
{
    // Callers set the timer and loop index to 0 first. With 16 ms frames the timer drops to -16,
    // one object is visited and its wait replaces the timer, which ends the loop until the wait
    // has run out. A wait of 0 also ends it, so the next object follows on the next frame. The
    // wait after the last object passes before true is returned.
    b.m_fTurnTimer -= g_fBtFrameTime;
    while (b.m_fTurnTimer < 0.0f) {
        while (b.m_wLoopIndex < BT_RULE_OBJ_COUNT && !fit(&g_BtObjWork[b.m_wLoopIndex]))
            ++b.m_wLoopIndex;
        if (b.m_wLoopIndex >= BT_RULE_OBJ_COUNT)
            return true;
        SBtObjWork* p = &g_BtObjWork[b.m_wLoopIndex++];
        b.m_fTurnTimer = visit(p);
    }
    return false;
}

// Both last crafts and deaths pick their objects by this test.
bool IsDying(const SBtObjWork* p) { return IsStanding(p) && p->Status.m_nHP == 0; }

}  // namespace

void CBattle::BtModeLastCraft()
{
    switch (m_nStep) {
    case 0:
        m_byKnockPower = 255;
        // Runs before the search, so any HP it changes is taken into account.
        SyncLinkedHp();
        if (FindDyingObject() < 0) {
            m_nMode = BTM_DEATH;
            return;
        }
        m_fTurnTimer = 0.0f;
        m_wLoopIndex = 0;
        m_nStep = 1;
        return;
    case 1: {
        // Objects marked for a quick death get no last craft and go straight to the death mode.
        const auto fit = [](const SBtObjWork* p) {
            return IsDying(p) && !p->bQuickDeath && FindLastCraft(p) >= 0;
        };
        const auto visit = [this](SBtObjWork* p) {
            const int i = FindLastCraft(p);
            RemoveCondition(p, COND_VANISH);
            p->wActType = BTC_CRAFT;
            p->wTableIndex = static_cast<WORD>(i);
            p->wUseMagic = p->CraftUse[i].Id();
            // The craft is aimed at the dying object itself, as its single target.
            std::fill(std::begin(p->wTarget), std::end(p->wTarget), BT_NONE);
            p->wTarget[0] = p->ChrNo;
            p->byTargetNum = 1;
            SetActionType(13, p);
            return static_cast<float>(BT_DEATH_PACE_MS);
        };
        if (PaceObjects(*this, fit, visit))
            m_nStep = 2;
        return;
    }
    default:
        // Deaths start only after the last crafts have played out.
        if (!IsAnyObjectBusy(false)) {
            m_nMode = BTM_DEATH;
            m_nStep = 0;
        }
        return;
    }
}

// ---- mode 21: death ----

void CBattle::BtModeDeath()
{
    switch (m_nStep) {
    case 0:
        // Cleared for each round; if it is nonzero when the death actions are over, the mode
        // starts again from step 0.
        m_bDiedAgain = 0;
        if (FindDyingObject() < 0) {
            m_nMode = BTM_DAMAGE_ANIME;
            return;
        }
        m_fTurnTimer = 0.0f;
        m_wLoopIndex = 0;
        m_nStep = 1;
        return;
    case 1: {
        const auto visit = [this](SBtObjWork* p) {
            if (p->wFlags & BTF_ENEMY) {
                const int nBonus = BtGetBonusHeadKind();
                // Every slot below BT_GUEST_FIRST gets its own gain. The actor gets a second
                // helping under bonus 9 (a tenth) or 10 (a half), at least 1: a gain of 120
                // becomes 132 or 180, and a gain of 5 under bonus 9 becomes 6.
                for (int n = 0; n < BT_GUEST_FIRST; ++n) {
                    SBtObjWork* m = &g_BtObjWork[n];
                    const int nGain = CalcExpGain(m, p);
                    AddGetExp(m, nGain);
                    if (n == m_nActor && nBonus == 9)
                        AddGetExp(m, std::max(1, nGain / 10));
                    else if (n == m_nActor && nBonus == 10)
                        AddGetExp(m, std::max(1, nGain / 2));
                }
            }
            // A revive item that takes effect skips the death action.
            if (!CheckReviveItem(p)) {
                RemoveCondition(p, COND_VANISH);
                SetActionType(12, p);
            }
            return p->bQuickDeath ? 0.0f : static_cast<float>(BT_DEATH_PACE_MS);
        };
        if (PaceObjects(*this, IsDying, visit))
            m_nStep = 2;
        return;
    }
    default:
        // 12 is the death action started above; the round is held while a present object is in it
        // or in 16.
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
            const SBtObjWork* p = &g_BtObjWork[n];
            if (IsPresent(p) && (p->wActNo == 12 || p->wActNo == 16))
                return;
        }
        m_nMode = m_bDiedAgain ? BTM_DEATH : BTM_DAMAGE_ANIME;
        m_nStep = 0;
        return;
    }
}

// ---- mode 48: damage reactions ----

void CBattle::BtModeDamageAnime()
{
    if (m_nStep == 0) {
        m_wLoopIndex = 0;
        m_nStep = 1;
    }
    while (m_wLoopIndex < BT_RULE_OBJ_COUNT) {
        // Reactions play one at a time. The index has moved on before the check, so an object that
        // reacted isn't asked again when the mode resumes.
        if (IsAnyObjectBusy(true))
            return;
        SBtObjWork* p = &g_BtObjWork[m_wLoopIndex++];
        if (IsPresent(p) && CheckDamageReaction(p))
            return;
    }
    m_nMode = BTM_PASS;
    m_nStep = 0;
}
