// The shop table, the catalogue, the inn's rules and the dispatch of the
// script's shop command.
#include "menu/shop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/mouse_cursor.h"
#include "core/work_memory.h"
#include "field/actor_move.h"
#include "menu/factory.h"
#include "menu/menu_hooks.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/party.h"
#include "ui/table_lookup.h"

// Turns records of the packed shop table into an SShopData and runs the screen that fits the
// shop's type. OpenShop loads one record into g_ShopData through ReadShopTable and
// ParseShopRecord, then branches on its type; the inn price and the exchange test read the same
// global, so a load has to come first. The catalogue path instead walks the shops whose flags are
// set, gathers their goods without duplicates, and puts the chosen category's items into
// g_ShopData. Table pointers lead into a shared buffer, so they are used at once and not kept.
SShopData g_ShopData;

namespace {

// Kinds by category row; rows 0..11 are all weapons.
constexpr BYTE kCategoryKinds[SHOP_CATEGORY_COUNT][2] = {
    {9, 0}, {28, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0},
    {7, 0}, {8, 0}, {11, 0}, {30, 0}, {10, 12}, {13, 0}, {14, 0}, {20, 0},
};
const char* const kCategoryNames[SHOP_CATEGORY_COUNT] = {
    "  武  器", "  法  剣", "  棒術具", "  双  剣", "    鞭",     "    銃",   " レイピア", "  大  剣",
    "  大  砲", "  手  甲", "    刀",   "    鎌",   "  防  具", "アクセサリ", "  道  具", "  食  材",
};

// The offset table ends where the lowest record begins: its word count.
DWORD ShopIndexCount(const BYTE* p, DWORD dwSize)
{
    // Starts at the table's end and drops as smaller offsets turn up. With words 6, 0, 20 the
    // first sets it to 6, the zero is passed over as an empty entry, and the loop ends after three
    // words, where the record at byte 6 begins.
    DWORD dwLowest = dwSize;
    DWORD n = 0;
    while (2 * n + 2 <= dwLowest) {
        const WORD w = ReadWord(p + 2 * n);
        if (w != 0 && w < dwLowest)
            dwLowest = w;
        // A word that is itself part of the lowest record does not count.
        if (2 * n + 2 > dwLowest)
            break;
        ++n;
    }
    return n;
}

std::vector<BYTE>& OwnBuffer()
{
    static std::vector<BYTE> s_Buffer;
    return s_Buffer;
}

}  // namespace

// ---- the table ----

const BYTE* FindShopRecord(const BYTE* pTable, DWORD dwSize, int nIndex)
{
    if (!pTable || nIndex < 0 || static_cast<DWORD>(nIndex) >= ShopIndexCount(pTable, dwSize))
        return nullptr;
    // An offset of 0 marks an empty entry. Otherwise the whole fixed-size record must fit, so the
    // parser can read its fields without further checks.
    const WORD wOffset = ReadWord(pTable + 2 * nIndex);
    if (wOffset == 0 || static_cast<DWORD>(wOffset) + SHOP_RECORD_SIZE > dwSize)
        return nullptr;
    return pTable + wOffset;
}

bool ParseShopRecord(const BYTE* pTable, DWORD dwSize, int nIndex, SShopData* pData)
{
    const BYTE* p = FindShopRecord(pTable, dwSize, nIndex);
    if (!p) {
        DebugPrintf("shop %d: no such record in the shop table\n", nIndex);
        return false;
    }
    // Filled locally and copied out only at the end, so a record that fails a check leaves the
    // caller's data as it was.
    SShopData d;
    d.wId = ReadWord(p);
    d.wType = ReadWord(p + 2);
    d.wCount = ReadWord(p + 4);
    std::memcpy(d.byParam, p + 6, SHOP_PARAM_COUNT);
    d.wGoodsOffset = ReadWord(p + 14);
    d.wNameOffset = ReadWord(p + 16);
    // Checked before the subtraction below, which would wrap round for an offset past the end.
    if (d.wNameOffset >= dwSize) {
        DebugPrintf("shop %d: its name lies outside the shop table\n", nIndex);
        return false;
    }
    // The name stops at its terminator, the table's end or the last byte but one of szName,
    // whichever comes first, so there is room for the closing zero.
    const DWORD dwNameRoom = std::min<DWORD>(dwSize - d.wNameOffset, SHOP_NAME_SIZE - 1);
    const char* pszName = reinterpret_cast<const char*>(pTable + d.wNameOffset);
    const size_t nNameLength = strnlen(pszName, dwNameRoom);
    std::memcpy(d.szName, pszName, nNameLength);
    d.szName[nNameLength] = '\0';
    // The inn's count word is its price; it has no goods list.
    if (d.wType != SHOP_TYPE_INN) {
        // Only nGoodsCount gets the capped number; wCount keeps the word from the table. The range
        // check below uses the capped count too.
        int nCount = d.wCount;
        if (nCount > SHOP_GOODS_MAX) {
            DebugPrintf("shop %d: %d goods, the first %d kept\n", nIndex, nCount, SHOP_GOODS_MAX);
            nCount = SHOP_GOODS_MAX;
        }
        if (static_cast<DWORD>(d.wGoodsOffset) + 2u * static_cast<DWORD>(nCount) > dwSize) {
            DebugPrintf("shop %d: its goods lie outside the shop table\n", nIndex);
            return false;
        }
        for (int i = 0; i < nCount; ++i)
            d.nGoods[i] = ReadWord(pTable + d.wGoodsOffset + 2 * i);
        d.nGoodsCount = nCount;
    }
    // Only this factory type is sorted; SHOP_TYPE_FACTORY2 and the other shops keep the table's
    // order.
    if (d.wType == SHOP_TYPE_FACTORY)
        SortShopItems(d.nGoods, d.nGoodsCount);
    *pData = d;
    return true;
}

// Returns a pointer the caller doesn't own: the shared work buffer, or a static one of 1 MiB when
// there is none yet. The next use of that buffer overwrites the table. On failure the size is 0
// and the result null.
const BYTE* ReadShopTable(DWORD* pdwSize)
{
    BYTE* pDest = g_pBuffWork;
    DWORD dwCapacity = WORK_READ_BUFF_OFFSET;
    if (!pDest) {
        // Before start-up has made the work buffer (tests, tools).
        std::vector<BYTE>& own = OwnBuffer();
        own.resize(1 << 20);
        pDest = own.data();
        dwCapacity = static_cast<DWORD>(own.size());
    }
    *pdwSize = LoadDataBZ(pDest, SHOP_TABLE_ID, dwCapacity);
    if (*pdwSize == 0) {
        DebugPrintf("shop table %06X cannot be read\n", static_cast<unsigned>(SHOP_TABLE_ID));
        return nullptr;
    }
    return pDest;
}

bool LoadShopData(int nIndex)
{
    DWORD dwSize = 0;
    const BYTE* p = ReadShopTable(&dwSize);
    return p && ParseShopRecord(p, dwSize, nIndex, &g_ShopData);
}

// Wraps each item number in a slot of count 1 because CompareItems works on slots. Items that
// compare equal keep their order.
void SortShopItems(int* pnItems, int nCount)
{
    std::stable_sort(pnItems, pnItems + nCount, [](int a, int b) {
        return CompareItems(SItemSlot{static_cast<WORD>(a), 1}, SItemSlot{static_cast<WORD>(b), 1}) < 0;
    });
}

int GetShopCategory(int nKind)
{
    // Kind 0 must go first: 0 also fills the unused second column and would match row 0.
    if (nKind == 0)
        return SHOP_CATEGORY_NONE;
    // The weapon rows fold into category 0, the others give their own row. Kind 5 sits in row 6
    // and gives 0; kind 12 sits in row 12 and gives 12.
    for (int r = 0; r < SHOP_CATEGORY_COUNT; ++r)
        if (kCategoryKinds[r][0] == nKind || kCategoryKinds[r][1] == nKind)
            return r < 12 ? 0 : r;
    return SHOP_CATEGORY_NONE;
}

const char* GetShopCategoryName(int nCategory)
{
    return nCategory >= 0 && nCategory < SHOP_CATEGORY_COUNT ? kCategoryNames[nCategory] : "";
}

// Fills the array from the front and returns how many entries are set; the rest stay unwritten.
// Two entries naming the same shop both stay in, so callers drop repeated goods themselves.
int GetCatalogueShops(int (&nShops)[SHOP_CATALOGUE_ENTRIES], int nField)
{
    int n = 0;
    for (int i = 0; i < SHOP_CATALOGUE_ENTRIES; ++i) {
        if (!TestChrFlagA(i))
            continue;
        const BYTE* pRow = FindMmtData(i);
        if (pRow)
            nShops[n++] = pRow[nField == 2 ? 2 : 1];
    }
    return n;
}

// Hands the goods to fnItem shop by shop; a false return ends the whole walk, not just the current
// shop. A shop that can't be parsed is skipped.
void ForEachCatalogueGood(const BYTE* pTable, DWORD dwSize, int nField, const std::function<bool(int nItem)>& fnItem)
{
    int nShops[SHOP_CATALOGUE_ENTRIES];
    const int nCount = GetCatalogueShops(nShops, nField);
    auto pShop = std::make_unique<SShopData>();
    for (int i = 0; i < nCount; ++i) {
        if (static_cast<DWORD>(nShops[i]) * 2 + 2 <= dwSize && ReadWord(pTable + 2 * nShops[i]) == 0)
            DebugTrace("%d番のショップは不正。t_shop.asmを確認してください", nShops[i]);
        if (!ParseShopRecord(pTable, dwSize, nShops[i], pShop.get()))
            continue;
        for (int k = 0; k < pShop->nGoodsCount; ++k)
            if (!fnItem(pShop->nGoods[k]))
                return;
    }
}

namespace {

int ItemCategory(int nItem) { return GetShopCategory(GetTableLookup().GetItemKind(nItem)); }

}  // namespace

int CollectCatalogueCategoriesIn(const BYTE* pTable, DWORD dwSize, int (&nCategories)[SHOP_CATEGORY_COUNT])
{
    int n = 0;
    ForEachCatalogueGood(pTable, dwSize, 1, [&](int nItem) {
        const int c = ItemCategory(nItem);
        // The search covers only the n entries written so far, since the rest of the caller's
        // array may be uninitialised.
        if (c != SHOP_CATEGORY_NONE && std::find(nCategories, nCategories + n, c) == nCategories + n)
            nCategories[n++] = c;
        return n < SHOP_CATEGORY_COUNT;
    });
    std::sort(nCategories, nCategories + n);
    return n;
}

int CollectCatalogueItemsIn(const BYTE* pTable, DWORD dwSize, int nCategory)
{
    // The walk parses into its own SShopData, so the list can be built here meanwhile. Only nGoods
    // and nGoodsCount change; the name, type and parameters stay those of the open shop.
    SShopData& d = g_ShopData;
    int n = 0;
    ForEachCatalogueGood(pTable, dwSize, 1, [&](int nItem) {
        if (ItemCategory(nItem) == nCategory && std::find(d.nGoods, d.nGoods + n, nItem) == d.nGoods + n)
            d.nGoods[n++] = nItem;
        // Stops once the array is full. Sorting comes afterwards, so the walk's order decides
        // which items make it in.
        return n < SHOP_GOODS_MAX;
    });
    SortShopItems(d.nGoods, n);
    d.nGoodsCount = n;
    return n;
}

// The table is read again each time: the work buffer it lies in is shared.
int CollectCatalogueCategories(int (&nCategories)[SHOP_CATEGORY_COUNT])
{
    DWORD dwSize = 0;
    const BYTE* p = ReadShopTable(&dwSize);
    return p ? CollectCatalogueCategoriesIn(p, dwSize, nCategories) : 0;
}

int CollectCatalogueItems(int nCategory)
{
    DWORD dwSize = 0;
    const BYTE* p = ReadShopTable(&dwSize);
    if (!p) {
        // Empties the list so that goods from an earlier category don't remain on show.
        g_ShopData.nGoodsCount = 0;
        return 0;
    }
    return CollectCatalogueItemsIn(p, dwSize, nCategory);
}

// ---- the rules ----

int GetInnPrice() { return GetPartyCount() * g_ShopData.wCount; }

void InnRestoreParty()
{
    SGameState& g = g_GameState;
    for (int p = 0; p < 4; ++p) {
        const DWORD c = g.m_dwParty[p];
        // Skips empty slots, whose value 255 would index past the status array.
        if (c >= PLAYABLE_CHR_COUNT)
            continue;
        SChrStatus& s = g.m_ChrStatus[c];
        s.m_nHP = s.m_nMaxHP;
        s.m_wEP = s.m_wMaxEP;
        s.m_dwCondition = 0;
    }
    g_FollowTrail.ResetToLeader();
    const SFieldChr& lead = g.m_FieldChr[0];
    // Starts at 1 because slot 0 is the leader, whose position and facing the followers take over.
    // Facing is held in both the field character and the actor, so both are set.
    for (int p = 1; p < 4; ++p) {
        if (g.m_dwParty[p] == 255)
            continue;
        std::memcpy(g.m_FieldChr[p].m_vPos, lead.m_vPos, sizeof(lead.m_vPos));
        g.m_FieldChr[p].m_fDir = lead.m_fDir;
        g.m_FieldActor[p].m_fDir = g.m_FieldActor[0].m_fDir;
    }
}

// One non-zero parameter byte is enough.
bool ShopHasExchange()
{
    for (BYTE b : g_ShopData.byParam)
        if (b != 0)
            return true;
    return false;
}

// ---- the dispatch ----

int OpenShop(int nIndex, int)
{
    // A failed load returns 0 before any screen opens and leaves g_ShopData and the cursor alone.
    if (!LoadShopData(nIndex))
        return 0;
    bool bResult = true;
    switch (g_ShopData.wType) {
    case SHOP_TYPE_SHOP:
    case SHOP_TYPE_SHOP2:
    case SHOP_TYPE_CATALOGUE:
        ShopMain();
        break;
    case SHOP_TYPE_INN:
        InnMain();
        break;
    case SHOP_TYPE_NONE:
        bResult = false;
        break;
    case SHOP_TYPE_FACTORY:
    case SHOP_TYPE_FACTORY2:
        FactoryMain();
        break;
    case SHOP_TYPE_MEDAL:
        MenuMedalExchangeMain();
        break;
    // A type without a case opens no screen but still returns 1; only SHOP_TYPE_NONE turns a
    // loaded record into 0.
    default:
        break;
    }
    SetCursorShape(24);
    return bResult ? 1 : 0;
}
