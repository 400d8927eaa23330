// The camp menu: the bar of seven entries over the frozen field, with its
// picture, money and help windows, whose pages stay open side by side. The
// window under the pointer takes the input; one frame loop hands each
// frame to the open page's handler. Screens that take the whole screen
// from the camp (the device workshop, the notebook) close and reopen the
// camp's windows around themselves; pages of later screens add their
// windows to the focus test.
#pragma once

#include "menu/status_window.h"
#include "ui/menu.h"
#include "ui/money_window.h"

// Pages (the bar's entries).
constexpr int CAMP_PAGE_NONE = -1;
constexpr int CAMP_PAGE_STATUS = 0;
constexpr int CAMP_PAGE_EQUIP = 1;
constexpr int CAMP_PAGE_GEARCORE = 2;
constexpr int CAMP_PAGE_ITEM = 3;
constexpr int CAMP_PAGE_FORMATION = 4;
constexpr int CAMP_PAGE_OPTION = 5;
constexpr int CAMP_PAGE_DATA = 6;
constexpr int CAMP_PAGE_COUNT = 7;

// OpenCampMenu's results.
constexpr int CAMP_RESULT_REFUSED = 0;
constexpr int CAMP_RESULT_LOAD = 1;
constexpr int CAMP_RESULT_TITLE = 2;
constexpr int CAMP_RESULT_QUIT = 3;
constexpr int CAMP_RESULT_CLOSED = 4;
// A page handler's answer: stay.
constexpr int CAMP_STAY = 0;

constexpr DWORD CAMP_FLAG_ALLOWED = 0x1000000;
constexpr int CAMP_BAR_HEIGHT = 46;
constexpr int CAMP_BAR_CELL = 80;
constexpr int CAMP_BAR_LEFT = 32;
constexpr int CAMP_MONEY_X = 16;
constexpr int CAMP_MONEY_Y = 364;
constexpr int CAMP_ITEM_NOTEBOOK_RESULT = 7;

class CCampMenuBar : public CMenu {
public:
    // State cleared, listed with the group flag, opened keeping the
    // remembered cursor (the pointer glides onto it when asked); the
    // disable mask is copied.
    void Open(bool bPlacePointer);
    // Opened again as it stands, the pointer onto its cursor.
    void Reopen(bool bPlacePointer);
    void Draw() override;
    void GetCursorPoint(POINT* pPoint) override;
    int GetRowAtPoint() override;
    void CursorRight() override;
    void CursorLeft() override;
    void CursorUp() override {}
    void CursorDown() override {}

    bool IsReady() const;
    bool IsEntryEnabled(int nEntry) const { return nEntry >= 0 && nEntry < CAMP_PAGE_COUNT && !(m_byDisable >> nEntry & 1); }
    // The entry whose cell holds a virtual-screen point, -1 none.
    static int EntryAt(int vx, int vy);
    // The bar's opening share: 1 open, the fade while it opens or
    // closes, 0 otherwise.
    float OpenShare() const;

    int m_nOpenPage = CAMP_PAGE_NONE;
    BYTE m_byDisable = 0;
};

// The self-closing camp message: counts its time down and closes.
class CCampTimedWindow : public CWindow {
public:
    void Update() override;
    // The text for nMs, centred at the top.
    void Show(const char* pszText, DWORD dwMs);
    float m_fLeftMs = 0;
};

class CCampMenu {
public:
    int m_nPointerX = 0;
    int m_nPointerY = 0;
    int m_nPage = CAMP_PAGE_NONE;
    int m_nPrevPage = CAMP_PAGE_NONE;
    CWindow* m_pCurrent = nullptr;
    BYTE m_bMouseFocus = 1;
    CStatusWindow m_StatusWindow;
    // The member the pages show (a character number, 255 none).
    int m_nChr = 255;
    // Set by a handler that took the pass (the focus then waits).
    BYTE m_bHandled = 0;
};

extern CCampMenu g_CampMenu;
extern CCampMenuBar g_CampMenuBar;
extern CPictureWindow g_CampPicture;
extern CMoneyWindow g_CampMoney;
extern CCampTimedWindow g_CampTimedWindow;
extern BYTE g_bCampQuit;

// Results above. nIgnored is what the script passes on.
int OpenCampMenu(int nEntry, bool bPointer, int nIgnored);
void QuitCampMenu();
int CampMenuLoop(int nEntry, bool bPointer);
void CampMenu_SetPage(int nPage, bool bPointer);
int CampMenuBar_Input();
int CampNoPage_Run();
int CampData_Run();
// True when a page window is busy (the pass only draws).
bool CampMenu_UpdateFocus();
// The data sub-menu at its place with its help.
void CampDataMenu_Open(bool bPlaceCursor);
int CampDataHelp(int nTab, int nIndex, CWindow* pWindow);

void ReopenCampWindows(bool bPointer);
void CloseCampWindows();
void HideCampWindows();
void CampPicture_Open();
void CampMenu_OpenNotebook();
void HideCampTimedWindow();

// The field loop's view of the bar: listed; ready (listed, open and not
// opening or closing); its selection (-1 none).
bool IsCampBarListed();
bool IsCampBarReady();
int GetCampBarSelection();

// Whether the current window is this one, and a cancel that is not for
// any page window: sound effect 2 and 4 (close the camp), else 0.
bool IsCampCurrent(const CWindow* pWindow);
int CampCancelOutside();
// A page window's input this frame with its sounds; moves and tab steps
// count as nothing.
int CampWindowInput(CMenu* pMenu);
// Gives the focus to a window (activated; every other page window dimmed).
void CampMenu_Focus(CWindow* pWindow);
// The help window's fixed text (mode 5); empty clears it.
void CampHelpText(const char* pszText);
// Windows a later page adds to the focus test, in front of the camp's own.
void CampMenu_AddFocusWindow(CWindow* pWindow);
// Fills the hooks the script engine, the battle and the field frame call
// the camp through.
void InstallCampMenuHooks();
