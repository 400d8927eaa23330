/*
 * Converts between the 640 x 480 layout and back-buffer pixels for the battle interface. The
 * one-colour quad goes through the gradient version, so the scaling and the half-pixel shift are
 * kept in one place.
 */
#include "battle_script/screen_util.h"

#include "core/math_util.h"
#include "render/device_manager.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

// The cast comes before the division to keep the fraction: a width of 1024 gives 1.6, not 1.
float VirtualScaleX() { return static_cast<float>(g_nScreenWidth) / 640.0f; }
float VirtualScaleY() { return static_cast<float>(g_nScreenHeight) / 480.0f; }

void DrawVirtualRect(float l, float t, float r, float b, float u0, float v0, float u1, float v1, DWORD dwDiffuse,
                     DWORD dwSpecular)
{
    const DWORD c[4] = {dwDiffuse, dwDiffuse, dwDiffuse, dwDiffuse};
    DrawVirtualRectGradient(l, t, r, b, u0, v0, u1, v1, c, dwSpecular);
}

void DrawVirtualRectGradient(float l, float t, float r, float b, float u0, float v0, float u1, float v1,
                             const DWORD dwDiffuse[4], DWORD dwSpecular)
{
    const float sx = VirtualScaleX(), sy = VirtualScaleY();
    const DWORD spec[4] = {dwSpecular, dwSpecular, dwSpecular, dwSpecular};
    // Scaling comes before the half-pixel shift, so the shift is half a real pixel at any
    // resolution. At a width of 1280, x = 100 becomes 199.5.
    DrawRect2DGradient(l * sx - 0.5f, t * sy - 0.5f, r * sx - 0.5f, b * sy - 0.5f, u0 / 256.0f, v0 / 256.0f,
                       u1 / 256.0f, v1 / 256.0f, dwDiffuse, spec);
}

void ProjectToVirtual(const D3DXVECTOR3& vWorld, float* px, float* py)
{
    D3DXVECTOR3 s;
    ProjectToScreen(&vWorld, &s, nullptr);
    *px = s.x / VirtualScaleX();
    *py = s.y / VirtualScaleY();
}

void BindTexture0(IDirect3DTexture8* pTexture) { g_TextureCache.SetTexture(0, pTexture); }

void SetLinearFilter0()
{
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
}
