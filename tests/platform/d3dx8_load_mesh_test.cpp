// Loading every mesh of an ".x" file as one mesh placed by its frames.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "d3dx8mesh.h"
#include "testkit/xmesh_writer.h"

namespace {

namespace fs = std::filesystem;
using testkit::XFrameDesc;
using testkit::XMeshDesc;

// Owns the loader's outputs, so they are released when the result goes out of scope, also after a
// failed assertion.
struct LoadResult {
    HRESULT hr = E_FAIL;
    ComPtr<ID3DXMesh> mesh;
    ComPtr<ID3DXBuffer> adjacency;
    ComPtr<ID3DXBuffer> materials;
    DWORD nMaterials = 0;
};

// The loader writes raw interface pointers, which start as null and are then handed to the ComPtr
// members without a further AddRef call here. The device argument is null.
LoadResult LoadFrom(const char* pszPath, DWORD options = D3DXMESH_SYSTEMMEM)
{
    LoadResult r;
    ID3DXMesh* m = nullptr;
    ID3DXBuffer *adj = nullptr, *mats = nullptr;
    r.hr = D3DXLoadMeshFromX(pszPath, options, nullptr, &adj, &mats, &r.nMaterials, &m);
    r.mesh.reset(m);
    r.adjacency.reset(adj);
    r.materials.reset(mats);
    return r;
}

// Files go into a folder below the working directory and replace earlier ones. The stream is a
// temporary, so it is flushed and closed before the path is returned and the file can be loaded at
// once.
std::string Write(const std::string& name, const std::string& text)
{
    fs::create_directories("LoadMesh");
    const std::string path = "LoadMesh/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

// Lists the position of each face corner in index order, three per face, so corner j of face f is
// at 3 * f + j. This makes checks independent of how vertices are shared.
std::vector<D3DXVECTOR3> Corners(ID3DXMesh* m)
{
    BYTE* vb = nullptr;
    BYTE* ib = nullptr;
    m->LockVertexBuffer(0, &vb);
    m->LockIndexBuffer(0, &ib);
    const UINT stride = D3DXGetFVFVertexSize(m->GetFVF());
    // Index width depends on the mesh options: four bytes with D3DXMESH_32BIT, otherwise two.
    const bool b32 = (m->GetOptions() & D3DXMESH_32BIT) != 0;
    std::vector<D3DXVECTOR3> out;
    for (DWORD k = 0; k < m->GetNumFaces() * 3; ++k) {
        DWORD i;
        if (b32) {
            std::memcpy(&i, ib + 4 * k, 4);
        } else {
            uint16_t s;
            std::memcpy(&s, ib + 2 * k, 2);
            i = s;
        }
        D3DXVECTOR3 p;
        // The position comes first in an FVF vertex, so its 12 bytes are at the start of the
        // stride.
        std::memcpy(&p, vb + size_t(i) * stride, 12);
        out.push_back(p);
    }
    m->UnlockIndexBuffer();
    m->UnlockVertexBuffer();
    return out;
}

} // namespace

TEST(D3DXLoadMeshFromX, MeshesOfAllFramesComeOutAsOnePlacedByTheirFrames)
{
    XFrameDesc outer;
    outer.name = "Outer";
    outer.matrix = testkit::XTranslation(10, 0, 0);
    outer.meshes = {testkit::XFloor(0, 0, 1, 1, 0)};
    XFrameDesc inner;
    inner.name = "Inner";
    inner.matrix = testkit::XTranslation(0, 5, 0);
    XMeshDesc pentagon;
    pentagon.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 2}, {2, 0, 1}, {2, 0, 0}};
    // One face with five corners; the loader has to split it into 5 - 2 = 3 triangles.
    pentagon.faces = {{0, 1, 2, 3, 4}};
    inner.meshes = {pentagon};
    // Nested frames combine: the pentagon moves by (0, 5, 0) and then by the outer (10, 0, 0).
    outer.frames = {inner};
    XMeshDesc loose = testkit::XWall(-3, 0, 1, 0, 1);
    loose.bMaterial = false;
    const std::string path = Write("Frames.x", testkit::XMeshFileText({outer}, {loose}));

    // A Windows path in another case finds the same file.
    const LoadResult r = LoadFrom("LOADMESH\\frames.X");
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_TRUE(r.mesh);
    // Floor, pentagon and wall, in that order. The corner and attribute indices below depend on
    // it.
    EXPECT_EQ(r.mesh->GetNumFaces(), 2u + 3u + 2u);
    const std::vector<D3DXVECTOR3> c = Corners(r.mesh.get());
    ASSERT_EQ(c.size(), 21u);
    EXPECT_EQ(c[0], D3DXVECTOR3(10, 0, 0));  // outer floor moved by 10 in x
    // Corners 0 to 5 belong to the floor, so 7 is the second corner of the pentagon's first
    // triangle: (0, 0, 1) plus (10, 5, 0). Likewise the wall starts at corner 6 + 9 = 15.
    EXPECT_EQ(c[7], D3DXVECTOR3(10, 5, 1));  // pentagon moved by both frames
    EXPECT_EQ(c[15], D3DXVECTOR3(-3, 0, 0)); // the top-level wall stays
    // Materials follow one another; a mesh without any gets one of its own.
    EXPECT_EQ(r.nMaterials, 3u);
    ASSERT_TRUE(r.materials);
    DWORD* attr = nullptr;
    r.mesh->LockAttributeBuffer(0, &attr);
    // Faces 0, 2 and 6 are the first of the floor, the first of the pentagon and the last of the
    // wall.
    EXPECT_EQ(attr[0], 0u);
    EXPECT_EQ(attr[2], 1u);
    EXPECT_EQ(attr[6], 2u);
    r.mesh->UnlockAttributeBuffer();
    ASSERT_TRUE(r.adjacency);
    // One DWORD for each of the three edges of the seven faces.
    EXPECT_EQ(r.adjacency->GetBufferSize(), 7u * 3 * 4);
    // The usual pipeline: optimise with the adjacency, clone to positions.
    ASSERT_EQ(r.mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                      static_cast<const DWORD*>(r.adjacency->GetBufferPointer()), nullptr, nullptr,
                                      nullptr),
              S_OK);
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(r.mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, nullptr, &clone), S_OK);
    // Takes over the reference, so the clone is released at the end of the test.
    ComPtr<ID3DXMesh> held(clone);
    EXPECT_EQ(D3DXGetFVFVertexSize(clone->GetFVF()), 12u);
    EXPECT_EQ(clone->GetNumFaces(), 7u);
}

TEST(D3DXLoadMeshFromX, MissingOrMeshlessFilesFail)
{
    EXPECT_TRUE(FAILED(LoadFrom("LoadMesh/none.x").hr));
    // A frame without meshes is well-formed, yet there is nothing to build a mesh from.
    XFrameDesc empty;
    EXPECT_TRUE(FAILED(LoadFrom(Write("Empty.x", testkit::XMeshFileText({empty})).c_str()).hr));
    // The text ends inside the vertex list: three vertices are announced and two are given.
    EXPECT_TRUE(FAILED(LoadFrom(Write("Broken.x", "xof 0302txt 0032\nMesh { 3; 0;0;0;, 1;0;0;").c_str()).hr));
    XMeshDesc bad = testkit::XFloor(0, 0, 1, 1, 0);
    bad.faces.push_back({0, 1, 9}); // index past the vertices
    LoadResult r = LoadFrom(Write("BadIndex.x", testkit::XMeshFileText({}, {bad})).c_str());
    EXPECT_TRUE(FAILED(r.hr));
    // A failed load must not hand out a half-built mesh.
    EXPECT_FALSE(r.mesh);
}
