// The camp's character list: a column of member cards (face, name, HP and
// EP) that every page uses to pick a character, as a chooser or a display;
// the shops, the device menu and item and art targets use it too.
#pragma once

#include "ui/menu.h"

constexpr int PANEL_CHOOSE_PARTY = 0;  // party members only
constexpr int PANEL_CHOOSE_ANY = 1;    // any listed member
constexpr int PANEL_DISPLAY = 2;       // shows, chooses nothing
constexpr int PANEL_MEMBER_MAX = 19;
constexpr int PANEL_ROWS = 4;
constexpr int PANEL_ROW_HEIGHT = 64;
constexpr int PANEL_X = 16;
constexpr int PANEL_Y = 80;
constexpr int PANEL_CARD_W = 128;
constexpr int PANEL_CARD_H = 48;
// Characters 8 and 14 lead the reserves, then the fixed order.
constexpr DWORD PANEL_FLAG2_RESERVES = 0x200;

class CPartyPanel : public CMenu {
public:
    // The member-list rule, then laid out and opened.
    void Open(int nMode, bool bPlaceCursor);
    void Reopen(bool bPlaceCursor);
    // Skips ids already listed.
    void AddMember(int nChr);
    // Fills the list from the game state (the rule of Open).
    void FillMembers();
    int Input(DWORD dwTrigger, int nPointerX, int nPointerY) override;
    void Draw() override;
    void DrawContents() override;
    void DrawCursor() override;
    void GetCursorPoint(POINT* pPoint) override;
    int GetRowAtPoint() override;
    void Release() override;
    // The cards glide toward their rows.
    void UpdateCards(float fMs);

    // The character at a list index or under the cursor; 255 none.
    int GetChr(int nIndex) const;
    int GetCursorChr();

    BYTE m_byMembers[PANEL_MEMBER_MAX] = {};
    int m_nMemberCount = 0;
    BYTE m_byLast[PANEL_MEMBER_MAX] = {};
    int m_nLastCount = -1;
    int m_nRemembered = 255;
    int m_nMode = PANEL_CHOOSE_ANY;
    float m_fCardY[PANEL_MEMBER_MAX] = {};
    // Every member highlighted (a whole-party art).
    BYTE m_bAllLit = 0;
    // The cards drawn into the surface are those of this list.
    BYTE m_bCardsDirty = 1;
};

extern CPartyPanel g_CampPartyPanel;

class CCampMenu;
// The panel's input while it is current: cancel dims it and reopens the
// bar; a decided member becomes the camp's character. True when a member
// was chosen.
bool CampChooseMember(DWORD dwTrigger, CCampMenu* pCamp, int* pnChr);
// The panel run modally as a chooser with a help line; the chosen
// character, or -1 on cancel.
int RunPartyChooser(const char* pszHelp, int nMode);
