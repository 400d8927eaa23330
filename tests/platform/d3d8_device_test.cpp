// Device creation, enumeration, clears, presents, re-creation and the lost
// device seam.
#include <SDL2/SDL.h>

#include "../../platform/d3d8_device.h"
#include "d3d8_test_util.h"

using namespace d3dtest;

namespace {
SDL_Window* g_pGameWindow = nullptr;
// An arbitrary handle value. It is compared and passed around here, never used as a real window.
HWND const kGameHwnd = reinterpret_cast<HWND>(0x1234);
// Stands in for the window layer. The device asks it for the SDL window behind a handle, and a
// handle other than kGameHwnd gets null.
void* GameWindowSource(HWND h) { return h == kGameHwnd ? g_pGameWindow : nullptr; }
} // namespace

// Walks the mode list of the one adapter and requires the device check to accept what the list
// offers.
TEST(D3D8Enum, OffersOnlyStandardFourByThreeModes)
{
    UseOffscreenVideo();
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    UINT n = d3d->GetAdapterModeCount(0);
    ASSERT_GT(n, 0u);
    bool b640 = false;
    for (UINT i = 0; i < n; ++i) {
        D3DDISPLAYMODE m{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &m), D3D_OK);
        // Cross-multiplying tests for 4:3 without rounding: 640 * 3 = 480 * 4 = 1920.
        EXPECT_EQ(m.Width * 3, m.Height * 4);
        EXPECT_GE(m.Width, 640u);
        EXPECT_TRUE(m.Format == D3DFMT_X8R8G8B8 || m.Format == D3DFMT_R5G6B5);
        // The mode's format serves as both display and back buffer format, for a full-screen
        // device.
        EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, m.Format, m.Format, FALSE), D3D_OK);
        b640 |= m.Width == 640;
    }
    EXPECT_TRUE(b640);
    D3DDISPLAYMODE bad{};
    // Indices run from 0 to n - 1, so n is the first one past the end.
    EXPECT_EQ(d3d->EnumAdapterModes(0, n, &bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24S8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_X8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, static_cast<D3DMULTISAMPLE_TYPE>(2)),
              D3DERR_NOTAVAILABLE);
    D3DCAPS8 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
    EXPECT_GE(caps.MaxVertexShaderConst, 96u);
    EXPECT_GE(caps.MaxSimultaneousTextures, 4u);
    // The version macro keeps major and minor in its low bytes under a fixed upper half, so
    // versions can be compared as plain numbers.
    EXPECT_GE(caps.VertexShaderVersion, static_cast<DWORD>(D3DVS_VERSION(1, 1)));
    d3d->Release();
}

TEST(D3D8Enum, StandardModesFitTheDesktop)
{
    struct Case {
        UINT w, h;
        std::vector<UINT> widths;  // each in R5G6B5 and X8R8G8B8
    };
    // The height limits the list as well as the width. On 1920x1080, 1400x1050 fits but 1600x1200
    // does not. A mode equal to the desktop counts as fitting, as 800x600 shows.
    const Case cases[] = {
        {1920, 1080, {640, 800, 1024, 1152, 1280, 1400}},
        {800, 600, {640, 800}},
        {1024, 768, {640, 800, 1024}},
        {320, 240, {640}},  // 640x480 is always offered (scaled down)
        {2560, 1600, {640, 800, 1024, 1152, 1280, 1400, 1600, 2048}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const auto modes = vrn_d3d::StandardModes(c.w, c.h, 60);
        // This must stop the test on a mismatch, since the loop below indexes modes by the
        // expected count. Six widths mean 12 modes.
        ASSERT_EQ(modes.size(), c.widths.size() * 2);
        for (size_t i = 0; i < c.widths.size(); ++i) {
            // Modes come in pairs of one size: index 2 * i is the 16-bit format and 2 * i + 1 the
            // 32-bit one. For i = 2 these are entries 4 and 5.
            EXPECT_EQ(modes[2 * i].Width, c.widths[i]);
            EXPECT_EQ(modes[2 * i].Height * 4, c.widths[i] * 3);
            EXPECT_EQ(modes[2 * i].Format, D3DFMT_R5G6B5);
            EXPECT_EQ(modes[2 * i + 1].Format, D3DFMT_X8R8G8B8);
            EXPECT_EQ(modes[2 * i + 1].RefreshRate, 60u);
        }
    }
    EXPECT_EQ(Direct3DCreate8(120), nullptr);  // another SDK version
}

// Paints the whole target, then a viewport, then a rectangle that sticks out of it, and samples
// both sides of the borders.
TEST_F(DeviceTest, ClearFillsTheViewportOnly)
{
    ASSERT_EQ(m_dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    // Covers x 8 to 23 and y 4 to 11; the far edges at 24 and 12 are outside.
    D3DVIEWPORT8 vp{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(m_dev->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // The rectangle is in target coordinates, with exclusive right and bottom edges. Cut to the
    // viewport, it leaves x 8 to 9 and y 4 to 5, so (0,0) keeps the first colour.
    D3DRECT r{0, 0, 10, 6};
    ASSERT_EQ(m_dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 0, 0), 0xFF102030u);
    EXPECT_EQ(Pixel(px, 8, 4), 0xFF00FF00u);   // rectangle inside the viewport
    EXPECT_EQ(Pixel(px, 9, 5), 0xFF00FF00u);
    EXPECT_EQ(Pixel(px, 10, 5), 0xFFFF0000u);  // viewport only
    EXPECT_EQ(Pixel(px, 23, 11), 0xFFFF0000u);
    EXPECT_EQ(Pixel(px, 24, 11), 0xFF102030u);
    EXPECT_EQ(Pixel(px, 23, 12), 0xFF102030u);
    // One pixel wider than the target. The viewport must be refused, and presenting must still
    // work afterwards.
    D3DVIEWPORT8 big{0, 0, 65, 64, 0.0f, 1.0f};
    EXPECT_EQ(m_dev->SetViewport(&big), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, CooperativeLevelSeamReportsALostDevice)
{
    EXPECT_EQ(m_dev->TestCooperativeLevel(), D3D_OK);
    VrnD3DSetCooperativeLevelResult(D3DERR_DEVICELOST);
    EXPECT_EQ(m_dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The forced result is set through a function that takes no device, so it is put back to
    // D3D_OK here to keep it from reaching later tests.
    VrnD3DSetCooperativeLevelResult(D3D_OK);
    EXPECT_EQ(m_dev->TestCooperativeLevel(), D3D_OK);
}

TEST(D3D8Device, RecreatedAHundredTimesWithoutLeaks)
{
    UseOffscreenVideo();
    // The counters are compared with this snapshot and not with zero, so whatever earlier tests
    // left in them does not matter.
    const VrnD3DStats before = VrnD3DGetStats();
    // The game keeps its window and re-creates the device on it (window-mode
    // switch); the window layer hands the device its SDL window.
    IDirect3D8* first = Direct3DCreate8(D3D_SDK_VERSION);
    // This interface lives until after the loop, so the inner ones are created and released while
    // another is in use.
    ASSERT_NE(first, nullptr);
    g_pGameWindow = SDL_CreateWindow("game", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(g_pGameWindow, nullptr) << SDL_GetError();
    // Has to be in place before CreateDevice, which is given kGameHwnd and needs the SDL window
    // for it.
    VrnD3DSetWindowSource(GameWindowSource);
    for (int i = 0; i < 100; ++i) {
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.hDeviceWindow = kGameHwnd;
        IDirect3DDevice8* dev = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, kGameHwnd, D3DCREATE_MULTITHREADED, &pp, &dev), D3D_OK);
        // Resources left bound when the game lets go of them.
        IDirect3DTexture8* tex = nullptr;
        ASSERT_EQ(dev->CreateTexture(64, 64, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex), D3D_OK);
        IDirect3DTexture8* rt = nullptr;
        // Render targets belong in the default pool; ResourceArgumentsAreChecked shows the managed
        // pool being refused.
        ASSERT_EQ(dev->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
                  D3D_OK);
        IDirect3DSurface8* rtSurf = nullptr;
        // The surface comes with a reference of its own, released separately from the texture's.
        ASSERT_EQ(rt->GetSurfaceLevel(0, &rtSurf), D3D_OK);
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_WRITEONLY, kTLFvf, D3DPOOL_MANAGED, &vb),
                  D3D_OK);
        // The buffer is never filled, as the picture is not examined. What counts is that the
        // texture, buffer and render target are bound and used by a draw.
        dev->SetTexture(0, tex);
        dev->SetStreamSource(0, vb, sizeof(TLVertex));
        dev->SetRenderTarget(rtSurf, nullptr);
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        dev->SetVertexShader(kTLFvf);
        dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        // These drop the test's references while the device still has the objects bound, so the
        // last references go when the device does.
        rtSurf->Release();
        rt->Release();
        tex->Release();
        vb->Release();
        // A count of 0 means nothing else keeps the device alive.
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
    }
    // The source is removed before the window is destroyed, so a later lookup cannot return a dead
    // window.
    VrnD3DSetWindowSource(nullptr);
    SDL_DestroyWindow(g_pGameWindow);
    g_pGameWindow = nullptr;
    first->Release();
    const VrnD3DStats after = VrnD3DGetStats();
    // One object leaked per round would show up here as a difference of 100.
    EXPECT_EQ(after.nLiveDevices, before.nLiveDevices);
    EXPECT_EQ(after.nLiveResources, before.nLiveResources);
    EXPECT_EQ(after.nGLErrors, before.nGLErrors);
}

TEST_F(DeviceTest, ResourceArgumentsAreChecked)
{
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(m_dev->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_dev->CreateTexture(16, 16, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(m_dev->CreateTexture(16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    // The longer side sets the count: 16x8, 8x4, 4x2, 2x1, 1x1. The shorter side stops at 1
    // instead of reaching 0.
    EXPECT_EQ(t->GetLevelCount(), 5u);
    D3DSURFACE_DESC d{};
    ASSERT_EQ(t->GetLevelDesc(4, &d), D3D_OK);
    EXPECT_EQ(d.Width, 1u);
    EXPECT_EQ(d.Height, 1u);
    EXPECT_EQ(t->GetLevelDesc(5, &d), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT lr{};
    // The right edge of 17 is one past the 16-texel width.
    RECT outside{8, 0, 17, 8};
    EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    // The level is no longer locked, so a second unlock is an error.
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    t->Release();
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(m_dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* p = nullptr;
    // 60 + 8 = 68 bytes runs past the 64-byte buffer, although the start lies inside it.
    EXPECT_EQ(vb->Lock(60, 8, &p, 0), D3DERR_INVALIDCALL);
    vb->Release();
}

#include "win_window.h"

namespace {
LRESULT CALLBACK D3DTestProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
} // namespace

TEST(D3D8Device, DrawsIntoTheGameWindowAndGoesFullScreen)
{
    UseOffscreenVideo();
    // Called before CreateWindowExA, so the setting is in force when the window is made.
    VrnSetOpenGLWindows(true);
    WNDCLASSA wc{};
    wc.lpfnWndProc = D3DTestProc;
    wc.lpszClassName = "D3DTest";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowExA(0, "D3DTest", "d3d", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(hWnd, nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // The three rounds use one window: windowed at the window's own size, full screen at 640x480,
    // then windowed again at 320x240. The last one shows that the window can be used after full
    // screen.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BOOL windowed = i != 1;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = i == 0 ? 0 : windowed ? 320 : 640;  // 0: the window's client size
        pp.BackBufferHeight = i == 0 ? 0 : windowed ? 240 : 480;
        // A windowed device may leave the format open; the back buffer is still expected to be
        // X8R8G8B8.
        pp.BackBufferFormat = windowed ? D3DFMT_UNKNOWN : D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = windowed;
        pp.hDeviceWindow = hWnd;
        // Direct3D 8 accepts only the default interval, 0, for a windowed device.
        pp.FullScreen_PresentationInterval = windowed ? 0 : D3DPRESENT_INTERVAL_IMMEDIATE;
        IDirect3DDevice8* dev = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_MULTITHREADED, &pp, &dev), D3D_OK);
        IDirect3DSurface8* bb = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
        D3DSURFACE_DESC d{};
        bb->GetDesc(&d);
        EXPECT_EQ(d.Width, windowed ? 320u : 640u);
        EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
        // Given back before the device, whose own release is expected to reach 0.
        bb->Release();
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
        dev->EndScene();
        EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(dev->Release(), 0u);
    }
    d3d->Release();
    DestroyWindow(hWnd);
}
