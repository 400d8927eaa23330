// An arbitrary shop table with arbitrary T_MMT rows, flag set A and shop
// index: the record read with its bounds, the catalogue's categories and
// goods, and the buy list filled from them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "menu/shop.h"
#include "script/data_table.h"
#include "script/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzByteReader r{data, size};
    const int nIndex = r.Word() % 512 - 4;
    for (BYTE& b : g_GameState.m_byFlagSetA)
        b = r.Byte();
    std::vector<BYTE> mmt(MMT_RECORD_SIZE * (r.Byte() % 24));
    for (BYTE& b : mmt)
        b = r.Byte();
    SetTextTable(T_MMT, mmt.data(), static_cast<DWORD>(mmt.size()));
    // The rest is the table, copied so that reading past it is caught.
    std::vector<BYTE> table(r.p, r.p + r.n);
    const DWORD dwSize = static_cast<DWORD>(table.size());
    const BYTE* pTable = table.empty() ? nullptr : table.data();

    SShopData d;
    if (ParseShopRecord(pTable, dwSize, nIndex, &d))
        g_ShopData = d;
    FindShopRecord(pTable, dwSize, nIndex);
    int nCategories[SHOP_CATEGORY_COUNT];
    const int n = pTable ? CollectCatalogueCategoriesIn(pTable, dwSize, nCategories) : 0;
    for (int i = 0; i < n; ++i)
        CollectCatalogueItemsIn(pTable, dwSize, nCategories[i]);
    if (pTable)
        CollectCatalogueItemsIn(pTable, dwSize, 17);
    ShopBuyList_Fill(-1);
    GetInnPrice();
    SetTextTable(T_MMT, nullptr, 0);
    return 0;
}
