/*
 * Turns the blend flag word into device render states and hands out the scene values that drawing
 * reads from later subsystems. The getters go through g_DrawHooks and fall back to neutral values
 * while a hook is unset, so drawing works before those subsystems register. SetBlendMode sets
 * culling, depth, fog and blending through the state cache, and SetAlphaRef picks the alpha-test
 * threshold from the scene alpha, the caller's alpha and the same flag word.
 */
#include "render/blend_mode.h"

#include "render/fog.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"

SDrawHooks g_DrawHooks;
VRN_REGISTER_HOOK_TABLE(g_DrawHooks);

D3DXVECTOR4 GetSceneColor()
{
    D3DXVECTOR4 c(1.0f, 1.0f, 1.0f, 1.0f);
    if (g_DrawHooks.pfnGetSceneColor)
        g_DrawHooks.pfnGetSceneColor(&c);
    return c;
}

float GetFieldBrightness()
{
    return g_DrawHooks.pfnGetFieldBrightness ? g_DrawHooks.pfnGetFieldBrightness() : 1.0f;
}

bool IsGradientOn()
{
    return g_DrawHooks.pfnIsGradientOn && g_DrawHooks.pfnIsGradientOn();
}

int GetAmbientLevel()
{
    return g_DrawHooks.pfnGetAmbientLevel ? g_DrawHooks.pfnGetAmbientLevel() : 0;
}

namespace {
struct SCameraMatrices {
    D3DXMATRIX* pView;
    D3DXMATRIX* pProj;
    D3DXMATRIX* pViewProj;
};

// Stand-ins until a camera publishes its own.
D3DXMATRIX s_matView(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
D3DXMATRIX s_matProj = s_matView;
D3DXMATRIX s_matViewProj = s_matView;

SCameraMatrices CameraMatrices()
{
    SCameraMatrices m{&s_matView, &s_matProj, &s_matViewProj};
    if (g_DrawHooks.pfnGetCameraMatrices) {
        D3DXMATRIX *pView = nullptr, *pProj = nullptr, *pViewProj = nullptr;
        g_DrawHooks.pfnGetCameraMatrices(&pView, &pProj, &pViewProj);
        if (pView)
            m.pView = pView;
        if (pProj)
            m.pProj = pProj;
        if (pViewProj)
            m.pViewProj = pViewProj;
    }
    return m;
}
}  // namespace

D3DXMATRIX* GetViewMatrix()
{
    return CameraMatrices().pView;
}

D3DXMATRIX* GetProjMatrix()
{
    return CameraMatrices().pProj;
}

D3DXMATRIX* GetViewProjMatrix()
{
    return CameraMatrices().pViewProj;
}

static bool SceneHasFog()
{
    return g_RenderHooks.pfnGetGameFlagsA && (g_RenderHooks.pfnGetGameFlagsA() & GAME_FLAG_FOG) != 0;
}

static void SetBlend(DWORD dwSrc, DWORD dwDest)
{
    CacheSetRenderState(D3DRS_SRCBLEND, dwSrc);
    CacheSetRenderState(D3DRS_DESTBLEND, dwDest);
}

void SetBlendMode(DWORD dwFlags, BYTE bFog)
{
    if (dwFlags & BLEND_NO_CULL)
        CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    else if (dwFlags & BLEND_CULL_CW)
        CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    else
        CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);

    // Depth only: colour untouched, and the alpha test off so that every
    // covered pixel writes its depth.
    if (dwFlags & BLEND_DEPTH_ONLY) {
        CacheSetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        CacheSetRenderState(D3DRS_ZENABLE, TRUE);
        // Zero times the source plus one times the destination leaves the colour as it was, which
        // holds only while blending is enabled, as it is below.
        SetBlend(D3DBLEND_ZERO, D3DBLEND_ONE);
        CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        return;
    }

    CacheSetRenderState(D3DRS_ZENABLE, (dwFlags & BLEND_NO_ZTEST) ? FALSE : TRUE);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, (dwFlags & BLEND_NO_ZWRITE) ? FALSE : TRUE);

    const bool bSceneFog = SceneHasFog();
    // Fog gets its general setting here; the additive and multiply branches below can only turn it
    // off again, so this has to run first.
    if (bFog && bSceneFog)
        FogOn();
    else
        FogOff();
    if (dwFlags & (BLEND_NO_FOG | BLEND_NO_FOG2))
        FogOff();

    if (dwFlags & BLEND_INVERT) {
        SetBlend(D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO);
    } else if (dwFlags & (BLEND_ALPHA_TEST | BLEND_ALPHA_TEST2)) {
        // 0x80 is the same preset as 0x2; the order between them does not
        // matter, only that both come after invert and before additive.
        SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    } else if (dwFlags & BLEND_ADD) {
        SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
        CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // Fog would mix its colour into the source, and additive blending would then brighten
        // whatever lies behind by it.
        if (bSceneFog && !(dwFlags & BLEND_ADD_KEEP_FOG))
            FogOff();
    } else if (dwFlags & BLEND_MULTIPLY) {
        SetBlend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
        CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        if (bSceneFog)
            FogOff();
    } else {
        SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }
}

// Out-of-range values would not fit the byte the device compares with.
static DWORD AlphaByte(float f)
{
    // Written as a negated comparison so that NaN also gives 0 and does not reach the cast.
    if (!(f > 0.0f))
        return 0;
    return f >= 1.0f ? 255 : static_cast<DWORD>(f * 255.0f);
}

// A scene alpha under 8/255 sets the threshold itself, so that a nearly faded-out scene is not cut
// away by the fixed values: 0.02 gives 5. Otherwise an fAlpha of exactly 1 takes 8 with an
// alpha-test preset and 240 without, and another value is scaled, so 0.5 gives 127.
void SetAlphaRef(DWORD dwFlags, float fAlpha)
{
    const float g = GetSceneColor().w;
    DWORD dwRef;
    if (g < 0.03137255f)
        dwRef = AlphaByte(g);
    else if (fAlpha == 1.0f)
        dwRef = (dwFlags & (BLEND_ALPHA_TEST | BLEND_ALPHA_TEST2)) ? 8 : 240;
    else
        dwRef = AlphaByte(fAlpha);
    CacheSetRenderState(D3DRS_ALPHAREF, dwRef);
}
