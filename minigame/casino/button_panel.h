// The on-screen button panels of the casino games: up to six sprite buttons
// chosen by keys or the pointer, and the card games' column of buttons that
// slides in from the right edge.
#pragma once

#include "render/sprite.h"
#include "ui/button.h"
#include "win_types.h"

constexpr int PANEL_MAX_BUTTONS = 7;

// Panel flags.
constexpr WORD PANEL_ACTIVE = 0x01;
constexpr WORD PANEL_HIDDEN = 0x02;
constexpr WORD PANEL_OPENING = 0x04;
constexpr WORD PANEL_CLOSING = 0x08;
constexpr WORD PANEL_CANCEL = 0x10;

// Buttons take the sprite buttons' flags (shown and hit-testable,
// disabled, choosable) and states (idle, appearing, normal, hovered,
// released) of ui/button.h.

// Chosen: none yet, or the panel was cancelled.
constexpr int PANEL_NONE = -1;
constexpr int PANEL_CANCELLED = -2;

constexpr DWORD PANEL_DISABLED_COLOR = 0xFF888888;
constexpr int PANEL_CURSOR_ACTIVE = 25;

struct SPanelButton {
    SSprite m_Sprite;
    WORD m_wFlags;
    BYTE m_byState;
    float m_fTimer;
    float m_fScale;
    // The hovered look (card panels).
    SSprite m_Hover;
};

class CButtonPanel {
public:
    CButtonPanel();
    virtual ~CButtonPanel() = default;

    // The direction bits of the trigger word move the hovered button: true
    // when it moved.
    virtual bool MoveCursor(DWORD dwTrigger);
    // One input step: true when a button was pressed (chosen or not) or
    // the panel was cancelled.
    bool Update(DWORD dwTrigger);
    // Puts the pointer on the centre of a button.
    void WarpMouseToButton(int nButton);
    bool IsChoosable(int nButton) const;
    void SetDisabled(int nButton, bool bDisabled);

    float m_fElapsed;
    int m_nChosen;
    int m_nHover;
    int m_nPrevHover;
    WORD m_wFlags;
    int m_nCount;
    SPanelButton m_Buttons[PANEL_MAX_BUTTONS];
    // Played when the hovered button changes; -1 none.
    int m_nHoverSound;
};

// The card games' buttons, top to bottom from the shared sheet.
class CCardPanel : public CButtonPanel {
public:
    // Buttons n (their rows of the sheet) at x 520 and the given tops;
    // hidden and inactive.
    void Layout(IDirect3DTexture8* const* ppSheet, const int* pnRows, const int* pnTops, int nCount);
    // Slides in (only when neither opening nor active); every button
    // disabled until the game enables it.
    void Open();
    void Close();
    // The slide of this pass; turns active (pointer on button 0, sound 4)
    // or inactive at its end.
    void Animate(float fFrameMs);
    void Draw() const;

    IDirect3DTexture8* const* m_ppSheet = nullptr;
    // Bit n: button n stays where it is while the panel slides.
    WORD m_wFixed = 0;
};

constexpr float CARD_PANEL_X = 520.0f;
constexpr float CARD_PANEL_OUT_X = 720.0f;
constexpr float CARD_PANEL_SLIDE_MS = 250.0f;
