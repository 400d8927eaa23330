// The video and sound pages on the control model.
#include "tool_fixture.h"

using namespace tooltest;
using testkit::FakeAdapter;
using testkit::FakeD3D;

namespace {

// Tests change fake and g_Config first and then call Open, which enumerates the adapters into
// g_ToolD3D and builds the page from that table. Tests that loop over cases close the page
// themselves and must leave d null, or TearDown would destroy it twice.
struct VideoPage : ::testing::Test {
    FakeD3D fake;
    CDialogModel* d = nullptr;
    void SetUp() override
    {
        DefaultSettings();
        FakeAdapter a = StandardAdapter("Card A", 0x1111);
        FakeAdapter b = StandardAdapter("Card B", 0x2222);
        // Five modes, so indexes 0 to 4. 1280 x 960 is the last one, which the cascade tests use
        // as an index and size that card A does not offer.
        b.Modes = {Mode(640, 480, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_X8R8G8B8),
                   Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(1280, 960, D3DFMT_X8R8G8B8)};
        b.Caps[D3DDEVTYPE_REF] = GlowCaps();
        // Without the Caps2 bits this device cannot render into a window, which greys the window
        // mode box when it is chosen.
        b.Caps[D3DDEVTYPE_REF].Caps2 = 0;
        fake.m_Adapters = {a, b};
    }
    void Open()
    {
        Enumerate(fake);
        d = OpenPage(IDD_VIDEO, VideoPageProc);
    }
    void TearDown() override
    {
        if (d)
            DestroyDialogModel(d);
        ReleaseDirect3D();
    }
};

}  // namespace

TEST_F(VideoPage, InitTable)
{
    struct Case {
        const char* pszName;
        int nAdapter, nDevice, w, h, bits;
        const char* pszAdapter;  // selected texts
        const char* pszDevice;
        const char* pszMode;
        int nStoredAdapter, nStoredDevice;  // SConfig after the init
    };
    // A value of -1 is replaced in g_Config by the default index, but an index out of range is
    // not: adapter 7 shows Card A and stays stored as 7. Opening the page alone thus does not
    // overwrite a stored choice.
    const Case cases[] = {
        {"-1 takes the defaults and stores them", -1, -1, 640, 480, 32, "Card A", "HAL", "640 x 480 x 32", 0, 0},
        {"a stored adapter and mode", 1, 0, 1024, 768, 32, "Card B", "HAL", "1024 x 768 x 32", 1, 0},
        {"an invalid adapter shows the default", 7, 0, 640, 480, 16, "Card A", "HAL", "640 x 480 x 16", 7, 0},
        {"an invalid device shows the default device", 1, 5, 800, 600, 16, "Card B", "HAL", "800 x 600 x 16", 1, 5},
        {"a missing resolution selects the first", 0, 0, 800, 600, 32, "Card A", "HAL", "640 x 480 x 16", 0, 0},
        {"REF of adapter 1", 1, 1, 1280, 960, 32, "Card B", "REF", "1280 x 960 x 32", 1, 1},
    };
    // The table is enumerated once for all rows, since they differ in g_Config and not in the
    // adapters. Each row opens and destroys a page of its own.
    Enumerate(fake);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        g_Config.nAdapter = c.nAdapter;
        g_Config.nDevice = c.nDevice;
        g_Config.nScreenWidth = c.w;
        g_Config.nScreenHeight = c.h;
        g_Config.nScreenBitCount = c.bits;
        CDialogModel* p = OpenPage(IDD_VIDEO, VideoPageProc);
        EXPECT_EQ(SelText(p, 1000), c.pszAdapter);
        EXPECT_EQ(SelText(p, 1001), c.pszDevice);
        EXPECT_EQ(SelText(p, 1002), c.pszMode);
        EXPECT_EQ(g_Config.nAdapter, c.nStoredAdapter);
        EXPECT_EQ(g_Config.nDevice, c.nStoredDevice);
        DestroyDialogModel(p);
    }
}

TEST_F(VideoPage, ResolutionTakesTheLastMatchOfSizeAndBits)
{
    // 16-bit formats of one size: both read back as 16 bits; the last wins.
    fake.m_Adapters[0].Modes = {Mode(640, 480, D3DFMT_R5G6B5), Mode(640, 480, D3DFMT_A1R5G5B5),
                                Mode(640, 480, D3DFMT_X8R8G8B8)};
    g_Config.nAdapter = 0;
    g_Config.nDevice = 0;
    g_Config.nScreenWidth = 640;
    g_Config.nScreenHeight = 480;
    g_Config.nScreenBitCount = 16;
    Open();
    // The text shows the bit count and not the format, so the first two items look alike and only
    // their index tells them apart. Both match 640 x 480 x 16, and index 1 is selected.
    EXPECT_EQ(ItemTexts(d, 1002), (std::vector<std::string>{"640 x 480 x 16", "640 x 480 x 16", "640 x 480 x 32"}));
    EXPECT_EQ(d->GetSel(1002), 1);
    // The list is A1R5G5B5 (25) before R5G6B5 (23): the last is R5G6B5.
    CollectVideoSettings(&g_VideoPage);
    EXPECT_EQ(g_Config.nScreenBitCount, 16);
}

TEST_F(VideoPage, R8G8B8ReadsBackAs32Bits)
{
    fake.m_Adapters[0].Modes = {Mode(640, 480, D3DFMT_R8G8B8)};
    Open();
    // The format has 24 bits per pixel but is listed and stored as 32, so a saved 32 finds this
    // mode again.
    EXPECT_EQ(SelText(d, 1002), "640 x 480 x 32");
    CollectVideoSettings(&g_VideoPage);
    EXPECT_EQ(g_Config.nScreenBitCount, 32);
}

TEST_F(VideoPage, FilterListTable)
{
    struct Case {
        DWORD dwCaps;
        DWORD dwMaxAniso;
        int nWanted;
        std::vector<std::string> items;
        const char* pszSel;
    };
    const DWORD point = D3DPTFILTERCAPS_MINFPOINT, linear = D3DPTFILTERCAPS_MAGFLINEAR,
                mip = D3DPTFILTERCAPS_MIPFLINEAR, aniso = D3DPTFILTERCAPS_MAGFANISOTROPIC;
    // Wanted 1 is Point, 2 is Bilinear and 3 is Anisotropy. If the wanted filter is not offered,
    // the last item is taken: point and aniso with 2 wanted gives Anisotropy. Anisotropy needs its
    // capability bit and a maximum above 1, so the third row drops it. With no capability bits the
    // list stays empty and nothing is selected.
    const Case cases[] = {
        {point | linear | aniso, 16, 3, {"Point", "Bilinear", "Anisotropy"}, "Anisotropy"},
        {point | linear, 16, 3, {"Point", "Bilinear"}, "Bilinear"},
        {point | linear | aniso, 1, 3, {"Point", "Bilinear"}, "Bilinear"},
        {point | aniso, 4, 2, {"Point", "Anisotropy"}, "Anisotropy"},
        {point, 1, 3, {"Point"}, "Point"},
        {mip, 1, 1, {"Bilinear"}, "Bilinear"},
        {point | linear, 1, 1, {"Point", "Bilinear"}, "Point"},
        {0, 16, 2, {}, "<none>"},
    };
    Open();
    for (const Case& c : cases) {
        // The enumerated record is changed in place and the list filled directly, so neither a new
        // enumeration nor a new page is needed for each row.
        g_ToolD3D.Adapters[0].Devices[0].Caps.TextureFilterCaps = c.dwCaps;
        g_ToolD3D.Adapters[0].Devices[0].Caps.MaxAnisotropy = c.dwMaxAniso;
        FillFilterList(d, 0, 0, c.nWanted);
        EXPECT_EQ(ItemTexts(d, 1003), c.items) << std::hex << c.dwCaps;
        EXPECT_EQ(SelText(d, 1003), c.pszSel) << std::hex << c.dwCaps << " wanted " << c.nWanted;
    }
}

TEST_F(VideoPage, GlowEnableRule)
{
    struct Case {
        bool bLowEffectOff;
        DWORD dwStages;
        DWORD dwPs;
        bool bEnabled;
    };
    // Glow needs full effects, at least two blend stages and pixel shader 1.1. The first row meets
    // all three, and each later row breaks one of them. A true bLowEffectOff means a click on
    // 1024, which sets the low effect.
    const Case cases[] = {{false, 2, D3DPS_VERSION(1, 1), true},
                          {true, 2, D3DPS_VERSION(1, 1), false},
                          {false, 1, D3DPS_VERSION(1, 1), false},
                          {false, 2, D3DPS_VERSION(1, 0), false}};
    for (const Case& c : cases) {
        // The capabilities must be set before Open, which copies them into the tool's table.
        fake.m_Adapters[0].Caps[D3DDEVTYPE_HAL].MaxTextureBlendStages = c.dwStages;
        fake.m_Adapters[0].Caps[D3DDEVTYPE_HAL].PixelShaderVersion = c.dwPs;
        g_Config.bLowEffect = 0;
        Open();
        if (c.bLowEffectOff)
            ClickControl(d, 1024);
        EXPECT_EQ(d->IsEnabled(1029), c.bEnabled);
        EXPECT_EQ(d->IsEnabled(1030), c.bEnabled);
        // Back to ON re-enables when the device can.
        ClickControl(d, 1027);
        // The click on 1027 has removed the low effect condition, so here the device alone
        // decides. The second row was greyed before and is now enabled.
        EXPECT_EQ(d->IsEnabled(1030), c.dwStages >= 2 && c.dwPs >= D3DPS_VERSION(1, 1));
        DestroyDialogModel(d);
        d = nullptr;
        ReleaseDirect3D();
    }
}

TEST_F(VideoPage, AdapterCascadeKeepsTheShownSize)
{
    g_Config.nAdapter = 0;
    g_Config.nDevice = 0;
    g_Config.nScreenWidth = 1024;
    g_Config.nScreenHeight = 768;
    g_Config.nScreenBitCount = 32;
    Open();
    ASSERT_EQ(SelText(d, 1002), "1024 x 768 x 32");
    // Both cards list 1024 x 768 x 32, so the new list is searched for the shown size and bits,
    // and the choice survives the change of adapter.
    ChooseItem(d, 1000, 1);
    EXPECT_EQ(SelText(d, 1001), "HAL");
    EXPECT_EQ(SelText(d, 1002), "1024 x 768 x 32");
    // Card B's REF cannot render windowed.
    ChooseItem(d, 1001, 1);
    EXPECT_FALSE(d->IsEnabled(1007));
    // Back to card A: the device index 1 does not exist there.
    ChooseItem(d, 1000, 0);
    // Device 1 was selected on card B and card A has no such index, so the page falls back to the
    // first device. Window mode becomes available again with it.
    EXPECT_EQ(SelText(d, 1001), "HAL");
    EXPECT_TRUE(d->IsEnabled(1007));
}

TEST_F(VideoPage, AdapterCascadeReadsOnlyRecordsThatExist)
{
    // A mode index beyond the newly chosen adapter's list: the size comes
    // from the adapter shown before, so 1280 x 960 is not found on card A
    // and the first entry is taken.
    g_Config.nAdapter = 1;
    g_Config.nDevice = 1;
    g_Config.nScreenWidth = 1280;
    g_Config.nScreenHeight = 960;
    g_Config.nScreenBitCount = 32;
    Open();
    // Index 4 is the last entry of card B's list. It must not be used to look into the shorter
    // list of card A.
    ASSERT_EQ(d->GetSel(1002), 4);
    ChooseItem(d, 1000, 0);
    EXPECT_EQ(SelText(d, 1001), "HAL");
    EXPECT_EQ(d->GetSel(1002), 0);
}

TEST_F(VideoPage, DeviceCascadeResetsTheResolution)
{
    g_Config.nAdapter = 1;
    g_Config.nDevice = 0;
    g_Config.nScreenWidth = 1024;
    g_Config.nScreenHeight = 768;
    g_Config.nScreenBitCount = 32;
    Open();
    ASSERT_NE(d->GetSel(1002), 0);
    // Opening the list without a choice counts as a command too.
    OpenList(d, 1001);
    // The resolution goes back to the first entry although the device is the same and still offers
    // 1024 x 768 x 32. This differs from a change of adapter, which keeps the size.
    EXPECT_EQ(d->GetSel(1002), 0);
}

TEST_F(VideoPage, PresetsSetExactlyTheirFields)
{
    struct Case {
        int nButton;
        const char* pszMode;
        const char* pszFilter;
        bool bLowTexture, bLowEffect, bGlow;
        int nShadow;
        bool bHwVs, bMovie;  // after starting from both off
    };
    // The third preset asks for anisotropic filtering, which is listed only if the maximum is
    // above 1 and a capability bit is set; here the minifying bit serves as well.
    fake.m_Adapters[0].Caps[D3DDEVTYPE_HAL].MaxAnisotropy = 8;
    fake.m_Adapters[0].Caps[D3DDEVTYPE_HAL].TextureFilterCaps |= D3DPTFILTERCAPS_MINFANISOTROPIC;
    const Case cases[] = {
        {1011, "640 x 480 x 32", "Bilinear", false, false, true, 2, true, true},
        {1032, "640 x 480 x 16", "Bilinear", true, true, false, 0, false, false},
        {1035, "1024 x 768 x 32", "Anisotropy", false, false, true, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nButton);
        DefaultSettings();
        // These start values differ from what the presets set, so a field that a preset skips
        // shows up as a failure. Adapter 1 in particular shows that a preset goes back to Card A.
        g_Config.nAdapter = 1;
        g_Config.bUseMipmap = 0;
        g_Config.byFpsMode = 1;
        g_Config.bWaitVSync = 0;
        g_Config.bHardwareVertexShader = 0;
        g_Config.bMoviePlay = 0;
        g_Config.bWindowMode = 1;
        Open();
        ClickControl(d, c.nButton);
        EXPECT_EQ(SelText(d, 1000), "Card A");
        EXPECT_EQ(SelText(d, 1002), c.pszMode);
        EXPECT_EQ(SelText(d, 1003), c.pszFilter);
        EXPECT_EQ(d->IsChecked(1006), c.bLowTexture);
        EXPECT_EQ(d->IsChecked(1008), !c.bLowTexture);
        EXPECT_TRUE(d->IsChecked(1016));
        EXPECT_TRUE(d->IsChecked(1020));
        EXPECT_TRUE(d->IsChecked(1009));
        EXPECT_EQ(d->IsChecked(1024), c.bLowEffect);
        EXPECT_EQ(d->IsChecked(1030), c.bGlow);
        EXPECT_EQ(d->GetPos(1086), c.nShadow);
        // Only the first preset turns these two on. The other two leave them as they started,
        // which is off.
        EXPECT_EQ(d->IsChecked(1010), c.bHwVs);
        EXPECT_EQ(d->IsChecked(1028), c.bMovie);
        EXPECT_TRUE(d->IsChecked(1007));  // window mode unchanged
        DestroyDialogModel(d);
        d = nullptr;
        ReleaseDirect3D();
    }
}

TEST_F(VideoPage, CollectWritesTheControlsAndOnlyTheIds)
{
    g_Config.nAdapter = 1;
    g_Config.byFullAntiAlias = 4;
    Open();
    ClickControl(d, 1006);
    ClickControl(d, 1013);
    ClickControl(d, 1025);
    ClickControl(d, 1009);
    ClickControl(d, 1024);
    ClickControl(d, 1026);
    MoveTrackbar(d, 1086, 1);
    ChooseItem(d, 1003, 0);
    // Taken after the clicks but before collecting, so it still has the settings the page was
    // opened with. c below refers to g_Config itself and therefore shows the collected values.
    const SConfig before = g_Config;
    CollectVideoSettings(&g_VideoPage);
    const SConfig& c = g_Config;
    EXPECT_EQ(c.nAdapter, 1);
    EXPECT_EQ(c.nDevice, 0);
    EXPECT_EQ(c.dwDeviceId, 0x2222u);
    EXPECT_EQ(c.dwVendorId, 0x10DEu);
    EXPECT_EQ(c.byTextureFilter, 1);
    EXPECT_EQ(c.bLowTexture, 1);
    EXPECT_EQ(c.bUseMipmap, 0);
    // With mipmaps switched off by the click on 1013, the level count is collected as 1.
    EXPECT_EQ(c.nMipLevels, 1);
    EXPECT_EQ(c.byFpsMode, 1);
    // The click on 1009 toggles the box, so the expected value is the opposite of the stored one,
    // whatever the default is.
    EXPECT_EQ(c.bWaitVSync, before.bWaitVSync ? 0 : 1);
    EXPECT_EQ(c.bLowEffect, 1);
    EXPECT_EQ(c.byGlowOn, 1);  // greyed but collected with its state
    EXPECT_EQ(c.bMoviePlay, 0);
    EXPECT_EQ(c.byShadowQuality, 1);
    EXPECT_EQ(c.byFullAntiAlias, 0);
    // The whole identifier would have run over the fields after the ids.
    EXPECT_EQ(c.byTextureFilter, 1);
    EXPECT_EQ(c.nMinimapMode, before.nMinimapMode);
}

TEST_F(VideoPage, EmptyListsLeaveTheValuesRead)
{
    // With no adapters all lists are empty and have no selection. Collecting must then keep the
    // stored values, since there is no record to read them from.
    fake.m_Adapters.clear();
    g_Config.nAdapter = 3;
    g_Config.nDevice = 1;
    g_Config.nScreenWidth = 800;
    g_Config.nScreenHeight = 600;
    g_Config.nScreenBitCount = 16;
    g_Config.dwDeviceId = 77;
    g_Config.byTextureFilter = 3;
    Open();
    EXPECT_EQ(d->ItemCount(1000), 0);
    EXPECT_EQ(d->ItemCount(1002), 0);
    CollectVideoSettings(&g_VideoPage);
    EXPECT_EQ(g_Config.nAdapter, 3);
    EXPECT_EQ(g_Config.nDevice, 1);
    EXPECT_EQ(g_Config.nScreenWidth, 800);
    EXPECT_EQ(g_Config.nScreenBitCount, 16);
    EXPECT_EQ(g_Config.dwDeviceId, 77u);
    EXPECT_EQ(g_Config.byTextureFilter, 3);
    // A preset on an empty table selects nothing and touches nothing outside.
    ClickControl(d, 1011);
    // -1 is the selection index of a list in which nothing is chosen.
    EXPECT_EQ(d->GetSel(1000), -1);
}

// ---- sound ----

TEST(SoundPage, InitGreyingDefaultsAndCollect)
{
    DefaultSettings();
    g_Config.bBgmOff = 1;
    g_Config.byBgmVolume = 3;
    g_Config.bySeVolume = 9;
    g_Config.bNotUseDirectSound = 1;
    g_Config.bBtVoiceOff = 1;
    CDialogModel* d = OpenPage(IDD_SOUND, SoundPageProc);
    EXPECT_TRUE(d->IsChecked(1026));
    EXPECT_EQ(d->GetPos(1017), 3);
    EXPECT_EQ(d->GetPos(1021), 9);
    // Turning DirectSound off greys these seven controls. The box that does it, 1034, and the
    // defaults button 1030 stay usable, otherwise there would be no way back.
    for (int id : {1017, 1021, 1026, 1028, 1035, 1036, 1037})
        EXPECT_FALSE(d->IsEnabled(id)) << id;
    EXPECT_TRUE(d->IsEnabled(1034));
    EXPECT_TRUE(d->IsEnabled(1030));
    // Greyed controls are still collected with their state.
    CollectSoundSettings(&g_SoundPage);
    EXPECT_EQ(g_Config.bBgmOff, 1);
    EXPECT_EQ(g_Config.byBgmVolume, 3);
    EXPECT_EQ(g_Config.bBtVoiceOff, 1);
    ClickControl(d, 1034);
    for (int id : {1017, 1021, 1026, 1028, 1035, 1036, 1037})
        EXPECT_TRUE(d->IsEnabled(id)) << id;
    // Ticks the box once more, so that the defaults button has something to undo: it must clear
    // 1034 and enable the controls again.
    ClickControl(d, 1034);
    ClickControl(d, 1030);
    EXPECT_FALSE(d->IsChecked(1026));
    EXPECT_FALSE(d->IsChecked(1034));
    EXPECT_TRUE(d->IsEnabled(1017));
    EXPECT_EQ(d->GetPos(1017), 6);
    EXPECT_EQ(d->GetPos(1021), 6);
    // The slider is moved past its end: 12 is asked for, and 9 is what gets collected below.
    MoveTrackbar(d, 1021, 12);
    CollectSoundSettings(&g_SoundPage);
    EXPECT_EQ(g_Config.bBgmOff, 0);
    EXPECT_EQ(g_Config.bNotUseDirectSound, 0);
    EXPECT_EQ(g_Config.bySeVolume, 9);
    EXPECT_EQ(g_Config.bBtVoiceOff, 0);
    DestroyDialogModel(d);
}

// The other tests rely on this rule. A click on a greyed control changes nothing, so they set such
// controls directly with Check when they need another state.
TEST(ControlModel, DisabledControlsAndHiddenDialogsTakeNothing)
{
    DefaultSettings();
    CDialogModel* d = OpenPage(IDD_SOUND, SoundPageProc);
    d->Enable(1035, false);
    ClickControl(d, 1035);
    EXPECT_FALSE(d->IsChecked(1035));
    // 1034 itself is still enabled, so it is the hidden dialog alone that stops this click.
    d->m_bVisible = false;
    ClickControl(d, 1034);
    EXPECT_FALSE(d->IsChecked(1034));
    DestroyDialogModel(d);
}
