// State changes of a drawing loop (mostly redundant: the same blend, depth
// and stage states set before every draw) sent straight to the device,
// against the same sequence through the state cache, in the same run.
// Prints the cached/direct time ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_util.h"
#include "d3d8.h"
#include "render/state_cache.h"

namespace {

double g_dDirectSeconds;

// A small device of the benchmark's own.
struct SStateDevice : SBenchDevice {
    SStateDevice() : SBenchDevice(64, 64, false, D3DCREATE_HARDWARE_VERTEXPROCESSING) {}
};

// One draw's worth of state setting: a blend preset, depth, one stage.
template <typename SetRS, typename SetTSS>
void DrawStates(int i, SetRS rs, SetTSS tss)
{
    rs(D3DRS_ALPHABLENDENABLE, TRUE);
    rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(D3DRS_DESTBLEND, (i & 63) == 0 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    rs(D3DRS_ZENABLE, D3DZB_TRUE);
    rs(D3DRS_ZWRITEENABLE, FALSE);
    rs(D3DRS_CULLMODE, D3DCULL_NONE);
    rs(D3DRS_ALPHATESTENABLE, TRUE);
    rs(D3DRS_ALPHAREF, 8);
    tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

void BM_StateChanges_Direct(benchmark::State& state)
{
    SStateDevice device;
    IDirect3DDevice8* d = device.dev;
    if (!d) {
        state.SkipWithError("no device");
        return;
    }
    int i = 0;
    const double t0 = BenchNow();
    for (auto _ : state)
        DrawStates(
            i++, [d](D3DRENDERSTATETYPE s, DWORD v) { d->SetRenderState(s, v); },
            [d](DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD v) { d->SetTextureStageState(st, t, v); });
    g_dDirectSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StateChanges_Direct);

void BM_StateChanges_Cached(benchmark::State& state)
{
    SStateDevice device;
    IDirect3DDevice8* d = device.dev;
    if (!d || !BindDeviceStateCache(d)) {
        state.SkipWithError("no device");
        return;
    }
    int i = 0;
    const double t0 = BenchNow();
    for (auto _ : state)
        DrawStates(
            i++, [](D3DRENDERSTATETYPE s, DWORD v) { CacheSetRenderState(s, v); },
            [](DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD v) { CacheSetTextureStageState(st, t, v); });
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dDirectSeconds > 0)
        state.counters["cached_over_direct"] = seconds / g_dDirectSeconds;
}
BENCHMARK(BM_StateChanges_Cached);

}  // namespace
