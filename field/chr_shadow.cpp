// The shadows of field characters: round blobs under them, and silhouettes
// of their pictures cast by the sun and by the map's shadow-casting lights,
// flat on the ground or laid onto the map's shadow mesh.
#include <algorithm>
#include <cmath>

#include "core/debug_log.h"
#include "core/math_util.h"
#include "core/settings.h"
#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/map_cache.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field/octree.h"
#include "field/shadow_buffer.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/fog.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

namespace {

// Has to agree with the layout of SShadowVertex: position, diffuse, specular and one pair of
// texture coordinates. The draws hand over raw vertices and rely on it.
constexpr DWORD kShadowFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr DWORD kBlendShadow = BLEND_NO_ZWRITE | BLEND_ALPHA_TEST;           // 0x402
constexpr DWORD kBlendModelShadow = BLEND_NO_ZWRITE | BLEND_MULTIPLY;        // 0x440
constexpr DWORD kBlendModelShadowOnTop = BLEND_NO_ZTEST | BLEND_MULTIPLY;    // 0x60
// Lifts the blob a little off the ground, so that the two surfaces don't compete for the same
// depth.
constexpr float kBlobHeight = 0.051f;
constexpr float kHeightFade = 52.0f;      // alpha lost per unit above the ground
constexpr float kSilhouetteScale = 4.7f;
// Half of kSilhouetteScale: the flat quad reaches 0.5 to each side of its centre, which at 4.7 is
// also 2.35.
constexpr float kMeshScale = 2.35f;
constexpr float kShadowRaise = 0.1f;
constexpr float kMaxLength = 5.0f;
// Six units, squared, so that distances can be compared without a square root.
constexpr float kLightReachSq = 36.0f;
constexpr float kLightFade = 0.027777778f;  // 1 / 36
constexpr int kLightAlphaCap = 220;
constexpr float kSunDistance = 1000.0f;
constexpr float kMeshPull = 0.01f;        // triangles pulled toward the eye

const D3DXVECTOR3 kUp(0, 1, 0);
// A zig-zag along the shadow, up to 4 units from the character.
const D3DXVECTOR3 kProbeOffsets[CHR_SHADOW_PROBES - 1] = {
    {-0.2f, 0, -0.2f}, {0.2f, 0, -0.5f}, {-0.2f, 0, -1.0f}, {0.2f, 0, -1.5f}, {-0.2f, 0, -2.0f},
    {0.2f, 0, -2.5f},  {-0.2f, 0, -3.0f}, {0, 0, -3.5f},     {0, 0, -4.0f}};

D3DXVECTOR3 Pos(const SFieldChr& c) { return D3DXVECTOR3(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]); }

void SetPos(SFieldChr& c, const D3DXVECTOR3& v)
{
    c.m_vPos[0] = v.x;
    c.m_vPos[1] = v.y;
    c.m_vPos[2] = v.z;
}

bool ActorHasModel(const SFieldChr& c)
{
    // The index is checked before it picks an actor record; a character outside the table counts
    // as having no model.
    return c.m_dwIndex < static_cast<DWORD>(FIELD_ACTOR_COUNT) &&
           FieldRecord().m_FieldActor[c.m_dwIndex].m_wMapObject != MAP_OBJECT_NONE;
}

// The shadows are fogged like the ground they lie on.
void ShadowFogOn()
{
    if (!(FieldGameFlagsA() & GAME_FLAG_A_FOG))
        return;
    CacheSetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    FogOn();
}

// Two triangles from four corners, in the order far left, far right, near left, near right.
void DrawStrip(const SShadowVertex* v)
{
    CacheSetVertexShader(kShadowFvf);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SShadowVertex));
}

// Heading in degrees about the vertical axis (0 = +z, 90 = +x).
D3DXMATRIX TurnY(float fHeading)
{
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, D3DXToRadian(fHeading));
    return m;
}

// The picture a silhouette shows: the character as the light sees it.
IDirect3DTexture8* SilhouettePicture(const SFieldChr& c, float fHeading, int* pnDir)
{
    // The low three bits of the picture number serve as the direction: picture 19 gives 3. The
    // flat shadow needs it to pick the anchor of that view.
    const int nPicture = GetChrDirFrame(c, c.m_fDir, fHeading);
    *pnDir = nPicture & 7;
    return GetChrChipTexture(&c, c.m_wChip + c.m_sAnimNo, nPicture);
}

// A model's silhouette comes from the shadow target, which it now owns.
IDirect3DTexture8* ModelSilhouette(SFieldChr& c)
{
    c.m_byShadowTarget = 0;
    return GetShadowTargetTexture();
}

bool OutsideView(const SFieldChr& c)
{
    // Without a positive view distance there is no cone to test against, so the character counts
    // as visible.
    if (!(g_Camera.m_fViewDist > 0))
        return false;
    const D3DXVECTOR3 centre = Pos(c);
    return IsSphereOutsideCone(&centre, c.m_vScale[1] * 4.6f, &g_Camera.m_vEyePos, g_Camera.m_pParam->m_fFov,
                               &g_Camera.m_vViewDir, g_Camera.m_fViewDist) != 0;
}

void DrawCast(SFieldChr& c, const D3DXVECTOR3& vLight, int nAlpha, float fHeading, float fLength, bool bFlip)
{
    if (ChrShadowFlags(c) & CHR_SHADOW_ON_MESH)
        DrawChrOctreeShadow(&c, vLight, nAlpha, fHeading, fLength, bFlip);
    else
        DrawChrSilhouetteShadow(&c, vLight, nAlpha, fHeading, fLength, bFlip);
}

}  // namespace

// Decides what is drawn without drawing it. The low-shadow flag gives every character the
// silhouette bit; otherwise, below quality 2, actors from CHR_SILHOUETTE_ACTORS on trade their
// silhouette for a blob. The changed flags are handed back in the plan, while the character keeps
// its own.
SChrShadowPlan PlanChrShadow(const SFieldChr& c, int nActor, bool bModel, int nQuality, DWORD dwFlagsB)
{
    BYTE s = ChrShadowFlags(c);
    if (dwFlagsB & GAME_FLAG_B_LOW_SHADOWS)
        s |= CHR_SHADOW_SILHOUETTE;
    else if (nQuality < 2 && nActor >= CHR_SILHOUETTE_ACTORS && (s & CHR_SHADOW_SILHOUETTE))
        s = static_cast<BYTE>((s & ~CHR_SHADOW_SILHOUETTE) | CHR_SHADOW_BLOB);
    SChrShadowPlan plan = {BLOB_NONE, false, s};
    if (!(c.m_wKind & CHR_HAS_SHADOW))
        return plan;
    if (bModel) {
        // A model gets a full blob unless quality is above 1 and its blob bit is clear. Its cast
        // shadow also needs quality above 1, so at lower settings the blob is all it has.
        if (!(nQuality > 1 && !(s & CHR_SHADOW_BLOB)))
            plan.eBlob = BLOB_FULL;
        plan.bCast = nQuality > 1 && (s & CHR_SHADOW_MODEL);
        return plan;
    }
    if (s & CHR_SHADOW_BLOB) {
        // The blob is halved where a silhouette is meant to lie with it. A picture character with
        // both bits gets a half blob and a cast at quality 1, but a full blob and no cast at
        // quality 0.
        const bool bHalf = (s & CHR_SHADOW_MODEL) ? nQuality > 1 : ((s & CHR_SHADOW_SILHOUETTE) && nQuality > 0);
        plan.eBlob = bHalf ? BLOB_HALF : BLOB_FULL;
    } else if (nQuality == 0) {
        plan.eBlob = BLOB_FULL;
    }
    plan.bCast = nQuality > 0 && (s & CHR_SHADOW_SILHOUETTE);
    return plan;
}

// The steeper the light, the shorter the shadow: straight from above the cosine is 1 and the
// length 0, at 60 degrees from the vertical it is 5 - 0.5 * 5 = 2.5, and level light gives 5. The
// absolute value makes the sign of the direction irrelevant.
float GetShadowLength(const D3DXVECTOR3& d)
{
    return kMaxLength - std::fabs(VecCosAngle(&kUp, &d)) * kMaxLength;
}

int GetLightShadowAlpha(const SMapLight& light, const D3DXVECTOR3& d)
{
    const float fDistSq = D3DXVec3Dot(&d, &d);
    // d points from the light to the character: a light below it has d.y > 0.
    if (fDistSq > kLightReachSq || d.y > 0)
        return 0;
    // The strength is capped at 220 and then fades with the squared distance. With intensity times
    // range equal to 1 and a light 2 units away, 4 / 36 of 220 is 24.4, so 24 is taken off and 196
    // remains.
    int a = std::min(kLightAlphaCap, static_cast<int>(std::floor(light.fIntensity * light.fRange * 220.0f)));
    if (fDistSq < kLightReachSq)
        a -= static_cast<int>(std::floor(fDistSq * kLightFade * static_cast<float>(a)));
    return a;
}

// Gives the points at which the mesh is searched for ground under the shadow, and the matrix that
// takes world positions back into the picture. Both are built from the same flips, heading and
// place, so the picture lands where the probes look.
void GetOctreeShadowProbes(const SFieldChr& c, float fHeading, float fLength, bool bFlip,
                           D3DXVECTOR3 aProbes[CHR_SHADOW_PROBES], D3DXMATRIX* pTexture)
{
    const float fSize = c.m_fShadowSize;
    float t, o, m;
    if (ChrShadowFlags(c) & CHR_SHADOW_MODEL) {
        // The model's own length value is a percentage and also the least stretch: 150 gives o =
        // 1.5, so a length of 0.5 still yields 1.5 and a length of 2 yields 3.
        t = 0;
        o = ChrShadowLength(c) * 0.01f;
        m = std::max(o * fLength, o);
    } else {
        // The low byte of the offset shifts the picture sideways, from -1.4 at 0 to 1.4 at 255.
        t = (static_cast<float>(c.m_wShadowOffset & 0xFF) / 255.0f - 0.5f) * 2.8f;
        o = 1;
        m = fLength;
    }
    D3DXMATRIX flipX, flipZ, turn = TurnY(fHeading), place, shift, scale;
    // Half a turn about x changes the sign of z, so the probe offsets, which run toward -z, end up
    // along the heading. The half turn about z swaps left and right and leaves that direction
    // alone.
    D3DXMatrixRotationX(&flipX, D3DX_PI);
    D3DXMatrixRotationZ(&flipZ, D3DX_PI);
    D3DXMatrixTranslation(&place, c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
    D3DXMatrixTranslation(&shift, t, 0, 0);
    D3DXMatrixScaling(&scale, o * fSize * kMeshScale, 1.0f, m * fSize * kMeshScale);
    D3DXMATRIX base = flipX;
    if (bFlip)
        base *= flipZ;
    // Matrices apply from left to right: flip, then turn, then move to the character. The picture
    // is scaled before the turn, so that it stretches along the heading.
    const D3DXMATRIX probe = base * turn * place;
    const D3DXMATRIX pic = base * shift * scale * turn * place;

    aProbes[0] = Pos(c);
    for (int i = 0; i < CHR_SHADOW_PROBES - 1; ++i)
        D3DXVec3TransformCoord(&aProbes[i + 1], &kProbeOffsets[i], &probe);
    // A scale of 0, such as from a shadow size of 0, has no inverse; the identity keeps the matrix
    // defined.
    if (!D3DXMatrixInverse(pTexture, nullptr, &pic))
        D3DXMatrixIdentity(pTexture);
}

// Relies on DrawShadows having set the blob texture and blend mode. The character is dropped to
// the ground only to learn where that is, and put back before anything is drawn.
void DrawChrBlobShadow(SFieldChr* pChr, bool bHalf)
{
    if (!pChr || !g_pd3dDevice)
        return;
    SFieldChr& c = *pChr;
    const D3DXVECTOR3 vSaved = Pos(c);
    const BYTE s = ChrShadowFlags(c);
    if (!(s & CHR_SHADOW_KEEP_HEIGHT))
        DropChrToGround(&c);
    const D3DXVECTOR3 g = Pos(c);
    SetPos(c, vSaved);

    int a = static_cast<int>(c.m_dwColor >> 24);
    if (bHalf)
        a /= 2;
    // The height stays 0 when the character wasn't dropped, so there is no fade then. Example:
    // alpha 255 halved is 127, and 2 units above the ground take off 104, leaving 23.
    const float fHeight = vSaved.y - g.y;
    if ((s & CHR_SHADOW_HEIGHT_FADE) && fHeight > 0)
        a -= static_cast<int>(std::floor(fHeight * kHeightFade));
    if (a <= 0)
        return;
    // The texture is white, so this colour alone tints the blob. Characters that take no lights
    // leave it white.
    DWORD dwColor = 0xFFFFFF;
    if (!(c.m_wKind & CHR_NO_LIGHTS)) {
        const D3DXVECTOR3& k = g_ChrFrame.vShadowColor;
        auto byte = [](float f) { return static_cast<DWORD>(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
        dwColor = (byte(k.x) << 16) | (byte(k.y) << 8) | byte(k.z);
    }
    dwColor |= static_cast<DWORD>(a) << 24;

    g_Camera.SetOriginFromObject(g.x, g.y, g.z);
    ShadowFogOn();
    const float h = c.m_fShadowSize * 0.5f;
    // The corners are relative to the ground point just set as origin. The texture coordinates
    // pick the cell that CreateChrShadowTexture fills.
    const SShadowVertex v[4] = {{-h, kBlobHeight, h, dwColor, 0, 0.0f, 0.5f},
                                {h, kBlobHeight, h, dwColor, 0, 0.25f, 0.5f},
                                {-h, kBlobHeight, -h, dwColor, 0, 0.0f, 0.75f},
                                {h, kBlobHeight, -h, dwColor, 0, 0.25f, 0.75f}};
    DrawStrip(v);
    FogOff();
}

// Draws one shadow for the sun and one for each map light in reach. The drawing functions read the
// place from the character itself, so its position is changed for each shadow and has to be
// restored at the end.
void DrawChrShadow(SFieldChr* pChr)
{
    if (!pChr || !g_pd3dDevice)
        return;
    SFieldChr& c = *pChr;
    const BYTE s = ChrShadowFlags(c);
    const D3DXVECTOR3 o = Pos(c);
    if (!(s & CHR_SHADOW_KEEP_HEIGHT))
        DropChrToGround(&c);
    const D3DXVECTOR3 g = Pos(c);
    g_Camera.SetOriginFromObject(g.x, g.y, g.z);
    const float h = std::fabs(o.y - g.y);

    bool bFlip = false;
    if (!(FieldGameFlagsA() & GAME_FLAG_A_NO_SUN_SHADOW)) {
        const D3DXVECTOR3& l = g_SceneLight.dir.vDir;
        const float k = GetShadowLength(l);
        // A light from straight above gives length 0, and the sun's shadow is left out.
        if (k != 0) {
            D3DXVECTOR3 n;
            VecNormalize(&n, l.x, l.y, l.z);
            const float fHeading = GetVecAngle(&n);
            // A character in the air has its shadow pushed away from the light. At height 2 with
            // length 2.5 and n.x = 0.5, it lies 0.5 * 5 = 2.5 units further along x.
            SetPos(c, g + D3DXVECTOR3(n.x, 0, n.z) * (h * k));
            const D3DXVECTOR3 vSun(-kSunDistance * n.x, 0, -kSunDistance * n.z);
            int a = g_SceneLight.dir.byAmbient;
            if ((s & CHR_SHADOW_HEIGHT_FADE) && h > 0)
                a = std::max(0, a - static_cast<int>(std::floor(h * kHeightFade)));
            const D3DXVECTOR3& d = g_Camera.m_vViewDir;
            bFlip = ((c.m_wKind & CHR_NO_DIRECTIONS) || (s & CHR_SHADOW_FLIP)) && (n.x * -d.x + n.z * -d.z) != 0;
            DrawCast(c, vSun, a, fHeading, k, bFlip);
            SetPos(c, o);
        }
    }

    // Models cast a shadow from the sun only.
    if (!(s & CHR_SHADOW_MODEL)) {
        const int nCount = std::min<int>(g_wMapLightCount, MAP_LIGHT_MAX);
        for (int i = nCount - 1; i >= 0; --i) {
            const SMapLight& light = g_MapLights[i];
            if (!(light.wFlags & MAP_LIGHT_SHADOWS) || (light.wFlags & MAP_LIGHT_OFF))
                continue;
            // Measured from the saved position, as the character itself may still stand where the
            // previous shadow was drawn.
            const D3DXVECTOR3 d = o - light.vPos;
            const int a = GetLightShadowAlpha(light, d);
            if (a <= 0)
                continue;
            const float fLength = GetShadowLength(d);
            D3DXVECTOR3 n;
            VecNormalize(&n, d.x, d.y, d.z);
            SetPos(c, g + D3DXVECTOR3(n.x, 0, n.z) * (h * fLength));
            DrawCast(c, light.vPos, a, GetVecAngle(&d), fLength, bFlip);
        }
    }
    SetPos(c, o);
}

// Lays the picture on the ground as one flat quad, stretched along the heading. Models and
// pictures differ in how darkness reaches the screen: a model's shadow multiplies the ground by a
// grey, a picture's is black blended by alpha.
void DrawChrSilhouetteShadow(SFieldChr* pChr, const D3DXVECTOR3&, int nAlpha, float fHeading, float fLength, bool)
{
    if (!pChr || !g_pd3dDevice)
        return;
    SFieldChr& c = *pChr;
    const BYTE s = ChrShadowFlags(c);
    // The light's strength is scaled by the character's own alpha, then a fifth is taken off: 220
    // on an opaque character becomes 176.
    int a = nAlpha * static_cast<int>(c.m_dwColor >> 24) / 255;
    a -= static_cast<int>(std::floor(static_cast<float>(a) * 0.2f));
    a = std::clamp(a, 0, 255);

    const bool bModel = (s & CHR_SHADOW_MODEL) != 0;
    float o = 1.0f, fLen = fLength;
    DWORD dwDiffuse, dwSpecular;
    float dx = 0, dz = 0;
    const DWORD dwFogColor = CacheGetRenderState(D3DRS_FOGCOLOR);
    if (bModel) {
        g_TextureCache.SetTexture(0, ModelSilhouette(c));
        SetBlendMode((s & CHR_SHADOW_MODEL_BLEND) ? kBlendModelShadowOnTop : kBlendModelShadow, 1);
        o = ChrShadowLength(c) * 0.01f;
        fLen = std::max(o * fLength, o);
        dwDiffuse = 0xFFFFFFFF;
        // When multiplying, a lighter grey means a weaker shadow, so the strength is inverted: 176
        // becomes 79 in each channel.
        const DWORD k = static_cast<DWORD>(255 - a);
        dwSpecular = 0xFF000000 | (k << 16) | (k << 8) | k;
        // White leaves the ground unchanged when multiplied, so distant shadows fade out into the
        // fog instead of tinting it. The old colour is put back after the draw.
        CacheSetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
    } else {
        int nDir;
        g_TextureCache.SetTexture(0, SilhouettePicture(c, fHeading, &nDir));
        SetBlendMode(kBlendShadow, 1);
        dwDiffuse = static_cast<DWORD>(a) << 24;
        dwSpecular = 0;
        // Shifts the quad so that the picture's anchor lies on the origin. An anchor x of 96 sits
        // at -0.125 and is moved by 0.125. Scaling and turning then happen about that point, and
        // the shadow stays attached there.
        dx = (128.0f - c.m_byAnchorX[nDir]) / 256.0f;
        dz = (c.m_byAnchorY[nDir] - 128.0f) / 256.0f;
    }
    ShadowFogOn();
    const SShadowVertex v[4] = {{-0.5f + dx, 0, 0.5f + dz, dwDiffuse, dwSpecular, 0, 0},
                                {0.5f + dx, 0, 0.5f + dz, dwDiffuse, dwSpecular, 1, 0},
                                {-0.5f + dx, 0, -0.5f + dz, dwDiffuse, dwSpecular, 0, 1},
                                {0.5f + dx, 0, -0.5f + dz, dwDiffuse, dwSpecular, 1, 1}};
    D3DXMATRIX scale, place;
    D3DXMatrixScaling(&scale, o * c.m_fShadowSize * kSilhouetteScale, 1.0f,
                      fLen * c.m_fShadowSize * kSilhouetteScale);
    D3DXMatrixTranslation(&place, c.m_vPos[0], c.m_vPos[1] + kShadowRaise, c.m_vPos[2]);
    const D3DXMATRIX world = scale * TurnY(fHeading) * place;
    CacheSetTransform(D3DTS_WORLD, &world);
    DrawStrip(v);
    FogOff();
    if (bModel)
        CacheSetRenderState(D3DRS_FOGCOLOR, dwFogColor);
}

// Gathers ground triangles from the shadow octree and draws the silhouette on them.
void DrawChrOctreeShadow(SFieldChr* pChr, const D3DXVECTOR3&, int nAlpha, float fHeading, float fLength, bool bFlip)
{
    if (!pChr || !g_pd3dDevice || !g_pShadowOctree)
        return;
    SFieldChr& c = *pChr;
    const DWORD a = static_cast<DWORD>(std::clamp(nAlpha * static_cast<int>(c.m_dwColor >> 24) / 255, 0, 255));
    D3DXVECTOR3 aProbes[CHR_SHADOW_PROBES];
    D3DXMATRIX tex;
    GetOctreeShadowProbes(c, fHeading, fLength, bFlip, aProbes, &tex);

    // Leftovers of the previous shadow have to go first, as triangles are collected in a shared
    // buffer and the octree keeps state between calls.
    ClearShadowTriangles();
    g_pShadowOctree->ResetShadows();
    const D3DXVECTOR3 centre = Pos(c);
    if (FieldGameFlagsA() & GAME_FLAG_A_BATTLE) {
        g_bShadowWhite = 1;
        g_pShadowOctree->BuildShadowPolygons(a, centre, tex);
    } else {
        g_bShadowWhite = ActorHasModel(c) ? 1 : 0;
        for (D3DXVECTOR3& p : aProbes) {
            // The probes are put at one height, just above the character's current position,
            // whatever the matrix made of y.
            p.y = c.m_vPos[1] + kShadowRaise;
            g_pShadowOctree->AddShadowCaster(a, centre, p, tex);
        }
    }
    const int nTriangles = GetShadowTriangleCount();
    // Leaves before a render state is touched, so nothing has to be restored.
    if (nTriangles <= 0)
        return;

    // The triangles can reach beyond the picture, and wrapping would repeat the silhouette there.
    // Wrapping is turned on again after the draw.
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    if (ChrShadowFlags(c) & CHR_SHADOW_MODEL) {
        SetBlendMode(kBlendModelShadow, 1);
        g_TextureCache.SetTexture(0, ModelSilhouette(c));
    } else {
        int nDir;
        SetBlendMode(kBlendShadow, 1);
        g_TextureCache.SetTexture(0, SilhouettePicture(c, fHeading, &nDir));
    }
    D3DXMATRIX pull;
    const D3DXVECTOR3& d = g_Camera.m_vViewDirUnit;
    // The vertices are already in world space, so the world matrix only moves them slightly
    // against the view direction. Otherwise they would lie at the same depth as the ground they
    // were taken from.
    D3DXMatrixTranslation(&pull, -kMeshPull * d.x, -kMeshPull * d.y, -kMeshPull * d.z);
    CacheSetTransform(D3DTS_WORLD, &pull);
    CacheSetVertexShader(kShadowFvf);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(nTriangles), GetShadowVertices(),
                                  sizeof(SShadowVertex));
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
}

bool CreateChrShadowTexture()
{
    // Can be called repeatedly: an existing texture is kept, and after a failure the pointer is
    // still null, so the next call tries again.
    if (g_ChrFrame.pShadowTexture)
        return true;
    if (!g_pd3dDevice)
        return false;
    IDirect3DTexture8* pTex = nullptr;
    if (FAILED(g_pd3dDevice->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &pTex)) || !pTex) {
        DebugPrintf("CreateChrShadowTexture() : the blob picture could not be made\n");
        return false;
    }
    D3DLOCKED_RECT lr;
    if (FAILED(pTex->LockRect(0, &lr, nullptr, 0))) {
        pTex->Release();
        return false;
    }
    // The cell u 0..0.25, v 0.5..0.75: 64 x 64 pixels from (0, 128).
    for (int y = 0; y < 256; ++y) {
        // Rows are found through the pitch, which may be larger than 256 pixels.
        WORD* row = reinterpret_cast<WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
        for (int x = 0; x < 256; ++x) {
            WORD a = 0;
            if (x < 64 && y >= 128 && y < 192) {
                const float dx = (static_cast<float>(x) - 31.5f) / 32.0f, dy = (static_cast<float>(y) - 159.5f) / 32.0f;
                const float r2 = dx * dx + dy * dy;
                // Alpha falls with the squared distance from the cell's centre: 15 in the middle,
                // 11 half way out, 0 from the rim on. It goes into the top four bits over white.
                a = r2 < 1.0f ? static_cast<WORD>(std::lround(15.0f * (1.0f - r2))) : 0;
            }
            row[x] = static_cast<WORD>((a << 12) | 0x0FFF);
        }
    }
    pTex->UnlockRect(0);
    g_ChrFrame.pShadowTexture = pTex;
    return true;
}

void ReleaseChrShadowTexture()
{
    if (g_ChrFrame.pShadowTexture) {
        g_ChrFrame.pShadowTexture->Release();
        // Clearing the pointer lets CreateChrShadowTexture build the picture again.
        g_ChrFrame.pShadowTexture = nullptr;
    }
}

// Draws in two passes. The blobs share the texture and blend mode set here, and cast shadows
// change both, so casts are only noted in the first loop and drawn once all blobs are done.
void DrawShadows()
{
    if (!g_pd3dDevice)
        return;
    SGameState& g = FieldRecord();
    g_Fog.Apply();
    // Shadows test depth but don't write it, so overlapping ones don't cut into each other. The
    // previous setting comes back at the end.
    const DWORD dwZWrite = CacheGetRenderState(D3DRS_ZWRITEENABLE);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    g_TextureCache.SetTexture(0, g_ChrFrame.pShadowTexture);
    SetBlendMode(kBlendShadow, 1);
    const DWORD dwFlagsB = FieldGameFlagsB();
    const int nQuality = (dwFlagsB & GAME_FLAG_B_LOW_SHADOWS) ? 1 : g_Config.byShadowQuality;

    bool abCast[FIELD_ACTOR_COUNT] = {};
    bool bAnyCast = false;
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
        SFieldChr& c = g.m_FieldChr[i];
        const SFieldActor& a = g.m_FieldActor[i];
        if ((a.m_wFlags & ACTOR_UNUSED) || (c.m_wKind & (CHR_HIDDEN | CHR_NO_CONTACT)))
            continue;
        const bool bModel = a.m_wMapObject != MAP_OBJECT_NONE;
        // Only characters without a model are tested against the view, and only if they have a
        // shadow at all.
        if (!bModel && (c.m_wKind & CHR_HAS_SHADOW) && OutsideView(c))
            continue;
        const SChrShadowPlan plan = PlanChrShadow(c, i, bModel, nQuality, dwFlagsB);
        if (plan.eBlob != BLOB_NONE)
            DrawChrBlobShadow(&c, plan.eBlob == BLOB_HALF);
        abCast[i] = plan.bCast;
        bAnyCast |= plan.bCast;
    }
    if (nQuality > 0 && bAnyCast)
        for (int i = 0; i < FIELD_ACTOR_COUNT; ++i)
            if (abCast[i])
                DrawChrShadow(&g.m_FieldChr[i]);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, dwZWrite);
}
