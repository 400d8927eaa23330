// Sorting and submitting a full frame of translucent triangles (8,191),
// against std::sort of the same keys in the same run. Prints ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "bench_util.h"
#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "render/zsort.h"

namespace {

double g_dStdSortSeconds;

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
    const double t0 = BenchNow();
    for (auto _ : state) {
        work = keys;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    g_dStdSortSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ZSortKeys_StdSort);

void BM_ZSortKeys_Radix(benchmark::State& state)
{
    const std::vector<DWORD> keys = FrameKeys();
    std::vector<DWORD> work(keys.size()), scratch(keys.size());
    const double t0 = BenchNow();
    for (auto _ : state) {
        work = keys;
        SortZKeys(work.data(), static_cast<DWORD>(work.size()), scratch.data());
        benchmark::DoNotOptimize(work.data());
    }
    const double s = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dStdSortSeconds > 0)
        state.counters["over_std_sort"] = s / g_dStdSortSeconds;
}
BENCHMARK(BM_ZSortKeys_Radix);

// The benchmark's device with the small textures the triangles take in
// turn.
struct SZSortDevice : SBenchDevice {
    std::vector<IDirect3DTexture8*> textures;

    SZSortDevice() : SBenchDevice(640, 480, false, D3DCREATE_HARDWARE_VERTEXPROCESSING) {}
    ~SZSortDevice()
    {
        if (dev)
            dev->SetTexture(0, nullptr);
        g_TextureCache.ForgetBoundTextures();
        for (IDirect3DTexture8* t : textures)
            if (t)
                t->Release();
    }
    std::vector<IDirect3DTexture8*> Textures(int n)
    {
        while (static_cast<int>(textures.size()) < n) {
            IDirect3DTexture8* t = nullptr;
            dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
            textures.push_back(t);
        }
        return std::vector<IDirect3DTexture8*>(textures.begin(), textures.begin() + n);
    }
};

// Small triangles (8 pixels on a side) at random places and depths, as
// foliage, water and effect sheets make them; with nTextures textures taken
// in turn, so that most neighbours in depth order differ and nearly every
// triangle is a batch of its own.
std::vector<std::array<SZSortSource, 3>> FrameTriangles()
{
    std::vector<std::array<SZSortSource, 3>> tris(ZSORT_MAX_TRIANGLES - 1);
    DWORD seed = 7;
    const float dx[3] = {0, 8, 0}, dy[3] = {0, 0, 8};
    for (auto& t : tris) {
        seed = seed * 1664525u + 1013904223u;
        const float x = float((seed >> 8) % 600), y = float((seed >> 12) % 440);
        const float z = 0.45f + float((seed >> 4) % 1000) * 0.0005f;
        for (int i = 0; i < 3; ++i) {
            t[i] = {};
            t[i].pos = D3DXVECTOR3(x + dx[i], y + dy[i], z);
            t[i].dwDiffuse = 0x80FFFFFF;
        }
    }
    return tris;
}

// Queue 8,191 triangles (transform, colour, fog, key) and flush them through
// the device; argument: number of textures.
void BM_ZSort_QueueAndFlush(benchmark::State& state)
{
    SZSortDevice device;
    IDirect3DDevice8* d = device.dev;
    if (!d || !BindDeviceStateCache(d)) {
        state.SkipWithError("no device");
        return;
    }
    g_pd3dDevice = d;
    g_nScreenWidth = 640;
    g_nScreenHeight = 480;
    static ZSortRenderer s_Z;
    s_Z.Init();
    const std::vector<std::array<SZSortSource, 3>> tris = FrameTriangles();
    const std::vector<IDirect3DTexture8*> tex = device.Textures(static_cast<int>(state.range(0)));
    auto frame = [&] {
        s_Z.LockVertices();
        for (DWORD i = 0; i < tris.size(); ++i)
            s_Z.AddPrimitive(tex[i % tex.size()], 0, nullptr, tris[i].data(), D3DPT_TRIANGLELIST, 1, 3, nullptr, 0,
                             -1);
        s_Z.UnlockVertices();
        s_Z.Flush();
    };
    d->BeginScene();
    frame(); // programs and driver state made before timing
    const double t0 = BenchNow();
    for (auto _ : state)
        frame();
    d->EndScene();
    const double s = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dStdSortSeconds > 0)
        state.counters["over_std_sort"] = s / g_dStdSortSeconds;
    s_Z.Release();
    g_TextureCache.SetTexture(0, nullptr);
}
BENCHMARK(BM_ZSort_QueueAndFlush)->Arg(1)->Arg(64)->Iterations(BenchIterations(4))->UseRealTime();

// The flush's use of the index buffer on the device, alone: one lock for
// all batches, each drawn from its own stretch (argument 1), against the
// earlier way of relocking the whole buffer with discard for every batch
// (argument 0, the reference). 8,191 triangles, 64 textures in turn.
double g_dRelockSeconds;

void BM_ZSort_IndexUpload(benchmark::State& state)
{
    SZSortDevice device;
    IDirect3DDevice8* d = device.dev;
    if (!d || !BindDeviceStateCache(d)) {
        state.SkipWithError("no device");
        return;
    }
    const bool bOneLock = state.range(0) != 0;
    const std::vector<std::array<SZSortSource, 3>> tris = FrameTriangles();
    const std::vector<IDirect3DTexture8*> tex = device.Textures(64);
    const DWORD n = static_cast<DWORD>(tris.size());
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    const DWORD dwUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    d->CreateVertexBuffer(ZSORT_MAX_INDICES * ZSORT_VERTEX_SIZE, dwUsage, ZSORT_FVF, D3DPOOL_SYSTEMMEM, &vb);
    d->CreateIndexBuffer(ZSORT_MAX_INDICES * 2, dwUsage, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib);
    if (!vb || !ib) {
        state.SkipWithError("no buffers");
        return;
    }
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    auto* v = reinterpret_cast<SZSortVertex*>(p);
    for (DWORD i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            v[i * 3 + k] = {tris[i][k].pos.x, tris[i][k].pos.y, 0.5f, 1.0f, 0x80FFFFFF, 0, 0, 0, 0, 0};
    vb->Unlock();
    // Depth order: a shuffle of the slots.
    std::vector<DWORD> order(n);
    for (DWORD i = 0; i < n; ++i)
        order[i] = i;
    DWORD seed = 3;
    for (DWORD i = n - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(order[i], order[(seed >> 8) % (i + 1)]);
    }
    // Batches of neighbours in depth order that share a texture.
    struct SBatch {
        DWORD dwFirst, dwCount;
        IDirect3DTexture8* pTex;
    };
    std::vector<SBatch> batches;
    for (DWORD k = 0; k < n; ++k) {
        IDirect3DTexture8* t = tex[order[k] % 64];
        if (batches.empty() || batches.back().pTex != t)
            batches.push_back({k, 0, t});
        ++batches.back().dwCount;
    }
    CacheSetVertexShader(ZSORT_FVF);
    CacheSetStreamSource(0, vb, ZSORT_VERTEX_SIZE);
    CacheSetIndices(ib, 0);
    auto write = [&](WORD* w, const SBatch& b) {
        for (DWORD k = 0; k < b.dwCount; ++k)
            for (DWORD i = 0; i < 3; ++i)
                w[k * 3 + i] = static_cast<WORD>(order[b.dwFirst + k] * 3 + i);
    };
    auto frame = [&] {
        WORD* w = nullptr;
        if (bOneLock) {
            ib->Lock(0, 0, reinterpret_cast<BYTE**>(&w), D3DLOCK_DISCARD);
            for (const SBatch& b : batches)
                write(w + b.dwFirst * 3, b);
            ib->Unlock();
            for (const SBatch& b : batches) {
                d->SetTexture(0, b.pTex);
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, n * 3, b.dwFirst * 3, b.dwCount);
            }
        } else {
            for (const SBatch& b : batches) {
                ib->Lock(0, 0, reinterpret_cast<BYTE**>(&w), D3DLOCK_DISCARD);
                write(w, b);
                ib->Unlock();
                d->SetTexture(0, b.pTex);
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, n * 3, 0, b.dwCount);
            }
        }
    };
    d->BeginScene();
    frame(); // programs and driver state made before timing
    const double t0 = BenchNow();
    for (auto _ : state)
        frame();
    d->EndScene();
    const double s = (BenchNow() - t0) / static_cast<double>(state.iterations());
    state.counters["batches"] = static_cast<double>(batches.size());
    if (!bOneLock)
        g_dRelockSeconds = s;
    else if (g_dRelockSeconds > 0)
        state.counters["over_per_batch_relock"] = s / g_dRelockSeconds;
    d->SetTexture(0, nullptr);
    g_TextureCache.ForgetBoundTextures();
    ResetStreamCache();
    vb->Release();
    ib->Release();
}
BENCHMARK(BM_ZSort_IndexUpload)->Arg(0)->Arg(1)->Iterations(BenchIterations(4))->UseRealTime();

} // namespace
