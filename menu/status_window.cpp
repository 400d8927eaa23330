/*
 * Works out a party member's stats, tries equipment or quartz on them, and draws the camp windows
 * for stats, equipment slots, crafts, candidates and the portrait. ComputeStatusView is the core:
 * it makes the trial on the live game state, reads the result and copies the saved state back.
 * Moving the candidate cursor calls SetPreview on the status window, and its next draw runs the
 * trial. The windows redraw only while their dirty flag is set, so a change of their data has to
 * set it. EquipCandidates_Fill must run before EquipCandidates_Open, which lays out the rows
 * already counted.
 */
#include "menu/status_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "menu/camp_menu.h"
#include "render/font.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/help_window.h"
#include "ui/menu_globals.h"
#include "ui/table_lookup.h"
#include "ui/window_manager.h"

CEquipSlotWindow g_EquipSlots;
CCraftsWindow g_CraftsWindow;
CEquipCandidates g_EquipCandidates;
CPortraitWindow g_CampPortrait;

namespace {

constexpr float kFadeRate = 0.8f;
constexpr int kHeadingColor = 10;
constexpr int kLabelColor = 11;
constexpr int kParamColor = 12;
constexpr int kRemoveColor = 5;
// Larger than an ordinary learning level, so SortCraftIds puts crafts without a table entry behind
// the listed ones of equal key.
constexpr int kLearnUnlisted = 999;
constexpr int kLearnEntries = 20;
constexpr float kSlotsStatusX = 472.0f;
constexpr float kSlotsEquipX = 278.0f;
constexpr float kCraftsEquipX = 280.0f;
constexpr float kGlidePerMs = 2.0f;
// The window's status rows in shown order, by stored stat.
constexpr int kParamStat[8] = {STAT_STR, STAT_DEF, STAT_ATS, STAT_ADF, STAT_SPD, STAT_DEX, STAT_AGL, STAT_MOV};
constexpr const char* kParamNames[9] = {"STR", "DEF", "ATS", "ADF", "SPD", "DEX", "AGL", "MOV", "RNG"};
// The entry for slot 0 is not used, since the weapon's icon comes from the item itself. The two
// accessory slots share icon 13.
constexpr int kSlotIcons[EQUIP_SLOT_COUNT] = {0, 10, 12, 13, 13};
const char* const kNoEquip = "－－－－－－";

bool ValidMember(int c) { return c >= 0 && c < PLAYABLE_CHR_COUNT; }

// Flattens the status record into the array shared by drawing and comparison. The eight rows from
// SROW_STR on must stay consecutive and in the order of kParamStat, because the loop addresses
// them by offset. RNG has its own field and is copied separately.
void ReadRows(const SChrStatus& s, int (&v)[SROW_COUNT])
{
    v[SROW_LEVEL] = s.m_wLevel;
    v[SROW_HP] = s.m_nHP;
    v[SROW_MAX_HP] = s.m_nMaxHP;
    v[SROW_EP] = s.m_wEP;
    v[SROW_MAX_EP] = s.m_wMaxEP;
    v[SROW_CP] = s.m_wCP;
    for (int k = 0; k < 8; ++k)
        v[SROW_STR + k] = s.m_sStat[kParamStat[k]];
    v[SROW_RNG] = s.m_sRNG;
    v[SROW_EXP] = static_cast<int>(s.m_dwExp);
}

// Moves x toward the target at a fixed pace.
float Toward(float x, float fTarget, float fMs)
{
    // The last step lands exactly on the target instead of overshooting. With a count of 16 the
    // step is 32: going from 472 to 278 takes six steps to 280, and the seventh covers the
    // remaining 2.
    const float d = fTarget - x, fStep = kGlidePerMs * fMs;
    return std::abs(d) <= fStep ? fTarget : x + (d > 0 ? fStep : -fStep);
}

int SlotHelp(int, int nIndex, CWindow*)
{
    const int c = g_CampMenu.m_nChr;
    const int nItem = nIndex >= 0 && nIndex < EQUIP_SLOT_COUNT ? GetEquip(c, nIndex) : 0;
    g_HelpWindow.m_nFrameStyle = HELP_MODE_ITEM;
    g_HelpWindow.m_nTab = -1;
    // An empty slot and the empty-weapon placeholder both give -1, so neither is passed to the
    // help window as an item to describe.
    g_HelpWindow.m_nDecided = nItem != 0 && nItem != ITEM_EMPTY_WEAPON ? nItem : -1;
    g_HelpWindow.m_wState |= WINDOW_DIRTY;
    return 0;
}

// The candidate under the list's cursor is what the status window tries.
int CandidateSelect(int nTab, int nIndex, CWindow* pWindow)
{
    ItemHelpCallback(nTab, nIndex, pWindow);
    CStatusWindow& s = g_CampMenu.m_StatusWindow;
    // The slot being changed is the one under the slot window's cursor. A cursor of -1 counts as
    // the first row shown.
    const int nSlot = g_EquipSlots.m_nTop + std::max(0, g_EquipSlots.m_nCursor);
    const CEquipCandidates& c = g_EquipCandidates;
    // The first candidate, which takes the equipment off, has item id 0 and is a real trial. Only
    // -1 means that nothing is tried.
    s.SetPreview(nSlot, nIndex >= 0 && nIndex < c.m_nItemCount ? c.m_nItemIds[nIndex] : -1);
    return 0;
}

}  // namespace

// ---- the status view ----

void ComputeStatusView(int nChr, int nMode, int nSlot, int nItem, SStatusView* pView)
{
    *pView = SStatusView{};
    // The cleared view has already been written, so a caller can test bValid instead of drawing
    // old numbers.
    if (!ValidMember(nChr))
        return;
    pView->bValid = true;
    // The trials change the member's records; the whole state goes back.
    static std::unique_ptr<SGameState> s_pSaved = std::make_unique<SGameState>();
    // The complete state is saved because ForceEquip and the recalculations write to the live
    // records. There must be no return between this copy and the one that restores it, or the
    // trial would stay in the player's game. The single static buffer also rules out nested calls.
    std::memcpy(static_cast<void*>(s_pSaved.get()), &g_GameState, sizeof(SGameState));
    SChrStatus& live = g_GameState.m_ChrStatus[nChr];
    // Two reference sets are taken, one with the flag false and one with it true. A trial is
    // measured against the first, and the difference between the two gives the bonus colours when
    // the trial changes nothing.
    RecalcChrStatus(nChr, false);
    const SChrStatus party = live;
    RecalcChrStatus(nChr, true);
    const SChrStatus plain = live;
    // Starting from the party set means that a call without a trial, or with a slot outside the
    // mode's range, shows the current values.
    SChrStatus trial = party;
    const bool bTrial = nItem >= 0 && nSlot >= 0;
    if (bTrial && nMode == STATUS_MODE_EQUIP && nSlot < EQUIP_SLOT_COUNT) {
        ForceEquip(nChr, nItem, nSlot);
        RecalcChrStatus(nChr, false);
        trial = live;
    } else if (bTrial && nMode == STATUS_MODE_QUARTZ && nSlot < QUARTZ_SLOT_COUNT) {
        if (nItem == 0) {
            // Taking a quartz out does not go through ForceEquip: the slot is cleared by hand, and
            // the arts that depend on it are rebuilt before the stats are read.
            g_GameState.m_Quartz[nChr][nSlot].m_wQuartz = 0;
            RebuildChrArts(nChr);
        } else {
            ForceEquip(nChr, nItem, nSlot);
        }
        RecalcChrStatus(nChr, false);
        trial = live;
    }
    // Undoes the trial and both recalculations. The three status sets were copied by value, so
    // they remain usable below.
    std::memcpy(static_cast<void*>(&g_GameState), s_pSaved.get(), sizeof(SGameState));

    int vParty[SROW_COUNT], vPlain[SROW_COUNT];
    ReadRows(party, vParty);
    ReadRows(plain, vPlain);
    ReadRows(trial, pView->nValue);
    // Suppose STR is 120 in the party set and 110 in the plain one. A trial giving 125 is coloured
    // as up with an arrow, 115 as down with an arrow, and an unchanged 120 gets the bonus-up
    // colour without one. HP and EP are coloured in the same way but get no arrow, and CP is left
    // out.
    for (int r = SROW_HP; r <= SROW_RNG; ++r) {
        if (r == SROW_CP)
            continue;
        const int v = pView->nValue[r];
        const bool bParam = r >= SROW_STR;
        if (v > vParty[r]) {
            pView->nColor[r] = STATUS_COLOR_UP;
            pView->nArrow[r] = bParam ? STATUS_ICON_UP : 0;
        } else if (v < vParty[r]) {
            pView->nColor[r] = STATUS_COLOR_DOWN;
            pView->nArrow[r] = bParam ? STATUS_ICON_DOWN : 0;
        } else if (vParty[r] > vPlain[r]) {
            pView->nColor[r] = STATUS_COLOR_BONUS_UP;
        } else if (vParty[r] < vPlain[r]) {
            pView->nColor[r] = STATUS_COLOR_BONUS_DOWN;
        }
    }
    const int nLevel = party.m_wLevel;
    // The value -1 stands for no next level, and the status window prints dashes for it.
    pView->nNext = -1;
    if (nLevel < STATUS_LEVEL_NO_NEXT) {
        // A save may hold any experience: the difference is taken wide.
        const long long llNext = static_cast<long long>(CalcLevelExp(nLevel + 1)) - static_cast<long long>(party.m_dwExp);
        // If the next level needs 5000 and the member has 4200, this gives 800. Experience already
        // beyond the requirement gives 0, and the upper limit keeps the number within its
        // six-digit column.
        pView->nNext = static_cast<int>(std::clamp<long long>(llNext, 0, 999999));
    }
}

// ---- the status window ----

void CStatusWindow::Open(int nMode, int nChr, int nArgument)
{
    m_nMode = nMode;
    m_nChr = nChr;
    // Plain status mode has no slot to try, so its argument is dropped. The other modes begin with
    // a slot but no item, which shows current values until SetPreview names one.
    m_nPreviewSlot = nMode == STATUS_MODE_STATUS ? -1 : nArgument;
    m_nPreviewItem = -1;
    SetFontSize(2);
    SetGeometry(336, 48, 12, 16);
    m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, true);
    m_fFadeRate = kFadeRate;
    m_wState |= WINDOW_DIRTY;
}

void CStatusWindow::SetPreview(int nSlot, int nItem)
{
    // The cursor callback may repeat the same choice. Leaving early spares a redraw, which would
    // save and restore the whole game state and recalculate the member.
    if (nSlot == m_nPreviewSlot && nItem == m_nPreviewItem)
        return;
    m_nPreviewSlot = nSlot;
    m_nPreviewItem = nItem;
    m_wState |= WINDOW_DIRTY;
}

void CStatusWindow::DrawContents() { StatusWindow_DrawContents(this); }

void StatusWindow_DrawContents(CStatusWindow* w)
{
    if (!(w->m_wState & WINDOW_DIRTY))
        return;
    w->ClearSurface();
    // Headings and values use different font sizes, so the window's own size is kept here and put
    // back on both ways out.
    const int nSize = w->m_nFontSize;
    w->SetFontSize(1);
    w->PutText(0, 0, "      Name", kHeadingColor, FONT_WEIGHT_NORMAL);
    w->PutText(0, 34, "     Status", kHeadingColor, FONT_WEIGHT_NORMAL);
    w->PutText(2, 115, "   Parameter", kHeadingColor, FONT_WEIGHT_NORMAL);
    w->PutText(0, 274, "   Experience", kHeadingColor, FONT_WEIGHT_NORMAL);
    SStatusView v;
    // Status mode is handled as equipment mode. Its preview slot is -1, so no trial takes place.
    const int nMode = w->m_nMode == STATUS_MODE_STATUS ? STATUS_MODE_EQUIP : w->m_nMode;
    ComputeStatusView(w->m_nChr, nMode, w->m_nPreviewSlot, w->m_nPreviewItem, &v);
    if (!v.bValid) {
        w->SetFontSize(nSize);
        return;
    }
    char sz[32];
    const char* pszName = GetNameText(w->m_nChr, false);
    w->SetFontSize(2);
    // Each byte of the name counts as half a character width. A name of 6 bytes in a font 16 wide
    // takes 48 pixels; in a window 192 wide it starts at 72. A name wider than the window starts
    // at 0.
    const int nNameW = static_cast<int>(std::strlen(pszName ? pszName : "")) * GetFontWidth(2) / 2;
    w->PutText(std::max(0, (w->m_nWidth - nNameW) / 2), 16, pszName ? pszName : "", 0, FONT_WEIGHT_NORMAL);
    std::snprintf(sz, sizeof(sz), "       %4d", v.nValue[SROW_LEVEL]);
    w->PutText(0, 47, sz, 0, FONT_WEIGHT_NORMAL);
    w->SetFontSize(1);
    const char* const labels[4] = {"Level", "HP", "EP", "CP"};
    for (int i = 0; i < 4; ++i)
        w->PutText(0, 50 + 17 * i, labels[i], kLabelColor, FONT_WEIGHT_NORMAL);
    const int pairs[2][2] = {{SROW_HP, SROW_MAX_HP}, {SROW_EP, SROW_MAX_EP}};
    for (int i = 0; i < 2; ++i) {
        const int y = 67 + 17 * i;
        // Current value, slash and maximum are three texts on the same line, padded with blanks to
        // columns 5, 10 and 11. Drawing them apart lets the two numbers have different colours.
        std::snprintf(sz, sizeof(sz), "     %5d", v.nValue[pairs[i][0]]);
        w->PutText(0, y, sz, v.nColor[pairs[i][0]], FONT_WEIGHT_NORMAL);
        w->PutText(0, y, "          /", 0, FONT_WEIGHT_NORMAL);
        std::snprintf(sz, sizeof(sz), "           %5d", v.nValue[pairs[i][1]]);
        w->PutText(0, y, sz, v.nColor[pairs[i][1]], FONT_WEIGHT_NORMAL);
    }
    std::snprintf(sz, sizeof(sz), "             %3d", v.nValue[SROW_CP]);
    w->PutText(0, 101, sz, 0, FONT_WEIGHT_NORMAL);
    for (int n = 0; n < 9; ++n) {
        // Relies on the nine parameter rows being consecutive from SROW_STR to SROW_RNG, in the
        // order of kParamNames.
        const int r = SROW_STR + n, y = 132 + 16 * n;
        w->PutText(16, y, kParamNames[n], kParamColor, FONT_WEIGHT_NORMAL);
        std::snprintf(sz, sizeof(sz), "%4d", v.nValue[r]);
        w->PutText(56, y, sz, v.nColor[r], FONT_WEIGHT_NORMAL);
        if (v.nArrow[r])
            w->DrawIconWork(POINT{83, y + w->m_nHeader - 2}, v.nArrow[r]);
    }
    w->PutText(0, 290, "EXP", kLabelColor, FONT_WEIGHT_NORMAL);
    w->PutText(0, 306, "NEXT", kLabelColor, FONT_WEIGHT_NORMAL);
    std::snprintf(sz, sizeof(sz), "         %6d", v.nValue[SROW_EXP]);
    w->PutText(0, 290, sz, 0, FONT_WEIGHT_NORMAL);
    if (v.nNext < 0)
        std::snprintf(sz, sizeof(sz), "         ------");
    else
        std::snprintf(sz, sizeof(sz), "         %6d", v.nNext);
    w->PutText(0, 306, sz, 0, FONT_WEIGHT_NORMAL);
    w->SetFontSize(nSize);
}

// ---- equipment slots ----

void EquipSlots_Open(bool bEquipPage, bool bPlaceCursor)
{
    CEquipSlotWindow& w = g_EquipSlots;
    // A window still on screen keeps its present x and glides from there to the new page's place.
    // One that is absent or closing starts at its target, so it appears without sliding.
    const bool bListed = IsWindowListed(&w) && !(w.m_wState & WINDOW_CLOSING);
    const int nCursor = w.m_nCursor >= 0 && w.m_nCursor < EQUIP_SLOT_COUNT ? w.m_nCursor : 0;
    const float fX = bListed ? w.m_fX : (bEquipPage ? kSlotsEquipX : kSlotsStatusX);
    w.SetFontSize(2);
    SWindowLayout l = {static_cast<int>(fX), 48, EQUIP_SLOT_COUNT, 17, EQUIP_SLOT_COUNT, nCursor, 0, 0, nullptr, nullptr};
    w.SetLayout(&l);
    w.m_fTargetX = bEquipPage ? kSlotsEquipX : kSlotsStatusX;
    // Only the equipment page describes the slot under the cursor. On the status page the window
    // is a plain display without a callback.
    w.m_pfnSelect = bEquipPage ? SlotHelp : nullptr;
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&w, 1, 0);
    w.Open(bPlaceCursor, false, false);
    w.m_fFadeRate = kFadeRate;
    // Hides the cursor on the status page. On the equipment page it is kept even when the input is
    // elsewhere, because CandidateSelect reads it to know which slot is being changed.
    if (!bPlaceCursor && !bEquipPage)
        w.m_nCursor = -1;
    w.m_wState |= WINDOW_DIRTY;
}

void CEquipSlotWindow::Update()
{
    CMenu::Update();
    m_fX = Toward(m_fX, m_fTargetX, static_cast<float>(g_FrameTimer.m_dwLastCount));
}

void CEquipSlotWindow::DrawContents() { EquipsWindow_DrawContents(this); }

void EquipsWindow_DrawContents(CEquipSlotWindow* w)
{
    if (!(w->m_wState & WINDOW_DIRTY))
        return;
    w->ClearSurface();
    const int c = g_CampMenu.m_nChr;
    // The surface has already been cleared, so an invalid member leaves an empty window and not
    // the previous member's equipment.
    if (!ValidMember(c))
        return;
    for (int s = 0; s < EQUIP_SLOT_COUNT; ++s) {
        const int nItem = GetEquip(c, s);
        const bool bNone = nItem == 0 || nItem == ITEM_EMPTY_WEAPON;
        // A weapon shows its own icon, or icon 1 when there is none. The other slots show a fixed
        // icon whether filled or not.
        const int nIcon = s == 0 ? (bNone ? 1 : GetItemIcon(nItem)) : kSlotIcons[s];
        const int r = w->m_nRowHeight;
        // Centres the 16-pixel icon in its row: a row 20 high places it 2 pixels down.
        w->DrawIconWork(POINT{0, s * r + (r - 16) / 2}, nIcon);
        const char* pszName = bNone ? nullptr : GetTableLookup().GetItemName(nItem);
        w->PutRowText(1, s, pszName ? pszName : kNoEquip, bNone ? WINDOW_DISABLED_COLOR : 0);
    }
}

// ---- crafts ----

int GetCraftLearnLevel(int nChr, int nCraft)
{
    const STableView& t = GetTextTable(T_CRFGET);
    DWORD dwAt = 0;
    // The member's offset in the table leads to a list of 4-byte pairs, the level first and the
    // craft id second. A member without such a list has all crafts treated as unlisted.
    if (nChr < 0 || !t.OffsetOf(GetCraftGet(nChr), &dwAt))
        return kLearnUnlisted;
    for (int i = 0; i < kLearnEntries; ++i) {
        const BYTE* pair = t.At(dwAt + 4 * static_cast<DWORD>(i), 4);
        // The list ends at a pair of two 0xFFFF words, at the end of the table data or after 20
        // pairs, whichever comes first.
        if (!pair || (ReadWord(pair) == 0xFFFF && ReadWord(pair + 2) == 0xFFFF))
            break;
        if (ReadWord(pair + 2) == nCraft)
            return ReadWord(pair);
    }
    return kLearnUnlisted;
}

void SortCraftIds(int nChr, WORD* pIds, int nCount)
{
    // The main sort key is the signed word at byte 18 of the craft's data, or 0 when there is no
    // data. Equal keys are ordered by the level at which this member learns the craft, and a
    // remaining tie keeps the stored order.
    const auto Key = [](int nId) {
        const BYTE* p = GetMagicData(nId);
        return p ? static_cast<int>(ReadShort(p + 18)) : 0;
    };
    std::stable_sort(pIds, pIds + nCount, [&](WORD a, WORD b) {
        const int ka = Key(a), kb = Key(b);
        if (ka != kb)
            return ka < kb;
        return GetCraftLearnLevel(nChr, a) < GetCraftLearnLevel(nChr, b);
    });
}

void CraftsWindow_Open(bool bEquipPage)
{
    CCraftsWindow& w = g_CraftsWindow;
    const bool bListed = IsWindowListed(&w) && !(w.m_wState & WINDOW_CLOSING);
    w.m_fTargetX = bEquipPage ? kCraftsEquipX : kSlotsStatusX;
    w.SetFontSize(1);
    // As with the slot window, a visible window glides on from where it stands, and a new one
    // starts at its target.
    w.SetGeometry(static_cast<int>(bListed ? w.m_fX : w.m_fTargetX), 188, 22, 11);
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&w, 1, 0);
    w.Open(false, false, false);
    w.m_fFadeRate = kFadeRate;
    w.m_wState |= WINDOW_DIRTY;
}

void CraftsWindow_Fill(int nChr)
{
    CCraftsWindow& w = g_CraftsWindow;
    // Both lists are emptied before the member is checked, so an index out of range shows blank
    // rows instead of the last member's crafts.
    std::fill(std::begin(w.m_wCrafts), std::end(w.m_wCrafts), 0);
    std::fill(std::begin(w.m_wZCrafts), std::end(w.m_wZCrafts), 0);
    w.m_wState |= WINDOW_DIRTY;
    if (nChr < 0 || nChr >= CHR_COUNT)
        return;
    WORD ids[CRAFT_SLOT_COUNT];
    int n = 0;
    for (const SCraftEntry& e : g_GameState.m_Crafts[nChr])
        if (e.m_wId != 0)
            ids[n++] = e.m_wId;
    SortCraftIds(nChr, ids, n);
    // Sorting comes before the cut to six, so the crafts shown are the first in sorted order, not
    // the first stored.
    std::copy(ids, ids + std::min(n, 6), w.m_wCrafts);
    n = 0;
    for (WORD z : g_GameState.m_wZCraft[nChr])
        if (z != 0)
            ids[n++] = z;
    // The buffer is used again from index 0, and only the n new entries are sorted and copied. Ids
    // left over from the crafts lie beyond n.
    SortCraftIds(nChr, ids, n);
    std::copy(ids, ids + std::min(n, 3), w.m_wZCrafts);
}

void CCraftsWindow::Update()
{
    CWindow::Update();
    m_fX = Toward(m_fX, m_fTargetX, static_cast<float>(g_FrameTimer.m_dwLastCount));
}

void CCraftsWindow::DrawContents() { CraftsWindow_DrawContents(this); }

void CraftsWindow_DrawContents(CCraftsWindow* w)
{
    if (!(w->m_wState & WINDOW_DIRTY))
        return;
    w->ClearSurface();
    w->PutRowText(0, 0, "        Crafts", kHeadingColor);
    w->PutRowText(0, 7, "       Z-Crafts", kHeadingColor);
    // The crafts take rows 1 to 6 and the Z-Crafts rows 8 to 10, around the heading in row 7. This
    // fills the 11 rows given in CraftsWindow_Open. An id of 0 or one without a name leaves its
    // row blank.
    for (int i = 0; i < 6; ++i)
        if (const char* p = w->m_wCrafts[i] ? GetMagicName(w->m_wCrafts[i]) : nullptr)
            w->PutRowText(1, 1 + i, p, 0);
    for (int i = 0; i < 3; ++i)
        if (const char* p = w->m_wZCrafts[i] ? GetMagicName(w->m_wZCrafts[i]) : nullptr)
            w->PutRowText(1, 8 + i, p, 0);
}

// ---- candidates ----

int EquipSlotKind(int nSlot) { return std::clamp(nSlot, 0, 3); }

int EquipCandidates_Fill(int nChr, int nSlotKind)
{
    CEquipCandidates& w = g_EquipCandidates;
    int n = 0;
    // Row 0 takes the equipment off and is present even when nothing fits the slot, so the list
    // has at least one entry. Its item id 0 is what the preview tries, while the help data uses a
    // separate id for its text.
    w.m_nItemIds[n] = 0;
    w.m_nCounts[n] = 0;
    w.m_dwEnables[n] = 1;
    w.m_pItemPtr[n] = "装備をはずす";
    g_nCampMenuItemData[n] = HELP_ID_UNEQUIP;
    ++n;
    for (const SItemSlot& s : g_GameState.m_Items) {
        if (s.m_wId == 0 || s.m_wCount == 0 || n >= WINDOW_MAX_ITEMS)
            continue;
        // An item needs both to belong to the slot's kind and to be allowed for this member. Id,
        // count, name and help data are then written at the same index n, which the callbacks and
        // the drawing rely on.
        if (GetEquipSlot(s.m_wId) != EquipSlotKind(nSlotKind) || !CanChrEquip(nChr, s.m_wId))
            continue;
        w.m_nItemIds[n] = s.m_wId;
        w.m_nCounts[n] = s.m_wCount;
        w.m_dwEnables[n] = 1;
        const char* pszName = GetTableLookup().GetItemName(s.m_wId);
        w.m_pItemPtr[n] = pszName ? pszName : "";
        g_nCampMenuItemData[n] = s.m_wId;
        ++n;
    }
    w.m_nItemCount = n;
    w.m_ppItems = w.m_pItemPtr;
    w.m_pdwEnables = w.m_dwEnables;
    w.m_pnItemData = g_nCampMenuItemData;
    // The new list may be shorter than the last one, so the kept scroll position is brought back
    // into range.
    w.ClampScroll();
    w.m_wState |= WINDOW_DIRTY;
    return n;
}

void EquipCandidates_Open(bool bPlaceCursor)
{
    CEquipCandidates& w = g_EquipCandidates;
    const int nCount = w.m_nItemCount;
    w.SetFontSize(1);
    // Cursor and scroll survive a reopening but are limited to the present list. With 30 entries
    // the cursor may be 0 to 29 and the first row 0 to 18, so that the 12 visible rows stay
    // filled.
    SWindowLayout l = {446, 48, 12, 27, nCount, std::clamp(w.m_nCursor, 0, std::max(0, nCount - 1)),
                       std::clamp(w.m_nTop, 0, std::max(0, nCount - 12)), 0, w.m_pItemPtr, w.m_dwEnables};
    w.SetLayout(&l);
    // The rows are fixed at 16 pixels for the icons, which makes the window 192 high and 224 with
    // its frame. This has to follow SetLayout, which sets the sizes being replaced.
    w.m_nRowHeight = 16;
    std::fill(std::begin(w.m_nRowHeights), std::end(w.m_nRowHeights), 16);
    w.m_nHeight = 16 * 12;
    w.m_nOuterHeight = w.m_nHeight + 32;
    w.m_pnItemData = g_nCampMenuItemData;
    w.m_nHoverTab = -1;
    w.m_pfnSelect = CandidateSelect;
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&w, 1, 0);
    w.Open(bPlaceCursor, false, false);
    w.m_fFadeRate = kFadeRate;
    w.m_wState |= WINDOW_DIRTY;
}

void CEquipCandidates::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    for (int i = 0; i < m_nRows; ++i) {
        const int n = m_nTop + i;
        if (n < 0 || n >= m_nItemCount)
            break;
        // The entry for taking equipment off has its own colour and no icon or count. It is
        // recognised by its list index, so it also scrolls out of sight with the rest.
        if (n == 0) {
            PutRowText(2, i, m_pItemPtr[0], kRemoveColor);
            continue;
        }
        DrawIconWork(POINT{0, i * m_nRowHeight}, GetItemIcon(m_nItemIds[n]));
        PutRowText(3, i, m_pItemPtr[n], 0);
        char sz[16];
        std::snprintf(sz, sizeof(sz), "x%d", m_nCounts[n]);
        PutRowText(22, i, sz, 0);
    }
}

// ---- pictures ----

void CPictureWindow::Place(int x, int y, int nWidth, int nHeight)
{
    SetFontSize(2);
    // The geometry is counted in characters, so the exact pixel size is written over it
    // afterwards. A picture 512 wide gets an outer width of 544.
    SetGeometry(x, y, 2, 1);
    if (m_nWidth != nWidth || m_nHeight != nHeight)
        CWindow::Release();
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nOuterWidth = nWidth + 32;
    m_nOuterHeight = nHeight + 32;
    m_nCursor = -1;
}

void CPictureWindow::SetPicture(DWORD dwEntry)
{
    // Loading happens in DrawContents, so an unchanged entry must not set the flag, or the same
    // picture would be read again. Entry 0 stands for no picture and leaves the window empty.
    if (dwEntry != m_dwEntry)
        m_wState |= WINDOW_DIRTY;
    m_dwEntry = dwEntry;
}

void CPictureWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    if (m_dwEntry == 0)
        return;
    // A pixel takes two bytes, so a 512 by 512 picture needs 524288.
    const DWORD dwSize = static_cast<DWORD>(m_nWidth) * static_cast<DWORD>(m_nHeight) * 2;
    std::vector<BYTE> pixels(dwSize);
    const DWORD n = LoadDataBZ(pixels.data(), m_dwEntry, dwSize);
    // A picture of another size is logged and not drawn, since its rows would not match the
    // window. The surface stays cleared.
    if (n != dwSize) {
        DebugPrintf("CPictureWindow: picture %x is %u bytes, not %u\n", static_cast<unsigned>(m_dwEntry),
                    static_cast<unsigned>(n), static_cast<unsigned>(dwSize));
        return;
    }
    WORD* pBits = LockSurface();
    if (!pBits)
        return;
    // Copied row by row because the surface's pitch, counted in WORDs, need not equal the
    // picture's width.
    for (int y = 0; y < m_nHeight; ++y)
        std::memcpy(pBits + y * m_nPitch, pixels.data() + static_cast<size_t>(y) * m_nWidth * 2,
                    static_cast<size_t>(m_nWidth) * 2);
}

// Rises from the bottom edge with its fade.
void CPortraitWindow::Update()
{
    CPictureWindow::Update();
    const bool bMoving = (m_wState & WINDOW_CLOSING) || !(m_wState & WINDOW_OPEN);
    // While fading, the height follows the fade level: 0 puts the portrait at y 480, 51 at 380.8
    // and 255 at -16. Once open and not closing, it is held at -16 whatever the level.
    const float a = bMoving ? m_fFadeLevel / 255.0f : 1.0f;
    m_fY = 480.0f + (-16.0f - 480.0f) * a;
}

void CampPortrait_Load(int nChr)
{
    CPortraitWindow& w = g_CampPortrait;
    // An invalid member selects entry 0, which removes the last member's portrait.
    w.SetPicture(ValidMember(nChr) ? g_GameState.m_NameRecord[nChr].m_dwPicture : 0);
}

void CampPortrait_Open()
{
    CPortraitWindow& w = g_CampPortrait;
    // A portrait already on screen only has its picture exchanged, so changing members does not
    // make it rise again. A closing one is placed and opened anew.
    if (!IsWindowListed(&w) || (w.m_wState & WINDOW_CLOSING)) {
        w.Place(-16, 464, 512, 512);
        AddWindow(&w, 1, 0);
        w.Open(false, false, false);
        w.m_fFadeRate = kFadeRate;
    }
    CampPortrait_Load(g_CampMenu.m_nChr);
}
