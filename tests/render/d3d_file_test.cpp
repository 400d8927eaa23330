// Mesh importer: source meshes with side files become model images that the
// model reader loads with the expected frames, materials, vertices, skin,
// keys and hit faces; subdivision into grid pieces; damaged sources.
#include "render/d3d_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "testkit/bytes.h"

namespace fs = std::filesystem;

namespace {

// Root with a two-material quad (the second an "atari" collision texture),
// two children (the second with a coloured triangle) and an animation of
// the second child.
const char kTree[] = R"(xof 0302txt 0032
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1;; }
  Mesh Quad {
    4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
    2; 3;0,2,1;, 3;0,3,2;;
    MeshMaterialList { 2; 2; 0, 1;;
      Material { 1;0;0;1;; 8; 0;0;0;; 0;0;0;; TextureFilename { "textures\\verylongname.bmp"; } }
      Material { 0;1;0;1;; 8; 0;0;0;; 0;0;0;; TextureFilename { "atari.bmp"; } }
    }
  }
  Frame First { }
  Frame Second {
    Mesh Tri {
      3; 0;0;0;, 0;2;0;, 2;0;0;;
      1; 3;0,1,2;;
      MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
      MeshVertexColors { 3; 0;1;0;0;0.5;, 1;0;1;0;1;, 2;0;0;1;1;; }
    }
  }
}
AnimationSet Walk {
  Animation {
    { Second }
    AnimationKey { 0; 2; 10; 4; 1,0,0,0;;, 20; 4; 0,1,0,0;;; }
    AnimationKey { 2; 2; 0; 3; 0,0,0;;, 30; 3; 1,2,3;;; }
  }
  Animation {
    { Nowhere }
    AnimationKey { 2; 1; 0; 3; 9,9,9;;; }
  }
}
)";

// Two bones, each moving two of the four vertices.
const char kSkinned[] = R"(xof 0302txt 0032
Frame bone0 {
  Frame bone1 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,1,0,1;; } }
  Mesh Strip {
    4; 0;0;0;, 1;0;0;, 0;2;0;, 1;2;0;;
    2; 3;0,2,1;, 3;1,2,3;;
    MeshMaterialList { 1; 2; 0, 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "skin.png"; } } }
    SkinWeights { "bone0"; 2; 0, 1; 1, 1; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
    SkinWeights { "BONE1"; 2; 2, 3; 1, 1; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-1,0,1;; }
  }
}
)";

// One material, and one face entry that picks it. Two division tests append this list to meshes of
// two triangles and still expect both triangles to be imported, so the list may be shorter than
// the face list.
const char kMaterial[] = "MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }";

// The corners run (0,0,0), (0,1,0), (1,0,0), clockwise when seen from -z. The material list is
// part of the text because a mesh without one is refused, as a case further down checks.
std::string TriangleMesh(const char* name)
{
    return std::string("Mesh ") + name + " { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; " + kMaterial + " }";
}

// Drives the importer through files in a directory of the test's own. Order matters: side files
// such as model.col or model.sfc are written first, then Import reads the source, then Convert
// writes model.x3 and loads it back. Convert dereferences m_pImporter, so it needs an Import
// before it.
class ImporterTest : public RenderTest {
protected:
    // The directory is relative to the working directory and is not deleted afterwards. Emptying
    // it here is what gives the later checks that model.x3 does not exist their meaning, since an
    // earlier run may have left one behind.
    void SetUp() override
    {
        RenderTest::SetUp();
        m_strDir = std::string("imp_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_strDir);
        fs::create_directories(m_strDir);
    }
    // The model and the importer were both built with Dev(), so they are released before the base
    // class takes its fixture down.
    void TearDown() override
    {
        m_pModel.reset();
        m_pImporter.reset();
        RenderTest::TearDown();
    }
    std::string Path(const char* pszName) const { return m_strDir + "/" + pszName; }
    // The same file as the game names it: backslashes, any case.
    std::string WinPath(const char* pszName) const { return m_strDir + "\\" + pszName; }
    void Write(const char* pszName, const std::string& bytes) const
    {
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before any importer opens it. Binary mode keeps the bytes of the side files unchanged,
        // and an existing file is replaced.
        std::ofstream(Path(pszName), std::ios::binary) << bytes;
    }
    void WriteBytes(const char* pszName, const std::vector<uint8_t>& bytes) const
    {
        Write(pszName, std::string(bytes.begin(), bytes.end()));
    }
    // Writes the source in lower case but asks for it as MODEL.X with a backslash, so a successful
    // call also proves the path lookup. Each call makes a new importer, so no setting or material
    // carries over from one case of a loop to the next.
    HRESULT Import(const std::string& text)
    {
        Write("model.x", text);
        m_pImporter = std::make_unique<CD3DFile>();
        return m_pImporter->Create(&Dev(), WinPath("MODEL.X").c_str());
    }
    // Takes ownership of the returned model; null means that the conversion was refused. bDivide
    // is only a request, as skinned meshes and animated frames stay whole even when it is true.
    bool Convert(bool bDivide)
    {
        m_pModel.reset(m_pImporter->Convert(&Dev(), WinPath("model.x3").c_str(), bDivide));
        return m_pModel != nullptr;
    }
    // Returns the address of vertex v, stepping by the mesh's own vertex size so that it serves
    // static and skinned meshes alike. The address is read after Unlock, so it relies on the test
    // device keeping a buffer's bytes in one place while the buffer lives.
    static const BYTE* Vertex(const SObjMesh& mesh, DWORD v)
    {
        BYTE* p = nullptr;
        mesh.pVB->Lock(0, 0, &p, 0);
        mesh.pVB->Unlock();
        return p + size_t{v} * mesh.dwVertexSize;
    }
    // Copies the four bytes instead of casting the pointer, which avoids any demand on alignment
    // or type.
    static DWORD U32At(const BYTE* p)
    {
        DWORD v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static float F32At(const BYTE* p)
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }

    std::string m_strDir;
    // Kept after Convert, so that a test can write the image again or look at the frames as they
    // were imported.
    std::unique_ptr<CD3DFile> m_pImporter;
    std::unique_ptr<CObjFile> m_pModel;
};

// Follows kTree through import, conversion and reload, and checks what each part of the source has
// become. The expected numbers can be read off the source text above.
TEST_F(ImporterTest, StaticTreeRoundTrip)
{
    ASSERT_EQ(Import(kTree), S_OK);
    ASSERT_TRUE(Convert(false));
    CObjFile& m = *m_pModel;
    // Zero here means neither skinned nor divided; the header value below stays 0 too, while a
    // divided model holds its cell size there.
    EXPECT_EQ(m.m_byKind, 0);
    EXPECT_EQ(m.m_byVersion, 2);
    EXPECT_FLOAT_EQ(m.m_fHeader[0], 0.0f);

    ASSERT_EQ(m.m_Root.ChildCount(), 1);
    SObjFrame& root = *m.m_Root.children[0];
    EXPECT_STREQ(root.szName, "Root");
    // Matrices are in row-vector form, so the translation 5, 6, 7 sits in the fourth row.
    EXPECT_FLOAT_EQ(root.matLocal._41, 5.0f);
    EXPECT_FLOAT_EQ(root.matLocal._43, 7.0f);
    // Children come out in the reverse of their source order.
    ASSERT_EQ(root.ChildCount(), 2);
    EXPECT_STREQ(root.children[0]->szName, "Second");
    EXPECT_STREQ(root.children[1]->szName, "First");
    EXPECT_EQ(root.children[1]->MeshCount(), 0);

    // One material per subset; the texture name is cut to 8 characters.
    ASSERT_EQ(root.MaterialCount(), 2);
    EXPECT_STREQ(root.materials[0]->slot[0].szName, "verylong.bmp");
    EXPECT_STREQ(root.materials[1]->slot[0].szName, "atari.bmp");
    EXPECT_FLOAT_EQ(root.materials[0]->slot[0].mtrl.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(root.materials[1]->slot[0].mtrl.Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(root.materials[0]->slot[0].mtrl.Power, 8.0f);
    EXPECT_EQ(root.materials[0]->byMade, 4);
    EXPECT_EQ(root.materials[1]->byPass, OBJ_PASS_NEVER) << "collision-only material";

    ASSERT_EQ(root.MeshCount(), 1);
    const SObjMesh& quad = *root.meshes[0];
    EXPECT_STREQ(quad.szName, "Quad");
    EXPECT_EQ(quad.dwFVF, OBJ_FVF_STATIC);
    EXPECT_EQ(quad.dwVertexCount, 4u);
    EXPECT_EQ(quad.dwIndexCount, 6u);
    ASSERT_EQ(quad.subsets.size(), 2u);
    EXPECT_EQ(quad.subsets[0].wMaterial, 0);
    EXPECT_EQ(quad.subsets[1].wMaterial, 1);
    // Face starts count triangles, not indices: subset 1 begins after the single triangle of
    // subset 0.
    EXPECT_EQ(quad.subsets[1].dwFaceStart, 1u);
    // -1 marks an unused bone slot, and a static mesh uses none.
    EXPECT_EQ(quad.subsets[1].nBoneId[0], -1);
    // No source colours: white diffuse, black specular; normals computed
    // (clockwise front faces look down -z).
    for (DWORD v = 0; v < 4; ++v) {
        // Layout of a 40-byte static vertex as read here: position at 0, normal at 12 (its z at
        // 20), diffuse at 24 and specular at 28.
        const BYTE* p = Vertex(quad, v);
        EXPECT_EQ(U32At(p + 24), 0xFFFFFFFFu);
        EXPECT_EQ(U32At(p + 28), 0xFF000000u);
        EXPECT_NEAR(F32At(p + 20), -1.0f, 1e-5f);
    }
    EXPECT_FLOAT_EQ(quad.bounds.vMax.y, 1.0f);
    // Half the diagonal of the unit square, about 0.707.
    EXPECT_FLOAT_EQ(quad.bounds.fRadius, std::sqrt(2.0f) / 2);
    // The "atari" subset's triangle is the mesh's hit face.
    ASSERT_EQ(quad.hitFaces.size(), 1u);
    // The second source face is 0, 3, 2, so its middle corner is vertex 3 at (0, 1, 0). Hit faces
    // therefore keep the corner order of the source.
    EXPECT_FLOAT_EQ(quad.hitFaces[0].v[1].y, 1.0f);
    EXPECT_FLOAT_EQ(quad.hitFaces[0].v[1].x, 0.0f);

    // Source colours keep their colour with alpha forced opaque.
    SObjFrame& second = *root.children[0];
    ASSERT_EQ(second.MeshCount(), 1);
    const SObjMesh& tri = *second.meshes[0];
    // Gathered in a set because the importer may reorder vertices. Red has alpha 0.5 in the source
    // and must still come out as 0xFFFF0000.
    std::set<DWORD> diffuse;
    for (DWORD v = 0; v < 3; ++v) {
        diffuse.insert(U32At(Vertex(tri, v) + 24));
        EXPECT_EQ(U32At(Vertex(tri, v) + 28), 0xFF000000u);
    }
    EXPECT_EQ(diffuse, (std::set<DWORD>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));

    // Keys: rotation (w, x, y, z) stored as (x, y, z, -w); the animation
    // naming no frame is skipped.
    const SAnimTrack& t = second.track;
    // Bit 0 of the flags says that the frame has keys; the root, which no animation names, must
    // have it clear.
    EXPECT_EQ(t.byFlags & 1, 1);
    ASSERT_EQ(t.rotKeys.size(), 2u);
    EXPECT_EQ(t.rotKeys[0].dwTime, 10u);
    EXPECT_FLOAT_EQ(t.rotKeys[0].q.x, 0.0f);
    EXPECT_FLOAT_EQ(t.rotKeys[0].q.w, -1.0f);
    EXPECT_FLOAT_EQ(t.rotKeys[1].q.x, 1.0f);
    EXPECT_FLOAT_EQ(t.rotKeys[1].q.w, 0.0f);
    ASSERT_EQ(t.posKeys.size(), 2u);
    EXPECT_FLOAT_EQ(t.posKeys[1].v.z, 3.0f);
    // The times span both key lists: rotation runs from 10 to 20 and position from 0 to 30, which
    // gives 0 and 30.
    EXPECT_EQ(t.dwTimes[0], 0u);
    EXPECT_EQ(t.dwTimes[1], 30u);
    EXPECT_EQ(root.track.byFlags & 1, 0);

    // Model bounds: the union of the meshes' own boxes.
    EXPECT_FLOAT_EQ(m.m_Bounds.vMin.x, 0.0f);
    // Frame transforms do not enter into it: the root is moved by 5 in x, yet the box still starts
    // at 0. The quad reaches x 1 and the triangle x 2, so the union ends at 2 with its centre at
    // 1.
    EXPECT_FLOAT_EQ(m.m_Bounds.vMax.x, 2.0f);
    EXPECT_FLOAT_EQ(m.m_Bounds.vMax.y, 2.0f);
    EXPECT_FLOAT_EQ(m.m_Bounds.vCenter.x, 1.0f);

    // The saved image reads back the same.
    const std::string saved = testkit::ReadFileText(Path("model.x3"));
    ASSERT_FALSE(saved.empty());
    std::vector<BYTE> image;
    // Writing a second time from the same importer must give the bytes that Convert saved, so
    // producing an image may not alter the imported data.
    ASSERT_TRUE(m_pImporter->WriteImage(&image, false));
    EXPECT_EQ(saved, std::string(image.begin(), image.end()));
    CObjFile again;
    EXPECT_TRUE(again.Create(&Dev(), image.data(), image.size(), "again", false));
    // Four vertices of the quad and three of the triangle.
    EXPECT_EQ(again.CountVertices(), 7u);
}

TEST_F(ImporterTest, KeysResampledToOnePerTickOnRequest)
{
    for (bool bResample : {false, true}) {
        ASSERT_EQ(Import(kTree), S_OK);
        // Has to be set between Import and Convert: Import makes a new importer, and the keys are
        // written out during the conversion.
        m_pImporter->SetResampleKeys(bResample);
        ASSERT_TRUE(Convert(false));
        const SAnimTrack& t = m_pModel->FindFrame("Second")->track;
        EXPECT_EQ((t.byFlags & 2) != 0, bResample);
        // Position keys at 0 and 30, rotation keys at 10 and 20.
        EXPECT_EQ(t.posKeys.size(), bResample ? 31u : 2u);
        // Both ends count, so ticks 10 to 20 give 11 keys and ticks 0 to 30 give 31. Each track is
        // filled over its own range, not over the range of the whole animation.
        EXPECT_EQ(t.rotKeys.size(), bResample ? 11u : 2u);
        EXPECT_EQ(t.posKeys.back().dwTime, 30u);
        if (bResample) {
            EXPECT_FLOAT_EQ(t.posKeys[15].v.y, 1.0f) << "halfway between (0, 0, 0) and (1, 2, 3)";
        }
    }
}

TEST_F(ImporterTest, SkinnedMeshKeepsBonesAndIsNeverDivided)
{
    ASSERT_EQ(Import(kSkinned), S_OK);
    EXPECT_EQ(m_pImporter->m_byFlags & D3DFILE_FLAG_SKINNED, D3DFILE_FLAG_SKINNED);
    // Division is asked for on purpose, to show that a skinned source overrides the request.
    ASSERT_TRUE(Convert(true));
    CObjFile& m = *m_pModel;
    EXPECT_EQ(m.m_byKind, OBJ_KIND_SKINNED);
    EXPECT_FLOAT_EQ(m.m_fHeader[0], 0.0f) << "a skinned model is never subdivided";
    SObjFrame* pBone0 = m.FindFrame("bone0");
    ASSERT_NE(pBone0, nullptr);
    ASSERT_EQ(pBone0->MeshCount(), 1);
    const SObjMesh& mesh = *pBone0->meshes[0];
    EXPECT_EQ(mesh.dwFVF, OBJ_FVF_SKINNED);
    // The parts read below are the position at 0, a blend weight at 12, bone slot bytes from 16,
    // diffuse at 32 and specular at 36. The colours thus lie 8 bytes further on than in a static
    // vertex.
    EXPECT_EQ(mesh.dwVertexSize, 48u);
    EXPECT_EQ(mesh.dwBoneCount, 2u);
    EXPECT_EQ(mesh.dwPaletteSize, 2u);
    EXPECT_EQ(mesh.dwInfluences, 2u);
    // The name keeps the spelling of the source although the frame is called "bone1". The matrix
    // check two lines below shows that the two are matched without regard to case.
    EXPECT_STREQ(mesh.boneNames[1].data(), "BONE1");
    // The offset matrix undoes the bone's rest position: bone1 sits at y 1, so the offset moves by
    // -1.
    EXPECT_FLOAT_EQ(mesh.boneOffsets[1]._42, -1.0f);
    // The mesh points straight at the frame's combined matrix, so the frame has to stay at its
    // address for as long as the mesh is used.
    EXPECT_EQ(mesh.boneMatrices[1], &m.FindFrame("bone1")->matCombined);
    ASSERT_EQ(mesh.subsets.size(), 1u);
    EXPECT_EQ(mesh.subsets[0].dwFaceCount, 2u);
    EXPECT_EQ(mesh.subsets[0].wMaterial, 0);
    // Covers all 24 slots of the subset's bone table. The set shows that bones 0 and 1 are there
    // and that the remaining slots hold -1.
    std::set<INT> ids(mesh.subsets[0].nBoneId, mesh.subsets[0].nBoneId + 24);
    EXPECT_EQ(ids, (std::set<INT>{-1, 0, 1}));
    ASSERT_EQ(pBone0->MaterialCount(), 1);
    EXPECT_STREQ(pBone0->materials[0]->slot[0].szName, "skin.png");
    // Every vertex follows its one bone fully.
    for (DWORD v = 0; v < mesh.dwVertexCount; ++v) {
        const BYTE* p = Vertex(mesh, v);
        const float y = F32At(p + 4);
        EXPECT_FLOAT_EQ(F32At(p + 12), 1.0f);
        // The byte at 16 is a slot in the subset's table, not a bone number, so it has to go
        // through nBoneId. Vertices 0 and 1 lie at y 0 and belong to bone0, while 2 and 3 lie at y
        // 2 and belong to BONE1; testing y > 1 tells them apart in whatever order they are stored.
        const INT bone = mesh.subsets[0].nBoneId[p[16]];
        EXPECT_EQ(bone, y > 1 ? 1 : 0) << "vertex " << v;
        EXPECT_EQ(U32At(p + 32), 0xFFFFFFFFu);
        EXPECT_EQ(U32At(p + 36), 0xFF000000u);
    }
}

TEST_F(ImporterTest, RefusedSourcesFailCleanly)
{
    // Each source breaks one rule. Examples are index 7 in a mesh of three vertices, and a
    // rotation key that announces 2 values where the keys in kTree carry 4. The first 300
    // characters of kTree end inside the first material, with its blocks still open.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"two meshes in a frame", "xof 0302txt 0032\nFrame F { " + TriangleMesh("A") + " " + TriangleMesh("B") + " }"},
        {"mesh without material", "xof 0302txt 0032\nFrame F { Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; } }"},
        {"index beyond the vertices",
         "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,7;; " + std::string(kMaterial) + " }"},
        {"bone naming no frame",
         "xof 0302txt 0032\nFrame F { Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; " + std::string(kMaterial) +
             " SkinWeights { \"ghost\"; 1; 0; 1; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } } }"},
        {"short animation key",
         "xof 0302txt 0032\nFrame F { }\nAnimationSet { Animation { { F } AnimationKey { 0; 1; 0; 2; 1,0;;; } } }"},
        {"cut short", std::string(kTree).substr(0, 300)},
        {"not a model", "hello"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Import(c.text), S_OK) << c.name;
        // Convert is not called here, so this checks that a failed import leaves no model file of
        // its own.
        EXPECT_FALSE(fs::exists(Path("model.x3"))) << c.name;
    }
    // Create is called directly because Import would first write a source file, and here there
    // must be none to find.
    m_pImporter = std::make_unique<CD3DFile>();
    EXPECT_NE(m_pImporter->Create(&Dev(), WinPath("missing.x").c_str()), S_OK);
}

TEST_F(ImporterTest, MeshOutsideEveryFrameIsKept)
{
    ASSERT_EQ(Import("xof 0302txt 0032\n" + TriangleMesh("Loose") + "\nFrame F { }"), S_OK);
    ASSERT_TRUE(Convert(false));
    // The loose mesh gets a made-up frame of its own, named as below, which stands beside F under
    // the model's root.
    ASSERT_EQ(m_pModel->m_Root.ChildCount(), 2);
    EXPECT_STREQ(m_pModel->m_Root.children[0]->szName, "CD3DFile_Root");
    EXPECT_EQ(m_pModel->CountVertices(), 3u);
}

// Needs no device or files, so it uses a plain test instead of the fixture.
TEST(ImporterNames, TextureNameCut)
{
    // Both slashes end a directory, and a dot inside a directory name starts no extension. The
    // base name is cut to 8 characters, with or without an extension. The whole result then has to
    // fit 15 characters plus the terminator, so "x.verylongextension" stops after
    // "x.verylongexten".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"verylongname.bmp", "verylong.bmp"}, {"tex\\short.png", "short.png"}, {"a/b.c/name.tga", "name.tga"},
        {"noext", "noext"},                   {"longername", "longerna"},      {"12345678.jpeg", "12345678.jpeg"},
        {"x.verylongextension", "x.verylongexten"},                            {"", ""},
    };
    for (const auto& c : cases) {
        char out[16];
        MakeTextureName(c.in, out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Filled beforehand, so the check proves that a null name writes an empty string instead of
    // leaving the buffer untouched.
    char out[16] = "junk";
    MakeTextureName(nullptr, out);
    EXPECT_STREQ(out, "");
}

// ---------------------------------------------------------------------------
// Side files

std::vector<uint8_t> ColFile(uint32_t n, uint32_t diffuse, uint32_t specular, size_t cut = 0)
{
    // The layout is a count, then all diffuse values, then all specular values. Vertex i gets the
    // base value plus i, so a mixed-up or missing entry shows. The cut takes bytes off the end
    // while the count still promises the full length, and it must not exceed the size.
    std::vector<uint8_t> v;
    testkit::Put32(v, n);
    for (uint32_t i = 0; i < n; ++i)
        testkit::Put32(v, diffuse + i);
    for (uint32_t i = 0; i < n; ++i)
        testkit::Put32(v, specular + i);
    v.resize(v.size() - cut);
    return v;
}

TEST_F(ImporterTest, VertexColourFileFitsOrIsIgnored)
{
    // The quad has 4 vertices, and a file is used only if its count matches and its data is
    // complete. The bytes FF FF 01 00 read as 131071 with no data behind them; the last case is
    // too short even for the count. Import still succeeds in every case, as a bad colour file is
    // no error.
    const struct {
        const char* name;
        std::vector<uint8_t> col;
        bool applied;
    } cases[] = {
        {"fits", ColFile(4, 0x00102030, 0x00010203), true},
        {"count differs", ColFile(3, 0x00102030, 0x00010203), false},
        {"cut short", ColFile(4, 0x00102030, 0x00010203, 1), false},
        {"count beyond the limit", {0xFF, 0xFF, 0x01, 0x00}, false},
        {"no count", {0x04, 0x00}, false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t>& col = c.col;
        WriteBytes("model.col", col);
        ASSERT_EQ(Import(kTree), S_OK) << c.name;
        ASSERT_TRUE(Convert(false)) << c.name;
        // The root has the first mesh of the walk.
        const SObjMesh& quad = *m_pModel->m_Root.children[0]->meshes[0];
        // Compared as sets, so the vertex order does not matter. In the accepted case each of the
        // four values must turn up once for the sets to match.
        std::set<DWORD> diffuse, specular;
        for (DWORD v = 0; v < 4; ++v) {
            diffuse.insert(U32At(Vertex(quad, v) + 24));
            specular.insert(U32At(Vertex(quad, v) + 28));
        }
        if (c.applied) {
            // Static vertices keep the diffuse as stored, specular opaque.
            EXPECT_EQ(diffuse, (std::set<DWORD>{0x00102030, 0x00102031, 0x00102032, 0x00102033})) << c.name;
            EXPECT_EQ(specular, (std::set<DWORD>{0xFF010203, 0xFF010204, 0xFF010205, 0xFF010206})) << c.name;
        } else {
            EXPECT_EQ(diffuse, std::set<DWORD>{0xFFFFFFFFu}) << c.name;
            EXPECT_EQ(specular, std::set<DWORD>{0xFF000000u}) << c.name;
        }
        // The child's triangle is in another list: it keeps its colours.
        const SObjMesh& tri = *m_pModel->m_Root.children[0]->children[0]->meshes[0];
        // The values in the file have a zero top byte, so an alpha of 0xFF here shows that the
        // file did not reach this mesh.
        EXPECT_EQ(U32At(Vertex(tri, 0) + 24) >> 24, 0xFFu) << c.name;
    }
}

TEST_F(ImporterTest, SkinnedVertexColoursAreOpaque)
{
    ASSERT_EQ(Import(kSkinned), S_OK);
    CD3DFile_Mesh* pMesh = m_pImporter->FindFrame("bone0")->m_pMesh.get();
    ASSERT_NE(pMesh, nullptr);
    // The count comes from the mesh itself, because the importer may have changed the number of
    // vertices and a file with another count would be ignored.
    const DWORD n = pMesh->m_pMesh->GetNumVertices();
    const std::vector<uint8_t> col = ColFile(n, 0x00112233, 0x00445566);
    ASSERT_TRUE(ApplyVertexColorFile(pMesh, col.data(), col.size()));
    BYTE* p = nullptr;
    pMesh->m_pMesh->LockVertexBuffer(0, &p);
    // Vertex 0 holds the base values with their top byte raised from 00 to FF. This differs from a
    // static vertex, where the diffuse alpha stays as stored.
    EXPECT_EQ(U32At(p + 32), 0xFF112233u);
    EXPECT_EQ(U32At(p + 36), 0xFF445566u);
    pMesh->m_pMesh->UnlockVertexBuffer();
}

// One 852-byte material record with a texture name and draw flags.
std::vector<uint8_t> MaterialRecord(const char* pszTexture, uint32_t dwFlags, uint8_t byKind)
{
    // Zero-filled, so every field not set below reads as 0. The first texture slot starts at byte
    // 4: a 68-byte material, then a 16-byte texture name, then the draw flags at 84 within the
    // slot.
    std::vector<uint8_t> r(OBJ_MATERIAL_SIZE, 0);
    r[0] = byKind;
    r[3] = 4;
    // Copies 15 of the 16 name bytes at most; the zero fill supplies the terminator.
    std::strncpy(reinterpret_cast<char*>(r.data()) + 4 + 68, pszTexture, 15);
    std::memcpy(r.data() + 4 + 84, &dwFlags, 4);
    return r;
}

std::vector<uint8_t> SurfaceFile(int nDeclared, int nWritten, size_t cut = 0)
{
    // A zero and the number of records come first, then the records; the older layout further down
    // starts with its count. Record i is called "over<i>.png" and has kind i + 1, so a test can
    // tell which record reached which material.
    std::vector<uint8_t> v;
    testkit::Put32(v, 0);
    testkit::Put32(v, static_cast<uint32_t>(nDeclared));
    for (int i = 0; i < nWritten; ++i) {
        const std::string name = "over" + std::to_string(i) + ".png";
        const auto r = MaterialRecord(name.c_str(), 0x20, static_cast<uint8_t>(i + 1));
        v.insert(v.end(), r.begin(), r.end());
    }
    v.resize(v.size() - cut);
    return v;
}

TEST_F(ImporterTest, SurfaceFileReplacesEveryMaterialOrNone)
{
    // The tree has three subsets: the quad's two, then the child's one.
    const struct {
        const char* name;
        std::vector<uint8_t> sfc;
        // How many materials, counted from the first, are taken from the file.
        int replaced;
    } cases[] = {
        {"every subset", SurfaceFile(3, 3), 3},
        {"too few", SurfaceFile(2, 2), 0},
        {"too many", SurfaceFile(4, 4), 0},
        {"cut short", SurfaceFile(3, 3, 10), 2},
    };
    // A count other than 3 replaces nothing. When the count is right but the last record lacks 10
    // bytes, the two complete records are still used and the third material keeps its source
    // values.
    for (const auto& c : cases) {
        WriteBytes("model.sfc", c.sfc);
        ASSERT_EQ(Import(kTree), S_OK) << c.name;
        // Called directly to get at the number of replaced materials; the names checked after
        // Convert must agree with it.
        EXPECT_EQ(LoadMaterialInfo(m_pImporter.get()), c.replaced) << c.name;
        ASSERT_TRUE(Convert(false)) << c.name;
        std::vector<std::string> names;
        for (int i = 0; i < m_pModel->CountMaterials(); ++i) {
            // GetMaterial takes the index through a pointer, so it gets a copy and the loop
            // counter cannot be changed.
            int k = i;
            names.push_back(m_pModel->GetMaterial(&k)->slot[0].szName);
        }
        // Names without a side file. The last is empty because the triangle's material has no
        // texture in the source.
        std::vector<std::string> want = {"verylong.bmp", "atari.bmp", ""};
        for (int i = 0; i < c.replaced; ++i)
            want[i] = "over" + std::to_string(i) + ".png";
        EXPECT_EQ(names, want) << c.name;
        if (c.replaced == 3) {
            int k = 2;
            const SObjMaterial* pMat = m_pModel->GetMaterial(&k);
            EXPECT_EQ(pMat->byKind, 3);
            EXPECT_EQ(pMat->byPass, 2) << "flag 0x20";
        }
    }
}

// One 428-byte record of the older layout.
std::vector<uint8_t> OldRecord(const char* pszPath, uint16_t wFlags)
{
    // Sets the fields the test looks at and leaves the rest 0. The offsets are the contract with
    // the importer, so a change here has to match the reader of this layout.
    std::vector<uint8_t> r(D3DFILE_OLD_MATERIAL_SIZE, 0);
    const float diffuse[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(r.data(), diffuse, 16);
    // The path field is 260 bytes long, from 68 to the flags at 328; copying at most 259 leaves it
    // terminated.
    std::strncpy(reinterpret_cast<char*>(r.data()) + 68, pszPath, 259);
    std::memcpy(r.data() + 328, &wFlags, 2);
    r[330] = 7;
    r[331] = 2;
    r[332] = 2;
    const float a = 4, b = 3;
    std::memcpy(r.data() + 336, &a, 4);
    std::memcpy(r.data() + 340, &b, 4);
    const uint32_t e = 250, clock = 99;
    std::memcpy(r.data() + 352, &e, 4);
    const float m31 = 0.5f;
    // Element 8 of a row-major 4 x 4 matrix is _31. The matrix starts at 356 and takes 64 bytes,
    // which puts the clock right behind it at 420.
    std::memcpy(r.data() + 356 + 4 * 8, &m31, 4);
    std::memcpy(r.data() + 420, &clock, 4);
    return r;
}

TEST_F(ImporterTest, OlderMaterialLayoutFromMatOrSfc)
{
    std::vector<uint8_t> file;
    testkit::Put32(file, 3);
    for (const char* p : {"c:\\data\\textures\\wallpaper.bmp", "floor.bmp", "x\\averyveryverylongname.png"}) {
        const auto r = OldRecord(p, 0x0044);
        file.insert(file.end(), r.begin(), r.end());
    }
    for (const char* pszSide : {"model.mat", "model.sfc"}) {
        // Both names are cleared in each pass, so just one side file is present when Import runs.
        // Removing a file that does not exist is no error.
        fs::remove(Path("model.mat"));
        fs::remove(Path("model.sfc"));
        WriteBytes(pszSide, file);
        ASSERT_EQ(Import(kTree), S_OK) << pszSide;
        int k = 0;
        const SObjMaterial& m0 = m_pImporter->FindFrame("Root")->m_Materials[0];
        // This layout cuts names by another rule than MakeTextureName: the directory goes, but the
        // base name is not held to 8 characters. Only the limit of 15 applies, so
        // "averyveryverylongname.png" becomes "averyveryverylo" and loses its extension.
        EXPECT_STREQ(m0.slot[0].szName, "wallpaper.bmp") << pszSide;
        EXPECT_STREQ(m_pImporter->FindFrame("Second")->m_Materials[0].slot[0].szName, "averyveryverylo") << pszSide;
        EXPECT_EQ(m0.byKind, 0);
        EXPECT_EQ(m0.byMade, 4);
        const SObjTexSlot& s = m0.slot[0];
        EXPECT_FLOAT_EQ(s.mtrl.Diffuse.g, 0.5f);
        EXPECT_EQ(s.dwDrawFlags, 0x44u);
        EXPECT_EQ(s.byLastCell, 7);
        EXPECT_EQ(s.byLoopCell, 2);
        EXPECT_EQ(s.byUvAnim, 2);
        EXPECT_FLOAT_EQ(s.fA, 4.0f);
        EXPECT_FLOAT_EQ(s.fB, 3.0f);
        EXPECT_EQ(s.dwE, 250u);
        EXPECT_EQ(s.dwClock, 99u);
        EXPECT_FLOAT_EQ(s.matUv._31, 0.5f);
        // OldRecord writes no format, so the importer supplies this one. The second slot, which
        // the old record does not fill, stays at 0.
        EXPECT_EQ(s.dwFormat, static_cast<DWORD>(D3DFMT_A4R4G4B4));
        EXPECT_EQ(m0.slot[1].dwFormat, 0u);
        ASSERT_TRUE(Convert(false));
        EXPECT_EQ(m_pModel->GetMaterial(&k)->byPass, 1) << "flags 0x44";
    }
}

// ---------------------------------------------------------------------------
// Subdivision

// A flat grid of unit quads at height y over [x0, x0 + n] x [z0, z0 + n],
// every quad's material chosen by a callback.
std::string GridMesh(const char* pszName, int n, float x0, float y, float z0, int nMaterials,
                     int (*pfnMaterial)(int, int))
{
    // Three lists grow side by side: v for the vertices, f for the faces and a for the material of
    // each face. For n = 12 they hold 169 vertices and 288 faces and materials.
    std::string v, f, a;
    const int verts = (n + 1) * (n + 1);
    v = std::to_string(verts) + ";";
    // Vertices go row by row, which gives (i, j) the index j * (n + 1) + i that the face loop
    // depends on. The last entry closes the list with ";;" where the others end in ";,".
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            v += " " + std::to_string(x0 + i) + ";" + std::to_string(y) + ";" + std::to_string(z0 + j) + ";" +
                 (j == n && i == n ? ";" : ",");
    f = std::to_string(2 * n * n) + ";";
    a = std::to_string(nMaterials) + "; " + std::to_string(2 * n * n) + ";";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // p is the quad's corner with the lowest x and z. With n = 12, quad (1, 0) has p = 1
            // and gives the triangles 1, 14, 2 and 2, 14, 15.
            const int p = j * (n + 1) + i;
            const bool last = j == n - 1 && i == n - 1;
            f += " 3;" + std::to_string(p) + "," + std::to_string(p + n + 1) + "," + std::to_string(p + 1) + ";, 3;" +
                 std::to_string(p + 1) + "," + std::to_string(p + n + 1) + "," + std::to_string(p + n + 2) + ";" +
                 (last ? ";" : ",");
            // Written twice, as both triangles of a quad share its material.
            const int m = pfnMaterial(i, j);
            a += " " + std::to_string(m) + ", " + std::to_string(m) + (last ? ";;" : ",");
        }
    // Material k gets the texture "m<k>.bmp", which keeps the materials distinct.
    std::string mats;
    for (int k = 0; k < nMaterials; ++k)
        mats += " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"m" + std::to_string(k) + ".bmp\"; } }";
    return std::string("Mesh ") + pszName + " { " + v + " " + f + " MeshMaterialList { " + a + mats + " } }";
}

int OneMaterial(int, int) { return 0; }
// Changes from column to column in x, so in a grid of even width both materials cover the same
// number of quads.
int Stripes(int i, int) { return i % 2; }

struct SPieceFacts {
    DWORD faces = 0;
    std::vector<D3DXVECTOR3> corners; // of every triangle, in order
};

// Resolves the indices into positions, which lets tests compare triangles without knowing the
// vertex order. The step of 40 bytes fits static vertices only, so a skinned mesh must not be
// passed in.
SPieceFacts Facts(const SObjMesh& mesh)
{
    SPieceFacts f;
    BYTE* p = nullptr;
    mesh.pVB->Lock(0, 0, &p, 0);
    mesh.pVB->Unlock();
    f.faces = mesh.dwIndexCount / 3;
    for (DWORD k = 0; k < mesh.dwIndexCount; ++k) {
        D3DXVECTOR3 v;
        std::memcpy(&v, p + size_t{mesh.indices[k]} * 40, 12);
        f.corners.push_back(v);
    }
    return f;
}

// Cell of an integer grid point by the division's rule: the first cell in
// visiting order whose box (bounds inclusive) holds it.
int FirstCellCoord(int c) { return c == 0 ? 0 : (c - 1) / 6; }

TEST_F(ImporterTest, DivisionCutsIntoCellsInVisitingOrder)
{
    // 12 x 12 quads at y 1 over x, z in [0, 12]: 3 x 3 cells in one layer.
    ASSERT_EQ(Import("xof 0302txt 0032\nFrame Map { " + GridMesh("Ground", 12, 0, 1, 0, 1, OneMaterial) + " }"),
              S_OK);
    ASSERT_TRUE(Convert(true));
    CObjFile& m = *m_pModel;
    // The flag is the whole kind value of a divided model; the two header values after it hold the
    // cell size of 6.
    EXPECT_EQ(m.m_byKind, D3DFILE_FLAG_DIVIDED);
    EXPECT_FLOAT_EQ(m.m_fHeader[0], 6.0f);
    EXPECT_FLOAT_EQ(m.m_fHeader[1], 6.0f);
    SObjFrame& f = *m.m_Root.children[0];
    // Expected triangles per cell (z row, then x): each goes to the first
    // cell holding one of its corners.
    std::vector<DWORD> want(9, 0);
    // Works out the expected pieces without the importer. Point 6 still counts as cell 0 and point
    // 7 as cell 1. The second triangle of quad (6, 6) has corners in cells 1, 3 and 4 and so goes
    // to 1. The result is 97, 71, 70 and 50 triangles in cells 0, 1, 3 and 4.
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
            const int tri[2][3][2] = {{{i, j}, {i, j + 1}, {i + 1, j}}, {{i + 1, j}, {i, j + 1}, {i + 1, j + 1}}};
            for (const auto& t : tri) {
                // One more than the highest cell number, so the first corner always replaces it.
                int best = 9;
                for (const auto& c : t)
                    best = std::min(best, FirstCellCoord(c[1]) * 3 + FirstCellCoord(c[0]));
                ++want[best];
            }
        }
    std::vector<DWORD> cells;
    // A cell that receives no triangle makes no piece. Here five of the nine stay empty, because
    // even x or z 12 falls in the second cell of its row.
    for (DWORD w : want)
        if (w)
            cells.push_back(w);
    ASSERT_EQ(f.MeshCount(), cells.size());
    DWORD total = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const SObjMesh& piece = *f.meshes[i];
        // Pieces carry a fixed name instead of "Ground", which is how a later test recognises a
        // mesh that was left whole.
        EXPECT_STREQ(piece.szName, "CD3DFile_Mesh");
        EXPECT_TRUE(piece.hitFaces.empty());
        const SPieceFacts pf = Facts(piece);
        total += pf.faces;
        EXPECT_EQ(pf.faces, cells[i]) << "piece " << i;
        // A corner identical to an earlier one is shared.
        std::set<std::pair<float, float>> points;
        D3DXVECTOR3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for (const D3DXVECTOR3& c : pf.corners) {
            points.insert({c.x, c.z});
            D3DXVec3Minimize(&lo, &lo, &c);
            D3DXVec3Maximize(&hi, &hi, &c);
        }
        // The grid is flat and has one material, so x and z are enough to tell its vertices apart.
        // More vertices than points would mean that corners are not shared.
        EXPECT_EQ(piece.dwVertexCount, points.size()) << "piece " << i;
        EXPECT_FLOAT_EQ(piece.bounds.vMin.x, lo.x) << "piece " << i;
        EXPECT_FLOAT_EQ(piece.bounds.vMax.z, hi.z) << "piece " << i;
    }
    EXPECT_EQ(total, 288u);
    // Cells come in visiting order: x within a z row.
    EXPECT_LT(Facts(*f.meshes[0]).corners[0].x, 6.0f);
    // The first triangle given to the second cell comes from quad (7, 0), so its first corner is
    // at x 7.
    EXPECT_GT(Facts(*f.meshes[1]).corners[0].x, 6.0f);
    EXPECT_LT(Facts(*f.meshes[1]).corners[0].z, 6.0f);
}

TEST_F(ImporterTest, DivisionGoesUpFromZeroThenDown)
{
    // The lower triangle comes first in the source; the layer above 0 is
    // visited first.
    const std::string text = "xof 0302txt 0032\nFrame F { Mesh M { 6; 0;-1;0;, 0;-1;1;, 1;-1;0;, 0;1;0;, 0;1;1;, "
                             "1;1;0;; 2; 3;0,1,2;, 3;3,4,5;; " +
                             std::string(kMaterial) + " } }";
    ASSERT_EQ(Import(text), S_OK);
    ASSERT_TRUE(Convert(true));
    SObjFrame& f = *m_pModel->m_Root.children[0];
    // The material is the same for both triangles; it is the layer boundary at y 0 that separates
    // them.
    ASSERT_EQ(f.MeshCount(), 2);
    EXPECT_FLOAT_EQ(Facts(*f.meshes[0]).corners[0].y, 1.0f);
    EXPECT_FLOAT_EQ(Facts(*f.meshes[1]).corners[0].y, -1.0f);
}

TEST_F(ImporterTest, DivisionPutsBlendedSubsetsLast)
{
    // Stripes of two materials; a .sfc makes material 1 blended (flag 0x4).
    std::vector<uint8_t> sfc;
    testkit::Put32(sfc, 0);
    testkit::Put32(sfc, 2);
    for (int i = 0; i < 2; ++i) {
        // Record order follows the subsets, so index 1 makes the odd stripes glass. These flags
        // come from the side file; the source text itself cannot mark a material as blended here.
        const auto r = MaterialRecord(i ? "glass.bmp" : "stone.bmp", i ? 0x4 : 0, 0);
        sfc.insert(sfc.end(), r.begin(), r.end());
    }
    WriteBytes("model.sfc", sfc);
    ASSERT_EQ(Import("xof 0302txt 0032\nFrame F { " + GridMesh("G", 8, 0, 0, 0, 2, Stripes) + " }"), S_OK);
    ASSERT_TRUE(Convert(true));
    SObjFrame& f = *m_pModel->m_Root.children[0];
    // Cells (0, 0) and (1, 0) ... of stone, then one piece of glass.
    ASSERT_GE(f.MeshCount(), 2);
    DWORD stone = 0;
    // Stops before the last mesh, which must be the glass. Each piece is expected to hold a single
    // material.
    for (int i = 0; i + 1 < f.MeshCount(); ++i) {
        ASSERT_EQ(f.meshes[i]->subsets.size(), 1u);
        EXPECT_STREQ(f.materials[f.meshes[i]->subsets[0].wMaterial]->slot[0].szName, "stone.bmp");
        stone += f.meshes[i]->dwIndexCount / 3;
    }
    const SObjMesh& glass = *f.meshes[f.MeshCount() - 1];
    ASSERT_EQ(glass.subsets.size(), 1u);
    EXPECT_STREQ(f.materials[glass.subsets[0].wMaterial]->slot[0].szName, "glass.bmp");
    EXPECT_EQ(stone, 64u);
    // All the glass stays in one piece although its stripes cross several cells. Of the 8 columns
    // 4 are glass, which makes 4 * 8 * 2 = 64 triangles, as many as for the stone.
    EXPECT_EQ(glass.dwIndexCount / 3, 64u);
}

TEST_F(ImporterTest, DivisionOrdersSubsetsByHeight)
{
    // One cell holding a low triangle (material 0) and a high one (material
    // 1): the piece draws the high subset first.
    std::string text = "xof 0302txt 0032\nFrame F { Mesh M { 6; 0;0;0;, 0;0;1;, 1;0;0;, 0;3;0;, 0;3;1;, 1;3;0;; "
                       "2; 3;0,1,2;, 3;3,4,5;; MeshMaterialList { 2; 2; 0, 1;; "
                       "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"low.bmp\"; } } "
                       "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"high.bmp\"; } } } } }";
    ASSERT_EQ(Import(text), S_OK);
    ASSERT_TRUE(Convert(true));
    SObjFrame& f = *m_pModel->m_Root.children[0];
    ASSERT_EQ(f.MeshCount(), 1);
    const SObjMesh& piece = *f.meshes[0];
    ASSERT_EQ(piece.subsets.size(), 2u);
    EXPECT_STREQ(f.materials[piece.subsets[0].wMaterial]->slot[0].szName, "high.bmp");
    // Only the list of subsets is sorted. The index data keeps the low triangle first, so the high
    // subset comes first in the list yet starts at face 1.
    EXPECT_EQ(piece.subsets[0].dwFaceStart, 1u) << "ranges stay where they were built";
    EXPECT_STREQ(f.materials[piece.subsets[1].wMaterial]->slot[0].szName, "low.bmp");
}

TEST_F(ImporterTest, AnimatedFrameIsNeverCut)
{
    const std::string text = "xof 0302txt 0032\nFrame Moving { " + GridMesh("G", 12, 0, 0, 0, 1, OneMaterial) +
                             " }\nAnimationSet { Animation { { Moving } AnimationKey { 2; 1; 0; 3; 1,2,3;;; } } }";
    ASSERT_EQ(Import(text), S_OK);
    // A single position key on the frame is enough to keep its mesh whole, although division is
    // requested. The unchanged name "G" and all 288 triangles in one mesh show it.
    ASSERT_TRUE(Convert(true));
    SObjFrame& f = *m_pModel->m_Root.children[0];
    ASSERT_EQ(f.MeshCount(), 1);
    EXPECT_STREQ(f.meshes[0]->szName, "G");
    EXPECT_EQ(f.meshes[0]->dwIndexCount, 288u * 3);
}

TEST_F(ImporterTest, GeometryAboveTheFirstLayersIsKept)
{
    // A patch high above 0 (and a huge one beyond the grid limit) loses no
    // triangle.
    const struct {
        float y;
        // A negative value picks the single huge quad built in the loop, and n is then not used.
        float x0;
        int n;
    } cases[] = {{40.0f, 0, 2}, {-40.0f, 0, 2}, {0.0f, -1e6f, 2}};
    for (const auto& c : cases) {
        std::string text = "xof 0302txt 0032\nFrame F { " + GridMesh("G", c.n, c.x0, c.y, 0, 1, OneMaterial) + " }";
        if (c.x0 < 0)
            text = "xof 0302txt 0032\nFrame F { Mesh G { 4; -1000000;0;0;, -1000000;0;1;, 1000000;0;0;, "
                   "1000000;0;1;; 2; 3;0,1,2;, 3;2,1,3;; " +
                   std::string(kMaterial) + " } }";
        ASSERT_EQ(Import(text), S_OK) << c.y;
        ASSERT_TRUE(Convert(true)) << c.y;
        // The count compared here is three per triangle: 24 for the 2 x 2 grids with their 8
        // triangles, and 6 for the huge quad with 2.
        EXPECT_EQ(m_pModel->CountFaces(), 3u * (c.x0 < 0 ? 2 : 2 * c.n * c.n)) << c.y;
    }
}

TEST_F(ImporterTest, MeshTooLargeForTheModelIsRefused)
{
    // 65,537 vertices cannot be one mesh of 16-bit indices.
    std::string text = "xof 0302txt 0032\nFrame F { Mesh M { 65537;";
    // All vertices but the last lie at the origin. The one face uses index 65536, one more than 16
    // bits can hold, so the high vertex cannot simply be dropped as unused.
    for (int i = 0; i < 65537; ++i)
        text += i + 1 < 65537 ? " 0;0;0;," : " 1;1;1;;";
    text += " 1; 3;0,1,65536;; " + std::string(kMaterial) + " } }";
    // Either step may refuse the mesh. The && keeps Convert from running on an importer whose
    // source was not read.
    const bool bRead = Import(text) == S_OK;
    EXPECT_FALSE(bRead && Convert(false));
    EXPECT_FALSE(fs::exists(Path("model.x3")));
}

} // namespace

namespace {

// Every packaged sample source: imported or refused without harm; an
// imported one gives images the model reader accepts, whole and divided.
TEST_F(ImporterTest, PackagedSourcesImportOrAreRefused)
{
    const char* kDirs[] = {"/usr/share/assimp/models/X", "/usr/share/assimp/models/invalid"};
    int seen = 0;
    std::vector<std::string> imported;
    for (const char* pszDir : kDirs) {
        // With an error code the iterator does not throw for a missing directory but yields an
        // empty range. That leaves seen at 0 and leads to the skip further down.
        std::error_code ec;
        for (const auto& ent : fs::directory_iterator(pszDir, ec)) {
            const std::string ext = ent.path().extension().string();
            if (ext != ".x" && ext != ".X")
                continue;
            ++seen;
            const std::string path = ent.path().string();
            CD3DFile importer;
            const HRESULT hr = importer.Create(&Dev(), path.c_str());
            // Sources in the invalid directory must fail. Those in the other directory may fail
            // too, and the minimum number of imports after the loop keeps that from hiding a
            // general breakdown.
            if (path.find("/invalid/") != std::string::npos) {
                EXPECT_NE(hr, S_OK) << path;
                continue;
            }
            if (FAILED(hr))
                continue;
            imported.push_back(ent.path().filename().string());
            // Both images come from one importer, so writing the whole model must leave the data
            // usable for the divided one.
            for (bool bDivide : {false, true}) {
                std::vector<BYTE> image;
                ASSERT_TRUE(importer.WriteImage(&image, bDivide)) << path;
                CObjFile model;
                EXPECT_TRUE(model.Create(&Dev(), image.data(), image.size(), path.c_str(), true)) << path;
                EXPECT_GT(model.CountVertices(), 0u) << path;
            }
        }
    }
    if (seen == 0)
        GTEST_SKIP() << "model package not installed";
    // Refused there: meshes without materials, and a skin whose bone names
    // no frame (the model could not bind it).
    EXPECT_GE(imported.size(), 5u);
    // The cube in its three forms gives the same meshes (the forms' material
    // values differ in their last digits).
    std::vector<std::string> meshes;
    for (const char* pszName : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
        CD3DFile importer;
        ASSERT_EQ(importer.Create(&Dev(), (std::string(kDirs[0]) + "/" + pszName).c_str()), S_OK) << pszName;
        std::vector<BYTE> image;
        ASSERT_TRUE(importer.WriteImage(&image, false));
        CObjFile model;
        ASSERT_TRUE(model.Create(&Dev(), image.data(), image.size(), pszName, false));
        std::string bytes;
        // Grows while it is walked, which reaches every frame without recursion. The loop uses an
        // index because push_back may move the elements and would invalidate iterators.
        std::vector<const SObjFrame*> frames = {&model.m_Root};
        for (size_t i = 0; i < frames.size(); ++i) {
            for (const auto& c : frames[i]->children)
                frames.push_back(c.get());
            for (const auto& m : frames[i]->meshes) {
                // Takes the raw vertex bytes followed by the 16-bit indices, so two models match
                // only if vertices, indices and frame order are all the same.
                bytes.append(reinterpret_cast<const char*>(Vertex(*m, 0)), size_t{m->dwVertexCount} * m->dwVertexSize);
                bytes.append(reinterpret_cast<const char*>(m->indices.data()), m->indices.size() * 2);
            }
        }
        // Without this check three models without any mesh would compare as equal.
        EXPECT_FALSE(bytes.empty()) << pszName;
        meshes.push_back(bytes);
    }
    // Compares inside EXPECT_TRUE, so a mismatch does not print the binary buffers.
    EXPECT_TRUE(meshes[0] == meshes[1]) << "text and binary";
    EXPECT_TRUE(meshes[0] == meshes[2]) << "text and compressed";
}

} // namespace
