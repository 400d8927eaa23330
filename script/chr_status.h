// Character status derived from level, equipment, quartz and the remote
// ability; arts granted by the quartz in each equipment-device line; crafts
// and super techniques learned by level or script and upgraded in place;
// quartz effects outside battle.
#pragma once

#include "core/game_state_types.h"
#include "core/hook_table.h"

constexpr DWORD EXP_MAX = 225000;
constexpr WORD CP_CAP = 200;
constexpr int SLOT_LEVEL_MAX = 3;

// ---- status ----
void SetChrLevel(int nChr, int nLevel, bool bFullHeal);
void RecalcSlotBonus(int nChr);
// Without the flag the remote-ability bonus is added too.
void RecalcChrStatus(int nChr, bool bNoRemote);
void RecalcAllChrStatus();
void ApplyEquipStatus(int nChr, SChrStatus* pOut, const SChrStatus& base);
inline void CalcEquipStatus(int nChr, SChrStatus* pOut, const SChrStatus& base) { ApplyEquipStatus(nChr, pOut, base); }
void ApplyRemoteBonus(SChrStatus* pOut, const SChrStatus& base);
void MakeBaseStatus(SChrStatus* pOut, int nChr, const SChrStatus& src);
SChrStatus* GetChrStatus(int nChr);  // null outside 0..31

void AddHP(SChrStatus* p, int n);
void AddEP(SChrStatus* p, int n);
void SubEP(SChrStatus* p, int n);
int AddCP(SChrStatus* p, int n);  // the CP gained
void SubCP(SChrStatus* p, int n);
void SubHP(SChrStatus* p, int n);  // never below 1
bool AddHPIfAlive(SChrStatus* p, int n);
bool AddCPIfAlive(SChrStatus* p, int n);
void AddExp(SChrStatus* p, WORD wAmount);
void ReviveChr(int nChr);
bool IsChrDown(const SChrStatus& s);

// ---- arts ----
void ClearArtList(int nChr);
int AddArt(int nChr, int nId);  // the entry, -1 when full
int CountChrArts(int nChr);
void SortChrArts(int nChr);
void GrantArtsByElements(int nChr, const int (&sums)[QUARTZ_SLOT_COUNT]);
void RebuildChrArts(int nChr);

// ---- crafts and super techniques ----
void ClearCraftList(int nChr);
void AddCraft(int nChr, int nId);
int FindCraft(int nChr, int nId);
int FindCraftEx(int nChr, int nId);
void LearnCraft(int nChr, int nId);
void LearnCraftsByLevel(int nChr, int nLevel);
int MapCraftId(int nChr, int nId);
int MapZCraftId(int nChr, int nId);
int FindZCraft(int nChr, int nId);
void AddZCraft(int nChr, int nId);
bool IsZCraftLearned(int nChr, int nId);

// ---- quartz slots ----
void RaiseSlotLevel(int nChr, int nSlot);
void SetSlotLevel(int nChr, int nSlot, int nLevel);
int GetSlotLevel(int nChr, int nSlot);
int GetElementBits(int nElement);

// ---- quartz effects ----
bool IsQuartzSet(int nChr, int nQuartz, int* pnSlot = nullptr);
bool IsQuartzInParty(int nQuartz, int* pnPosition = nullptr);
int ApplyQuartzCut(int nChr, int nValue);
// Each field frame: every 2,000 ms of game time the regeneration quartz
// of the battle members who are not down.
void UpdateQuartzRegen();
void UpdateQuartzRegen(float fElapsedMs);

// ---- the remote ability (set by the menus) ----
struct SRemoteAbilityBonus {
    DWORD dwKind;
    SHORT sAmount;
    BYTE byReserved[2];
};
static_assert(sizeof(SRemoteAbilityBonus) == 8);
struct SRemoteAbilityHooks {
    VRN_HOOK_TABLE(SRemoteAbilityHooks);
    // The character's three bonus entries; null for none.
    VRN_HOOK("menus", pfnGetRemoteAbilityBonus, const SRemoteAbilityBonus*(int nChr));
};
void SetRemoteAbilityHooks(const SRemoteAbilityHooks& hooks);
const SRemoteAbilityHooks& GetRemoteAbilityHooks();
// The remote-ability character (255 = none).
int GetRemoteAbilityChr();
void SetRemoteAbilityChr(int nChr);
