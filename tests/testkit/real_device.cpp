/*
 * Brings the game's device up and down for tests and gives each test a program folder.
 * PrepareRealDevice resets the global manager and settings and has to come before StartRealDevice,
 * which builds on them; StopRealDevice releases in reverse and restores the defaults.
 */
#include "testkit/real_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/app_state.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "win_base.h"

namespace testkit {

void PrepareRealDevice()
{
    // The final 0 keeps a value that is already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetDirect3DCreateHook(nullptr);
    g_D3DDeviceMngr = CD3DDeviceMngr();
    g_Config = SConfig{};
    g_Config.nAdapter = -1;
    g_Config.nDevice = -1;
    g_Config.bHardwareVertexShader = 1;
    g_Config.bWindowMode = 1;
    g_bFullScreen = 1;
}

bool StartRealDevice()
{
    // The chain stops at the first step that fails, so later steps can count on the earlier ones.
    return CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitRenderTarget() &&
           CreateWorkTextures() && InitViewPort() && InitRenderTarget2() && InitGameWindow() && InitDebugWindow() &&
           CreateChrSprite() && InitDebugWindow2();
}

void StopRealDevice()
{
    VrnD3DSetCooperativeLevelResult(D3D_OK);
    ReleaseRenderDeviceResources();
    Direct3DDisable();
    g_D3DDeviceMngr.ReleaseDirect3D();
    g_Config = SConfig{};
    g_bFullScreen = 1;
}

std::string MakeGameFolder()
{
    const char* work = std::getenv("VRN_TEST_WORK");
    // Must be called inside a running test, since current_test_info() is null elsewhere.
    const std::string folder =
        std::string(work ? work : ".") + "/game_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("VRN_GAME_DIR", folder.c_str(), 1);
    VrnResetProgramDir();
    return folder;
}

}  // namespace testkit
