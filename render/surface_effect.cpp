#include "render/surface_effect.h"

#include "core/debug_log.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

SSurfaceEffectSwitches g_SurfaceEffects;

void InitSurfaceEffects()
{
    SupportsBumpMapping(g_pd3dDevice);
}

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
    if (!(caps.TextureOpCaps & (D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE)))
        DebugPrintf("SupportsBumpMapping(): D3DTEXOPCAPS_BUMPENVMAP or D3DTEXOPCAPS_BUMPENVMAPLUMINANCE "
                    "が対応していない. \n");
    DebugPrintf("SupportsBumpMapping(): MaxTextureBlendStages   is [%d]\n", static_cast<int>(caps.MaxTextureBlendStages));
    DebugPrintf("SupportsBumpMapping(): MaxSimultaneousTextures is [%d]\n",
                static_cast<int>(caps.MaxSimultaneousTextures));
    if (caps.MaxTextureBlendStages < 2 || caps.MaxSimultaneousTextures < 2 || !g_Config.bEnvMapOn)
        s.m_bMetal = s.m_bSphereEnv = 0;
    if (!GetGlowBlurTexture() || !g_lpRenderZ)
        s.m_bReflection = 0;
    if (!g_RenderTargets[0].m_pTexture)
        s.m_bScreenCopy = 0;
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
    DisableStage1();
    g_TextureCache.SetTexture(1, nullptr);
    g_TextureCache.SetTexture(2, nullptr);
}

void DisableStage1()
{
    CacheSetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    CacheSetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
