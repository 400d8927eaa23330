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

double g_dBareSeconds;

void BM_DeviceRecovery_BareReference(benchmark::State& state)
{
    if (!SampleGameInField()) {
        state.SkipWithError("the sample game did not start");
        return;
    }
    const SRenderHooks saved = g_RenderHooks;
    g_RenderHooks = SRenderHooks{};
    RebulidDirect3DDeivce(0);  // the first rebuild also drops the game's resources
    const double t0 = BenchNow();
    for (auto _ : state) {
        if (!RebulidDirect3DDeivce(0))
            state.SkipWithError("rebuild failed");
        g_pd3dDevice->BeginScene();
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        g_pd3dDevice->EndScene();
        g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
        FinishDeviceWork(g_pd3dDevice);
    }
    g_dBareSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    g_RenderHooks = saved;
    // The bare rebuild dropped the game's resources: put them back.
    RebulidDirect3DDeivce(0);
}
BENCHMARK(BM_DeviceRecovery_BareReference)->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_DeviceRecovery_Game(benchmark::State& state)
{
    if (!SampleGameInField()) {
        state.SkipWithError("the sample game did not start");
        return;
    }
    RebulidDirect3DDeivce(0);  // warm, like the reference
    DrawFieldFrame(true, false);
    const double t0 = BenchNow();
    for (auto _ : state) {
        if (!RebulidDirect3DDeivce(0))
            state.SkipWithError("rebuild failed");
        DrawFieldFrame(true, false);
        FinishDeviceWork(g_pd3dDevice);
    }
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dBareSeconds > 0)
        state.counters["game_over_bare"] = seconds / g_dBareSeconds;
}
BENCHMARK(BM_DeviceRecovery_Game)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
