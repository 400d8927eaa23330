// D3DX mesh subset: loading meshes and skins from ".x" data objects,
// cloning, optimising, indexed blending, normals and bounds.
#include "d3dx8mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "com_ptr.h"

namespace {

// The mesh list is declared after the enumerator, so on destruction the mesh references are
// released first and the enumerator last.
struct Loaded {
    ComPtr<IDirectXFileEnumObject> e;
    std::vector<ComPtr<IDirectXFileData>> meshes; // every Mesh object, depth-first
};

// Walks the children recursively and stops at the first mesh on each branch, so a mesh nested
// inside another mesh would not be listed. The caller keeps ownership of d.
void Collect(IDirectXFileData* d, Loaded& out)
{
    const GUID* t = nullptr;
    d->GetType(&t);
    if (*t == TID_D3DRMMesh) {
        // The list's ComPtr takes over a reference without adding one, while the caller's ComPtr
        // still releases its own. The extra AddRef gives the list a reference to release.
        d->AddRef();
        out.meshes.emplace_back(d);
        return;
    }
    IDirectXFileObject* o = nullptr;
    while (SUCCEEDED(d->GetNextObject(&o))) {
        ComPtr<IDirectXFileObject> h(o);
        IDirectXFileData* cd = nullptr;
        // A child can also be a reference or a binary object. Those do not offer this interface
        // and are passed over. Success yields a second reference to the child, held by hc beside
        // the one in h.
        if (SUCCEEDED(o->QueryInterface(IID_IDirectXFileData, (void**)&cd))) {
            ComPtr<IDirectXFileData> hc(cd);
            Collect(cd, out);
        }
    }
}

// Treats src as a path when fromFile is set and as the file's contents otherwise. The result tells
// only whether the source could be opened: any failure of GetNextDataObject ends the loop and
// still gives S_OK, so tests that need a known number of meshes check the list size as well.
HRESULT Load(const std::string& src, bool fromFile, Loaded& out)
{
    IDirectXFile* f = nullptr;
    DirectXFileCreate(&f);
    ComPtr<IDirectXFile> file(f);
    // The templates describe the layout of Mesh, Material and the other objects, so they have to
    // be registered before a source that uses them is enumerated.
    EXPECT_EQ(f->RegisterTemplates((void*)D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES), S_OK);
    DXFILELOADMEMORY m{(void*)src.data(), DWORD(src.size())};
    IDirectXFileEnumObject* e = nullptr;
    HRESULT hr = fromFile ? f->CreateEnumObject((void*)src.c_str(), DXFILELOAD_FROMFILE, &e)
                          : f->CreateEnumObject(&m, DXFILELOAD_FROMMEMORY, &e);
    if (FAILED(hr))
        return hr;
    out.e.reset(e);
    IDirectXFileData* d = nullptr;
    while (SUCCEEDED(e->GetNextDataObject(&d))) {
        ComPtr<IDirectXFileData> h(d);
        Collect(d, out);
    }
    return S_OK;
}

// Owns everything one skin load returns. matCount is the number of D3DXMATERIAL entries in mats,
// which the buffer itself does not tell.
struct SkinResult {
    ComPtr<ID3DXSkinMesh> skin;
    ComPtr<ID3DXBuffer> adj, mats, names, xforms;
    DWORD matCount = 0;
};

HRESULT LoadSkin(IDirectXFileData* d, SkinResult& r)
{
    ID3DXSkinMesh* s = nullptr;
    LPD3DXBUFFER a = nullptr, m = nullptr, n = nullptr, x = nullptr;
    HRESULT hr = D3DXLoadSkinMeshFromXof(d, D3DXMESH_SYSTEMMEM, nullptr, &a, &m, &n, &x, &r.matCount, &s);
    // Ownership is taken before the result is looked at, so whatever a failed load handed back is
    // released too, and a test can check that skin stayed null.
    r.skin.reset(s);
    r.adj.reset(a);
    r.mats.reset(m);
    r.names.reset(n);
    r.xforms.reset(x);
    return hr;
}

// Sorted triangles as position triples, to compare meshes whatever their
// vertex and face order.
std::vector<std::vector<float>> Triangles(ID3DXMesh* m)
{
    BYTE* vb = nullptr;
    BYTE* ib = nullptr;
    m->LockVertexBuffer(D3DLOCK_READONLY, &vb);
    m->LockIndexBuffer(D3DLOCK_READONLY, &ib);
    UINT stride = D3DXGetFVFVertexSize(m->GetFVF());
    // The index width is a property of the mesh: corner k of face f is element f * 3 + k of either
    // a 32-bit or a 16-bit array. Reading with the wrong width would pair up or split indices.
    bool wide = m->GetOptions() & D3DXMESH_32BIT;
    std::vector<std::vector<float>> out;
    for (DWORD f = 0; f < m->GetNumFaces(); ++f) {
        std::vector<float> t;
        for (int k = 0; k < 3; ++k) {
            DWORD i = wide ? reinterpret_cast<DWORD*>(ib)[f * 3 + k] : reinterpret_cast<uint16_t*>(ib)[f * 3 + k];
            float p[3];
            // The position is the first 12 bytes of a vertex, whatever follows it, so meshes with
            // different vertex formats can be compared. Copying avoids reading floats through a
            // byte pointer.
            std::memcpy(p, vb + i * stride, 12);
            t.insert(t.end(), p, p + 3);
        }
        out.push_back(t);
    }
    // Only whole triangles are sorted. The corners keep their order within a face, so a reversed
    // winding, or the same triangle started from another corner, counts as a difference.
    std::sort(out.begin(), out.end());
    return out;
}

const char* kCubeDir = "/usr/share/assimp/models/X/";

// Loads one cube from its text, binary and compressed forms and holds the last two against the
// first, so a fault in one decoder shows up as differing triangles or material counts.
TEST(D3DXMesh, CubeFormsGiveTheSameMesh)
{
    std::vector<std::vector<std::vector<float>>> tris;
    std::vector<DWORD> mats;
    for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
        std::string path = std::string(kCubeDir) + name;
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "model package not installed";
        Loaded l;
        ASSERT_EQ(Load(path, true, l), S_OK) << name;
        ASSERT_EQ(l.meshes.size(), 1u) << name;
        SkinResult r;
        ASSERT_EQ(LoadSkin(l.meshes[0].get(), r), S_OK) << name;
        ID3DXMesh* m = nullptr;
        ASSERT_EQ(r.skin->GetOriginalMesh(&m), S_OK);
        ComPtr<ID3DXMesh> hm(m);
        // Six square sides, each cut into two triangles, give 12 faces.
        EXPECT_EQ(m->GetNumFaces(), 12u) << name;
        tris.push_back(Triangles(m));
        mats.push_back(r.matCount);
    }
    EXPECT_EQ(tris[0], tris[1]);
    EXPECT_EQ(tris[0], tris[2]);
    EXPECT_EQ(mats[0], mats[1]);
    EXPECT_EQ(mats[0], mats[2]);
}

TEST(D3DXMesh, PackagedMeshesLoad)
{
    int meshes = 0;
    std::error_code ec;
    // With an error code the iterator does not throw when the directory is missing. It starts at
    // its end, the loop body never runs, and the count of zero turns into a skip below.
    for (auto& ent : std::filesystem::directory_iterator(kCubeDir, ec)) {
        std::string ext = ent.path().extension().string();
        if (ext != ".x" && ext != ".X")
            continue;
        Loaded l;
        ASSERT_EQ(Load(ent.path().string(), true, l), S_OK) << ent.path();
        for (auto& d : l.meshes) {
            SkinResult r;
            EXPECT_EQ(LoadSkin(d.get(), r), S_OK) << ent.path();
            ++meshes;
        }
    }
    if (meshes == 0)
        GTEST_SKIP() << "model package not installed";
}

// A quad and a triangle; per-corner normals, texture coordinates, two
// materials (one by reference), one textured.
const char kQuad[] = R"(xof 0302txt 0032
Material Blue { 0.0;0.0;1.0;0.5;; 8.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; TextureFilename { "blue_texture.png"; } }
Mesh Quad {
  5; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 5.0;-2.0;3.0;;
  2; 4;0,3,2,1;, 3;0,1,4;;
  MeshNormals { 2; 0.0;0.0;-1.0;, 0.0;1.0;0.0;; 2; 4;0,0,0,0;, 3;1,1,1;; }
  MeshTextureCoords { 5; 0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.0;1.0;, 0.5;0.5;; }
  MeshMaterialList { 2; 2; 1, 0;;
    Material { 1.0;0.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
    { Blue } }
}
)";

// Follows one small mesh through load, clone, in-place optimisation, normals and bounds. Each step
// works on the result of the one before, so the expected face and vertex numbers build on each
// other.
TEST(D3DXMesh, StaticMeshCloneOptimiseNormalsBounds)
{
    Loaded l;
    ASSERT_EQ(Load(kQuad, false, l), S_OK);
    ASSERT_EQ(l.meshes.size(), 1u);
    SkinResult r;
    ASSERT_EQ(LoadSkin(l.meshes[0].get(), r), S_OK);
    // The source has no SkinWeights, yet it loads through the same skin interface, with zero
    // bones.
    EXPECT_EQ(r.skin->GetNumBones(), 0u);
    ASSERT_EQ(r.matCount, 2u);
    auto* mats = static_cast<D3DXMATERIAL*>(r.mats->GetBufferPointer());
    // Materials keep the order of the list: the inline red one is 0 and the referenced Blue is 1.
    // The quad uses 1 and the triangle 0.
    EXPECT_EQ(mats[0].pTextureFilename, nullptr);
    EXPECT_FLOAT_EQ(mats[0].MatD3D.Diffuse.r, 1.0f);
    ASSERT_NE(mats[1].pTextureFilename, nullptr);
    EXPECT_STREQ(mats[1].pTextureFilename, "blue_texture.png");
    EXPECT_FLOAT_EQ(mats[1].MatD3D.Power, 8.0f);
    EXPECT_FLOAT_EQ(mats[1].MatD3D.Diffuse.a, 0.5f);

    ID3DXMesh* src = nullptr;
    ASSERT_EQ(r.skin->GetOriginalMesh(&src), S_OK);
    ComPtr<ID3DXMesh> hsrc(src);
    EXPECT_EQ(src->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    EXPECT_EQ(src->GetNumFaces(), 3u); // quad fanned into two
    // Vertices 0 and 1 are used with two different normals: split.
    EXPECT_EQ(src->GetNumVertices(), 7u);
    ASSERT_NE(r.adj, nullptr);
    auto* adj = static_cast<DWORD*>(r.adj->GetBufferPointer());
    // The quad's two halves share an edge.
    EXPECT_TRUE(adj[0] == 1 || adj[1] == 1 || adj[2] == 1);

    ID3DXMesh* m = nullptr;
    ASSERT_EQ(src->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x1D2, nullptr, &m), S_OK);
    ComPtr<ID3DXMesh> hm(m);
    EXPECT_EQ(D3DXGetFVFVertexSize(m->GetFVF()), 40u);
    // The call writes one entry for each face, so the array must have its full size beforehand.
    std::vector<DWORD> faceRemap(m->GetNumFaces());
    ID3DXBuffer* vremap = nullptr;
    ASSERT_EQ(m->OptimizeInplace(0x7000000, nullptr, nullptr, faceRemap.data(), &vremap), S_OK);
    ComPtr<ID3DXBuffer> hv(vremap);
    DWORD n = 0;
    // Without a table the call only reports the number of ranges. The assertion on 2 must come
    // before the second call, which fills an array of exactly two entries.
    ASSERT_EQ(m->GetAttributeTable(nullptr, &n), S_OK);
    ASSERT_EQ(n, 2u);
    D3DXATTRIBUTERANGE t[2];
    m->GetAttributeTable(t, &n);
    EXPECT_EQ(t[0].AttribId, 0u);
    EXPECT_EQ(t[0].FaceCount, 1u); // the triangle
    EXPECT_EQ(t[1].AttribId, 1u);
    EXPECT_EQ(t[1].FaceStart, 1u);
    EXPECT_EQ(t[1].FaceCount, 2u);
    // The quad was fanned into faces 0 and 1 and the triangle was face 2. Sorting by material puts
    // the triangle first, so the remap is indexed by new face and holds the old one.
    EXPECT_EQ(faceRemap[0], 2u);
    EXPECT_EQ(t[0].VertexStart, 0u);
    EXPECT_EQ(t[0].VertexCount, 3u);
    EXPECT_EQ(t[1].VertexStart, 3u);
    EXPECT_EQ(t[1].VertexCount, 4u);

    BYTE* vb = nullptr;
    m->LockVertexBuffer(0, &vb);
    // Diffuse defaults to white when the source has none.
    DWORD diffuse;
    // In this 40-byte vertex the position takes bytes 0 to 11, the normal 12 to 23, and the
    // diffuse colour starts at 24.
    std::memcpy(&diffuse, vb + 24, 4);
    EXPECT_EQ(diffuse, 0xffffffffu);
    // Recomputed normals of the quad (clockwise front face) point to -z.
    ASSERT_EQ(D3DXComputeNormals(m, nullptr), S_OK);
    float nrm[3];
    // Vertex 3 is the first of the quad's range, as checked above, so its normal is at byte 3 * 40
    // + 12 = 132. The quad shares no vertex with the tilted triangle, which therefore cannot bend
    // this normal.
    std::memcpy(nrm, vb + 3 * 40 + 12, 12);
    EXPECT_NEAR(nrm[2], -1.0f, 1e-6);

    D3DXVECTOR3 lo, hi;
    ASSERT_EQ(D3DXComputeBoundingBox(reinterpret_cast<D3DXVECTOR3*>(vb), m->GetNumVertices(), 40, &lo, &hi), S_OK);
    // All three checked bounds come from the triangle's far corner (5, -2, 3).
    EXPECT_FLOAT_EQ(lo.y, -2.0f);
    EXPECT_FLOAT_EQ(hi.x, 5.0f);
    EXPECT_FLOAT_EQ(hi.z, 3.0f);
    EXPECT_EQ(D3DXComputeBoundingBox(reinterpret_cast<D3DXVECTOR3*>(vb), 0, 40, &lo, &hi), D3DERR_INVALIDCALL);
}

// Four triangles; bones A (vertices 0-3), B (2-5), C (4-6), vertex 3 shared
// by A and B.
const char kSkin[] = R"(xof 0302txt 0032
Mesh Skinned {
  7; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 2;0;0;, 2;1;0;, 3;0;0;;
  4; 3;0,2,1;, 3;1,2,3;, 3;3,4,5;, 3;4,6,5;;
  MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
  XSkinMeshHeader { 2; 4; 3; }
  SkinWeights { "A"; 4; 0,1,2,3; 1.0,1.0,1.0,0.25; 1;0;0;0;0;1;0;0;0;0;1;0;7;0;0;1;; }
  SkinWeights { "B"; 3; 3,4,5; 0.75,0.5,1.0; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; }
  SkinWeights { "C"; 2; 4,6; 0.5,1.0; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; }
}
)";

// Checks the bone data of a loaded skin, then converts it with a palette that is large enough and
// one that is too small, and follows one vertex into a wider format.
TEST(D3DXMesh, SkinConvertsToIndexedBlendedAndClones)
{
    Loaded l;
    ASSERT_EQ(Load(kSkin, false, l), S_OK);
    SkinResult r;
    ASSERT_EQ(LoadSkin(l.meshes[0].get(), r), S_OK);
    ASSERT_EQ(r.skin->GetNumBones(), 3u);
    auto** names = static_cast<char**>(r.names->GetBufferPointer());
    EXPECT_STREQ(names[0], "A");
    EXPECT_STREQ(names[2], "C");
    auto* xf = static_cast<D3DXMATRIX*>(r.xforms->GetBufferPointer());
    // The matrix is stored row by row, so the 7 in thirteenth place of bone A's list is row 3,
    // column 0, the x translation.
    EXPECT_FLOAT_EQ(xf[0].m[3][0], 7.0f);
    DWORD maxInfl = 0;
    r.skin->GetMaxVertexInfluences(&maxInfl);
    // Vertex 3 is shared by A and B and vertex 4 by B and C. No vertex has three bones.
    EXPECT_EQ(maxInfl, 2u);

    // Face 2 uses A, B and C: a palette of 3 holds it, 2 cannot.
    const struct {
        DWORD palette;
        HRESULT hr;
        DWORD combos;
    } cases[] = {{3, S_OK, 1}, {2, D3DERR_INVALIDCALL, 0}};
    for (const auto& c : cases) {
        ID3DXMesh* blended = nullptr;
        ID3DXBuffer* table = nullptr;
        DWORD nCombos = 0, infl = 0;
        HRESULT hr = r.skin->ConvertToIndexedBlendedMesh(0x4000110, nullptr, c.palette, nullptr, nullptr, nullptr,
                                                         &infl, &nCombos, &table, &blended);
        ASSERT_EQ(hr, c.hr) << c.palette;
        if (FAILED(hr)) {
            EXPECT_EQ(blended, nullptr);
            continue;
        }
        ComPtr<ID3DXMesh> hb(blended);
        ComPtr<ID3DXBuffer> ht(table);
        EXPECT_EQ(nCombos, c.combos);
        EXPECT_EQ(infl, 2u);
        auto* bc = static_cast<D3DXBONECOMBINATION*>(table->GetBufferPointer());
        EXPECT_EQ(bc[0].FaceCount, 4u);

        ID3DXMesh* skinned = nullptr;
        ASSERT_EQ(blended->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x11D8, nullptr, &skinned), S_OK);
        ComPtr<ID3DXMesh> hs(skinned);
        ASSERT_EQ(D3DXGetFVFVertexSize(0x11D8), 48u);
        BYTE* vb = nullptr;
        skinned->LockVertexBuffer(0, &vb);
        // Find source vertex 3 (1,1,0): weight 0.75 on B, 0.25 on A.
        bool found = false;
        for (DWORD v = 0; v < skinned->GetNumVertices(); ++v) {
            float p[4];
            // The first 16 bytes are the position and the single stored weight. The palette
            // indices follow at 16 and the diffuse colour is at 32.
            std::memcpy(p, vb + v * 48, 16);
            if (p[0] == 1 && p[1] == 1) {
                found = true;
                // Only the first weight is stored. The second is what is left to make one, 1 -
                // 0.75 = 0.25, so the order of the two palette entries matters.
                EXPECT_FLOAT_EQ(p[3], 0.75f);
                uint8_t pal[4];
                std::memcpy(pal, vb + v * 48 + 16, 4);
                // A vertex holds slots in its group's palette, not bone numbers. BoneId translates
                // the slot back: bone 1 is B and bone 0 is A.
                EXPECT_EQ(bc[0].BoneId[pal[0]], 1u);
                EXPECT_EQ(bc[0].BoneId[pal[1]], 0u);
                DWORD diffuse;
                std::memcpy(&diffuse, vb + v * 48 + 32, 4);
                EXPECT_EQ(diffuse, 0xffffffffu);
            }
        }
        // Without this the loop would pass with no check made if the vertex had been lost or
        // moved.
        EXPECT_TRUE(found);
    }
}

// Two triangles, one on bone A, one on bone B.
const char kTwoBones[] = R"(xof 0302txt 0032
Mesh { 6; 0;0;0;, 0;1;0;, 1;0;0;, 5;0;0;, 5;1;0;, 6;0;0;;
  2; 3;0,1,2;, 3;3,4,5;;
  MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
  SkinWeights { "A"; 3; 0,1,2; 1,1,1; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; }
  SkinWeights { "B"; 3; 3,4,5; 1,1,1; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; }
}
)";

TEST(D3DXMesh, PaletteSplitsFacesIntoGroups)
{
    Loaded l;
    ASSERT_EQ(Load(kTwoBones, false, l), S_OK);
    SkinResult r;
    ASSERT_EQ(LoadSkin(l.meshes[0].get(), r), S_OK);
    // With room for one bone the two triangles must be drawn as separate groups; with room for
    // two, a single group covers both.
    const struct {
        DWORD palette, combos;
    } cases[] = {{1, 2}, {2, 1}};
    for (const auto& c : cases) {
        ID3DXMesh* blended = nullptr;
        ID3DXBuffer* table = nullptr;
        DWORD nCombos = 0;
        ASSERT_EQ(r.skin->ConvertToIndexedBlendedMesh(0x4000110, nullptr, c.palette, nullptr, nullptr, nullptr,
                                                      nullptr, &nCombos, &table, &blended),
                  S_OK);
        ComPtr<ID3DXMesh> hb(blended);
        ComPtr<ID3DXBuffer> ht(table);
        ASSERT_EQ(nCombos, c.combos) << c.palette;
        auto* bc = static_cast<D3DXBONECOMBINATION*>(table->GetBufferPointer());
        if (c.combos == 2) {
            EXPECT_EQ(bc[0].BoneId[0], 0u);
            EXPECT_EQ(bc[1].BoneId[0], 1u);
            // Each triangle has its own three vertices, so the second group starts at face 1 and
            // vertex 3.
            EXPECT_EQ(bc[1].FaceStart, 1u);
            EXPECT_EQ(bc[1].VertexStart, 3u);
            EXPECT_EQ(bc[1].VertexCount, 3u);
        } else {
            EXPECT_EQ(bc[0].BoneId[1], 1u);
        }
    }
}

// One bone per vertex blends with no weights; the skinned format has one,
// which must carry the whole blend to the vertex's own palette entry.
TEST(D3DXMesh, WiderBlendFormatKeepsTheImpliedWeight)
{
    Loaded l;
    ASSERT_EQ(Load(kTwoBones, false, l), S_OK);
    SkinResult r;
    ASSERT_EQ(LoadSkin(l.meshes[0].get(), r), S_OK);
    ID3DXMesh* blended = nullptr;
    ID3DXBuffer* table = nullptr;
    DWORD infl = 0;
    ASSERT_EQ(r.skin->ConvertToIndexedBlendedMesh(0x4000110, nullptr, 2, nullptr, nullptr, nullptr, &infl, nullptr,
                                                  &table, &blended),
              S_OK);
    ComPtr<ID3DXMesh> hb(blended);
    ComPtr<ID3DXBuffer> ht(table);
    // Every vertex belongs fully to one bone, so a single influence is enough even though the
    // palette has room for two bones.
    ASSERT_EQ(infl, 1u);
    ID3DXMesh* skinned = nullptr;
    ASSERT_EQ(blended->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x11D8, nullptr, &skinned), S_OK);
    ComPtr<ID3DXMesh> hs(skinned);
    auto* bc = static_cast<D3DXBONECOMBINATION*>(table->GetBufferPointer());
    BYTE* vb = nullptr;
    skinned->LockVertexBuffer(0, &vb);
    for (DWORD v = 0; v < skinned->GetNumVertices(); ++v) {
        float x, w;
        std::memcpy(&x, vb + v * 48, 4);
        std::memcpy(&w, vb + v * 48 + 12, 4);
        EXPECT_FLOAT_EQ(w, 1.0f) << "vertex " << v;
        // Bone A's vertices lie at x 0 to 1 and bone B's at 5 to 6, so x > 2 tells which bone a
        // vertex belongs to, whatever the vertex order after conversion.
        EXPECT_EQ(bc[0].BoneId[vb[v * 48 + 16]], x > 2 ? 1u : 0u) << "vertex " << v;
    }
}

// Each body is well-formed text with one index out of range, such as index 3 where the vertices
// are 0 to 2. Load must therefore succeed, and the refusal has to come from the step that builds
// the mesh.
TEST(D3DXMesh, BadMeshDataIsRefused)
{
    const struct {
        const char* what;
        const char* body;
    } cases[] = {
        {"face index past the vertices", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }"},
        {"material index past the materials",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 2;; "
         "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }"},
        {"skin weight past the vertices",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; SkinWeights { \"A\"; 1; 9; 1.0; "
         "1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; } }"},
        {"normal index past the normals",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,5;; } }"},
    };
    for (const auto& c : cases) {
        Loaded l;
        ASSERT_EQ(Load(std::string("xof 0302txt 0032\n") + c.body, false, l), S_OK) << c.what;
        ASSERT_EQ(l.meshes.size(), 1u);
        SkinResult r;
        EXPECT_EQ(LoadSkin(l.meshes[0].get(), r), D3DXERR_INVALIDDATA) << c.what;
        EXPECT_EQ(r.skin, nullptr);
    }
}

TEST(D3DXMesh, CreateMeshChecksItsArguments)
{
    // A 16-bit index cannot reach 70000 vertices, but the 32-bit option can. With 0xffffffff
    // faces, three indices per face no longer fit a 32-bit count, so the request must be refused
    // rather than wrap to a small size.
    const struct {
        DWORD faces, verts, options, fvf;
        HRESULT hr;
    } cases[] = {
        {2, 4, D3DXMESH_SYSTEMMEM, 0x1D2, S_OK},
        {2, 70000, D3DXMESH_SYSTEMMEM, 0x1D2, D3DERR_INVALIDCALL}, // 16-bit indices
        {2, 70000, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, 0x1D2, S_OK},
        {2, 4, D3DXMESH_SYSTEMMEM, D3DFVF_XYZRHW, D3DERR_INVALIDCALL},
        {0xffffffff, 4, D3DXMESH_SYSTEMMEM, 0x1D2, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases) {
        ID3DXMesh* m = nullptr;
        EXPECT_EQ(D3DXCreateMeshFVF(c.faces, c.verts, c.options, c.fvf, nullptr, &m), c.hr) << c.verts;
        if (m) {
            EXPECT_EQ(m->GetNumVertices(), c.verts);
            m->Release();
        }
    }
}

} // namespace
