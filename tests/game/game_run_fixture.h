// The whole game in this process on the generated sample folder, headless:
// started with the player quitting at the title, then the new game's
// opening scene entered; the clock manual from there.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "game/startup.h"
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
