/*
 * Renders extra views of the scene into off-screen targets and advances the map's animation. The
 * shadow pass picks one caster, from the battle or the field, and draws its model as a silhouette
 * seen from the light's side. The glow pass draws the scene again in glow mode, blurs it by
 * passing it between two small targets, and lays the result over the target that was bound before.
 * Both passes borrow global state such as the render pass number, which they put back before
 * returning because the other drawing code reads it.
 */
#include "field/field_frame_passes.h"

#include "core/main_window.h"
#include "core/settings.h"
#include "field/camera.h"
#include "field/field_frame.h"
#include "field/field_record.h"
#include "field/map_cache.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field/script_model.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/obj_file.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"

float g_fMapAnimTime = 0;

namespace {

constexpr int GLOW_PIXEL_SHADER = 1;
constexpr WORD CHR_LIVE = 0x0001;
constexpr WORD CHR_HIDDEN = 0x0080;
constexpr BYTE SHADOW_FROM_TARGET = 0x02;

// Pre-transformed with four texture-coordinate sets: the blur's taps.
struct SBlurVertex {
    float x, y, z, rhw;
    float uv[4][2];
};
// Four position floats (16 bytes) and four coordinate pairs (32 bytes) make 48; the layout has to
// match FVF_BLUR_VERTEX, because the device reads the vertices by that format.
static_assert(sizeof(SBlurVertex) == 48);
constexpr DWORD FVF_BLUR_VERTEX = D3DFVF_XYZRHW | D3DFVF_TEX4;

// One blur quad over the 128 x 128 target: each vertex samples its own
// texel, one to the left, one to the right and one below.
void DrawBlurQuad(float fUMax, float fVMax, float fTexelU, float fTexelV)
{
    // Direct3D 8 puts pixel centres on whole coordinates, so the half-pixel shift lines texels up
    // with pixels; without it the picture would drift with each blur step.
    constexpr float lo = -0.5f, hi = GLOW_BLUR_SIDE - 0.5f;
    const float corner[4][4] = {{lo, lo, 0, 0}, {hi, lo, fUMax, 0}, {lo, hi, 0, fVMax}, {hi, hi, fUMax, fVMax}};
    const float offset[4][2] = {{0, 0}, {-fTexelU, 0}, {fTexelU, 0}, {0, fTexelV}};
    SBlurVertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = {corner[i][0], corner[i][1], 0.0f, 1.0f, {}};
        for (int k = 0; k < 4; ++k) {
            v[i].uv[k][0] = corner[i][2] + offset[k][0];
            v[i].uv[k][1] = corner[i][3] + offset[k][1];
        }
    }
    CacheSetVertexShader(FVF_BLUR_VERTEX);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SBlurVertex));
    CountDraw(2, 4);
}

void BindAllStages(IDirect3DTexture8* pTexture)
{
    for (DWORD s = 0; s < 4; ++s)
        g_TextureCache.SetTexture(s, pTexture);
}

// Compares the bound surface with the wanted one, so a missing or refused target gives false. The
// previous target is not put back here; the caller does that.
bool SwitchTarget(int nIndex)
{
    SetRenderTargetIndex(nIndex);
    IDirect3DSurface8* p = g_RenderTargets[nIndex].m_pSurface;
    return p && GetCachedRenderTarget() == p;
}

void FullViewport()
{
    int w = 0, h = 0;
    GetBackBufferSize(&w, &h);
    SetViewport(0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h));
}

} // namespace

// ---- model shadow ----

int FindFieldShadowCaster()
{
    const SGameState& gs = FieldRecord();
    // The first match ends the search, so with several candidates the highest index casts the
    // shadow.
    for (int i = FIELD_ACTOR_COUNT - 1; i >= 0; --i) {
        const SFieldChr& c = gs.m_FieldChr[i];
        const SFieldActor& a = gs.m_FieldActor[i];
        if (a.m_wFlags & ACTOR_UNUSED)
            continue;
        if ((c.m_wKind & CHR_HIDDEN) || !(c.m_wKind & CHR_LIVE) || !(c.m_byProperty40 & SHADOW_FROM_TARGET))
            continue;
        if (a.m_wMapObject == MAP_OBJECT_NONE)
            continue;
        return i;
    }
    return -1;
}

// Steps back from the caster against the light's direction; the light's length does not matter.
// With light (0, -3, 4), position (10, 0, 5) and distance 100, the unit direction is (0, -0.6,
// 0.8) and the eye (10, 60, -75).
D3DXVECTOR3 ShadowViewEye(const D3DXVECTOR3& vPos, const D3DXVECTOR3& vLight, float fDistance)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &vLight);
    return vPos - n * fDistance;
}

// Returns before touching any target when the quality is below 2, the shadow texture is missing or
// there is no caster. Otherwise the shadow target and its viewport are still bound on return, so
// later drawing has to select its own.
void RenderShadowModel()
{
    if (g_Config.byShadowQuality < 2 || !GetShadowTargetTexture())
        return;
    D3DXVECTOR3 vPos;
    CObjFile* pModel = nullptr;
    float fDistance = 0;
    if (FieldInBattle()) {
        if (!g_FieldFrameHooks.pfnGetBattleShadowCaster ||
            !g_FieldFrameHooks.pfnGetBattleShadowCaster(&vPos, &pModel, &fDistance))
            return;
    } else {
        const int i = FindFieldShadowCaster();
        if (i < 0)
            return;
        const SGameState& gs = FieldRecord();
        const WORD wObj = gs.m_FieldActor[i].m_wMapObject;
        // The index is checked against the object count before the lookup, and a missing object
        // ends the pass.
        const SMapObject* pObj = wObj < g_wMapObjectCount ? GetMapObject(wObj) : nullptr;
        if (!pObj)
            return;
        vPos = pObj->vPos;
        pModel = pObj->pModel;
        fDistance = gs.m_FieldChr[i].m_fProperty52;
    }
    SetRenderTargetIndex(RENDER_TARGET_SHADOW);
    // Clearing comes before the model is drawn, so if RenderModelShadowView turns back early the
    // target is blank and holds no shadow from an earlier frame.
    if (g_pd3dDevice)
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FFFFFF, 1.0f, 0);
    SetViewport(0, 0, SHADOW_TARGET_SIDE, SHADOW_TARGET_SIDE);
    RenderModelShadowView(vPos, pModel, fDistance);
}

HRESULT RenderModelShadowView(const D3DXVECTOR3& vPos, CObjFile* pModel, float fDistance)
{
    const D3DXVECTOR3 vLight = g_SceneLight.dir.vDir;
    // A zero light vector has no direction: the eye would fall on the caster and the look-at
    // matrix would be undefined.
    if (!pModel || D3DXVec3LengthSq(&vLight) == 0.0f)
        return 0;
    SGameState& gs = FieldRecord();
    // Keeps just the fog bit, so the OR at the end brings fog back only if it was on and leaves
    // the other flags alone.
    const DWORD dwFog = gs.m_dwFlags & GAME_FLAG_FOG;
    gs.m_dwFlags &= ~GAME_FLAG_FOG;

    const D3DXVECTOR3 vEye = ShadowViewEye(vPos, vLight, fDistance);
    const D3DXVECTOR3 vUp(0, 1, 0);
    D3DXMATRIX view, proj;
    D3DXMatrixLookAtLH(&view, &vEye, &vPos, &vUp);

    // One and zero make the source replace what is in the target, and without depth testing the
    // model's parts cannot hide one another, which a flat silhouette does not need.
    CacheSetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    CacheSetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    CacheSetRenderState(D3DRS_ZENABLE, FALSE);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);

    const D3DXMATRIX savedView = g_matView, savedProj = g_matProj, savedViewProj = g_matViewProj;
    // Aspect 1 fits the square target. At distance 100 the 15 degree angle covers about 26 units
    // (2 * 100 * tan 7.5), so fDistance also decides how large the caster appears.
    D3DXMatrixPerspectiveFovLH(&proj, SHADOW_VIEW_FOV, 1.0f, SHADOW_VIEW_NEAR, SHADOW_VIEW_FAR);
    g_matView = view;
    g_matProj = proj;
    g_matViewProj = view * proj;
    SetSceneShaderConstants();

    const int nPass = g_nRenderPass;
    g_bModelNoCull = true;
    g_nRenderPass = RENDER_PASS_SILHOUETTE;
    pModel->Draw(g_pd3dDevice, true);
    g_bModelNoCull = false;
    g_nRenderPass = nPass;
    g_matView = savedView;
    g_matProj = savedProj;
    g_matViewProj = savedViewProj;
    gs.m_dwFlags |= dwFog;
    return 1;
}

// ---- glow ----

void RenderGlowPass()
{
    if ((FieldRecord().m_dwFlags2 & GAME_FLAG_B_NO_SCENE_PASSES) || !g_FieldFrame.bGlowSources ||
        !g_SurfaceEffects.m_bGlow)
        return;
    const int nTarget = GetRenderTargetIndex();
    // If the glow target cannot be bound, the old one is put back and nothing is drawn; otherwise
    // the glow scene would land on the wrong surface.
    if (!SwitchTarget(RENDER_TARGET_GLOW)) {
        SetRenderTargetIndex(nTarget);
        return;
    }
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    // The scene fills only a back-buffer-sized area of the glow target, the same area that fU and
    // fV cut out below.
    FullViewport();
    const int nPass = g_nRenderPass;
    g_nRenderPass = RENDER_PASS_GLOW;
    DrawMapScene(false);
    DrawScriptXFiles();
    g_DispList[9].Draw();
    g_DispList[0].Draw();
    g_nRenderPass = nPass;

    for (DWORD s = 0; s < 4; ++s) {
        CacheSetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        CacheSetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        CacheSetTextureStageState(s, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        CacheSetTextureStageState(s, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    SetBlendMode(0x20, 0);
    const float c0[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // The four blur taps are meant to be combined by the pixel shader, so this constant and the
    // shader have to be set before the first blur quad.
    SetPixelShaderConst(0, c0, 1);
    CacheSetPixelShader(g_D3DDeviceMngr.m_hPixelShader[GLOW_PIXEL_SHADER]);

    int w = 0, h = 0;
    GetBackBufferSize(&w, &h);
    const DWORD dwGlow = g_RenderTargets[RENDER_TARGET_GLOW].m_dwSize;
    const float gw = static_cast<float>(TargetWidth(dwGlow)), gh = static_cast<float>(TargetHeight(dwGlow));
    // The glow texture can be larger than the back buffer: 640 pixels in a 1024 wide texture give
    // fU 0.625 and a texel step of 1/1024. A zero size falls back to the whole texture without
    // offsets.
    const float fU = gw > 0 ? w / gw : 1.0f, fV = gh > 0 ? h / gh : 1.0f;
    const float fTexU = gw > 0 ? 1.0f / gw : 0.0f, fTexV = gh > 0 ? 1.0f / gh : 0.0f;
    constexpr float fBlurTexel = 1.0f / GLOW_BLUR_SIDE;

    // The two blur targets take turns as source and destination, since a texture cannot be sampled
    // while it is being drawn into. Only the first step reads the glow texture and needs its
    // cut-out; later steps read the full 128 x 128 picture.
    SetRenderTargetIndex(RENDER_TARGET_GLOW_BLUR);
    BindAllStages(GetGlowTexture());
    DrawBlurQuad(fU, fV, fTexU, fTexV);
    SetRenderTargetIndex(RENDER_TARGET_GLOW_BLUR2);
    BindAllStages(GetGlowBlurTexture());
    DrawBlurQuad(1, 1, fBlurTexel, fBlurTexel);
    SetRenderTargetIndex(RENDER_TARGET_GLOW_BLUR);
    BindAllStages(GetGlowBlurTexture2());
    DrawBlurQuad(1, 1, fBlurTexel, fBlurTexel);
    SetRenderTargetIndex(RENDER_TARGET_GLOW_BLUR2);
    BindAllStages(GetGlowBlurTexture());
    DrawBlurQuad(1, 1, fBlurTexel, fBlurTexel);
    // Draws the same source into the second blur target once more under another blend mode, on top
    // of the step just finished.
    SetBlendMode(0x24, 0);
    DrawBlurQuad(1, 1, fBlurTexel, fBlurTexel);
    CacheSetPixelShader(0);
    // Stages 1 to 3 still hold the first blur texture; releasing them keeps it out of later draws.
    // Stage 0 is bound anew below.
    for (DWORD s = 1; s < 4; ++s)
        g_TextureCache.SetTexture(s, nullptr);
    SetRenderTargetIndex(nTarget);
    FullViewport();

    SetBlendMode(0x24, 0);
    g_TextureCache.SetTexture(0, GetGlowBlurTexture2());
    DrawRect2D(0, 0, static_cast<float>(w), static_cast<float>(h), 0, 0, 1, 1, 0xFFFFFFFF, 0);
}

// ---- map animation ----

void UpdateMapAnimation(float fElapsed)
{
    // Without a map model the clock stands still, but the map objects are still updated. The
    // model's Update takes the running total, while UpdateUVAnim takes only this step.
    if (g_pMapModel) {
        g_fMapAnimTime += fElapsed;
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        g_pMapModel->Update(&m, g_fMapAnimTime);
        g_pMapModel->UpdateUVAnim(fElapsed);
    }
    UpdateMapObjects(fElapsed);
}
