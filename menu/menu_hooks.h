// What the title and menu screens call of parts that start-up wires in:
// the scene entry of the script engine and the scene's music. A hook still unset logs its name once and does nothing.
#pragma once

struct SMenuHooks {
    // Enters a scene for a new game (map file id, entry number).
    void (*pfnSceneEntry)(int nMapFile, int nEntry) = nullptr;
    // Resets the scene before a loaded game re-enters its own.
    void (*pfnResetScene)() = nullptr;
    // Re-enters a loaded game's scene (its scene-entry map file id).
    void (*pfnLoadEntry)(int nMapFile) = nullptr;
    // The music the current scene last started (-1 none).
    int (*pfnGetSceneBgm)() = nullptr;
};

void SetMenuHooks(const SMenuHooks& hooks);
const SMenuHooks& GetMenuHooks();

// The calls through the hooks.
void MenuSceneEntry(int nMapFile, int nEntry);
void MenuResetScene();
void MenuLoadEntry(int nMapFile);
int MenuGetSceneBgm();

// Sound effects of the menu screens (SoundEffectPlay by default); tests
// record them. Null restores the default.
void SetMenuScreenSoundPlayer(void (*pfnPlay)(int nNo));
// bOverlap: a copy may start while one still plays.
void MenuSoundEffect(int nNo, bool bOverlap = false);
