/*
 * Sends table look-ups through one replaceable pointer and works out item icons and tab membership
 * from the answers. The pointer starts at, and on null returns to, an object that finds nothing,
 * so GetTableLookup() can return a reference without a check.
 */
#include "ui/table_lookup.h"

namespace {

class CNoTables final : public ITableLookup {
public:
    int GetItemKind(int) const override { return -1; }
    const char* GetItemName(int) const override { return nullptr; }
    const char* GetItemHelp(int) const override { return nullptr; }
    int GetMagicElement(int) const override { return -1; }
    const char* GetMagicHelp(int) const override { return nullptr; }
    bool GetMagicCrystals(int, WORD (&)[ELEMENT_VALUE_COUNT]) const override { return false; }
    bool GetQuartz(int, int*, WORD (&)[ELEMENT_VALUE_COUNT]) const override { return false; }
};

const CNoTables s_NoTables;
// Not owned: an installed table must live until another, or null, replaces it.
const ITableLookup* s_pTables = &s_NoTables;

} // namespace

void SetTableLookup(const ITableLookup* pTables)
{
    s_pTables = pTables ? pTables : &s_NoTables;
}

const ITableLookup& GetTableLookup()
{
    return *s_pTables;
}

int GetItemIcon(int nItem)
{
    const ITableLookup& tables = GetTableLookup();
    const int nKind = tables.GetItemKind(nItem);
    if (nKind < 0)
        return 0;
    if (nKind != ITEM_KIND_QUARTZ)
        return nKind & 0xFF;
    // The quartz record comes from data: an id below the base or past the
    // table shows no icon rather than reading a record that is not there.
    int nElement = 0;
    WORD values[ELEMENT_VALUE_COUNT] = {};
    // Item 603 asks for quartz record 3; if its element is 2, the icon is 91. The values are
    // fetched only because the call requires an array.
    if (nItem < QUARTZ_ITEM_BASE || !tables.GetQuartz(nItem - QUARTZ_ITEM_BASE, &nElement, values))
        return 0;
    return GetQuartzIcon(nElement);
}

bool IsItemInCategory(int nCategory, int nKind)
{
    // Kinds in no list, such as 17 or 23, show only under category 0.
    switch (nCategory) {
    case 0:
        return true;
    case 1:
        return (nKind >= 1 && nKind <= 9) || nKind == 11 || nKind == 26 || nKind == 28 || nKind == 30;
    case 2:
        return nKind == 10 || nKind == 12 || nKind == 13;
    case 3:
        return nKind == 14 || nKind == 19 || nKind == 22;
    case 4:
        return nKind == 18;
    case 5:
        return nKind == 15 || nKind == 16;
    case 6:
        return nKind == 20;
    case 7:
        return nKind == 21;
    default:
        return false;
    }
}
