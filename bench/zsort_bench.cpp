// Sorting and submitting a full frame of translucent triangles (8,191),
// against std::sort of the same keys in the same run. Prints ratios.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/zsort.h"

namespace {

double g_dStdSortSeconds;

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Keys as a frame makes them: random depths, slots in queue order.
std::vector<DWORD> FrameKeys()
{
    std::vector<DWORD> keys(ZSORT_MAX_TRIANGLES - 1);
    DWORD seed = 99;
    for (DWORD i = 0; i < keys.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        keys[i] = (4096 + (seed >> 16) % 30000) << 16 | i;
    }
    return keys;
}

void BM_ZSortKeys_StdSort(benchmark::State& state)
{
    const std::vector<DWORD> keys = FrameKeys();
    std::vector<DWORD> work(keys.size());
    const double t0 = Now();
    for (auto _ : state) {
        work = keys;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    g_dStdSortSeconds = (Now() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ZSortKeys_StdSort);

void BM_ZSortKeys_Radix(benchmark::State& state)
{
    const std::vector<DWORD> keys = FrameKeys();
    std::vector<DWORD> work(keys.size()), scratch(keys.size());
    const double t0 = Now();
    for (auto _ : state) {
        work = keys;
        SortZKeys(work.data(), static_cast<DWORD>(work.size()), scratch.data());
        benchmark::DoNotOptimize(work.data());
    }
    const double s = (Now() - t0) / static_cast<double>(state.iterations());
    if (g_dStdSortSeconds > 0)
        state.counters["over_std_sort"] = s / g_dStdSortSeconds;
}
BENCHMARK(BM_ZSortKeys_Radix);

IDirect3DDevice8* BenchDevice()
{
    static IDirect3DDevice8* s_pDevice;
    if (!s_pDevice) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        IDirect3D8* pD3D = Direct3DCreate8(D3D_SDK_VERSION);
        if (!pD3D)
            return nullptr;
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &s_pDevice);
    }
    return s_pDevice;
}

// Queue 8,191 triangles (transform, colour, fog, key) and flush them through
// the device (one texture and blend mode: one batch).
void BM_ZSort_QueueAndFlush(benchmark::State& state)
{
    IDirect3DDevice8* d = BenchDevice();
    if (!d || !BindDeviceStateCache(d)) {
        state.SkipWithError("no device");
        return;
    }
    g_pd3dDevice = d;
    g_nScreenWidth = 640;
    g_nScreenHeight = 480;
    static ZSortRenderer s_Z;
    s_Z.Init();
    std::vector<std::array<SZSortSource, 3>> tris(ZSORT_MAX_TRIANGLES - 1);
    DWORD seed = 7;
    for (auto& t : tris)
        for (int i = 0; i < 3; ++i) {
            seed = seed * 1664525u + 1013904223u;
            t[i] = {};
            t[i].pos = D3DXVECTOR3((seed >> 8) % 600 + float(i), (seed >> 12) % 440 + float(i * 2), 0.5f);
            t[i].dwDiffuse = 0x80FFFFFF;
        }
    const double t0 = Now();
    d->BeginScene();
    for (auto _ : state) {
        s_Z.LockVertices();
        for (DWORD i = 0; i < tris.size(); ++i)
            s_Z.AddPrimitive(reinterpret_cast<IDirect3DTexture8*>(0), 0, nullptr, tris[i].data(), D3DPT_TRIANGLELIST,
                             1, 3, nullptr, 0, -1);
        s_Z.UnlockVertices();
        s_Z.Flush();
    }
    d->EndScene();
    const double s = (Now() - t0) / static_cast<double>(state.iterations());
    if (g_dStdSortSeconds > 0)
        state.counters["over_std_sort"] = s / g_dStdSortSeconds;
    s_Z.Release();
}
BENCHMARK(BM_ZSort_QueueAndFlush);

} // namespace
