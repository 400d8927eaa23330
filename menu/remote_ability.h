// The remote ability of a character outside the party: three bonuses per
// character (stat changes, or extra experience, Kiral, drops and recovery
// after a battle), their descriptions and icons, and the appliers the
// battle and the status rebuild call.
#pragma once

#include "script/chr_status.h"
#include "win_types.h"

struct IDirect3DTexture8;

constexpr int REMOTE_BONUS_COUNT = 3;
constexpr int REMOTE_CHR_COUNT = 32;

// Bonus types.
constexpr int REMOTE_EXP = 9;
constexpr int REMOTE_KIRAL = 10;
constexpr int REMOTE_HP = 11;
constexpr int REMOTE_EP = 12;
constexpr int REMOTE_CP = 13;
constexpr int REMOTE_DROP = 14;

// The character's three pairs; null for 32 and more (and below 0).
const SRemoteAbilityBonus* GetRemoteAbilityBonus(int nChr);
// "name　：text" for characters 0..15; null over 31, "" for 16..31.
const char* GetRemoteAbilityText(int nChr);
// The first pair of the selected character with the type; null when none
// is selected or it has no such pair.
const SRemoteAbilityBonus* FindRemoteBonus(int nType);

void ApplyRemoteRecoveryHP(DWORD* pdwHP, DWORD dwMax);
void ApplyRemoteRecoveryEP(WORD* pwEP, WORD wMax);
void ApplyRemoteRecoveryCP(WORD* pwCP, WORD wCap);
void ApplyRemoteExpBonus(WORD* pwGained, WORD wCap);
void ApplyRemoteKiralBonus(WORD (&wCounts)[7], WORD wCap);
void ApplyRemoteRateBonus(int* pnChance);

// The icon of a bonus pair on the battle icon sheet; -1 for type 0 or an
// unknown type.
int GetRemoteBonusIcon(int nType, int nValue);
// The three icons of a character from (x, y) (left edge, middle) on the
// 640 x 480 screen, 16 apart, from the 256 x 256 sheet.
void DrawRemoteAbilityIcons(float x, float y, int nChr, DWORD dwColor, IDirect3DTexture8* pSheet);

// Fills the battle's and the status rebuild's remote-ability hooks.
void InstallRemoteAbilityHooks();
