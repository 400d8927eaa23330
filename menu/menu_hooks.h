// What the title and menu screens call of parts that start-up wires in:
// the scene entry of the script engine and the scene's music. A hook still
// unset logs its name once and does nothing.
#pragma once

#include "core/hook_table.h"

struct SMenuHooks {
    VRN_HOOK_TABLE(SMenuHooks);
    // Enters a scene for a new game (map file id, entry number).
    VRN_HOOK("game", pfnSceneEntry, void(int nMapFile, int nEntry));
    // Resets the scene before a loaded game re-enters its own.
    VRN_HOOK("game", pfnResetScene, void());
    // Re-enters a loaded game's scene (its scene-entry map file id).
    VRN_HOOK("game", pfnLoadEntry, void(int nMapFile));
    // The music the current scene last started (-1 none).
    VRN_HOOK("game", pfnGetSceneBgm, int());
    // The medal exchange a type-6 shop opens (it uses the shop's windows
    // and record).
    VRN_HOOK("mini-games", pfnMedalExchangeMain, void());
};

void SetMenuHooks(const SMenuHooks& hooks);
const SMenuHooks& GetMenuHooks();

// The calls through the hooks.
void MenuSceneEntry(int nMapFile, int nEntry);
void MenuResetScene();
void MenuLoadEntry(int nMapFile);
int MenuGetSceneBgm();
void MenuMedalExchangeMain();

// Sound effects of the menu screens (SoundEffectPlay by default); tests
// record them. Null restores the default.
void SetMenuScreenSoundPlayer(void (*pfnPlay)(int nNo));
// bOverlap: a copy may start while one still plays.
void MenuSoundEffect(int nNo, bool bOverlap = false);
