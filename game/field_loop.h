// The loop the player lives in on a field map, and its world update.
#pragma once

#include <span>

#include "win_types.h"

// True: back to the title screen; false: quit.
bool FieldMainLoop();
// One pass's world update: each step of FieldWorldSteps with the last delta.
void UpdateFieldWorld();
struct SFieldWorldStep {
    const char* pszName;
    void (*pfnRun)(float fDeltaMs);
};
std::span<const SFieldWorldStep> FieldWorldSteps();

void CloseAllMessageWindows();
void ResetFieldStatusDisplay();
void SetConfigMenuFlag();
bool HasCookingItem();
bool HasNotebookItem();
bool HasItemShortcutItem();
bool RequestDefaultMapEntry();

// What a battle's end does to the game state and to the monster symbol that
// started it. nResult: 0 won, 1 lost, 2 ran away, 5 not counted, 6 set by
// scripts (the scene is rebuilt without re-entering its script). bToTitle:
// the battle's retry menu asked for the title.
struct SBattleOutcome {
    int nResult = 0;
    bool bToTitle = false;
    DWORD dwBattleFlags = 0;  // bit 0x1: no scenario flag for the win
    int nScenarioFlag = 0;    // of the symbol's record, 0 = none
};
void ApplyBattleCounters(const SBattleOutcome& outcome);
// The symbol stays stunned after the party ran away; any other end frees
// its actor and hides its character.
void SettleMonsterSymbol(int nSymbol, int nResult);

// Menu-key requests of a logic step, in their order of priority.
enum EFieldRequest {
    FREQ_NONE = -1,
    FREQ_CAMP = 0,  // the camp menu, opened on the request code
    FREQ_NOTEBOOK = 7,
    FREQ_COOKING = 8,
    FREQ_ITEM_SHORTCUT = 9,
    FREQ_AREA_MAP = 10,
    FREQ_PARTY = 11,
};
struct SFieldKeys {
    bool bParty, bNotebook, bCooking, bItemShortcut, bAreaMap;
};
// Keys win over the request code r of the camp bar or the HUD; a party key
// counts only with game-flags-B 0x200, the area-map key only without
// game-flags-B 0x1 and with the HUD's area-map icon enabled.
int PickFieldRequest(const SFieldKeys& keys, int r, DWORD dwFlags2, bool bAreaMapIcon);
