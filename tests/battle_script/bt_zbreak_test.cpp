// Z-Break buttons over the real turn-order bar: the button states as CP
// rises and falls, using a Z-Break by click and by number key, the keys
// that skip greyed buttons, the lock while a Z-Break acts; and where the
// party and guest panels go.
#include <gtest/gtest.h>

#include <vector>

#include "battle/battle_hooks.h"
#include "battle_script/at_turn_window.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_panel.h"
#include "core/input.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"

namespace {

// Drives the Z-Break buttons together with the turn-order bar and checks what a press leaves in
// g_Battle. Member creates a party member able to use a Z-Break, and SetUpPanel then builds the
// buttons from the members present, so members have to exist before it runs. From there a test
// changes CP, sets a decided button or a key, calls the panel's functions and reads the flags, the
// effect and the reservation. The panel, the turn bar, the key trigger and the game state are
// globals shared by the tests, which is why TearDown clears them.
class ZBreak : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallBattleHudHooks();
        g_ActTurnWindow.Init(1);
        // No object is acting. Otherwise the action type of that object could lock the buttons.
        g_Battle.m_nActor = -1;
    }
    void TearDown() override
    {
        g_ZBreakPanel.Reset();
        g_ActTurnWindow.Init(0);
        g_dwKeyTrigger = 0;
        for (WORD& w : g_GameState.m_wZBreak)
            w = 0;
        ClearZBreakReservations();
    }
    // A party member with a registered Z-Break and a Z-Craft to use.
    SBtObjWork& Member(int n, int nCp, DWORD dwAt = 50)
    {
        SBtObjWork& o = fx.Obj(n, BTF_PARTY);
        o.Status.m_wCP = static_cast<WORD>(nCp);
        o.dwAt = dwAt;
        o.ZCraftUse[0].byData[0] = 1;
        // Registration is kept per member in the game state, apart from the object, so a test can
        // set this back to 0 to get a greyed button.
        g_GameState.m_wZBreak[n] = 1;
        return o;
    }
    static void SetUpPanel()
    {
        // A reservation left from before would make UseZBreak ignore that member, so they go
        // first. Setup prepares the panel, and UpdateZBreakButtons then sets level and visibility
        // from the CP.
        ClearZBreakReservations();
        g_ZBreakPanel.Setup();
        UpdateZBreakButtons();
    }
    static CZBreakButton& Button(int n) { return g_ZBreakPanel.m_Button[n]; }
    static void Tick(float fMs) { g_ZBreakPanel.Tick(fMs); }

    testkit::BattleFixture fx;
};

TEST_F(ZBreak, ButtonFollowsCpLevels)
{
    // The values lie on both sides of the two thresholds: 99 hides the button, 100 to 199 is level
    // 1, and 200 starts level 2 with its own effect.
    struct Case {
        int cp;
        bool shown;
        int level;
        int effect;  // the system effect started, -1 none
    } cases[] = {
        {99, false, 0, -1},
        {100, true, 1, ZB_EFFECT_LEVEL1},
        {199, true, 1, ZB_EFFECT_LEVEL1},
        {200, true, 2, ZB_EFFECT_LEVEL2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        Member(0, c.cp);
        SetUpPanel();
        EXPECT_EQ((Button(0).m_wButtonFlags & ZB_FLAG_SHOWN) != 0, c.shown);
        EXPECT_EQ(Button(0).byLevel, c.level);
        EXPECT_EQ(Button(0).m_nLastEffect, c.effect);
        EXPECT_EQ((Button(0).m_wButtonFlags & ZB_FLAG_USABLE) != 0, c.shown);
        // The cases share member 0 and its button; without the reset, the level and effect of one
        // case would carry into the next.
        g_ZBreakPanel.Reset();
    }
}

TEST_F(ZBreak, FadesInOver200MsAndRisesToLevelTwo)
{
    SBtObjWork& o = Member(0, 100);
    SetUpPanel();
    CZBreakButton& b = Button(0);
    EXPECT_EQ(b.m_byState, ZB_OPENING);
    // 100 of the 200 ms gives alpha 0.5; the second tick completes the fade and moves the button
    // to ZB_SHOWN.
    Tick(100);
    EXPECT_FLOAT_EQ(b.fAlpha, 0.5f);
    Tick(100);
    EXPECT_EQ(b.m_byState, ZB_SHOWN);
    EXPECT_FLOAT_EQ(b.fAlpha, 1.0f);

    // A CP gain to 200 through the battle's hook starts the second effect.
    o.Status.m_wCP = 200;
    BtRefreshZBreak(0);
    EXPECT_EQ(b.byLevel, 2);
    EXPECT_EQ(b.m_nLastEffect, ZB_EFFECT_LEVEL2);
    EXPECT_EQ(b.m_byState, ZB_SHOWN);  // no second fade
}

TEST_F(ZBreak, CpUsedBelow100HidesWithoutTheUsedEffect)
{
    SBtObjWork& o = Member(0, 100);
    SetUpPanel();
    // 250 ms is past the fade, so the close below starts from a fully shown button.
    Tick(250);
    o.Status.m_wCP = 60;
    // What counts is the CP left at the time of the call: 60 closes the button, while 150 for
    // member 1 below keeps it.
    CloseZBreakMenuItem(&o);
    CZBreakButton& b = Button(0);
    EXPECT_EQ(b.m_byState, ZB_CLOSED);
    EXPECT_EQ(b.m_wButtonFlags & (ZB_FLAG_SHOWN | ZB_FLAG_USABLE), 0);
    EXPECT_NE(b.m_nLastEffect, ZB_EFFECT_USED);
    EXPECT_FALSE(b.IsVisible());

    // CP still at 100 or more: the button stays.
    SBtObjWork& p = Member(1, 150);
    // Member 1 was added after the first setup, so the panel has to be built again to include it.
    SetUpPanel();
    CloseZBreakMenuItem(&p);
    EXPECT_NE(Button(1).m_wButtonFlags & ZB_FLAG_SHOWN, 0);
}

TEST_F(ZBreak, UseByClickAndByKeyInsertsTheTurn)
{
    // The times put member 1 (10) at the head, then enemy 8 (20), then this caster (30), so
    // without a Z-Break the caster would act last.
    SBtObjWork& caster = Member(0, 120, 30);
    Member(1, 100, 10);
    fx.Obj(8, BTF_ENEMY).dwAt = 20;
    g_ActTurnWindow.Initialize();
    g_ActTurnWindow.Finish();
    g_ActTurnWindow.Refresh(0);
    ASSERT_EQ(g_ActTurnWindow.GetHeadObj(), 1);
    SetUpPanel();
    g_Battle.m_bNewTurn = 0;
    Tick(250);

    // Member 0 is casting arts: it stops and takes the Z-Break action type.
    g_Battle.SetActionType(6, &caster);
    // Stands for a click on button 0. UseZBreak takes the press and puts the field back to
    // BUTTON_NONE.
    g_ZBreakPanel.m_nDecided = 0;
    UseZBreak();
    EXPECT_EQ(g_ZBreakPanel.m_nDecided, BUTTON_NONE);
    EXPECT_EQ(g_Battle.m_byZBreakReserve[0], 1);
    EXPECT_EQ(caster.wActNo, 24);
    // The time drops from 30 to 0, which places the caster before the enemy at 20.
    EXPECT_EQ(caster.dwAt, 0u);
    EXPECT_EQ(Button(0).m_byState, ZB_CLOSED);
    EXPECT_EQ(Button(0).m_nLastEffect, ZB_EFFECT_USED);
    // The Z-Break turn comes right behind the head.
    g_ActTurnWindow.Finish();
    // Moves past member 1 at the head; the next in line is the inserted turn of member 0 and not
    // the enemy.
    g_ActTurnWindow.ShiftOrder();
    g_ActTurnWindow.Refresh(0);
    EXPECT_EQ(g_ActTurnWindow.GetHeadObj(), 0);

    // A second press for the reserved member does nothing.
    g_ZBreakPanel.m_nDecided = 0;
    UseZBreak();
    // A refused press is not taken: the field keeps its 0, which is why it is cleared by hand
    // before the key is tried.
    EXPECT_EQ(g_ZBreakPanel.m_nDecided, 0);

    // Key 2 takes member 1, who was not casting.
    g_ZBreakPanel.m_nDecided = BUTTON_NONE;
    g_dwKeyTrigger = KEY_2;
    UseZBreak();
    EXPECT_EQ(g_Battle.m_byZBreakReserve[1], 1);
    EXPECT_EQ(g_BtObjWork[1].dwAt, 0u);
    // Action type 24 is given to a member who was interrupted while casting; member 1 had nothing
    // to stop.
    EXPECT_NE(g_BtObjWork[1].wActNo, 24);
}

TEST_F(ZBreak, KeyForAGreyedOrLockedButtonIsIgnored)
{
    Member(0, 100);
    Member(1, 100);
    g_GameState.m_wZBreak[1] = 0;  // not registered: greyed
    SetUpPanel();
    RefreshZBreakButtons();
    EXPECT_NE(Button(1).m_wButtonFlags & ZB_FLAG_GREYED, 0);
    // Key 2 names button 1 directly, so the greyed state has to be checked on the key path too.
    g_dwKeyTrigger = KEY_2;
    UseZBreak();
    EXPECT_EQ(g_Battle.m_byZBreakReserve[1], 0);

    // While the acting object plays a Z-Break (action type 21) the group is locked.
    SBtObjWork& actor = fx.Obj(2, BTF_PARTY);
    // The lock depends on who is acting, not on the button: member 0 has enough CP and is
    // registered, and key 1 is still refused.
    g_Battle.m_nActor = 2;
    actor.wActNo = 21;
    RefreshZBreakButtons();
    EXPECT_TRUE(g_ZBreakPanel.IsLocked());
    g_dwKeyTrigger = KEY_1;
    UseZBreak();
    EXPECT_EQ(g_Battle.m_byZBreakReserve[0], 0);
    actor.wActNo = 1;
    // The lock follows the action type when the buttons are refreshed, so a change of wActNo needs
    // this call before IsLocked is read.
    RefreshZBreakButtons();
    EXPECT_FALSE(g_ZBreakPanel.IsLocked());
}

TEST_F(ZBreak, ArrowKeysWrapPastGreyedButtons)
{
    for (int i = 0; i < 4; ++i)
        Member(i, 100);
    g_GameState.m_wZBreak[1] = 0;
    g_GameState.m_wZBreak[2] = 0;
    SetUpPanel();
    RefreshZBreakButtons();
    g_ZBreakPanel.m_nCurrent = 0;
    // With 1 and 2 greyed, right goes from 0 to 3 and then wraps to 0, and left wraps from 0 back
    // to 3. Up and down are reported as not handled and leave the current button alone.
    struct Step {
        DWORD key;
        int current;
        bool taken;
    } steps[] = {
        {KEY_RIGHT, 3, true}, {KEY_RIGHT, 0, true}, {KEY_LEFT, 3, true}, {KEY_UP, 3, false}, {KEY_DOWN, 3, false},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(g_ZBreakPanel.HandleDirection(s.key), s.taken);
        EXPECT_EQ(g_ZBreakPanel.m_nCurrent, s.current);
    }
}

TEST_F(ZBreak, DisableAndResetEndEverything)
{
    Member(0, 100);
    Member(1, 200);
    SetUpPanel();
    RefreshZBreakButtons();
    g_ZBreakPanel.Disable(0);
    EXPECT_EQ(Button(0).m_wButtonFlags & ZB_FLAG_USABLE, 0);
    EXPECT_NE(Button(1).m_wButtonFlags & ZB_FLAG_USABLE, 0);
    // 255 addresses the group instead of a single button, so button 1 loses its usable flag here
    // after surviving Disable(0).
    g_ZBreakPanel.Disable(255);
    EXPECT_EQ(Button(1).m_wButtonFlags & ZB_FLAG_USABLE, 0);
    g_ZBreakPanel.Reset();
    EXPECT_EQ(g_ZBreakPanel.m_wFlags, 0);
    EXPECT_EQ(Button(1).byLevel, 0);
    EXPECT_EQ(Button(1).m_byState, ZB_IDLE);
    EXPECT_FALSE(g_ZBreakPanel.IsEffectPlaying());
    // Not set up: a press does nothing.
    g_ZBreakPanel.m_nDecided = 0;
    UseZBreak();
    EXPECT_EQ(g_Battle.m_byZBreakReserve[0], 0);
}

TEST_F(ZBreak, PanelsAndGuestPanelsLayOut)
{
    // Slots 2 and 6 are left empty to show how each kind of panel treats a gap.
    for (int i : {0, 1, 3})
        fx.Obj(i, BTF_PARTY);
    for (int i : {4, 5, 7})
        fx.Obj(i, BTF_PARTY | BTF_GUEST);
    BattlePartyPanel_InitAll();
    BattlePartyPanel_Setup();
    // Party panels have fixed places 160 px apart, and slot 2 keeps its panel without an owner.
    // Guest panels stand 72 px apart and close up: object 7 takes the third place, 420 + 2 * 72 =
    // 564, and panel 6 stays unused.
    struct Want {
        int panel, x, y;
        WORD flags;
        bool owner;
    } want[] = {
        {0, 8, 398, PANEL_FULL | PANEL_IN_USE, true},      {1, 168, 398, PANEL_FULL | PANEL_IN_USE, true},
        {2, 328, 398, PANEL_FULL | PANEL_IN_USE, false},   {3, 488, 398, PANEL_FULL | PANEL_IN_USE, true},
        {4, 420, 4, PANEL_COMPACT | PANEL_IN_USE, true},   {5, 492, 4, PANEL_COMPACT | PANEL_IN_USE, true},
        {7, 564, 4, PANEL_COMPACT | PANEL_IN_USE, true},
    };
    for (const Want& w : want) {
        SCOPED_TRACE(w.panel);
        const CBattlePartyPanel& p = g_PartyPanel[w.panel];
        EXPECT_EQ(p.nX, w.x);
        EXPECT_EQ(p.nY, w.y);
        EXPECT_EQ(p.wFlags, w.flags);
        EXPECT_EQ(p.pOwner != nullptr, w.owner);
    }
    EXPECT_EQ(g_PartyPanel[6].wFlags, 0);
    EXPECT_EQ(g_nPanelTurnObj, -1);
}

TEST(PanelValues, ColoursAndFaceCells)
{
    // HP is red at 19 of 100, white from 20, and has its own colour when full. 0 of 0 EP is red,
    // so an empty maximum does not count as full. CP changes colour between 99 and 100.
    struct Colour {
        int gauge, value, max;
        DWORD colour;
    } colours[] = {
        {GAUGE_HP, 19, 100, 0xFFFF4444}, {GAUGE_HP, 20, 100, 0xFFFFFFFF}, {GAUGE_HP, 100, 100, 0xFFFFE35D},
        {GAUGE_EP, 0, 0, 0xFFFF4444},    {GAUGE_EP, 50, 100, 0xFFFFFFFF}, {GAUGE_CP, 0, 200, 0xFFFF4444},
        {GAUGE_CP, 99, 200, 0xFFFFFFFF}, {GAUGE_CP, 100, 200, 0xFFFF7E04},
    };
    for (const Colour& c : colours)
        EXPECT_EQ(PanelValueColor(c.gauge, c.value, c.max), c.colour) << c.gauge << " " << c.value;
    // The face changes between 60 and 59 and again between 30 and 29 of 100 HP; a member who is
    // down has a cell of its own.
    struct Face {
        int hp;
        bool down;
        int u, v;
    } faces[] = {{60, false, 16, 32}, {59, false, 144, 32}, {30, false, 144, 32}, {29, false, 16, 160},
                 {0, true, 144, 160}};
    for (const Face& f : faces) {
        // Starting at -1, which is no valid cell, shows that both outputs are written for each
        // face.
        int u = -1, v = -1;
        PanelFaceCell(f.hp, 100, f.down, &u, &v);
        EXPECT_EQ(u, f.u) << f.hp;
        EXPECT_EQ(v, f.v) << f.hp;
    }
}

}  // namespace
