/*
 * Loads a model from a file image in memory and gives access to the tree of frames it builds.
 * Create checks the header, then ReadFrame recurses through one shared reader, taking each frame's
 * materials, meshes, animation track and children in file order. Counts, indices and ranges are
 * checked while reading, and later code relies on that when it indexes without tests. Bone names
 * are turned into matrix pointers once the whole tree exists. Afterwards the tree can be searched
 * by name or number, rebound to textures, recoloured, or have its z-sorted triangles copied out.
 */
#include "render/obj_file.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/debug_log.h"
#include "render/device_manager.h"
#include "render/texture_cache.h"

// A null entry makes the matching IsModel...On function use its built-in setting.
SModelHooks g_ModelHooks = {};
VRN_REGISTER_HOOK_TABLE(g_ModelHooks);

// ---------------------------------------------------------------------------
// Triangles

static D3DXVECTOR3 FaceNormal(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c)
{
    // The order of the points sets the direction: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and
    // swapping two of them turns it round.
    D3DXVECTOR3 ab = a - b, bc = b - c, n;
    D3DXVec3Cross(&n, &ab, &bc);
    D3DXVec3Normalize(&n, &n);
    return n;
}

// Fills in everything the hit tests read. Change corners through here, because n, d, e and c are
// all derived from them.
void SOctTriangle::Set(const D3DXVECTOR3& v0, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2)
{
    v[0] = v0;
    v[1] = v1;
    v[2] = v2;
    n = FaceNormal(v0, v1, v2);
    // Needs n, so the face normal comes first. Each edge plane holds one edge and the direction n,
    // and its normal points inward. For (0,0,0), (1,0,0), (0,1,0) the three planes demand x + y <=
    // 1, x >= 0 and y >= 0.
    e[0] = FaceNormal(v2, v1, v1 + n);
    e[1] = FaceNormal(v2, v2 + n, v0);
    e[2] = FaceNormal(v1 + n, v1, v0);
    dwReserved = 0;
    d = D3DXVec3Dot(&n, &v0);
    // Any point of an edge gives its plane offset; v1 lies on edges 0 and 2, v2 on edge 1.
    c[0] = D3DXVec3Dot(&e[0], &v1);
    c[1] = D3DXVec3Dot(&e[1], &v2);
    c[2] = D3DXVec3Dot(&e[2], &v1);
}

// Writes 12 triangles, so pFaces needs that much room. With a as the lower and b as the upper
// corner, all normals point out of the box.
void BuildBoxFaces(const D3DXVECTOR3& a, const D3DXVECTOR3& b, SOctTriangle* pFaces)
{
    // Corners 0 to 3 lie at a.z, and adding 4 gives the same corner at b.z.
    const D3DXVECTOR3 p[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                              {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    static const int kQuads[6][4] = {{0, 3, 2, 1}, {1, 2, 6, 5}, {5, 6, 7, 4},
                                     {4, 7, 3, 0}, {3, 7, 6, 2}, {1, 5, 4, 0}};
    for (int i = 0; i < 6; ++i) {
        const int* q = kQuads[i];
        pFaces[i * 2].Set(p[q[0]], p[q[1]], p[q[2]]);
        pFaces[i * 2 + 1].Set(p[q[0]], p[q[2]], p[q[3]]);
    }
}

// ---------------------------------------------------------------------------
// Materials

static DWORD LoadU32(const BYTE* p)
{
    // Fields of the file image may sit at unaligned addresses, so they are copied instead of read
    // through a cast pointer.
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}
static float LoadF32(const BYTE* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Does no bounds checks: p must point at a whole material record. Four slots of 204 bytes after
// the 4-byte head end at 820, where the reserved tail begins.
void ReadObjMaterial(const BYTE* p, SObjMaterial* pMat)
{
    *pMat = SObjMaterial{};
    pMat->byKind = p[0];
    pMat->byPass = p[1];
    pMat->byFlags = p[2];
    pMat->byMade = p[3];
    for (int i = 0; i < 4; ++i) {
        const BYTE* s = p + 4 + i * OBJ_TEX_SLOT_SIZE;
        SObjTexSlot& t = pMat->slot[i];
        std::memcpy(&t.mtrl, s, 68);
        std::memcpy(t.szName, s + 68, 16);
        // The stored name may fill all 16 bytes, so the last one is given up for the terminator.
        t.szName[15] = '\0';
        t.dwDrawFlags = LoadU32(s + 84);
        t.byLastCell = s[88];
        t.byLoopCell = s[89];
        t.byUvAnim = s[90];
        t.byUnused = s[91];
        t.fA = LoadF32(s + 92);
        t.fB = LoadF32(s + 96);
        t.fC = LoadF32(s + 100);
        t.fD = LoadF32(s + 104);
        t.dwE = LoadU32(s + 108);
        t.dwClock = LoadU32(s + 112);
        t.pTexture = nullptr; // the stored slot is a stale reference
        std::memcpy(&t.matUv, s + 120, 64);
        t.dwFormat = LoadU32(s + 184);
        t.fGlow = LoadF32(s + 188);
        std::memcpy(t.reserved, s + 192, 12);
    }
    std::memcpy(pMat->reserved, p + 820, 32);
}

// The order of the tests is the priority: hidden, then 0x80, then 0x20, then the rest. Unless
// hidden, flags 0x22 give 2, 0x02 gives 1 and 0xA0 gives 3.
BYTE ComputePassClass(const SObjMaterial& mat)
{
    const SObjTexSlot& s = mat.slot[0];
    const DWORD f = s.dwDrawFlags;
    if (std::strncmp(s.szName, "atari", 5) == 0 || (f & OBJ_DRAW_HIDDEN))
        return OBJ_PASS_NEVER;
    if (f & 0x80)
        return 3;
    if ((f & (0x2 | 0x4 | 0x40)) && !(f & 0x20))
        return 1;
    if (f & 0x20)
        return 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Bounded reading of a file image

namespace {

// Reads forward through memory it does not own. A failed Read or Take leaves the position alone,
// and the position never passes the end, so Left cannot wrap below zero.
class CImageReader {
public:
    CImageReader(const BYTE* p, size_t n) : m_p(p), m_nSize(n) {}
    bool Read(void* pOut, size_t n)
    {
        // Compared with what is left instead of adding to the position, since the sum could
        // overflow for a huge n.
        if (n > Left())
            return false;
        // An empty vector may hand in a null pointer, which memcpy must not get even for zero
        // bytes.
        if (n)
            std::memcpy(pOut, m_p + m_nPos, n);
        m_nPos += n;
        return true;
    }
    // Returns a pointer into the image without copying, so it is good only as long as the image
    // is.
    const BYTE* Take(size_t n)
    {
        if (n > Left())
            return nullptr;
        const BYTE* p = m_p + m_nPos;
        m_nPos += n;
        return p;
    }
    bool U8(BYTE* v) { return Read(v, 1); }
    bool U16(WORD* v) { return Read(v, 2); }
    bool U32(DWORD* v) { return Read(v, 4); }
    // A count of records of nRecord bytes that must fit in what is left.
    bool Count(DWORD* v, size_t nRecord) { return U32(v) && *v <= Left() / nRecord; }
    size_t Left() const { return m_nSize - m_nPos; }
    size_t Pos() const { return m_nPos; }

private:
    const BYTE* m_p;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// Passed by reference through the whole recursion. There is one read position, so each record must
// be consumed in full, even parts that are not kept, or all that follows is misread.
struct SLoadContext {
    IDirect3DDevice8* pDevice;
    CObjFile* pModel;
    const char* pszPath;
    bool bSkinnedFile;
    bool bKeepHitFaces;
    CImageReader r;
};

// Returns false so that callers can log and give up in one statement.
bool Fail(const SLoadContext& c, const char* pszWhat)
{
    DebugPrintf("CObjFile::Create [%s] %s at byte %zu\n", c.pszPath, pszWhat, c.r.Pos());
    return false;
}

// On failure the buffer still exists but is unfilled; the caller releases it.
template <typename TBuffer>
bool FillBuffer(TBuffer* pBuffer, const BYTE* pData, size_t n)
{
    BYTE* p = nullptr;
    if (FAILED(pBuffer->Lock(0, static_cast<UINT>(n), &p, D3DLOCK_NOSYSLOCK)) || !p)
        return false;
    std::memcpy(p, pData, n);
    pBuffer->Unlock();
    return true;
}

// The frame's materials must be read already, because subsets point into them. On failure the
// caller drops the half-built mesh, and its destructor releases any buffers made so far.
bool ReadMesh(SLoadContext& c, SObjFrame* pFrame, SObjMesh* pMesh)
{
    CImageReader& r = c.r;
    if (!r.Read(pMesh->szName, OBJ_MESH_NAME_SIZE))
        return Fail(c, "mesh name cut short");
    pMesh->szName[OBJ_MESH_NAME_SIZE - 1] = '\0';
    DWORD dwSubsets;
    if (!r.U32(&pMesh->dwFVF) || !r.U32(&pMesh->dwVertexSize) || !r.Count(&dwSubsets, OBJ_SUBSET_SIZE))
        return Fail(c, "mesh header cut short");
    const bool bSkinFormat = pMesh->dwFVF == OBJ_FVF_SKINNED;
    // Just two pairs of format and size are accepted. The colour offsets of 24 and 32 used later
    // depend on this.
    if (!(pMesh->dwFVF == OBJ_FVF_STATIC && pMesh->dwVertexSize == OBJ_VERTEX_SIZE_STATIC) &&
        !(bSkinFormat && pMesh->dwVertexSize == OBJ_VERTEX_SIZE_SKINNED))
        return Fail(c, "unknown vertex format");

    pMesh->subsets.resize(dwSubsets);
    for (SObjSubset& s : pMesh->subsets) {
        // Take cannot fail here: Count made sure that all subset records fit.
        const BYTE* p = r.Take(OBJ_SUBSET_SIZE);
        s.dwFaceStart = LoadU32(p);
        s.dwFaceCount = LoadU32(p + 4);
        s.dwVertexStart = LoadU32(p + 8);
        s.dwVertexCount = LoadU32(p + 12);
        std::memcpy(s.nBoneId, p + 16, sizeof(s.nBoneId));
        std::memcpy(&s.wMaterial, p + 112, 2);
        // A plain pointer into the frame's list. It stays good when the list grows, because each
        // material is allocated on its own.
        if (s.wMaterial == OBJ_NO_MATERIAL)
            s.pMaterial = nullptr;
        else if (s.wMaterial < pFrame->materials.size())
            s.pMaterial = pFrame->materials[s.wMaterial].get();
        else
            return Fail(c, "subset names a material the frame does not have");
    }

    if (!r.Count(&pMesh->dwVertexCount, pMesh->dwVertexSize))
        return Fail(c, "vertex count beyond the file");
    const size_t nVertexBytes = size_t{pMesh->dwVertexCount} * pMesh->dwVertexSize;
    const BYTE* pVertices = r.Take(nVertexBytes);
    if (!r.Count(&pMesh->dwIndexCount, 2))
        return Fail(c, "index count beyond the file");
    const BYTE* pIndices = r.Take(size_t{pMesh->dwIndexCount} * 2);
    pMesh->indices.resize(pMesh->dwIndexCount);
    // Every index is checked once here, so BuildSorted can fetch vertices without testing.
    for (DWORD i = 0; i < pMesh->dwIndexCount; ++i) {
        WORD w;
        std::memcpy(&w, pIndices + i * 2, 2);
        if (w >= pMesh->dwVertexCount)
            return Fail(c, "index beyond the vertices");
        pMesh->indices[i] = w;
    }
    for (const SObjSubset& s : pMesh->subsets) {
        // Subtracting avoids overflow: start 10 plus count 0xFFFFFFFF would wrap to 9 and look
        // valid.
        if (s.dwVertexStart > pMesh->dwVertexCount || s.dwVertexCount > pMesh->dwVertexCount - s.dwVertexStart)
            return Fail(c, "subset vertex range beyond the vertices");
        // Face ranges count triangles, not indices: 36 indices allow faces 0 to 11.
        const DWORD dwTriangles = pMesh->dwIndexCount / 3;
        if (s.dwFaceStart > dwTriangles || s.dwFaceCount > dwTriangles - s.dwFaceStart)
            return Fail(c, "subset face range beyond the indices");
    }

    // The skin block is in the file only if both the file kind and the vertex format are skinned.
    // Reading it in other cases would shift everything after it.
    if (c.bSkinnedFile && bSkinFormat) {
        DWORD dwBones;
        // The record size covers one matrix and one name, so this single check makes the unchecked
        // reads of both lists below fit.
        if (!r.U32(&pMesh->dwInfluences) || !r.U32(&pMesh->dwPaletteSize) ||
            !r.Count(&dwBones, 64 + OBJ_BONE_NAME_SIZE))
            return Fail(c, "skin block cut short");
        if (pMesh->dwPaletteSize > OBJ_PALETTE_MAX)
            return Fail(c, "bone palette larger than 24");
        pMesh->dwBoneCount = dwBones;
        pMesh->boneOffsets.resize(dwBones);
        r.Read(pMesh->boneOffsets.data(), size_t{dwBones} * 64);
        pMesh->boneNames.resize(dwBones);
        for (auto& name : pMesh->boneNames) {
            r.Read(name.data(), OBJ_BONE_NAME_SIZE);
            name[OBJ_BONE_NAME_SIZE - 1] = '\0';
        }
        // Left null for now, as a bone may name a frame that has not been read yet; Create fills
        // these in.
        pMesh->boneMatrices.assign(dwBones, nullptr);
        // An id of -1 is allowed and names no bone.
        for (const SObjSubset& s : pMesh->subsets)
            for (INT id : s.nBoneId)
                if (id < -1 || id >= static_cast<INT>(dwBones))
                    return Fail(c, "subset names a bone the mesh does not have");
    }

    if (!r.Read(&pMesh->bounds, OBJ_BOUNDS_SIZE))
        return Fail(c, "mesh bounds cut short");
    // The box faces are not stored in the file; they are rebuilt from the corners for
    // SegmentTouchesBox.
    BuildBoxFaces(pMesh->bounds.vMin, pMesh->bounds.vMax, pMesh->boundFaces);
    DWORD dwHit;
    if (!r.Count(&dwHit, sizeof(SOctTriangle)))
        return Fail(c, "hit face count beyond the file");
    // Taken even when the faces are not kept, to move the reader past them. They are copied byte
    // for byte, so the layout of SOctTriangle is part of the file format. Without them the
    // triangle tests find nothing in this mesh.
    const BYTE* pHit = r.Take(size_t{dwHit} * sizeof(SOctTriangle));
    if (c.bKeepHitFaces) {
        pMesh->hitFaces.resize(dwHit);
        if (dwHit)
            std::memcpy(pMesh->hitFaces.data(), pHit, size_t{dwHit} * sizeof(SOctTriangle));
    }

    // Device buffers; one that cannot be made leaves the mesh without it.
    DWORD dwUsage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    // Software vertex processing reads vertices with the CPU, so the buffers go to system memory.
    if (g_D3DDeviceMngr.m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING) {
        dwUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING;
        pool = D3DPOOL_SYSTEMMEM;
    }
    if (c.pDevice && nVertexBytes) {
        if (SUCCEEDED(c.pDevice->CreateVertexBuffer(static_cast<UINT>(nVertexBytes), dwUsage, pMesh->dwFVF, pool,
                                                     &pMesh->pVB)) &&
            !FillBuffer(pMesh->pVB, pVertices, nVertexBytes)) {
            pMesh->pVB->Release();
            pMesh->pVB = nullptr;
        }
    }
    if (c.pDevice && pMesh->dwIndexCount) {
        const size_t nBytes = size_t{pMesh->dwIndexCount} * 2;
        if (SUCCEEDED(c.pDevice->CreateIndexBuffer(static_cast<UINT>(nBytes), dwUsage, D3DFMT_INDEX16, pool,
                                                    &pMesh->pIB)) &&
            !FillBuffer(pMesh->pIB, pIndices, nBytes)) {
            pMesh->pIB->Release();
            pMesh->pIB = nullptr;
        }
    }

    // Vertex colours saved per subset range, in file order.
    const DWORD dwColorAt = bSkinFormat ? 32 : 24;
    // Taken from the file image, so the colours are saved even if no buffer could be made. Entries
    // carry no vertex number: whoever reads them back must walk meshes and subsets in this same
    // order, and vertices shared by two subsets appear twice.
    for (const SObjSubset& s : pMesh->subsets)
        for (DWORD v = s.dwVertexStart; v < s.dwVertexStart + s.dwVertexCount; ++v) {
            const BYTE* pv = pVertices + size_t{v} * pMesh->dwVertexSize + dwColorAt;
            c.pModel->m_VertexColors.emplace_back(LoadU32(pv), LoadU32(pv + 4));
        }

    for (const SObjSubset& s : pMesh->subsets) {
        SObjMaterial* m = s.pMaterial;
        if (!m)
            continue;
        bool bComputed = false;
        // A material flagged as fixed keeps the pass stored in the file.
        if (!(m->byFlags & OBJ_MATFLAG_PASS_FIXED)) {
            m->byPass = ComputePassClass(*m);
            bComputed = true;
        }
        // Only a pass computed just now as "never" rules the material out; a fixed pass counts
        // whatever its value.
        if (m->byKind == 12 && IsModelReflectionOn() &&
            !(bComputed && m->byPass == OBJ_PASS_NEVER))
            c.pModel->m_bHasKind12 = true;
    }
    pMesh->pModel = c.pModel;
    pMesh->pFrame = pFrame;
    return true;
}

// Keys are copied whole, so TKey must have the size and layout of the file's record. A count of
// zero gives an empty list and succeeds.
template <typename TKey>
bool ReadKeys(SLoadContext& c, std::vector<TKey>& keys)
{
    DWORD n;
    if (!c.r.Count(&n, sizeof(TKey)))
        return false;
    keys.resize(n);
    return c.r.Read(keys.data(), size_t{n} * sizeof(TKey));
}

// Reads one frame and, by recursion, all below it. A false return passes straight up, and each
// level frees the frame it was building.
bool ReadFrame(SLoadContext& c, SObjFrame* pFrame, size_t nDepth)
{
    CImageReader& r = c.r;
    // The nesting comes from the file, so without a limit a deeply nested one could exhaust the
    // stack.
    if (nDepth > OBJ_MAX_FRAME_DEPTH)
        return Fail(c, "frames nested too deep");
    if (!r.Read(pFrame->szName, OBJ_FRAME_NAME_SIZE) || !r.Read(&pFrame->matLocal, 64))
        return Fail(c, "frame header cut short");
    pFrame->szName[OBJ_FRAME_NAME_SIZE - 1] = '\0';
    // With both poses equal, TransformByFrameLocal sees no movement until a pose changes.
    // matInverse keeps the identity from the constructor.
    pFrame->matPrevious = pFrame->matLocal;
    pFrame->matCombined = pFrame->matLocal;

    WORD wCount;
    // Checked for all records at once, so the Take in the loop cannot return null.
    if (!r.U16(&wCount) || wCount > r.Left() / OBJ_MATERIAL_SIZE)
        return Fail(c, "material count beyond the file");
    for (WORD i = 0; i < wCount; ++i) {
        auto pMat = std::make_unique<SObjMaterial>();
        ReadObjMaterial(r.Take(OBJ_MATERIAL_SIZE), pMat.get());
        // Uses the model's path and archive number, which Create sets before reading any frame.
        RebuildTexture(c.pModel, pMat.get());
        pFrame->materials.push_back(std::move(pMat));
    }

    if (!r.U16(&wCount))
        return Fail(c, "mesh count cut short");
    // This count has no size check of its own; a count that is too large ends in ReadMesh when the
    // data runs out.
    for (WORD i = 0; i < wCount; ++i) {
        auto pMesh = std::make_unique<SObjMesh>();
        if (!ReadMesh(c, pFrame, pMesh.get()))
            return false;
        pFrame->meshes.push_back(std::move(pMesh));
    }

    SAnimTrack& t = pFrame->track;
    if (!r.U8(&t.byFlags) || !r.Read(t.dwTimes, sizeof(t.dwTimes)) || !ReadKeys(c, t.posKeys) ||
        !ReadKeys(c, t.rotKeys) || !ReadKeys(c, t.scaleKeys))
        return Fail(c, "animation track cut short");
    DWORD nMat;
    if (!r.Count(&nMat, 64))
        return Fail(c, "matrix keys beyond the file");
    t.matKeys.resize(nMat);
    r.Read(t.matKeys.data(), size_t{nMat} * 64);
    // Comes after all four key lists are filled.
    t.Prepare(false);

    if (!r.U16(&wCount))
        return Fail(c, "child count cut short");
    for (WORD i = 0; i < wCount; ++i) {
        auto pChild = std::make_unique<SObjFrame>();
        if (!ReadFrame(c, pChild.get(), nDepth + 1))
            return false;
        pFrame->children.push_back(std::move(pChild));
    }
    return true;
}

// Visits a parent before its children. The callable is handed down as the same object, so anything
// it counts adds up over the whole tree.
template <typename F>
void ForEachFrame(SObjFrame* pFrame, F&& f)
{
    f(pFrame);
    for (auto& pChild : pFrame->children)
        ForEachFrame(pChild.get(), f);
}
template <typename F>
void ForEachFrame(const SObjFrame* pFrame, F&& f)
{
    f(pFrame);
    for (const auto& pChild : pFrame->children)
        ForEachFrame(static_cast<const SObjFrame*>(pChild.get()), f);
}

} // namespace

// ---------------------------------------------------------------------------

SObjMesh::~SObjMesh()
{
    // Buffers may be null when there was no device or their creation failed.
    if (pVB)
        pVB->Release();
    if (pIB)
        pIB->Release();
}

SObjFrame::SObjFrame()
{
    // With identity matrices, an unposed frame leaves points where they are.
    D3DXMatrixIdentity(&matLocal);
    matCombined = matInverse = matPrevious = matRotChain = matLocal;
}

CObjFile::CObjFile() = default;

CObjFile::~CObjFile()
{
    // The slots hold plain pointers, so destroying the frames would not return their cache
    // references. This must run while the tree still exists.
    ReleaseTextures();
    if (m_pStreamVB)
        m_pStreamVB->Release();
    if (m_pStreamIB)
        m_pStreamIB->Release();
}

// Builds the model from an image that is needed only during the call. A false return can leave
// part of the tree in place; the destructor cleans that up.
bool CObjFile::Create(IDirect3DDevice8* pDevice, const BYTE* pImage, size_t nSize, const char* pszPath,
                      bool bKeepHitFaces)
{
    const char* pszName = pszPath ? pszPath : "";
    // The path becomes the root's name first, because texture binding takes the model's folder
    // from it.
    std::snprintf(m_Root.szName, sizeof(m_Root.szName), "%s", pszName);
    m_nArchive = GetModelArchive();
    SLoadContext c{pDevice, this, pszName, false, bKeepHitFaces, CImageReader(pImage, nSize)};
    // Also keeps the subtraction of the bounds size further down from wrapping.
    if (!pImage || nSize < OBJ_FILE_HEADER_SIZE + OBJ_BOUNDS_SIZE)
        return Fail(c, "file too short");
    m_byKind = pImage[0];
    m_byVersion = pImage[1];
    // Subset records exist only in version 2, so no other version can be read.
    if (m_byVersion != OBJ_FILE_VERSION) {
        DebugTrace("\"%s\"は、ファイルバージョンが古く読み込めません。", pszName);
        DebugPrintf("CObjFile::Create [%s] version %u cannot be read\n", pszName, m_byVersion);
        return false;
    }
    c.bSkinnedFile = m_byKind == OBJ_KIND_SKINNED;
    m_fHeader[0] = LoadF32(pImage + 6);
    m_fHeader[1] = LoadF32(pImage + 10);

    // The model bounds close the file; frames must end before them.
    c.r = CImageReader(pImage, nSize - OBJ_BOUNDS_SIZE);
    // The number of top frames sits in bytes 46 and 47, after the header.
    c.r.Take(46);
    WORD wFrames = 0;
    c.r.U16(&wFrames);
    // The root is not in the file. The top frames become its children and start at depth 1.
    for (WORD i = 0; i < wFrames; ++i) {
        auto pFrame = std::make_unique<SObjFrame>();
        if (!ReadFrame(c, pFrame.get(), 1))
            return false;
        m_Root.children.push_back(std::move(pFrame));
    }

    // Runs after all frames are read, so a bone may name a frame anywhere in the tree. A single
    // unresolved name fails the load.
    if (c.bSkinnedFile) {
        bool bOk = true;
        ForEachFrame(&m_Root, [&](SObjFrame* pFrame) {
            for (auto& pMesh : pFrame->meshes)
                for (DWORD b = 0; b < pMesh->dwBoneCount && bOk; ++b) {
                    SObjFrame* pBone = FindFrame(pMesh->boneNames[b].data());
                    if (!pBone) {
                        DebugPrintf("CObjFile::Create [%s] bone \"%s\" names no frame\n", pszName,
                                    pMesh->boneNames[b].data());
                        bOk = false;
                    } else {
                        // Points at the frame's live matrix, so later poses are seen without
                        // another lookup. Frames are allocated one by one and do not move, but
                        // removing one would leave this dangling.
                        pMesh->boneMatrices[b] = &pBone->matCombined;
                    }
                }
        });
        if (!bOk)
            return false;
    }

    std::memcpy(&m_Bounds, pImage + nSize - OBJ_BOUNDS_SIZE, OBJ_BOUNDS_SIZE);
    BuildBoxFaces(m_Bounds.vMin, m_Bounds.vMax, m_BoundFaces);
    m_nMeshTotal = 0;
    ForEachFrame(&m_Root, [&](SObjFrame* pFrame) { m_nMeshTotal += static_cast<INT>(pFrame->meshes.size()); });
    for (float& f : m_Color)
        f = 1.0f;
    return true;
}

// Ignores case and returns the first match with parents before children, so a later duplicate name
// is not reached. The counter goes up once per child visited and is not reset here: started at 0,
// it ends as the number of the frame found.
SObjFrame* CObjFile::FindFrame(const char* pszName, int* pCounter, SObjFrame* pFrom)
{
    SObjFrame* pFrame = pFrom ? pFrom : &m_Root;
    if (strcasecmp(pFrame->szName, pszName) == 0)
        return pFrame;
    for (auto& pChild : pFrame->children) {
        if (pCounter)
            ++*pCounter;
        if (SObjFrame* p = FindFrame(pszName, pCounter, pChild.get()))
            return p;
    }
    return nullptr;
}

// Turns such a number back into a frame, using up the counter. With children A (child A1) and B
// under the root, 0 is the root, 1 A, 2 A1 and 3 B. A number that is too large or negative gives
// null.
SObjFrame* CObjFile::GetFrame(int* pCounter, SObjFrame* pFrom)
{
    SObjFrame* pFrame = pFrom ? pFrom : &m_Root;
    if (*pCounter == 0)
        return pFrame;
    for (auto& pChild : pFrame->children) {
        --*pCounter;
        if (SObjFrame* p = GetFrame(pCounter, pChild.get()))
            return p;
    }
    return nullptr;
}

int CObjFile::CountMaterials(const SObjFrame* pFrom) const
{
    int n = 0;
    ForEachFrame(pFrom ? pFrom : &m_Root, [&](const SObjFrame* f) { n += static_cast<int>(f->materials.size()); });
    return n;
}

// Numbers the materials across the tree, taking each frame's count off the counter as it passes.
// If the root has none, A two and B three, number 4 becomes 2 at B and picks its third material.
SObjMaterial* CObjFile::GetMaterial(int* pCounter, SObjFrame* pFrom)
{
    SObjFrame* pFrame = pFrom ? pFrom : &m_Root;
    if (*pCounter >= 0 && static_cast<size_t>(*pCounter) < pFrame->materials.size())
        return pFrame->materials[*pCounter].get();
    *pCounter -= static_cast<int>(pFrame->materials.size());
    for (auto& pChild : pFrame->children)
        if (SObjMaterial* p = GetMaterial(pCounter, pChild.get()))
            return p;
    return nullptr;
}

DWORD CObjFile::CountVertices() const
{
    DWORD n = 0;
    ForEachFrame(&m_Root, [&](const SObjFrame* f) {
        for (const auto& m : f->meshes)
            n += m->dwVertexCount;
    });
    return n;
}

DWORD CObjFile::CountFaces() const
{
    DWORD n = 0;
    ForEachFrame(&m_Root, [&](const SObjFrame* f) {
        for (const auto& m : f->meshes)
            n += m->dwIndexCount;
    });
    return n;
}

// Covers all slots, including ones RebuildTexture would skip now. The pointers are cleared, so
// calling it again before destruction does no harm.
void CObjFile::ReleaseTextures()
{
    ForEachFrame(&m_Root, [](SObjFrame* f) {
        for (auto& m : f->materials)
            for (SObjTexSlot& s : m->slot)
                if (s.pTexture) {
                    g_TextureCache.DropRef(&s.pTexture);
                    s.pTexture = nullptr;
                }
    });
}

// Needed after the mono switch, the texture path or an effect setting changes, since slots are
// bound just once while loading.
void CObjFile::RebindTextures()
{
    ForEachFrame(&m_Root, [this](SObjFrame* f) {
        for (auto& m : f->materials)
            RebuildTexture(this, m.get());
    });
}

// Sets m_ExtraColor, not the m_Color that Create fills with ones, and leaves the colours of the
// meshes alone.
void CObjFile::SetColor(float r, float g, float b, float a)
{
    m_ExtraColor[0] = r;
    m_ExtraColor[1] = g;
    m_ExtraColor[2] = b;
    m_ExtraColor[3] = a;
}

void CObjFile::SetMeshColor(float r, float g, float b, float a)
{
    ForEachFrame(&m_Root, [&](SObjFrame* f) {
        for (auto& m : f->meshes) {
            m->color[0] = r;
            m->color[1] = g;
            m->color[2] = b;
            m->color[3] = a;
        }
    });
}

// Plain mean of red, green and blue with alpha kept: 0xFF306090 has 48, 96 and 144, whose mean is
// 96, so it becomes 0xFF606060.
static DWORD GreyColor(DWORD c)
{
    const DWORD grey = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
    return (c & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
}

// Changes just the vertex buffers; m_VertexColors keeps the colours from the file. A second run
// changes nothing, as the mean of three equal values is that value.
void CObjFile::MakeVertexColorsGrey()
{
    ForEachFrame(&m_Root, [](SObjFrame* f) {
        for (auto& m : f->meshes) {
            if (!m->pVB || !m->dwVertexCount)
                continue;
            BYTE* p = nullptr;
            if (FAILED(m->pVB->Lock(0, 0, &p, D3DLOCK_NOSYSLOCK)) || !p)
                continue;
            // Two colours follow each other in a vertex, at the same offsets ReadMesh saved them
            // from.
            const DWORD dwAt = m->dwFVF == OBJ_FVF_SKINNED ? 32 : 24;
            for (DWORD v = 0; v < m->dwVertexCount; ++v)
                for (int k = 0; k < 2; ++k) {
                    BYTE* pc = p + size_t{v} * m->dwVertexSize + dwAt + k * 4;
                    const DWORD c = GreyColor(LoadU32(pc));
                    std::memcpy(pc, &c, 4);
                }
            m->pVB->Unlock();
        }
    });
}

namespace {

// Copies the triangles of 0x80 materials out of the vertex buffer into one unindexed list per
// mesh, three whole vertices each. These are snapshots: later changes to the buffer do not reach
// them.
void BuildSorted(SObjFrame* f)
{
    for (auto& c : f->children)
        BuildSorted(c.get());
    for (auto& m : f->meshes) {
        // Makes a repeated call rebuild the list instead of adding to it.
        m->sortedFaces.clear();
        // Only the 40-byte layout can be handed to the z-sort renderer.
        if (m->dwVertexSize != OBJ_VERTEX_SIZE_STATIC || !m->pVB)
            continue;
        BYTE* pv = nullptr;
        if (FAILED(m->pVB->Lock(0, 0, &pv, D3DLOCK_NOSYSLOCK)) || !pv)
            continue;
        DWORD dwTri = 0;
        for (SObjSubset& s : m->subsets) {
            // Start and count are in triangles of the sorted list. With subsets of 10 plain, 4
            // sorted and 6 sorted faces, the starts are 0, 0 and 4, the counts 0, 4 and 6, and the
            // list holds 10 * 3 * 40 = 1200 bytes.
            s.dwSortedStart = dwTri;
            s.dwSortedCount = 0;
            if (!s.pMaterial || !(s.pMaterial->slot[0].dwDrawFlags & 0x80))
                continue;
            for (DWORD t = s.dwFaceStart; t < s.dwFaceStart + s.dwFaceCount; ++t, ++dwTri)
                for (int k = 0; k < 3; ++k) {
                    // The index and the face range were checked in ReadMesh, so this stays within
                    // the locked buffer.
                    const BYTE* src = pv + size_t{m->indices[t * 3 + k]} * OBJ_VERTEX_SIZE_STATIC;
                    m->sortedFaces.insert(m->sortedFaces.end(), src, src + OBJ_VERTEX_SIZE_STATIC);
                }
            s.dwSortedCount = s.dwFaceCount;
        }
        m->pVB->Unlock();
    }
}

} // namespace

// Call it after MakeVertexColorsGrey if both are wanted, or the sorted copies keep the old
// colours.
void CObjFile::BuildZSortFaces() { BuildSorted(&m_Root); }
