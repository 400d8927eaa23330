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
#include "win_base.h"
#include "win_file.h"

class ScreenDeviceTest : public ::testing::Test {
protected:
    std::string folder;
    std::string savedProgramDir;

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SetDirect3DCreateHook(nullptr);
        g_D3DDeviceMngr = CD3DDeviceMngr();
        g_Config = SConfig{};
        g_Config.nAdapter = -1;
        g_Config.nDevice = -1;
        g_Config.bHardwareVertexShader = 1;
        g_Config.bWindowMode = 1;
        g_Config.bMoviePlay = 1;
        g_bFullScreen = 1;
        const char* work = std::getenv("VRN_TEST_WORK");
        folder = std::string(work ? work : ".") + "/game_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        setenv("VRN_GAME_DIR", folder.c_str(), 1);
        VrnResetProgramDir();
        savedProgramDir = g_szProgramDir;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(folder).c_str());
        ASSERT_TRUE(CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitRenderTarget() &&
                    CreateWorkTextures() && InitViewPort() && InitRenderTarget2() && InitGameWindow() &&
                    InitDebugWindow() && CreateChrSprite() && InitDebugWindow2());
        InitFade();
        ScreenHooks() = SScreenHooks{};
        InstallScreenHooks();
        VrnClockSetManual(true);
    }
    void TearDown() override
    {
        VrnClockSetManual(false);
        ScreenHooks() = SScreenHooks{};
        VrnD3DSetCooperativeLevelResult(D3D_OK);
        StopFade();
        g_fFadeLevel = 0;
        ReleaseRenderDeviceResources();
        Direct3DDisable();
        g_D3DDeviceMngr.ReleaseDirect3D();
        g_Config = SConfig{};
        g_bFullScreen = 1;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", savedProgramDir.c_str());
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }

    // One pixel of a surface as 0xRRGGBB.
    static DWORD ReadPixel(IDirect3DSurface8* s, UINT x, UINT y)
    {
        D3DSURFACE_DESC d;
        s->GetDesc(&d);
        IDirect3DSurface8* img = nullptr;
        if (FAILED(g_pd3dDevice->CreateImageSurface(d.Width, d.Height, d.Format, &img)))
            return 0xDEADBEEF;
        DWORD px = 0xDEADBEEF;
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(g_pd3dDevice->CopyRects(s, nullptr, 0, img, nullptr)) &&
            SUCCEEDED(img->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
            std::memcpy(&px, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
            img->UnlockRect();
        }
        img->Release();
        return px & 0xFFFFFF;
    }
    // One texel of level 0 of a 32-bit or R5G6B5 texture as 0xRRGGBB.
    static DWORD ReadTexel(IDirect3DTexture8* t, int x, int y)
    {
        D3DSURFACE_DESC d;
        t->GetLevelDesc(0, &d);
        D3DLOCKED_RECT lr;
        if (FAILED(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
            return 0xDEADBEEF;
        const BYTE* row = static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch;
        DWORD c;
        if (d.Format == D3DFMT_R5G6B5) {
            WORD w;
            std::memcpy(&w, row + x * 2, 2);
            c = ((w >> 11) & 31) * 255 / 31 << 16 | ((w >> 5) & 63) * 255 / 63 << 8 | (w & 31) * 255 / 31;
        } else {
            std::memcpy(&c, row + x * 4, 4);
            c &= 0xFFFFFF;
        }
        t->UnlockRect(0);
        return c;
    }
};
