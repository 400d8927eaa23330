/*
 * Writes four function pointers into the shared g_SceneCommandHooks, through which scene commands
 * reach these games; other fields stay untouched.
 */
#include "minigame/action/action_hooks.h"

#include "minigame/action/dice_shell.h"
#include "minigame/action/shooter.h"
#include "script/scene.h"

void InstallActionGameHooks()
{
    SSceneCommandHooks& h = g_SceneCommandHooks;
    h.pfnMiniGame05 = MiniGame05_RunHook;
    h.pfnMiniGame05Event = MiniGame05_Event;
    h.pfnIsMiniGame05Running = MiniGame05_IsRunning;
    h.pfnMiniGame07 = MiniGame07_Run;
}
