/*
 * Checks the source rectangles GetCharIconRect gives for icons on a sheet of five columns, and
 * that numbers outside 0 to 18 change nothing.
 */
#include <gtest/gtest.h>

#include "menu/char_icon.h"

TEST(CharIcon, CellsOfTheSheet)
{
    struct SCase {
        int nIcon;
        RECT expected;
    };
    // Icon 7 is column 7 % 5 = 2, row 7 / 5 = 1: left 2 * 96 = 192, top 129, bottom 256. Tops step
    // by 129, bottoms by 128.
    const SCase cases[] = {
        {0, {0, 0, 96, 128}},
        {4, {384, 0, 480, 128}},
        {7, {192, 129, 288, 256}},
        {14, {384, 258, 480, 384}},
        {15, {0, 387, 96, 512}},
        {18, {288, 387, 384, 512}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nIcon);
        RECT r{-1, -1, -1, -1};
        GetCharIconRect(c.nIcon, &r);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    // Icons outside the sheet leave the rectangle as it was.
    for (int nIcon : {-1, 19, 255}) {
        RECT r{1, 2, 3, 4};
        GetCharIconRect(nIcon, &r);
        EXPECT_EQ(r.left, 1);
        EXPECT_EQ(r.top, 2);
        EXPECT_EQ(r.right, 3);
        EXPECT_EQ(r.bottom, 4);
    }
}
