/*
 * Checks a group of sprite buttons under keys, wheel and pointer, and the state changes of a
 * single button. The fixture lays out four buttons in a row and records the sounds they ask for.
 * HandleDirection is tested alone for stepping, while Update is tested for the whole path: pointer
 * or key picks m_nCurrent, and confirm or cancel sets m_nDecided. The plain TEST cases need no
 * fixture and drive Press, Tick and the hover calls directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/app_state.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "render/device_manager.h"
#include "ui/button.h"

namespace {

// Kept at file level so that the free function RecordSound can reach it; SetUp empties it for each
// test.
std::vector<int> s_Sounds;
void RecordSound(int n) { s_Sounds.push_back(n); }

// A subclass larger than the base, as screens use: the group must step by
// the subclass's size.
struct CWideButton : CSpriteButton {
    // Makes the element larger than CSpriteButton, so stepping by the base size would land inside
    // a button instead of on the next one.
    int m_nPadding[5] = {};
};

class ButtonGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        g_bActiveApp = 1;
        // Off every button, so a test that does not move the pointer starts without a hit.
        g_ptLastMouse = POINT{-100, -100};
        s_Sounds.clear();
        SetButtonSoundPlayer(RecordSound);
        for (int i = 0; i < 4; ++i) {
            // 40 x 20 buttons side by side at y 100.
            buttons[i].m_Sprite.Set(-20, -10, 20, 10, 0, 0, 1, 1, 0xFFFFFFFF, 0);
            // The position is the centre of the rectangle: button 1 covers x 130 to 170 and button
            // 2 x 180 to 220, both y 90 to 110.
            buttons[i].m_Sprite.SetPos(static_cast<SHORT>(100 + i * 50), 100);
            buttons[i].m_wButtonFlags = BUTTON_POINTER_SENSITIVE | BUTTON_SELECTABLE;
            buttons[i].m_byState = BUTTON_STATE_NORMAL;
        }
        group.SetButtons(buttons, 4);
        group.m_wFlags = BUTTON_GROUP_ACTIVE;
    }
    void TearDown() override
    {
        g_bActiveApp = 0;
        SetButtonSoundPlayer(nullptr);
    }

    CWideButton buttons[4];
    CButtonGroup group;
};

} // namespace

TEST_F(ButtonGroupTest, KeysStepWithWrapAndSkipUnusableButtons)
{
    // Two different reasons to be skipped, which leave only buttons 0 and 3 to step between.
    buttons[1].m_wButtonFlags |= BUTTON_DISABLED;
    buttons[2].m_wButtonFlags &= ~BUTTON_SELECTABLE;
    struct Case {
        SHORT nFrom;
        DWORD dwKeys;
        SHORT nTo;
        bool bMoved;
    } cases[] = {
        {-1, KEY_DOWN, 0, true},
        {0, KEY_DOWN, 3, true},  // 1 disabled, 2 not selectable
        {3, KEY_DOWN, 0, true},  // wraps
        {0, KEY_UP, 3, true},    // wraps backwards
        {3, KEY_UP, 0, true},
        {-1, KEY_UP, 3, true},
        {0, KEY_UP | KEY_DOWN, 0, false},  // opposite keys cancel
        {0, KEY_UP | KEY_RIGHT, 3, true},  // up wins over a side key
        {0, KEY_LEFT, 0, false},           // left and right do nothing here
        {0, KEY_RIGHT, 0, false},
        {0, KEY_WHEEL_DOWN, 0, false},     // the wheel only with its flag
    };
    for (const Case& c : cases) {
        // Each row sets its own start, so the rows do not depend on each other. A start of -1
        // means no current button: down then enters at the first and up at the last.
        group.m_nCurrent = c.nFrom;
        EXPECT_EQ(group.HandleDirection(c.dwKeys), c.bMoved) << c.nFrom << " " << c.dwKeys;
        EXPECT_EQ(group.m_nCurrent, c.nTo) << c.nFrom << " " << c.dwKeys;
    }
}

TEST_F(ButtonGroupTest, WheelMovesWithItsFlag)
{
    group.m_wFlags |= BUTTON_GROUP_WHEEL;
    group.m_nCurrent = 1;
    EXPECT_TRUE(group.HandleDirection(KEY_WHEEL_DOWN));
    EXPECT_EQ(group.m_nCurrent, 2);
    EXPECT_TRUE(group.HandleDirection(KEY_WHEEL_UP));
    EXPECT_EQ(group.m_nCurrent, 1);
    EXPECT_FALSE(group.HandleDirection(0));
}

// With nothing usable the search must give up after a round and keep the current index, even
// though that button is disabled too. A group without buttons stays at -1.
TEST_F(ButtonGroupTest, AllButtonsDisabledDoNotMove)
{
    for (auto& b : buttons)
        b.m_wButtonFlags |= BUTTON_DISABLED;
    group.m_nCurrent = 2;
    EXPECT_FALSE(group.HandleDirection(KEY_DOWN));
    EXPECT_FALSE(group.HandleDirection(KEY_UP));
    EXPECT_EQ(group.m_nCurrent, 2);
    CButtonGroup empty;
    EXPECT_FALSE(empty.HandleDirection(KEY_DOWN));
    EXPECT_EQ(empty.m_nCurrent, -1);
}

TEST_F(ButtonGroupTest, PointerChoosesAndConfirmDecides)
{
    g_ptLastMouse = POINT{155, 105}; // over button 1
    // Hovering alone changes the current button but returns false; the return value reports a
    // handled confirm or cancel.
    EXPECT_FALSE(group.Update(0));
    EXPECT_EQ(group.m_nCurrent, 1);
    EXPECT_EQ(buttons[1].m_byState, BUTTON_STATE_HOVERED);
    EXPECT_TRUE(group.Update(KEY_ENTER));
    // The pointer stayed on button 1 for the second Update, so the hover sound is not played again
    // before the select sound.
    EXPECT_EQ(group.m_nDecided, 1);
    // Hover, then the select sound of a usable button.
    EXPECT_EQ(s_Sounds, (std::vector<int>{0, 1}));

    // Moving to button 2 hovers it and leaves button 1.
    g_ptLastMouse = POINT{205, 95};
    EXPECT_FALSE(group.Update(0));
    EXPECT_EQ(group.m_nCurrent, 2);
    // The earlier decision lasts for one Update only: a call without a confirm sets it back to -1.
    EXPECT_EQ(group.m_nDecided, -1);
    EXPECT_EQ(buttons[1].m_byState, BUTTON_STATE_NORMAL);
    EXPECT_EQ(buttons[2].m_byState, BUTTON_STATE_HOVERED);

    // Off every button: none current.
    g_ptLastMouse = POINT{10, 10};
    // Confirm is pressed here too, and with no current button it is not handled.
    EXPECT_FALSE(group.Update(KEY_ENTER));
    EXPECT_EQ(group.m_nCurrent, -1);
    EXPECT_EQ(buttons[2].m_byState, BUTTON_STATE_NORMAL);
}

TEST_F(ButtonGroupTest, ConfirmOnUnusableButtonDecidesNothing)
{
    buttons[0].m_wButtonFlags |= BUTTON_DISABLED;
    g_ptLastMouse = POINT{100, 100};
    // True although nothing is decided, so a caller has to look at m_nDecided as well. The pointer
    // still makes a disabled button current.
    EXPECT_TRUE(group.Update(KEY_SPACE));
    EXPECT_EQ(group.m_nCurrent, 0);
    EXPECT_EQ(group.m_nDecided, -1);
    // No hover sound for a disabled button; the refusal sound on confirm.
    EXPECT_EQ(s_Sounds, std::vector<int>{3});
}

TEST_F(ButtonGroupTest, PointerInsensitiveButtonsAreNotHit)
{
    buttons[1].m_wButtonFlags &= ~BUTTON_POINTER_SENSITIVE;
    // The centre of button 1, so only the missing flag can prevent the hit.
    g_ptLastMouse = POINT{150, 100};
    group.Update(0);
    EXPECT_EQ(group.m_nCurrent, -1);
}

TEST_F(ButtonGroupTest, KeysWarpThePointerOntoTheButton)
{
    ShowMouseCursor();
    // Twice the 640 x 480 layout in both directions, so the centre of button 1 at (150, 100)
    // becomes (300, 200) for the cursor. The next SetUp restores the size.
    g_nScreenWidth = 1280;
    g_nScreenHeight = 960;
    group.m_nCurrent = 0;
    group.m_nPrevious = 0;
    EXPECT_FALSE(group.Update(KEY_DOWN));
    // From -1 the down key would enter at button 0, so 1 shows that the step began at the button
    // already current.
    EXPECT_EQ(group.m_nCurrent, 1);
    EXPECT_EQ(g_MouseCursor.m_nX, 300);
    EXPECT_EQ(g_MouseCursor.m_nY, 200);
    EXPECT_EQ(buttons[1].m_byState, BUTTON_STATE_HOVERED);
}

TEST_F(ButtonGroupTest, CancelOnlyWhenAllowed)
{
    EXPECT_FALSE(group.Update(KEY_ESC));
    EXPECT_EQ(group.m_nDecided, -1);
    group.m_wFlags |= BUTTON_GROUP_CANCEL;
    EXPECT_TRUE(group.Update(KEY_ESC));
    // Cancel has its own value, apart from -1 for no decision and from the button indices.
    EXPECT_EQ(group.m_nDecided, -2);
}

TEST_F(ButtonGroupTest, InactiveOrSuspendedGroupIgnoresInput)
{
    // Over button 0, with confirm and a direction key pressed below: an active group would react
    // to all three. Either suspend bit is enough to block them.
    g_ptLastMouse = POINT{100, 100};
    for (WORD wFlags : {WORD(0), WORD(BUTTON_GROUP_ACTIVE | BUTTON_GROUP_SUSPEND),
                        WORD(BUTTON_GROUP_ACTIVE | BUTTON_GROUP_SUSPEND2)}) {
        group.m_wFlags = wFlags;
        EXPECT_FALSE(group.Update(KEY_ENTER | KEY_DOWN));
        EXPECT_EQ(group.m_nCurrent, -1);
        EXPECT_EQ(group.m_nDecided, -1);
    }
}

// Follows one button from idle through pressed, normal and hovered, and back to idle by a reset.
// Press only starts the change; the next Tick makes the button normal and selectable.
TEST(SpriteButton, StateTransitions)
{
    CSpriteButton b;
    EXPECT_EQ(b.m_byState, BUTTON_STATE_IDLE);
    // Not yet selectable: hover does nothing.
    b.HoverEnter();
    EXPECT_EQ(b.m_byState, BUTTON_STATE_IDLE);

    EXPECT_TRUE(b.Press());
    EXPECT_EQ(b.m_byState, BUTTON_STATE_PRESSED);
    EXPECT_TRUE(b.m_wButtonFlags & BUTTON_POINTER_SENSITIVE);
    b.Tick(16.0f);
    EXPECT_EQ(b.m_byState, BUTTON_STATE_NORMAL);
    EXPECT_TRUE(b.IsSelectable());
    EXPECT_FLOAT_EQ(b.m_fElapsed, 16.0f);

    b.HoverEnter();
    EXPECT_EQ(b.m_byState, BUTTON_STATE_HOVERED);
    EXPECT_FLOAT_EQ(b.m_fElapsed, 0.0f);
    // Stands for a button enlarged while hovered; leaving has to bring the scale back to 1.
    b.m_Sprite.SetScale(1.2f, 1.2f);
    b.HoverLeave();
    EXPECT_EQ(b.m_byState, BUTTON_STATE_NORMAL);
    EXPECT_FLOAT_EQ(b.m_Sprite.m_fScaleX, 1.0f);

    // A disabled button is pressed but never becomes selectable.
    CSpriteButton d;
    d.m_wButtonFlags = BUTTON_DISABLED;
    d.Press();
    d.Tick(1.0f);
    EXPECT_FALSE(d.IsSelectable());
    // The disabled button did reach the normal state, but hover needs it to be selectable and is
    // ignored.
    d.HoverEnter();
    EXPECT_EQ(d.m_byState, BUTTON_STATE_NORMAL);

    // Reset clears everything on the next tick.
    b.m_byState = BUTTON_STATE_RESET;
    // Leaving must not turn a pending reset into the normal state, or the Tick below would have
    // nothing to clear.
    b.HoverLeave();
    EXPECT_EQ(b.m_byState, BUTTON_STATE_RESET);
    b.Tick(1.0f);
    EXPECT_EQ(b.m_byState, BUTTON_STATE_IDLE);
    EXPECT_EQ(b.m_wButtonFlags, 0);
    EXPECT_FLOAT_EQ(b.m_fScaleValue, 0.0f);
}

TEST(SpriteButton, GroupTickReachesEveryButton)
{
    CSpriteButton buttons[3];
    for (auto& b : buttons)
        b.Press();
    CButtonGroup group;
    group.SetButtons(buttons, 3);
    // One group tick must do for each button what its own Tick does: end the pressed state and add
    // the 10 to its clock.
    group.Tick(10.0f);
    EXPECT_FLOAT_EQ(group.m_fElapsed, 10.0f);
    for (auto& b : buttons) {
        EXPECT_EQ(b.m_byState, BUTTON_STATE_NORMAL);
        EXPECT_FLOAT_EQ(b.m_fElapsed, 10.0f);
    }
}

TEST(SpriteButton, HideWindowStartsTheSlideOutFromAnyPoint)
{
    // The group's other flags stay; the open bit goes, the closing bit
    // comes and the slide clock starts again from 0.
    struct Case {
        const char* what;
        WORD wFlags;
        float fElapsed;
        WORD wAfter;
    };
    const Case cases[] = {
        {"sliding in", BUTTON_GROUP_OPEN, 120.0f, BUTTON_GROUP_CLOSING},
        {"slid in", BUTTON_GROUP_OPEN | BUTTON_GROUP_ACTIVE, 900.0f, BUTTON_GROUP_CLOSING | BUTTON_GROUP_ACTIVE},
        {"locked and cancelable", BUTTON_GROUP_OPEN | BUTTON_GROUP_SUSPEND | BUTTON_GROUP_CANCEL, 5.0f,
         BUTTON_GROUP_CLOSING | BUTTON_GROUP_SUSPEND | BUTTON_GROUP_CANCEL},
        {"already closing", BUTTON_GROUP_CLOSING, 60.0f, BUTTON_GROUP_CLOSING},
        {"switched off", 0, 0.0f, BUTTON_GROUP_CLOSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CButtonGroup g;
        g.m_wFlags = c.wFlags;
        g.m_fElapsed = c.fElapsed;
        // Differs from the -1 of a new group, so the check below shows that hiding keeps the
        // selection.
        g.m_nCurrent = 2;
        HideWindow(&g);
        EXPECT_EQ(g.m_wFlags, c.wAfter);
        EXPECT_FLOAT_EQ(g.m_fElapsed, 0.0f);
        EXPECT_EQ(g.m_nCurrent, 2);
    }
}
