// Where the camp's pictures lie on the menu sheet (window picture 1, 256 x
// 256): the bar's band, its gear and entry pictures with their labels, and
// the formation grid's cells. The field buttons' pictures are given as
// texture fractions with their icons.
#pragma once

struct SSheetCut {
    int x, y, w, h;
};

// The bar's band: the body stretched across the screen, then the edge
// strip that scrolls (a pattern of 14 texels).
constexpr SSheetCut MENU_SHEET_BAND = {0, 0, 256, 38};
constexpr SSheetCut MENU_SHEET_BAND_EDGE = {0, 38, 238, 8};
constexpr int MENU_SHEET_BAND_PERIOD = 14;
constexpr SSheetCut MENU_SHEET_GEAR = {0, 160, 64, 64};
// The entries' pictures at half size, six to a row: normal entries 0..6,
// then the highlighted ones.
constexpr int MENU_SHEET_ENTRY_W = 40;
constexpr int MENU_SHEET_ENTRY_H = 23;
constexpr int MENU_SHEET_ENTRY_Y = 46;
constexpr SSheetCut MenuSheetEntry(int nEntry, bool bLit)
{
    const int k = nEntry + (bLit ? 7 : 0);
    return {MENU_SHEET_ENTRY_W * (k % 6), MENU_SHEET_ENTRY_Y + MENU_SHEET_ENTRY_H * (k / 6), MENU_SHEET_ENTRY_W,
            MENU_SHEET_ENTRY_H};
}
// The entries' name labels, three to a row.
constexpr SSheetCut MenuSheetLabel(int nEntry) { return {64 * (nEntry % 3), 116 + 14 * (nEntry / 3), 64, 14}; }
// The formation grid: one cell and the cursor's highlight (oblique).
constexpr SSheetCut MENU_SHEET_GRID_CELL = {64, 192, 48, 32};
constexpr SSheetCut MENU_SHEET_GRID_HIGHLIGHT = {64, 160, 48, 32};
