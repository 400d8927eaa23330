/*
 * Checks the window that names a place on arrival: its size and position, its refusal of names it
 * cannot use, its timed fade and its drawn pixels. A town table and two subtitles are installed
 * first, and Show then looks a place up in them and lists the window. The first fixture drives
 * Update with chosen frame times, while the second draws once on a real device and reads the back
 * buffer. Both reset the shared window before the subtitles are taken away.
 */
#include <string>

#include "menu/location_window.h"
#include "menu_town.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "testkit/message_text.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"
#include "ui/ui_fixture.h"

namespace {

// A place's subtitle byte counts from 1, with 0 for none: byte 1 is the long line, 2 is "Short",
// and 3 is already past the end.
const char* const kSubtitles[] = {"A very long subtitle line", "Short"};

class LocationTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Place 0 has an empty name; places 1 to 4 share one name and differ only in the subtitle
        // byte, so any difference in size comes from the subtitle.
        menutest::SetTowns(m_Tables, {{"", 0}, {"Harbor", 0}, {"Harbor", 1}, {"Harbor", 2}, {"Harbor", 3}});
        SetLocationSubtitles(kSubtitles, 2);
    }
    void TearDown() override
    {
        // The window keeps a pointer to its subtitle, so it is reset before the subtitle table is
        // withdrawn.
        g_LocationWindow.Reset();
        SetLocationSubtitles(nullptr, 0);
        UiTest::TearDown();
    }
    // One frame of dt ms through the window list.
    static void Frame(DWORD dt)
    {
        // The elapsed time is written straight into the frame timer, so a fade step depends on dt
        // and not on real time.
        g_FrameTimer.m_dwLastCount = dt;
        g_LocationWindow.Update();
    }
    scripttest::TableSet m_Tables;
};

} // namespace

TEST_F(LocationTest, WidthAndPlacementFollowNameAndSubtitle)
{
    // Name columns are 8 pixels wide and subtitle characters 6. The long line has 25 characters:
    // 25 * 6 / 8 gives 18 columns, more than the 6 of "Harbor". "Short" needs only 3, so the name
    // decides.
    struct Case {
        int nPlace;
        int nColumns;      // text columns of the geometry (before the 2 of margin)
        bool bSubtitle;
    } cases[] = {
        {1, 6, false},               // name only
        {2, 25 * 6 / 8, true},       // the long subtitle widens the window
        {3, 6, true},                // a short subtitle leaves the name's width
        {4, 6, false},               // a subtitle byte past the table: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPlace);
        ASSERT_TRUE(g_LocationWindow.Show(c.nPlace));
        CWindow& w = g_LocationWindow;
        EXPECT_EQ(g_LocationWindow.m_pszSubtitle != nullptr, c.bSubtitle);
        EXPECT_EQ(w.m_nColumns, c.nColumns + 2);
        // With the margin the long subtitle makes 20 columns, or 160 pixels; the name alone makes
        // 8 columns, or 64.
        EXPECT_EQ(w.m_nWidth, (c.nColumns + 2) * 8);
        EXPECT_EQ(w.m_nHeight, 20 + (c.bSubtitle ? 12 : 4));
        EXPECT_EQ(w.m_nOuterHeight, 20 + 32 + (c.bSubtitle ? 6 : 0));
        // The halving is done in integers, so an odd remainder is dropped before the cast.
        EXPECT_FLOAT_EQ(w.m_fX, static_cast<float>((640 - w.m_nOuterWidth) / 2));
        EXPECT_FLOAT_EQ(w.m_fY, 58.0f);
        EXPECT_TRUE(IsWindowListed(&w));
        EXPECT_TRUE(w.m_wState & WINDOW_OPENING);
        // The same window object serves all cases, so it is reset and taken off the list before
        // the next Show.
        w.Reset();
        RemoveWindow(&w);
    }
}

TEST_F(LocationTest, EmptyOrMissingNameShowsNothing)
{
    // An empty name, the first number past the five places, and a negative number.
    for (int nPlace : {0, 5, -1}) {
        EXPECT_FALSE(g_LocationWindow.Show(nPlace)) << nPlace;
        EXPECT_FALSE(IsWindowListed(&g_LocationWindow)) << nPlace;
    }
}

TEST_F(LocationTest, UnterminatedNameAtTheTableEndShowsNothing)
{
    // The last record's name runs to the end of the block.
    std::vector<uint8_t> block = {1, 0, 4, 0, 'A', 'B'};
    // No zero byte follows the two letters, so the search for the name's end has to stop at the
    // size of the block.
    m_Tables.Set(T_TOWN, block);
    EXPECT_FALSE(g_LocationWindow.Show(0));
}

TEST_F(LocationTest, ClosesByItselfAfterTheHold)
{
    ASSERT_TRUE(g_LocationWindow.Show(1));
    CWindow& w = g_LocationWindow;
    const float fRate = w.m_fFadeRate;
    // Opening: alpha rises by ms x rate.
    Frame(10);
    EXPECT_FLOAT_EQ(w.m_fFadeLevel, 10 * fRate);
    // The alpha is the top byte of the colour and drops the fraction of the fade level.
    EXPECT_EQ(w.m_dwColor >> 24, static_cast<DWORD>(10 * fRate));
    int nFrames = 0;
    // The frame limit turns a window that never opens into a failed check instead of an endless
    // loop.
    while (!(w.m_wState & WINDOW_OPEN) && nFrames++ < 1000)
        Frame(10);
    ASSERT_TRUE(w.m_wState & WINDOW_OPEN);
    // Held for 3000 / rate ms, then closing from full alpha.
    const int nHoldFrames = static_cast<int>(LOCATION_HOLD_MS / fRate / 10);
    for (int i = 0; i < nHoldFrames; ++i)
        Frame(10);
    EXPECT_FALSE(w.m_wState & WINDOW_CLOSING);
    Frame(10);
    EXPECT_TRUE(w.m_wState & WINDOW_CLOSING);
    // The frame that begins the closing does not yet lower the alpha.
    EXPECT_FLOAT_EQ(w.m_fFadeLevel, 255.0f);
    nFrames = 0;
    while (!(w.m_wState & WINDOW_CLOSED) && nFrames++ < 1000)
        Frame(10);
    EXPECT_TRUE(w.m_wState & WINDOW_CLOSED);
    EXPECT_EQ(w.m_dwColor >> 24, 0u);
    // The next drawing pass takes a closed window off the list.
    w.Render();
    EXPECT_FALSE(IsWindowListed(&w));
}

class LocationRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        testkit::InstallBoxFont({1, 2});
        menutest::SetTowns(m_Tables, {{"", 0}, {"Harbor Town", 1}});
        SetLocationSubtitles(kSubtitles, 2);
    }
    void TearDown() override
    {
        // Windows are closed and the shared one reset while the device still exists; the device is
        // stopped last.
        CloseAllWindows();
        g_LocationWindow.Reset();
        SetLocationSubtitles(nullptr, 0);
        testkit::StopRealDevice();
    }
    scripttest::TableSet m_Tables;
};

TEST_F(LocationRender, DrawnHeadless)
{
    // The steps run in this order and stop at the first that fails.
    ASSERT_TRUE(CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitRenderTarget() &&
                CreateWorkTextures() && InitViewPort());
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_FRAME), [](int x, int y) -> WORD {
        return (x % 16 == 0 || y % 16 == 0) ? 0xF9AF : 0xC236;
    });
    ASSERT_TRUE(g_LocationWindow.Show(1));
    // State, fade level, colour and fraction are set together to the fully open look, so one Draw
    // shows it without running the fade.
    g_LocationWindow.m_wState |= WINDOW_OPEN;
    g_LocationWindow.m_fFadeLevel = 255.0f;
    g_LocationWindow.m_dwColor = 0xFFFFFFFF;
    g_LocationWindow.m_fFadeFraction = 1.0f;
    // The target is cleared to black, so a pixel with colour must come from the window.
    ASSERT_TRUE(SUCCEEDED(g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0)));
    ASSERT_TRUE(SUCCEEDED(g_pd3dDevice->BeginScene()));
    g_LocationWindow.Draw();
    g_pd3dDevice->EndScene();
    UINT w = 0, h = 0;
    const std::vector<DWORD> px = testkit::ReadBackBuffer(&w, &h);
    // The checks below use window coordinates as pixel indexes, which holds only at a width of
    // 640.
    ASSERT_EQ(w, 640u);
    testkit::WritePng("location_window.png", px, static_cast<int>(w), static_cast<int>(h));
    // Something drawn inside the window's box, nothing left of it.
    const int x0 = static_cast<int>(g_LocationWindow.m_fX), y0 = 58;
    int nLit = 0;
    for (int y = y0; y < y0 + g_LocationWindow.m_nOuterHeight; ++y)
        for (int x = x0; x < x0 + g_LocationWindow.m_nOuterWidth; ++x)
            nLit += (px[y * w + x] & 0xFFFFFF) != 0;
    EXPECT_GT(nLit, 100);
    // The column two pixels left of the box must stay black over the full height.
    for (int y = 0; y < 480; ++y)
        EXPECT_EQ(px[y * w + x0 - 2] & 0xFFFFFF, 0u) << y;
}
