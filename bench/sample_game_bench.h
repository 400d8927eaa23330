// The game started once in the benchmark's process on the generated sample
// folder, the new game's opening scene entered and the field main loop run
// for a second so that the scene stands; the device stays up. Shared by the
// benchmarks of the field on the sample data and of device recovery.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit/field_run.h"
#include "win_base.h"

// One field pass of game time on the manual clock.
constexpr uint64_t kSamplePassUs = 33334;

inline bool SampleGameInField()
{
    static const bool s_bStarted = [] {
        char tmpl[] = "/tmp/vrn_bench_sample_XXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (!dir)
            return false;
        static const std::string home = dir;
        std::atexit([] { std::filesystem::remove_all(home); });
        if (!testkit::StartGameQuittingAtTheTitle(VRN_SAMPLE_DATA_DIR, home))
            return false;
        testkit::EnterNewGame();
        VrnClockSetManual(true);
        return testkit::RunFieldPasses([](int n) {
            VrnClockAdvanceUs(kSamplePassUs);
            return n < 60;
        });
    }();
    return s_bStarted;
}
