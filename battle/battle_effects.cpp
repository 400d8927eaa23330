// What an action does to a target at its hit timing: the guards, then the
// two effect entries of its magic record.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "core/sound_effect.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"

namespace {

// Relies on RandomBelow(100) giving 0 to 99, so 0 percent never passes and 100 or more always
// does.
bool Chance(int nPercent) { return RandomBelow(100) < nPercent; }

// These kinds make COND_MAX_GUARD stop an action: 1, 2, 5 to 19, 23, 24 and 38. A kind missing
// here, such as 3 or 22, passes that guard unless the record's other kind is listed.
bool IsFullGuardKind(int k)
{
    switch (k) {
    case 1: case 5: case 2: case 6: case 7: case 8: case 9: case 23: case 24: case 38:
        return true;
    default:
        return k >= 10 && k <= 19;
    }
}

// Kinds 6, 9 and 38 use this to decide whether the target has an action under way that can be
// dropped or turned.
bool IsCasting(const SBtObjWork* p) { return p->wActNo == 6 || p->wActNo == 8; }

void Recover(SBtObjWork* t, std::initializer_list<DWORD> bits)
{
    for (DWORD b : bits)
        g_Battle.RecoverCondition(t, b);
}

// A random item the party holds whose record has both bits 0x09 of byte 2,
// among the first 150 by id; 0 when none.
int PickBreakableItem()
{
    std::vector<int> ids;
    for (const SItemSlot& s : g_GameState.m_Items) {
        // The id is checked against ITEM_SLOT_COUNT before the table lookup, and emptied slots are
        // passed over.
        if (s.m_wId == 0 || s.m_wId >= ITEM_SLOT_COUNT || s.m_wCount == 0)
            continue;
        const BYTE* p = FindItemData(s.m_wId);
        if (p && (p[2] & 0x09) == 0x09)
            ids.push_back(s.m_wId);
    }
    // std::unique only drops neighbours that are equal, so the sort must come first. An item held
    // in two slots then counts once and is no likelier than the others. The sort also makes the
    // cut to 150 keep the lowest ids.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() > 150)
        ids.resize(150);
    // Keeps RandomBelow from being called with 0 and the empty vector from being indexed. The
    // caller reads 0 as nothing to break.
    if (ids.empty())
        return 0;
    return ids[RandomBelow(static_cast<WORD>(ids.size()))];
}

void PlaySe(int n) { SoundEffectPlay(n, true, false, 0, false); }

} // namespace

// Runs kinds 1, 5 and 94. The damage is worked out first, then ApplyCritical may change it through
// the pointer, so both the HP change and g_nLastDamage carry the final number.
int CBattle::ApplyPhysicalDamage(BYTE, SBtObjWork* pActor, SBtObjWork* pTarget)
{
    int nDamage = GetDamage(pActor, pTarget, 0);
    ApplyQuartzOnHit(pTarget, pActor);
    ApplyCritical(pTarget, &nDamage);
    // With quartz 654 the damage is added to the target's HP instead of taken, and no turn effect
    // is requested. An object hitting itself gets no such benefit.
    if (ObjHasQuartz(pTarget, 654) && pTarget != pActor) {
        ChangeHp(pTarget, nDamage, true);
    } else {
        ApplyHpDamage(pTarget, pActor, nDamage);
        PlaySe(521);
        DebugTrace("物理ダメージ  ターゲット[%d] 自分[%d]\n", ObjIndex(pTarget), ObjIndex(pActor));
        const int ti = ObjIndex(pTarget);
        // m_dwTurnEffects is indexed only below BT_RULE_OBJ_COUNT, so objects beyond that range
        // take the damage without the extra conditions.
        if (ti < BT_RULE_OBJ_COUNT && m_dwTurnEffects[ti])
            RequestCondition(pActor, pTarget, m_dwTurnEffects[ti], 0, 0);
    }
    // Set on both paths, because kinds 8 and 91 in a later entry read it to heal the actor.
    g_nLastDamage = nDamage;
    return nDamage;
}

// Carries out one effect entry. True means the entry counts as landed, which is not the same as
// having changed something: a failed roll gives false for kinds 10 to 19 and 23, but true for
// kinds such as 38, 44 and 76. ApplyActionEffects uses the result for the hit mark and for system
// message 0.
bool MagicAddition(SBtObjWork* pActor, SBtObjWork* pTarget, BYTE byKind, const BYTE* pEntry)
{
    CBattle& b = g_Battle;
    // Cleared for each entry, so a critical left pending by the first does not reach the second.
    b.m_bCriticalPending = 0;
    DebugTrace("MagicAddition Chr[%d] Tgt[%d] Add[%d]\n", ObjIndex(pActor), ObjIndex(pTarget), byKind);
    // An entry is two words. Depending on the kind, the first is an amount, a percentage or a
    // condition's strength, and the second is mostly its turns. The cast to SHORT lets a strength
    // be negative: 0xFFF6 becomes -10.
    const int a = ReadWord(pEntry);
    const int bv = ReadWord(pEntry + 2);
    const DWORD turns = static_cast<DWORD>(bv);
    const SHORT value = static_cast<SHORT>(a);
    SBtObjWork* t = pTarget;
    const int ti = ObjIndex(t);
    auto request = [&](DWORD bits, DWORD n, SHORT v) { RequestCondition(pActor, t, bits, n, v); };

    switch (byKind) {
    case 1: case 5:
        b.ApplyPhysicalDamage(byKind, pActor, t);
        return true;
    // Follows the same path as ApplyPhysicalDamage, but with damage mode 1 and quartz 655, and
    // without ApplyQuartzOnHit.
    case 2: {
        int d = GetDamage(pActor, t, 1);
        b.ApplyCritical(t, &d);
        if (ObjHasQuartz(t, 655) && t != pActor) {
            b.ChangeHp(t, d, true);
        } else {
            b.ApplyHpDamage(t, pActor, d);
            PlaySe(521);
            DebugTrace("魔法ダメージ  ターゲット[%d] 自分[%d]\n", ti, ObjIndex(pActor));
            if (ti < BT_RULE_OBJ_COUNT && b.m_dwTurnEffects[ti])
                request(b.m_dwTurnEffects[ti], 0, 0);
        }
        g_nLastDamage = d;
        return true;
    }
    case 3:
        b.ChangeHp(t, b.ShowCritical(t, a), true);
        return true;
    case 4:
        b.ChangeEp(t, a, true);
        return true;
    case 6:
        // Bit 0x0200 in the word at offset 2 of the target's own magic record protects its cast
        // from being broken.
        if (IsCasting(t) && !(ReadWord(GetBattleMagicData(t, t->wUseMagic) + 2) & 0x0200)) {
            b.ResetToIdle(t, true);
            t->bInterrupted = 1;
        }
        return true;
    // A reflected effect, or a target with a Z-break reserve, is left alone without a message. It
    // still returns true, so system message 0 does not appear either.
    case 7:
        if (b.m_bReflecting || (ti < BT_RULE_OBJ_COUNT && b.m_byZBreakReserve[ti]))
            return true;
        if (t->wFlags2 & BTF2_AT_DELAY_RESIST) {
            BtShowMessage(t, "RESIST", 0xFFFFFFFF);
            return true;
        }
        BtShowMessage(t, "AT DELAY", 0xFF888888);
        AddAtDelay(t, static_cast<DWORD>(a));
        return true;
    // Heals the actor by the latest damage, so a record needs a damage kind in front of this one,
    // for example 1 and then 8.
    case 8:
        if (!b.m_bReflecting)
            b.ChangeHp(pActor, g_nLastDamage, true);
        return true;
    case 9: {
        // Only what the target has can move: with 30 EP and an entry of 50, it loses 30 and the
        // actor gains 30.
        const int n = std::min<int>(t->Status.m_wEP, a);
        b.ChangeEp(t, -n, true);
        b.ChangeEp(pActor, n, true);
        // The drain may leave too little EP for the cast under way. Its cost is compared after the
        // quartz cut, and a cast that can no longer be paid is dropped.
        if (IsCasting(t)) {
            const int nCost = ApplyQuartzCut(t->wChrId, ReadShort(GetBattleMagicData(t, t->wUseMagic) + 16));
            if (t->Status.m_wEP < nCost)
                b.ResetToIdle(t, true);
        }
        return true;
    }
    case 24: {
        const int n = std::min<int>(t->Status.m_wCP, a);
        b.UseCp(t, n, true);
        b.AddCpWithPopup(pActor, n, true);
        return true;
    }
    case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
        if (!Chance(a))
            return false;
        // Kinds 10 to 19 map to condition bits 0 to 9, so kind 12 requests 1 << 2, which is 0x4.
        request(1u << (byKind - 10), turns, 0);
        return true;
    case 20: request(COND_DEF_DOWN_A, turns, value); return true;
    case 21: request(COND_MAX_GUARD, turns, value); return true;
    case 22: request(COND_VANISH, turns, value); return true;
    case 25: case 26: case 27: case 28: case 29: case 30: case 31: case 32: case 33: case 34:
        // Needs the ten conditions from COND_STR_UP upward to stay on consecutive bits in this
        // order. Kind 27 requests COND_STR_UP shifted by two.
        request(COND_STR_UP << (byKind - 25), turns, value);
        return true;
    case 37: request(COND_MOV_UP, turns, value); return true;
    case 39: request(COND_MOV_DOWN, turns, value); return true;
    case 42: request(COND_CRAFT_GUARD, turns, value); return true;
    case 43: request(COND_ARTS_GUARD, turns, value); return true;
    case 23: {
        if (!Chance(a))
            return false;
        // When the roll passes but the party holds nothing breakable, nothing is shown and the
        // entry still counts as landed.
        if (const int nItem = PickBreakableItem()) {
            RemoveItem(nItem, 1);
            char sz[128];
            const char* pszName = GetItemName(nItem);
            std::snprintf(sz, sizeof(sz), "アイテム「%s」を壊された！", pszName ? pszName : "");
            BtOpenCaption(sz, 1500);
        }
        return true;
    }
    case 35:
        if (b.m_bReflecting || (ti < BT_RULE_OBJ_COUNT && b.m_byZBreakReserve[ti]))
            return true;
        t->dwAt = 0;
        BtShowMessage(t, "AT ADVANCE", 0xFFAAAAAA);
        return true;
    case 36: {
        // The loss is a percentage of max HP, capped at current HP. With max 2000, an entry of 30
        // asks for 600, but a target at 450 loses 450. The 64-bit product cannot overflow for
        // large HP values.
        const long long n = std::min<long long>(t->Status.m_nHP, static_cast<long long>(t->Status.m_nMaxHP) * a / 100);
        b.LoseHp(t, static_cast<int>(std::max<long long>(n, 0)));
        b.AddCp(t, bv);
        return true;
    }
    case 38:
        if (!Chance(a))
            return true;
        // The link, the forced target and the turning of the cast follow only if the condition was
        // really accepted.
        if (RequestCondition(pActor, t, COND_CHARM, turns, 0)) {
            t->wLinkObj = pActor->ChrNo;
            t->wForcedTarget = pActor->ChrNo;
            if (IsCasting(t)) {
                // The cast turns onto the provoker, or drops when it cannot
                // reach it.
                WORD wKind = 0;
                b.GetActionRange(t, &wKind, nullptr);
                const SHORT cell[2] = {static_cast<SHORT>(pActor->pDisp->Chr.m_vPos[0]),
                                       static_cast<SHORT>(pActor->pDisp->Chr.m_vPos[2])};
                // Range kinds from 10 up aim at a ground cell and lower ones at an object, so the
                // list is rebuilt from the actor's position or its number accordingly.
                if (wKind >= 10) {
                    t->sTargetX = cell[0];
                    t->sTargetZ = cell[1];
                    b.MakeTargetList(t, -1, cell);
                } else {
                    b.MakeTargetList(t, pActor->ChrNo, nullptr);
                }
                t->byTargetCur = 0;
                if (!b.IsInTargetList(t, pActor->ChrNo))
                    b.ResetToIdle(t, true);
            }
            b.FaceObject(t, pActor->ChrNo, false);
        }
        return true;
    case 40:
        b.RecoverBadConditions(t);
        return true;
    case 41:
        b.ReviveByEffect(t);
        return true;
    case 44:
        if (Chance(a))
            request(COND_COND_GUARD, turns, value);
        return true;
    case 45:
        if (Chance(a)) {
            request(COND_SHRINK, turns, 0);
            b.UseCp(t, 20, false);
        }
        return true;
    case 46: case 47:
        if (Chance(a))
            request(COND_SHRINK, turns, 2);
        return true;
    case 48: {
        b.ReviveByEffect(t);
        // The second word picks the unit: 0 heals the first word as a flat amount, anything else
        // as a percentage of max HP. With max 3000 and 25, that is 750. Reviving comes before the
        // heal.
        const int n = bv == 0 ? a : static_cast<int>(static_cast<long long>(t->Status.m_nMaxHP) * a / 100);
        b.ChangeHp(t, b.ShowCritical(t, n), true);
        return true;
    }
    case 49: case 68:
        Recover(t, {COND_STR_DOWN, COND_DEF_DOWN, COND_SPD_DOWN, COND_ADF_DOWN, COND_AGL_DOWN, COND_MOV_DOWN});
        return true;
    case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57: case 58:
        // Kinds 50 to 58 map to bits 0 to 8, so kind 55 recovers 0x20.
        b.RecoverCondition(t, 1u << (byKind - 50));
        return true;
    case 59: Recover(t, {0x8, 0x80}); return true;
    case 60: Recover(t, {0x4}); return true;
    case 61: Recover(t, {0x1, 0x40, 0x20}); return true;
    case 62: b.AddCpWithPopup(t, a, true); return true;
    case 63: Recover(t, {0x1, 0x80}); return true;
    case 64: request(COND_STR_UP | COND_DEF_UP, turns, value); return true;
    case 65: request(COND_STR_DOWN | COND_DEF_DOWN, turns, value); return true;
    case 67: request(COND_ADF_DOWN | COND_DEF_DOWN, turns, value); return true;
    case 70: {
        // KO is tested before reviving, since it picks the amount: the second word for a fallen
        // target, the first for one still standing.
        if (FindCondition(t, COND_KO)) {
            b.ReviveByEffect(t);
            b.ChangeHp(t, b.ShowCritical(t, bv), true);
        } else {
            b.ChangeHp(t, b.ShowCritical(t, a), true);
        }
        b.RecoverBadConditions(t);
        // Reads past its own entry. From the first slot, offsets 4 and 6 are the second entry's
        // words, which here hold the turns and strength of the defence boost.
        if (pActor->byZCraftLevel == 2)
            request(COND_DEF_UP, ReadWord(pEntry + 4), static_cast<SHORT>(ReadWord(pEntry + 6)));
        return true;
    }
    case 71: Recover(t, {0x1, 0x8}); return true;
    case 72: Recover(t, {0x80, 0x40, 0x10}); return true;
    case 73: Recover(t, {0x100, 0x8, 0x4}); return true;
    case 74: Recover(t, {0x1, 0x20}); return true;
    case 75:
        request(COND_MOV_UP, turns, 1);
        request(COND_SPD_UP, turns, 10);
        return true;
    case 76:
        if (Chance(a))
            request(1u << RandomBelow(9), turns, 0);
        return true;
    case 90:
        request(COND_MAX_GUARD, static_cast<DWORD>(pActor->byZCraftLevel == 2 ? bv : a), 0);
        return true;
    case 91:
        if (Chance(a))
            b.ChangeHp(pActor, static_cast<int>(static_cast<long long>(g_nLastDamage) * bv / 100), true);
        return true;
    case 92: {
        const int d = GetDamage(pActor, t, 1);
        if (d != 0 && !b.m_bReflecting) {
            // A tenth of the computed damage moves as EP while HP stays untouched. The minimum of
            // 1 matters for small hits: 7 gives 0.7, which would truncate to 0.
            const int n = std::max(1, static_cast<int>(d * 0.1));
            b.ChangeEp(t, -n, true);
            b.ChangeEp(pActor, n, true);
        }
        return true;
    }
    case 93:
        if (t->wFlags & BTF_ENEMY) {
            // One theft is tried per stolen item value: 0 means there is nothing to take, and 9999
            // is written after the first enemy is tried, whether or not the roll passed. The entry
            // always returns false, so it never counts as landed by itself.
            if (b.m_wStolenItem != 0 && b.m_wStolenItem != 9999 && Chance(a))
                t->bStolen = 1;
            b.m_wStolenItem = 9999;
        }
        return false;
    case 94:
        b.ApplyPhysicalDamage(byKind, pActor, t);
        if (Chance(bv))
            request(0x80, turns, 0);
        return true;
    case 95:
        // The two words form one 32-bit mask, low half first: 0x0100 and 0x0001 recover
        // 0x00010100.
        b.RecoverCondition(t, static_cast<DWORD>(a) | (static_cast<DWORD>(bv) << 16));
        return true;
    case 96: {
        static constexpr DWORD kBits[4] = {COND_STR_DOWN, COND_DEF_DOWN, COND_SPD_DOWN, COND_MOV_DOWN};
        request(kBits[RandomBelow(4)], turns, value);
        return true;
    }
    case 97:
        request(COND_STR_UP | COND_SPD_UP | COND_ATS_UP, turns, value);
        return true;
    // Does nothing, yet counts as landed, unlike an unknown kind.
    case 69:
        return true;
    default:
        return false;
    }
}

// Called for one target at a time. The checks run from cheapest to last resort: battle state,
// miss, guards, reflection, and only then the effects. Each guard returns early, so a blocked
// action applies neither entry.
void CBattle::ApplyActionEffects(SBtObjWork* pActor, SBtObjWork* pTarget)
{
    const int ti = ObjIndex(pTarget);
    if ((m_dwFlags & BTL_SETTLE) || ((m_dwFlags & BTL_NO_ENEMY_HIT) && ti >= BT_ENEMY_FIRST))
        return;
    if (ti < BT_RULE_OBJ_COUNT && pActor->byMiss[ti]) {
        BtShowSystemMsg(pTarget, 0);
        return;
    }
    // Comes after the miss check but before the guards, so a guarded item use still reaches the
    // recipe step.
    if (pActor->wActType == BTC_ITEM)
        BtLearnRecipeFromItem(pActor->wUseMagic);
    const BYTE* rec = GetBattleMagicData(pActor, pActor->wUseMagic);
    const int k1 = rec[6];
    const int k2 = rec[7];
    const int nBonus = BtGetBonusHeadKind();
    const WORD cmd = pActor->wActType;

    // One guardable kind in either slot blocks the whole record, including an entry that would
    // pass alone. Bonus 15 acts like the condition.
    if ((FindCondition(pTarget, COND_MAX_GUARD) || nBonus == 15) && (IsFullGuardKind(k1) || IsFullGuardKind(k2))) {
        BtShowMessage(pTarget, "GUARD", 0xFFFFFFFF);
        CountDownConditions(pTarget, 1, 2, COND_MAX_GUARD);
        pTarget->bGuarded = 1;
        return;
    }
    auto isAny = [&](std::initializer_list<int> ks) {
        for (int k : ks)
            if (k1 == k || k2 == k)
                return true;
        return false;
    };
    // Kinds 20, 42 and 3 pass this guard, and arts and items are not covered by it at all.
    if (FindCondition(pTarget, COND_CRAFT_GUARD) && !isAny({20, 42, 3}) &&
        (cmd == BTC_ATTACK || cmd == BTC_CRAFT || cmd == BTC_ZCRAFT)) {
        BtShowMessage(pTarget, "GUARD", 0xFFFFFFFF);
        CountDownConditions(pTarget, 1, 2, COND_CRAFT_GUARD);
        pTarget->bGuarded = 1;
        return;
    }
    if (FindCondition(pTarget, COND_ARTS_GUARD) && !isAny({43, 3}) && cmd == BTC_ARTS) {
        BtShowMessage(pTarget, "GUARD", 0xFFFFFFFF);
        CountDownConditions(pTarget, 1, 2, COND_ARTS_GUARD);
        pTarget->bGuarded = 1;
        return;
    }
    // bGuarded outlasts the guard that set it, so a later hit is still stopped here after the
    // condition has been used up.
    if (pTarget->bGuarded || IsAttackReflected(pActor, pTarget) || IsArtsReflected(pActor, pTarget))
        return;

    // Both entries are run into separate variables because a joined || would skip the second once
    // the first landed. Their order matters too, as the second may use the first's damage.
    const bool bTook1 = MagicAddition(pActor, pTarget, static_cast<BYTE>(k1), rec + 20);
    const bool bTook2 = MagicAddition(pActor, pTarget, static_cast<BYTE>(k2), rec + 24);
    bool bThird = false;
    // A physical kind under bonus 13 or 14 borrows one entry of the BT_MAGIC_BONUS record: its
    // first for 13, its second for 14.
    if (isAny({1, 5}) && (nBonus == 13 || nBonus == 14)) {
        const BYTE* r8 = GetBattleMagicData(nullptr, BT_MAGIC_BONUS);
        bThird = nBonus == 13 ? MagicAddition(pActor, pTarget, r8[6], r8 + 20)
                              : MagicAddition(pActor, pTarget, r8[7], r8 + 24);
    }
    // Only the record's own entries set the hit mark. The bonus entry landing alone merely keeps
    // system message 0 away.
    if (bTook1 || bTook2) {
        if ((pTarget->wFlags & BTF_ENEMY) && ti < BT_RULE_OBJ_COUNT)
            m_byHitMark[ti] = 1;
    } else if (!bThird) {
        BtShowSystemMsg(pTarget, 0);
    }
}
