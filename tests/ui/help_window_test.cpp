/*
 * Checks the help window's fade, its bottom bar, the item callback that feeds it, its opening and
 * its own text mode. Most tests set the state and fade fields directly, run one step and compare
 * the fields or the recorded draw calls. The callback test works on the global help window instead
 * of the fixture's, and the opening test also uses the shared window list, so both tidy up that
 * global state before they end.
 */
#include "testkit/table_fixture.h"
#include "ui/help_window.h"
#include "ui/list_window.h"
#include "ui_fixture.h"

namespace {

class HelpWindowTest : public UiTest {
protected:
    void TearDown() override
    {
        // Reset runs while the base fixture is still up; the member's destructor comes only after
        // TearDown.
        help.Reset();
        UiTest::TearDown();
    }
    CHelpWindow help;
};

} // namespace

TEST_F(HelpWindowTest, FadeWithoutDimming)
{
    // One update moves the level by rate times elapsed time, here 2 * 50 = 100, and clamps it to
    // 0..255. Thus 200 ends at 255 and gains WINDOW_OPEN, while 60 ends at 0 and swaps WINDOW_OPEN
    // for WINDOW_CLOSED.
    struct Case {
        WORD wState;
        float fLevel;
        DWORD dt;
        WORD wStateOut;
        float fLevelOut;
    } cases[] = {
        {WINDOW_OPENING, 0, 50, WINDOW_OPENING, 100},
        {WINDOW_OPENING, 200, 50, WINDOW_OPENING | WINDOW_OPEN, 255},
        {WINDOW_OPENING | WINDOW_OPEN, 255, 50, WINDOW_OPENING | WINDOW_OPEN, 255},
        // Dimming does not grey it.
        {WINDOW_OPENING | WINDOW_OPEN | WINDOW_DIMMED, 255, 50, WINDOW_OPENING | WINDOW_OPEN | WINDOW_DIMMED, 255},
        {WINDOW_OPEN | WINDOW_CLOSING, 255, 50, WINDOW_OPEN | WINDOW_CLOSING, 155},
        {WINDOW_OPEN | WINDOW_CLOSING, 60, 50, WINDOW_CLOSING | WINDOW_CLOSED, 0},
        {WINDOW_CLOSED, 0, 50, WINDOW_CLOSED, 0},  // a finished fade-out stays
    };
    for (const auto& c : cases) {
        help.m_wState = c.wState;
        help.m_fFadeLevel = c.fLevel;
        help.m_fFadeRate = 2.0f;
        g_FrameTimer.m_dwLastCount = c.dt;
        help.Update();
        EXPECT_EQ(help.m_wState, c.wStateOut) << c.wState << " " << c.fLevel;
        EXPECT_FLOAT_EQ(help.m_fFadeLevel, c.fLevelOut) << c.wState << " " << c.fLevel;
        if (c.wState != WINDOW_CLOSED) {
            // The level, cut to a whole number, is the alpha byte over white: 155 gives
            // 0x9BFFFFFF. The fraction divides by 256, so a full fade stays just below 1.
            EXPECT_EQ(help.m_dwColor, (static_cast<DWORD>(c.fLevelOut) << 24) | 0xFFFFFF);
            EXPECT_FLOAT_EQ(help.m_fFadeFraction, c.fLevelOut / 256.0f);
        }
    }
}

TEST_F(HelpWindowTest, BottomBarFollowsTheFade)
{
    help.m_bOpenFlag = HELP_BACKGROUND_BAR;
    // The bar opens from its middle at y 440, with a half height of 24 * level / 255. Level 51
    // gives 4.8, so the top edge is at 435.2 and the bottom edge at 880 - 435.2 = 444.8.
    struct Case {
        WORD wState;
        float fLevel;
        float y0;
    } cases[] = {
        {0, 0, 440},
        {WINDOW_OPENING, 127.5f, 428},
        {WINDOW_OPENING | WINDOW_OPEN, 255, 416},
        {WINDOW_OPEN, 255, 416},
        {WINDOW_OPEN | WINDOW_CLOSING, 51, 435.2f},
    };
    for (const auto& c : cases) {
        help.m_wState = c.wState;
        help.m_fFadeLevel = c.fLevel;
        Forget();
        help.DrawBackground();
        ASSERT_EQ(m_pDevice->m_Draws.size(), 3u);
        // Drawn vertices carry the half-pixel offset of the back buffer.
        const auto band = Verts(0);
        EXPECT_NEAR(band[0].y, c.y0 - 0.5f, 1e-3f) << c.wState;
        EXPECT_NEAR(band[3].y, 880.0f - c.y0 - 0.5f, 1e-3f) << c.wState;
        EXPECT_EQ(band[0].diffuse, HELP_BAR_COLOR);
        EXPECT_NEAR(band[0].x, 0.0f, 0.6f);
        EXPECT_NEAR(band[3].x, 640.0f, 0.6f);
        // Draw 1 is the line that ends at the band's top edge, draw 2 the one that starts at its
        // bottom edge.
        EXPECT_EQ(Verts(1)[0].diffuse, HELP_BAR_LINE_COLOR);
        EXPECT_NEAR(Verts(1)[3].y, c.y0 - 0.5f, 1e-3f);
        EXPECT_NEAR(Verts(2)[0].y, 880.0f - c.y0 - 0.5f, 1e-3f);
    }
    // Other options draw nothing.
    help.m_bOpenFlag = 2;
    Forget();
    help.DrawBackground();
    EXPECT_TRUE(m_pDevice->m_Draws.empty());
}

TEST_F(HelpWindowTest, ItemCallbackShowsTheItemOrTheHoveredTab)
{
    CListWindow menu;
    int data[3] = {101, 102, 103};
    menu.m_pnItemData = data;
    menu.m_nItemCount = 3;
    menu.m_nHoverTab = -1;
    g_HelpWindow.m_nFrameStyle = HELP_MODE_ARTS;
    // Cleared so that the dirty flag found below must come from the callback.
    g_HelpWindow.m_wState = 0;
    ItemHelpCallback(0, 2, &menu);
    EXPECT_EQ(g_HelpWindow.m_nFrameStyle, HELP_MODE_ITEM_LIST);
    EXPECT_EQ(g_HelpWindow.m_nDecided, 103);
    EXPECT_EQ(g_HelpWindow.m_nTab, -1);
    EXPECT_TRUE(g_HelpWindow.m_wState & WINDOW_DIRTY);
    menu.m_nHoverTab = 4;
    ItemHelpCallback(0, -1, &menu);
    EXPECT_EQ(g_HelpWindow.m_nDecided, 0);
    EXPECT_EQ(g_HelpWindow.m_nTab, 4);
    // An index past the item data shows nothing.
    ItemHelpCallback(0, 3, &menu);
    EXPECT_EQ(g_HelpWindow.m_nDecided, 0);
    // Without a menu the tab stays.
    ItemHelpCallback(0, -1, nullptr);
    EXPECT_EQ(g_HelpWindow.m_nTab, 4);
    g_HelpWindow.m_wState = 0;
}

TEST_F(HelpWindowTest, OpenFramedListsOnceAndRaisesAShownWindow)
{
    help.OpenFramed(40, 400, 70, 2, HELP_MODE_ITEM, HELP_BACKGROUND_BAR);
    EXPECT_TRUE(IsWindowListed(&help));
    EXPECT_EQ(help.m_nFrameStyle, HELP_MODE_ITEM);
    EXPECT_EQ(help.m_bOpenFlag, HELP_BACKGROUND_BAR);
    EXPECT_EQ(help.m_nDecided, -1);
    EXPECT_FLOAT_EQ(help.m_fFadeRate, 2.4f);
    EXPECT_EQ(help.m_pfnBackdrop, nullptr);
    EXPECT_EQ(help.m_wState & WINDOW_OPENING, WINDOW_OPENING);
    EXPECT_FLOAT_EQ(help.m_fZoomRect[0], 40.0f);
    EXPECT_FLOAT_EQ(help.m_fZoomRect[2], 40.0f + help.m_nOuterWidth);
    // The zoom starts as a flat line: full width, with top and bottom both at the window's middle
    // height.
    EXPECT_FLOAT_EQ(help.m_fZoomRect[1], 400.0f + help.m_nOuterHeight / 2);
    EXPECT_FLOAT_EQ(help.m_fZoomRect[3], help.m_fZoomRect[1]);

    // Another window on top; opening the help again only raises it, keeping
    // its place and fade.
    CWindow other;
    AddWindow(&other, 0, 0);
    // A level that a fresh opening would not keep; together with the different position passed
    // next, it shows that neither is restarted.
    help.m_fFadeLevel = 100.0f;
    help.OpenFramed(0, 0, 10, 1, HELP_MODE_ART, HELP_BACKGROUND_FRAME);
    EXPECT_EQ(g_WindowList[1], &help);
    EXPECT_FLOAT_EQ(help.m_fX, 40.0f);
    EXPECT_FLOAT_EQ(help.m_fFadeLevel, 100.0f);
    EXPECT_EQ(help.m_nFrameStyle, HELP_MODE_ART);
    // The list holds pointers to windows, and the local one dies at the end of this test, so the
    // list is emptied first.
    CloseAllWindows();
}

TEST_F(HelpWindowTest, ModeFiveDrawsItsOwnText)
{
    CTableFixture tables;
    Place(help, 0, 0, 40, 2, 1);
    help.CreateImage();
    help.m_nFrameStyle = HELP_MODE_SET_TEXT;
    help.SetText("x");
    help.m_wState |= WINDOW_DIRTY;
    help.DrawContents();
    help.UnlockSurface();
    EXPECT_EQ(help.m_nItemCount, 1);
}
