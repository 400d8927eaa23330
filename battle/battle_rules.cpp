// The numbers of a battle: damage, criticals, hit rolls, AT delays, the
// area and reach of an action, movement, and the HP/EP/CP changes that keep
// gauges and floating numbers in step.
#include <algorithm>
#include <climits>
#include <cmath>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"

namespace {

// Turns the state of an acting object and its target into damage, hits, delays, sizes and gauge
// changes. Most rules read the actor's wActType and its data record, so the action must be chosen
// first. RollHit leaves its result in the actor's byMiss, which StealItem reads later, and
// GetDamage may leave a critical pending in g_Battle for ApplyCritical to consume. HP, EP and CP
// changes are clamped before the gauges and popups are told, so what is shown matches what was
// applied.
constexpr float kGridDiagonal = 24.041630f;  // sqrt(578)
// Indexed like wElementRate; ShowAttGuard picks the text colour from it.
constexpr DWORD kElementColor[8] = {0xFFFFFFFF, 0xFFAA4400, 0xFF2222FF, 0xFFFF1100,
                                    0xFF88FF88, 0xFFFFEE44, 0xFF888888, 0xFFFFFFFF};
// The element bit of each rate, in the order the rates are tested.
constexpr int kElementBit[8] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x80};

// A value the rules computed in floating point, as an int (NaN gives 0).
int ClampToInt(double d)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, lands here
    // too. Casting NaN or an out-of-range double to int is undefined in C++, so both ends are
    // dealt with before the cast.
    if (!(d > INT_MIN))
        return d != d ? 0 : INT_MIN;
    if (d >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(d);
}

int ClampToInt(long long n) { return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX)); }

// Random() modulo n; 0 for n of 0 or less.
int RandomBelowInt(long long n)
{
    // Stops a zero or negative n from becoming a divisor or wrapping when narrowed to WORD. An n
    // above 65535 counts as 65535.
    if (n <= 0)
        return 0;
    return RandomBelow(static_cast<WORD>(std::min<long long>(n, 0xFFFF)));
}

// The value of the object's condition of that kind, 0 without it.
int CondValue(const SBtObjWork* p, DWORD dwKind)
{
    const SBtCondition* c = FindCondition(p, dwKind);
    return c ? c->sValue : 0;
}

// Value% of a base stat.
long long Percent(int nBase, int nValue) { return static_cast<long long>(nBase) * nValue / 100; }

// Ranges are inclusive. The condition's value selects which stats suffer: 0 cuts SPD, 2 cuts STR
// and DEF, both cut movement, and 0 to 2 all shorten range.
bool HasShrinkValue(const SBtObjWork* p, int nLow, int nHigh)
{
    const SBtCondition* c = FindCondition(p, COND_SHRINK);
    return c && c->sValue >= nLow && c->sValue <= nHigh;
}

int Stat(const SChrStatus& s, EStat e) { return s.m_sStat[e]; }

// True when both objects are on the same side, two enemies included, not just two party members.
bool IsPartyParty(const SBtObjWork* a, const SBtObjWork* b)
{
    return ((a->wFlags & BTF_PARTY) && (b->wFlags & BTF_PARTY)) ||
           ((a->wFlags & BTF_ENEMY) && (b->wFlags & BTF_ENEMY));
}

const BYTE* ItemRecord(int nItem) { return nItem ? FindItemData(nItem) : nullptr; }

} // namespace

// ---- damage ----

long long SpreadRawDamage(long long raw, long long def)
{
    // A hopeless attack can still scratch for 1, more often the higher def is and the smaller the
    // shortfall. With raw -50 and def 200, a roll of 0 to 49 must fall below 5, a one in ten
    // chance.
    if (raw <= 0)
        return RandomBelowInt(-raw) < def / 40 ? 1 : 0;
    // The spread only adds to raw. With raw 150, s is 10 and the remainder runs from 0 to 18,
    // giving 160 to 178. Below 15 there is no spread.
    const long long s = raw / 15;
    if (s < 1)
        return raw;
    const int r = Random() & 0xFFFF;
    return raw + s + r % (2 * s - 1);
}

// byKind 0 sets STR against DEF, 1 sets ATS against ADF, and other values set STR against DEF
// without the stat conditions. HP is not touched here; the caller gets the amount.
int GetDamage(SBtObjWork* pAttacker, SBtObjWork* pTarget, BYTE byKind)
{
    CBattle& b = g_Battle;
    // Scripted battles bypass every other rule, target guards and quartz included, and add 0 to
    // 299 to the script's figure.
    if (b.m_dwFlags & BTL_SCRIPTED)
        return ClampToInt(static_cast<long long>(b.m_dwScriptDamage) + RandomBelow(300));
    // A petrified target loses all its remaining HP, whatever the attacker's strength.
    if (FindCondition(pTarget, COND_PETRIFY))
        return pTarget->Status.m_nHP;

    const SBtObjWork* a = pAttacker;
    const SBtObjWork* t = pTarget;
    const BYTE* rec = GetBattleMagicData(a, a->wUseMagic);
    // power stays the unmodified stat while bonuses gather in strAdd, so the percentages below add
    // up instead of compounding.
    long long power = byKind == 1 ? static_cast<long long>(Stat(a->Status, STAT_ATS) * 1.2) : Stat(a->Status, STAT_STR);
    long long strAdd = 0;
    const int nBonus = BtGetBonusHeadKind();
    if (nBonus == 7)
        strAdd += static_cast<long long>(power * 0.1);
    else if (nBonus == 8)
        strAdd += static_cast<long long>(power * 0.5);
    if (a->wCmbType == 1)
        strAdd += power * a->CmbValue.nValue / 100;
    long long act = ReadShort(rec + 20);
    // The record's strength grows by one percent per level: 200 at level 50 becomes 300, and 450
    // when byZCraftLevel is 2.
    if (a->wActType == BTC_ZCRAFT && (a->wFlags & BTF_PARTY)) {
        act += static_cast<long long>(a->Status.m_wLevel * 0.01 * act);
        if (a->byZCraftLevel == 2)
            act = static_cast<long long>(act * 1.5);
    }
    strAdd += act;
    const int nBaseStr = Stat(a->BaseStatus, STAT_STR);
    if (byKind == 0) {
        // Conditions are percentages of the base stat, not the current one, so raising and
        // lowering by the same value cancel out.
        strAdd += Percent(nBaseStr, CondValue(a, COND_STR_UP));
        strAdd -= Percent(nBaseStr, CondValue(a, COND_STR_DOWN));
        if (HasShrinkValue(a, 2, 2))
            strAdd -= Percent(nBaseStr, 50);
    } else if (byKind == 1) {
        strAdd += Percent(Stat(a->BaseStatus, STAT_ATS), CondValue(a, COND_ATS_UP));
    }

    long long defence;
    long long defAdd = 0;
    if (byKind == 0) {
        const int nBaseDef = Stat(t->BaseStatus, STAT_DEF);
        defence = Stat(t->Status, STAT_DEF);
        defAdd += Percent(nBaseDef, CondValue(t, COND_DEF_UP));
        defAdd -= Percent(nBaseDef, CondValue(t, COND_DEF_DOWN));
        defAdd -= Percent(nBaseDef, CondValue(t, COND_DEF_DOWN_A));
        if (HasShrinkValue(t, 2, 2))
            defAdd -= Percent(nBaseDef, 50);
    } else if (byKind == 1) {
        const int nBaseAdf = Stat(t->BaseStatus, STAT_ADF);
        defence = Stat(t->Status, STAT_ADF);
        defAdd += Percent(nBaseAdf, CondValue(t, COND_ADF_UP));
        defAdd -= Percent(nBaseAdf, CondValue(t, COND_ADF_DOWN));
    } else {
        defence = Stat(t->Status, STAT_DEF);
    }
    if (t->wCmbType == 2)
        defAdd += defence * t->CmbValue.nValue / 100;
    // Each combo step adds a tenth of base STR, whichever byKind is in use.
    strAdd += static_cast<long long>(nBaseStr * a->byCombo * 0.1);
    // Has to follow every addition to strAdd: an item's strength comes from its record alone, so
    // the user's stats, conditions and combo are thrown away. The target's defence still counts.
    if (a->wActType == BTC_ITEM) {
        power = ReadWord(rec + 20);
        strAdd = 0;
    }
    long long str = power + strAdd;
    const long long def = defence + defAdd;

    int bits = GetElementBits(rec[4]);
    // Only these physical commands carry the elements of the equipment; arts and items use the
    // record's own.
    if (a->wActType == BTC_ATTACK || a->wActType == BTC_CRAFT || a->wActType == BTC_ZCRAFT)
        bits |= GetEquipElements(a);
    if (bits) {
        int nRate = 0;
        for (int i = 0; i < BT_ELEMENT_RATES; ++i) {
            if (!(bits & kElementBit[i]))
                continue;
            // With several elements the best rate wins. The guard text depends on the highest rate
            // so far: rates 50 then 120 show it once, while 120 then 50 never do, and both scale
            // str by 120 percent.
            nRate = std::max<int>(nRate, t->wElementRate[i]);
            if (nRate < 100)
                b.ShowAttGuard(pTarget, i);
        }
        str = str * nRate / 100;
    }
    if ((g_dwDebugFlags & BTDBG_STR_9000) && ObjIndex(a) < BT_ENEMY_FIRST)
        str = 9000;

    // Equals 3 times str less 2.5 times def. With str 100 and def 80 raw is 100, which the spread
    // turns into 106 to 116. Once str drops to five sixths of def, raw reaches 0 and only the
    // scratch roll is left.
    int nDamage = ClampToInt(SpreadRawDamage((6 * str - 5 * def) / 2, def));
    if (a->wCmbType == 3)
        nDamage = ClampToInt(static_cast<double>(nDamage) * a->CmbValue.fFactor);
    if (t->bGuarded || nDamage < 0)
        nDamage = 0;
    // The two quartz mirror each other: 741 halves byKind 0 and doubles the rest, 742 does the
    // reverse. Wearing both cancels out except for rounding, as 101 becomes 50 and then 100.
    if (ObjIndex(t) < BT_ENEMY_FIRST && (t->wFlags & BTF_PARTY)) {
        if (ObjHasQuartz(t, 741))
            nDamage = byKind == 0 ? nDamage / 2 : ClampToInt(2LL * nDamage);
        if (ObjHasQuartz(t, 742))
            nDamage = byKind == 0 ? ClampToInt(2LL * nDamage) : nDamage / 2;
    }
    // A hit that would leave 1 or 2 HP finishes the target instead: 98 damage against 100 HP
    // becomes 100. It must come after all scaling, since it depends on the final amount.
    const long long left = static_cast<long long>(t->Status.m_nHP) - nDamage;
    if (left == 1 || left == 2)
        nDamage = t->Status.m_nHP;
    // Only marks the critical; the returned damage does not include it until ApplyCritical runs.
    if (nBonus == 12)
        b.m_bCriticalPending = 1;
    return nDamage;
}

// Consumes the pending flag, so one mark boosts one amount. It does nothing when no critical is
// pending.
void CBattle::ApplyCritical(SBtObjWork* pTarget, int* pnAmount)
{
    if (!m_bCriticalPending)
        return;
    // Tiny amounts are replaced by 3 to 5 before half is added, so even 0 ends as 4, 6 or 7. An
    // amount of 100 becomes 150.
    int n = *pnAmount;
    if (n < 5)
        n = 3 + RandomBelow(3);
    *pnAmount = ClampToInt(static_cast<long long>(n) + n / 2);
    BtShowMessage(pTarget, "CRITICAL", 0xFFFFAA00);
    m_bCriticalPending = 0;
}

int CBattle::ShowCritical(SBtObjWork* pTarget, int nAmount)
{
    // Marks and consumes in one call, for amounts that did not come through GetDamage. A flag
    // already pending is applied as well, but the boost is never doubled.
    if (BtGetBonusHeadKind() == 12)
        m_bCriticalPending = 1;
    ApplyCritical(pTarget, &nAmount);
    return nAmount;
}

void CBattle::ShowAttGuard(SBtObjWork* pTarget, int nElement)
{
    // The mask keeps the index inside the eight colours.
    BtShowMessage(pTarget, "ATT GUARD", kElementColor[nElement & 7]);
}

// ---- hits ----

bool RollHit(SBtObjWork* pAttacker, SBtObjWork* pTarget)
{
    const CBattle& b = g_Battle;
    const SBtObjWork* a = pAttacker;
    const SBtObjWork* t = pTarget;
    const BYTE* rec = GetBattleMagicData(a, a->wUseMagic);
    bool bHit;
    // The order of these tests is the priority: a target that is always missed beats even scripted
    // battles, and same-side or sure-hit actions beat the debug miss switch.
    if (t->wFlags2 & BTF2_ALWAYS_MISSED) {
        bHit = false;
    } else if ((rec[3] & 0x01) || IsPartyParty(a, t)) {
        bHit = true;
    } else if (g_dwDebugFlags & BTDBG_ALL_MISS) {
        bHit = false;
    } else if ((g_dwDebugFlags & BTDBG_ALL_HIT) || (b.m_dwFlags & (BTL_ALL_HIT | BTL_SCRIPTED)) ||
               FindCondition(t, COND_DISABLING)) {
        bHit = true;
    } else {
        const long long hit = std::max(0, static_cast<int>(Stat(a->Status, STAT_DEX)));
        // Here the AGL conditions are plain points, not percentages. The floor at 0 keeps a
        // heavily slowed target from making the roll range negative.
        long long mis = std::max(0, Stat(t->Status, STAT_AGL) - CondValue(t, COND_AGL_DOWN) + CondValue(t, COND_AGL_UP));
        if (a->wActType == BTC_ZCRAFT)
            mis /= 2;
        if (a->wActType == BTC_ARTS) {
            bHit = true;
        } else {
            const int r = RandomBelowInt(10 * hit + 10 * mis);
            DebugTrace("Hit %d(HIT*10) Mis %d(MIS*10) 命中は(%d - %d) 結果[%d]\n", static_cast<int>(10 * hit),
                       static_cast<int>(10 * mis), 0, static_cast<int>(10 * hit), r);
            // The chance is hit over hit plus mis. With DEX 90 and AGL 10 the roll is 0 to 999 and
            // 100 or more hits, so 90 percent. If both are 0 the roll is 0 and hits.
            bHit = r >= 10 * mis;
            // Blindness is a second roll that turns 70 percent of would-be hits into misses; it
            // never affects arts or the forced hits above.
            if (bHit && (FindCondition(a, COND_BLIND) || (g_dwDebugFlags & BTDBG_BLIND)) &&
                RandomBelow(10000) < 7000)
                bHit = false;
        }
    }
    // Remembered per target index, so later steps such as StealItem can see the result without
    // rolling again.
    const int ti = ObjIndex(t);
    if (ti >= 0 && ti < BT_RULE_OBJ_COUNT)
        pAttacker->byMiss[ti] = bHit ? 0 : 1;
    return bHit;
}

void CBattle::RollHits(SBtObjWork* pActor)
{
    // The returned results are dropped on purpose: what counts is the byMiss entry RollHit writes
    // for each target.
    for (int i = 0; i < pActor->byTargetNum && i < BT_TARGET_MAX; ++i)
        if (SBtObjWork* t = BtObj(pActor->wTarget[i]))
            RollHit(pActor, t);
}

// ---- AT ----

DWORD CalcAtDelay(const SBtObjWork* pObj, DWORD dwBase)
{
    // Delay is inversely proportional to speed. With base 3000 and SPD 40 it is 7500; a SPD_UP of
    // 25 on a base SPD of 40 makes the speed 50 and the delay 6000.
    const int nBase = Stat(pObj->BaseStatus, STAT_SPD);
    long long spd = Stat(pObj->Status, STAT_SPD);
    spd += Percent(nBase, CondValue(pObj, COND_SPD_UP));
    spd -= Percent(nBase, CondValue(pObj, COND_SPD_DOWN));
    if (HasShrinkValue(pObj, 0, 0))
        spd -= Percent(nBase, 70);
    // Also protects the division below: speed brought to nothing gives no delay at all.
    if (spd <= 0)
        return 0;
    return static_cast<DWORD>(std::min<long long>(static_cast<long long>(dwBase) * 100 / spd, 0xFFFFFFFF));
}

void AddAtDelay(SBtObjWork* pObj, DWORD dwBase)
{
    // Summed in 64 bits so that the cap sees the true total and not a wrapped DWORD.
    const long long at = static_cast<long long>(pObj->dwAt) + CalcAtDelay(pObj, dwBase);
    pObj->dwAt = static_cast<DWORD>(std::min<long long>(at, BT_AT_MAX));
}

void AdvanceAt(SBtObjWork* pObj, DWORD n)
{
    // dwAt is unsigned, so taking off more than is left would wrap to a huge delay. dwAtTotal
    // still counts the full n.
    pObj->dwAt -= std::min(n, pObj->dwAt);
    pObj->dwAtTotal += n;
}

WORD GetActionAtDelay(SBtObjWork* pObj, WORD wCommand, WORD wNumber, bool bStarting)
{
    // Gives the base delay before speed is applied. bStarting matters only for arts, which then
    // use their cast time, and crafts, which read offset 12 instead of 14.
    const BYTE* rec = GetBattleMagicData(pObj, wNumber);
    WORD w = 0;
    switch (wCommand) {
    case BTC_ATTACK: case BTC_MOVE: case BTC_MOVE_LIKE: case BTC_ZCRAFT: case BTC_CHAIN:
        w = ReadWord(rec + 14);
        break;
    case BTC_ARTS:
        w = bStarting ? GetCastTime(pObj, wNumber) : ReadWord(rec + 14);
        break;
    case BTC_CRAFT:
        w = ReadWord(rec + (bStarting ? 12 : 14));
        break;
    case BTC_ITEM:
        // Items and waiting use one fixed record each, so wNumber has no effect on their delay.
        w = ReadWord(GetBattleMagicData(nullptr, BT_MAGIC_ITEM_RECORD) + 14);
        break;
    case BTC_WAIT:
        w = ReadWord(GetBattleMagicData(nullptr, BT_MAGIC_WAIT) + 14);
        break;
    default:
        break;
    }
    if (BtGetBonusHeadKind() == 16) {
        const CBattle& b = g_Battle;
        // Under this bonus actions are free, but in a chain only its first member benefits; the
        // others keep their delay.
        const bool bLeader = b.m_sChainCount > 0 && b.m_wChain[0] == pObj->ChrNo;
        if (wCommand != BTC_CHAIN || bLeader)
            w = 0;
    }
    return w;
}

// ---- area and reach ----

float CBattle::GetActionRange(SBtObjWork* pObj, WORD* pwKind, float* pfSize)
{
    // Yields the size of the area an action covers, while GetObjectActionRange yields how far it
    // reaches. Either output pointer may be null.
    const BYTE* rec = GetBattleMagicData(pObj, pObj->wUseMagic);
    const int nRecordSize = ReadShort(rec + 10);
    float fSize = 0.0f;
    WORD wKind = 0;
    switch (pObj->wActType) {
    case BTC_ATTACK: {
        fSize = static_cast<float>(nRecordSize);
        wKind = rec[5];
        // A real weapon's own area kind replaces the record's; an empty slot or the empty-weapon
        // item keeps it.
        const WORD wWeapon = pObj->wEquip[0];
        if (wWeapon != 0 && wWeapon != ITEM_EMPTY_WEAPON)
            if (const BYTE* it = GetItemData(wWeapon))
                wKind = it[9];
        for (WORD w : pObj->wEquip)
            if (const BYTE* it = ItemRecord(w))
                fSize += ReadShort(it + 12);
        break;
    }
    case BTC_ARTS: case BTC_ZCRAFT:
        fSize = static_cast<float>(nRecordSize);
        wKind = rec[5];
        if (pObj->wActType == BTC_ARTS && (ReadWord(rec + 2) & 0x2000)) {
            for (const SQuartzSlot& q : pObj->wQuartz) {
                const BYTE* it = ItemRecord(q.m_wQuartz);
                if (!it || it[4] != 28)
                    continue;
                const int v = ReadShort(it + 12);
                // Kinds 3 and 12 gain the whole value, others half in whole numbers: 5 adds 2.
                fSize += wKind == 3 || wKind == 12 ? static_cast<float>(v) : static_cast<float>(v / 2);
            }
        }
        break;
    case BTC_CRAFT: case BTC_ITEM:
        fSize = static_cast<float>(nRecordSize);
        wKind = rec[5];
        break;
    case BTC_CHAIN: {
        static constexpr float kChainSize[4] = {0.5f, 1.5f, 2.25f, 3.0f};
        wKind = rec[5];
        // Grows with the number of members, up to four; larger counts use the last entry and an
        // empty chain has no area.
        fSize = m_sChainCount >= 1 ? kChainSize[std::min<int>(m_sChainCount, 4) - 1] : 0.0f;
        break;
    }
    default:
        break;
    }
    // Sizes of this kind are in thousandths, so 500 means 0.5. It skips the shrink, the full-field
    // limit and the other adjustments.
    if (wKind == 19) {
        fSize *= 0.001f;
    } else {
        if (pObj->wActType != BTC_ZCRAFT && HasShrinkValue(pObj, 0, 2))
            fSize *= 0.6f;
        // Must precede the test against 100, or a size of 1500 thousandths would be taken for the
        // whole field.
        if (wKind == 18)
            fSize *= 0.001f;
        if (fSize >= 100.0f || wKind == 13)
            fSize = kGridDiagonal * 0.5f;
        // Tests the record's size, not fSize, so equipment bonuses do not stop the fallback to the
        // object's own diameter.
        if (wKind == 17 && nRecordSize == 0)
            fSize = pObj->fRadius * 2.0f;
    }
    if (pwKind)
        *pwKind = wKind;
    if (pfSize)
        *pfSize = fSize;
    return fSize;
}

float GetObjectActionRange(SBtObjWork* pObj, bool bWithMove)
{
    const BYTE* rec = GetBattleMagicData(pObj, pObj->wUseMagic);
    float fReach = 0.0f;
    // Plain attacks always add equipment reach and base RNG; arts and crafts do so only when their
    // record sets 0x0400.
    auto addGear = [&]() {
        for (WORD w : pObj->wEquip)
            if (const BYTE* it = ItemRecord(w))
                fReach += ReadShort(it + 10);
        fReach += pObj->BaseStatus.m_sRNG;
    };
    switch (pObj->wActType) {
    case BTC_ATTACK:
        fReach = ReadShort(rec + 8);
        addGear();
        break;
    case BTC_ARTS: case BTC_CRAFT: case BTC_ZCRAFT: case BTC_CHAIN:
        fReach = ReadShort(rec + 8);
        if (ReadWord(rec + 2) & 0x0400)
            addGear();
        break;
    case BTC_ITEM:
        fReach = ReadShort(rec + 8);
        break;
    default:
        break;
    }
    WORD wKind = 0;
    // Called only for the area kind, which a weapon may have changed from the record's.
    g_Battle.GetActionRange(pObj, &wKind, nullptr);
    // Done before the shrink, so a shrunken object's unlimited reach becomes 0.6 of the diagonal,
    // about 14.4, rather than staying unlimited.
    if (fReach >= 100.0f)
        fReach = kGridDiagonal;
    if (wKind == 13 || wKind == 14)
        fReach = 0.0f;
    if (pObj->wActType != BTC_ZCRAFT && HasShrinkValue(pObj, 0, 2))
        fReach *= 0.6f;
    if (bWithMove && (wKind == 1 || wKind == 2))
        fReach += GetModifiedMov(pObj);
    // The radius is added after the cap, so the result can exceed the diagonal a little. A reach
    // of exactly 0 stays 0 and gets no radius.
    fReach = std::min(fReach, kGridDiagonal);
    if (fReach != 0.0f)
        fReach += pObj->fRadius;
    return fReach;
}

float GetModifiedMov(const SBtObjWork* pObj)
{
    // A MOV of 0 means unable to move, and no condition can raise it. Any other object keeps at
    // least 1: MOV 5 lowered by 4 and halved gives 0.5, returned as 1.
    const int nMov = Stat(pObj->Status, STAT_MOV);
    if (nMov == 0)
        return 0.0f;
    float f = static_cast<float>(nMov + CondValue(pObj, COND_MOV_UP) - CondValue(pObj, COND_MOV_DOWN));
    const SBtCondition* c = FindCondition(pObj, COND_SHRINK);
    if (c && (c->sValue == 0 || c->sValue == 2))
        f *= 0.5f;
    return std::max(f, 1.0f);
}

float GetMoveSpeed(const SBtObjWork* pObj)
{
    float f = static_cast<float>(pObj->wWalkSpeed);
    const SBtCondition* c = FindCondition(pObj, COND_SHRINK);
    if (c && (c->sValue == 0 || c->sValue == 2))
        f *= 0.6f;
    return f;
}

// ---- HP, EP, CP ----

void CBattle::OnHpChanged(SBtObjWork* pObj, int nDelta, int nOld, bool bPopup)
{
    // Expects the new HP to be stored already and takes the old one from the caller, since the
    // gauges slide between the two.
    const int n = ObjIndex(pObj);
    const int nNew = pObj->Status.m_nHP;
    if (n < BT_RULE_OBJ_COUNT)
        BtSlideHpGauge(n, nOld, nNew, pObj->Status.m_nMaxHP);
    if (n < BT_ENEMY_FIRST)
        BtSlidePanelGauge(n, BT_GAUGE_HP, nOld, nNew, pObj->Status.m_nMaxHP);
    if (bPopup)
        AddDamagePopup(pObj->pDisp, static_cast<WORD>(std::abs(nDelta)), 1);
    m_bHpChanged = 1;
}

void CBattle::ChangeHp(SBtObjWork* pObj, int n, bool bPopup)
{
    // The popup gets the change actually made: healing 30 at 90 of 100 HP shows 10. The inner max
    // keeps the clamp's upper bound from falling below its lower one.
    const int nOld = pObj->Status.m_nHP;
    const long long v = static_cast<long long>(nOld) + n;
    pObj->Status.m_nHP = static_cast<int>(std::clamp<long long>(v, 0, std::max(pObj->Status.m_nMaxHP, 0)));
    OnHpChanged(pObj, pObj->Status.m_nHP - nOld, nOld, bPopup);
}

void CBattle::LoseHp(SBtObjWork* pObj, int n)
{
    const int nOld = pObj->Status.m_nHP;
    // A negative n counts as 0, so this can never heal. Unlike ChangeHp it shows no popup and
    // raises m_bHpLost, not m_bHpChanged, and only for objects below BT_ENEMY_FIRST.
    pObj->Status.m_nHP = std::max(0, nOld - std::clamp(n, 0, std::max(nOld, 0)));
    const int idx = ObjIndex(pObj);
    if (idx < BT_RULE_OBJ_COUNT)
        BtSlideHpGauge(idx, nOld, pObj->Status.m_nHP, pObj->Status.m_nMaxHP);
    if (idx < BT_ENEMY_FIRST) {
        BtSlidePanelGauge(idx, BT_GAUGE_HP, nOld, pObj->Status.m_nHP, pObj->Status.m_nMaxHP);
        m_bHpLost = 1;
    }
}

void CBattle::OnEpChanged(SBtObjWork* pObj, int nDelta, int nOld, bool bPopup)
{
    const int n = ObjIndex(pObj);
    if (n < BT_ENEMY_FIRST)
        BtSlidePanelGauge(n, BT_GAUGE_EP, nOld, pObj->Status.m_wEP, pObj->Status.m_wMaxEP);
    if (bPopup)
        AddDamagePopup(pObj->pDisp, static_cast<WORD>(std::abs(nDelta)), 2);
}

void CBattle::ChangeEp(SBtObjWork* pObj, int n, bool bPopup)
{
    const int nOld = pObj->Status.m_wEP;
    pObj->Status.m_wEP = static_cast<WORD>(std::clamp<long long>(static_cast<long long>(nOld) + n, 0,
                                                                 pObj->Status.m_wMaxEP));
    OnEpChanged(pObj, pObj->Status.m_wEP - nOld, nOld, bPopup);
}

int CBattle::UseEp(SBtObjWork* pObj, int n, bool bExact)
{
    // bExact skips the quartz reduction, for a cost that is already final. The return value is
    // what was really taken, at most the EP the object had.
    if (!bExact)
        n = ApplyQuartzCut(pObj->wChrId, n);
    if (g_dwDebugFlags & BTDBG_FREE_EP)
        n = 0;
    const int nOld = pObj->Status.m_wEP;
    const int nTaken = std::clamp(n, 0, nOld);
    pObj->Status.m_wEP = static_cast<WORD>(nOld - nTaken);
    if (ObjIndex(pObj) < BT_ENEMY_FIRST)
        BtSlidePanelGauge(ObjIndex(pObj), BT_GAUGE_EP, nOld, pObj->Status.m_wEP, pObj->Status.m_wMaxEP);
    return nTaken;
}

void CBattle::AddCp(SBtObjWork* pObj, int n)
{
    // Absent, knocked-out or dead objects gain nothing, and a negative n cannot be used to take CP
    // away; UseCp does that.
    if (!IsPresent(pObj) || FindCondition(pObj, COND_KO) || pObj->Status.m_nHP <= 0 || n <= 0)
        return;
    const int nOld = pObj->Status.m_wCP;
    const int nNew = static_cast<int>(std::min<long long>(static_cast<long long>(nOld) + n, pObj->Status.m_wCPMax));
    // Leaves early when CP is already at its maximum, so neither gauge nor effect is triggered
    // without a gain.
    if (nNew <= nOld)
        return;
    pObj->Status.m_wCP = static_cast<WORD>(nNew);
    const int idx = ObjIndex(pObj);
    if ((pObj->wFlags & BTF_PARTY) && !(pObj->wFlags & BTF_GUEST)) {
        BtSlidePanelGauge(idx, BT_GAUGE_CP, nOld, nNew, 100);
        BtRefreshZBreak(idx);
    }
    // The effect plays when CP crosses a multiple of 100: going from 95 to 105 triggers it, from
    // 105 to 150 does not.
    if ((idx < 4 || (pObj->wFlags2 & BTF2_CP_EFFECT)) && nNew / 100 > nOld / 100) {
        D3DXVECTOR3 v;
        GetObjectCentre(&v, pObj);
        PutEffectOnObject(nullptr, pObj, &v, 15);
    }
}

void CBattle::AddCpWithPopup(SBtObjWork* pObj, int n, bool bPopup)
{
    const int nOld = pObj->Status.m_wCP;
    AddCp(pObj, n);
    // Shows the real gain after the cap, which is 0 when AddCp refused.
    if (bPopup)
        AddDamagePopup(pObj->pDisp, static_cast<WORD>(pObj->Status.m_wCP - nOld), 6);
}

int CBattle::UseCp(SBtObjWork* pObj, int n, bool bPopup)
{
    if (g_dwDebugFlags & BTDBG_FREE_CP)
        n = 0;
    const int nOld = pObj->Status.m_wCP;
    const int nTaken = std::clamp(n, 0, nOld);
    pObj->Status.m_wCP = static_cast<WORD>(nOld - nTaken);
    if (pObj->wFlags & BTF_PARTY) {
        BtSlidePanelGauge(ObjIndex(pObj), BT_GAUGE_CP, nOld, pObj->Status.m_wCP, 100);
        BtRefreshZBreak(ObjIndex(pObj));
    }
    if (bPopup)
        AddDamagePopup(pObj->pDisp, static_cast<WORD>(nTaken), 6);
    return nTaken;
}

bool CBattle::HasCostPoints(SBtObjWork* pObj, WORD wCommand, WORD wNumber)
{
    const BYTE* rec = GetBattleMagicData(pObj, wNumber);
    // Nothing is deducted here. For arts the same quartz reduction as in UseEp is applied, so
    // check and charge agree; commands other than crafts and arts always pass.
    const int nCost = ReadShort(rec + 16);
    if (wCommand == BTC_CRAFT || wCommand == BTC_ZCRAFT) {
        if (pObj->Status.m_wCP < nCost) {
            DebugTrace("%dを使うには、CPが足りない MyCP[%d] Use[%d]\n", wNumber, pObj->Status.m_wCP, nCost);
            return false;
        }
    } else if (wCommand == BTC_ARTS) {
        const int nUse = ApplyQuartzCut(pObj->wChrId, nCost);
        if (pObj->Status.m_wEP < nUse) {
            DebugTrace("%dを使うには、EPが足りない MyCP[%d] Use[%d]\n", wNumber, pObj->Status.m_wEP, nUse);
            return false;
        }
    }
    return true;
}

// ---- stealing, free slots, arranging ----

bool CBattle::StealItem(SBtObjWork* pActor, SBtObjWork* pTarget)
{
    // m_wStolenItem reports the outcome beside the return value: 0 for nothing to take, 9999 for a
    // miss, otherwise the item. The hit must have been rolled beforehand, as byMiss is only read
    // here.
    const int ti = ObjIndex(pTarget);
    if (pTarget->bStolen) {
        m_wStolenItem = 0;
        return false;
    }
    if (ti < BT_RULE_OBJ_COUNT && pActor->byMiss[ti]) {
        m_wStolenItem = 9999;
        return false;
    }
    int nBest = -1;
    for (int i = 0; i < BT_DROP_ROWS; ++i) {
        const WORD w = pTarget->wDropItem[i];
        const BYTE r = pTarget->byDropRate[i];
        if (w == 0 || w == 0xFFFF || r == 0)
            continue;
        // The rarest drop is taken without a further roll, and ties go to the later row: rates 30,
        // 10, 10 pick the third.
        if (nBest < 0 || r <= pTarget->byDropRate[nBest])
            nBest = i;
    }
    if (nBest < 0) {
        m_wStolenItem = 0;
        return false;
    }
    m_wStolenItem = pTarget->wDropItem[nBest];
    AddItem(m_wStolenItem, 1);
    return true;
}

int FindFreeEnemySlot()
{
    // Returns the lowest absent slot without claiming it, so a second call gives the same one
    // until its absent flag is cleared. -1 means the enemy side is full.
    for (int n = BT_ENEMY_FIRST; n < BT_RULE_OBJ_COUNT; ++n)
        if (g_BtObjWork[n].wFlags & BTF_ABSENT)
            return n;
    return -1;
}

void CBattle::ArrangeTargetsAround(SBtObjWork* pObj, bool bKeepFacing)
{
    // Offsets on the X and Z axes, chosen by position in the target list. A skipped entry leaves
    // its place empty instead of moving the others up, and targets past the eighth are not moved.
    static constexpr float kOffset[8][2] = {{2, 2}, {-2, -1}, {2, -1}, {-2, 1}, {-2, 2}, {1, -2}, {-1, -2}, {1, 1}};
    const float* base = pObj->pDisp->Chr.m_vPos;
    for (int i = 0; i < pObj->byTargetNum && i < 8; ++i) {
        SBtObjWork* t = BtObj(pObj->wTarget[i]);
        if (!t || t == pObj)
            continue;
        SFieldChr& c = t->pDisp->Chr;
        c.m_vPos[0] = base[0] + kOffset[i][0];
        c.m_vPos[1] = base[1];
        c.m_vPos[2] = base[2] + kOffset[i][1];
        if (!bKeepFacing)
            SetFacing(t, 0.0f);
    }
}
