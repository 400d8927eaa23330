// A real headless device (offscreen SDL, llvmpipe) with the renderer behind
// the screen hooks, a game folder of the running test and the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "core/screen_hooks.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/screen_hooks.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"
#include "win_base.h"
#include "win_file.h"

class ScreenDeviceTest : public ::testing::Test {
protected:
    std::string folder;
    std::string savedProgramDir;

    // The program folder is saved before it is overwritten, and the new one ends in a backslash.
    // Hooks are emptied before they are installed, so nothing set by an earlier test survives. A
    // derived SetUp that changes hooks must do so after this one.
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        g_Config.bMoviePlay = 1;
        folder = testkit::MakeGameFolder();
        savedProgramDir = g_szProgramDir;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(folder).c_str());
        ASSERT_TRUE(testkit::StartRealDevice());
        InitFade();
        ScreenHooks() = SScreenHooks{};
        InstallScreenHooks();
        VrnClockSetManual(true);
    }
    // Hooks, fade and program folder are globals that outlive the test, so each is put back here.
    // Derived classes have to release their device objects before calling this, because
    // StopRealDevice ends the device. The environment variable goes before VrnResetProgramDir, so
    // the reset no longer sees the test's folder.
    void TearDown() override
    {
        VrnClockSetManual(false);
        ScreenHooks() = SScreenHooks{};
        StopFade();
        g_fFadeLevel = 0;
        testkit::StopRealDevice();
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", savedProgramDir.c_str());
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }

    static DWORD ReadPixel(IDirect3DSurface8* s, UINT x, UINT y) { return testkit::ReadPixel(s, x, y); }
    static DWORD ReadTexel(IDirect3DTexture8* t, int x, int y) { return testkit::ReadTexel(t, x, y); }
};
