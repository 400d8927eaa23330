// The game-over screen as a state machine: darkening, the message, the
// picture, the retry menu of each variant driven by keys, and the choice
// each row gives; closing by itself without the menu.
#include <gtest/gtest.h>

#include "battle_script/game_over.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "render/fade.h"
#include "script/game_state.h"
#include "ui/info_window.h"
#include "ui/menu.h"
#include "ui/message_box.h"

namespace {

int s_nCaptures = 0;

class GameOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_nCaptures = 0;
        g_pfnCaptureFieldFrame = [](bool) { ++s_nCaptures; };
        GameOver::Reset();
        g_dwKeyTrigger = 0;
    }
    void TearDown() override
    {
        GameOver::Close();
        GameOver::Reset();
        g_pfnCaptureFieldFrame = nullptr;
        g_dwKeyTrigger = 0;
        g_MessageBox.Hide();
        g_InfoWindow.Hide();
    }
    // One frame of the screen with the trigger word of the frame.
    static bool Frame(float fMs, DWORD dwKeys = 0)
    {
        g_dwKeyTrigger = dwKeys;
        const bool b = GameOver::Update(fMs);
        g_dwKeyTrigger = 0;
        return b;
    }
    // The menu fades in fully (the window's own clock).
    static void OpenMenuFully()
    {
        CMenu& m = GameOver::GetMenu();
        g_FrameTimer.m_dwLastCount = 100;
        for (int i = 0; i < 20 && !(m.m_wState & WINDOW_OPEN); ++i)
            m.Update();
        // The pointer's glide onto the cursor row has ended.
        m.m_wState &= static_cast<WORD>(~WINDOW_GLIDE);
    }
    static void MenuKey(DWORD dwKey)
    {
        g_dwKeyTrigger = dwKey;
        GameOver::GetMenu().Poll();
        g_dwKeyTrigger = 0;
    }
};

TEST_F(GameOverTest, DarkensOverItsTime)
{
    GameOver::Open(0, 0, 1000.0f);
    EXPECT_EQ(s_nCaptures, 1);
    EXPECT_EQ(GameOver::GetFlags(), GameOver::FLAG_ACTIVE | GameOver::FLAG_DARKENING);
    Frame(0.0f);
    EXPECT_NEAR(GameOver::GetDarkness(), 2.0f / 3.0f, 1e-6);
    EXPECT_FALSE(GameOver::IsDark());
    Frame(999.0f);
    EXPECT_LT(GameOver::GetDarkness(), 1.0f);
    Frame(1.0f);
    EXPECT_TRUE(GameOver::IsDark());
    EXPECT_EQ(GameOver::GetFlags() & GameOver::FLAG_DARKENING, 0);

    // The default time is 3000 ms.
    GameOver::Open(0, 0, -1.0f);
    Frame(1500.0f);
    EXPECT_NEAR(GameOver::GetDarkness(), 0.5f, 1e-6);
}

TEST_F(GameOverTest, WithoutMenuClosesByItselfOnce)
{
    GameOver::Open(2, 0, 100.0f);  // no message for this type
    EXPECT_FALSE(IsMessageBoxOpen());
    EXPECT_FALSE(Frame(10.0f));
    EXPECT_EQ(GameOver::GetStep(), 1);  // straight to the picture
    EXPECT_NE(g_InfoWindow.m_wState, 0);
    EXPECT_FALSE(Frame(100.0f));
    EXPECT_EQ(GameOver::GetStep(), 3);
    EXPECT_EQ(GameOver::GetChoice(), GameOver::CHOICE_NONE);
    EXPECT_FALSE(Frame(10.0f));
    EXPECT_TRUE(Frame(10.0f, KEY_ENTER));
    EXPECT_FALSE(Frame(10.0f, KEY_ENTER));
    EXPECT_NE(GameOver::GetFlags() & GameOver::FLAG_ACTIVE, 0);  // until Reset
}

TEST_F(GameOverTest, MessageWaitsForAButton)
{
    for (BYTE type : {1, 3}) {
        SCOPED_TRACE(type);
        GameOver::Open(type, GameOver::FLAG_MENU, -1.0f);
        EXPECT_TRUE(IsMessageBoxOpen());
        EXPECT_FALSE(Frame(5000.0f));
        EXPECT_EQ(GameOver::GetStep(), 0);  // dark, but the message is still up
        EXPECT_FALSE(Frame(10.0f, KEY_SPACE));
        EXPECT_EQ(GameOver::GetStep(), 2);  // picture, then the menu at once
        GameOver::Close();
        g_MessageBox.Hide();
        GameOver::Reset();
    }
}

TEST_F(GameOverTest, MenuVariantsGiveTheirChoices)
{
    struct Case {
        WORD options;
        int rows;
        int choice[3];
    } cases[] = {
        {GameOver::FLAG_MENU, 2, {GameOver::CHOICE_RETRY, GameOver::CHOICE_TITLE}},
        {GameOver::FLAG_MENU | GameOver::FLAG_RETIRE, 2, {GameOver::CHOICE_RETRY, GameOver::CHOICE_RETIRE}},
        {GameOver::FLAG_MENU | GameOver::FLAG_EASY, 3,
         {GameOver::CHOICE_RETRY, GameOver::CHOICE_RETRY_EASY, GameOver::CHOICE_TITLE}},
    };
    for (const Case& c : cases) {
        for (int row = 0; row < c.rows; ++row) {
            SCOPED_TRACE(testing::Message() << "options " << c.options << " row " << row);
            GameOver::Open(0, c.options, 10.0f);
            Frame(20.0f);
            ASSERT_EQ(GameOver::GetStep(), 2);
            CMenu& m = GameOver::GetMenu();
            EXPECT_EQ(m.m_nItemCount, c.rows);
            EXPECT_EQ(g_GameState.m_dwInputLock, 20u);
            OpenMenuFully();
            EXPECT_EQ(GameOver::GetChoice(), GameOver::CHOICE_NONE);
            for (int k = 0; k < row; ++k)
                MenuKey(KEY_DOWN);
            EXPECT_EQ(GameOver::GetChoice(), GameOver::CHOICE_NONE);  // moved, not decided
            EXPECT_FALSE(Frame(10.0f));
            MenuKey(KEY_ENTER);
            EXPECT_EQ(GameOver::GetChoice(), c.choice[row]);
            GameOver::Close();
            EXPECT_EQ(m.m_wState, 0);
            GameOver::Reset();
        }
    }
}

TEST_F(GameOverTest, InactiveDoesNothing)
{
    EXPECT_FALSE(Frame(100.0f, KEY_ENTER));
    EXPECT_FALSE(GameOver::IsDark());
    EXPECT_EQ(GameOver::GetChoice(), GameOver::CHOICE_NONE);
    GameOver::Close();
    GameOver::Draw();
    EXPECT_EQ(s_nCaptures, 0);
}

}  // namespace
