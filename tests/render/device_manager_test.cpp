/*
 * Runs the device manager against a scripted Direct3D object and compares the choices it makes
 * with tables of expected results. A test usually describes an adapter and the settings, calls
 * CreateDirectX8, then either lists the devices or creates one, and reads the outcome from the
 * manager, the recorded device calls or the log. The manager, settings, hooks and device pointer
 * are globals, so tests that loop over cases reset what an earlier case left behind. The adapter
 * has to be described before the listing or creation that reads it.
 */
#include <cstring>

#include "device_fixture.h"
#include "render/render_hooks.h"
#include "testkit/log_capture.h"

namespace {

using DeviceManager = DeviceTest;

// Direct3D takes float render states as the raw bits in a DWORD, so 10.0f is expected as
// 0x41200000. The copy avoids reading a float through a pointer of another type.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

TEST(DisplayModes, AcceptanceAndOrder)
{
    struct Case {
        DWORD w, h;
        D3DFORMAT f;
        bool ok;
    };
    // The accepted sizes are all 4:3; 1280 x 1024 (5:4) and 640 x 400 (8:5) are refused. 8192 x
    // 6144 is 4:3 too, so its refusal shows an upper size limit. 640 x 480 passes in R5G6B5 but
    // not in A4R4G4B4, so the format counts by itself.
    const Case cases[] = {
        {800, 600, D3DFMT_X8R8G8B8, true},     {640, 480, D3DFMT_R5G6B5, true},
        {1280, 1024, D3DFMT_X8R8G8B8, false},  {640, 400, D3DFMT_X8R8G8B8, false},
        {639, 479, D3DFMT_X8R8G8B8, false},    {640, 480, D3DFMT_A4R4G4B4, false},
        {4096, 3072, D3DFMT_A8R8G8B8, true},   {8192, 6144, D3DFMT_A8R8G8B8, false},
        {1600, 1200, D3DFMT_A1R5G5B5, true},   {1024, 768, D3DFMT_R8G8B8, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUsableDisplayMode(c.w, c.h, c.f), c.ok) << c.w << "x" << c.h << " " << c.f;

    const D3DDISPLAYMODE a = {800, 600, 60, D3DFMT_R5G6B5}, b = {640, 480, 60, D3DFMT_X8R8G8B8},
                         c = {640, 600, 60, D3DFMT_R5G6B5}, d = {800, 480, 75, D3DFMT_R5G6B5};
    // A result of -1 puts the first argument earlier. R5G6B5 is 23 and X8R8G8B8 is 22 in the
    // Direct3D enumeration, so a comes before b although it is the larger size.
    EXPECT_EQ(CompareDisplayModes(&a, &b), -1);  // higher format value first
    EXPECT_EQ(CompareDisplayModes(&c, &a), -1);  // then width
    EXPECT_EQ(CompareDisplayModes(&d, &a), -1);  // then height
    EXPECT_EQ(CompareDisplayModes(&a, &a), 0);
    EXPECT_STREQ(GetFormatName(D3DFMT_R5G6B5), "D3DFMT_R5G6B5");
    EXPECT_STREQ(GetFormatName(static_cast<D3DFORMAT>(12345)), "D3DFMT_UNKNOWN");
    // R8G8B8 counts as 32 bits although its pixels hold 24, and a depth format gives 0.
    EXPECT_EQ(GetFormatBits(D3DFMT_R8G8B8), 32u);
    EXPECT_EQ(GetFormatBits(D3DFMT_A4R4G4B4), 16u);
    EXPECT_EQ(GetFormatBits(D3DFMT_D16), 0u);
}

TEST_F(DeviceManager, EnumerationKeepsDistinctUsableModesInOrder)
{
    testkit::FakeAdapter& a = AddAdapter();
    // Nine modes go in and six remain: the 85 Hz entry repeats a size and format already listed,
    // and 1280 x 1024 and 640 x 400 are not usable sizes.
    a.Modes = {Mode(800, 600, D3DFMT_X8R8G8B8, 60), Mode(800, 600, D3DFMT_X8R8G8B8, 85),
               Mode(640, 480, D3DFMT_X8R8G8B8),     Mode(1280, 1024, D3DFMT_X8R8G8B8),
               Mode(640, 400, D3DFMT_R5G6B5),       Mode(800, 600, D3DFMT_R5G6B5),
               Mode(640, 480, D3DFMT_A1R5G5B5),     Mode(640, 480, D3DFMT_X1R5G5B5),
               Mode(640, 480, D3DFMT_R5G6B5)};
    a.Caps[D3DDEVTYPE_REF] = testkit::FakeCaps();
    a.RefusedFormats.insert({D3DDEVTYPE_REF, D3DFMT_R5G6B5});
    ASSERT_TRUE(CreateDirectX8());
    // The device list is built directly here, not through CreateDirect3D, so the flag is set by
    // hand first. The loop below then checks the depth format stored with each mode.
    g_D3DDeviceMngr.m_bUseDepthBuffer = 1;
    ASSERT_EQ(g_D3DDeviceMngr.BuidDevicelist(), 0);
    const SAdapterInfo& ad = g_D3DDeviceMngr.m_Adapters[0];
    ASSERT_EQ(g_D3DDeviceMngr.m_nAdapterCount, 1u);
    ASSERT_EQ(ad.dwDeviceCount, 2u);
    const SDeviceInfo& hal = ad.Devices[0];
    struct Want {
        DWORD w, h;
        D3DFORMAT f;
    };
    // Format values fall from 25 (A1R5G5B5) through 24 and 23 to 22 (X8R8G8B8), and within one
    // format the smaller size comes first.
    const Want want[] = {{640, 480, D3DFMT_A1R5G5B5}, {640, 480, D3DFMT_X1R5G5B5}, {640, 480, D3DFMT_R5G6B5},
                         {800, 600, D3DFMT_R5G6B5},   {640, 480, D3DFMT_X8R8G8B8}, {800, 600, D3DFMT_X8R8G8B8}};
    ASSERT_EQ(hal.dwModeCount, std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(hal.Modes[i].dwWidth, want[i].w) << i;
        EXPECT_EQ(hal.Modes[i].dwHeight, want[i].h) << i;
        EXPECT_EQ(hal.Modes[i].Format, want[i].f) << i;
        EXPECT_EQ(hal.Modes[i].DepthStencilFormat, D3DFMT_D16) << i;
    }
    EXPECT_STREQ(hal.pszName, "HAL");
    EXPECT_TRUE(hal.bCanDoWindowed);
    // The reference device lost the format it refuses.
    EXPECT_EQ(ad.Devices[1].dwModeCount, 4u);
    EXPECT_STREQ(ad.Devices[1].pszName, "REF");
    // Default choice: the first 640 x 480 32-bit mode.
    EXPECT_EQ(hal.dwCurrentMode, 4u);
}

TEST_F(DeviceManager, DepthFormatNeedsBothChecksAndTheMinimumBits)
{
    // A candidate has to be in formats and must not be in matchRefused, which holds formats that
    // exist on the adapter but cannot be paired with the render target.
    struct Case {
        const char* name;
        DWORD depth, stencil;
        std::set<D3DFORMAT> formats, matchRefused;
        bool found;
        D3DFORMAT want;
    };
    // Where several formats qualify, the manager's own candidate order decides: D24X8 wins over
    // D24S8 for 24 bits, and D24S8 over D24X4S4 for 4 stencil bits. D15S1 has one stencil bit, too
    // few when 2 are asked for. In the last row D32 has no stencil and D24S8 only 24 depth bits,
    // so nothing fits.
    const Case cases[] = {
        {"first candidate", 16, 0, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32}, {}, true, D3DFMT_D16},
        {"refused match skips", 16, 0, {D3DFMT_D16, D3DFMT_D24X8}, {D3DFMT_D16}, true, D3DFMT_D24X8},
        {"24 bits", 24, 0, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8}, {}, true, D3DFMT_D24X8},
        {"stencil 4", 16, 4, {D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D24S8}, {}, true, D3DFMT_D24S8},
        {"stencil 2 skips D15S1", 15, 2, {D3DFMT_D15S1, D3DFMT_D24X4S4}, {}, true, D3DFMT_D24X4S4},
        {"32 bits", 32, 0, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32}, {}, true, D3DFMT_D32},
        {"none left", 32, 1, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32}, {}, false, D3DFMT_UNKNOWN},
    };
    AddAdapter();
    ASSERT_TRUE(CreateDirectX8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3d.m_Adapters[0].DepthFormats = c.formats;
        d3d.m_Adapters[0].DepthMatchRefused = c.matchRefused;
        g_D3DDeviceMngr.m_dwMinDepthBits = c.depth;
        g_D3DDeviceMngr.m_dwMinStencilBits = c.stencil;
        // Preset so that the failing row also shows that no format was handed out.
        D3DFORMAT f = D3DFMT_UNKNOWN;
        EXPECT_EQ(g_D3DDeviceMngr.FindDepthStencilFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, &f), c.found);
        EXPECT_EQ(f, c.want);
    }
}

TEST_F(DeviceManager, BehaviourFlagsFollowCapsAndSettings)
{
    // modeFlags are the flags given to the mode when it is listed, and created are those the
    // device is really made with. They can differ by more than the multithreaded flag, because the
    // vertex shader version and the setting come into play only at creation.
    struct Case {
        const char* name;
        DWORD devCaps, vsVersion;
        BYTE hardwareVs;
        DWORD modeFlags, created, vpUsage;
    };
    const DWORD MT = D3DCREATE_MULTITHREADED;
    // Two rows end in mixed processing with different buffer usage: plain hardware T&L gives 0,
    // while shader version 1.0 gives software processing. The usage therefore cannot be worked out
    // from the creation flags alone.
    const Case cases[] = {
        {"pure hardware", D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE, D3DVS_VERSION(1, 1), 1,
         D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING,
         D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING | MT, 0},
        {"hardware T&L only", D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DVS_VERSION(1, 1), 1,
         D3DCREATE_MIXED_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING | MT, 0},
        {"no T&L", 0, D3DVS_VERSION(1, 1), 1, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         D3DCREATE_SOFTWARE_VERTEXPROCESSING | MT, D3DUSAGE_SOFTWAREPROCESSING},
        {"vertex shader 1.0 gives mixed", D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
         D3DVS_VERSION(1, 0), 1, D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING,
         D3DCREATE_MIXED_VERTEXPROCESSING | MT, D3DUSAGE_SOFTWAREPROCESSING},
        {"hardware shaders off", D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE, D3DVS_VERSION(1, 1), 0,
         D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING | MT,
         D3DUSAGE_SOFTWAREPROCESSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already been set up once, so each case closes that round and opens a new
        // one, and the last round is closed by the test framework. The adapters and recorded flags
        // live in the fake object, which SetUp does not clear, so they are emptied here; otherwise
        // the check for exactly one creation would fail from the second case on.
        TearDown();
        d3d.m_Adapters.clear();
        d3d.m_CreateFlags.clear();
        SetUp();
        testkit::FakeAdapter& a = AddAdapter();
        a.Caps[D3DDEVTYPE_HAL].DevCaps = c.devCaps;
        a.Caps[D3DDEVTYPE_HAL].VertexShaderVersion = c.vsVersion;
        g_Config.bHardwareVertexShader = c.hardwareVs;
        ASSERT_TRUE(CreateDirectX8());
        ASSERT_TRUE(CreateDirect3D(false));
        EXPECT_EQ(CurrentMode().dwBehavior, c.created);
        ASSERT_EQ(d3d.m_CreateFlags.size(), 1u);
        EXPECT_EQ(d3d.m_CreateFlags[0], c.created);
        EXPECT_EQ(g_D3DDeviceMngr.m_dwBehavior, c.created);
        EXPECT_EQ(g_D3DDeviceMngr.m_dwVPUsage, c.vpUsage);
        // The flags the mode was listed with.
        g_D3DDeviceMngr.m_nAdapterCount = 0;
        // Creation overwrote the flags of the current mode. With the adapter count back at 0 the
        // list is built afresh, and the flags from listing show again.
        g_D3DDeviceMngr.BuidDevicelist();
        EXPECT_EQ(CurrentMode().dwBehavior, c.modeFlags);
    }
}

TEST_F(DeviceManager, FailedCreationRetriesInSoftwareThenFails)
{
    AddAdapter();
    // Only the first CreateDevice call fails, so the second one, with software processing,
    // succeeds.
    d3d.m_nCreateFailures = 1;
    ASSERT_TRUE(CreateDirectX8());
    ASSERT_TRUE(CreateDirect3D(false));
    ASSERT_EQ(d3d.m_CreateFlags.size(), 2u);
    EXPECT_EQ(d3d.m_CreateFlags[1], D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
    // The mode entry has to follow the retry, or it would still describe the device that could not
    // be made.
    EXPECT_EQ(CurrentMode().dwBehavior, d3d.m_CreateFlags[1]);

    CLogCapture log;
    Direct3DDisable();
    // Both the first attempt and the software retry now fail. CreateDirectX8 is not called again,
    // as Direct3DDisable drops the device but keeps the Direct3D object.
    d3d.m_nCreateFailures = 2;
    EXPECT_FALSE(CreateDirect3D(true));
    EXPECT_EQ(g_pd3dDevice, nullptr);
    const auto e = log.Entries();
    bool bSeen = false;
    // The message and the error name are two log entries in a row, so neighbours are compared.
    // Writing i + 1 < size, not i < size - 1, keeps an empty log from wrapping the unsigned count.
    for (size_t i = 0; i + 1 < e.size(); ++i)
        bSeen |= e[i] == "CreateDevice ERROR : " && e[i + 1] == "D3DERR_NOTAVAILABLE\n";
    EXPECT_TRUE(bSeen);
}

TEST_F(DeviceManager, ModeSelectionFromTheSettings)
{
    struct Case {
        const char* name;
        int adapter, device, w, h, bits;
        DWORD deviceId;
        DWORD wantW, wantH;
        D3DFORMAT wantF;
    };
    // Two fallbacks are told apart. With a valid adapter and device but an unlisted size, the
    // choice is the first entry in sorted order, 640 x 480 in R5G6B5. When the device id, adapter
    // or device does not match, the settings are ignored and the default 640 x 480 32-bit mode
    // stays.
    const Case cases[] = {
        {"configured mode", 0, 0, 800, 600, 16, 0x1234, 800, 600, D3DFMT_R5G6B5},
        {"size not listed: first mode", 0, 0, 1024, 768, 32, 0x1234, 640, 480, D3DFMT_R5G6B5},
        {"other device id: default mode", 0, 0, 800, 600, 16, 0x9999, 640, 480, D3DFMT_X8R8G8B8},
        {"defaults -1: default mode", -1, -1, 800, 600, 16, 0x1234, 640, 480, D3DFMT_X8R8G8B8},
        {"device past the list: default mode", 0, 5, 800, 600, 16, 0x1234, 640, 480, D3DFMT_X8R8G8B8},
        {"adapter past the list: default mode", 3, 0, 800, 600, 16, 0x1234, 640, 480, D3DFMT_X8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager keeps the adapters and the choice of the previous case out of this one.
        g_D3DDeviceMngr = CD3DDeviceMngr();
        d3d.m_Adapters.clear();
        AddAdapter();
        g_Config.nAdapter = c.adapter;
        g_Config.nDevice = c.device;
        g_Config.nScreenWidth = c.w;
        g_Config.nScreenHeight = c.h;
        g_Config.nScreenBitCount = c.bits;
        g_Config.dwDeviceId = c.deviceId;
        ASSERT_TRUE(CreateDirectX8());
        ASSERT_EQ(g_D3DDeviceMngr.BuidDevicelist(), 0);
        EXPECT_EQ(CurrentMode().dwWidth, c.wantW);
        EXPECT_EQ(CurrentMode().dwHeight, c.wantH);
        EXPECT_EQ(CurrentMode().Format, c.wantF);
    }
    // No 640 x 480 32-bit mode anywhere: the first mode, and a failure.
    g_D3DDeviceMngr = CD3DDeviceMngr();
    d3d.m_Adapters.clear();
    AddAdapter().Modes = {Mode(800, 600, D3DFMT_R5G6B5)};
    g_Config.nAdapter = -1;
    EXPECT_EQ(g_D3DDeviceMngr.BuidDevicelist(), -1);
    // Having no adapter at all fails with the same -1.
    d3d.m_Adapters.clear();
    g_D3DDeviceMngr = CD3DDeviceMngr();
    EXPECT_EQ(g_D3DDeviceMngr.BuidDevicelist(), -1);
}

TEST_F(DeviceManager, WindowModeMultisampleAndPresentation)
{
    struct Case {
        const char* name;
        bool canWindow;
        BYTE windowMode, vsync, antiAlias;
        std::set<int> fullSamples, windowSamples;
        BYTE fullScreen;
        D3DMULTISAMPLE_TYPE samples;
        DWORD interval;
    };
    // An unsupported sample count falls back to none, not to a lower count: 4 is asked for and
    // only 2 is offered. That row offers 4 for windows, which must not count in full screen. A
    // setting of 40 is beyond the sample types and must not match one by accident. Switching vsync
    // off has no effect on the interval in a window, where Direct3D 8 requires 0.
    const Case cases[] = {
        {"windowed", true, 1, 1, 0, {}, {}, 0, D3DMULTISAMPLE_NONE, 0},
        {"no windowed caps forces full screen", false, 1, 1, 0, {}, {}, 1, D3DMULTISAMPLE_NONE,
         D3DPRESENT_INTERVAL_DEFAULT},
        {"vsync off full screen", true, 0, 0, 0, {}, {}, 1, D3DMULTISAMPLE_NONE, D3DPRESENT_INTERVAL_IMMEDIATE},
        {"vsync off in a window", true, 1, 0, 0, {}, {}, 0, D3DMULTISAMPLE_NONE, 0},
        {"antialias supported", true, 0, 1, 4, {4}, {}, 1, static_cast<D3DMULTISAMPLE_TYPE>(4),
         D3DPRESENT_INTERVAL_DEFAULT},
        {"antialias bit missing", true, 0, 1, 4, {2}, {4}, 1, D3DMULTISAMPLE_NONE, D3DPRESENT_INTERVAL_DEFAULT},
        {"antialias beyond the mask", true, 0, 1, 40, {2, 3, 4, 5, 6, 7}, {}, 1, D3DMULTISAMPLE_NONE,
         D3DPRESENT_INTERVAL_DEFAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        d3d.m_Adapters.clear();
        SetUp();
        testkit::FakeAdapter& a = AddAdapter();
        if (!c.canWindow)
            a.Caps[D3DDEVTYPE_HAL].Caps2 = 0;
        a.FullScreenSamples = c.fullSamples;
        a.WindowedSamples = c.windowSamples;
        g_Config.bWindowMode = c.windowMode;
        g_Config.bWaitVSync = c.vsync;
        g_Config.byFullAntiAlias = c.antiAlias;
        ASSERT_TRUE(CreateDirectX8());
        ASSERT_TRUE(CreateDirect3D(false));
        EXPECT_EQ(g_bFullScreen, c.fullScreen);
        const D3DPRESENT_PARAMETERS& pp = Device()->m_Params;
        EXPECT_EQ(pp.Windowed, c.fullScreen ? FALSE : TRUE);
        EXPECT_EQ(pp.MultiSampleType, c.samples);
        EXPECT_EQ(pp.FullScreen_PresentationInterval, c.interval);
        // A windowed back buffer takes the desktop format, whatever mode was chosen from the list.
        EXPECT_EQ(pp.BackBufferFormat, c.fullScreen ? CurrentMode().Format : a.Desktop.Format);
        EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
        EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
        // State 161 is D3DRS_MULTISAMPLEANTIALIAS, which has to agree with the sample type in the
        // parameters.
        EXPECT_EQ(Device()->Count("SetRenderState 161 " + std::to_string(c.samples ? 1 : 0)), 1);
    }
}

TEST_F(DeviceManager, DefaultStatesLightingAndTransforms)
{
    AddAdapter();
    ASSERT_TRUE(CreateDirectX8());
    ASSERT_TRUE(CreateDirect3D(false));
    testkit::FakeDevice& dev = *Device();
    const std::pair<int, DWORD> states[] = {
        {D3DRS_LIGHTING, FALSE},  // no light source: lighting off
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHAREF, 8},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_FOGCOLOR, 0xFFC0C0FF},
        {D3DRS_FOGSTART, FloatBits(10.0f)},
        {D3DRS_FOGEND, FloatBits(50.0f)},
        {D3DRS_SPECULARENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_AMBIENT, 0xFFFFFF},
    };
    // Count also accepts the start of a call, as in the shorter texts below, which match whatever
    // values follow. The exact count of 1 shows that each default reaches the device and is not
    // sent twice.
    for (const auto& [state, value] : states)
        EXPECT_EQ(dev.Count("SetRenderState " + std::to_string(state) + " " + std::to_string(value)), 1)
            << "state " << state;
    // Stage 0 gets D3DTSS_COLOROP (1) set to modulate (4), and on the next line D3DTSS_ADDRESSU
    // (13) set to clamp (3).
    EXPECT_EQ(dev.Count("SetTextureStageState 0 1 4"), 1);
    EXPECT_EQ(dev.Count("SetTextureStageState 0 13 3"), 1);
    EXPECT_EQ(dev.Count("SetTextureStageState 0 21"), 0);  // anisotropy needs MaxAnisotropy >= 2
    EXPECT_EQ(dev.Count("LightEnable 0 0"), 1);
    EXPECT_EQ(dev.Count("SetMaterial"), 1);
    EXPECT_EQ(dev.Count("SetTransform"), 3);
    // Redundant changes after the defaults never reach the device; only
    // lighting flips on in the table and off again without a light.
    dev.ClearCalls();
    g_D3DDeviceMngr.SetDefaultRenderStates();
    EXPECT_EQ(dev.Count("SetRenderState"), 2);
    // State 137 is D3DRS_LIGHTING. Two calls in total and two for this state leave none for the
    // others.
    EXPECT_EQ(dev.Count("SetRenderState 137"), 2);
    EXPECT_EQ(dev.Count("SetTransform"), 0);

    // Flag 0x2 of the game state gives the directional light.
    g_RenderHooks.pfnGetGameFlagsA = [] { return DWORD{2}; };
    dev.ClearCalls();
    g_D3DDeviceMngr.SetDefaultLighting();
    // The numbers are the light index and the light type, where 3 is directional and 2 is a spot
    // light. The ambient value 8421504 below is 0x808080, a mid grey in place of the white set by
    // default.
    EXPECT_EQ(dev.Count("SetLight 0 3"), 1);
    EXPECT_EQ(dev.Count("SetRenderState 137 1"), 1);
    EXPECT_EQ(dev.Count("SetRenderState 139 8421504"), 1);
    // The game flag still asks for the directional light, so this also shows that spot mode comes
    // first.
    g_RenderHooks.pfnIsSpotModeOn = [] { return true; };
    g_D3DDeviceMngr.SetDefaultLighting();
    EXPECT_EQ(dev.Count("SetLight 0 2"), 1);
    // The hooks are global and the fixture does not reset them, so without this line later tests
    // would run with a light. The checks above are EXPECT, which does not leave the test, so a
    // failure still gets here.
    g_RenderHooks = SRenderHooks{};
}

TEST_F(DeviceManager, TextureFilterFromSettingAndCaps)
{
    const DWORD all = D3DPTFILTERCAPS_MAGFANISOTROPIC | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                      D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFPOINT |
                      D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MIPFPOINT;
    const DWORD pointOnly = D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MIPFPOINT;
    const DWORD anisoNoLinear = D3DPTFILTERCAPS_MAGFANISOTROPIC | D3DPTFILTERCAPS_MINFANISOTROPIC |
                                D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MINFPOINT;
    // The filter digits are Direct3D values: 0 none, 1 point, 2 linear, 3 anisotropic. 0x233 is
    // therefore a linear mip filter with anisotropic min and mag.
    struct Case {
        BYTE r;
        DWORD caps, maxAniso;
        WORD filter;  // MIP << 8 | MIN << 4 | MAG
    };
    // Setting 3 with MaxAnisotropy 1 drops to linear, 0x222. Setting 2 without linear support
    // moves up to anisotropic when MaxAnisotropy allows it, 0x033, and otherwise down to point,
    // 0x011. The mip digit is 0 in both since those caps have no mip bits.
    const Case cases[] = {
        {0, all, 16, 0x000},          {1, all, 16, 0x111},           {2, all, 16, 0x222},
        {3, all, 16, 0x233},          {3, all, 1, 0x222},            {2, pointOnly, 16, 0x111},
        {3, pointOnly, 16, 0x111},    {2, anisoNoLinear, 4, 0x033},  {2, anisoNoLinear, 1, 0x011},
        {1, 0, 16, 0x000},
    };
    AddAdapter();
    ASSERT_TRUE(CreateDirectX8());
    ASSERT_EQ(g_D3DDeviceMngr.BuidDevicelist(), 0);
    for (const Case& c : cases) {
        g_Config.byTextureFilter = c.r;
        // A reference, so that the edits land in the device list entry that TextureFilter reads.
        // No device has to be created for this.
        D3DCAPS8& caps = g_D3DDeviceMngr.CurrentDevice().d3dCaps;
        caps.TextureFilterCaps = c.caps;
        caps.MaxAnisotropy = c.maxAniso;
        g_D3DDeviceMngr.TextureFilter();
        EXPECT_EQ(g_D3DDeviceMngr.m_wTextureFilter, c.filter)
            << "r " << int(c.r) << " caps " << std::hex << c.caps << " aniso " << c.maxAniso;
    }
}

TEST_F(DeviceManager, ShaderTableThroughTheAssembler)
{
    AddAdapter();
    // The files have to be added before mounting, which writes out what has been gathered so far,
    // and mounted before creation, which loads the shaders.
    AddShaderFiles();
    MountArchives();
    ASSERT_TRUE(CreateDirectX8());
    ASSERT_TRUE(CreateDirect3D(false));
    testkit::FakeDevice& dev = *Device();
    EXPECT_EQ(dev.Count("CreateVertexShader 0"), VERTEX_SHADER_COUNT);
    EXPECT_EQ(dev.Count("CreatePixelShader"), PIXEL_SHADER_COUNT);
    EXPECT_EQ(g_D3DDeviceMngr.m_bPixelShader, 1);
    for (DWORD h : g_VertexShaders)
        EXPECT_NE(h, 0u);

    // Clearing the record first means that only the calls made by the shutdown are counted. As
    // many shaders must be deleted as were created above.
    dev.ClearCalls();
    Direct3DDisable();
    EXPECT_EQ(dev.Count("DeleteVertexShader"), VERTEX_SHADER_COUNT);
    EXPECT_EQ(dev.Count("DeletePixelShader"), PIXEL_SHADER_COUNT);
    EXPECT_TRUE(dev.m_bReleased);
    EXPECT_EQ(g_pd3dDevice, nullptr);
}

TEST_F(DeviceManager, MissingShaderFileStopsTheTableButKeepsTheDevice)
{
    AddAdapter();
    // The capture has to start before creation, because the message is logged during it.
    CLogCapture log;
    ASSERT_TRUE(CreateDirectX8());
    ASSERT_TRUE(CreateDirect3D(false));
    EXPECT_NE(g_pd3dDevice, nullptr);
    // No archive is mounted, so the very first file, chr._vs, fails and no vertex shader is made.
    // Pixel shaders are not tried after that, yet creation still reports success.
    EXPECT_EQ(Device()->Count("CreateVertexShader"), 0);
    EXPECT_EQ(Device()->Count("CreatePixelShader"), 0);
    bool bSeen = false;
    for (const auto& e : log.Entries())
        bSeen |= e == "CD3DDeviceMngr::InitVertexShader() : D3DXAssembleShaderFromFile[chr._vs] Failed. \r\n";
    EXPECT_TRUE(bSeen);
}

TEST_F(DeviceManager, MissingDirect3DShowsTheBoxAndFails)
{
    // Static, so that the lambda can use it without a capture. It is set to 0 separately because a
    // static keeps its value if the test runs again in the same process.
    static int s_nBoxes;
    s_nBoxes = 0;
    VrnSetMessageBoxHook([](LPCSTR, LPCSTR, UINT uType) {
        ++s_nBoxes;
        EXPECT_EQ(uType, MB_ICONERROR | MB_SETFOREGROUND);
        return IDOK;
    });
    // The creation hook from SetUp returns this pointer, so null stands for a machine without
    // Direct3D.
    s_pD3D = nullptr;
    EXPECT_FALSE(CreateDirectX8());
    EXPECT_EQ(s_nBoxes, 1);
    // TearDown does not remove this hook, so it is cleared here; later message boxes would
    // otherwise end up in this test's lambda.
    VrnSetMessageBoxHook(nullptr);
}

}  // namespace
