// The battle HUD on the real device (headless, 640 x 480): party panels,
// a guest panel, a shown and a greyed Z-Break button, the command ring and
// an experience window, read back and written out as a picture to look at.
#include <gtest/gtest.h>

#include "battle/battle_hooks.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_command_menu.h"
#include "battle_script/bt_panel.h"
#include "battle_script/bt_pending.h"
#include "battle_script/bt_result.h"
#include "core/frame_timer.h"
#include "core/math_util.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/state_cache.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"

namespace {

constexpr DWORD kBackground = 0x404040;

void ViewState(D3DVIEWPORT8* vp, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *vp = {0, 0, 640, 480, 0.0f, 1.0f};
    D3DXMatrixIdentity(proj);
    D3DXMatrixIdentity(view);
}

// The colour a cell of the test textures has (each 16 x 16 cell tells its
// column, row and texture), for the texel (u, v) of texture n.
DWORD Cell(int n, int u, int v) { return testkit::BattleTextures::Texel(n, u, v); }

class HudDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        SetViewStateHook(ViewState);
    }
    void TearDown() override
    {
        g_BattleCommandMenu.Hide();
        g_ZBreakPanel.Reset();
        g_BattleExpWindow[0].Hide();
        *GetBattleFaceSlot(0) = nullptr;
        for (WORD& w : g_GameState.m_wZBreak)
            w = 0;
        SetViewStateHook(nullptr);
        testkit::StopRealDevice();
    }
};

TEST_F(HudDevice, PanelsButtonsRingAndExperience)
{
    ASSERT_TRUE(testkit::StartRealDevice());
    testkit::BattleFixture fx;
    testkit::BattleTextures tex;
    ASSERT_NE(tex.tex[4], nullptr);
    InstallBattleScriptHooks();
    InstallBattleHudHooks();
    for (int n : {0, 1}) {
        SBtObjWork& o = fx.Obj(n, BTF_PARTY);
        o.ZCraftUse[0].byData[0] = 1;
    }
    fx.Obj(4, BTF_PARTY | BTF_GUEST);
    g_BtObjWork[0].Status.m_wCP = 100;
    g_GameState.m_wZBreak[0] = 1;  // member 1 has none registered: greyed
    g_Battle.m_nActor = -1;

    g_BtHudHooks.pfnInitPartyPanels();
    g_BtHudHooks.pfnSetupInterface();
    g_BtDrawHooks.pfnOpenCommandMenu(0);
    for (int i = 0; i < 12; ++i)
        g_BtHudHooks.pfnUpdateInterface(33.333332f);
    ASSERT_TRUE(g_BtHudHooks.pfnIsCommandMenuOpen());
    ASSERT_EQ(g_ZBreakPanel.m_Button[0].m_byState, ZB_SHOWN);
    *GetBattleFaceSlot(0) = tex.tex[2];
    OpenBattleExpWindow(0, 300, 1000, 10);
    g_BattleExpWindow[0].ShowAtOnce();

    g_pd3dDevice->BeginScene();
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | kBackground, 1.0f, 0);
    SetBlendMode(34, 0);
    CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_BtDrawHooks.pfnDrawPartyPanels();
    g_BtDrawHooks.pfnDrawZBreakPanel();
    g_BtDrawHooks.pfnDrawCommandMenu();
    g_BattleExpWindow[0].Draw();
    g_pd3dDevice->EndScene();
    const std::vector<DWORD> px = testkit::ReadBackBuffer();
    ASSERT_EQ(px.size(), 640u * 480u);
    EXPECT_TRUE(testkit::WritePng("battle_hud.png", px, 640, 480));
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };

    // Panel frames of members 1 and 2 (empty slot) on texture 0, below the gauges.
    EXPECT_EQ(at(168 + 130, 398 + 78), Cell(0, 130, 62));
    EXPECT_EQ(at(328 + 130, 398 + 78), Cell(0, 130, 62));
    // Nothing right of the last party panel's slot but the guest row up top.
    EXPECT_EQ(at(636, 470), kBackground);
    // The guest's compact plate at the top right (one guest: x 564).
    EXPECT_EQ(at(564 + 40, 4 + 6), Cell(0, 192 + 40, 49 + 6));
    // Member 1's button greyed, member 0's shown (not the greyed cell).
    EXPECT_EQ(at(240 + 8, 398 + 8), Cell(4, 208 + 32, 160 + 24));
    EXPECT_NE(at(80 + 8, 398 + 8), Cell(4, 208 + 32, 160 + 24));
    EXPECT_NE(at(80 + 8, 398 + 8), kBackground);
    // The ring's attack button: its normal cell of texture 4 at (530, 120).
    EXPECT_EQ(at(530 - 40 + 72, 120 - 16 + 24), Cell(4, 72, 24));
    // Run, the last button, at (556, 280).
    EXPECT_EQ(at(556 - 40 + 72, 280 - 16 + 24), Cell(4, 80 + 72, 64 + 24));
    // The experience window stands at x 360 with the member's face.
    const CBattleExpWindow& w = g_BattleExpWindow[0];
    EXPECT_EQ(w.m_fX, 360.0f);
    EXPECT_EQ(at(360 + 2 + 48, static_cast<int>(w.m_fY) - 40 + 60), Cell(2, 16 + 48, 60));
}

}  // namespace
