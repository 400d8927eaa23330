/*
 * Selects a vertex program for a sprite or flat primitive and loads the constants it reads, all
 * through the state cache. Both entry points follow the same path: decide whether the spot
 * applies, choose the program, load the matrices, then work out colours from the scene colour and
 * field brightness. The one-colour entry can also take the gradient program, and the two-colour
 * one tints each colour separately.
 */
#include "render/chr_shader.h"

#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"

namespace {

bool SpotModeOn()
{
    return g_RenderHooks.pfnIsSpotModeOn && g_RenderHooks.pfnIsSpotModeOn();
}

// The spot programs light by world position; flat, additive and multiplied
// draws never take the spot.
bool UseSpot(DWORD dwFlags, BYTE bNoSpot)
{
    return SpotModeOn() && !bNoSpot && !(dwFlags & (BLEND_ADD | BLEND_MULTIPLY | CHR_FLAG_PLAIN_LIGHT));
}

void SetConstant(DWORD dwRegister, const D3DXVECTOR4& v)
{
    CacheSetVertexShaderConstant(dwRegister, &v, 1);
}

void SetTransposed(DWORD dwRegister, const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    // Vertex programs take dot products with each register, so the row-vector matrix is transposed
    // to put one column in each of the four.
    D3DXMatrixTranspose(&t, &m);
    CacheSetVertexShaderConstant(dwRegister, &t, 4);
}

const D3DXMATRIX& Identity()
{
    static const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return kIdentity;
}

// Registers 2 to 5 and 9 to 12: the world through the camera, and the world
// alone for the spot programs.
void SetMatrices(const D3DXMATRIX& world, bool bSpot)
{
    SetTransposed(CHR_REG_WORLD_VIEW_PROJ, world * *GetViewProjMatrix());
    SetTransposed(CHR_REG_WORLD, bSpot ? world : Identity());
}

void SelectShader(int nIndex)
{
    CacheSetVertexShader(g_VertexShaders[nIndex]);
}

// Two-colour variant: flag 0x4 premultiplies by the scene alpha, then the
// field brightness and the scene colour tint red, green and blue.
D3DXVECTOR4 TintColor(const D3DXVECTOR4& c, DWORD dwFlags, const D3DXVECTOR4& scene, float fField)
{
    D3DXVECTOR4 out = c;
    if (dwFlags & CHR_FLAG_PLAIN_LIGHT)
        return out;
    float f = fField;
    // Additive blending uses a source factor of one and ignores alpha, so the fade has to go into
    // the colour. With field brightness 0.5, scene alpha 0.5 and scene red 0.8, a red of 1 becomes
    // 0.2; out.w is left alone.
    if (dwFlags & BLEND_ADD)
        f *= scene.w;
    out.x *= f * scene.x;
    out.y *= f * scene.y;
    out.z *= f * scene.z;
    return out;
}

}  // namespace

void SetChrSpriteShader(const D3DXMATRIX* pWorld, DWORD dwFlags, BYTE bNoSpot, float fBrightness)
{
    const D3DXMATRIX& world = pWorld ? *pWorld : Identity();
    const bool bSpot = UseSpot(dwFlags, bNoSpot);
    const bool bGradient = (dwFlags & CHR_FLAG_GRADIENT) && IsGradientOn();
    // The spot wins over the gradient when both apply.
    SelectShader(bSpot ? VS_CHR_SPOT : (bGradient ? VS_CHR_GRADIENT : VS_CHR));
    SetMatrices(world, bSpot);

    if (bGradient) {
        const DWORD dwSize = GetScreenTargetSize();
        const int w = TargetWidth(dwSize), h = TargetHeight(dwSize);
        // A target without a size would divide by zero, so the register then keeps its earlier
        // value. An 800-pixel screen on a 1024-pixel target gives 0.78125.
        if (w > 0 && h > 0)
            SetConstant(CHR_REG_SCREEN_MAP,
                        D3DXVECTOR4(static_cast<float>(g_nScreenWidth) / static_cast<float>(w),
                                    static_cast<float>(g_nScreenHeight) / static_cast<float>(h), 0.5f, -0.5f));
    }

    D3DXVECTOR4 c = GetSceneColor();
    if (dwFlags & CHR_FLAG_PLAIN_LIGHT) {
        c = D3DXVECTOR4(1.0f, 1.0f, 1.0f, 1.0f);
    } else if (dwFlags & BLEND_ADD) {
        c.x *= c.w;
        c.y *= c.w;
        c.z *= c.w;
    }
    const float fField = GetFieldBrightness();
    // Field brightness scales only the colour, while fBrightness scales alpha too; plain light
    // drops the scene colour but not these two factors.
    c.x *= fField * fBrightness;
    c.y *= fField * fBrightness;
    c.z *= fField * fBrightness;
    c.w *= fBrightness;
    SetConstant(CHR_REG_COLOR, c);
    SetConstant(CHR_REG_ONE, D3DXVECTOR4(1.0f, 1.0f, 1.0f, 1.0f));
}

void SetChrSpriteShader2(const D3DXMATRIX* pWorld, DWORD dwFlags, const D3DXVECTOR4* pColorA,
                         const D3DXVECTOR4* pColorB, BYTE bNoSpot)
{
    const D3DXMATRIX& world = pWorld ? *pWorld : Identity();
    const bool bSpot = UseSpot(dwFlags, bNoSpot);
    SelectShader(bSpot ? VS_CHR_SPOT2 : VS_CHR2);
    SetMatrices(world, bSpot);

    const D3DXVECTOR4 white(1.0f, 1.0f, 1.0f, 1.0f);
    const D3DXVECTOR4 scene = GetSceneColor();
    const float fField = GetFieldBrightness();
    SetConstant(CHR_REG_COLOR, TintColor(pColorA ? *pColorA : white, dwFlags, scene, fField));
    SetConstant(CHR_REG_COLOR_B, TintColor(pColorB ? *pColorB : white, dwFlags, scene, fField));
    SetConstant(CHR_REG_ONE, white);
    const D3DXVECTOR4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    SetConstant(CHR_REG_ZERO17, zero);
    SetConstant(CHR_REG_ZERO1, zero);
}
