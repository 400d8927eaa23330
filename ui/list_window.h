// The list of arts, crafts or items: an icon at the start of each line and a
// cost, count or amount column by list kind; items lists with two header
// rows of category tabs.
#pragma once

#include "ui/menu.h"

// List kinds (the window's frame style).
constexpr int LIST_KIND_ARTS = 1;     // EP cost
constexpr int LIST_KIND_CRAFTS = 2;   // CP cost
constexpr int LIST_KIND_ITEM_TABS = 4;
constexpr int LIST_KIND_ITEM_COUNT = 5;
constexpr int LIST_KIND_AMOUNT = 7;
constexpr int LIST_KIND_SHEET_ICON = 8;

constexpr int LIST_TAB_COUNT = 8;  // "all" and seven categories
// Window picture that holds the sheet icons of list kind 8.
constexpr int WINDOW_PICTURE_SHEET = 1;

// A text written after the item's name (at column 1), in full-width cells.
struct SListCell {
    int nColumn;
    char szText[16];
};
// The cost, count or amount cells of a row of the list kind; returns how
// many were filled (0..2).
int GetListValueCells(int nKind, int nValue, SListCell (&cells)[2]);

class CListWindow : public CMenu {
public:
    CListWindow();

    void Draw() override;
    void DrawContents() override;
    void DrawCursor() override;
    // The value cells of row n (GetListValueCells of the list kind by
    // default); how many were filled.
    virtual int GetRowCells(int n, SListCell (&cells)[2]);
    int GetRowAtPoint() override;

    // The icons of the visible rows and the tab header, into the surface.
    void DrawIcons();
    // The tab under a point given as its offset from (x + 16, y + 16); -1
    // when none (only kind-4 lists whose confirm may switch tabs have tabs).
    int GetTabAtOffset(int px, int py) const;

    BYTE m_bySheetIcons[WINDOW_MAX_ITEMS];
    BYTE m_byItemIcons[WINDOW_MAX_ITEMS];
    SHORT m_nItemValues[WINDOW_MAX_ITEMS];
    SHORT m_nRemembered[3][4];
};

extern CListWindow g_ListWindow;
