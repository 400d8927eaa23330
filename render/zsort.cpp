/*
 * Collects single transformed triangles, sorts them far to near and draws them in batches, and
 * separately keeps a flat list of visible meshes to draw. A triangle enters through AddPrimitive,
 * which writes finished screen vertices straight into the locked vertex buffer and a depth key
 * beside them; Flush sorts the keys, builds the indices and issues the draws. The order of calls
 * is Init, LockVertices, any number of AddPrimitive, UnlockVertices, then Flush, which empties the
 * queue. The mesh list goes through AllocMeshList, then ResetMeshList, AddModelToMeshList and
 * DrawMeshList for each pass, and shares no queue with the triangles.
 */
#include "render/zsort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/math_util.h"
#include "render/device_manager.h"
#include "render/obj_file.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

SZSortHooks g_ZSortHooks = {};
VRN_REGISTER_HOOK_TABLE(g_ZSortHooks);
ZSortRenderer g_ZSortRenderer;

namespace {

// Weights for red, green, blue and alpha, loaded into pixel shader constant 0 by Flush; the first
// three add up to 1, so a grey made from them keeps white at full level.
const float kGreyWeights[4] = {0.3f, 0.59f, 0.11f, 1.0f};

// Scales one 0..255 channel and saturates: 100 times 0.5 gives 50, 200 times 1.5 gives 255. The
// negated test also turns NaN into 0, which must not reach the cast to an integer.
DWORD ScaleChannel(DWORD c, float f)
{
    const float v = static_cast<float>(c) * f;
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<DWORD>(v);
}

// Factors come in the order red, green, blue, alpha. f[3] is read only when bAlpha is set, so a
// caller with three factors must pass false.
DWORD ScaleColor(DWORD c, const float* f, bool bAlpha)
{
    const DWORD a = bAlpha ? ScaleChannel(c >> 24, f[3]) : (c >> 24);
    return (a << 24) | (ScaleChannel((c >> 16) & 0xFF, f[0]) << 16) | (ScaleChannel((c >> 8) & 0xFF, f[1]) << 8) |
           ScaleChannel(c & 0xFF, f[2]);
}

} // namespace

// Keys of one queue differ in their slot part, and slots rise in queue
// order, so a stable sort on the upper 16 bits alone gives the full order.
void SortZKeys(DWORD* pKeys, DWORD dwCount, DWORD* pScratch)
{
    DWORD* src = pKeys;
    DWORD* dst = pScratch;
    for (int shift = 16; shift < 32; shift += 8) {
        // Counts are stored one place up, so after the running sum hist[b] is the first output
        // position of digit b. With two 0s and one 1, digit 0 starts at 0 and digit 1 at 2.
        DWORD hist[257] = {};
        for (DWORD i = 0; i < dwCount; ++i)
            ++hist[((src[i] >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            hist[b + 1] += hist[b];
        for (DWORD i = 0; i < dwCount; ++i)
            dst[hist[(src[i] >> shift) & 0xFF]++] = src[i];
        std::swap(src, dst);
    }
    // two passes: the result is back in pKeys
}

ZSortRenderer::ZSortRenderer()
{
    std::memset(m_dwKeys, 0, sizeof(m_dwKeys));
    std::memset(m_Records, 0, sizeof(m_Records));
}

ZSortRenderer::~ZSortRenderer() = default;

// Can be called again, since Release drops the earlier buffers before new ones are made. The
// result is true even if a buffer could not be created; the pointer is then null, and LockVertices
// or Flush gives up on it.
bool ZSortRenderer::Init()
{
    m_fDepthLimit = 1000.0f;
    m_dwCount = 0;
    m_dwSequence = 1;
    std::memset(m_Records, 0, sizeof(m_Records));
    m_pVerts = nullptr;
    m_pIndices = nullptr;
    SetClipBounds(g_nScreenWidth, g_nScreenHeight);
    Release();
    const DWORD dwUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (FAILED(CreateVertecBuffer(ZSORT_MAX_INDICES * ZSORT_VERTEX_SIZE, dwUsage, ZSORT_FVF, D3DPOOL_SYSTEMMEM,
                                  &m_pVB)))
        m_pVB = nullptr;
    if (!g_pd3dDevice || FAILED(g_pd3dDevice->CreateIndexBuffer(ZSORT_MAX_INDICES * 2, dwUsage, D3DFMT_INDEX16,
                                                                D3DPOOL_SYSTEMMEM, &m_pIB)))
        m_pIB = nullptr;
    return true;
}

void ZSortRenderer::Release()
{
    if (m_pVB)
        ReleaseVertexBuffer(&m_pVB);
    if (m_pIB) {
        m_pIB->Release();
        m_pIB = nullptr;
    }
    m_pVerts = nullptr;
    m_pIndices = nullptr;
}

// Allows a margin of a tenth of the screen on each side: a width of 640 accepts x between -64 and
// 704.
void ZSortRenderer::SetClipBounds(int nWidth, int nHeight)
{
    m_fMinX = -0.1f * nWidth;
    m_fMaxX = 1.1f * nWidth;
    m_fMinY = -0.1f * nHeight;
    m_fMaxY = 1.1f * nHeight;
}

// m_pVerts doubles as the sign that the buffer is locked: AddPrimitive refuses work while it is
// null, and UnlockVertices then has nothing to undo.
bool ZSortRenderer::LockVertices()
{
    BYTE* p = nullptr;
    if (!m_pVB || FAILED(m_pVB->Lock(0, 0, &p, D3DLOCK_NOSYSLOCK)) || !p) {
        m_pVerts = nullptr;
        return false;
    }
    m_pVerts = reinterpret_cast<SZSortVertex*>(p);
    return true;
}

// Must come before Flush, because Direct3D cannot draw from a vertex buffer that is still locked.
void ZSortRenderer::UnlockVertices()
{
    if (m_pVB && m_pVerts)
        m_pVB->Unlock();
    m_pVerts = nullptr;
}

// Returns false when the queue is full, the buffer is not locked or the input is not a single
// triangle. A triangle dropped by the clip test still returns true. The texture pointer is stored
// without taking a reference, so the texture must live until Flush.
bool ZSortRenderer::AddPrimitive(IDirect3DTexture8* pTexture, WORD, const D3DXMATRIX* pWorld, const void* pVertices,
                                 D3DPRIMITIVETYPE Type, UINT nPrimCount, UINT nVertexCount, const void*,
                                 DWORD dwFlags, int nSequence)
{
    if (m_dwCount + nPrimCount >= ZSORT_MAX_TRIANGLES)
        return false;
    // A slot holds three vertices; anything else would write into the next.
    if (!m_pVerts || !pVertices || nPrimCount != 1 || nVertexCount != 3)
        return false;
    // The slot is claimed only when m_dwCount rises at the end, so a dropped triangle's record and
    // vertices are simply overwritten by the next one.
    const DWORD dwSlot = m_dwCount;
    SZSortRecord& r = m_Records[dwSlot];
    const DWORD dwSeq = nSequence == -1 ? m_dwSequence++ : static_cast<DWORD>(nSequence);
    r.pTexture = pTexture;
    r.dwFVF = ZSORT_FVF;
    r.wZero = 0;
    r.wSequence = static_cast<WORD>(dwSeq);
    r.wFlags = static_cast<WORD>(dwFlags);
    r.byType = static_cast<BYTE>(Type);
    r.byPrimCount = static_cast<BYTE>(nPrimCount);
    r.byVertexCount = static_cast<BYTE>(nVertexCount);
    r.dwSlot = dwSlot;

    D3DXMATRIX screen, m;
    const D3DXMATRIX* pScreen = g_ZSortHooks.pfnGetScreenMatrix ? g_ZSortHooks.pfnGetScreenMatrix() : nullptr;
    if (!pScreen) {
        D3DXMatrixIdentity(&screen);
        pScreen = &screen;
    }
    if (pWorld)
        D3DXMatrixMultiply(&m, pWorld, pScreen);
    else
        m = *pScreen;

    const auto* src = static_cast<const SZSortSource*>(pVertices);
    SZSortVertex* dst = m_pVerts + dwSlot * 3;
    bool bAnyInside = false;
    float fRhwSum = 0;
    for (UINT i = 0; i < 3; ++i) {
        const D3DXVECTOR3& p = src[i].pos;
        // The product is written out by hand because w is needed as well: its reciprocal becomes
        // rhw, which pre-transformed vertices carry and the sort key is made from.
        const float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
        const float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
        const float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
        const float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
        const float rhw = 1.0f / w;
        SZSortVertex& v = dst[i];
        v.x = x * rhw;
        v.y = y * rhw;
        v.z = z * rhw;
        v.rhw = rhw;
        fRhwSum += rhw;
        // A negative rhw means the point lies behind the viewer. The negated comparisons make a
        // NaN coordinate count as outside. One vertex inside is enough to keep the triangle.
        const bool bOutside = rhw < 0 || v.z <= 0.4f || !(v.z < m_fDepthLimit) || !(v.x > m_fMinX && v.x < m_fMaxX) ||
                              !(v.y > m_fMinY && v.y < m_fMaxY);
        bAnyInside |= !bOutside;
    }
    if (!bAnyInside)
        return true;

    float scene[4] = {1, 1, 1, 1};
    if (g_ZSortHooks.pfnGetSceneColor)
        g_ZSortHooks.pfnGetSceneColor(scene);
    float fFogStart = 0, fFogEnd = 0;
    const bool bFog = g_ZSortHooks.pfnGetFogRange && g_ZSortHooks.pfnGetFogRange(&fFogStart, &fFogEnd);
    D3DXVECTOR3 vSpot;
    float fSpotRadius = 0;
    const bool bSpot = g_ZSortHooks.pfnGetSpotLight && g_ZSortHooks.pfnGetSpotLight(&vSpot, &fSpotRadius);
    const float fBright = g_ZSortHooks.pfnGetBrightness ? g_ZSortHooks.pfnGetBrightness() : 1.0f;
    const float bright[3] = {fBright, fBright, fBright};
    const DWORD dwClock = g_ZSortHooks.pfnGetClockMs ? g_ZSortHooks.pfnGetClockMs() : 0;
    // Runs from 0 to just under 1 over 100 seconds and then restarts; 25000 ms gives 0.25. Taking
    // the remainder first keeps the float precise however long the clock has run.
    const float fClock = static_cast<float>(dwClock % 100000u) * 0.00001f;
    for (UINT i = 0; i < 3; ++i) {
        SZSortVertex& v = dst[i];
        DWORD dwDiffuse = ScaleColor(src[i].dwDiffuse, scene, true);
        float f = 1.0f;
        if (bFog) {
            // Dividing by rhw undoes the perspective division and gives back the depth before it.
            // With fog from 100 to 300, a depth of 250 gives f = 0.25. Equal start and end never
            // reach the division.
            const float d = v.z / v.rhw;
            if (d <= fFogStart)
                f = 1.0f;
            else if (d < fFogEnd)
                f = (fFogEnd - d) / (fFogEnd - fFogStart);
            else
                f = 0.0f;
        }
        const DWORD dwSpec = ScaleColor(src[i].dwSpecular, scene, false) & 0x00FFFFFFu;
        // For pre-transformed vertices Direct3D takes the fog factor from the specular alpha, 255
        // meaning no fog; this is why the source's own specular alpha is masked off above.
        v.dwSpecular = dwSpec | (static_cast<DWORD>(std::clamp(f, 0.0f, 1.0f) * 255.0f) << 24);
        if (bSpot) {
            const D3DXVECTOR3 dv = src[i].pos - vSpot;
            const float d2 = D3DXVec3LengthSq(&dv);
            // A vertex exactly at the spot gets the full 255 instead of a division by zero. A
            // radius of 10 and a squared distance of 10 give 5100 / 100 = 51, added to red, green
            // and blue alike while alpha stays.
            const float gain = d2 > 0 ? fSpotRadius * 2.0f * 255.0f / (d2 * d2) : 255.0f;
            const DWORD g = gain >= 255.0f ? 255 : (gain > 0 ? static_cast<DWORD>(gain) : 0);
            DWORD out = dwDiffuse & 0xFF000000u;
            for (int s = 0; s < 24; s += 8)
                out |= std::min<DWORD>(((dwDiffuse >> s) & 0xFF) + g, 255) << s;
            dwDiffuse = out;
        }
        // Brightness comes last, so it also dims the light added by the spot. bright has three
        // entries, hence no alpha scaling.
        v.dwDiffuse = ScaleColor(dwDiffuse, bright, false);
        v.u0 = src[i].u;
        v.v0 = src[i].v;
        v.u1 = src[i].pos.x * 0.02f + fClock;
        v.v1 = src[i].pos.z * 0.02f + fClock;
    }
    // The mean rhw grows as the triangle comes nearer, so rising keys run from far to near, as
    // blending needs. NaN is treated as farthest, since casting it would be undefined.
    const float fDepth = std::trunc(fRhwSum * ZSORT_KEY_SCALE / 3.0f);
    const int nDepth = fDepth != fDepth ? -4096 : static_cast<int>(std::clamp(fDepth, -4096.0f, 61439.0f));
    // Adding 4096 maps the clamped range onto 0..65535, which fills the upper 16 bits. Depth 100
    // in slot 5 gives 4196 above and 5 below.
    m_dwKeys[m_dwCount] = (static_cast<DWORD>(nDepth + 4096) << 16) + dwSlot;
    ++m_dwCount;
    return true;
}

void ZSortRenderer::Flush()
{
    if (m_dwCount == 0)
        return;
    IDirect3DDevice8* pDevice = GetStateCacheDevice();
    if (!pDevice || !m_pVB || !m_pIB)
        return;
    const bool bGrey = g_D3DDeviceMngr.m_bPixelShader && g_ZSortHooks.pfnIsGrayAccessoryOn &&
                       g_ZSortHooks.pfnIsGrayAccessoryOn(255);
    if (bGrey) {
        SetPixelShaderConst(0, kGreyWeights, 1);
        CacheSetPixelShader(g_D3DDeviceMngr.m_hPixelShader[0]);
    }
    // Static to keep a large array off the stack, as is the batch table below; Flush therefore
    // must not run on two threads at once.
    static DWORD s_dwScratch[ZSORT_MAX_TRIANGLES];
    SortZKeys(m_dwKeys, m_dwCount, s_dwScratch);

    // All batches' indices go into the buffer in one lock, each batch its
    // own stretch, and are uploaded once; relocking with discard per batch
    // would send the whole buffer again for every batch.
    BYTE* p = nullptr;
    if (FAILED(m_pIB->Lock(0, 0, &p, D3DLOCK_DISCARD)) || !p) {
        if (bGrey)
            CacheSetPixelShader(0);
        return;
    }
    m_pIndices = reinterpret_cast<WORD*>(p);
    struct SBatch {
        const SZSortRecord* pFirst;
        DWORD dwStart, dwIndices, dwPrims;
    };
    static SBatch s_Batches[ZSORT_MAX_TRIANGLES];
    DWORD dwBatches = 0, dwIndices = 0;
    for (DWORD k = 0; k < m_dwCount; ++k) {
        const SZSortRecord& r = m_Records[m_dwKeys[k] & 0x1FFF];
        if (dwIndices + r.byVertexCount > ZSORT_MAX_INDICES)
            break;
        SBatch* b = dwBatches ? &s_Batches[dwBatches - 1] : nullptr;
        // Only neighbours in sorted order are merged. Textures A, A, B, A make three batches,
        // because joining the last A to the first would break the depth order.
        if (!b || r.pTexture != b->pFirst->pTexture || r.wFlags != b->pFirst->wFlags) {
            b = &s_Batches[dwBatches++];
            *b = {&r, dwIndices, 0, 0};
        }
        // Vertices stay where AddPrimitive put them and only the indices follow the sort: slot 7
        // yields 21, 22, 23.
        for (DWORD i = 0; i < r.byVertexCount; ++i)
            m_pIndices[dwIndices++] = static_cast<WORD>(r.dwSlot * 3 + i);
        b->dwIndices += r.byVertexCount;
        b->dwPrims += r.byPrimCount;
    }
    m_pIB->Unlock();
    m_pIndices = nullptr;

    const bool bSoftware = g_D3DDeviceMngr.m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING;
    for (DWORD i = 0; i < dwBatches; ++i) {
        const SBatch& b = s_Batches[i];
        if (bSoftware) {
            ForgetCachedVertexShader();
            CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
        }
        if (g_ZSortHooks.pfnSetBlendMode)
            g_ZSortHooks.pfnSetBlendMode(b.pFirst->wFlags, true);
        if (g_ZSortHooks.pfnSetAlphaRef)
            g_ZSortHooks.pfnSetAlphaRef(b.pFirst->wFlags, 1.0f);
        g_TextureCache.SetTexture(0, b.pFirst->pTexture);
        CacheSetVertexShader(ZSORT_FVF);
        CacheSetStreamSource(0, m_pVB, ZSORT_VERTEX_SIZE);
        CacheSetIndices(m_pIB, 0);
        // The vertex range spans the whole queue, because a batch may refer to slots from anywhere
        // in it.
        pDevice->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(b.pFirst->byType), 0, m_dwCount * 3, b.dwStart,
                                      b.dwPrims);
        CountDraw(b.dwPrims, b.dwIndices);
        if (bSoftware)
            CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
    }
    m_dwCount = 0;
    m_dwSequence = 1;
    if (bGrey)
        CacheSetPixelShader(0);
}

// ---------------------------------------------------------------------------
// Visible-mesh list

namespace {

// Holds plain pointers that it does not own, so a mesh must outlive its place in the list. Entries
// at or past s_nMeshCount are leftovers.
std::vector<SObjMesh*> s_MeshList;
int s_nMeshCapacity = 0;
int s_nMeshCount = 0;

} // namespace

// Fixes the capacity for later adds and empties the list. Without the hook, or with a negative
// count, the capacity is 0 and adds are ignored.
int AllocMeshList()
{
    const int n = g_ZSortHooks.pfnCountSceneMeshes ? g_ZSortHooks.pfnCountSceneMeshes() : 0;
    s_nMeshCapacity = n > 0 ? n : 0;
    s_MeshList.assign(static_cast<size_t>(s_nMeshCapacity), nullptr);
    s_nMeshCount = 0;
    return s_nMeshCapacity;
}

void ClearMeshList()
{
    s_MeshList.clear();
    s_MeshList.shrink_to_fit();
    s_nMeshCapacity = 0;
    s_nMeshCount = 0;
}

void ResetMeshList() { s_nMeshCount = 0; }

// Null meshes and those beyond the capacity are dropped without notice; the list never grows here.
void AddMeshToList(SObjMesh* pMesh)
{
    if (pMesh && s_nMeshCount < s_nMeshCapacity)
        s_MeshList[static_cast<size_t>(s_nMeshCount++)] = pMesh;
}

// Adds a frame's meshes from last to first, then descends into its children. Culling skips single
// meshes, so children are visited even if their parent's meshes are out of view. matCombined must
// already be current, since it places the bounding centres.
void AddModelToMeshList(SObjFrame* pFrame)
{
    if (!pFrame)
        return;
    D3DXVECTOR3 eye, dir;
    float fHalf = 0, fLen = 0;
    const bool bCull = !g_bModelNoCull && g_ModelHooks.pfnGetViewCone &&
                       g_ModelHooks.pfnGetViewCone(&eye, &fHalf, &dir, &fLen);
    for (size_t i = pFrame->meshes.size(); i-- > 0;) {
        SObjMesh* m = pFrame->meshes[i].get();
        if (bCull) {
            D3DXVECTOR3 c;
            D3DXVec3TransformCoord(&c, &m->bounds.vCenter, &pFrame->matCombined);
            if (IsSphereOutsideCone(&c, m->bounds.fRadius, &eye, fHalf, &dir, fLen))
                continue;
        }
        AddMeshToList(m);
    }
    for (auto& c : pFrame->children)
        AddModelToMeshList(c.get());
}

// Draws in the order added, without depth sorting, and restores the stream cache mode and vertex
// processing state to 0 at the end. The list is kept, so ResetMeshList must precede the next
// collection.
void DrawMeshList()
{
    SetStreamCacheMode(1);
    const bool bSoftware = g_D3DDeviceMngr.m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING;
    if (bSoftware) {
        ForgetCachedVertexShader();
        CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
    }
    for (int i = 0; i < s_nMeshCount; ++i) {
        SObjMesh* m = s_MeshList[static_cast<size_t>(i)];
        if (m->pModel && m->pFrame)
            m->pModel->DrawMesh(m, &m->pFrame->matCombined);
    }
    if (bSoftware)
        CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
    SetStreamCacheMode(0);
}

int GetMeshListCount() { return s_nMeshCount; }

// An index outside the filled part gives null, even where the vector still has room.
SObjMesh* GetMeshListEntry(int i) { return i >= 0 && i < s_nMeshCount ? s_MeshList[static_cast<size_t>(i)] : nullptr; }
