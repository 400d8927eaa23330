/*
 * Builds and presents one field or battle frame. DrawFieldFrame queues objects into the display
 * lists, renders the helper textures, draws the scene in passes chosen by g_nRenderPass, and then
 * lays effects, fades and windows on top. The scene goes straight to the back buffer, or to one of
 * two copy targets when the blur, an effect or a capture needs it as a texture. Those targets swap
 * after each present, so the other one can serve as the previous frame. The spot settings live in
 * the field record and reach the shaders through GetSpotLight.
 */
#include "field/field_frame.h"

#include <cstring>

#include "win_base.h"

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "core/movie.h"
#include "core/screen_hooks.h"
#include "core/settings.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/corner_label.h"
#include "field/cut_in.h"
#include "field/effect_calls.h"
#include "field/emotion.h"
#include "field/feedback_blur.h"
#include "field/field_chr.h"
#include "field/field_frame_color.h"
#include "field/field_frame_passes.h"
#include "field/field_record.h"
#include "field/map_cache.h"
#include "field/map_object.h"
#include "field/minimap.h"
#include "field/place_name.h"
#include "field/portrait.h"
#include "field/script_model.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/fade.h"
#include "render/fog.h"
#include "render/obj_file.h"
#include "render/render_hooks.h"
#include "render/screen_capture.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"
#include "render/transition.h"
#include "render/zsort.h"
#include "ui/window.h"
#include "ui/window_manager.h"

SFieldFrameHooks g_FieldFrameHooks;
VRN_REGISTER_HOOK_TABLE(g_FieldFrameHooks);
SFieldFrameState g_FieldFrame;

namespace {

PFN_FIELD_DRAW_HOOK s_pfnSceneHook = nullptr;
PFN_FIELD_DRAW_HOOK s_pfnOverlayHook = nullptr;

constexpr int GREY_PIXEL_SHADER = 0;
constexpr int WINDOW_PICTURE_GREY_TINT = 3;

// The flag belongs to the caller, so each place that uses it logs its missing hook once instead of
// every frame.
void LogUnset(const char* pszName, bool* pbLogged)
{
    if (!*pbLogged) {
        *pbLogged = true;
        DebugPrintf("%s hook is not set\n", pszName);
    }
}

// Calls a hook without arguments, or logs once that it is missing.
#define FRAME_HOOK_CALL(member, name)                                                                          \
    do {                                                                                                       \
        if (g_FieldFrameHooks.member) {                                                                        \
            g_FieldFrameHooks.member();                                                                        \
        } else {                                                                                               \
            static bool s_bLogged = false;                                                                     \
            LogUnset(name, &s_bLogged);                                                                        \
        }                                                                                                      \
    } while (0)

bool FogFlagOn() { return (FieldRecord().m_dwFlags & GAME_FLAG_FOG) != 0; }
bool FlagsB(DWORD dwBit) { return (FieldRecord().m_dwFlags2 & dwBit) != 0; }

void BackBufferSize(float* pfW, float* pfH)
{
    int w = 0, h = 0;
    GetBackBufferSize(&w, &h);
    *pfW = static_cast<float>(w);
    *pfH = static_cast<float>(h);
}

void FullViewport()
{
    int w = 0, h = 0;
    GetBackBufferSize(&w, &h);
    SetViewport(0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h));
}

void SetStage0Filters(DWORD dwMag, DWORD dwMin)
{
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, dwMag);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, dwMin);
}

void SetVSConst(DWORD dwReg, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    CacheSetVertexShaderConstant(dwReg, v, 1);
}

// Switches to a copy target; whether the device took it.
bool UseTarget(int nIndex)
{
    // The switch can fail, so the cached target is compared with the wanted surface afterwards. A
    // target without a surface counts as a failure.
    SetRenderTargetIndex(nIndex);
    IDirect3DSurface8* pSurface = g_RenderTargets[nIndex].m_pSurface;
    return pSurface && GetCachedRenderTarget() == pSurface;
}

// The low bit names the target for this frame, 0 or 1. The feedback blur reads the opposite one.
int CurrentCopyTarget() { return g_wScreenTargetIndex & 1; }

// The copy target drawn back over the whole back buffer.
void DrawCopyTexture()
{
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // The copy is drawn one texel to one pixel, so point filtering keeps it from being softened.
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    CacheSetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    g_TextureCache.SetTexture(0, GetScreenTargetTexture());
    float w, h;
    BackBufferSize(&w, &h);
    const DWORD dwSize = GetScreenTargetSize();
    const float tw = static_cast<float>(TargetWidth(dwSize)), th = static_cast<float>(TargetHeight(dwSize));
    // The back buffer may cover only part of the texture, so u and v stop at its edge: 768 lines
    // in a texture 1024 high end at v 0.75.
    DrawRect2D(0, 0, w, h, 0, 0, tw > 0 ? w / tw : 1.0f, th > 0 ? h / th : 1.0f, 0xFFFFFFFF, 0);
}

void DrawGreyTint()
{
    float w, h;
    BackBufferSize(&w, &h);
    SetBlendMode(0x24, 0);
    g_TextureCache.SetTexture(0, nullptr);
    // An untextured green gradient or tint goes down first, and a cut-out of a window picture is
    // then stretched over the screen on top of it.
    DrawRect2D(0, 0, w, h, 0, 0, 1, 1, 0xFF006600, 0xFF002200);
    SetBlendMode(0x22, 0);
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_GREY_TINT));
    DrawRect2D(0, 0, w, h, 0.6953125f, 0.5078125f, 0.9921875f, 0.7421875f, 0xFFFFFFFF, 0);
}

void DrawWhiteScreen()
{
    float w, h;
    BackBufferSize(&w, &h);
    SetBlendMode(0x10020, 0);
    g_TextureCache.SetTexture(0, nullptr);
    DrawRect2D(0, 0, w, h, 0, 0, 1, 1, 0xFFFFFFFF, 0);
}

void SortAndDraw(int nList)
{
    // Sorting sets the order that Draw uses. A list drawn a second time in the frame can skip it
    // as long as nothing has been added since.
    g_DispList[nList].Sort();
    g_DispList[nList].Draw();
}

// The overlays of a full frame after the fade's first layer.
void DrawFrontOverlays(bool bBattle)
{
    if (bBattle)
        FRAME_HOOK_CALL(pfnDrawBattleHook, "CBattle::DrawHook");
    g_DispList[5].Draw();
    // The blend mode and alpha threshold are set again between the layers, because each drawer may
    // leave its own behind. Later layers cover earlier ones, so the mouse cursor comes last.
    SetBlendMode(0x22, 0);
    DrawFade(1);
    SetBlendMode(0x22, 0);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    DrawLetterbox();
    DrawPortraits();
    g_DispList[10].Draw();
    SetBlendMode(0x22, 0);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    DrawAllWindows();
    DrawPortraitsFront();
    DrawCornerLabel();
    FRAME_HOOK_CALL(pfnDrawBattleHelpPopup, "DrawBattleHelpPopup");
    if (!bBattle) {
        SetStage0Filters(D3DTEXF_POINT, D3DTEXF_POINT);
        DrawCutIns();
        SetStage0Filters(D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    }
    DrawMouseCursor();
}

void WaitForFrameLimit()
{
    while (!g_FrameTimer.IsIntervalDone(FRAME_LIMIT_TIMER)) {
        // Messages are handled while waiting, so the window keeps responding, and Sleep(0) offers
        // the rest of the time slice to other threads.
        PumpMessages();
        Sleep(0);
    }
}

void WorldIdentity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    CacheSetTransform(D3DTS_WORLD, &m);
}

// The hook takes no argument and returns nothing, so this wrapper drops the result of ClearScreen.
void ClearScreenHook() { ClearScreen(0); }
void ClearDepthHook() { ClearDepth(); }
void SetGlowSources() { g_FieldFrame.bGlowSources = 1; }

} // namespace

bool FieldGrayAccessoryOn()
{
    if (g_FieldFrameHooks.pfnIsGrayAccessoryOn)
        return g_FieldFrameHooks.pfnIsGrayAccessoryOn(255);
    static bool s_bLogged = false;
    // Without the hook the answer is false, which keeps the grey drawing off.
    LogUnset("IsGrayAccessoryOn", &s_bLogged);
    return false;
}

bool FieldInBattle() { return (FieldRecord().m_dwFlags & GAME_FLAGS_A_BATTLE) != 0; }

// ---- clears, view, constants ----

HRESULT ClearScreen(int)
{
    if (!g_pd3dDevice)
        return E_FAIL;
    const HRESULT hr =
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, g_FieldFrame.dwClearColor, 1.0f, 0);
    if (FAILED(hr))
        DebugTrace("ClearScreen is Failed\n");
    return hr;
}

HRESULT ClearDepth()
{
    if (!g_pd3dDevice)
        return E_FAIL;
    // The colours stay as they are; depth goes back to 1.0, the farthest value.
    return g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void ResetViewTransform() { CacheSetTransform(D3DTS_VIEW, &g_matView); }

void SetSceneShaderConstants()
{
    D3DXVECTOR3 vSpot;
    float fRadius = 0;
    // Without a spot the whole register is zeroed, so no centre or radius of an earlier frame
    // stays behind.
    if (GetSpotLight(&vSpot, &fRadius))
        SetVSConst(19, vSpot.x, vSpot.y, vSpot.z, fRadius);
    else
        SetVSConst(19, 0, 0, 0, 0);

    const SFogParam* pFog = g_Fog.GetActiveParam();
    // Equal start and end distances would divide by zero, so they count as no fog.
    if (FogFlagOn() && pFog && pFog->m_fEnd != pFog->m_fStart) {
        const float d = pFog->m_fEnd - pFog->m_fStart;
        // The two values make a line over distance. A fog from 10 to 50 gives -0.025 and 1.25,
        // which is 1 at distance 10 and 0 at 50.
        SetVSConst(23, -1.0f / d, pFog->m_fEnd / d, 0, 0);
    } else {
        SetVSConst(23, 0, 0, 0, 0);
    }
    SetVSConst(7, 0, 0, 0, 0);
    D3DXMATRIX t;
    // Shader constants hold one matrix column per register for dot products, while D3DX matrices
    // are stored by rows, hence the transpose. It fills registers 13 to 16.
    D3DXMatrixTranspose(&t, &g_matView);
    CacheSetVertexShaderConstant(13, &t, 4);
    D3DXVECTOR3 vEye;
    g_Camera.GetViewPos(&vEye);
    SetVSConst(18, vEye.x, vEye.y, vEye.z, 0);
    SetVSConst(0, 1.0f, 0.0f, 0.5f, 765.01f);
    const float f = g_SceneDim.fFactor;
    SetVSConst(22, f, f, f, f);
}

// ---- scene passes ----

void DrawMapScene(bool bFirst)
{
    if (FogFlagOn())
        SetFogRangeUnit();
    const float f = g_SceneDim.fFactor;
    SetVSConst(22, f, f, f, f);
    const bool bGrey = g_D3DDeviceMngr.m_bPixelShader && FieldGrayAccessoryOn();
    if (bGrey) {
        // These are the usual brightness weights of red, green and blue. They add up to 1, so
        // white keeps its full brightness.
        const float c0[4] = {0.3f, 0.59f, 0.11f, 1.0f};
        SetPixelShaderConst(0, c0, 1);
        CacheSetPixelShader(g_D3DDeviceMngr.m_hPixelShader[GREY_PIXEL_SHADER]);
    }
    // The first call of a frame rebuilds the mesh list. Later calls pass false and draw the same
    // list under another g_nRenderPass, so they depend on the first having run.
    if (bFirst) {
        DrawMapObjects();
        ResetMeshList();
        const D3DXVECTOR4 c = GetFieldSceneColor();
        // A scene colour with alpha 0 leaves the map model out, while the map objects drawn above
        // still appear.
        if (g_pMapModel && c.w != 0.0f) {
            AddModelToMeshList(&g_pMapModel->m_Root);
            g_pMapModel->SetColor(c.x, c.y, c.z, c.w);
            DrawMapObjectsCulled();
        }
    }
    DrawMeshList();
    DrawScriptXFiles();
    // The grey shader is taken off again so that it doesn't colour what follows the map.
    if (bGrey)
        CacheSetPixelShader(0);
}

void RenderSceneTexture()
{
    if (!g_SurfaceEffects.m_bReflection || FlagsB(GAME_FLAG_B_NO_SCENE_TEXTURE) || !g_pMapModel ||
        !g_pMapModel->m_bHasKind12)
        return;
    SRenderTarget& t = g_RenderTargets[RENDER_TARGET_GLOW];
    SetRenderTargetIndex(RENDER_TARGET_GLOW);
    if (g_pd3dDevice) {
        // Target 6 shares the frame's depth buffer unless it has one of its own.
        const DWORD dwClear = GetCachedDepthSurface() ? (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER) : D3DCLEAR_TARGET;
        g_pd3dDevice->Clear(0, nullptr, dwClear, 0xFF000000, 1.0f, 0);
    }
    SetViewport(0, 0, static_cast<DWORD>(TargetWidth(t.m_dwSize)), static_cast<DWORD>(TargetHeight(t.m_dwSize)));

    const D3DXVECTOR4 saved = GetFieldSceneColor();
    const float k = g_MapSettings.fDarkening;
    // The scene is darkened for the reflection by a factor on all four channels: 0.8 with a factor
    // of 0.5 becomes 0.4. The saved colour is put back at the end, or the main scene would be
    // darkened as well.
    SetFieldSceneColor(D3DXVECTOR4(saved.x * k, saved.y * k, saved.z * k, saved.w * k));
    g_FieldFrame.bSceneTexturePass = 1;
    // Characters drawn into the reflection are turned over about the
    // leader's height.
    g_ChrFrame.bSceneTexture = true;
    // Without a leader the height is 0.
    g_ChrFrame.fReflectionHeight = GetFieldChr(0) ? GetFieldChr(0)->m_vPos[1] : 0.0f;
    FogOff();
    SetStage0Filters(D3DTEXF_LINEAR, D3DTEXF_LINEAR);

    SetSceneShaderConstants();
    SetBlendMode(BLEND_ALPHA_TEST, 0);
    SetAlphaRef(BLEND_ALPHA_TEST, 1.0f);
    SortAndDraw(11);
    DrawMapObjectsLate();
    SetStreamCacheMode(1);
    SortAndDraw(7);
    SetStreamCacheMode(0);

    SetFieldSceneColor(saved);
    g_FieldFrame.bSceneTexturePass = 0;
    g_ChrFrame.bSceneTexture = false;
}

void DrawShadowsAndParticles(int)
{
    if (FlagsB(GAME_FLAG_B_NO_SCENE_PASSES))
        return;
    const bool bBattle = FieldInBattle();
    const WORD wFilter = g_D3DDeviceMngr.m_wTextureFilter;
    // The filter word holds one filter in each of its low three hex digits: 0x123 means 3 for
    // magnifying, 2 for minifying and 1 between mip levels.
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, wFilter & 0xF);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, (wFilter >> 4) & 0xF);
    CacheSetTextureStageState(0, D3DTSS_MIPFILTER, (wFilter >> 8) & 0xF);
    ResetViewTransform();

    SortAndDraw(3);
    SetStreamCacheMode(1);
    g_nRenderPass = RENDER_PASS_CHARACTERS;
    // Characters are drawn here before the map and write no depth in this pass, so the map can
    // still cover them. The list is drawn again further down against the map's depth.
    SortAndDraw(7);
    SetStreamCacheMode(0);

    SetBlendMode(BLEND_ALPHA_TEST, 0);
    g_nRenderPass = RENDER_PASS_OPAQUE;
    // This call builds the mesh list that the blended and the untested passes below draw again.
    DrawMapScene(true);
    if (bBattle)
        FRAME_HOOK_CALL(pfnDrawBattleBreakMap, "BattleBreakMap_Draw");
    CacheSetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);

    SortAndDraw(6);
    g_DispList[9].Draw();
    CacheSetRenderState(D3DRS_ALPHAREF, 8);

    // Shadows need the opaque ground and its depth in place, and they come before the blended
    // parts so that those can lie over them.
    if (bBattle)
        FRAME_HOOK_CALL(pfnDrawBattleShadows, "CBattle::DrawShadows");
    else
        DrawShadows();

    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    g_nRenderPass = RENDER_PASS_BLENDED;
    DrawMapScene(false);
    CacheSetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // The map's drawing can leave an object's matrix behind, which would displace the queued
    // primitives.
    WorldIdentity();
    g_ZSortRenderer.Flush();

    SetStreamCacheMode(1);
    // The order sorted above still holds, so the list is only drawn. The pass is no longer the
    // character one, so opaque characters write depth this time.
    g_DispList[7].Draw();
    SetStreamCacheMode(0);
    if (bBattle)
        FRAME_HOOK_CALL(pfnDrawRangeOverlay, "CBattle::DrawRangeOverlay");

    SortAndDraw(0);
    g_DispList[9].Draw();
    DrawTrailBuffers();
    SortAndDraw(1);

    SetBlendMode(BLEND_ALPHA_TEST, 0);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    g_Emotion.Draw();
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The last map pass comes after the characters and effects, so its parts can lie over them.
    g_nRenderPass = RENDER_PASS_NO_ZTEST;
    DrawMapScene(false);
}

void SetFieldRenderStates()
{
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    CacheSetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    CacheSetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
}

void DrawEffectGlowOverlay()
{
    if (!FlagsB(GAME_FLAG_B_NO_SCENE_PASSES) && g_FieldFrame.bEffectScreenCopy)
        DrawEffectGlowList();
}

void EnableEffectScreenCopy()
{
    // An effect can ask for the copy, but it is granted only if the setting is on and a copy
    // target exists.
    g_FieldFrame.bEffectScreenCopy = (g_SurfaceEffects.m_bScreenCopy && GetScreenTargetTexture()) ? 1 : 0;
}

void DisableEffectScreenCopy() { g_FieldFrame.bEffectScreenCopy = 0; }

// ---- the frame ----

void DrawFieldFrame(bool bPresent, bool bFade)
{
    ResetDebugState();
    if (!CheckDeviceLost() || !g_pd3dDevice)
        return;
    // An unpresented frame ends up in the copy target if there is one, otherwise in the back
    // buffer.
    const bool bToTexture = !bPresent && GetScreenTargetTexture();
    const bool bGrey = FieldGrayAccessoryOn();
    SGameState& gs = FieldRecord();
    // While the grey view is on, the radius is set back to the default on every frame, so another
    // value doesn't last.
    if (bGrey)
        gs.m_fSpotRadius = SPOT_RADIUS_DEFAULT;

    if (FAILED(g_pd3dDevice->BeginScene())) {
        g_FieldFrame.bSceneBegun = 0;
        // The scene was not opened, so the function leaves before it reaches EndScene.
        return;
    }
    g_FieldFrame.bSceneBegun = 1;
    g_FieldFrame.bGlowSources = 0;

    // Queue what the lists draw.
    const bool bBattle = FieldInBattle();
    ClearDispLists();
    // The request has to be cleared before the effects are submitted and read after that, so it
    // reflects this frame alone.
    g_FieldFrame.bEffectWantsCopy = 0;
    SubmitEffects();
    if (bBattle)
        FRAME_HOOK_CALL(pfnSubmitBattleObjects, "CBattle::SubmitObjects");
    else
        SubmitFieldChrs();

    if (FogFlagOn()) {
        g_Fog.Enable();
        FogOn();
        SetFogRangeUnit();
    } else {
        FogOff();
    }
    SetSceneShaderConstants();
    // The shadow model and the reflection are rendered before the frame's own target is chosen and
    // cleared. The reflection may share the frame's depth buffer, so drawing it later would damage
    // the scene's depth.
    RenderShadowModel();
    RenderSceneTexture();
    if (g_FieldFrame.bEffectWantsCopy)
        EnableEffectScreenCopy();
    else
        DisableEffectScreenCopy();

    const bool bCopy = GetScreenTargetTexture() != nullptr;
    const bool bBlur = g_FeedbackBlur.bActive != 0;
    if (bCopy && (g_FieldFrame.bEffectScreenCopy || bBlur || bToTexture)) {
        // The result is remembered because a refused switch must not lead to an old copy being
        // shown later on.
        g_FieldFrame.bTargetSet = UseTarget(CurrentCopyTarget()) ? 1 : 0;
    } else {
        g_FieldFrame.bTargetSet = 0;
        SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
    }
    ClearScreen(0);
    FullViewport();

    DrawShadowsAndParticles(1);
    RenderGlowPass();
    FogOff();
    SetFieldRenderStates();
    // The blur is drawn while the copy target is still set, so its result is part of the picture
    // that the next frame blends in. That makes the trail build up over several frames. Overlays
    // come later and therefore don't smear.
    DrawFeedbackBlur();
    FogOff();

    // From here on drawing goes to the final target, so windows and fades stay out of the copy the
    // blur reads next time.
    SetRenderTargetIndex(bToTexture ? CurrentCopyTarget() : RENDER_TARGET_BACKBUFFER);
    FullViewport();
    CacheSetRenderState(D3DRS_ZENABLE, FALSE);
    CacheSetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);

    // The frame went to a copy target (for the blur or an effect): show it.
    if (!bToTexture && bCopy && g_FieldFrame.bTargetSet && (bBlur || g_FieldFrame.bEffectScreenCopy))
        DrawCopyTexture();

    DrawEffectGlowOverlay();
    SetStage0Filters(D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    g_DispList[4].Draw();
    // Clamping keeps filtered pictures from drawing in texels from their opposite edge.
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);

    if (bGrey)
        DrawGreyTint();
    if (FlagsB(GAME_FLAG_B_WHITE_SCREEN))
        DrawWhiteScreen();

    SetBlendMode(0x22, 0);
    FogOff();
    WorldIdentity();
    if (g_byMovieState == MOVIE_STATE_PLAY)
        MovieMain();

    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    CacheSetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetBlendMode(0x422, 0);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);

    CallSceneDrawHook();
    // The mini-map, place name and overlays are left out of an unpresented frame, so a captured
    // picture shows the scene without them.
    if (bPresent) {
        g_MiniMap.Draw();
        FRAME_HOOK_CALL(pfnDrawGameOver, "GameOver::Draw");
        g_PlaceName.Draw();
        CallOverlayDrawHook();
    }
    // An unpresented frame can still ask for the first fade layer through bFade, but it gets no
    // windows or cursor.
    if (bPresent || bFade) {
        DrawFade(0);
        CacheSetRenderState(D3DRS_ZENABLE, FALSE);
        if (bPresent)
            DrawFrontOverlays(bBattle);
    }

    // The copy target may still be bound as a texture, and Direct3D doesn't allow a surface to be
    // read and rendered to at the same time.
    g_TextureCache.SetTexture(0, nullptr);
    if (!bToTexture)
        ClearDepth();
    else
        SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
    g_pd3dDevice->EndScene();
    // Leaving here keeps the target index unchanged, so a capture finds its picture in the current
    // copy target.
    if (!bPresent)
        return;

    const bool bLimit = g_Config.byFpsMode == 1;
    // The wait sits just before the present, and the interval is started again after it, so the
    // time spent drawing counts towards the limit.
    if (bLimit)
        WaitForFrameLimit();
    g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    // The frame just shown becomes the previous one: index 0 turns to 1, and the next frame reads
    // target 0 for its blur.
    g_wScreenTargetIndex = static_cast<SHORT>(g_wScreenTargetIndex ^ 1);
    // Before the blur was active, frames could go straight to the back buffer and leave the copy
    // target stale. One presented frame with the blur on has to pass before there is a picture to
    // blend.
    if (g_FeedbackBlur.bActive)
        g_FeedbackBlur.bReady = 1;
    if (bLimit)
        g_FrameTimer.SetInterval(FRAME_LIMIT_TIMER, FRAME_LIMIT_MS);
}

void CaptureFieldFrame(bool bGrey)
{
    const int nShape = GetCursorShape();
    // The cursor shape is set to -1 for the capture and put back afterwards. The frame has to be
    // drawn before CaptureScreen is called.
    SetCursorShape(-1);
    DrawFieldFrame(false, false);
    CaptureScreen(bGrey);
    SetCursorShape(nShape);
}

// ---- draw hooks of the mini-games ----

void SetSceneDrawHook(PFN_FIELD_DRAW_HOOK pfn) { s_pfnSceneHook = pfn; }
void CallSceneDrawHook()
{
    // With no function set, the call does nothing, so passing null to the setter takes a hook out.
    if (s_pfnSceneHook)
        s_pfnSceneHook();
}
void SetOverlayDrawHook(PFN_FIELD_DRAW_HOOK pfn) { s_pfnOverlayHook = pfn; }
void CallOverlayDrawHook()
{
    if (s_pfnOverlayHook)
        s_pfnOverlayHook();
}

// ---- spot effect ----

void ResetSpotMode()
{
    FieldRecord().m_bySpotMode = 0;
    FieldRecord().m_fSpotRadius = SPOT_RADIUS_DEFAULT;
}

// The grey view switches the spot on as well, without touching the stored mode.
bool IsSpotModeOn() { return FieldRecord().m_bySpotMode != 0 || FieldGrayAccessoryOn(); }

void SetSpotMode(BYTE byMode, float fRadius)
{
    FieldRecord().m_bySpotMode = byMode;
    // A radius of 0 keeps the present one, so the mode can be changed alone. SetSpotRadius stores
    // 0 as given.
    if (fRadius != 0.0f)
        FieldRecord().m_fSpotRadius = fRadius;
}

void SetSpotRadius(float fRadius) { FieldRecord().m_fSpotRadius = fRadius; }
BYTE GetSpotMode() { return FieldRecord().m_bySpotMode; }
void SetSpotChr(WORD wPartyIndex) { FieldRecord().m_wSpotChr = wPartyIndex; }

bool GetSpotLight(D3DXVECTOR3* pCentre, float* pfRadius)
{
    // When the spot is off both outputs stay unwritten, so callers have to check the result before
    // they use them.
    if (!IsSpotModeOn())
        return false;
    const SGameState& gs = FieldRecord();
    if (gs.m_bySpotMode == 1) {
        // An index beyond the actors (a bad script value) takes the leader.
        const int n = gs.m_wSpotChr < FIELD_ACTOR_COUNT ? gs.m_wSpotChr : 0;
        std::memcpy(pCentre, gs.m_FieldChr[n].m_vPos, sizeof(float) * 3);
    } else {
        // Modes other than 1 centre on the camera's target, raised by 1. The grey view with mode 0
        // comes this way too.
        g_Camera.GetTarget(pCentre);
        pCentre->y += 1.0f;
    }
    *pfRadius = gs.m_fSpotRadius;
    return true;
}

void InstallFieldFrameHooks()
{
    // The rendering and screen code reaches the field through these pointers, so it needs no
    // direct call into this code. They have to be filled before a frame or transition relies on
    // them.
    ScreenHooks().pfnClearScreen = ClearScreenHook;
    ScreenHooks().pfnClearDepth = ClearDepthHook;
    g_TransitionHooks.pfnClearDepth = ClearDepthHook;
    g_pfnCaptureFieldFrame = CaptureFieldFrame;
    g_ZSortHooks.pfnGetSpotLight = GetSpotLight;
    g_ModelHooks.pfnSetGlowSources = SetGlowSources;
    g_RenderHooks.pfnIsSpotModeOn = IsSpotModeOn;
}
