// The battle's live readouts on the real device (headless, 640 x 480): the
// turn-order bar with its icons, a preview arrow and the head glow, the
// bonus column, gauges on two levels and a condition message, read back
// and written out as a picture to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "battle_script/at_bonus_bar.h"
#include "battle_script/at_turn_window.h"
#include "battle_script/battle_gauge.h"
#include "battle_script/battle_popup.h"
#include "battle_script/battle_script_hooks.h"
#include "core/math_util.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/state_cache.h"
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

int R(DWORD c) { return static_cast<int>((c >> 16) & 0xFF); }
int G(DWORD c) { return static_cast<int>((c >> 8) & 0xFF); }
int B(DWORD c) { return static_cast<int>(c & 0xFF); }

class BattleInterfaceDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        SetViewStateHook(ViewState);
    }
    void TearDown() override
    {
        g_ActTurnWindow.Init(0);
        g_AtBonusBar.Init(0, 0);
        ClearPopups();
        ResetGauges();
        SetViewStateHook(nullptr);
        testkit::StopRealDevice();
    }
    static std::vector<DWORD> DrawFrame()
    {
        g_pd3dDevice->BeginScene();
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | kBackground, 1.0f, 0);
        SetBlendMode(34, 0);
        CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        g_AtBonusBar.Draw();
        g_ActTurnWindow.Draw();
        g_BtGauge[0].Draw(200, 300, 128, 8);
        g_BtGauge[1].Draw(200, 330, 128, 8);
        DrawPopups();
        g_pd3dDevice->EndScene();
        return testkit::ReadBackBuffer();
    }
};

TEST_F(BattleInterfaceDevice, BarColumnGaugesAndMessage)
{
    ASSERT_TRUE(testkit::StartRealDevice());
    testkit::BattleFixture fx;
    testkit::BattleTextures tex;
    ASSERT_NE(tex.tex[0], nullptr);
    InstallBattleScriptHooks();
    fx.SetMagic({{13, testkit::BtMagic{.kind2 = 7, .delay = 1000, .a2 = 150}}});
    fx.SetBonusWeights(7, 0, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    const DWORD ats[4][2] = {{0, 0}, {1, 40}, {8, 20}, {9, 60}};
    for (auto [n, at] : ats) {
        SBtObjWork& o = fx.Obj(static_cast<int>(n), n < 8 ? BTF_PARTY : BTF_ENEMY);
        o.dwAt = at;
        testkit::BattleFixture::SetStat(o, STAT_SPD, 100);
    }

    // The bar with the party member 0 at the head, aiming at object 8.
    g_ActTurnWindow.Init(1);
    g_AtBonusBar.Init(1, 7);
    g_ActTurnWindow.Initialize();
    g_AtBonusBar.Fill();
    g_ActTurnWindow.Finish();
    g_ActTurnWindow.Refresh(0);
    for (int i = 0; i < 30; ++i) {
        g_ActTurnWindow.Update(33.333332f);
        g_AtBonusBar.Update(33.333332f);
    }
    ASSERT_EQ(g_ActTurnWindow.GetHeadObj(), 0);
    g_ActTurnWindow.SetPreIcon(255);
    g_BtObjWork[0].byTargetNum = 1;
    g_BtObjWork[0].wTarget[0] = 8;
    g_ActTurnWindow.PreviewInit(&g_BtObjWork[0], BTC_CRAFT, 13, 0);
    for (int i = 0; i < 30; ++i)
        g_ActTurnWindow.Update(33.333332f);
    ASSERT_TRUE(g_ActTurnWindow.m_bSettled);
    ASSERT_NE(g_ActTurnWindow.FindIcon(&g_BtObjWork[8], true), nullptr);

    // A CP gauge one and a half bars full, an HP gauge at 60 %.
    g_BtGauge[0].Init(150, 100, GAUGE_CP);
    g_BtGauge[0].pTexture = tex.tex[0];
    g_BtGauge[1].Init(60, 100, GAUGE_HP);
    g_BtGauge[1].pTexture = tex.tex[0];

    // A condition message over object 9, standing at the screen's centre.
    BattleMsg_OpenCondition(&g_BtObjWork[9], "AB", 0xFFFF0000);
    for (int i = 0; i < 40 && g_BtConditionMsg[0].dwStep != 2; ++i)
        UpdatePopups(33.333332f);
    ASSERT_EQ(g_BtConditionMsg[0].dwStep, 2u);

    const std::vector<DWORD> px = DrawFrame();
    ASSERT_EQ(px.size(), 640u * 480u);
    EXPECT_TRUE(testkit::WritePng("battle_interface.png", px, 640, 480));
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };

    // The bar's strips run the whole height; below the icons they are blue.
    const DWORD strip = at(30, 470);
    EXPECT_NE(strip, kBackground);
    EXPECT_GT(B(strip), R(strip));
    EXPECT_EQ(at(80, 470), kBackground);
    // The head icon's party frame (texture 0 around (244, 126)) with the
    // blue glow added over it.
    const DWORD head = at(30, 30);
    EXPECT_GT(R(head), 200);
    EXPECT_GT(B(head), 200);
    // Object 8's old icon in slot 2 and its preview arrow beside it.
    const SActTurnIcon* old8 = g_ActTurnWindow.FindIcon(&g_BtObjWork[8], false);
    ASSERT_NE(old8, nullptr);
    EXPECT_NE(at(old8->nX + 16, old8->nY + 4), kBackground);
    // A bonus icon at the head position (56, 32) and one per row below.
    EXPECT_NE(at(56, 32), kBackground);
    EXPECT_NE(at(56, 58 + 16 + 34 * 3), kBackground);

    // CP level 1: the filled half in the second level's green, the rest in
    // the first level's full yellow; HP: yellow, then dark brown.
    const DWORD cpFull = at(230, 304), cpRest = at(300, 304);
    EXPECT_NEAR(R(cpFull), 0x88, 24);
    EXPECT_GT(G(cpFull), 0xA0);
    EXPECT_LT(B(cpFull), 40);
    EXPECT_GT(R(cpRest), 0xB0);
    EXPECT_GT(G(cpRest), 0xB0);
    EXPECT_LT(B(cpRest), 40);
    const DWORD hpFull = at(230, 334), hpEmpty = at(310, 334);
    EXPECT_GT(R(hpFull), 0xE0);
    EXPECT_GT(G(hpFull), 0x80);
    EXPECT_LT(B(hpFull), 40);
    EXPECT_NEAR(R(hpEmpty), 0x33, 12);
    EXPECT_NEAR(G(hpEmpty), 0x11, 12);
    EXPECT_LT(B(hpEmpty), 12);
    // The border around a gauge.
    EXPECT_NE(at(199, 303), kBackground);
    EXPECT_EQ(at(200, 320), kBackground);

    // The message's first letter stands left of the centre at its place.
    EXPECT_NE(at(308 + 8, 240 + 16), kBackground);
    EXPECT_EQ(at(308 - 20, 240 + 16), kBackground);

    // A bar of a battle set without it draws nothing.
    g_ActTurnWindow.Init(0);
    g_ActTurnWindow.Initialize();
    g_AtBonusBar.Init(0, 7);
    ResetGauges();
    g_BtGauge[0].bVisible = g_BtGauge[1].bVisible = 0;
    ClearPopups();
    const std::vector<DWORD> none = DrawFrame();
    for (DWORD c : none)
        ASSERT_EQ(c, kBackground);
}

}  // namespace
