/*
 * Draws small debugging output straight from user memory with no vertex buffer: numbers as
 * textured screen-space quads, and a short list of white world-space triangles. Triangles gather
 * in one global list that AddDebugTriangle fills and DrawDebugTriangles draws. Drawing leaves the
 * list as it is, so it shows again each time until a call with a null point empties it.
 */
#include "render/debug_draw.h"

#include <initializer_list>

#include "d3dx8math.h"
#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

SDebugTriangles g_DebugTriangles;
IDirect3DTexture8* g_pMiniFontTexture;

namespace {
struct SDigitVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
static_assert(sizeof(SDigitVertex) == 28);
constexpr int kMaxDigits = 5;
}  // namespace

void DrawDigits(int nValue, float x, float y, DWORD dwColor)
{
    if (nValue > 99999)
        return;
    // Negative numbers are drawn as a single 0.
    if (nValue < 1)
        nValue = 0;
    const int nDigits = nValue >= 10000 ? 5 : nValue >= 1000 ? 4 : nValue >= 100 ? 3 : nValue >= 10 ? 2 : 1;
    SDigitVertex v[kMaxDigits * 6];
    int n = nValue;
    // Digits are taken from the right: 472 has three, so 2 goes to slot 2, 7 to slot 1 and 4 to
    // slot 0.
    for (int i = nDigits - 1; i >= 0; --i, n /= 10) {
        const int d = n % 10;
        const float l = x + 8.0f * static_cast<float>(i), r = l + 8.0f, t = y, b = y + 8.0f;
        // Digit cells are 1/32 of the texture wide, so 3 spans u 0.59375 to 0.625.
        const float u0 = 0.5f + static_cast<float>(d) / 32.0f, u1 = 0.5f + static_cast<float>(d + 1) / 32.0f;
        const float v0 = 0.0f, v1 = 1.0f / 32.0f;
        SDigitVertex* q = &v[i * 6];
        q[0] = {l, t, 0, 1, dwColor, u0, v0};
        q[1] = {r, t, 0, 1, dwColor, u1, v0};
        q[2] = {l, b, 0, 1, dwColor, u0, v1};
        q[3] = {r, t, 0, 1, dwColor, u1, v0};
        q[4] = {r, b, 0, 1, dwColor, u1, v1};
        q[5] = {l, b, 0, 1, dwColor, u0, v1};
    }
    if (!g_pd3dDevice)
        return;
    g_TextureCache.SetTexture(0, g_pMiniFontTexture);
    CacheSetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(2 * nDigits), v, sizeof(SDigitVertex));
    CountDraw(static_cast<DWORD>(2 * nDigits), static_cast<DWORD>(6 * nDigits));
}

void AddDebugTriangle(const float* p0, const float* p1, const float* p2)
{
    SDebugTriangles& t = g_DebugTriangles;
    if (!p0 || !p1 || !p2) {
        t.m_nCount = 0;
        return;
    }
    // Room is checked for a whole triangle; after ten (30 points) further ones are dropped.
    if (t.m_nCount + 3 > DEBUG_TRIANGLE_POINTS)
        return;
    for (const float* p : {p0, p1, p2})
        t.m_Points[t.m_nCount++] = SDebugPoint{p[0], p[1], p[2], 0xFFFFFFFF, 0.0f, 0.0f};
}

void DrawDebugTriangles()
{
    const SDebugTriangles& t = g_DebugTriangles;
    if (t.m_nCount < 3 || !g_pd3dDevice)
        return;
    g_TextureCache.SetTexture(0, nullptr);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The points are already in world space, so the world matrix must be identity.
    CacheSetTransform(D3DTS_WORLD, &identity);
    CacheSetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    const UINT nTriangles = static_cast<UINT>(t.m_nCount / 3);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, nTriangles, t.m_Points, sizeof(SDebugPoint));
    CountDraw(nTriangles, nTriangles * 3);
}
