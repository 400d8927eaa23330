/*
 * Turns a frame's trigger word and pointer position into cursor, scroll, tab and decision changes
 * of a list window, and draws the list. The blocking RunMenu and the per-frame ProcessMenuInput
 * both feed Input, which deals with a thumb drag, cancel, confirm and scroll-strip clicks and
 * leaves the rest to Navigate. m_nTop is the first item shown and m_nCursor a row counted from it,
 * so their sum is the item index; a cursor of -1 means no row. Key words must be in g_dwKeyHold
 * and g_dwKeyTrigger before Input runs: RunMenu reads them, ProcessMenuInput takes them as they
 * stand.
 */
#include "ui/menu.h"

#include <algorithm>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "core/sound_effect.h"
#include "mmsystem.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "ui/window_manager.h"
#include "win_base.h"

namespace {

DWORD (*g_pfnMenuInput)(CWindow*) = nullptr;
void (*g_pfnMenuSound)(int) = nullptr;

void PlayMenuSound(int nNo)
{
    if (g_pfnMenuSound)
        g_pfnMenuSound(nNo);
    else
        SoundEffectPlay(nNo, false, false, 0, false);
}

}  // namespace

void SetMenuInputReader(DWORD (*pfnRead)(CWindow* pWindow)) { g_pfnMenuInput = pfnRead; }
DWORD ReadMenuInput(CWindow* pWindow) { return g_pfnMenuInput ? g_pfnMenuInput(pWindow) : ReadInput(pWindow); }
void SetMenuSoundPlayer(void (*pfnPlay)(int nNo)) { g_pfnMenuSound = pfnPlay; }

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

// ---- drawing ----

void CMenu::Poll()
{
    // Both bits must be set. The result replaces the index Input stored in m_nDecided, so -2
    // (cancel) or -3 (disabled) can stand there too.
    if ((m_wState & (WINDOW_OPENING | WINDOW_OPEN)) == (WINDOW_OPENING | WINDOW_OPEN))
        m_nDecided = ProcessMenuInput(this, m_bCancel != 0);
}

void CMenu::Draw()
{
    DrawBackground();
    CreateImage();
    DrawContents();
    // The surface has to be unlocked before Blit uses it; cursor, scroll bar and marker follow so
    // that they lie over the text.
    UnlockSurface();
    Blit(m_fX + 16.0f, m_fY + 16.0f);
    DrawCursor();
    DrawScrollBar();
    DrawMarker();
}

void CMenu::DrawContents() { DrawItems(); }

void CMenu::DrawItems() { DrawItemRows(true); }

void CMenu::DrawCursor()
{
    // The sum is tested as well as the row, since it can lie past the end once the item count
    // shrinks.
    if (m_nCursor < 0 || m_nTop + m_nCursor >= m_nItemCount || (m_wState & WINDOW_GLIDE) || g_bPointerMoving)
        return;
    int w, h;
    GetBackBufferSize(&w, &h);
    // Window positions are in 640x480 units, the box in back buffer pixels: at 1280x960 both
    // factors are 2.
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    const float y0 = m_fY + 16.0f + static_cast<float>(m_nHeader + m_nCursor * m_nRowHeight);
    const float x0 = m_fX + 12.0f, x1 = m_fX + 20.0f + static_cast<float>(m_nColumns * m_nCellWidth / 2);
    DrawCursorBox(x0 * sx, y0 * sy, x1 * sx, (y0 + static_cast<float>(m_nRowHeight)) * sy);
}

void CMenu::DrawMarker()
{
    if (!(m_wState & WINDOW_MARKER) || m_nDecided < 0 || m_nDecided >= m_nItemCount)
        return;
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_ICONS));
    // Steps one pixel right per 100 units of game time, from -12 to -5, then jumps back.
    const float x = m_fX - 12.0f + static_cast<float>((g_FrameTimer.m_dwGameTime / 100) % 8);
    const float y = m_fY + 18.0f + static_cast<float>(m_nHeader + m_nDecided * m_nRowHeight);
    DrawQuad(x, y, x + 16.0f, y + 16.0f, 32.0f / 256.0f, 160.0f / 256.0f, 48.0f / 256.0f, 176.0f / 256.0f,
             m_dwColor, false);
}

// ---- results and effects ----

void CMenu::PlayInputSound(int nResult, bool bDecideSound)
{
    // An item result is silent unless the caller asks for the sound; MENU_NONE makes none either.
    if (nResult >= 0) {
        if (bDecideSound)
            PlayMenuSound(1);
        return;
    }
    switch (nResult) {
    case MENU_CANCEL: PlayMenuSound(2); break;
    case MENU_DISABLED: PlayMenuSound(3); break;
    case MENU_TAB: PlayMenuSound(1); break;
    case MENU_MOVED: PlayMenuSound(4); break;
    default: break;
    }
}

void CMenu::StartEffect(int nCode)
{
    ResetEffect();
    m_nEffectCode = nCode;
}

// Restarts the effect clock but keeps m_nEffectCode; StartEffect and Navigate set the code
// themselves.
void CMenu::ResetEffect()
{
    m_nEffectElapsed = 0;
    m_dwEffectStart = timeGetTime();
    m_bEffectRunning = 1;
}

// Top 5 and row 2 give item 7. The sum is not checked against the item count, so Input does that
// before using it.
int CMenu::GetSelectedIndex() { return m_nCursor < 0 ? -1 : m_nTop + m_nCursor; }

// ---- the scroll bar ----

int CMenu::ScrollTrackLength() const { return m_nRows * m_nRowHeight; }

// The thumb takes the visible share of the track: 10 rows of 18 pixels make 180, so 40 items give
// 180 * 10 / 40 = 45, while 100 items give 18, raised to 32. The early return keeps an empty list
// from dividing by zero.
int CMenu::ScrollThumbLength() const
{
    if (m_nItemCount <= 0)
        return 32;
    return std::max(32, ScrollTrackLength() * m_nRows / m_nItemCount);
}

int CMenu::ScrollThumbOffset() const
{
    // Also keeps the divisor below above zero. With 40 items, 10 rows and top 15, the offset is
    // (180 - 45) * 15 / 30 = 67.
    if (m_nItemCount <= m_nRows)
        return 0;
    return (ScrollTrackLength() - ScrollThumbLength()) * m_nTop / (m_nItemCount - m_nRows);
}

bool CMenu::IsPointInClient(POINT pt)
{
    int x, y;
    BackBufferToVirtual(pt.x, pt.y, &x, &y);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return fx >= m_fX + 16.0f && fx < m_fX + 16.0f + static_cast<float>(m_nWidth) && fy >= m_fY + 16.0f &&
           fy < m_fY + 16.0f + static_cast<float>(m_nHeight);
}

int CMenu::HitTestScroll(POINT pt)
{
    // While the thumb is held the zone stays the strip, wherever the pointer goes.
    if (m_bDragging)
        return MENU_ZONE_SCROLL;
    // A list that fits its rows has no strip, so a point there is judged as text or outside.
    if (m_nItemCount > m_nRows) {
        int x, y;
        BackBufferToVirtual(pt.x, pt.y, &x, &y);
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        const float L = static_cast<float>(ScrollTrackLength());
        bool bOnStrip;
        if (m_wState & WINDOW_HSCROLL) {
            const float y0 = m_fY + static_cast<float>(m_nHeight) + 16.0f;
            bOnStrip = fy >= y0 && fy < y0 + 16.0f && fx >= m_fX && fx < m_fX + L + 32.0f;
        } else {
            const float x0 = m_fX + static_cast<float>(m_nOuterWidth - m_nCellWidth);
            const float y0 = m_fY + static_cast<float>(m_nHeader);
            bOnStrip = fx >= x0 && fx < x0 + 16.0f && fy >= y0 && fy < y0 + L + 32.0f;
        }
        if (bOnStrip)
            return MENU_ZONE_SCROLL;
    }
    return IsPointInClient(pt) ? MENU_ZONE_TEXT : MENU_ZONE_OUTSIDE;
}

// Uses the pointer recorded by TakeInput, so that must run first. Returns the visible row, not the
// item index: 40 pixels below the first row's top, with 18-pixel rows, is row 2.
int CMenu::GetRowAtPoint()
{
    int x, y;
    BackBufferToVirtual(m_nPointerX, m_nPointerY, &x, &y);
    const int dx = x - static_cast<int>(m_fX) - 16;
    if (dx < 0 || dx >= m_nWidth || m_nRowHeight <= 0)
        return -1;
    // A pointer above the text area is no row (truncating division would
    // make it row 0).
    const int dy = y - static_cast<int>(m_fY) - m_nHeader - 16;
    if (dy < 0)
        return -1;
    const int nRow = dy / m_nRowHeight;
    // The second test refuses the blank rows below the last item.
    if (nRow >= m_nRows || m_nTop + nRow > m_nItemCount - 1)
        return -1;
    return nRow;
}

// ---- input ----

bool CMenu::TakeInput(int nPointerX, int nPointerY)
{
    if ((m_wState & (WINDOW_GLIDE | WINDOW_REFADE | WINDOW_DIMMED)) || !(m_wState & WINDOW_OPEN))
        return false;
    // A refused frame leaves these fields alone, so the previous position is that of the last
    // accepted frame.
    m_nPrevPointerX = m_nPointerX;
    m_nPrevPointerY = m_nPointerY;
    m_nPointerX = nPointerX;
    m_nPointerY = nPointerY;
    return true;
}

int CMenu::Input(DWORD dwTrigger, int nPointerX, int nPointerY)
{
    if (!TakeInput(nPointerX, nPointerY))
        return MENU_NONE;
    const bool bHorizontal = (m_wState & WINDOW_HSCROLL) != 0;

    // A drag takes the whole frame: cancel, confirm and direction keys are not looked at, not even
    // on the frame that ends it.
    if (m_bDragging) {
        const int nNow = bHorizontal ? nPointerX : nPointerY;
        const int nStart = bHorizontal ? m_nDragStartX : m_nDragStartY;
        if (nNow != nStart) {
            const int F = ScrollTrackLength() - ScrollThumbLength();
            // A track no longer than the thumb cannot be dragged.
            if (F > 0 && m_nItemCount > m_nRows) {
                int vx, vy, sx, sy;
                BackBufferToVirtual(nPointerX, nPointerY, &vx, &vy);
                BackBufferToVirtual(m_nDragStartX, m_nDragStartY, &sx, &sy);
                const int d = bHorizontal ? vx - sx : vy - sy;
                // Counted from the top at the start of the drag, so rounding does not add up over
                // frames. With 40 items, 10 rows and F = 135, 45 pixels move 45 * 30 / 135 = 10
                // rows.
                int nTop = m_nDragStartTop + d * (m_nItemCount - m_nRows) / F;
                m_nTop = std::clamp(nTop, 0, m_nItemCount - m_nRows);
                m_wState |= WINDOW_DIRTY;
            }
        }
        // Reads the held word, so the cleared word UpdateInputLock leaves behind ends a drag too.
        if (!(g_dwKeyHold & MENU_HELD_DRAG))
            m_bDragging = 0;
        return MENU_NONE;
    }

    if (IsCancelPressed(dwTrigger)) {
        ResetEffect();
        return MENU_CANCEL;
    }

    const POINT pt = {nPointerX, nPointerY};
    // Tested ahead of confirm, so a click on the strip cannot decide an item.
    if (!(HitTestScroll(pt) == MENU_ZONE_SCROLL && (dwTrigger & MENU_CLICK))) {
        if (!IsConfirmPressed(dwTrigger))
            return Navigate(dwTrigger);
        // With the pointer on a tab, confirm switches to that tab unless m_nTabDecides is set;
        // otherwise it decides the item at the cursor.
        if (m_nHoverTab == -1 || m_nTabDecides) {
            const int nIndex = GetSelectedIndex();
            if (m_nCursor == -1 || nIndex > m_nItemCount - 1) {
                m_nDecided = -1;
                return MENU_NONE;
            }
            // The index is stored for a disabled item as well; only the result tells them apart.
            // Without an enables array no item is disabled.
            m_nDecided = nIndex;
            const int nResult = (m_pdwEnables && m_pdwEnables[nIndex] == 0) ? MENU_DISABLED : nIndex;
            StartEffect(nResult == MENU_DISABLED ? MENU_EFFECT_DISABLED : MENU_EFFECT_DECIDED);
            return nResult;
        }
        // The new tab starts at its top with no row. m_pfnSelect hears of it at once, with a null
        // menu; m_pfnTab follows in the next Navigate, where m_nPrevTab still holds the old tab.
        m_nTab = m_nHoverTab;
        m_nTop = 0;
        m_nDecided = -1;
        m_nCursor = -1;
        if (m_pfnSelect)
            m_pfnSelect(m_nTab, -1, nullptr);
        m_wState |= WINDOW_DIRTY;
        return MENU_TAB;
    }

    // A click on the scroll strip: grab the thumb, or page toward the click.
    int vx, vy;
    BackBufferToVirtual(nPointerX, nPointerY, &vx, &vy);
    const float fOff = static_cast<float>(ScrollThumbOffset());
    const float T = static_cast<float>(ScrollThumbLength());
    float fStart, fEnd, fAt;
    if (bHorizontal) {
        fStart = m_fX + 16.0f + fOff - 0.5f;
        fEnd = fStart + T;
        fAt = static_cast<float>(vx);
    } else {
        fStart = m_fY + static_cast<float>(m_nHeader) + fOff - 0.5f;
        fEnd = fStart + T + 32.0f;
        fAt = static_cast<float>(vy);
    }
    // On the thumb: the start point is kept in back buffer pixels, and the drag branch converts
    // both ends later.
    if (fAt >= fStart && fAt < fEnd) {
        m_bDragging = 1;
        m_nDragStartX = nPointerX;
        m_nDragStartY = nPointerY;
        m_nDragStartTop = m_nTop;
        return MENU_NONE;
    }
    if (fAt < fStart) {
        m_nTop -= m_nRows;
        if (m_nTop < 0) {
            // The overshot value is negative and cannot equal the 0 set next, so the next Navigate
            // sees a changed top and calls m_pfnSelect.
            m_nPrevTop = m_nTop;
            m_nTop = 0;
        }
    } else {
        m_nTop += m_nRows;
        const int nLast = m_nItemCount - m_nRows;
        if (nLast < 0) {
            m_nTop = 0;
            m_nCursor = m_nRows - 1;
        } else if (m_nTop > nLast) {
            m_nTop = nLast;
        }
    }
    m_wState |= WINDOW_DIRTY;
    // Paging borrows the tab result for its sound; ProcessMenuInput and RunMenu do not pass it on
    // as a decision.
    return MENU_TAB;
}

// A direction key moves the cursor; on a frame without one, the row under the pointer becomes the
// cursor, and a pointer off the rows clears it.
int CMenu::Navigate(DWORD dwTrigger)
{
    if ((m_wState & (WINDOW_GLIDE | WINDOW_CLOSING)))
        return MENU_NONE;
    int nResult = MENU_NONE;
    if (HandleDirection(dwTrigger)) {
        if (m_nItemCount > 0) {
            ResetEffect();
            // Brings the pointer along to the cursor. Otherwise the next frame without a key would
            // take the row under the old pointer position, and the cursor would jump back.
            POINT pt;
            GetCursorPoint(&pt);
            int x, y;
            VirtualToBackBuffer(pt.x, pt.y, &x, &y);
            SetMousePos(x, y);
            nResult = MENU_MOVED;
        } else {
            m_nCursor = -1;
        }
    } else {
        const int nRow = GetRowAtPoint();
        if (nRow == -1) {
            m_wState |= WINDOW_CURSOR_HIDDEN;
            m_nCursor = -1;
        } else {
            m_wState &= static_cast<WORD>(~WINDOW_CURSOR_HIDDEN);
            if (nRow != m_nCursor) {
                m_nCursor = nRow;
                ResetEffect();
            }
        }
        if (m_nItemCount <= 0)
            m_nCursor = -1;
    }
    m_nEffectCode = MENU_EFFECT_NAVIGATE;
    if (m_nTab != m_nPrevTab && m_pfnTab)
        m_pfnTab(m_nTab, GetSelectedIndex(), this);
    if ((m_nCursor != m_nPrevCursor || m_nHoverTab != m_nPrevHoverTab || m_nTop != m_nPrevTop) && m_pfnSelect)
        m_pfnSelect(m_nTab, GetSelectedIndex(), this);
    // Stored after the callbacks, so a change they make to the top, cursor or tab is not reported
    // again on the next frame.
    m_nPrevTop = m_nTop;
    m_nPrevCursor = m_nCursor;
    m_nPrevHoverTab = m_nHoverTab;
    m_nPrevTab = m_nTab;
    return nResult;
}

bool CMenu::HandleDirection(DWORD dwTrigger)
{
    // Bit 1 is up, 2 down, 4 right and 8 left. Up or down wins a diagonal: 5 (up and right) goes
    // up. Opposites cancel, so 7 goes right, while 3, 12 and 15 match no case and fall through to
    // the wheel and page keys.
    switch (dwTrigger & KEY_DIRECTIONS) {
    case 1: case 5: case 9: case 13: CursorUp(); return true;
    case 2: case 6: case 10: case 14: CursorDown(); return true;
    case 4: case 7: CursorRight(); return true;
    case 8: case 11: CursorLeft(); return true;
    default: break;
    }
    if (dwTrigger & KEY_WHEEL_UP)
        CursorUp();
    else if (dwTrigger & KEY_WHEEL_DOWN)
        CursorDown();
    else if (dwTrigger & KEY_PAGEUP)
        PageUp();
    else if (dwTrigger & KEY_PAGEDOWN)
        PageDown();
    else
        return false;
    return true;
}

// ---- cursor steps ----

void CMenu::CursorUp()
{
    const int nCount = m_nItemCount, r = m_nRows;
    if (nCount <= 0)
        return;
    // No row counts as row 0, so the step below scrolls or wraps at once.
    if (m_nCursor < 0)
        m_nCursor = 0;
    if (m_nCursor != 0) {
        --m_nCursor;
        return;
    }
    if (m_nTop > 0) {
        m_nPrevTop = m_nTop;
        --m_nTop;
    } else if (nCount > r) {
        // Wraps to the last item: 12 items in 10 rows give row 9 and top 2, which is item 11.
        m_nCursor = r - 1;
        m_nTop = nCount - r;
    } else {
        m_nTop = 0;
        m_nCursor = nCount - 1;
    }
    m_wState |= WINDOW_DIRTY;
}

void CMenu::CursorDown()
{
    const int nCount = m_nItemCount, r = m_nRows;
    if (nCount <= 0)
        return;
    if (m_nCursor < 0)
        m_nCursor = 0;
    // On the bottom row the list scrolls under a cursor that stays put; once the last item shows,
    // the step wraps to item 0.
    if (m_nCursor >= r - 1) {
        if (m_nTop < nCount - r) {
            m_nPrevTop = m_nTop;
            ++m_nTop;
            m_wState |= WINDOW_DIRTY;
            return;
        }
        m_nTop = 0;
        m_nCursor = 0;
        // Above the bottom row. A list of 3 items in 10 rows steps down to row 2 and then wraps
        // through the last branch.
        m_wState |= WINDOW_DIRTY;
    } else if (m_nCursor < nCount - 1) {
        ++m_nCursor;
    } else {
        m_nTop = 0;
        m_nCursor = 0;
        m_wState |= WINDOW_DIRTY;
    }
}

// Turns a page with the cursor row unchanged; on the first page it sends the cursor to row 0
// instead.
void CMenu::PageUp()
{
    if (m_nTop != 0) {
        m_nTop -= m_nRows;
        if (m_nTop < 0) {
            m_nPrevTop = m_nTop;
            m_nTop = 0;
        }
        m_wState |= WINDOW_DIRTY;
        if (m_nCursor < 0)
            m_nCursor = 0;
    } else {
        m_nCursor = 0;
    }
}

// With 25 items in 10 rows the top goes 0, 10, then 20 cut to 15, and one more press puts the
// cursor on row 9. Without a cursor, a press before the last page just sets row 0. An empty list
// gets 0 here, which Navigate turns back into -1.
void CMenu::PageDown()
{
    const int nCount = m_nItemCount, r = m_nRows;
    if (nCount < r) {
        m_nCursor = nCount > 0 ? nCount - 1 : 0;
    } else if (m_nTop == nCount - r) {
        m_nCursor = r - 1;
    } else if (m_nCursor < 0) {
        m_nCursor = 0;
    } else {
        m_nTop += r;
        m_wState |= WINDOW_DIRTY;
        if (m_nTop > nCount - r)
            m_nTop = nCount - r;
    }
}

void CMenu::CursorLeft()
{
    // With fewer than two tabs there is nothing to switch, so left and right turn pages. A switch
    // is reported by Navigate, which compares the tab after this step.
    if (m_nTabCount < 2) {
        PageUp();
        return;
    }
    m_nTab = m_nTab <= 0 ? m_nTabCount - 1 : m_nTab - 1;
    m_nPrevTop = m_nTop;
    m_nTop = 0;
    m_nCursor = 0;
    m_wState |= WINDOW_DIRTY;
}

void CMenu::CursorRight()
{
    if (m_nTabCount < 2) {
        PageDown();
        return;
    }
    m_nTab = m_nTab >= m_nTabCount - 1 ? 0 : m_nTab + 1;
    m_nTop = 0;
    m_nCursor = 0;
    m_wState |= WINDOW_DIRTY;
}

// ---- item access ----

void CMenu::SetMenuItemEnable(int nIndex, DWORD dwEnable)
{
    if (nIndex < 0 || nIndex >= m_nItemCount)
        RaiseError("CMenu: SetMenuItemEnable() is Failed. %d < %d\n", nIndex, m_nItemCount);
    if (m_pdwEnables)
        m_pdwEnables[nIndex] = dwEnable;
}

int CMenu::GetMenuItemData(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nItemCount)
        RaiseError("CMenu: GetMenuItemData() is Failed. %d < %d\n", nIndex, m_nItemCount);
    // Without a data array the answer is 0, which a caller cannot tell from a stored 0.
    return m_pnItemData ? m_pnItemData[nIndex] : 0;
}

// ---- loops ----

void UpdateInputLock()
{
    // A reference, so the countdown is written back: 100 left and a frame of 33 leave 67. The
    // comparison keeps the unsigned value from wrapping, and the frame that reaches 0 still loses
    // its keys.
    DWORD& dwLock = WindowInputLock();
    if (dwLock == 0)
        return;
    const DWORD dt = g_FrameTimer.m_dwLastCount;
    dwLock = dwLock > dt ? dwLock - dt : 0;
    g_dwKeyHold = 0;
    g_dwKeyTrigger = 0;
}

int ProcessMenuInput(CMenu* pMenu, bool bAllowCancel)
{
    if (!pMenu)
        return MENU_NONE;
    int x, y;
    GetLastMousePos(&x, &y);
    int nResult = pMenu->Input(g_dwKeyTrigger, x, y);
    // Done before the sound, so a cancel that is not allowed stays silent.
    if (nResult == MENU_CANCEL && !bAllowCancel)
        nResult = MENU_NONE;
    pMenu->PlayInputSound(nResult, pMenu->m_bDecideSound != 0);
    if (nResult == MENU_TAB || nResult == MENU_MOVED)
        nResult = MENU_NONE;
    return nResult;
}

int RunMenu(CMenu* pMenu, bool bAllowCancel, int, int, DWORD dwFlags, bool bDecideSound)
{
    if (!pMenu)
        return MENU_CANCEL;
    DWORD& dwFlagsA = WindowGameFlagsA();
    const bool bWasSet = (dwFlagsA & GAME_FLAG_MENU) != 0;
    dwFlagsA |= GAME_FLAG_MENU;
    ClearDebugConsole();
    // TakeInput refuses a window without WINDOW_OPEN; this lets the first frame take input.
    if (dwFlags & RUNMENU_OPEN_AT_ONCE)
        pMenu->m_wState |= WINDOW_OPEN;
    int nResult = MENU_NONE;
    // A disabled item, a move or a tab change is negative and keeps the loop going.
    while (nResult < 0 && !(nResult == MENU_CANCEL && bAllowCancel)) {
        Sleep(0);
        PumpMessages();
        if (!CheckAppActive() || !g_FrameTimer.StepFrame())
            continue;
        g_dwKeyHold = ReadMenuInput(pMenu);
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
        // Has to sit between reading the keys and Input, since it blanks both words.
        UpdateInputLock();
        int x, y;
        GetLastMousePos(&x, &y);
        SetCursorShape(pMenu->HitTestScroll(POINT{x, y}));
        nResult = pMenu->Input(g_dwKeyTrigger, x, y);
        // Drawn before the loop can end, so the screen shows the state that gave the result.
        DrawMenuScreen(pMenu);
        if (nResult == MENU_CANCEL && !bAllowCancel)
            nResult = MENU_NONE;
        pMenu->PlayInputSound(nResult, bDecideSound);
    }
    pMenu->Suspend();
    // Comes after Suspend so that the bright state has the last word.
    if (dwFlags & RUNMENU_STAY_BRIGHT) {
        pMenu->m_wState &= static_cast<WORD>(~WINDOW_DIMMED);
        pMenu->m_fFadeLevel = 255.0f;
    }
    // Another loop further out may hold the flag; leave it to that one.
    if (!bWasSet)
        dwFlagsA &= ~GAME_FLAG_MENU;
    return nResult;
}

// The window passed in supplies just the backdrop, and null means none; the windows themselves
// come from DrawAllWindows.
void DrawMenuScreen(CWindow* pWindow)
{
    if (!CheckDeviceLost())
        return;
    IDirect3DDevice8* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
    int w, h;
    GetBackBufferSize(&w, &h);
    const D3DVIEWPORT8 vp = {0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0.0f, 1.0f};
    pDevice->SetViewport(&vp);
    pDevice->BeginScene();
    if (pWindow && pWindow->m_pfnBackdrop)
        pWindow->m_pfnBackdrop(pWindow);
    pDevice->LightEnable(0, FALSE);
    // Set after the backdrop, which may change these states: DrawCaptureBackdrop turns blending
    // and alpha test off, and the windows need them on.
    CacheSetRenderState(D3DRS_LIGHTING, FALSE);
    CacheSetRenderState(D3DRS_ZENABLE, FALSE);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    const float fMs = g_FrameTimer.m_fFrameDelta;
    // With depth off, later draws cover earlier ones: the fade and letterbox lie under the
    // windows, and the pointer over them.
    UpdateFade(fMs);
    DrawFade(0);
    UpdateLetterbox(fMs);
    DrawLetterbox();
    SetBlendMode(0x22, 0);
    DrawAllWindows();
    DrawMouseCursor();
    DrawFpsCounter();
    g_TextureCache.SetTexture(0, nullptr);
    pDevice->EndScene();
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
}
