/*
 * Shows the inventory as a tabbed list and carries out what is chosen for an item. FillItemRows
 * copies the inventory slots of one tab into the window's own arrays, and CampItemList_Show lays
 * the window out and opens it. A script opens the list with OpenCampItemList and then polls
 * GetCampItemChoice, while CampItemTarget runs the use and discard dialogue to its end before it
 * returns. The crystal window at the end draws the held amounts, with rates or costs beside them
 * in modes other than 0.
 */
#include "menu/camp_item_list.h"

#include <algorithm>
#include <cstdio>

#include "core/frame_timer.h"
#include "menu/camp_menu.h"
#include "menu/factory.h"
#include "menu/gearcore.h"
#include "menu/party_panel.h"
#include "menu/shop.h"
#include "render/font.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/item_use.h"
#include "ui/help_window.h"
#include "ui/menu_globals.h"
#include "ui/table_lookup.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

CItemList g_CampItemList;
CMenu g_ItemActionMenu;
CKiralWindow g_KiralWindow;

namespace {

constexpr int kListX = 192;
constexpr int kListY = 48;
constexpr float kFadeRate = 0.8f;
const char* const kActions[2] = {"　使　う　", "　捨てる　"};

// The flags are byte 2 of the item's record. An item without a record gives 0, so it can be
// neither used nor discarded.
BYTE ItemFlags(int nItem)
{
    const BYTE* p = FindItemData(nItem);
    return p ? p[2] : 0;
}

bool CampUsable(int nItem) { return (ItemFlags(nItem) & (ITEM_FLAG_CAMP_USE | ITEM_FLAG_DISCARD)) != 0; }

// A tab change refills the rows of the new tab.
int CampItemTab(int, int, CWindow*)
{
    CampItemList_Fill();
    return 0;
}

}  // namespace

void SlideFromRight(CWindow* p, float fOpenX)
{
    // A fully open window sits exactly at fOpenX, and a closing one slides even if its open bit is
    // still set. With fOpenX 192 and a fade level of 51 the share is 0.2, so x is 640 - 448 * 0.2
    // = 550.4.
    const bool bMoving = (p->m_wState & WINDOW_CLOSING) || !(p->m_wState & WINDOW_OPEN);
    const float a = bMoving ? p->m_fFadeLevel / 255.0f : 1.0f;
    p->m_fX = 640.0f + (fOpenX - 640.0f) * a;
}

void CItemList::Update()
{
    CListWindow::Update();
    SlideFromRight(this, m_fOpenX);
}

int FillItemRows(CItemList* p, int nTab, bool (*pfnEnable)(int nItem))
{
    const ITableLookup& tables = GetTableLookup();
    int n = 0;
    for (const SItemSlot& s : g_GameState.m_Items) {
        if (s.m_wId == 0 || s.m_wCount == 0)
            continue;
        const int nKind = tables.GetItemKind(s.m_wId);
        if (nKind < 0 || !IsItemInCategory(nTab, nKind))
            continue;
        if (n >= WINDOW_MAX_ITEMS)
            break;
        p->m_nIds[n] = s.m_wId;
        p->m_byItemIcons[n] = static_cast<BYTE>(GetItemIcon(s.m_wId));
        // The count is capped before it is narrowed: 40000 becomes 32767 instead of turning
        // negative in a SHORT.
        p->m_nItemValues[n] = static_cast<SHORT>(std::min<int>(s.m_wCount, 0x7FFF));
        const char* pszName = tables.GetItemName(s.m_wId);
        p->m_pItemPtr[n] = pszName ? pszName : "";
        p->m_dwEnables[n] = !pfnEnable || pfnEnable(s.m_wId) ? 1 : 0;
        ++n;
    }
    p->m_nItemCount = n;
    // The window reads its rows through these pointers into its own arrays, so a refill needs no
    // new layout.
    p->m_ppItems = p->m_pItemPtr;
    p->m_pdwEnables = p->m_dwEnables;
    p->m_pnItemData = p->m_nIds;
    p->ClampScroll();
    // A list that had no cursor gets one on its first row, while an empty list keeps -1.
    if (p->m_nCursor < 0 && n > 0)
        p->m_nCursor = 0;
    p->m_wState |= WINDOW_DIRTY;
    return n;
}

void CampItemList_Fill()
{
    CItemList& w = g_CampItemList;
    FillItemRows(&w, std::clamp(w.m_nTab, 0, LIST_TAB_COUNT - 1), CampUsable);
}

void CampItemList_Show(bool bPlaceCursor)
{
    CItemList& w = g_CampItemList;
    // A list that is open or opening skips the layout and so keeps its place. One that is closing
    // is laid out again like a new one.
    const bool bListed = IsWindowListed(&w) && (w.m_wState & (WINDOW_OPENING | WINDOW_OPEN)) &&
                         !(w.m_wState & WINDOW_CLOSING);
    if (!bListed) {
        // The tab is read before the layout calls and put back, clamped, after them, so the list
        // opens again on the tab the player left.
        const int nTab = w.m_nTab;
        w.SetFontSize(2);
        SWindowLayout l = {kListX, kListY, 14, 29, w.m_nItemCount, std::max(0, w.m_nCursor), w.m_nTop, 0,
                           w.m_pItemPtr, w.m_dwEnables};
        w.SetLayout(&l);
        w.SetFrameStyle(LIST_KIND_ITEM_TABS);
        w.m_nHeight = w.m_nHeader + w.m_nRowHeight * w.m_nRows;
        w.m_nOuterHeight = w.m_nHeight + 32;
        w.m_nTabCount = LIST_TAB_COUNT;
        w.m_nTab = std::clamp(nTab, 0, LIST_TAB_COUNT - 1);
        w.m_pnItemData = w.m_nIds;
        w.m_pfnSelect = ItemHelpCallback;
        w.m_pfnTab = CampItemTab;
        w.m_pfnBackdrop = DrawCaptureBackdrop;
        w.m_fOpenX = kListX;
        w.ClampScroll();
        AddWindow(&w, 1, 1);
    }
    w.Open(bPlaceCursor, false, false);
    w.m_fFadeRate = kFadeRate;
    w.m_wState |= WINDOW_DIRTY;
}

void OpenCampItemList()
{
    CampItemList_Fill();
    CampItemList_Show(false);
    // The old decision is wiped, or the next poll would return the choice made in an earlier list.
    g_CampItemList.m_nDecided = -1;
}

// A decided row, or a cancel (no item); -1 while nothing is chosen. A list
// that is no longer shown counts as cancelled, so a waiting script goes on.
int GetCampItemChoice()
{
    const CItemList& w = g_CampItemList;
    if (!IsWindowListed(&w) || !(w.m_wState & (WINDOW_OPENING | WINDOW_OPEN)))
        return MENU_CANCEL;
    if (w.m_nDecided >= 0 || w.m_nDecided == MENU_CANCEL)
        return w.m_nDecided;
    return -1;
}

// Turns a choice into an item id. A cancel or any index outside the rows gives 0, no item.
int GetCampItemValue(int nIndex)
{
    const CItemList& w = g_CampItemList;
    return nIndex >= 0 && nIndex < w.m_nItemCount ? w.m_nIds[nIndex] : 0;
}

// ---- use and discard ----

void GetItemActions(int nItem, bool* pbUse, bool* pbDiscard)
{
    const BYTE b = ItemFlags(nItem);
    *pbUse = (b & ITEM_FLAG_CAMP_USE) != 0;
    *pbDiscard = (b & ITEM_FLAG_DISCARD) != 0;
}

namespace {

// Kept outside the function because the menu holds a pointer to it and stays up after
// RunActionMenu has returned.
DWORD s_dwActionEnables[2];

// 0 use, 1 discard, -2 cancel.
int RunActionMenu(int x, int y, int nItem)
{
    bool bUse = false, bDiscard = false;
    GetItemActions(nItem, &bUse, &bDiscard);
    s_dwActionEnables[0] = bUse ? 1 : 0;
    s_dwActionEnables[1] = bDiscard ? 1 : 0;
    CMenu& m = g_ItemActionMenu;
    m.SetFontSize(2);
    // The cursor starts on use, or on discard when the item cannot be used.
    SWindowLayout l = {x, y, 2, 10, 2, bUse ? 0 : 1, 0, 0, kActions, s_dwActionEnables};
    m.SetLayout(&l);
    m.m_pfnSelect = nullptr;
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&m, 1, 0);
    m.Open(true, false, false);
    return RunMenu(&m, true, 0, 0, 0, true);
}

}  // namespace

// Loops so that a refused discard or a cancelled target returns to the action menu. Key items skip
// that menu and go straight to their use.
void CampItemTarget(int x, int y, int nItem)
{
    const bool bAtOnce = GetItemKind(nItem) == ITEM_KIND_KEY;
    for (;;) {
        if (!bAtOnce) {
            const int r = RunActionMenu(x, y, nItem);
            if (r == 1) {
                if (!AskYesNoMessage(true, "このアイテムを捨てますか？"))
                    continue;
                RemoveItem(nItem, 1);
                CampItemList_Fill();
                break;
            }
            if (r != 0)
                break;
        }
        int nTarget = 0;
        // An item flagged as needing no target is used with target 0 and the party chooser is not
        // shown.
        if (!(ItemFlags(nItem) & ITEM_FLAG_NO_TARGET)) {
            nTarget = RunPartyChooser("アイテムを使う相手を選んでください。", PANEL_CHOOSE_PARTY);
            if (nTarget < 0) {
                // Without an action menu to return to, a cancel has to end here, or the chooser
                // would come straight back.
                if (bAtOnce)
                    break;
                continue;
            }
        }
        // The menu is closed before the item takes effect; the Close after the loop serves the
        // other ways out.
        g_ItemActionMenu.Close();
        UseItem(nItem, nTarget);
        g_CampPartyPanel.m_wState |= WINDOW_DIRTY;
        g_CampMenu.m_StatusWindow.m_wState |= WINDOW_DIRTY;
        break;
    }
    g_ItemActionMenu.Close();
}

// ---- the crystal window ----

namespace {
int KiralRate(int nKind) { return g_ShopData.byParam[nKind]; }
}  // namespace

void CKiralWindow::Open(int x, int y, int nMode)
{
    // The mode is stored before the early return, so a window that is already up redraws in the
    // new mode.
    m_nMode = nMode;
    if (IsWindowListed(this) && (m_wState & (WINDOW_OPENING | WINDOW_OPEN)) && !(m_wState & WINDOW_CLOSING)) {
        m_wState |= WINDOW_DIRTY;
        return;
    }
    SetFontSize(1);
    // The wider form leaves room for the bracketed rate or cost drawn from x 64.
    SetGeometry(x, y, nMode == 0 ? 11 : 17, 9);
    m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, false);
    m_wState |= WINDOW_DIRTY;
}

void CKiralWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    if (m_nMode == 0) {
        // The diamonds and the caption are two texts at the same point; the spaces in each leave
        // room for the other.
        PutText(0, 0, "◆            ◆", 10, FONT_WEIGHT_NORMAL);
        PutText(0, 0, "  Kiral", 10, FONT_WEIGHT_NORMAL);
    } else {
        PutText(0, 0, "◆                     ◆", 10, FONT_WEIGHT_NORMAL);
        PutText(0, 0, m_nMode == 5 ? " Kiral - Rate" : " Kiral - Cost", 10, FONT_WEIGHT_NORMAL);
    }
    SKiralCostCell costs[KIRAL_COUNT];
    GetKiralCostCells(m_nMode, m_nChr, m_nSelection, costs);
    for (int k = 0; k < KIRAL_COUNT; ++k) {
        DrawIconWork(POINT{4, 16 + 16 * k}, GetKindElementIcon(k));
        char sz[16];
        // Capped at 9999 so that the number fits its four columns.
        std::snprintf(sz, sizeof(sz), "%4u", static_cast<unsigned>(std::min<DWORD>(g_GameState.m_dwKiral[k], 9999)));
        PutText(24, 18 + 16 * k, sz, 0, FONT_WEIGHT_NORMAL);
        if (m_nMode == 0)
            continue;
        PutText(64, 18 + 16 * k, "(    )", 0, FONT_WEIGHT_NORMAL);
        if (m_nMode == 5) {
            // Six characters, as wide as the brackets drawn before, with blanks over them so that
            // only the digits are added.
            std::snprintf(sz, sizeof(sz), " %4d ", KiralRate(k));
            PutText(64, 18 + 16 * k, sz, 5, FONT_WEIGHT_NORMAL);
        } else if (costs[k].szText[0] != '\0') {
            PutText(64, 18 + 16 * k, costs[k].szText, costs[k].nColor, FONT_WEIGHT_NORMAL);
        }
    }
}
