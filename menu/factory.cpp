// The workshop: its menu over the captured field, the member chooser, the
// slot screen on the device menu, synthesis with its list and, for a
// type-8 workshop, the element menu over the catalogue's workshops.
#include "menu/factory.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "core/debug_log.h"
#include "menu/camp_menu.h"
#include "menu/gearcore.h"
#include "menu/menu_hooks.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/party.h"
#include "ui/caption_window.h"
#include "ui/help_window.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/table_lookup.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

CMenu g_FactoryMemberMenu;
CItemList g_SynthesisList;

namespace {

// Fills the %c that opens the message texts below, so a format handed to Refuse needs exactly that
// one conversion.
constexpr char kControl = 0x06;
constexpr float kFadeRate = 0.8f;
constexpr int kCostHeld = 5;
constexpr int kCostShort = 2;
constexpr int kUnopenedIcon = 40;

const char* const kEntries[4] = {"スロット", "クオーツ", "換    金", "や め る"};
// FactoryMain sets the synthesis and exchange entries again on each visit; the slot and leave
// entries stay at 1.
DWORD s_dwEntryEnables[4] = {1, 1, 1, 1};
const char* const kElementNames[GEARCORE_ELEMENTS] = {"地属性", "水属性", "火属性", "風属性",
                                                     "時属性", "空属性", "幻属性"};
const char* const kElementHelp[GEARCORE_ELEMENTS] = {
    "地属性のクオーツを合成します。", "水属性のクオーツを合成します。", "火属性のクオーツを合成します。",
    "風属性のクオーツを合成します。", "時属性のクオーツを合成します。", "空属性のクオーツを合成します。",
    "幻属性のクオーツを合成します。"};

// The chooser's place, cursor and top, kept between calls.
SWindowLayout s_MemberLayout = {0, 0, 1, 18, 0, 0, 0, 0, nullptr, nullptr};
const char* s_pszMembers[4];
// Turns a chooser row back into a party position. When only positions 0, 1 and 3 hold playable
// members, row 2 stands for position 3.
int s_nMemberPositions[4];
// The element behind each row of the element menu. It is kept at file level because ElementHelp
// gets only a row index and has to find the element from it.
int s_nElements[GEARCORE_ELEMENTS];
int s_nElementCount;

// A position outside 0..3, such as the -1 passed for synthesis, gives 255. Callers test the result
// against CHR_COUNT before using it as an index.
int PartyChr(int nPosition) { return nPosition >= 0 && nPosition < 4 ? GetPartyMember(nPosition) : 255; }

// All or nothing: one crystal kind short refuses the whole cost. Call it before SpendKiral, which
// makes no check of its own.
bool HoldsKiral(const int (&nCosts)[KIRAL_COUNT])
{
    for (int k = 0; k < KIRAL_COUNT; ++k)
        if (g_GameState.m_dwKiral[k] < static_cast<DWORD>(nCosts[k]))
            return false;
    return true;
}

void SpendKiral(const int (&nCosts)[KIRAL_COUNT])
{
    for (int k = 0; k < KIRAL_COUNT; ++k)
        SubKiral(k, nCosts[k]);
    // The held amounts have changed, so the crystal window must be drawn again.
    g_KiralWindow.m_wState |= WINDOW_DIRTY;
}

// pszText is used as a printf format with kControl as its single argument. The result is cut at
// 159 characters, so keep the texts short.
void Refuse(const char* pszText, CWindow* pOver)
{
    MenuSoundEffect(FACTORY_SE_REFUSED);
    char sz[160];
    std::snprintf(sz, sizeof(sz), pszText, kControl);
    MessageBoxWait(sz, pOver, -1, -1);
}

const char* NameOf(int nItem)
{
    const char* psz = GetTableLookup().GetItemName(nItem);
    // Callers print the name with %s or store it as a row text, so a missing name becomes an empty
    // string instead of null.
    return psz ? psz : "";
}

// The synthesis list run until cancelled; the list and the line window
// closed after.
void SynthesisLoop()
{
    CItemList& w = g_SynthesisList;
    for (;;) {
        w.Open(true, false, false);
        w.m_fFadeRate = kFadeRate;
        w.m_wState |= WINDOW_DIRTY;
        // The help and the held count are set before the first key is read. The cursor counts from
        // the top visible row, so top 5 and cursor 3 mean row 8; a cursor below 0 is passed on as
        // -1, no row.
        SynthesisHelp(0, w.m_nCursor < 0 ? -1 : w.m_nTop + w.m_nCursor, &w);
        const int r = RunMenu(&w, true, 0, 0, 0, true);
        if (r < 0)
            break;
        // Rows and ids share their index, as SynthesisList_Open fills them together. The loop then
        // opens the list again, so several quartz can be made in one visit.
        if (r < w.m_nItemCount)
            FactorySynthesize(w.m_nIds[r]);
    }
    w.Close();
    g_ShopLineWindow.Close();
}

// A stack menu leaves the window list before it goes.
struct SListedMenu {
    CMenu menu;
    ~SListedMenu() { menu.Hide(); }
};

}  // namespace

// ---- the tables ----

bool GetSlotUpgradeCosts(int nChr, int nSlot, int nLevel, int (&nCosts)[KIRAL_COUNT])
{
    // Cleared first, so each false return below leaves zeros and not the caller's old values.
    std::fill(std::begin(nCosts), std::end(nCosts), 0);
    if (nSlot < 0 || nSlot >= GEARCORE_SLOTS || nLevel < 0 || nLevel >= GEARCORE_LEVEL_MAX)
        return false;
    const STableView& t = GetTextTable(T_SLTGET);
    const BYTE* p = GetSltGetData(nChr);
    // The record's offset in the table, the base for the cost block: 6 bytes of header, 52 per
    // slot and 16 per level. Slot 2 at level 1 starts at 6 + 104 + 16 = 126 bytes into the record.
    DWORD dwAt = 0;
    if (!p || !t.OffsetOf(p, &dwAt))
        return false;
    // The last blocks lie past the record's fixed size: read within the table.
    const BYTE* q = t.At(dwAt + 6 + 52 * static_cast<DWORD>(nSlot) + 16 * static_cast<DWORD>(nLevel), 2 * KIRAL_COUNT);
    // The block did not fit inside the table. The caller must then treat the slot as having no
    // price, not as being free.
    if (!q) {
        DebugPrintf("T_SLTGET: the costs of character %d, slot %d, level %d lie outside the table\n", nChr, nSlot,
                    nLevel);
        return false;
    }
    for (int k = 0; k < KIRAL_COUNT; ++k)
        nCosts[k] = ReadWord(q + 2 * k);
    return true;
}

// Sets one bit for each element found: quartz of elements 0 and 2 give 1 + 4 = 5. Goods without
// quartz data, or with an element outside the range, are passed over.
int CollectCatalogueElements(const BYTE* pTable, DWORD dwSize)
{
    constexpr int kAll = (1 << GEARCORE_ELEMENTS) - 1;
    int nBits = 0;
    ForEachCatalogueGood(pTable, dwSize, 2, [&](int nItem) {
        SQuartzInfo q;
        if (GetQuartzInfo(nItem, &q) && q.nElement >= 0 && q.nElement < GEARCORE_ELEMENTS)
            nBits |= 1 << q.nElement;
        // False once all the bits are set, since further goods could add nothing.
        return nBits != kAll;
    });
    return nBits;
}

// Overwrites the goods of g_ShopData from the start, so the previous element's list is gone after
// the call. An element without quartz leaves a count of 0.
int CollectCatalogueQuartz(const BYTE* pTable, DWORD dwSize, int nElement)
{
    SShopData& d = g_ShopData;
    int n = 0;
    ForEachCatalogueGood(pTable, dwSize, 2, [&](int nItem) {
        SQuartzInfo q;
        // Several workshops can sell the same quartz, so the n goods gathered so far are searched
        // before one is added.
        if (GetQuartzInfo(nItem, &q) && q.nElement == nElement && std::find(d.nGoods, d.nGoods + n, nItem) == d.nGoods + n)
            d.nGoods[n++] = nItem;
        // Tested after the store: the answer turns false as soon as the array is full, before
        // another entry could be written past its end.
        return n < SHOP_GOODS_MAX;
    });
    d.nGoodsCount = n;
    return n;
}

// ---- the crystal window's costs ----

void GetKiralCostCells(int nMode, int nPosition, int nSelection, SKiralCostCell (&cells)[KIRAL_COUNT])
{
    // Modes other than 2 and 3 keep these empty cells, which is how RunFactoryScreen blanks the
    // costs when it ends with mode 5.
    for (SKiralCostCell& c : cells)
        c = SKiralCostCell{};
    if (nMode != 2 && nMode != 3)
        return;
    int nCosts[KIRAL_COUNT] = {};
    // bHave false puts dashes in all the cells. bZeros tells whether a cost of 0 is written out,
    // as for a slot, or left blank, as for a quartz.
    bool bHave = false, bZeros = true;
    if (nMode == 2 && nSelection >= 0 && nSelection < GEARCORE_SLOTS) {
        const int c = PartyChr(nPosition);
        if (c < CHR_COUNT) {
            const int nLevel = GetSlotLevel(c, nSelection);
            // A slot at the top level has no next cost block, so it gets dashes without asking the
            // table.
            if (nLevel >= GEARCORE_LEVEL_MAX) {
                for (SKiralCostCell& cell : cells)
                    cell = SKiralCostCell{" ---- ", kCostShort};
                return;
            }
            bHave = GetSlotUpgradeCosts(c, nSelection, nLevel, nCosts);
        }
    } else if (nMode == 3 && nSelection > 0) {
        SQuartzInfo q;
        bHave = GetQuartzInfo(nSelection, &q);
        std::copy(std::begin(q.nCost), std::end(q.nCost), nCosts);
        bZeros = false;
    }
    for (int k = 0; k < KIRAL_COUNT; ++k) {
        if (!bHave) {
            cells[k] = SKiralCostCell{" ---- ", kCostShort};
            continue;
        }
        // A quartz usually needs few kinds of crystal; the kinds it does not need stay empty.
        if (nCosts[k] == 0 && !bZeros)
            continue;
        // The text has room for four digits, so the number is capped: a cost of 12000 shows as
        // 9999. The colour on the next line still compares the true cost.
        std::snprintf(cells[k].szText, sizeof(cells[k].szText), " %4d ", std::min(nCosts[k], 9999));
        cells[k].nColor = g_GameState.m_dwKiral[k] < static_cast<DWORD>(nCosts[k]) ? kCostShort : kCostHeld;
    }
}

// ---- the menu ----

int FactoryMenuHelp(int, int nIndex, CWindow*)
{
    static const char* const kLines[4] = {"スロットの強化をします。", "クオーツの合成をします。",
                                          "キラルをお金に換金します。", "終了します。"};
    CampHelpText(nIndex >= 0 && nIndex < 4 ? kLines[nIndex] : "何をしますか？");
    return 0;
}

void FactoryMain()
{
    // Taken before the shop windows open, because the menus here draw this picture behind
    // themselves through DrawCaptureBackdrop.
    ShopCaptureBackdrop();
    s_dwEntryEnables[1] = g_ShopData.wCount != 0 ? 1 : 0;
    s_dwEntryEnables[2] = ShopHasExchange() ? 1 : 0;
    OpenShopWindows(kEntries, s_dwEntryEnables, 4);
    for (;;) {
        // The loop runs until the leave entry or a cancel, both of which reach the else branch.
        // FactoryEntry counts from 1, so rows 0 and 1 become entries 1 and 2.
        const int r = RunShopMenu(FactoryMenuHelp);
        if (r == 0)
            FactoryEntry(1);
        else if (r == 1)
            FactoryEntry(2);
        else if (r == 2)
            RunFactoryScreen(FACTORY_SCREEN_EXCHANGE, 0);
        else
            break;
    }
    CloseShopWindows();
}

void FactoryEntry(int nEntry)
{
    if (nEntry == 2) {
        RunFactoryScreen(FACTORY_SCREEN_SYNTHESIS, -1);
        return;
    }
    if (nEntry != 1)
        return;
    // bListed is false on the first pass only. Later passes find the chooser already added and
    // merely open it again.
    for (bool bListed = false;; bListed = true) {
        // Called with bClose false, so the chooser stays open beside the slot screen, which raises
        // it; it is closed once that screen returns.
        const int nPosition = ChooseMember(140, 78, true, 0, 0, 0, false, bListed);
        if (nPosition < 0) {
            g_FactoryMemberMenu.Close();
            return;
        }
        RunFactoryScreen(FACTORY_SCREEN_SLOTS, nPosition);
        g_FactoryMemberMenu.Close();
    }
}

int ChooseMemberHelp(int, int, CWindow*)
{
    CampHelpText("キャラクターを選択してください。");
    return 0;
}

int ChooseMember(int x, int y, bool bKeepCursor, int, int, int, bool bClose, bool bListed)
{
    int n = 0;
    for (int p = 0; p < 4; ++p) {
        const int c = GetPartyMember(p);
        if (c >= PLAYABLE_CHR_COUNT)
            continue;
        const char* pszName = GetNameText(c, false);
        // The rows skip positions without a playable member, so the position is stored beside the
        // name and n moves on for both.
        s_pszMembers[n] = pszName ? pszName : "";
        s_nMemberPositions[n++] = p;
    }
    // Nobody to choose: answered as a cancel, so no caller asks again.
    if (n == 0)
        return FACTORY_NO_MEMBER;
    SWindowLayout& l = s_MemberLayout;
    // Read before the cursor is corrected or reset below, so that a call without bKeepCursor can
    // put it back at the end.
    const int nRemembered = l.nCursor;
    // The party may have become smaller since the last call, which would leave the remembered row
    // past the end.
    if (l.nCursor < 0 || l.nCursor >= n)
        l.nCursor = 0;
    if (!bKeepCursor)
        l.nCursor = 0;
    l.x = x;
    l.y = y;
    l.nRows = n;
    l.nItemCount = n;
    l.nTop = 0;
    l.ppItems = s_pszMembers;
    l.pdwEnables = nullptr;
    CMenu& m = g_FactoryMemberMenu;
    m.SetFontSize(2);
    m.SetLayout(&l);
    m.m_pfnSelect = ChooseMemberHelp;
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    // The window list is checked as well as the caller's word: a chooser that has dropped out of
    // the list is added again.
    if (!bListed || !IsWindowListed(&m))
        AddWindow(&m, 1, 0);
    m.Open(true, false, false);
    const int r = RunMenu(&m, true, 0, 0, 0, true);
    m.GetLayout(&l);
    // Stored as a row of the whole list, because the next call starts with nTop at 0. A menu
    // without a cursor is remembered as row 0.
    l.nCursor = std::max(0, m.m_nTop + m.m_nCursor);
    if (!bKeepCursor)
        l.nCursor = nRemembered;
    if (bClose)
        m.Close();
    return r >= 0 && r < n ? s_nMemberPositions[r] : FACTORY_NO_MEMBER;
}

// ---- the slot screen ----

void FactorySlotRows(int nChr)
{
    CGearcoreMenu& m = g_GearcoreMenu;
    m.SetRowCount(GEARCORE_SLOTS);
    // Each row starts out closed; the walk along the tree then enables the slots that can be
    // worked on. This also undoes the marks of an earlier call.
    for (int s = 0; s < GEARCORE_SLOTS; ++s) {
        m.m_pszRows[s] = "--------";
        m.SetMenuItemEnable(s, 0);
    }
    if (nChr < 0 || nChr >= CHR_COUNT)
        return;
    SGearcoreTree tree;
    ReadGearcoreTree(nChr, &tree);
    // For a line whose slots stand at levels 3, 1, 0 and 0, the first keeps its dashes, the second
    // can be upgraded, the third can be opened and the fourth keeps its dashes.
    for (int l = 0; l < tree.nLines; ++l) {
        for (int k = 0; k < tree.nLineSlots[l]; ++k) {
            const int s = tree.nSlots[l][k];
            const int nLevel = GetSlotLevel(nChr, s);
            // A finished slot has nothing to offer but still carries the line on, so the walk
            // continues instead of ending here.
            if (nLevel >= GEARCORE_LEVEL_MAX)
                continue;
            if (nLevel > 0) {
                m.m_pszRows[s] = "強化可能";
                m.SetMenuItemEnable(s, 1);
                continue;
            }
            m.m_pszRows[s] = "開封可能";
            m.SetMenuItemEnable(s, 1);
            m.SetSltIcon(s, kUnopenedIcon);
            // Slots further along hang on this one and cannot be opened until it has been.
            break;
        }
    }
}

int SlotHelp(int, int nIndex, CWindow*)
{
    const bool bSlot = nIndex >= 0 && nIndex < GEARCORE_SLOTS;
    // The crystal window takes the slot from here and shows its costs, so it follows the cursor
    // through this callback.
    g_KiralWindow.m_nSelection = bSlot ? nIndex : -1;
    g_KiralWindow.m_wState |= WINDOW_DIRTY;
    if (!bSlot) {
        CampHelpText("開封したいスロットを選択してください。");
        return 0;
    }
    const int nLevel = GetSlotLevel(g_GearcoreMenu.m_nChr, nIndex);
    char sz[160];
    // Level 0 alone does not tell a slot that can be opened from one cut off from the line. The
    // row's enable flag does, so FactorySlotRows must have run for this character first.
    if (nLevel == 0 && g_GearcoreMenu.m_dwEnables[nIndex] != 0)
        std::snprintf(sz, sizeof(sz), "スロット[ %d ]の開封を行えます。", nIndex + 1);
    else if (nLevel == 0)
        std::snprintf(sz, sizeof(sz), "スロット[ %d ]は動力回路が接続していないため、\n開封できません。", nIndex + 1);
    else if (nLevel >= GEARCORE_LEVEL_MAX)
        std::snprintf(sz, sizeof(sz), "スロット[ %d ]はこれ以上強化出来ません。", nIndex + 1);
    else
        std::snprintf(sz, sizeof(sz), "スロット[ %d ]はレベル%dに強化可能です。", nIndex + 1, nLevel + 1);
    CampHelpText(sz);
    return 0;
}

void FactorySlotUpgrade(int nPosition, int nSlot)
{
    const int c = PartyChr(nPosition);
    if (c >= CHR_COUNT || nSlot < 0 || nSlot >= GEARCORE_SLOTS)
        return;
    // Also the level before the raise: further down it chooses between the upgrade message and the
    // opening message.
    const int nLevel = GetSlotLevel(c, nSlot);
    if (nLevel >= GEARCORE_LEVEL_MAX)
        return;
    int nCosts[KIRAL_COUNT];
    // Without its costs a slot cannot be paid for.
    if (!GetSlotUpgradeCosts(c, nSlot, nLevel, nCosts)) {
        MenuSoundEffect(FACTORY_SE_REFUSED);
        return;
    }
    if (!HoldsKiral(nCosts)) {
        Refuse("%cキラルが足りません。", &g_GearcoreMenu);
        return;
    }
    // All the refusals lie above this line, so crystals are taken only for a raise that does
    // follow.
    SpendKiral(nCosts);
    RaiseSlotLevel(c, nSlot);
    // Opening a slot can make the next one on its line available. The rows are rebuilt before the
    // message, so they are right behind it.
    FactorySlotRows(c);
    MenuSoundEffect(FACTORY_SE_UPGRADED);
    char sz[160];
    std::snprintf(sz, sizeof(sz), nLevel > 0 ? "%cスロット[ %d ]を強化しました。" : "%cスロット[ %d ]を開封しました。",
                  kControl, nSlot + 1);
    MessageBoxWait(sz, &g_GearcoreMenu, -1, -1);
    // Comes after RaiseSlotLevel, so the bonus is worked out from the new level.
    RecalcSlotBonus(c);
}

namespace {

void SlotScreen(int nPosition)
{
    const int c = PartyChr(nPosition);
    if (c >= CHR_COUNT)
        return;
    // Mode 2 makes the crystal window show slot costs; its position was set by RunFactoryScreen
    // before this call.
    g_KiralWindow.m_nMode = 2;
    g_KiralWindow.m_nSelection = -1;
    g_KiralWindow.m_wState |= WINDOW_DIRTY;
    CGearcoreMenu& m = g_GearcoreMenu;
    m.Open(c);
    m.m_nMode = GEARCORE_MODE_SLOTS;
    m.SetFontSize(1);
    SWindowLayout l = {160, 224, 8, 28, GEARCORE_SLOTS, 0, 0, 0, m.m_pszRows, m.m_dwEnables};
    m.SetLayout(&l);
    m.m_nArtsTop = 0;
    FactorySlotRows(c);
    m.m_pfnSelect = SlotHelp;
    for (CWindow* w : std::initializer_list<CWindow*>{&m, &g_FactoryMemberMenu, &g_HelpWindow, &g_KiralWindow,
                                                       &g_CaptionWindow, &g_ShopMoney})
        RaiseWindow(w, 1, 0);
    for (;;) {
        // Each run leaves the menu suspended: open it again, its cursor kept.
        m.CWindow::Open(true, false, false);
        m.m_fFadeRate = kFadeRate;
        const int r = RunMenu(&m, true, 0, 0, 0, false);
        if (r < 0)
            break;
        m.GetMenuItemData(r);
        FactorySlotUpgrade(nPosition, r);
        FactorySlotRows(c);
        // The cursor has not moved but the slot's level may have, so the help line and the costs
        // are refreshed by hand.
        SlotHelp(0, r, &m);
    }
    g_KiralWindow.m_wState |= WINDOW_DIRTY;
    g_KiralWindow.m_nSelection = -1;
    m.Close();
}

}  // namespace

// ---- synthesis ----

void SynthesisList_Open(int nCount)
{
    nCount = std::clamp(nCount, 0, SHOP_GOODS_MAX);
    // Sorts the goods of g_ShopData in place, so their order changes for later readers too.
    SortShopItems(g_ShopData.nGoods, nCount);
    CItemList& w = g_SynthesisList;
    int n = 0;
    for (int i = 0; i < nCount; ++i) {
        const int nItem = g_ShopData.nGoods[i];
        // Empty goods are dropped and n counts only the kept ones: goods 0, A, B become rows 0 and
        // 1. The arrays below must all be filled at the same n.
        if (nItem == 0)
            continue;
        w.m_nIds[n] = nItem;
        w.m_byItemIcons[n] = static_cast<BYTE>(GetQuartzRowIcon(nItem));
        w.m_bySheetIcons[n] = static_cast<BYTE>(GetQuartzMark(nItem));
        w.m_nItemValues[n] = 0;
        w.m_pItemPtr[n] = NameOf(nItem);
        // Rows stay enabled whatever the player holds; FactorySynthesize checks room and crystals
        // when one is chosen.
        w.m_dwEnables[n] = 1;
        ++n;
    }
    w.SetFontSize(2);
    // An empty list opens with cursor -1, which SynthesisHelp answers with its general text.
    SWindowLayout l = {192, 78, 11, 29, n, n > 0 ? 0 : -1, 0, 0, w.m_pItemPtr, w.m_dwEnables};
    w.SetLayout(&l);
    w.SetFrameStyle(LIST_KIND_SHEET_ICON);
    w.m_pnItemData = w.m_nIds;
    w.m_pfnSelect = SynthesisHelp;
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    w.m_fOpenX = 192;
    AddWindow(&w, 1, 0);
}

int SynthesisHelp(int nTab, int nIndex, CWindow* pWindow)
{
    const CItemList& w = g_SynthesisList;
    const bool bRow = nIndex >= 0 && nIndex < w.m_nItemCount;
    // The crystal window shows the cost of the quartz under the cursor, so it gets the item id
    // here and not the row.
    g_KiralWindow.m_nSelection = bRow ? w.m_nIds[nIndex] : -1;
    g_KiralWindow.m_wState |= WINDOW_DIRTY;
    if (!bRow) {
        ShopLineText("現在の所持数：------");
        CampHelpText("合成したいクオーツを選択してください。");
        return 0;
    }
    char sz[64];
    std::snprintf(sz, sizeof(sz), "現在の所持数：%4d個", GetItemCount(w.m_nIds[nIndex], true));
    ShopLineText(sz);
    ItemHelpCallback(nTab, nIndex, pWindow);
    return 0;
}

void FactorySynthesize(int nItem)
{
    SQuartzInfo q;
    if (!GetQuartzInfo(nItem, &q)) {
        MenuSoundEffect(FACTORY_SE_REFUSED);
        return;
    }
    const char* pszName = NameOf(nItem);
    char sz[256];
    // The room first: crystals are never spent on a quartz that cannot be kept.
    if (GetItemRoom(nItem) <= 0) {
        MenuSoundEffect(FACTORY_SE_REFUSED);
        std::snprintf(sz, sizeof(sz), "%c#1C%s#0Cは、もうこれ以上持つことはできません。", kControl, pszName);
        MessageBoxWait(sz, &g_SynthesisList, -1, -1);
        return;
    }
    // The second check, made before the question, so the player is not asked to confirm something
    // that cannot be paid for.
    if (!HoldsKiral(q.nCost)) {
        Refuse("%cキラルが足りません。", &g_SynthesisList);
        return;
    }
    std::snprintf(sz, sizeof(sz), "%c#3C%s#0Cを合成します。よろしいですか？", kControl, pszName);
    // Declining leaves both the crystals and the inventory as they were.
    if (!AskYesNoMessage(true, sz))
        return;
    SpendKiral(q.nCost);
    AddItem(nItem, 1);
    MenuSoundEffect(FACTORY_SE_SYNTHESISED);
    std::snprintf(sz, sizeof(sz), "%c#3C%s#0Cを合成しました。", kControl, pszName);
    MessageBoxWait(sz, &g_SynthesisList, -1, -1);
    // Shows the new held count and costs at once, without waiting for the cursor to move.
    SynthesisHelp(0, g_SynthesisList.m_nCursor < 0 ? -1 : g_SynthesisList.m_nTop + g_SynthesisList.m_nCursor,
                  &g_SynthesisList);
}

int ElementHelp(int, int nIndex, CWindow*)
{
    CampHelpText(nIndex >= 0 && nIndex < s_nElementCount ? kElementHelp[s_nElements[nIndex]] : "属性を選択してください。");
    return 0;
}

void FactoryCatalogueSynthesis()
{
    DWORD dwSize = 0;
    const BYTE* p = ReadShopTable(&dwSize);
    if (!p)
        return;
    // The bits are turned into rows below. With bits 0 and 2 set (5), row 0 is element 0 and row 1
    // is element 2.
    const int nBits = CollectCatalogueElements(p, dwSize);
    const char* pszNames[GEARCORE_ELEMENTS];
    s_nElementCount = 0;
    for (int e = 0; e < GEARCORE_ELEMENTS; ++e) {
        if (!(nBits >> e & 1))
            continue;
        pszNames[s_nElementCount] = kElementNames[e];
        s_nElements[s_nElementCount++] = e;
    }
    const int n = s_nElementCount;
    // The holder's destructor hides the menu, so it leaves the window list on each way out of this
    // function.
    auto pMenu = std::make_unique<SListedMenu>();
    CMenu& m = pMenu->menu;
    m.SetFontSize(2);
    SWindowLayout l = {80, 50, std::max(n, 1), 6, n, n > 0 ? 0 : -1, 0, 0, pszNames, nullptr};
    m.SetLayout(&l);
    m.m_pfnSelect = ElementHelp;
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&m, 1, 0);
    for (;;) {
        m.Open(true, false, false);
        ElementHelp(0, m.m_nCursor, &m);
        const int r = RunMenu(&m, true, 0, 0, 0, true);
        // A cancel ends the menu, and so does a result past the last row, which keeps s_nElements
        // from being read out of range when there are no elements.
        if (r < 0 || r >= n)
            break;
        // The work buffer is shared: the table is read again.
        p = ReadShopTable(&dwSize);
        // If the table cannot be read again the count is 0, and an empty list opens instead of the
        // previous element's quartz.
        const int nCount = p ? CollectCatalogueQuartz(p, dwSize, s_nElements[r]) : 0;
        ShopPlaceLine(260, 20);
        SynthesisList_Open(nCount);
        SynthesisLoop();
    }
}

// ---- the screens ----

void RunFactoryScreen(int nType, int nPosition)
{
    // m_nChr receives a party position here, not a character number; synthesis passes -1.
    g_KiralWindow.m_nChr = nPosition;
    switch (nType) {
    case FACTORY_SCREEN_SLOTS:
        SlotScreen(nPosition);
        break;
    case FACTORY_SCREEN_SYNTHESIS:
        g_KiralWindow.m_nMode = 3;
        g_KiralWindow.m_nSelection = -1;
        if (g_ShopData.wType == SHOP_TYPE_FACTORY2) {
            FactoryCatalogueSynthesis();
        } else {
            ShopPlaceLine(260, 20);
            // An ordinary workshop uses the goods already in g_ShopData, while the type-8 branch
            // gathers them anew for each element.
            SynthesisList_Open(g_ShopData.nGoodsCount);
            SynthesisLoop();
        }
        break;
    case FACTORY_SCREEN_EXCHANGE:
        FactoryExchangeScreen();
        break;
    default:
        break;
    }
    g_KiralWindow.m_nMode = 5;
    g_KiralWindow.m_nSelection = -1;
    g_KiralWindow.m_wState |= WINDOW_DIRTY;
}
