// The command ring that slides in from the right when a party member's
// turn starts: attack, move, arts, craft, item and run, with greyed
// commands and the pointer on the command chosen last time.
#pragma once

#include "render/sprite.h"
#include "ui/button.h"

constexpr int BT_COMMANDS = 6;
constexpr WORD CMD_FLAG_SHOWN = 0x01, CMD_FLAG_GREYED = 0x02, CMD_FLAG_ENABLED = 0x04;
constexpr WORD CMD_MENU_OPEN_FULL = 0x01, CMD_MENU_OPEN = 0x04, CMD_MENU_CLOSING = 0x08;
constexpr float CMD_SLIDE_MS = 250.0f;

class CBattleCommandButton : public CSpriteButton {
public:
    void Tick(float fMs) override;
    void Draw() override;

    CSprite m_Icon, m_Marker;
    int m_nCommand = 0;
    float m_fClock = 0.0f;
    BYTE m_byOption = 0;
};

class CBattleCommandMenu : public CButtonGroup {
public:
    void Init();
    void Open(int nObj);
    void Close();
    void Update(float fMs);
    void Draw();
    void Hide() { m_wFlags = 0; }
    bool IsShown() const { return m_wFlags != 0; }
    // The commands greyed for the object (bit n: command n).
    static DWORD GreyMask(int nObj);
    // The ring's corner for the present clock and flags.
    float X() const { return m_fX; }
    float Y() const { return m_fY; }
    using CButtonGroup::Update;

    CBattleCommandButton m_Button[BT_COMMANDS];
    CSprite m_RingBack, m_InnerRing, m_SmallRingA, m_SmallRingB, m_FixedPiece;
    int m_nObj = -1;
    int m_nRemembered[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

private:
    void PlaceButtons();
    float m_fX = 700.0f, m_fY = 100.0f;
};

extern CBattleCommandMenu g_BattleCommandMenu;
