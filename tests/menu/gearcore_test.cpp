// The equipment device's screen: trees read within their table, line
// totals and the lit line, the menu's keys in both modes, rows under the
// pointer, the arts panel's scroll bar, the row guards, the camp's fills
// (slots, arts with their enables and the quartz preview, the quartz list)
// and the device page run with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/input.h"
#include "gearcore_fixture.h"
#include "menu/camp_pages.h"
#include "script/data_table.h"
#include "script/item_rules.h"
#include "testkit/log_capture.h"

namespace {

using namespace devicetest;

// The device menu laid out as the camp opens it, with nArts art rows and
// nRows panel rows (23: fourteen arts shown).
void LayOut(int nArts, int nRows = 23, int nMode = GEARCORE_MODE_ARTS)
{
    CGearcoreMenu& m = g_GearcoreMenu;
    m.m_nChr = 0;
    m.m_nMode = nMode;
    m.SetFontSize(1);
    // The panel holds a title, seven slot rows, a second title and then arts, so nRows - 9 arts
    // are shown: 14 with 23 rows, 12 with 21. With 8 rows the panel ends after the slots.
    SWindowLayout l = {160, 48, nRows, 28, GEARCORE_ROWS, -1, 0, 0, m.m_pszRows, m.m_dwEnables};
    m.SetLayout(&l);
    // A test that needs another top has to write it after this call, or it is lost here.
    m.m_nArtsTop = 0;
    // The count takes in the arts that do not fit on the panel: 30 arts make 7 + 30 = 37 items on
    // 23 panel rows.
    m.SetRowCount(GEARCORE_ARTS_FIRST + nArts);
}

}  // namespace

TEST_F(DeviceTest, TreesAreReadWithinTheirTable)
{
    SGearcoreTree t;
    ASSERT_TRUE(ReadGearcoreTree(0, &t));
    EXPECT_EQ(t.nLines, 3);
    EXPECT_EQ(t.byRestrict[2], 2);
    EXPECT_EQ(t.nLineSlots[1], 3);
    EXPECT_EQ(t.nSlots[1][1], 3);
    EXPECT_EQ(GetSlotLineNo(t, 4), 1);
    EXPECT_EQ(GetSlotLineNo(t, 0), 0);
    // The first numbers outside the character range on either side are refused by the return
    // value. A table that is merely too short is not: the cases below expect true with fewer
    // lines.
    EXPECT_FALSE(ReadGearcoreTree(-1, &t));
    EXPECT_FALSE(ReadGearcoreTree(CHR_COUNT, &t));

    struct Case {
        const char* what;
        testkit::GearcoreTree tree;
        int nCut;  // bytes taken off the table's end
        int nLines;
        std::vector<int> firstLine;
    };
    testkit::GearcoreTree wide;
    wide.lines = {{0, 9, 1, 255}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
    testkit::GearcoreTree two;
    two.lines = {{0, 1, 2, 3, 4, 5, 6}, {0, 6}};
    // For the tree of two lines, 7 bytes off the end spoil the second line and leave the first
    // whole; 16 bytes leave neither.
    const Case cases[] = {
        {"slot numbers past 6 are left out, lines past four not read", wide, 0, 4, {0, 1}},
        {"a line cut by the table's end is not read", two, 7, 1, {0, 1, 2, 3, 4, 5, 6}},
        {"the record cut short of its first line", two, 16, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = testkit::GecTable({c.tree});
        b.resize(b.size() - static_cast<size_t>(c.nCut));
        m_pCamp->Set(T_GEC, b);
        ASSERT_TRUE(ReadGearcoreTree(0, &t));
        EXPECT_EQ(t.nLines, c.nLines);
        EXPECT_EQ(std::vector<int>(t.nSlots[0], t.nSlots[0] + t.nLineSlots[0]), c.firstLine);
    }
}

TEST_F(DeviceTest, LineTotalsStopAtAnUnopenedSlotAndLightTheCursorsLine)
{
    // Slot 0 already holds Terra from the fixture, which gives the 2 in the first column of every
    // line. In SQuartzSlot the second number is the slot's level, and 0 means not opened, whatever
    // quartz is named beside it.
    SGameState& g = g_GameState;
    g.m_Quartz[0][1] = SQuartzSlot{kAqua, 2};
    g.m_Quartz[0][2] = SQuartzSlot{kRain, 0};   // not opened: line 0 ends before it
    g.m_Quartz[0][3] = SQuartzSlot{0, 0};       // line 1 ends at once after the centre
    g.m_Quartz[0][4] = SQuartzSlot{kIgnis, 2};
    g.m_Quartz[0][5] = SQuartzSlot{0, 1};       // open and empty: adds nothing
    g.m_Quartz[0][6] = SQuartzSlot{kIgnis, 2};
    SGearcoreLines l;
    ComputeGearcoreLines(0, -1, &l);
    ASSERT_EQ(l.nLines, 3);
    EXPECT_STREQ(l.szText[0], "  2  3  0  0  0  0  0");
    EXPECT_STREQ(l.szText[1], "  2  0  0  0  0  0  0");
    EXPECT_STREQ(l.szText[2], "  2  0  4  0  0  0  0");
    EXPECT_EQ(l.nTotals[2][2], 4);

    // Pairs of the cursor's slot and the line lit for it. Slot 0 lies on all three lines and
    // lights none, just as -1 does.
    const std::pair<int, int> highlights[] = {{-1, -1}, {0, -1}, {1, 0}, {3, 1}, {6, 2}};
    for (const auto& [nSlot, nLit] : highlights) {
        ComputeGearcoreLines(0, nSlot, &l);
        EXPECT_EQ(l.nHighlight, nLit) << "cursor on slot " << nSlot;
    }
    // The window keeps the text and follows the device menu's cursor.
    LayOut(0);
    // The cursor is set before Open because the window takes its lit line from the device menu at
    // that moment; later moves are picked up by Update. The four rows are one more than the three
    // lines.
    g_GearcoreMenu.m_nCursor = 3;
    g_GearcoreLineWindow.Open(0);
    EXPECT_EQ(g_GearcoreLineWindow.m_nHighlight, 1);
    EXPECT_EQ(g_GearcoreLineWindow.m_nRows, 4);
    g_GearcoreMenu.m_nCursor = 0;
    g_GearcoreLineWindow.Update();
    EXPECT_EQ(g_GearcoreLineWindow.m_nHighlight, -1);
    EXPECT_STREQ(g_GearcoreLineWindow.m_szLines[0], "  2  3  0  0  0  0  0");
}

TEST_F(DeviceTest, KeysOfTheSlotsAndArtsMode)
{
    enum Key { Up, Down, Left, Right, PgUp, PgDn };
    // Cursor values 0 to 6 are slots and 7 upwards are arts, so the first shown art is always 7 +
    // nTop. The largest top is the number of arts less those shown: 30 - 14 = 16 with 23 rows, 30
    // - 12 = 18 with 21.
    struct Case {
        const char* what;
        int nArts, nRows, nCursor, nTop;
        Key key;
        int nCursorAfter, nTopAfter;
    };
    // Paging moves the top by the 14 shown arts and the cursor by the same distance. From top 14 a
    // full page would give 28, which is held at 16, so the cursor moves by 2 as well, from 23 to
    // 25. Only when the top cannot move any more does the right key jump to the last row, 36.
    const Case cases[] = {
        {"up from slot 0 shows the last art at the bottom", 30, 21, 0, 0, Up, 36, 18},
        {"up from slot 0 without arts", 0, 23, 0, 0, Up, 6, 0},
        {"up from the first shown art scrolls", 30, 23, 12, 5, Up, 11, 4},
        {"up from the first art at the top goes to slot 6", 30, 23, 7, 0, Up, 6, 0},
        {"up among the slots", 30, 23, 3, 0, Up, 2, 0},
        {"down from the last shown art scrolls", 30, 23, 20, 0, Down, 21, 1},
        {"down from the last art goes round to slot 0", 30, 23, 36, 16, Down, 0, 0},
        {"down from slot 6 to the first shown art", 30, 23, 6, 5, Down, 12, 5},
        {"down from slot 6 without arts", 0, 23, 6, 0, Down, 0, 0},
        {"left from a slot to slot 0, the panel back to its top", 30, 23, 4, 5, Left, 0, 0},
        {"left from an art to the first shown", 30, 23, 15, 5, Left, 12, 5},
        {"left from the first shown art to the list's top", 30, 23, 12, 5, Left, 7, 0},
        {"left from the list's top to slot 6", 30, 23, 7, 0, Left, 6, 0},
        {"right from a slot to slot 6", 30, 23, 2, 0, Right, 6, 0},
        {"right from slot 6 to the first shown art", 30, 23, 6, 5, Right, 12, 5},
        {"right pages the arts", 30, 23, 9, 0, Right, 23, 14},
        {"right pages no further than the last page", 30, 23, 23, 14, Right, 25, 16},
        {"right on the last page goes to its last row", 30, 23, 30, 16, Right, 36, 16},
        {"right with twenty rows or fewer goes to the last", 10, 23, 8, 0, Right, 16, 0},
        {"page down keeps the cursor's place on the panel", 30, 23, 9, 0, PgDn, 23, 14},
        {"page up", 30, 23, 25, 16, PgUp, 11, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayOut(c.nArts, c.nRows);
        CGearcoreMenu& m = g_GearcoreMenu;
        // Top and cursor are written after LayOut, which resets the top, and they have to agree:
        // an art under the cursor must lie within the shown rows for the scrolling cases to mean
        // anything.
        m.m_nArtsTop = c.nTop;
        m.m_nCursor = c.nCursor;
        switch (c.key) {
        case Up: m.CursorUp(); break;
        case Down: m.CursorDown(); break;
        case Left: m.CursorLeft(); break;
        case Right: m.CursorRight(); break;
        case PgUp: m.PageUp(); break;
        case PgDn: m.PageDown(); break;
        }
        EXPECT_EQ(m.m_nCursor, c.nCursorAfter);
        EXPECT_EQ(m.m_nArtsTop, c.nTopAfter);
    }
}

TEST_F(DeviceTest, KeysOfTheSlotsOnlyMode)
{
    // Twelve arts are still counted in the rows here, though the panel of 8 rows has no place for
    // them. The keys must therefore wrap at slot 6 by the mode and not by the item count, or the
    // cursor would run on to rows that are not shown.
    const struct {
        void (CGearcoreMenu::*key)();
        int nFrom, nTo;
    } cases[] = {{&CGearcoreMenu::CursorUp, 0, 6},   {&CGearcoreMenu::CursorUp, 3, 2},
                 {&CGearcoreMenu::CursorDown, 6, 0}, {&CGearcoreMenu::CursorDown, 2, 3},
                 {&CGearcoreMenu::CursorLeft, 5, 0}, {&CGearcoreMenu::CursorRight, 1, 6}};
    for (const auto& c : cases) {
        LayOut(12, 8, GEARCORE_MODE_SLOTS);
        g_GearcoreMenu.m_nCursor = c.nFrom;
        (g_GearcoreMenu.*c.key)();
        EXPECT_EQ(g_GearcoreMenu.m_nCursor, c.nTo) << "from " << c.nFrom;
    }
}

TEST_F(DeviceTest, RowsUnderThePointer)
{
    // x and y are in the 640 by 480 layout coordinates. The menu keeps its pointer in back buffer
    // pixels, so they go through VirtualToBackBuffer before the hit test.
    struct Case {
        const char* what;
        int x, y;
        int nMode;
        int nRow;
    };
    // Panel rows are 14 pixels from y 48 + 16.
    auto panelY = [](int nPanelRow) { return 64 + 14 * nPanelRow + 7; };
    // A slot is hit within a square, not a circle: slot 5 stands at 608, 320, and 16 pixels off on
    // both axes still counts, while 17 on one axis does not. On the panel, rows 0 and 8 are
    // titles. With the arts' top at 4, panel row 9 is the first art shown, item 7 + 4 = 11, and
    // panel row 22 is item 24.
    const Case cases[] = {
        {"a slot point", 528, 270, GEARCORE_MODE_ARTS, 0},
        {"16 pixels from slot 5 on both axes", 624, 304, GEARCORE_MODE_ARTS, 5},
        {"17 pixels off", 625, 320, GEARCORE_MODE_ARTS, -1},
        {"the slots' title", 200, panelY(0), GEARCORE_MODE_ARTS, -1},
        {"panel row 1 is slot 0", 200, panelY(1), GEARCORE_MODE_ARTS, 0},
        {"panel row 7 is slot 6", 200, panelY(7), GEARCORE_MODE_ARTS, 6},
        {"the arts' title", 200, panelY(8), GEARCORE_MODE_ARTS, -1},
        {"the first shown art", 200, panelY(9), GEARCORE_MODE_ARTS, 7 + 4},
        {"the last shown art", 200, panelY(22), GEARCORE_MODE_ARTS, 7 + 4 + 13},
        {"left of the panel", 170, panelY(9), GEARCORE_MODE_ARTS, -1},
        {"no arts without their panel", 200, panelY(9), GEARCORE_MODE_SLOTS, -1},
        {"slots in either mode", 448, 224, GEARCORE_MODE_SLOTS, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayOut(30, 23, c.nMode);
        CGearcoreMenu& m = g_GearcoreMenu;
        m.m_nArtsTop = 4;
        VirtualToBackBuffer(c.x, c.y, &m.m_nPointerX, &m.m_nPointerY);
        EXPECT_EQ(m.GetRowAtPoint(), c.nRow);
        // The cursor point of a row lies on that row.
        if (c.nRow >= 0 && c.x == 200) {
            // This goes the other way round, from row to point and back to row, so the place the
            // cursor is drawn at and the hit test cannot drift apart. GetCursorPoint answers in
            // layout coordinates, hence the second conversion.
            m.m_nCursor = c.nRow;
            POINT pt;
            m.GetCursorPoint(&pt);
            VirtualToBackBuffer(pt.x, pt.y, &m.m_nPointerX, &m.m_nPointerY);
            EXPECT_EQ(m.GetRowAtPoint(), c.nRow);
        }
    }
}

TEST_F(DeviceTest, TheArtsScrollBarIsDraggedAndPaged)
{
    LayOut(30);
    CGearcoreMenu& m = g_GearcoreMenu;
    // LayOut does not open the window, so the open and active state is set by hand before keys are
    // sent to it.
    m.m_wState = WINDOW_OPEN | WINDOW_ACTIVE;
    m.m_nCursor = 8;
    // Feeds one frame of mouse input at the bar's column, x 356. The held keys go in through the
    // global g_dwKeyHold, while the newly pressed ones are an argument, so a drag is a press
    // followed by calls with no trigger and MENU_HELD_DRAG held.
    auto input = [&m](DWORD dwTrigger, DWORD dwHold, int vy) {
        int bx, by;
        VirtualToBackBuffer(356, vy, &bx, &by);
        g_dwKeyHold = dwHold;
        return m.Input(dwTrigger, bx, by);
    };
    int bx, by;
    VirtualToBackBuffer(356, 300, &bx, &by);
    EXPECT_EQ(m.HitTestScroll(POINT{bx, by}), MENU_ZONE_SCROLL);
    VirtualToBackBuffer(356, 120, &bx, &by);
    EXPECT_NE(m.HitTestScroll(POINT{bx, by}), MENU_ZONE_SCROLL) << "beside the slots";
    // Below the thumb: a page down, the cursor along.
    EXPECT_EQ(input(KEY_MOUSE_CONFIRM, KEY_MOUSE_CONFIRM, 360), MENU_TAB);
    // The page step is the 14 shown arts, and the cursor moves with it from 8 to 22, keeping its
    // place on the panel.
    EXPECT_EQ(m.m_nArtsTop, 14);
    EXPECT_EQ(m.m_nCursor, 22);
    // Above it: back up.
    EXPECT_EQ(input(KEY_MOUSE_CONFIRM, KEY_MOUSE_CONFIRM, 180), MENU_TAB);
    EXPECT_EQ(m.m_nArtsTop, 0);
    EXPECT_EQ(m.m_nCursor, 8);
    // The thumb dragged 52 pixels down over a free track of 196 - 91.
    EXPECT_EQ(input(KEY_MOUSE_CONFIRM, KEY_MOUSE_CONFIRM, 200), MENU_NONE);
    EXPECT_TRUE(m.m_bDragging);
    input(0, MENU_HELD_DRAG, 252);
    // 105 free pixels stand for the 16 possible steps of the top, so 52 pixels give 832 / 105, cut
    // down to 7. The thumb's 91 pixels are the shown share of the track, 196 * 14 / 30.
    EXPECT_EQ(m.m_nArtsTop, 52 * 16 / 105);
    EXPECT_TRUE(m.m_bDragging);
    input(0, 0, 252);
    EXPECT_FALSE(m.m_bDragging);
    // The arts scroll through m_nArtsTop alone. The menu's general top, panel rows and item count
    // have to come out of paging and dragging as LayOut left them, because the slot rows stay in
    // place above the arts.
    EXPECT_EQ(m.m_nTop, 0) << "the menu's own top stays";
    EXPECT_EQ(m.m_nRows, 23);
    EXPECT_EQ(m.m_nItemCount, 37);
    g_dwKeyHold = 0;
}

TEST_F(DeviceTest, RowAccessorsGuardTheirIndexes)
{
    LayOut(3);
    CGearcoreMenu& m = g_GearcoreMenu;
    // Only ten rows are in use here, yet row 88 is accepted: the icon, level and MP accessors are
    // bounded by the size of the row arrays, not by the current row count. A bad index throws an
    // int.
    m.SetSltIcon(88, 5);
    EXPECT_EQ(m.GetSltIcon(88), 5);
    EXPECT_THROW(m.GetSltIcon(GEARCORE_ROWS), int);
    EXPECT_THROW(m.SetSltIcon(-1, 0), int);
    EXPECT_THROW(m.GetStlLv(GEARCORE_ROWS), int);
    EXPECT_THROW(m.SetMP(GEARCORE_ROWS, 1), int);
    EXPECT_THROW(m.GetMP(GEARCORE_ROWS), int);
    EXPECT_THROW(m.GetLineNo(GEARCORE_SLOTS), int);
    // Enabling is stricter and goes by the current row count. With three arts the items are 0 to
    // 9, so 10 throws and 9 passes.
    EXPECT_THROW(m.SetMenuItemEnable(GEARCORE_ARTS_FIRST + 3, 1), int);
    EXPECT_NO_THROW(m.SetMenuItemEnable(GEARCORE_ARTS_FIRST + 2, 1));
}

TEST_F(DeviceTest, SlotRowsShowQuartzRestrictionOrUnopened)
{
    // Opening slot 2 brings out its element restriction; at level 0 it would read as unopened
    // instead.
    g_GameState.m_Quartz[0][2].m_wLevel = 1;
    CampGearcore_FillSlots(0);
    const CGearcoreMenu& m = g_GearcoreMenu;
    struct Row {
        const char* text;
        int icon, mark, value;
        DWORD enable;
    };
    // An open, empty slot shows icon 32 plus its restriction, so the water slot with restriction 2
    // has 34, and an unopened one shows 40. Open slots are enabled even when empty, since a quartz
    // can be put there.
    const Row rows[GEARCORE_SLOTS] = {{"Terra", GetQuartzIcon(0), 1, kTerra, 1}, {"全属性装着可", 32, 0, 0, 1},
                                      {"水属性装着可", 34, 0, 0, 1},          {"全属性装着可", 32, 0, 0, 1},
                                      {"未開封", 40, 0, 0, 0},                {"未開封", 40, 0, 0, 0},
                                      {"未開封", 40, 0, 0, 0}};
    for (int s = 0; s < GEARCORE_SLOTS; ++s) {
        SCOPED_TRACE(s);
        EXPECT_STREQ(m.m_pszRows[s], rows[s].text);
        EXPECT_EQ(m.GetSltIcon(s), rows[s].icon);
        EXPECT_EQ(m.GetStlLv(s), rows[s].mark);
        EXPECT_EQ(m.m_nValues[s], rows[s].value);
        EXPECT_EQ(m.m_dwEnables[s], rows[s].enable);
    }
    EXPECT_EQ(m.GetLineNo(2), 0);
    EXPECT_EQ(m.GetLineNo(3), 1);
    EXPECT_EQ(m.GetLineNo(6), 2);
    // Terra in the centre is enough for Heal. Its art row carries the EP cost of 10 in the MP
    // column and the icon of its element.
    EXPECT_EQ(ListedArts(), std::vector<int>{kHeal});
    EXPECT_EQ(m.GetMP(GEARCORE_ARTS_FIRST), 10);
    EXPECT_EQ(m.GetSltIcon(GEARCORE_ARTS_FIRST), GetElementIcon(2));
}

TEST_F(DeviceTest, ArtsAreEnabledWhenTheyCanBeUsedNow)
{
    AddArt(0, kBolt);
    struct Case {
        const char* what;
        std::function<void()> change;
        DWORD heal, bolt;
    };
    // Each change is made on a fresh copy of the state and takes away one condition for Heal. The
    // cost is 10 EP, so 9 is too little and exactly 10 is enough. A disabled art stays in the
    // list; only its enable flag falls to 0.
    const Case cases[] = {
        {"a heal with the EP for it; a battle art never", [] {}, 1, 0},
        {"the caster down", [] { g_GameState.m_ChrStatus[0].m_dwCondition |= CONDITION_DOWN; }, 0, 0},
        {"too little EP", [] { g_GameState.m_ChrStatus[0].m_wEP = 9; }, 0, 0},
        {"just the EP", [] { g_GameState.m_ChrStatus[0].m_wEP = 10; }, 1, 0},
        {"not in the party", [] { g_GameState.m_dwParty[0] = 6; }, 0, 0},
        {"barred from arts", [] {
             for (SArtEntry& a : g_GameState.m_Arts[0])
                 if (a.m_wId == kHeal)
                     a.m_byUsable = 0;
         }, 0, 0},
    };
    const SGameState saved = g_GameState;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the changes would pile up, and after the first one Heal would stay disabled
        // for the wrong reason.
        g_GameState = saved;
        c.change();
        CampGearcore_FillArts(0, false);
        ASSERT_EQ(ListedArts(), (std::vector<int>{kHeal, kBolt}));
        EXPECT_EQ(g_GearcoreMenu.m_dwEnables[GEARCORE_ARTS_FIRST], c.heal);
        EXPECT_EQ(g_GearcoreMenu.m_dwEnables[GEARCORE_ARTS_FIRST + 1], c.bolt);
        EXPECT_FALSE(g_GearcoreMenu.m_bPreview);
    }
}

TEST_F(DeviceTest, QuartzListAndThePreviewOfItsArts)
{
    struct Case {
        int nSlot;
        std::vector<int> ids;
        std::vector<DWORD> enables;
    };
    // Row 0 has id 0 and stands for leaving the slot empty, which is possible even in an unopened
    // slot. A quartz row is enabled when the slot's level reaches the level the quartz needs:
    // Ignis needs 2 and is refused by slot 3 with level 1.
    const Case cases[] = {
        {1, {0, kAqua, kIgnis, kRain}, {1, 1, 1, 1}},  // level 2, any element
        {3, {0, kAqua, kIgnis, kRain}, {1, 1, 0, 1}},  // level 1: Ignis needs 2
        {2, {0, kAqua, kIgnis, kRain}, {1, 0, 0, 0}},  // not opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSlot);
        CampGearcore_FillQuartz(0, c.nSlot);
        const CQuartzListMenu& w = g_QuartzListMenu;
        ASSERT_EQ(w.m_nItemCount, static_cast<int>(c.ids.size()));
        for (int r = 0; r < w.m_nItemCount; ++r) {
            EXPECT_EQ(w.QuartzAt(r), c.ids[static_cast<size_t>(r)]) << r;
            EXPECT_EQ(w.m_dwEnables[r], c.enables[static_cast<size_t>(r)]) << r;
        }
        EXPECT_EQ(w.m_nCounts[1], 2);
        EXPECT_EQ(w.m_byMarks[2], 2);
    }
    // Aqua tried in slot 1: line 0 reaches earth 2 and water 3; only the
    // arts it adds are lit, and nothing of the game state changes.
    CampGearcore_FillQuartz(0, 1);
    // The loop ended on slot 2, so the list has been filled again for slot 1. The preview takes
    // the quartz to try from the row under this list's cursor, and row 1 is Aqua.
    g_QuartzListMenu.m_nTop = 0;
    g_QuartzListMenu.m_nCursor = 1;
    CampGearcore_FillSlots(0);
    // The copy is taken after the lists are filled, so the comparison covers just the preview,
    // which has to work out the arts of a changed slot without leaving that change in the game
    // state.
    const std::unique_ptr<SGameState> before = std::make_unique<SGameState>(g_GameState);
    CampGearcore_FillArts(0, true);
    EXPECT_EQ(std::memcmp(before.get(), &g_GameState, sizeof(SGameState)), 0);
    EXPECT_EQ(ListedArts(), (std::vector<int>{kHeal, kMass, kTide}));
    EXPECT_TRUE(g_GearcoreMenu.m_bPreview);
    // In a preview the enable flag means that the art is new, not that it can be used now. Heal is
    // already known and gets 0 here, although the ordinary fill would enable it.
    EXPECT_EQ(g_GearcoreMenu.m_dwEnables[GEARCORE_ARTS_FIRST], 0u);
    EXPECT_EQ(g_GearcoreMenu.m_dwEnables[GEARCORE_ARTS_FIRST + 1], 1u);
    EXPECT_EQ(g_GearcoreMenu.m_dwEnables[GEARCORE_ARTS_FIRST + 2], 1u);
    // Row 0 tries the slot empty: no art is new.
    g_QuartzListMenu.m_nCursor = 0;
    CampGearcore_FillArts(0, true);
    EXPECT_EQ(ListedArts(), std::vector<int>{kHeal});
    EXPECT_EQ(g_GearcoreMenu.m_dwEnables[GEARCORE_ARTS_FIRST], 0u);
    EXPECT_EQ(std::memcmp(before.get(), &g_GameState, sizeof(SGameState)), 0);
}

// A character without a device picture (16 and above) gets the screen
// without it, says so once, and a device rebuild does not fail over it.
TEST_F(DeviceTest, NoDevicePictureIsNoFailure)
{
    // The entry number is 0x0C plus the character up to 12, giving 0x18. From 13 on one entry is
    // skipped, so 13 gives 0x1A and 15 gives 0x1C. An entry of 0 means no picture.
    EXPECT_EQ(CGearcoreMenu::PictureEntry(0), 0x24000Cu);
    EXPECT_EQ(CGearcoreMenu::PictureEntry(12), 0x240018u);
    EXPECT_EQ(CGearcoreMenu::PictureEntry(13), 0x24001Au);
    EXPECT_EQ(CGearcoreMenu::PictureEntry(15), 0x24001Cu);
    EXPECT_EQ(CGearcoreMenu::PictureEntry(16), 0u);
    CLogCapture log;
    g_GearcoreMenu.Open(17);
    EXPECT_TRUE(IsWindowListed(&g_GearcoreMenu));
    // Create, Release and Create again follow the steps of a device rebuild. A missing picture has
    // to count as success in Create, and the note in the log must not come again with the second
    // call.
    EXPECT_TRUE(g_GearcoreMenu.Create());
    g_GearcoreMenu.Release();
    EXPECT_TRUE(g_GearcoreMenu.Create());
    EXPECT_EQ(g_GearcoreMenu.m_pPicture, nullptr);
    int nLines = 0;
    for (const std::string& e : log.Entries())
        nLines += e.find("no device picture for character 17") != std::string::npos;
    EXPECT_EQ(nLines, 1);
    // A character outside 0..31 shows nothing.
    g_GearcoreMenu.Hide();
    // The window was hidden first because it was still listed from character 17, which would mask
    // whether this call lists it.
    g_GearcoreMenu.Open(40);
    EXPECT_FALSE(IsWindowListed(&g_GearcoreMenu));
}

// The device page: the member chosen on the panel, Aqua set into slot 1
// from the quartz list (its arts there at once), then the heal used on
// the hurt leader.
TEST_F(DeviceTest, DevicePageSetsAQuartzAndUsesAnArt)
{
    g_GameState.m_ChrStatus[0].m_nHP = 10;
    bool bPreviewed = false;
    int nFocusAfterChoice = 0;
    // The keys and probes are queued here and run inside OpenCampMenu below, which returns when
    // the camp is closed. The probes therefore write to locals that are checked after it, and
    // their place among the keys decides which moment they see.
    Key(KEY_ENTER, 40);  // the leader on the panel
    Probe([&] { nFocusAfterChoice = IsCampCurrent(&g_GearcoreMenu) ? 1 : 0; }, 30);
    Key(KEY_DOWN);   // slot 1
    Key(KEY_ENTER);  // its quartz list
    Key(KEY_DOWN);   // Aqua
    Probe([&] {
        bPreviewed = g_GearcoreMenu.m_bPreview && g_CampMenu.m_StatusWindow.m_nPreviewItem == kAqua &&
                     IsWindowListed(&g_QuartzListMenu);
    });
    Key(KEY_ENTER);  // set
    Key(KEY_ESC, 20);
    // From slot 1 the right key goes to slot 6 and then to the first shown art, so two presses
    // reach Heal without passing through the slots between.
    Key(KEY_RIGHT);  // slot 6
    Key(KEY_RIGHT);  // the first art: Heal
    Key(KEY_ENTER);
    Key(KEY_ENTER, 30);  // on the leader
    CancelOut(5);
    EXPECT_EQ(OpenCampMenu(CAMP_PAGE_GEARCORE, true, 0), CAMP_RESULT_CLOSED);
    EXPECT_EQ(nFocusAfterChoice, 1);
    EXPECT_TRUE(bPreviewed);
    EXPECT_EQ(g_GameState.m_Quartz[0][1].m_wQuartz, kAqua);
    // One of the two Aqua has moved from the bag into the slot.
    EXPECT_EQ(m_pCamp->ItemCount(kAqua), 1);
    std::vector<int> arts;
    for (const SArtEntry& a : g_GameState.m_Arts[0])
        if (a.m_wId)
            arts.push_back(a.m_wId);
    // The arts now stored are the same three that the preview lists for Aqua in slot 1. Entries
    // with id 0 are unused and are left out above.
    EXPECT_EQ(arts, (std::vector<int>{kHeal, kMass, kTide}));
    // Heal takes the leader from 10 to 40 HP and costs him its 10 EP.
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_nHP, 40);
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_wEP, 90);
    EXPECT_FALSE(IsWindowListed(&g_GearcoreMenu)) << "closed with the camp";
    EXPECT_FALSE(IsWindowListed(&g_GearcoreLineWindow));
}

// A whole-party art confirms on the panel with every member lit and acts
// on each battle member.
TEST_F(DeviceTest, AWholePartyArtLightsEveryMember)
{
    for (int c : {0, 1, 2, 3})
        g_GameState.m_ChrStatus[c].m_nHP = 5;
    // CampArtsTarget is called directly, without the camp page around it, so the caster on the
    // device menu and the open party panel have to be set up by hand.
    g_GearcoreMenu.m_nChr = 0;
    g_CampPartyPanel.Open(PANEL_CHOOSE_ANY, false);
    BYTE byLit = 0;
    // The probe stands before the confirming key, since the panel's light is put out again by the
    // time the call returns.
    Probe([&] { byLit = g_CampPartyPanel.m_bAllLit; }, 10);
    Key(KEY_ENTER, 10);
    CampArtsTarget(0, 0, kMass);
    EXPECT_EQ(byLit, 1);
    EXPECT_EQ(g_CampPartyPanel.m_bAllLit, 0);
    for (int c : {0, 1, 2, 3})
        EXPECT_EQ(g_GameState.m_ChrStatus[c].m_nHP, 15) << c;
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_wEP, 80);
    g_CampPartyPanel.Hide();
}
