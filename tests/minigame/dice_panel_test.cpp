// The dice board's panels and windows: the command panel's ability button
// and its slides, the face panel's cells and counter colours, the dice
// shop's maximum and a visit on scripted keys, the three-dice windows'
// modes, the command texts, the select's cells and the balloon's zones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dice_fixture.h"
#include "minigame/action/dice_shell.h"
#include "minigame/action/dice_status.h"
#include "minigame/action/dice_windows.h"
#include "ui/menu_globals.h"
#include "ui/yes_no.h"

namespace {

// The same number is the game's character and the index into g_BoardPiece, so the counters set
// through P() are the ones the panel works from.
constexpr int kCharacter = 3;

class DicePanel : public DiceTest {
protected:
    // The base fixture comes first because it supplies the m_pDevice that the device state cache
    // is bound to. The piece starts at full HP, 12 of 12; CP is left for the tests that need it to
    // set.
    void SetUp() override
    {
        DiceTest::SetUp();
        BindDeviceStateCache(m_pDevice.get());
        InitMenuGlobals();
        g_DiceGame.m_nCharacter = kCharacter;
        SBoardPiece& p = P();
        p.m_nState = PIECE_ON_BOARD;
        p.m_nMaxHp = p.m_nHp = 12;
        p.m_nMoney = 100;
        p.m_nDice = 20;
        g_StatusPanel.Init();
    }
    void TearDown() override
    {
        // The panel is a global, so a half-finished slide or a decision would carry over into the
        // next test. It is reset while the base fixture is still up.
        g_StatusPanel.Reset();
        DiceTest::TearDown();
    }
    static SBoardPiece& P() { return g_BoardPiece[kCharacter]; }
};

}  // namespace

// The counters are set before Open and the buttons are read right after it, with no Update in
// between, so Open itself has to settle which buttons are disabled. 99 against 100 CP marks the
// limit, and an effect of 1 or 3 blocks the button even when the CP suffice.
TEST_F(DicePanel, TheAbilityButtonWantsAHundredCpAndNoEffectAtWork)
{
    struct Case {
        int nCp, nEffect;
        bool bEnabled;
    };
    const Case cases[] = {{99, 0, false}, {100, 0, true}, {200, 0, true}, {100, 1, false}, {150, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nCp << " CP, effect " << c.nEffect);
        P().m_nCp = c.nCp;
        P().m_nEffectFlags = c.nEffect;
        g_StatusPanel.Open();
        // From the second case on the panel is still fully open from the round before, so the
        // exact comparison also requires Open to drop STATUS_OPENED and slide in again.
        EXPECT_EQ(g_StatusPanel.m_wFlags, STATUS_OPEN);
        for (int i = 0; i < STATUS_BUTTONS; ++i)
            EXPECT_EQ(g_StatusPanel.m_Button[i].IsDisabled(), i == 1 && !c.bEnabled) << i;
        // Slid in, the cursor on the ability button and a decide.
        g_StatusPanel.Update(250.0f);
        ASSERT_TRUE(g_StatusPanel.m_wFlags & STATUS_OPENED);
        g_StatusPanel.m_nCurrent = g_StatusPanel.m_nPrevious = 1;
        g_StatusPanel.m_Button[1].WarpPointer();
        g_StatusPanel.Input(KEY_ENTER);
        // The fourth case expects BUTTON_NONE straight after two rounds that decided 1, so an old
        // decision must not survive a reopening.
        EXPECT_EQ(g_StatusPanel.m_nDecided, c.bEnabled ? 1 : BUTTON_NONE);
    }
}

TEST_F(DicePanel, ThePanelSlidesInAndHideWindowSlidesItOutFromAnyPoint)
{
    CStatusPanel& s = g_StatusPanel;
    s.Open();
    s.Update(0.0f);
    // The panel travels from 700 to 450 in 250 ms, one pixel per millisecond, so 125 ms later it
    // stands at 700 - 125 = 575.
    EXPECT_FLOAT_EQ(s.X(), 700.0f);
    s.Update(125.0f);
    EXPECT_FLOAT_EQ(s.X(), 575.0f);
    EXPECT_FLOAT_EQ(s.Y(), 130.0f);
    EXPECT_FALSE(s.m_wFlags & STATUS_OPENED);
    // Still sliding in: the slide out starts at once, its clock from 0.
    HideWindow(&s);
    EXPECT_EQ(s.m_wFlags, STATUS_CLOSING);
    EXPECT_FLOAT_EQ(s.m_fElapsed, 0.0f);
    EXPECT_TRUE(s.IsClosing());
    s.Update(125.0f);
    // 575 is halfway from 450 to 700. The slide out therefore counts from the fully open position,
    // not from the 575 at which the slide in was interrupted; from there it would have reached
    // 637.5 by now.
    EXPECT_FLOAT_EQ(s.X(), 575.0f);
    // No input while closing.
    s.Input(KEY_ENTER);
    EXPECT_EQ(s.m_nDecided, BUTTON_NONE);
    s.Update(125.0f);
    EXPECT_EQ(s.m_wFlags, 0);
    // Opened fully, the buttons stand beside the panel's corner.
    s.Open();
    // 300 ms is 50 more than the slide lasts, and X must stop at 450 instead of running on to 400.
    s.Update(300.0f);
    EXPECT_FLOAT_EQ(s.X(), 450.0f);
    // Seen from the corner at (450, 130), the buttons stand 65 and 95 pixels across by turns, in
    // rows 32 apart starting 29 down: 450 + 65 = 515 and 130 + 29 = 159.
    const POINT want[STATUS_BUTTONS] = {{515, 159}, {545, 191}, {515, 223}, {545, 255}};
    for (int i = 0; i < STATUS_BUTTONS; ++i) {
        EXPECT_EQ(s.m_Button[i].m_Sprite.m_nX, want[i].x) << i;
        EXPECT_EQ(s.m_Button[i].m_Sprite.m_nY, want[i].y) << i;
    }
    EXPECT_EQ(s.m_nCurrent, 0);
}

TEST_F(DicePanel, TheFaceFollowsHpAndTheCountersTakeTheirColours)
{
    struct Cell {
        int nHp, nMax, nCell;
    };
    // The pairs sit on both sides of each change of cell: 10 of 16 (0.625) against 9 (0.5625), and
    // 5 (0.3125) against 4 (0.25). Cell 3 is kept for zero HP and below.
    for (const Cell& c : {Cell{16, 16, 0}, Cell{10, 16, 0}, Cell{9, 16, 1}, Cell{5, 16, 1}, Cell{4, 16, 2},
                          Cell{1, 16, 2}, Cell{0, 16, 3}, Cell{-2, 16, 3}})
        EXPECT_EQ(FaceCell(c.nHp, c.nMax), c.nCell) << c.nHp << "/" << c.nMax;
    struct Colour {
        const char* what;
        DWORD dwGot, dwWant;
    };
    // The colours have their own limits, apart from the face's cells: 4 of 16 HP already shows
    // cell 2 but still counts in white, and turns low at 3. Zero is low for HP, dice and CP alike.
    const Colour colours[] = {
        {"full HP", HpColour(16, 16), COUNTER_FULL},  {"3 of 16 HP", HpColour(3, 16), COUNTER_LOW},
        {"4 of 16 HP", HpColour(4, 16), COUNTER_WHITE}, {"0 HP", HpColour(0, 16), COUNTER_LOW},
        {"30 dice", DiceColour(30), COUNTER_FULL},     {"6 dice", DiceColour(6), COUNTER_WHITE},
        {"5 dice", DiceColour(5), COUNTER_LOW},        {"0 dice", DiceColour(0), COUNTER_LOW},
        {"CP 0", CpColour(0), COUNTER_LOW},            {"CP 99", CpColour(99), COUNTER_WHITE},
        {"CP 100", CpColour(100), COUNTER_CP_MAX},     {"CP 200", CpColour(200), COUNTER_CP_MAX},
    };
    for (const Colour& c : colours)
        EXPECT_EQ(c.dwGot, c.dwWant) << c.what;
    // Zero still takes one digit; the other values straddle the powers of ten, where the width
    // grows.
    for (auto [v, n] : {std::pair{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {9999, 4}, {10000, 5}, {99999, 5}})
        EXPECT_EQ(CounterDigits(v), n) << v;
}

TEST_F(DicePanel, TheFaceSlidesAndItsCountersRollToTheRealValues)
{
    CStatusFace& f = MiniGame07_Face();
    f.Reset();
    P().m_nCp = 0;
    f.Setup(kCharacter);
    f.SlideIn();
    EXPECT_EQ(f.m_nDrawX, -192);
    // Full at first, then rolling to the piece's counters.
    EXPECT_FLOAT_EQ(f.m_Counter[FACE_MONEY].fShown, 9999.0f);
    f.Update(300.0f);
    EXPECT_NEAR(f.m_fX, -100.0f, 0.01f);
    // This one long step has to finish both the slide and the roll down from 9999, and neither may
    // run past its end.
    f.Update(2000.0f);
    EXPECT_EQ(f.m_byMode, FACE_SHOWN);
    EXPECT_EQ(f.m_nDrawX, 18);
    // The order is that of the face's counters: HP, dice, CP, money.
    const float want[FACE_COUNTERS] = {12, 20, 0, 100};
    for (int k = 0; k < FACE_COUNTERS; ++k)
        EXPECT_FLOAT_EQ(f.m_Counter[k].fShown, want[k]) << k;
    P().m_nHp = 4;
    f.Update(500.0f);
    EXPECT_GT(f.m_Counter[FACE_HP].fShown, 4.0f);
    EXPECT_LT(f.m_Counter[FACE_HP].fShown, 12.0f);
    f.Update(1000.0f);
    EXPECT_FLOAT_EQ(f.m_Counter[FACE_HP].fShown, 4.0f);
    f.SlideOut();
    f.Update(600.0f);
    // The way out is 200 pixels, 18 - 200 = -182, so it ends ten pixels short of the -192 where
    // the slide in began.
    EXPECT_EQ(f.m_nDrawX, -182);
    // TearDown resets the panel but not this shared face, so the test does it itself.
    f.Reset();
}

TEST_F(DicePanel, TheShopsMaximumIsWhatTheMoneyAndTheStockAllow)
{
    struct Case {
        const char* what;
        int nMoney, nDice, nPrice, nMax;
    };
    // The result is the smaller of money / price and the room left below 30 dice: 150 / 50 gives
    // 3, while 28 dice leave room for 2 however much money there is. A price of zero or less
    // leaves the room alone to decide, 30 - 12 = 18, so there is no division by zero.
    const Case cases[] = {
        {"money below the price", 40, 10, 50, 0},
        {"money for three", 150, 10, 50, 3},
        {"28 dice, plenty of money", 9999, 28, 10, 2},
        {"30 dice", 9999, 30, 10, 0},
        {"price 0", 0, 12, 0, 18},
        {"a negative price", 5, 25, -3, 5},
    };
    for (const Case& c : cases) {
        SBoardPiece p{};
        p.m_nMoney = c.nMoney;
        p.m_nDice = c.nDice;
        EXPECT_EQ(MiniGame07_DiceShopMaximum(p, c.nPrice), c.nMax) << c.what;
    }
}

TEST_F(DicePanel, AShopVisitPaysForTheDiceChosenAndAnEmptyOkAsksToLeave)
{
    struct Case {
        const char* what;
        int nMoney, nPrice;
        std::vector<DWORD> keys;  // pressed whenever the game takes input
        int nMoneyAfter, nDiceAfter;
        int nAsked;
    };
    // The last UP and ENTER of every script answer the yes/no window. In the first case two dice
    // at 30 cost 60, so 100 becomes 40 and 20 dice become 22.
    const Case cases[] = {
        // Up raises the ones digit: two dice, OK, yes.
        {"two dice", 100, 30, {KEY_UP, KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER}, 40, 22, 1},
        // Money below the price: up does nothing, OK asks to leave, yes.
        {"too little money", 20, 30, {KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER}, 20, 20, 1},
        // Price 0: dice for nothing.
        {"price 0", 0, 0, {KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER}, 0, 21, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        P().m_nMoney = c.nMoney;
        P().m_nDice = 20;
        // The windows open and fade with the play state's frame.
        g_DiceGame.m_nGameState = DICE_STATE_PLAY;
        size_t n = 0;
        int nAsked = 0;
        bool bWasAsked = false;
        m_nReads = 0;
        // The shop call below blocks until the visit ends, so the keys have to be fed from this
        // hook, which must be in place before the call.
        m_OnPass = [&] {
            const bool bAsked = Takes(g_YesNoMenu);
            // The question stays up over many passes; counting the change from not asked to asked
            // makes each appearance count once.
            if (bAsked && !bWasAsked)
                ++nAsked;
            bWasAsked = bAsked;
            // One key goes in at a time, after the script has run empty and a window takes input.
            // A dimmed shop is passed over, so that a key meant for the question is not spent on
            // the window behind it.
            if (m_Script.empty() && n < c.keys.size() && (bAsked || (Takes(g_DiceShopWindow) && !(g_DiceShopWindow.m_wState & WINDOW_DIMMED))))
                Press(c.keys[n++], 0);
        };
        MiniGame07_DiceShop(kCharacter, c.nPrice);
        EXPECT_EQ(P().m_nMoney, c.nMoneyAfter);
        EXPECT_EQ(P().m_nDice, c.nDiceAfter);
        EXPECT_EQ(nAsked, c.nAsked);
        // The lambda holds references to this round's locals, which are gone after the closing
        // brace.
        m_OnPass = nullptr;
    }
}

TEST_F(DicePanel, ThreeDiceWindowsMoveByModeAndIgnoreTheirOwnMode)
{
    CThreeDiceWindow& v = g_ThreeDiceWindow[THREE_DICE_VALUE];
    v.Open();
    EXPECT_EQ(v.m_nMode, 0);
    EXPECT_FLOAT_EQ(v.m_fX, 235.0f);
    EXPECT_FLOAT_EQ(v.m_fY, 395.0f);
    const int nRows = v.m_nRows;
    v.SetMode(THREE_DICE_LIST_DICE);
    // The longer list needs more rows, and the window's top moves up by 100 to hold them.
    EXPECT_FLOAT_EQ(v.m_fY, 295.0f);
    EXPECT_GT(v.m_nRows, nRows);
    // The same mode again does not reopen the window.
    v.m_fFadeLevel = 200.0f;
    v.SetMode(THREE_DICE_LIST_DICE);
    EXPECT_FLOAT_EQ(v.m_fFadeLevel, 200.0f);
    v.ShowValue(4);
    EXPECT_FLOAT_EQ(v.m_fY, 395.0f);
    char sz[256];
    v.GetText(sz, sizeof(sz));
    EXPECT_STREQ(sz, "#5C◆―数値―◆");
    // ShowValue moves the window back down and cuts its text to the heading, yet the list chosen
    // before is remembered.
    EXPECT_EQ(v.m_nList, THREE_DICE_LIST_DICE);
    CThreeDiceWindow& t = g_ThreeDiceWindow[THREE_DICE_TARGET];
    t.Open();
    t.SetMode(1);
    t.GetText(sz, sizeof(sz));
    EXPECT_NE(std::string(sz).find("３：ベルク"), std::string::npos);
    t.ShowTarget("ＣＰ");
    t.GetText(sz, sizeof(sz));
    EXPECT_STREQ(sz, "#5C◆―対象―◆\n#0C　　ＣＰ　");
    EXPECT_FLOAT_EQ(t.m_fX, 56.0f);
    CThreeDiceWindow& u = g_ThreeDiceWindow[THREE_DICE_UPDOWN];
    u.Open();
    u.ShowSign(false);
    EXPECT_EQ(u.m_nMode, 2);
    EXPECT_FALSE(u.m_bIncrease);
    EXPECT_FLOAT_EQ(u.m_fX, 420.0f);
    // The windows are globals, so they are hidden here for the tests that follow.
    for (CThreeDiceWindow& w : g_ThreeDiceWindow)
        w.Hide();
}

TEST_F(DicePanel, CommandTextsByCommandAndCharacter)
{
    char sz[256];
    CCommandHelpWindow::GetText(3, 1, sz, sizeof(sz));
    EXPECT_STREQ(sz, "ＣＰを１００消費してＺクラフトを発動します。\n好きな目を出すことができます。\n");
    // Character 7 has no second sentence, but its line break stays, so the text keeps the same
    // number of lines as character 3's.
    CCommandHelpWindow::GetText(7, 1, sz, sizeof(sz));
    EXPECT_STREQ(sz, "ＣＰを１００消費してＺクラフトを発動します。\n\n");
    CCommandHelpWindow::GetText(0, 3, sz, sizeof(sz));
    EXPECT_STREQ(sz, "扉の前に戻ります。\n");
    // The buffer still holds the text from the call before, so an unknown command must write an
    // empty string and not just return.
    for (int nCommand : {-1, 4}) {
        CCommandHelpWindow::GetText(0, nCommand, sz, sizeof(sz));
        EXPECT_STREQ(sz, "") << nCommand;
    }
}

TEST_F(DicePanel, TheSelectsCellsWrapAndTakeThePointerNearTheirCentres)
{
    CCharGridMenu g;
    // -1 stands for no cell chosen; the first move to the right enters at cell 0.
    g.m_nCursor = -1;
    g.CursorRight();
    EXPECT_EQ(g.m_nCursor, 0);
    g.CursorLeft();
    EXPECT_EQ(g.m_nCursor, 3);
    g.CursorRight();
    EXPECT_EQ(g.m_nCursor, 0);
    g.CursorUp();
    g.CursorDown();
    EXPECT_EQ(g.m_nCursor, 0);
    struct Point {
        int x, y, nCell;
    };
    // The centres lie 64 apart from x = 240, at y = 350, and a cell reaches 32 across and 48 up or
    // down, both inclusive: 398 is in, 399 is out. x = 272 is equally far from cells 0 and 1 and
    // goes to the lower one.
    for (const Point& p : {Point{240, 350, 0}, Point{272, 398, 0}, Point{200, 350, -1}, Point{304, 302, 1},
                           Point{432, 350, 3}, Point{432, 399, -1}, Point{496, 350, -1}})
        EXPECT_EQ(CCharGridMenu::CellAt(p.x, p.y), p.nCell) << p.x << "," << p.y;
}

TEST_F(DicePanel, TheBalloonStandsBelowOrAboveItsPointByZone)
{
    CDiceBalloon& b = g_DiceBalloon;
    // Placement is worked out from these sizes, so they are set before the first call. With a
    // width of 200 the sideways shift is 200 / 2 - 32 = 68.
    b.m_nOuterWidth = 200;
    b.m_nOuterHeight = 80;
    b.m_nHeight = 32;
    struct Case {
        float x, y;
        bool bBelow;
        float fWindowX;
    };
    // Zone 1 (x < 304) shifts left by half the width less 32; zone 2 right.
    const Case cases[] = {
        {200, 330, true, 200 - 100 - 68},   // g 249 >= 248: below
        {400, 300, false, 400 - 100 + 68},  // g 219: above
        {320, 330, true, 320 - 100},        // the middle zone
    };
    for (const Case& c : cases) {
        b.PlaceAtPoint(c.x, c.y);
        EXPECT_FLOAT_EQ(b.m_fX, c.fWindowX) << c.x << "," << c.y;
        // The 81 is what turns y into the g of the table, 330 - 81 = 249. Above the point the
        // window stands at g less its height of 32 and 48 more, so y = 300 gives 139; below, y =
        // 330 gives 350.
        EXPECT_FLOAT_EQ(b.m_fY, c.bBelow ? c.y + 20 : c.y - 81 - 32 - 48) << c.x << "," << c.y;
    }
    // A negative x means there is no point to stand by. The zone rule would give -1 - 100 - 68 =
    // -169; instead the window takes the middle position, x = 220.
    b.PlaceAtPoint(-1.0f, 0.0f);
    EXPECT_FLOAT_EQ(b.m_fX, 220.0f);
    EXPECT_FLOAT_EQ(b.m_fY, 184.0f);
}
