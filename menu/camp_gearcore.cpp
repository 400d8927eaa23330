// The camp's device page: the party panel picks a character, the device
// screen shows its slots and arts; a slot opens the quartz list with the
// status window's preview, an art is used on a member.
#include <algorithm>
#include <cstring>

#include "core/input.h"
#include "menu/camp_menu.h"
#include "menu/camp_pages.h"
#include "menu/gearcore.h"
#include "menu/party_panel.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/item_use.h"
#include "script/party.h"
#include "ui/help_window.h"
#include "ui/window_manager.h"

namespace {

// Indexed by a slot's byRestrict, and the icon is kRestrictionIcon plus the same index, so texts
// and icons must keep one order. The eight icons run from 32 to 39, and 40 is the unopened slot's.
const char* const kRestrictions[8] = {"全属性装着可", "地属性装着可", "水属性装着可", "火属性装着可",
                                      "風属性装着可", "時属性装着可", "空属性装着可", "幻属性装着可"};
constexpr int kUnopenedIcon = 40;
constexpr int kRestrictionIcon = 32;

bool ValidChr(int c) { return c >= 0 && c < CHR_COUNT; }

// Effects an art may have to be of use outside battle: HP, EP, CP and
// revival.
bool HealsOutsideBattle(const BYTE* pArt)
{
    for (int e : {pArt[6], pArt[7]})
        if (e == USE_EFFECT_HP || e == USE_EFFECT_EP || e == USE_EFFECT_REVIVE || e == USE_EFFECT_REVIVE_HP ||
            e == USE_EFFECT_CP)
            return true;
    return false;
}

// Target kinds of the arts that act on the whole party.
bool IsWholePartyArt(int nKind)
{
    return nKind == 2 || nKind == 5 || nKind == 11 || nKind == 13 || nKind == 14 || nKind == 15;
}

// The word at offset 16 of the art's record is passed through ApplyQuartzCut for the character. An
// art without a record costs 0, so a cost check alone does not prove that the art exists.
int ArtCost(int nChr, int nArt)
{
    const BYTE* p = GetMagicData(nArt);
    return p ? ApplyQuartzCut(nChr, ReadWord(p + 16)) : 0;
}

CStatusWindow& Status() { return g_CampMenu.m_StatusWindow; }

// The quartz under the list's cursor, -1 when the cursor is on no row.
int PreviewQuartz()
{
    // m_nCursor counts from the first visible row, so the list index is m_nTop plus it: top 10 and
    // cursor 3 give row 13. A result of 0 is the empty row and still counts as a preview, unlike
    // -1.
    const CQuartzListMenu& w = g_QuartzListMenu;
    const int n = w.m_nCursor < 0 ? -1 : w.m_nTop + w.m_nCursor;
    return n >= 0 && n < w.m_nItemCount ? w.QuartzAt(n) : -1;
}

// Moving over a quartz previews it: the status colours and the arts.
int QuartzListHelp(int nTab, int nIndex, CWindow* pWindow)
{
    const CQuartzListMenu& w = g_QuartzListMenu;
    const int nQuartz = nIndex >= 0 && nIndex < w.m_nItemCount ? w.QuartzAt(nIndex) : -1;
    Status().SetPreview(w.m_nSlot, nQuartz);
    // FillArts gets only a flag and finds the quartz again through PreviewQuartz, so the list's
    // cursor must already stand on nIndex.
    CampGearcore_FillArts(w.m_nChr, nQuartz >= 0);
    if (nIndex == 0)
        CampHelpText("");
    else
        ItemHelpCallback(nTab, nIndex, pWindow);
    return 0;
}

void CloseQuartzList()
{
    CQuartzListMenu& w = g_QuartzListMenu;
    // The place is noted before the window closes, and a cursor of -1 is stored as 0, so the
    // remembered row is never negative.
    w.m_nRememberedCursor = std::max(0, w.m_nCursor);
    w.m_nRememberedTop = w.m_nTop;
    w.Close();
    Status().SetPreview(-1, -1);
    Status().Close();
}

void FocusDevice()
{
    // The qualified name picks the base window's Open; the menu's own Open takes a character.
    g_GearcoreMenu.CWindow::Open(true, false, false);
    CampMenu_Focus(&g_GearcoreMenu);
}

// Row n of the device menu's arts from an arts entry.
void SetArtRow(CGearcoreMenu& m, int nRow, int nChr, const SArtEntry& a, DWORD dwEnable)
{
    const BYTE* p = GetMagicData(a.m_wId);
    const char* pszName = GetMagicName(a.m_wId);
    m.m_pszRows[nRow] = pszName ? pszName : "";
    m.SetSltIcon(nRow, p ? GetElementIcon(p[4]) : 0);
    m.SetMP(nRow, ArtCost(nChr, a.m_wId));
    m.SetStlLv(nRow, a.m_bySpare);
    // Art rows keep the art's id here and slot rows the quartz's id. Help and input read it back,
    // and only the row number tells which of the two it is.
    m.m_nValues[nRow] = a.m_wId;
    m.m_dwEnables[nRow] = dwEnable;
}

}  // namespace

// nEntry is a place in the character's arts table, not an art id. The test reads the live game
// state and accepts a cost equal to the EP left: 20 EP pay for an art of 20.
bool CanUseArtInCamp(int nChr, int nEntry)
{
    if (!ValidChr(nChr) || nEntry < 0 || nEntry >= ART_SLOT_COUNT)
        return false;
    const SArtEntry& a = g_GameState.m_Arts[nChr][nEntry];
    const BYTE* p = a.m_wId != 0 ? GetMagicData(a.m_wId) : nullptr;
    if (!p)
        return false;
    const SChrStatus& s = g_GameState.m_ChrStatus[nChr];
    return !IsChrDown(s) && HealsOutsideBattle(p) && ArtCost(nChr, a.m_wId) <= s.m_wEP && IsInParty(nChr) &&
           a.m_byUsable != 0;
}

// ---- the fills ----

void CampGearcore_FillSlots(int nChr)
{
    CGearcoreMenu& m = g_GearcoreMenu;
    if (!ValidChr(nChr)) {
        m.SetRowCount(0);
        return;
    }
    SGearcoreTree tree;
    ReadGearcoreTree(nChr, &tree);
    // The count is only raised here, so rows of arts already shown stay until FillArts sets the
    // final number at the end.
    m.SetRowCount(std::max(m.m_nItemCount, GEARCORE_SLOTS));
    for (int s = 0; s < GEARCORE_SLOTS; ++s) {
        const SQuartzSlot& q = g_GameState.m_Quartz[nChr][s];
        m.SetLineNo(s, GetSlotLineNo(tree, s));
        m.SetStlLv(s, 0);
        m.SetMP(s, 0);
        // Stays 0 for an empty or unopened slot, which is how the help knows there is no item to
        // describe.
        m.m_nValues[s] = q.m_wQuartz;
        if (q.m_wQuartz != 0) {
            const char* pszName = GetItemName(q.m_wQuartz);
            m.m_pszRows[s] = pszName ? pszName : "";
            m.SetSltIcon(s, GetQuartzRowIcon(q.m_wQuartz));
            m.SetStlLv(s, GetQuartzMark(q.m_wQuartz));
            m.SetMenuItemEnable(s, 1);
        } else if (q.m_wLevel != 0) {
            // Values above 7 fall back to entry 0. A slot with byRestrict 3 gets the fourth text
            // and icon 35.
            const int r = tree.byRestrict[s] <= 7 ? tree.byRestrict[s] : 0;
            m.m_pszRows[s] = kRestrictions[r];
            m.SetSltIcon(s, kRestrictionIcon + r);
            m.SetMenuItemEnable(s, 1);
        } else {
            m.m_pszRows[s] = "未開封";
            m.SetSltIcon(s, kUnopenedIcon);
            // Only an unopened slot is disabled. An opened one without quartz stays enabled, so
            // that a quartz can be put in.
            m.SetMenuItemEnable(s, 0);
        }
    }
    CampGearcore_FillArts(nChr, false);
}

// Fills the arts rows from the live arts table. For a preview it really puts the quartz in the
// slot, reads the arts that result, and restores the character's data before it returns.
void CampGearcore_FillArts(int nChr, bool bPreview)
{
    CGearcoreMenu& m = g_GearcoreMenu;
    if (!ValidChr(nChr))
        return;
    const CQuartzListMenu& list = g_QuartzListMenu;
    const int nQuartz = bPreview ? PreviewQuartz() : -1;
    const int nSlot = list.m_nSlot;
    // The flag is narrowed here: a preview needs a quartz row under the cursor, a list opened for
    // this same character and a valid slot. Otherwise the plain arts are shown.
    bPreview = nQuartz >= 0 && list.m_nChr == nChr && nSlot >= 0 && nSlot < GEARCORE_SLOTS;
    SArtEntry before[ART_SLOT_COUNT];
    SQuartzSlot slots[QUARTZ_SLOT_COUNT];
    // Both tables are copied before the trial. They serve to put the state back, and the old arts
    // also show which arts the quartz would add.
    std::memcpy(before, g_GameState.m_Arts[nChr], sizeof(before));
    std::memcpy(slots, g_GameState.m_Quartz[nChr], sizeof(slots));
    if (bPreview) {
        // The quartz tried in its slot: its arts and costs, then all back.
        if (nQuartz == 0) {
            // Quartz 0 is the empty row: the slot is cleared by hand and the arts are rebuilt to
            // show what taking the quartz out would leave.
            g_GameState.m_Quartz[nChr][nSlot].m_wQuartz = 0;
            RebuildChrArts(nChr);
        } else {
            ForceEquip(nChr, nQuartz, nSlot);
        }
    }
    // The count is opened to the maximum while rows are written and cut to the rows really used
    // after the loop.
    m.SetRowCount(GEARCORE_ARTS_FIRST + GEARCORE_ARTS_MAX);
    int n = 0;
    for (int i = 0; i < ART_SLOT_COUNT && n < GEARCORE_ARTS_MAX; ++i) {
        const SArtEntry& a = g_GameState.m_Arts[nChr][i];
        // Free entries are skipped and the rows packed, so a row's number does not give the
        // entry's place in the table.
        if (a.m_wId == 0)
            continue;
        DWORD dwEnable;
        if (bPreview)
            dwEnable = std::none_of(std::begin(before), std::end(before),
                                    [&](const SArtEntry& b) { return b.m_wId == a.m_wId; })
                           ? 1
                           : 0;
        else
            dwEnable = CanUseArtInCamp(nChr, i) ? 1 : 0;
        SetArtRow(m, GEARCORE_ARTS_FIRST + n, nChr, a, dwEnable);
        ++n;
    }
    // The restore must come after the loop, which reads the trial arts and works out costs for the
    // character in that state. A return added between the trial and this line would leave the
    // tried quartz equipped.
    std::memcpy(g_GameState.m_Arts[nChr], before, sizeof(before));
    std::memcpy(g_GameState.m_Quartz[nChr], slots, sizeof(slots));
    m.SetRowCount(GEARCORE_ARTS_FIRST + n);
    m.m_bPreview = bPreview ? 1 : 0;
}

void CampGearcore_FillQuartz(int nChr, int nSlot)
{
    CQuartzListMenu& w = g_QuartzListMenu;
    w.m_nChr = nChr;
    w.m_nSlot = nSlot;
    // Row 0 is fixed, with no name and id 0, and always enabled: deciding it passes quartz 0 to
    // SetQuartz. The inventory's quartz start at row 1.
    w.m_pszRows[0] = "";
    w.m_nIds[0] = 0;
    w.m_nCounts[0] = 0;
    w.m_byIcons[0] = 0;
    w.m_byMarks[0] = 0;
    w.m_dwEnables[0] = 1;
    int n = 1;
    for (const SItemSlot& s : g_GameState.m_Items) {
        if (s.m_wId == 0 || s.m_wCount == 0 || GetItemKind(s.m_wId) != ITEM_KIND_QUARTZ)
            continue;
        // The empty row counts too, so at most WINDOW_MAX_ITEMS - 1 quartz are listed; further
        // ones are left out.
        if (n >= WINDOW_MAX_ITEMS)
            break;
        const char* pszName = GetItemName(s.m_wId);
        w.m_pszRows[n] = pszName ? pszName : "";
        w.m_nIds[n] = s.m_wId;
        w.m_nCounts[n] = s.m_wCount;
        w.m_byIcons[n] = static_cast<BYTE>(GetQuartzRowIcon(s.m_wId));
        w.m_byMarks[n] = static_cast<BYTE>(GetQuartzMark(s.m_wId));
        // The same quartz may be enabled for one slot and not for another, so the rows are valid
        // only for this character and slot.
        w.m_dwEnables[n] = CheckQuartzSlot(nChr, s.m_wId, nSlot) == QUARTZ_SLOT_OK ? 1 : 0;
        ++n;
    }
    w.m_nItemCount = n;
    w.m_ppItems = w.m_pszRows;
    w.m_pdwEnables = w.m_dwEnables;
    w.m_pnItemData = w.m_nIds;
    w.m_pfnSelect = QuartzListHelp;
    // A refill can leave fewer rows than before, when the last piece of a quartz was equipped, so
    // the scroll is fitted to the new count.
    w.ClampScroll();
    w.m_wState |= WINDOW_DIRTY;
}

void CampGearcore_Refresh(int nChr)
{
    CGearcoreMenu& m = g_GearcoreMenu;
    // A menu that is not listed or already closing is opened anew; one that is up only gets the
    // other character's rows.
    if (!IsWindowListed(&m) || (m.GetState() & WINDOW_CLOSING)) {
        m.Open(nChr);
    } else {
        m.m_nChr = nChr;
        CampGearcore_FillSlots(nChr);
    }
    g_GearcoreLineWindow.Open(nChr);
}

int CampGearcoreHelp(int nTab, int nIndex, CWindow* pWindow)
{
    const CGearcoreMenu& m = g_GearcoreMenu;
    if (nIndex >= GEARCORE_ARTS_FIRST && nIndex < m.m_nItemCount) {
        const char* psz = GetMagicHelp(m.m_nValues[nIndex]);
        CampHelpText(psz ? psz : "");
    } else if (nIndex >= 0 && nIndex < GEARCORE_SLOTS && m.m_nValues[nIndex] != 0) {
        ItemHelpCallback(nTab, nIndex, pWindow);
    } else {
        CampHelpText("");
    }
    return 0;
}

// ---- the page ----

void CampGearcore_Open(int nChr)
{
    // The quartz list is registered before the device menu because focus windows are tested in
    // order of registration, and the list must win where the two overlap.
    CampMenu_AddFocusWindow(&g_QuartzListMenu);
    CampMenu_AddFocusWindow(&g_GearcoreMenu);
    g_GearcoreMenu.Open(nChr);
    g_GearcoreLineWindow.Open(nChr);
}

void CampGearcore_Close()
{
    // CloseQuartzList also clears the preview and closes the status window that was opened with
    // the list.
    if (IsWindowListed(&g_QuartzListMenu))
        CloseQuartzList();
    g_GearcoreMenu.Close();
    g_GearcoreLineWindow.Close();
}

void CampArtsTarget(int, int, int nArt)
{
    const int nCaster = g_GearcoreMenu.m_nChr;
    const BYTE* p = GetMagicData(nArt);
    if (!p || !ValidChr(nCaster))
        return;
    const bool bAll = IsWholePartyArt(p[5]);
    // A whole-party art: every member lit, the panel only confirms.
    g_CampPartyPanel.m_bAllLit = bAll ? 1 : 0;
    const int nTarget = RunPartyChooser("アーツを使う相手を選んでください。", PANEL_CHOOSE_PARTY);
    if (nTarget < 0)
        return;
    UseFieldArt(nArt, nCaster, bAll ? USE_ALL_MEMBERS : nTarget);
    g_CampPartyPanel.m_wState |= WINDOW_DIRTY;
    Status().m_wState |= WINDOW_DIRTY;
}

// One frame's step: the focused window alone takes the input. Focus goes from party panel to
// device menu to quartz list, and cancel goes back one window at a time.
int CampGearcore_Run()
{
    CCampMenu& camp = g_CampMenu;
    CGearcoreMenu& menu = g_GearcoreMenu;
    CQuartzListMenu& list = g_QuartzListMenu;
    if (IsCampCurrent(&g_CampPartyPanel)) {
        int c = 255;
        if (!CampChooseMember(g_dwKeyTrigger, &camp, &c))
            return CAMP_STAY;
        CampGearcore_Refresh(c);
        // Any choice of a member shows that member's device, but only the confirm key also moves
        // the focus on to it.
        if (IsConfirmKeyPressed(g_dwKeyTrigger))
            FocusDevice();
        return CAMP_STAY;
    }
    if (IsCampCurrent(&menu)) {
        const int r = CampWindowInput(&menu);
        const int c = menu.m_nChr;
        if (!ValidChr(c))
            return CAMP_STAY;
        if (r == MENU_CANCEL) {
            menu.Deactivate();
            g_CampPartyPanel.Reopen(true);
            CampMenu_Focus(&g_CampPartyPanel);
        } else if (r >= 0 && r < GEARCORE_SLOTS) {
            // The list over the status window: it takes the input.
            Status().Open(STATUS_MODE_QUARTZ, c, r);
            list.Open(c, r);
            // The first preview is asked for by hand, after list.Open has been given the character
            // and slot that the preview reads.
            QuartzListHelp(0, list.m_nTop + list.m_nCursor, &list);
            CampMenu_Focus(&list);
        } else if (r >= GEARCORE_ARTS_FIRST && r < menu.m_nItemCount) {
            const int nArt = menu.m_nValues[r];
            // The cost is checked against the present EP here, so an art that is too dear never
            // reaches the target chooser.
            if (ArtCost(c, nArt) <= g_GameState.m_ChrStatus[c].m_wEP)
                CampArtsTarget(0, 0, nArt);
            // The art may have used up EP, so the rows' enables are worked out again, then the
            // focus is taken back from the party panel.
            CampGearcore_FillArts(c, false);
            FocusDevice();
        }
        return CAMP_STAY;
    }
    if (IsCampCurrent(&list)) {
        const int r = CampWindowInput(&list);
        const int c = list.m_nChr;
        if (r == MENU_CANCEL) {
            CloseQuartzList();
            CampGearcore_FillArts(c, false);
            FocusDevice();
        } else if (r >= 0 && r < list.m_nItemCount) {
            // The arts follow at once: the slot rule rebuilds only the status.
            if (SetQuartz(c, list.QuartzAt(r), list.m_nSlot))
                RebuildChrArts(c);
            // The bag changed, so it is sorted before the list is refilled from it. The preview is
            // cleared and then asked for again, as another quartz may now lie under the cursor.
            SortItems();
            CampGearcore_FillSlots(c);
            CampGearcore_FillQuartz(c, list.m_nSlot);
            list.ClampScroll();
            g_GearcoreLineWindow.ComputeLines();
            Status().SetPreview(-1, -1);
            Status().m_wState |= WINDOW_DIRTY;
            g_CampPartyPanel.m_wState |= WINDOW_DIRTY;
            QuartzListHelp(0, list.m_nTop + list.m_nCursor, &list);
        }
        return CAMP_STAY;
    }
    return CampCancelOutside();
}
