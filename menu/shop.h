// Shops opened by the scenario scripts: the shop table, the buy-and-sell
// screen with its catalogue form, the inn and the crystal exchange. The
// medal exchange and the workshop reuse the shop record and these windows.
#pragma once

#include <functional>

#include "menu/camp_item_list.h"
#include "core/game_state_types.h"
#include "ui/money_window.h"

constexpr DWORD SHOP_TABLE_ID = 0x22000C;
constexpr int SHOP_RECORD_SIZE = 18;
constexpr int SHOP_GOODS_MAX = 256;
constexpr int SHOP_NAME_SIZE = 64;
constexpr int SHOP_PARAM_COUNT = 8;

// Shop types.
constexpr int SHOP_TYPE_SHOP = 1;
constexpr int SHOP_TYPE_SHOP2 = 2;
constexpr int SHOP_TYPE_INN = 3;
constexpr int SHOP_TYPE_NONE = 4;
constexpr int SHOP_TYPE_FACTORY = 5;
constexpr int SHOP_TYPE_MEDAL = 6;
constexpr int SHOP_TYPE_CATALOGUE = 7;
constexpr int SHOP_TYPE_FACTORY2 = 8;

// Catalogue categories; 17 is not offered.
constexpr int SHOP_CATEGORY_NONE = 17;
constexpr int SHOP_CATEGORY_COUNT = 16;
// Catalogue entries: flag-set-A bits with a T_MMT row.
constexpr int SHOP_CATALOGUE_ENTRIES = 80;

struct SShopData {
    WORD wId = 0;
    WORD wType = 0;
    WORD wCount = 0;  // goods count; the inn's price per member
    BYTE byParam[SHOP_PARAM_COUNT] = {};  // crystal rates of kinds 0..6, then a spare
    WORD wGoodsOffset = 0;
    WORD wNameOffset = 0;
    char szName[SHOP_NAME_SIZE] = {};
    int nGoodsCount = 0;
    int nGoods[SHOP_GOODS_MAX] = {};
};
extern SShopData g_ShopData;

// ---- the table ----

// The record of a shop in a table of dwSize bytes; null when the index is
// past the offset table, its offset is 0 or the record lies past the end.
const BYTE* FindShopRecord(const BYTE* pTable, DWORD dwSize, int nIndex);
// The record, its goods and name into pData (goods above 256 cut); false,
// with pData unchanged, when any of them lies outside the table.
bool ParseShopRecord(const BYTE* pTable, DWORD dwSize, int nIndex, SShopData* pData);
// Reads the table into the shared work buffer; null when it cannot be read.
const BYTE* ReadShopTable(DWORD* pdwSize);
bool LoadShopData(int nIndex);
// Sorts item ids as the inventory sorts.
void SortShopItems(int* pnItems, int nCount);
int GetShopCategory(int nKind);
const char* GetShopCategoryName(int nCategory);
// The shop indexes of the active catalogue entries, in id order: the
// T_MMT row's byte nField (1 the shop's, 2 the workshop's).
int GetCatalogueShops(int (&nShops)[SHOP_CATALOGUE_ENTRIES], int nField = 1);
// Each good of those shops in a table already read (a shop that cannot be
// read is reported and skipped); fnItem false stops.
void ForEachCatalogueGood(const BYTE* pTable, DWORD dwSize, int nField, const std::function<bool(int nItem)>& fnItem);
// The categories the active catalogue entries offer, ascending.
int CollectCatalogueCategories(int (&nCategories)[SHOP_CATEGORY_COUNT]);
// The goods of a category over the catalogue into g_ShopData, each once,
// sorted; their count (0, and no goods, when the table cannot be read).
int CollectCatalogueItems(int nCategory);
// Both over a table already read.
int CollectCatalogueCategoriesIn(const BYTE* pTable, DWORD dwSize, int (&nCategories)[SHOP_CATEGORY_COUNT]);
int CollectCatalogueItemsIn(const BYTE* pTable, DWORD dwSize, int nCategory);

// ---- the rules ----

// Party list entries before the first empty one times the price word.
int GetInnPrice();
// HP and EP full and conditions cleared for positions 0..3, the trail and
// the party's actors put on the leader.
void InnRestoreParty();
// Whether the exchange entry is offered (any parameter byte set).
bool ShopHasExchange();

// ---- the screens ----

// The script's shop command: the screen of the record's type. 0 for type 4
// and when the record cannot be loaded, else 1.
int OpenShop(int nIndex, int nValue);
void ShopMain();
void InnMain();
void InnRest();
void ShopCategoryMenu();
void ShopBuy(int nCategory);
// What a buy screen pays with: its texts and the purse. The formats take
// the control byte (%c), the name (%s), the count (%d) and the total
// (%llu), in the order of the shop's own texts.
struct SShopCurrency {
    const char* pszListPrompt;  // the help while no row is chosen
    const char* pszCountHelp;   // count, total
    const char* pszShort;       // control byte
    const char* pszAsk;         // control byte, name, count, total
    const char* pszDone;        // control byte, name, count, total
    DWORD (*pfnHeld)();
    void (*pfnPay)(int n);
};
extern const SShopCurrency g_ShopMoneyCurrency;
// The buy list over the goods (category -1: the shop's own) paid with the
// currency; a price times a count is taken whole, never wrapped.
void ShopBuyWith(int nCategory, const SShopCurrency& currency);
void ShopSell();
// The crystal exchange of shops, inns and the workshop.
void FactoryExchangeScreen();
// The workshop's screens (2 slots, 4 synthesis, 6 the exchange) and the
// workshop of types 5 and 8 (factory.h).
void RunFactoryScreen(int nType, int nPosition);
void FactoryMain();

// ---- the windows (the medal exchange and the workshop use them too) ----

// The captured field behind the screen (the clock held meanwhile).
void ShopCaptureBackdrop();
// The main menu of rows entries (enables may be null), the caption, help,
// money and crystal windows; and all of them closed.
void OpenShopWindows(const char* const* ppEntries, DWORD* pdwEnables, int nRows);
void CloseShopWindows();
// The main menu run with its help; the row or a cancel.
int RunShopMenu(PFN_WINDOW_SELECT pfnHelp);
// The one-line window at (x, 356), and its text.
void ShopPlaceLine(int x, int nColumns);
void ShopLineText(const char* pszText);
// The money and crystal windows drawn anew.
void ShopMarkPurse();

// The buy list: goods with whole prices.
class CShopList : public CItemList {
public:
    int GetRowCells(int n, SListCell (&cells)[2]) override;
    DWORD m_dwPrices[WINDOW_MAX_ITEMS] = {};
};

// The four party members' stats, with the item under the buy list's
// cursor tried on those who can take it.
class CPartyStatusWindow : public CWindow {
public:
    void DrawContents() override;
    // The item tried (-1 none: everyone dimmed).
    void SetItem(int nItem);
    int m_nItem = -1;
};

// Crystal rows 0..6, the total (7, never the cursor's) and the exchange (8).
constexpr int EXCHANGE_ROWS = 9;
constexpr int EXCHANGE_ROW_TOTAL = 7;
constexpr int EXCHANGE_ROW_ACTION = 8;
class CExchangeMenu : public CListWindow {
public:
    void Update() override;
    void DrawContents() override;
    int GetRowAtPoint() override;
    void CursorUp() override;
    void CursorDown() override;
    // Kind, icon, held, chosen, value per crystal row.
    int m_nKind[KIRAL_COUNT] = {};
    int m_nHeld[KIRAL_COUNT] = {};
    int m_nChosen[KIRAL_COUNT] = {};
    int m_nValue[KIRAL_COUNT] = {};
    DWORD m_dwRowEnables[EXCHANGE_ROWS] = {};
    int Total() const;
};
void ExchangeList_Fill();
// Row 0..6: the count question for the kind; row 8: the exchange.
void FactoryExchange(int nRow);

extern CMenu g_ShopMenu;
extern CMenu g_ShopCategoryMenu;
extern CWindow g_ShopLineWindow;
extern CShopList g_ShopBuyList;
extern CItemList g_ShopSellList;
extern CPartyStatusWindow g_PartyStatusWindow;
extern CExchangeMenu g_ExchangeList;
extern CMoneyWindow g_ShopMoney;

void PartyStatusWindow_Open(int x, int y);
// The goods (category -1: the shop's own) into the buy list.
int ShopBuyList_Fill(int nCategory);
void ShopBuyList_Open(int nCategory);
int ShopSellList_Refresh(int nTab, int nIndex, CWindow* pWindow);
// Selection callbacks.
int ShopBuyHelp(int nTab, int nIndex, CWindow* pWindow);
int ShopSellHelp(int nTab, int nIndex, CWindow* pWindow);
int ExchangeHelp(int nTab, int nIndex, CWindow* pWindow);
