// Model drawing: per render pass, per mesh and subset, through the model
// vertex shaders; depth-sorted subsets go to the z-sort renderer instead.
#include <cmath>

#include "core/math_util.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/obj_file.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"
#include "render/zsort.h"

// Decides which subsets are drawn and with which shaders and colours. The caller sets it before
// Draw, and DrawSubsets reads it once for each mesh.
int g_nRenderPass = 0;
// Makes Draw skip the view cone test and ignore culling results left from earlier draws.
bool g_bModelNoCull = false;
bool g_bMapCloudShadow = false;
// Wins over g_bMapCloudShadow when both are set.
bool g_bCloudShadowSuppress = false;

namespace {

constexpr DWORD GAME_FLAG2_NO_REFLECTION = 0x100000;
constexpr DWORD DRAW_FLAG_SORTED = 0x80;

// Falls back to the identity when the hook is not installed or returns null, so callers need no
// check.
const D3DXMATRIX& ViewProj()
{
    static D3DXMATRIX s_Identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const D3DXMATRIX* p = g_ModelHooks.pfnGetViewProj ? g_ModelHooks.pfnGetViewProj() : nullptr;
    return p ? *p : s_Identity;
}

D3DXVECTOR3 LightVector()
{
    D3DXVECTOR3 v(0, -1, 0);
    if (g_ModelHooks.pfnGetLightVector)
        g_ModelHooks.pfnGetLightVector(&v);
    return v;
}

bool IsSpotMode() { return g_RenderHooks.pfnIsSpotModeOn && g_RenderHooks.pfnIsSpotModeOn(); }

// Four registers: the transpose of m (the shaders take column vectors).
void SetMatrixConstant(DWORD dwRegister, const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    CacheSetVertexShaderConstant(dwRegister, &t, 4);
}

void SetVector(DWORD dwRegister, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    CacheSetVertexShaderConstant(dwRegister, v, 1);
}

bool SetShader(int nIndex)
{
    // A zero handle leaves the current shader in place and returns false, and DrawSubsets then
    // skips the subset.
    const DWORD h = g_VertexShaders[nIndex];
    if (!h)
        return false;
    CacheSetVertexShader(h);
    return true;
}

// Address modes by the slot's uv animation, and for stage 0 the material
// colour (c8), the extra colour (c7) and the uv offsets (c17).
void SetColorConstants(const CObjFile* pModel, const SObjMesh* pMesh, const SObjMaterial* pMat, int nPass)
{
    // Starts as the model's alpha; animation kind 3 on stage 0 replaces it with the material's
    // diffuse alpha.
    float alpha = pModel->m_Color[3];
    for (DWORD stage = 0; stage < 2; ++stage) {
        const SObjTexSlot& s = pMat->slot[stage];
        switch (s.byUvAnim) {
        case 1:
        case 2:
        case 4:
        case 5:
        case 8:
            CacheSetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
            CacheSetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
            break;
        case 3:
            CacheSetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
            CacheSetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
            if (stage == 0)
                alpha = s.mtrl.Diffuse.a;
            break;
        // Kind 6 leaves the stage's address modes and transform flags as they are.
        case 6:
            break;
        default:
            CacheSetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            CacheSetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
            CacheSetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
            break;
        }
    }
    const SObjTexSlot& s0 = pMat->slot[0];
    float c[4] = {pModel->m_Color[0], pModel->m_Color[1], pModel->m_Color[2], alpha};
    // Additive subsets have their colour scaled by alpha here: 0.8 at alpha 0.5 adds 0.4. The
    // order of the steps matters, since plain light then overwrites this result with white, while
    // the mesh colour still tints both.
    if (s0.dwDrawFlags & BLEND_ADD)
        for (int i = 0; i < 3; ++i)
            c[i] *= c[3];
    if (s0.dwDrawFlags & OBJ_DRAW_PLAIN_LIGHT)
        c[0] = c[1] = c[2] = 1.0f;
    for (int i = 0; i < 4; ++i)
        c[i] *= pMesh->color[i];
    // Comes last, so no model, material or mesh colour shows in the silhouette, which is opaque
    // black. The glow scales alpha along with the colour.
    if (nPass == RENDER_PASS_SILHOUETTE) {
        c[0] = c[1] = c[2] = 0.0f;
        c[3] = 1.0f;
    } else if (nPass == RENDER_PASS_GLOW) {
        for (float& f : c)
            f *= s0.fGlow;
    }
    CacheSetVertexShaderConstant(VSC_COLOR, c, 1);
    CacheSetVertexShaderConstant(VSC_EXTRA_COLOR, pModel->m_ExtraColor, 1);
    // One register serves both stages: x and y hold the offset of slot 0, z and w that of slot 1.
    SetVector(VSC_UV_OFFSET, s0.matUv._31, s0.matUv._32, pMat->slot[1].matUv._31, pMat->slot[1].matUv._32);
}

// Filter of one subset for the current pass; true when it draws directly.
// Depth-sorted subsets of the opaque pass are queued here instead.
bool PassesFilter(SObjMesh* pMesh, const SObjSubset& s, const D3DXMATRIX* pWorld, int nPass)
{
    const SObjMaterial* m = s.pMaterial;
    if (!m)
        return false;
    const SObjTexSlot& s0 = m->slot[0];
    if ((s0.dwDrawFlags & OBJ_DRAW_HIDDEN) || m->byPass == OBJ_PASS_NEVER)
        return false;
    // Runs before the pass is tested, so a glowing subset reports itself even in passes that do
    // not draw it.
    if ((s0.dwDrawFlags & OBJ_DRAW_GLOW) && s0.fGlow != 0 && g_ModelHooks.pfnSetGlowSources)
        g_ModelHooks.pfnSetGlowSources();
    // The glow and silhouette passes ignore the material's own pass number: glow takes each
    // flagged subset, silhouette each one that is not hidden or barred from drawing.
    if (nPass == RENDER_PASS_GLOW)
        return (s0.dwDrawFlags & OBJ_DRAW_GLOW) != 0;
    if (nPass == RENDER_PASS_SILHOUETTE)
        return true;
    if (nPass == RENDER_PASS_OPAQUE && m->byPass == 3) {
        // Only the subset's own stretch of the sorted list, whatever the
        // list holds beyond it.
        const size_t nTriangles = pMesh->sortedFaces.size() / (3 * OBJ_VERTEX_SIZE_STATIC);
        if (s.dwSortedStart >= nTriangles)
            return false;
        // Added in size_t so that start plus count cannot wrap, then cut to the list: with 100
        // triangles, start 90 and count 20 end at 100.
        const DWORD dwEnd = static_cast<DWORD>(std::min<size_t>(nTriangles, size_t{s.dwSortedStart} + s.dwSortedCount));
        // The whole subset shares one sequence number, while each triangle is added as a primitive
        // of its own.
        const int nSeq = static_cast<int>(g_ZSortRenderer.NextSequence());
        if (!g_ZSortRenderer.LockVertices())
            return false;
        for (DWORD t = s.dwSortedStart; t < dwEnd; ++t) {
            const BYTE* v = pMesh->sortedFaces.data() + size_t{t} * 3 * OBJ_VERTEX_SIZE_STATIC;
            // A refused triangle ends the loop but does not return, because the vertices must
            // still be unlocked.
            if (!g_ZSortRenderer.AddPrimitive(s0.pTexture, 0, pWorld, v, D3DPT_TRIANGLELIST, 1, 3, &s0.mtrl,
                                              s0.dwDrawFlags, nSeq))
                break;
        }
        g_ZSortRenderer.UnlockVertices();
        return false;
    }
    return m->byPass == nPass;
}

using PFN_EFFECT = void (*)(SObjMaterial*, bool, const D3DXMATRIX*);

// The surface effect that takes over a material of this kind, or null.
PFN_EFFECT EffectOf(const CObjFile* pModel, const SObjMaterial* m, bool bSkinned, int nPass)
{
    // A null result, also from a hook that is not installed, sends the subset to the standard
    // shader. Kind 9 needs the sphere environment switch only when skinned; kind 12 reflects only
    // on unskinned meshes, outside the glow pass and while reflection is allowed.
    switch (m->byKind) {
    case 15: return g_ModelHooks.pfnMetalEffect;
    case 7: return g_ModelHooks.pfnMetalEnvEffect;
    case 9:
        if (bSkinned && !IsModelSphereEnvOn())
            return nullptr;
        return g_ModelHooks.pfnSphereEnvEffect;
    case 12: {
        if (bSkinned)
            return nullptr;
        const bool bReflect = IsModelReflectionOn();
        const DWORD dwFlags2 = g_ModelHooks.pfnGetGameFlags2 ? g_ModelHooks.pfnGetGameFlags2() : 0;
        if (bReflect && !(dwFlags2 & GAME_FLAG2_NO_REFLECTION) && nPass != RENDER_PASS_GLOW && pModel->m_bHasKind12)
            return g_ModelHooks.pfnReflectionEffect;
        return nullptr;
    }
    default: return nullptr;
    }
}

// Each subset goes through the same steps: filter, colour constants, bone palette, shader and
// textures, blend state, draw, and a reset of the texture stages where they may have been changed.
// The constants are set before the shader is chosen, so a surface effect runs with them already in
// place.
void DrawSubsets(CObjFile* pModel, SObjMesh* pMesh, const D3DXMATRIX* pWorld, bool bSkinned)
{
    const int nPass = g_nRenderPass;
    for (SObjSubset& s : pMesh->subsets) {
        if (!s.dwFaceCount || !PassesFilter(pMesh, s, pWorld, nPass))
            continue;
        SObjMaterial* m = s.pMaterial;
        const SObjTexSlot& s0 = m->slot[0];
        SetColorConstants(pModel, pMesh, m, nPass);

        if (bSkinned) {
            // Bones of this subset: offset x the bone frame's combined matrix.
            for (DWORD k = 0; k < pMesh->dwPaletteSize && k < OBJ_PALETTE_MAX; ++k) {
                // The palette maps the subset's few shader slots to the mesh's bones. A slot with
                // no valid bone or no matrix is passed over, and its registers keep what they
                // held.
                const INT id = s.nBoneId[k];
                if (id < 0 || static_cast<DWORD>(id) >= pMesh->dwBoneCount || !pMesh->boneMatrices[id])
                    continue;
                D3DXMATRIX b, t;
                D3DXMatrixMultiply(&b, &pMesh->boneOffsets[id], pMesh->boneMatrices[id]);
                D3DXMatrixTranspose(&t, &b);
                // Three registers hold a bone, as the fourth row of the transposed matrix is
                // always 0, 0, 0, 1 for an affine transform. Slot 4 therefore starts at VSC_BONES
                // + 12.
                CacheSetVertexShaderConstant(VSC_BONES + 3 * k, &t, 3);
            }
        }

        bool bReset = bSkinned;
        bool bShader;
        if (nPass == RENDER_PASS_SILHOUETTE) {
            bShader = SetShader(bSkinned ? VS_SKIN_SHADOW : VS_MAP_SHADOW);
            if (bSkinned)
                g_TextureCache.SetTexture(0, nullptr);
        } else if (IsSpotMode() && m->byKind != 7 && !(s0.dwDrawFlags & OBJ_DRAW_PLAIN_LIGHT)) {
            // Spot mode is tested before the surface effects and so replaces them, except for kind
            // 7 and plain-light subsets, which go on to the choices below.
            bShader = SetShader(bSkinned ? VS_SKIN_SPOT : VS_MAP_SPOT);
            g_TextureCache.SetTexture(0, s0.pTexture);
        } else if (PFN_EFFECT pfn = EffectOf(pModel, m, bSkinned, nPass)) {
            pfn(m, bSkinned, pWorld);
            // An effect returns nothing, so it counts as having set its shader.
            bShader = true;
        } else {
            bShader = SetShader(bSkinned ? VS_SKIN : VS_MAP);
            g_TextureCache.SetTexture(0, s0.pTexture);
            if (!bSkinned && g_bMapCloudShadow && !g_bCloudShadowSuppress && !(m->byFlags & OBJ_MATFLAG_NO_CLOUD) &&
                g_ModelHooks.pfnSetCloudShadowStage) {
                g_ModelHooks.pfnSetCloudShadowStage();
                bReset = true;
            }
        }
        if (!bSkinned) {
            // These kinds reset the stages even when the standard shader drew them.
            switch (m->byKind) {
            case 4:
            case 5:
            case 7:
            case 9:
            case 12: bReset = true; break;
            default: break;
            }
        }
        if (!bShader)
            continue; // the shader table is not loaded

        SetBlendMode(nPass == RENDER_PASS_GLOW ? (s0.dwDrawFlags | BLEND_ALPHA_TEST) : s0.dwDrawFlags, 1);
        // In the glow pass the reference is scaled like the drawn alpha: model alpha 0.8 with glow
        // 0.5 passes 0.4.
        SetAlphaRef(s0.dwDrawFlags,
                    nPass == RENDER_PASS_GLOW ? pModel->m_Color[3] * s0.fGlow : pModel->m_Color[3]);
        // The start is given in indices, three to a face: face 10 begins at index 30.
        if (IDirect3DDevice8* pDevice = GetStateCacheDevice())
            pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, s.dwVertexStart, s.dwVertexCount, s.dwFaceStart * 3,
                                          s.dwFaceCount);
        CountDraw(s.dwFaceCount, s.dwVertexCount);
        if (bReset)
            ResetTextureStages();
    }
    // Animated subsets may have left stage 0 wrapping, so later draws get it back clamped.
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
}

void DrawMeshAt(CObjFile* pModel, SObjMesh* pMesh, const D3DXMATRIX* pWorld, const D3DXMATRIX* pInverse)
{
    if (!pMesh->pVB || !pMesh->pIB)
        return;
    CacheSetStreamSource(0, pMesh->pVB, pMesh->dwVertexSize);
    CacheSetIndices(pMesh->pIB, 0);
    const D3DXVECTOR3 vLight = LightVector();
    D3DXVECTOR3 l;
    D3DXVec3Normalize(&l, &vLight);
    if (pMesh->IsSkinned()) {
        SetVector(VSC_SKIN_CONSTANTS, 1.0f, 0.0f, 0.5f, 765.01f);
        // The bone matrices already carry the vertices to world space, so only view and projection
        // remain. An unskinned mesh needs its world matrix in the product as well.
        SetMatrixConstant(VSC_TRANSFORM, ViewProj());
        SetMatrixConstant(VSC_WORLD, *pWorld);
        SetVector(VSC_LIGHT, -l.x, -l.y, -l.z, 0.0f);
    } else {
        D3DXMATRIX wvp;
        D3DXMatrixMultiply(&wvp, pWorld, &ViewProj());
        SetMatrixConstant(VSC_TRANSFORM, wvp);
        SetMatrixConstant(VSC_WORLD, *pWorld);
        // The light carried into the frame's own space.
        D3DXVECTOR3 far = l * -1000.0f, local;
        D3DXMATRIX inv;
        // DrawTree passes the frame's stored inverse, which saves an inversion for each mesh but
        // must match matCombined. DrawMesh has none to pass, so it is computed here.
        if (!pInverse) {
            D3DXMatrixInverse(&inv, nullptr, pWorld);
            pInverse = &inv;
        }
        // The light becomes a point 1000 units toward its source. TransformCoord applies the
        // translation too, and the long distance keeps its effect on the direction small.
        D3DXVec3TransformCoord(&local, &far, pInverse);
        D3DXVec3Normalize(&local, &local);
        SetVector(VSC_LIGHT, local.x, local.y, local.z, 0.0f);
    }
    DrawSubsets(pModel, pMesh, pWorld, pMesh->IsSkinned());
}

// Only marks meshes; DrawTree acts on the marks. Children are visited even when the parent's
// meshes are culled, because each sphere covers its own mesh alone.
void CullTree(SObjFrame* f, const D3DXVECTOR3& eye, float fHalf, const D3DXVECTOR3& dir, float fDirLen)
{
    for (auto& m : f->meshes) {
        D3DXVECTOR3 c;
        D3DXVec3TransformCoord(&c, &m->bounds.vCenter, &f->matCombined);
        m->bCulled = IsSphereOutsideCone(&c, m->bounds.fRadius, &eye, fHalf, &dir, fDirLen) != 0;
    }
    for (auto& ch : f->children)
        CullTree(ch.get(), eye, fHalf, dir, fDirLen);
}

// With bAll set, marks are ignored but not cleared. Each frame uses its own matCombined, which
// must be up to date before the draw, as nothing here computes it.
void DrawTree(CObjFile* pModel, SObjFrame* f, bool bAll)
{
    if (!f->meshes.empty()) {
        CacheSetTransform(D3DTS_WORLD, &f->matCombined);
        for (auto& m : f->meshes)
            if (bAll || !m->bCulled)
                DrawMeshAt(pModel, m.get(), &f->matCombined, &f->matInverse);
    }
    for (auto& ch : f->children)
        DrawTree(pModel, ch.get(), bAll);
}

// Without a view cone, marks from an earlier draw would go on hiding meshes, so they are removed.
void ClearCulled(SObjFrame* f)
{
    for (auto& m : f->meshes)
        m->bCulled = false;
    for (auto& ch : f->children)
        ClearCulled(ch.get());
}

} // namespace

void CObjFile::Draw(IDirect3DDevice8*, bool bCull)
{
    if (m_pStreamVB)
        CacheSetStreamSource(0, m_pStreamVB, OBJ_VERTEX_SIZE_STATIC);
    if (m_pStreamIB)
        CacheSetIndices(m_pStreamIB, 0);
    if (bCull && !g_bModelNoCull) {
        D3DXVECTOR3 eye, dir;
        float fHalf = 0, fLen = 0;
        if (g_ModelHooks.pfnGetViewCone && g_ModelHooks.pfnGetViewCone(&eye, &fHalf, &dir, &fLen))
            CullTree(&m_Root, eye, fHalf, dir, fLen);
        else
            ClearCulled(&m_Root);
    }
    const bool bSoftware = g_D3DDeviceMngr.m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING;
    if (bSoftware) {
        // The cached shader is forgotten on both sides of the switch, so that the next one is set
        // on the device even if its handle is the same.
        ForgetCachedVertexShader();
        CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);
    }
    DrawTree(this, &m_Root, g_bModelNoCull || !bCull);
    if (bSoftware) {
        ForgetCachedVertexShader();
        CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
    }
}

// Draws one mesh at a matrix of the caller's choice, without looking at its culling mark; the
// current render pass still applies. For a skinned mesh the bones, not pWorld, place the vertices.
void CObjFile::DrawMesh(SObjMesh* pMesh, const D3DXMATRIX* pWorld)
{
    if (pMesh && pWorld)
        DrawMeshAt(this, pMesh, pWorld, nullptr);
}
