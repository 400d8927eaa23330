/*
 * Drives the shared g_InfoWindow through opening, fading, drawing and the blocking wait loop, with
 * the frame timer set by hand so that each Update has a known step. The fixture resets that global
 * in its teardown, because its state would otherwise carry over into the next test. The tests also
 * close the windows they listed.
 */
#include "ui/info_window.h"
#include "ui_fixture.h"

namespace {

class InfoWindowTest : public UiTest {
protected:
    void TearDown() override
    {
        g_InfoWindow.Reset();
        UiTest::TearDown();
    }
};

} // namespace

TEST_F(InfoWindowTest, OpenListsNeverGreyAndRemembersThePicture)
{
    g_InfoWindow.Open(0, 0, 0.5f, 0x240007);
    EXPECT_TRUE(IsWindowListed(&g_InfoWindow));
    EXPECT_EQ(g_InfoWindow.GetGroupFlag(), 1);
    EXPECT_EQ(g_InfoWindow.m_nPictureId, 0x240007);
    EXPECT_FLOAT_EQ(g_InfoWindow.m_fFadeRate, 0.5f);
    EXPECT_EQ(g_InfoWindow.m_wState, WINDOW_OPENING | WINDOW_DIRTY | WINDOW_NEVER_GREY);
    EXPECT_EQ(g_InfoWindow.m_bFadeFromBlack, 0);
    // Dimmed, it keeps its colour.
    g_InfoWindow.m_wState |= WINDOW_DIMMED;
    // 100 ms at a rate of 0.5 brings the fade level to 50, which becomes the alpha byte.
    g_FrameTimer.m_dwLastCount = 100;
    g_InfoWindow.Update();
    EXPECT_EQ(g_InfoWindow.m_dwColor, (50u << 24) | 0xFFFFFF);
    CloseAllWindows();
}

TEST_F(InfoWindowTest, FadeFromBlackTintsTheColourByTheLevel)
{
    g_InfoWindow.Open(0, 0, 1.0f, 1);
    g_InfoWindow.m_bFadeFromBlack = 1;
    // Level 64 is 0x40 and goes into red, green and blue while alpha stays 0xFF; the 1000 further
    // down stops at 255.
    g_FrameTimer.m_dwLastCount = 64;
    g_InfoWindow.Update();
    EXPECT_EQ(g_InfoWindow.m_dwColor, 0xFF404040u);
    g_FrameTimer.m_dwLastCount = 1000;
    g_InfoWindow.Update();
    EXPECT_EQ(g_InfoWindow.m_dwColor, 0xFFFFFFFFu);
    CloseAllWindows();
}

TEST_F(InfoWindowTest, PictureQuadCoversTheScreen)
{
    g_InfoWindow.Open(0, 0, 1.0f, 1);
    Forget();
    g_InfoWindow.Draw();
    ASSERT_EQ(m_pDevice->m_Draws.size(), 1u);
    const auto v = Verts(0);
    EXPECT_NEAR(v[0].x, -0.5f, 1e-3f);
    EXPECT_NEAR(v[3].x, 639.5f, 1e-3f);
    EXPECT_NEAR(v[3].y, 479.5f, 1e-3f);
    // 640/1024 and 480/512.
    EXPECT_FLOAT_EQ(v[3].u, 0.625f);
    EXPECT_FLOAT_EQ(v[3].v, 0.9375f);
    CloseAllWindows();
}

TEST_F(InfoWindowTest, WaitEndsOnAButtonAndFadesOut)
{
    for (DWORD dwEnd : {KEY_ENTER, KEY_ESC}) {
        // KEY_DOWN must not end the wait, so all four reads are needed.
        m_Script.assign({0, KEY_DOWN, 0, dwEnd});
        m_nReads = 0;
        ShowInfoWindowWait(5, 0, 0);
        EXPECT_TRUE(m_Script.empty());
        EXPECT_EQ(m_nReads, 4);
        EXPECT_TRUE(g_InfoWindow.m_wState & WINDOW_CLOSING);
        EXPECT_FLOAT_EQ(g_InfoWindow.m_fFadeRate, 0.8f);
        CloseAllWindows();
    }
}
