// The text, talk and menu commands against the real message windows and
// script menus: menu placement and item lines, a menu shown again keeping
// its cursor, the choice waits, the key and text waits, speaker names and
// the facing a conversation gives back.
#include <functional>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/movie.h"
#include "script/cmd_text.h"
#include "script_fixture.h"
#include "script_tables.h"
#include "ui/menu_globals.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

namespace scripttest {
namespace {

using testkit::ScriptMenuLines;

// The windows, menus, key state and movie state used here are globals shared by all tests, so both
// SetUp and TearDown put them back to rest. No window update runs in these tests; they set window
// states by hand where a command depends on them.
class TextCommandTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        CloseAllWindows();
        ResetScriptTextState();
        g_dwKeyHold = g_dwKeyTrigger = 0;
        g_byMovieState = MOVIE_STATE_SLEEP;
    }
    void TearDown() override
    {
        CloseAllWindows();
        g_dwKeyHold = g_dwKeyTrigger = 0;
        g_byMovieState = MOVIE_STATE_SLEEP;
    }
    // Function 0 of slot 0 is what f writes, then end_thread; the event
    // thread stands on its first command. The offsets f records are the
    // file offsets of its commands.
    SScriptThread& Script(const std::function<void(ScriptAsm&)>& f)
    {
        ScriptAsm a;
        a.Function(0);
        // f runs before Script returns, so offsets it stores through captured references are ready
        // for the checks that follow.
        f(a);
        a.Cmd("end_thread");
        Load(0, a);
        return Start(Event());
    }
    // Runs the event thread until it yields.
    void RunFrame() { g_Script.RunThread(&Event()); }
    // Builds nCount item lines of one repeated letter, cycling through a to z, each with its line
    // end: Lines(2, 3) gives "aaa", byte 1, "bbb", byte 1.
    static std::string Lines(int nCount, int nLength)
    {
        std::string s;
        for (int i = 0; i < nCount; ++i)
            s += std::string(static_cast<size_t>(nLength), static_cast<char>('a' + i % 26)) + "\x01";
        return s;
    }
    // Lists a window and forces its state. The states are written after AddWindow, so they are the
    // ones the command meets whatever adding the window does to them.
    static void Listed(CMessageWindow& w, WORD wState, WORD wMsg)
    {
        AddWindow(&w, 1, 0);
        w.m_wState = wState;
        w.m_Text.m_wMsgState = wMsg;
    }
};

TEST_F(TextCommandTest, MenuPlacementFollowsTheCentringRules)
{
    struct Case {
        const char* name;
        int x, y, nItems, nLength;
        int wantX, wantY, wantRows;
    };
    // A menu is 8 pixels per column and 20 per row, plus 32 each way. Centred across: 10 columns
    // are 112 wide, so x = 320 - 56 = 264. Centred down: 14 rows are 312 high, so y = 240 - 156 =
    // 84. With x 10 and an ordinary y the menu is centred on height 120 instead: 3 rows are 92
    // high, so y = 120 - 46 = 74, while 13 rows would give -26 and are held at 10.
    const Case cases[] = {
        {"x 10 ignores y", 10, 0, 3, 10, 264, 74, 3},
        {"y 0xFFFF centres down", 10, 0xFFFF, 20, 4, 288, 84, 14},
        {"x 10 keeps 10 from the top", 10, 200, 13, 4, 288, 10, 13},
        {"x 0xFFFF centres across only", 0xFFFF, 100, 2, 6, 280, 100, 2},
        {"both centred", 0xFFFF, 0xFFFF, 1, 3, 292, 214, 1},
        {"a place as given", 50, 60, 2, 5, 50, 60, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the previous case's menu out of the list, so the last check of the loop speaks for
        // this case alone.
        CloseAllWindows();
        Script([&](ScriptAsm& a) {
            a.Cmd("menu", {0, c.x, c.y, 0, ScriptMenuLines{Lines(c.nItems, c.nLength)}});
        });
        RunFrame();
        SWindowLayout l;
        g_ScriptMenus[0].GetLayout(&l);
        EXPECT_EQ(l.x, c.wantX);
        EXPECT_EQ(l.y, c.wantY);
        // Visible rows stop at 14 while the item count does not: 20 items give 14 rows.
        EXPECT_EQ(l.nRows, c.wantRows);
        EXPECT_EQ(l.nColumns, c.nLength);
        EXPECT_EQ(l.nItemCount, c.nItems);
        EXPECT_TRUE(IsWindowListed(&g_ScriptMenus[0]));
    }
}

TEST_F(TextCommandTest, MenuItemLinesAreSplitByTheirLineEnds)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Byte 0x88 leads a double-byte character, so the byte after it is taken as it is. In
    // "\x88\\n\x01" the backslash belongs to the character and the n is plain text, leaving one
    // line; in "\x88\x01" the line end is swallowed and no item is complete. 79 bytes is the
    // longest line accepted.
    const Case cases[] = {
        {"byte 1 and byte 10", "yes\x01no\x0a", {"yes", "no"}},
        {"an unended last item is counted out", "yes\x01no", {"yes"}},
        {"backslash n ends a line", "a\\nb\\n", {"a", "b"}},
        {"backslash and another byte drop both", "a\\xb\x01", {"ab"}},
        {"a double-byte character whose second byte is a backslash", "\x88\\n\x01", {"\x88\\n"}},
        {"a lead byte takes the line end as its second byte", "\x88\x01", {}},
        {"no lines", "", {}},
        {"a line of 79 bytes", std::string(79, 'q') + "\x01", {std::string(79, 'q')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseAllWindows();
        size_t next = 0;
        SScriptThread& t = Script([&](ScriptAsm& a) {
            a.Cmd("menu", {2, 100, 100, 1, ScriptMenuLines{c.bytes}});
            next = a.Pos();
            // halt keeps pc on itself, so a pc equal to the offset noted just before it means the
            // command was passed, and passed by exactly its own length.
            a.Cmd("halt");
        });
        RunFrame();
        // The operand length has to come out right even when a lead byte swallows the line end or
        // the last item has none.
        EXPECT_EQ(t.m_wPC, next);
        SWindowLayout l;
        g_ScriptMenus[2].GetLayout(&l);
        // Has to stop the test on a mismatch, because the loop below indexes ppItems by the
        // expected count.
        ASSERT_EQ(l.nItemCount, static_cast<int>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(std::string(l.ppItems[i]), c.lines[i]) << i;
        EXPECT_EQ(g_ScriptMenus[2].GetCancelFlag(), 1);
    }
}

TEST_F(TextCommandTest, MalformedMenusAreRefusedWithoutWriting)
{
    struct Case {
        const char* name;
        int menu;
        std::string bytes;
        bool bShown;
    };
    // Both limits are tried from each side: 311 lines are shown and 312 refused, and a line of 80
    // bytes is one more than fits. An unended tail is never an item, yet its length still counts.
    // Menu numbers end at 7.
    const Case cases[] = {
        {"311 lines fit", 3, Lines(311, 1), true},
        {"312 lines", 3, Lines(312, 1), false},
        {"a line of 80 bytes", 3, std::string(80, 'q') + "\x01", false},
        {"an unended tail of 80 bytes", 3, "ok\x01" + std::string(80, 'q'), false},
        {"menu 8", 8, "yes\x01", false},
        {"menu 0xFFFF", 0xFFFF, "yes\x01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseAllWindows();
        // Clears the stored menu lines, so text from an accepted case cannot stand in for a later
        // one.
        ResetScriptTextState();
        size_t next = 0;
        SScriptThread& t = Script([&](ScriptAsm& a) {
            a.Cmd("menu", {c.menu, 100, 100, 0, ScriptMenuLines{c.bytes}});
            next = a.Pos();
            a.Cmd("halt");
        });
        RunFrame();
        // A refused menu is still skipped as a whole and the thread keeps running; otherwise it
        // would stick here or read item text as commands.
        EXPECT_EQ(t.m_wPC, next);
        EXPECT_EQ(t.m_byState, THREAD_RUNNING);
        // Looks through all menus rather than the one named, since 8 and 0xFFFF have no menu of
        // their own and a wrong index could list another.
        bool bAny = false;
        for (CMenu& m : g_ScriptMenus)
            bAny = bAny || IsWindowListed(&m);
        EXPECT_EQ(bAny, c.bShown);
        if (c.bShown) {
            EXPECT_STREQ(GetScriptMenuLine(3, 310), "y");  // 310 % 26
        }
    }
}

TEST_F(TextCommandTest, TheSameMenuAgainKeepsItsCursor)
{
    // Each call loads a fresh script image and runs it; the menu object is global and carries its
    // cursor from one call to the next.
    auto open = [&](const char* pszLines, int x) {
        Script([&](ScriptAsm& a) { a.Cmd("menu", {1, x, 0, 0, ScriptMenuLines{pszLines}}); });
        RunFrame();
    };
    CMenu& m = g_ScriptMenus[1];
    open("one\x01two\x01three\x01", 10);
    EXPECT_EQ(m.m_nCursor, 0);
    // Opened, answered and dimmed as wait_menu leaves it.
    m.m_wState |= WINDOW_OPEN;
    // The cursor is put on the last item because a rebuilt menu starts at 0, so 2 afterwards can
    // only be the old position.
    m.m_nCursor = 2;
    m.m_nDecided = 2;
    m.Suspend();
    open("one\x01two\x01three\x01", 10);
    EXPECT_FALSE(m.m_wState & WINDOW_DIMMED);
    EXPECT_EQ(m.m_nCursor, 2) << "identical menu rebuilt";
    EXPECT_EQ(m.m_nDecided, -1) << "opened again without a choice";
    EXPECT_EQ(GetLastScriptMenu(), 1);

    m.m_nCursor = 2;
    // The count and the lengths of the items are unchanged, so only a comparison of the text
    // itself can notice the difference.
    open("one\x01two\x01thre3\x01", 10);
    EXPECT_EQ(m.m_nCursor, 0) << "another item";
    m.m_nCursor = 2;
    // Same items as the call before, but x goes from 10 to 40, which is enough to rebuild the
    // menu.
    open("one\x01two\x01thre3\x01", 40);
    EXPECT_EQ(m.m_nCursor, 0) << "another place";
}

TEST_F(TextCommandTest, WaitMenuTakesOnlyAnEnabledChoiceOfTheLastMenu)
{
    size_t waitAt = 0, after = 0;
    SScriptThread& t = Script([&](ScriptAsm& a) {
        // Menu 0 is shown first, so that the wait has to pick the last menu shown and not simply
        // the first one.
        a.Cmd("menu", {0, 10, 0, 0, ScriptMenuLines{"a\x01"}});
        // The first operand picks the step: 0 starts menu 1 with its place and cancel flag, 1 adds
        // an item, 3 disables a row and 2 shows the menu. Both places are 0xFFFF, so it is centred
        // both ways.
        a.Cmd("MenuOpen", {0, 1, 0xFFFF, 0xFFFF, 1});
        for (const char* psz : {"first", "second", "third"})
            a.Cmd("MenuOpen", {1, 1, std::string(psz)});
        // Disables row 1 of menu 1. The enables hold one value per row, which is why entry 0 reads
        // 1 and entry 1 reads 0 below.
        a.Cmd("MenuOpen", {3, 1, 1});
        a.Cmd("MenuOpen", {2, 1});
        waitAt = a.Pos();
        a.Cmd("wait_menu", {7});
        after = a.Pos();
        a.Cmd("halt");
    });
    CMenu& m = g_ScriptMenus[1];
    // 99 is no row number, so it shows that the work value is written only when a choice is taken.
    Work(7) = 99;
    RunFrame();
    ASSERT_EQ(t.m_wPC, waitAt);
    EXPECT_EQ(GetLastScriptMenu(), 1);
    EXPECT_TRUE(IsWindowListed(&m));
    EXPECT_EQ(m.GetCancelFlag(), 1);
    ASSERT_NE(m.m_pdwEnables, nullptr);
    EXPECT_EQ(m.m_pdwEnables[0], 1u);
    EXPECT_EQ(m.m_pdwEnables[1], 0u);
    SWindowLayout l;
    m.GetLayout(&l);
    EXPECT_EQ(l.nItemCount, 3);
    EXPECT_EQ(l.nColumns, 6);
    // The longest item, "second", has 6 letters: 48 + 32 = 80 wide, so x is 280. Three rows are 92
    // high, so y is 194.
    EXPECT_EQ(l.x, 320 - (6 * 8 + 32) / 2);
    EXPECT_EQ(l.y, 240 - (3 * 20 + 32) / 2);

    struct Step {
        int decided;
        bool bTaken;
    };
    // Nothing chosen, the disabled row, the menu's refusal of it, then an
    // enabled row.
    for (const Step& s : {Step{-1, false}, Step{1, false}, Step{-3, false}, Step{2, true}}) {
        SCOPED_TRACE(s.decided);
        m.m_nDecided = s.decided;
        RunFrame();
        EXPECT_EQ(t.m_wPC, s.bTaken ? after : waitAt);
        EXPECT_EQ(Work(7), s.bTaken ? 2 : 99);
    }
    // A menu that was answered stays on screen, dimmed and without a cursor, until it is closed or
    // shown again.
    EXPECT_TRUE(m.m_wState & WINDOW_DIMMED);
    EXPECT_TRUE(m.m_wState & WINDOW_CURSOR_HIDDEN);
}

TEST_F(TextCommandTest, WaitMenuWaitsWhileTheMenuIsDimmed)
{
    size_t after = 0;
    SScriptThread& t = Script([&](ScriptAsm& a) {
        // The literal is split because a hex escape takes every hex digit that follows: written
        // together, \x01b would be a single escape.
        a.Cmd("menu", {4, 100, 100, 1, ScriptMenuLines{"a\x01" "b\x01"}});
        a.Cmd("wait_menu", {3});
        after = a.Pos();
        a.Cmd("halt");
    });
    CMenu& m = g_ScriptMenus[4];
    RunFrame();
    // The answer is already there, so only the dimmed state can be holding the thread in the next
    // frame.
    m.m_nDecided = MENU_CANCEL;
    m.m_wState |= WINDOW_DIMMED;
    RunFrame();
    EXPECT_NE(t.m_wPC, after);
    m.m_wState &= static_cast<WORD>(~WINDOW_DIMMED);
    RunFrame();
    EXPECT_EQ(t.m_wPC, after);
    EXPECT_EQ(Work(3), MENU_CANCEL);  // a cancel is an answer too
}

TEST_F(TextCommandTest, MenuOpenCutsLongItemsAndRefusesMenusAbove7)
{
    const std::string cut(78, 'a');
    size_t haltAt = 0;
    SScriptThread& t = Script([&](ScriptAsm& a) {
        a.Cmd("MenuOpen", {0, 5, 10, 0xFFFF, 0});
        a.Cmd("MenuOpen", {1, 5, std::string(100, 'b')});
        // 78 letters and a two-byte character need 80 bytes. Cutting at 79 would leave half a
        // character, so the whole character is dropped and 78 letters remain.
        a.Cmd("MenuOpen", {1, 5, cut + "\x88\x9F" + "cc"});
        a.Cmd("MenuOpen", {2, 5});
        // Menu 9 is tried with each of the four steps, as each takes the menu number by itself.
        // None of them may stop the thread or change which menu was last.
        a.Cmd("MenuOpen", {0, 9, 10, 10, 0});
        a.Cmd("MenuOpen", {1, 9, std::string("x")});
        a.Cmd("MenuOpen", {3, 9, 0});
        a.Cmd("MenuOpen", {2, 9});
        // A first operand of 7 is none of the steps used above; pc still has to arrive at the
        // halt.
        a.Cmd("MenuOpen", {7, 5});
        haltAt = a.Pos();
        a.Cmd("halt");
    });
    RunFrame();
    EXPECT_STREQ(GetScriptMenuLine(5, 0), std::string(79, 'b').c_str());
    EXPECT_STREQ(GetScriptMenuLine(5, 1), cut.c_str());
    EXPECT_EQ(GetLastScriptMenu(), 5);
    EXPECT_EQ(g_ScriptMenus[5].m_pdwEnables, nullptr);  // only menus 0..2 have enables
    EXPECT_EQ(t.m_byState, THREAD_RUNNING);
    EXPECT_EQ(t.m_wPC, haltAt);
}

TEST_F(TextCommandTest, CloseMenuClosesOneOrAll)
{
    Script([&](ScriptAsm& a) {
        a.Cmd("menu", {0, 100, 100, 0, ScriptMenuLines{"a\x01"}});
        a.Cmd("menu", {1, 100, 100, 0, ScriptMenuLines{"b\x01"}});
    });
    RunFrame();
    // Marks the menus as open by hand, since no update runs here to finish their opening before
    // close_menu is tried.
    for (CMenu& m : g_ScriptMenus)
        m.m_wState |= WINDOW_OPEN;
    Script([&](ScriptAsm& a) { a.Cmd("close_menu", {1}); });
    RunFrame();
    // Checked before the 255 call, which closes every menu and would hide a close_menu that
    // ignores its operand.
    EXPECT_FALSE(g_ScriptMenus[0].m_wState & WINDOW_CLOSING);
    EXPECT_TRUE(g_ScriptMenus[1].m_wState & WINDOW_CLOSING);
    Script([&](ScriptAsm& a) { a.Cmd("close_menu", {255}); });
    RunFrame();
    EXPECT_TRUE(g_ScriptMenus[0].m_wState & WINDOW_CLOSING);
}

TEST_F(TextCommandTest, TextWaitModes)
{
    struct Case {
        const char* name;
        int mode;
        bool bButton;
        BYTE byMovie;
        WORD wPool0, wPool1;  // message states of two listed pool windows (0: not listed)
        bool bGoesOn;
    };
    // Mode 1 needs a button and every listed pool window done with its page, so one that still
    // types holds it back; with no window listed the button is enough. Mode 2 takes either the end
    // of the movie or a button, mode 3 a button only. The last row offers both and still waits.
    const Case cases[] = {
        {"0 goes on at once", 0, false, MOVIE_STATE_SLEEP, 0, 0, true},
        {"1 without a button", 1, false, MOVIE_STATE_SLEEP, MSG_WAITING, 0, false},
        {"1 with a button and the page complete", 1, true, MOVIE_STATE_SLEEP, MSG_WAITING, 0, true},
        {"1 while one pool window still types", 1, true, MOVIE_STATE_SLEEP, MSG_WAITING, MSG_TYPING, false},
        {"1 with no pool window", 1, true, MOVIE_STATE_SLEEP, 0, 0, true},
        {"2 after the movie ended", 2, false, MOVIE_STATE_END, 0, 0, true},
        {"2 while the movie plays", 2, false, MOVIE_STATE_PLAY, 0, 0, false},
        {"2 with a button", 2, true, MOVIE_STATE_PLAY, 0, 0, true},
        {"3 without a button", 3, false, MOVIE_STATE_END, 0, 0, false},
        {"3 with a button", 3, true, MOVIE_STATE_SLEEP, 0, 0, true},
        {"other modes wait for ever", 4, true, MOVIE_STATE_END, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseAllWindows();
        // Clears a closing bit left by an earlier case, so the mode 0 check sees only what this
        // run did.
        g_MessageWindow.m_wState = 0;
        if (c.wPool0)
            Listed(g_MessagePool[0], WINDOW_OPEN, c.wPool0);
        if (c.wPool1)
            Listed(g_MessagePool[1], WINDOW_OPEN, c.wPool1);
        g_byMovieState = c.byMovie;
        size_t after = 0;
        SScriptThread& t = Script([&](ScriptAsm& a) {
            a.Cmd("text_wait", {c.mode});
            after = a.Pos();
            a.Cmd("halt");
        });
        g_dwKeyTrigger = c.bButton ? KEY_ENTER : 0;
        RunFrame();
        EXPECT_EQ(t.m_wPC == after, c.bGoesOn);
        if (c.mode == 0) {
            EXPECT_TRUE(g_MessageWindow.m_wState & WINDOW_CLOSING);
        }
        // Mode 1 closes every listed pool window once it goes on, none before.
        if (c.wPool0) {
            // Compares both ways: the closing bit must be set when mode 1 goes on and clear in
            // every other case.
            EXPECT_EQ((g_MessagePool[0].m_wState & WINDOW_CLOSING) != 0, c.mode == 1 && c.bGoesOn);
        }
    }
}

TEST_F(TextCommandTest, WaitTextAndWaitTextCloseReadTheWindowStates)
{
    struct Win {
        bool bListed;
        WORD wState, wMsg;
    };
    const Win none{false, 0, 0};
    struct Case {
        const char* name;
        const char* command;
        Win main, pool, popup;
        bool bMoves;
    };
    const WORD open = WINDOW_OPEN, fin = MSG_FINISHED;
    // wait_text needs a listed window to be open and its text finished; finished text in a window
    // still opening is not enough, nor is the finished bit together with 0x80. wait_text_close
    // asks only for the closed state and passes over the pop-up.
    const Case cases[] = {
        {"nothing shown", "wait_text", none, none, none, true},
        {"main whole text", "wait_text", {true, open, fin}, none, none, true},
        {"main still opening", "wait_text", {true, WINDOW_OPENING, fin}, none, none, false},
        {"main waits on a page", "wait_text", {true, open, MSG_WAITING}, none, none, false},
        {"pool whole text", "wait_text", none, {true, open, fin}, none, true},
        {"pool still typing a page", "wait_text", none, {true, open, static_cast<WORD>(fin | 0x80)}, none, false},
        {"pool opening", "wait_text", none, {true, WINDOW_OPENING, fin}, none, false},
        {"pop-up whole text", "wait_text", none, none, {true, open, fin}, true},
        {"pop-up typing", "wait_text", none, none, {true, open, MSG_TYPING}, false},
        {"nothing listed", "wait_text_close", none, none, none, true},
        {"main closed", "wait_text_close", {true, WINDOW_CLOSED, 0}, none, none, true},
        {"main closing", "wait_text_close", {true, WINDOW_OPEN | WINDOW_CLOSING, 0}, none, none, false},
        {"pool closed", "wait_text_close", none, {true, WINDOW_CLOSED, 0}, none, true},
        {"pool open", "wait_text_close", none, {true, open, fin}, none, false},
        {"the pop-up is not waited for", "wait_text_close", none, none, {true, open, fin}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseAllWindows();
        if (c.main.bListed)
            Listed(g_MessageWindow, c.main.wState, c.main.wMsg);
        // Uses pool window 3 rather than the first, so a command that looks only at window 0
        // fails.
        if (c.pool.bListed)
            Listed(g_MessagePool[3], c.pool.wState, c.pool.wMsg);
        if (c.popup.bListed)
            Listed(g_PopupTextWindow, c.popup.wState, c.popup.wMsg);
        size_t at = 0, after = 0;
        SScriptThread& t = Script([&](ScriptAsm& a) {
            at = a.Pos();
            a.Cmd(c.command);
            after = a.Pos();
            a.Cmd("halt");
        });
        // Executes a single command, so pc shows this command's decision alone.
        EXPECT_FALSE(g_Script.Step(&t)) << "returns false either way";
        EXPECT_EQ(t.m_wPC, c.bMoves ? after : at);
    }
}

TEST_F(TextCommandTest, TextCommandsFillTheirWindows)
{
    // Cleared flags put actors 0 to 2 in use, so that the talk commands find their speakers.
    for (int a = 0; a < 3; ++a)
        g_GameState.m_FieldActor[a].m_wFlags = 0;
    size_t after = 0;
    SScriptThread& t = Script([&](ScriptAsm& a) {
        a.Cmd("set_text_window", {40, 300, 30, 2});
        a.Cmd("text", {std::string("Hello")});
        a.Cmd("text_at", {100, 200, 12, std::string("Up here")});
        // Pool windows are handed out in order of use, not by actor: actor 2 talks first and gets
        // window 0, actor 1 gets window 1.
        a.Cmd("talk", {2, std::string("From two")});
        a.Cmd("talk_name", {1, std::string("Bob"), std::string("From one")});
        after = a.Pos();
        a.Cmd("halt");
    });
    RunFrame();
    EXPECT_EQ(t.m_wPC, after);
    EXPECT_TRUE(IsWindowListed(&g_MessageWindow));
    EXPECT_EQ(g_MessageWindow.m_nDefaultColumns, 30);
    EXPECT_FLOAT_EQ(g_MessageWindow.m_fX, 40.0f);
    EXPECT_FLOAT_EQ(g_MessageWindow.m_fY, 300.0f);
    EXPECT_EQ(g_MessageWindow.m_Text.m_dwCharDelay, MESSAGE_DEFAULT_DELAY);
    EXPECT_TRUE(IsWindowListed(&g_PopupTextWindow));
    EXPECT_FLOAT_EQ(g_PopupTextWindow.m_fX, 100.0f);
    EXPECT_TRUE(g_PopupTextWindow.GetState() & MSG_NO_ARROW);
    EXPECT_EQ(g_PopupTextWindow.m_Text.m_dwCharDelay, 0u);
    EXPECT_EQ(g_MessagePool[0].m_pSpeaker, &g_GameState.m_FieldChr[2]);
    EXPECT_EQ(g_MessagePool[1].m_pSpeaker, &g_GameState.m_FieldChr[1]);
    EXPECT_STREQ(g_MessagePool[1].m_Text.m_szSpeaker, "Bob");
    // talk_name sets the name in the main window too, not just in the pool window it opens.
    EXPECT_STREQ(g_MessageWindow.m_Text.m_szSpeaker, "Bob");

    // The pop-up closes once it is open; set_text_window takes the main
    // window out of the list.
    g_PopupTextWindow.m_wState |= WINDOW_OPEN;
    Script([&](ScriptAsm& a) {
        a.Cmd("close_text_at");
        a.Cmd("set_text_window", {0xFFFF, 0xFFFF, 20, 3});
    });
    RunFrame();
    EXPECT_TRUE(g_PopupTextWindow.m_wState & WINDOW_CLOSING);
    EXPECT_FALSE(IsWindowListed(&g_MessageWindow));
    // 0xFFFF is stored as it is; no position is worked out when the command runs.
    EXPECT_EQ(g_MessageWindow.m_nDefaultX, 0xFFFF);
}

TEST_F(TextCommandTest, SpeakerNames)
{
    TableSet tables;
    tables.Set(T_NAME, NameTable());
    struct Case {
        const char* name;
        std::function<void(ScriptAsm&)> cmd;
        const char* want;
    };
    // Character names start at id 257: 260 is character 3 and gives "Name3", while 297 is
    // character 40, which the table does not have. 12 lies below the range.
    const Case cases[] = {
        {"set_name", [](ScriptAsm& a) { a.Cmd("set_name", {std::string("Alice")}); }, "Alice"},
        {"a character's name", [](ScriptAsm& a) { a.Cmd("set_name_chr", {257 + 3}); }, "Name3"},
        {"255 is no name", [](ScriptAsm& a) { a.Cmd("set_name_chr", {255}); }, ""},
        {"a character without a record", [](ScriptAsm& a) { a.Cmd("set_name_chr", {257 + 40}); }, ""},
        {"an id below the characters", [](ScriptAsm& a) { a.Cmd("set_name_chr", {12}); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name is set beforehand, so an empty result proves that the command cleared it.
        g_MessageWindow.SetSpeaker("before");
        Script([&](ScriptAsm& a) { c.cmd(a); });
        RunFrame();
        EXPECT_STREQ(g_MessageWindow.m_Text.m_szSpeaker, c.want);
    }
}

TEST_F(TextCommandTest, TalkEndGivesTheFacingBack)
{
    struct Case {
        const char* name;
        WORD wKind;  // character flags of the actor talked to
        float fAfterBegin, fAfterEnd;
    };
    // The leader stands at the origin and the character at z 5, so they face each other at 0 and
    // 180 degrees. The first character gets back its 45 from before the talk. Kind 0x10 is never
    // turned, so nothing is given back and the 60 set during the talk stays.
    const Case cases[] = {
        {"turns to the leader and back", 0, 180.0f, 45.0f},
        {"a character that keeps its facing", 0x10, 45.0f, 60.0f},
    };
    constexpr int kNpc = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case left in the engine, including a thread that has already
        // ended.
        ResetScriptEngine();
        for (int a : {0, 1, kNpc})
            g_GameState.m_FieldActor[a].m_wFlags = 0;
        SFieldChr& npc = g_GameState.m_FieldChr[kNpc];
        npc.m_vPos[2] = 5.0f;
        npc.m_fDir = g_GameState.m_FieldActor[kNpc].m_fDir = 45.0f;
        npc.m_wKind = c.wKind;
        g_GameState.m_FieldChr[1].m_vPos[0] = 2.0f;
        g_GameState.m_FieldChr[3].m_fDir = 77.0f;  // actor 3 is not in use
        g_GameState.m_dwFlags = 0;
        Script([&](ScriptAsm& a) {
            a.Cmd("talk_begin", {kNpc});
            // Holds the thread between begin and end, so that the state during the talk can be
            // checked before flag 5 lets it go on.
            a.Cmd("wait_flag_set", {5});
            a.Cmd("talk_end", {kNpc});
        });
        RunFrame();
        EXPECT_EQ(g_GameState.m_dwFlags & 0x180, 0x180u);
        EXPECT_TRUE(g_GameState.m_FieldActor[kNpc].m_Thread[0].m_byFlags & THREAD_SUSPENDED);
        EXPECT_NEAR(g_GameState.m_FieldChr[0].m_fDir, 0.0f, 0.01f);
        EXPECT_NEAR(npc.m_fDir, c.fAfterBegin, 0.01f);
        EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[3].m_fDir, 77.0f);

        // Turned some other way meanwhile.
        npc.m_fDir = g_GameState.m_FieldActor[kNpc].m_fDir = 60.0f;
        // These two values are there to be undone: talk_end must set the face back to -1 and use
        // up the pressed key, as well as start the input lock of 500.
        g_MessageWindow.m_Text.m_nFace = 7;
        g_dwKeyTrigger = KEY_ENTER;
        SetScenarioFlag(5);
        RunFrame();
        EXPECT_EQ(Event().m_byState, THREAD_IDLE);
        EXPECT_EQ(g_GameState.m_dwFlags & 0x180, 0u);
        EXPECT_FALSE(g_GameState.m_FieldActor[kNpc].m_Thread[0].m_byFlags & THREAD_SUSPENDED);
        EXPECT_FLOAT_EQ(npc.m_fDir, c.fAfterEnd);
        // The actor keeps its own copy of the facing, and both copies have to agree after the
        // talk.
        EXPECT_FLOAT_EQ(g_GameState.m_FieldActor[kNpc].m_fDir, c.fAfterEnd);
        EXPECT_EQ(g_GameState.m_dwInputLock, 500u);
        EXPECT_EQ(g_dwKeyTrigger, 0u);
        EXPECT_EQ(g_MessageWindow.m_Text.m_nFace, -1);
    }
}

TEST_F(TextCommandTest, TalkWithNobodyOnlySetsTheFlags)
{
    g_GameState.m_FieldChr[0].m_fDir = 30.0f;
    // 0xFFFF names no actor: the two talk flags are set as usual, but the leader is not turned and
    // its thread is not suspended.
    Script([&](ScriptAsm& a) { a.Cmd("talk_begin", {0xFFFF}); });
    RunFrame();
    EXPECT_EQ(g_GameState.m_dwFlags & 0x180, 0x180u);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[0].m_fDir, 30.0f);
    EXPECT_FALSE(g_GameState.m_FieldActor[0].m_Thread[0].m_byFlags & THREAD_SUSPENDED);
}

} // namespace
} // namespace scripttest
