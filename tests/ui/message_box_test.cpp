/*
 * Runs the message box through its blocking wait, its per-frame update, formatted text, picture
 * slots and the yes/no question. The tests share one global box, g_MessageBox, which the fixture
 * initialises after the base UI set-up and clears before the base is torn down. Keys come from the
 * script in m_Script for the blocking wait and straight from g_dwKeyTrigger for the per-frame
 * update.
 */
#include <gtest/gtest.h>

#include <string>

#include "testkit/message_text.h"
#include "ui/message_box.h"
#include "ui/ui_fixture.h"
#include "ui/yes_no.h"

class MessageBoxTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        testkit::InstallMarkerFont({0, 2});
        InitMessageBox();
    }
    void TearDown() override
    {
        g_MessageBox.Clear();
        SetYesNoMessageHooks(SYesNoMessageHooks{});
        UiTest::TearDown();
    }
};

TEST_F(MessageBoxTest, WaitEndsOnConfirmOrCancelEvenWhileTypingButNotOnDirections)
{
    struct SCase {
        const char* name;
        std::vector<DWORD> script;
        int nReads;
    } cases[] = {
        {"enter", {0, KEY_DOWN, 0, KEY_ENTER}, 4},
        {"escape", {0, KEY_LEFT, KEY_ESC}, 3},
        {"mouse", {0, KEY_MOUSE_CONFIRM_REPEAT}, 2},
    };
    // 300 characters are more than two to four reads can type, so the wait has to end while the
    // text is still running.
    const std::string text = testkit::MessageText().Fill('A', 300).Bytes();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Script.assign(c.script.begin(), c.script.end());
        m_nReads = 0;
        MessageBoxWait(text.c_str(), nullptr, -1, -1);
        // The count tells which entry ended the wait: in the first case KEY_DOWN is the second
        // read and is passed over, and KEY_ENTER at the fourth ends it.
        EXPECT_EQ(m_nReads, c.nReads);
        EXPECT_FALSE(g_MessageBox.GetState() & MSG_FINISHED);
        EXPECT_TRUE(g_MessageBox.m_wState & WINDOW_CLOSING);
        EXPECT_EQ(g_MessageBox.m_Text.m_TextLine.GetColor(), 5);
        // Position -1, -1 centres the box on the 640 x 480 screen.
        EXPECT_FLOAT_EQ(g_MessageBox.m_fX, static_cast<float>(320 - g_MessageBox.m_nOuterWidth / 2));
        EXPECT_FLOAT_EQ(g_MessageBox.m_fY, static_cast<float>(240 - g_MessageBox.m_nOuterHeight / 2));
        g_MessageBox.Clear();
    }
}

TEST_F(MessageBoxTest, PicturesFillFourSlotsAndAreClearedByReset)
{
    IDirect3DTexture8* pTex = nullptr;
    for (int i = 0; i < 5; ++i)
        AddMessageBoxPicture(&pTex, static_cast<short>(i), 0, 16, 16, 0, 0, 1, 1);
    for (int i = 0; i < MESSAGE_BOX_PICTURES; ++i) {
        EXPECT_EQ(g_MessageBox.m_Pictures[i].bUsed, 1);
        EXPECT_EQ(g_MessageBox.m_Pictures[i].x, i);  // the fifth was ignored
    }
    g_MessageBox.Reset();
    for (const SMessageBoxPicture& p : g_MessageBox.m_Pictures)
        EXPECT_EQ(p.bUsed, 0);
}

TEST_F(MessageBoxTest, FormattedTextIsCutWithinTheBufferAndNotInsideACharacter)
{
    struct SCase {
        const char* name;
        std::string formatted;
        size_t nExpected;
    } cases[] = {
        {"short", "abc", 3},
        {"exactly 255", std::string(255, 'a'), 255},
        {"too long", std::string(300, 'a'), 255},
        {"kanji across the end", std::string(254, 'a') + "\x88\x9F" + "bb", 254},
        {"kanji ending at the end", std::string(253, 'a') + "\x88\x9F" + "bb", 255},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        char sz[MESSAGE_BOX_FORMAT_SIZE] = {};
        // snprintf returns the length it wanted, 300 in the long case, so the cut must come from
        // the buffer size. A kanji after 254 letters would keep only its lead byte, so it is
        // dropped whole.
        const int n = std::snprintf(sz, sizeof(sz), "%s", c.formatted.c_str());
        EXPECT_EQ(TerminateFormatted(sz, MESSAGE_BOX_FORMAT_SIZE, n), static_cast<int>(c.nExpected));
        EXPECT_EQ(std::strlen(sz), c.nExpected);
    }
    MessageBoxf("%s %d", std::string(400, 'x').c_str(), 5);
    EXPECT_TRUE(IsMessageBoxOpen());
    EXPECT_EQ(g_MessageBox.m_Text.m_nLayoutBytes, 255);
}

TEST_F(MessageBoxTest, UpdateClosesTheOpenBoxOnAButton)
{
    EXPECT_TRUE(UpdateMessageBox());  // not open
    MessageBoxf("Saved.");
    g_dwKeyTrigger = 0;
    EXPECT_FALSE(UpdateMessageBox());
    g_dwKeyTrigger = KEY_DOWN;
    EXPECT_FALSE(UpdateMessageBox());
    g_dwKeyTrigger = KEY_ENTER;
    EXPECT_TRUE(UpdateMessageBox());
    EXPECT_TRUE(g_MessageBox.m_wState & WINDOW_CLOSING);
}

TEST_F(MessageBoxTest, QuestionsPutTheMenuUnderTheBox)
{
    OpenYesNo(1, "Save?");
    EXPECT_TRUE(IsMessageBoxOpen());
    EXPECT_EQ(g_YesNoLayout.y, static_cast<int>(g_MessageBox.m_fY) + g_MessageBox.m_nOuterHeight);
    // With a delay of 0 the question is shown whole at once.
    EXPECT_EQ(g_MessageBox.m_Text.m_dwCharDelay, 0u);
    CloseYesNo();
    EXPECT_TRUE(g_MessageBox.m_wState & WINDOW_CLOSING);
}
