// The device screen drawn on the real device, headless: the device
// picture from its archive entry, the slot discs in their colours, the
// line through the cursor's slot glowing, the panel and the line totals;
// the workshop's slot screen standing lower without the arts; the picture
// back after a device rebuild. Written to PNGs to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/frame_timer.h"
#include "core/mouse_cursor.h"
#include "gearcore_fixture.h"
#include "mounted_archives.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/picture_loader.h"
#include "render/render_hooks.h"
#include "render/texture_cache.h"
#include "testkit/message_text.h"
#include "testkit/screen_shot.h"
#include "ui/window_manager.h"

namespace {

using namespace devicetest;

constexpr WORD kPictureTexel = 0xF635;  // a dark steel plate

// The sample's window frame: a light rim and a blue body.
WORD FramePixel(int x, int y)
{
    const int lx = x % 48, ly = y % 48;
    const int d = std::min(std::min(lx, ly), std::min(47 - lx, 47 - ly));
    return d < 2 ? 0xFEEE : 0xD338;
}

struct SRgb {
    int r, g, b;
};
SRgb At(const std::vector<DWORD>& px, int x, int y)
{
    const DWORD c = px[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
    return {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)};
}
bool Near(SRgb a, DWORD dwArgb, int nTolerance = 24)
{
    return std::abs(a.r - static_cast<int>(dwArgb >> 16 & 0xFF)) <= nTolerance &&
           std::abs(a.g - static_cast<int>(dwArgb >> 8 & 0xFF)) <= nTolerance &&
           std::abs(a.b - static_cast<int>(dwArgb & 0xFF)) <= nTolerance;
}

class GearcoreRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        CloseAllWindows();
        testkit::InstallBoxFont({1, 2});
        m_pCamp = std::make_unique<testkit::CampFixture>(QuartzItems());
        InstallDevice(*m_pCamp);
        SetDeviceState();
        // The leader's picture at entry 0x24000C.
        testkit::ArchiveWriter w;
        for (int i = 0; i < 12; ++i)
            w.AddEmpty(0x24, "EMPTY");
        std::vector<uint8_t> picture(512 * 512 * 2);
        for (size_t i = 0; i < picture.size(); i += 2) {
            picture[i] = static_cast<uint8_t>(kPictureTexel);
            picture[i + 1] = static_cast<uint8_t>(kPictureTexel >> 8);
        }
        w.Add(0x24, "GEARCORE._CH", picture);
        m_pArchives = std::make_unique<MountedArchives>(w);
        SetTextureLoadBuffer(m_LoadBuffer.data(), static_cast<DWORD>(m_LoadBuffer.size()));
        g_MouseCursor.m_bVisible = false;
    }
    void TearDown() override
    {
        CloseAllWindows();
        VrnD3DSetCooperativeLevelResult(D3D_OK);
        SetUpdateAllWindowsHook(nullptr);
        SetMouseZoneHook(nullptr);
        g_RenderHooks.pfnReleaseAllWindows = nullptr;
        g_RenderHooks.pfnRestoreAllWindows = nullptr;
        SetTextureLoadBuffer(nullptr, 0);
        m_pArchives.reset();
        m_pCamp.reset();
        testkit::StopRealDevice();
    }
    static void PaintPictures()
    {
        testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_FRAME), FramePixel);
        for (int i = 0; i < 6; ++i)
            testkit::PaintTexture16(g_WorkTextures[WORK_TEXTURE_BACK_FIRST + i],
                                    [](int, int) { return WORD{0}; });
    }
    // The window shown as open.
    static void Shown(CWindow& w)
    {
        w.m_wState = static_cast<WORD>((w.m_wState & ~WINDOW_OPENING) | WINDOW_OPEN | WINDOW_ACTIVE | WINDOW_DIRTY);
        w.m_fFadeLevel = 255.0f;
        w.m_dwColor = 0xFFFFFFFF;
        w.m_fFadeFraction = 1.0f;
    }
    static std::vector<DWORD> Frame(const char* pszPng)
    {
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        g_pd3dDevice->BeginScene();
        DrawAllWindows();
        g_pd3dDevice->EndScene();
        UINT w = 0, h = 0;
        std::vector<DWORD> px = testkit::ReadBackBuffer(&w, &h);
        EXPECT_EQ(w, 640u);
        testkit::WritePng(pszPng, px, static_cast<int>(w), static_cast<int>(h));
        return px;
    }

    std::unique_ptr<testkit::CampFixture> m_pCamp;
    std::unique_ptr<MountedArchives> m_pArchives;
    std::vector<BYTE> m_LoadBuffer = std::vector<BYTE>(2 << 20);
};

}  // namespace

TEST_F(GearcoreRender, DiscsGlowingLinesPanelAndTheWorkshopsSlots)
{
    ASSERT_TRUE(CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitRenderTarget() &&
                CreateWorkTextures() && InitViewPort());
    InitWindowManager();
    PaintPictures();
    g_GameState.m_Quartz[0][3] = SQuartzSlot{kAqua, 1};
    g_GameState.m_Quartz[0][5] = SQuartzSlot{kIgnis, 2};
    RebuildChrArts(0);
    g_FrameTimer.m_dwGameTime = 0;
    CGearcoreMenu& m = g_GearcoreMenu;
    m.Open(0);
    m.m_nCursor = 3;  // line 1 (slots 0, 3, 4) glows blue
    Shown(m);
    m.m_fY = 48.0f;
    g_GearcoreLineWindow.Open(0);
    Shown(g_GearcoreLineWindow);
    std::vector<DWORD> px = Frame("gearcore_screen.png");

    EXPECT_TRUE(Near(At(px, 448, 320), 0xff909090)) << "slot 1: open, empty, any element";
    EXPECT_TRUE(Near(At(px, 608, 320), GetGearcoreDiscColor(3))) << "slot 5 holds fire";
    EXPECT_TRUE(Near(At(px, 448, 224), 0xff202020)) << "slot 2 is not opened";
    EXPECT_TRUE(Near(At(px, 620, 420), 0xff663355, 40)) << "the picture around the discs";
    // Between slot 0 and slot 3 line 1 glows blue over the picture, while
    // line 0's stretch to slot 1 does not glow.
    const SRgb glow = At(px, 528, 222);
    EXPECT_GT(glow.b, glow.r + 40);
    EXPECT_GE(glow.b, glow.g);
    EXPECT_TRUE(Near(At(px, 488, 295), 0xff663355, 40)) << "no glow on line 0";
    // Text in the panel (box glyphs are light) and in the line window.
    int nPanel = 0, nLines = 0;
    for (int y = 64; y < 380; ++y)
        for (int x = 176; x < 340; ++x)
            nPanel += At(px, x, y).r > 200 && At(px, x, y).g > 200;
    for (int y = 64; y < 140; ++y)
        for (int x = 448; x < 620; ++x)
            nLines += At(px, x, y).r > 200 && At(px, x, y).g > 200;
    EXPECT_GT(nPanel, 200);
    EXPECT_GT(nLines, 50);

    // The workshop's slot screen: lower, seven rows, no arts.
    m.m_nMode = GEARCORE_MODE_SLOTS;
    SWindowLayout l = {160, 224, 8, 28, GEARCORE_SLOTS, 0, 0, 0, m.m_pszRows, m.m_dwEnables};
    m.SetLayout(&l);
    FactorySlotRows(0);
    m.m_nCursor = 4;
    Shown(m);
    g_GearcoreLineWindow.Hide();
    px = Frame("workshop_slots.png");
    int nAbove = 0, nBelow = 0;
    for (int x = 176; x < 340; ++x) {
        for (int y = 60; y < 220; ++y)
            nAbove += At(px, x, y).r > 200 && At(px, x, y).g > 200;
        for (int y = 240; y < 350; ++y)
            nBelow += At(px, x, y).r > 200 && At(px, x, y).g > 200;
    }
    EXPECT_EQ(nAbove, 0) << "nothing of the panel above y 224";
    EXPECT_GT(nBelow, 200);

    // A device rebuild: the list releases the picture and makes it again.
    VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
    ASSERT_EQ(g_pd3dDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    VrnD3DSetCooperativeLevelResult(D3D_OK);
    ASSERT_TRUE(RebulidDirect3DDeivce(0));
    EXPECT_NE(m.m_pPicture, nullptr);
    PaintPictures();
    Shown(m);
    px = Frame("workshop_slots_rebuilt.png");
    EXPECT_TRUE(Near(At(px, 620, 420), 0xff663355, 40)) << "the picture is back";
}
