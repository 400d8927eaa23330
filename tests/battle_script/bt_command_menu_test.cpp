// The command ring: which commands are greyed and why, the slide in and
// out, the pointer on the command chosen last time, and a greyed command
// that cannot be chosen.
#include <gtest/gtest.h>

#include "battle/battle_hooks.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_command_menu.h"
#include "battle_script/bt_tutorial.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "render/device_manager.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"

namespace {

// Drives the one global command menu and checks which buttons are greyed, how the ring slides,
// which button it reopens on and what a click decides. Each test starts with the HUD hooks
// installed, a freshly initialised menu and a party member in slot 0. Some calls go straight to
// the menu and others through the hook tables, so both routes must reach the same object. The grey
// rules read battle and saved-game globals, which TearDown zeroes so that one test's flags cannot
// grey buttons in the next.
class CommandRing : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallBattleHudHooks();
        g_BattleCommandMenu.Init();
        fx.Obj(0, BTF_PARTY);
    }
    void TearDown() override
    {
        g_BattleCommandMenu.Hide();
        g_Battle.m_dwFlags = 0;
        g_Battle.m_dwBtlSetNo = 0;
        g_Battle.m_wTutorialKinds = 0;
        g_GameState.m_wTutorialBits = 0;
        g_GameState.m_dwFlags2 = 0;
    }
    // Steps the menu in 10 ms frames, so Slide(300) makes 30 updates. A full slide takes 250 ms,
    // which leaves 50 ms to spare.
    static void Slide(float fMs)
    {
        for (float t = 0; t < fMs; t += 10.0f)
            g_BattleCommandMenu.Update(10.0f);
    }
    testkit::BattleFixture fx;
};

// Bit i stands for m_Button[i]; GreyRules shifts the mask by the button index, so these must keep
// the ring's order.
constexpr DWORD kAttack = 1 << 0, kMove = 1 << 1, kArts = 1 << 2, kCraft = 1 << 3, kItem = 1 << 4, kRun = 1 << 5;

TEST_F(CommandRing, GreyRules)
{
    // A lesson greys commands only while its bit is in kinds and not yet in shown. In the last
    // chain row HELP_CHAIN2 alone is marked shown, and that is enough to lift the greying.
    struct Case {
        const char* why;
        DWORD cond;
        DWORD battleFlags;
        DWORD set;
        WORD kinds, shown;
        DWORD flagsB;
        DWORD grey;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, 0},
        {"condition 0x40: move, arts and items stay", 0x40, 0, 0, 0, 0, 0, kAttack | kCraft},
        {"condition 0x10", 0x10, 0, 0, 0, 0, 0, kArts},
        {"no running away", 0, 0x04, 0, 0, 0, 0, kRun},
        {"battle set 17", 0, 0, 17, 0, 0, 0, kArts | kCraft},
        {"battle set 18", 0, 0, 18, 0, 0, 0, kCraft},
        {"Z-Break lesson", 0, 0, 0, HELP_ZBREAK, 0, 0, kArts},
        {"chain lesson pending", 0, 0, 0, HELP_CHAIN1 | HELP_CHAIN2, 0, 0, kAttack | kArts},
        {"chain lesson shown", 0, 0, 0, HELP_CHAIN1 | HELP_CHAIN2, HELP_CHAIN2, 0, 0},
        {"grey world", 0, 0, 0, 0, 0, 0x01, kAttack | kMove | kArts | kCraft | kItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SBtObjWork& o = g_BtObjWork[0];
        // All rows share object 0, so without this the 0x40 condition of the second row would
        // still grey attack and craft in the third.
        ClearAllConditionSlots(&o);
        if (c.cond)
            SetCondition(&o, c.cond, 3, 0);
        g_Battle.m_dwFlags = c.battleFlags;
        g_Battle.m_dwBtlSetNo = c.set;
        g_Battle.m_wTutorialKinds = c.kinds;
        g_GameState.m_wTutorialBits = c.shown;
        g_GameState.m_dwFlags2 = c.flagsB;
        EXPECT_EQ(CBattleCommandMenu::GreyMask(0), c.grey);
        g_BtDrawHooks.pfnOpenCommandMenu(0);
        for (int i = 0; i < BT_COMMANDS; ++i) {
            const WORD f = g_BattleCommandMenu.m_Button[i].m_wButtonFlags;
            // Greyed and enabled must be exact opposites on each button. For condition 0x40 the
            // mask is 1 + 8 = 9, so buttons 0 and 3 are greyed and the other four enabled.
            EXPECT_EQ((f & CMD_FLAG_GREYED) != 0, (c.grey >> i) & 1) << i;
            EXPECT_EQ((f & CMD_FLAG_ENABLED) != 0, !((c.grey >> i) & 1)) << i;
        }
    }
}

TEST_F(CommandRing, SlidesInAndOut)
{
    CBattleCommandMenu& m = g_BattleCommandMenu;
    m.Open(0);
    EXPECT_EQ(m.m_wFlags, CMD_MENU_OPEN);
    // The ring travels from x 700 to 450 in 250 ms, one pixel per millisecond: 700 - 125 = 575 at
    // half time. The open hook answers true only once it has arrived.
    m.Update(0.0f);
    EXPECT_FLOAT_EQ(m.X(), 700.0f);
    m.Update(125.0f);
    EXPECT_FLOAT_EQ(m.X(), 575.0f);
    EXPECT_FALSE(g_BtHudHooks.pfnIsCommandMenuOpen());
    m.Update(125.0f);
    EXPECT_FLOAT_EQ(m.X(), 450.0f);
    EXPECT_TRUE(g_BtHudHooks.pfnIsCommandMenuOpen());
    const SHORT want[BT_COMMANDS][2] = {{530, 120}, {556, 152}, {530, 184}, {556, 216}, {530, 248}, {556, 280}};
    for (int i = 0; i < BT_COMMANDS; ++i) {
        EXPECT_EQ(m.m_Button[i].m_Sprite.m_nX, want[i][0]) << i;
        EXPECT_EQ(m.m_Button[i].m_Sprite.m_nY, want[i][1]) << i;
    }
    // Closing runs the same path backwards, and the menu counts as shown until the full 250 ms
    // have passed.
    g_BtHudHooks.pfnCloseCommandMenu();
    m.Update(125.0f);
    EXPECT_FLOAT_EQ(m.X(), 575.0f);
    m.Update(125.0f);
    EXPECT_FALSE(m.IsShown());
    // Nothing moves while hidden.
    m.Update(100.0f);
    EXPECT_FALSE(m.IsShown());
}

TEST_F(CommandRing, ReopensOnTheLastCommand)
{
    fx.Obj(1, BTF_PARTY);
    CBattleCommandMenu& m = g_BattleCommandMenu;
    m.Open(0);
    Slide(300);
    EXPECT_EQ(m.m_nCurrent, 0);  // nothing remembered: the first button
    // Stands in for the player moving to button 3. After closing, the choice is kept under the
    // object number the menu was opened for.
    m.m_nCurrent = 3;
    m.Close();
    Slide(300);
    EXPECT_EQ(m.m_nRemembered[0], 3);

    m.Open(1);
    Slide(300);
    EXPECT_EQ(m.m_nCurrent, 0);  // another member has its own memory
    m.Close();
    Slide(300);

    m.Open(0);
    Slide(300);
    EXPECT_EQ(m.m_nCurrent, 3);
}

TEST_F(CommandRing, GreyedRunCannotBeChosen)
{
    g_Battle.m_dwFlags = 0x04;
    CBattleCommandMenu& m = g_BattleCommandMenu;
    m.Open(0);
    Slide(300);
    m.Tick(10.0f);
    struct Case {
        int button;
        SHORT decided;
    } cases[] = {{5, BUTTON_NONE}, {4, 4}};
    // A click on each button (the pointer in back-buffer pixels).
    const int nSavedW = g_nScreenWidth, nSavedH = g_nScreenHeight;
    // At 640 x 480 the sprite positions can serve directly as pointer positions, with no scaling.
    g_nScreenWidth = 640;
    g_nScreenHeight = 480;
    for (const Case& c : cases) {
        const SSprite& s = m.m_Button[c.button].m_Sprite;
        SetMousePosKeep(s.m_nX, s.m_nY);
        // Cleared before each click, so that a decision left from an earlier case cannot pass for
        // this one.
        m.m_nDecided = BUTTON_NONE;
        g_BtHudHooks.pfnPollInput(KEY_ENTER);
        EXPECT_EQ(g_BtHudHooks.pfnGetCommandChoice(), c.decided);
        // The pointer still moves onto greyed button 5; only the decision is refused. Button 4
        // gives both.
        EXPECT_EQ(m.m_nCurrent, c.button);
    }
    // TearDown does not restore the screen size. The loop uses EXPECT rather than ASSERT, so this
    // is reached even after a failed check.
    g_nScreenWidth = nSavedW;
    g_nScreenHeight = nSavedH;
}

}  // namespace
