/*
 * Runs device start-up, render targets, depth surfaces, work textures and rebuild after device
 * loss against a fake Direct3D 8 device, then checks the render globals and the fake's call
 * record. StartDevice fills g_Config from a fake adapter and runs the creation steps in order, so
 * most tests begin with a complete device. The copy size test runs a shorter chain itself, because
 * it has to arrange failures between creating the device and creating the targets. The tested code
 * keeps its state in globals, so TearDown has to empty them before the next test or table row.
 */
#include <cstring>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "device_fixture.h"
#include "render/device_resources.h"
#include "render/render_hooks.h"
#include "testkit/log_capture.h"

namespace {

// The hook lambdas capture nothing, so they report through this file-level list; the rebuild test
// empties it before installing them.
std::vector<std::string> g_Steps;

// The copy size test also calls SetUp and TearDown by hand between its rows, so TearDown must
// leave the globals fit for another start in the same test.
class DeviceResources : public DeviceTest {
protected:
    void TearDown() override
    {
        ReleaseRenderDeviceResources();
        // A size left in a slot would spoil the low effect row of the size test, which expects
        // slot 3 to read 0 by 0 straight after a row that expects 256 by 256 there.
        for (auto& t : g_RenderTargets)
            t.m_dwSize = 0;
        // Drops hooks a test installed, so that a later rebuild does not call that test's lambdas.
        g_RenderHooks = SRenderHooks{};
        DeviceTest::TearDown();
    }
    // Start-up's device part at the given screen size.
    bool StartDevice(int w = 640, int h = 480)
    {
        testkit::FakeAdapter& a = AddAdapter();
        a.Modes.push_back(Mode(1024, 768, D3DFMT_X8R8G8B8));
        g_Config.nAdapter = 0;
        g_Config.nDevice = 0;
        g_Config.dwDeviceId = a.dwDeviceId;
        g_Config.nScreenWidth = w;
        g_Config.nScreenHeight = h;
        g_Config.nScreenBitCount = 32;
        // The chain stops at the first step that fails, so a true result means the whole start-up
        // ran and later steps had the earlier ones' objects to work with.
        return CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitRenderTarget() &&
               CreateWorkTextures() && InitViewPort() && InitRenderTarget2() && InitGameWindow() &&
               InitDebugWindow() && CreateChrSprite() && InitDebugWindow2();
    }
    // Reads the size recorded in the slot, not that of a texture; slot 3 is expected to have a
    // size while its texture is null.
    static std::pair<int, int> SizeOf(int slot)
    {
        const DWORD s = g_RenderTargets[slot].m_dwSize;
        return {TargetWidth(s), TargetHeight(s)};
    }
    // A null texture gives 0 by 0, so the tables can write "no texture" as an ordinary expected
    // size.
    static std::pair<UINT, UINT> TextureSize(IDirect3DTexture8* p)
    {
        if (!p)
            return {0, 0};
        D3DSURFACE_DESC d;
        p->GetLevelDesc(0, &d);
        return {d.Width, d.Height};
    }
};

TEST_F(DeviceResources, CopyTargetSizesFollowTheScreen)
{
    // depthFailures is how many depth surface creations fail after the device exists, and
    // wrongColour makes test draws come out in a colour other than the one asked for. A copy size
    // of 0 by 0 stands for no copy targets at all.
    struct Case {
        const char* name;
        int w, h;
        int depthFailures;
        bool wrongColour, lowEffect;
        std::pair<UINT, UINT> copy;
    };
    // The normal sizes are the screen's sides raised to powers of two: 640 to 1024, 480 to 512,
    // but 600 and 768 to 1024. With one depth failure at 640x480 the 1024x512 size is given up for
    // the square 1024x1024; with two failures the copies are gone.
    const Case cases[] = {
        {"640x480", 640, 480, 0, false, false, {1024, 512}},
        {"800x600", 800, 600, 0, false, false, {1024, 1024}},
        {"1024x768", 1024, 768, 0, false, false, {1024, 1024}},
        {"square after a depth failure", 640, 480, 1, false, false, {1024, 1024}},
        {"no depth at all", 640, 480, 2, false, false, {0, 0}},
        {"targets draw the wrong colour", 640, 480, 0, true, false, {0, 0}},
        {"low effect", 640, 480, 0, false, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the first row this undoes the SetUp the framework ran, and on later rows the one made
        // by the row before. The last row is left to the framework's own TearDown, so the calls
        // stay paired.
        TearDown();
        // Emptying the list makes the adapter added below number 0, the one nAdapter selects.
        d3d.m_Adapters.clear();
        d3d.m_Devices.clear();
        SetUp();
        g_Config.bLowEffect = c.lowEffect;
        testkit::FakeAdapter& a = AddAdapter();
        a.Modes.push_back(Mode(1024, 768, D3DFMT_X8R8G8B8));
        g_Config.nAdapter = 0, g_Config.nDevice = 0, g_Config.dwDeviceId = a.dwDeviceId;
        g_Config.nScreenWidth = c.w, g_Config.nScreenHeight = c.h, g_Config.nScreenBitCount = 32;
        ASSERT_TRUE(CreateDirectX8() && CreateDirect3D(false));
        testkit::FakeDevice& dev = *Device();
        // The fake device exists only after CreateDirect3D, so failures are armed here, before the
        // first step that builds targets.
        if (c.depthFailures)
            dev.FailMethod("CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY, c.depthFailures);
        dev.m_bOverrideDrawColor = c.wrongColour;
        // Red is 0xFE rather than 0xFF, the smallest miss in a 32-bit colour; it matters only in
        // the row that turns the override on.
        dev.m_DrawColor = 0xFFFE0000;
        ASSERT_TRUE(InitBackBaffer());
        ASSERT_TRUE(InitRenderTarget());
        ASSERT_TRUE(InitRenderTarget2());
        EXPECT_EQ(TextureSize(g_RenderTargets[0].m_pTexture), c.copy);
        EXPECT_EQ(TextureSize(g_RenderTargets[1].m_pTexture), c.copy);
        // The row's expected width also tells whether the copies, their depth and the glow targets
        // should exist.
        const bool bTargets = c.copy.first != 0;
        EXPECT_EQ(g_lpRenderZ != nullptr, bTargets);
        EXPECT_EQ(g_lpZBuffer == nullptr, bTargets);  // released once the copies have their own depth
        EXPECT_EQ(g_RenderTargets[RENDER_TARGET_GLOW].m_pTexture != nullptr, bTargets);
        EXPECT_EQ(TextureSize(g_RenderTargets[RENDER_TARGET_GLOW].m_pTexture), c.copy);
        // The blur target stays 128 by 128 whether the copies are 1024x512 or 1024x1024.
        EXPECT_EQ(TextureSize(g_RenderTargets[RENDER_TARGET_GLOW_BLUR].m_pTexture),
                  bTargets ? std::make_pair(128u, 128u) : std::make_pair(0u, 0u));
        // Missing depth is left out on purpose: the shadow target is still expected in the row
        // where both depth attempts fail and the copies are gone.
        const bool bShadow = !c.lowEffect && !c.wrongColour;
        EXPECT_EQ(TextureSize(g_RenderTargets[RENDER_TARGET_SHADOW].m_pTexture),
                  bShadow ? std::make_pair(256u, 256u) : std::make_pair(0u, 0u));
        EXPECT_EQ(g_RenderTargets[3].m_pTexture, nullptr);
        // The recorded size depends on the low effect setting alone and is there even in the wrong
        // colour row.
        EXPECT_EQ(SizeOf(3), c.lowEffect ? std::make_pair(0, 0) : std::make_pair(256, 256));
        // The view stays the screen size whatever the copies' size.
        EXPECT_EQ(GetViewWidth(), c.w);
        EXPECT_EQ(GetViewHeight(), c.h);
        EXPECT_EQ(GetRenderTargetIndex(), RENDER_TARGET_BACKBUFFER);
    }
}

TEST_F(DeviceResources, SelfTestReadsBackExactRedAndLogs)
{
    ASSERT_TRUE(StartDevice());
    // Capturing starts after start-up, whose own target checks would otherwise supply the first
    // entry.
    CLogCapture log;
    IDirect3DTexture8* pTexture = nullptr;
    IDirect3DSurface8* pSurface = nullptr;
    ASSERT_TRUE(CreateRenderTarget(&pTexture, &pSurface, nullptr, D3DFMT_R5G6B5, 64, 32));
    auto* fake = static_cast<testkit::FakeSurface*>(pSurface);
    EXPECT_EQ(fake->Pixel(5, 5), 0u);  // the check clears its target afterwards
    const auto e = log.Entries();
    // Stops here on a short log, since front and back on an empty list are undefined and with one
    // entry would be the same line.
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e.front(), "CreateRenderTarget( 64x32xD3DFMT_R5G6B5 )\r\n");
    EXPECT_EQ(e.back(), "CheckRenderTarget( 64x32xD3DFMT_R5G6B5 ): Ok!\r\n");
    // The surface is a reference of its own, so it is released apart from the texture it belongs
    // to.
    pSurface->Release();
    FreeTexture(&pTexture);

    // One step off red fails and leaves nothing behind.
    Device()->m_bOverrideDrawColor = true;
    // Green 0x08 cut to six bits is 2, not 0, so the error is still there in an R5G6B5 target.
    Device()->m_DrawColor = 0xFFFF0800;
    // Taken before the failing call, so that an object it created and forgot shows up as a higher
    // count.
    const int nLive = Device()->m_nLive;
    EXPECT_FALSE(CreateRenderTarget(&pTexture, &pSurface, nullptr, D3DFMT_R5G6B5, 64, 32));
    EXPECT_EQ(pTexture, nullptr);
    // pSurface still held the address released above, so null here shows that the failing call
    // clears its outputs.
    EXPECT_EQ(pSurface, nullptr);
    EXPECT_EQ(Device()->m_nLive, nLive);
    // A format the device cannot render into is refused before creation.
    d3d.m_Adapters[0].RenderTargetRefused.insert(D3DFMT_A4R4G4B4);
    EXPECT_FALSE(CreateRenderTarget(&pTexture, &pSurface, nullptr, D3DFMT_A4R4G4B4, 64, 32));
}

TEST_F(DeviceResources, DepthSurfaceRefusedWhenEitherCheckFails)
{
    ASSERT_TRUE(StartDevice());
    IDirect3DSurface8* p = nullptr;
    // D24S8 is refused by the match with the render target and D32, further down, by missing from
    // the supported depth formats; D16 passes both at the same size, so the size is not what
    // fails.
    d3d.m_Adapters[0].DepthMatchRefused.insert(D3DFMT_D24S8);
    EXPECT_FALSE(CreateDepthStencil(&p, D3DFMT_D24S8, 256, 256));
    d3d.m_Adapters[0].DepthFormats.erase(D3DFMT_D32);
    EXPECT_FALSE(CreateDepthStencil(&p, D3DFMT_D32, 256, 256));
    EXPECT_EQ(p, nullptr);
    ASSERT_TRUE(CreateDepthStencil(&p, D3DFMT_D16, 256, 256));
    p->Release();
}

TEST_F(DeviceResources, RenderTargetIndexPairsTheRightDepth)
{
    ASSERT_TRUE(StartDevice());
    struct Case {
        int index;
        IDirect3DSurface8* colour;
        IDirect3DSurface8* depth;
    };
    IDirect3DSurface8* const backDepth = g_lpRenderZ;
    // The rows run in order on one device, and the order matters: target 6 keeps whatever depth is
    // bound, so it is expected with none after target 5 and with g_lpRenderZ after target 0.
    const Case cases[] = {
        {0, g_RenderTargets[0].m_pSurface, g_lpRenderZ},
        {-1, g_lpBackBuffer, backDepth},
        {1, g_RenderTargets[1].m_pSurface, g_lpRenderZ},
        {2, g_RenderTargets[2].m_pSurface, nullptr},
        {5, g_RenderTargets[5].m_pSurface, nullptr},
        {6, g_RenderTargets[6].m_pSurface, nullptr},  // the depth in effect (none after target 5)
        {0, g_RenderTargets[0].m_pSurface, g_lpRenderZ},
        {6, g_RenderTargets[6].m_pSurface, g_lpRenderZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SetRenderTargetIndex(c.index);
        EXPECT_EQ(GetRenderTargetIndex(), c.index);
        EXPECT_EQ(Device()->m_pTarget, c.colour);
        EXPECT_EQ(Device()->m_pDepth, c.depth);
    }
    // Without copy targets the back buffer keeps the device's depth.
    ReleaseRenderTargets();
    // Fetches the back buffer and the device's own depth again, as start-up had let g_lpZBuffer go
    // once the copies had a depth surface.
    InitBackBaffer();
    SetRenderTargetIndex(0);
    SetRenderTargetIndex(-1);
    EXPECT_EQ(Device()->m_pDepth, g_lpZBuffer);
    // Without this check, two null pointers would satisfy the comparison above.
    EXPECT_NE(g_lpZBuffer, nullptr);
}

TEST_F(DeviceResources, WorkTexturesAndQuads)
{
    ASSERT_TRUE(StartDevice(800, 600));
    struct Case {
        int index;
        UINT w, h;
        D3DFORMAT f;
        D3DPOOL pool;
    };
    // A sample of the table rather than all of it. Slot 20 is the one listed here in the default
    // pool, whose textures the runtime cannot restore by itself after a device loss as it does
    // managed ones.
    const Case cases[] = {
        {0, 256, 256, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED},     {4, 256, 256, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED},
        {11, 1024, 512, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED},   {13, 512, 512, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED},
        {18, 1024, 512, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED},   {20, 256, 256, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT},
        {21, 512, 512, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED},    {23, 256, 256, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED},
        {202, 256, 256, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED},   {208, 256, 256, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_NE(g_WorkTextures[c.index], nullptr);
        D3DSURFACE_DESC d;
        g_WorkTextures[c.index]->GetLevelDesc(0, &d);
        EXPECT_EQ(d.Width, c.w);
        EXPECT_EQ(d.Height, c.h);
        EXPECT_EQ(d.Format, c.f);
        EXPECT_EQ(d.Pool, c.pool);
    }
    // The full-screen quad covers the screen with the half-pixel offset.
    auto* vb = static_cast<testkit::FakeVertexBuffer*>(g_pVBGameWindow);
    // Two separate triangles make six vertices of 28 bytes, 168 bytes in all.
    ASSERT_EQ(vb->m_data.size(), 6u * 28u);
    float xy[2];
    // Vertex 5 starts at byte 140, and its first eight bytes are x and y. On the 800x600 screen
    // the far corner is 800 - 0.5 = 799.5 and 600 - 0.5 = 599.5.
    std::memcpy(xy, vb->m_data.data() + 5 * 28, 8);
    EXPECT_FLOAT_EQ(xy[0], 799.5f);
    EXPECT_FLOAT_EQ(xy[1], 599.5f);
    EXPECT_EQ(static_cast<testkit::FakeVertexBuffer*>(g_pVBChrSprite)->m_fvf, 0x1C2u);
    EXPECT_EQ(static_cast<testkit::FakeVertexBuffer*>(g_pVBChrSprite)->m_pool, D3DPOOL_MANAGED);
    EXPECT_EQ(GetVertexBufferCount(), 4);

    // The debug text picture is cleared through the hook set up with it.
    auto* debug = static_cast<testkit::FakeTexture*>(g_WorkTextures[WORK_TEXTURE_DEBUG])->Level(0);
    // Both the picture and the text plane get a non-zero mark first, so that the zeros read
    // afterwards prove they were cleared.
    debug->Fill(0x1234);
    g_DebugText.m_szPlane[1][3][4] = 'x';
    ClearDebugConsole();
    EXPECT_EQ(debug->Pixel(511, 511), 0u);
    EXPECT_EQ(g_DebugText.m_szPlane[1][3][4], 0);

    // The first failing work texture stops the table.
    ReleaseWorkTextures();
    Device()->ClearCalls();
    // Just one failure is armed: if the loop went on past it, the next creation would succeed and
    // the count would be above 1.
    Device()->FailMethod("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1);
    EXPECT_FALSE(CreateWorkTextures());
    EXPECT_EQ(Device()->Count("CreateTexture"), 1);
}

TEST_F(DeviceResources, DeviceLossIsWaitedOutAndNotResetRebuilds)
{
    ASSERT_TRUE(StartDevice());
    testkit::FakeDevice* first = Device();
    EXPECT_TRUE(CheckDeviceLost());
    first->m_hrCooperative = D3DERR_DEVICELOST;
    // Repeated calls show that a lost device is only waited for; none of them builds a second
    // device.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(CheckDeviceLost());
    EXPECT_EQ(d3d.m_Devices.size(), 1u);
    first->m_hrCooperative = E_FAIL;  // anything else: draw
    EXPECT_TRUE(CheckDeviceLost());

    // The call that rebuilds still returns false, so that frame is skipped and drawing resumes
    // with the next call.
    first->m_hrCooperative = D3DERR_DEVICENOTRESET;
    EXPECT_FALSE(CheckDeviceLost());
    ASSERT_EQ(d3d.m_Devices.size(), 2u);
    // The fake keeps released devices in its list, so the old one can still be examined here.
    EXPECT_TRUE(first->m_bReleased);
    EXPECT_EQ(first->m_nLive, 0);  // everything of the old device was released
    EXPECT_EQ(first->Count("Reset"), 0);
    EXPECT_TRUE(CheckDeviceLost());
    EXPECT_EQ(g_pd3dDevice, Device());

    // A rebuild that cannot create a device is the fatal error.
    Device()->m_hrCooperative = D3DERR_DEVICENOTRESET;
    d3d.m_nCreateFailures = 2;
    int thrown = 0;
    // Caught by hand because the thrown number is what matters; EXPECT_THROW would compare only
    // its type.
    try {
        CheckDeviceLost();
    } catch (int n) {
        thrown = n;
    }
    EXPECT_EQ(thrown, THROW_ABORT_PROGRAM);
}

TEST_F(DeviceResources, RebuildRunsItsStepsInOrderAndTheNextFrameReachesTheNewDevice)
{
    ASSERT_TRUE(StartDevice());
    g_Steps.clear();
    SRenderHooks& h = g_RenderHooks;
    h.pfnEndLoadingTimer = [] { g_Steps.push_back("EndLoadingTimer"); };
    h.pfnReleaseAllWindows = [] { g_Steps.push_back("ReleaseAllWindows"); };
    h.pfnReleaseEffectDeviceObjects = [] { g_Steps.push_back("ReleaseEffects"); };
    h.pfnReleaseResources = [] {
        g_Steps.push_back("ReleaseResources");
        // This hook does the real release as well as noting its name; without it the old device's
        // objects would stay alive and the count checked below would not fall to 0.
        ReleaseRenderDeviceResources();
    };
    h.pfnCaptureCreate = [](int n) {
        // The suffix appears if the full-screen quad already exists. The expected list has no
        // suffix, so the capture must come before the quad is made and after the old one is gone.
        g_Steps.push_back("CaptureCreate " + std::to_string(n) + (g_pVBGameWindow ? " late" : ""));
        return true;
    };
    h.pfnInitSurfaceEffects = [] {
        // Here the suffix is expected: the surface effects must start once the glow target exists.
        g_Steps.push_back(std::string("InitSurfaceEffects") +
                          (g_RenderTargets[RENDER_TARGET_GLOW].m_pTexture ? " after glow" : ""));
    };
    h.pfnRestoreAllWindows = [] { g_Steps.push_back("RestoreAllWindows"); };
    h.pfnRebuildResources = [] {
        g_Steps.push_back("RebuildResources");
        return true;
    };
    h.pfnCreateMainWindow = [](bool bWindowed) {
        g_Steps.push_back(bWindowed ? "CreateMainWindow windowed" : "CreateMainWindow full");
        return true;
    };
    testkit::FakeDevice* first = Device();
    // A texture bound on the old device, and a state set there.
    g_TextureCache.SetTexture(0, g_WorkTextures[0]);
    // The same texture slot and state are set again after the rebuild. If the caches kept these
    // values, they would take the repeat for no change and the new device would never receive it.
    CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    g_bFullScreen = 0;
    ASSERT_TRUE(RebulidDirect3DDeivce(1));
    const std::vector<std::string> want = {"EndLoadingTimer",   "ReleaseAllWindows", "ReleaseEffects",
                                           "ReleaseResources",  "CreateMainWindow windowed",
                                           "CaptureCreate 0",   "InitSurfaceEffects after glow",
                                           "RestoreAllWindows", "RebuildResources"};
    EXPECT_EQ(g_Steps, want);
    EXPECT_EQ(first->m_nLive, 0);
    testkit::FakeDevice& dev = *Device();
    ASSERT_NE(&dev, first);
    EXPECT_TRUE(dev.m_Params.Windowed);
    EXPECT_EQ(dev.Count("SetRenderState 22"), 0);
    // The next frame: the same calls reach the new device.
    dev.ClearCalls();
    ASSERT_TRUE(CheckDeviceLost());
    g_TextureCache.SetTexture(0, g_WorkTextures[0]);
    CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetRenderTargetIndex(g_wScreenTargetIndex);
    dev.BeginScene();
    dev.EndScene();
    EXPECT_EQ(dev.Count("SetTexture 0"), 1);
    // 22 is D3DRS_CULLMODE and 1 is D3DCULL_NONE, as the fake writes them in its record.
    EXPECT_EQ(dev.Count("SetRenderState 22 1"), 1);
    EXPECT_EQ(dev.m_pTarget, GetScreenTargetSurface());
    EXPECT_NE(GetScreenTargetSurface(), nullptr);
}

}  // namespace
