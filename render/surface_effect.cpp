/*
 * Decides from the device caps, the settings and the render targets which material effects can be
 * shown, and sets up shader, constants and texture stages for a material drawn with one.
 * InitSurfaceEffects comes first: it offers the effect functions to g_ModelHooks, fills
 * g_SurfaceEffects and loads the cloud shadow. An effect function then selects its vertex shader,
 * binds the base texture on stage 0 and either combines a second texture on stage 1 or disables
 * that stage, as it does when the effect's switch is off. What it sets stays in force until
 * something sets it again.
 */
#include "render/surface_effect.h"

#include "core/debug_log.h"
#include "core/math_util.h"
#include "core/settings.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/obj_file.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

SSurfaceEffectSwitches g_SurfaceEffects;
BYTE g_bObjectsDrawn;
IDirect3DTexture8* g_pCloudShadowTexture;

void InitSurfaceEffects()
{
    // Only empty hooks are filled, so a function installed earlier stays in place, and a repeated
    // call after a device rebuild leaves them as they are.
    SModelHooks& h = g_ModelHooks;
    if (!h.pfnMetalEffect)
        h.pfnMetalEffect = MetalEffect;
    if (!h.pfnMetalEnvEffect)
        h.pfnMetalEnvEffect = MetalEnvEffect;
    if (!h.pfnSphereEnvEffect)
        h.pfnSphereEnvEffect = SphereEnvEffect;
    if (!h.pfnReflectionEffect)
        h.pfnReflectionEffect = ReflectionEffect;
    if (!h.pfnSetCloudShadowStage)
        h.pfnSetCloudShadowStage = SetCloudShadowStage;
    // This looks at the glow textures, render targets and depth surface, so they have to exist
    // before the call; otherwise the effects that need them are switched off.
    SupportsBumpMapping(g_pd3dDevice);
    // A device release flushed the cache, so the old pointer means nothing.
    g_pCloudShadowTexture = nullptr;
    if (!g_pd3dDevice)
        return;
    IDirect3DTexture8* pTexture = nullptr;
    // One mip level and no colour key. A failed load is only logged: the pointer stays null and
    // SetCloudShadowStage then disables stage 1.
    if (FAILED(g_TextureCache.LoadTextureLB(1, CLOUD_SHADOW_TEXTURE, &pTexture, CLOUD_SHADOW_ARCHIVE, 0)) ||
        !pTexture) {
        DebugPrintf("InitSurfaceEffects(): %s が読めない\n", CLOUD_SHADOW_TEXTURE);
        return;
    }
    g_pCloudShadowTexture = pTexture;
}

// Starts with every switch on and clears those whose needs are not met. The answer is in
// g_SurfaceEffects; the return value is true on every path.
bool SupportsBumpMapping(IDirect3DDevice8* pDevice)
{
    SSurfaceEffectSwitches& s = g_SurfaceEffects;
    s = SSurfaceEffectSwitches{1, 1, 1, 1, 1};
    D3DCAPS8 caps = {};
    // Without a device nothing can be shown.
    if (!pDevice || FAILED(pDevice->GetDeviceCaps(&caps))) {
        s = SSurfaceEffectSwitches{};
        return true;
    }
    // Missing bump mapping is only logged and turns no switch off. The test holds only when both
    // caps bits are absent.
    if (!(caps.TextureOpCaps & (D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE)))
        DebugPrintf("SupportsBumpMapping(): D3DTEXOPCAPS_BUMPENVMAP or D3DTEXOPCAPS_BUMPENVMAPLUMINANCE "
                    "が対応していない. \n");
    DebugPrintf("SupportsBumpMapping(): MaxTextureBlendStages   is [%d]\n", static_cast<int>(caps.MaxTextureBlendStages));
    DebugPrintf("SupportsBumpMapping(): MaxSimultaneousTextures is [%d]\n",
                static_cast<int>(caps.MaxSimultaneousTextures));
    // Both effects draw two textures in one pass, the base on stage 0 and the second on stage 1,
    // hence the minimum of 2.
    if (caps.MaxTextureBlendStages < 2 || caps.MaxSimultaneousTextures < 2 || !g_Config.bEnvMapOn)
        s.m_bMetal = s.m_bSphereEnv = 0;
    if (!GetGlowBlurTexture() || !g_lpRenderZ)
        s.m_bReflection = 0;
    if (!g_RenderTargets[0].m_pTexture)
        s.m_bScreenCopy = 0;
    // Glow has the longest list of needs: the setting, pixel shaders, four stages, four textures
    // at once, the depth surface and three textures. One missing item clears the switch.
    if (!g_Config.byGlowOn || !g_D3DDeviceMngr.m_bPixelShader || caps.MaxTextureBlendStages < 4 ||
        caps.MaxSimultaneousTextures < 4 || !GetGlowTexture() || !g_lpRenderZ || !GetGlowBlurTexture() ||
        !GetGlowBlurTexture2())
        s.m_bGlow = 0;
    DebugPrintf("SupportsBumpMapping(): Metal       [%d]\n", s.m_bMetal);
    DebugPrintf("SupportsBumpMapping(): SphereEnv   [%d]\n", s.m_bSphereEnv);
    DebugPrintf("SupportsBumpMapping(): Reflection  [%d]\n", s.m_bReflection);
    DebugPrintf("SupportsBumpMapping(): ScreenCopy  [%d]\n", s.m_bScreenCopy);
    DebugPrintf("SupportsBumpMapping(): Glow        [%d]\n", s.m_bGlow);
    return true;
}

void ResetTextureStages()
{
    CacheSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    CacheSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    CacheSetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    CacheSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    CacheSetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    CacheSetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Disabling the colour operation on stage 1 also ends the cascade for the stages after it.
    // Unbinding textures 1 and 2 then keeps no effect texture attached to the device.
    DisableStage1();
    g_TextureCache.SetTexture(1, nullptr);
    g_TextureCache.SetTexture(2, nullptr);
}

void DisableStage1()
{
    CacheSetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    CacheSetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void SetCloudShadowStage()
{
    if (!g_pCloudShadowTexture) {
        DisableStage1();
        return;
    }
    g_TextureCache.SetTexture(1, g_pCloudShadowTexture);
    CacheSetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    CacheSetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    CacheSetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    CacheSetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    // Wrapping is set explicitly because MetalEnvEffect and ReflectionEffect leave stage 1
    // clamped.
    CacheSetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    CacheSetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
}

namespace {

void SetConstant(DWORD dwRegister, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    CacheSetVertexShaderConstant(dwRegister, v, 1);
}

// Map geometry drawn before the objects gets none of the ambient light,
// objects get half of it.
void SetAmbientShare()
{
    // The level is clamped to 0..255, so k runs from 0 to 0.5. A level of 128 gives k = 0.251 and
    // loads (1, 0.749, 0.251, 0); while g_bObjectsDrawn is 0 the register holds (1, 1, 0, 0).
    float k = 0.0f;
    if (g_bObjectsDrawn) {
        int nAmbient = GetAmbientLevel();
        nAmbient = nAmbient < 0 ? 0 : (nAmbient > 255 ? 255 : nAmbient);
        k = static_cast<float>(nAmbient) / 255.0f * 0.5f;
    }
    SetConstant(EFFECT_REG_SHARE, 1.0f, 1.0f - k, k, 0.0f);
}

void SelectShader(int nIndex)
{
    CacheSetVertexShader(g_VertexShaders[nIndex]);
}

void BindBase(const SObjMaterial& mat)
{
    g_TextureCache.SetTexture(0, mat.slot[0].pTexture);
}

DWORD SecondStageOp(const SObjMaterial& mat)
{
    // Add is tested first and wins when both flags are set.
    const DWORD dwFlags = mat.slot[1].dwDrawFlags;
    if (dwFlags & BLEND_ADD)
        return D3DTOP_ADD;
    if (dwFlags & BLEND_MULTIPLY)
        return D3DTOP_MODULATE;
    return D3DTOP_BLENDTEXTUREALPHA;
}

// Texture addressing is not touched here; a caller that needs clamping calls SetSecondStageClamped
// as well.
void SetSecondStage(IDirect3DTexture8* pTexture, DWORD dwOp)
{
    g_TextureCache.SetTexture(1, pTexture);
    CacheSetTextureStageState(1, D3DTSS_COLOROP, dwOp);
    CacheSetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    CacheSetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    CacheSetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
}

void SetSecondStageClamped()
{
    CacheSetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
}

bool SpotModeOn()
{
    return g_RenderHooks.pfnIsSpotModeOn && g_RenderHooks.pfnIsSpotModeOn();
}

D3DXVECTOR3 CameraEye()
{
    // Returned as it stands when no camera hook is installed. With the default target at the
    // origin, the view direction then comes out as (0, 0, 1).
    D3DXVECTOR3 eye(0.0f, 0.0f, -10.0f);
    if (g_RenderHooks.pfnGetCameraEye)
        g_RenderHooks.pfnGetCameraEye(&eye);
    return eye;
}

D3DXVECTOR3 CameraTarget()
{
    D3DXVECTOR3 target(0.0f, 0.0f, 0.0f);
    if (g_RenderHooks.pfnGetCameraTarget)
        g_RenderHooks.pfnGetCameraTarget(&target);
    return target;
}

}  // namespace

// Shows the base texture and the ambient share only. With a null material, stage 0 keeps whatever
// texture it had.
void MetalEffect(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX*)
{
    SelectShader(bSkinned ? VS_SKN_METAL : VS_MAP_METAL);
    if (pMat)
        BindBase(*pMat);
    DisableStage1();
    SetAmbientShare();
}

void MetalEnvEffect(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX*)
{
    // Spot mode matters only for unskinned geometry; skinned geometry gets VS_SKN_METAL either
    // way.
    SelectShader(bSkinned ? VS_SKN_METAL : (SpotModeOn() ? VS_MAP_METAL_SPOT : VS_MAP_METAL));
    if (pMat)
        BindBase(*pMat);
    // Loaded before the early return, because the selected shader is used even when the second
    // texture is left out.
    SetAmbientShare();
    if (!pMat || !g_SurfaceEffects.m_bMetal) {
        DisableStage1();
        return;
    }
    const D3DXVECTOR3 eye = CameraEye(), target = CameraTarget();
    D3DXVECTOR3 dir;
    // The unit vector from eye to target shares its register with slot 0's specular power, which
    // travels in w.
    VecNormalize(&dir, target.x - eye.x, target.y - eye.y, target.z - eye.z);
    SetConstant(EFFECT_REG_VIEW, dir.x, dir.y, dir.z, pMat->slot[0].mtrl.Power);
    SetSecondStage(pMat->slot[1].pTexture, SecondStageOp(*pMat));
    SetSecondStageClamped();
}

void SphereEnvEffect(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX*)
{
    SelectShader(bSkinned ? VS_SKN_ENV : VS_MAP_ENV);
    if (pMat)
        BindBase(*pMat);
    // Stage 0 is set to texture times diffuse here, whereas the metal effects leave its operation
    // as they find it.
    CacheSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    CacheSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    CacheSetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetAmbientShare();
    if (!pMat || !g_SurfaceEffects.m_bSphereEnv) {
        DisableStage1();
        return;
    }
    const D3DXVECTOR3 eye = CameraEye();
    // The same register as in MetalEnvEffect, but holding the eye position instead of a direction,
    // and 0 in w. Neither effect may rely on what the other loaded.
    SetConstant(EFFECT_REG_VIEW, eye.x, eye.y, eye.z, 0.0f);
    SetSecondStage(pMat->slot[1].pTexture, SecondStageOp(*pMat));
}

void ReflectionEffect(SObjMaterial* pMat, bool, const D3DXMATRIX*)
{
    // One shader serves every call; the skinned flag is ignored.
    SelectShader(VS_MAP_REFLECT);
    if (pMat)
        BindBase(*pMat);
    IDirect3DTexture8* pGlow = GetGlowTexture();
    const int w3 = TargetWidth(g_RenderTargets[3].m_dwSize), h3 = TargetHeight(g_RenderTargets[3].m_dwSize);
    const int w6 = TargetWidth(g_RenderTargets[RENDER_TARGET_GLOW].m_dwSize);
    const int h6 = TargetHeight(g_RenderTargets[RENDER_TARGET_GLOW].m_dwSize);
    // Without the reflection target there is nothing to add.
    if (!g_SurfaceEffects.m_bReflection || !pGlow || w6 <= 0 || h6 <= 0) {
        // The size test above also keeps the divisions below from dividing by zero.
        DisableStage1();
        return;
    }
    SetSecondStage(pGlow, D3DTOP_ADD);
    SetSecondStageClamped();
    // The other effects keep the ambient share in this register and reload it on each call. Here x
    // and y are the size of target 3 over that of the glow target: 512 over 256 would give 2.0.
    SetConstant(EFFECT_REG_SHARE, static_cast<float>(w3) / static_cast<float>(w6),
                static_cast<float>(h3) / static_cast<float>(h6), 0.5f, -0.5f);
}
