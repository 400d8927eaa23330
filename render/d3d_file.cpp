/*
 * Builds a model from a DirectX .x file and converts it into the binary image that CObjFile reads.
 * Create walks the file's data objects into a tree of frames with meshes, materials and animation
 * keys, binds the bones, and then lets side files next to the model override vertex colours and
 * materials. Convert calls WriteImage, which serialises that tree and can split static meshes into
 * grid pieces through DivideMesh, then loads the image as a model and saves it. Create has to
 * succeed first, because writing relies on the tree, the bounds and the flags it leaves.
 */
#include "render/d3d_file.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/debug_log.h"
#include "core/file.h"
#include "win_file.h"
#include "core/frame_util.h"
#include "com_ptr.h"

namespace {

DWORD LoadU32(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

void StoreU32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }

// The name of a data object, cut to the room given (always terminated).
void GetObjectName(IDirectXFileObject* pObj, char* pszOut, size_t nRoom)
{
    // Cleared first, so that an unnamed object or a failed call leaves an empty string.
    pszOut[0] = '\0';
    DWORD dwLen = 0;
    if (FAILED(pObj->GetName(nullptr, &dwLen)) || dwLen == 0)
        return;
    std::vector<char> name(dwLen + 1, '\0');
    DWORD dwRoom = dwLen;
    if (FAILED(pObj->GetName(name.data(), &dwRoom)))
        return;
    std::snprintf(pszOut, nRoom, "%s", name.data());
}

bool TypeIs(IDirectXFileData* pData, const GUID& guid)
{
    const GUID* pType = nullptr;
    return SUCCEEDED(pData->GetType(&pType)) && pType && *pType == guid;
}

// The next child that is a data object (references are skipped); false at
// the end.
bool NextChildData(IDirectXFileData* pParent, ComPtr<IDirectXFileData>* pOut, ComPtr<IDirectXFileObject>* pRef)
{
    for (;;) {
        IDirectXFileObject* pObj = nullptr;
        if (FAILED(pParent->GetNextObject(&pObj)) || !pObj)
            return false;
        // The enumerator's reference is dropped at the end of each turn; the pointer from
        // QueryInterface holds its own, so what is returned stays alive.
        ComPtr<IDirectXFileObject> hold(pObj);
        IDirectXFileData* pData = nullptr;
        if (SUCCEEDED(pObj->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&pData))) && pData) {
            pOut->reset(pData);
            if (pRef)
                pRef->reset();
            return true;
        }
        IDirectXFileDataReference* pR = nullptr;
        // With a null pRef references are passed over; otherwise one of pOut and pRef is set and
        // the other emptied, which is how LoadAnimationSet tells them apart.
        if (pRef &&
            SUCCEEDED(pObj->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&pR))) && pR) {
            pOut->reset();
            pRef->reset(pR);
            return true;
        }
    }
}

// The path with the extension of its file name replaced.
std::string ReplaceExtension(const char* pszPath, const char* pszExt)
{
    std::string s = pszPath;
    const size_t nSep = s.find_last_of("\\/");
    const size_t nDot = s.rfind('.');
    // A dot in a directory name does not count: with ".col", "data.v1/tree" becomes
    // "data.v1/tree.col", while "a/b.x" becomes "a/b.col".
    if (nDot != std::string::npos && (nSep == std::string::npos || nDot > nSep))
        s.erase(nDot);
    return s + pszExt;
}

// Whole file through the file layer, at most nLimit bytes; false when it
// is missing, larger or unreadable.
bool ReadSideFile(const std::string& strPath, size_t nLimit, std::vector<BYTE>* pOut)
{
    if (GetFileTimeByName(strPath.c_str()) == -1)
        return false;
    CFile f;
    if (!f.OpenRead(strPath.c_str()))
        return false;
    DWORD dwHigh = 0;
    const DWORD dwSize = GetFileSize(f.GetHandle(), &dwHigh);
    // A nonzero high half means 4 GB or more, so the low half alone would pass for a small file.
    if (dwHigh != 0 || dwSize == INVALID_FILE_SIZE || dwSize > nLimit) {
        DebugPrintf("CD3DFile [%s] is too large to read\n", strPath.c_str());
        return false;
    }
    pOut->resize(dwSize);
    // An empty file succeeds with an empty vector; the callers check the size before they read.
    return dwSize == 0 || f.Read(pOut->data(), dwSize) == dwSize;
}

void InitFreshMaterial(SObjMaterial* pMat)
{
    *pMat = SObjMaterial{};
    pMat->byMade = 4;
    for (SObjTexSlot& s : pMat->slot)
        D3DXMatrixIdentity(&s.matUv);
}

// The 852-byte record of a material (the texture reference slot written
// as zero).
void WriteObjMaterial(const SObjMaterial& mat, BYTE* p)
{
    // Zeroing the record first gives the gap at s + 116 its value and keeps stray memory out of
    // the file. The four slots of 204 bytes follow the 4 lead bytes, so the reserved tail starts
    // at 4 + 4 * 204 = 820.
    std::memset(p, 0, OBJ_MATERIAL_SIZE);
    p[0] = mat.byKind;
    p[1] = mat.byPass;
    p[2] = mat.byFlags;
    p[3] = mat.byMade;
    for (int i = 0; i < 4; ++i) {
        BYTE* s = p + 4 + i * OBJ_TEX_SLOT_SIZE;
        const SObjTexSlot& t = mat.slot[i];
        std::memcpy(s, &t.mtrl, 68);
        std::memcpy(s + 68, t.szName, 16);
        StoreU32(s + 84, t.dwDrawFlags);
        s[88] = t.byLastCell;
        s[89] = t.byLoopCell;
        s[90] = t.byUvAnim;
        s[91] = t.byUnused;
        std::memcpy(s + 92, &t.fA, 4);
        std::memcpy(s + 96, &t.fB, 4);
        std::memcpy(s + 100, &t.fC, 4);
        std::memcpy(s + 104, &t.fD, 4);
        StoreU32(s + 108, t.dwE);
        StoreU32(s + 112, t.dwClock);
        std::memcpy(s + 120, &t.matUv, 64);
        StoreU32(s + 184, t.dwFormat);
        std::memcpy(s + 188, &t.fGlow, 4);
        std::memcpy(s + 192, t.reserved, 12);
    }
    std::memcpy(p + 820, mat.reserved, 32);
}

// Calls f for every frame depth-first in list order (the frame, its
// children, then its next sibling).
template <typename F>
void ForEachFrame(CD3DFileFrame* pFrame, F&& f)
{
    // ApplyMaterialFile hands out its records in this order, so a change here would put materials
    // on the wrong subsets.
    f(pFrame);
    for (auto& pChild : pFrame->m_Children)
        ForEachFrame(pChild.get(), f);
}

// Vertex and index access of a system-memory mesh, with the indices in
// either width.
class CMeshView {
public:
    // Both buffers stay locked for the life of the view, so pointers from Vertex hold only that
    // long. Call Ok before using Index, Vertex or Pos.
    explicit CMeshView(ID3DXMesh* pMesh) : m_pMesh(pMesh)
    {
        m_bWide = (pMesh->GetOptions() & D3DXMESH_32BIT) != 0;
        m_dwStride = D3DXGetFVFVertexSize(pMesh->GetFVF());
        if (FAILED(pMesh->LockVertexBuffer(D3DLOCK_READONLY, &m_pVB)) ||
            FAILED(pMesh->LockIndexBuffer(D3DLOCK_READONLY, &m_pIB)))
            m_pVB = m_pIB = nullptr;
    }
    ~CMeshView()
    {
        if (m_pVB)
            m_pMesh->UnlockVertexBuffer();
        if (m_pIB)
            m_pMesh->UnlockIndexBuffer();
    }
    bool Ok() const { return m_pVB && m_pIB && m_dwStride; }
    DWORD Index(size_t k) const
    {
        if (m_bWide) {
            DWORD v;
            std::memcpy(&v, m_pIB + k * 4, 4);
            return v;
        }
        WORD w;
        std::memcpy(&w, m_pIB + k * 2, 2);
        return w;
    }
    const BYTE* Vertex(DWORD v) const { return m_pVB + size_t{v} * m_dwStride; }
    D3DXVECTOR3 Pos(DWORD v) const
    {
        D3DXVECTOR3 p;
        std::memcpy(&p, Vertex(v), 12);
        return p;
    }
    DWORD Stride() const { return m_dwStride; }

private:
    ID3DXMesh* m_pMesh;
    BYTE* m_pVB = nullptr;
    BYTE* m_pIB = nullptr;
    bool m_bWide = false;
    DWORD m_dwStride = 0;
};

// Appends to the model image, refusing to grow past its limit.
class CImageWriter {
public:
    // The output vector is emptied here and must outlive the writer. A failed Put is remembered,
    // so later writes do nothing and a caller can test Ok once after a run of them.
    explicit CImageWriter(std::vector<BYTE>* pOut) : m_Out(*pOut) { m_Out.clear(); }
    void Put(const void* p, size_t n)
    {
        // The size never passes the limit, so the subtraction cannot wrap, as a sum of the two
        // sizes could.
        if (!m_bOk || n > D3DFILE_IMAGE_LIMIT - m_Out.size()) {
            m_bOk = false;
            return;
        }
        const BYTE* b = static_cast<const BYTE*>(p);
        m_Out.insert(m_Out.end(), b, b + n);
    }
    void Zero(size_t n)
    {
        static const BYTE kZero[64] = {};
        while (n && m_bOk) {
            const size_t k = std::min(n, sizeof(kZero));
            Put(kZero, k);
            n -= k;
        }
    }
    void U8(BYTE v) { Put(&v, 1); }
    void U16(WORD v) { Put(&v, 2); }
    void U32(DWORD v) { Put(&v, 4); }
    void F32(float v) { Put(&v, 4); }
    void Name(const char* psz, size_t nSize)
    {
        // The field keeps a zero at its end: with nSize 4, "abcdef" is stored as "abc" and a zero.
        // nSize must be at least 1.
        std::vector<char> buf(nSize, '\0');
        std::memcpy(buf.data(), psz, std::min(std::strlen(psz), nSize - 1));
        Put(buf.data(), nSize);
    }
    void Fail() { m_bOk = false; }
    bool Ok() const { return m_bOk; }

private:
    std::vector<BYTE>& m_Out;
    bool m_bOk = true;
};

void WriteBounds(CImageWriter& w, const SObjBounds& b) { w.Put(&b, sizeof(b)); }

void BoundsFromBox(const D3DXVECTOR3& vMin, const D3DXVECTOR3& vMax, SObjBounds* pOut)
{
    pOut->vMin = vMin;
    pOut->vMax = vMax;
    // The radius is that of the sphere through the corners: a box from (0, 0, 0) to (2, 2, 1) has
    // a diagonal of 3 and so a radius of 1.5.
    pOut->vCenter = (vMin + vMax) * 0.5f;
    const D3DXVECTOR3 d = vMax - vMin;
    pOut->fRadius = D3DXVec3Length(&d) * 0.5f;
}

// Whole-mesh writing: see CD3DFile::WriteImage.
bool WriteMesh(CImageWriter& w, const CD3DFile_Mesh& mesh, const CD3DFileFrame& frame, bool bHitFaces)
{
    CMeshView view(mesh.m_pMesh);
    const DWORD dwVerts = mesh.m_pMesh->GetNumVertices();
    const DWORD dwFaces = mesh.m_pMesh->GetNumFaces();
    // Indices are written as 16 bits, so at most 0x10000 vertices can be addressed; the face limit
    // keeps dwFaces * 3 within a DWORD. The stride has to match because the whole vertex block is
    // copied as it is.
    if (!view.Ok() || view.Stride() != mesh.VertexSize() || dwVerts > 0x10000 || dwFaces > 0xFFFFFFFFu / 3) {
        DebugPrintf("CD3DFile::WriteMesh [%s] cannot be written (%u vertices)\n", mesh.m_szName, dwVerts);
        return false;
    }
    w.Name(mesh.m_szName, OBJ_MESH_NAME_SIZE);
    w.U32(mesh.Fvf());
    w.U32(mesh.VertexSize());
    w.U32(static_cast<DWORD>(mesh.m_Subsets.size()));
    for (const SObjSubset& s : mesh.m_Subsets) {
        // The four range values fill the first 16 bytes, the bone ids run from 16 and the material
        // index sits at 112; bytes not set stay zero.
        BYTE rec[OBJ_SUBSET_SIZE] = {};
        StoreU32(rec, s.dwFaceStart);
        StoreU32(rec + 4, s.dwFaceCount);
        StoreU32(rec + 8, s.dwVertexStart);
        StoreU32(rec + 12, s.dwVertexCount);
        std::memcpy(rec + 16, s.nBoneId, sizeof(s.nBoneId));
        std::memcpy(rec + 112, &s.wMaterial, 2);
        w.Put(rec, sizeof(rec));
    }
    w.U32(dwVerts);
    w.Put(view.Vertex(0), size_t{dwVerts} * view.Stride());
    w.U32(dwFaces * 3);
    for (size_t k = 0; k < size_t{dwFaces} * 3; ++k) {
        const DWORD v = view.Index(k);
        // Loaded data must not point past the vertex block, so a single such index refuses the
        // mesh.
        if (v >= dwVerts)
            return false;
        w.U16(static_cast<WORD>(v));
    }
    if (mesh.IsSkinned()) {
        w.U32(mesh.m_dwInfluences);
        w.U32(mesh.m_dwPaletteSize);
        w.U32(static_cast<DWORD>(mesh.m_BoneOffsets.size()));
        w.Put(mesh.m_BoneOffsets.data(), mesh.m_BoneOffsets.size() * sizeof(D3DXMATRIX));
        for (const auto& name : mesh.m_BoneNames)
            w.Name(name.data(), OBJ_BONE_NAME_SIZE);
    }
    WriteBounds(w, mesh.m_Bounds);

    // Collision triangles: those of the first subset drawn with an "atari"
    // texture.
    const SObjSubset* pHit = nullptr;
    // Only the first texture slot counts and the match is case-sensitive: "atari01.bmp" qualifies,
    // "Atari.bmp" does not. Divided pieces come here with bHitFaces false and write a count of
    // zero.
    if (bHitFaces)
        for (const SObjSubset& s : mesh.m_Subsets)
            if (s.wMaterial < frame.m_Materials.size() &&
                std::strncmp(frame.m_Materials[s.wMaterial].slot[0].szName, "atari", 5) == 0) {
                pHit = &s;
                break;
            }
    if (!pHit) {
        w.U32(0);
        return w.Ok();
    }
    w.U32(pHit->dwFaceCount);
    // dwFaceStart counts triangles, so face f owns indices 3f to 3f + 2.
    for (DWORD f = pHit->dwFaceStart; f < pHit->dwFaceStart + pHit->dwFaceCount; ++f) {
        SOctTriangle t;
        t.Set(view.Pos(view.Index(size_t{f} * 3)), view.Pos(view.Index(size_t{f} * 3 + 1)),
              view.Pos(view.Index(size_t{f} * 3 + 2)));
        w.Put(&t, sizeof(t));
    }
    return w.Ok();
}

template <typename TKey>
void WriteKeys(CImageWriter& w, const std::vector<TKey>& keys)
{
    // The count goes first and the keys follow as raw structs, so changing a key type changes the
    // file layout. No keys gives just a zero count.
    w.U32(static_cast<DWORD>(keys.size()));
    w.Put(keys.data(), keys.size() * sizeof(TKey));
}

} // namespace

// ---------------------------------------------------------------------------

CD3DFile_Mesh::CD3DFile_Mesh() = default;

// The mesh and skin pointers are raw COM references that this object owns, one each, so a copy of
// it would release them twice.
CD3DFile_Mesh::~CD3DFile_Mesh()
{
    if (m_pMesh)
        m_pMesh->Release();
    if (m_pSkin)
        m_pSkin->Release();
}

void CD3DFile_Mesh::ComputeBounds()
{
    // These values stand when there are no vertices or the lock fails, which gives a zero box at
    // the origin.
    D3DXVECTOR3 vMin(0, 0, 0), vMax(0, 0, 0);
    if (m_pMesh && m_pMesh->GetNumVertices()) {
        BYTE* p = nullptr;
        if (SUCCEEDED(m_pMesh->LockVertexBuffer(D3DLOCK_READONLY, &p))) {
            // The cast relies on the position being the first field of the vertex.
            D3DXComputeBoundingBox(reinterpret_cast<const D3DXVECTOR3*>(p), m_pMesh->GetNumVertices(),
                                   D3DXGetFVFVertexSize(m_pMesh->GetFVF()), &vMin, &vMax);
            m_pMesh->UnlockVertexBuffer();
        }
    }
    BoundsFromBox(vMin, vMax, &m_Bounds);
}

CD3DFileFrame::CD3DFileFrame()
{
    // A frame without a transform in the file stays at its parent's place.
    D3DXMatrixIdentity(&m_Matrix);
    D3DXMatrixIdentity(&m_BoneMatrix);
}

CD3DFileFrame::~CD3DFileFrame() = default;

CD3DFileFrame* CD3DFileFrame::FindFrame(const char* pszName)
{
    // The frame itself is tested first, then each child's subtree, so among equal names the first
    // one depth-first is found. Case is ignored.
    if (strcasecmp(m_szName, pszName) == 0)
        return this;
    for (auto& pChild : m_Children)
        if (CD3DFileFrame* p = pChild->FindFrame(pszName))
            return p;
    return nullptr;
}

CD3DFile::CD3DFile() { std::snprintf(m_szName, sizeof(m_szName), "%s", "CD3DFile_Root"); }

CD3DFile::~CD3DFile() = default;

void MakeTextureName(const char* pszSource, char (&szOut)[16])
{
    szOut[0] = '\0';
    if (!pszSource)
        return;
    std::string_view s = pszSource;
    const size_t nSep = s.find_last_of("\\/");
    if (nSep != std::string_view::npos)
        s.remove_prefix(nSep + 1);
    std::string_view ext;
    const size_t nDot = s.rfind('.');
    if (nDot != std::string_view::npos) {
        ext = s.substr(nDot);
        s = s.substr(0, nDot);
    }
    // The stem is cut to 8 characters and the extension kept, as far as the 15 characters of the
    // slot allow: "tex/longtexturename.bmp" becomes "longtext.bmp".
    std::string name(s.substr(0, 8));
    name += ext;
    std::snprintf(szOut, sizeof(szOut), "%s", name.c_str());
}

HRESULT CD3DFile::Create(IDirect3DDevice8* pDevice, const char* pszPath)
{
    DebugPrintf("CD3DFile::Create( %s )\n", pszPath);
    m_byFlags = 0;
    m_bResample = false;
    std::snprintf(m_szPath, sizeof(m_szPath), "%s", pszPath);
    // Textures are looked up beside the model the image becomes, which is
    // named after this path.
    m_pDevice = pDevice;

    IDirectXFile* pRaw = nullptr;
    if (FAILED(DirectXFileCreate(&pRaw)) || !pRaw) {
        DebugPrintf("CD3DFile::Create(): DirectXFileCreate is Failed.\n");
        return E_FAIL;
    }
    ComPtr<IDirectXFile> pXFile(pRaw);
    // The enumerator can interpret the file's objects only through registered templates, so this
    // comes before CreateEnumObject.
    if (FAILED(pXFile->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES))) {
        DebugPrintf("CD3DFile::Create(): RegisterTemplates is Failed.\n");
        return E_FAIL;
    }
    IDirectXFileEnumObject* pEnumRaw = nullptr;
    if (FAILED(pXFile->CreateEnumObject(const_cast<char*>(pszPath), DXFILELOAD_FROMFILE, &pEnumRaw)) || !pEnumRaw) {
        DebugPrintf("CD3DFile::Create(): CreateEnumObject is Failed.\n");
        return E_FAIL;
    }
    ComPtr<IDirectXFileEnumObject> pEnum(pEnumRaw);

    // Each top-level object is offered to both loaders, and each ignores types it does not know.
    // Animation targets are looked up as a set is read, so their frames have to come earlier in
    // the file than the set.
    for (;;) {
        IDirectXFileData* pDataRaw = nullptr;
        const HRESULT hr = pEnum->GetNextDataObject(&pDataRaw);
        if (hr == DXFILEERR_NOMOREOBJECTS)
            break;
        ComPtr<IDirectXFileData> pData(pDataRaw);
        if (FAILED(hr) || !pData || !LoadObject(pDevice, this, pData.get(), 0)) {
            DebugPrintf("CD3DFile::Create(): GetNextDataObject is Failed.\n");
            return E_FAIL;
        }
        if (!LoadAnimationSet(pData.get())) {
            DebugPrintf("CD3DFile::Create(): LoadAnimationSet is Failed.\n");
            return E_FAIL;
        }
    }
    // Bones are bound once the whole tree is known, so a skeleton may follow
    // its mesh in the file.
    if (!BindBones())
        return E_FAIL;
    // The side files come after loading because they are matched by vertex count and material
    // count, which must be final by then.
    ApplyVertexColors();
    LoadMaterialInfo(this);
    ComputeTreeBounds();
    return S_OK;
}

bool CD3DFile::LoadObject(IDirect3DDevice8* pDevice, CD3DFileFrame* pFrame, IDirectXFileData* pData, int nDepth)
{
    if (TypeIs(pData, TID_D3DRMMesh)) {
        // A frame holds one mesh, so a second one fails the whole load instead of replacing the
        // first.
        if (pFrame->m_pMesh) {
            DebugPrintf("CD3DFile::Create [%s] frame \"%s\" holds a second mesh\n", m_szPath, pFrame->m_szName);
            return false;
        }
        return LoadMesh(pDevice, pFrame, pData);
    }
    if (TypeIs(pData, TID_D3DRMFrameTransformMatrix)) {
        DWORD dwSize = 0;
        void* p = nullptr;
        if (FAILED(pData->GetData(nullptr, &dwSize, &p)) || !p || dwSize < sizeof(D3DXMATRIX))
            return false;
        std::memcpy(&pFrame->m_Matrix, p, sizeof(D3DXMATRIX));
        return true;
    }
    if (TypeIs(pData, TID_D3DRMFrame)) {
        auto pChild = std::make_unique<CD3DFileFrame>();
        GetObjectName(pData, pChild->m_szName, sizeof(pChild->m_szName));
        CD3DFileFrame* pNew = pChild.get();
        // New frames go to the front, so siblings end up in the reverse of file order. The side
        // files and the written image follow this order. pNew stays valid because the deque holds
        // pointers, not the frames themselves.
        pFrame->m_Children.push_front(std::move(pChild));
        ComPtr<IDirectXFileData> pSub;
        while (NextChildData(pData, &pSub, nullptr))
            if (!LoadObject(pDevice, pNew, pSub.get(), nDepth + 1))
                return false;
        return true;
    }
    return true; // other templates carry nothing the model keeps
}

bool CD3DFile::LoadMesh(IDirect3DDevice8* pDevice, CD3DFileFrame* pFrame, IDirectXFileData* pData)
{
    auto pMesh = std::make_unique<CD3DFile_Mesh>();
    GetObjectName(pData, pMesh->m_szName, sizeof(pMesh->m_szName));
    pMesh->m_pFrame = pFrame;

    LPD3DXBUFFER pAdjRaw = nullptr, pMatsRaw = nullptr, pNamesRaw = nullptr, pXformsRaw = nullptr;
    DWORD dwMaterials = 0;
    ID3DXSkinMesh* pSkinRaw = nullptr;
    const HRESULT hr = D3DXLoadSkinMeshFromXof(pData, D3DXMESH_SYSTEMMEM, pDevice, &pAdjRaw, &pMatsRaw, &pNamesRaw,
                                               &pXformsRaw, &dwMaterials, &pSkinRaw);
    // Taken over before the result is checked, so the early returns release whatever the call did
    // create.
    ComPtr<ID3DXBuffer> pAdj(pAdjRaw), pMats(pMatsRaw), pNames(pNamesRaw), pXforms(pXformsRaw);
    ComPtr<ID3DXSkinMesh> pSkin(pSkinRaw);
    if (FAILED(hr) || !pSkin) {
        DebugPrintf("CD3DFile::LoadMesh [%s] mesh \"%s\" cannot be read\n", m_szPath, pMesh->m_szName);
        return false;
    }
    if (dwMaterials == 0 || !pMats || pMats->GetBufferSize() < dwMaterials * sizeof(D3DXMATERIAL)) {
        DebugTrace("マテリアルがありません.");
        DebugPrintf("CD3DFile::LoadMesh [%s] mesh \"%s\" has no material\n", m_szPath, pMesh->m_szName);
        return false;
    }
    const auto* pSrcMats = static_cast<const D3DXMATERIAL*>(pMats->GetBufferPointer());
    pMesh->m_dwMaterialCount = dwMaterials;
    if (pAdj) {
        const DWORD* pA = static_cast<const DWORD*>(pAdj->GetBufferPointer());
        pMesh->m_Adjacency.assign(pA, pA + pAdj->GetBufferSize() / 4);
    }
    // The adjacency is passed on only when it has the three entries per face that D3DX reads;
    // otherwise the calls get null.
    const DWORD* pAdjIn =
        pMesh->m_Adjacency.size() >= size_t{pSkin->GetNumFaces()} * 3 ? pMesh->m_Adjacency.data() : nullptr;
    // Read from the source now: the clones below have the model's fixed format, so they cannot
    // show whether normals and colours were really in the file. pSkin is also given away further
    // down.
    const DWORD dwSrcFvf = pSkin->GetFVF();
    const DWORD dwBones = pSkin->GetNumBones();

    // Source material of each subset.
    std::vector<DWORD> subsetAttrib;
    if (dwBones) {
        if (!pNames || !pXforms || pNames->GetBufferSize() < dwBones * sizeof(char*) ||
            pXforms->GetBufferSize() < dwBones * sizeof(D3DXMATRIX)) {
            DebugPrintf("CD3DFile::LoadMesh [%s] mesh \"%s\" bones incomplete\n", m_szPath, pMesh->m_szName);
            return false;
        }
        pMesh->m_dwPaletteSize = std::min<DWORD>(dwBones, OBJ_PALETTE_MAX);
        DebugTrace("paletteSize %d\n", pMesh->m_dwPaletteSize);
        ID3DXMesh* pBlendedRaw = nullptr;
        ID3DXBuffer* pCombosRaw = nullptr;
        DWORD dwCombos = 0, dwMaxInfl = 0;
        if (FAILED(pSkin->ConvertToIndexedBlendedMesh(0x4000110, pAdjIn, pMesh->m_dwPaletteSize, nullptr, nullptr,
                                                      nullptr, &dwMaxInfl, &dwCombos, &pCombosRaw, &pBlendedRaw)) ||
            !pBlendedRaw || !pCombosRaw) {
            if (pBlendedRaw)
                pBlendedRaw->Release();
            if (pCombosRaw)
                pCombosRaw->Release();
            DebugPrintf("CD3DFile::LoadMesh [%s] mesh \"%s\" cannot be blended\n", m_szPath, pMesh->m_szName);
            return false;
        }
        ComPtr<ID3DXMesh> pBlended(pBlendedRaw);
        ComPtr<ID3DXBuffer> pCombos(pCombosRaw);
        // The clone puts the blended mesh into the fixed skinned vertex format, which the colour
        // offsets below and the writer depend on.
        if (FAILED(pBlended->CloneMeshFVF(D3DXMESH_SYSTEMMEM, OBJ_FVF_SKINNED, pDevice, &pMesh->m_pMesh)) ||
            !pMesh->m_pMesh) {
            DebugTrace("CloneMeshFVFで失敗しました。");
            DebugPrintf("CD3DFile::LoadMesh [%s] mesh \"%s\": CloneMeshFVF failed\n", m_szPath, pMesh->m_szName);
            return false;
        }
        pMesh->m_pSkin = pSkin.release();
        pMesh->m_dwInfluences = 2; // blend values of the skinned format
        const auto* pCombo = static_cast<const D3DXBONECOMBINATION*>(pCombos->GetBufferPointer());
        pMesh->m_BoneCombinations.assign(pCombo, pCombo + dwCombos);
        // The BoneId tables belong to pCombos and go with it at the end of this block, so the kept
        // copies must not point there. The loop below still reads the originals.
        for (D3DXBONECOMBINATION& bc : pMesh->m_BoneCombinations)
            bc.BoneId = nullptr; // the table goes; the subsets keep the ids
        for (DWORD c = 0; c < dwCombos; ++c) {
            SObjSubset s = {};
            s.dwFaceStart = pCombo[c].FaceStart;
            s.dwFaceCount = pCombo[c].FaceCount;
            s.dwVertexStart = pCombo[c].VertexStart;
            s.dwVertexCount = pCombo[c].VertexCount;
            for (DWORD k = 0; k < OBJ_PALETTE_MAX; ++k) {
                // Slots past the palette and unused entries both become -1: with 3 bones and a
                // palette of {2, 0, UINT32_MAX} the ids are 2, 0, -1 and then -1 to the end.
                const DWORD id = k < pMesh->m_dwPaletteSize ? pCombo[c].BoneId[k] : UINT32_MAX;
                s.nBoneId[k] = id < dwBones ? static_cast<INT>(id) : -1;
            }
            // This is the subset's own number, since the frame gets one material per subset. Two
            // subsets drawn with source material 5 thus get separate copies; subsetAttrib
            // remembers the 5 until those are made.
            s.wMaterial = static_cast<WORD>(c);
            pMesh->m_Subsets.push_back(s);
            subsetAttrib.push_back(pCombo[c].AttribId);
        }
        char** ppNames = static_cast<char**>(pNames->GetBufferPointer());
        const auto* pOffsets = static_cast<const D3DXMATRIX*>(pXforms->GetBufferPointer());
        for (DWORD b = 0; b < dwBones; ++b) {
            const char* pszBone = ppNames[b] ? ppNames[b] : "";
            // The terminator is stored too, so data() can serve as a C string in BindBones and
            // WriteMesh.
            pMesh->m_BoneNames.emplace_back(pszBone, pszBone + std::strlen(pszBone) + 1);
            pMesh->m_BoneOffsets.push_back(pOffsets[b]);
        }
        pMesh->m_BoneMatrices.assign(dwBones, nullptr);
    } else {
        ID3DXMesh* pOrigRaw = nullptr;
        if (FAILED(pSkin->GetOriginalMesh(&pOrigRaw)) || !pOrigRaw)
            return false;
        ComPtr<ID3DXMesh> pOrig(pOrigRaw);
        if (FAILED(pOrig->CloneMeshFVF(D3DXMESH_SYSTEMMEM, OBJ_FVF_STATIC, pDevice, &pMesh->m_pMesh)) ||
            !pMesh->m_pMesh) {
            DebugTrace("CloneMeshFVFで失敗しました。");
            DebugPrintf("CD3DFile::LoadMesh [%s] mesh \"%s\": CloneMeshFVF failed\n", m_szPath, pMesh->m_szName);
            return false;
        }
        // The attribute sort gathers the faces of each material into one run and builds the table
        // read next, from which the subsets are made.
        if (FAILED(pMesh->m_pMesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_COMPACT |
                                                       D3DXMESHOPT_VERTEXCACHE,
                                                   pAdjIn, nullptr, nullptr, nullptr)))
            return false;
        DWORD dwRanges = 0;
        pMesh->m_pMesh->GetAttributeTable(nullptr, &dwRanges);
        pMesh->m_AttribTable.resize(dwRanges);
        if (dwRanges)
            pMesh->m_pMesh->GetAttributeTable(pMesh->m_AttribTable.data(), &dwRanges);
        for (DWORD i = 0; i < dwRanges; ++i) {
            const D3DXATTRIBUTERANGE& r = pMesh->m_AttribTable[i];
            SObjSubset s = {};
            s.dwFaceStart = r.FaceStart;
            s.dwFaceCount = r.FaceCount;
            s.dwVertexStart = r.VertexStart;
            s.dwVertexCount = r.VertexCount;
            std::fill(std::begin(s.nBoneId), std::end(s.nBoneId), -1);
            s.wMaterial = static_cast<WORD>(i);
            pMesh->m_Subsets.push_back(s);
            subsetAttrib.push_back(r.AttribId);
        }
    }
    // Subset numbers are kept in 16 bits, and the material count is written in 16 bits as well, so
    // 65535 is the most a mesh can have.
    if (pMesh->m_Subsets.size() > 0xFFFF) {
        DebugPrintf("CD3DFile::LoadMesh [%s] mesh \"%s\" has too many subsets\n", m_szPath, pMesh->m_szName);
        return false;
    }

    // Normals and vertex colours in the model's conventions.
    if (!(dwSrcFvf & D3DFVF_NORMAL))
        D3DXComputeNormals(pMesh->m_pMesh, nullptr);
    const bool bSkinned = pMesh->IsSkinned();
    // The diffuse colour follows 12 bytes of position and 12 of normal in the static vertex; the
    // skinned one has 8 bytes of blend data more. Specular comes 4 bytes after it.
    const DWORD dwColorAt = bSkinned ? 32 : 24;
    const bool bHasDiffuse = (dwSrcFvf & D3DFVF_DIFFUSE) != 0;
    BYTE* pVB = nullptr;
    if (SUCCEEDED(pMesh->m_pMesh->LockVertexBuffer(0, &pVB))) {
        const DWORD dwStride = pMesh->VertexSize();
        for (DWORD v = 0; v < pMesh->m_pMesh->GetNumVertices(); ++v) {
            BYTE* p = pVB + size_t{v} * dwStride + dwColorAt;
            DWORD dwDiffuse = LoadU32(p), dwSpecular = LoadU32(p + 4);
            // Source alpha is discarded: 0x00336699 becomes 0xFF336699, and a mesh without colours
            // becomes white. Specular is kept only for static meshes that came with diffuse
            // colours and is black otherwise.
            dwDiffuse = bHasDiffuse ? (dwDiffuse | 0xFF000000u) : 0xFFFFFFFFu;
            dwSpecular = (bSkinned || !bHasDiffuse) ? 0xFF000000u : (dwSpecular | 0xFF000000u);
            StoreU32(p, dwDiffuse);
            StoreU32(p + 4, dwSpecular);
        }
        pMesh->m_pMesh->UnlockVertexBuffer();
    }

    // One fresh material per subset from the source material it draws with.
    pFrame->m_Materials.clear();
    for (DWORD a : subsetAttrib) {
        // An attribute id comes from the file and would index past the source materials if it were
        // too large.
        if (a >= dwMaterials) {
            DebugPrintf("CD3DFile::LoadMesh [%s] mesh \"%s\" names material %u of %u\n", m_szPath,
                        pMesh->m_szName, a, dwMaterials);
            return false;
        }
        SObjMaterial mat;
        InitFreshMaterial(&mat);
        mat.slot[0].mtrl = pSrcMats[a].MatD3D;
        MakeTextureName(pSrcMats[a].pTextureFilename, mat.slot[0].szName);
        pFrame->m_Materials.push_back(mat);
    }
    pMesh->ComputeBounds();
    pFrame->m_pMesh = std::move(pMesh);
    return true;
}

bool CD3DFile::LoadAnimationSet(IDirectXFileData* pData)
{
    if (!TypeIs(pData, TID_D3DRMAnimationSet))
        return true;
    ComPtr<IDirectXFileData> pAnim;
    while (NextChildData(pData, &pAnim, nullptr)) {
        if (!TypeIs(pAnim.get(), TID_D3DRMAnimation))
            continue;
        // Keys are gathered first and given to the frame afterwards, because the reference that
        // names it may stand before or after them.
        CD3DFileFrame* pTarget = nullptr;
        std::vector<SPosKey> posKeys;
        std::vector<SRotKey> rotKeys;
        std::vector<SScaleKey> scaleKeys;
        ComPtr<IDirectXFileData> pChild;
        ComPtr<IDirectXFileObject> pRef;
        while (NextChildData(pAnim.get(), &pChild, &pRef)) {
            if (pRef) {
                char szName[D3DFILE_FRAME_NAME_SIZE];
                GetObjectName(pRef.get(), szName, sizeof(szName));
                pTarget = FindFrame(szName);
                continue;
            }
            if (!TypeIs(pChild.get(), TID_D3DRMAnimationKey))
                continue;
            DWORD dwSize = 0;
            void* pv = nullptr;
            if (FAILED(pChild->GetData(nullptr, &dwSize, &pv)) || !pv || dwSize < 8)
                return false;
            const BYTE* p = static_cast<const BYTE*>(pv);
            const BYTE* pEnd = p + dwSize;
            const DWORD dwType = LoadU32(p);
            const DWORD dwKeys = LoadU32(p + 4);
            p += 8;
            for (DWORD k = 0; k < dwKeys; ++k) {
                if (pEnd - p < 8)
                    return false;
                const DWORD dwTime = LoadU32(p);
                const DWORD dwValues = LoadU32(p + 4);
                p += 8;
                // Dividing the bytes left avoids the overflow that multiplying a count from the
                // file could cause.
                if (dwValues > static_cast<size_t>(pEnd - p) / 4)
                    return false;
                float f[16] = {};
                // No more than 16 values are kept, but p moves over all of them so that the next
                // key is read from the right place.
                std::memcpy(f, p, std::min<size_t>(dwValues, 16) * 4);
                p += size_t{dwValues} * 4;
                // A rotation needs 4 values and a matrix 16; any other type is held to 3.
                const DWORD dwNeed = dwType == 0 ? 4 : dwType == 4 ? 16 : 3;
                if (dwValues < dwNeed)
                    return false;
                // The file stores w first and the D3DX quaternion wants it last. Negating w alone
                // gives the inverse rotation, so the file's (1, 0, 0, 0) becomes (0, 0, 0, -1),
                // still no rotation.
                if (dwType == 0)
                    rotKeys.push_back({dwTime, D3DXQUATERNION(f[1], f[2], f[3], -f[0])});
                else if (dwType == 1)
                    scaleKeys.push_back({dwTime, D3DXVECTOR3(f[0], f[1], f[2])});
                else if (dwType == 2)
                    posKeys.push_back({dwTime, D3DXVECTOR3(f[0], f[1], f[2])});
                // Matrix keys (type 4) are not kept.
            }
        }
        if (!pTarget) {
            // Its keys have no frame to go to.
            DebugPrintf("CD3DFile::Create [%s] an animation names no frame of the tree\n", m_szPath);
            continue;
        }
        SAnimTrack& t = pTarget->m_Track;
        // Keys are appended, so several animations that name the same frame add up.
        t.posKeys.insert(t.posKeys.end(), posKeys.begin(), posKeys.end());
        t.rotKeys.insert(t.rotKeys.end(), rotKeys.begin(), rotKeys.end());
        t.scaleKeys.insert(t.scaleKeys.end(), scaleKeys.begin(), scaleKeys.end());
        // Bit 0 is set once the track has a key; WriteImage reads it to keep an animated mesh in
        // one piece.
        if (!t.posKeys.empty() || !t.rotKeys.empty() || !t.scaleKeys.empty())
            t.byFlags |= 1;
    }
    return true;
}

bool CD3DFile::BindBones()
{
    bool bOk = true;
    ForEachFrame(this, [&](CD3DFileFrame* pFrame) {
        CD3DFile_Mesh* pMesh = pFrame->m_pMesh.get();
        // The walk cannot be stopped early, so after a failure the remaining frames return here at
        // once.
        if (!pMesh || !pMesh->IsSkinned() || !bOk)
            return;
        m_byFlags |= D3DFILE_FLAG_SKINNED;
        for (size_t b = 0; b < pMesh->m_BoneNames.size(); ++b) {
            CD3DFileFrame* pBone = FindFrame(pMesh->m_BoneNames[b].data());
            if (!pBone) {
                DebugPrintf("CD3DFile::Create [%s] bone \"%s\" names no frame\n", m_szPath,
                            pMesh->m_BoneNames[b].data());
                bOk = false;
                return;
            }
            // The mesh keeps a pointer into the bone's frame, so that frame has to live as long as
            // the mesh uses it. Frames are held by unique_ptr, which keeps the address fixed.
            pMesh->m_BoneMatrices[b] = &pBone->m_BoneMatrix;
        }
    });
    return bOk;
}

// ---------------------------------------------------------------------------
// Side files

bool ApplyVertexColorFile(CD3DFile_Mesh* pMesh, const BYTE* pData, size_t nSize)
{
    if (!pMesh || !pMesh->m_pMesh || nSize < 4)
        return false;
    const DWORD n = LoadU32(pData);
    // The count has to equal the mesh's, since colours are matched by vertex number alone. After
    // it come n diffuse values and then n specular ones: with 3 vertices the data takes 28 bytes,
    // and vertex 1 has its diffuse at byte 8 and its specular at 20.
    if (n > 65535 || n != pMesh->m_pMesh->GetNumVertices() || nSize - 4 < size_t{n} * 8)
        return false;
    BYTE* pVB = nullptr;
    if (FAILED(pMesh->m_pMesh->LockVertexBuffer(0, &pVB)))
        return false;
    const bool bSkinned = pMesh->IsSkinned();
    const DWORD dwAt = bSkinned ? 32 : 24;
    for (DWORD v = 0; v < n; ++v) {
        BYTE* p = pVB + size_t{v} * pMesh->VertexSize() + dwAt;
        const DWORD dwDiffuse = LoadU32(pData + 4 + size_t{v} * 4);
        const DWORD dwSpecular = LoadU32(pData + 4 + size_t{n} * 4 + size_t{v} * 4);
        // Static meshes keep the alpha stored in the file, skinned ones are made opaque.
        StoreU32(p, bSkinned ? (dwDiffuse | 0xFF000000u) : dwDiffuse);
        StoreU32(p + 4, dwSpecular | 0xFF000000u);
    }
    pMesh->m_pMesh->UnlockVertexBuffer();
    return true;
}

bool SetVetexColor(CD3DFile_Mesh* pMesh, const char* pszXPath)
{
    const std::string strPath = ReplaceExtension(pszXPath, ".col");
    DebugTrace("SetVetexColor( %s )\n", strPath.c_str());
    std::vector<BYTE> data;
    if (!ReadSideFile(strPath, D3DFILE_COL_BUFFER, &data))
        return false;
    return ApplyVertexColorFile(pMesh, data.data(), data.size());
}

void CD3DFile::ApplyVertexColors()
{
    const std::string strPath = ReplaceExtension(m_szPath, ".col");
    std::vector<BYTE> data;
    if (!ReadSideFile(strPath, D3DFILE_COL_BUFFER, &data))
        return;
    DebugTrace("SetVetexColor( %s )\n", strPath.c_str());
    // Each sibling list gives its colours to its first frame with a mesh;
    // frames without one pass the walk to their own children first.
    auto walk = [&](auto& self, std::deque<std::unique_ptr<CD3DFileFrame>>& list) -> void {
        for (auto& pFrame : list) {
            if (pFrame->m_pMesh) {
                if (!ApplyVertexColorFile(pFrame->m_pMesh.get(), data.data(), data.size()))
                    DebugPrintf("SetVetexColor [%s] does not fit mesh \"%s\"\n", strPath.c_str(),
                                pFrame->m_pMesh->m_szName);
                return;
            }
            self(self, pFrame->m_Children);
        }
    };
    // A mesh held by the root takes the colours and the tree is not walked.
    if (m_pMesh)
        ApplyVertexColorFile(m_pMesh.get(), data.data(), data.size());
    else
        walk(walk, m_Children);
}

void ReadOldMaterial(const BYTE* p, SObjMaterial* pMat)
{
    *pMat = SObjMaterial{};
    pMat->byMade = 4;
    SObjTexSlot& s = pMat->slot[0];
    std::memcpy(&s.mtrl, p, 68);
    // The extra byte keeps the path terminated even when all 260 bytes are used.
    char szPath[261] = {};
    std::memcpy(szPath, p + 68, 260);
    std::string_view name = szPath;
    const size_t nSep = name.find_last_of("\\/");
    if (nSep != std::string_view::npos)
        name.remove_prefix(nSep + 1);
    std::snprintf(s.szName, sizeof(s.szName), "%.*s", static_cast<int>(std::min<size_t>(name.size(), 15)),
                  name.data());
    WORD wFlags;
    std::memcpy(&wFlags, p + 328, 2);
    s.dwDrawFlags = wFlags;
    s.byLastCell = p[330];
    s.byLoopCell = p[331];
    s.byUvAnim = p[332];
    std::memcpy(&s.fA, p + 336, 4);
    std::memcpy(&s.fB, p + 340, 4);
    std::memcpy(&s.fC, p + 344, 4);
    std::memcpy(&s.fD, p + 348, 4);
    s.dwE = LoadU32(p + 352);
    std::memcpy(&s.matUv, p + 356, 64);
    s.dwClock = LoadU32(p + 420);
    // No format is read from this record, so a fixed one is set.
    s.dwFormat = D3DFMT_A4R4G4B4;
}

int ApplyMaterialFile(CD3DFile* pFile, const BYTE* pData, size_t nSize, bool bOldLayout, const char* pszName)
{
    if (nSize < 4)
        return 0;
    size_t nAt;
    DWORD n;
    // A leading zero marks the current layout, with the count in the second DWORD. Anything else
    // is taken as the count of an old-layout file, even under the .sfc name.
    if (!bOldLayout && LoadU32(pData) == 0) {
        if (nSize < 8)
            return 0;
        n = LoadU32(pData + 4);
        nAt = 8;
    } else {
        bOldLayout = true;
        n = LoadU32(pData);
        nAt = 4;
    }
    DebugTrace("LoadMaterialFile [%s] サーフェイス数[%d]\n", pszName, n);
    std::vector<SObjMaterial*> targets;
    ForEachFrame(pFile, [&](CD3DFileFrame* pFrame) {
        for (SObjMaterial& m : pFrame->m_Materials)
            targets.push_back(&m);
    });
    // Records carry no subset names and are paired by position, so with a differing count no
    // pairing can be relied on and nothing is applied.
    if (n != targets.size()) {
        DebugPrintf("LoadMaterialInfo [%s] holds %u materials for %zu subsets; not used\n", pszName, n,
                    targets.size());
        return 0;
    }
    const size_t nRecord = bOldLayout ? D3DFILE_OLD_MATERIAL_SIZE : OBJ_MATERIAL_SIZE;
    int nDone = 0;
    for (SObjMaterial* pMat : targets) {
        // nAt never exceeds nSize, so the subtraction cannot wrap. A file cut short still applies
        // its complete records, and the result tells how many; two current records need 8 + 2 *
        // 852 = 1712 bytes.
        if (nSize - nAt < nRecord) {
            DebugTrace("LoadMaterialInfo( %s ) is Failed.", pszName);
            DebugPrintf("LoadMaterialInfo( %s ) is Failed.\n", pszName);
            break;
        }
        if (bOldLayout)
            ReadOldMaterial(pData + nAt, pMat);
        else
            ReadObjMaterial(pData + nAt, pMat);
        nAt += nRecord;
        ++nDone;
    }
    return nDone;
}

int LoadMaterialInfo(CD3DFile* pFile)
{
    std::vector<BYTE> data;
    std::string strPath = ReplaceExtension(pFile->m_szPath, ".sfc");
    bool bOld = false;
    // Room for one record per possible subset of a frame.
    const size_t nLimit = 8 + size_t{0x10000} * OBJ_MATERIAL_SIZE;
    // The .mat file is tried only if the .sfc cannot be read. An .sfc whose contents do not fit
    // does not lead to it.
    if (!ReadSideFile(strPath, nLimit, &data)) {
        strPath = ReplaceExtension(pFile->m_szPath, ".mat");
        bOld = true;
        if (!ReadSideFile(strPath, nLimit, &data))
            return 0;
    }
    return ApplyMaterialFile(pFile, data.data(), data.size(), bOld, strPath.c_str());
}

void CD3DFile::ComputeTreeBounds()
{
    // The box starts inside out so that the first mesh within this range replaces both corners.
    D3DXVECTOR3 vMin(10000, 10000, 10000), vMax(-10000, -10000, -10000);
    ForEachFrame(this, [&](CD3DFileFrame* pFrame) {
        if (!pFrame->m_pMesh)
            return;
        const SObjBounds& b = pFrame->m_pMesh->m_Bounds;
        D3DXVec3Minimize(&vMin, &vMin, &b.vMin);
        D3DXVec3Maximize(&vMax, &vMax, &b.vMax);
    });
    BoundsFromBox(vMin, vMax, &m_TreeBounds);
}

// ---------------------------------------------------------------------------
// Subdivision

namespace {

// Columns in x and z start at the mesh's lowest corner, but layers are measured from y = 0, upward
// and downward separately. A mesh high above 0 thus also has empty layers beneath it, which
// DivideMesh skips.
struct SCellGrid {
    D3DXVECTOR3 vMin = D3DXVECTOR3(0, 0, 0);
    long long nx = 0, nz = 0;
    long long nUp = 0, nDown = 0;
    long long Layers() const { return nUp + nDown; }
    size_t Cells() const { return static_cast<size_t>(nx * nz * Layers()); }
    // Layer box in y by visit order: upward layers from 0 (lowest first),
    // then downward ones (nearest first).
    void LayerRange(long long l, float* pLo, float* pHi) const
    {
        // With nUp 2, nDown 2 and a cell size C, layers 0 to 3 cover 0 to C, C to 2C, -C to 0 and
        // -2C to -C.
        if (l < nUp) {
            *pLo = D3DFILE_DIVIDE_CELL * static_cast<float>(l);
            *pHi = *pLo + D3DFILE_DIVIDE_CELL;
        } else {
            *pHi = -D3DFILE_DIVIDE_CELL * static_cast<float>(l - nUp);
            *pLo = *pHi - D3DFILE_DIVIDE_CELL;
        }
    }
};

// There is at least one cell, and one more whenever a cell edge is reached: a span of exactly two
// cells gives 3.
long long AxisCount(float fSpan) { return 1 + static_cast<long long>(std::fabs(fSpan) / D3DFILE_DIVIDE_CELL); }

// The grid over the box, or false when it cannot be laid (bounds not
// finite, or more cells than the limit).
bool MakeGrid(const SObjBounds& b, SCellGrid* pGrid)
{
    const D3DXVECTOR3& lo = b.vMin;
    const D3DXVECTOR3& hi = b.vMax;
    for (float f : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z})
        if (!std::isfinite(f) || std::fabs(f) > 1e7f)
            return false;
    SCellGrid& g = *pGrid;
    g.vMin = lo;
    g.nx = AxisCount(hi.x - lo.x);
    g.nz = AxisCount(hi.z - lo.z);
    // Only the directions the box reaches get layers; the other count keeps its 0.
    if (lo.y < 0 && 0 < hi.y) {
        g.nUp = AxisCount(hi.y);
        g.nDown = AxisCount(lo.y);
    } else if (lo.y >= 0) {
        // Layers go up from 0 as far as the top of the mesh.
        g.nUp = AxisCount(hi.y);
    } else {
        g.nDown = AxisCount(lo.y);
    }
    // Multiplied as doubles, since an integer product could overflow before it is compared.
    const double cells = static_cast<double>(g.nx) * static_cast<double>(g.nz) * static_cast<double>(g.Layers());
    return cells <= static_cast<double>(D3DFILE_MAX_CELLS);
}

// Visit index of the first cell whose box (bounds inclusive) holds the
// point, or SIZE_MAX.
size_t FirstCellOf(const SCellGrid& g, const D3DXVECTOR3& p)
{
    size_t best = SIZE_MAX;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return best;
    auto candidates = [](double t, long long n, long long* pFirst, long long* pLast) {
        // Cell boxes include both edges and rounding may shift a point, so the neighbours on each
        // side are tried and the exact test below decides. The clamping happens in double before
        // the cast; with n 0 the range is 0 to -1 and the loops do not run.
        const double c = std::floor(t / D3DFILE_DIVIDE_CELL);
        *pFirst = static_cast<long long>(std::max(0.0, std::min(c - 1, static_cast<double>(n))));
        *pLast = static_cast<long long>(std::max(-1.0, std::min(c + 1, static_cast<double>(n - 1))));
    };
    long long x0, x1, z0, z1;
    candidates(static_cast<double>(p.x) - g.vMin.x, g.nx, &x0, &x1);
    candidates(static_cast<double>(p.z) - g.vMin.z, g.nz, &z0, &z1);
    auto layerIn = [&](long long l) {
        float lo, hi;
        g.LayerRange(l, &lo, &hi);
        return p.y >= lo && p.y <= hi;
    };
    std::vector<long long> layers;
    long long u0, u1, d0, d1;
    candidates(p.y, g.nUp, &u0, &u1);
    for (long long l = u0; l <= u1; ++l)
        if (layerIn(l))
            layers.push_back(l);
    // Downward layers count away from 0, so the negated y gives their number, and nUp shifts it
    // behind the upward ones. When both directions exist, a point at y 0 lies in the first layer
    // of each, and the upward one wins.
    candidates(-static_cast<double>(p.y), g.nDown, &d0, &d1);
    for (long long l = d0; l <= d1; ++l)
        if (layerIn(g.nUp + l))
            layers.push_back(g.nUp + l);
    for (long long l : layers)
        for (long long z = z0; z <= z1; ++z) {
            const float zLo = g.vMin.z + D3DFILE_DIVIDE_CELL * static_cast<float>(z);
            if (!(p.z >= zLo && p.z <= zLo + D3DFILE_DIVIDE_CELL))
                continue;
            for (long long x = x0; x <= x1; ++x) {
                const float xLo = g.vMin.x + D3DFILE_DIVIDE_CELL * static_cast<float>(x);
                if (!(p.x >= xLo && p.x <= xLo + D3DFILE_DIVIDE_CELL))
                    continue;
                // x runs fastest, then z, then the layer, which is the order in which DivideMesh
                // visits the cells. On a shared edge the smaller index wins.
                best = std::min(best, static_cast<size_t>((l * g.nz + z) * g.nx + x));
            }
        }
    return best;
}

struct STriangle {
    size_t nCell;  // SIZE_MAX: the last piece
    DWORD dwSubset;
    DWORD dwFace;
};

// One piece from triangles grouped by source subset (in source order).
// bHighestFirst orders its subsets by their highest y, highest first;
// otherwise by their lowest y, lowest first.
std::unique_ptr<CD3DFile_Mesh> MakePiece(IDirect3DDevice8* pDevice, const CMeshView& src,
                                         const std::vector<SObjSubset>& srcSubsets, const STriangle* pTri,
                                         size_t nTri, bool bHighestFirst)
{
    // The key is the vertex's bytes, viewed in place in the locked source buffer, so src has to
    // outlive the map. Vertices at the same position with a different normal or colour stay
    // separate.
    struct SKey {
        std::string_view bytes;
        bool operator==(const SKey& o) const { return bytes == o.bytes; }
    };
    struct SHash {
        size_t operator()(const SKey& k) const { return std::hash<std::string_view>()(k.bytes); }
    };
    std::vector<BYTE> verts;
    verts.reserve(nTri * 3 * OBJ_VERTEX_SIZE_STATIC);
    std::vector<const BYTE*> vertexSrc; // source bytes of each piece vertex
    std::unordered_map<SKey, DWORD, SHash> seen;
    std::vector<DWORD> indices;
    std::vector<SObjSubset> subsets;
    std::vector<float> sortY;
    // Each turn takes one run of equal dwSubset. Ungrouped triangles would give several records
    // for the same subset, so DivideMesh sorts before it calls.
    for (size_t i = 0; i < nTri;) {
        const DWORD dwSubset = pTri[i].dwSubset;
        SObjSubset s = {};
        s.dwFaceStart = static_cast<DWORD>(indices.size() / 3);
        std::fill(std::begin(s.nBoneId), std::end(s.nBoneId), -1);
        // The source's material index is kept, so a piece still refers to the frame's shared
        // material list.
        s.wMaterial = srcSubsets[dwSubset].wMaterial;
        DWORD dwLo = UINT32_MAX, dwHi = 0;
        float fY = bHighestFirst ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        for (; i < nTri && pTri[i].dwSubset == dwSubset; ++i) {
            for (int k = 0; k < 3; ++k) {
                const BYTE* pv = src.Vertex(src.Index(size_t{pTri[i].dwFace} * 3 + k));
                const SKey key{std::string_view(reinterpret_cast<const char*>(pv), OBJ_VERTEX_SIZE_STATIC)};
                auto [it, bNew] = seen.emplace(key, static_cast<DWORD>(vertexSrc.size()));
                if (bNew)
                    vertexSrc.push_back(pv);
                const DWORD v = it->second;
                indices.push_back(v);
                dwLo = std::min(dwLo, v);
                dwHi = std::max(dwHi, v);
                float y;
                std::memcpy(&y, pv + 4, 4);
                fY = bHighestFirst ? std::max(fY, y) : std::min(fY, y);
            }
        }
        s.dwFaceCount = static_cast<DWORD>(indices.size() / 3) - s.dwFaceStart;
        s.dwVertexStart = dwLo;
        // The range covers all numbers between the lowest and highest vertex used: 4, 9 and 6 give
        // a start of 4 and a count of 6. Vertices shared with an earlier subset can widen it.
        s.dwVertexCount = dwHi - dwLo + 1;
        subsets.push_back(s);
        sortY.push_back(fY);
    }
    // Subset records are reordered; their ranges stay where they are.
    std::vector<size_t> order(subsets.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return bHighestFirst ? sortY[a] > sortY[b] : sortY[a] < sortY[b];
    });

    auto pPiece = std::make_unique<CD3DFile_Mesh>();
    std::snprintf(pPiece->m_szName, sizeof(pPiece->m_szName), "%s", "CD3DFile_Mesh");
    if (FAILED(D3DXCreateMeshFVF(static_cast<DWORD>(indices.size() / 3), static_cast<DWORD>(vertexSrc.size()),
                                 D3DXMESH_SYSTEMMEM, OBJ_FVF_STATIC, pDevice, &pPiece->m_pMesh)) ||
        !pPiece->m_pMesh) {
        DebugPrintf("Divide CreateMesh Error\n");
        return nullptr;
    }
    BYTE* pVB = nullptr;
    BYTE* pIB = nullptr;
    DWORD* pAttr = nullptr;
    if (FAILED(pPiece->m_pMesh->LockVertexBuffer(0, &pVB)) || FAILED(pPiece->m_pMesh->LockIndexBuffer(0, &pIB)) ||
        FAILED(pPiece->m_pMesh->LockAttributeBuffer(0, &pAttr)))
        return nullptr;
    for (size_t v = 0; v < vertexSrc.size(); ++v)
        std::memcpy(pVB + v * OBJ_VERTEX_SIZE_STATIC, vertexSrc[v], OBJ_VERTEX_SIZE_STATIC);
    for (size_t k = 0; k < indices.size(); ++k) {
        // The mesh is created without D3DXMESH_32BIT, so its index buffer holds 16-bit values.
        const WORD w = static_cast<WORD>(indices[k]);
        std::memcpy(pIB + k * 2, &w, 2);
    }
    // Attributes are written by face range, which the reordering of the records does not touch.
    for (const SObjSubset& s : subsets)
        for (DWORD f = s.dwFaceStart; f < s.dwFaceStart + s.dwFaceCount; ++f)
            pAttr[f] = s.wMaterial;
    pPiece->m_pMesh->UnlockVertexBuffer();
    pPiece->m_pMesh->UnlockIndexBuffer();
    pPiece->m_pMesh->UnlockAttributeBuffer();
    for (size_t k : order)
        pPiece->m_Subsets.push_back(subsets[k]);
    pPiece->m_dwMaterialCount = static_cast<DWORD>(subsets.size());
    // A triangle is never cut, so a piece may reach beyond its cell; its bounds come from its real
    // vertices.
    pPiece->ComputeBounds();
    return pPiece;
}

} // namespace

// Returns false for a skinned or missing mesh and leaves the source mesh as it is; the pieces are
// separate meshes owned by pPieces.
bool CD3DFile::DivideMesh(CD3DFileFrame* pFrame, std::vector<std::unique_ptr<CD3DFile_Mesh>>* pPieces)
{
    pPieces->clear();
    CD3DFile_Mesh* pSrc = pFrame->m_pMesh.get();
    if (!pSrc || pSrc->IsSkinned() || !pSrc->m_pMesh)
        return false;
    CMeshView src(pSrc->m_pMesh);
    if (!src.Ok() || src.Stride() != OBJ_VERTEX_SIZE_STATIC)
        return false;
    const DWORD dwFaces = pSrc->m_pMesh->GetNumFaces();
    DebugPrintf("Original Face Num [%d] Original Material Num [%d]\n", static_cast<int>(dwFaces),
                static_cast<int>(pSrc->m_Subsets.size()));

    SCellGrid grid;
    const bool bGrid = MakeGrid(pSrc->m_Bounds, &grid);
    if (!bGrid)
        DebugPrintf("CD3DFile::DivideMesh [%s] box too large for the grid; mesh kept in one piece\n",
                    pSrc->m_szName);
    const size_t nCells = bGrid ? grid.Cells() : 0;
    DebugPrintf("nDivNum %d\n", static_cast<int>(nCells + 2 * pSrc->m_Subsets.size()));

    // Each triangle of an opaque subset goes to the first cell in visiting
    // order that holds one of its corners; the rest go to the last piece.
    std::vector<STriangle> tris;
    tris.reserve(dwFaces);
    for (DWORD si = 0; si < pSrc->m_Subsets.size(); ++si) {
        const SObjSubset& s = pSrc->m_Subsets[si];
        if (s.dwFaceStart > dwFaces || s.dwFaceCount > dwFaces - s.dwFaceStart)
            return false;
        // These bits have the values of BLEND_ALPHA_TEST, BLEND_ADD and BLEND_MULTIPLY. Such
        // subsets keep SIZE_MAX and go to the last piece; one without a material counts as opaque.
        bool bOpaque = true;
        if (s.wMaterial < pFrame->m_Materials.size())
            bOpaque = !(pFrame->m_Materials[s.wMaterial].slot[0].dwDrawFlags & (0x2 | 0x4 | 0x40));
        for (DWORD f = s.dwFaceStart; f < s.dwFaceStart + s.dwFaceCount; ++f) {
            // The smallest index of the three corners wins: corners in cells 7, 3 and 12 put the
            // triangle in cell 3.
            size_t nCell = SIZE_MAX;
            if (bOpaque && bGrid)
                for (int k = 0; k < 3; ++k)
                    nCell = std::min(nCell, FirstCellOf(grid, src.Pos(src.Index(size_t{f} * 3 + k))));
            tris.push_back({nCell, si, f});
        }
    }
    // Stability matters: triangles were added subset by subset, so within a cell they remain
    // grouped as MakePiece needs. SIZE_MAX sorts behind all cells.
    std::stable_sort(tris.begin(), tris.end(),
                     [](const STriangle& a, const STriangle& b) { return a.nCell < b.nCell; });

    size_t nAt = 0;
    for (size_t c = 0; c < nCells; ++c) {
        PumpWaitingMessages();
        size_t nEnd = nAt;
        // The list is sorted, so each cell's triangles are the next run and one pass over the list
        // serves all cells.
        while (nEnd < tris.size() && tris[nEnd].nCell == c)
            ++nEnd;
        if (nEnd == nAt)
            continue;
        auto pPiece = MakePiece(m_pDevice, src, pSrc->m_Subsets, tris.data() + nAt, nEnd - nAt, true);
        if (!pPiece)
            return false;
        pPieces->push_back(std::move(pPiece));
        nAt = nEnd;
    }
    if (nAt < tris.size()) {
        // Blended subsets, and anything no cell holds, in one last piece.
        std::stable_sort(tris.begin() + static_cast<std::ptrdiff_t>(nAt), tris.end(),
                         [](const STriangle& a, const STriangle& b) { return a.dwSubset < b.dwSubset; });
        auto pPiece = MakePiece(m_pDevice, src, pSrc->m_Subsets, tris.data() + nAt, tris.size() - nAt, false);
        if (!pPiece)
            return false;
        pPieces->push_back(std::move(pPiece));
    }
    DWORD dwTotalFaces = 0, dwTotalVerts = 0;
    for (const auto& p : *pPieces) {
        dwTotalFaces += p->m_pMesh->GetNumFaces();
        dwTotalVerts += p->m_pMesh->GetNumVertices();
    }
    DebugPrintf("■分割した Meshの数 [%d] 合計Faces [%d] 合計Vertices [%d]\n", static_cast<int>(pPieces->size()),
                static_cast<int>(dwTotalFaces), static_cast<int>(dwTotalVerts));
    return true;
}

// ---------------------------------------------------------------------------
// Writing

bool CD3DFile::WriteImage(std::vector<BYTE>* pImage, bool bDivide)
{
    // MakePiece builds static vertices only, so a skinned model is written whole whatever was
    // asked.
    if (m_byFlags & D3DFILE_FLAG_SKINNED)
        bDivide = false;
    if (bDivide)
        m_byFlags |= D3DFILE_FLAG_DIVIDED;
    else
        m_byFlags &= static_cast<BYTE>(~D3DFILE_FLAG_DIVIDED);
    m_byVersion = OBJ_FILE_VERSION;

    CImageWriter w(pImage);
    // The fixed head is 46 bytes: two single bytes, 4 zeros, two floats and 32 zeros. The cell
    // size is stored only for a divided model.
    w.U8(m_byFlags);
    w.U8(m_byVersion);
    w.Zero(4);
    const float fHeader = bDivide ? D3DFILE_DIVIDE_CELL : 0.0f;
    w.F32(fHeader);
    w.F32(fHeader);
    w.Zero(32);

    // A mesh outside every frame belongs to the root, which is then written
    // as a frame of its own so that the mesh is kept.
    std::vector<CD3DFileFrame*> top;
    if (m_pMesh)
        top.push_back(this);
    for (auto& p : m_Children)
        top.push_back(p.get());
    if (top.size() > 0xFFFF)
        return false;
    w.U16(static_cast<WORD>(top.size()));

    // The lambda gets itself as an argument because it cannot name itself for the recursion. The
    // order of its writes is the file layout: name, matrix, materials, meshes, track, children.
    auto writeFrame = [&](auto& self, CD3DFileFrame* pFrame, bool bWithChildren) -> bool {
        w.Name(pFrame->m_szName, OBJ_FRAME_NAME_SIZE);
        w.Put(&pFrame->m_Matrix, sizeof(D3DXMATRIX));
        CD3DFile_Mesh* pMesh = pFrame->m_pMesh.get();
        const size_t nMats = pMesh ? pFrame->m_Materials.size() : 0;
        if (nMats > 0xFFFF)
            return false;
        w.U16(static_cast<WORD>(nMats));
        BYTE rec[OBJ_MATERIAL_SIZE];
        for (size_t i = 0; i < nMats; ++i) {
            WriteObjMaterial(pFrame->m_Materials[i], rec);
            w.Put(rec, sizeof(rec));
        }
        SAnimTrack& t = pFrame->m_Track;
        // Prepare works on the frame's own track and has to run before the flags, times and keys
        // are used below.
        t.Prepare(m_bResample);
        if (!pMesh) {
            w.U16(0);
        } else if ((t.byFlags & 1) || !bDivide) {
            // An animated frame keeps its mesh whole even in a divided model, and only whole
            // meshes pass true for collision triangles.
            w.U16(1);
            if (!WriteMesh(w, *pMesh, *pFrame, true))
                return false;
        } else {
            std::vector<std::unique_ptr<CD3DFile_Mesh>> pieces;
            if (!DivideMesh(pFrame, &pieces) || pieces.size() > 0xFFFF)
                return false;
            w.U16(static_cast<WORD>(pieces.size()));
            for (const auto& p : pieces)
                if (!WriteMesh(w, *p, *pFrame, false))
                    return false;
        }
        w.U8(t.byFlags);
        w.Put(t.dwTimes, sizeof(t.dwTimes));
        WriteKeys(w, t.posKeys);
        WriteKeys(w, t.rotKeys);
        WriteKeys(w, t.scaleKeys);
        w.U32(0); // matrix keys are not kept
        const size_t nChildren = bWithChildren ? pFrame->m_Children.size() : 0;
        if (nChildren > 0xFFFF)
            return false;
        w.U16(static_cast<WORD>(nChildren));
        for (size_t i = 0; i < nChildren; ++i)
            if (!self(self, pFrame->m_Children[i].get(), true))
                return false;
        return w.Ok();
    };
    // The root goes without its children here, as they are already in top and would otherwise be
    // written twice.
    for (CD3DFileFrame* pFrame : top)
        if (!writeFrame(writeFrame, pFrame, pFrame != this))
            return false;
    WriteBounds(w, m_TreeBounds);
    if (!w.Ok())
        DebugPrintf("CD3DFile::Convert [%s] model image larger than %u bytes\n", m_szPath, D3DFILE_IMAGE_LIMIT);
    return w.Ok();
}

CObjFile* CD3DFile::Convert(IDirect3DDevice8* pDevice, const char* pszSavePath, bool bDivide)
{
    m_pDevice = pDevice;
    std::vector<BYTE> image;
    auto pModel = std::make_unique<CObjFile>();
    // The image is loaded back through CObjFile before it is saved, so one that cannot be read is
    // never written to disk.
    if (!WriteImage(&image, bDivide) ||
        !pModel->Create(pDevice, image.data(), image.size(), m_szPath, true)) {
        DebugTrace("Convert Failede! '%s'\n", pszSavePath);
        DebugPrintf("Convert Failede! '%s'\n", pszSavePath);
        return nullptr;
    }
    // A failed save is only logged; the model is still returned, and the caller owns it.
    if (SaveBinFile(image.data(), pszSavePath, static_cast<DWORD>(image.size())) <= 0)
        DebugPrintf("CD3DFile::Convert: '%s' could not be saved\n", pszSavePath);
    else
        DebugTrace("Convert Success! '%s'\n", pszSavePath);
    return pModel.release();
}
