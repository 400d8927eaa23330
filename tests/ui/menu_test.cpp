// Menus: cursor steps, the direction table, input results and their
// sounds, the scroll strip, callbacks, item access, and the modal loop
// driven by scripted input under a driven clock.
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "ui/ui_fixture.h"
#include "ui/yes_no.h"

namespace {

// Setup hands this array and m_dwEnables to the menu whatever the count, so a test may not ask for
// more than 10 items.
const char* kItems[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

class MenuTest : public UiTest {
protected:
    CMenu m;
    DWORD m_dwEnables[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // rows 3 of count items at (100, 50), 10 columns of font size 2 (text
    // area (116, 66)-(196, 126), rows of 20).
    void Setup(int nCount, int nRows = 3, int nTop = 0, int nCursor = 0)
    {
        // The layout takes the cursor before the top, the reverse of Setup's own parameters.
        SWindowLayout l = {100, 50, nRows, 10, nCount, nCursor, nTop, 0, kItems, m_dwEnables};
        m.SetLayout(&l);
        // Puts the menu straight into the open, fully bright state without running a fade, because
        // Input ignores a menu that is still opening or dimmed.
        m.m_wState = WINDOW_OPENING | WINDOW_OPEN;
        m.m_fFadeLevel = 255;
    }
    void TearDown() override
    {
        m.Reset();
        UiTest::TearDown();
    }
    // Back-buffer point on the middle of visible row r.
    static POINT RowPoint(int r) { return POINT{130, 66 + r * 20 + 10}; }
};

struct SStepCase {
    int count, rows, top, cursor;
    char op;  // U up, D down, P page up, N page down
    int topAfter, cursorAfter;
    int prevTopAfter;  // 99: unchanged
    bool dirty;
};

// Inside the visible rows a single step moves just the cursor and asks for no redraw. At the edge
// the top moves by one and m_nPrevTop keeps the old top, as in top 4, cursor 0, up: top 3,
// previous top 4. Past either end the step wraps: item 9 (7 + 2) goes down to top 0, cursor 0, and
// item 0 goes up to top 7 (10 - 3), cursor 2.
TEST_F(MenuTest, CursorStepsAsATable)
{
    // Paging moves the top by the row count and stops at the ends: with 10 items and 3 rows, top 2
    // pages down to 5, but 6 only to 7. Already at the last page, the cursor goes to the last row
    // instead. A page down without a cursor just places it on row 0.
    const SStepCase cases[] = {
        {10, 3, 7, 2, 'D', 0, 0, 99, true},   {10, 3, 0, 0, 'U', 7, 2, 99, true},
        {10, 3, 4, 0, 'U', 3, 0, 4, true},    {10, 3, 4, 2, 'U', 4, 1, 99, false},
        {10, 3, 4, -1, 'U', 3, 0, 4, true},   {3, 5, 0, 0, 'U', 0, 2, 99, true},
        {0, 3, 0, -1, 'U', 0, -1, 99, false}, {10, 3, 4, 2, 'D', 5, 2, 4, true},
        {10, 3, 4, 0, 'D', 4, 1, 99, false},  {3, 5, 0, 2, 'D', 0, 0, 99, true},
        {3, 5, 0, 1, 'D', 0, 2, 99, false},   {0, 3, 0, -1, 'D', 0, -1, 99, false},
        {3, 5, 0, 0, 'N', 0, 2, 99, false},   {3, 5, 0, 2, 'P', 0, 0, 99, false},
        {10, 3, 2, 1, 'P', 0, 1, -1, true},   {10, 3, 5, -1, 'P', 2, 0, 99, true},
        {10, 3, 7, 0, 'N', 7, 2, 99, false},  {10, 3, 2, -1, 'N', 2, 0, 99, false},
        {10, 3, 2, 1, 'N', 5, 1, 99, true},   {10, 3, 6, 1, 'N', 7, 1, 99, true},
        {0, 3, 0, -1, 'N', 0, 0, 99, false},
    };
    for (const SStepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, " << c.rows << " rows, top " << c.top << ", cursor "
                                        << c.cursor << ", " << c.op);
        Setup(c.count, c.rows, c.top, c.cursor);
        // No case can reach a top of 99, so an m_nPrevTop the step left alone can be told from one
        // it wrote.
        m.m_nPrevTop = 99;
        switch (c.op) {
        case 'U': m.CursorUp(); break;
        case 'D': m.CursorDown(); break;
        case 'P': m.PageUp(); break;
        case 'N': m.PageDown(); break;
        }
        EXPECT_EQ(m.m_nTop, c.topAfter);
        EXPECT_EQ(m.m_nCursor, c.cursorAfter);
        EXPECT_EQ(m.m_nPrevTop, c.prevTopAfter);
        EXPECT_EQ((m.m_wState & WINDOW_DIRTY) != 0, c.dirty);
    }
}

// Replaces the six steps by letters, so that the choice made by HandleDirection is seen without a
// real list. A combination that wrongly acted twice would show as two letters.
class CRecordingMenu : public CMenu {
public:
    std::string ops;
    void CursorUp() override { ops += 'U'; }
    void CursorDown() override { ops += 'D'; }
    void CursorLeft() override { ops += 'L'; }
    void CursorRight() override { ops += 'R'; }
    void PageUp() override { ops += 'P'; }
    void PageDown() override { ops += 'N'; }
};

TEST_F(UiTest, DirectionTableForEveryKeyCombination)
{
    // The index is the key word itself: bit 0 up, bit 1 down, bit 2 right, bit 3 left. Opposite
    // keys cancel each other, so 3, 12 and 15 do nothing and return false. Up or down wins over
    // left or right: 5 (up and right) gives U, while 7 (up, down and right) leaves R.
    const char* expect = "-UD-RUDRLUDL-UD-";
    for (DWORD k = 0; k < 16; ++k) {
        CRecordingMenu r;
        const bool bActed = r.HandleDirection(k);
        EXPECT_EQ(bActed, expect[k] != '-') << k;
        EXPECT_EQ(r.ops, expect[k] == '-' ? "" : std::string(1, expect[k])) << k;
    }
    // Precedence below the arrows: the wheel comes before the page keys, and wheel up before wheel
    // down. Arrows that cancel count as not pressed, which is why up, down and page up together
    // still page up.
    struct {
        DWORD word;
        const char* ops;
    } extra[] = {
        {KEY_WHEEL_UP, "U"},
        {KEY_WHEEL_DOWN, "D"},
        {KEY_WHEEL_UP | KEY_WHEEL_DOWN, "U"},
        {KEY_PAGEUP, "P"},
        {KEY_PAGEDOWN, "N"},
        {KEY_PAGEDOWN | KEY_WHEEL_DOWN, "D"},
        {KEY_UP | KEY_WHEEL_DOWN, "U"},
        {KEY_UP | KEY_DOWN | KEY_PAGEUP, "P"},
        {KEY_ENTER, ""},
    };
    for (auto& e : extra) {
        CRecordingMenu r;
        EXPECT_EQ(r.HandleDirection(e.word), e.ops[0] != 0) << std::hex << e.word;
        EXPECT_EQ(r.ops, e.ops) << std::hex << e.word;
    }
}

// The callbacks are plain functions with no fixture to write to, so they record into globals.
// These are not reset between tests; a test that counts calls has to zero the counters first.
int g_nTabCalls, g_nSelCalls, g_nLastTab, g_nLastIndex;
CWindow* g_pLastWindow;
int OnTab(int t, int i, CWindow*)
{
    ++g_nTabCalls;
    g_nLastTab = t;
    g_nLastIndex = i;
    return 0;
}
int OnSelect(int t, int i, CWindow* w)
{
    ++g_nSelCalls;
    g_nLastTab = t;
    g_nLastIndex = i;
    g_pLastWindow = w;
    return 0;
}

struct SInputCase {
    const char* name;
    DWORD trigger;
    int cursor;
    int hoverTab;
    bool allowCancel;
    bool decideSound;
    int disabled;  // index made disabled, -1 none
    int input;     // Input's result
    int processed;  // ProcessMenuInput's result
    std::vector<int> sounds;
    int decided;
};

// Each case runs twice from the same start. Pass 0 calls Input directly; pass 1 goes through
// ProcessMenuInput, which takes the key and the mouse from the globals, plays the sounds and turns
// a move, a tab choice or a refused cancel into MENU_NONE.
TEST_F(MenuTest, InputResultsAndSounds)
{
    // The sound numbers follow from the cases: 1 decide, 2 cancel, 3 disabled item, 4 cursor move.
    // A decided value of 7 is the preset and means nothing was written; a confirm stores the
    // cursor even when the item is disabled.
    const SInputCase cases[] = {
        {"confirm decides", KEY_ENTER, 1, -1, true, true, -1, 1, 1, {1}, 1},
        {"confirm without decide sound", KEY_SPACE, 2, -1, true, false, -1, 2, 2, {}, 2},
        {"disabled item", KEY_ENTER, 1, -1, true, true, 1, MENU_DISABLED, MENU_DISABLED, {3}, 1},
        {"confirm without cursor", KEY_ENTER, -1, -1, true, true, -1, MENU_NONE, MENU_NONE, {}, -1},
        {"cancel allowed", KEY_ESC, 1, -1, true, true, -1, MENU_CANCEL, MENU_CANCEL, {2}, 7},
        {"cancel not allowed is silent", KEY_ESC, 1, -1, false, true, -1, MENU_CANCEL, MENU_NONE, {}, 7},
        {"key move", KEY_DOWN, 0, -1, true, true, -1, MENU_MOVED, MENU_NONE, {4}, 7},
        {"confirm on a hovered tab", KEY_ENTER, 1, 3, true, true, -1, MENU_TAB, MENU_NONE, {1}, -1},
    };
    for (const SInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int pass = 0; pass < 2; ++pass) {
            Setup(5);
            // The enables belong to the fixture, so an item disabled by an earlier case would stay
            // disabled here.
            for (DWORD& e : m_dwEnables)
                e = 1;
            if (c.disabled >= 0)
                m_dwEnables[c.disabled] = 0;
            m.m_nCursor = c.cursor;
            m.m_nHoverTab = c.hoverTab;
            m.m_nDecided = 7;
            m.m_bDecideSound = c.decideSound;
            m.m_pfnSelect = OnSelect;
            m_Sounds.clear();
            // A cursor of -1 has no row, so the pointer is put on row 0. The confirm must still
            // give MENU_NONE: it acts on the cursor as it stands and does not first take up the
            // row under the pointer.
            const POINT p = RowPoint(std::max(c.cursor, 0));
            if (pass == 0) {
                EXPECT_EQ(m.Input(c.trigger, p.x, p.y), c.input);
            } else {
                g_dwKeyTrigger = c.trigger;
                g_ptLastMouse = p;
                EXPECT_EQ(ProcessMenuInput(&m, c.allowCancel), c.processed);
                EXPECT_EQ(m_Sounds, c.sounds);
                EXPECT_EQ(m.m_nDecided, c.decided);
            }
        }
    }
    // The tab choice itself.
    EXPECT_EQ(m.m_nTab, 3);
    // These checks read what the last case left behind, so the hovered tab has to stay last in the
    // table. Choosing a tab takes over the hovered number, drops the cursor and asks for a redraw.
    EXPECT_EQ(m.m_nCursor, -1);
    EXPECT_EQ(g_nLastIndex, -1);
    EXPECT_EQ(g_pLastWindow, nullptr);
    EXPECT_TRUE(m.m_wState & WINDOW_DIRTY);
}

TEST_F(MenuTest, NoInputUnlessOpenAndBright)
{
    // The first state lacks WINDOW_OPEN; the others have it, but one further bit is enough to shut
    // input out. The pointer is on a valid, enabled row, so only the state can stop the confirm.
    const WORD states[] = {WINDOW_OPENING, WINDOW_OPENING | WINDOW_OPEN | WINDOW_DIMMED,
                           WINDOW_OPEN | WINDOW_REFADE, WINDOW_OPEN | WINDOW_GLIDE};
    for (WORD s : states) {
        Setup(5);
        m.m_wState = s;
        EXPECT_EQ(m.Input(KEY_ENTER, 130, 86), MENU_NONE) << s;
        EXPECT_EQ(m.m_nDecided, 0);
    }
}

TEST_F(MenuTest, DecideEffectCodes)
{
    Setup(5);
    m.m_nCursor = 0;
    const POINT p = RowPoint(0);
    m.Input(KEY_ENTER, p.x, p.y);
    EXPECT_EQ(m.m_nEffectCode, MENU_EFFECT_DECIDED);
    EXPECT_EQ(m.m_bEffectRunning, 1);
    m_dwEnables[0] = 0;
    m.Input(KEY_ENTER, p.x, p.y);
    EXPECT_EQ(m.m_nEffectCode, MENU_EFFECT_DISABLED);
    // A call without a key replaces the code, so the code describes the latest Input and not the
    // last decision.
    m.Input(0, p.x, p.y);
    EXPECT_EQ(m.m_nEffectCode, MENU_EFFECT_NAVIGATE);
}

// The text area is half open: y 85 is the last line of row 0 and 86 the first of row 1, and x 195
// is inside while 196 is not. The point at y 61 guards the division: (61 - 66) / 20 truncates to 0
// in C++, so a point above the rows must be refused before dividing or it would count as row 0.
TEST_F(MenuTest, PointerRowsAndTheFrameAboveThem)
{
    Setup(2);
    struct {
        int x, y, row;
    } cases[] = {
        {130, 66, 0},  {130, 85, 0}, {130, 86, 1}, {130, 105, 1}, {130, 106, -1},  // row 2 has no item
        {130, 61, -1},                                                              // on the frame
        {115, 70, -1}, {196, 70, -1}, {195, 70, 0},
    };
    for (auto& c : cases) {
        m.m_nPointerX = c.x;
        m.m_nPointerY = c.y;
        EXPECT_EQ(m.GetRowAtPoint(), c.row) << c.x << "," << c.y;
    }
}

TEST_F(MenuTest, PointerMovesTheCursorAndCallbacksFireOnChange)
{
    Setup(5);
    m.m_pfnSelect = OnSelect;
    m.m_pfnTab = OnTab;
    g_nSelCalls = g_nTabCalls = 0;
    // The previous values are set equal to the current ones, so that the first Input sees the move
    // to row 2 as its one change and the call counts start exact.
    m.m_nPrevCursor = 0;
    m.m_nPrevTop = 0;
    m.m_nPrevTab = 0;
    m.m_nPrevHoverTab = -1;
    POINT p = RowPoint(2);
    EXPECT_EQ(m.Input(0, p.x, p.y), MENU_NONE);
    EXPECT_EQ(m.m_nCursor, 2);
    EXPECT_EQ(g_nSelCalls, 1);
    EXPECT_EQ(g_nLastIndex, 2);
    m.Input(0, p.x, p.y);
    EXPECT_EQ(g_nSelCalls, 1);  // nothing changed
    m.Input(0, 10, 10);         // off the rows: cursor gone
    EXPECT_EQ(m.m_nCursor, -1);
    EXPECT_TRUE(m.m_wState & WINDOW_CURSOR_HIDDEN);
    EXPECT_EQ(g_nSelCalls, 2);
    EXPECT_EQ(g_nLastIndex, -1);
    // Tabs wrap both ways: left from tab 0 of 3 gives 2, and right from there gives 0.
    m.m_nTabCount = 3;
    p = RowPoint(0);
    EXPECT_EQ(m.Input(KEY_LEFT, p.x, p.y), MENU_MOVED);
    EXPECT_EQ(m.m_nTab, 2);
    EXPECT_EQ(m.m_nTop, 0);
    EXPECT_EQ(m.m_nCursor, 0);
    EXPECT_EQ(g_nTabCalls, 1);
    EXPECT_EQ(g_nLastTab, 2);
    m.Input(KEY_RIGHT, p.x, p.y);
    EXPECT_EQ(m.m_nTab, 0);
    EXPECT_EQ(g_nTabCalls, 2);
    // A key move warps the pointer onto the cursor row.
    m.Input(KEY_DOWN, p.x, p.y);
    EXPECT_EQ(m.m_nCursor, 1);
    // The new pointer position (180, 96) is the middle of row 1. Left on row 0, the pointer would
    // pull the cursor back there on the next idle Input.
    EXPECT_EQ(g_ptLastMouse.x, 100 + 16 + 64);
    EXPECT_EQ(g_ptLastMouse.y, 50 + 16 + 20 + 10);
}

// The track is 3 * 20 = 60 pixels and the thumb 32, leaving 28 free; top 3 of 7 possible steps
// gives the offset 28 * 3 / 7 = 12. The thumb thus covers about 78 to 110, and the grab region
// reaches 16 pixels beyond both ends. Clicks outside it page by three rows, from top 3 to 0 or 6.
TEST_F(MenuTest, ScrollStripClicksPageAndGrabTheThumb)
{
    // 10 items, top 3: thumb 32 long at offset 12, grab region y 61.5..125.5.
    struct {
        int y;
        int result;
        int top;
        bool dragging;
    } cases[] = {{55, MENU_TAB, 0, false}, {130, MENU_TAB, 6, false}, {62, MENU_NONE, 3, true},
                 {125, MENU_NONE, 3, true}};
    for (auto& c : cases) {
        Setup(10, 3, 3, 0);
        m.m_bDragging = 0;
        EXPECT_EQ(m.HitTestScroll(POINT{200, c.y}), MENU_ZONE_SCROLL);
        EXPECT_EQ(m.Input(KEY_MOUSE_CONFIRM, 200, c.y), c.result) << c.y;
        EXPECT_EQ(m.m_nTop, c.top) << c.y;
        EXPECT_EQ(m.m_bDragging != 0, c.dragging) << c.y;
    }
    // Drag 14 pixels down of a free length of 28: half of the 7 steps.
    Setup(10, 3, 3, 0);
    m.m_bDragging = 0;
    // The drag is measured from this press and its top, not from the previous call: 14 * 7 / 28 =
    // 3.5 steps from top 3, cut to 6. At y 200 the result is limited to 7, the last top that fills
    // the rows.
    m.Input(KEY_MOUSE_CONFIRM, 200, 80);
    g_dwKeyHold = MENU_HELD_DRAG;
    EXPECT_EQ(m.Input(0, 200, 94), MENU_NONE);
    EXPECT_EQ(m.m_nTop, 6);
    EXPECT_TRUE(m.m_bDragging);
    EXPECT_EQ(m.Input(0, 200, 200), MENU_NONE);
    EXPECT_EQ(m.m_nTop, 7);
    // The call that notices the release still applies its pointer position before it ends the
    // drag: y 66 is 14 above the press, and 3 - 3.5 is limited to 0.
    g_dwKeyHold = 0;
    m.Input(0, 200, 66);
    EXPECT_EQ(m.m_nTop, 0);
    EXPECT_FALSE(m.m_bDragging);
}

TEST_F(MenuTest, ThumbAsLongAsTheTrackDoesNotDrag)
{
    Setup(10, 2, 3, 0);
    m.m_nRowHeight = 16;  // track 32 = the shortest thumb
    m.m_bDragging = 1;
    m.m_nDragStartX = 200;
    m.m_nDragStartY = 80;
    m.m_nDragStartTop = 3;
    g_dwKeyHold = MENU_HELD_DRAG;
    // The pointer has moved 40 pixels, but the free length is 32 - 32 = 0. Scaling by it would
    // divide by zero, so the top has to stay where the drag began.
    EXPECT_EQ(m.Input(0, 200, 120), MENU_NONE);
    EXPECT_EQ(m.m_nTop, 3);
    g_dwKeyHold = 0;
}

TEST_F(MenuTest, ZonesForThePointerShape)
{
    // The window is 10 * 8 + 32 = 112 pixels wide, so x 200 lies in the 16-pixel border right of
    // the text, where the strip is.
    Setup(10, 3, 0, 0);
    EXPECT_EQ(m.HitTestScroll(POINT{130, 80}), MENU_ZONE_TEXT);
    EXPECT_EQ(m.HitTestScroll(POINT{20, 20}), MENU_ZONE_OUTSIDE);
    EXPECT_EQ(m.HitTestScroll(POINT{200, 80}), MENU_ZONE_SCROLL);
    Setup(3, 3, 0, 0);  // all visible: no strip
    EXPECT_EQ(m.HitTestScroll(POINT{200, 80}), MENU_ZONE_OUTSIDE);
    EXPECT_EQ(m.HitTestScroll(POINT{130, 80}), MENU_ZONE_TEXT);
    // A running drag claims the pointer wherever it is, so straying off the narrow strip does not
    // change the zone.
    m.m_bDragging = 1;
    EXPECT_EQ(m.HitTestScroll(POINT{20, 20}), MENU_ZONE_SCROLL);
    m.m_bDragging = 0;
}

TEST_F(MenuTest, ItemAccessOutOfRangeIsFatal)
{
    Setup(3);
    int data[3] = {10, 11, 12};
    m.m_pnItemData = data;
    EXPECT_EQ(m.GetMenuItemData(2), 12);
    m.SetMenuItemEnable(1, 0);
    EXPECT_EQ(m_dwEnables[1], 0u);
    // The limit is the item count of 3, not the size of the arrays: m_dwEnables has ten entries,
    // yet index 3 is refused. The fatal error arrives here as a thrown int.
    EXPECT_THROW(m.GetMenuItemData(3), int);
    EXPECT_THROW(m.SetMenuItemEnable(3, 1), int);
    EXPECT_THROW(m.GetMenuItemData(-1), int);
}

TEST_F(MenuTest, DrawnRowsCursorAndMarker)
{
    Setup(5, 3, 0, 1);
    m.m_dwColor = 0xFFFFFFFF;
    m.m_wState |= WINDOW_MARKER | WINDOW_DIRTY;
    m.m_nDecided = 2;
    g_FrameTimer.m_dwGameTime = 300;
    m.Draw();
    // Frame, two tile passes, five cursor-box quads, six scroll-bar quads,
    // marker.
    ASSERT_EQ(Dev().m_Draws.size(), 1u + 2u + 5u + 6u + 1u);
    // Draw 3 is the first after the frame and the two tile passes. The box spans row 1, y 66 + 20
    // to 106, and reaches 4 pixels past the text area on both sides, 112 to 200.
    const auto box = Dev().m_Draws[3].As<SScreenVertex>();
    EXPECT_FLOAT_EQ(box[0].x, 112 - 0.5f);
    EXPECT_FLOAT_EQ(box[0].y, 86 - 0.5f);
    EXPECT_FLOAT_EQ(box[3].x, 200 - 0.5f);
    EXPECT_FLOAT_EQ(box[3].y, 106 - 0.5f);
    // Index 14 follows from the sum above: 1 + 2 + 5 + 6 draws come before the marker. It sits
    // beside the decided row 2, hence the 40, not beside the cursor row.
    const auto marker = Verts(14);
    EXPECT_FLOAT_EQ(marker[0].x, 100 - 12 + 3 - 0.5f);
    EXPECT_FLOAT_EQ(marker[0].y, 50 + 18 + 40 - 0.5f);
    EXPECT_FLOAT_EQ(marker[0].u, 32.0f / 256);
    // No cursor box while the pointer glides.
    Forget();
    g_bPointerMoving = 1;
    m.Draw();
    EXPECT_EQ(Dev().m_Draws.size(), 1u + 2u + 6u + 1u);
    g_bPointerMoving = 0;
}

TEST_F(MenuTest, InputLockCountsDownAndSwallowsInput)
{
    m_dwInputLock = 30;
    g_FrameTimer.m_dwLastCount = 20;
    g_dwKeyHold = g_dwKeyTrigger = KEY_ENTER;
    UpdateInputLock();
    EXPECT_EQ(m_dwInputLock, 10u);
    EXPECT_EQ(g_dwKeyTrigger, 0u);
    // The remaining 10 is less than the 20 of this frame. The counter is unsigned, so a plain
    // subtraction would wrap to an enormous lock; it has to stop at 0.
    UpdateInputLock();
    EXPECT_EQ(m_dwInputLock, 0u);
    g_dwKeyTrigger = KEY_ENTER;
    UpdateInputLock();
    EXPECT_EQ(g_dwKeyTrigger, KEY_ENTER);
}

// ---- the modal loop ----

struct SRunCase {
    const char* name;
    std::vector<DWORD> script;
    bool allowCancel;
    int disabled;
    int result;
    std::vector<int> sounds;
};

TEST_F(MenuTest, RunMenuWithScriptedInput)
{
    const SRunCase cases[] = {
        {"two down then enter", {0, KEY_DOWN, 0, KEY_DOWN, 0, KEY_ENTER}, true, -1, 2, {4, 4, 1}},
        {"wrap up to the last", {0, KEY_UP, 0, KEY_ENTER}, true, -1, 3, {4, 1}},
        {"cancel allowed", {0, KEY_ESC}, true, -1, MENU_CANCEL, {2}},
        {"cancel refused keeps running", {0, KEY_ESC, 0, KEY_ENTER}, false, -1, 0, {1}},
        {"disabled keeps running", {0, KEY_ENTER, 0, KEY_DOWN, 0, KEY_ENTER}, true, 0, 1, {3, 4, 1}},
    };
    for (const SRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        Setup(4, 4, 0, 0);
        for (DWORD& e : m_dwEnables)
            e = 1;
        if (c.disabled >= 0)
            m_dwEnables[c.disabled] = 0;
        // Setup marks the menu as open already; clearing the state lets AddWindow and Open take it
        // through the regular opening.
        m.m_wState = 0;
        AddWindow(&m, 0, 0);
        m.Open(true, true, false);
        // An empty script at the end shows that a refused cancel or a disabled item did not end
        // the loop before the later keys were read.
        m_Script.assign(c.script.begin(), c.script.end());
        m_Sounds.clear();
        m_nReads = 0;
        m_dwFlagsA = 0;
        EXPECT_EQ(RunMenu(&m, c.allowCancel, 0, 0, RUNMENU_OPEN_AT_ONCE, true), c.result);
        EXPECT_EQ(m_Sounds, c.sounds);
        EXPECT_TRUE(m_Script.empty());
        // Left suspended and listed; the flag is back as it was.
        EXPECT_EQ(m.m_wState & (WINDOW_DIMMED | WINDOW_CURSOR_HIDDEN | WINDOW_OPENING | WINDOW_ACTIVE),
                  WINDOW_DIMMED | WINDOW_CURSOR_HIDDEN);
        EXPECT_TRUE(IsWindowListed(&m));
        EXPECT_EQ(m_dwFlagsA & GAME_FLAG_MENU, 0u);
        // RunMenu leaves the menu listed, so it is taken out before the next case adds it again.
        RemoveWindow(&m);
    }
}

TEST_F(MenuTest, RunMenuFlags)
{
    Setup(4, 4, 0, 0);
    m.m_wState = 0;
    AddWindow(&m, 0, 0);
    m.Open(true, true, false);
    m_dwFlagsA = GAME_FLAG_MENU;  // an outer loop holds it
    m_Script = {0, KEY_ENTER};
    // The false at the end silences the decide sound, and RUNMENU_STAY_BRIGHT keeps the menu
    // undimmed; the cursor is hidden all the same.
    EXPECT_EQ(RunMenu(&m, true, 0, 0, RUNMENU_OPEN_AT_ONCE | RUNMENU_STAY_BRIGHT, false), 0);
    EXPECT_TRUE(m_Sounds.empty());
    EXPECT_FALSE(m.m_wState & WINDOW_DIMMED);
    EXPECT_TRUE(m.m_wState & WINDOW_CURSOR_HIDDEN);
    EXPECT_EQ(m.m_fFadeLevel, 255.0f);
    // RunMenu restores the flag to what it found. Clearing it here would take it away from the
    // outer loop.
    EXPECT_EQ(m_dwFlagsA & GAME_FLAG_MENU, GAME_FLAG_MENU);

    // Without "open at once" the enter during the fade-in is not taken; the
    // fade (2 per ms) ends within the frames that follow.
    m.m_wState = 0;
    m.Open(true, true, false);
    m_Script = {0, KEY_ENTER, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, KEY_ENTER};
    m_Sounds.clear();
    EXPECT_EQ(RunMenu(&m, true, 0, 0, 0, true), 0);
    // Two ENTERs but a single decide sound: the first one was swallowed by the fade.
    EXPECT_EQ(m_Sounds, std::vector<int>{1});
}

TEST_F(MenuTest, PollTakesNonModalInputWhileOpen)
{
    Setup(4, 4, 0, 1);
    m.SetCancelFlag(1);
    g_ptLastMouse = RowPoint(1);
    g_dwKeyTrigger = KEY_ESC;
    // Poll delivers its result in m_nDecided. With the cancel flag set ESC stores MENU_CANCEL,
    // without it MENU_NONE, and a menu that is not open leaves the old value alone.
    m.Poll();
    EXPECT_EQ(m.m_nDecided, MENU_CANCEL);
    m.SetCancelFlag(0);
    m.Poll();
    EXPECT_EQ(m.m_nDecided, MENU_NONE);
    m.m_wState = WINDOW_OPENING;
    m.m_nDecided = 5;
    m.Poll();
    EXPECT_EQ(m.m_nDecided, 5);
}

// ---- yes/no ----

const char* kYesNo[] = {" は  い", " いいえ"};

class YesNoTest : public UiTest {
protected:
    // Static, because the hooks have no fixture object to write to. The counters therefore outlive
    // a test, and SetUp zeroes them.
    static inline int s_nShown, s_nClosed;
    static void Show(const char*, bool) { ++s_nShown; }
    static int Bottom() { return 200; }
    static void Close() { ++s_nClosed; }
    void SetUp() override
    {
        UiTest::SetUp();
        g_YesNoLayout = {0, 0, 2, 8, 2, 1, 0, 0, kYesNo, nullptr};
        SetYesNoMessageHooks({Show, Bottom, Close});
        s_nShown = s_nClosed = 0;
    }
    // The question glides the pointer onto "no" for 180 ms and takes no
    // input meanwhile: idle frames first, then the script.
    void Glide(const std::vector<DWORD>& script)
    {
        m_Script.assign(40, 0);
        m_Script.insert(m_Script.end(), script.begin(), script.end());
    }
    void TearDown() override
    {
        g_YesNoMenu.Reset();
        SetYesNoMessageHooks({});
        UiTest::TearDown();
    }
};

TEST_F(YesNoTest, ModalQuestionAnswers)
{
    struct {
        std::vector<DWORD> script;
        bool allowCancel;
        bool yes;
    } cases[] = {
        {{0, KEY_ENTER}, true, false},          // the cursor starts on "no"
        {{0, KEY_UP, 0, KEY_ENTER}, true, true},
        {{0, KEY_ESC}, true, false},
        {{0, KEY_ESC, 0, KEY_DOWN, 0, KEY_ENTER}, false, true},  // cancel ignored, down wraps to yes
    };
    for (auto& c : cases) {
        Glide(c.script);
        // Passing -1 for both coordinates centres the box on the 640 by 480 screen, as checked
        // after the loop. Unlike RunMenu, the question takes its menu out of the list itself.
        EXPECT_EQ(AskYesNo(c.allowCancel, -1, -1), c.yes);
        EXPECT_TRUE(m_Script.empty());
        EXPECT_FALSE(IsWindowListed(&g_YesNoMenu));
    }
    // Centred both ways.
    EXPECT_EQ(g_YesNoMenu.m_fX, static_cast<float>(320 - g_YesNoMenu.m_nOuterWidth / 2));
    EXPECT_EQ(g_YesNoMenu.m_fY, static_cast<float>(240 - g_YesNoMenu.m_nOuterHeight / 2));
}

TEST_F(YesNoTest, QuestionWithMessageSitsUnderTheBox)
{
    Glide({0, KEY_UP, 0, KEY_ENTER});
    // The message hooks must be called once each, and the y of 200 comes from Bottom; only x is
    // still centred.
    EXPECT_TRUE(AskYesNoMessage(true, "?"));
    EXPECT_EQ(s_nShown, 1);
    EXPECT_EQ(s_nClosed, 1);
    EXPECT_EQ(g_YesNoMenu.m_fY, 200.0f);
    EXPECT_EQ(g_YesNoMenu.m_fX, static_cast<float>(320 - g_YesNoMenu.m_nOuterWidth / 2));
}

TEST_F(YesNoTest, NonModalQuestion)
{
    OpenYesNo(1, "?");
    EXPECT_TRUE(IsWindowListed(&g_YesNoMenu));
    EXPECT_EQ(g_YesNoMenu.GetGroupFlag(), 1);
    EXPECT_EQ(g_YesNoMenu.GetCancelFlag(), 1);
    EXPECT_EQ(g_YesNoMenu.m_fY, 200.0f);
    // No frames run in this test to finish the opening and the glide, so both are settled by hand;
    // otherwise PollYesNo would take no key.
    g_YesNoMenu.m_wState |= WINDOW_OPEN;
    g_YesNoMenu.m_wState &= static_cast<WORD>(~WINDOW_GLIDE);
    struct {
        DWORD trigger;
        int result;
    } steps[] = {{KEY_UP, MENU_NONE}, {0, MENU_NONE}, {KEY_ESC, MENU_CANCEL}, {KEY_ENTER, 0}};
    // PollYesNo returns the item index, so 0 means yes. A cancel is only reported: the menu stays
    // open and the ENTER after it is still answered, until CloseYesNo removes the menu and closes
    // the message.
    for (auto& s : steps) {
        g_dwKeyTrigger = s.trigger;
        EXPECT_EQ(PollYesNo(), s.result) << s.trigger;
    }
    CloseYesNo();
    EXPECT_FALSE(IsWindowListed(&g_YesNoMenu));
    EXPECT_EQ(s_nClosed, 1);
}

}  // namespace
