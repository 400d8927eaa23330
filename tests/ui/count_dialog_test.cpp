#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "ui/count_dialog.h"

namespace {

// Label width 4 (the digits' place), font size 2: rows of 20, header 16.
class CountDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog.Setup(100, 80, 4, 1, 250, 245);
        dialog.m_wState = WINDOW_OPENING | WINDOW_OPEN;
    }
    // A pointer at an offset from the dialog's top-left (back buffer = virtual here).
    int Zone(int px, int py) { return dialog.HitTestScroll(POINT{100 + px, 80 + py}); }

    CCountDialog dialog;
};

int s_nCallbackValue = -1;
int s_nCallbackCount = 0;
int CountCallback(int, int nValue, CWindow*)
{
    s_nCallbackValue = nValue;
    ++s_nCallbackCount;
    return 0;
}

} // namespace

TEST_F(CountDialogTest, SetupLayout)
{
    EXPECT_EQ(dialog.m_nValue, 245);
    EXPECT_EQ(dialog.m_nPrevValue, 245);
    EXPECT_EQ(dialog.m_nDigitCount, 3);
    EXPECT_EQ(dialog.m_nSelected, 0);
    EXPECT_EQ(dialog.m_nCursor, -1);
    EXPECT_EQ(dialog.m_nColumns, 17);
    EXPECT_EQ(dialog.m_nItemCount, 2);
    EXPECT_EQ(dialog.m_nHeader, 16);
    EXPECT_EQ(dialog.m_nHeight, 2 * 20 + 16 + 16);
    EXPECT_EQ(dialog.m_nWidth, 17 * 8);
    EXPECT_EQ(dialog.m_nOuterHeight, dialog.m_nHeight + 16);
    EXPECT_EQ(dialog.m_nOuterWidth, dialog.m_nWidth + 32);
    EXPECT_STREQ(dialog.m_ppItems[0], "OK");
    EXPECT_STREQ(dialog.m_ppItems[1], "CANCEL");
}

TEST_F(CountDialogTest, StartAndRangeAreKeptInFourDigits)
{
    struct Case {
        int nMin, nMax, nStart;
        int nValue, nDigits, nMinOut, nMaxOut;
    } cases[] = {
        {0, 250, -1, 250, 3, 0, 250},     // -1 starts at the maximum
        {0, 9, 3, 3, 1, 0, 9},
        {0, 10, 3, 3, 2, 0, 10},
        {0, 9999, 0, 0, 4, 0, 9999},
        {0, 0, 0, 0, 1, 0, 0},
        {0, 50000, 20000, 9999, 4, 0, 9999}, // beyond four digits: capped
        {10, 5, 7, 5, 1, 5, 5},             // minimum above maximum
        {5, 50, 99, 50, 2, 5, 50},          // start outside the range
    };
    for (const Case& c : cases) {
        CCountDialog d;
        d.Setup(0, 0, 4, c.nMin, c.nMax, c.nStart);
        EXPECT_EQ(d.m_nValue, c.nValue) << c.nMax;
        EXPECT_EQ(d.m_nDigitCount, c.nDigits) << c.nMax;
        EXPECT_EQ(d.m_nMinimum, c.nMinOut) << c.nMax;
        EXPECT_EQ(d.m_nMaximum, c.nMaxOut) << c.nMax;
    }
}

TEST_F(CountDialogTest, DigitRules)
{
    enum Op { Up, Down, Left, Right };
    struct Case {
        int nValue, nSelected;
        Op op;
        int nValueOut, nSelectedOut;
    } cases[] = {
        {245, 1, Up, 250, 1},     // capped at the maximum
        {245, 0, Up, 246, 0},
        {100, 2, Up, 200, 2},
        {245, 2, Left, 250, 2},   // past the top digit: the maximum, selection kept
        {245, 1, Left, 245, 2},
        {245, 0, Right, 1, 0},    // below the ones: the minimum
        {245, 2, Right, 245, 1},
        {5, 0, Down, 4, 0},
        {5, 1, Down, 1, 1},       // not below the minimum
        {245, 2, Down, 145, 2},
    };
    for (const Case& c : cases) {
        dialog.m_nValue = c.nValue;
        dialog.m_nSelected = c.nSelected;
        dialog.m_wState &= ~WINDOW_DIRTY;
        switch (c.op) {
        case Up: dialog.DigitUp(); break;
        case Down: dialog.DigitDown(); break;
        case Left: dialog.DigitLeft(); break;
        case Right: dialog.DigitRight(); break;
        }
        EXPECT_EQ(dialog.m_nValue, c.nValueOut) << c.nValue << " op " << c.op;
        EXPECT_EQ(dialog.m_nSelected, c.nSelectedOut) << c.nValue << " op " << c.op;
        EXPECT_TRUE(dialog.m_wState & WINDOW_DIRTY);
    }
}

TEST_F(CountDialogTest, HitZones)
{
    // r = 20: the arrow band is 32 < py < 56; up arrow of the ones digit
    // (label 4, selected 0) spans 40 < px - 16 < 64, the right arrow
    // 56 < px - 16 < 80; the down arrow
    // 46 < py - 8 < 66.
    struct Case {
        int nSelected, px, py, nZone;
    } cases[] = {
        {0, 20, 40, COUNT_ZONE_LEFT},
        {0, 39, 40, COUNT_ZONE_LEFT},
        {0, 40, 40, MENU_ZONE_TEXT},
        {0, 20, 32, MENU_ZONE_TEXT},  // the band's bounds are strict
        {0, 20, 33, COUNT_ZONE_LEFT},
        {0, 20, 55, COUNT_ZONE_LEFT},
        {0, 20, 56, MENU_ZONE_TEXT},
        {0, 72, 40, MENU_ZONE_TEXT},
        {0, 73, 40, COUNT_ZONE_RIGHT},
        {0, 95, 40, COUNT_ZONE_RIGHT},
        {0, 96, 40, MENU_ZONE_TEXT},
        {0, 57, 20, COUNT_ZONE_UP},
        {0, 79, 20, COUNT_ZONE_UP},
        {0, 56, 20, MENU_ZONE_TEXT},
        {0, 80, 20, MENU_ZONE_TEXT},
        {0, 60, 33, COUNT_ZONE_UP},    // the up arrow has no lower edge of its own
        {0, 60, 34, MENU_ZONE_TEXT},  // inside the band, no side arrow
        {0, 60, 60, COUNT_ZONE_DOWN},
        {0, 60, 54, MENU_ZONE_TEXT},
        {0, 60, 55, COUNT_ZONE_DOWN},
        {0, 60, 73, COUNT_ZONE_DOWN},
        {0, 60, 74, MENU_ZONE_TEXT},
        {2, 50, 20, COUNT_ZONE_UP},   // the arrows follow the selected digit
        {2, 80, 60, MENU_ZONE_TEXT},
        {2, 44, 60, COUNT_ZONE_DOWN},
        // Outside the dialog nothing is an arrow.
        {0, -5, 40, MENU_ZONE_TEXT},
        {0, 60, -5, MENU_ZONE_TEXT},
    };
    for (const Case& c : cases) {
        dialog.m_nSelected = c.nSelected;
        EXPECT_EQ(Zone(c.px, c.py), c.nZone) << "sel " << c.nSelected << " at " << c.px << "," << c.py;
    }
}

TEST_F(CountDialogTest, ButtonRowsAndClientArea)
{
    // Buttons start at px - 16 = 48 + 32 = 80; rows from py = header + 8.
    struct Case {
        int px, py, nRow;
    } cases[] = {
        {96, 24, 0}, {96, 43, 0}, {96, 44, 1}, {96, 63, 1}, {96, 64, -1},
        {96, 23, -1},  // just above the first row
        {95, 30, -1}, {151, 30, 0}, {152, 30, -1},
    };
    for (const Case& c : cases) {
        dialog.m_nPointerX = 100 + c.px;
        dialog.m_nPointerY = 80 + c.py;
        EXPECT_EQ(dialog.GetRowAtPoint(), c.nRow) << c.px << "," << c.py;
    }
    EXPECT_TRUE(dialog.IsPointInClient(POINT{100 + 104, 80 + 24}));
    EXPECT_FALSE(dialog.IsPointInClient(POINT{100 + 103, 80 + 24}));
    EXPECT_FALSE(dialog.IsPointInClient(POINT{100 + 104, 80 + 23}));
    EXPECT_FALSE(dialog.IsPointInClient(POINT{100 + 104, 80 + 24 + 40}));
    POINT pt;
    dialog.GetCursorPoint(&pt);
    EXPECT_EQ(pt.x, 100 + 17 * 8 - 8);
    EXPECT_EQ(pt.y, 80 + 10 + 16 + 14);
}

TEST_F(CountDialogTest, ConfirmDecidesTheButtonUnderTheCursor)
{
    // No cursor: nothing.
    EXPECT_EQ(dialog.Input(KEY_ENTER, 0, 0), MENU_NONE);
    dialog.m_nCursor = 0;
    EXPECT_EQ(dialog.Input(KEY_ENTER, 0, 0), COUNT_BUTTON_OK);
    EXPECT_EQ(dialog.m_nEffectCode, MENU_EFFECT_DECIDED);
    dialog.m_nCursor = 1;
    EXPECT_EQ(dialog.Input(KEY_SPACE, 0, 0), COUNT_BUTTON_CANCEL);
    DWORD enables[2] = {0, 1};
    dialog.m_pdwEnables = enables;
    dialog.m_nCursor = 0;
    EXPECT_EQ(dialog.Input(KEY_ENTER, 0, 0), MENU_DISABLED);
    EXPECT_EQ(dialog.m_nEffectCode, MENU_EFFECT_DISABLED);
    dialog.m_pdwEnables = nullptr;
    EXPECT_EQ(dialog.Input(KEY_ESC, 0, 0), MENU_CANCEL);
}

TEST_F(CountDialogTest, InputOnlyWhileOpenAndAwake)
{
    dialog.m_nCursor = 0;
    for (WORD wState : {WORD(0), WORD(WINDOW_OPENING), WORD(WINDOW_OPEN | WINDOW_DIMMED),
                        WORD(WINDOW_OPEN | WINDOW_GLIDE), WORD(WINDOW_OPEN | WINDOW_REFADE)}) {
        dialog.m_wState = wState;
        EXPECT_EQ(dialog.Input(KEY_ENTER, 0, 0), MENU_NONE) << wState;
    }
}

TEST_F(CountDialogTest, PointerOverAButtonBecomesTheCursor)
{
    dialog.m_pfnSelect = CountCallback;
    s_nCallbackCount = 0;
    EXPECT_EQ(dialog.Input(0, 100 + 96, 80 + 50), MENU_NONE);
    EXPECT_EQ(dialog.m_nCursor, 1);
    EXPECT_FALSE(dialog.m_wState & WINDOW_CURSOR_HIDDEN);
    EXPECT_EQ(s_nCallbackCount, 1);
    EXPECT_EQ(s_nCallbackValue, 245);
    // Unchanged: no further call.
    dialog.Input(0, 100 + 96, 80 + 50);
    EXPECT_EQ(s_nCallbackCount, 1);
    // Off the buttons: no cursor, hidden.
    dialog.Input(0, 10, 10);
    EXPECT_EQ(dialog.m_nCursor, -1);
    EXPECT_TRUE(dialog.m_wState & WINDOW_CURSOR_HIDDEN);
    EXPECT_EQ(s_nCallbackCount, 2);
}

TEST_F(CountDialogTest, KeysChangeTheValueAndWarpThePointer)
{
    g_bActiveApp = 1;
    dialog.m_pfnSelect = CountCallback;
    s_nCallbackCount = 0;
    struct Case {
        DWORD dwKeys;
        int nValue, nSelected;
    } cases[] = {
        {KEY_UP, 246, 0},
        {KEY_LEFT, 246, 1},
        {KEY_UP, 250, 1},     // capped
        {KEY_DOWN, 240, 1},
        {KEY_LEFT, 240, 2},
        {KEY_LEFT, 250, 2},   // past the top digit: the maximum
        {KEY_RIGHT, 250, 1},
        {KEY_RIGHT, 250, 0},
        {KEY_RIGHT, 1, 0},    // past the ones: the minimum
        {KEY_WHEEL_UP, 2, 0}, // the wheel counts like up and down
        {KEY_WHEEL_DOWN, 1, 0},
    };
    for (const Case& c : cases) {
        g_MouseCursor.m_nX = g_MouseCursor.m_nY = 0;
        EXPECT_EQ(dialog.Input(c.dwKeys, 0, 0), MENU_MOVED) << c.dwKeys;
        EXPECT_EQ(dialog.m_nValue, c.nValue) << c.dwKeys;
        EXPECT_EQ(dialog.m_nSelected, c.nSelected) << c.dwKeys;
        // The pointer goes onto the button column.
        EXPECT_EQ(g_MouseCursor.m_nX, 100 + 17 * 8 - 8);
        EXPECT_EQ(g_MouseCursor.m_nY, 80 + 10 + 16 + 14);
    }
    EXPECT_EQ(s_nCallbackValue, 1);
    // Only value changes call back here (the cursor stays off the buttons).
    EXPECT_EQ(s_nCallbackCount, 7);
    g_bActiveApp = 0;
}

TEST_F(CountDialogTest, ClickedArrowsActLikeTheirKeysWithoutWarping)
{
    g_bActiveApp = 1;
    struct Case {
        int px, py;
        int nValue, nSelected;
    } cases[] = {
        {20, 40, 245, 1},  // left arrow: one digit higher, as the left key
        {52, 20, 250, 1},  // up arrow, now over the tens (8 pixels left): capped
        {80, 40, 250, 0},  // right arrow
        {60, 60, 249, 0},  // down arrow under the ones
        {60, 20, 250, 0},  // up arrow over the ones
    };
    for (const Case& c : cases) {
        g_MouseCursor.m_nX = g_MouseCursor.m_nY = 7;
        EXPECT_EQ(dialog.Input(MENU_CLICK, 100 + c.px, 80 + c.py), MENU_NONE) << c.px << "," << c.py;
        EXPECT_EQ(dialog.m_nValue, c.nValue) << c.px << "," << c.py;
        EXPECT_EQ(dialog.m_nSelected, c.nSelected) << c.px << "," << c.py;
        EXPECT_EQ(g_MouseCursor.m_nX, 7);
        EXPECT_EQ(g_MouseCursor.m_nY, 7);
    }
    // A click on a button is a confirm.
    dialog.Input(0, 100 + 96, 80 + 30);
    EXPECT_EQ(dialog.Input(MENU_CLICK, 100 + 96, 80 + 30), COUNT_BUTTON_OK);
    g_bActiveApp = 0;
}
