/*
 * Sizes, centres and times one-line captions. Place does the common work for both windows; the
 * timed one then closes itself from Update, while the command one waits for Close.
 */
#include "battle_script/bt_caption.h"

#include <cstring>

#include "core/frame_timer.h"
#include "ui/window_manager.h"

CBattleCaptionWindow g_BattleCaptionWindow;
CBattleCommandCaption g_CommandCaptionWindow;

void CBattleCaptionBase::Draw()
{
    CreateImage();
    DrawBackground();
    DrawContents();
    UnlockSurface();
    Blit(m_fX + 16.0f, m_fY + 16.0f);
}

void CBattleCaptionBase::Place(const char* pszText, int nMs)
{
    if (!pszText)
        pszText = "";
    // The window's own copy: the caller's buffer may not outlive the caption.
    std::strncpy(m_szText, pszText, sizeof(m_szText) - 1);
    m_szText[sizeof(m_szText) - 1] = 0;
    m_pItem = m_szText;
    SWindowLayout layout{};
    layout.nRows = 1;
    // Counted in bytes, so a two-byte character takes two columns.
    layout.nColumns = static_cast<int>(std::strlen(m_szText));
    layout.nItemCount = 1;
    layout.nUserValue = -1;
    layout.ppItems = &m_pItem;
    layout.y = 16;
    SetLayout(&layout);
    // Reads the outer width, so it follows SetLayout; a width of 200 gives x 220.
    m_fX = static_cast<float>(320 - m_nOuterWidth / 2);
    m_fZoomRect[0] = m_fZoomRect[2] = m_fX;
    AddWindow(this, 1, 0);
    Open(false, false, true);
    m_wState |= WINDOW_DIRTY;
    m_nDuration = nMs;
    m_dwStart = g_FrameTimer.m_dwGameTime;
}

void CBattleCaptionWindow::Update()
{
    // The unsigned difference stays right when the clock wraps round.
    if (m_wState && static_cast<int>(g_FrameTimer.m_dwGameTime - m_dwStart) >= m_nDuration)
        m_wState |= WINDOW_CLOSING;
    CWindow::Update();
}

void CBattleCaptionWindow::Open(const char* pszText, int nMs)
{
    Place(pszText, nMs);
    m_wState |= WINDOW_READY;
}

void CBattleCommandCaption::Close()
{
    m_wState |= WINDOW_CLOSING;
}

void CBattleCommandCaption::SetText(const char* pszText, int nMs)
{
    if (m_wState & WINDOW_OPEN)
        return;
    // Drops leftover flags such as a pending close before the caption opens anew.
    m_wState = 0;
    Place(pszText, nMs);
}
