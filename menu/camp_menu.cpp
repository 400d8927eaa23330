/*
 * Runs the camp menu from its opening to its last fade, with the bar of pages, the focus, the data
 * page and the hooks by which other code reaches it. OpenCampMenu captures the field picture,
 * opens the common windows and hands over to CampMenuLoop, which once a frame reads the input,
 * settles the focus and gives the frame to the notebook, the bar or the open page. g_CampMenu
 * holds the shared state: the current window, the open page and the pointer. A page returns
 * CAMP_STAY to go on, and other results can end the loop. The page must be closed before the
 * common windows are, and everything is hidden once the fades are over.
 */
#include "menu/camp_menu.h"
#include "menu/book_reader.h"
#include "menu/cooking.h"
#include "menu/notebook.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/bgm.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "field/field_frame.h"
#include "menu/camp_item_list.h"
#include "menu/camp_pages.h"
#include "menu/formation.h"
#include "menu/gearcore.h"
#include "menu/hud_buttons.h"
#include "menu/menu_hooks.h"
#include "menu/option_window.h"
#include "menu/party_panel.h"
#include "menu/remote_ability.h"
#include "menu/save_list.h"
#include "render/fade.h"
#include "battle/battle_hooks.h"
#include "script/chr_status.h"
#include "script/cmd_text.h"
#include "script/item_use.h"
#include "script/scene.h"
#include "script/script.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/save_file.h"
#include "ui/help_window.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"
#include "win_base.h"

CCampMenu g_CampMenu;
CCampMenuBar g_CampMenuBar;
CPictureWindow g_CampPicture;
CMoneyWindow g_CampMoney;
CCampTimedWindow g_CampTimedWindow;
BYTE g_bCampQuit = 0;

namespace {

constexpr float kBarFadeRate = 1.2f;
constexpr DWORD kCampPictureEntry = 0x200019;
constexpr int kDataX = 32;
constexpr int kDataY = 48;
constexpr float kPageFadeRate = 0.8f;

// The order is part of the logic: rows 0 to 2 are stored as the save list's mode, row 3 opens the
// exit menu, and both help tables use the same index.
const char* const kDataItems[4] = {" ＳＡＶＥ  ", " ＬＯＡＤ  ", " ＥＲＡＳＥ", " ＥＸＩＴ  "};
const char* const kDataHelp[4] = {"ここまでのデータをセーブします。", "セーブファイルからデータをロードします。",
                                  "セーブデータを削除します。", "ゲームを終了します／タイトルに戻ります。"};
const char* const kListHelp[4] = {"セーブするファイルを選んでください。", "ロードするファイルを選んでください。",
                                  "削除するファイルを選んでください。", "ゲームを終了します。"};
const char* const kExitItems[2] = {"  タイトルに戻る   ", " ゲームを終了する  "};
constexpr BYTE kModeErase = 2;

// Later pages' windows, tested before the camp's own.
std::vector<CWindow*> s_ExtraFocus;

// The page windows the pointer gives the focus to, in the order they are
// tested (windows that lie over others first).
std::vector<CWindow*> FocusWindows()
{
    // The windows that pages have registered come first, in order of registration, so they win
    // over the camp's own where they overlap.
    std::vector<CWindow*> v = s_ExtraFocus;
    const std::initializer_list<CWindow*> own = {
        &g_ZCraftList, &g_EquipCandidates, &g_CampItemList, &g_FormationMenu, &g_WalkOrderMenu, &g_FormationGrid,
        &g_ZBreakMenu, &g_EquipSlots,      &g_CampPartyPanel,   &g_OptionWindow,  &g_CampDataMenu,  &g_SaveListMenu};
    v.insert(v.end(), own);
    return v;
}

// Busy: the pointer glides onto it, or it is still fading in.
bool IsBusy(const CWindow* w)
{
    const WORD s = w->GetState();
    return IsWindowListed(w) && ((s & WINDOW_GLIDE) || ((s & WINDOW_OPENING) && !(s & WINDOW_OPEN)));
}

// Tests the frame's trigger keys, not the held ones. CampMenuBar_Input uses it to decide whether
// the pointer should move to the page it opens.
bool ConfirmKeyHeld() { return IsConfirmKeyPressed(g_dwKeyTrigger); }

void SetDataHelp(const char* pszText) { CampHelpText(pszText); }

}  // namespace

// ---- the bar ----

void CCampMenuBar::Open(bool bPlacePointer)
{
    // The bar opens on the entry it was left on, or on the first if the cursor is on none.
    const int nCursor = m_nCursor >= 0 && m_nCursor < CAMP_PAGE_COUNT ? m_nCursor : 0;
    m_wState = 0;
    m_bDecideSound = 1;
    AddWindow(this, 1, 0);
    m_pfnBackdrop = DrawCaptureBackdrop;
    SWindowLayout l = {0, 0, 1, 2, CAMP_PAGE_COUNT, nCursor, 0, 0, nullptr, nullptr};
    SetLayout(&l);
    m_nOuterWidth = 640;
    m_nOuterHeight = CAMP_BAR_HEIGHT;
    m_fFadeRate = kBarFadeRate;
    Reopen(bPlacePointer);
    g_HelpWindow.OpenFramed(144, 408, 55, 2, HELP_MODE_SET_TEXT, HELP_BACKGROUND_FRAME);
    m_byDisable = g_GameState.m_byCampMenu;
}

void CCampMenuBar::Reopen(bool bPlacePointer)
{
    // Without a cursor the bar goes back to the page that is open, or to entry 0 when there is
    // none.
    if (m_nCursor < 0)
        m_nCursor = m_nOpenPage >= 0 ? m_nOpenPage : 0;
    CWindow::Open(bPlacePointer, false, false);
}

bool CCampMenuBar::IsReady() const
{
    const WORD s = m_wState;
    return IsWindowListed(this) && !((s & WINDOW_OPENING) && !(s & WINDOW_OPEN)) && !(s & WINDOW_CLOSING);
}

// The bar's share of being open, from 0 to 1. It follows the fade level while the bar moves, so a
// level of 51 gives 0.2, and it is exactly 1 once open.
float CCampMenuBar::OpenShare() const
{
    const WORD s = m_wState;
    if ((s & WINDOW_CLOSING) || ((s & WINDOW_OPENING) && !(s & WINDOW_OPEN)))
        return m_fFadeLevel / 255.0f;
    return (s & WINDOW_OPEN) ? 1.0f : 0.0f;
}

void CCampMenuBar::GetCursorPoint(POINT* pPoint)
{
    // Clamped, so a cursor of -1 still gives a point, that of the first entry.
    const int n = std::clamp(m_nCursor, 0, CAMP_PAGE_COUNT - 1);
    pPoint->x = 96 + CAMP_BAR_CELL * n;
    pPoint->y = 23;
}

int CCampMenuBar::EntryAt(int vx, int vy)
{
    // The left edge is tested before the division, because integer division rounds toward zero and
    // would count a point just left of the bar as entry 0.
    if (vy < 0 || vy >= CAMP_BAR_HEIGHT || vx < CAMP_BAR_LEFT)
        return -1;
    const int n = (vx - CAMP_BAR_LEFT) / CAMP_BAR_CELL;
    return n < CAMP_PAGE_COUNT ? n : -1;
}

int CCampMenuBar::GetRowAtPoint()
{
    int vx, vy;
    // The pointer is kept in back buffer pixels, while the bar's cells are laid out in virtual
    // ones.
    BackBufferToVirtual(m_nPointerX, m_nPointerY, &vx, &vy);
    return EntryAt(vx, vy);
}

// Wraps from the last entry to the first, and no cursor also leads to the first. CursorLeft
// mirrors this, so from 0 or -1 it goes to the last.
void CCampMenuBar::CursorRight() { m_nCursor = m_nCursor < 0 || m_nCursor >= CAMP_PAGE_COUNT - 1 ? 0 : m_nCursor + 1; }

void CCampMenuBar::CursorLeft() { m_nCursor = m_nCursor <= 0 ? CAMP_PAGE_COUNT - 1 : m_nCursor - 1; }

bool IsCampBarListed() { return IsWindowListed(&g_CampMenuBar); }
bool IsCampBarReady() { return g_CampMenuBar.IsReady(); }
int GetCampBarSelection() { return g_CampMenuBar.m_nDecided; }

// ---- the camp's windows ----

void CampPicture_Open()
{
    CPictureWindow& w = g_CampPicture;
    w.Place(368, 208, 256, 256);
    w.SetPicture(kCampPictureEntry);
    AddWindow(&w, 1, 0);
    w.Open(false, false, false);
    w.m_fFadeRate = 0.6f;
}

void ReopenCampWindows(bool bPointer)
{
    CampPicture_Open();
    g_CampMenuBar.Open(bPointer);
    g_CampMoney.Open(CAMP_MONEY_X, CAMP_MONEY_Y, MONEY_WINDOW_TIME);
}

void CloseCampWindows()
{
    g_CampMenuBar.Close();
    g_CampPicture.Close();
    g_CampMoney.Close();
    g_HelpWindow.Close();
}

// Hides every window the camp can have up. A new window must be added to this array unless its
// page registers it with CampMenu_AddFocusWindow, as the loop after it covers those.
void HideCampWindows()
{
    CWindow* const windows[] = {&g_CampMenuBar,
                                &g_CampPicture,
                                &g_CampMoney,
                                &g_HelpWindow,
                                &g_CampNotebookIcon,
                                &g_CampMenu.m_StatusWindow,
                                &g_CampPartyPanel,
                                &g_EquipSlots,
                                &g_CraftsWindow,
                                &g_EquipCandidates,
                                &g_CampPortrait,
                                &g_CampItemList,
                                &g_ItemActionMenu,
                                &g_KiralWindow,
                                &g_FormationMenu,
                                &g_WalkOrderMenu,
                                &g_FormationGrid,
                                &g_ZBreakMenu,
                                &g_ZCraftList,
                                &g_OptionWindow,
                                &g_CampDataMenu,
                                &g_CampExitMenu,
                                &g_SaveListMenu,
                                &g_SaveDetailWindow,
                                &g_GearcoreLineWindow};
    for (CWindow* w : windows)
        w->Hide();
    for (CWindow* w : s_ExtraFocus)
        w->Hide();
}

void CCampTimedWindow::Show(const char* pszText, DWORD dwMs)
{
    SetFontSize(2);
    SetGeometry(0, 16, 36, 1);
    Center(true, false);
    SetText(pszText);
    m_fLeftMs = static_cast<float>(dwMs);
    AddWindow(this, 1, 0);
    Open(false, false, false);
    m_wState |= WINDOW_DIRTY;
}

void CCampTimedWindow::Update()
{
    CWindow::Update();
    // The time runs only while the window is fully open, so the fades are not taken from it. With
    // 2000 ms and frames of 16 ms it closes on the 125th counted frame.
    if (!(m_wState & WINDOW_OPEN) || (m_wState & WINDOW_CLOSING))
        return;
    m_fLeftMs -= static_cast<float>(g_FrameTimer.m_dwLastCount);
    if (m_fLeftMs <= 0.0f)
        Close();
}

void HideCampTimedWindow() { g_CampTimedWindow.Hide(); }

void CampHelpText(const char* pszText)
{
    // The mode is set on each call, so the text shows even if the help window was last used in
    // another style. A null text clears it.
    g_HelpWindow.m_nFrameStyle = HELP_MODE_SET_TEXT;
    g_HelpWindow.SetText(pszText ? pszText : "");
    g_HelpWindow.m_wState |= WINDOW_DIRTY;
}

void CampMenu_AddFocusWindow(CWindow* pWindow)
{
    // Pages register at each opening, so a window already in the list is not added twice. The list
    // keeps the bare pointers, so the windows have to outlive it.
    if (pWindow && std::find(s_ExtraFocus.begin(), s_ExtraFocus.end(), pWindow) == s_ExtraFocus.end())
        s_ExtraFocus.push_back(pWindow);
}

bool IsCampCurrent(const CWindow* pWindow) { return g_CampMenu.m_pCurrent == pWindow; }

// Gives the frame's input to a menu and plays the sound for the raw result. Only then are tab
// changes and cursor moves turned into MENU_NONE, so a page does not mistake them for a decision.
int CampWindowInput(CMenu* pMenu)
{
    int r = pMenu->Input(g_dwKeyTrigger, g_CampMenu.m_nPointerX, g_CampMenu.m_nPointerY);
    pMenu->PlayInputSound(r, pMenu->m_bDecideSound != 0);
    if (r == MENU_TAB || r == MENU_MOVED)
        r = MENU_NONE;
    return r;
}

// The common way out for a page when none of its own windows has the focus: cancel closes the
// camp, and anything else lets it stay.
int CampCancelOutside()
{
    if (!IsCancelPressed(g_dwKeyTrigger))
        return CAMP_STAY;
    MenuSoundEffect(2);
    return CAMP_RESULT_CLOSED;
}

void CampMenu_Focus(CWindow* pWindow)
{
    // The others are dimmed first and the new window is activated last. Null is allowed and leaves
    // no window current.
    for (CWindow* w : FocusWindows())
        if (w != pWindow && IsWindowListed(w))
            w->Deactivate();
    g_CampMenu.m_pCurrent = pWindow;
    if (pWindow)
        pWindow->Activate();
}

// ---- focus ----

bool CampMenu_UpdateFocus()
{
    CCampMenu& c = g_CampMenu;
    // With mouse focus off the pointer changes nothing, and the current window is the one set by
    // CampMenu_Focus.
    if (!c.m_bMouseFocus)
        return false;
    const std::vector<CWindow*> windows = FocusWindows();
    // Asked separately because the status window is not among the focus windows.
    if (IsBusy(&c.m_StatusWindow))
        return true;
    for (CWindow* w : windows)
        if (IsBusy(w))
            return true;
    const POINT pt = {c.m_nPointerX, c.m_nPointerY};
    CWindow* pBefore = c.m_pCurrent;
    c.m_pCurrent = nullptr;
    for (CWindow* w : windows) {
        // On the item page the party panel is passed over entirely: pointing at it neither takes
        // the focus nor dims it.
        if (!IsWindowListed(w) || (c.m_nPage == CAMP_PAGE_ITEM && w == &g_CampPartyPanel))
            continue;
        // The first window hit takes the focus and each later one is dimmed, even if it also lies
        // under the pointer.
        if (!c.m_pCurrent && w->HitTest(pt)) {
            c.m_pCurrent = w;
            w->Activate();
        } else {
            w->Deactivate();
        }
    }
    // The bar and the notebook icon are tried only when no page window was hit, so a page window
    // lying over them keeps the pointer.
    if (!c.m_pCurrent) {
        int vx, vy;
        BackBufferToVirtual(pt.x, pt.y, &vx, &vy);
        if (IsCampBarListed() && CCampMenuBar::EntryAt(vx, vy) >= 0)
            c.m_pCurrent = &g_CampMenuBar;
        else if (IsWindowListed(&g_CampNotebookIcon) && g_CampNotebookIcon.HitTest(pt))
            c.m_pCurrent = &g_CampNotebookIcon;
    }
    // Leaving the status window's member resets the equipment help.
    if (pBefore != c.m_pCurrent && pBefore == &g_EquipSlots)
        CampHelpText("");
    return false;
}

// ---- pages ----

void CampMenu_SetPage(int nPage, bool bPointer)
{
    CCampMenu& c = g_CampMenu;
    CampHelpText("");
    if (nPage != c.m_nPage) {
        c.m_nPrevPage = c.m_nPage;
        // The old page is closed, knowing which page follows, before the page number changes, and
        // the new one opens after it.
        CampPage_Close(c.m_nPage, nPage);
        c.m_nPage = nPage;
        g_CampMenuBar.m_nOpenPage = nPage;
        CampPage_Open(nPage, bPointer);
        // Drawn in this order, the later on top.
        CWindow* const order[] = {&g_CampPortrait, &g_CampPartyPanel,  &c.m_StatusWindow, &g_EquipSlots,
                                  &g_CraftsWindow, &g_HelpWindow,  &g_CampMenuBar,     &g_CampMoney,
                                  &g_KiralWindow,  &g_CampNotebookIcon};
        for (CWindow* w : order)
            if (IsWindowListed(w))
                RaiseWindow(w, 1, 0);
    } else {
        // Choosing the page that is already open does not close it; its windows are only brought
        // back.
        CampPage_Reopen(nPage);
    }
}

// Returns the page it opened, -3 while the bar is not fully open, or -1 when the frame is free.
// The loop runs the page's own step only on -1.
int CampMenuBar_Input()
{
    CCampMenuBar& bar = g_CampMenuBar;
    if (!IsCampCurrent(&bar))
        return -1;
    if (!(bar.GetState() & WINDOW_OPEN) || (bar.GetState() & WINDOW_CLOSING))
        return -3;
    if (bar.GetState() & WINDOW_GLIDE)
        return -1;
    // Noted before Input, which may move the cursor to an entry that is then refused.
    const int nBefore = bar.m_nCursor;
    const int r = bar.Input(g_dwKeyTrigger, g_CampMenu.m_nPointerX, g_CampMenu.m_nPointerY);
    if (r >= 0 && bar.IsEntryEnabled(r)) {
        bar.PlayInputSound(r, true);
        CampMenu_SetPage(r, ConfirmKeyHeld());
        return r;
    }
    // A cancel makes no sound here, because the frame goes on to the page, which plays its own.
    if (r >= 0)
        MenuSoundEffect(3);
    else if (r != MENU_CANCEL)
        bar.PlayInputSound(r, true);
    // A refused entry or a cancel leaves the cursor where it was; the
    // cancel goes on to the page.
    if (r >= 0 || r == MENU_CANCEL || bar.m_nCursor < 0)
        bar.m_nCursor = nBefore;
    return -1;
}

int CampNoPage_Run() { return CampCancelOutside(); }

// ---- the data page ----

int CampDataHelp(int, int nIndex, CWindow*)
{
    SetDataHelp(nIndex >= 0 && nIndex < 4 ? kDataHelp[nIndex] : "");
    return 0;
}

void CampDataMenu_Open(bool bPlaceCursor)
{
    CMenu& m = g_CampDataMenu;
    const int nCursor = m.m_nCursor >= 0 && m.m_nCursor < 4 ? m.m_nCursor : 0;
    m.SetFontSize(2);
    SWindowLayout l = {kDataX, kDataY, 4, 12, 4, nCursor, 0, 0, kDataItems, nullptr};
    m.SetLayout(&l);
    m.m_pfnSelect = CampDataHelp;
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&m, 1, 0);
    m.Open(bPlaceCursor, false, false);
    m.m_fFadeRate = kPageFadeRate;
}

namespace {

void CloseSaveWindows()
{
    g_SaveListMenu.Close();
    g_SaveDetailWindow.Close();
}

// The list again with its cursor placed, the detail undimmed.
void BackToList()
{
    // Undoes the dimming ListRow did before its questions and puts back the help line for the
    // list's mode.
    g_SaveListMenu.Open(true, false, false);
    g_SaveDetailWindow.Activate();
    CampHelpText(kListHelp[std::min<int>(g_SaveList.byMode, 3)]);
}

bool Ask(const char* pszText)
{
    MenuSoundEffect(1);
    return AskYesNoMessage(true, pszText);
}

void RememberSlot(int nRow)
{
    // Page and row are joined into one number counted from 0: row 3 of page 2 is 2 * SAVE_ROWS +
    // 3. It is written out at once, not when the program ends.
    g_Config.nLastAccessFile = g_SaveList.nPage * SAVE_ROWS + nRow;
    SaveRegistry();
}

// Closes the save windows and waits in its own menu, with the cursor first on the second row.
// Title and quit end the camp, and a cancel leads back to the data menu with the focus on it.
int ExitMenu()
{
    CloseSaveWindows();
    CMenu& m = g_CampExitMenu;
    m.SetFontSize(2);
    SWindowLayout l = {0, 0, 2, 18, 2, 1, 0, 0, kExitItems, nullptr};
    m.SetLayout(&l);
    m.Center(true, true);
    m.m_pfnSelect = nullptr;
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&m, 1, 0);
    m.Open(true, false, false);
    const int r = RunMenu(&m, true, 0, 0, 0, true);
    m.Hide();
    if (r == 0 || r == 1) {
        StopBgm(500);
        return r == 0 ? CAMP_RESULT_TITLE : CAMP_RESULT_QUIT;
    }
    CampDataMenu_Open(true);
    CampMenu_Focus(&g_CampDataMenu);
    return CAMP_STAY;
}

// A decided row of the list, by the list's mode.
int ListRow(int nRow)
{
    const int nPage = g_SaveList.nPage;
    const bool bUsed = g_SaveList.rows[nRow].byValid != 0;
    const std::string name = MakeSaveFileName(nPage, nRow);
    // The name is left in a global because a load is not done here: the camp ends with
    // CAMP_RESULT_LOAD and the name outlives it.
    g_strSaveFileName = name;
    // List and detail are dimmed while a question is up. Every break below reaches BackToList,
    // which undoes it; only a confirmed load leaves without it.
    g_SaveDetailWindow.Deactivate();
    g_SaveListMenu.Suspend();
    switch (g_SaveList.byMode) {
    case SAVE_MODE_SAVE:
        // The autosave page refuses a save by the player but can still be loaded from and erased.
        if (nPage == AUTOSAVE_PAGE) {
            MenuSoundEffect(3);
            char sz[128];
            std::snprintf(sz, sizeof(sz), "%cオートセーブ用です。ここにはセーブ出来ません。", 0x06);
            MessageBoxWait(sz, &g_SaveListMenu, -1, -1);
            break;
        }
        if (bUsed && !Ask("上書きしますか？"))
            break;
        // Only a save that reached the disk is announced and remembered.
        if (!SaveFile(name.c_str())) {
            MenuSoundEffect(3);
            break;
        }
        RememberSlot(nRow);
        // The page is read again from the files, and then the detail is set to the row, so both
        // show the new save.
        ScanSavePage(nPage);
        SaveDetail_Select(0, nRow, &g_SaveListMenu);
        MenuSoundEffect(8);
        break;
    case SAVE_MODE_LOAD:
        if (!bUsed) {
            MenuSoundEffect(3);
            break;
        }
        if (!Ask("読み込みますか？"))
            break;
        RememberSlot(nRow);
        // The flag is set, the music stopped and the fade started before the result goes up;
        // OpenCampMenu waits for the fade to end before it returns.
        g_GameState.m_dwFlags |= GAME_FLAG_LOADED;
        StopBgm(500);
        FadeOut(1.4f, 255, 0);
        return CAMP_RESULT_LOAD;
    // Erasing is the default case. An empty row is refused with a sound and no question.
    default:
        if (!bUsed) {
            MenuSoundEffect(3);
            break;
        }
        if (!Ask("削除しますか？"))
            break;
        DeleteSaveFile(name.c_str());
        ScanSavePage(nPage);
        SaveDetail_Select(0, nRow, &g_SaveListMenu);
        RememberSlot(nRow);
        MenuSoundEffect(9);
        break;
    }
    BackToList();
    return CAMP_STAY;
}

}  // namespace

int CampData_Run()
{
    if (IsCampCurrent(&g_CampDataMenu)) {
        const int r = CampWindowInput(&g_CampDataMenu);
        if (r == MENU_CANCEL) {
            g_CampDataMenu.Deactivate();
            // Cancel in the data menu does not close the camp; it hands the pointer back to the
            // bar.
            g_CampMenuBar.Reopen(true);
            return CAMP_STAY;
        }
        if (r == 3)
            return ExitMenu();
        if (r < 0 || r > 3)
            return CAMP_STAY;
        // The mode must be set before the list is opened and used, as ListRow and the help texts
        // go by it.
        g_SaveList.byMode = static_cast<BYTE>(r);
        SaveList_Open(0);
        SaveDetail_Open(SAVE_DETAIL_THIS);
        g_SaveListMenu.m_pfnBackdrop = DrawCaptureBackdrop;
        g_SaveDetailWindow.m_pfnBackdrop = DrawCaptureBackdrop;
        CampHelpText(kListHelp[r]);
        g_CampDataMenu.Suspend();
        return CAMP_STAY;
    }
    if (IsCampCurrent(&g_SaveListMenu)) {
        CSaveListMenu& list = g_SaveListMenu;
        // The list is read directly and not through CampWindowInput, because the sound of a
        // decided row depends on its outcome: ListRow plays one sound for a refusal and others for
        // a question or a finished save.
        const int r = list.Input(g_dwKeyTrigger, g_CampMenu.m_nPointerX, g_CampMenu.m_nPointerY);
        if (r == MENU_CANCEL) {
            CampDataMenu_Open(true);
            CampMenu_Focus(&g_CampDataMenu);
            list.Deactivate();
            g_SaveDetailWindow.Deactivate();
            CloseSaveWindows();
            MenuSoundEffect(2);
            return CAMP_STAY;
        }
        if (r == MENU_TAB)
            MenuSoundEffect(1);
        else if (r == MENU_MOVED || r == MENU_DISABLED)
            list.PlayInputSound(r, false);
        if (r < 0 || r >= SAVE_ROWS)
            return CAMP_STAY;
        return ListRow(r);
    }
    return CampCancelOutside();
}

// ---- the loop ----

void QuitCampMenu() { g_bCampQuit = 1; }

namespace {

int RunPage(int nPage)
{
    switch (nPage) {
    case CAMP_PAGE_STATUS: return CampStatus_Run();
    case CAMP_PAGE_EQUIP: return CampEquip_Run();
    case CAMP_PAGE_GEARCORE: return CampGearcore_Run();
    case CAMP_PAGE_ITEM: return CampItem_Run();
    case CAMP_PAGE_FORMATION: return CampFormation_Run();
    case CAMP_PAGE_OPTION: return CampOption_Run();
    case CAMP_PAGE_DATA: return CampData_Run();
    default: return CampNoPage_Run();
    }
}

void CloseOpenPage()
{
    // The page is closed while its number is still set, then both the camp and the bar are told
    // that none is open.
    CampPage_Close(g_CampMenu.m_nPage, CAMP_PAGE_NONE);
    g_CampMenu.m_nPage = CAMP_PAGE_NONE;
    g_CampMenuBar.m_nOpenPage = CAMP_PAGE_NONE;
}

void OpenNotebookFromCamp()
{
    MenuSoundEffect(1);
    CampMenu_OpenNotebook();
}

}  // namespace

void CampMenu_OpenNotebook()
{
    // Noted first, so that the window that had the focus can be opened again with the pointer on
    // it afterwards.
    CWindow* pCurrent = g_CampMenu.m_pCurrent;
    // The notebook's screen is not confined to the camp's window.
    CWindow* pConfine = g_MouseCursor.m_pConfineWindow;
    // The confinement is lifted only while the notebook runs and must be put back once
    // Schedule_Open returns.
    SetActiveSubmenu(nullptr);
    Schedule_Open(1);
    SetActiveSubmenu(pConfine);
    CampNotebookIcon_Open();
    // The input lock and the cleared keys keep the key that closed the notebook from acting on the
    // camp at once.
    WindowInputLock() = 50;
    g_dwKeyHold = g_dwKeyTrigger = 0;
    if (pCurrent && IsWindowListed(pCurrent))
        pCurrent->Open(true, false, false);
}

namespace {

// Out of range is the status page; a disabled entry is no page.
int ValidEntry(int nEntry)
{
    // The range is tested before the enable bits: -5 becomes 0, and that entry is then checked
    // like any other. -1 passes through as no page.
    if (nEntry < -1 || nEntry >= CAMP_PAGE_COUNT)
        nEntry = 0;
    if (nEntry >= 0 && !g_CampMenuBar.IsEntryEnabled(nEntry))
        nEntry = CAMP_PAGE_NONE;
    return nEntry;
}

}  // namespace

int CampMenuLoop(int nEntry, bool bPointer)
{
    CCampMenu& c = g_CampMenu;
    CCampMenuBar& bar = g_CampMenuBar;
    nEntry = ValidEntry(nEntry);
    CampMenu_SetPage(nEntry, bPointer);
    // CampMenu_SetPage has just filled this in, so it is cleared after the call, not before.
    c.m_nPrevPage = CAMP_PAGE_NONE;
    // With no page to start on, the bar has to be made current, or no window would take the keys.
    if (nEntry == CAMP_PAGE_NONE)
        c.m_pCurrent = &bar;
    // Cleared on entry, so a request left from before does not end this camp in its first frame.
    g_bCampQuit = 0;
    int nResult = CAMP_STAY;
    for (;;) {
        Sleep(0);
        PumpMessages();
        // Nothing runs while the application is inactive or until the next frame is due.
        if (!CheckAppActive() || !g_FrameTimer.StepFrame())
            continue;
        const WORD s = bar.GetState();
        // While the bar fades in or out no input is read, but the drawing below goes on.
        const bool bBarMoving = (s & WINDOW_CLOSING) || ((s & WINDOW_OPENING) && !(s & WINDOW_OPEN));
        if (!bBarMoving) {
            // Clicks count anywhere: each page window tests its own point.
            g_dwKeyHold = ReadMenuInput(nullptr);
            g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
            UpdateInputLock();
            GetLastMousePos(&c.m_nPointerX, &c.m_nPointerY);
            CWindow* pBefore = c.m_pCurrent;
            const bool bBusy = CampMenu_UpdateFocus();
            // A direction key wakes the current window if it is dimmed, but only when the pointer
            // has not just changed the focus.
            if (pBefore == c.m_pCurrent && c.m_pCurrent && (g_dwKeyTrigger & KEY_DIRECTIONS) &&
                (c.m_pCurrent->GetState() & WINDOW_DIMMED))
                c.m_pCurrent->Activate();
            if (!bBusy) {
                if (c.m_pCurrent != &bar)
                    c.m_nPrevPage = CAMP_PAGE_NONE;
                const bool bIcon = IsCampCurrent(&g_CampNotebookIcon) &&
                                   g_CampNotebookIcon.Input(g_dwKeyTrigger, c.m_nPointerX, c.m_nPointerY) ==
                                       CAMP_ITEM_NOTEBOOK_RESULT;
                // The notebook comes before the bar and the page, and a frame that opens it does
                // nothing else.
                if (IsNotebookKeyPressed() || bIcon) {
                    OpenNotebookFromCamp();
                } else if (CampMenuBar_Input() == -1) {
                    nResult = RunPage(c.m_nPage);
                    // A closing result ends the camp from any page. Other results count only on
                    // the data page or with no page open, so a page's own values cannot end the
                    // loop by accident.
                    const bool bEnds = nResult == CAMP_RESULT_CLOSED ||
                                       ((c.m_nPage == CAMP_PAGE_DATA || c.m_nPage == CAMP_PAGE_NONE) &&
                                        nResult != CAMP_STAY);
                    if (bEnds) {
                        CloseOpenPage();
                        return nResult;
                    }
                }
            }
        }
        g_CampPartyPanel.UpdateCards(g_FrameTimer.m_fFrameDelta);
        DrawMenuScreen(&bar);
        if (g_bCampQuit) {
            g_bCampQuit = 0;
            CloseOpenPage();
            // The value returned is that of the last page step, as the request itself carries
            // none.
            return nResult;
        }
    }
}

int OpenCampMenu(int nEntry, bool bPointer, int)
{
    // Refused before anything is captured or opened, so the caller has nothing to undo.
    if (!(g_GameState.m_dwFlags & CAMP_FLAG_ALLOWED))
        return CAMP_RESULT_REFUSED;
    // Taken before the camp's own windows open, so the captured picture shows the field without
    // them.
    CaptureFieldFrame(false);
    SortItems();
    RecalcAllChrStatus();
    // The pointer goes to the bar only when no page's window takes it.
    if (!IsCampBarListed()) {
        // Has to be set before ValidEntry on the next line, which asks the bar which entries are
        // enabled.
        g_CampMenuBar.m_byDisable = g_GameState.m_byCampMenu;
        g_CampMenuBar.Open(bPointer && ValidEntry(nEntry) == CAMP_PAGE_NONE);
    }
    CampPicture_Open();
    g_CampMoney.Open(CAMP_MONEY_X, CAMP_MONEY_Y, MONEY_WINDOW_TIME);
    // The icon needs both a button mode other than 0 and the notebook in the inventory.
    if (g_Config.nButtonMode != 0 && GetItemCount(ITEM_NOTEBOOK, true) != 0)
        CampNotebookIcon_Open();
    const int nResult = CampMenuLoop(nEntry, bPointer);
    g_CampPicture.CloseWithRate(2.0f);
    g_CampMoney.Close();
    g_CampMenuBar.Close();
    g_HelpWindow.Close();
    CampNotebookIcon_Close();
    // Keeps drawing, without reading input, until the bar has faded away and any fade begun by a
    // load or another exit is done.
    while (IsCampBarListed() || IsFadingOut()) {
        Sleep(0);
        PumpMessages();
        if (g_FrameTimer.StepFrame())
            DrawMenuScreen(&g_CampMenuBar);
    }
    // Comes after the wait, because hiding the windows earlier would cut off the fades just shown.
    HideCampWindows();
    return nResult;
}

// ---- the hooks the lower libraries call the camp through ----

void InstallCampMenuHooks()
{
    SSceneCommandHooks& scene = g_SceneCommandHooks;
    scene.pfnOpenCampMenu = [](int a, int b, int c) { OpenCampMenu(a, b != 0, c); };
    scene.pfnQuitCampMenu = QuitCampMenu;
    scene.pfnOpenCampItemList = OpenCampItemList;

    SCampItemListHooks list;
    list.pfnGetWindow = [] { return static_cast<CWindow*>(&g_CampItemList); };
    list.pfnGetChoice = GetCampItemChoice;
    list.pfnGetValue = GetCampItemValue;
    SetCampItemListHooks(list);

    // The present set is fetched, changed and stored again, so hooks installed by others survive.
    // The item screen's hooks below are handled in the same way.
    SScriptMenuHooks menus = GetScriptMenuHooks();
    menus.pfnOpenHudButtons = OpenHudButtons;
    menus.pfnCloseHudButtons = CloseHudButtons;
    // Bits are only added, so a disabled page is not enabled again through this hook: 0x01 and
    // then 0x04 leave 0x05. The bar copies the value when it opens.
    menus.pfnSetCampMenuDisable = [](DWORD dwBits) { g_GameState.m_byCampMenu |= static_cast<BYTE>(dwBits); };
    SetScriptMenuHooks(menus);

    SItemScreenHooks screens = GetItemScreenHooks();
    screens.pfnCaptureMenuBackdrop = [] { CaptureFieldFrame(false); };
    screens.pfnHideCampWindows = HideCampWindows;
    screens.pfnScheduleOpen = Schedule_Open;
    screens.pfnOpenRecipeList = OpenRecipeList;
    // Item use (mode 1) may close a book with cancel; a script's use may not.
    screens.pfnReadBook = [](int nItem, int nMode, float x, float y, int nColumns, int nRows) {
        ReadBook(static_cast<DWORD>(nItem), nMode == 1, x, y, nColumns, nRows);
    };
    SetItemScreenHooks(screens);

    InstallRemoteAbilityHooks();
    g_BtMenuHooks.pfnGetCraftLearnLevel = GetCraftLearnLevel;
    g_BtMenuHooks.pfnHideCampWindows = HideCampWindows;
    g_BtMenuHooks.pfnHideCampTimedWindow = HideCampTimedWindow;

    g_FieldFrameHooks.pfnGetFieldIconWindow = GetFieldIconWindow;
    g_FieldFrameHooks.pfnDrawHudButtons = DrawHudButtons;
}
