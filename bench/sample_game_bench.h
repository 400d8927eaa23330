// The game started in the benchmark's process on the generated sample
// folder, the new game's opening scene entered and the field main loop run
// for a second so that the scene stands. A benchmark starts it for itself
// and ends it before it returns (shut down, its folders removed), so the
// next benchmark finds no game and no device. Shared by the benchmarks of
// the field on the sample data and of device recovery.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "d3d8.h"
#include "game/startup.h"
#include "testkit/field_run.h"
#include "win_base.h"

// One field pass of game time on the manual clock.
constexpr uint64_t kSamplePassUs = 33334;

class CSampleGame {
public:
    CSampleGame()
    {
        char tmpl[] = "/tmp/vrn_bench_sample_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        m_home = tmpl;
        if (!testkit::StartGameQuittingAtTheTitle(VRN_SAMPLE_DATA_DIR, m_home))
            return;
        testkit::EnterNewGame();
        VrnClockSetManual(true);
        m_bInField = testkit::RunFieldPasses([](int n) {
            VrnClockAdvanceUs(kSamplePassUs);
            return n < 60;
        });
    }
    // Also after a start that failed half way: what it made is let go.
    ~CSampleGame()
    {
        if (m_home.empty())
            return;
        VrnClockSetManual(false);
        VrnD3DSetCooperativeLevelResult(D3D_OK);
        SetMenuInputReader(nullptr);
        ShutdownApp();
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        g_szProgramDir[0] = 0;
        std::filesystem::remove_all(m_home);
    }
    CSampleGame(const CSampleGame&) = delete;
    CSampleGame& operator=(const CSampleGame&) = delete;

    bool InField() const { return m_bInField; }

private:
    std::string m_home;
    bool m_bInField = false;
};
