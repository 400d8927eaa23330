// The casino sheets' layout as the sheet writer paints it: every cell inside
// its sheet, no cell painted over another (a later cell would hide an earlier
// one's pixels), and the counters' glyph row made of the digit and sign
// cells alone, so a counter never shows a piece of a label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/sprite_number.h"
#include "testkit/sheet_writer.h"

namespace {

bool Overlap(const SSheetCell& a, const SSheetCell& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Holds(const SSheetCell& c, int x, int y) { return x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h; }

}  // namespace

TEST(CasinoSheets, EveryCellLiesInsideItsSheetAndOverlapsNoOther)
{
    for (const std::string& sheet : testkit::CasinoSheetNames()) {
        SCOPED_TRACE(sheet);
        const std::vector<SSheetCell> cells = testkit::SheetCells(sheet.c_str());
        EXPECT_FALSE(cells.empty());
        for (size_t i = 0; i < cells.size(); ++i) {
            const SSheetCell& a = cells[i];
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.w > 0 && a.h > 0 && a.x + a.w <= SHEET_SIZE &&
                        a.y + a.h <= SHEET_SIZE)
                << "cell " << i << " at " << a.x << "," << a.y << " " << a.w << "x" << a.h;
            for (size_t j = i + 1; j < cells.size(); ++j)
                EXPECT_FALSE(Overlap(a, cells[j]))
                    << "cells " << i << " (" << a.x << "," << a.y << " " << a.w << "x" << a.h << ") and " << j
                    << " (" << cells[j].x << "," << cells[j].y << " " << cells[j].w << "x" << cells[j].h << ")";
        }
    }
}

TEST(CasinoSheets, TheCountersGlyphsReadOnlyTheDigitAndSignCells)
{
    // A glyph's texels belong to the digit or sign cells of the shared sheet:
    // digit d to the cells of d (and at most a column of its neighbour),
    // a sign to the sign cell.
    std::vector<SSheetCell> row;
    for (int d = 0; d < 10; ++d)
        row.push_back(DigitCell(d));
    row.push_back(SPRITE_SIGN_CELL);
    for (const SSheetCell& c : row)
        EXPECT_GE(testkit::SheetCellIndex(SHARED_SHEET, c), 0) << c.x << "," << c.y;
    for (char ch : std::string("0123456789x+-()")) {
        SCOPED_TRACE(std::string(1, ch));
        int gx = 0, w = 0;
        ASSERT_TRUE(SpriteNumberGlyph(ch, &gx, &w));
        for (int y = SPRITE_NUMBER_ROW_Y; y < SPRITE_NUMBER_ROW_Y + SPRITE_NUMBER_ROW_H; ++y)
            for (int x = gx; x < gx + w; ++x) {
                bool bIn = false;
                for (const SSheetCell& c : row)
                    bIn = bIn || Holds(c, x, y);
                ASSERT_TRUE(bIn) << "texel " << x << "," << y;
            }
        const SSheetCell& own = ch >= '0' && ch <= '9' ? row[ch - '0'] : SPRITE_SIGN_CELL;
        EXPECT_TRUE(Holds(own, gx + w / 2, SPRITE_NUMBER_ROW_Y + SPRITE_NUMBER_ROW_H / 2));
    }
}
