/*
 * Checks the money window at two levels. The text lines are tested as a plain function of window
 * type, amounts and time, with no window or fixture. The window tests run on the fixture, whose
 * hooks supply fixed amounts, and cover the size picked per type and the rule for redrawing. A
 * window that is still listed ignores another opening, so the tests take it off the list before
 * they open it as another type.
 */
#include <string>

#include "ui/money_window.h"
#include "ui_fixture.h"

namespace {

int GetMoney() { return 1234567; }
int GetMedals() { return 42; }

class MoneyWindowTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        SetMoneyWindowHooks({GetMoney, GetMedals});
    }
    void TearDown() override
    {
        // The window is a fixture member that outlives the test body, so it is reset while the
        // hooks and the base set-up are still in place.
        money.Reset();
        SetMoneyWindowHooks({});
        UiTest::TearDown();
    }
    CMoneyWindow money;
};

} // namespace

TEST(MoneyWindowLines, TextsPerType)
{
    struct Line {
        int nSize, x, y;
        const char* text;
        int nColor;
    };
    // Numbers are right-aligned with spaces: an amount fills 10 characters, so 42 gets eight
    // spaces in front, and 12 h 3 min 45 s becomes " 12: 3:45" with hours 3 wide and minutes 2
    // wide. Types 3 and -1 are unknown and yield no lines.
    struct Case {
        int nType;
        std::vector<Line> lines;
    } cases[] = {
        {0,
         {{1, 8, 0, "     Berk  ", 10},
          {0, 0, 4, "◆━━            ━━◆", 10},
          {1, 20, 14, "   1234567", 0},
          {1, 8, 28, "   PlayTime", 10},
          {0, 0, 32, "◆━                ━◆", 10},
          {1, 20, 42, " 12: 3:45", 0}}},
        {1, {{1, 0, 0, "    Berk  ", 10}, {0, 0, 4, "◆━          ━◆", 10}, {1, 6, 14, "   1234567", 0}}},
        {2,
         {{1, 8, 0, "     Berk  ", 10},
          {0, 0, 4, "◆━━            ━━◆", 10},
          {1, 20, 14, "   1234567", 0},
          {1, 8, 28, "    Medal  ", 10},
          {0, 0, 32, "◆━━            ━━◆", 10},
          {1, 20, 42, "        42", 0}}},
        {3, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SMoneyLine lines[MONEY_LINE_MAX];
        const int n = GetMoneyWindowLines(c.nType, 1234567, 42, 12, 3, 45, lines);
        // Stops the test on a wrong count, because the loop below indexes the expected lines up to
        // n.
        ASSERT_EQ(n, static_cast<int>(c.lines.size())) << c.nType;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(lines[i].nFontSize, c.lines[i].nSize) << c.nType << " " << i;
            EXPECT_EQ(lines[i].x, c.lines[i].x) << c.nType << " " << i;
            EXPECT_EQ(lines[i].y, c.lines[i].y) << c.nType << " " << i;
            EXPECT_EQ(std::string(lines[i].szText), c.lines[i].text) << c.nType << " " << i;
            EXPECT_EQ(lines[i].nColor, c.lines[i].nColor) << c.nType << " " << i;
        }
    }
    // A play time past 999 hours still fits.
    SMoneyLine lines[MONEY_LINE_MAX];
    GetMoneyWindowLines(0, 0, 0, 65535, 59, 59, lines);
    // The hours field grows from 3 to 5 characters for 65535. Index 5 is the sixth line of type 0,
    // the time itself.
    EXPECT_EQ(std::string(lines[5].szText), "65535:59:59");
}

TEST_F(MoneyWindowTest, OpenSizesByType)
{
    money.Open(400, 20, MONEY_WINDOW_SMALL);
    EXPECT_TRUE(IsWindowListed(&money));
    EXPECT_EQ(money.m_nColumns, 12);
    EXPECT_EQ(money.m_nRows, 2);
    EXPECT_EQ(money.m_nFontSize, 1);
    // No clock second equals -1, so the first draw after opening always counts as a change.
    EXPECT_EQ(money.m_nLastSeconds, -1);
    // Listed: a second open changes nothing.
    money.Open(0, 0, MONEY_WINDOW_TIME);
    EXPECT_EQ(money.m_nFrameStyle, MONEY_WINDOW_SMALL);
    EXPECT_FLOAT_EQ(money.m_fX, 400.0f);
    RemoveWindow(&money);
    money.Open(0, 0, MONEY_WINDOW_MEDALS);
    EXPECT_EQ(money.m_nColumns, 16);
    EXPECT_EQ(money.m_nRows, 4);
    RemoveWindow(&money);
}

TEST_F(MoneyWindowTest, RedrawsOnlyWhenTheShownSecondChanges)
{
    money.Open(0, 0, MONEY_WINDOW_TIME);
    money.CreateImage();
    ASSERT_NE(money.m_pImage, nullptr);
    // Game time is in milliseconds: 3723000 is 1 h 2 min 3 s, and 3723999 still falls in that
    // second, while 3724000 starts the next.
    struct Step {
        DWORD dwGameTime;
        bool bDirtyBefore;
        bool bRedrawn;
    } steps[] = {
        {3723000, false, true},   // first time: -1 was shown
        {3723400, false, false},  // same second
        {3723999, false, false},
        {3724000, false, true},   // the second changes
        {3724500, true, true},    // marked dirty by someone else
        {3724600, false, false},
    };
    for (const Step& s : steps) {
        g_FrameTimer.m_dwGameTime = s.dwGameTime;
        // The flag is set or cleared for each step, since a redraw leaves it set and the next step
        // would otherwise look redrawn too.
        money.m_wState = static_cast<WORD>(s.bDirtyBefore ? (money.m_wState | WINDOW_DIRTY)
                                                          : (money.m_wState & ~WINDOW_DIRTY));
        money.DrawContents();
        EXPECT_EQ((money.m_wState & WINDOW_DIRTY) != 0, s.bRedrawn) << s.dwGameTime;
    }
    EXPECT_EQ(money.m_nLastHours, 1);
    EXPECT_EQ(money.m_nLastMinutes, 2);
    EXPECT_EQ(money.m_nLastSeconds, 4);
    // Text drawing keeps the window's own font size.
    EXPECT_EQ(money.m_nFontSize, 1);
    money.UnlockSurface();
    RemoveWindow(&money);
}
