#include <gtest/gtest.h>

#include <string>

#include "testkit/message_text.h"
#include "ui/message_window.h"
#include "ui/ui_fixture.h"

class MessageWindowTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        testkit::InstallMarkerFont({0, 2});
        g_FrameTimer.m_dwGameTime = 1000;
    }
    void TearDown() override
    {
        w.Clear();
        UiTest::TearDown();
    }
    // One pass of a frame loop: the clock's update, then the drawing pass.
    void Frame(DWORD dwMs, DWORD dwTrigger = 0)
    {
        g_FrameTimer.m_dwLastCount = dwMs;
        g_FrameTimer.m_dwGameTime += dwMs;
        VrnClockAdvanceUs(static_cast<uint64_t>(dwMs) * 1000);
        g_dwKeyTrigger = dwTrigger;
        UpdateAllWindows();
        DrawAllWindows();
    }
    CMessageWindow w;
};

TEST_F(MessageWindowTest, ShowSizesTheWindowFromDefaultsAndText)
{
    struct SCase {
        const char* name;
        int nCols, nRows;
        const char* text;
        int nWidth, nHeight, nOuterW, nOuterH;
        float x, y;
    } cases[] = {
        {"defaults", -1, -1, "AB", 448, 72, 496, 136, 72, 320},
        {"text wider than asked", 4, 1, "ABCDEFGHIJ", 80, 34, 128, 98, 72, 320},
        {"more lines than asked", 4, 1, "A\x01" "B\x01" "C", 32, 72, 80, 136, 72, 320},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        w.Clear();
        w.Show(-1.0f, -1.0f, c.nCols, c.nRows, c.text, 20);
        EXPECT_EQ(w.m_nWidth, c.nWidth);
        EXPECT_EQ(w.m_nHeight, c.nHeight);
        EXPECT_EQ(w.m_nOuterWidth, c.nOuterW);
        EXPECT_EQ(w.m_nOuterHeight, c.nOuterH);
        EXPECT_FLOAT_EQ(w.m_fX, c.x);
        EXPECT_FLOAT_EQ(w.m_fY, c.y);
        EXPECT_TRUE(IsWindowListed(&w));
        EXPECT_EQ(w.GetState(), MSG_TYPING);
    }
    // Sizes from a script beyond any screen are cut, with a log line.
    w.Clear();
    w.Show(-1.0f, -1.0f, 100000, 100000, "AB", 20);
    EXPECT_EQ(w.m_nColumns, MESSAGE_MAX_COLUMNS);
    EXPECT_EQ(w.m_nRows, MESSAGE_MAX_ROWS);
    // Centred defaults.
    w.Clear();
    w.SetDefaultPos(MESSAGE_DEFAULT_AUTO, MESSAGE_DEFAULT_AUTO, 10, 2);
    w.Show(-1.0f, -1.0f, -1, -1, "AB", 20);
    EXPECT_FLOAT_EQ(w.m_fX, static_cast<float>((640 - 128) / 2));
    EXPECT_FLOAT_EQ(w.m_fY, static_cast<float>((480 - 112) / 2 - 16));
}

TEST_F(MessageWindowTest, FadesInTypesWaitsAndFadesOut)
{
    w.Show(-1.0f, -1.0f, 10, 2, "AB\x02" "C", 20);
    Frame(0);
    EXPECT_EQ(w.m_Text.m_wTypedCount, 1);  // the first character at once
    Frame(20);
    EXPECT_EQ(w.m_Text.m_wTypedCount, 2);
    Frame(20);
    EXPECT_TRUE(w.GetState() & MSG_WAITING);
    Frame(200);
    EXPECT_TRUE(w.m_wState & WINDOW_OPEN);  // 2.0 a ms: open after 128 ms
    Frame(20, KEY_ENTER);
    EXPECT_FALSE(w.GetState() & MSG_WAITING);
    EXPECT_EQ(g_dwKeyTrigger, 0u);
    Frame(20);  // 'C'
    EXPECT_EQ(w.m_Text.m_wTypedCount, 3);
    Frame(20);  // the end
    EXPECT_TRUE(w.GetState() & MSG_FINISHED);
    EXPECT_FLOAT_EQ(w.m_fFadeRate, 2.4f);
    // The owner closes a window that is not anchored.
    EXPECT_TRUE(IsWindowListed(&w));
    w.Close();
    ASSERT_TRUE(w.m_wState & WINDOW_CLOSING) << w.m_wState;
    Frame(50);
    EXPECT_NEAR(w.m_fFadeLevel, 255.0f - 50 * 2.4f, 0.01f);
    EXPECT_TRUE(IsWindowListed(&w));
    // The fade ends in the clock's update; the drawing pass takes it out.
    Frame(100);
    EXPECT_FALSE(IsWindowListed(&w));
    EXPECT_EQ(w.m_wState, 0);
    EXPECT_EQ(w.m_Text.m_TextLine.m_pText, nullptr);
    EXPECT_TRUE(w.GetState() & MSG_FINISHED);  // kept until the next text
}

TEST_F(MessageWindowTest, TypingOffShowsAWholePageInOneFrame)
{
    w.Show(-1.0f, -1.0f, 10, 2, "\x06" "ABCDEF\x02" "G", 20);
    Frame(0);
    EXPECT_EQ(w.m_Text.m_wTypedCount, 6);
    EXPECT_TRUE(w.GetState() & MSG_WAITING);
}

TEST_F(MessageWindowTest, ReshowingAtTheSameSizeReplacesTheTextWithoutAFade)
{
    w.Show(-1.0f, -1.0f, 10, 2, "AB", 0);
    for (int i = 0; i < 10; ++i)
        Frame(30);
    ASSERT_TRUE(w.m_wState & WINDOW_OPEN);
    w.Show(-1.0f, -1.0f, 10, 2, "CD", 0);
    EXPECT_EQ(w.m_wState & (WINDOW_OPEN | WINDOW_OPENING | WINDOW_CLOSING), WINDOW_OPEN);
    EXPECT_FLOAT_EQ(w.m_fFadeFraction, 1.0f);
    EXPECT_EQ(w.m_dwColor, 0xFFFFFFFFu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.m_Text.m_byPage)), "CD");
    // Shown again after its close has faded out in the clock's update but
    // before the drawing pass took it out: open and seen, not at the close
    // fade's level 0.
    w.Close();
    for (int i = 0; i < 10 && !(w.m_wState & WINDOW_CLOSED); ++i) {
        g_FrameTimer.m_dwLastCount = 30;
        UpdateAllWindows();
    }
    ASSERT_TRUE(w.m_wState & WINDOW_CLOSED);
    ASSERT_TRUE(IsWindowListed(&w));
    w.Show(-1.0f, -1.0f, 10, 2, "GH", 0);
    Frame(30);
    EXPECT_TRUE(IsWindowListed(&w));
    EXPECT_TRUE(w.m_wState & WINDOW_OPEN);
    EXPECT_EQ(w.m_dwColor >> 24, 0xFFu) << "the text is seen";
    // Another size starts over with a fresh surface and fade.
    w.Show(-1.0f, -1.0f, 20, 2, "EF", 0);
    EXPECT_EQ(w.m_wState & WINDOW_OPEN, 0);
    EXPECT_FLOAT_EQ(w.m_fFadeLevel, 0.0f);
}

TEST_F(MessageWindowTest, AnchoredTextClosesItselfAtItsEnd)
{
    struct SFieldChr* none = nullptr;
    w.Start(none, "Bob", "AB", 0, false);
    EXPECT_TRUE(w.GetState() & MSG_NAME);
    for (int i = 0; i < 20 && IsWindowListed(&w); ++i)
        Frame(30);
    EXPECT_FALSE(IsWindowListed(&w));
    EXPECT_TRUE(w.GetState() & MSG_FINISHED);
}

TEST_F(MessageWindowTest, FrameQuadsFollowTheTail)
{
    // A shown window without a name: 15 quads, the tail column in the middle.
    w.Show(100.0f, 100.0f, 10, 2, "AB", 0);
    w.m_fFadeFraction = 1.0f;  // open: no zoom
    Forget();
    w.DrawBackgroundFrame(100.0f, 100.0f);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    const std::vector<SWindowVertex> v = Verts(0);
    ASSERT_EQ(v.size(), 90u);
    // Not anchored: g = (W - 16) / 2 - 16 = 16 for W = 80; the tail column
    // (third quad of the top row) spans x + 32 + g .. x + 64 + g.
    // (Back-buffer pixels carry the half-pixel offset.)
    ASSERT_EQ(w.m_nWidth, 80);
    EXPECT_FLOAT_EQ(v[12].x, 100.0f + 32 + 16 - 0.5f);
    EXPECT_FLOAT_EQ(v[13].x, 100.0f + 64 + 16 - 0.5f);
    // Without a tail the top row's tail column shows the plain edge.
    EXPECT_FLOAT_EQ(v[12].u, 32.0f / 256.0f);
    EXPECT_FLOAT_EQ(v[13].u, 48.0f / 256.0f);
    // Bottom row ends 64 below the text area.
    EXPECT_FLOAT_EQ(v[89].y, 100.0f + w.m_nHeight + 64 - 0.5f);
}

TEST_F(MessageWindowTest, FinishAndHideAll)
{
    g_MessagePool[3].Show(-1.0f, -1.0f, 4, 1, "A", 0);
    g_MessageWindow.Show(-1.0f, -1.0f, 4, 1, "A", 0);
    FinishAllMessages();
    EXPECT_TRUE(g_MessageWindow.GetState() & MSG_FINISH_ALL);
    EXPECT_TRUE(g_MessagePool[3].GetState() & MSG_FINISH_ALL);
    HideAllMessages();
    EXPECT_FALSE(IsWindowListed(&g_MessageWindow));
    EXPECT_FALSE(IsWindowListed(&g_MessagePool[3]));
    g_MessageWindow.Clear();
    g_MessagePool[3].Clear();
}

TEST_F(MessageWindowTest, LongNameFlagReplacesAShortSpeakerName)
{
    SetSpeakerNamePair(0, "Al", "Alphonse");
    struct SCase {
        const char* name;
        DWORD dwFlagsB;
        const char* expected;
    } cases[] = {{"Al", 0, "Al"}, {"Al", GAMEFLAG2_LONG_NAMES, "Alphonse"}, {"Bo", GAMEFLAG2_LONG_NAMES, "Bo"}};
    for (const SCase& c : cases) {
        m_dwFlagsB = c.dwFlagsB;
        w.SetSpeaker(c.name);
        w.FixSpeakerName();
        EXPECT_STREQ(w.m_Text.m_szSpeaker, c.expected) << c.name << " " << c.dwFlagsB;
    }
    SetSpeakerNamePair(0, nullptr, nullptr);
    m_dwFlagsB = 0;
}

TEST_F(MessageWindowTest, OpaqueBalloonIsDrawnFullyWhileFadingIn)
{
    struct SCase {
        bool bOpaque;
        DWORD dwColor;
    } cases[] = {{false, 0x50FFFFFFu}, {true, 0xFFFFFFFFu}};
    for (const SCase& c : cases) {
        w.Start(nullptr, "", "A", 20, c.bOpaque);
        g_FrameTimer.m_dwLastCount = 40;  // 2.0 a ms: level 80
        w.Update();
        EXPECT_EQ(w.m_dwColor, c.dwColor);
        RemoveWindow(&w);
    }
}

TEST_F(MessageWindowTest, CreateAfterADeviceResetStartsThePageOver)
{
    w.Show(-1.0f, -1.0f, 10, 2, "AB\x02" "C", 0);
    Frame(0);
    ASSERT_TRUE(w.GetState() & MSG_WAITING);
    ReleaseAllWindows();
    EXPECT_EQ(w.m_pImage, nullptr);
    ASSERT_TRUE(RestoreAllWindows());
    EXPECT_NE(w.m_pImage, nullptr);
    EXPECT_FALSE(w.GetState() & MSG_WAITING);
    EXPECT_EQ(w.m_Text.m_TextLine.m_pText, w.m_Text.m_byPage);
    EXPECT_EQ(w.m_Text.m_wTypedCount, 0);
    Frame(0);
    EXPECT_EQ(w.m_Text.m_wTypedCount, 2);  // typed again into the new surface
}

// A finished text stays as typed: the typing clock marks nothing dirty, so
// the surface is not uploaded to the tiles again every frame. A device reset
// still types the page anew.
TEST_F(MessageWindowTest, FinishedTextIsNotRedrawnEveryFrame)
{
    for (const DWORD dwDelay : {DWORD{20}, DWORD{0}}) {
        SCOPED_TRACE(dwDelay);
        w.Clear();
        w.Show(-1.0f, -1.0f, 10, 2, "AB", dwDelay);
        for (int i = 0; i < 20 && !(w.GetState() & MSG_FINISHED); ++i)
            Frame(20);
        ASSERT_TRUE(w.GetState() & MSG_FINISHED);
        Frame(20);
        ASSERT_FALSE(w.m_wState & WINDOW_DIRTY);
        for (int i = 0; i < 5; ++i) {
            g_FrameTimer.m_dwGameTime += 20;
            w.m_Text.Advance();
            EXPECT_FALSE(w.m_wState & WINDOW_DIRTY) << i;
            EXPECT_TRUE(w.GetState() & MSG_FINISHED);
        }
        ReleaseAllWindows();
        ASSERT_TRUE(RestoreAllWindows());
        EXPECT_EQ(w.m_Text.m_wTypedCount, 0);
        for (int i = 0; i < 20 && w.m_Text.m_TextLine.m_pText == w.m_Text.m_byPage; ++i)
            Frame(20);
        EXPECT_NE(w.m_Text.m_TextLine.m_pText, w.m_Text.m_byPage);
        for (int i = 0; i < 5; ++i)
            Frame(20);
        EXPECT_TRUE(w.GetState() & MSG_FINISHED);
        EXPECT_EQ(*w.m_Text.m_TextLine.m_pText, 0);
    }
}
