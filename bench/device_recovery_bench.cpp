// Device-loss recovery: the device released, created anew and every game
// resource rebuilt, against the same rebuild with the game's hooks unset
// (only the renderer's own resources) in the same run. Prints game time
// over bare time.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_util.h"
#include "game/startup.h"
#include "render/device_resources.h"
#include "render/render_hooks.h"
#include "testkit/program_folder.h"
#include "win_base.h"

namespace {

double g_dBareSeconds;

// The game started once on a generated program folder, its top loop ended
// at once (no title screen to wait on); the device stays up.
bool StartedGame()
{
    static const bool s_bStarted = [] {
        char tmpl[] = "/tmp/vrn_bench_gameXXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (!dir)
            return false;
        static const std::string folder = dir;
        std::atexit([] { std::filesystem::remove_all(folder); });
        testkit::WriteProgramFolder(folder);
        setenv("VRN_GAME_DIR", folder.c_str(), 1);
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        VrnResetProgramDir();
        InstallGameHooks();
        RunGame("/WINDOW_MODE");
        return !StartupFailed();
    }();
    return s_bStarted;
}

void BM_DeviceRecovery_BareReference(benchmark::State& state)
{
    if (!StartedGame()) {
        state.SkipWithError("start-up failed");
        return;
    }
    const SRenderHooks saved = g_RenderHooks;
    g_RenderHooks = SRenderHooks{};
    RebulidDirect3DDeivce(0);  // the first rebuild also drops the game's resources
    const double t0 = BenchNow();
    for (auto _ : state)
        if (!RebulidDirect3DDeivce(0))
            state.SkipWithError("rebuild failed");
    g_dBareSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    g_RenderHooks = saved;
    // The bare rebuild dropped the game's work textures: put them back.
    RebulidDirect3DDeivce(0);
}
BENCHMARK(BM_DeviceRecovery_BareReference)->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_DeviceRecovery_Game(benchmark::State& state)
{
    if (!StartedGame()) {
        state.SkipWithError("start-up failed");
        return;
    }
    RebulidDirect3DDeivce(0);  // warm, like the reference
    const double t0 = BenchNow();
    for (auto _ : state)
        if (!RebulidDirect3DDeivce(0))
            state.SkipWithError("rebuild failed");
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dBareSeconds > 0)
        state.counters["game_over_bare"] = seconds / g_dBareSeconds;
}
BENCHMARK(BM_DeviceRecovery_Game)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
