// The whole game in this process on the generated sample folder, headless:
// started with the player quitting at the title, then the new game's
// opening scene entered; the clock manual from there.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "game/startup.h"
#include "render/render_hooks.h"
#include "testkit/field_run.h"
#include "testkit/real_device.h"
#include "ui/menu.h"
#include "win_base.h"

class GameRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        char tmpl[] = "/tmp/vrn_game_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_home = tmpl;
        ASSERT_TRUE(testkit::StartGameQuittingAtTheTitle(VRN_SAMPLE_DATA_DIR, m_home));
        testkit::EnterNewGame();
        VrnClockSetManual(true);
    }
    void TearDown() override
    {
        SetMenuInputReader(nullptr);
        VrnClockSetManual(false);
        VrnD3DSetCooperativeLevelResult(D3D_OK);
        SetStartupRecorder(nullptr);
        ShutdownApp();
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        std::filesystem::remove_all(m_home);
    }
    std::string m_home;
};

// While it lives, a device found lost comes back as soon as the game begins
// to release its resources; Released() tells whether that release ran.
class CDeviceComesBack {
public:
    CDeviceComesBack()
    {
        s_bReleased = false;
        s_pfnRelease = g_RenderHooks.pfnReleaseResources;
        g_RenderHooks.pfnReleaseResources = [] {
            VrnD3DSetCooperativeLevelResult(D3D_OK);
            s_bReleased = true;
            s_pfnRelease();
        };
    }
    ~CDeviceComesBack() { g_RenderHooks.pfnReleaseResources = s_pfnRelease; }
    CDeviceComesBack(const CDeviceComesBack&) = delete;
    CDeviceComesBack& operator=(const CDeviceComesBack&) = delete;
    bool Released() const { return s_bReleased; }
    bool Hooked() const { return s_pfnRelease != nullptr; }

private:
    static inline bool s_bReleased = false;
    static inline void (*s_pfnRelease)() = nullptr;
};
