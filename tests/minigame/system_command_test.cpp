// The scenario command system with the casino's sub-operations on an
// assembled script: 13 runs the blackjack and leaves the result word, 29
// runs the duel and writes whether the player won.
#include <gtest/gtest.h>

#include "casino_fixture.h"
#include "core/input.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"
#include "minigame/casino/casino_hooks.h"
#include "script/scene.h"
#include "script/script_fixture.h"
#include "testkit/card_kit.h"

namespace {

using testkit::CardId;

class SystemCommandTest : public CasinoTest {
protected:
    void SetUp() override
    {
        CasinoTest::SetUp();
        scripttest::ResetScriptEngine();
        // The games draw on this test's device.
        BindDeviceStateCache(m_pDevice.get());
        g_SceneCommandHooks = {};
        InstallCasinoHooks();
        m_nPassUs = 30000;
    }
    void TearDown() override
    {
        g_SceneCommandHooks = {};
        CasinoTest::TearDown();
    }
    // The command on the event thread; a work value marks that the script
    // went on after it.
    void RunSystem(int nSub, int nA1)
    {
        scripttest::ScriptAsm a;
        a.Function(0).Cmd("system", {nSub, nA1, 0, 0, 0, 0, 0, 0, 0});
        a.Cmd("set_work", {100, scripttest::ScriptExpr().Push(1)}).Cmd("end_thread");
        const testkit::ScriptBytes b = a.Build(nullptr);
        ASSERT_TRUE(g_Script.SetSlotImage(0, b.data(), static_cast<DWORD>(b.size())));
        g_Script.BindSceneSections();
        g_GameState.m_nWork[100] = 0;
        g_Script.EventStart(&g_GameState.m_EventThread, 0, 0, SCRIPT_VALUE_NONE);
        g_Script.RunThread(&g_GameState.m_EventThread);
        EXPECT_EQ(g_GameState.m_nWork[100], 1);
    }
};

} // namespace

TEST_F(SystemCommandTest, ThirteenRunsTheBlackjackAndLeavesTheResultWord)
{
    g_Script.m_nResult = 5;
    bool bRan = false;
    m_OnPass = [&] {
        bRan = bRan || Blackjack_IsActive();
        if (m_Script.empty() && g_Blackjack.m_nState == 0 && Takes(g_Blackjack.m_Menu))
            Press(KEY_ESC, 0);
    };
    RunSystem(13, 0);
    EXPECT_TRUE(bRan);
    EXPECT_FALSE(Blackjack_IsActive());
    EXPECT_EQ(g_Script.m_nResult, 5);
}

TEST_F(SystemCommandTest, TwentyNineWritesTheDuelsResult)
{
    struct Case {
        const char* what;
        int before;
        bool bWin;
        int want;
    } cases[] = {{"given up", 7, false, 0}, {"won", 0, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Script.m_nResult = c.before;
        m_nReads = 0;
        // A blackjack every round wins without a choice; the plain hand is
        // given up at its first choice.
        const std::vector<int> deck = c.bWin ? std::vector<int>{CardId(1, 2), CardId(13, 2), CardId(10, 3), CardId(7, 3)}
                                             : std::vector<int>{CardId(10, 2), CardId(6, 2), CardId(10, 3), CardId(7, 3)};
        m_OnPass = [&] {
            CBlackjackDuel& d = g_BlackjackDuel;
            if (d.m_Deck.m_wDealt == 0)
                testkit::StackDeck(d.m_Deck, deck);
            if (!m_Script.empty() || IsFading())
                return;
            if (d.m_nState == DUEL_MESSAGE_WAIT && IsTableMessageOut())
                Press(KEY_ENTER, 0);
            else if (d.m_nState == 8 && d.StateMs() > 600)
                Press(KEY_ENTER, 0);
            else if (d.m_nState == 4 && (d.m_Panel.m_wFlags & PANEL_ACTIVE))
                Press(KEY_ESC, 0);
            else if (d.m_nState == DUEL_GIVE_UP && Takes(d.m_Menu))
                Press(KEY_ENTER, 0);
        };
        RunSystem(29, 2);
        EXPECT_EQ(g_Script.m_nResult, c.want);
        EXPECT_EQ(g_BlackjackDuel.m_nWins, c.bWin ? 4 : 0);
    }
}
