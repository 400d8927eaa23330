// What the title and menu screens call of parts that start-up wires in:
// the scene entry of the script engine, the scene's music and the camp's
// notebook icon. A hook still unset logs its name once and does nothing.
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
    // The camp's notebook icon: closed when the HUD buttons go off; hidden
    // and opened again (when the notebook is owned) when they come back.
    void (*pfnCloseNotebookIcon)() = nullptr;
    void (*pfnOpenNotebookIcon)() = nullptr;
};

void SetMenuHooks(const SMenuHooks& hooks);
const SMenuHooks& GetMenuHooks();

// The calls through the hooks.
void MenuSceneEntry(int nMapFile, int nEntry);
void MenuResetScene();
void MenuLoadEntry(int nMapFile);
int MenuGetSceneBgm();
void MenuCloseNotebookIcon();
void MenuOpenNotebookIcon();

// Sound effects of the menu screens (SoundEffectPlay by default); tests
// record them. Null restores the default.
void SetMenuScreenSoundPlayer(void (*pfnPlay)(int nNo));
// bOverlap: a copy may start while one still plays.
void MenuSoundEffect(int nNo, bool bOverlap = false);
