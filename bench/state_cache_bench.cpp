// State changes of a drawing loop (mostly redundant: the same blend, depth
// and stage states set before every draw) sent straight to the device,
// against the same sequence through the state cache, in the same run.
// Prints the cached/direct time ratio.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>

#include "d3d8.h"
#include "render/state_cache.h"

namespace {

IDirect3D8* g_pBenchD3D;
IDirect3DDevice8* g_pBenchDevice;
double g_dDirectSeconds;

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

IDirect3DDevice8* Device()
{
    if (!g_pBenchDevice) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        g_pBenchD3D = Direct3DCreate8(D3D_SDK_VERSION);
        if (!g_pBenchD3D)
            return nullptr;
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        g_pBenchD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &g_pBenchDevice);
    }
    return g_pBenchDevice;
}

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
    IDirect3DDevice8* d = Device();
    if (!d) {
        state.SkipWithError("no device");
        return;
    }
    int i = 0;
    const double t0 = Now();
    for (auto _ : state)
        DrawStates(
            i++, [d](D3DRENDERSTATETYPE s, DWORD v) { d->SetRenderState(s, v); },
            [d](DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD v) { d->SetTextureStageState(st, t, v); });
    g_dDirectSeconds = (Now() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StateChanges_Direct);

void BM_StateChanges_Cached(benchmark::State& state)
{
    IDirect3DDevice8* d = Device();
    if (!d || !BindDeviceStateCache(d)) {
        state.SkipWithError("no device");
        return;
    }
    int i = 0;
    const double t0 = Now();
    for (auto _ : state)
        DrawStates(
            i++, [](D3DRENDERSTATETYPE s, DWORD v) { CacheSetRenderState(s, v); },
            [](DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD v) { CacheSetTextureStageState(st, t, v); });
    const double seconds = (Now() - t0) / static_cast<double>(state.iterations());
    if (g_dDirectSeconds > 0)
        state.counters["cached_over_direct"] = seconds / g_dDirectSeconds;
}
BENCHMARK(BM_StateChanges_Cached);

}  // namespace
