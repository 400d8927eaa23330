/*
 * Runs a fixed table of area effects against the battle party: percentage healing, damage, and map
 * effects started at random intervals. ApplyFieldEffects tests each battle member's position
 * against the active entries, while StepFieldEffects advances the spawn entries wherever the party
 * stands; both hand over to ApplyFieldEffectTo. Healing and damage share one wait flag per party
 * actor, so whichever comes first blocks the other until that flag is cleared. The installed hooks
 * send damage from effect works down the same path, under the same wait.
 */
#include "script/party_effects.h"

#include <algorithm>
#include <cstring>

#include "core/frame_util.h"
#include "field/effect_work.h"
#include "field/field_frame.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/party.h"

SFieldEffect g_FieldEffects[FIELD_EFFECT_COUNT];

namespace {

constexpr int ITEM_FLOOR_GUARD = 116;
constexpr float FLOOR_GUARD_SHARE = 0.25f;
constexpr float HIT_FLASH_HEIGHT = 1.0f;

// The interval moves in hundredths of the span: with 1000 and 3000 ms, a remainder of 50 gives
// 2000 and a remainder of 99 gives 2980. Equal bounds give a fixed interval.
void Reroll(SFieldEffect& e)
{
    const int nSpan = static_cast<int>(e.m_wMaxMs) - static_cast<int>(e.m_wMinMs);
    e.m_fCountdown = static_cast<float>(e.m_wMinMs + (Random() % 100) * nSpan / 100);
}

bool IsInside(const SFieldEffect& e, const float (&p)[3])
{
    const float* a = e.m_fArea;
    switch (e.m_byShape) {
    case FIELD_AREA_BELOW:
        return p[1] <= a[1];
    case FIELD_AREA_CYLINDER: {
        const float dx = p[0] - a[0], dz = p[2] - a[2];
        // Squared distances spare a square root. The bottom height counts as inside, the top does
        // not.
        return dx * dx + dz * dz <= a[3] * a[3] && a[1] <= p[1] && p[1] < a[1] + a[4];
    }
    case FIELD_AREA_BOX:
        // Low faces are inside and high faces outside, so a point on the face shared by two
        // adjoining boxes belongs to one of them. A box with no extent on some axis contains
        // nothing.
        for (int k = 0; k < 3; ++k)
            if (p[k] < a[k] || p[k] >= a[k + 3])
                return false;
        return true;
    // FIELD_AREA_NONE ends here, so ApplyFieldEffects never triggers such an entry.
    default:
        return false;
    }
}

// The party actor's effect wait: false while it runs, else it starts.
bool TakeEffectTurn(int nPos, float fWaitMs)
{
    if (nPos < 0 || nPos >= PARTY_SLOT_COUNT)
        return false;
    SFieldActor& a = g_GameState.m_FieldActor[nPos];
    if (a.m_byEffectWait)
        return false;
    a.m_byEffectWait = 1;
    a.m_dwEffectWaitTime = static_cast<DWORD>(fWaitMs);
    a.m_byHold = 255;
    return true;
}

SChrStatus* MemberStatus(int nPos) { return GetChrStatus(GetPartyMember(nPos)); }

} // namespace

void InitFieldEffects() { ClearFieldEffects(); }

void ClearFieldEffects() { std::memset(g_FieldEffects, 0, sizeof(g_FieldEffects)); }

// Replaces the whole entry. Both intervals and the countdown start at 0, so a spawn entry fires on
// its first step unless ModifyFieldEffect sets the intervals and RerollFieldEffects then draws a
// countdown.
bool AddFieldEffect(int nIndex, int nKind, int nFlags, int nAmount, int nPlacement, int nShape, float a, float b,
                    float c, float d, float e, float f)
{
    if (nIndex < 0 || nIndex >= FIELD_EFFECT_COUNT)
        return false;
    SFieldEffect& r = g_FieldEffects[nIndex];
    std::memset(&r, 0, sizeof(r));
    r.m_wFlags |= static_cast<WORD>(nFlags);
    r.m_wAmount = static_cast<WORD>(nAmount);
    r.m_wPlacement = static_cast<WORD>(nPlacement);
    r.m_byKind = static_cast<BYTE>(nKind);
    switch (nShape) {
    case FIELD_AREA_BELOW:
        r.m_byShape = FIELD_AREA_BELOW;
        r.m_fArea[1] = a;
        break;
    case FIELD_AREA_NONE:
        r.m_byShape = FIELD_AREA_NONE;
        r.m_fArea[0] = a, r.m_fArea[1] = b, r.m_fArea[2] = c;
        break;
    case FIELD_AREA_CYLINDER:
        r.m_byShape = FIELD_AREA_CYLINDER;
        r.m_fArea[0] = a, r.m_fArea[1] = b, r.m_fArea[2] = c, r.m_fArea[3] = d, r.m_fArea[4] = e;
        break;
    // Any other shape value becomes a box too. The corners may come in any order: 5 and 2 on one
    // axis are stored as 2 and 5, the low-then-high order IsInside relies on.
    default: {
        r.m_byShape = FIELD_AREA_BOX;
        const float lo[3] = {a, b, c}, hi[3] = {d, e, f};
        for (int k = 0; k < 3; ++k) {
            r.m_fArea[k] = std::min(lo[k], hi[k]);
            r.m_fArea[k + 3] = std::max(lo[k], hi[k]);
        }
        break;
    }
    }
    return true;
}

void ModifyFieldEffect(int nIndex, int nOp, int nValue, WORD wNumber)
{
    if (nIndex < 0 || nIndex >= FIELD_EFFECT_COUNT)
        return;
    SFieldEffect& r = g_FieldEffects[nIndex];
    // The order here is the numbering of operation 2: value 3 with number 5000 makes the longest
    // interval 5000 ms. A countdown already running keeps its old length.
    WORD* fields[] = {&r.m_wAmount, &r.m_wPlacement, &r.m_wMinMs, &r.m_wMaxMs};
    if (nOp == 0)
        r.m_wFlags |= static_cast<WORD>(nValue);
    else if (nOp == 1)
        r.m_wFlags &= static_cast<WORD>(~nValue);
    else if (nOp == 2 && nValue >= 0 && nValue < 4)
        *fields[nValue] = wNumber;
}

void RerollFieldEffects()
{
    for (SFieldEffect& e : g_FieldEffects)
        if (e.m_wFlags && e.m_byKind == FIELD_EFFECT_SPAWN)
            Reroll(e);
}

void ApplyFieldEffects(float fFrameMs)
{
    const int nMembers = GetBattleMemberCount();
    for (int i = 0; i < nMembers; ++i) {
        const float(&p)[3] = g_GameState.m_FieldChr[i].m_vPos;
        // Where areas overlap, table order decides: if entries 3 and 7 both heal or hurt the
        // member, 3 takes the turn and 7 is dropped in this pass.
        for (SFieldEffect& e : g_FieldEffects)
            if ((e.m_wFlags & FIELD_EFFECT_ACTIVE) && IsInside(e, p))
                ApplyFieldEffectTo(i, e, fFrameMs);
    }
}

void StepFieldEffects(float fFrameMs)
{
    // Position 0 is only a filler, since the spawn case doesn't use it.
    for (SFieldEffect& e : g_FieldEffects)
        if (e.m_byKind == FIELD_EFFECT_SPAWN)
            ApplyFieldEffectTo(0, e, fFrameMs);
}

void ApplyFieldEffectTo(int nPos, SFieldEffect& e, float fFrameMs)
{
    switch (e.m_byKind) {
    case FIELD_EFFECT_HEAL:
        FieldEffectHeal(nPos, e.m_wAmount, FIELD_EFFECT_WAIT_MS);
        return;
    case FIELD_EFFECT_DAMAGE: {
        int nDamage = e.m_wAmount;
        const int nChr = GetPartyMember(nPos);
        // The guard works only on height-only floors and cuts the damage to a quarter, rounded
        // down but at least 1: 10 becomes 2, and 3 becomes 1.
        if (e.m_byShape == FIELD_AREA_BELOW && IsPlayableChr(nChr) && IsEquipped(nChr, ITEM_FLOOR_GUARD))
            nDamage = std::max(static_cast<int>(static_cast<float>(nDamage) * FLOOR_GUARD_SHARE), 1);
        FieldEffectDamage(nPos, nDamage, FIELD_EFFECT_WAIT_MS);
        return;
    }
    case FIELD_EFFECT_SPAWN:
        e.m_fCountdown -= fFrameMs;
        if (e.m_fCountdown > 0)
            return;
        // Drawn before the placement is checked, so an entry with an invalid placement still waits
        // a full interval. Overshoot is discarded, giving at most one spawn per call even after a
        // long frame.
        Reroll(e);
        if (e.m_wPlacement < g_nMapEffectCount && e.m_wPlacement < MAP_EFFECT_MAX) {
            const SMapEffect& m = g_MapEffect[e.m_wPlacement];
            const D3DXVECTOR3 pos(m.m_fPos[0], m.m_fPos[1], m.m_fPos[2]);
            const D3DXVECTOR3 rot(m.m_fRot[0], m.m_fRot[1], m.m_fRot[2]);
            const D3DXVECTOR3 scale(m.m_fScale[0], m.m_fScale[1], m.m_fScale[2]);
            if (CBattleEffect* w = PutEffectAt(nullptr, nullptr, &pos, nullptr, nullptr, &rot, &scale, nullptr,
                                               m.m_pData, nullptr, 0, 0, 0))
                w->m_wDamage = e.m_wAmount;
        }
        return;
    default:
        return;
    }
}

void FieldEffectHeal(int nPos, int nPercent, float fWaitMs)
{
    // Status is looked up before the turn is taken, so a position without one starts no wait.
    SChrStatus* s = MemberStatus(nPos);
    if (!s || !TakeEffectTurn(nPos, fWaitMs))
        return;
    // Each share comes from the member's own maximum, rounded down: 10 percent of 255 HP is 25.
    AddHPIfAlive(s, nPercent * s->m_nMaxHP / 100);
    AddCPIfAlive(s, nPercent * s->m_wCPMax / 100);
}

void InstallFieldEffectHooks()
{
    // The field status strip's party.
    g_FieldFrameHooks.pfnGetBattleMemberCount = GetBattleMemberCount;
    g_FieldFrameHooks.pfnGetPartyMember = MemberStatus;
    g_FieldFrameHooks.pfnGetFaceTile = [](const SChrStatus* p, int* pnX, int* pnY) {
        if (!GetFaceTile(p->m_wChrNo, pnX, pnY))
            *pnX = *pnY = 0;
    };
    g_EffectHooks.pfnGetBattleMemberCount = GetBattleMemberCount;
    g_EffectHooks.pfnGetPartyChr = [](int n) -> SFieldChr* {
        return n >= 0 && n < PARTY_SLOT_COUNT ? &g_GameState.m_FieldChr[n] : nullptr;
    };
    // A work is given its amount only after it has started (and made its
    // first step): without one it hurts nobody and takes nobody's turn.
    g_EffectHooks.pfnFieldEffectDamage = [](int n, WORD wAmount, DWORD dwWait) {
        if (wAmount != 0)
            FieldEffectDamage(n, wAmount, static_cast<float>(dwWait));
    };
}

void FieldEffectDamage(int nPos, int nAmount, float fWaitMs)
{
    SChrStatus* s = MemberStatus(nPos);
    // The turn is taken before the check for a downed member, so one lying in the area still
    // starts the wait.
    if (!s || !TakeEffectTurn(nPos, fWaitMs))
        return;
    // A member who is down stays down: the floor's "at least 1 HP" would
    // otherwise bring it back.
    if (IsChrDown(*s) || s->m_nHP <= 0)
        return;
    SubHP(s, nAmount);
    const D3DXVECTOR3 offset(0, HIT_FLASH_HEIGHT, 0), rot(0, 0, 0), scale(1, 1, 1);
    PutEffectAt(nullptr, &g_GameState.m_FieldChr[nPos], &offset, nullptr, nullptr, &rot, &scale, nullptr,
                g_EffectSlot[EFFECT_SLOT_FIELD_DAMAGE], nullptr, 0, 0, 0);
}
