/*
 * Checks the lookups that turn item numbers into icons and sort item kinds into menu tabs. Icon
 * lookups go through the installed tables, which one test fills by hand and another removes. The
 * remaining tests need no table, as they work on plain numbers.
 */
#include <gtest/gtest.h>

#include "testkit/table_fixture.h"
#include "ui/table_lookup.h"

TEST(TableLookup, ItemIconIsKindOrQuartzElement)
{
    CTableFixture tables;
    tables.items[10] = {7, "sword", ""};
    tables.items[605] = {ITEM_KIND_QUARTZ, "quartz", ""};
    // Quartz records are indexed from item 600, so item 605 reads record 5, whose element 3 gives
    // icon 89 + 3 = 92. Item 10 is not quartz and shows its kind, 7, directly.
    tables.quartz[5] = {3, {}};
    tables.items[120] = {ITEM_KIND_QUARTZ, "bad quartz id", ""};
    tables.items[700] = {ITEM_KIND_QUARTZ, "quartz without record", ""};
    struct Case {
        int nItem;
        int nIcon;
    } cases[] = {
        {10, 7},
        {605, 89 + 3},
        {120, 0}, // below the quartz base: no record to read
        {700, 0}, // past the quartz table
        {9999, 0}, // no item record
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetItemIcon(c.nItem), c.nIcon) << c.nItem;
}

TEST(TableLookup, NoTablesInstalledFindsNothing)
{
    // With null installed, GetTableLookup() still returns an object that can be called. It reports
    // kind -1, which GetItemIcon turns into icon 0.
    SetTableLookup(nullptr);
    EXPECT_EQ(GetTableLookup().GetItemKind(1), -1);
    EXPECT_EQ(GetTableLookup().GetItemName(1), nullptr);
    EXPECT_EQ(GetItemIcon(1), 0);
}

TEST(TableLookup, IconHelpers)
{
    EXPECT_EQ(GetElementIcon(1), 56);
    EXPECT_EQ(GetQuartzIcon(6), 95);
    EXPECT_EQ(GetCrystalIcon(0), 185);
}

TEST(TableLookup, ItemCategories)
{
    // Every kind 0..31 against every tab: the kinds each tab accepts.
    const std::vector<int> accepted[8] = {
        {},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 26, 28, 30},
        {10, 12, 13},
        {14, 19, 22},
        {18},
        {15, 16},
        {20},
        {21},
    };
    for (int nTab = 0; nTab < 8; ++nTab) {
        for (int nKind = 0; nKind < 32; ++nKind) {
            // Tab 0 accepts every kind, so its empty list is never searched. Kinds in no list,
            // such as 0 or 17, pass only there.
            const bool bExpected =
                nTab == 0 || std::find(accepted[nTab].begin(), accepted[nTab].end(), nKind) != accepted[nTab].end();
            EXPECT_EQ(IsItemInCategory(nTab, nKind), bExpected) << "tab " << nTab << " kind " << nKind;
        }
    }
    // Kind 1 is valid in tab 1, so the refusal here comes from the tab number being outside 0..7.
    EXPECT_FALSE(IsItemInCategory(8, 1));
    EXPECT_FALSE(IsItemInCategory(-1, 1));
}
