// Set-up shared by the benchmarks: the clock the ratios are timed with,
// glyph sets and text for the font paths, and a headless device.
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "d3d8.h"
#include "d3dx8shader.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/font.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

// Iterations of a benchmark that sets its own count: n, or 1 for the quick
// pass of the checks (VRN_BENCH_QUICK set), which only shows that every
// benchmark still runs.
inline int BenchIterations(int n) { return std::getenv("VRN_BENCH_QUICK") ? 1 : n; }

// Seconds on the monotonic clock (<chrono>'s unit suffixes have no CP932
// form, and this is all the timing needs).
inline double BenchNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A glyph set of the given size with varied coverage, so that no glyph is
// all clear or all solid.
inline std::vector<BYTE> VariedGlyphSet(size_t nBytes)
{
    std::vector<BYTE> set(nBytes);
    for (size_t i = 0; i < set.size(); ++i)
        set[i] = static_cast<BYTE>(i * 37 + (i >> 7));
    return set;
}

// Gives the font's glyphs of one size from VariedGlyphSet.
inline void LoadVariedFont(CFont& font, int nSize)
{
    const std::vector<BYTE> set = VariedGlyphSet(GetFontFileSize(nSize));
    font.SetGlyphSet(nSize, set.data(), static_cast<DWORD>(set.size()));
}

// nChars full-width characters, alternating kanji rows 0x88 and 0x89, with
// the second bytes counting up from 0x9F + nFirst.
inline std::string KanjiText(int nChars, int nFirst = 0)
{
    std::string s;
    for (int i = 0; i < nChars; ++i) {
        s += static_cast<char>(0x88 + (i & 1));
        s += static_cast<char>(0x9F + nFirst + i);
    }
    return s;
}

// Waits for the GL work queued so far on the device (a one-pixel
// read-back of the back buffer does).
inline void FinishDeviceWork(IDirect3DDevice8* dev)
{
    IDirect3DSurface8* bb = nullptr;
    IDirect3DSurface8* img = nullptr;
    dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
    dev->CreateImageSurface(1, 1, D3DFMT_A8R8G8B8, &img);
    if (bb && img) {
        RECT r{0, 0, 1, 1};
        POINT p{0, 0};
        dev->CopyRects(bb, &r, 1, img, &p);
    }
    if (img)
        img->Release();
    if (bb)
        bb->Release();
}

// A windowed device on the offscreen video driver, with vertex programs
// translated as in the game; dev stays null when there is none. A
// benchmark makes its device (and what hangs on it) for itself and ends it
// before it returns, so the next one starts from a process without either.
struct SBenchDevice {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;

    SBenchDevice(UINT nWidth, UINT nHeight, bool bDepth, DWORD dwFlags)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        VrnInstallShaderTranslator();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d)
            return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = nWidth;
        pp.BackBufferHeight = nHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = bDepth;
        pp.AutoDepthStencilFormat = bDepth ? D3DFMT_D24S8 : D3DFMT_UNKNOWN;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, dwFlags, &pp, &dev) != D3D_OK)
            dev = nullptr;
    }
    ~SBenchDevice()
    {
        if (dev && g_pd3dDevice == dev) {
            // What a scene made through the game's globals on this device:
            // cached and work textures, render targets, the shared buffers.
            ReleaseRenderDeviceResources();
            ResetChipPageCache();
            g_pd3dDevice = nullptr;
        }
        if (dev && GetStateCacheDevice() == dev)
            UnbindDeviceStateCache();
        if (dev) {
            const ULONG nLeft = dev->Release();
            if (nLeft)
                std::fprintf(stderr, "bench: a device is left with %lu references\n", static_cast<unsigned long>(nLeft));
        }
        if (d3d)
            d3d->Release();
    }
    SBenchDevice(const SBenchDevice&) = delete;
    SBenchDevice& operator=(const SBenchDevice&) = delete;

    // Waits for the GL work queued so far.
    void Finish() { FinishDeviceWork(dev); }
};
