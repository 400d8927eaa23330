/*
 * Shows help for whatever a menu's cursor stands on. ItemHelpCallback only stores a mode, an id
 * and a tab in g_HelpWindow and marks it dirty; DrawContents builds and writes the text later,
 * while that mark is set. Update moves the fade on, and the fade level in turn sets the height of
 * the bottom bar in DrawBackground.
 */
#include "ui/help_window.h"

#include "core/frame_timer.h"
#include "render/font.h"
#include "render/texture_cache.h"

CHelpWindow g_HelpWindow;

CHelpWindow::CHelpWindow() : m_nReserved(0)
{
    m_nFrameStyle = HELP_MODE_ITEM_LIST;
}

void UpdateFadeWithoutDimming(CWindow* pWindow)
{
    CWindow& w = *pWindow;
    if (w.m_wState & WINDOW_CLOSED)
        return;
    const float dt = static_cast<float>(g_FrameTimer.m_dwLastCount);
    // WINDOW_OPEN is set only when the level reaches 255, and WINDOW_CLOSING is looked at only
    // after that, so a window closed during its fade-in reaches full level first. With a count of
    // 16 and a rate of 2.4 a frame adds 38.4, which makes seven frames.
    if (w.m_wState & WINDOW_OPEN) {
        if (w.m_wState & WINDOW_CLOSING) {
            w.m_fFadeLevel -= dt * w.m_fFadeRate;
            if (w.m_fFadeLevel <= 0.0f) {
                w.m_fFadeLevel = 0.0f;
                w.m_wState = static_cast<WORD>((w.m_wState & ~(WINDOW_OPENING | WINDOW_OPEN)) | WINDOW_CLOSED);
            }
        }
    } else {
        w.m_fFadeLevel += dt * w.m_fFadeRate;
        if (w.m_fFadeLevel >= 255.0f) {
            w.m_fFadeLevel = 255.0f;
            w.m_wState |= WINDOW_OPEN;
        }
    }
    w.m_dwColor = (static_cast<DWORD>(w.m_fFadeLevel) << 24) | 0xFFFFFF;
    w.m_fFadeFraction = w.m_fFadeLevel / 256.0f;
}

void CHelpWindow::Update()
{
    UpdateFadeWithoutDimming(this);
}

float CHelpWindow::GetBarAmount() const
{
    if (m_wState & (WINDOW_OPENING | WINDOW_CLOSING))
        return m_fFadeLevel / 255.0f;
    return (m_wState & WINDOW_OPEN) ? 1.0f : 0.0f;
}

void CHelpWindow::DrawBackground()
{
    if (m_bOpenFlag == HELP_BACKGROUND_FRAME) {
        CWindow::DrawBackground();
        return;
    }
    if (m_bOpenFlag != HELP_BACKGROUND_BAR)
        return;
    const float a = GetBarAmount();
    // The bar grows both ways from y 440: a factor of 0.5 spans 428 to 452, the full bar 416 to
    // 464.
    const float y0 = 440.0f - 24.0f * a, y1 = 440.0f + 24.0f * a;
    g_TextureCache.SetTexture(0, nullptr);
    DrawQuad(0.0f, y0, 640.0f, y1, 0, 0, 0, 0, HELP_BAR_COLOR, false);
    DrawQuad(0.0f, y0 - 1.0f, 640.0f, y0, 0, 0, 0, 0, HELP_BAR_LINE_COLOR, false);
    DrawQuad(0.0f, y1, 640.0f, y1 + 1.0f, 0, 0, 0, 0, HELP_BAR_LINE_COLOR, false);
}

void CHelpWindow::DrawContents()
{
    if (m_nFrameStyle == HELP_MODE_SET_TEXT) {
        CWindow::DrawContents();
        return;
    }
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    char sz[HELP_TEXT_SIZE];
    switch (BuildHelpText(m_nFrameStyle, m_nTab, m_nDecided, sz, sizeof(sz))) {
    case EHelpText::Plain:
        PutText(0, 0, sz, 0, FONT_WEIGHT_NORMAL);
        break;
    case EHelpText::Codes:
        PutTextCodes(0, 0, sz, 0, FONT_WEIGHT_NORMAL, false);
        break;
    case EHelpText::None:
        break;
    }
}

int ItemHelpCallback(int, int nIndex, CWindow* pMenu)
{
    g_HelpWindow.m_wState |= WINDOW_DIRTY;
    g_HelpWindow.m_nFrameStyle = HELP_MODE_ITEM_LIST;
    // No row is selected: id 0 gives no item text, but a hovered tab still shows its line.
    if (nIndex < 0) {
        g_HelpWindow.m_nDecided = 0;
    } else if (pMenu) {
        // The item data belong to the menu's owner; an index past them
        // shows nothing rather than reading beyond the array.
        const bool bHasData = pMenu->m_pnItemData && nIndex < pMenu->m_nItemCount && nIndex < WINDOW_MAX_ITEMS;
        g_HelpWindow.m_nDecided = bHasData ? pMenu->m_pnItemData[nIndex] : 0;
    }
    if (pMenu)
        g_HelpWindow.m_nTab = pMenu->m_nHoverTab;
    return 0;
}
