// The camp's pages: which windows each opens and closes as the bar
// switches, and the per-frame handlers of the status, equipment, items and
// options pages.
#include "menu/camp_pages.h"

#include <algorithm>

#include "core/input.h"
#include "menu/camp_item_list.h"
#include "menu/camp_menu.h"
#include "menu/formation.h"
#include "menu/option_window.h"
#include "menu/party_panel.h"
#include "menu/save_list.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/menu_globals.h"
#include "ui/window_manager.h"

namespace {

CStatusWindow& Status() { return g_CampMenu.m_StatusWindow; }

// The equipment page uses this to tell a choice made with the key, which moves the focus on to the
// next window, from one that only refreshes what is shown.
bool ConfirmKey() { return IsConfirmKeyPressed(g_dwKeyTrigger); }

// The camp's member: kept when the panel lists it, else the first listed.
int PanelChr()
{
    // Keeps the member across page switches: with members 0, 3, 5 listed and 3 remembered, 3 is
    // returned; with 4 remembered, the first row's member is returned instead. It reads the
    // panel's list, so callers open the panel first.
    CPartyPanel& p = g_CampPartyPanel;
    for (int i = 0; i < p.m_nMemberCount; ++i)
        if (p.m_byMembers[i] == g_CampMenu.m_nChr)
            return g_CampMenu.m_nChr;
    return p.GetChr(0);
}

// The member's windows show a new member.
void ShowMember(int nChr)
{
    // The camp's member and the status window's member are set together so that the two stay in
    // step. The open windows are marked for redraw rather than opened again. The candidate list is
    // not refilled here; the equipment page does that itself.
    g_CampMenu.m_nChr = nChr;
    CampPortrait_Load(nChr);
    Status().m_nChr = nChr;
    Status().m_wState |= WINDOW_DIRTY;
    g_EquipSlots.m_wState |= WINDOW_DIRTY;
    CraftsWindow_Fill(nChr);
}

// Serves both the status and the equipment page, the flag choosing the layout. The member is
// settled once, before the windows open, so that they show the same character.
void OpenMemberWindows(bool bEquipPage)
{
    const int c = PanelChr();
    g_CampMenu.m_nChr = c;
    CampPortrait_Open();
    Status().Open(bEquipPage ? STATUS_MODE_EQUIP : STATUS_MODE_STATUS, c, -1);
    CraftsWindow_Open(bEquipPage);
    CraftsWindow_Fill(c);
    EquipSlots_Open(bEquipPage, false);
}

void CloseMemberWindows()
{
    g_CampPortrait.Close();
    Status().Close();
    g_EquipSlots.Close();
    g_CraftsWindow.Close();
}

// The cursor counts from the first visible row, so the slot is top plus cursor. A negative cursor
// counts as row 0: top 1 with cursor -1 gives slot 1. The result is held within 0 to 4.
int SlotUnderCursor() { return std::clamp(g_EquipSlots.m_nTop + std::max(0, g_EquipSlots.m_nCursor), 0, 4); }

}  // namespace

// The party panel is not closed here; the opening of the next page either opens it in the mode it
// needs or closes it.
void CampPage_Close(int nPage, int nNext)
{
    switch (nPage) {
    case CAMP_PAGE_STATUS:
        // The equipment page uses the same member windows, so a switch from page 0 to page 1
        // leaves them up, while one from page 0 to page 3 closes them.
        if (nNext != CAMP_PAGE_EQUIP)
            CloseMemberWindows();
        break;
    case CAMP_PAGE_EQUIP:
        g_EquipCandidates.Close();
        // The status window may stay open for the next page, so the preview is cleared whichever
        // page follows.
        Status().SetPreview(-1, -1);
        if (nNext != CAMP_PAGE_STATUS)
            CloseMemberWindows();
        break;
    case CAMP_PAGE_GEARCORE:
        CampGearcore_Close();
        break;
    case CAMP_PAGE_ITEM:
        g_CampItemList.Close();
        g_KiralWindow.Close();
        break;
    case CAMP_PAGE_FORMATION:
        Formation_Close();
        break;
    case CAMP_PAGE_OPTION:
        g_OptionWindow.CloseWithRate(2.0f);
        break;
    case CAMP_PAGE_DATA:
        g_SaveListMenu.Close();
        g_CampDataMenu.Close();
        g_SaveDetailWindow.Close();
        break;
    default:
        break;
    }
}

// Windows are opened first and the focus is given last, because giving it also dims the other page
// windows.
void CampPage_Open(int nPage, bool bPointer)
{
    CPartyPanel& panel = g_CampPartyPanel;
    switch (nPage) {
    case CAMP_PAGE_STATUS:
    case CAMP_PAGE_EQUIP:
        panel.Open(PANEL_CHOOSE_ANY, bPointer);
        OpenMemberWindows(nPage == CAMP_PAGE_EQUIP);
        CampMenu_Focus(&panel);
        break;
    case CAMP_PAGE_GEARCORE:
        panel.Open(PANEL_CHOOSE_ANY, bPointer);
        g_CampMenu.m_nChr = PanelChr();
        CampGearcore_Open(g_CampMenu.m_nChr);
        CampMenu_Focus(&panel);
        break;
    case CAMP_PAGE_ITEM:
        // Sorting comes before the fill so that the rows are built from the sorted items.
        SortItems();
        g_KiralWindow.Open(512, 48, 0);
        panel.Open(PANEL_DISPLAY, false);
        CampItemList_Fill();
        CampItemList_Show(bPointer);
        CampMenu_Focus(&g_CampItemList);
        break;
    case CAMP_PAGE_FORMATION:
        panel.Open(PANEL_DISPLAY, false);
        FormationMenu(bPointer);
        CampMenu_Focus(&g_FormationMenu);
        break;
    case CAMP_PAGE_OPTION:
        panel.Close();
        OptionWindow_Open(bPointer);
        CampMenu_Focus(&g_OptionWindow);
        break;
    case CAMP_PAGE_DATA:
        panel.Close();
        CampDataMenu_Open(bPointer);
        CampDataHelp(0, g_CampDataMenu.m_nCursor, &g_CampDataMenu);
        CampMenu_Focus(&g_CampDataMenu);
        break;
    default:
        panel.Close();
        g_KiralWindow.Close();
        // With no page open the bar becomes the current window directly, without the activating
        // and dimming that CampMenu_Focus does.
        g_CampMenu.m_pCurrent = &g_CampMenuBar;
        break;
    }
}

void CampPage_Reopen(int nPage)
{
    // Stays null for a page number with no window of its own, and the focus is then left as it
    // was.
    CWindow* pMain = nullptr;
    switch (nPage) {
    case CAMP_PAGE_ITEM:
        // Shown without sorting or filling again, so the rows already in the list are kept.
        CampItemList_Show(true);
        pMain = &g_CampItemList;
        break;
    case CAMP_PAGE_FORMATION:
        g_FormationMenu.Open(true, false, false);
        pMain = &g_FormationMenu;
        break;
    case CAMP_PAGE_OPTION:
        OptionWindow_Open(true);
        pMain = &g_OptionWindow;
        break;
    case CAMP_PAGE_DATA:
        CampDataMenu_Open(true);
        pMain = &g_CampDataMenu;
        break;
    case CAMP_PAGE_STATUS:
    case CAMP_PAGE_EQUIP:
    case CAMP_PAGE_GEARCORE:
        g_CampPartyPanel.Reopen(true);
        pMain = &g_CampPartyPanel;
        break;
    default:
        break;
    }
    if (pMain)
        CampMenu_Focus(pMain);
}

// ---- handlers ----

int CampStatus_Run()
{
    if (!IsCampCurrent(&g_CampPartyPanel))
        return CampCancelOutside();
    int c = 255;
    // The member windows are refreshed only in a pass where the panel reports a member, not on
    // every frame.
    if (CampChooseMember(g_dwKeyTrigger, &g_CampMenu, &c))
        ShowMember(c);
    return CAMP_STAY;
}

// The current window is the page's only step marker: panel, then slots, then candidates. The
// confirm key moves one step forward and a cancel one step back; with the focus on none of the
// three, a cancel may close the camp.
int CampEquip_Run()
{
    CCampMenu& camp = g_CampMenu;
    if (IsCampCurrent(&g_CampPartyPanel)) {
        int c = 255;
        if (!CampChooseMember(g_dwKeyTrigger, &camp, &c))
            return CAMP_STAY;
        ShowMember(c);
        // Done for a choice without the confirm key too, so the candidates already belong to the
        // new member before the slots take the focus.
        EquipCandidates_Fill(c, EquipSlotKind(SlotUnderCursor()));
        if (ConfirmKey()) {
            g_EquipSlots.Open(true, false, false);
            CampMenu_Focus(&g_EquipSlots);
        }
        return CAMP_STAY;
    }
    if (IsCampCurrent(&g_EquipSlots)) {
        const int r = CampWindowInput(&g_EquipSlots);
        if (r == MENU_CANCEL) {
            // The slots window is deactivated but stays open, since the page still shows it beside
            // the panel.
            Status().SetPreview(-1, -1);
            g_EquipCandidates.Close();
            g_EquipSlots.Deactivate();
            g_CampPartyPanel.Reopen(true);
            CampMenu_Focus(&g_CampPartyPanel);
            return CAMP_STAY;
        }
        // Cancel has been handled above; other results outside the slot rows, such as moves, end
        // the pass before the number is used as a slot.
        if (r < 0 || r >= EQUIP_SLOT_COUNT)
            return CAMP_STAY;
        EquipCandidates_Fill(camp.m_nChr, EquipSlotKind(r));
        // Without the confirm key the list opens but the focus stays on the slots, so the cursor
        // can go on to another slot.
        EquipCandidates_Open(ConfirmKey());
        if (ConfirmKey())
            CampMenu_Focus(&g_EquipCandidates);
        return CAMP_STAY;
    }
    if (IsCampCurrent(&g_EquipCandidates)) {
        CEquipCandidates& list = g_EquipCandidates;
        const int r = CampWindowInput(&list);
        if (r == MENU_CANCEL) {
            Status().SetPreview(-1, -1);
            list.Close();
            g_EquipSlots.Open(true, false, false);
            CampMenu_Focus(&g_EquipSlots);
            return CAMP_STAY;
        }
        if (r < 0 || r >= list.m_nItemCount)
            return CAMP_STAY;
        // Here the result is a row of the candidate list, so the slot has to come from the cursor
        // of the slots window.
        const int nSlot = SlotUnderCursor();
        // Row 0 passes item 0 in place of the id stored there; row 3 passes the id at index 3.
        ChangeEquip(camp.m_nChr, r == 0 ? 0 : list.m_nItemIds[r], nSlot);
        SortItems();
        // The status values are worked out again before the windows are marked for redraw, so they
        // draw the figures after the change.
        RecalcAllChrStatus();
        g_CampPartyPanel.m_wState |= WINDOW_DIRTY;
        // The exchange can alter which items are on offer, so the list is built again for the same
        // slot, and the focus stays on it.
        EquipCandidates_Fill(camp.m_nChr, EquipSlotKind(nSlot));
        Status().SetPreview(-1, -1);
        Status().m_wState |= WINDOW_DIRTY;
        g_EquipSlots.m_wState |= WINDOW_DIRTY;
        EquipCandidates_Open(ConfirmKey());
        return CAMP_STAY;
    }
    return CampCancelOutside();
}

int CampItem_Run()
{
    if (!IsCampCurrent(&g_CampItemList))
        return CampCancelOutside();
    CItemList& list = g_CampItemList;
    const int r = CampWindowInput(&list);
    if (r == MENU_CANCEL) {
        list.Deactivate();
        // Cancel hands control back to the bar and leaves the list open; the camp itself is not
        // closed from here.
        g_CampMenuBar.Reopen(true);
        return CAMP_STAY;
    }
    // An empty list has a count of 0, so this turns away every row and no id is read.
    if (r < 0 || r >= list.m_nItemCount)
        return CAMP_STAY;
    CampItemTarget(320, 240, list.m_nIds[r]);
    // Using an item can change the list and the totals, so the rows are rebuilt and the list shown
    // and focused again. The row number from before is not used past this point.
    CampItemList_Fill();
    g_KiralWindow.m_wState |= WINDOW_DIRTY;
    CampItemList_Show(true);
    CampMenu_Focus(&list);
    return CAMP_STAY;
}

int CampOption_Run()
{
    if (!IsCampCurrent(&g_OptionWindow))
        return CampCancelOutside();
    const int r = CampWindowInput(&g_OptionWindow);
    if (r == MENU_CANCEL) {
        g_OptionWindow.Deactivate();
        g_CampMenuBar.Reopen(true);
        return CAMP_STAY;
    }
    // Results outside the option rows change nothing, and the page stays open after a change.
    if (r >= 0 && r < OPTION_ROW_COUNT)
        OptionWindow_Change(r, false);
    return CAMP_STAY;
}
