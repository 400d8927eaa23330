// The window base: fades and state changes, layout metrics, the text cutter,
// and the frame, band, tile, scroll-bar, arrow and cursor-box geometry as
// drawn on the recording device.
#include <cmath>
#include <cstring>
#include <string>

#include "testkit/font_writer.h"
#include "testkit/log_capture.h"
#include "ui/ui_fixture.h"

namespace {

using WindowTest = UiTest;

// Tolerance for levels and fractions, which are floats. States and colours are compared exactly.
constexpr float kEps = 1e-4f;

// ---- fades ----

struct SFadeCase {
    // One row is one call of Update: the state, level and colour before it, the elapsed time, and
    // what they must be afterwards.
    const char* name;
    WORD wState;
    float fLevel;
    DWORD dwColor;
    DWORD dt;
    WORD wStateAfter;
    float fLevelAfter;
    DWORD dwColorAfter;
    float fFractionAfter;  // < 0: not checked
};

TEST_F(WindowTest, FadeStepsAsATable)
{
    // The level moves by elapsed time x 2, the default rate: 0 + 200 = 200 (alpha 0xC8), 200 + 200
    // is capped at 255, and 255 - 200 = 55 (alpha 0x37). Opening and open windows have their
    // colour set to white, or to grey when dimmed, while closing changes only the alpha byte. The
    // fraction is level / 256, so the step that reaches open gives 255 / 256, and only the next
    // update gives 1.
    const SFadeCase cases[] = {
        {"opening rises", 0x0002, 0, 0xFFFFFFFF, 100, 0x0002, 200, 0xC8FFFFFF, 200.0f / 256},
        {"opening reaches open", 0x0002, 200, 0xFFFFFFFF, 100, 0x0006, 255, 0xFFFFFFFF, 255.0f / 256},
        {"open stays full", 0x0006, 255, 0x12345678, 16, 0x0006, 255, 0xFFFFFFFF, 1.0f},
        {"closing keeps colour bytes", 0x000E, 255, 0xFF123456, 100, 0x000E, 55, 0x37123456, -1},
        {"closing ends closed", 0x000E, 55, 0x37FFFFFF, 100, 0x0018, 0, 0x00FFFFFF, -1},
        {"closed does nothing", 0x0010, 0, 0x00FFFFFF, 100, 0x0010, 0, 0x00FFFFFF, -1},
        {"fading in again rises", 0x0802, 100, 0xFFFFFFFF, 50, 0x0802, 200, 0xC8FFFFFF, -1},
        {"fading in again ends open", 0x0802, 200, 0xFFFFFFFF, 50, 0x0006, 255, 0xFFFFFFFF, -1},
        {"dimmed is grey", 0x0086, 255, 0xFFFFFFFF, 16, 0x0086, 255, 0xFF888888, -1},
        {"never grey stays white", 0x2086, 255, 0xFFFFFFFF, 16, 0x2086, 255, 0xFFFFFFFF, -1},
    };
    for (const SFadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWindow w;
        w.m_wState = c.wState;
        w.m_fFadeLevel = c.fLevel;
        w.m_dwColor = c.dwColor;
        // The elapsed time is written straight into the timer, so the steps do not depend on a
        // clock.
        g_FrameTimer.m_dwLastCount = c.dt;
        w.Update();
        EXPECT_EQ(w.m_wState, c.wStateAfter);
        EXPECT_NEAR(w.m_fFadeLevel, c.fLevelAfter, kEps);
        EXPECT_EQ(w.m_dwColor, c.dwColorAfter);
        if (c.fFractionAfter >= 0) {
            EXPECT_NEAR(w.m_fFadeFraction, c.fFractionAfter, kEps);
        }
    }
}

TEST_F(WindowTest, BobPhaseFollowsGameTime)
{
    CWindow w;
    w.m_wState = WINDOW_OPENING | WINDOW_OPEN;
    // 13 whole steps of 60 and the largest possible remainder, so this is the last moment before
    // the phase moves on.
    g_FrameTimer.m_dwGameTime = 60 * 13 + 59;
    w.Update();
    EXPECT_EQ(w.m_nBobPhase, 5);
}

// The select callback is a plain function, so what it was given can only be passed to the test
// through globals. The count must be set back to 0 before each case.
int g_nSelectCalls;
int g_nSelectTab, g_nSelectIndex;
int RecordSelect(int nTab, int nIndex, CWindow*)
{
    ++g_nSelectCalls;
    g_nSelectTab = nTab;
    g_nSelectIndex = nIndex;
    return 0;
}

// The level before and after shows whether the fade starts over, goes on from where it was or
// stays full.
struct SOpenCase {
    const char* name;
    WORD wState;
    float fLevel;
    bool bUnlessOpening;
    WORD wStateAfter;
    float fLevelAfter;
    bool bSelectCalled;
};

TEST_F(WindowTest, OpenFromEachState)
{
    // A hidden or still opening window starts from 0, and a closing one turns round at its current
    // level, so it does not flash. The last argument of Open matters only for a window that is
    // still opening: it is then left alone, and the select callback is not called.
    const SOpenCase cases[] = {
        {"hidden starts from 0", 0, 77, false, 0x0102, 0, true},
        {"still opening, unless opening: untouched", 0x0002, 100, true, 0x0002, 100, false},
        {"still opening, restart from 0", 0x0002, 100, false, 0x0102, 0, true},
        {"closing continues from its level", 0x000E, 80, false, 0x0102, 80, true},
        {"open shown again at full level", 0x0006, 255, false, 0x8006, 255, true},
        {"open with zoom fades in again", 0x0206, 255, false, 0x0802, 255, true},
        {"open and dimmed loses the dimming", 0x0086, 255, false, 0x8006, 255, true},
    };
    for (const SOpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWindow w;
        Place(w, 100, 50, 10, 3, 3);
        w.m_pfnSelect = RecordSelect;
        w.m_nTab = 2;
        // With a scrolled list and a cursor set, the callback has a real position to report when
        // the window opens.
        w.m_nTop = 1;
        w.m_nCursor = 1;
        w.m_wState = c.wState;
        w.m_fFadeLevel = c.fLevel;
        g_nSelectCalls = 0;
        w.Open(false, false, c.bUnlessOpening);
        EXPECT_EQ(w.m_wState, c.wStateAfter);
        EXPECT_NEAR(w.m_fFadeLevel, c.fLevelAfter, kEps);
        EXPECT_EQ(g_nSelectCalls, c.bSelectCalled ? 1 : 0);
        // An open that was refused must not touch the decision or the colour, so these are checked
        // only when it went through. -1 means that nothing has been decided.
        if (c.bSelectCalled) {
            EXPECT_EQ(w.m_nDecided, -1);
            EXPECT_EQ(w.m_dwColor, 0xFFFFFFFFu);
            EXPECT_EQ(g_nSelectTab, 2);
        }
    }
}

TEST_F(WindowTest, OpenPlacesTheCursorAndWarpsOrGlidesThePointer)
{
    CWindow w;
    Place(w, 100, 50, 10, 3, 3);
    // No row is chosen, so Open has to pick the first one itself before it can place the pointer.
    w.m_nCursor = -1;
    w.Open(true, true, false);
    EXPECT_EQ(w.m_nCursor, 0);
    // x + 16 + (columns - 2) x cell / 2, y + 16 + row height / 2.
    EXPECT_EQ(g_MouseCursor.m_nX, 100 + 16 + 8 * 16 / 2);
    // 50 + 16 + 10 = 76, the middle of the first row; across, 100 + 16 + 64 = 180.
    EXPECT_EQ(g_MouseCursor.m_nY, 50 + 16 + 10);
    EXPECT_FALSE(w.m_wState & WINDOW_GLIDE);

    CWindow g;
    Place(g, 300, 200, 10, 3, 3);
    // The glide starts from the last mouse position. The origin makes the half-way point a plain
    // fraction of the target.
    g_ptLastMouse = POINT{0, 0};
    g.Open(true, false, false);
    EXPECT_TRUE(g.m_wState & WINDOW_GLIDE);
    EXPECT_EQ(g.m_nGlideTargetX, 300 + 16 + 64);
    EXPECT_EQ(g.m_nGlideTargetY, 200 + 16 + 10);
    // Half way (90 ms = sin 45 degrees), then arrived.
    VrnClockAdvanceUs(90 * 1000);
    g.Animate();
    EXPECT_EQ(g_bPointerMoving, 1);
    // 380 x 0.7071 = 268.7, which the cast cuts to 268. The path follows a sine, so half of the
    // time covers more than half of the way.
    EXPECT_EQ(g_MouseCursor.m_nX, static_cast<int>(380 * std::sin(45 * 3.14159265 / 180)));
    VrnClockAdvanceUs(90 * 1000);
    g.Animate();
    // After 180 ms the pointer is exactly on the target and the glide bit is gone, so later frames
    // leave the mouse to the player.
    EXPECT_FALSE(g.m_wState & WINDOW_GLIDE);
    EXPECT_EQ(g_MouseCursor.m_nX, 380);
    EXPECT_EQ(g_MouseCursor.m_nY, 226);

    CWindow n;
    Place(n, 0, 0, 10, 3, 3);
    // Opened without placing the cursor, the window loses the row it had, and -1 stands for no
    // row.
    n.m_nCursor = 2;
    n.Open(false, false, false);
    EXPECT_EQ(n.m_nCursor, -1);
}

TEST_F(WindowTest, CloseOnlyActsOnShownWindows)
{
    // None of these states is opening or open, and the last is closing already, so Close must do
    // nothing.
    const WORD states[] = {0, WINDOW_CLOSED, WINDOW_DIMMED, WINDOW_CLOSING};
    for (WORD s : states) {
        CWindow w;
        w.m_wState = s;
        // A mark: a Close that takes effect sets the colour to white, so any change here would
        // show.
        w.m_dwColor = 0x11223344;
        w.Close();
        EXPECT_EQ(w.m_wState, s);
        EXPECT_EQ(w.m_dwColor, 0x11223344u);
    }
    CWindow w;
    // Closing in the middle of fading in again drops 0x0800 and sets the closing bit, so the two
    // fades cannot both be on. The active bit is kept.
    w.m_wState = 0x0802 | WINDOW_ACTIVE;
    w.Close();
    EXPECT_EQ(w.m_wState, WINDOW_OPENING | WINDOW_CLOSING | WINDOW_ACTIVE);
    EXPECT_EQ(w.m_dwColor, 0xFFFFFFFFu);
}

TEST_F(WindowTest, SuspendActivateAndDeactivate)
{
    CWindow w;
    w.m_wState = WINDOW_OPENING | WINDOW_OPEN | WINDOW_ACTIVE;
    w.Suspend();
    // Suspending clears both the opening and the active bit but leaves the window open. Activate
    // brings back only the active bit, so from then on the opening bit stays clear.
    EXPECT_EQ(w.m_wState, WINDOW_OPEN | WINDOW_CURSOR_HIDDEN | WINDOW_DIMMED);
    w.Activate();
    EXPECT_EQ(w.m_wState, WINDOW_OPEN | WINDOW_ACTIVE);
    w.Deactivate();
    EXPECT_EQ(w.m_wState, WINDOW_OPEN | WINDOW_CURSOR_HIDDEN | WINDOW_DIMMED);
}

// ---- layout ----

TEST_F(WindowTest, LayoutMetricsForEveryFontSizeAndLineTable)
{
    // Expected values by font size, 0 to 5. Size 2, with cells of 16 and rows of 20, is the one
    // behind most of the numbers in the other tests.
    const int glyph[6] = {8, 12, 16, 20, 24, 32};
    const int tall[6] = {16, 20, 24, 28, 32, 40};
    const int normal[6] = {10, 14, 20, 24, 28, 36};
    for (int bTall = 0; bTall < 2; ++bTall) {
        for (int s = 0; s < 6; ++s) {
            SCOPED_TRACE(s);
            CWindow w;
            w.m_bTallLines = static_cast<BYTE>(bTall);
            w.SetFontSize(s);
            // A header adds to the height once, not per row: at size 2 with normal lines the
            // height is 5 + 3 x 20 = 65, and 97 with the frame.
            w.m_nHeader = 5;
            // In order these include x, y, rows, columns and the item count; the 2 is the top item
            // and the 42 a value for the caller, which GetLayout must hand back unchanged.
            SWindowLayout l = {10, 20, 3, 7, 9, 1, 2, 42, nullptr, nullptr};
            const int rh = bTall ? tall[s] : normal[s];
            // The result is the outer width. A column is half a cell wide and the frame adds 16 on
            // each side: 7 columns at size 2 give 56 + 32 = 88.
            EXPECT_EQ(w.SetLayout(&l), glyph[s] * 7 / 2 + 32);
            EXPECT_EQ(w.m_nRowHeight, rh);
            EXPECT_EQ(w.m_nGlyphHeight, glyph[s]);
            EXPECT_EQ(w.m_nCellWidth, glyph[s]);
            EXPECT_EQ(w.m_nHeight, 5 + 3 * rh);
            EXPECT_EQ(w.m_nOuterHeight, 5 + 3 * rh + 32);
            // Far beyond the 3 rows of the layout: the height goes into the row table for more
            // than the rows on show.
            EXPECT_EQ(w.m_nRowHeights[1799], rh);
            // The rectangle is left, top, right, bottom. Its left edge is the window's x and its
            // bottom edge the window's y, so a zoom not given a rectangle of its own starts at the
            // corner.
            EXPECT_EQ(w.m_fZoomRect[0], 10.0f);
            EXPECT_EQ(w.m_fZoomRect[3], 20.0f);
            SWindowLayout back = {};
            w.GetLayout(&back);
            EXPECT_EQ(back.nUserValue, 42);
            EXPECT_EQ(back.nTop, 2);
            EXPECT_EQ(back.nColumns, 7);
        }
    }
}

TEST_F(WindowTest, ConstructorDefaults)
{
    CWindow w;
    EXPECT_EQ(w.m_nCursor, 0);
    EXPECT_EQ(w.m_nPrevCursor, -1);
    EXPECT_EQ(w.m_nHoverTab, -1);
    EXPECT_EQ(w.m_nTabCount, 1);
    EXPECT_EQ(w.m_dwColor, 0xFFFFFFFFu);
    EXPECT_EQ(w.m_nFontSize, 2);
    // The fade tables count on this rate: an elapsed time of 100 moves the level by 200.
    EXPECT_EQ(w.m_fFadeRate, 2.0f);
    EXPECT_EQ(w.m_bShadow, 1);
    EXPECT_EQ(w.m_bDecideSound, 1);
    EXPECT_EQ(w.m_pfnBackdrop, &ClearDepthBackdrop);
    // The outer width again: 10 columns of 8 pixels and 32 for the frame.
    EXPECT_EQ(w.SetGeometry(40, 60, 10, 2), 80 + 32);
    EXPECT_EQ(w.m_nItemCount, 1);
}

// Screens keep their item lines in writable buffers; the layout takes those
// pointer arrays as they are.
TEST_F(WindowTest, LayoutTakesWritableItemLines)
{
    // The window keeps pointers to these buffers and not copies of the text, so they are declared
    // before it and outlive it.
    char line0[] = "first", line1[] = "second";
    char* items[] = {line0, line1};
    SWindowLayout l = {0, 0, 2, 8, 2, 0, 0, 0, items, nullptr};
    CWindow w;
    w.SetLayout(&l);
    EXPECT_EQ(w.m_ppItems[1], line1);
}

TEST_F(WindowTest, ClampScrollTable)
{
    // The top may go no further than count - rows: 10 items in 3 rows allow 7. The cursor is a row
    // below the top and the decision an item number, so 12 becomes 9, the last item. With 2 items
    // in 5 rows the top is 0 and the cursor 1. An empty list puts both cursor and decision at -1.
    struct {
        int count, rows, top, cursor, decided, topAfter, cursorAfter, decidedAfter;
    } cases[] = {
        {10, 3, 9, 2, 9, 7, 2, 9},  {10, 3, 4, 2, 12, 4, 2, 9}, {2, 5, 3, 4, 1, 0, 1, 1},
        {0, 3, 2, 1, 0, 0, -1, -1}, {10, 3, -2, 0, 0, 0, 0, 0},
    };
    for (auto& c : cases) {
        CWindow w;
        w.m_nItemCount = c.count;
        w.m_nRows = c.rows;
        w.m_nTop = c.top;
        w.m_nCursor = c.cursor;
        w.m_nDecided = c.decided;
        w.ClampScroll();
        EXPECT_EQ(w.m_nTop, c.topAfter);
        EXPECT_EQ(w.m_nCursor, c.cursorAfter);
        EXPECT_EQ(w.m_nDecided, c.decidedAfter);
    }
}

TEST_F(WindowTest, PlacementOnTheScreen)
{
    // The outer width of 112 ends at 608 when x is 496, which leaves the same 32 pixels as on the
    // left of a screen 640 wide. The last case is one pixel beyond the limit each way, the third
    // well inside and unchanged.
    struct {
        int x, y, xAfter, yAfter;
    } cases[] = {{0, 0, 32, 12}, {600, 450, 496, 362}, {100, 100, 100, 100}, {497, 363, 496, 362}};
    for (auto& c : cases) {
        CWindow w;
        Place(w, c.x, c.y, 10, 3, 3);  // outer 112 x 92, height 60
        w.ClampToScreen();
        EXPECT_EQ(w.m_fX, static_cast<float>(c.xAfter));
        EXPECT_EQ(w.m_fY, static_cast<float>(c.yAfter));
    }
    CWindow w;
    Place(w, 0, 0, 10, 3, 3);
    // Each flag moves one axis only: x becomes (640 - 112) / 2 = 264 while y stays 0, and y then
    // becomes (480 - 92) / 2 = 194.
    w.Center(true, false);
    EXPECT_EQ(w.m_fX, 264.0f);
    EXPECT_EQ(w.m_fY, 0.0f);
    w.Center(false, true);
    EXPECT_EQ(w.m_fY, 194.0f);
}

TEST_F(WindowTest, HitTestAndCursorPoint)
{
    CWindow w;
    Place(w, 100, 50, 10, 3, 3);
    // The area is the outer one, 112 x 92, and its right and bottom edges do not belong to it: 211
    // and 141 are inside, 212 and 142 outside.
    struct {
        int x, y;
        bool in;
    } cases[] = {{100, 50, true}, {211, 141, true}, {212, 50, false}, {99, 50, false}, {100, 142, false}};
    EXPECT_FALSE(w.HitTest(POINT{120, 60}));  // not open
    w.m_wState = WINDOW_OPENING | WINDOW_OPEN;
    for (auto& c : cases)
        EXPECT_EQ(w.HitTest(POINT{c.x, c.y}), c.in) << c.x << "," << c.y;
    w.m_nCursor = 2;
    // The header moves the rows down, so the point is 50 + 16 + 4 + 2 x 20 + 10 = 120, the middle
    // of the third row.
    w.m_nHeader = 4;
    POINT pt;
    w.GetCursorPoint(&pt);
    EXPECT_EQ(pt.x, 100 + 16 + 64);
    EXPECT_EQ(pt.y, 50 + 16 + 4 + 40 + 10);
}

// ---- the text cutter ----

std::string Lines(int nEnds)
{
    std::string s;
    for (int i = 0; i < nEnds; ++i)
        s += "a\n";
    return s + "z";
}

TEST_F(WindowTest, SetTextCutsLines)
{
    // There are two ways to fail: text that is too long is turned away with the old items kept
    // (-1), while too many lines leave the window with no items (0).
    struct SCase {
        const char* name;
        std::string text;
        int nItems;  // -1: refused, items as they were
        std::vector<std::string> lines;
    };
    // Lengths either side of the limit: a line holds 79 bytes and its terminator.
    const std::string l79(79, 'x'), l80(80, 'y');
    // Literals such as "\x01" "B" are split because a hex escape would otherwise take in the B as
    // another digit. The colour row has an explicit length as its second code byte is 0: the
    // cutter has to read the byte after code 7 as part of the pair, not as the end of the text.
    const SCase cases[] = {
        {"line feed", "A\nB", 2, {"A", "B"}},
        {"code 1", "A\x01" "B", 2, {"A", "B"}},
        {"backslash n", "A\\nB", 2, {"A", "B"}},
        {"backslash other drops both", "A\\xB", 1, {"AB"}},
        {"backslash at the end", "AB\\", 1, {"AB"}},
        {"colour pair kept, also colour 0", std::string("A\x07\x00" "B", 4), 1, {std::string("A\x07\x00" "B", 4)}},
        {"double-byte pair kept", "\x82\xa0\x82\xa2", 1, {"\x82\xa0\x82\xa2"}},
        {"lead byte at the end dropped", "A\x82", 1, {"A"}},
        {"79-byte line kept", l79, 1, {l79}},
        {"80-byte line cut to 79", l80, 1, {std::string(79, 'y')}},
        {"126 line ends", Lines(126), 127, {}},
        {"127 line ends refused", Lines(127), 0, {}},
        {"1023 bytes", std::string(1023, 'q'), 1, {std::string(79, 'q')}},
        {"1024 bytes refused", std::string(1024, 'q'), -1, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWindow w;
        // Gives the window two known lines, and the state is cleared after it, so a refused text
        // can be seen to change neither.
        w.SetText("old\nold");
        w.m_wState = 0;
        w.SetText(c.text.c_str());
        if (c.nItems < 0) {
            EXPECT_EQ(w.m_nItemCount, 2);
            EXPECT_STREQ(w.m_ppItems[0], "old");
            EXPECT_EQ(w.m_wState, 0);
            continue;
        }
        EXPECT_EQ(w.m_nItemCount, c.nItems);
        if (c.nItems == 0) {
            EXPECT_EQ(w.m_pItemPtr[0], nullptr);
            continue;
        }
        EXPECT_EQ(w.m_ppItems, w.m_pItemPtr);
        EXPECT_EQ(w.m_wState, WINDOW_DIRTY | WINDOW_OPENING);
        EXPECT_EQ(w.m_nDecided, -1);
        // A null pointer ends the item array, so 127 lines take 128 entries.
        EXPECT_EQ(w.m_pItemPtr[c.nItems], nullptr);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const std::string& e = c.lines[i];
            // Compares the terminator as well, so a line that runs on too long fails. A string
            // comparison would stop at the 0 byte inside the colour pair.
            EXPECT_EQ(std::memcmp(w.m_ppItems[i], e.data(), e.size() + 1), 0) << i;
        }
    }
}

// ---- surface drawing ----

class WindowSurfaceTest : public UiTest {
protected:
    // Held by the fixture and not by the test body, so that TearDown can give its surface back
    // while the device still exists.
    CWindow w;
    void SetUp() override
    {
        UiTest::SetUp();
        Place(w, 100, 50, 10, 3, 3);  // 80 x 60 text pixels
        w.CreateImage();
        ASSERT_NE(w.m_pImage, nullptr);
    }
    // The window's device objects go before the device does.
    void TearDown() override
    {
        w.Reset();
        UiTest::TearDown();
    }
    // Locks the surface and leaves it locked, so a test calls UnlockSurface once after its last
    // read. m_nPitch counts 16-bit pixels and not bytes, which is why it multiplies y directly.
    WORD Px(int x, int y)
    {
        WORD* p = w.LockSurface();
        return p[y * w.m_nPitch + x];
    }
};

// Row text sits at column x cell width, centred in its row below the
// header; on a dirty window the row's strip is cleared first.
TEST_F(WindowSurfaceTest, RowTextPlacementAndClearing)
{
    testkit::FontWriter fw(16, static_cast<int>((GetFontFileSize(2) - 48 * 256) / 128));
    // A solid glyph: each of its 8 x 16 pixels has full coverage, so any of them can be probed for
    // the text colour. Glyphs are counted from the space, 0x20.
    fw.SetHalf('A' - 0x20, [](int, int) { return 15; });
    ASSERT_TRUE(g_Font.SetGlyphSet(2, fw.Bytes().data(), static_cast<DWORD>(fw.Bytes().size())));
    WORD* p = w.LockSurface();
    // Runs to 60 inclusive, as the surface has one spare row below the 60 text rows.
    for (int y = 0; y <= 60; ++y)
        for (int x = 0; x < 80; ++x)
            p[y * w.m_nPitch + x] = 0x1234;
    w.m_nHeader = 3;
    w.m_wState = WINDOW_DIRTY;
    w.PutRowText(1, 1, "A", 0);
    // The header, one row of 20, and (20 - 16) / 2 = 2 to centre the glyph in its row: 25.
    const int y = 3 + 20 + 2;
    EXPECT_EQ(Px(16, y), 0xF000 | (g_FontColors[0] & 0xFFF));  // the glyph
    EXPECT_EQ(Px(23, y + 15), 0xF000 | (g_FontColors[0] & 0xFFF));
    EXPECT_EQ(Px(24, y), 0);        // cleared beside it
    EXPECT_EQ(Px(79, y + 16), 0);   // glyph height + 1 lines, to the right edge
    // Clearing begins at the column of the text, so what was drawn further left in the same row
    // survives.
    EXPECT_EQ(Px(15, y), 0x1234);   // left of the column
    EXPECT_EQ(Px(30, y - 1), 0x1234);
    // The strip covers 17 lines, y to y + 16, and ends here.
    EXPECT_EQ(Px(30, y + 17), 0x1234);
    // Without the dirty bit nothing is cleared.
    w.m_wState = 0;
    w.PutRowText(0, 0, "A", 0);
    // The glyph ends at x = 7, and the mark just beside it is still there.
    EXPECT_EQ(Px(8, 3 + 2), 0x1234);
    EXPECT_EQ(Px(0, 3 + 2), 0xF000 | (g_FontColors[0] & 0xFFF));
    w.UnlockSurface();
}

TEST_F(WindowSurfaceTest, IconsAreClippedAndOutOfRangeNumbersDrawIconZero)
{
    // Only 8 columns and 11 rows of the 16 x 16 icon fit at this place. The number can be read
    // back from the low bits of the pixels: 5 gives 0xF005.
    w.DrawIconWork(POINT{72, 50}, 5);
    EXPECT_EQ(Px(72, 50), 0xF005);
    EXPECT_EQ(Px(79, 60), 0xF005);  // the spare row is the last one
    EXPECT_EQ(Px(71, 50), 0);
    w.DrawIconWork(POINT{0, 0}, -1);
    EXPECT_EQ(Px(0, 0), 0xF000);
    // 300 is past the end as -1 is before the start, and both give icon 0. 255 below is still
    // drawn as itself.
    w.DrawIcon(20, 0, 300);
    EXPECT_EQ(Px(20, 0), 0xF000);
    w.DrawIcon(40, 0, 255);
    // The far corner of the icon, 40 + 15 across and 15 down, which shows that it was drawn in
    // full.
    EXPECT_EQ(Px(55, 15), 0xF0FF);
    w.UnlockSurface();
}

TEST_F(WindowSurfaceTest, IconOutsideTheSurfaceOnlyLogs)
{
    CLogCapture log;
    // 80 is the first column past the right edge and -1 the last one before the left. Each call
    // must return after logging, without writing to the surface.
    w.DrawIconWork(POINT{80, 0}, 3);
    w.DrawIconWork(POINT{-1, 10}, 3);
    const std::vector<std::string> e = log.Entries();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0], "DrawIconWork() : イメージサーフェイス外に描画しようとした\r\n");
    w.UnlockSurface();
}

TEST_F(WindowSurfaceTest, BlendedSheetIconKeepsTheBackgroundUnderClearPixels)
{
    std::vector<WORD> sheet(256 * 256, 0);
    // The top four bits of a pixel are its alpha. The clear pixel still carries a colour, so a
    // plain copy would put 0x0F00 over the green background and be noticed.
    sheet[0] = 0xF00F;  // opaque blue
    sheet[1] = 0x0F00;  // clear red
    WORD* p = w.LockSurface();
    p[0] = p[1] = 0xF0F0;
    w.DrawSheetIcon(sheet.data(), 0, 0, 0, true);
    EXPECT_EQ(Px(0, 0), 0xF00F);
    EXPECT_EQ(Px(1, 0), 0xF0F0);
    w.UnlockSurface();
}

TEST_F(WindowSurfaceTest, TextCodesPlaceIconsByColumnAndRemapMapIcons)
{
    // An icon sits at column x 8 pixels: two letters or one double-byte letter give 16, the
    // single-byte 0xA1 gives 8. With bMap set, 90 becomes 67 and 186 becomes 74. A code without
    // digits draws icon 0, and codes cut off by the end of the text must not be read past it.
    // Where px is 0, only the line count is checked.
    struct {
        const char* text;
        bool bMap;
        int x, y;
        WORD px;
        int lines;
    } cases[] = {
        {"#5I", false, 0, 0, 0xF005, 1},
        {"AB#7I", false, 16, 0, 0xF007, 1},
        {"\x82\xa0#8I", false, 16, 0, 0xF008, 1},
        {"\xa1#9I", false, 8, 0, 0xF009, 1},
        {"#90I", true, 0, 0, 0xF000 | 67, 1},
        {"#186I", true, 0, 0, 0xF000 | 74, 1},
        {"#90I", false, 0, 0, 0xF000 | 90, 1},
        {"#I", false, 0, 0, 0xF000, 1},
        {"A\nB\\n#3I", false, 0, 40, 0xF003, 3},
        {"#2Rruby without end", false, 0, 0, 0, 1},
        {"abc#", false, 0, 0, 0, 1},
        {"#2\x82\xa0#4I", false, 16, 0, 0xF004, 1},  // a double-byte letter after '#' is one character
        {"#2\x82", false, 0, 0, 0, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Wipes the icon of the case before, which could otherwise pass for this one's.
        w.ClearSurface();
        EXPECT_EQ(w.PutTextCodes(0, 0, c.text, 0, 400, c.bMap), c.lines);
        if (c.px) {
            EXPECT_EQ(Px(c.x, c.y), c.px);
        }
    }
    w.UnlockSurface();
}

// ---- geometry ----

TEST_F(WindowTest, NinePartFrameAsDrawn)
{
    CWindow w;
    Place(w, 100, 50, 10, 3, 3);
    w.m_dwColor = 0x80FFFFFF;
    w.DrawFrame(100, 50, 80, 60, 1);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    EXPECT_EQ(Dev().m_Draws[0].type, D3DPT_TRIANGLELIST);
    // Nine cells of two triangles, without shared vertices: 54 in all, six per cell, so the centre
    // cell begins at vertex 24.
    EXPECT_EQ(Dev().m_Draws[0].nPrims, 18u);
    const auto v = Verts(0);
    ASSERT_EQ(v.size(), 54u);
    // Positions are half a pixel less than the whole numbers because Direct3D 8 puts pixel centres
    // on whole coordinates; without the shift the texture would be blurred.
    EXPECT_FLOAT_EQ(v[0].x, 99.5f);
    EXPECT_FLOAT_EQ(v[0].y, 49.5f);
    // 48 / 256. The skin takes three cells of 16 texels each way, so u ends at 96 / 256 = 0.375
    // and v at 48 / 256 = 0.1875.
    EXPECT_FLOAT_EQ(v[0].u, 0.1875f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[1].x, 115.5f);
    EXPECT_FLOAT_EQ(v[1].u, 0.25f);
    // Centre cell: (116, 66)-(196, 126), texture cell (1, 1) of the skin.
    EXPECT_FLOAT_EQ(v[24].x, 115.5f);
    EXPECT_FLOAT_EQ(v[24].y, 65.5f);
    EXPECT_FLOAT_EQ(v[29].x, 195.5f);
    EXPECT_FLOAT_EQ(v[29].y, 125.5f);
    EXPECT_FLOAT_EQ(v[29].u, 0.3125f);
    // 100 + 16 + 80 + 16 = 212: the width passed in is that of the text, and the frame goes
    // outside it.
    EXPECT_FLOAT_EQ(v[53].x, 211.5f);
    EXPECT_FLOAT_EQ(v[53].y, 141.5f);
    EXPECT_FLOAT_EQ(v[53].u, 0.375f);
    EXPECT_FLOAT_EQ(v[53].v, 0.1875f);
    for (const auto& p : v)
        EXPECT_EQ(p.diffuse, 0x80FFFFFFu);
}

TEST_F(WindowTest, ZoomedFrameGrowsOutOfTheZoomRectangle)
{
    CWindow w;
    Place(w, 100, 50, 10, 3, 3);
    w.m_wState = WINDOW_ZOOM | WINDOW_OPENING;
    // Left, top, right, bottom: a square of 10 pixels, which the frame must fill exactly at
    // fraction 0.
    w.m_fZoomRect[0] = 150;
    w.m_fZoomRect[1] = 90;
    w.m_fZoomRect[2] = 160;
    w.m_fZoomRect[3] = 100;
    w.m_fFadeFraction = 0;
    w.DrawFrame(100, 50, 80, 60, 0);
    auto v = Verts(0);
    EXPECT_FLOAT_EQ(v[0].x, 149.5f);
    EXPECT_FLOAT_EQ(v[0].y, 89.5f);
    EXPECT_FLOAT_EQ(v[53].x, 159.5f);
    EXPECT_FLOAT_EQ(v[53].y, 99.5f);
    // The border shrinks with the frame: 16 of 112 pixels become 16 / 112 of 10, about 1.4.
    EXPECT_NEAR(v[1].x, 150 + 10 * 16.0f / 112 - 0.5f, 1e-3);
    Forget();
    // Half way in fraction is sin(45 degrees) of the way in place.
    w.m_fFadeFraction = 0.5f;
    w.DrawFrame(100, 50, 80, 60, 0);
    v = Verts(0);
    const float e = std::sin(0.25f * 3.14159265f);
    // 150 - 50 x 0.7071 = 114.6, less the half pixel. A straight movement would be at 125.
    EXPECT_NEAR(v[0].x, 150 + (100 - 150) * e - 0.5f, 1e-3);
    // Without the zoom bit the fraction does not matter.
    Forget();
    w.m_wState = WINDOW_OPENING;
    w.DrawFrame(100, 50, 80, 60, 0);
    EXPECT_FLOAT_EQ(Verts(0)[0].x, 99.5f);
}

TEST_F(WindowTest, TitleBandWidthsFollowTheColumnCount)
{
    // Widths in half cells of 8 pixels. Each end takes half the columns, up to 24, and what is
    // beyond that goes to the middle: 60 columns give 24, 16 and 24. With 2 columns there is no
    // middle at all.
    struct {
        int cols, left, middle, right;
    } cases[] = {{4, 2, 4, 2}, {46, 23, 4, 23}, {48, 24, 4, 24}, {60, 24, 16, 24}, {2, 1, 0, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.cols);
        Forget();
        CWindow w;
        Place(w, 0, 0, c.cols, 2, 2);
        w.DrawTitleFrame(10, 20, 0, 2, 3);
        ASSERT_EQ(Dev().m_Draws.size(), 1u);
        // Two rows of three pieces, two triangles each. A piece has six vertices, so the second
        // row begins at vertex 18.
        EXPECT_EQ(Dev().m_Draws[0].nPrims, 12u);
        const auto v = Verts(0);
        const float h = 8;  // half a cell of font size 2
        EXPECT_FLOAT_EQ(v[1].x, 10 + c.left * h - 0.5f);
        EXPECT_FLOAT_EQ(v[1].u, c.left * h / 256);
        EXPECT_FLOAT_EQ(v[7].x, 10 + (c.left + c.middle) * h - 0.5f);
        // The middle is cut from around texel 128, half its width to each side, while the right
        // end is cut back from texel 256. This way both ends keep their outer edge whatever their
        // width.
        EXPECT_FLOAT_EQ(v[6].u, (128 - c.middle * h / 2) / 256);
        EXPECT_FLOAT_EQ(v[13].x, 10 + (c.left + c.middle + c.right) * h - 0.5f);
        EXPECT_FLOAT_EQ(v[12].u, (256 - c.right * h) / 256);
        EXPECT_FLOAT_EQ(v[0].v, 0.375f);
        EXPECT_FLOAT_EQ(v[2].v, 0.375f + 0.078125f);
        // Second row one row height lower.
        EXPECT_FLOAT_EQ(v[18].y, 40 - 0.5f);
    }
}

class WindowTileTest : public UiTest {
protected:
    CWindow w;
    void SetUp() override
    {
        UiTest::SetUp();
        // Font size and header come before Place, as the layout works out its sizes from them: 30
        // x 10 = 300 wide and 4 + 4 x 24 = 100 high, just enough for a second tile.
        w.SetFontSize(3);  // cells of 20, rows of 24
        w.m_nHeader = 4;
        Place(w, 100, 50, 30, 4, 4);  // 300 x 100 text pixels
        w.m_dwColor = 0x80FFFFFF;
        w.CreateImage();
    }
    void TearDown() override
    {
        w.Reset();
        UiTest::TearDown();
    }
};

TEST_F(WindowTileTest, TwoTilesSideBySideWithShadowPass)
{
    ASSERT_EQ(w.m_nWidth, 300);
    ASSERT_EQ(w.m_nHeight, 100);
    // Column 260 lies past the first tile of 256, so it must turn up at column 4 of the second
    // one.
    w.LockSurface()[5 * w.m_nPitch + 260] = 0xF123;
    w.UnlockSurface();
    // Blit copies the surface into the tiles only when this bit is set, and clears it afterwards.
    w.m_wState |= WINDOW_DIRTY;
    w.Blit(116, 66);
    ASSERT_EQ(w.m_nTileCount, 2);
    EXPECT_FALSE(w.m_wState & WINDOW_DIRTY);
    auto* pTile = static_cast<testkit::FakeTexture*>(w.m_Tiles[1]);
    EXPECT_EQ(pTile->Level(0)->Pixel(4, 5), 0xF123u);
    ASSERT_EQ(Dev().m_Draws.size(), 4u);
    for (const auto& d : Dev().m_Draws)
        EXPECT_EQ(d.type, D3DPT_TRIANGLESTRIP);
    // Each tile is drawn twice, shadow first: draws 0 and 1 belong to the left tile, 2 and 3 to
    // the right one.
    const auto shadow = Verts(2), plain = Verts(3);
    // 116 + 256 = 372. The second tile is only 44 pixels wide (300 - 256), and its u stops at 44 /
    // 256, so its unused part is not shown.
    EXPECT_FLOAT_EQ(plain[0].x, 372 - 0.5f);
    EXPECT_FLOAT_EQ(plain[3].x, 372 + 44 - 0.5f);
    EXPECT_FLOAT_EQ(plain[3].y, 166 - 0.5f);
    EXPECT_FLOAT_EQ(plain[0].u, 0.0f);
    EXPECT_FLOAT_EQ(plain[3].u, 44.0f / 256);
    EXPECT_FLOAT_EQ(plain[3].v, 100.0f / 256);
    EXPECT_EQ(plain[0].diffuse, 0x80FFFFFFu);
    // The shadow lies one pixel right and down, in black, with the window's own alpha so that the
    // two fade together.
    EXPECT_FLOAT_EQ(shadow[0].x, 373 - 0.5f);
    EXPECT_FLOAT_EQ(shadow[0].y, 67 - 0.5f);
    EXPECT_EQ(shadow[0].diffuse, 0x80000000u);
    const auto first = Verts(1);
    EXPECT_FLOAT_EQ(first[3].x, 116 + 256 - 0.5f);
    EXPECT_FLOAT_EQ(first[3].u, 1.0f);
}

TEST_F(WindowTileTest, MirroredTilesKeepTheirPlaces)
{
    m_dwFlagsB = GAME_FLAG2_MIRROR;
    // Without the shadow pass there is one draw per tile, so index 1 below is the right-hand tile.
    w.m_bShadow = 0;
    w.Blit(116, 66);
    ASSERT_EQ(Dev().m_Draws.size(), 2u);
    const auto v = Verts(1);
    // Without the shadow one pixel up and left.
    EXPECT_FLOAT_EQ(v[0].x, 371 - 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, 65 - 0.5f);
    // Only u is swapped from left to right; the tile stays at its place on the screen.
    EXPECT_FLOAT_EQ(v[0].u, 44.0f / 256);
    EXPECT_FLOAT_EQ(v[1].u, 0.0f);
}

TEST_F(WindowTileTest, RefusedTileLeavesNoTilesBehind)
{
    Dev().FailMethod("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 2);
    EXPECT_FALSE(w.Create());
    // All or nothing: when one tile is refused, none is kept, so the count never describes half a
    // window.
    EXPECT_EQ(w.m_nTileCount, 0);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
    w.Blit(116, 66);  // the second tile fails again: nothing drawn
    EXPECT_TRUE(Dev().m_Draws.empty());
    EXPECT_TRUE(w.Create());
    EXPECT_EQ(w.m_nTileCount, 2);
    // The tiles made by Create are empty, so the text has to be drawn into them before they are
    // shown.
    EXPECT_TRUE(w.m_wState & WINDOW_DIRTY);
    w.Release();
    EXPECT_EQ(w.m_nTileCount, 0);
    EXPECT_EQ(w.m_pImage, nullptr);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
}

TEST_F(WindowTest, ScrollBarGeometry)
{
    CWindow w;
    Place(w, 100, 50, 10, 3, 3);
    w.DrawScrollBar();
    EXPECT_TRUE(Dev().m_Draws.empty());  // all items visible

    // The thumb is 60 x rows / count long but at least 32: 3 of 4 gives 45, while 3 of 10 would be
    // 18 and is raised to 32. It travels over the rest, 60 - 32 = 28 or 60 - 45 = 15, so at the
    // last top its end always meets the end of the track, at 126.
    struct {
        int count, top;
        float thumbTop, thumbLen;
    } cases[] = {{10, 7, 50 + 16 + 28, 32}, {10, 0, 66, 32}, {4, 1, 81, 45}, {4, 0, 66, 45}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.count * 100 + c.top);
        Forget();
        w.m_nItemCount = c.count;
        w.m_nTop = c.top;
        w.DrawScrollBar();
        // Three pieces of track, then three of thumb, each piece a cap, a middle or an end.
        ASSERT_EQ(Dev().m_Draws.size(), 6u);
        const auto track = Verts(0), thumbCap = Verts(3), thumbEnd = Verts(5);
        EXPECT_FLOAT_EQ(track[0].x, 196 - 0.5f);
        EXPECT_FLOAT_EQ(track[3].x, 212 - 0.5f);
        EXPECT_FLOAT_EQ(track[0].y, 50 - 0.5f);
        EXPECT_FLOAT_EQ(track[0].u, 16.0f / 256);
        EXPECT_FLOAT_EQ(track[0].v, 208.0f / 256);
        EXPECT_FLOAT_EQ(Verts(2)[3].y, 50 + 32 + 60 - 0.5f);
        EXPECT_FLOAT_EQ(thumbCap[0].y, c.thumbTop - 0.5f);
        EXPECT_FLOAT_EQ(thumbCap[0].u, 0.0f);
        EXPECT_FLOAT_EQ(thumbEnd[3].y, c.thumbTop + c.thumbLen - 0.5f);
    }
    Forget();
    // With this bit the bar lies along the bottom edge of the frame, at y = 50 + 16 + 60, and the
    // thumb moves in x.
    w.m_wState |= WINDOW_HSCROLL;
    w.m_nItemCount = 10;
    w.m_nTop = 7;
    w.DrawScrollBar();
    ASSERT_EQ(Dev().m_Draws.size(), 6u);
    EXPECT_FLOAT_EQ(Verts(0)[0].y, 50 + 60 + 16 - 0.5f);
    EXPECT_FLOAT_EQ(Verts(0)[0].x, 100 - 0.5f);
    EXPECT_FLOAT_EQ(Verts(3)[0].x, 100 + 16 + 28 - 0.5f);
    EXPECT_FLOAT_EQ(Verts(3)[0].v, 176.0f / 256);
}

TEST_F(WindowTest, NextPageArrowOnlyWhileOpenAndBobbing)
{
    CWindow w;
    Place(w, 100, 50, 10, 3, 3);
    w.DrawWaitCursor();
    EXPECT_TRUE(Dev().m_Draws.empty());
    w.m_wState = WINDOW_OPENING | WINDOW_OPEN;
    w.m_fFadeFraction = 1.0f;
    w.m_nBobPhase = 3;
    w.DrawWaitCursor();
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    const auto v = Verts(0);
    // The arrow is 16 wide and centred on the outer width of 112, hence 56 - 8.
    EXPECT_FLOAT_EQ(v[0].x, 100 + 56 - 8 - 0.5f);
    // It sits on the bottom edge of the frame, 92 - 16 down, and the bob phase moves it 3 pixels
    // lower.
    EXPECT_FLOAT_EQ(v[0].y, 50 + 92 - 16 + 3 - 0.5f);
    EXPECT_FLOAT_EQ(v[0].u, 240.0f / 256);
    EXPECT_FLOAT_EQ(v[3].v, 48.0f / 256);
}

TEST_F(WindowTest, CursorBoxAppearsOnlyAtFullLevel)
{
    CWindow w;
    // Just short of full. The fill and its four edges are still drawn, but the alpha of the fill
    // is 0, so nothing of it shows while the window fades.
    w.m_fFadeLevel = 254.9f;
    g_FrameTimer.m_dwGameTime = 0;
    w.DrawCursorBox(10, 20, 110, 40);
    ASSERT_EQ(Dev().m_Draws.size(), 5u);
    auto fill = Dev().m_Draws[0].As<SScreenVertex>();
    EXPECT_EQ(fill[0].diffuse, 0x004444FFu);
    EXPECT_EQ(fill[1].diffuse, 0x002222DDu);
    EXPECT_EQ(fill[0].specular, 0x4040u);

    Forget();
    w.m_fFadeLevel = 255;
    // A quarter of the pulse, so a full one takes 1800. The specular value goes from 0x4040 at
    // time 0 to 0x8080 here.
    g_FrameTimer.m_dwGameTime = 450;  // 90 degrees: brightest
    w.DrawCursorBox(10, 20, 110, 40);
    ASSERT_EQ(Dev().m_Draws.size(), 5u);
    fill = Dev().m_Draws[0].As<SScreenVertex>();
    EXPECT_EQ(fill[0].diffuse, 0x884444FFu);
    EXPECT_EQ(fill[1].diffuse, 0x332222DDu);
    EXPECT_EQ(fill[2].diffuse, 0x332222DDu);
    EXPECT_EQ(fill[3].diffuse, 0x884444FFu);
    EXPECT_EQ(fill[0].specular, 0x8080u);
    const auto left = Dev().m_Draws[1].As<SScreenVertex>();
    // The edges lie outside the box: the left one starts at 9 for a box that starts at 10.
    EXPECT_FLOAT_EQ(left[0].x, 9 - 0.5f);
    EXPECT_EQ(left[0].diffuse, 0xCCAAAAFFu);
    EXPECT_EQ(Dev().m_Draws[2].As<SScreenVertex>()[0].diffuse, 0xCC6666CCu);

    Forget();
    // Unlike a level that is too low, this bit stops the drawing altogether, even at full level.
    w.m_wState = WINDOW_CURSOR_HIDDEN;
    w.DrawCursorBox(10, 20, 110, 40);
    EXPECT_TRUE(Dev().m_Draws.empty());
}

}  // namespace
