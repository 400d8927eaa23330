/*
 * Passes the menu screens' calls on to functions wired in at start-up, and logs the hook's name
 * when one is unset, so callers need no null checks. Sound effects take a separate replaceable
 * player.
 */
#include "menu/menu_hooks.h"

#include "core/sound_effect.h"
#include "script/game_state.h"

namespace {
SMenuHooks s_MenuHooks;
VRN_REGISTER_HOOK_TABLE(s_MenuHooks);
} // namespace

// Replaces the whole table: a pointer left null in the new one unsets a hook that was set before.
void SetMenuHooks(const SMenuHooks& hooks) { s_MenuHooks = hooks; }
const SMenuHooks& GetMenuHooks() { return s_MenuHooks; }

void MenuSceneEntry(int nMapFile, int nEntry)
{
    if (s_MenuHooks.pfnSceneEntry)
        s_MenuHooks.pfnSceneEntry(nMapFile, nEntry);
    else
        LogUnsetHook("SceneEntry");
}

void MenuResetScene()
{
    if (s_MenuHooks.pfnResetScene)
        s_MenuHooks.pfnResetScene();
    else
        LogUnsetHook("ResetScene");
}

void MenuLoadEntry(int nMapFile)
{
    if (s_MenuHooks.pfnLoadEntry)
        s_MenuHooks.pfnLoadEntry(nMapFile);
    else
        LogUnsetHook("LoadEntry");
}

int MenuGetSceneBgm()
{
    if (s_MenuHooks.pfnGetSceneBgm)
        return s_MenuHooks.pfnGetSceneBgm();
    LogUnsetHook("GetSceneBgm");
    // Unset reads the same as no music.
    return -1;
}

void MenuMedalExchangeMain()
{
    if (s_MenuHooks.pfnMedalExchangeMain)
        s_MenuHooks.pfnMedalExchangeMain();
    else
        LogUnsetHook("MedalExchangeMain");
}

namespace {
void (*s_pfnScreenSound)(int) = nullptr;
} // namespace

void SetMenuScreenSoundPlayer(void (*pfnPlay)(int nNo)) { s_pfnScreenSound = pfnPlay; }

void MenuSoundEffect(int nNo, bool bOverlap)
{
    // A replacement player gets the number alone; bOverlap matters just for the default.
    if (s_pfnScreenSound)
        s_pfnScreenSound(nNo);
    else
        SoundEffectPlay(nNo, bOverlap, false, 0, false);
}
