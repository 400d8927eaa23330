// The battle's own HUD operations (Z-Break buttons, tutorial help, the
// remote-ability strip): through the battle interface once it is installed,
// and neutral answers while it is not.
#include <gtest/gtest.h>

#include "battle/battle_hooks.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_balloon.h"
#include "battle_script/bt_panel.h"
#include "battle_script/bt_tutorial.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"

namespace {

// Checks that the HUD operations of CBattle pass through the two global hook tables, and that they
// do nothing harmful when those tables are empty. SetUp saves both tables and TearDown puts them
// back, because the tests overwrite them. One test clears the tables; the others call Install
// first and then look for the effect in the battle, the saved game or the Z-Break panel.
class HudOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_SavedHud = g_BtHudHooks;
        m_SavedDraw = g_BtDrawHooks;
        g_Battle.m_wTutorialKinds = 0;
        g_GameState.m_wTutorialBits = 0;
    }
    void TearDown() override
    {
        g_BtHudHooks = m_SavedHud;
        g_BtDrawHooks = m_SavedDraw;
        g_ZBreakPanel.Reset();
        for (WORD& w : g_GameState.m_wZBreak)
            w = 0;
        g_GameState.m_wTutorialBits = 0;
        g_Battle.m_wTutorialKinds = 0;
        g_Battle.m_dwFlags = 0;
        g_Battle.m_dwBtlSetNo = 0;
    }
    // The interface as start-up installs it, with the entries the battle's
    // own operations add.
    static void Install()
    {
        // InstallBattleHudHooks has to run first: the three entries below are filled in only where
        // it left them null, so an entry it did set is kept.
        InstallBattleHudHooks();
        if (!g_BtHudHooks.pfnEndTutorial)
            g_BtHudHooks.pfnEndTutorial = EndTutorial;
        if (!g_BtHudHooks.pfnOpenHudStrip)
            g_BtHudHooks.pfnOpenHudStrip = OpenHudStrip;
        if (!g_BtHudHooks.pfnUpdateHudStrip)
            g_BtHudHooks.pfnUpdateHudStrip = UpdateHudStrip;
    }
    SBtHudHooks m_SavedHud;
    SBtDrawHooks m_SavedDraw;
    testkit::BattleFixture fx;
};

TEST_F(HudOps, WithoutTheInterfaceEveryOperationAnswersNeutrally)
{
    g_BtHudHooks = {};
    g_BtDrawHooks = {};
    SBtObjWork& member = fx.Obj(0, BTF_PARTY);
    member.Status.m_wCP = 98;
    // Every lesson is asked for and CP stands at 98, so a working tutorial hook would report the
    // flag and raise the change. With empty tables the flag is false and the change stays 1.
    g_Battle.m_wTutorialKinds = 0xFFFF;
    CBattle& b = g_Battle;
    EXPECT_FALSE(b.TestTutorialFlag(0x20));
    EXPECT_EQ(b.UpdateTutorial(), 1);  // no help to show: it has ended
    int nChange = 1;
    b.KeepTutorialCp(&member, &nChange);
    EXPECT_EQ(nChange, 1);
    // Null for either argument must be accepted as well.
    b.KeepTutorialCp(nullptr, &nChange);
    b.KeepTutorialCp(&member, nullptr);
    // BeginTutorial normally switches the mode, so an unchanged mode shows that neither call took
    // effect.
    const DWORD dwMode = b.m_nMode;
    b.BeginTutorial(0x20);
    b.EndTutorial();
    EXPECT_EQ(b.m_nMode, dwMode);
    b.ClearZBreakReservations();
    b.UpdateZBreakButtons();
    b.UpdateZBreakButton(&member, true);
    b.UpdateZBreakButton(nullptr, false);
    b.RefreshZBreakButtons();
    b.UseZBreak();
    b.OpenHudStrip();
    b.UpdateHudStrip(16.0f);
    b.DrawHudStrip();
    EXPECT_EQ(g_ZBreakPanel.m_Button[0].m_byState, ZB_IDLE);
}

TEST_F(HudOps, TutorialOperationsReachTheHelp)
{
    Install();
    SBtObjWork& pupil = fx.Obj(0, BTF_PARTY);
    g_Battle.m_dwBtlSetNo = 19;  // the Z-Break lesson
    // Turns the battle set number into the lesson bits that TestTutorialFlag reads.
    BattleSetupByType();
    CBattle& b = g_Battle;
    ASSERT_TRUE(b.TestTutorialFlag(HELP_ZBREAK));
    pupil.Status.m_wCP = 98;
    int nChange = 1;
    b.KeepTutorialCp(&pupil, &nChange);
    // 98 + 1 would stop at 99, so the change becomes 2.
    EXPECT_EQ(nChange, 2);  // raised so that CP reaches 100

    b.m_nMode = 12;
    b.m_nStep = 3;
    b.BeginTutorial(HELP_ZBREAK);
    // Starting a help marks it as shown at once, so the flag is no longer pending although the
    // battle still asks for it.
    EXPECT_FALSE(b.TestTutorialFlag(HELP_ZBREAK));
    EXPECT_EQ(b.m_nMode, BT_MODE_TUTORIAL);
    EXPECT_NE(b.m_dwFlags & 0x10, 0u);
    // Moves the step away from 3, so that the check below proves EndTutorial restores the saved
    // value.
    b.m_nStep = 7;
    b.EndTutorial();
    EXPECT_EQ(b.m_nMode, 12u);
    EXPECT_EQ(b.m_nStep, 3u);
    EXPECT_EQ(b.m_dwFlags & 0x10, 0u);
}

TEST_F(HudOps, ZBreakOperationsReachTheButtons)
{
    Install();
    SBtObjWork& member = fx.Obj(0, BTF_PARTY);
    member.ZCraftUse[0].byData[0] = 1;
    g_GameState.m_wZBreak[0] = 1;  // the member has a Z-Break registered
    CBattle& b = g_Battle;
    b.m_byZBreakReserve[0] = 1;
    b.m_bNewTurn = 0;
    b.ClearZBreakReservations();
    EXPECT_EQ(b.m_byZBreakReserve[0], 0);
    // Clearing the reservations also raises the new-turn flag, which was set to 0 above to make
    // this visible.
    EXPECT_EQ(b.m_bNewTurn, 1);

    // The panel is set up with CP 0 so that the button starts idle. 99 is still one short and
    // leaves it idle; 100 starts it opening.
    member.Status.m_wCP = 0;
    g_BtHudHooks.pfnSetupInterface();
    member.Status.m_wCP = 99;
    b.UpdateZBreakButton(&member, true);
    EXPECT_EQ(g_ZBreakPanel.m_Button[0].m_byState, ZB_IDLE);
    member.Status.m_wCP = 100;
    b.UpdateZBreakButton(&member, false);
    EXPECT_EQ(g_ZBreakPanel.m_Button[0].m_byState, ZB_OPENING);
    // A reserved member's button is left alone.
    b.m_byZBreakReserve[0] = 1;
    member.Status.m_wCP = 0;
    b.UpdateZBreakButton(&member, true);
    EXPECT_EQ(g_ZBreakPanel.m_Button[0].byLevel, 1);
    // TearDown does not clear the reservation, so it is taken back here.
    b.m_byZBreakReserve[0] = 0;
}

}  // namespace
