/*
 * Draws a scrolling list with icons, value columns and category tabs, and finds the tab under the
 * pointer. The frame style is the list kind: it decides which value cells, icons and tabs a list
 * has. Draw writes text and icons into the window's surface only while the window is dirty, then
 * copies that surface to the screen every time and puts cursor, marker and scroll bar on top. Two
 * CWindow operations, for the style and for opening with a frame, are defined here as well.
 */
#include "ui/list_window.h"

#include <algorithm>
#include <cstdio>

#include "core/main_window.h"
#include "core/work_memory.h"
#include "render/state_cache.h"
#include "ui/window_manager.h"

CListWindow g_ListWindow;

namespace {

// The 16-bit pixels of a window picture as loaded at start-up.
const WORD* GetWindowPicturePixels(int nPicture)
{
    // The pictures lie one after another in a single block, so the index has to stay within 0 to
    // 9.
    if (!g_pGameWaku || nPicture < 0 || nPicture > 9)
        return nullptr;
    return reinterpret_cast<const WORD*>(g_pGameWaku + nPicture * WORK_GAME_WAKU_FRAME_SIZE);
}

} // namespace

// ---- CWindow operations these controls lay out with ----

void CWindow::SetFrameStyle(int nStyle)
{
    // Icons are 16 pixels high, so a lower row would not hold one. This comes first because the
    // header height is derived from it.
    m_nRowHeight = std::max(m_nRowHeight, 16);
    m_nFrameStyle = nStyle;
    if (nStyle == LIST_KIND_ITEM_TABS) {
        m_nTabDecides = 0;
        m_nHeader = 2 * m_nRowHeight;
        // The tabs take the place of two rows: 10 rows of 16 pixels become 8 below a header of 32.
        // Another call takes two more, so set the rows afresh before it.
        m_nRows = std::max(m_nRows - 2, 0);
    } else {
        m_nHeader = 0;
        m_nTabDecides = 1;
    }
}

void CWindow::OpenFramed(int x, int y, int nColumns, int nRows, int nStyle, BYTE byOption)
{
    SetFontSize(2);
    m_nFrameStyle = nStyle;
    m_nDecided = -1;
    // Style, index and option change even for a window already showing; position and size do not.
    // A closing or unlisted window is opened anew.
    m_bOpenFlag = byOption;
    // A window already showing is only brought to the top.
    if ((m_wState & (WINDOW_OPENING | WINDOW_OPEN)) && !(m_wState & WINDOW_CLOSING) && IsWindowListed(this)) {
        RaiseWindow(this);
        return;
    }
    SetGeometry(x, y, nColumns, nRows);
    m_fFadeRate = 2.4f;
    m_pfnBackdrop = nullptr;
    AddWindow(this, 0, 0);
    Open(false, false, true);
    // The zoom rectangle starts as a flat line through the window's middle: with m_fY 100 and an
    // outer height of 64, both its y values are 132.
    const float fMiddle = m_fY + static_cast<float>(m_nOuterHeight / 2);
    m_fZoomRect[0] = m_fX;
    m_fZoomRect[1] = fMiddle;
    m_fZoomRect[2] = m_fX + static_cast<float>(m_nOuterWidth);
    m_fZoomRect[3] = fMiddle;
}

// ---- CListWindow ----

int GetListValueCells(int nKind, int nValue, SListCell (&cells)[2])
{
    auto set = [&](int i, int nColumn, const char* pszFormat) {
        cells[i].nColumn = nColumn;
        // The value is passed to fixed texts such as "EP" too; snprintf ignores surplus arguments.
        // For arts, 25 gives "EP" at column 17 and the padded number at column 15.
        std::snprintf(cells[i].szText, sizeof(cells[i].szText), pszFormat, nValue);
    };
    switch (nKind) {
    case LIST_KIND_ARTS:
    case LIST_KIND_CRAFTS:
        // An art without a cost shows none.
        if (nValue == 0)
            return 0;
        set(0, 15, " %3d");
        set(1, 17, nKind == LIST_KIND_ARTS ? "EP" : "CP");
        return 2;
    case LIST_KIND_ITEM_TABS:
        set(0, 12, " x");
        set(1, 13, "%d");
        return 2;
    case LIST_KIND_ITEM_COUNT:
        set(0, 16, " x");
        set(1, 17, "%d");
        return 2;
    case LIST_KIND_AMOUNT:
        set(0, 11, " %7d");
        return 1;
    default:
        return 0;
    }
}

CListWindow::CListWindow() : m_bySheetIcons{}, m_byItemIcons{}, m_nItemValues{}
{
    m_nFrameStyle = 0;
    for (int i = 0; i < 4; ++i) {
        m_nRemembered[0][i] = 0;
        m_nRemembered[1][i] = 0;
        m_nRemembered[2][i] = -1;
    }
}

void CListWindow::Draw()
{
    CacheSetVertexShader(FVF_WINDOW_VERTEX);
    DrawBackground();
    CreateImage();
    // Read beforehand, so the icons do not depend on what DrawContents does to the flag. They have
    // to come after it, because it clears the surface.
    const bool bDirty = (m_wState & WINDOW_DIRTY) != 0;
    DrawContents();
    if (bDirty)
        DrawIcons();
    UnlockSurface();
    Blit(m_fX + 16.0f, m_fY + 16.0f);
    DrawCursor();
    DrawMarker();
    DrawScrollBar();
}

void CListWindow::DrawContents()
{
    if (!m_ppItems || !(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    for (int i = 0; i < m_nRows; ++i) {
        const int n = m_nTop + i;
        if (n < 0 || n >= m_nItemCount || n >= WINDOW_MAX_ITEMS || !m_ppItems[n])
            break;
        // Without an enable array no row is greyed; the value cells share the name's colour.
        const int nColor = (m_pdwEnables && m_pdwEnables[n] == 0) ? WINDOW_DISABLED_COLOR : 0;
        // Column 0 is left to the icon.
        PutRowText(1, i, m_ppItems[n], nColor);
        SListCell cells[2];
        const int nCells = GetRowCells(n, cells);
        for (int c = 0; c < nCells; ++c)
            PutRowText(cells[c].nColumn, i, cells[c].szText, nColor);
    }
}

int CListWindow::GetRowCells(int n, SListCell (&cells)[2])
{
    return GetListValueCells(m_nFrameStyle, m_nItemValues[n], cells);
}

void CListWindow::DrawIcons()
{
    const int r = m_nRowHeight;
    for (int i = 0; i < m_nRows; ++i) {
        const int n = m_nTop + i;
        if (n < 0 || n >= m_nItemCount || n >= WINDOW_MAX_ITEMS)
            break;
        // Centres the icon in its row: height 20, row 2 and a header of 32 give y = 40 + 2 + 32 =
        // 74.
        DrawIconWork(POINT{0, i * r + (r - 16) / 2 + m_nHeader}, m_byItemIcons[n]);
    }
    if (m_nFrameStyle == LIST_KIND_ITEM_TABS) {
        // Row 0: the "all" banner, lit while the first tab is current.
        const int nBanner = m_nTab != 0 ? 146 : 130;
        for (int j = 0; j < 14; ++j)
            DrawIconWork(POINT{4 + 16 * j, 0}, nBanner + j);
        // Row 1: seven category tabs of two icons each.
        for (int k = 1; k < LIST_TAB_COUNT; ++k) {
            // The current tab uses the icons from 96, the others those from 112: tab 3 takes 100
            // and 101 when current, else 116 and 117, at x 68 and 84.
            const int nFirst = (k == m_nTab ? 96 : 112) + 2 * (k - 1);
            DrawIconWork(POINT{4 + 32 * (k - 1), 16}, nFirst);
            DrawIconWork(POINT{4 + 32 * (k - 1) + 16, 16}, nFirst + 1);
        }
    } else if (m_nFrameStyle == LIST_KIND_SHEET_ICON) {
        const WORD* pSheet = GetWindowPicturePixels(WINDOW_PICTURE_SHEET);
        if (!pSheet)
            return;
        for (int i = 0; i < m_nRows; ++i) {
            const int n = m_nTop + i;
            if (n < 0 || n >= m_nItemCount || n >= WINDOW_MAX_ITEMS)
                break;
            DrawSheetIcon(pSheet, 192, i * r + m_nHeader + 2, m_bySheetIcons[n] + 128, false);
        }
    }
}

void CListWindow::DrawCursor()
{
    // No cursor is drawn until WINDOW_OPEN is set.
    if (m_wState & WINDOW_OPEN)
        CMenu::DrawCursor();
}

int CListWindow::GetTabAtOffset(int px, int py) const
{
    // A negative px has to be refused here, since division rounds toward zero and -5 / 32 + 1
    // would name tab 1.
    if (m_nFrameStyle != LIST_KIND_ITEM_TABS || m_nTabDecides != 0 || px < 0)
        return -1;
    if (py >= 0 && py < 16)
        return px < 224 ? 0 : -1;
    if (py > 15 && py < 32) {
        // Tabs are 32 pixels wide, so px 70 gives 2 + 1 = 3.
        const int k = px / 32 + 1;
        return k < LIST_TAB_COUNT ? k : -1;
    }
    return -1;
}

int CListWindow::GetRowAtPoint()
{
    int vx, vy;
    BackBufferToVirtual(m_nPointerX, m_nPointerY, &vx, &vy);
    // The 16 is the same inset at which Draw places the surface. The hovered tab is refreshed
    // before the row is looked up.
    m_nHoverTab = GetTabAtOffset(vx - static_cast<int>(m_fX) - 16, vy - static_cast<int>(m_fY) - 16);
    return CMenu::GetRowAtPoint();
}
