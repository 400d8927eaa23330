// Device-loss recovery in the field: the device released, created anew,
// every game resource rebuilt and the first field frame drawn, against the
// same rebuild with the game's hooks unset (only the renderer's own
// resources) followed by a bare clear and present, in the same run. Prints
// game time over bare time.
#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "field/field_frame.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/render_hooks.h"
#include "sample_game_bench.h"

namespace {

constexpr int kRebuilds = 8;

// Seconds of one bare rebuild; the game's resources are put back after.
double BareRebuildSeconds()
{
    const SRenderHooks saved = g_RenderHooks;
    g_RenderHooks = SRenderHooks{};
    RebulidDirect3DDeivce(0);  // the first rebuild also drops the game's resources
    const double t0 = BenchNow();
    for (int i = 0; i < kRebuilds; ++i) {
        RebulidDirect3DDeivce(0);
        g_pd3dDevice->BeginScene();
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        g_pd3dDevice->EndScene();
        g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
        FinishDeviceWork(g_pd3dDevice);
    }
    const double seconds = (BenchNow() - t0) / kRebuilds;
    g_RenderHooks = saved;
    RebulidDirect3DDeivce(0);
    return seconds;
}

void BM_DeviceRecovery_GameOverBare(benchmark::State& state)
{
    CSampleGame game;
    if (!game.InField()) {
        state.SkipWithError("the sample game did not start");
        return;
    }
    const double dBare = BareRebuildSeconds();
    DrawFieldFrame(true, false);
    double dGame = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        if (!RebulidDirect3DDeivce(0)) {
            state.SkipWithError("rebuild failed");
            return;
        }
        DrawFieldFrame(true, false);
        FinishDeviceWork(g_pd3dDevice);
        const double t = BenchNow() - t0;
        state.SetIterationTime(t);
        dGame += t;
    }
    dGame /= static_cast<double>(state.iterations());
    state.counters["bare_ms"] = dBare * 1e3;
    state.counters["game_over_bare"] = dGame / dBare;
}
BENCHMARK(BM_DeviceRecovery_GameOverBare)->Iterations(BenchIterations(kRebuilds))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
