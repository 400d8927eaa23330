// The whole game in this process, headless, on a program folder: start-up
// with the player quitting at the title, then the new game's opening scene
// and the field main loop run pass by pass under the caller's control.
// Header-only so that the benchmarks can use it too.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "field/chip_store.h"
#include "field/minimap.h"
#include "game/field_loop.h"
#include "game/startup.h"
#include "menu/menu_hooks.h"
#include "menu/title.h"
#include "script/game_state.h"
#include "ui/menu.h"
#include "ui/window_manager.h"
#include "win_base.h"

namespace testkit {

// The player at the title: nothing until every button is in, then up twice
// (from "load" round to "quit") and confirm, a key per few frames.
inline DWORD QuitAtTheTitle(CWindow*)
{
    static const DWORD kKeys[] = {0, 0, KEY_UP, 0, 0, KEY_UP, 0, 0, KEY_ENTER, 0};
    static int s_nRead = 0;
    static size_t s_nKey = 0;
    // The offscreen driver moves no pointer: a warp comes back as the last
    // mouse position, as a real pointer's does through the window messages.
    if (g_MouseCursor.m_bVisible)
        g_ptLastMouse = POINT{g_MouseCursor.m_nX, g_MouseCursor.m_nY};
    if (++s_nRead > 100000)
        throw std::runtime_error("the title did not end");
    if (!g_TitleMenu.AllButtonsShown()) {
        s_nKey = 0;
        return 0;
    }
    const DWORD w = kKeys[s_nKey];
    s_nKey = (s_nKey + 1) % (sizeof(kKeys) / sizeof(kKeys[0]));
    return w;
}

// Start-up on the program folder with the user's folders below home; the
// player quits at the title, and the game stays up (device, resources,
// hooks) for the field. False when start-up failed.
inline bool StartGameQuittingAtTheTitle(const std::string& folder, const std::string& home)
{
    std::filesystem::create_directories(home);
    setenv("VRN_GAME_DIR", folder.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    VrnResetProgramDir();
    InstallGameHooks();
    SetMenuInputReader(QuitAtTheTitle);
    RunGame("/WINDOW_MODE");
    SetMenuInputReader(nullptr);
    return !StartupFailed();
}

// What the title's "new game" does, then what the top loop does before the
// field: the opening scene entered with the party's sheets.
inline void EnterNewGame()
{
    g_GameState.m_dwFlags |= GAME_FLAG_CAMP_ALLOWED;
    g_FrameTimer.ClearTotal();
    g_GameState.m_nSceneId = static_cast<int>(TITLE_NEW_GAME_MAP);
    g_GameState.m_nSceneEntry = TITLE_NEW_GAME_ENTRY;
    SetScenarioFlag(TITLE_NEW_GAME_FLAG);
    MenuSceneEntry(static_cast<int>(TITLE_NEW_GAME_MAP), TITLE_NEW_GAME_ENTRY);
    ResetChrChipPatToParty();
    LoadPartyChipPat();
    g_MiniMap.Open(0);
}

// Runs FieldMainLoop and calls pass(n) once a pass, just after the pass
// measured its time (n counts from 0); the loop ends when pass answers
// false. False when the loop ended by itself first (its answer, true for
// the title, in *pbToTitle when asked).
inline bool RunFieldPasses(const std::function<bool(int nPass)>& pass, bool* pbToTitle = nullptr)
{
    struct SEnd {};
    static const std::function<bool(int)>* s_pPass = nullptr;
    static int s_nPass = 0;
    s_pPass = &pass;
    s_nPass = 0;
    SetUpdateAllWindowsHook([] {
        UpdateAllWindows();
        if (!(*s_pPass)(s_nPass++))
            throw SEnd{};
    });
    bool bEnded = false;
    try {
        const bool bToTitle = FieldMainLoop();
        if (pbToTitle)
            *pbToTitle = bToTitle;
    } catch (const SEnd&) {
        bEnded = true;
    }
    SetUpdateAllWindowsHook(UpdateAllWindows);
    s_pPass = nullptr;
    return bEnded;
}

// The steps start-up's recorder sees around a device reset: the ten
// release groups, then the five rebuild groups.
inline const std::vector<std::string>& DeviceRebuildSteps()
{
    static const std::vector<std::string> steps = {
        "ReleaseResources 1", "ReleaseResources 2", "ReleaseResources 3", "ReleaseResources 4",
        "ReleaseResources 5", "ReleaseResources 6", "ReleaseResources 7", "ReleaseResources 8",
        "ReleaseResources 9", "ReleaseResources 10", "RebuildResources 1", "RebuildResources 2",
        "RebuildResources 3", "RebuildResources 4", "RebuildResources 5"};
    return steps;
}

}  // namespace testkit
