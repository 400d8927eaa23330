// One short action script run for a few hundred frames through the battle's
// own update and the field frame on the real device (headless): the acting
// object walks up to its target and jumps back, an effect flashes on the
// target, the camera turns and a balloon opens over the actor. The real
// camera, effect works and balloon window draw it; frames are read back at
// each step of the script, checked and written out as pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../render/device_fixture.h"
#include "battle/battle.h"
#include "battle/battle_draw.h"
#include "battle_script/bs_opcode.h"
#include "battle_script/bs_present_text.h"
#include "battle_script/bt_balloon.h"
#include "core/frame_timer.h"
#include "core/math_util.h"
#include "core/settings.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/effect_manager.h"
#include "field/effect_work.h"
#include "field/field_frame.h"
#include "field/field_frame_color.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "field/map_light.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"
#include "testkit/bs_assembler.h"
#include "testkit/chip_writer.h"
#include "testkit/chr_camera.h"
#include "testkit/effect_writer.h"
#include "testkit/field_scene.h"
#include "testkit/screen_shot.h"
#include "ui/message_window.h"
#include "ui/window.h"
#include "ui/window_manager.h"
#include "win_base.h"

using testkit::BsAsm;
using testkit::BsLabel;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kSheetArchive = 7;
constexpr int kSlot = CHR_PARTY_SLOTS;
constexpr int kActor = 0, kTarget = 8;
constexpr DWORD kClearColor = 0xFF202020;
// The effect's flat orange and the balloon frame's purple: colours neither
// the floor nor the test sheet has.
constexpr DWORD kFlash = 0xFF8000;
constexpr WORD kBalloonTexel = 0xF80F;
constexpr DWORD kBalloon = 0x8800FF;
// The chip anchor of every facing frame: the picture's middle at its foot.
// The object's display record and its script block both carry it (a
// script start copies the block's anchors over the record's).
constexpr BYTE kAnchorX = 128, kAnchorY = 248;

int Channel(DWORD c, int s) { return static_cast<int>((c >> s) & 0xFF); }
bool Near(DWORD got, DWORD want, int tol)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(Channel(got, s) - Channel(want, s)) > tol)
            return false;
    return true;
}

struct Frame {
    std::vector<DWORD> px;
    DWORD at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return 0xDEADBEEF;
        return px[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFF;
    }
    // Pixels near a colour inside a box round (cx, cy); the whole frame
    // when r is 0.
    int Count(DWORD want, int tol, int cx = 0, int cy = 0, int r = 0) const
    {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if ((r == 0 || (std::abs(x - cx) <= r && std::abs(y - cy) <= r)) && Near(at(x, y), want, tol))
                    ++n;
        return n;
    }
    // Pixels of the test sheet's direction blocks: where the sprites are.
    bool SpriteAt(int x, int y) const
    {
        for (int d = 0; d < 8; ++d)
            if (Near(at(x, y), testkit::ExpandArgb4444(testkit::DirectionColour(d)) & 0xFFFFFF, 24))
                return true;
        return false;
    }
    int Differing(const Frame& o) const
    {
        int n = 0;
        for (size_t i = 0; i < px.size(); ++i)
            n += !Near(px[i] & 0xFFFFFF, o.px[i] & 0xFFFFFF, 8);
        return n;
    }
};

class BsPresentDevice : public RealDeviceOverArchives {
protected:
    void SetUp() override
    {
        RealDeviceOverArchives::SetUp();
        testkit::AddCharacterPrograms(archives, true);
        m_ids = testkit::AddDirectionSheet(archives, kSheetArchive);
        // A flat orange square that stays two seconds.
        testkit::EffPartDesc flash;
        flash.life = 2000;
        flash.shape = {-1, -1, 0, 1, 1, 0};
        flash.color1 = {{.argb = {255, 255, 128, 0}}};
        flash.drawFlags = BLEND_NO_CULL;
        const testkit::EffectDesc fx{.textures = {"", "", "", ""}, .flags = EFH_UNLIT, .parts = {flash}};
        archives.Add(EFFECT_ARCHIVE, "bsflash._EF", testkit::WriteEffectFile(fx));
        MountArchives();

        m_pBattle = std::make_unique<testkit::BattleFixture>();
        m_savedCamera = std::make_unique<CCamera>(g_Camera);
        m_savedDraw = g_DrawHooks;
        m_savedList = g_DispListHooks;
        m_savedModel = g_ModelHooks;
        m_savedFrame = g_FieldFrameHooks;
        m_store.Install();
        // The game clock steps by hand, one 30 Hz tick a pass.
        VrnClockSetManual(true);
        g_FrameTimer.Reset();
        g_FrameTimer.Resume(0);
    }
    void TearDown() override
    {
        BattleBalloon_CloseAll();
        for (CBattleBalloon& b : g_BattleBalloon)
            RemoveWindow(&b);
        EndAllEffects();
        ResetEffectWorks();
        for (SEffectData*& p : g_BtObjWork[kActor].hEffectData)
            CEffectMngr::Release(&p);
        m_floor.Release();
        ClearDispLists();
        testkit::ChrStoreBuffers::Remove();
        g_ChrFrame = SChrFrameState{};
        SetSpeakerHooks(SSpeakerHooks{});
        SetWindowGameState(nullptr, nullptr, nullptr);
        g_EffectHooks = SEffectHooks{};
        g_FieldFrameHooks = m_savedFrame;
        g_ModelHooks = m_savedModel;
        g_DispListHooks = m_savedList;
        g_DrawHooks = m_savedDraw;
        g_Camera = *m_savedCamera;
        SetFieldGameRecord(nullptr);
        m_pBattle.reset();
        VrnClockSetManual(false);
        ReleaseRenderDeviceResources();
        RealDeviceOverArchives::TearDown();
    }

    // A battle object of the test sheet standing at (x, z).
    static SBtObjWork& Place(testkit::BattleFixture& fx, int n, WORD wSide, float x, float z, float fDir)
    {
        SBtObjWork& o = fx.Obj(n, wSide);
        o.wActCount = 1;  // its idle action has started: the script runs undisturbed
        SBtChrDisp& d = g_BtChrDisp[n];
        d.Chr.m_wKind = BTD_SHADOW;  // shown
        d.Chr.m_vPos[0] = x;
        d.Chr.m_vPos[2] = z;
        d.Chr.m_dwColor = 0xFFFFFFFF;
        d.Chr.m_vScale[0] = d.Chr.m_vScale[1] = d.Chr.m_vScale[2] = 0.6f;
        d.byChipSlot[0] = kSlot;
        d.wModelNo = 0;
        d.vCentreSource = D3DXVECTOR3(0, 1.0f, 0);
        for (int k = 0; k < 8; ++k) {
            d.Chr.m_byAnchorX[k] = kAnchorX;
            d.Chr.m_byAnchorY[k] = kAnchorY;
        }
        g_Battle.SetFacing(&o, fDir);
        return o;
    }

    // One pass of the battle loop: the clock, the battle's update, the frame.
    Frame Step()
    {
        VrnClockAdvanceUs(33334);
        g_FrameTimer.Measure(false, true);
        g_FrameTimer.Accumulate();
        bool bFirst = true;
        g_Battle.Update(&bFirst);
        DrawFieldFrame(true, false);
        Frame f;
        UINT w = 0, h = 0;
        f.px = testkit::ReadBackBuffer(&w, &h);
        EXPECT_EQ(f.px.size(), size_t{kWidth} * kHeight);
        if (f.px.size() != size_t{kWidth} * kHeight)
            f.px.assign(size_t{kWidth} * kHeight, 0);
        return f;
    }

    static D3DXVECTOR3 Pos(int n)
    {
        const float* p = g_BtChrDisp[n].Chr.m_vPos;
        return D3DXVECTOR3(p[0], p[1], p[2]);
    }
    // Where the upper part of object n's sprite (the direction block, 1.8
    // units above its feet) is on the screen through the last frame's camera.
    static D3DXVECTOR3 Screen(int n)
    {
        const D3DXVECTOR3 w = Pos(n) + D3DXVECTOR3(0, 1.8f, 0);
        D3DXVECTOR3 s;
        ProjectToScreen(&w, &s, nullptr);
        return s;
    }
    static int ScreenX(int n) { return static_cast<int>(std::lround(Screen(n).x)); }
    static int ScreenY(int n) { return static_cast<int>(std::lround(Screen(n).y)); }

    std::unique_ptr<testkit::BattleFixture> m_pBattle;
    testkit::FieldFloorScene m_floor;
    std::unique_ptr<CCamera> m_savedCamera;
    SDrawHooks m_savedDraw;
    SDispListHooks m_savedList;
    SModelHooks m_savedModel;
    SFieldFrameHooks m_savedFrame;
    testkit::SheetIds m_ids{};
    testkit::ChrStoreBuffers m_store;
};

TEST_F(BsPresentDevice, WalkJumpEffectCameraAndBalloon)
{
    testkit::PrepareRealDevice();
    ASSERT_TRUE(testkit::StartRealDevice());
    ASSERT_NE(g_VertexShaders[VS_CHR2], 0u);
    ASSERT_EQ(LoadChrChip(m_ids.chip, kSlot), kSlot);
    ASSERT_EQ(LoadChrPat(m_ids.pat, kSlot), kSlot);

    // The game's wiring of the pieces that draw a battle.
    InitWindowManager();
    InstallGameStateHooks();
    InstallCameraHooks();
    InstallEffectHooks();
    InstallBattleDrawHooks();
    InstallBsCommands();
    InstallBsScriptHooks();
    g_bBsTextRecordOnly = false;
    // A green floor under the grid's middle, seen by the battle camera.
    ASSERT_TRUE(m_floor.Build(&g_GameState));
    D3DXMATRIX shift;
    D3DXMatrixTranslation(&shift, 8.0f, 0.0f, 8.0f);
    m_floor.Floor().Update(&shift, 0);
    InstallCameraHooks();  // the floor scene put a fixed view of its own
    // The camera as a battle map leaves it: a free yaw and a field of view.
    SCameraParam& cam = g_GameState.m_CameraParam;
    cam.m_fFov = 0.8f;
    cam.m_fDistance = 1.0f;
    cam.m_wYawMin = 0;
    cam.m_wYawMax = 360;
    g_Camera.SetParamBlock(&cam);
    g_GameState.m_dwFlags |= GAME_FLAGS_A_BATTLE | CAMFLAG_A_CONTROLLED;
    g_FieldFrame.dwClearColor = kClearColor;
    ResetSceneLight();
    SetLightColor(1, 1, 1);
    g_Config.byShadowQuality = 0;
    g_Config.nMinimapMode = 0;
    g_Config.bStatusMode = 0;
    g_Config.byFpsMode = 0;
    g_SceneColor = SColorTransition{};
    g_SceneDim = SSceneDim{};
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_MESSAGE), [](int, int) { return kBalloonTexel; });

    testkit::BattleFixture& fx = *m_pBattle;
    SBtObjWork& actor = Place(fx, kActor, BTF_PARTY, 12.0f, 8.0f, 270.0f);
    Place(fx, kTarget, BTF_ENEMY, 4.0f, 8.0f, 270.0f);

    // A weapon's reach of one cell: it has to walk up to the target.
    actor.BaseStatus.m_sRNG = actor.Status.m_sRNG = 1;
    actor.wTarget[0] = kTarget;
    actor.byTargetNum = 1;
    actor.byTargetCur = 0;
    const BYTE bounds[4] = {0, BT_GRID, 0, BT_GRID};
    std::memcpy(g_Battle.m_byMapBounds, bounds, sizeof(bounds));
    g_Battle.m_dwFlags |= BTL_LIVE;
    g_Battle.m_nActor = kActor;

    BsAsm a;
    BsLabel start = a.Label(), walked = a.Label(), jumped = a.Label(), flashed = a.Label(), turned = a.Label(),
            spoke = a.Label();
    a.Anchors({kAnchorX, kAnchorY, kAnchorX, kAnchorY, kAnchorX, kAnchorY, kAnchorX, kAnchorY, kAnchorX, kAnchorY,
               kAnchorX, kAnchorY, kAnchorX, kAnchorY, kAnchorX, kAnchorY});
    a.Entry(0, start).Bind(start);
    a.Op("effect_load", {int64_t(256), std::string("bsflash")});
    a.Op("walk_to_target", {int64_t(4000)}).Bind(walked);
    a.Op("leap_by", {int64_t(255), testkit::Milli(2), int64_t(0), int64_t(0), testkit::Milli(2), testkit::Milli(1)});
    a.Bind(jumped);
    a.Op("effect_put", {int64_t(255), int64_t(0), int64_t(254), int64_t(256), int64_t(0), int64_t(0), int64_t(0),
                        int64_t(0), int64_t(0), int64_t(0), int64_t(1000), int64_t(1000), int64_t(1000), int64_t(0)});
    a.Op("wait_set", {int64_t(300)}).Op("wait").Bind(flashed);
    a.Op("camera_yaw_by", {int64_t(90), int64_t(600)}).Op("camera_wait", {int64_t(1)}).Bind(turned);
    a.Op("balloon", {int64_t(255), std::string("Ha!"), int64_t(3000)});
    a.Op("wait_set", {int64_t(500)}).Op("wait").Bind(spoke);
    a.Op("wait_set", {int64_t(1000000)}).Op("wait");
    const std::vector<uint8_t> img = a.Image();
    std::memcpy(g_Battle.m_ScriptBlock[kActor].byData, img.data(), img.size());

    g_Battle.SetCamera(0, 0);
    Frame first = Step();
    const D3DXVECTOR3 home = Pos(kActor);
    const int homeX = ScreenX(kActor), homeY = ScreenY(kActor);
    ASSERT_TRUE(testkit::WritePng("bs_present_start.png", first.px, kWidth, kHeight));
    EXPECT_EQ(first.Count(kFlash, 24), 0);
    EXPECT_EQ(first.Count(kBalloon, 24), 0);
    StartObjScript(g_Battle, &actor, 0, 0, 0);

    // Runs frames until the script reaches the label; the frame of that pass.
    SBtScriptSlot& slot = g_Battle.m_ScriptBlock[kActor].Slot[0];
    int nFrames = 1;
    auto runTo = [&](BsLabel l, const char* what) {
        Frame f;
        for (int i = 0; i < 200; ++i) {
            f = Step();
            ++nFrames;
            if (slot.pCursor - slot.pBase >= a.At(l))
                return f;
        }
        ADD_FAILURE() << "the script never got past " << what << " (cursor " << (slot.pCursor - slot.pBase) << ")";
        return f;
    };

    // The walk: the actor stands beside its target, its sprite with it.
    Frame walk = runTo(walked, "the walk");
    const D3DXVECTOR3 there = Pos(kActor);
    EXPECT_GT(home.x - there.x, 4.0f) << there.x;
    EXPECT_TRUE(first.SpriteAt(homeX, homeY)) << homeX << "," << homeY;
    EXPECT_FALSE(walk.SpriteAt(homeX, homeY)) << "the sprite left its start";
    // Drawn where the actor now stands, by the anchors its script start gave it.
    EXPECT_TRUE(walk.SpriteAt(ScreenX(kActor), ScreenY(kActor))) << ScreenX(kActor) << "," << ScreenY(kActor);
    EXPECT_TRUE(walk.SpriteAt(ScreenX(kTarget), ScreenY(kTarget)));
    EXPECT_TRUE(testkit::WritePng("bs_present_walk.png", walk.px, kWidth, kHeight));

    // The jump: off the ground half-way, drawn higher on the screen, and
    // two units back.
    float fTop = 0.0f;
    int nTopX = ScreenX(kActor), nTopY = ScreenY(kActor);
    Frame air;
    for (int i = 0; i < 200 && slot.pCursor - slot.pBase < a.At(jumped); ++i) {
        Frame f = Step();
        ++nFrames;
        if (Pos(kActor).y > fTop) {
            fTop = Pos(kActor).y;
            nTopX = ScreenX(kActor);
            nTopY = ScreenY(kActor);
            air = f;
        }
    }
    ASSERT_GE(slot.pCursor - slot.pBase, a.At(jumped));
    EXPECT_GT(fTop, 0.5f);
    EXPECT_LT(nTopY, ScreenY(kActor) - 10);
    ASSERT_FALSE(air.px.empty());
    EXPECT_TRUE(air.SpriteAt(nTopX, nTopY)) << "the sprite flies with the actor: " << nTopX << "," << nTopY;
    EXPECT_NEAR(Pos(kActor).x, there.x + 2.0f, 0.01f);
    EXPECT_FLOAT_EQ(Pos(kActor).y, 0.0f);
    EXPECT_TRUE(testkit::WritePng("bs_present_jump.png", air.px, kWidth, kHeight));

    // The effect on the target: orange round its centre, nowhere before.
    EXPECT_EQ(walk.Count(kFlash, 24), 0);
    Frame flash = runTo(flashed, "the effect");
    const int tx = ScreenX(kTarget), ty = ScreenY(kTarget);
    EXPECT_GT(flash.Count(kFlash, 24, tx, ty, 80), 400) << tx << "," << ty;
    EXPECT_EQ(flash.Count(kFlash, 24), flash.Count(kFlash, 24, tx, ty, 80)) << "only round the target";
    EXPECT_TRUE(testkit::WritePng("bs_present_effect.png", flash.px, kWidth, kHeight));

    // The camera turn: nothing moves in the world, the picture does.
    const float fYaw = g_Camera.GetYaw();
    const D3DXVECTOR3 still = Pos(kTarget);
    Frame turn = runTo(turned, "the camera turn");
    EXPECT_NEAR(std::fmod(g_Camera.GetYaw() - fYaw + 720.0f, 360.0f), 90.0f, 0.5f);
    EXPECT_EQ(Pos(kTarget), still);
    EXPECT_GT(turn.Differing(flash), kWidth * kHeight / 10);
    EXPECT_TRUE(testkit::WritePng("bs_present_camera.png", turn.px, kWidth, kHeight));

    // The balloon: the message frame's purple above the actor.
    EXPECT_EQ(turn.Count(kBalloon, 24), 0);
    Frame talk = runTo(spoke, "the balloon");
    EXPECT_EQ(std::string(g_BsLastBalloon.szText), "Ha!");
    EXPECT_GT(talk.Count(kBalloon, 24), 1000);
    int nAbove = 0;
    for (int y = 0; y < ScreenY(kActor); ++y)
        for (int x = 0; x < kWidth; ++x)
            nAbove += Near(talk.at(x, y), kBalloon, 24);
    EXPECT_GT(nAbove, talk.Count(kBalloon, 24) / 2);
    EXPECT_TRUE(testkit::WritePng("bs_present_balloon.png", talk.px, kWidth, kHeight));

    // A few hundred frames on: the balloon has closed by its time, the
    // effect has ended, the script waits on.
    Frame late;
    while (nFrames < 300) {
        late = Step();
        ++nFrames;
    }
    EXPECT_EQ(late.Count(kBalloon, 24), 0);
    EXPECT_EQ(late.Count(kFlash, 24), 0);
    EXPECT_FALSE(BattleBalloon_IsAnyOpen());
    EXPECT_TRUE(slot.wFlags & BS_SLOT_RUNNING);
}

}  // namespace
