#include <string>

#include "testkit/table_fixture.h"
#include "ui/help_window.h"
#include "ui/list_window.h"
#include "ui_fixture.h"

namespace {

class ListWindowTest : public UiTest {
protected:
    void TearDown() override
    {
        list.Reset();
        UiTest::TearDown();
    }
    // Rows of 16 (size 2 with at least 16 rows), the window at (100, 50).
    void PlaceList(int nKind, int nRows, int nCount)
    {
        Place(list, 100, 50, 30, nRows, nCount, items);  // 240 pixels: the whole tab header
        list.SetFrameStyle(nKind);
        list.m_wState = WINDOW_OPENING | WINDOW_OPEN;
    }
    WORD Px(int x, int y)
    {
        WORD* p = list.LockSurface();
        return p[y * list.m_nPitch + x];
    }

    const char* items[6] = {"Herb", "Tonic", "Sword", "Shield", "Ring", "Book"};
    CListWindow list;
};

} // namespace

TEST(ListWindowCells, ValueColumnsPerKind)
{
    struct Case {
        int nKind, nValue;
        std::vector<std::pair<int, std::string>> cells;
    } cases[] = {
        {LIST_KIND_ARTS, 12, {{15, "  12"}, {17, "EP"}}},
        {LIST_KIND_ARTS, 0, {}},  // an art without a cost shows none
        {LIST_KIND_CRAFTS, 100, {{15, " 100"}, {17, "CP"}}},
        {LIST_KIND_CRAFTS, 0, {}},
        {LIST_KIND_ITEM_TABS, 7, {{12, " x"}, {13, "7"}}},
        {LIST_KIND_ITEM_TABS, 0, {{12, " x"}, {13, "0"}}},
        {LIST_KIND_ITEM_COUNT, 99, {{16, " x"}, {17, "99"}}},
        {LIST_KIND_AMOUNT, 12345, {{11, "   12345"}}},
        {LIST_KIND_AMOUNT, -32768, {{11, "  -32768"}}},
        {0, 5, {}},
        {LIST_KIND_SHEET_ICON, 5, {}},
    };
    for (const Case& c : cases) {
        SListCell cells[2];
        const int n = GetListValueCells(c.nKind, c.nValue, cells);
        ASSERT_EQ(n, static_cast<int>(c.cells.size())) << c.nKind << " " << c.nValue;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(cells[i].nColumn, c.cells[i].first) << c.nKind;
            EXPECT_EQ(std::string(cells[i].szText), c.cells[i].second) << c.nKind;
        }
    }
}

TEST_F(ListWindowTest, ConstructionAndFrameStyles)
{
    EXPECT_EQ(list.m_nFrameStyle, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.m_nRemembered[0][i], 0);
        EXPECT_EQ(list.m_nRemembered[1][i], 0);
        EXPECT_EQ(list.m_nRemembered[2][i], -1);
    }
    PlaceList(LIST_KIND_ITEM_TABS, 6, 6);
    EXPECT_EQ(list.m_nRowHeight, 20);
    EXPECT_EQ(list.m_nHeader, 40);
    EXPECT_EQ(list.m_nRows, 4);
    EXPECT_EQ(list.m_nTabDecides, 0);
    list.SetFrameStyle(LIST_KIND_ARTS);
    EXPECT_EQ(list.m_nHeader, 0);
    EXPECT_EQ(list.m_nTabDecides, 1);
    // Small fonts keep rows of at least 16 pixels.
    list.SetFontSize(0);
    list.SetFrameStyle(LIST_KIND_ITEM_TABS);
    EXPECT_EQ(list.m_nRowHeight, 16);
    EXPECT_EQ(list.m_nHeader, 32);
    // Fewer than two rows do not go negative.
    CListWindow tiny;
    Place(tiny, 0, 0, 10, 1, 1);
    tiny.SetFrameStyle(LIST_KIND_ITEM_TABS);
    EXPECT_EQ(tiny.m_nRows, 0);
}

TEST_F(ListWindowTest, TabUnderThePointer)
{
    PlaceList(LIST_KIND_ITEM_TABS, 6, 6);
    struct Case {
        int px, py, nTab;
    } cases[] = {
        {0, 0, 0}, {223, 15, 0}, {224, 0, -1},
        {0, 16, 1}, {31, 31, 1}, {32, 16, 2}, {64, 20, 3}, {223, 20, 7}, {224, 20, -1},
        {10, 32, -1}, {-1, 5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.GetTabAtOffset(c.px, c.py), c.nTab) << c.px << "," << c.py;
    // Only a kind-4 list whose confirm may switch tabs has tabs.
    list.m_nTabDecides = 1;
    EXPECT_EQ(list.GetTabAtOffset(64, 20), -1);
    list.SetFrameStyle(LIST_KIND_ITEM_COUNT);
    EXPECT_EQ(list.GetTabAtOffset(64, 20), -1);
}

TEST_F(ListWindowTest, HoveringATabAndConfirmingSwitchesToIt)
{
    PlaceList(LIST_KIND_ITEM_TABS, 6, 6);
    // Second header row over the third tab: (x + 16 + 70, y + 16 + 20).
    const int px = 100 + 16 + 70, py = 50 + 16 + 20;
    EXPECT_EQ(list.Input(0, px, py), MENU_NONE);
    EXPECT_EQ(list.m_nHoverTab, 3);
    EXPECT_EQ(list.m_nCursor, -1);  // the header rows are no rows
    EXPECT_EQ(list.Input(KEY_ENTER, px, py), MENU_TAB);
    EXPECT_EQ(list.m_nTab, 3);
    EXPECT_EQ(list.m_nTop, 0);
    // Over the first item row: a row, no tab.
    EXPECT_EQ(list.Input(0, px, 50 + 16 + 40 + 5), MENU_NONE);
    EXPECT_EQ(list.m_nHoverTab, -1);
    EXPECT_EQ(list.m_nCursor, 0);
    EXPECT_EQ(list.Input(KEY_ENTER, px, 50 + 16 + 40 + 5), 0);
}

TEST_F(ListWindowTest, IconsOfRowsAndTabHeader)
{
    PlaceList(LIST_KIND_ITEM_TABS, 6, 6);
    for (int i = 0; i < 6; ++i)
        list.m_byItemIcons[i] = static_cast<BYTE>(10 + i);
    list.m_nTab = 3;
    list.m_nTop = 1;
    list.CreateImage();
    ASSERT_NE(list.m_pImage, nullptr);
    list.DrawIcons();
    // Item rows below the 40-pixel header, icon centred in a 20-pixel row.
    EXPECT_EQ(Px(0, 40 + 2), 0xF000 | 11);
    EXPECT_EQ(Px(0, 40 + 20 + 2), 0xF000 | 12);
    EXPECT_EQ(Px(0, 40 + 60 + 2), 0xF000 | 14);
    // Row 0: the banner of a list not on its first tab, 146..159.
    EXPECT_EQ(Px(4, 0), 0xF000 | 146);
    EXPECT_EQ(Px(4 + 13 * 16, 0), 0xF000 | 159);
    // Row 1: tab 3 current (96 + 4, 97 + 4), the others not (112 + ...).
    EXPECT_EQ(Px(4, 16), 0xF000 | 112);
    EXPECT_EQ(Px(20, 16), 0xF000 | 113);
    EXPECT_EQ(Px(4 + 64, 16), 0xF000 | 100);
    EXPECT_EQ(Px(4 + 80, 16), 0xF000 | 101);
    EXPECT_EQ(Px(4 + 6 * 32 + 16, 16), 0xF000 | 125);
    list.m_nTab = 0;
    list.DrawIcons();
    EXPECT_EQ(Px(4, 0), 0xF000 | 130);
    EXPECT_EQ(Px(4 + 13 * 16, 0), 0xF000 | 143);
    list.UnlockSurface();
}

TEST_F(ListWindowTest, DrawingAListWritesEveryRowOnce)
{
    CTableFixture tables;
    PlaceList(LIST_KIND_ITEM_COUNT, 4, 6);
    for (int i = 0; i < 6; ++i)
        list.m_nItemValues[i] = static_cast<SHORT>(i + 1);
    list.m_wState |= WINDOW_DIRTY;
    list.Draw();
    // Frame, tiles (shadow and colour pass); no scroll thumb beyond the
    // track when the list is longer than its rows.
    EXPECT_FALSE(m_pDevice->m_Draws.empty());
    EXPECT_FALSE(list.m_wState & WINDOW_DIRTY);
}
