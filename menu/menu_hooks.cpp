#include "menu/menu_hooks.h"

#include "core/sound_effect.h"
#include "script/game_state.h"

namespace {
SMenuHooks s_Hooks;
} // namespace

void SetMenuHooks(const SMenuHooks& hooks) { s_Hooks = hooks; }
const SMenuHooks& GetMenuHooks() { return s_Hooks; }

void MenuSceneEntry(int nMapFile, int nEntry)
{
    if (s_Hooks.pfnSceneEntry)
        s_Hooks.pfnSceneEntry(nMapFile, nEntry);
    else
        LogUnsetHook("SceneEntry");
}

void MenuResetScene()
{
    if (s_Hooks.pfnResetScene)
        s_Hooks.pfnResetScene();
    else
        LogUnsetHook("ResetScene");
}

void MenuLoadEntry(int nMapFile)
{
    if (s_Hooks.pfnLoadEntry)
        s_Hooks.pfnLoadEntry(nMapFile);
    else
        LogUnsetHook("LoadEntry");
}

int MenuGetSceneBgm()
{
    if (s_Hooks.pfnGetSceneBgm)
        return s_Hooks.pfnGetSceneBgm();
    LogUnsetHook("GetSceneBgm");
    return -1;
}

namespace {
void (*s_pfnScreenSound)(int) = nullptr;
} // namespace

void SetMenuScreenSoundPlayer(void (*pfnPlay)(int nNo)) { s_pfnScreenSound = pfnPlay; }

void MenuSoundEffect(int nNo, bool bOverlap)
{
    if (s_pfnScreenSound)
        s_pfnScreenSound(nNo);
    else
        SoundEffectPlay(nNo, bOverlap, false, 0, false);
}
