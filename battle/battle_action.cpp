// Action states, facing, the HP a hit takes with the CP both sides gain,
// running away, and the defensive rules of equipment and quartz.
#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "core/math_util.h"
#include "script/chr_status.h"
#include "script/data_table.h"

// ---- action state ----

void CBattle::SetActionType(WORD wState, SBtObjWork* pObj)
{
    // State 3 is not recorded as the previous action, so wPrevActNo still names the state set
    // before it. ApplyQuartzOnHit relies on this: a target that was in state 6 or 8 when state 3
    // was set still counts as casting there.
    if (wState != 3)
        pObj->wPrevActNo = wState;
    // The old count has to be saved before the next line clears it for the new state.
    pObj->wSavedCount = pObj->wActCount;
    pObj->wActCount = 0;
    pObj->wActNo = wState;
    if (wState == 24) {
        pObj->bCastReady = 1;
        pObj->bActDone = 1;
    }
}

// Both calls of this kind drop the marker and the object's effects; with bToIdle false it stops
// there and the action state is left alone.
void CBattle::ResetToIdle(SBtObjWork* pObj, bool bToIdle)
{
    BtEndEffect(&pObj->hMarker);
    ReleaseObjectEffects(pObj, false, 0);
    ReleaseObjectEffects(pObj, false, 1);
    if (!bToIdle)
        return;
    // An object in state 3 keeps that state and its running script; just its previous state is
    // cleared. The fields are written directly instead of through SetActionType, so wActCount and
    // wSavedCount are not touched.
    if (pObj->wActNo != 3) {
        StartObjScript(ObjIndex(pObj), 1);
        pObj->wActNo = 0;
    }
    pObj->wPrevActNo = 0;
}

void CBattle::SetRunAway(SBtObjWork* pObj)
{
    // One party member running takes every present member along, while an enemy leaves alone. The
    // matching flag records which side had a runaway.
    if (pObj->wFlags & BTF_PARTY) {
        for (int n = 0; n < BT_ENEMY_FIRST; ++n)
            if (IsPresent(&g_BtObjWork[n]))
                SetActionType(21, &g_BtObjWork[n]);
        m_bPartyRanAway = 1;
    } else {
        SetActionType(21, pObj);
        m_bEnemyRanAway = 1;
    }
}

// ---- facing ----

void CBattle::SetFacing(SBtObjWork* pObj, float fAngle)
{
    // The direction is held twice, in the work record and in the displayed character. Change it
    // through here so that the two stay equal.
    pObj->fDir = fAngle;
    pObj->pDisp->Chr.m_fDir = fAngle;
}

void CBattle::FacePosition(SBtObjWork* pObj, float x, float z)
{
    const float* p = pObj->pDisp->Chr.m_vPos;
    // The height is left at zero, so the angle is taken on the ground plane whatever the two
    // heights are.
    const D3DXVECTOR3 v(x - p[0], 0.0f, z - p[2]);
    SetFacing(pObj, GetVecAngle(&v));
}

void CBattle::FaceObject(SBtObjWork* pObj, int nOther, bool bForce)
{
    const SBtObjWork* o = BtObj(nOther);
    // bForce lifts just the presence test on pObj. An unknown object number and the object itself
    // are refused either way, since there would be no direction to turn to.
    if (!o || o == pObj || (!bForce && !IsPresent(pObj)))
        return;
    const float* p = pObj->pDisp->Chr.m_vPos;
    const float* q = o->pDisp->Chr.m_vPos;
    SetFacing(pObj, GetAngleDeg(q[2] - p[2], q[0] - p[0]));
}

// ---- the HP a hit takes and the CP it gives ----

namespace {

// CP of a hit: the raw gain g for a holder of c CP, with the 200 cap and the
// part above 100 counted half.
float CapCpGain(float c, float fLowRate, float fHighRate, float fRatio)
{
    // Above 100 CP the high rate is returned as it is, without the cap and the halving below.
    // Exactly 100 still takes the path below.
    if (c > 100.0f)
        return fRatio * fHighRate;
    float g = fRatio * fLowRate;
    // The cap comes first, so the halving works on a gain that already fits. With c = 80 and a raw
    // gain of 160, the gain is cut to 120, and then becomes (200 - 100) / 2 + 100 - 80 = 70.
    if (c + g > 200.0f)
        g = 200.0f - c;
    // For c = 90 and g = 20 the sum is 110: the 10 points up to 100 count in full, the 10 above
    // count 5, and the gain is 15.
    if (c + g > 100.0f)
        g = (c + g - 100.0f) / 2.0f + 100.0f - c;
    return g;
}

int TruncClamp(float f, int lo, int hi)
{
    // The negated comparison also sends a NaN to the lower bound. Testing both bounds before the
    // cast matters, because casting a float that does not fit an int is undefined.
    if (!(f >= static_cast<float>(lo)))
        return lo;
    if (f >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(f);
}

// Quartz worn in the equipment slots add to the share.
int AddQuartzShare(const SBtObjWork* p, int g, float f326, float f328, float f347)
{
    int n = g;
    // Each bonus is taken from the original g and not from the growing n, so the bonuses do not
    // compound and their order has no effect. Each adds at least 1. For g = 5 with shares 0.5, 1.0
    // and 0.5, all three together give 5 + 2 + 5 + 2 = 14.
    if (ObjHasEquip(p, 326))
        n += std::max(1, static_cast<int>(g * f326));
    if (ObjHasEquip(p, 328))
        n += std::max(1, static_cast<int>(g * f328));
    if (ObjHasEquip(p, 347))
        n += std::max(1, static_cast<int>(g * f347));
    return n;
}

} // namespace

void CBattle::ApplyHpDamage(SBtObjWork* pTarget, SBtObjWork* pAttacker, int nDamage)
{
    // pAttacker may be null. The target then still loses HP and gains CP, but no attacker gets CP
    // and wAttacker keeps its old value.
    LoseHp(pTarget, nDamage);
    // The popup takes 16 bits, so the shown number is held to 0..65535; LoseHp above gets the
    // damage unclamped.
    AddDamagePopup(pTarget->pDisp, static_cast<WORD>(std::clamp(nDamage, 0, 0xFFFF)), 0);
    const int nMax = pTarget->Status.m_nMaxHP;
    const float fDamage = static_cast<float>(std::max(nDamage, 0));
    if (pAttacker) {
        pAttacker->byActFlags |= 0x02;
        // Without a maximum HP there is no share to give.
        if (nMax > 0) {
            const float c = pAttacker->Status.m_wCP;
            // The attacker's ratio is maximum HP over damage, so weaker hits earn more. At 0 CP,
            // 999 damage on a target with 1000 HP gives 1000 / 1000 * 5 = 5, and 99 damage gives
            // 50, held to 10. The added 1 avoids a division by zero on a hit without damage.
            int g = TruncClamp(CapCpGain(c, 5.0f, 2.5f, static_cast<float>(nMax) / (fDamage + 1.0f)), 3, 10);
            // These divisions come after the clamp to 3..10 and may go below 3: a craft turns 3
            // into 1, and a chain of four turns 3 into 0. The test on m_sChainCount also keeps the
            // divisor from being zero.
            if (pAttacker->wActType == BTC_CRAFT || pAttacker->wActType == BTC_ZCRAFT)
                g /= 2;
            else if (pAttacker->wActType == BTC_CHAIN && m_sChainCount > 0)
                g /= m_sChainCount;
            g = AddQuartzShare(pAttacker, g, 0.5f, 1.0f, 0.5f);
            g = BtKeepTutorialCp(ObjIndex(pAttacker), g);
            // A gain of exactly 0, from the divisions or from the tutorial call, is raised to 1.
            AddCp(pAttacker, g == 0 ? 1 : g);
        }
    }
    if (nDamage > 0)
        pTarget->byActFlags |= 0x01;
    if (nMax > 0) {
        // The bit marks a hit of at least a twentieth of the maximum HP, such as 50 out of 1000.
        if (fDamage >= nMax * 0.05f)
            pTarget->byActFlags |= 0x08;
        const float c = pTarget->Status.m_wCP;
        // The target earns by the share of HP lost: at 0 CP, 250 damage out of 1000 gives 0.25 *
        // 40 = 10. The lower bound gives 5 even for a hit without damage.
        int g = TruncClamp(CapCpGain(c, 40.0f, 20.0f, fDamage / static_cast<float>(nMax)), 5, 40);
        g = AddQuartzShare(pTarget, g, 2.0f, 2.5f, 2.0f);
        g = BtKeepTutorialCp(ObjIndex(pTarget), g);
        AddCp(pTarget, g == 0 ? 1 : g);
    }
    // Sleep ends whatever the damage was, zero included.
    if (FindCondition(pTarget, COND_SLEEP))
        RecoverCondition(pTarget, COND_SLEEP);
    // A petrified target loses all the HP it has left. This reads m_nHP after the first LoseHp,
    // and the popup still shows nDamage.
    if (FindCondition(pTarget, COND_PETRIFY))
        LoseHp(pTarget, pTarget->Status.m_nHP);
    if (pAttacker)
        pTarget->wAttacker = pAttacker->ChrNo;
}

// ---- reflect and guard tests ----

namespace {

bool IsAttackCommand(WORD w) { return w == BTC_ATTACK || w == BTC_CRAFT || w == BTC_ZCRAFT || w == BTC_CHAIN; }

// Bit 0x4000 in the word at offset 2 of the action's record exempts it from both kinds of
// reflection.
bool IsReflectable(const SBtObjWork* a) { return !(ReadWord(GetBattleMagicData(a, a->wUseMagic) + 2) & 0x4000); }

} // namespace

bool CBattle::IsAttackReflected(const SBtObjWork* a, const SBtObjWork* t)
{
    // An action an object aims at itself is not reflected. The four commands of IsAttackCommand
    // are answered by quartz 650, arts by 651, so one action can match just one of the two tests.
    return a != t && IsAttackCommand(a->wActType) && ObjHasQuartz(t, 650) && IsReflectable(a);
}

bool CBattle::IsArtsReflected(const SBtObjWork* a, const SBtObjWork* t)
{
    return a != t && a->wActType == BTC_ARTS && ObjHasQuartz(t, 651) && IsReflectable(a);
}

bool CBattle::IsAttackGuarded(const SBtObjWork* a, const SBtObjWork* t)
{
    return a != t && IsAttackCommand(a->wActType) && FindCondition(t, COND_CRAFT_GUARD);
}

bool CBattle::IsArtsGuarded(const SBtObjWork* a, const SBtObjWork* t)
{
    return a != t && a->wActType == BTC_ARTS && FindCondition(t, COND_ARTS_GUARD);
}

bool CBattle::IsConditionBlocked(const SBtObjWork* pAttacker, const SBtObjWork* pTarget, DWORD dwBits)
{
    static constexpr DWORD kProtect[24] = {0,       0x1,     0x2,     0x4,      0x8,       0x10,
                                           0x20,    0x40,    0x80,    0x100,    0x200,     0x6,
                                           0x108,   0x3FF,   0x2A,    0x21,     0x88,      0x3,
                                           0x50,    0x204,   0x208000, 0x8A0000, 0x2AA8000, 0x2AA8000 | 0x3FF};
    for (int s = 3; s <= 4; ++s) {
        const WORD w = pTarget->wEquip[s];
        const BYTE* it = w ? FindItemData(w) : nullptr;
        // The item's kind indexes kProtect, whose last entry is 23, so the range test must stay
        // ahead of the lookup.
        if (!it || it[5] != 1 || it[6] == 0 || it[6] > 23)
            continue;
        // One shared bit is enough to block the whole request. Kind 11 holds 0x6, so it stops a
        // request for 0x4 and also one for 0x4 | 0x8.
        if (kProtect[it[6]] & dwBits)
            return true;
    }
    return IsAttackReflected(pAttacker, pTarget) || IsArtsReflected(pAttacker, pTarget);
}

// ---- quartz on a landed physical hit ----

void CBattle::ApplyQuartzOnHit(SBtObjWork* pTarget, SBtObjWork* pAttacker)
{
    const int ti = ObjIndex(pTarget);
    // Turn effects are kept for the first BT_RULE_OBJ_COUNT objects. For a target beyond them
    // mark() does nothing, while the pending critical, the breaking quartz and the broken cast
    // still work.
    DWORD* pTurn = ti < BT_RULE_OBJ_COUNT ? &m_dwTurnEffects[ti] : nullptr;
    auto mark = [&](DWORD bit) {
        if (pTurn)
            *pTurn |= bit;
    };
    for (int s = 0; s < QUARTZ_SLOT_COUNT; ++s) {
        // The index test has to come before byMiss is read.
        if ((ti < BT_RULE_OBJ_COUNT && pAttacker->byMiss[ti]) || (pTarget->wFlags2 & BTF2_NO_QUARTZ_HIT))
            return;
        const int q = pAttacker->wQuartz[s].m_wQuartz;
        if (q == 0)
            continue;
        const BYTE* it = FindItemData(q);
        const int nChance = it ? ReadShort(it + 12) : 0;
        auto roll = [&]() { return Random() % 100 < nChance; };
        static constexpr int kFamilies[9][3] = {{637, 682, 731}, {638, 683, 732}, {639, 684, 733},
                                                {640, 685, 734}, {641, 686, 735}, {642, 687, 736},
                                                {643, 688, 737}, {644, 689, 738}, {646, 680, 740}};
        bool bDone = false;
        for (int f = 0; f < 9 && !bDone; ++f) {
            if (q != kFamilies[f][0] && q != kFamilies[f][1] && q != kFamilies[f][2])
                continue;
            // Set before the roll, so a family quartz whose roll fails is still finished with.
            // Families 0 to 7 mark bit f, the last one 0x200: quartz 684 is in family 2 and marks
            // 0x04.
            bDone = true;
            if (roll())
                mark(f < 8 ? 1u << f : 0x200u);
        }
        if (bDone)
            continue;
        if (q == 645 || q == 681 || q == 739) {
            if (roll())
                m_bCriticalPending = 1;
        } else if (q == 647) {
            if (roll()) {
                mark(0x200);
                // The quartz breaks; the status keeps its points.
                pAttacker->wQuartz[s].m_wQuartz = 0;
                pAttacker->wQuartz[s].m_wLevel = 0;
            }
        } else if (q == 690) {
            if (roll())
                mark(0x100);
        } else if (q >= 705 && q <= 709) {
            const WORD prev = pTarget->wPrevActNo;
            // The roll stands last, so no random number is drawn unless there is a cast that may
            // be broken. Bit 0x02 in byte 3 of the target's action record protects the cast.
            // ResetToIdle clears wPrevActNo, so a second quartz of this range finds no cast left
            // to break.
            if ((prev == 6 || prev == 8) && !(GetBattleMagicData(pTarget, pTarget->wUseMagic)[3] & 0x02) && roll()) {
                pTarget->bCastBroken = 1;
                ResetToIdle(pTarget, true);
            }
        } else if (q == 744) {
            if (roll()) {
                static constexpr DWORD kBits[8] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x40, 0x80, 0x100};
                // The draw picks one of eight equal bands: 437 gives index 4 and marks 0x20. The
                // bit 0x10 is left out of the list.
                mark(kBits[RandomBelow(800) / 100]);
            }
        }
    }
}

// ---- cast times and element accessories ----

WORD GetCastTime(const SBtObjWork* pObj, int nMagic)
{
    long long t = ReadWord(GetBattleMagicData(pObj, nMagic) + 12);
    for (const SQuartzSlot& q : pObj->wQuartz) {
        if (q.m_wQuartz != 710 && q.m_wQuartz != 711)
            continue;
        const BYTE* it = FindItemData(q.m_wQuartz);
        // Each quartz cuts what the one before has left: two cuts of 50 turn 100 into 50 and then
        // 25. A quartz without an item record cuts nothing.
        const int v = it ? ReadShort(it + 12) : 0;
        // A negative cut from bad data lengthens the time, at most to what
        // the record's 16 bits hold.
        t = std::clamp<long long>(t - t * v / 100, 0, 0xFFFF);
    }
    if (g_dwDebugFlags & BTDBG_NO_CAST)
        return 0;
    return static_cast<WORD>(t);
}

void ApplyElementAccessories()
{
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork& o = g_BtObjWork[n];
        for (int nItem = 321; nItem <= 324; ++nItem) {
            if (!ObjHasEquip(&o, nItem))
                continue;
            const BYTE* it = FindItemData(nItem);
            // The range 1 to 4 keeps both e and its opposite 5 - e within the element entries.
            if (!it || it[7] < 1 || it[7] > 4)
                continue;
            const int e = it[7];
            // The item's own element is written just while its rate is still 100, so a rate set
            // earlier stands. The opposite element (1 with 4, 2 with 3) is overwritten regardless,
            // and there the highest item number worn wins.
            if (o.wElementRate[e] == 100)
                o.wElementRate[e] = ReadWord(it + 14);
            o.wElementRate[5 - e] = ReadWord(it + 16);
        }
    }
}

int GetEquipElements(const SBtObjWork* pObj)
{
    int bits = 0;
    for (WORD w : pObj->wEquip) {
        const BYTE* it = w ? FindItemData(w) : nullptr;
        if (!it)
            continue;
        const int k = it[4];
        // Just these item kinds add elements; the bits of several such items are joined, and empty
        // slots or unknown items add nothing.
        if ((k >= 1 && k <= 9) || k == 11 || k == 13 || k == 26 || k == 28 || k == 30)
            bits |= GetElementBits(it[7]);
    }
    return bits;
}
