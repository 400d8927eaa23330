/*
 * Forwards icon drawing through a hook table; while the hook is unset, the call is logged and
 * draws nothing.
 */
#include "battle_script/bt_remote.h"

#include "script/game_state.h"

SBtRemoteHooks g_BtRemoteHooks;
VRN_REGISTER_HOOK_TABLE(g_BtRemoteHooks);

void DrawRemoteAbilityIcons(float x, float y, DWORD dwColor)
{
    if (!g_BtRemoteHooks.pfnDrawRemoteAbilityIcons) {
        LogUnsetHook("BtRemote.DrawRemoteAbilityIcons");
        return;
    }
    g_BtRemoteHooks.pfnDrawRemoteAbilityIcons(x, y, dwColor);
}
