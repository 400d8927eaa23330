// The remote ability's bonus icons on the battle screen, which the camp
// menus draw: filled by them at start-up. Unset: no icons.
#pragma once

#include "win_types.h"
#include "core/hook_table.h"

struct SBtRemoteHooks {
    VRN_HOOK_TABLE(SBtRemoteHooks);
    // The active ability's bonus icons from the point (640 x 480).
    VRN_HOOK("menus", pfnDrawRemoteAbilityIcons, void(float x, float y, DWORD dwColor));
};
extern SBtRemoteHooks g_BtRemoteHooks;

void DrawRemoteAbilityIcons(float x, float y, DWORD dwColor);
