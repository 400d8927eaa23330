// What the battle screen reads of the remote abilities, which the camp
// menus keep: filled by them at start-up. Unset: no ability is active.
#pragma once

#include "win_types.h"

struct SBtRemoteHooks {
    // The character whose remote ability is active; 255 none.
    int (*pfnGetRemoteAbilityChr)() = nullptr;
    // The active ability's bonus icons from the point (640 x 480).
    void (*pfnDrawRemoteAbilityIcons)(float x, float y, DWORD dwColor) = nullptr;
};
extern SBtRemoteHooks g_BtRemoteHooks;

int GetRemoteAbilityChr();
void DrawRemoteAbilityIcons(float x, float y, DWORD dwColor);
