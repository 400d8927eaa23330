// A conversation as the field plays it: the event thread's talk commands
// open the main message window, the text is typed out over the frames up
// to each wait, a key goes on, and the window closes before the talk ends.
#include <string>

#include "core/input.h"
#include "render/state_cache.h"
#include "script/cmd_text.h"
#include "script_fixture.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/message_text.h"
#include "ui/message_window.h"
#include "ui/ui_fixture.h"

namespace scripttest {
namespace {

class TalkFlowTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        testkit::InstallMarkerFont({0, 2});
        ResetScriptEngine();
        ResetScriptTextState();
        g_FrameTimer.m_dwGameTime = 1000;
    }
    void TearDown() override
    {
        g_MessageWindow.Clear();
        UiTest::TearDown();
        // The state cache would keep the destroyed device; the other tests of
        // this program run without one, so an idle device takes its place.
        static const D3DPRESENT_PARAMETERS s_pp = {};
        static testkit::FakeDevice* s_pIdle = new testkit::FakeDevice(&s_pp, 0);
        BindDeviceStateCache(s_pIdle);
    }
    // One logic step of the field loop: the script, then the windows' clock
    // and the drawing pass that types the text.
    void Frame(DWORD dwTrigger = 0)
    {
        g_dwKeyTrigger = dwTrigger;
        g_Script.RunThread(&Event());
        g_FrameTimer.m_dwLastCount = 33;
        g_FrameTimer.m_dwGameTime += 33;
        VrnClockAdvanceUs(33000);
        UpdateAllWindows();
        DrawAllWindows();
        g_dwKeyTrigger = 0;
    }
    // Frames until the condition holds; false after a generous limit.
    template <typename F>
    bool FramesUntil(F f)
    {
        for (int i = 0; i < 300; ++i) {
            if (f())
                return true;
            Frame();
        }
        return f();
    }
    SScriptThread& Event() { return g_GameState.m_EventThread; }
    WORD MsgState() const { return g_MessageWindow.GetState(); }
};

TEST_F(TalkFlowTest, AConversationIsTypedOutWaitsForKeysAndCloses)
{
    constexpr int kNpc = 20;
    g_GameState.m_FieldActor[0].m_wFlags = 0;
    g_GameState.m_FieldActor[kNpc].m_wFlags = 0;
    g_GameState.m_FieldChr[kNpc].m_vPos[2] = 3.0f;
    g_GameState.m_FieldChr[kNpc].m_fDir = g_GameState.m_FieldActor[kNpc].m_fDir = 90.0f;

    ScriptAsm a;
    a.Function(0);
    a.Cmd("talk_begin", {kNpc});
    a.Cmd("set_name", {std::string("Guard")});
    a.Cmd("text", {std::string("Good morning.\x01The gate opens at noon.\x02\x03Come back later.\x02")});
    const size_t waitAt = a.Pos();
    a.Cmd("wait_text");
    a.Cmd("text_wait", {0});
    const size_t closeAt = a.Pos();
    a.Cmd("wait_text_close");
    a.Cmd("talk_end", {kNpc});
    a.Cmd("end_thread");
    const ScriptBytes b = a.Build();
    ASSERT_TRUE(g_Script.SetSlotImage(0, b.data(), static_cast<DWORD>(b.size())));
    g_Script.EventStart(&Event(), 0, 0, SCRIPT_VALUE_NONE);

    Frame();
    EXPECT_TRUE(IsWindowListed(&g_MessageWindow));
    EXPECT_STREQ(g_MessageWindow.m_Text.m_szSpeaker, "Guard");
    EXPECT_EQ(Event().m_wPC, waitAt);
    EXPECT_NEAR(g_GameState.m_FieldChr[kNpc].m_fDir, 180.0f, 0.01f) << "faces the leader";

    // Typed out up to the first wait; the thread keeps waiting on it.
    ASSERT_TRUE(FramesUntil([&] { return (MsgState() & MSG_WAITING) != 0; }));
    EXPECT_TRUE(g_MessageWindow.m_wState & WINDOW_OPEN);
    EXPECT_FALSE(MsgState() & MSG_FINISHED);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(MsgState() & MSG_WAITING) << "only a key ends a wait";
    EXPECT_EQ(Event().m_wPC, waitAt);

    // A key: the second page is typed to its wait.
    Frame(KEY_ENTER);
    EXPECT_FALSE(MsgState() & MSG_WAITING);
    ASSERT_TRUE(FramesUntil([&] { return (MsgState() & MSG_WAITING) != 0; }));
    EXPECT_FALSE(MsgState() & MSG_FINISHED);
    EXPECT_EQ(Event().m_wPC, waitAt);

    // The last key finishes the text; the window closes and the talk ends.
    Frame(KEY_ENTER);
    ASSERT_TRUE(FramesUntil([&] { return Event().m_wPC == closeAt; }));
    EXPECT_TRUE(g_MessageWindow.m_wState & WINDOW_CLOSING);
    ASSERT_TRUE(FramesUntil([&] { return Event().m_byState == THREAD_IDLE; }));
    EXPECT_FALSE(IsWindowListed(&g_MessageWindow));
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[kNpc].m_fDir, 90.0f);
    EXPECT_EQ(g_GameState.m_dwFlags & 0x180, 0u);
}

TEST_F(TalkFlowTest, TalkWindowsOfThePoolCloseOnAKey)
{
    constexpr int kNpc = 21;
    g_GameState.m_FieldActor[kNpc].m_wFlags = 0;
    ScriptAsm a;
    a.Function(0);
    a.Cmd("talk", {kNpc, std::string("Over here!\x02")});
    const size_t waitAt = a.Pos();
    a.Cmd("text_wait", {1});
    a.Cmd("wait_text_close");
    a.Cmd("end_thread");
    const ScriptBytes b = a.Build();
    ASSERT_TRUE(g_Script.SetSlotImage(0, b.data(), static_cast<DWORD>(b.size())));
    g_Script.EventStart(&Event(), 0, 0, SCRIPT_VALUE_NONE);

    Frame();
    CMessageWindow& w = g_MessagePool[0];
    EXPECT_TRUE(IsWindowListed(&w));
    EXPECT_EQ(w.m_pSpeaker, &g_GameState.m_FieldChr[kNpc]);
    Frame();
    EXPECT_EQ(Event().m_wPC, waitAt);
    ASSERT_TRUE(FramesUntil([&] { return (w.GetState() & MSG_WAITING) != 0; }));
    EXPECT_EQ(Event().m_wPC, waitAt);
    Frame(KEY_ENTER);
    EXPECT_TRUE(w.m_wState & WINDOW_CLOSING);
    ASSERT_TRUE(FramesUntil([&] { return Event().m_byState == THREAD_IDLE; }));
    EXPECT_FALSE(IsWindowListed(&w));
}

} // namespace
} // namespace scripttest
