// The main thread's first use of the GL driver happens here, before any
// test: the driver's thread-local storage of the main thread is then made at
// the same point of every run of this program, whatever tests come later.
// (The leak checker of this toolchain takes a dynamic thread-local block
// that happens to start 16 bytes into a page for an older C library's
// header and scans garbage at exit; where the block lands must not hang on
// which tests a shard holds.)
#include <gtest/gtest.h>

#include <cstdlib>

#include "d3d8.h"

namespace {

class GlFirstUse : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d)
            return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 16;
        pp.BackBufferHeight = 16;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        IDirect3DDevice8* dev = nullptr;
        if (SUCCEEDED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev)) &&
            dev) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            dev->Release();
        }
        d3d->Release();
    }
};

const ::testing::Environment* const g_pGlFirstUse = ::testing::AddGlobalTestEnvironment(new GlFirstUse);

}  // namespace
