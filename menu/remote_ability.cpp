/*
 * Holds a table of three bonus pairs for each character and applies the pairs of the one character
 * GetRemoteAbilityChr names. FindRemoteBonus is the gate for the appliers: it returns null when
 * that character has no pair of the asked type, and the applier then leaves the value alone. The
 * appliers work on DWORD and WORD values while the battle hooks pass int, so
 * InstallRemoteAbilityHooks wraps them in adapters that clamp to the narrower range. It has to run
 * before the battle can reach them through its hooks.
 */
#include "menu/remote_ability.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "battle/battle_hooks.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/bt_remote.h"
#include "battle_script/screen_util.h"
#include "script/data_table.h"
#include "script/game_state.h"

namespace {

constexpr SRemoteAbilityBonus B(int nType, int nValue)
{
    return SRemoteAbilityBonus{static_cast<DWORD>(nType), static_cast<SHORT>(nValue), {0, 0}};
}

// Characters 16..31 have none.
const SRemoteAbilityBonus kBonus[REMOTE_CHR_COUNT][REMOTE_BONUS_COUNT] = {
    {B(11, 3), B(1, 2), B(4, -25)},   {B(5, 3), B(6, 10), B(4, -25)},   {B(14, 10), B(12, 2), B(5, -5)},
    {B(3, 5), B(4, 50), B(2, -5)},    {B(11, 5), B(13, 2), B(2, -5)},   {B(1, 5), B(7, 20), B(6, -10)},
    {B(7, 15), B(6, 10), B(5, -5)},   {B(11, 4), B(2, 3), B(4, -25)},   {B(13, 2), B(4, 30), B(0, 0)},
    {B(5, 2), B(8, 1), B(4, -25)},    {B(14, 20), B(10, 30), B(2, -5)}, {B(13, 2), B(8, 1), B(4, -25)},
    {B(5, 5), B(2, 5), B(6, -10)},    {B(2, 2), B(4, 20), B(3, -5)},    {B(9, 10), B(10, 20), B(0, 0)},
    {B(9, 10), B(10, 20), B(2, -5)},
};

// Written by hand beside kBonus and in the same order: a number changed there must be changed here
// too. An empty pair B(0, 0) has no text.
const char* const kText[16] = {
    "戦闘後HP回復3%、STR+2%、ADF-25%",
    "SPD+3%、AGL+10%、ADF-25%",
    "アイテム取得+10%、戦闘後EP回復2%、SPD-5%",
    "ATS+5%、ADF+50%、DEF-5%",
    "戦闘後HP回復5%、戦闘後CP回復2%、DEF-5%",
    "STR+5%、DEX+20%、AGL-10%",
    "DEX+15%、AGL+10%、SPD-5%",
    "戦闘後HP回復4%、DEF+3%、ADF-25%",
    "戦闘後CP回復2%、ADF+30%",
    "SPD+2%、MOV+1、ADF-25%",
    "アイテム取得+20%、キラル取得+30%、DEF-5%",
    "戦闘後CP回復2%、MOV+1、ADF-25%",
    "SPD+5%、DEF+5%、AGL-10%",
    "DEF+2%、ADF+20%、ATS-5%",
    "経験値+10%、キラル取得+20%",
    "経験値+10%、キラル取得+20%、DEF-5%",
};

// Icons of types 1..8 for a positive value (the next one for 0 or less),
// then of types 9..14.
constexpr int kStatIcon[8] = {0xF0, 0xF2, 195, 0xF6, 0xF4, 0xF8, 197, 0xD0};
constexpr int kOtherIcon[6] = {199, 200, 201, 185, 183, 184};

constexpr int kNameColumns = 6;
constexpr char kWideSpace[] = "　";

// Characters (not bytes) of a Shift-JIS text.
int CountSjisChars(const char* psz)
{
    // A lead byte counts with its second byte as one character; the p[1] test keeps a text cut off
    // after a lead byte from being read past its end.
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(psz); *p; ++n) {
        const bool bLead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
        p += bLead && p[1] ? 2 : 1;
    }
    return n;
}

int Value(int nType)
{
    const SRemoteAbilityBonus* p = FindRemoteBonus(nType);
    return p ? p->sAmount : 0;
}

}  // namespace

const SRemoteAbilityBonus* GetRemoteAbilityBonus(int nChr)
{
    if (nChr < 0 || nChr >= REMOTE_CHR_COUNT)
        return nullptr;
    return kBonus[nChr];
}

const char* GetRemoteAbilityText(int nChr)
{
    if (nChr < 0 || nChr >= REMOTE_CHR_COUNT)
        return nullptr;
    if (nChr >= 16)
        return "";
    // Built on each call: the name comes from the loaded name table.
    static std::string s_Texts[16];
    const char* pszName = GetNameText(nChr, false);
    // Each character has its own string, so texts of different characters can be held together; a
    // later call for the same one rewrites it. A name of 4 characters gets 2 wide spaces, which
    // lines up the colons.
    std::string& s = s_Texts[nChr];
    s = pszName ? pszName : "";
    for (int n = CountSjisChars(s.c_str()); n < kNameColumns; ++n)
        s += kWideSpace;
    s += "：";
    s += kText[nChr];
    return s.c_str();
}

const SRemoteAbilityBonus* FindRemoteBonus(int nType)
{
    const SRemoteAbilityBonus* p = GetRemoteAbilityBonus(GetRemoteAbilityChr());
    // Type 0 marks an empty pair, as in B(0, 0), and must not match. Rows 16..31 are all zero, so
    // nothing is found for them.
    if (!p || nType == 0)
        return nullptr;
    for (int i = 0; i < REMOTE_BONUS_COUNT; ++i)
        if (static_cast<int>(p[i].dwKind) == nType)
            return &p[i];
    return nullptr;
}

void ApplyRemoteRecoveryHP(DWORD* pdwHP, DWORD dwMax)
{
    if (!FindRemoteBonus(REMOTE_HP))
        return;
    // The share is of the maximum, rounded down: 3% of 1250 adds 37. The cast needs a value of 0
    // or more, as the table has for this type.
    const DWORD v = static_cast<DWORD>(Value(REMOTE_HP));
    *pdwHP = *pdwHP + dwMax * v / 100;
    if (*pdwHP > dwMax)
        *pdwHP = dwMax;
}

namespace {

void RecoverWord(int nType, WORD* pw, WORD wMax)
{
    if (!FindRemoteBonus(nType))
        return;
    const int n = *pw + Value(nType) * wMax / 100;
    *pw = static_cast<WORD>(std::clamp(n, 0, static_cast<int>(wMax)));
}

// At least 1 more for any value, capped.
WORD Raised(WORD w, int nPercent, WORD wCap)
{
    // Here the share is of w itself: 50 at 20% becomes 60, and 3 at 10% still becomes 4. A w of 0
    // would become 1, which is why ApplyRemoteKiralBonus skips counts of 0.
    const int n = w + std::max(1, w * nPercent / 100);
    return static_cast<WORD>(std::clamp(n, 0, static_cast<int>(wCap)));
}

}  // namespace

void ApplyRemoteRecoveryEP(WORD* pwEP, WORD wMax) { RecoverWord(REMOTE_EP, pwEP, wMax); }
void ApplyRemoteRecoveryCP(WORD* pwCP, WORD wCap) { RecoverWord(REMOTE_CP, pwCP, wCap); }

void ApplyRemoteExpBonus(WORD* pwGained, WORD wCap)
{
    if (FindRemoteBonus(REMOTE_EXP))
        *pwGained = Raised(*pwGained, Value(REMOTE_EXP), wCap);
}

void ApplyRemoteKiralBonus(WORD (&wCounts)[7], WORD wCap)
{
    if (!FindRemoteBonus(REMOTE_KIRAL))
        return;
    for (WORD& w : wCounts)
        if (w != 0)
            w = Raised(w, Value(REMOTE_KIRAL), wCap);
}

void ApplyRemoteRateBonus(int* pnChance)
{
    // Adds percentage points, not a share of the chance: 35 with a bonus of 10 becomes 45.
    if (FindRemoteBonus(REMOTE_DROP))
        *pnChance = std::min(*pnChance + Value(REMOTE_DROP), 100);
}

int GetRemoteBonusIcon(int nType, int nValue)
{
    // Type 4 with -25 gives 0xF6 + 1 = 247. The sign makes no difference to types 9..14.
    if (nType >= 1 && nType <= 8)
        return kStatIcon[nType - 1] + (nValue > 0 ? 0 : 1);
    if (nType >= REMOTE_EXP && nType <= REMOTE_DROP)
        return kOtherIcon[nType - REMOTE_EXP];
    return -1;
}

void DrawRemoteAbilityIcons(float x, float y, int nChr, DWORD dwColor, IDirect3DTexture8* pSheet)
{
    const SRemoteAbilityBonus* p = GetRemoteAbilityBonus(nChr);
    if (!p)
        return;
    BindTexture0(pSheet);
    for (int i = 0; i < REMOTE_BONUS_COUNT; ++i) {
        const int nIcon = GetRemoteBonusIcon(static_cast<int>(p[i].dwKind), p[i].sAmount);
        if (nIcon < 0)
            continue;
        // The sheet has sixteen icons a row, 16 pixels each: icon 247 is at u 112, v 240.
        const float u = static_cast<float>(nIcon % 16 * 16), v = static_cast<float>(nIcon / 16 * 16);
        const float l = x + 16.0f * static_cast<float>(i);
        DrawVirtualRect(l, y - 8.0f, l + 16.0f, y + 8.0f, u, v, u + 16.0f, v + 16.0f, dwColor);
    }
}

void InstallRemoteAbilityHooks()
{
    SRemoteAbilityHooks remote;
    remote.pfnGetRemoteAbilityBonus = GetRemoteAbilityBonus;
    SetRemoteAbilityHooks(remote);

    SBtMenuHooks& h = g_BtMenuHooks;
    h.pfnApplyRemoteRecovery = [](int nKind, int* pnValue, int nMax) {
        if (nKind == REMOTE_HP) {
            DWORD dw = static_cast<DWORD>(std::max(*pnValue, 0));
            ApplyRemoteRecoveryHP(&dw, static_cast<DWORD>(std::max(nMax, 0)));
            *pnValue = static_cast<int>(std::min<DWORD>(dw, 0x7FFFFFFF));
            return;
        }
        if (nKind != REMOTE_EP && nKind != REMOTE_CP)
            return;
        // The clamped value is written back even when no bonus applies: -5 comes out as 0.
        WORD w = static_cast<WORD>(std::clamp(*pnValue, 0, 0xFFFF));
        const WORD wMax = static_cast<WORD>(std::clamp(nMax, 0, 0xFFFF));
        if (nKind == REMOTE_EP)
            ApplyRemoteRecoveryEP(&w, wMax);
        else
            ApplyRemoteRecoveryCP(&w, wMax);
        *pnValue = w;
    };
    h.pfnApplyRemoteStatBonus = [](int* pnValue, int nCap) {
        WORD w = static_cast<WORD>(std::clamp(*pnValue, 0, 0xFFFF));
        ApplyRemoteExpBonus(&w, static_cast<WORD>(std::clamp(nCap, 0, 0xFFFF)));
        *pnValue = w;
    };
    h.pfnApplyRemoteKiralBonus = [](WORD* pwCounters, int nCap) {
        // pwCounters must point to seven words, as the applier goes through all seven.
        WORD (&w)[7] = *reinterpret_cast<WORD(*)[7]>(pwCounters);
        ApplyRemoteKiralBonus(w, static_cast<WORD>(std::clamp(nCap, 0, 0xFFFF)));
    };
    h.pfnApplyRemoteRateBonus = ApplyRemoteRateBonus;
    g_BtRemoteHooks.pfnDrawRemoteAbilityIcons = [](float x, float y, DWORD dwColor) {
        DrawRemoteAbilityIcons(x, y, GetRemoteAbilityChr(), dwColor, GetBattleTexture(0));
    };
}
