/*
 * Runs a list of sprite buttons as a small menu: each input step lets the direction keys or the
 * pointer pick the hovered button, then a confirm or cancel press puts the result in m_nChosen.
 * The card panel adds a slide driven by frame time, its phase held in m_wFlags: hidden, opening,
 * active, closing, hidden again. Layout has to come first, since it fills the buttons and leaves
 * the panel hidden. Open and Close just start a slide; Animate must then run each pass to move the
 * buttons and reach the active or hidden phase.
 */
#include "minigame/casino/button_panel.h"

#include <cmath>

#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/minigame_frame.h"
#include "render/blend_mode.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

namespace {

// Next (+1), previous (-1) or no move for the four direction bits: up,
// right and up with either side go forward; down, left and down with
// either side go back; nothing, opposites or three bits stay.
int Direction(DWORD dwTrigger)
{
    switch (dwTrigger & KEY_DIRECTIONS) {
    case KEY_UP:
    case KEY_RIGHT:
    case KEY_UP | KEY_LEFT:
    case KEY_UP | KEY_RIGHT: return 1;
    case KEY_DOWN:
    case KEY_LEFT:
    case KEY_DOWN | KEY_LEFT:
    case KEY_DOWN | KEY_RIGHT: return -1;
    default: return 0;
    }
}

constexpr int kSoundHover = 4;

}  // namespace

CButtonPanel::CButtonPanel()
    : m_fElapsed(0.0f), m_nChosen(PANEL_NONE), m_nHover(-1), m_nPrevHover(-1), m_wFlags(0), m_nCount(0),
      m_Buttons{}, m_nHoverSound(-1)
{
}

bool CButtonPanel::IsChoosable(int nButton) const
{
    if (nButton < 0 || nButton >= m_nCount)
        return false;
    const WORD w = m_Buttons[nButton].m_wFlags;
    return (w & BUTTON_SELECTABLE) && !(w & BUTTON_DISABLED);
}

void CButtonPanel::SetDisabled(int nButton, bool bDisabled)
{
    if (nButton < 0 || nButton >= m_nCount)
        return;
    WORD& w = m_Buttons[nButton].m_wFlags;
    w = static_cast<WORD>(bDisabled ? w | BUTTON_DISABLED : w & ~BUTTON_DISABLED);
}

bool CButtonPanel::MoveCursor(DWORD dwTrigger)
{
    const int d = Direction(dwTrigger);
    if (d == 0 || m_nCount <= 0)
        return false;
    // At most one full turn; with nothing to land on the index stays where
    // the last step put it.
    int i = m_nHover;
    // From -1 (nothing hovered), forward lands on 0 and back gives -2, which wraps to the last
    // button. With three buttons, 1 disabled and the hover on 0, forward steps to 1, rejects it
    // and stops on 2.
    for (int n = 0; n < m_nCount; ++n) {
        i += d;
        if (i < 0)
            i = m_nCount - 1;
        else if (i >= m_nCount)
            i = 0;
        if (IsChoosable(i))
            break;
    }
    m_nHover = i;
    return true;
}

void CButtonPanel::WarpMouseToButton(int nButton)
{
    if (nButton < 0 || nButton >= m_nCount)
        return;
    const SSprite& s = m_Buttons[nButton].m_Sprite;
    const float cx = s.m_nX + (s.m_nLeft + s.m_nRight) * 0.5f * s.m_fScaleX;
    const float cy = s.m_nY + (s.m_nTop + s.m_nBottom) * 0.5f * s.m_fScaleY;
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    // Sprite places are in 640x480 units, but the pointer is set in back buffer pixels: x 320 on a
    // buffer 1280 wide becomes 320 * 1280 / 640 = 640.
    SetMousePos(static_cast<int>(cx * static_cast<float>(w) / 640.0f), static_cast<int>(cy * static_cast<float>(h) / 480.0f));
}

bool CButtonPanel::Update(DWORD dwTrigger)
{
    if (!(m_wFlags & PANEL_ACTIVE) || (m_wFlags & (PANEL_HIDDEN | PANEL_CLOSING)))
        return false;
    // Cleared on each accepted step, so the caller has to read a choice before the next one.
    m_nChosen = PANEL_NONE;
    if (MoveCursor(dwTrigger)) {
        // The pointer has to follow the keys: the next step without a direction key hit-tests the
        // pointer again and would otherwise lose the button the keys picked.
        WarpMouseToButton(m_nHover);
    } else {
        int x, y;
        GetMousePos640(&x, &y);
        m_nHover = -1;
        for (int i = 0; i < m_nCount; ++i) {
            const SSprite& s = m_Buttons[i].m_Sprite;
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Left and top edges count as inside, right and bottom as outside, so buttons that
            // touch don't both match. The first match in index order wins. Disabled buttons can be
            // hovered here, unlike with the keys.
            if ((m_Buttons[i].m_wFlags & BUTTON_POINTER_SENSITIVE) && fx >= s.m_nX + s.m_nLeft * s.m_fScaleX &&
                fx < s.m_nX + s.m_nRight * s.m_fScaleX && fy >= s.m_nY + s.m_nTop * s.m_fScaleY &&
                fy < s.m_nY + s.m_nBottom * s.m_fScaleY) {
                m_nHover = i;
                break;
            }
        }
    }
    if (m_nHover != m_nPrevHover) {
        if (m_nHover >= 0 && m_nHover < m_nCount) {
            m_Buttons[m_nHover].m_byState = BUTTON_STATE_HOVERED;
            if (m_nHoverSound >= 0)
                MenuSoundEffect(m_nHoverSound);
        }
        if (m_nPrevHover >= 0 && m_nPrevHover < m_nCount)
            m_Buttons[m_nPrevHover].m_byState = BUTTON_STATE_NORMAL;
        m_nPrevHover = m_nHover;
    }
    SetCursorShape(m_nHover >= 0 ? MINIGAME_CURSOR : PANEL_CURSOR_ACTIVE);
    if (m_nHover >= 0 && IsConfirmPressed(dwTrigger)) {
        // A press on a button that can't be chosen still returns true, with m_nChosen left at
        // PANEL_NONE.
        if (IsChoosable(m_nHover))
            m_nChosen = m_nHover;
        return true;
    }
    // Tested after confirm, so a confirm over a button wins when both are pressed in one step.
    if ((m_wFlags & PANEL_CANCEL) && IsCancelPressed(dwTrigger)) {
        m_nChosen = PANEL_CANCELLED;
        return true;
    }
    return false;
}

// ---- card panel ----

void CCardPanel::Layout(IDirect3DTexture8* const* ppSheet, const int* pnRows, const int* pnTops, int nCount)
{
    m_ppSheet = ppSheet;
    m_wFixed = 0;
    m_nCount = nCount < 0 ? 0 : (nCount > PANEL_MAX_BUTTONS ? PANEL_MAX_BUTTONS : nCount);
    // Clears PANEL_CANCEL too, while Open and Close keep it, so a caller that wants cancelling
    // sets it after Layout.
    m_wFlags = PANEL_HIDDEN;
    m_nChosen = PANEL_NONE;
    m_nHover = m_nPrevHover = -1;
    m_fElapsed = 0.0f;
    m_nHoverSound = kSoundHover;
    for (int i = 0; i < m_nCount; ++i) {
        SPanelButton& b = m_Buttons[i];
        const SSheetCell n = PanelButtonCell(pnRows[i], false), h = PanelButtonCell(pnRows[i], true);
        b.m_Sprite.Set(0, 0, PANEL_BUTTON_W, PANEL_BUTTON_H, SheetU(n.x), SheetU(n.y), SheetU(n.x + n.w),
                       SheetU(n.y + n.h), 0xFFFFFFFF, 0);
        b.m_Hover.Set(0, 0, PANEL_BUTTON_W, PANEL_BUTTON_H, SheetU(h.x), SheetU(h.y), SheetU(h.x + h.w),
                      SheetU(h.y + h.h), 0xFFFFFFFF, 0);
        b.m_Sprite.SetPos(static_cast<SHORT>(CARD_PANEL_OUT_X), static_cast<SHORT>(pnTops[i]));
        b.m_Hover.SetPos(static_cast<SHORT>(CARD_PANEL_OUT_X), static_cast<SHORT>(pnTops[i]));
        b.m_wFlags = BUTTON_SELECTABLE | BUTTON_DISABLED;
        b.m_byState = BUTTON_STATE_IDLE;
        b.m_fTimer = 0.0f;
        b.m_fScale = 1.0f;
    }
}

void CCardPanel::Open()
{
    if (m_wFlags & (PANEL_OPENING | PANEL_ACTIVE))
        return;
    m_wFlags = static_cast<WORD>((m_wFlags & PANEL_CANCEL) | PANEL_OPENING);
    m_nChosen = PANEL_NONE;
    m_nHover = m_nPrevHover = -1;
    m_fElapsed = 0.0f;
    for (int i = 0; i < m_nCount; ++i) {
        SPanelButton& b = m_Buttons[i];
        // The pointer-sensitive flag doubles as the shown flag in Draw, so the buttons appear as
        // soon as the slide starts.
        b.m_wFlags = BUTTON_POINTER_SENSITIVE | BUTTON_SELECTABLE | BUTTON_DISABLED;
        b.m_byState = BUTTON_STATE_PRESSED;
        b.m_fTimer = 0.0f;
    }
}

void CCardPanel::Close()
{
    if (m_wFlags & PANEL_HIDDEN)
        return;
    m_wFlags = static_cast<WORD>((m_wFlags & PANEL_CANCEL) | PANEL_CLOSING);
    m_fElapsed = 0.0f;
}

void CCardPanel::Animate(float fFrameMs)
{
    if (!(m_wFlags & (PANEL_OPENING | PANEL_CLOSING)))
        return;
    m_fElapsed += fFrameMs;
    float t = m_fElapsed / CARD_PANEL_SLIDE_MS;
    if (t > 1.0f)
        t = 1.0f;
    const bool bOpening = (m_wFlags & PANEL_OPENING) != 0;
    // Opening reaches 720 + (520 - 720) * 0.5 = 620 at 125 ms; closing reaches 520 + 200 * 0.2 =
    // 560 at 50 ms.
    const float x = bOpening ? CARD_PANEL_OUT_X + (CARD_PANEL_X - CARD_PANEL_OUT_X) * t
                             : CARD_PANEL_X + (CARD_PANEL_OUT_X - CARD_PANEL_X) * t;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_wFixed & (1u << i))
            continue;
        m_Buttons[i].m_Sprite.m_nX = static_cast<SHORT>(std::lround(x));
        m_Buttons[i].m_Hover.m_nX = static_cast<SHORT>(std::lround(x));
    }
    if (t < 1.0f)
        return;
    const WORD wCancel = m_wFlags & PANEL_CANCEL;
    if (bOpening) {
        m_wFlags = static_cast<WORD>(wCancel | PANEL_ACTIVE);
        for (int i = 0; i < m_nCount; ++i)
            m_Buttons[i].m_byState = BUTTON_STATE_NORMAL;
        // Both indexes are set together so that an Update with the pointer still on button 0 sees
        // no change and doesn't play the sound again. The warp comes after the loop above has put
        // the sliding buttons at their final x.
        m_nHover = m_nPrevHover = 0;
        m_Buttons[0].m_byState = BUTTON_STATE_HOVERED;
        WarpMouseToButton(0);
        MenuSoundEffect(kSoundHover);
    } else {
        m_wFlags = static_cast<WORD>(wCancel | PANEL_HIDDEN);
        for (int i = 0; i < m_nCount; ++i)
            m_Buttons[i].m_wFlags &= static_cast<WORD>(~BUTTON_POINTER_SENSITIVE);
    }
}

void CCardPanel::Draw() const
{
    if ((m_wFlags & PANEL_HIDDEN) || !m_ppSheet)
        return;
    g_TextureCache.SetTexture(0, *m_ppSheet);
    SetBlendMode(0x22, 0);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    for (int i = 0; i < m_nCount; ++i) {
        const SPanelButton& b = m_Buttons[i];
        if (!(b.m_wFlags & BUTTON_POINTER_SENSITIVE))
            continue;
        // A disabled button can be in the hovered state, by pointer or as button 0 after opening,
        // but it keeps its normal cell in grey.
        const bool bHover = b.m_byState == BUTTON_STATE_HOVERED && !(b.m_wFlags & BUTTON_DISABLED);
        SSprite s = bHover ? b.m_Hover : b.m_Sprite;
        s.m_dwDiffuse = (b.m_wFlags & BUTTON_DISABLED) ? PANEL_DISABLED_COLOR : 0xFFFFFFFF;
        s.Draw();
    }
}
