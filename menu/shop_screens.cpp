// The shop's and the inn's screens: the main menus, the catalogue's
// categories, buying with the party's equipment preview, selling under the
// item tabs, and the inn's rest.
#include <algorithm>
#include <cstdio>

#include "core/bgm.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/mouse_cursor.h"
#include "field/field_frame.h"
#include "menu/camp_menu.h"
#include "menu/factory.h"
#include "menu/menu_hooks.h"
#include "menu/shop.h"
#include "menu/status_window.h"
#include "render/fade.h"
#include "render/font.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/party.h"
#include "ui/caption_window.h"
#include "ui/count_dialog.h"
#include "ui/help_window.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/table_lookup.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"
#include "win_base.h"

CMenu g_ShopMenu;
CMenu g_ShopCategoryMenu;
CWindow g_ShopLineWindow;
CShopList g_ShopBuyList;
CItemList g_ShopSellList;
CPartyStatusWindow g_PartyStatusWindow;
CMoneyWindow g_ShopMoney;

namespace {

constexpr float kFadeRate = 0.8f;
// This byte heads each message text through its leading %c, so it has to be the first argument of
// those formats.
constexpr char kControl = 0x06;
constexpr int kSoundDecide = 1;
constexpr int kSoundBack = 2;
constexpr int kSoundRefuse = 3;
constexpr int kSoundDone = 20;
constexpr int kSoundRest = 13;

const char* const kShopEntries[4] = {" 購  入", " 売  却", " 換  金", " やめる"};
const char* const kInnEntries[2] = {" 休　む", " 換  金"};
// Only the exchange row changes: ShopMain sets entry 2 again on each visit, since the array
// outlives the screen.
DWORD s_dwShopEnables[4] = {1, 1, 1, 1};
const char* s_pszCategoryItems[SHOP_CATEGORY_COUNT];
// Row i of the category menu shows s_pszCategoryItems[i] and stands for category s_nCategories[i].
// The rows are packed, so a row number is not a category number.
int s_nCategories[SHOP_CATEGORY_COUNT];
int s_nCategoryCount;

// The stats of the party status window, in the order shown.
constexpr int kStatRows[9] = {SROW_STR, SROW_DEF, SROW_ATS, SROW_ADF, SROW_SPD,
                              SROW_DEX, SROW_AGL, SROW_MOV, SROW_RNG};
const char* const kStatLabels[9] = {"STR", "DEF", "ATS", "ADF", "SPD", "DEX", "AGL", "MOV", "RNG"};

void Message(const char* pszText, CWindow* pRedraw) { MessageBoxWait(pszText, pRedraw, -1, -1); }

// The count question: OK gives the count, the CANCEL button -3, a cancel -2.
int AskCount(int x, int y, int nMinimum, int nMaximum, int nStart, PFN_WINDOW_SELECT pfnHelp, bool bDecideSound)
{
    // The one shared dialog serves both buying and selling. Its select callback gets the running
    // count where a list would pass a row, which is how BuyCountHelp and SellCountHelp follow the
    // digits.
    CCountDialog& d = g_CountDialog;
    d.Setup(x, y, 4, nMinimum, nMaximum, nStart);
    d.m_pfnSelect = pfnHelp;
    d.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&d, 1, 0);
    d.Open(true, false, false);
    // The help is called once by hand so that its text fits the starting count before the first
    // input. The callback may be null here, unlike in RunShopMenu.
    if (pfnHelp)
        pfnHelp(0, d.m_nValue, &d);
    const int r = RunMenu(&d, true, 0, 0, 0, bDecideSound);
    d.Close();
    if (r == COUNT_BUTTON_OK)
        return d.m_nValue;
    // Both results are negative, so a caller that only wants a count tests for nCount <= 0.
    // BuyItem tells them apart to choose its sound.
    return r == COUNT_BUTTON_CANCEL ? -3 : MENU_CANCEL;
}

int ShopMenuHelp(int, int nIndex, CWindow*)
{
    static const char* const kLines[4] = {"商品を購入します。", "所持品を売却します。", "キラルをお金に換金します。",
                                          "終了します。"};
    // A cursor of -1 or past the four lines gets the general question instead of indexing the
    // table.
    CampHelpText(nIndex >= 0 && nIndex < 4 ? kLines[nIndex] : "何をしますか？");
    return 0;
}

int InnMenuHelp(int, int nIndex, CWindow*)
{
    // The exchange row shares the general question with the state where no row is chosen.
    CampHelpText(nIndex == 0 ? "休憩して回復をします。" : "何をしますか？");
    return 0;
}

int ShopCategoryHelp(int, int nIndex, CWindow*)
{
    const char* psz = "商品の種別を選んでください。";
    if (nIndex >= 0 && nIndex < s_nCategoryCount) {
        // The row is turned into its category number first. Categories without a case here keep
        // the general prompt, as does a cursor outside the list.
        switch (s_nCategories[nIndex]) {
        case 0: psz = "武器を購入します。"; break;
        case 12: psz = "防具を購入します。"; break;
        case 13: psz = "アクセサリを購入します。"; break;
        case 14: psz = "道具を購入します。"; break;
        case 15: psz = "食材を購入します。"; break;
        default: break;
        }
    }
    CampHelpText(psz);
    return 0;
}

// ---- buying ----

int s_nBuyItem;
// The selection callbacks take no currency argument and read it from here. ShopBuyWith sets it for
// the length of one buy screen and puts the money currency back, so it never stays pointing at a
// caller's record.
const SShopCurrency* s_pCurrency = &g_ShopMoneyCurrency;

unsigned long long BuyTotal(int nItem, int nCount)
{
    // The product is formed in 64 bits. A price of 100000000 times 99 is 9900000000, which 32 bits
    // would wrap to a small sum that the purse could cover. A negative count is priced as 0.
    return static_cast<unsigned long long>(GetItemPrice(nItem)) * static_cast<unsigned>(std::max(nCount, 0));
}

int BuyCountHelp(int, int nCount, CWindow*)
{
    char sz[128];
    std::snprintf(sz, sizeof(sz), s_pCurrency->pszCountHelp, nCount, BuyTotal(s_nBuyItem, nCount));
    CampHelpText(sz);
    return 0;
}

void BuyItem(int nItem)
{
    const SShopCurrency& cur = *s_pCurrency;
    const char* pszName = GetTableLookup().GetItemName(nItem);
    if (!pszName)
        pszName = "";
    char sz[256];
    // The room left for the item is also the upper limit of the count question, so a purchase
    // cannot ask AddItem for more than fits. With no room the question is not asked at all.
    const int nRoom = GetItemRoom(nItem);
    if (nRoom <= 0) {
        MenuSoundEffect(kSoundRefuse);
        std::snprintf(sz, sizeof(sz), "%c#1C%s#0Cは、もうこれ以上持つことはできません。", kControl, pszName);
        Message(sz, &g_ShopBuyList);
        return;
    }
    s_nBuyItem = nItem;
    // The question is opened with bDecideSound false because the sound depends on what follows:
    // back for the CANCEL button, refuse when the purse falls short, decide when the purchase goes
    // on to be confirmed.
    const int nCount = AskCount(464, 96, 1, nRoom, 1, BuyCountHelp, false);
    if (nCount == -3)
        MenuSoundEffect(kSoundBack);
    if (nCount <= 0)
        return;
    const unsigned long long qwTotal = BuyTotal(nItem, nCount);
    // The 64-bit total is compared before any narrowing. Three at 500 make 1500: a purse of 1499
    // is refused, one of 1500 passes and ends at 0. This test is also what makes the cast to int
    // for pfnPay hold.
    if (qwTotal > cur.pfnHeld()) {
        MenuSoundEffect(kSoundRefuse);
        std::snprintf(sz, sizeof(sz), cur.pszShort, kControl);
        Message(sz, &g_ShopBuyList);
        return;
    }
    MenuSoundEffect(kSoundDecide);
    std::snprintf(sz, sizeof(sz), cur.pszAsk, kControl, pszName, nCount, qwTotal);
    // Nothing has been changed up to this point, so a refusal simply returns to the list.
    if (!AskYesNoMessage(true, sz))
        return;
    ShopMarkPurse();
    AddItem(nItem, nCount);
    // Within what is held, which an int holds.
    cur.pfnPay(static_cast<int>(qwTotal));
    MenuSoundEffect(kSoundDone);
    std::snprintf(sz, sizeof(sz), cur.pszDone, kControl, pszName, nCount, qwTotal);
    Message(sz, &g_ShopBuyList);
}

// ---- selling ----

int s_nSellItem;

// Writes the unit price, the count and the total into the one-line window. The total comes from
// CalcSellValue for the whole count, as in SellItem, rather than from multiplying the shown unit
// price, so the line and the payment rest on the same calculation.
void SellLine(int nCount)
{
    const DWORD dwUnit = CalcSellValue(GetItemPrice(s_nSellItem), 1);
    char sz[96];
    std::snprintf(sz, sizeof(sz), "売却価格：%5ux%2d = %7u", static_cast<unsigned>(dwUnit), nCount,
                  static_cast<unsigned>(CalcSellValue(GetItemPrice(s_nSellItem), nCount)));
    ShopLineText(sz);
}

int SellCountHelp(int, int nCount, CWindow*)
{
    char sz[128];
    std::snprintf(sz, sizeof(sz), "%d個を%uベルクで売却します。", nCount,
                  static_cast<unsigned>(CalcSellValue(GetItemPrice(s_nSellItem), nCount)));
    CampHelpText(sz);
    SellLine(nCount);
    return 0;
}

void SellItem(int nItem)
{
    // An item that no longer has a slot is ignored. The slot's count is then the upper limit of
    // the question, so no more than the held number can be sold.
    const int nSlot = FindItemSlot(nItem);
    if (nSlot < 0)
        return;
    // SellCountHelp and SellLine price the item named here, so it must be set before AskCount
    // calls the help for the first time.
    s_nSellItem = nItem;
    const int nCount = AskCount(464, 96, 1, g_GameState.m_Items[nSlot].m_wCount, 1, SellCountHelp, true);
    if (nCount <= 0)
        return;
    const char* pszName = GetTableLookup().GetItemName(nItem);
    if (!pszName)
        pszName = "";
    // The value is worked out once, and the same figure is shown in the question, paid and
    // reported.
    const DWORD dwValue = CalcSellValue(GetItemPrice(nItem), nCount);
    char sz[256];
    std::snprintf(sz, sizeof(sz), "%c#1C%s#0Cを%d個、%uベルクで売却します。よろしいですか？", kControl, pszName, nCount,
                  static_cast<unsigned>(dwValue));
    if (!AskYesNoMessage(true, sz))
        return;
    ShopMarkPurse();
    RemoveItem(nItem, nCount);
    // AddMoney is given an int, so a value above 0x7FFFFFFF is cut to that limit instead of
    // turning negative in the cast.
    AddMoney(static_cast<int>(std::min<DWORD>(dwValue, 0x7FFFFFFF)));
    MenuSoundEffect(kSoundDone);
    std::snprintf(sz, sizeof(sz), "%c#1C%s#0Cを%d個、%uベルクで売却しました。", kControl, pszName, nCount,
                  static_cast<unsigned>(dwValue));
    Message(sz, &g_ShopSellList);
}

bool Sellable(int nItem)
{
    // An item without a data record is not offered. Otherwise bit 0x08 of byte 2 decides: 0x0C
    // qualifies, 0x04 does not. ShopSellList_Refresh passes this as the filter of its rows.
    const BYTE* p = FindItemData(nItem);
    return p && (p[2] & 0x08) != 0;
}

// ---- the inn ----

void InnRestFrames(bool (*pfnGoOn)(), bool bField)
{
    // Runs frames for as long as pfnGoOn returns true. Messages are pumped on each pass, including
    // passes where StepFrame reports no frame due, so the window keeps responding during a fade.
    while (pfnGoOn()) {
        Sleep(0);
        PumpMessages();
        if (!g_FrameTimer.StepFrame())
            continue;
        // InnRest uses the menu branch while the screen darkens and the field branch once the shop
        // windows are gone. Only the field branch advances the fade with its own UpdateFade call.
        if (bField) {
            UpdateFade(g_FrameTimer.m_fFrameDelta);
            DrawFieldFrame(true, true);
        } else {
            DrawMenuScreen(&g_ShopMenu);
        }
    }
}

}  // namespace

// ---- shared with the workshop and the exchanges ----

void ShopLineText(const char* pszText)
{
    g_ShopLineWindow.SetText(pszText);
    g_ShopLineWindow.m_wState |= WINDOW_DIRTY;
}

void ShopMarkPurse()
{
    // The crystal window is marked together with the money because both belong to the purse shown
    // beside the menu. The call only sets flags and draws nothing itself.
    g_KiralWindow.m_wState |= WINDOW_DIRTY;
    g_ShopMoney.m_wState |= WINDOW_DIRTY;
}

void ShopPlaceLine(int x, int nColumns)
{
    CWindow& w = g_ShopLineWindow;
    // The font size is set before the geometry, whose last two arguments count characters and
    // lines rather than pixels.
    w.SetFontSize(2);
    w.SetGeometry(x, 356, nColumns, 1);
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&w, 1, 0);
    w.Open(false, false, false);
}

// The backdrop of the whole screen: the field as it stood.
void ShopCaptureBackdrop()
{
    g_FrameTimer.Pause();
    CaptureFieldFrame(false);
    SetCursorShape(24);
    g_FrameTimer.Resume(0);
}

void OpenShopWindows(const char* const* ppEntries, DWORD* pdwEnables, int nRows)
{
    CMenu& m = g_ShopMenu;
    m.SetFontSize(2);
    // The layout lists x, y, visible rows, columns, item count, cursor, first row shown, one
    // further value, the texts and the enables. The other screens here fill it in the same order.
    SWindowLayout l = {32, 58, nRows, 8, nRows, 0, 0, 0, ppEntries, pdwEnables};
    m.SetLayout(&l);
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    g_HelpWindow.OpenFramed(144, 408, 55, 2, HELP_MODE_SET_TEXT, HELP_BACKGROUND_FRAME);
    // The caption is the loaded record's name, so the shop data must be in g_ShopData before the
    // windows open.
    g_CaptionWindow.Show(g_ShopData.szName);
    g_ShopMoney.m_pfnBackdrop = DrawCaptureBackdrop;
    g_ShopMoney.Open(29, 372, MONEY_WINDOW_SMALL);
    g_KiralWindow.m_nChr = 0;
    g_KiralWindow.Open(14, 208, 5);
}

void CloseShopWindows()
{
    g_CaptionWindow.Close();
    g_HelpWindow.Close();
    g_ShopMenu.Close();
    g_KiralWindow.Close();
    g_ShopMoney.Close();
}

int RunShopMenu(PFN_WINDOW_SELECT pfnHelp)
{
    CMenu& m = g_ShopMenu;
    // The layout is not set again here, so the cursor stays on the last row used when the player
    // returns from a sub-screen. OpenShopWindows must have run first, and pfnHelp must not be null
    // because it is called below without a test.
    m.m_pfnSelect = pfnHelp;
    AddWindow(&m, 1, 0);
    m.Open(true, false, false);
    pfnHelp(0, m.m_nCursor, &m);
    return RunMenu(&m, true, 0, 0, 0, true);
}

// ---- the lists ----

// The amount column of the list kind, with the whole price.
int CShopList::GetRowCells(int n, SListCell (&cells)[2])
{
    // The list kind supplies the cells and their number, then the text of cell 0 is replaced. The
    // value 0 passed in is only a filler. A price of 500 becomes eight characters, right-aligned.
    // m_dwPrices is filled in step with m_nIds, so n selects the same good in both.
    const int nCells = GetListValueCells(LIST_KIND_AMOUNT, 0, cells);
    std::snprintf(cells[0].szText, sizeof(cells[0].szText), " %7u", static_cast<unsigned>(m_dwPrices[n]));
    return nCells;
}

int ShopBuyList_Fill(int nCategory)
{
    // Choosing a category rewrites the goods in g_ShopData with those collected from the
    // catalogue, so a later fill with -1 would list that category. A negative category reads the
    // goods as they stand.
    const int nCount = nCategory < 0 ? g_ShopData.nGoodsCount : CollectCatalogueItems(nCategory);
    CShopList& w = g_ShopBuyList;
    const ITableLookup& tables = GetTableLookup();
    int n = 0;
    for (int i = 0; i < nCount && n < SHOP_GOODS_MAX; ++i) {
        const int nItem = g_ShopData.nGoods[i];
        w.m_nIds[n] = nItem;
        // An item whose kind is negative gets icon 0, since a negative number would turn into a
        // large one in the BYTE.
        w.m_byItemIcons[n] = static_cast<BYTE>(std::max(tables.GetItemKind(nItem), 0));
        const char* pszName = tables.GetItemName(nItem);
        w.m_pItemPtr[n] = pszName ? pszName : "";
        w.m_dwPrices[n] = GetItemPrice(nItem);
        // Goods stay selectable even when the purse or the room is too small, so that BuyItem can
        // tell the player which of the two is the reason.
        w.m_dwEnables[n] = 1;
        ++n;
    }
    w.m_nItemCount = n;
    return n;
}

void ShopBuyList_Open(int nCategory)
{
    CShopList& w = g_ShopBuyList;
    const int n = ShopBuyList_Fill(nCategory);
    w.SetFontSize(2);
    // Twelve rows are visible. An empty list starts with cursor -1, which ShopBuyHelp answers with
    // the prompt instead of reading an item.
    SWindowLayout l = {164, 78, 12, 32, n, n > 0 ? 0 : -1, 0, 0, w.m_pItemPtr, w.m_dwEnables};
    w.SetLayout(&l);
    w.SetFrameStyle(LIST_KIND_AMOUNT);
    w.m_pnItemData = w.m_nIds;
    w.m_pfnSelect = ShopBuyHelp;
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    w.m_fOpenX = 164;
    AddWindow(&w, 1, 0);
}

int ShopBuyHelp(int nTab, int nIndex, CWindow* pWindow)
{
    const CShopList& w = g_ShopBuyList;
    char sz[64];
    // With no row chosen the three panels that depend on the cursor are reset together: the held
    // count, the help and the equipment trial.
    if (nIndex < 0 || nIndex >= w.m_nItemCount) {
        ShopLineText("現在の所持数：------");
        CampHelpText(s_pCurrency->pszListPrompt);
        g_PartyStatusWindow.SetItem(-1);
        return 0;
    }
    const int nItem = w.m_nIds[nIndex];
    std::snprintf(sz, sizeof(sz), "現在の所持数：%4d個", GetItemCount(nItem, true));
    ShopLineText(sz);
    ItemHelpCallback(nTab, nIndex, pWindow);
    // The status window recalculates the party with this item when it next draws, which makes
    // moving the cursor the trigger of the preview.
    g_PartyStatusWindow.SetItem(nItem);
    return 0;
}

int ShopSellList_Refresh(int, int, CWindow*)
{
    CItemList& w = g_ShopSellList;
    // The tab is read from the window, not from the arguments, so a direct call and the tab
    // callback give the same list. The clamp keeps a tab outside the range from reaching
    // FillItemRows.
    const int n = FillItemRows(&w, std::clamp(w.m_nTab, 0, LIST_TAB_COUNT - 1), Sellable);
    // The shop shows them in the inventory's order of kinds.
    struct SRow {
        int nId;
        BYTE byIcon;
        SHORT nValue;
        const char* pszName;
        DWORD dwEnable;
    };
    // Five parallel arrays describe a row, so they are gathered into records, sorted as one and
    // written back. Sorting the ids alone would leave names and counts on the wrong items.
    static SRow s_Rows[WINDOW_MAX_ITEMS];
    for (int i = 0; i < n; ++i)
        s_Rows[i] = {w.m_nIds[i], w.m_byItemIcons[i], w.m_nItemValues[i], w.m_pItemPtr[i], w.m_dwEnables[i]};
    std::stable_sort(s_Rows, s_Rows + n, [](const SRow& a, const SRow& b) {
        // Both sides are compared with a count of 1, so the held numbers play no part. Items that
        // compare equal keep the order FillItemRows gave them.
        return CompareItems(SItemSlot{static_cast<WORD>(a.nId), 1}, SItemSlot{static_cast<WORD>(b.nId), 1}) < 0;
    });
    for (int i = 0; i < n; ++i) {
        w.m_nIds[i] = s_Rows[i].nId;
        w.m_byItemIcons[i] = s_Rows[i].byIcon;
        // An item keeps one slot: its count is the held count.
        w.m_nItemValues[i] = s_Rows[i].nValue;
        w.m_pItemPtr[i] = s_Rows[i].pszName;
        w.m_dwEnables[i] = s_Rows[i].dwEnable;
    }
    return 0;
}

int ShopSellHelp(int nTab, int nIndex, CWindow* pWindow)
{
    const CItemList& w = g_ShopSellList;
    if (nIndex < 0 || nIndex >= w.m_nItemCount) {
        ShopLineText("売却価格：------------------");
        CampHelpText("何を売却しますか？");
        return 0;
    }
    s_nSellItem = w.m_nIds[nIndex];
    // While browsing, the line shows the value of the whole held stock. Once the count question is
    // open, SellCountHelp rewrites it for the chosen count.
    SellLine(GetItemCount(s_nSellItem, false));
    ItemHelpCallback(nTab, nIndex, pWindow);
    return 0;
}

// ---- the party status window ----

void PartyStatusWindow_Open(int x, int y)
{
    CPartyStatusWindow& w = g_PartyStatusWindow;
    w.SetFontSize(1);
    w.SetGeometry(x, y, 22, 27);
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    w.m_nItem = -1;
    AddWindow(&w, 1, 0);
    w.Open(false, false, false);
    w.m_wState |= WINDOW_DIRTY;
}

void CPartyStatusWindow::SetItem(int nItem)
{
    m_nItem = nItem;
    m_wState |= WINDOW_DIRTY;
}

void CPartyStatusWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    PutText(0, 0, "◆━                        ━◆", 10, FONT_WEIGHT_NORMAL);
    PutText(0, 0, "     Equip Status", 10, FONT_WEIGHT_NORMAL);
    for (int p = 0; p < 4; ++p) {
        const DWORD c = g_GameState.m_dwParty[p];
        if (c >= PLAYABLE_CHR_COUNT)
            continue;
        const int nChr = static_cast<int>(c);
        // Each member takes 94 pixels, which puts the stats at y 32, 126, 220 and 314 with the
        // name 16 above. An unplayable entry is skipped and leaves its block blank, without moving
        // the others up.
        const int y = 32 + 94 * p;
        const char* pszName = GetNameText(nChr, false);
        PutText(6, y - 16, pszName ? pszName : "", 0, FONT_WEIGHT_NORMAL);
        // Who can take the item tries it in its slot; an accessory goes to
        // the second accessory slot when the first is taken.
        int nSlot = m_nItem > 0 ? GetEquipSlot(m_nItem) : EQUIP_SLOT_NONE;
        const bool bTries = nSlot != EQUIP_SLOT_NONE && CanChrEquip(nChr, m_nItem);
        // Slots 3 and 4 both hold accessories. With slot 3 empty the item is tried there; with
        // slot 3 filled it is tried in slot 4, whether or not that one is taken.
        if (bTries && nSlot == 3 && GetEquip(nChr, 3) != 0)
            nSlot = 4;
        SStatusView v;
        // Passing -1 for slot and item asks for the current stats without a trial. Those members
        // are drawn in colour 6 and without arrows.
        ComputeStatusView(nChr, STATUS_MODE_EQUIP, bTries ? nSlot : -1, bTries ? m_nItem : -1, &v);
        for (int k = 0; k < 9; ++k) {
            // The nine stats fill a left column of five and a right column of four. AGL is k = 6,
            // so it stands at x 72, one line (13 pixels) below the block's first.
            const int x = k < 5 ? 6 : 72;
            const int ry = y + 13 * (k % 5);
            PutText(x, ry, kStatLabels[k], 12, FONT_WEIGHT_NORMAL);
            const int r = kStatRows[k];
            const int nColor = bTries ? v.nColor[r] : 6;
            char sz[16];
            std::snprintf(sz, sizeof(sz), "%4d", v.nValue[r]);
            PutText(x + 24, ry, sz, nColor, FONT_WEIGHT_NORMAL);
            if (bTries && v.nArrow[r] != 0)
                DrawIconWork(POINT{x + 56, ry}, v.nArrow[r]);
        }
        if (p < 3)
            PutText(0, y + 68, "◆━━━━━━━━━━━━━━◆", 10, FONT_WEIGHT_NORMAL);
    }
}

// ---- the screens ----

const SShopCurrency g_ShopMoneyCurrency = {
    "何を購入しますか？",
    "%d個を%lluベルクで購入します。",
    "%cベルクが足りません。",
    "%c#1C%s#0Cを%d個、%lluベルクで購入します。よろしいですか？",
    "%c#1C%s#0Cを%d個、%lluベルクで購入しました。",
    [] { return g_GameState.m_dwMoney; },
    SubMoney,
};

void ShopBuy(int nCategory) { ShopBuyWith(nCategory, g_ShopMoneyCurrency); }

void ShopBuyWith(int nCategory, const SShopCurrency& currency)
{
    s_pCurrency = &currency;
    // The status window and the one-line window are opened before the list because ShopBuyHelp
    // writes to both as soon as the list is shown.
    PartyStatusWindow_Open(464, 16);
    ShopPlaceLine(260, 20);
    ShopBuyList_Open(nCategory);
    CShopList& w = g_ShopBuyList;
    for (;;) {
        // The list is opened again on each round because the count question and the messages have
        // taken the input meanwhile.
        w.Open(true, false, false);
        w.m_fFadeRate = kFadeRate;
        w.m_wState |= WINDOW_DIRTY;
        ShopBuyHelp(0, w.m_nCursor, &w);
        const int r = RunMenu(&w, true, 0, 0, 0, true);
        if (r == MENU_CANCEL || r < 0)
            break;
        if (r < w.m_nItemCount)
            BuyItem(w.m_nIds[r]);
        // The goods do not change with a purchase, so the list is not refilled. Only the held
        // count beside it needs refreshing.
        ShopBuyHelp(0, w.m_nCursor, &w);
    }
    // The catalogue's category menu stays visible behind the list until here. For a shop without
    // categories this closes a menu that was not opened by this screen.
    g_ShopCategoryMenu.Close();
    w.Close();
    g_PartyStatusWindow.Close();
    g_ShopLineWindow.Close();
    s_pCurrency = &g_ShopMoneyCurrency;
}

void ShopSell()
{
    ShopPlaceLine(194, 29);
    CItemList& w = g_ShopSellList;
    w.m_nTab = 0;
    w.m_nCursor = -1;
    // The rows are filled before the layout is built, since the layout takes its item count and
    // starting cursor from them.
    ShopSellList_Refresh(0, 0, &w);
    w.SetFontSize(2);
    SWindowLayout l = {164, 78, 10, 29, w.m_nItemCount, w.m_nItemCount > 0 ? 0 : -1, 0, 0, w.m_pItemPtr,
                       w.m_dwEnables};
    w.SetLayout(&l);
    w.SetFrameStyle(LIST_KIND_ITEM_TABS);
    // The height is worked out after SetFrameStyle so that it includes the header of the tabbed
    // style. The outer height adds 32 pixels for the frame.
    w.m_nHeight = w.m_nHeader + w.m_nRowHeight * w.m_nRows;
    w.m_nOuterHeight = w.m_nHeight + 32;
    w.m_nTabCount = LIST_TAB_COUNT;
    w.m_nTab = 0;
    w.m_pnItemData = w.m_nIds;
    w.m_pfnSelect = ShopSellHelp;
    w.m_pfnTab = ShopSellList_Refresh;
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    w.m_fOpenX = 164;
    AddWindow(&w, 1, 0);
    for (;;) {
        w.Open(true, false, false);
        w.m_fFadeRate = kFadeRate;
        w.m_wState |= WINDOW_DIRTY;
        ShopSellHelp(0, w.m_nCursor, &w);
        const int r = RunMenu(&w, true, 0, 0, 0, true);
        if (r == MENU_CANCEL || r < 0)
            break;
        if (r < w.m_nItemCount)
            SellItem(w.m_nIds[r]);
        // Selling the last of an item removes its row. If it was row 4 of five, index 4 now lies
        // past the end, so the cursor and the scroll are clamped before the next round reads them.
        ShopSellList_Refresh(0, 0, &w);
        w.ClampScroll();
    }
    w.Close();
    g_ShopLineWindow.Close();
}

void ShopCategoryMenu()
{
    s_nCategoryCount = CollectCatalogueCategories(s_nCategories);
    for (int i = 0; i < s_nCategoryCount; ++i)
        s_pszCategoryItems[i] = GetShopCategoryName(s_nCategories[i]);
    CMenu& m = g_ShopCategoryMenu;
    m.SetFontSize(2);
    // At most 12 rows are visible, so a full set of 16 categories scrolls. With none the window
    // keeps one row and a cursor of -1.
    SWindowLayout l = {80, 74, std::clamp(s_nCategoryCount, 1, 12), 10, s_nCategoryCount,
                       s_nCategoryCount > 0 ? 0 : -1, 0, 0, s_pszCategoryItems, nullptr};
    m.SetLayout(&l);
    m.m_pfnSelect = ShopCategoryHelp;
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    for (;;) {
        // ShopBuyWith closes this menu on its way out, so it has to be added and opened again on
        // each round. The layout is kept, and with it the cursor.
        AddWindow(&m, 1, 0);
        m.Open(true, false, false);
        ShopCategoryHelp(0, m.m_nCursor, &m);
        const int r = RunMenu(&m, true, 0, 0, 0, true);
        if (r < 0 || r >= s_nCategoryCount)
            break;
        ShopBuy(s_nCategories[r]);
    }
    m.Close();
}

void ShopMain()
{
    // The windows opened next draw this captured picture behind themselves, so it has to be taken
    // first.
    ShopCaptureBackdrop();
    s_dwShopEnables[2] = ShopHasExchange() ? 1 : 0;
    OpenShopWindows(kShopEntries, s_dwShopEnables, 4);
    for (;;) {
        const int r = RunShopMenu(ShopMenuHelp);
        if (r == 0) {
            if (g_ShopData.wType == SHOP_TYPE_CATALOGUE)
                ShopCategoryMenu();
            else
                ShopBuy(-1);
        } else if (r == 1) {
            ShopSell();
        } else if (r == 2) {
            RunFactoryScreen(6, 0);
        } else {
            // The last entry and a cancel both end here, since neither gives a row from 0 to 2.
            break;
        }
    }
    CloseShopWindows();
}

void InnMain()
{
    ShopCaptureBackdrop();
    OpenShopWindows(kInnEntries, nullptr, 2);
    for (;;) {
        const int r = RunShopMenu(InnMenuHelp);
        if (r == 1) {
            RunFactoryScreen(6, 0);
            continue;
        }
        if (r != 0)
            break;
        const int nPrice = GetInnPrice();
        char sz[160];
        std::snprintf(sz, sizeof(sz), "%c#0C宿泊料は#3C%dベルク#0Cとなります。よろしいですか？", kControl, nPrice);
        if (!AskYesNoMessage(true, sz))
            continue;
        // The purse is checked after the player agrees to the price. With a price of 400, holding
        // 399 brings the message and returns to the menu, while 400 is enough and leaves 0.
        if (g_GameState.m_dwMoney < static_cast<DWORD>(nPrice)) {
            std::snprintf(sz, sizeof(sz), "%cベルクが足りません。", kControl);
            Message(sz, &g_ShopMenu);
            continue;
        }
        SubMoney(nPrice);
        // The shop windows are closed before the rest, which ends by drawing the field. This path
        // therefore returns directly instead of reaching the close at the end.
        CloseShopWindows();
        InnRest();
        return;
    }
    CloseShopWindows();
}

void InnRest()
{
    FadeOutBgm(-1, 1000, 0);
    MenuSoundEffect(kSoundRest);
    FadeOut(kFadeRate, 255, 0);
    InnRestFrames([] { return IsFadingOut(); }, false);
    // The party is restored after the fade-out has finished, so the actors' move to the leader is
    // not seen.
    InnRestoreParty();
    g_FrameTimer.SetInterval(2, 3000);
    // The dark pause draws no frames but still pumps messages. The music and the fade-in wait
    // until it has ended.
    while (!g_FrameTimer.IsIntervalDone(2)) {
        Sleep(1);
        PumpMessages();
    }
    const int nBgm = MenuGetSceneBgm();
    // A negative number means there is no tune to start, and the field then comes back without a
    // PlayBgm call.
    if (nBgm >= 0)
        PlayBgm(nBgm, 0);
    FadeIn(kFadeRate, 0);
    InnRestFrames([] { return IsFading(); }, true);
}
