// The camp bar's picture, drawn straight from the menu sheet: the band
// sliding down as the bar opens, its scrolling edge, four turning gears,
// the seven entry pictures and the label of the entry under the cursor.
#include <algorithm>

#include "core/frame_timer.h"
#include "core/main_window.h"
#include "field/minimap.h"
#include "menu/camp_menu.h"
#include "menu/menu_sheet.h"
#include "render/blend_mode.h"
#include "render/shapes.h"
#include "render/texture_cache.h"
#include "ui/list_window.h"

namespace {

constexpr DWORD kDisabledTint = 0xFF888888;
constexpr DWORD kHoverLight = 0x333333;
// The gears: centre x, size, ms per degree, direction.
struct SGear {
    float x;
    float fSize;
    // At 20 ms per degree a full turn takes 7.2 seconds, at 40 it takes 14.4.
    float fMsPerDegree;
    float fSign;
};
// The two gears on each side have opposite signs, so they turn against each other, and the larger
// one is the slower.
constexpr SGear kGears[4] = {{10, 34, 20, -1}, {-8, 66, 40, 1}, {616, 58, 30, 1}, {644, 66, 40, -1}};

// Positions are in 640 x 480 units and scaled to the back buffer, doubling at 1280 x 960; cuts are
// in texels of a 256 x 256 sheet. du moves both texture edges alike, which scrolls the picture
// without stretching it.
void SheetQuad(float x0, float y0, float x1, float y1, const SSheetCut& c, float du, const DWORD (&dif)[4],
               DWORD dwLight)
{
    int w, h;
    GetBackBufferSize(&w, &h);
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    const DWORD spec[4] = {dwLight, dwLight, dwLight, dwLight};
    DrawRect2DGradient(x0 * sx, y0 * sy, x1 * sx, y1 * sy, (static_cast<float>(c.x) + du) / 256.0f,
                       static_cast<float>(c.y) / 256.0f, (static_cast<float>(c.x + c.w) + du) / 256.0f,
                       static_cast<float>(c.y + c.h) / 256.0f, dif, spec);
}

DWORD WithAlpha(DWORD dwRgb, DWORD dwAlpha) { return (dwAlpha << 24) | (dwRgb & 0xFFFFFF); }

// The colour scaled toward black by a quarter (the bottom of a gradient).
DWORD Darker(DWORD c)
{
    // Integer arithmetic rounds down, so 255 becomes 191. Alpha is kept, so the gradient darkens
    // without turning transparent.
    const DWORD r = (c >> 16 & 0xFF) * 3 / 4, g = (c >> 8 & 0xFF) * 3 / 4, b = (c & 0xFF) * 3 / 4;
    return (c & 0xFF000000) | r << 16 | g << 8 | b;
}

}  // namespace

void CCampMenuBar::Draw()
{
    const float f = OpenShare();
    const DWORD a = static_cast<DWORD>(f * 255.0f);
    // The bar starts 48 units above the screen and reaches 0 when fully open: a share of 0.5 gives
    // -24 and an alpha of 127.
    const float y = -48.0f * (1.0f - f);
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_SHEET));
    SetBlendMode(0x22, 0);
    const DWORD white = WithAlpha(0xFFFFFF, a);
    const DWORD plain[4] = {white, white, white, white};
    SheetQuad(0, y, 640, y + 38, MENU_SHEET_BAND, 0, plain, 0);
    // The edge scrolls one texel every 100 ms of play time.
    const float du = static_cast<float>((g_FrameTimer.m_dwGameTime / 100) % MENU_SHEET_BAND_PERIOD);
    // Each piece spans a whole number of pattern periods, so neighbouring pieces meet in phase;
    // the last is cut to end at 640.
    const int nPiece = 16 * MENU_SHEET_BAND_PERIOD;
    for (int x = 0; x < 640; x += nPiece) {
        const int w = std::min(nPiece, 640 - x);
        SSheetCut c = MENU_SHEET_BAND_EDGE;
        c.w = w;
        SheetQuad(static_cast<float>(x), y + 38, static_cast<float>(x + w), y + 46, c, du, plain, 0);
    }
    const SSheetCut& g = MENU_SHEET_GEAR;
    for (const SGear& gear : kGears) {
        const float fAngle = gear.fSign * static_cast<float>(g_FrameTimer.m_dwGameTime) / gear.fMsPerDegree;
        DrawTurnedSquare(gear.x, y + 23.0f, gear.fSize / 2.0f, fAngle, g.x / 256.0f, g.y / 256.0f,
                         (g.x + g.w) / 256.0f, (g.y + g.h) / 256.0f, white, 0);
    }
    const WORD s = m_wState;
    // While the bar slides either way, no entry is drawn lit, even if its page is set as open.
    const bool bMoving = (s & WINDOW_CLOSING) || ((s & WINDOW_OPENING) && !(s & WINDOW_OPEN));
    const bool bActive = !(s & WINDOW_DIMMED);
    for (int n = 0; n < CAMP_PAGE_COUNT; ++n) {
        const bool bLit = n == m_nOpenPage && !bMoving;
        const bool bHover = n == m_nCursor && bActive && !(s & WINDOW_CURSOR_HIDDEN);
        const DWORD top = WithAlpha(IsEntryEnabled(n) ? 0xFFFFFF : kDisabledTint, a);
        const DWORD dif[4] = {top, top, Darker(top), Darker(top)};
        // The entry under the cursor sits one unit lower and gets extra light, but only while the
        // bar is not dimmed.
        const float x = static_cast<float>(CAMP_BAR_LEFT + CAMP_BAR_CELL * n), dy = bHover ? 1.0f : 0.0f;
        SheetQuad(x, y + dy, x + 80.0f, y + 46.0f + dy, MenuSheetEntry(n, bLit), 0, dif, bHover ? kHoverLight : 0);
    }
    // The range test comes before MenuSheetLabel because the cursor may stand on no entry. Unlike
    // the hover effect, the label stays while the bar is dimmed.
    if (m_nCursor >= 0 && m_nCursor < CAMP_PAGE_COUNT && !(s & WINDOW_CURSOR_HIDDEN)) {
        const SSheetCut c = MenuSheetLabel(m_nCursor);
        const float x = static_cast<float>(CAMP_BAR_LEFT + CAMP_BAR_CELL * m_nCursor + 8);
        SheetQuad(x, y + 46.0f, x + static_cast<float>(c.w), y + 46.0f + static_cast<float>(c.h), c, 0, plain, 0);
    }
    // Unbinds the menu sheet so that later drawing does not pick it up by accident.
    g_TextureCache.SetTexture(0, nullptr);
}
