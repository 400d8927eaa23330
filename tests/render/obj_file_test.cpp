/*
 * Checks how CObjFile reads a model image and what it builds from it. Each test describes a model
 * as a testkit::ModelDesc, has WriteModel turn it into bytes, and passes them to Load, which
 * creates a new CObjFile on the fixture's device. The tests then look at the frame tree,
 * materials, meshes and vertex buffers, or expect Create to refuse an image that was edited, cut
 * short or given absurd counts. Byte offsets written out in the tests depend on the layout of the
 * unedited quad model, so a change to that model or to the format moves them.
 */
#include "render/obj_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "render_fixture.h"
#include "testkit/model_writer.h"

namespace {

// Holds one model at a time. A new Load destroys the previous model, so pointers and references
// into it end there.
class ObjFileTest : public RenderTest {
protected:
    // Hands back the result of Create instead of asserting it, since many tests expect a refusal.
    // The path given here becomes the name of the model's root frame.
    bool Load(const std::vector<uint8_t>& image, bool bKeepHit = false)
    {
        m_pModel = std::make_unique<CObjFile>();
        return m_pModel->Create(&Dev(), image.data(), image.size(), "data\\model.x", bKeepHit);
    }
    void TearDown() override
    {
        m_pModel.reset(); // its buffers belong to the device
        RenderTest::TearDown();
    }
    std::unique_ptr<CObjFile> m_pModel;
};

TEST_F(ObjFileTest, StaticModelRoundTrips)
{
    testkit::ModelDesc d = testkit::MakeStaticQuadModel();
    // One header value in the description appears in both m_fHeader entries.
    d.header = 6.0f;
    d.frames[0].materials[0].uvAnim = 1;
    d.frames[0].materials[0].a = 0.25f;
    d.frames[0].materials[0].e = 77;
    d.frames[0].meshes[0].hitFaces = 3;
    // The second argument keeps the collision faces, which are checked further down.
    ASSERT_TRUE(Load(testkit::WriteModel(d), true));
    CObjFile& m = *m_pModel;
    EXPECT_STREQ(m.m_Root.szName, "data\\model.x");
    EXPECT_EQ(m.m_byKind, 0);
    EXPECT_EQ(m.m_byVersion, 2);
    EXPECT_FLOAT_EQ(m.m_fHeader[0], 6.0f);
    EXPECT_FLOAT_EQ(m.m_fHeader[1], 6.0f);
    EXPECT_EQ(m.m_nMeshTotal, 1);
    EXPECT_EQ(m.CountVertices(), 4u);
    EXPECT_EQ(m.CountFaces(), 6u);
    EXPECT_FLOAT_EQ(m.m_Bounds.fRadius, 1.7320508f);
    EXPECT_FLOAT_EQ(m.m_Color[3], 1.0f);
    EXPECT_FLOAT_EQ(m.m_ExtraColor[0], 0.0f);

    ASSERT_EQ(m.m_Root.ChildCount(), 1);
    SObjFrame& f = *m.m_Root.children[0];
    EXPECT_STREQ(f.szName, "root");
    ASSERT_EQ(f.MaterialCount(), 1);
    const SObjMaterial& mat = *f.materials[0];
    EXPECT_STREQ(mat.slot[0].szName, "wall.bmp");
    EXPECT_EQ(mat.slot[0].pTexture, nullptr) << "the stored pointer slot is never used";
    EXPECT_EQ(mat.slot[0].byUvAnim, 1);
    EXPECT_FLOAT_EQ(mat.slot[0].fA, 0.25f);
    EXPECT_EQ(mat.slot[0].dwE, 77u);
    EXPECT_FLOAT_EQ(mat.slot[0].mtrl.Diffuse.a, 1.0f);

    ASSERT_EQ(f.MeshCount(), 1);
    const SObjMesh& mesh = *f.meshes[0];
    EXPECT_STREQ(mesh.szName, "quad");
    EXPECT_EQ(mesh.dwFVF, OBJ_FVF_STATIC);
    ASSERT_EQ(mesh.subsets.size(), 1u);
    // The file stores a material index. After loading, the subset points at the frame's own
    // material object.
    EXPECT_EQ(mesh.subsets[0].pMaterial, f.materials[0].get());
    EXPECT_EQ(mesh.pFrame, &f);
    EXPECT_EQ(mesh.pModel, &m);
    ASSERT_EQ(mesh.hitFaces.size(), 3u);
    EXPECT_FLOAT_EQ(mesh.hitFaces[2].c[2], 2.0f);
    EXPECT_FLOAT_EQ(mesh.bounds.vMax.x, 1.0f);

    // The device buffer holds the file's vertices.
    ASSERT_NE(mesh.pVB, nullptr);
    BYTE* p = nullptr;
    ASSERT_EQ(mesh.pVB->Lock(0, 0, &p, 0), D3D_OK);
    float x;
    // Static vertices are 40 bytes with the position first, so byte 80 is x of vertex 2.
    std::memcpy(&x, p + 40 * 2, 4);
    EXPECT_FLOAT_EQ(x, 1.0f);
    mesh.pVB->Unlock();

    // One (diffuse, specular) pair per vertex of the subset range.
    ASSERT_EQ(m.m_VertexColors.size(), 4u);
    EXPECT_EQ(m.m_VertexColors[1].first, 0xFF202030u);
    EXPECT_EQ(m.m_VertexColors[3].second, 0x80FFFFFCu);
}

TEST_F(ObjFileTest, HitFacesAreSkippedUnlessAskedFor)
{
    testkit::ModelDesc d = testkit::MakeStaticQuadModel();
    d.frames[0].meshes[0].hitFaces = 2;
    // The load must still succeed, so the two faces in the image are read past rather than treated
    // as an error.
    ASSERT_TRUE(Load(testkit::WriteModel(d), false));
    EXPECT_TRUE(m_pModel->m_Root.children[0]->meshes[0]->hitFaces.empty());
}

TEST_F(ObjFileTest, SkinnedModelBindsBonesToFrames)
{
    ASSERT_TRUE(Load(testkit::WriteModel(testkit::MakeSkinnedModel())));
    CObjFile& m = *m_pModel;
    SObjFrame* pBone0 = m.FindFrame("BONE0");
    SObjFrame* pBone1 = m.FindFrame("bone1");
    ASSERT_NE(pBone0, nullptr);
    ASSERT_NE(pBone1, nullptr);
    const SObjMesh& mesh = *pBone0->meshes[0];
    EXPECT_EQ(mesh.dwFVF, OBJ_FVF_SKINNED);
    EXPECT_EQ(mesh.dwBoneCount, 2u);
    EXPECT_EQ(mesh.dwPaletteSize, 2u);
    EXPECT_STREQ(mesh.boneNames[1].data(), "bone1");
    // The offset of -1 along y cancels the bone's own +1 checked below, so in the rest pose the
    // bone leaves its vertices where they are.
    EXPECT_FLOAT_EQ(mesh.boneOffsets[1]._42, -1.0f);
    // The mesh points into the frames and holds no copies, so a new combined matrix is seen by the
    // mesh at once. The frames must live as long as the mesh.
    EXPECT_EQ(mesh.boneMatrices[0], &pBone0->matCombined);
    EXPECT_EQ(mesh.boneMatrices[1], &pBone1->matCombined);
    EXPECT_EQ(mesh.subsets[0].nBoneId[1], 1);
    EXPECT_FLOAT_EQ(pBone1->matLocal._42, 1.0f);
    EXPECT_FLOAT_EQ(pBone1->matPrevious._42, 1.0f);
    ASSERT_EQ(m.m_VertexColors.size(), 4u);
    EXPECT_EQ(m.m_VertexColors[0].first, 0xFF406080u) << "colours sit at byte 32 of skinned vertices";
}

TEST_F(ObjFileTest, FramesAreFoundAndCountedDepthFirst)
{
    testkit::ModelDesc d = testkit::MakeStaticQuadModel();
    testkit::ModelFrame a, b, c;
    a.name = "a";
    b.name = "b";
    c.name = "c";
    b.materials.resize(2);
    b.materials[1].kind = 9;
    c.materials.resize(1);
    c.materials[0].kind = 7;
    // push_back copies, so b needs its materials before it goes into a, and a needs b before it
    // goes under the root. A later change to either would not reach the model.
    a.children.push_back(b);
    d.frames[0].children.push_back(a);
    d.frames.push_back(c);
    ASSERT_TRUE(Load(testkit::WriteModel(d)));
    CObjFile& m = *m_pModel;
    // Depth-first: model(0) root(1) a(2) b(3) c(4)
    const struct {
        const char* name;
        int index;
    } kFrames[] = {{"data\\model.x", 0}, {"root", 1}, {"A", 2}, {"b", 3}, {"c", 4}};
    for (const auto& k : kFrames) {
        int n = 0;
        SObjFrame* p = m.FindFrame(k.name, &n);
        ASSERT_NE(p, nullptr) << k.name;
        EXPECT_EQ(n, k.index) << k.name;
        // GetFrame takes the index by pointer and may change it, so it gets a copy of the expected
        // value.
        int i = k.index;
        EXPECT_EQ(m.GetFrame(&i), p) << k.name;
    }
    EXPECT_EQ(m.FindFrame("missing"), nullptr);
    // The five frames are numbered 0 to 4, so 5 is the first index past the end.
    int nBeyond = 5;
    EXPECT_EQ(m.GetFrame(&nBeyond), nullptr);

    // One from the root, two from b and one from c.
    EXPECT_EQ(m.CountMaterials(), 4);
    const BYTE kKinds[] = {0, 0, 9, 7}; // root's, b's two, then c's
    for (int i = 0; i < 4; ++i) {
        int n = i;
        SObjMaterial* p = m.GetMaterial(&n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->byKind, kKinds[i]) << i;
    }
    int n = 4;
    EXPECT_EQ(m.GetMaterial(&n), nullptr);
}

TEST_F(ObjFileTest, TrackTimesComeFromTheKeys)
{
    testkit::ModelDesc d = testkit::MakeStaticQuadModel();
    testkit::ModelFrame& f = d.frames[0];
    f.times[0] = 999; // stale values the reader replaces
    // The track keeps the first and last key time of each kind. Positions give 10 and 50,
    // rotations 0 and 90, and the rotation key at 30 shows up nowhere in the times.
    f.posKeys = {{10, {1, 2, 3}}, {50, {4, 5, 6}}};
    f.rotKeys = {{0, {0, 0, 0, 1}}, {30, {0, 0, 0, 1}}, {90, {0, 0, 0, 1}}};
    f.matrixKeys = 2;
    ASSERT_TRUE(Load(testkit::WriteModel(d)));
    const SAnimTrack& t = m_pModel->m_Root.children[0]->track;
    EXPECT_EQ(t.byFlags & 1, 1);
    const DWORD kTimes[6] = {10, 50, 0, 90, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.dwTimes[i], kTimes[i]) << i;
    EXPECT_FLOAT_EQ(t.posKeys[1].v.z, 6.0f);
    EXPECT_EQ(t.matKeys.size(), 2u);

    // This replaces the model that t refers to, so t must not be used from here on.
    ASSERT_TRUE(Load(testkit::WriteModel(testkit::MakeStaticQuadModel())));
    EXPECT_EQ(m_pModel->m_Root.children[0]->track.byFlags & 1, 0);
}

TEST_F(ObjFileTest, PassClassFromSlotZero)
{
    // Draw flag 0x80 gives pass 3, 0x20 gives 2, and 0x4, 0x2 or 0x40 give 1. The stronger flag
    // wins: 0x24 holds both 0x20 and 0x4 and gives 2. Flag 0x1 gives 255 even beside 0x80, and so
    // does the texture atari.bmp, whose name is matched with its letter case.
    const struct {
        const char* texture;
        DWORD flags;
        BYTE matFlags;
        // Pass value written in the file. With material flags 0 it is replaced, as 7 becomes 0 for
        // a plain wall. With material flags 1 it is kept, so 7 stays 7 in spite of draw flag 0x80.
        BYTE stored;
        BYTE pass;
    } kCases[] = {
        {"wall.bmp", 0x80, 0, 0, 3},       {"wall.bmp", 0x24, 0, 0, 2},     {"wall.bmp", 0x4, 0, 0, 1},
        {"wall.bmp", 0x2, 0, 0, 1},        {"wall.bmp", 0x40, 0, 0, 1},     {"wall.bmp", 0x20, 0, 0, 2},
        {"wall.bmp", 0, 0, 7, 0},          {"atari.bmp", 0, 0, 0, 255},     {"atarX.bmp", 0, 0, 0, 0},
        {"Atari.bmp", 0, 0, 0, 0},         {"wall.bmp", 0x81, 0, 0, 255},   {"wall.bmp", 0x80, 1, 7, 7},
    };
    for (const auto& k : kCases) {
        testkit::ModelDesc d = testkit::MakeStaticQuadModel();
        testkit::ModelMaterial& mat = d.frames[0].materials[0];
        mat.texture[0] = k.texture;
        mat.drawFlags[0] = k.flags;
        mat.flags = k.matFlags;
        mat.pass = k.stored;
        ASSERT_TRUE(Load(testkit::WriteModel(d)));
        EXPECT_EQ(m_pModel->m_Root.children[0]->materials[0]->byPass, k.pass)
            << k.texture << " flags " << k.flags << " material flags " << int(k.matFlags);
    }
}

TEST_F(ObjFileTest, BadFilesAreRefused)
{
    using Edit = std::function<void(testkit::ModelDesc&)>;
    // Each edit breaks one rule in a model that otherwise loads. Most go just one step too far:
    // the quad has vertices 0 to 3, so index 4 is refused, and the skinned model has bones 0 and
    // 1, so bone id 2 is refused.
    const struct {
        const char* what;
        bool skinned;
        Edit edit;
    } kCases[] = {
        {"version 1", false, [](testkit::ModelDesc& d) { d.version = 1; }},
        {"version 3", false, [](testkit::ModelDesc& d) { d.version = 3; }},
        {"material index", false, [](testkit::ModelDesc& d) { d.frames[0].meshes[0].subsets[0].material = 1; }},
        {"index beyond vertices", false, [](testkit::ModelDesc& d) { d.frames[0].meshes[0].indices[5] = 4; }},
        {"subset vertex range", false, [](testkit::ModelDesc& d) { d.frames[0].meshes[0].subsets[0].vertexStart = 1; }},
        {"subset face range", false, [](testkit::ModelDesc& d) { d.frames[0].meshes[0].subsets[0].faceStart = 1; }},
        {"bone without frame", true, [](testkit::ModelDesc& d) { d.frames[0].meshes[0].bones[1].name = "nobody"; }},
        {"bone id", true, [](testkit::ModelDesc& d) { d.frames[0].meshes[0].subsets[0].boneIds[2] = 2; }},
        {"palette", true, [](testkit::ModelDesc& d) { d.frames[0].meshes[0].paletteSize = 25; }},
    };
    // A new description for each case keeps an earlier edit from causing the refusal.
    for (const auto& k : kCases) {
        testkit::ModelDesc d = k.skinned ? testkit::MakeSkinnedModel() : testkit::MakeStaticQuadModel();
        k.edit(d);
        EXPECT_FALSE(Load(testkit::WriteModel(d))) << k.what;
    }
    // A skinned vertex format with a static vertex size.
    std::vector<uint8_t> image = testkit::WriteModel(testkit::MakeStaticQuadModel());
    // The mesh record starts at byte 1228 of this image, and its vertex format sits 256 bytes
    // further on. Only the format is changed, so the vertex size still says static.
    const size_t nMeshAt = 48 + 260 + 64 + 2 + 852 + 2;
    const uint32_t fvf = 0x11D8;
    std::memcpy(image.data() + nMeshAt + 256, &fvf, 4);
    EXPECT_FALSE(Load(image)) << "format and vertex size disagree";
}

TEST_F(ObjFileTest, EveryTruncationIsRefused)
{
    for (const testkit::ModelDesc& d : {testkit::MakeStaticQuadModel(), testkit::MakeSkinnedModel()}) {
        const std::vector<uint8_t> image = testkit::WriteModel(d);
        // The whole image has to load first, or the refusals below would prove nothing about the
        // cut.
        ASSERT_TRUE(Load(image));
        // Runs from an empty image up to one byte short, so the end of the data falls inside every
        // field once.
        for (size_t n = 0; n < image.size(); ++n) {
            // A copy of exactly n bytes, so the reader cannot find the missing rest behind the
            // end.
            std::vector<uint8_t> cut(image.begin(), image.begin() + n);
            ASSERT_FALSE(Load(cut)) << "cut at " << n << " of " << image.size();
        }
    }
}

TEST_F(ObjFileTest, HugeCountsAreRefusedWithoutAllocating)
{
    std::vector<uint8_t> image = testkit::WriteModel(testkit::MakeStaticQuadModel());
    const size_t nMeshAt = 48 + 260 + 64 + 2 + 852 + 2;
    for (size_t at : {nMeshAt + 264, nMeshAt + 268 + 120}) { // subset count, vertex count
        std::vector<uint8_t> bad = image;
        // This is 4294967280, or -16 if taken as signed. No such number of records fits in the
        // image, so the count has to be refused before memory is sized by it.
        const uint32_t huge = 0xFFFFFFF0u;
        std::memcpy(bad.data() + at, &huge, 4);
        EXPECT_FALSE(Load(bad)) << at;
    }
}

TEST_F(ObjFileTest, VertexColoursTurnGrey)
{
    ASSERT_TRUE(Load(testkit::WriteModel(testkit::MakeStaticQuadModel())));
    m_pModel->MakeVertexColorsGrey();
    // Reads the device buffer back, since the grey colours must reach the vertices that are drawn.
    const SObjMesh& mesh = *m_pModel->m_Root.children[0]->meshes[0];
    BYTE* p = nullptr;
    ASSERT_EQ(mesh.pVB->Lock(0, 0, &p, 0), D3D_OK);
    DWORD diffuse, specular;
    // Vertex 3 starts at byte 120. In a static vertex diffuse is at byte 24 and specular at 28.
    std::memcpy(&diffuse, p + 40 * 3 + 24, 4);
    std::memcpy(&specular, p + 40 * 3 + 28, 4);
    EXPECT_EQ(diffuse, 0xFF303030u); // (0x40 + 0x20 + 0x30) / 3
    EXPECT_EQ(specular, 0x80FEFEFEu); // (0xFF + 0xFF + 0xFC) / 3, alpha kept
}

TEST_F(ObjFileTest, DepthSortedSubsetsGetDisjointTriangles)
{
    testkit::ModelDesc d = testkit::MakeStaticQuadModel();
    testkit::ModelFrame& f = d.frames[0];
    f.materials.resize(2);
    // Draw flag 0x80 is what puts a subset among the sorted ones.
    f.materials[0].drawFlags[0] = 0x80;
    f.materials[1].drawFlags[0] = 0x80;
    testkit::ModelMesh& m = f.meshes[0];
    // Three triangles: (0, 1, 2), (0, 2, 3) and (3, 2, 1).
    m.indices = {0, 1, 2, 0, 2, 3, 3, 2, 1};
    m.subsets.resize(3);
    m.subsets[0].faceCount = 1;                            // triangle 0, sorted
    m.subsets[1].faceStart = 1, m.subsets[1].faceCount = 1; // plain
    // The index 0xFFFF is accepted although the frame has only two materials, and the subset is
    // left out of the sorting.
    m.subsets[1].material = 0xFFFF;
    m.subsets[2].faceStart = 1, m.subsets[2].faceCount = 2; // triangles 1 and 2, sorted
    m.subsets[2].material = 1;
    for (auto& s : m.subsets)
        s.vertexCount = 4;
    ASSERT_TRUE(Load(testkit::WriteModel(d)));
    // Sorting data is not made by the load. This call copies the vertices of the sorted subsets
    // into one array, triangle by triangle.
    m_pModel->BuildZSortFaces();
    const SObjMesh& mesh = *m_pModel->m_Root.children[0]->meshes[0];
    // Three triangles of three 40-byte vertices, 360 bytes. The plain subset adds nothing, even
    // though it also covers triangle 1.
    ASSERT_EQ(mesh.sortedFaces.size(), size_t(3 * 3 * 40));
    EXPECT_EQ(mesh.subsets[0].dwSortedStart, 0u);
    // The start counts triangles, not bytes. Subset 0 took one, so subset 2 begins at 1.
    EXPECT_EQ(mesh.subsets[2].dwSortedStart, 1u);
    // The third vertex of the last sorted triangle is vertex 1 (-1, 1).
    float y;
    // Corner 2 of triangle 2 is the ninth vertex, at byte 320, and y lies 4 bytes into it.
    std::memcpy(&y, mesh.sortedFaces.data() + (2 * 3 + 2) * 40 + 4, 4);
    EXPECT_FLOAT_EQ(y, 1.0f);
    std::memcpy(&y, mesh.sortedFaces.data() + (1 * 3 + 0) * 40 + 4, 4);
    EXPECT_FLOAT_EQ(y, -1.0f); // triangle 1 starts at vertex 0 (-1, -1)
}

TEST_F(ObjFileTest, ColoursAreSetOnModelAndMeshes)
{
    ASSERT_TRUE(Load(testkit::WriteModel(testkit::MakeStaticQuadModel())));
    m_pModel->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    m_pModel->SetMeshColor(0.5f, 0.6f, 0.7f, 0.8f);
    // SetColor changes only the extra colour and leaves m_Color at 1. SetMeshColor goes down to
    // the meshes.
    EXPECT_FLOAT_EQ(m_pModel->m_ExtraColor[3], 0.4f);
    EXPECT_FLOAT_EQ(m_pModel->m_Color[3], 1.0f);
    EXPECT_FLOAT_EQ(m_pModel->m_Root.children[0]->meshes[0]->color[2], 0.7f);
}

} // namespace
