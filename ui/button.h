// Sprite buttons with hover, press and disabled states, and the group that
// walks a row of them with the keys, the mouse wheel and the pointer.
#pragma once

#include "render/sprite.h"
#include "win_types.h"

constexpr WORD BUTTON_POINTER_SENSITIVE = 0x0001;
constexpr WORD BUTTON_DISABLED = 0x0002;
constexpr WORD BUTTON_SELECTABLE = 0x0004;

constexpr BYTE BUTTON_STATE_IDLE = 0;
constexpr BYTE BUTTON_STATE_PRESSED = 1;
constexpr BYTE BUTTON_STATE_NORMAL = 2;
constexpr BYTE BUTTON_STATE_HOVERED = 3;
constexpr BYTE BUTTON_STATE_RESET = 5;

// Where button sounds go (sound effects by default); tests record them.
// Null restores the default.
void SetButtonSoundPlayer(void (*pfnPlay)(int nNo));

class CSpriteButton : public CSprite {
public:
    CSpriteButton();

    virtual bool Press();
    virtual void HoverEnter();
    virtual void HoverLeave();
    virtual void Tick(float fElapsedMs);
    virtual void Draw();
    virtual void PlaySelectSound();

    // Puts the mouse pointer on the sprite's position.
    void WarpPointer();
    // A pointer-sensitive button under the current pointer.
    bool HitTest() const;

    bool IsDisabled() const { return (m_wButtonFlags & BUTTON_DISABLED) != 0; }
    bool IsSelectable() const { return (m_wButtonFlags & BUTTON_SELECTABLE) != 0; }

    WORD m_wButtonFlags;
    WORD m_wReserved;
    float m_fElapsed;
    float m_fScaleValue;
    BYTE m_byState;
};

constexpr WORD BUTTON_GROUP_ACTIVE = 0x0001;
constexpr WORD BUTTON_GROUP_SUSPEND = 0x0002;
constexpr WORD BUTTON_GROUP_SUSPEND2 = 0x0008;
constexpr WORD BUTTON_GROUP_CANCEL = 0x0010;
constexpr WORD BUTTON_GROUP_WHEEL = 0x1000;

constexpr SHORT BUTTON_NONE = -1;
constexpr SHORT BUTTON_CANCELLED = -2;

class CButtonGroup {
public:
    CButtonGroup();
    virtual ~CButtonGroup() = default;

    // One input step; true when a button was decided or cancel was taken.
    virtual bool Update(DWORD dwTrigger);
    virtual void OnEvent(int) {}
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    // True when the keys (or the wheel) moved the current button.
    virtual bool HandleDirection(DWORD dwTrigger);
    virtual void Next();
    virtual void Previous();
    virtual void Left() {}
    virtual void Right() {}

    void Tick(float fElapsedMs);
    // The buttons lie m_nStride bytes apart from the first (subclass
    // arrays); none when there is no first button or index is out of range.
    CSpriteButton* GetButton(int nIndex) const;
    // Points the group at an array of button objects.
    template <class T>
    void SetButtons(T* pButtons, int nCount)
    {
        m_pButtons = pButtons;
        m_nStride = static_cast<int>(sizeof(T));
        m_nCount = static_cast<SHORT>(nCount);
    }

    float m_fElapsed;
    int m_nReserved;
    WORD m_wFlags;
    SHORT m_nDecided;
    SHORT m_nCurrent;
    SHORT m_nPrevious;
    SHORT m_nCount;
    void* m_pReserved;
    int m_nStride;
    CSpriteButton* m_pButtons;

private:
    void Step(int nDirection);
};

// Flags of a button group that slides in and out (the battle's command ring
// and the dice board's command panel).
constexpr WORD BUTTON_GROUP_OPEN = 0x0004;
constexpr WORD BUTTON_GROUP_CLOSING = 0x0008;

// Starts the group's slide out from wherever its slide stands: the slide
// clock restarts, the open bit goes and the closing bit comes.
void HideWindow(CButtonGroup* pGroup);
