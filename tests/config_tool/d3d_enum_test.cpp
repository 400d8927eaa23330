// The tool's adapter, device and mode table from a fake Direct3D provider.
#include <SDL.h>

#include "tool_fixture.h"
#include "win_base.h"

using namespace tooltest;
using testkit::FakeAdapter;
using testkit::FakeD3D;

namespace {

// Writes the modes held for one device as a line of text in table order, so a single comparison
// checks filter, duplicates, order and formats. The tests around it fill a FakeD3D, let Enumerate
// build the global g_ToolD3D from it, and read adapters, devices and modes from there. Later tests
// run the preset search and the caps query on the same table. ReleaseDirect3D has to come before
// the fake goes out of scope, because the tool works on that object until then. The last two tests
// replace the fake with a failing create hook and with the real object.
std::string ModeList(int a, int d)
{
    std::string s;
    const SD3DDeviceInfo* dev = ToolDevice(a, d);
    // Reached when the table has no such entry, as in the case without adapters.
    if (!dev)
        return "<no device>";
    for (DWORD i = 0; i < dev->dwModeCount; ++i) {
        // A leading space, two sizes of up to ten digits, a signed format number, two separators
        // and the end mark need at most 35 bytes.
        char b[48];
        std::snprintf(b, sizeof b, "%s%ux%u/%d", i ? " " : "", static_cast<unsigned>(dev->Modes[i].Width),
                      static_cast<unsigned>(dev->Modes[i].Height), static_cast<int>(dev->Modes[i].Format));
        s += b;
    }
    return s;
}

struct EnumCase {
    const char* pszName;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the fake passed in.
    void (*pfnSetUp)(FakeD3D& f);
    int nAdapters;
    const char* pszModes;  // adapter 0, device 0
    int nDevices;          // of adapter 0
    BOOL bWindowed;        // adapter 0, device 0
};

// The expected text shows the sort order: the higher format number comes first (25, 23, 22), and
// within one format the smaller size.
const EnumCase kCases[] = {
    {"4:3 filter, refresh duplicates and the order",
     [](FakeD3D& f) {
         FakeAdapter a = StandardAdapter();
         // Nine modes become four. The two refresh rates of 1024x768 merge, 1280x1024 and 1280x720
         // are not 4:3, 320x240 is dropped although it is, and the P8 mode goes because of its
         // format.
         a.Modes = {Mode(1024, 768, D3DFMT_X8R8G8B8, 60), Mode(1024, 768, D3DFMT_X8R8G8B8, 75),
                    Mode(1280, 1024, D3DFMT_X8R8G8B8), Mode(1280, 720, D3DFMT_X8R8G8B8),
                    Mode(640, 480, D3DFMT_R5G6B5),      Mode(640, 480, D3DFMT_X8R8G8B8),
                    Mode(320, 240, D3DFMT_R5G6B5),      Mode(800, 600, D3DFMT_A1R5G5B5),
                    Mode(800, 600, D3DFMT_P8)};
         f.m_Adapters = {a};
     },
     1, "800x600/25 640x480/23 640x480/22 1024x768/22", 1, TRUE},
    {"a format without depth buffer adds no modes",
     [](FakeD3D& f) {
         FakeAdapter a = StandardAdapter();
         a.RefusedFormats = {{D3DDEVTYPE_HAL, D3DFMT_R5G6B5}};
         f.m_Adapters = {a};
     },
     1, "640x480/22 1024x768/22", 1, TRUE},
    {"no depth/stencil format at all leaves the adapter out",
     [](FakeD3D& f) {
         FakeAdapter a = StandardAdapter();
         a.DepthFormats = {};
         f.m_Adapters = {a, StandardAdapter("Card B", 0x2222)};
         // Card B gets a single mode of its own, so the text proves that entry 0 now holds the
         // second card.
         f.m_Adapters[1].Modes = {Mode(640, 480, D3DFMT_R5G6B5)};
     },
     1, "640x480/23", 1, TRUE},
    {"only D32 depth is enough",
     [](FakeD3D& f) {
         FakeAdapter a = StandardAdapter();
         a.DepthFormats = {D3DFMT_D32};
         f.m_Adapters = {a};
     },
     1, "640x480/23 1024x768/23 640x480/22 1024x768/22", 1, TRUE},
    {"desktop format outside the list still decides the windowed flag",
     [](FakeD3D& f) {
         FakeAdapter a = StandardAdapter();
         // The desktop format matters to windowed use alone: the flag turns FALSE while the four
         // full-screen modes stay as they were.
         a.Desktop.Format = D3DFMT_A4R4G4B4;
         a.RefusedFormats = {{D3DDEVTYPE_HAL, D3DFMT_A4R4G4B4}};
         f.m_Adapters = {a};
     },
     1, "640x480/23 1024x768/23 640x480/22 1024x768/22", 1, FALSE},
    {"a device that cannot render windowed",
     [](FakeD3D& f) {
         FakeAdapter a = StandardAdapter();
         // Clears the capability bit for rendering in a window; the mode list does not depend on
         // it.
         a.Caps[D3DDEVTYPE_HAL].Caps2 = 0;
         f.m_Adapters = {a};
     },
     1, "640x480/23 1024x768/23 640x480/22 1024x768/22", 1, FALSE},
    {"HAL and REF",
     [](FakeD3D& f) {
         FakeAdapter a = StandardAdapter();
         // The second device type raises the count to 2, while the mode text still comes from
         // device 0.
         a.Caps[D3DDEVTYPE_REF] = GlowCaps();
         f.m_Adapters = {a};
     },
     1, "640x480/23 1024x768/23 640x480/22 1024x768/22", 2, TRUE},
    {"an adapter without devices is skipped",
     [](FakeD3D& f) {
         FakeAdapter none = StandardAdapter("Broken", 0x9999);
         // Without caps the fake offers no device type, so the adapter has nothing to list.
         none.Caps.clear();
         f.m_Adapters = {none, StandardAdapter("Card B", 0x2222)};
     },
     1, "640x480/23 1024x768/23 640x480/22 1024x768/22", 1, TRUE},
    {"more than ten adapters: the table keeps ten",
     [](FakeD3D& f) { f.m_Adapters.assign(12, StandardAdapter()); },
     10, "640x480/23 1024x768/23 640x480/22 1024x768/22", 1, TRUE},
    {"no adapter at all", [](FakeD3D& f) { f.m_Adapters.clear(); }, 0, "<no device>", 0, FALSE},
};

}  // namespace

TEST(ToolEnumeration, Table)
{
    for (const EnumCase& c : kCases) {
        SCOPED_TRACE(c.pszName);
        FakeD3D fake;
        c.pfnSetUp(fake);
        Enumerate(fake);
        EXPECT_EQ(static_cast<int>(g_ToolD3D.dwAdapterCount), c.nAdapters);
        EXPECT_EQ(ModeList(0, 0), c.pszModes);
        // With no adapter there is no entry 0 to check, and the device count and windowed flag of
        // that case are not compared.
        if (c.nAdapters > 0) {
            EXPECT_EQ(static_cast<int>(g_ToolD3D.Adapters[0].dwDeviceCount), c.nDevices);
            EXPECT_EQ(g_ToolD3D.Adapters[0].Devices[0].bCanDoWindowed, c.bWindowed);
        }
        ReleaseDirect3D();
        // Shows that the tool gave back the object it was handed.
        EXPECT_TRUE(fake.m_bReleased);
    }
}

TEST(ToolEnumeration, SkippedAdapterKeepsItsNumberForQueries)
{
    FakeD3D fake;
    FakeAdapter none = StandardAdapter("Broken", 0x9999);
    none.Caps.clear();
    FakeAdapter b = StandardAdapter("Card B", 0x2222);
    // Of the two cards, this one alone is given pixel shader 1.1 here, so the flag checked below
    // tells which adapter was asked.
    b.Caps[D3DDEVTYPE_HAL].PixelShaderVersion = D3DPS_VERSION(1, 1);
    fake.m_Adapters = {none, b};
    Enumerate(fake);
    ASSERT_EQ(g_ToolD3D.dwAdapterCount, 1u);
    // Table index and Direct3D number differ once an adapter is skipped: entry 0 is adapter 1, and
    // later queries must use the stored number.
    EXPECT_EQ(g_ToolD3D.Adapters[0].nOrdinal, 1u);
    EXPECT_STREQ(g_ToolD3D.Adapters[0].Identifier.Description, "Card B");
    // The caps query goes to Direct3D adapter 1, which has pixel shaders.
    CheckSupportsBumpMapping(0, 0, 0);
    EXPECT_TRUE(g_ToolD3D.bPixelShader);
    EXPECT_TRUE(g_ToolD3D.bTwoTextures);
    ReleaseDirect3D();
}

TEST(ToolEnumeration, SurplusModesAndFormatsAreDropped)
{
    FakeD3D fake;
    FakeAdapter a = StandardAdapter();
    // The sizes are 4 * (160 + i) by 3 * (160 + i), exactly 4:3 for each i, so the ratio filter
    // removes none of them and the limit alone decides.
    a.Modes.clear();
    // 120 distinct 4:3 sizes in one format: 100 are held.
    for (UINT i = 0; i < 120; ++i)
        a.Modes.push_back(Mode(640 + 4 * i, 480 + 3 * i, D3DFMT_X8R8G8B8));
    fake.m_Adapters = {a};
    Enumerate(fake);
    EXPECT_EQ(g_ToolD3D.Adapters[0].Devices[0].dwModeCount, 100u);
    // The last one held is number 99, 640 + 396 = 1036 wide; the twenty larger sizes are the ones
    // dropped.
    EXPECT_EQ(g_ToolD3D.Adapters[0].Devices[0].Modes[99].Width, 640u + 4 * 99);
    ReleaseDirect3D();
}

TEST(ToolEnumeration, CheckSupportsBumpMappingFlags)
{
    // Two textures need both limits to be at least 2, so {1, 2} and {2, 1} each fail. Pixel
    // shaders count from version 1.1: 1.0 and 0 give FALSE, 1.4 gives TRUE.
    struct Case {
        DWORD dwStages, dwTextures, dwPs;
        BOOL bTwo, bPs;
    };
    const Case cases[] = {{2, 2, D3DPS_VERSION(1, 1), TRUE, TRUE},
                          {1, 2, D3DPS_VERSION(1, 4), FALSE, TRUE},
                          {2, 1, D3DPS_VERSION(1, 0), FALSE, FALSE},
                          {8, 8, 0, TRUE, FALSE}};
    for (const Case& c : cases) {
        FakeD3D fake;
        FakeAdapter a = StandardAdapter();
        a.Caps[D3DDEVTYPE_HAL].MaxTextureBlendStages = c.dwStages;
        a.Caps[D3DDEVTYPE_HAL].MaxSimultaneousTextures = c.dwTextures;
        a.Caps[D3DDEVTYPE_HAL].PixelShaderVersion = c.dwPs;
        fake.m_Adapters = {a};
        Enumerate(fake);
        // The answer is TRUE in each case, even when both flags are FALSE; the findings are in the
        // two fields of g_ToolD3D.
        EXPECT_TRUE(CheckSupportsBumpMapping(0, 0, 0));
        EXPECT_EQ(g_ToolD3D.bTwoTextures, c.bTwo) << c.dwStages << " " << c.dwTextures;
        EXPECT_EQ(g_ToolD3D.bPixelShader, c.bPs) << std::hex << c.dwPs;
        ReleaseDirect3D();
    }
}

TEST(ToolEnumeration, FindPresetModeTakesTheLastFoundCandidate)
{
    // nList selects the preset: 0 is 640x480 in 32 bits, 1 the same size in 16 bits, 2 is
    // 1024x768. When nothing fits, the call returns false but still selects the first mode in
    // table order. That is 1024x768 in R5G6B5, because format 23 sorts before 22 although 800x600
    // was given first.
    struct Case {
        const char* pszName;
        std::vector<D3DDISPLAYMODE> modes;
        int nList;
        bool bFound;
        D3DFORMAT want;
        DWORD w;
    };
    const Case cases[] = {
        {"X8R8G8B8 and R8G8B8: R8G8B8 wins",
         {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R8G8B8), Mode(640, 480, D3DFMT_R5G6B5)}, 0, true,
         D3DFMT_R8G8B8, 640},
        {"16 bits: A1R5G5B5 after R5G6B5",
         {Mode(640, 480, D3DFMT_R5G6B5), Mode(640, 480, D3DFMT_A1R5G5B5), Mode(640, 480, D3DFMT_X8R8G8B8)}, 1, true,
         D3DFMT_A1R5G5B5, 640},
        {"1024 x 768", {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_A8R8G8B8)}, 2, true,
         D3DFMT_A8R8G8B8, 1024},
        {"none: the first mode", {Mode(800, 600, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_R5G6B5)}, 0, false,
         D3DFMT_R5G6B5, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        FakeD3D fake;
        FakeAdapter a = StandardAdapter();
        a.Modes = c.modes;
        fake.m_Adapters = {a};
        Enumerate(fake);
        EXPECT_EQ(FindPresetMode(c.nList), c.bFound);
        const SD3DDeviceInfo& d = g_ToolD3D.Adapters[0].Devices[0];
        // The choice is not returned; it is read back through dwCurrentMode.
        EXPECT_EQ(d.Modes[d.dwCurrentMode].Format, c.want);
        EXPECT_EQ(d.Modes[d.dwCurrentMode].Width, c.w);
        ReleaseDirect3D();
    }
}

TEST(ToolEnumeration, FindPresetModeChoosesTheFirstAdapterThatHasIt)
{
    FakeD3D fake;
    FakeAdapter a = StandardAdapter("Small", 1);
    a.Modes = {Mode(640, 480, D3DFMT_R5G6B5)};
    FakeAdapter b = StandardAdapter("Big", 2);
    b.Caps[D3DDEVTYPE_REF] = GlowCaps();
    // HAL on the second card refuses the 32-bit format, which leaves REF as the one device here
    // with 640x480 in 32 bits.
    b.RefusedFormats = {{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8}};
    fake.m_Adapters = {a, b};
    Enumerate(fake);
    // Enumerate has already selected the 32-bit preset by itself, so the current adapter is 1
    // before FindPresetMode is called.
    EXPECT_EQ(g_ToolD3D.dwCurrentAdapter, 1u);
    EXPECT_EQ(g_ToolD3D.Adapters[1].dwCurrentDevice, 1u);  // REF has the 32-bit modes
    // Both cards have 640x480 in R5G6B5, and the search moves the selection back to adapter 0.
    EXPECT_TRUE(FindPresetMode(1));
    EXPECT_EQ(g_ToolD3D.dwCurrentAdapter, 0u);
    ReleaseDirect3D();
}

TEST(ToolEnumeration, MissingDirect3DShowsTheBoxAndLeavesTheTableEmpty)
{
    // Static, because the hook is a lambda without captures and could not reach ordinary locals.
    static std::string s_text, s_caption;
    VrnSetMessageBoxHook([](LPCSTR t, LPCSTR c, UINT) {
        s_text = t;
        s_caption = c;
        return IDOK;
    });
    SetDirect3DCreateHook(CreateNone);
    EXPECT_FALSE(CreateDirect3D());
    // Both hooks are global and are removed before the checks, so later tests get the real create
    // function and message box again.
    SetDirect3DCreateHook(nullptr);
    VrnSetMessageBoxHook(nullptr);
    EXPECT_EQ(s_text, "このプログラムはDirectX8.1用です。\nDirectX8.1をインストールしてください。");
    EXPECT_EQ(s_caption, "ヴァルネル 起動エラー");
    EXPECT_EQ(g_ToolD3D.dwAdapterCount, 0u);
}

TEST(ToolEnumeration, RealObjectHeadless)
{
    // The last argument 0 keeps a video driver already chosen in the environment. It has to be set
    // before Direct3D is created, as SDL reads it when its video part starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_TRUE(CreateDirect3D());
    ASSERT_GE(g_ToolD3D.dwAdapterCount, 1u);
    const SD3DDeviceInfo& d = g_ToolD3D.Adapters[0].Devices[0];
    ASSERT_GT(d.dwModeCount, 0u);
    for (DWORD i = 0; i < d.dwModeCount; ++i) {
        EXPECT_TRUE(IsUsableDisplayMode(d.Modes[i].Width, d.Modes[i].Height, d.Modes[i].Format));
        if (i > 0) {
            // The table keeps no refresh rate, so both sides get 0 and the comparison rests on
            // size and format. A result strictly below zero also rules out equal neighbours.
            D3DDISPLAYMODE x{d.Modes[i - 1].Width, d.Modes[i - 1].Height, 0, d.Modes[i - 1].Format};
            D3DDISPLAYMODE y{d.Modes[i].Width, d.Modes[i].Height, 0, d.Modes[i].Format};
            EXPECT_LT(CompareDisplayModes(&x, &y), 0);
        }
    }
    // The standard preset finds 640 x 480 in 32 bits.
    const SD3DDeviceInfo& def = g_ToolD3D.Adapters[g_ToolD3D.dwCurrentAdapter].Devices[0];
    EXPECT_EQ(def.Modes[def.dwCurrentMode].Width, 640u);
    EXPECT_EQ(GetFormatBits(def.Modes[def.dwCurrentMode].Format), 32u);
    ReleaseDirect3D();
}
