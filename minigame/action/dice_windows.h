// The dice board game's windows: the character select, the number menu of
// the abilities, the command description of the play state, the three
// windows of the three-dice event, the speech balloon, the info text and
// the dice shop.
#pragma once

#include "minigame/action/dice_game.h"
#include "minigame/casino/casino_windows.h"
#include "ui/menu.h"
#include "ui/message_window.h"

struct SBoardPiece;

// ---- character select ----
constexpr int SELECT_CELLS = 16;
constexpr int SELECT_OFFERED = 4;
constexpr int SELECT_NONE = 255;
// The characters of the select's cells; the first four are offered.
extern const int g_anSelectOrder[SELECT_CELLS];

// The status window: what the select tells of the character under the
// cursor (SELECT_NONE: nothing yet).
class CCharStatusWindow : public CWindow {
public:
    void Open(int x, int y);
    void SetCharacter(int nCharacter);
    void DrawContents() override;
    int m_nCharacter = SELECT_NONE;
};

// The grid of portraits: four cells on one row, the large portrait of the
// current cell beside the caption.
class CCharGridMenu : public CMenu {
public:
    CCharGridMenu();
    void Open();
    void Draw() override;
    void DrawContents() override {}
    void DrawCursor() override;
    void DrawMarker() override {}
    void GetCursorPoint(POINT* pPoint) override;
    int GetRowAtPoint() override;
    bool IsPointInClient(POINT pt) override;
    int HitTestScroll(POINT pt) override;
    void CursorLeft() override;
    void CursorRight() override;
    void CursorUp() override {}
    void CursorDown() override {}
    // The screen centre of cell i.
    static POINT CellCentre(int i);
    // The cell whose centre lies within 32 across and 48 down of the
    // point (virtual screen), -1 none.
    static int CellAt(int x, int y);
    // The character of the current cell, SELECT_NONE before the cursor moved.
    int m_nShown = SELECT_NONE;
};

// "Select Character" over the large portrait.
class CSelectCaptionWindow : public CWindow {
public:
    void DrawContents() override;
};

class CCharSelectWindow {
public:
    void Open();
    void Close();
    // Modal: the chosen character, or -1 when the player went back (the
    // game's run state is then 3).
    int Run();

    CSelectCaptionWindow m_Caption;
    CCharStatusWindow m_Status;
    CCharGridMenu m_Grid;
};
extern CCharSelectWindow g_CharSelectWindow;

// ---- the abilities' number menu ("１" to "６") ----
void MiniGame07_OpenNumberMenu(int x, int y);
// Modal until an item is taken: 0..5.
int MiniGame07_RunNumberMenu();
void MiniGame07_CloseNumberMenu();
extern CMenu g_DiceNumberMenu;

// ---- command description of the play state ----
class CCommandHelpWindow : public CWindow {
public:
    void Open(int nCharacter);
    // The status panel's cursor moved to command n (outside 0..3: nothing).
    void SetCommand(int nCommand);
    void DrawContents() override;
    // The text of command n for character c (empty outside 0..3).
    static void GetText(int nCharacter, int nCommand, char* pszOut, size_t nSize);
    int m_nCharacter = -1;
    int m_nCommand = -1;
};
extern CCommandHelpWindow g_CommandHelpWindow;

// ---- the three windows of the three-dice event ----
constexpr int THREE_DICE_TARGET = 0;
constexpr int THREE_DICE_VALUE = 1;
constexpr int THREE_DICE_UPDOWN = 2;
// The value window's lists (its modes 1..3).
constexpr int THREE_DICE_LIST_HP = 1;
constexpr int THREE_DICE_LIST_DICE = 2;
constexpr int THREE_DICE_LIST_TENS = 3;

class CThreeDiceWindow : public CWindow {
public:
    explicit CThreeDiceWindow(int nKind) : m_nKind(nKind) {}
    // Mode 0 (the title alone) at the closed position, rate 0.8.
    void Open();
    // A change closes the window, moves and resizes it by the mode and
    // opens it again; the current mode does nothing.
    void SetMode(int nMode);
    // The target window's mode 2 with the target's name.
    void ShowTarget(const char* pszName);
    // The value window's mode 4: the value in the format of its last list.
    void ShowValue(int nValue);
    // The up-down window's mode 2 with the sign.
    void ShowSign(bool bIncrease);
    void DrawContents() override;
    // The text of the window in its mode.
    void GetText(char* pszOut, size_t nSize) const;

    int m_nKind;
    int m_nMode = -1;
    int m_nList = THREE_DICE_LIST_HP;
    int m_nValue = 0;
    bool m_bIncrease = true;
    char m_szTarget[32] = {};
};
extern CThreeDiceWindow g_ThreeDiceWindow[3];

// ---- the speech balloon ----
constexpr int BALLOON_NO_PIECE = 999;

class CDiceBalloon : public CMessageWindow {
public:
    // The text with the speaker's name beside the speaker's screen point:
    // a piece (128 the chosen character), BALLOON_NO_PIECE for the centre,
    // anything else the top-left corner.
    void Say(int nSpeaker, const char* pszName, const char* pszText, DWORD dwWait);
    // Follows the speaker while the window is not being closed.
    void PlaceAtSpeaker() override;
    // Where the window stands for a point (x -1: the centre).
    void PlaceAtPoint(float x, float y);
    int m_nSpeaker = -1;
};
extern CDiceBalloon g_DiceBalloon;

// ---- info text ----
// The text (font 2) in a window sized to it at (x, y); waits 200 ms and
// closes by itself 1500 ms after it opened.
void MiniGame07_ShowInfoText(int x, int y, const char* pszText);
// Once a pass: closes the window when its time is up.
void MiniGame07_UpdateInfoText();
extern CWindow g_DiceInfoWindow;

// ---- dice shop ----
class CDiceShopWindow : public CBetWindow {
public:
    CDiceShopWindow();
    // Start -1 takes the maximum.
    void Open(int nPiece, int nPrice, int x, int y, int nDigits, int nMinimum, int nMaximum, int nStart);
    void DrawContents() override;
    void GetCursorPoint(POINT* pPoint) override;

    int m_nPiece = -1;
    int m_nPrice = 0;

protected:
    POINT ArrowPoint(int nArrow) const override;
    RECT OkRect() const override;
};
extern CDiceShopWindow g_DiceShopWindow;

// The most dice a piece can buy at the price: its money over the price,
// at most what its stock lacks of 30; a price of 0 or less does not limit.
int MiniGame07_DiceShopMaximum(const SBoardPiece& piece, int nPrice);
// The shop visit of a piece: the count chosen and confirmed is paid and
// given with floating numbers.
void MiniGame07_DiceShop(int nPiece, int nPrice);
