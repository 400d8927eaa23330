/*
 * Draws field frames on a fake device that records its calls, draws and shader constants, and
 * checks the order of passes, the choice of render target, the frame limit, the spot, fog and glow
 * set-up, the shadow view, the corner label and the feedback blur. The fixture replaces the
 * battle, overlay and cursor hooks with ones that write a mark into the device's own call log, so
 * hooks and device calls can be compared as one sequence. Nearly everything under test lives in
 * globals, which SetUp resets and TearDown restores or unhooks. Tests call Forget before the step
 * they measure, so that earlier calls do not count.
 */
#include "field/field_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "core/mouse_cursor.h"
#include "core/screen_hooks.h"
#include "core/settings.h"
#include "field/camera.h"
#include "field/corner_label.h"
#include "field/feedback_blur.h"
#include "field/field_frame_color.h"
#include "field/field_frame_passes.h"
#include "field/field_record.h"
#include "field/minimap.h"
#include "field/map_light.h"
#include "render/blend_mode.h"
#include "render/constant_capture.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/fog.h"
#include "render/obj_file.h"
#include "render/render_hooks.h"
#include "render/screen_capture.h"
#include "render/shapes.h"
#include "render/surface_effect.h"
#include "render/transition.h"
#include "render/zsort.h"
#include "win_base.h"

namespace {

// The hooks are plain function pointers and cannot capture the fixture, so they reach the device
// through this pointer. It is borrowed from m_pDevice, set once the base SetUp has made the device
// and cleared before the base TearDown.
testkit::FakeDevice* s_pDev = nullptr;

// The "@" sets hook marks apart from the device's own entries in the same log; Milestones strips
// it again.
void Mark(const char* psz) { s_pDev->Record(std::string("@") + psz); }

// Holds the game record lent to the field and the saved settings and cursor hooks. A test starts
// with the frame limit, minimap, status strip and fade switched off, so that what it draws or
// waits for comes from what it turns on itself.
class FieldFrameTest : public ConstantTest {
protected:
    void SetUp() override
    {
        ConstantTest::SetUp();
        s_pDev = m_pDevice.get();
        m_pState = std::make_unique<SGameState>();
        SetFieldGameRecord(m_pState.get());
        g_Camera.SetParamBlock(&m_pState->m_CameraParam);
        // Non-zero values, so that the eye and target constants checked later cannot match by
        // being left at zero.
        m_pState->m_CameraParam.m_vTarget[0] = 4;
        m_pState->m_CameraParam.m_vViewPos[2] = -6;
        g_FieldFrame = SFieldFrameState{};
        g_MiniMap = CMiniMap();
        HideCornerLabel();
        g_FeedbackBlur = SFeedbackBlur{};
        g_SceneDim = SSceneDim{};
        g_SceneColor = SColorTransition{};
        // The copy has to be taken before the lines below overwrite the settings; TearDown writes
        // it back.
        m_Config = g_Config;
        g_Config.byFpsMode = 0;
        g_Config.nMinimapMode = 0;
        g_Config.bStatusMode = 0;
        g_Config.nButtonMode = 0;
        g_Config.byShadowQuality = 0;
        g_Fade.m_byType = FADE_TYPE_NONE;
        g_SurfaceEffects = SSurfaceEffectSwitches{};

        SFieldFrameHooks& h = g_FieldFrameHooks;
        h = SFieldFrameHooks{};
        h.pfnSubmitBattleObjects = [] { Mark("SubmitObjects"); };
        h.pfnDrawBattleBreakMap = [] { Mark("BreakMap"); };
        h.pfnDrawBattleShadows = [] { Mark("BattleShadows"); };
        h.pfnDrawRangeOverlay = [] { Mark("RangeOverlay"); };
        h.pfnDrawBattleHook = [] { Mark("BattleHook"); };
        h.pfnDrawGameOver = [] { Mark("GameOver"); };
        h.pfnDrawBattleHelpPopup = [] { Mark("HelpPopup"); };
        h.pfnIsGrayAccessoryOn = [](int) { return s_bGrey; };
        SetSceneDrawHook([] { Mark("SceneHook"); });
        SetOverlayDrawHook([] { Mark("OverlayHook"); });
        m_CursorHooks = GetMouseCursorHooks();
        SMouseCursorHooks ch = {};
        ch.pfnResetTransforms = [] { Mark("Cursor"); };
        SetMouseCursorHooks(ch);
        s_bGrey = false;
        // Puts the frame's own functions into the hooks of other modules, among them the capture,
        // spot light, glow source and spot mode hooks that the tests call directly. TearDown sets
        // those to null.
        InstallFieldFrameHooks();
        Forget();
    }
    void TearDown() override
    {
        // The texture and the surface obtained from it hold separate references, so both are
        // released, while the device still exists. Clearing the slot keeps a later test from using
        // the old pointers. Only the two copy targets are covered; a test that fills other slots
        // has to empty them itself.
        for (int i = 0; i < 2; ++i) {
            SRenderTarget& t = g_RenderTargets[i];
            if (t.m_pSurface)
                t.m_pSurface->Release();
            if (t.m_pTexture)
                t.m_pTexture->Release();
            t = SRenderTarget{};
        }
        g_wScreenTargetIndex = 0;
        SetMouseCursorHooks(m_CursorHooks);
        SetSceneDrawHook(nullptr);
        SetOverlayDrawHook(nullptr);
        g_FieldFrameHooks = SFieldFrameHooks{};
        g_FeedbackBlur = SFeedbackBlur{};
        g_Fade.m_byType = FADE_TYPE_NONE;
        g_Config = m_Config;
        ScreenHooks().pfnClearScreen = nullptr;
        ScreenHooks().pfnClearDepth = nullptr;
        g_TransitionHooks = STransitionHooks{};
        g_pfnCaptureFieldFrame = nullptr;
        g_ZSortHooks.pfnGetSpotLight = nullptr;
        g_ModelHooks.pfnSetGlowSources = nullptr;
        g_RenderHooks.pfnIsSpotModeOn = nullptr;
        g_Camera.SetParamBlock(nullptr);
        SetFieldGameRecord(nullptr);
        s_pDev = nullptr;
        ConstantTest::TearDown();
    }
    // Two 1024 x 512 copy targets for the 640 x 480 back buffer.
    void MakeCopyTargets()
    {
        g_wScreenTargetIndex = 0;  // the ping-pong starts on copy target 0
        for (int i = 0; i < 2; ++i) {
            SRenderTarget& t = g_RenderTargets[i];
            ASSERT_EQ(Dev().CreateTexture(1024, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                          &t.m_pTexture),
                      D3D_OK);
            // GetSurfaceLevel adds a reference to the surface, which TearDown gives back.
            t.m_pTexture->GetSurfaceLevel(0, &t.m_pSurface);
            t.m_dwSize = MakeTargetSize(1024, 512);
        }
    }
    // The marks and the frame's device milestones, in order.
    std::vector<std::string> Milestones() const
    {
        std::vector<std::string> out;
        // Other entries, such as state changes and draws, are dropped, so an expected sequence
        // does not depend on how a pass does its drawing.
        for (const std::string& s : m_pDevice->m_Calls)
            if (s[0] == '@' || s == "BeginScene" || s == "EndScene" || s == "Present")
                out.push_back(s[0] == '@' ? s.substr(1) : s);
        return out;
    }
    // Quads over the whole 640 x 480 screen in the colour.
    int CountScreenQuads(DWORD dwDiffuse) const
    {
        int n = 0;
        for (const SCapturedDraw& d : m_pDevice->m_Draws) {
            // Draws with another vertex layout are passed over before their bytes are read as
            // SScreenVertex.
            if (d.nStride != sizeof(SScreenVertex))
                continue;
            const auto v = d.As<SScreenVertex>();
            // Vertex 0 is the top left corner and vertex 3 the bottom right. Both are shifted by
            // -0.5 because Direct3D 8 places pixel centres on whole coordinates: 0..640 becomes
            // -0.5..639.5, and 0..480 becomes -0.5..479.5.
            if (v[0].diffuse == dwDiffuse && v[0].x == -0.5f && v[0].y == -0.5f && v[3].x == 639.5f &&
                v[3].y == 479.5f)
                ++n;
        }
        return n;
    }
    // Compares whole log entries, so a call that is logged with arguments has to be given with
    // them.
    int CountCalls(const std::string& s) const
    {
        return static_cast<int>(std::count(m_pDevice->m_Calls.begin(), m_pDevice->m_Calls.end(), s));
    }
    // Matches the start of the entry only, since the log goes on after the target's address.
    bool RenderedTo(IDirect3DSurface8* p) const
    {
        char sz[64];
        std::snprintf(sz, sizeof(sz), "SetRenderTarget %p", static_cast<void*>(p));
        for (const std::string& s : m_pDevice->m_Calls)
            if (s.rfind(sz, 0) == 0)
                return true;
        return false;
    }

    // Static because the accessory hook cannot capture the fixture. SetUp puts it back to false,
    // as it would otherwise carry over from one test to the next.
    static inline bool s_bGrey = false;
    std::unique_ptr<SGameState> m_pState;
    SConfig m_Config;
    SMouseCursorHooks m_CursorHooks;
};

using Seq = std::vector<std::string>;

// Runs one frame per case and compares the marks in order. The battle marks need the battle flag;
// GAME_FLAG_B_NO_SCENE_PASSES then removes the break map, the shadows and the range overlay but
// leaves the object submission and the battle hook. Without bPresent the frame ends after the
// scene, with no overlays, cursor or Present.
TEST_F(FieldFrameTest, PassAndOverlayOrder)
{
    struct Case {
        const char* name;
        bool bPresent, bFade, bBattle, bGrey;
        DWORD dwFlagsB;
        Seq expected;
        // The fade layer is the one draw that shows up as a plain DrawPrimitive entry here; the
        // full-screen quads are counted from the captured vertices instead. It is expected when
        // either bPresent or bFade is set.
        int nFadeDraws;  // the colour fade's layer
    };
    const Case cases[] = {
        {"field frame", true, false, false, false, 0,
         {"BeginScene", "SceneHook", "GameOver", "OverlayHook", "HelpPopup", "Cursor", "EndScene", "Present"}, 1},
        {"battle frame", true, false, true, false, 0,
         {"BeginScene", "SubmitObjects", "BreakMap", "BattleShadows", "RangeOverlay", "SceneHook", "GameOver",
          "OverlayHook", "BattleHook", "HelpPopup", "Cursor", "EndScene", "Present"},
         1},
        {"battle without scene passes", true, false, true, false, GAME_FLAG_B_NO_SCENE_PASSES,
         {"BeginScene", "SubmitObjects", "SceneHook", "GameOver", "OverlayHook", "BattleHook", "HelpPopup", "Cursor",
          "EndScene", "Present"},
         1},
        {"scene only", false, false, false, false, 0, {"BeginScene", "SceneHook", "EndScene"}, 0},
        {"scene and fade", false, true, false, false, 0, {"BeginScene", "SceneHook", "EndScene"}, 1},
        {"grey accessory", true, false, false, true, 0,
         {"BeginScene", "SceneHook", "GameOver", "OverlayHook", "HelpPopup", "Cursor", "EndScene", "Present"}, 1},
        {"white screen", false, false, false, false, GAME_FLAG_B_WHITE_SCREEN, {"BeginScene", "SceneHook", "EndScene"},
         0},
    };
    InitGameWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pState->m_dwFlags = c.bBattle ? GAME_FLAGS_A_BATTLE : 0;
        m_pState->m_dwFlags2 = c.dwFlagsB;
        s_bGrey = c.bGrey;
        // The colour fade is on in each case, so the number of fade layers depends on the two
        // arguments alone.
        g_Fade.m_byType = FADE_TYPE_COLOR;
        Forget();
        DrawFieldFrame(c.bPresent, c.bFade);
        EXPECT_EQ(Milestones(), c.expected);
        EXPECT_EQ(CountCalls("DrawPrimitive"), c.nFadeDraws);
        EXPECT_EQ(CountScreenQuads(0xFF006600), c.bGrey ? 1 : 0);
        const bool bWhite = c.dwFlagsB & GAME_FLAG_B_WHITE_SCREEN;
        // White quads have two sources: the white screen flag adds one, and the grey accessory
        // adds one next to its 0xFF006600 quad.
        EXPECT_EQ(CountScreenQuads(0xFFFFFFFF), (bWhite ? 1 : 0) + (c.bGrey ? 1 : 0));
        if (c.bGrey) {
            // The test sets no radius itself, so a grey frame has to leave the default in the
            // record.
            EXPECT_EQ(m_pState->m_fSpotRadius, SPOT_RADIUS_DEFAULT);
        }
    }
    ReleaseDeviceVertexBuffers();
}

// Follows g_wScreenTargetIndex through a row of frames, so the order of the steps matters. The
// plain frame flips it from 0 to 1, which is why the blurred frame then renders into copy target 1
// and flips it back to 0.
TEST_F(FieldFrameTest, CopyTargetsFollowTheBlurAndTheCapture)
{
    MakeCopyTargets();
    IDirect3DSurface8* pCopy0 = g_RenderTargets[0].m_pSurface;
    IDirect3DSurface8* pCopy1 = g_RenderTargets[1].m_pSurface;

    // No blur, no effect copy: straight to the back buffer; the ping-pong
    // index flips with each Present.
    DrawFieldFrame(true, false);
    EXPECT_FALSE(RenderedTo(pCopy0));
    EXPECT_EQ(g_wScreenTargetIndex, 1);

    // A blur renders into the current copy target and draws it back; it is
    // ready for the next frame.
    SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
    ASSERT_EQ(StartFeedbackBlur(0, 0xFF000000, 0, 0, 0), 0u);
    Forget();
    DrawFieldFrame(true, false);
    EXPECT_TRUE(RenderedTo(pCopy1));
    EXPECT_TRUE(g_FieldFrame.bTargetSet);
    // Set once a blurred frame has been rendered into the copy target, so there is now a previous
    // picture to blend with.
    EXPECT_EQ(g_FeedbackBlur.bReady, 1);
    EXPECT_EQ(g_wScreenTargetIndex, 0);
    const auto& draws = Dev().m_Draws;
    ASSERT_FALSE(draws.empty());
    // The copy comes back over the whole screen with uv 0..640/1024, 0..480/512.
    bool bCopyBack = false;
    for (const SCapturedDraw& d : draws) {
        if (d.nStride != sizeof(SScreenVertex))
            continue;
        const auto v = d.As<SScreenVertex>();
        if (std::fabs(v[3].u - 0.625f) < 1e-6f && std::fabs(v[3].v - 0.9375f) < 1e-6f)
            bCopyBack = true;
    }
    EXPECT_TRUE(bCopyBack);

    // The switch to the copy target fails: the frame still completes on the
    // back buffer.
    SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
    Dev().FailMethod("SetRenderTarget", D3DERR_INVALIDCALL, 1);
    Forget();
    DrawFieldFrame(true, false);
    // The flag was true after the blurred frame, so the failed switch has to clear it. A stale
    // true would claim that the scene went into the copy target.
    EXPECT_FALSE(g_FieldFrame.bTargetSet);
    EXPECT_EQ(CountCalls("Present"), 1);
    StopFeedbackBlur(0);

    // The capture renders into the copy target, presents nothing and puts
    // the cursor shape back.
    SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
    SetCursorShape(5);
    Forget();
    g_pfnCaptureFieldFrame(false);
    // The index flips with Present, and the capture presents nothing, so after the call it still
    // names the target that was rendered into.
    EXPECT_TRUE(RenderedTo(g_RenderTargets[g_wScreenTargetIndex & 1].m_pSurface));
    EXPECT_EQ(CountCalls("Present"), 0);
    const Seq m = Milestones();
    EXPECT_EQ(std::count(m.begin(), m.end(), "Cursor"), 0);
    EXPECT_EQ(GetCursorShape(), 5);
    // Nothing was cleared for depth on the copy: the frame's own depth clear
    // is for the back buffer only.
    EXPECT_EQ(CountCalls("Clear 2 00000000 1"), 0);
}

// In Direct3D, EndScene may only follow a BeginScene that succeeded. A lost device stops the frame
// before BeginScene; a failed BeginScene leaves bSceneBegun false, and neither EndScene nor
// Present may follow.
TEST_F(FieldFrameTest, LostDeviceOrFailedBeginSkipsTheFrame)
{
    Dev().m_hrCooperative = D3DERR_DEVICELOST;
    DrawFieldFrame(true, false);
    EXPECT_EQ(CountCalls("BeginScene"), 0);
    Dev().m_hrCooperative = D3D_OK;
    Dev().FailMethod("BeginScene", D3DERR_INVALIDCALL, 1);
    Forget();
    DrawFieldFrame(true, false);
    EXPECT_FALSE(g_FieldFrame.bSceneBegun);
    EXPECT_EQ(CountCalls("Present"), 0);
    EXPECT_EQ(CountCalls("EndScene"), 0);
}

TEST_F(FieldFrameTest, FrameLimitKeepsFramesThirtyTwoMillisecondsApart)
{
    // With the manual clock the measured gaps come from the frame's own waiting and from
    // VrnClockAdvanceUs, not from how fast the machine runs the test.
    VrnClockSetManual(true);
    struct Case {
        BYTE byFpsMode;
        DWORD dwMinGap;
    };
    for (const Case& c : {Case{1, 32}, Case{0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.byFpsMode));
        g_Config.byFpsMode = c.byFpsMode;
        g_FrameTimer.SetInterval(FRAME_LIMIT_TIMER, 0);
        // Gives the limit a frame to count from; the gap is measured over the next one.
        DrawFieldFrame(true, false);
        const DWORD t0 = timeGetTime();
        DrawFieldFrame(true, false);
        const DWORD t1 = timeGetTime();
        if (c.dwMinGap)
            EXPECT_GE(t1 - t0, c.dwMinGap);
        else
            EXPECT_LT(t1 - t0, 2u);
        // Time spent elsewhere counts toward the wait.
        VrnClockAdvanceUs(40000);
        // The 40 ms just passed are longer than the 32 ms limit, so the next frame must not wait,
        // with the limit on or off.
        const DWORD t2 = timeGetTime();
        DrawFieldFrame(true, false);
        EXPECT_LT(timeGetTime() - t2, 2u);
    }
    // The clock is shared by the whole process, so the tests that follow need it running normally
    // again.
    VrnClockSetManual(false);
}

// Checks the vertex shader constants common to the scene: c13 and c14 from the view matrix, c18
// the eye, c19 the spot's position and radius, c22 the dimming and c23 the fog.
TEST_F(FieldFrameTest, SceneConstantsPerSpotModeAndFog)
{
    D3DXMatrixIdentity(&g_matView);
    g_matView._41 = 3;
    g_matView._42 = -2;
    m_pState->m_FieldChr[2].m_vPos[0] = 7;
    m_pState->m_FieldChr[2].m_vPos[1] = 8;
    m_pState->m_FieldChr[2].m_vPos[2] = 9;
    g_SceneDim.fFactor = 0.7f;
    SFogParam fog = {0, 20.0f, 120.0f, 1.0f};
    // The fog keeps the pointer and reads through it: the cases below change the local struct and
    // expect the new values. It must therefore be taken out again, by the Reset after the loop,
    // before the struct goes out of scope.
    g_Fog.SetActiveParam(&fog);
    D3DXVECTOR3 vTarget;
    g_Camera.GetTarget(&vTarget);
    D3DXVECTOR3 vEye;
    g_Camera.GetViewPos(&vEye);
    struct Case {
        const char* name;
        BYTE byMode;
        bool bFogFlag;
        float fStart, fEnd;
        std::array<float, 4> c19, c23;
    };
    // Fog turns into a factor and an offset on the view depth: for 20..120 these are -1/100 =
    // -0.01 and 120/100 = 1.2, giving 1 at depth 20 and 0 at depth 120. The empty range 50..50
    // must give zeros, not a division by zero. Mode 1 puts the spot on the chosen character, mode
    // 2 one unit above the camera target.
    const Case cases[] = {
        {"spot off, fog off", 0, false, 20, 120, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"on a party member", 1, true, 20, 120, {7, 8, 9, 33}, {-0.01f, 1.2f, 0, 0}},
        {"on the camera target", 2, true, 50, 50, {vTarget.x, vTarget.y + 1.0f, vTarget.z, 33}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpotMode(c.byMode, 33.0f);
        SetSpotChr(2);
        m_pState->m_dwFlags = c.bFogFlag ? GAME_FLAG_FOG : 0;
        fog.m_fStart = c.fStart;
        fog.m_fEnd = c.fEnd;
        Forget();
        SetSceneShaderConstants();
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(Dev().Constant(19)[k], c.c19[k], 1e-5f);
            EXPECT_NEAR(Dev().Constant(23)[k], c.c23[k], 1e-5f);
        }
        EXPECT_EQ(Dev().Constant(0), (std::array<float, 4>{1.0f, 0.0f, 0.5f, 765.01f}));
        EXPECT_EQ(Dev().Constant(7), (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ(Dev().Constant(22), (std::array<float, 4>{0.7f, 0.7f, 0.7f, 0.7f}));
        // The view matrix transposed: its columns.
        EXPECT_EQ(Dev().Constant(13), (std::array<float, 4>{1, 0, 0, 3}));
        EXPECT_EQ(Dev().Constant(14), (std::array<float, 4>{0, 1, 0, -2}));
        EXPECT_EQ(Dev().Constant(18), (std::array<float, 4>{vEye.x, vEye.y, vEye.z, 0}));
    }
    g_Fog.Reset();

    // The spot setters: a radius of 0 keeps the last one; the grey
    // accessory turns the spot on.
    SetSpotMode(0, 0.0f);
    EXPECT_EQ(m_pState->m_fSpotRadius, 33.0f);
    EXPECT_FALSE(IsSpotModeOn());
    EXPECT_FALSE(g_RenderHooks.pfnIsSpotModeOn());
    s_bGrey = true;
    EXPECT_TRUE(IsSpotModeOn());
    ResetSpotMode();
    EXPECT_EQ(m_pState->m_fSpotRadius, SPOT_RADIUS_DEFAULT);
    // A spot character beyond the actors takes the leader.
    SetSpotMode(1, 0);
    // Character 2, chosen in the loop above, stands at x 7, so keeping the old choice would show
    // in the x compared below.
    SetSpotChr(500);
    D3DXVECTOR3 v;
    float r = 0;
    ASSERT_TRUE(g_ZSortHooks.pfnGetSpotLight(&v, &r));
    EXPECT_EQ(v.x, m_pState->m_FieldChr[0].m_vPos[0]);
}

// The pass depends on three things: the glow switch, a source reported through pfnSetGlowSources,
// and the absence of GAME_FLAG_B_NO_SCENE_PASSES. Without a source it must not touch the device at
// all.
TEST_F(FieldFrameTest, GlowPassRunsOnlyWithGlowSources)
{
    // Glow targets: the screen-size target and the two blur targets.
    const int sizes[3][2] = {{1024, 512}, {128, 128}, {128, 128}};
    const int idx[3] = {RENDER_TARGET_GLOW, RENDER_TARGET_GLOW_BLUR, RENDER_TARGET_GLOW_BLUR2};
    for (int i = 0; i < 3; ++i) {
        SRenderTarget& t = g_RenderTargets[idx[i]];
        ASSERT_EQ(Dev().CreateTexture(sizes[i][0], sizes[i][1], 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                      D3DPOOL_DEFAULT, &t.m_pTexture),
                  D3D_OK);
        t.m_pTexture->GetSurfaceLevel(0, &t.m_pSurface);
        t.m_dwSize = MakeTargetSize(sizes[i][0], sizes[i][1]);
    }
    g_SurfaceEffects.m_bGlow = 1;
    Forget();
    RenderGlowPass();
    EXPECT_TRUE(Dev().m_Calls.empty());

    g_ModelHooks.pfnSetGlowSources();
    ASSERT_TRUE(g_FieldFrame.bGlowSources);
    Forget();
    RenderGlowPass();
    // Four blur quads, the last one once more, then the blurred glow over
    // the frame.
    int nBlur = 0;
    for (const SCapturedDraw& d : Dev().m_Draws)
        if (d.nStride == 48) {
            // A stride of 48 picks out the blur quads, as the final quad over the frame uses
            // SScreenVertex. Their first float is x, which must carry the same half-pixel shift.
            ++nBlur;
            const float* f = reinterpret_cast<const float*>(d.verts.data());
            EXPECT_EQ(f[0], -0.5f);
        }
    EXPECT_EQ(nBlur, 5);
    ASSERT_FALSE(Dev().m_Draws.empty());
    EXPECT_EQ(Dev().m_Draws.back().nStride, sizeof(SScreenVertex));
    EXPECT_TRUE(RenderedTo(g_RenderTargets[RENDER_TARGET_GLOW_BLUR2].m_pSurface));

    // With flags-B 0x10 the pass is skipped even with sources.
    m_pState->m_dwFlags2 = GAME_FLAG_B_NO_SCENE_PASSES;
    Forget();
    RenderGlowPass();
    EXPECT_TRUE(Dev().m_Draws.empty());
    // TearDown empties the two copy targets only, so these three slots are released and cleared
    // here.
    for (int i : idx) {
        g_RenderTargets[i].m_pSurface->Release();
        g_RenderTargets[i].m_pTexture->Release();
        g_RenderTargets[i] = SRenderTarget{};
    }
}

// A caster needs bit 0x1 of its kind set and 0x80 clear, bit 0x2 of m_byProperty40, a map object,
// and an actor that is in use. Each later case breaks one of these conditions, and -1 means that
// nobody casts.
TEST_F(FieldFrameTest, ShadowCasterAndView)
{
    struct Case {
        const char* name;
        WORD wKind;
        BYTE byShadow;
        WORD wObject;
        bool bUnused;
        bool bCasts;
    };
    const Case cases[] = {
        {"live, shadow target, object", 0x1, 0x2, 3, false, true},
        {"hidden", 0x81, 0x2, 3, false, false},
        {"not live", 0x0, 0x2, 3, false, false},
        {"no target flag", 0x1, 0x1, 3, false, false},
        {"no object", 0x1, 0x2, MAP_OBJECT_NONE, false, false},
        {"actor unused", 0x1, 0x2, 3, true, false},
    };
    // Takes the other actors out of the search, so that 40 is the sole candidate in the cases
    // below.
    for (auto& a : m_pState->m_FieldActor)
        a.m_wMapObject = MAP_OBJECT_NONE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pState->m_FieldChr[40].m_wKind = c.wKind;
        m_pState->m_FieldChr[40].m_byProperty40 = c.byShadow;
        m_pState->m_FieldActor[40].m_wMapObject = c.wObject;
        m_pState->m_FieldActor[40].m_wFlags = c.bUnused ? ACTOR_UNUSED : 0;
        EXPECT_EQ(FindFieldShadowCaster(), c.bCasts ? 40 : -1);
    }
    // The highest number wins.
    m_pState->m_FieldChr[41] = m_pState->m_FieldChr[40];
    m_pState->m_FieldActor[41] = m_pState->m_FieldActor[40];
    // The last case left actor 40 unused, and the copy to 41 took that flag along, so both have to
    // be brought back into use.
    m_pState->m_FieldActor[40].m_wFlags = 0;
    m_pState->m_FieldActor[41].m_wFlags = 0;
    EXPECT_EQ(FindFieldShadowCaster(), 41);

    // The eye lies the given distance from the target, against the light. (0, -3, 4) has length 5,
    // so at distance 10 it becomes (0, -6, 8), and (1, 2, 3) minus that is (1, 8, -5).
    const D3DXVECTOR3 eye = ShadowViewEye(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, -3, 4), 10);
    EXPECT_NEAR(eye.x, 1, 1e-5f);
    EXPECT_NEAR(eye.y, 2 + 6, 1e-5f);
    EXPECT_NEAR(eye.z, 3 - 8, 1e-5f);

    // No model or no light: nothing, and the matrices stay.
    ResetSceneLight();
    g_SceneLight.dir.vDir = D3DXVECTOR3(0, 0, 0);
    const D3DXMATRIX before = g_matView;
    EXPECT_EQ(RenderModelShadowView(D3DXVECTOR3(0, 0, 0), nullptr, 10), 0);
    EXPECT_EQ(g_matView, before);
    ResetSceneLight();
}

// The label takes 800 ms to appear and 1000 ms to go: 400 ms give 255 x 400 / 800 = 127.5, and 500
// ms of the way out give the same. On reaching 255 it starts to fade out within the same update,
// with no hold in between.
TEST_F(FieldFrameTest, CornerLabelFadesInAndOut)
{
    struct Step {
        float dt;
        SHORT state;
        DWORD alpha;
    };
    ShowCornerLabel();
    EXPECT_EQ(g_CornerLabel.nState, CORNER_LABEL_FADING_IN);
    EXPECT_EQ(g_CornerLabel.sprite.m_Sprite.m_nX, 8);
    EXPECT_EQ(g_CornerLabel.sprite.m_Sprite.m_nY, 464);
    EXPECT_EQ(g_CornerLabel.sprite.m_Sprite.m_dwDiffuse >> 24, 0u);
    const Step steps[] = {
        {400, CORNER_LABEL_FADING_IN, 127}, {400, CORNER_LABEL_FADING_OUT, 255},
        {500, CORNER_LABEL_FADING_OUT, 127}, {500, CORNER_LABEL_HIDDEN, 0},
    };
    for (const Step& s : steps) {
        UpdateCornerLabel(s.dt);
        EXPECT_EQ(g_CornerLabel.nState, s.state);
        // Half-way values fall on 127.5, so a difference of 1 is allowed for rounding.
        EXPECT_NEAR(static_cast<int>(g_CornerLabel.sprite.m_Sprite.m_dwDiffuse >> 24), static_cast<int>(s.alpha), 1);
    }
    // Drawn only while shown, with alpha reference 8 restored afterwards.
    Forget();
    DrawCornerLabel();
    EXPECT_TRUE(Dev().m_Draws.empty());
    ShowCornerLabel();
    CacheSetRenderState(D3DRS_ALPHAREF, 100);
    Forget();
    CacheSetRenderState(D3DRS_ALPHAREF, 100);
    DrawCornerLabel();
    // The alpha is still 0 right after ShowCornerLabel, yet one draw is expected: the label's
    // state decides whether it is drawn, not its alpha.
    EXPECT_EQ(Dev().m_Draws.size(), 1u);
    EXPECT_EQ(CacheGetRenderState(D3DRS_ALPHAREF), 100u);
    HideCornerLabel();
    EXPECT_EQ(g_CornerLabel.nState, CORNER_LABEL_HIDDEN);
}

TEST_F(FieldFrameTest, FeedbackBlurDrawsFromTheSecondFrame)
{
    MakeCopyTargets();
    ASSERT_EQ(StartFeedbackBlur(0, 0x80406080, 0, 1, 10), 0u);
    Forget();
    DrawFeedbackBlur();
    EXPECT_TRUE(Dev().m_Draws.empty());  // no previous frame yet
    g_FeedbackBlur.bReady = 1;
    g_FeedbackBlur.fStrength = 0.5f;
    struct Case {
        DWORD dwMode;
        DWORD dwColor;
    };
    // The strength of 0.5 acts on different channels. Normal mode scales the alpha, 0x80 to 0x40,
    // and keeps the colour; additive mode scales the colour, 40 60 80 to 20 30 40 in hex, and sets
    // the alpha to FF.
    for (const Case& c : {Case{0, 0x40406080}, Case{FEEDBACK_BLUR_ADDITIVE, 0xFF203040}}) {
        g_FeedbackBlur.dwMode = c.dwMode;
        Forget();
        DrawFeedbackBlur();
        ASSERT_EQ(Dev().m_Draws.size(), 1u);
        const auto v = Dev().m_Draws[0].As<SScreenVertex>();
        EXPECT_EQ(v[0].diffuse, c.dwColor);
        // Zoomed by 10 virtual pixels on every side.
        EXPECT_NEAR(v[0].x, -10.5f, 1e-4f);
        // 479.5 + 10 = 489.5. The quad grows while its texture coordinates stay at 0.625, and that
        // is what enlarges the previous picture.
        EXPECT_NEAR(v[3].y, 489.5f, 1e-4f);
        EXPECT_NEAR(v[3].u, 0.625f, 1e-6f);
    }
}

} // namespace
