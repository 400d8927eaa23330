// A list window and a count dialog drawn on the real device, headless
// (offscreen SDL, llvmpipe), read back and written to PNGs to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/font.h"
#include "testkit/font_writer.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"
#include "ui/count_dialog.h"
#include "ui/list_window.h"
#include "ui/window_manager.h"

namespace {

// 3 x 5 digits, drawn 2 x 2 in the 8 x 16 half-width cell.
const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                 "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                 "111101111101111", "111101111001111"};

int GlyphPixel(int c, int x, int y)
{
    if (c >= '0' && c <= '9') {
        const int gx = (x - 1) / 2, gy = (y - 3) / 2;
        if (x < 1 || gx > 2 || y < 3 || gy > 4)
            return 0;
        return kDigits[c - '0'][gy * 3 + gx] == '1' ? 15 : 0;
    }
    // Other characters: an outlined box, so text rows show where they are.
    if (y < 2 || y > 13 || x > 6)
        return 0;
    return (x == 0 || x == 6 || y == 2 || y == 13) ? 15 : 0;
}

// Icon colours of the test sheet (A4R4G4B4).
constexpr WORD kArrow = 0xF0F0;     // green
constexpr WORD kItemIcon = 0xFF44;  // red
constexpr WORD kTabOn = 0xFFF0;     // yellow
constexpr WORD kTabOff = 0xF888;    // grey
constexpr WORD kBanner = 0xF4CF;    // sky

WORD SheetPixel(int x, int y)
{
    const int n = (y / 16) * 16 + x / 16, lx = x % 16, ly = y % 16;
    const bool rim = lx == 0 || lx == 15 || ly == 0 || ly == 15;
    switch (n) {
    case 48: return ly >= 4 && ly <= 11 && std::abs(lx - 8) <= 11 - ly ? kArrow : 0;  // down
    case 49: return ly >= 4 && ly <= 11 && std::abs(lx - 8) <= ly - 4 ? kArrow : 0;   // up
    case 50: return lx >= 4 && lx <= 11 && std::abs(ly - 8) <= lx - 4 ? kArrow : 0;   // left
    case 51: return lx >= 4 && lx <= 11 && std::abs(ly - 8) <= 11 - lx ? kArrow : 0; // right
    default: break;
    }
    if (n >= 1 && n < 32)
        return rim ? 0xFFFF : kItemIcon;
    if (n >= 96 && n < 112)
        return ly < 2 ? 0 : kTabOn;
    if (n >= 112 && n < 128)
        return ly < 2 ? 0 : kTabOff;
    if (n >= 130 && n < 160)
        return ly < 3 || ly > 12 ? 0 : (n < 144 ? kBanner : kTabOff);
    return 0;
}

// Frame skins 0 and 1: a white rim, a dark blue band, a translucent body.
WORD FramePixel(int x, int y)
{
    if (x >= 96 || y >= 48)
        return 0;
    const int lx = x % 48;
    const int d = std::min(std::min(lx, y), std::min(47 - lx, 47 - y));
    return d < 2 ? 0xFFFF : d < 4 ? 0xF225 : 0xD338;
}

// System icons: scroll track and thumb, the decided-row marker, the digit
// marker (a yellow bar).
WORD IconTexturePixel(int x, int y)
{
    if (y >= 208 && x >= 16 && x < 32)
        return (x == 16 || x == 31) ? 0xFFFF : 0xF666;
    if (y >= 208 && x < 16)
        return (x == 0 || x == 15) ? 0xF88F : 0xFCCF;
    if (x >= 64 && x < 80 && y >= 48 && y < 64)
        return y >= 60 ? 0xFFF0 : 0;
    return 0;
}

void DarkBackdrop(CWindow*)
{
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
}

class ControlsScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Other tests draw with their own glyphs: put theirs back afterwards.
        m_SavedGlyphs = g_Font.m_Glyphs[2];
        testkit::PrepareRealDevice();
        CloseAllWindows();
        ASSERT_TRUE(testkit::StartRealDevice());
        testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_FRAME), FramePixel);
        testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_ICONS), IconTexturePixel);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                m_Sheet[static_cast<size_t>(y) * 256 + x] = SheetPixel(x, y);
        SetIconSheet(m_Sheet.data());
        const int nFull = static_cast<int>((GetFontFileSize(2) - 48 * 16 * 16) / 128);
        testkit::FontWriter fw(16, nFull);
        for (int c = 0x21; c < 0x7F; ++c)
            fw.SetHalf(c - 0x20, [c](int x, int y) { return GlyphPixel(c, x, y); });
        ASSERT_TRUE(g_Font.SetGlyphSet(2, fw.Bytes().data(), static_cast<DWORD>(fw.Bytes().size())));
        g_FrameTimer.m_dwLastCount = 200;
        g_FrameTimer.m_dwGameTime = 450;
        m_bPointerWasVisible = g_MouseCursor.m_bVisible;
        g_MouseCursor.m_bVisible = false;
    }
    void TearDown() override
    {
        CloseAllWindows();
        SetIconSheet(nullptr);
        g_Font.m_Glyphs[2] = m_SavedGlyphs;
        g_MouseCursor.m_bVisible = m_bPointerWasVisible;
        testkit::StopRealDevice();
    }
    // The back buffer as 0xRRGGBB words, also written to a PNG.
    std::vector<DWORD> ReadBack(const char* pszName)
    {
        std::vector<DWORD> px = testkit::ReadBackBuffer();
        EXPECT_TRUE(testkit::WritePng(pszName, px, 640, 480));
        return px;
    }
    static DWORD At(const std::vector<DWORD>& px, int x, int y) { return px[static_cast<size_t>(y) * 640 + x]; }
    static bool IsGreen(DWORD c) { return ((c >> 8) & 0xFF) > 0xC0 && (c >> 16) < 0x40 && (c & 0xFF) < 0x40; }

    std::vector<WORD> m_Sheet = std::vector<WORD>(256 * 256);
    std::vector<BYTE> m_SavedGlyphs;
    bool m_bPointerWasVisible = true;
};

} // namespace

TEST_F(ControlsScreen, CountDialogDrawnAt640By480)
{
    CCountDialog& dialog = g_CountDialog;
    dialog.Setup(200, 150, 4, 1, 250, 245);
    dialog.m_pfnBackdrop = DarkBackdrop;
    AddWindow(&dialog, 0, 0);
    dialog.Open(false, false, false);
    dialog.m_wState |= WINDOW_OPEN;
    dialog.m_nSelected = 1;
    dialog.m_nCursor = 0;
    DrawMenuScreen(&dialog);
    const std::vector<DWORD> px = ReadBack("count_dialog.png");
    ASSERT_EQ(px.size(), 640u * 480u);

    // The frame starts 4 pixels below the window's top: above it, the backdrop.
    EXPECT_EQ(At(px, 230, 151), 0x203040u);
    EXPECT_EQ(At(px, 230, 154), 0xFFFFFFu);
    EXPECT_EQ(At(px, 200 + dialog.m_nOuterWidth - 1, 150 + dialog.m_nOuterHeight - 5), 0xFFFFFFu);
    // "0245" from (x + 40, y + 8 + header + r / 2 + 2): the first digit's
    // top bar, and nothing where "0" has its hollow middle.
    EXPECT_EQ(At(px, 241, 189), 0xFFFFFFu);
    EXPECT_NE(At(px, 243, 191), 0xFFFFFFu);
    // The up arrow over the tens (surface x 36, y 10) and the down arrow
    // under it; the left and right arrows beside the digits.
    EXPECT_TRUE(IsGreen(At(px, 200 + 16 + 36 + 8, 150 + 8 + 10 + 9))) << std::hex << At(px, 260, 177);
    EXPECT_TRUE(IsGreen(At(px, 200 + 16 + 36 + 8, 150 + 8 + 46 + 6)));
    EXPECT_TRUE(IsGreen(At(px, 200 + 16 + 4 + 6, 150 + 8 + 28 + 8)));
    EXPECT_TRUE(IsGreen(At(px, 200 + 16 + 60 + 9, 150 + 8 + 28 + 8)));
    // The digit marker's yellow bar under the tens (x + 52 .. + 68).
    const DWORD marker = At(px, 200 + 52 + 8, 150 + 16 + 10 + 10 + 13);
    EXPECT_GT((marker >> 16) & 0xFF, 0xC0u) << std::hex << marker;
    EXPECT_LT(marker & 0xFF, 0x40u) << std::hex << marker;
    // The cursor box over "OK" tints the body blue.
    const DWORD box = At(px, 200 + 32 + 72 + 40, 150 + 16 + 8 + 10);
    EXPECT_GT(box & 0xFF, (box >> 16) & 0xFF) << std::hex << box;
    RemoveWindow(&dialog);
}

TEST_F(ControlsScreen, ItemListWithTabsDrawnAt640By480)
{
    static const char* items[] = {"Herb", "Tonic", "Sword", "Shield", "Ring", "Book", "Map", "Bell"};
    CListWindow list;
    SWindowLayout l = {120, 100, 6, 30, 8, 1, 0, 0, items, nullptr};
    list.SetLayout(&l);
    list.SetFrameStyle(LIST_KIND_ITEM_TABS);
    list.m_nTab = 2;
    for (int i = 0; i < 8; ++i) {
        list.m_byItemIcons[i] = static_cast<BYTE>(1 + i);
        list.m_nItemValues[i] = static_cast<SHORT>(i * 7 + 1);
    }
    list.m_pfnBackdrop = DarkBackdrop;
    AddWindow(&list, 0, 0);
    list.Open(false, false, false);
    list.m_wState |= WINDOW_OPEN;
    list.m_nCursor = 1;
    DrawMenuScreen(&list);
    const std::vector<DWORD> px = ReadBack("list_window.png");
    ASSERT_EQ(px.size(), 640u * 480u);

    const int x = 120 + 16, y = 100 + 16;  // the text area
    EXPECT_EQ(At(px, 120, 100), 0xFFFFFFu);
    // Row 0 of the header: the "all" banner dimmed (tab 2 is current).
    EXPECT_EQ(At(px, x + 4 + 8, y + 8), 0x888888u);
    // Row 1: tab 2 lit, tab 1 grey.
    EXPECT_EQ(At(px, x + 4 + 32 + 8, y + 16 + 8), 0xFFFF00u);
    EXPECT_EQ(At(px, x + 4 + 8, y + 16 + 8), 0x888888u);
    // The first item's icon below the 40-pixel header, centred in its row.
    const DWORD icon = At(px, x + 8, y + 40 + 2 + 8);
    EXPECT_EQ(icon, 0xFF4444u);
    // The count " x" then "1" at column 13: the digit's top bar.
    EXPECT_EQ(At(px, x + 13 * 16 + 3, y + 40 + 2 + 3), 0xFFFFFFu);
    // The scroll thumb (8 items in 4 rows) at the right edge.
    const DWORD thumb = At(px, 120 + list.m_nOuterWidth - 16 + 8, y + 40 + 20);
    EXPECT_GT(thumb & 0xFF, 0xB0u) << std::hex << thumb;
    RemoveWindow(&list);
}
