/*
 * Asks for a number by editing it digit by digit, with OK and CANCEL beside it. Setup fixes the
 * range and must come before the dialog is used; Input then takes cancel, clicked arrows and
 * confirm in that order and leaves the rest to NavigateDigits, which changes the value or lets the
 * pointer pick a button. Hit tests work in 640 x 480 units relative to the window. A digit step
 * sets WINDOW_DIRTY so that Draw repaints the surface.
 */
#include "ui/count_dialog.h"

#include <algorithm>
#include <cstdio>

#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "render/font.h"
#include "render/texture_cache.h"

// Each Setup overwrites m_nValue, so a result must be read before the next question is set up.
CCountDialog g_CountDialog;

// The order matches COUNT_BUTTON_OK and COUNT_BUTTON_CANCEL.
const char* CCountDialog::s_Items[2] = {"OK", "CANCEL"};

namespace {

// Indexed by m_nSelected, which counts from the ones digit on the right.
constexpr int kPlaceValues[COUNT_MAX_DIGITS] = {1, 10, 100, 1000};

} // namespace

int CountDigits(int nValue)
{
    if (nValue >= 1000)
        return 4;
    if (nValue >= 100)
        return 3;
    if (nValue >= 10)
        return 2;
    return 1;
}

CCountDialog::CCountDialog()
    : m_nLabelWidth(0), m_nDigitCount(1), m_nSelected(0), m_nMinimum(0), m_nMaximum(0), m_nStart(0), m_nValue(0),
      m_nPrevValue(0)
{
}

void CCountDialog::Setup(int x, int y, int nLabelWidth, int nMinimum, int nMaximum, int nStart)
{
    // Four digits are all the dialog shows and edits: keep the range there.
    nMaximum = std::clamp(nMaximum, 0, COUNT_MAX_VALUE);
    // The maximum is limited first because std::clamp needs a lower bound that is not above the
    // upper. A range of 5 to 0 thus becomes 0 to 0.
    nMinimum = std::clamp(nMinimum, 0, nMaximum);
    if (nStart == -1)
        nStart = nMaximum;
    nStart = std::clamp(nStart, nMinimum, nMaximum);
    m_nLabelWidth = std::max(nLabelWidth, 0);
    m_nMinimum = nMinimum;
    m_nMaximum = nMaximum;
    m_nStart = m_nValue = m_nPrevValue = nStart;
    m_nSelected = 0;
    m_nCursor = -1;
    // Cleared here, so a caller that wants the change callback sets it after Setup.
    m_pfnSelect = nullptr;
    m_nDigitCount = CountDigits(nMaximum);

    SWindowLayout layout{};
    layout.x = x;
    layout.y = y;
    layout.nRows = 2;
    layout.nColumns = m_nLabelWidth + 13;
    layout.nItemCount = 2;
    layout.nCursor = -1;
    layout.ppItems = s_Items;
    SetLayout(&layout);
    m_nHeader = 16;
    m_nHeight = m_nRows * m_nRowHeight + m_nHeader + 16;
    m_nWidth = m_nColumns * m_nCellWidth / 2;
    m_nOuterHeight = m_nHeight + 16;
    m_nOuterWidth = m_nWidth + 32;
}

void CCountDialog::DigitLeft()
{
    m_wState |= WINDOW_DIRTY;
    // The selection grows to the left. A maximum of 250 has three digits, so a further step left
    // from index 2 stays there and sets the value to 250.
    if (m_nSelected + 1 >= m_nDigitCount) {
        m_nSelected = m_nDigitCount - 1;
        m_nValue = m_nMaximum;
    } else {
        ++m_nSelected;
    }
}

void CCountDialog::DigitRight()
{
    m_wState |= WINDOW_DIRTY;
    // The counterpart of DigitLeft: a step right from the ones digit sets the minimum.
    if (m_nSelected - 1 < 0) {
        m_nSelected = 0;
        m_nValue = m_nMinimum;
    } else {
        --m_nSelected;
    }
}

void CCountDialog::DigitUp()
{
    const int nPlace = kPlaceValues[std::clamp(m_nSelected, 0, COUNT_MAX_DIGITS - 1)];
    // The place value is added to the whole number, so digits carry: 195 plus 10 is 205. With a
    // maximum of 250, 195 plus 100 stops at 250.
    m_nValue = std::min(m_nValue + nPlace, m_nMaximum);
    m_wState |= WINDOW_DIRTY;
}

void CCountDialog::DigitDown()
{
    const int nPlace = kPlaceValues[std::clamp(m_nSelected, 0, COUNT_MAX_DIGITS - 1)];
    m_nValue = std::max(m_nValue - nPlace, m_nMinimum);
    m_wState |= WINDOW_DIRTY;
}

void CCountDialog::PointerOffset(POINT pt, int* px, int* py) const
{
    int w, h;
    // Turns back buffer pixels into an offset in the window: x 700 at a width of 1280 is 350,
    // which is 250 in a window at x 100.
    GetBackBufferSize(&w, &h);
    *px = pt.x * 640 / w - static_cast<int>(m_fX);
    *py = pt.y * 480 / h - static_cast<int>(m_fY);
}

int CCountDialog::HitZoneAt(int px, int py) const
{
    // Only points on the dialog act on it: a click beside it is no arrow.
    if (px < 0 || py < 0 || px >= m_nOuterWidth || py >= m_nOuterHeight)
        return MENU_ZONE_TEXT;
    const int r = m_nRowHeight;
    const int lw8 = m_nLabelWidth * 8;
    // The 16 and 8 taken off are the offsets at which Draw blits the surface. With 20 pixel rows
    // the side arrows cover py 33 to 55. They are tested before up and down, so they win where the
    // areas meet.
    if (r / 2 + 14 < py - 8 && py - 8 < r / 2 + 38) {
        if (px < 40)
            return COUNT_ZONE_LEFT;
        if (lw8 + 24 < px - 16 && px - 16 < lw8 + 48)
            return COUNT_ZONE_RIGHT;
    }
    // The up and down zones follow the selected digit, 8 pixels to the left per place. With a
    // label width of 10 and digit 1 selected, d is 72 and px runs from 97 to 119.
    const int d = (m_nLabelWidth - m_nSelected) * 8;
    if (d + 8 < px - 16 && px - 16 < d + 32) {
        if (py - 8 < r / 2 + 16)
            return COUNT_ZONE_UP;
        const int nDown = m_nHeader + r / 2 + r;
        if (nDown < py - 8 && py - 8 < nDown + 20)
            return COUNT_ZONE_DOWN;
    }
    return MENU_ZONE_TEXT;
}

int CCountDialog::HitTestScroll(POINT pt)
{
    int px, py;
    PointerOffset(pt, &px, &py);
    return HitZoneAt(px, py);
}

bool CCountDialog::IsPointInClient(POINT pt)
{
    int px, py;
    PointerOffset(pt, &px, &py);
    return px - 16 >= m_nLabelWidth * 8 + 56 && px - 16 < m_nWidth && py - 24 >= 0 && py - 24 < m_nHeight - 32;
}

int CCountDialog::GetRowAtPoint()
{
    int px, py;
    PointerOffset(POINT{m_nPointerX, m_nPointerY}, &px, &py);
    if (px - 16 < m_nLabelWidth * 8 + 48 || px - 16 >= m_nWidth || m_nRowHeight <= 0)
        return -1;
    const int dy = py - m_nHeader - 8;
    // Tested before dividing, since integer division rounds toward zero and would turn a point
    // just above the first row into row 0.
    if (dy < 0)
        return -1;
    const int nRow = dy / m_nRowHeight;
    if (nRow >= m_nRows || m_nTop + nRow >= m_nItemCount)
        return -1;
    return nRow;
}

void CCountDialog::GetCursorPoint(POINT* pPoint)
{
    // Lies on the OK row, so that the next NavigateDigits finds OK under a pointer warped here.
    // With 20 pixel rows the y offset is 40, and 40 - 16 - 8 = 16 falls in row 0.
    pPoint->x = static_cast<LONG>(m_fX) + m_nColumns * 8 - 8;
    pPoint->y = static_cast<LONG>(m_fY) + m_nRowHeight / 2 + m_nHeader + 14;
}

int CCountDialog::Input(DWORD dwTrigger, int nPointerX, int nPointerY)
{
    if (!TakeInput(nPointerX, nPointerY))
        return MENU_NONE;
    if (IsCancelPressed(dwTrigger)) {
        ResetEffect();
        return MENU_CANCEL;
    }
    if (dwTrigger & MENU_CLICK) {
        // A clicked arrow acts as its key; the pointer stays where it is.
        DWORD dwKey = 0;
        switch (HitTestScroll(POINT{nPointerX, nPointerY})) {
        case COUNT_ZONE_UP: dwKey = KEY_UP; break;
        case COUNT_ZONE_DOWN: dwKey = KEY_DOWN; break;
        case COUNT_ZONE_LEFT: dwKey = KEY_LEFT; break;
        case COUNT_ZONE_RIGHT: dwKey = KEY_RIGHT; break;
        default: break;
        }
        // Returns before the confirm test, so a click on an arrow does not decide a button.
        if (dwKey)
            return NavigateDigits(dwKey, false);
    }
    if (!IsConfirmPressed(dwTrigger))
        return NavigateDigits(dwTrigger, true);
    const int nIndex = GetSelectedIndex();
    // NavigateDigits sets the cursor to -1 while the pointer is off the buttons, so a confirm
    // there decides nothing.
    if (m_nCursor < 0 || nIndex < 0 || nIndex >= m_nItemCount) {
        m_nDecided = -1;
        return MENU_NONE;
    }
    m_nDecided = nIndex;
    // A null enable table leaves both buttons enabled. m_nDecided holds the index even when the
    // result is MENU_DISABLED.
    const int nResult = (m_pdwEnables && m_pdwEnables[nIndex] == 0) ? MENU_DISABLED : nIndex;
    StartEffect(nResult == MENU_DISABLED ? MENU_EFFECT_DISABLED : MENU_EFFECT_DECIDED);
    return nResult;
}

int CCountDialog::NavigateDigits(DWORD dwTrigger, bool bWarp)
{
    if (m_wState & WINDOW_GLIDE)
        return MENU_NONE;
    int nResult = MENU_NONE;
    if (HandleDirection(dwTrigger)) {
        ResetEffect();
        if (bWarp) {
            POINT pt;
            GetCursorPoint(&pt);
            int x, y;
            VirtualToBackBuffer(pt.x, pt.y, &x, &y);
            SetMousePos(x, y);
            nResult = MENU_MOVED;
        }
    } else {
        const int nRow = GetRowAtPoint();
        if (nRow < 0) {
            m_wState |= WINDOW_CURSOR_HIDDEN;
            m_nCursor = -1;
        } else {
            m_wState &= ~WINDOW_CURSOR_HIDDEN;
            if (nRow != m_nCursor) {
                m_nCursor = nRow;
                ResetEffect();
            }
        }
    }
    m_nEffectCode = MENU_EFFECT_NAVIGATE;
    // The callback runs only on a change and gets the number, not a row. The previous values are
    // stored after it, so a value it sets itself does not cause another call.
    if ((m_nValue != m_nPrevValue || m_nCursor != m_nPrevCursor || m_nHoverTab != m_nPrevHoverTab ||
         m_nTop != m_nPrevTop) &&
        m_pfnSelect)
        m_pfnSelect(m_nTab, m_nValue, this);
    m_nPrevValue = m_nValue;
    m_nPrevCursor = m_nCursor;
    m_nPrevHoverTab = m_nHoverTab;
    m_nPrevTop = m_nTop;
    return nResult;
}

void CCountDialog::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    char szValue[16];
    // Padded with zeros to four places, so 7 shows as 0007 whatever the maximum.
    std::snprintf(szValue, sizeof(szValue), "%04d", m_nValue);
    const int r = m_nRowHeight;
    PutText(24, r / 2 + 2, szValue, 0, FONT_WEIGHT_NORMAL);
    PutText(m_nLabelWidth * 8 + 56, 2, s_Items[COUNT_BUTTON_OK], 0, FONT_WEIGHT_NORMAL);
    PutText(m_nLabelWidth * 8 + 56, 22, s_Items[COUNT_BUTTON_CANCEL], 0, FONT_WEIGHT_NORMAL);
}

void CCountDialog::Draw()
{
    DrawBackground();
    CreateImage();
    // Read before DrawContents so that the arrows are repainted whenever ClearSurface has wiped
    // them along with the text.
    const bool bDirty = (m_wState & WINDOW_DIRTY) != 0;
    DrawContents();
    if (bDirty) {
        const int r = m_nRowHeight;
        const LONG xDigit = (m_nLabelWidth - m_nSelected) * 8 + 12;
        DrawIconWork(POINT{xDigit, r / 2}, 49);
        DrawIconWork(POINT{xDigit, m_nHeader + r / 2 + r}, 48);
        DrawIconWork(POINT{4, r / 2 + 18}, 50);
        DrawIconWork(POINT{m_nLabelWidth * 8 + 28, r / 2 + 18}, 51);
    }
    UnlockSurface();
    Blit(m_fX + 16.0f, m_fY + 8.0f);
    DrawMarker();
    DrawCursor();
}

void CCountDialog::DrawFrame(float, float, int, int, int nSkin)
{
    // The dialog's frame is 8 pixels shorter than a plain window's: it
    // starts 4 below the top and its bottom row sits 20 above the bottom.
    CWindow::DrawFrame(m_fX, m_fY + 4.0f, m_nWidth, m_nOuterHeight - 40, std::clamp(nSkin, 0, 1));
}

void CCountDialog::DrawMarker()
{
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_ICONS));
    // Keeps the marker in the arrows' column: 28 is their 12 on the surface plus the 16 of the
    // blit.
    const float x = m_fX + static_cast<float>((m_nLabelWidth - m_nSelected) * 8 + 28);
    const float y = m_fY + static_cast<float>(m_nHeader + m_nRowHeight / 2 + 10);
    DrawQuad(x, y, x + 16.0f, y + 16.0f, 64.0f / 256.0f, 48.0f / 256.0f, 80.0f / 256.0f, 64.0f / 256.0f, m_dwColor,
             false);
}

void CCountDialog::DrawCursor()
{
    const float r = static_cast<float>(m_nRowHeight);
    const float x = m_fX, y = m_fY;
    const float lw8 = static_cast<float>(m_nLabelWidth * 8);
    const float xDigit = x + static_cast<float>((m_nLabelWidth - m_nSelected) * 8) + 24.0f;
    const float fHalf = static_cast<float>(m_nRowHeight / 2);
    float x0, y0, x1, y1;
    // An arrow under the pointer gets a 24 x 24 box; otherwise the current button gets one, and
    // with no current button nothing is drawn.
    switch (HitTestScroll(POINT{m_nPointerX, m_nPointerY})) {
    case COUNT_ZONE_UP:
        x0 = xDigit, y0 = y + fHalf + 4.0f, x1 = xDigit + 24.0f, y1 = y + fHalf + 28.0f;
        break;
    case COUNT_ZONE_DOWN:
        x0 = xDigit, y0 = y + static_cast<float>(m_nHeader) + fHalf + r + 4.0f;
        x1 = xDigit + 24.0f, y1 = y0 + 24.0f;
        break;
    case COUNT_ZONE_LEFT:
        x0 = x + 16.0f, y0 = y + fHalf + 22.0f, x1 = x + 40.0f, y1 = y + fHalf + 46.0f;
        break;
    case COUNT_ZONE_RIGHT:
        x0 = x + lw8 + 40.0f, y0 = y + fHalf + 22.0f, x1 = x + lw8 + 64.0f, y1 = y + fHalf + 46.0f;
        break;
    default:
        if (m_nCursor < 0 || m_nCursor >= m_nItemCount)
            return;
        x0 = x + lw8 + 72.0f, y0 = y + static_cast<float>(m_nHeader + m_nCursor * m_nRowHeight) + 8.0f;
        x1 = x + lw8 + 120.0f, y1 = y0 + r;
        DrawCursorBoxVirtual(x0, y0, x1, y1);
        return;
    }
    // NavigateDigits hides the cursor when the pointer is off the buttons, so the flag is cleared
    // again over an arrow.
    m_wState &= ~WINDOW_CURSOR_HIDDEN;
    DrawCursorBoxVirtual(x0, y0, x1, y1);
}

void CCountDialog::DrawCursorBoxVirtual(float x0, float y0, float x1, float y1)
{
    int w, h;
    GetBackBufferSize(&w, &h);
    // Scales from 640 x 480 to the back buffer: at a width of 1280 sx is 2, so x 152 becomes 304.
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    DrawCursorBox(x0 * sx, y0 * sy, x1 * sx, y1 * sy);
}
