/*
 * Runs sprite buttons and a group that picks one of them by key, wheel or pointer.
 * CButtonGroup::Update lets HandleDirection move m_nCurrent, falls back to the button under the
 * pointer, sends the hover calls when the current button changed, then turns a confirm or cancel
 * into m_nDecided. Press and the Tick after it set the flags that HitTest and IsSelectable read.
 */
#include "ui/button.h"

#include "core/input.h"
#include "core/mouse_cursor.h"
#include "core/sound_effect.h"
#include "render/device_manager.h"

namespace {

void PlayEffect(int nNo)
{
    SoundEffectPlay(nNo, true, false, 0, false);
}

// Never null, since SetButtonSoundPlayer turns null into PlayEffect; PlayUiSound calls it
// unchecked.
void (*s_pfnPlaySound)(int) = PlayEffect;

void PlayUiSound(int nNo)
{
    s_pfnPlaySound(nNo);
}

// Direction bits (1 up, 2 down, 4 right, 8 left) to an action: 0 none,
// 1 up, 2 down, 3 right, 4 left. Opposite keys cancel out.
constexpr BYTE s_DirectionTable[16] = {0, 1, 2, 0, 3, 1, 2, 3, 4, 1, 2, 4, 0, 1, 2, 0};

} // namespace

void SetButtonSoundPlayer(void (*pfnPlay)(int nNo))
{
    s_pfnPlaySound = pfnPlay ? pfnPlay : PlayEffect;
}

CSpriteButton::CSpriteButton()
    : m_wButtonFlags(0), m_wReserved(0), m_fElapsed(0.0f), m_fScaleValue(0.0f), m_byState(BUTTON_STATE_IDLE)
{
}

// Works in two steps: the pointer can hit the button at once, but the selectable flag comes with
// the next Tick, and HoverEnter does nothing before that.
bool CSpriteButton::Press()
{
    m_fScaleValue = 1.0f;
    m_wButtonFlags |= BUTTON_POINTER_SENSITIVE;
    m_byState = BUTTON_STATE_PRESSED;
    return true;
}

void CSpriteButton::HoverEnter()
{
    if (IsDisabled() || !IsSelectable() || m_byState == BUTTON_STATE_PRESSED || m_byState == BUTTON_STATE_RESET)
        return;
    PlayUiSound(0);
    m_byState = BUTTON_STATE_HOVERED;
    m_fElapsed = 0.0f;
    m_fScaleValue = 1.0f;
}

void CSpriteButton::HoverLeave()
{
    if (!IsSelectable() || m_byState == BUTTON_STATE_PRESSED || m_byState == BUTTON_STATE_RESET)
        return;
    m_byState = BUTTON_STATE_NORMAL;
    m_fScaleValue = 1.0f;
    m_Sprite.SetScale(1.0f, 1.0f);
}

void CSpriteButton::Tick(float fElapsedMs)
{
    m_fElapsed += fElapsedMs;
    CSprite::Update(fElapsedMs);
    if (m_byState == BUTTON_STATE_PRESSED) {
        m_byState = BUTTON_STATE_NORMAL;
        if (!IsDisabled())
            m_wButtonFlags |= BUTTON_SELECTABLE;
    } else if (m_byState == BUTTON_STATE_RESET) {
        // A reset clears every flag, the disabled one included, so HitTest fails until Press sets
        // the pointer flag again.
        m_fScaleValue = 0.0f;
        m_byState = BUTTON_STATE_IDLE;
        m_wButtonFlags = 0;
    }
}

void CSpriteButton::Draw()
{
    CSprite::Draw();
}

void CSpriteButton::PlaySelectSound()
{
    PlayUiSound(IsDisabled() || !IsSelectable() ? 3 : 1);
}

void CSpriteButton::WarpPointer()
{
    // Sprite positions are in 640 x 480 units: x 320 on a screen 1280 wide gives 320 * 1280 / 640
    // = 640.
    SetMousePos(m_Sprite.m_nX * g_nScreenWidth / 640, m_Sprite.m_nY * g_nScreenHeight / 480);
}

bool CSpriteButton::HitTest() const
{
    if (!(m_wButtonFlags & BUTTON_POINTER_SENSITIVE))
        return false;
    int x = 0, y = 0;
    GetLastMousePos(&x, &y);
    return m_Sprite.HitTest(static_cast<SHORT>(x), static_cast<SHORT>(y));
}

CButtonGroup::CButtonGroup()
    : m_fElapsed(0.0f), m_nReserved(0), m_wFlags(0), m_nDecided(BUTTON_NONE), m_nCurrent(BUTTON_NONE),
      m_nPrevious(BUTTON_NONE), m_nCount(0), m_pReserved(nullptr), m_nStride(0), m_pButtons(nullptr)
{
}

CSpriteButton* CButtonGroup::GetButton(int nIndex) const
{
    if (!m_pButtons || nIndex < 0 || nIndex >= m_nCount)
        return nullptr;
    // Steps in bytes because indexing a CSpriteButton pointer would use the base size and land
    // inside a larger subclass object. With a stride of 80, index 2 lies 160 bytes on.
    return reinterpret_cast<CSpriteButton*>(reinterpret_cast<BYTE*>(m_pButtons) +
                                            static_cast<ptrdiff_t>(nIndex) * m_nStride);
}

bool CButtonGroup::Update(DWORD dwTrigger)
{
    if (!(m_wFlags & BUTTON_GROUP_ACTIVE) || (m_wFlags & (BUTTON_GROUP_SUSPEND | BUTTON_GROUP_SUSPEND2)))
        return false;
    if (HandleDirection(dwTrigger)) {
        // The pointer follows a key move because the next Update without a key goes by the pointer
        // alone and would drop this choice.
        if (CSpriteButton* pButton = GetButton(m_nCurrent))
            pButton->WarpPointer();
    } else {
        m_nCurrent = BUTTON_NONE;
        for (int i = 0; i < m_nCount; ++i) {
            CSpriteButton* pButton = GetButton(i);
            if (pButton && pButton->HitTest()) {
                m_nCurrent = static_cast<SHORT>(i);
                break;
            }
        }
    }
    if (m_nCurrent != m_nPrevious) {
        if (CSpriteButton* pButton = GetButton(m_nCurrent))
            pButton->HoverEnter();
        if (CSpriteButton* pButton = GetButton(m_nPrevious))
            pButton->HoverLeave();
    }
    m_nPrevious = m_nCurrent;
    if (CSpriteButton* pButton = GetButton(m_nCurrent)) {
        m_nDecided = BUTTON_NONE;
        if (IsConfirmPressed(dwTrigger)) {
            // A confirm on a disabled or unselectable button also returns true, but m_nDecided
            // stays BUTTON_NONE, so callers must read it.
            if (pButton->IsSelectable() && !pButton->IsDisabled())
                m_nDecided = m_nCurrent;
            pButton->PlaySelectSound();
            return true;
        }
    }
    if ((m_wFlags & BUTTON_GROUP_CANCEL) && IsCancelPressed(dwTrigger)) {
        m_nDecided = BUTTON_CANCELLED;
        return true;
    }
    return false;
}

bool CButtonGroup::HandleDirection(DWORD dwTrigger)
{
    const SHORT nBefore = m_nCurrent;
    // Up or down wins over one sideways key: up with right is 1 + 4 = 5, and entry 5 is 1, up.
    // Entry 0 leaves the choice to the wheel.
    switch (s_DirectionTable[dwTrigger & KEY_DIRECTIONS]) {
    case 1:
        Previous();
        break;
    case 2:
        Next();
        break;
    case 3:
        Right();
        break;
    case 4:
        Left();
        break;
    default:
        if (!(m_wFlags & BUTTON_GROUP_WHEEL))
            return false;
        if (dwTrigger & KEY_WHEEL_UP)
            Previous();
        else if (dwTrigger & KEY_WHEEL_DOWN)
            Next();
        else
            return false;
        break;
    }
    // Left and Right do nothing in this class, and Step may come back to the same button; both
    // give false, and Update then goes by the pointer.
    return m_nCurrent != nBefore;
}

// Tries at most m_nCount places with wrap-around, so it ends even when no button can be chosen,
// and m_nCurrent then stays. From BUTTON_NONE a step of 1 starts at index 0, and a step of -1 at
// the last button.
void CButtonGroup::Step(int nDirection)
{
    int i = m_nCurrent;
    for (int n = 0; n < m_nCount; ++n) {
        i += nDirection;
        if (i < 0)
            i = m_nCount - 1;
        else if (i >= m_nCount)
            i = 0;
        const CSpriteButton* pButton = GetButton(i);
        if (pButton && pButton->IsSelectable() && !pButton->IsDisabled()) {
            m_nCurrent = static_cast<SHORT>(i);
            return;
        }
    }
}

void CButtonGroup::Next()
{
    Step(1);
}

void CButtonGroup::Previous()
{
    Step(-1);
}

void CButtonGroup::Tick(float fElapsedMs)
{
    m_fElapsed += fElapsedMs;
    for (int i = 0; i < m_nCount; ++i)
        if (CSpriteButton* pButton = GetButton(i))
            pButton->Tick(fElapsedMs);
}

void HideWindow(CButtonGroup* pGroup)
{
    pGroup->m_fElapsed = 0.0f;
    // The closing bit has the same value as BUTTON_GROUP_SUSPEND2, 0x0008, so Update takes no
    // input from here on, while Tick still runs the clock.
    pGroup->m_wFlags = static_cast<WORD>((pGroup->m_wFlags & ~BUTTON_GROUP_OPEN) | BUTTON_GROUP_CLOSING);
}
