// One menu screen drawn on the real device, headless (offscreen SDL,
// llvmpipe), read back and written to a PNG to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/font.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/font_writer.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"
#include "ui/menu.h"
#include "ui/window_manager.h"

namespace {

class MenuScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        CloseAllWindows();
    }
    void TearDown() override
    {
        CloseAllWindows();
        VrnD3DSetCooperativeLevelResult(D3D_OK);
        SetUpdateAllWindowsHook(nullptr);
        SetMouseZoneHook(nullptr);
        g_RenderHooks.pfnReleaseAllWindows = nullptr;
        g_RenderHooks.pfnRestoreAllWindows = nullptr;
        testkit::StopRealDevice();
    }
};

// Frame skin 1: a white rim, a dark blue band, a translucent blue body.
WORD FramePixel(int x, int y)
{
    if (x < 48 || x >= 96 || y >= 48)
        return 0;
    const int lx = x - 48;
    const int d = std::min(std::min(lx, y), std::min(47 - lx, 47 - y));
    return d < 2 ? 0xFFFF : d < 4 ? 0xF225 : 0xD338;
}

// Scroll track grey, thumb light, marker yellow.
WORD IconPixel(int x, int y)
{
    if (y >= 208 && x >= 16 && x < 32)
        return (x == 16 || x == 31) ? 0xFFFF : 0xF666;
    if (y >= 208 && x < 16)
        return (x == 0 || x == 15) ? 0xF88F : 0xFCCF;
    if (x >= 32 && x < 48 && y >= 160 && y < 176)
        return (x - 32) <= (y - 160) && (x - 32) <= 175 - y ? 0xFFF0 : 0;
    return 0;
}

int DarkBackdropCalls;
void DarkBackdrop(CWindow*)
{
    ++DarkBackdropCalls;
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
}

void CheckPicture(const std::vector<DWORD>& px)
{
    ASSERT_EQ(px.size(), 640u * 480u);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF; };
    // Outside the window: the backdrop. The window's outer rim: white.
    EXPECT_EQ(at(20, 20), 0x203040u);
    EXPECT_EQ(at(200, 150), 0xFFFFFFu);
    EXPECT_EQ(at(200 + 24 * 8 + 32 - 1, 150 + 80 + 32 - 1), 0xFFFFFFu);
    EXPECT_EQ(at(199, 150), 0x203040u);
    // Text rows: the first visible item ("Continue") starts at column 0 of
    // the text area; its first glyph's box rim is white.
    EXPECT_EQ(at(216, 166 + 2 + 2), 0xFFFFFFu);
    // The scroll thumb at the right edge, light blue-white.
    const DWORD thumb = at(200 + 24 * 8 + 32 - 16 + 8, 150 + 16 + 20);
    EXPECT_GT(thumb & 0xFF, 0xB0u) << std::hex << thumb;
    // The cursor box over row 1 tints the body blue.
    const DWORD box = at(400, 166 + 20 + 10);
    EXPECT_GT(box & 0xFF, (box >> 16) & 0xFF) << std::hex << box;
    // The marker on the decided item, yellow.
    const DWORD marker = at(200 - 12 + 4 + 3, 150 + 18 + 40 + 8);
    EXPECT_EQ(marker, 0xFFFF00u) << std::hex << marker;
}

void PaintWindowPictures()
{
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_FRAME), FramePixel);
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_ICONS), IconPixel);
}

TEST_F(MenuScreen, MenuDrawnAt640By480AndAfterADeviceRebuild)
{
    ASSERT_TRUE(testkit::StartRealDevice());
    PaintWindowPictures();

    // Font size 2: half-width glyphs are outlined boxes with the code's bits
    // inside, so rows of text show where they are drawn.
    const int nFull = static_cast<int>((GetFontFileSize(2) - 48 * 16 * 16) / 128);
    testkit::FontWriter fw(16, nFull);
    for (int c = 0x21; c < 0x7F; ++c)
        fw.SetHalf(c - 0x20, [c](int x, int y) {
            if (y < 2 || y > 13 || x > 6)
                return 0;
            if (x == 0 || x == 6 || y == 2 || y == 13)
                return 15;
            return ((c >> ((y - 3) % 7)) & 1) && x >= 2 && x <= 4 ? 12 : 0;
        });
    ASSERT_TRUE(g_Font.SetGlyphSet(2, fw.Bytes().data(), static_cast<DWORD>(fw.Bytes().size())));

    static const char* items[] = {"New game", "Continue", "Options", "Extras", "Credits", "Quit"};
    static DWORD enables[] = {1, 1, 1, 0, 1, 1};
    CMenu menu;
    SWindowLayout l = {200, 150, 4, 24, 6, 1, 1, 0, items, enables};
    menu.SetLayout(&l);
    menu.m_pfnBackdrop = DarkBackdrop;
    menu.m_nDecided = 2;
    AddWindow(&menu, 0, 0);
    menu.Open(false, false, false);
    menu.m_nCursor = 1;
    menu.m_wState |= WINDOW_OPEN | WINDOW_MARKER;
    menu.m_nDecided = 2;
    g_FrameTimer.m_dwLastCount = 200;
    g_FrameTimer.m_dwGameTime = 450;
    g_MouseCursor.m_bVisible = false;
    DrawMenuScreen(&menu);
    ASSERT_EQ(DarkBackdropCalls, 1);
    const std::vector<DWORD> px = testkit::ReadBackBuffer();
    ASSERT_EQ(px.size(), 640u * 480u);
    EXPECT_TRUE(testkit::WritePng("menu_screen.png", px, 640, 480));

    CheckPicture(px);

    // A lost device is destroyed and built anew: the list gives the window's
    // tiles back before and makes them again after, and the next frame
    // looks the same (the window pictures are loaded again by their owner).
    InitWindowManager();
    VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
    const HRESULT hr = g_pd3dDevice->TestCooperativeLevel();
    VrnD3DSetCooperativeLevelResult(D3D_OK);
    ASSERT_EQ(hr, D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(RebulidDirect3DDeivce(0));
    ASSERT_NE(g_pd3dDevice, nullptr);
    EXPECT_EQ(menu.m_nTileCount, 1);
    EXPECT_EQ(menu.m_pImage, nullptr);  // made again on the next drawing
    EXPECT_TRUE(menu.m_wState & WINDOW_DIRTY);
    PaintWindowPictures();
    DrawMenuScreen(&menu);
    CheckPicture(testkit::ReadBackBuffer());
    RemoveWindow(&menu);
}

}  // namespace
