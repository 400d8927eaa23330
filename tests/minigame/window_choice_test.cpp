#include <gtest/gtest.h>

#include "core/mouse_cursor.h"
#include "minigame/casino/minigame_frame.h"
#include "minigame/casino/window_choice.h"
#include "ui/message_text.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

namespace {

// Puts a message window into the list with the given window and message
// states, and takes it out again at the end of the case.
class CListedWindow {
public:
    CListedWindow(CMessageWindow* pWindow, WORD wWindow, WORD wMessage) : m_pWindow(pWindow)
    {
        m_wSavedWindow = pWindow->m_wState;
        m_wSavedMessage = pWindow->m_Text.m_wMsgState;
        pWindow->m_wState = wWindow;
        pWindow->m_Text.m_wMsgState = wMessage;
        AddWindow(pWindow, 0, 0);
    }
    ~CListedWindow()
    {
        RemoveWindow(m_pWindow);
        m_pWindow->m_wState = m_wSavedWindow;
        m_pWindow->m_Text.m_wMsgState = m_wSavedMessage;
    }

private:
    CMessageWindow* m_pWindow;
    WORD m_wSavedWindow;
    WORD m_wSavedMessage;
};

struct SChoiceCase {
    const char* name;
    bool bMain;  // the message window rather than a pooled balloon
    WORD wWindow;
    WORD wMessage;
    bool bDone;
};

}  // namespace

TEST(WindowChoice, NothingListedIsDoneAndSetsThePointer)
{
    SetCursorShape(0);
    EXPECT_TRUE(PollWindowChoice());
    EXPECT_EQ(GetCursorShape(), MINIGAME_CURSOR);
}

TEST(WindowChoice, ListedWindowsByTheirStates)
{
    const SChoiceCase cases[] = {
        {"message window finished", true, WINDOW_OPEN, MSG_FINISHED, true},
        {"message window typing", true, WINDOW_OPEN, MSG_TYPING, false},
        {"message window opening", true, WINDOW_OPENING, MSG_FINISHED, false},
        // The message window may advance by itself; a balloon may not.
        {"message window advancing", true, WINDOW_OPEN, MSG_FINISHED | MSG_AUTO, true},
        {"balloon finished", false, WINDOW_OPEN, MSG_FINISHED, true},
        {"balloon advancing", false, WINDOW_OPEN, MSG_FINISHED | MSG_AUTO, false},
        {"balloon closing", false, WINDOW_CLOSING, MSG_FINISHED, false},
        {"balloon waiting", false, WINDOW_OPEN, MSG_WAITING, false},
    };
    for (const SChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        CListedWindow listed(c.bMain ? &g_MessageWindow : &g_MessagePool[3], c.wWindow, c.wMessage);
        EXPECT_EQ(PollWindowChoice(), c.bDone);
    }
}

TEST(WindowChoice, OneBusyBalloonAmongFinishedOnesKeepsTheWait)
{
    CListedWindow a(&g_MessagePool[0], WINDOW_OPEN, MSG_FINISHED);
    CListedWindow b(&g_MessagePool[7], WINDOW_OPEN, MSG_TYPING);
    EXPECT_FALSE(PollWindowChoice());
}

TEST(WindowChoice, UnlistedWindowsAreNotWaitedFor)
{
    // A closed window left out of the list counts for nothing.
    g_MessagePool[5].m_Text.m_wMsgState = MSG_TYPING;
    CListedWindow a(&g_MessagePool[0], WINDOW_OPEN, MSG_FINISHED);
    EXPECT_TRUE(PollWindowChoice());
    g_MessagePool[5].m_Text.m_wMsgState = 0;
}
