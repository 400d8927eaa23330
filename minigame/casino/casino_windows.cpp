/*
 * Draws the casino's medal counter, its three bonus lists and the bet dialog. Each window writes
 * text to its own surface, and two of the lists then lay quads from a sheet texture over it. The
 * counter and the lists rewrite their text whenever they are drawn, while the bet dialog does so
 * only when marked dirty. Opening a list clears its highlighted row, so that row has to be set
 * afterwards.
 */
#include "minigame/casino/casino_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/frame_timer.h"
#include "core/main_window.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/slot_reels.h"
#include "render/blend_mode.h"
#include "render/font.h"
#include "render/sprite.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "ui/window_manager.h"

namespace {

constexpr int kLabelColor = 10;
constexpr int kBlinkColor = 11;
constexpr DWORD kBlinkPeriod = 200;

// Texts in their font size at a point of the client area.
void PutSized(CWindow& w, int nSize, int x, int y, const char* pszText, int nColor)
{
    const int nKeep = w.m_nFontSize;
    w.SetFontSize(nSize);
    w.PutText(x, y, pszText, nColor, FONT_WEIGHT_NORMAL);
    w.SetFontSize(nKeep);
}

void OpenFontOneWindow(CWindow& w, int x, int y, int nColumns, int nRows)
{
    w.m_bTallLines = 0;
    w.SetFontSize(1);
    w.SetGeometry(x, y, nColumns, nRows);
    w.m_dwColor = 0xFFFFFFFF;
    AddWindow(&w, 1, 0);
    w.Open(false, false, true);
}

struct SBonusRow {
    const char* pszName;
    const char* pszRate;
};
constexpr SBonusRow kBonusRows[BONUS_ROWS] = {
    {"WIN", "  2"},        {"BLACKJACK", "  3"}, {"  A ＆   J", " 10"}, {"  A ＆   J", " 50"},
    {"7.7.7", "100"},      {"6 CARD", "120"},    {"7 CARD", "250"},
};
// The suit beside the A and the J of the two pair rows: diamonds, spades.
constexpr int kPairRowSuit[2] = {1, 0};
constexpr int kBonusTop = 18;
constexpr int kBonusStep = 16;

}  // namespace

// ---- medal window ----

void CMedalWindow::Open(int x, int y, bool bTable)
{
    // DrawContents reads this later, so the bet lines are drawn only in a window opened with the
    // two extra rows for them.
    m_bTable = bTable;
    OpenFontOneWindow(*this, x, y, 16, bTable ? 4 : 2);
}

void CMedalWindow::DrawContents()
{
    // Setting the flag on each draw keeps the window due for redrawing, so a new m_nMedals or
    // m_nTable shows without further notice.
    m_wState |= WINDOW_DIRTY;
    ClearSurface();
    char sz[16];
    PutSized(*this, 1, 8, 0, "    Medal  ", kLabelColor);
    PutSized(*this, 0, 0, 2, "◆━━            ━━◆", kLabelColor);
    std::snprintf(sz, sizeof(sz), "%10d", m_nMedals);
    PutSized(*this, 1, 20, 14, sz, 0);
    if (!m_bTable)
        return;
    PutSized(*this, 1, 8, 28, "     Bet   ", kLabelColor);
    PutSized(*this, 0, 0, 30, "◆━━            ━━◆", kLabelColor);
    std::snprintf(sz, sizeof(sz), "%10d", m_nTable);
    PutSized(*this, 1, 20, 42, sz, 0);
}

// ---- bonus list ----

void CBonusListWindow::Open(int x, int y, IDirect3DTexture8* const* ppCardSheet)
{
    // Holds the address of the texture pointer, not the texture: Draw looks through it each time,
    // so the sheet may be loaded later, but the variable must outlive its use here.
    m_ppCardSheet = ppCardSheet;
    m_nBlinkRow = -1;
    OpenFontOneWindow(*this, x, y, 22, 9);
}

void CBonusListWindow::DrawContents()
{
    m_wState |= WINDOW_DIRTY;
    ClearSurface();
    PutSized(*this, 1, 36, 0, "Bonus List", kLabelColor);
    PutSized(*this, 0, 4, 2, "◆━━                   ━━◆", kLabelColor);
    // The second half of each period is lit: game time 1250 leaves 50 and shows the plain colour,
    // 1310 leaves 110 and shows the blink colour.
    const bool bBlinkOn = g_FrameTimer.m_dwGameTime % kBlinkPeriod >= kBlinkPeriod / 2;
    for (int i = 0; i < BONUS_ROWS; ++i) {
        const int nColor = (i == m_nBlinkRow && bBlinkOn) ? kBlinkColor : 0;
        const int y = kBonusTop + kBonusStep * i;
        PutSized(*this, 1, 4, y, kBonusRows[i].pszName, nColor);
        char sz[16];
        std::snprintf(sz, sizeof(sz), "Bet×%s", kBonusRows[i].pszRate);
        PutSized(*this, 1, 80, y, sz, nColor);
    }
}

void CBonusListWindow::Draw()
{
    CWindow::Draw();
    // The suit symbols beside the pairs are quads of the card sheet.
    if (!m_ppCardSheet || !*m_ppCardSheet)
        return;
    g_TextureCache.SetTexture(0, *m_ppCardSheet);
    SetBlendMode(0x22, 0);
    // The pairs are rows 2 and 3 of the list, so the symbols' client y is 18 + 16 * 2 + 1 = 51 and
    // then 67.
    for (int r = 0; r < 2; ++r) {
        const SSheetCell c = CardSmallSuitCell(kPairRowSuit[r]);
        for (int x : {33, 75}) {
            SSprite s;
            s.Set(0, 0, c.w, c.h, SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h), m_dwColor, 0);
            s.SetPos(static_cast<SHORT>(m_fX + 16.0f + static_cast<float>(x)),
                     static_cast<SHORT>(m_fY + 16.0f + static_cast<float>(kBonusTop + kBonusStep * (2 + r) + 1)));
            s.Draw();
        }
    }
}

// ---- poker's bonus list ----

namespace {
struct SPokerBonusLine {
    const char* pszName;
    const char* pszRate;
    int y;
};
// Ranks 0 to 7 a line each; the straight flush's name takes two lines.
constexpr SPokerBonusLine kPokerBonus[10] = {
    {"NO PAIR", "  0", 20},     {"1 PAIR", "  2", 36},     {"2 PAIR", "  3", 52},      {"3 OF A KIND", "  4", 68},
    {"STRAIGHT", "  8", 84},    {"FLUSH", " 10", 100},     {"FULL HOUSE", " 15", 116}, {"4 OF A KIND", " 50", 132},
    {"STRAIGHT", "100", 148},   {"ROYAL FLUSH", "500", 176},
};
}  // namespace

void CPokerBonusWindow::Open(int x, int y)
{
    m_nBlinkRank = -1;
    OpenFontOneWindow(*this, x, y, 23, 14);
}

void CPokerBonusWindow::DrawContents()
{
    m_wState |= WINDOW_DIRTY;
    ClearSurface();
    PutSized(*this, 1, 39, 0, "Bonus List", kLabelColor);
    PutSized(*this, 0, 7, 2, "◆━━                   ━━◆", kLabelColor);
    const bool bBlinkOn = g_FrameTimer.m_dwGameTime % kBlinkPeriod >= kBlinkPeriod / 2;
    for (int i = 0; i < 10; ++i) {
        const SPokerBonusLine& l = kPokerBonus[i];
        // The table index is the hand's rank, so reordering the table would light the wrong line.
        const int nColor = (i == m_nBlinkRank && bBlinkOn) ? kBlinkColor : 0;
        PutSized(*this, 1, 2, l.y, l.pszName, nColor);
        char sz[16];
        std::snprintf(sz, sizeof(sz), "Rate×%s", l.pszRate);
        // The straight flush's rate stands between its two lines.
        PutSized(*this, 1, 80, i == 8 ? 152 : l.y, sz, nColor);
        if (i == 8)
            PutSized(*this, 1, 2, 160, "      FLUSH", nColor);
    }
}

// ---- slot machine's bonus list ----

namespace {
constexpr int kSlotRowTop = 28;
constexpr int kSlotRowStep = 22;
constexpr int kSlotIconX[3] = {24, 42, 60};
}  // namespace

void CSlotBonusWindow::Open(int x, int y, IDirect3DTexture8* const* ppSymbolSheet)
{
    m_ppSymbolSheet = ppSymbolSheet;
    m_nMatchedRow = -1;
    OpenFontOneWindow(*this, x, y, 22, 16);
}

void CSlotBonusWindow::DrawContents()
{
    m_wState |= WINDOW_DIRTY;
    ClearSurface();
    PutSized(*this, 1, 36, 0, "Bonus List", kLabelColor);
    PutSized(*this, 0, 4, 14, "◆━━                   ━━◆", kLabelColor);
    for (int i = 0; i < SLOT_PAY_ROWS; ++i) {
        const int y = kSlotRowTop + kSlotRowStep * i;
        const int nColor = i == m_nMatchedRow ? 13 : 11;
        PutSized(*this, 1, 64, y, "Hit ＝", nColor);
        char sz[24];
        // The product is taken in 64 bits before capping, so a large stake cannot overflow; 100
        // times 2000 would show as 99999 and keep to five places.
        std::snprintf(sz, sizeof(sz), "%5d", static_cast<int>(std::min<long long>(
                                                  static_cast<long long>(g_nSlotPays[i]) * m_nStake, 99999)));
        PutSized(*this, 1, 100, y, sz, nColor);
        PutSized(*this, 0, 4, y + 10, "_________________________________", 11);
    }
}

void CSlotBonusWindow::Draw()
{
    CWindow::Draw();
    // The icons are not part of the window's surface, so without the open test they could be drawn
    // for a closed window.
    if (!(m_wState & WINDOW_OPEN) || !m_ppSymbolSheet || !*m_ppSymbolSheet)
        return;
    g_TextureCache.SetTexture(0, *m_ppSymbolSheet);
    SetBlendMode(0x22, 0);
    // Half the game time is taken as degrees, so one pulse lasts 720 units: at 180 the factor is
    // 1.0, at 540 it is 0.5, which gives alpha 255 and 127.
    const float fPulse = 0.75f + 0.25f * std::sin(static_cast<float>(g_FrameTimer.m_dwGameTime) / 2.0f * 0.017453292f);
    for (int i = 0; i < SLOT_PAY_ROWS; ++i)
        for (int k = 0; k < 3; ++k) {
            const SSheetCell c = SlotIconCell(g_bySlotPayCells[i][k]);
            const DWORD dwColor = i == m_nMatchedRow
                                      ? (static_cast<DWORD>(fPulse * 255.0f) << 24 | (m_dwColor & 0xFFFFFF))
                                      : m_dwColor;
            SSprite s;
            s.Set(0, 0, c.w, c.h, SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h), dwColor, 0);
            s.SetPos(static_cast<SHORT>(m_fX + 16.0f + static_cast<float>(kSlotIconX[k])),
                     static_cast<SHORT>(m_fY + 16.0f + static_cast<float>(kSlotRowTop + kSlotRowStep * i)));
            s.Draw();
        }
}

// ---- BET window ----

namespace {
constexpr int kHeldY = 40;
constexpr int kLeftY = 108;
constexpr int kArrowSize = 16;
constexpr int kOkWidth = 48;
constexpr int kOkHeight = 20;
constexpr int kDigitWidth = 8;
// The stake is printed with at least four digits however many can be selected, so DigitX counts
// places from this and not from m_nDigitCount.
constexpr int kStakeDigits = 4;
}  // namespace

CBetWindow::CBetWindow() : m_nRemembered(1), m_nNumberX(122), m_nStakeY(74), m_nOkX(50), m_nOkY(164) {}

void CBetWindow::Place(int x, int y, int nDigits, int nMinimum, int nMaximum, int nStart,
                       const char* const* ppItems, int nRows, int nWidth, int nHeight)
{
    // The count dialog's range and digits, then the rows of the buttons.
    m_bTallLines = 0;
    SetFontSize(2);
    Setup(x, y, 0, nMinimum, nMaximum, nStart);
    SWindowLayout l{};
    l.x = x;
    l.y = y;
    l.nRows = nRows;
    l.nColumns = nDigits + 13;
    l.nItemCount = nRows;
    l.nCursor = -1;
    l.ppItems = ppItems;
    SetLayout(&l);
    m_nHeader = 0;
    // Set after SetLayout so that the caller's pixel size is the one that stays; the outer size
    // adds a 16-pixel border on each side.
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nOuterWidth = m_nWidth + 32;
    m_nOuterHeight = m_nHeight + 32;
    m_bDecideSound = 0;
    m_dwColor = 0xFFFFFFFF;
}

void CBetWindow::Open(int x, int y, int nDigits, int nMinimum, int nMaximum, int nStart)
{
    static const char* const s_Ok[1] = {"OK"};
    Place(x, y, nDigits, nMinimum, nMaximum, nStart, s_Ok, 1, BET_CLIENT_W, BET_CLIENT_H);
    AddWindow(this, 1, 0);
    CWindow::Open(true, true, false);
    // The remembered stake is offered again if the medals held still cover it, clamped to the
    // current range: 50 with 80 medals and a maximum of 20 opens at 20. With 30 medals the value
    // from Place stands and the memory drops to 1.
    if (static_cast<int>(g_GameState.m_dwMedals) >= m_nRemembered)
        m_nValue = m_nPrevValue = std::clamp(m_nRemembered, m_nMinimum, m_nMaximum);
    else
        m_nRemembered = 1;
}

// Digit 0 is the ones place at the right: with the default position it lies at 122 + 3 * 8 = 146,
// and digit 3 at 122.
int CBetWindow::DigitX(int nDigit) const { return m_nNumberX + (kStakeDigits - 1 - nDigit) * kDigitWidth; }

// Turns a back buffer point into the client coordinates that OkRect and ArrowPoint use;
// DrawClientBox goes the other way.
void CBetWindow::ClientPoint(POINT pt, int* px, int* py) const
{
    int vx, vy;
    BackBufferToVirtual(pt.x, pt.y, &vx, &vy);
    *px = vx - static_cast<int>(m_fX) - 16;
    *py = vy - static_cast<int>(m_fY) - 16;
}

// Up and down follow the selected digit, while left and right stay at the ends of the number. The
// 4 centres a 16-pixel arrow on an 8-pixel digit: digit 0 gives x 142.
POINT CBetWindow::ArrowPoint(int nArrow) const
{
    switch (nArrow) {
    case 0: return POINT{DigitX(m_nSelected) - 4, m_nStakeY - kArrowSize};
    case 1: return POINT{DigitX(m_nSelected) - 4, m_nStakeY + kArrowSize};
    case 2: return POINT{DigitX(m_nDigitCount - 1) - kArrowSize - 2, m_nStakeY};
    default: return POINT{DigitX(0) + kDigitWidth + 2, m_nStakeY};
    }
}

RECT CBetWindow::OkRect() const { return RECT{m_nOkX, m_nOkY, m_nOkX + kOkWidth, m_nOkY + kOkHeight}; }

int CBetWindow::HitTestScroll(POINT pt)
{
    int x, y;
    ClientPoint(pt, &x, &y);
    // Arrows are tested first because they lie inside the window as well. The zone is
    // COUNT_ZONE_UP plus the index, so the zone values must follow ArrowPoint's order.
    for (int i = 0; i < 4; ++i) {
        const POINT a = ArrowPoint(i);
        if (x >= a.x && x < a.x + kArrowSize && y >= a.y && y < a.y + kArrowSize)
            return COUNT_ZONE_UP + i;
    }
    // The border counts as inside, hence the start at -16; the outer size less 16 is the matching
    // far edge.
    const bool bInside = x >= -16 && y >= -16 && x < m_nOuterWidth - 16 && y < m_nOuterHeight - 16;
    return bInside ? MENU_ZONE_TEXT : MENU_ZONE_OUTSIDE;
}

int CBetWindow::GetRowAtPoint() { return IsPointInClient(POINT{m_nPointerX, m_nPointerY}) ? 0 : -1; }

// Answers for the OK button alone, not the whole client area, so GetRowAtPoint reports row 0 just
// there.
bool CBetWindow::IsPointInClient(POINT pt)
{
    int x, y;
    ClientPoint(pt, &x, &y);
    const RECT r = OkRect();
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Gives the middle of the OK button in virtual screen units, by default (90, 190) from the
// window's corner.
void CBetWindow::GetCursorPoint(POINT* pPoint)
{
    const RECT r = OkRect();
    pPoint->x = static_cast<LONG>(m_fX) + 16 + (r.left + r.right) / 2;
    pPoint->y = static_cast<LONG>(m_fY) + 16 + (r.top + r.bottom) / 2;
}

void CBetWindow::DrawContents()
{
    // A change to the stake or the medals held shows only after something sets the dirty flag.
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const int nHeld = static_cast<int>(g_GameState.m_dwMedals);
    char sz[16];
    PutSized(*this, 3, 75, 0, " BET ", 0);
    PutSized(*this, 0, 0, 26, "◆━━━━━━━━━━━━━━━━━━━━━━━◆", kLabelColor);
    PutSized(*this, 2, 8, kHeldY, "所持メダル", 0);
    std::snprintf(sz, sizeof(sz), "%06d", nHeld);
    PutSized(*this, 2, m_nNumberX, kHeldY, sz, 0);
    PutSized(*this, 2, 8, m_nStakeY, "賭けメダル", 0);
    std::snprintf(sz, sizeof(sz), "%04d", m_nValue);
    PutSized(*this, 2, m_nNumberX, m_nStakeY, sz, 0);
    PutSized(*this, 2, 8, kLeftY, "残りメダル", 0);
    std::snprintf(sz, sizeof(sz), "%06d", nHeld - m_nValue);
    PutSized(*this, 2, m_nNumberX, kLeftY, sz, 0);
    PutSized(*this, 0, 0, 136, "◆━━━━━━━━━━━━━━━━━━━━━━━◆", kLabelColor);
    PutSized(*this, 2, m_nOkX, m_nOkY, "  OK  ", 0);
    DrawDigitArrows();
}

void CBetWindow::DrawDigitArrows()
{
    for (int i = 0; i < 4; ++i)
        DrawIconWork(ArrowPoint(i), 48 + i);
}

// Names CWindow directly so that no class in between supplies its own frame.
void CBetWindow::DrawFrame(float x, float y, int nWidth, int nHeight, int nSkin)
{
    CWindow::DrawFrame(x, y, nWidth, nHeight, nSkin);
}

void CBetWindow::Draw()
{
    DrawBackground();
    CreateImage();
    DrawContents();
    // The surface must be unlocked before Blit draws from it, and the cursor comes last to lie on
    // top.
    UnlockSurface();
    Blit(m_fX + 16.0f, m_fY + 16.0f);
    DrawCursor();
}

void CBetWindow::DrawClientBox(float x0, float y0, float x1, float y1)
{
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    // Boxes are drawn in back buffer pixels: at 1280 x 960 both factors are 2, so client x 50 in a
    // window at x 100 lands on 332.
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    const float ox = m_fX + 16.0f, oy = m_fY + 16.0f;
    DrawCursorBox((ox + x0) * sx, (oy + y0) * sy, (ox + x1) * sx, (oy + y1) * sy);
}

void CBetWindow::DrawDigitBox()
{
    // The selected digit lies under its up arrow, on the left arrow's row.
    const float xd = static_cast<float>(ArrowPoint(0).x + 4);
    const float yd = static_cast<float>(ArrowPoint(2).y);
    // With digit 0 selected and default positions, the box runs from x 145 to 155 and from y 73 to
    // 91.
    DrawClientBox(xd - 1.0f, yd - 1.0f, xd + kDigitWidth + 1.0f, yd + 17.0f);
}

void CBetWindow::DrawCursor()
{
    DrawDigitBox();
    // Row 0 is the OK button; at any other cursor value only the digit box shows.
    if (m_nCursor == 0) {
        const RECT r = OkRect();
        DrawClientBox(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                      static_cast<float>(r.bottom));
    }
}
