// Conditions: timed states on battle objects, their slots, requests with
// the resistance tests of an action, count-downs, recovery, the damage of
// poison-like kinds, vanishing and revival.
#include <algorithm>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "core/sound_effect.h"
#include "field/emotion.h"
#include "field/field_chr.h"
#include "script/game_state.h"

namespace {

constexpr DWORD kBlue = 0xff0088ff;
constexpr DWORD kOrange = 0xffff8800;
constexpr DWORD kWhite = 0xffffffff;
// Used when a caller passes 0 turns, so 0 does not mean an expired condition.
constexpr DWORD kDurationDefault = 400;
// Puts the slot in mode 4, which CountDownConditions does not count at all.
constexpr DWORD kDurationForever = 9999;
constexpr DWORD kVanishForever = 1000;

// What SetCondition shows, plays and stores for a kind. The mode picks the count-down: 0 loses a
// given amount, 1 and 3 lose one per call in that mode, 2 loses one per use of that kind.
struct SCondInfo {
    const char* pszText;  // popup, or null
    DWORD dwColor;
    int nEffect;          // system effect, -1 none
    BYTE byMode;
    int nSound;           // -1 none
    SHORT sValue;         // a fixed value, or 0x7FFF for the requested one
};

// Marks table rows that keep the caller's value. Other rows override it: kind 6 stores -90
// whatever was asked.
constexpr SHORT kGiven = 0x7FFF;

// By kind number 1..32 (index 0 unused).
const SCondInfo kCond[33] = {
    {nullptr, 0, -1, 0, -1, kGiven},
    {nullptr, 0, 27, 0, -1, 10},             // 1
    {nullptr, 0, 25, 0, -1, 10},             // 2
    {nullptr, 0, 24, 0, -1, kGiven},         // 3
    {nullptr, 0, -1, 0, -1, kGiven},         // 4
    {nullptr, 0, -1, 0, 703, kGiven},        // 5
    {nullptr, 0, 28, 0, -1, -90},            // 6
    {nullptr, 0, 26, 0, -1, kGiven},         // 7
    {nullptr, 0, -1, 0, 534, kGiven},        // 8
    {nullptr, 0, -1, 0, 48, kGiven},         // 9
    {nullptr, 0, 29, 0, -1, kGiven},         // 10
    {"DEF DOWN", kOrange, -1, 1, -1, kGiven},
    {nullptr, 0, -1, 0, -1, kGiven},         // 12
    // The arts guard counts like the craft guard: one use per guarded hit.
    {"ARTS GUARD", kBlue, -1, 2, -1, kGiven},
    {"CRAFT GUARD", kBlue, -1, 2, -1, kGiven},
    {"MOV UP", kWhite, -1, 0, -1, kGiven},
    {"MOV DOWN", kWhite, -1, 0, -1, kGiven},
    {"STR UP", kBlue, -1, 0, -1, kGiven},
    {"STR DOWN", kOrange, -1, 0, -1, kGiven},
    {"DEF UP", kBlue, -1, 0, -1, kGiven},
    {"DEF DOWN", kOrange, -1, 0, -1, kGiven},
    {"SPD UP", kBlue, -1, 0, -1, kGiven},
    {"SPD DOWN", kOrange, -1, 0, -1, kGiven},
    {"ADF UP", kBlue, -1, 0, -1, kGiven},
    {"ADF DOWN", kOrange, -1, 0, -1, kGiven},
    {"AGL UP", kBlue, -1, 0, -1, kGiven},
    {"AGL DOWN", kOrange, -1, 0, -1, kGiven},
    {"MAX GUARD", kBlue, -1, 2, -1, kGiven},
    {nullptr, 0, -1, 3, -1, kGiven},         // 28 vanish: its popup is shown apart
    {"CONDITION GUARD", kBlue, -1, 0, -1, kGiven},
    {nullptr, 0, -1, 0, -1, kGiven},         // 30
    {nullptr, 0, -1, 0, -1, kGiven},         // 31 knock-out
    {"ATS UP", kBlue, -1, 0, -1, kGiven},
};

// Kinds that keep a kind from being set, and kinds it replaces.
DWORD BlockingList(int n)
{
    // Kind n is bit n - 1, so 0x6 means kinds 2 and 3, and 0x10e means kinds 2, 3, 4 and 9.
    switch (n) {
    case 1: case 5: case 6: case 7: case 9: return 0x6;
    case 2: return 0x4;
    case 4: return 0x106;
    case 8: return 0x10e;
    case 12: return 0x18e;
    default: return 0;
    }
}

DWORD ReplacingList(int n)
{
    // The masks read the same way. Kind 3 replaces kind 2 among others, while the list above keeps
    // 2 from being set over 3, so the order of the two requests does not matter.
    switch (n) {
    case 2: return 0xc000149;
    case 3: return 0xc00014b;
    case 8: return 0x800;
    case 9: return 0x88;
    case 12: return 0x80;
    default: return 0;
    }
}

struct SBalloon {
    BYTE byFirst, byLast;
    DWORD dwMs;
};

// False means the kind has no balloon, and p is then left unwritten.
bool BalloonOf(int nKindNo, SBalloon* p)
{
    switch (nKindNo) {
    case 4: *p = {28, 33, 250}; return true;
    case 8: *p = {51, 53, 100}; return true;
    case 9: *p = {48, 50, 100}; return true;
    case 12: *p = {12, 13, 250}; return true;
    default: return false;
    }
}

void CloseBalloons(SBtObjWork* p) { g_Emotion.Close(static_cast<SHORT>(ObjIndex(p))); }

void PlaySe(int n) { SoundEffectPlay(n, true, false, 0, false); }

} // namespace

// Kind 5 gives 0x10. Knock-out, number 31, gives 0 on purpose of its own handling, so loops over
// this function pass it by.
DWORD ConditionBit(int nKind)
{
    if (nKind >= 1 && nKind <= 30)
        return 1u << (nKind - 1);
    return nKind == 32 ? COND_ATS_UP : 0;
}

// Expects exactly one bit. A mask of several, or an unknown bit, gives 0 and with it the empty
// table row.
int ConditionKindNumber(DWORD dwBit)
{
    if (dwBit == COND_KO)
        return 31;
    if (dwBit == COND_ATS_UP)
        return 32;
    for (int n = 1; n <= 30; ++n)
        if (dwBit == (1u << (n - 1)))
            return n;
    return 0;
}

const SBtCondition* FindCondition(const SBtObjWork* pObj, DWORD dwMask)
{
    // The status word is a quick summary of the slots and is asked first. A slot whose status bit
    // is clear is therefore not found.
    if (!pObj || !(pObj->Status.m_dwCondition & dwMask))
        return nullptr;
    // If the mask covers several active kinds, the first slot in array order is returned.
    for (const SBtCondition& c : pObj->Cond)
        if (c.dwKind & dwMask)
            return &c;
    return nullptr;
}

SBtCondition* FindCondition(SBtObjWork* pObj, DWORD dwMask)
{
    return const_cast<SBtCondition*>(FindCondition(static_cast<const SBtObjWork*>(pObj), dwMask));
}

SBtCondition* FindFreeConditionSlot(SBtObjWork* pObj)
{
    for (SBtCondition& c : pObj->Cond) {
        if (c.dwKind == 0) {
            // The slot is reset before it is handed out, so no handle, balloon or mode of its last
            // user remains.
            c = SBtCondition{};
            return &c;
        }
    }
    return nullptr;
}

// Sets one kind without testing resistance, blocking or duplicates; RequestCondition does that
// beforehand. Direct callers must make sure the kind is not already active, or it takes a second
// slot.
void SetCondition(SBtObjWork* pObj, DWORD dwKind, DWORD dwTurns, SHORT sValue)
{
    CBattle& b = g_Battle;
    const int n = ObjIndex(pObj);
    DebugTrace("SetCondition キャラ[%d] [%x]\n", n, dwKind);
    SBtCondition* c = FindFreeConditionSlot(pObj);
    // With all slots taken the condition is dropped and the status word stays unchanged.
    if (!c) {
        DebugTrace("コンディションワークが足りません");
        return;
    }
    const int nKind = ConditionKindNumber(dwKind);
    c->dwKind = dwKind;
    c->byMode = 0;
    if (dwTurns == 0)
        dwTurns = kDurationDefault;
    // Knock-out ends the visible effects but leaves the other slots in place. Its 0 turns keep it
    // out of the count-down.
    if (dwKind == COND_KO) {
        pObj->Status.m_dwCondition |= COND_KO;
        c->dwTurns = 0;
        for (SBtCondition& s : pObj->Cond)
            BtEndEffect(&s.hEffect);
        return;
    }
    const SCondInfo& info = kCond[nKind];
    // The status bit is set only further down, so this still sees the earlier state and avoids a
    // second effect for an active kind.
    if (info.nEffect >= 0 && !(pObj->Status.m_dwCondition & dwKind)) {
        const float f = dwKind == 0x200 ? 1.0f : pObj->fSize * 2.0f;
        const D3DXVECTOR3 scale(f, f, f);
        const D3DXVECTOR3 rot(0, 0, 0);
        const float* p = pObj->pDisp->Chr.m_vPos;
        const D3DXVECTOR3 pos(p[0], p[1], p[2]);
        b.PutEffectByIndex(&c->hEffect, pObj, &pos, &rot, &scale, info.nEffect);
    }
    c->sValue = info.sValue == kGiven ? sValue : info.sValue;
    // Kind 3 starts from the largest count there is, so the caller's turns do not matter.
    c->dwTurns = nKind == 3 ? 0xFFFFFFFF : dwTurns;
    c->byMode = info.byMode;
    if (info.pszText)
        BtShowMessage(pObj, info.pszText, info.dwColor);
    if (info.nSound >= 0)
        PlaySe(info.nSound);
    SBalloon balloon;
    if (BalloonOf(nKind, &balloon))
        SetConditionBalloon(pObj, dwKind, c);
    // Kind 5 breaks action 6 and kind 7 breaks action 8, also when that action is only the
    // previous one.
    if ((nKind == 5 && (pObj->wActNo == 6 || pObj->wPrevActNo == 6)) ||
        (nKind == 7 && (pObj->wActNo == 8 || pObj->wPrevActNo == 8))) {
        pObj->bCastBroken = 1;
        b.ResetToIdle(pObj, true);
    }
    if (nKind == 10)
        b.LoseHp(pObj, pObj->Status.m_nHP);
    if (dwKind == COND_VANISH) {
        // A vanish of 1000 turns gets mode 4 and is not counted. It also takes all HP and CP,
        // unless the object is already knocked out.
        c->byMode = dwTurns == kVanishForever ? 4 : 3;
        if (!(pObj->Status.m_dwCondition & COND_KO)) {
            BtShowMessage(pObj, "VANISH", kWhite);
            if (c->byMode == 4) {
                b.LoseHp(pObj, pObj->Status.m_nHP);
                b.UseCp(pObj, pObj->Status.m_wCP, false);
            }
        }
        b.UseEp(pObj, pObj->Status.m_wEP, true);
        if (n < BT_RULE_OBJ_COUNT)
            b.m_byZBreakReserve[n] = 0;
        b.HideObject(n);
        pObj->wFlags2 |= BTF2_NO_BLOCK;
        pObj->pDisp->Chr.m_wKind |= BTD_VANISHED;
        BtRemoveFromAtBar(n);
    }
    // Comes last so that it overrides the mode from the table, also for guards that would be used
    // up by hits.
    if (dwTurns == kDurationForever)
        c->byMode = 4;
    pObj->Status.m_dwCondition |= dwKind;
    // Kind 10 works once: the HP loss has happened above, so its slot and bit are freed straight
    // away.
    if (nKind == 10)
        RemoveCondition(pObj, dwKind);
    // Tests the whole status, so an older disabling condition also triggers the reset when a
    // harmless kind is added.
    if (pObj->Status.m_dwCondition & COND_DISABLING) {
        b.ResetToIdle(pObj, true);
        SetConditionChrAnime(pObj);
    }
    if (pObj->Status.m_dwCondition & COND_NO_ZBREAK)
        BtDisableZBreak(n);
}

bool RequestCondition(SBtObjWork* pActor, SBtObjWork* pTarget, DWORD dwMask, DWORD dwTurns, SHORT sValue)
{
    if (dwMask == 0)
        return false;
    DebugTrace("RequestCondition \n");
    CBattle& b = g_Battle;
    if ((g_dwDebugFlags & BTDBG_ALL_RESIST) || FindCondition(pTarget, COND_COND_GUARD)) {
        BtShowMessage(pTarget, "RESIST", kWhite);
        return false;
    }
    const DWORD forced = b.m_dwForcedCond;
    bool bResisted = false;
    bool bApplied = false;
    for (int i = 0; i < COND_TABLE_SIZE; ++i) {
        const DWORD bit = ConditionBit(i);
        if (!bit || !(dwMask & bit))
            continue;
        // Resistance is passed over only if every requested kind is forced; one unforced kind in
        // the mask brings it back for all.
        if ((pTarget->dwResist & bit) && (dwMask & ~forced)) {
            bResisted = true;
            continue;
        }
        if (!(dwMask & forced) && b.IsConditionBlocked(pActor, pTarget, bit)) {
            // A reflected attack is not reported as resisted.
            if (!b.IsAttackReflected(pActor, pTarget) && !b.IsArtsReflected(pActor, pTarget))
                bResisted = true;
            continue;
        }
        // Blocked by an active condition: the kind is skipped with no message.
        if (pTarget->Status.m_dwCondition & BlockingList(i))
            continue;
        const DWORD replace = ReplacingList(i) & pTarget->Status.m_dwCondition;
        for (int k = 0; k < COND_TABLE_SIZE; ++k) {
            const DWORD r = ConditionBit(k);
            if (r && (replace & r))
                b.RecoverCondition(pTarget, r);
        }
        // An earlier condition of the same kind is recovered first, so a repeat renews it in one
        // slot.
        b.RecoverCondition(pTarget, bit);
        SetCondition(pTarget, bit, dwTurns, sValue);
        bApplied = true;
    }
    // One resisted kind makes the result false even if another was set. False therefore does not
    // mean that nothing changed.
    if (bResisted) {
        BtShowMessage(pTarget, "RESIST", kWhite);
        return false;
    }
    return bApplied;
}

// Frees a single slot but clears every status bit of the mask, so pass one kind at a time. The
// effect is left running; RecoverCondition finishes it beforehand.
void RemoveCondition(SBtObjWork* pObj, DWORD dwMask)
{
    if (SBtCondition* c = FindCondition(pObj, dwMask)) {
        if (c->dwKind == COND_SHRINK)
            pObj->pDisp->byShrunk = 0;
        if (c->dwKind == COND_VANISH) {
            pObj->pDisp->Chr.m_wKind &= ~BTD_VANISHED;
            pObj->wFlags2 &= ~BTF2_NO_BLOCK;
            // Cleared ahead of ShowObject, so the object no longer counts as vanished when it is
            // shown.
            pObj->Status.m_dwCondition &= ~COND_VANISH;
            g_Battle.ShowObject(ObjIndex(pObj), true);
        }
        c->byMode = 0;
        c->dwKind = 0;
        c->dwBalloon = 0;
        c->dwTurns = 0;
    }
    pObj->dwBalloon = 0;
    pObj->Status.m_dwCondition &= ~dwMask;
}

void CBattle::RecoverCondition(SBtObjWork* pObj, DWORD dwMask)
{
    if (dwMask == 0)
        return;
    if (SBtCondition* c = FindCondition(pObj, dwMask)) {
        // While this flag is set, blindness cannot be cured unless the object wears item 336.
        if (c->dwKind == COND_BLIND && (g_GameState.m_dwFlags2 & 0x1) && !ObjHasEquip(pObj, 336))
            return;
        BtFinishEffect(&c->hEffect);
        if (c->dwKind == pObj->dwBalloon && c->dwBalloon == c->dwKind)
            CloseBalloons(pObj);
    }
    // Vanishing needs a free place to return to, so it has its own way out and may stay active.
    if (dwMask & COND_VANISH)
        EndVanish(pObj);
    else
        RemoveCondition(pObj, dwMask);
    // Another condition may still want a balloon; the first such slot gets it.
    for (SBtCondition& c : pObj->Cond) {
        if (c.dwKind && c.dwBalloon) {
            SetConditionBalloon(pObj, c.dwBalloon, &c);
            break;
        }
    }
    pObj->pDisp->Chr.m_dwColor = 0xFFFFFFFF;
    pObj->pDisp->Chr.m_dwColor2 = 0;
    DebugTrace("キャラ %d %xから回復\n", ObjIndex(pObj), dwMask);
}

void CBattle::RecoverBadConditions(SBtObjWork* pObj)
{
    // Each kind is recovered by its own call, since one call finds only one slot. The entry 0
    // returns at once.
    for (DWORD m : {0u, 1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, COND_SHRINK})
        RecoverCondition(pObj, m);
}

void ClearAllConditionSlots(SBtObjWork* pObj)
{
    // Going through RemoveCondition also undoes the shrunk and vanished marks on the display
    // object. The loop below then empties what is left, knock-out included.
    for (int i = 0; i < COND_TABLE_SIZE; ++i)
        if (const DWORD bit = ConditionBit(i))
            RemoveCondition(pObj, bit);
    for (SBtCondition& c : pObj->Cond) {
        c.dwKind = 0;
        BtEndEffect(&c.hEffect);
    }
    pObj->Status.m_dwCondition = 0;
    CloseBalloons(pObj);
}

void CBattle::ClearConditionsKeepKo(SBtObjWork* pObj)
{
    const bool bKo = (pObj->Status.m_dwCondition & COND_KO) != 0;
    // This wipes knock-out too, so it is remembered above and set again below.
    ClearAllConditionSlots(pObj);
    if (bKo)
        SetCondition(pObj, COND_KO, 0, 0);
}

void CBattle::CountDownConditions(SBtObjWork* pObj, DWORD dwAmount, int nMode, DWORD dwKind)
{
    if (!IsPresent(pObj))
        return;
    for (int i = 0; i < COND_TABLE_SIZE; ++i) {
        const DWORD bit = ConditionBit(i);
        SBtCondition* c = bit ? FindCondition(pObj, bit) : nullptr;
        // Slots with 0 turns, such as knock-out, are passed over; counting them down would wrap
        // the unsigned value.
        if (!c || c->dwTurns == 0)
            continue;
        bool bCounted = false;
        if (nMode == 0 && c->byMode == 0) {
            // The amount is capped at what is left: 50 taken from 30 gives 0 and not a huge
            // number.
            c->dwTurns -= std::min(dwAmount, c->dwTurns);
            bCounted = true;
        } else if ((nMode == 1 || nMode == 3) && c->byMode == nMode) {
            --c->dwTurns;
            bCounted = true;
        } else if (nMode == 2 && c->byMode == 2 && c->dwKind == dwKind) {
            // Only the named kind is used up, so one guarded hit does not cost the other guards a
            // use.
            --c->dwTurns;
            bCounted = true;
        }
        if (bCounted && c->dwTurns == 0)
            RecoverCondition(pObj, c->dwKind);
    }
}

bool CBattle::ConditionDamage(SBtObjWork* pObj)
{
    long long sum = 0;
    const int nMax = std::max(pObj->Status.m_nMaxHP, 0);
    for (const SBtCondition& c : pObj->Cond) {
        // Takes 10 to 15 percent of maximum HP, and bit 0x2 below takes 8 to 13. At 2000 HP that
        // is about 200 to 300 and 160 to 260, added up if both are active, with at least 1 each.
        if (c.dwKind & COND_POISON)
            sum += std::max(1, static_cast<int>((Random() % 6 + 10) * 0.01 * nMax));
        if (c.dwKind & 0x2)
            sum += std::max(1, static_cast<int>((Random() % 6 + 8) * 0.01 * nMax));
    }
    if (sum == 0)
        return false;
    const int n = static_cast<int>(std::min<long long>(sum, 0x7FFFFFFF));
    DebugTrace("状態変化によるダメージ Chr [%d] %d\n", ObjIndex(pObj), n);
    LoseHp(pObj, n);
    // The popup is cut to 65535, while the HP loss above uses the full sum.
    AddDamagePopup(pObj->pDisp, static_cast<WORD>(std::min(n, 0xFFFF)), 0);
    return true;
}

void SetConditionChrAnime(SBtObjWork* pObj)
{
    const WORD s = pObj->wActNo;
    // Only states 0, 6 and 8 are given the animation, so other actions are not interrupted.
    if (s != 0 && s != 6 && s != 8)
        return;
    DebugTrace("SetConditionChrAnime %d \n", ObjIndex(pObj));
    const DWORD m = pObj->Status.m_dwCondition;
    // Kinds 2 and 3 come before 4 and 9 when both groups are active.
    if (m & 0x6)
        g_Battle.StartObjScript(ObjIndex(pObj), 12);
    else if (m & 0x108)
        g_Battle.StartObjScript(ObjIndex(pObj), 11);
}

void SetConditionBalloon(SBtObjWork* pObj, DWORD dwKind, SBtCondition* pSlot)
{
    CloseBalloons(pObj);
    // Slot and object both note the kind. RecoverCondition compares the two to see whether the
    // balloon on show belongs to the condition being removed.
    pSlot->dwBalloon = dwKind;
    pObj->dwBalloon = dwKind;
    SBalloon b;
    if (!BalloonOf(ConditionKindNumber(dwKind), &b))
        return;
    // Twice the centre height plus a margin: a centre at 0.9 puts the balloon at 2.1.
    const float fHeight = pObj->pDisp->vCentreSource.y * 2.0f + 0.3f;
    g_Emotion.Add(static_cast<WORD>(ObjIndex(pObj)), 0.0f, fHeight, b.byFirst, b.byLast, b.dwMs, 0);
}

void CBattle::EndVanish(SBtObjWork* pObj)
{
    // If PlaceRevived fails, nothing has been changed and the object stays vanished.
    if (!FindCondition(pObj, COND_VANISH) || !PlaceRevived(pObj))
        return;
    const int n = ObjIndex(pObj);
    RemoveCondition(pObj, COND_VANISH);
    StartObjScript(n, 1);
    pObj->wFlags2 &= ~BTF2_NO_BLOCK;
    pObj->pDisp->Chr.m_wKind &= ~BTD_VANISHED;
    // The old delay is dropped first, so the new wait starts from zero. SetCondition took the
    // object off the turn bar, hence the re-entry below.
    pObj->dwAt = 0;
    pObj->wUseMagic = 0;
    SetActionType(22, pObj);
    AddAtDelay(pObj, GetActionAtDelay(pObj, BTC_MOVE, 0, false));
    BtAddToAtBar(n);
    ShowObject(n, true);
    FadeInChr(pObj->pDisp->Chr, 500);
    PlaySe(163);
    if (n < 4)
        BtRefreshPartyPanel(n);
}

void CBattle::ReviveByEffect(SBtObjWork* pObj)
{
    if (!(pObj->Status.m_dwCondition & COND_KO))
        return;
    const int n = ObjIndex(pObj);
    // Only the state is revived here; HP is not touched.
    RemoveCondition(pObj, COND_KO);
    StartObjScript(n, 1);
    pObj->bDeathStarted = 0;
    pObj->dwAt = 0;
    pObj->wUseMagic = 0;
    SetActionType(22, pObj);
    AddAtDelay(pObj, GetActionAtDelay(pObj, BTC_MOVE, 0, false));
    BtAddToAtBar(n);
    // The drops are emptied and an enemy is marked as giving no experience, so a second defeat
    // does not pay out again.
    for (WORD& w : pObj->wDropItem)
        w = 0;
    for (BYTE& k : pObj->byKiralDrop)
        k = 0;
    if (pObj->wFlags & BTF_ENEMY)
        pObj->bNoExp = 1;
    // While the flag is set, an object without the accessory comes back blind. 65535 is not the
    // endless value, so the turns are still counted.
    if ((g_GameState.m_dwFlags2 & 0x1) && !BtIsGrayAccessoryOn(n))
        SetCondition(pObj, COND_BLIND, 65535, 0);
}

void CBattle::ShowConditionEffects(SBtObjWork* pObj)
{
    // Only visibility changes. The handles stay in their slots, so HideConditionEffects and this
    // method can alternate freely.
    for (SBtCondition& c : pObj->Cond)
        BtShowEffect(c.hEffect);
    g_Emotion.Show(ObjIndex(pObj));
}

void CBattle::HideConditionEffects(SBtObjWork* pObj)
{
    for (SBtCondition& c : pObj->Cond)
        BtHideEffect(c.hEffect);
    g_Emotion.Hide(ObjIndex(pObj));
}
