// Model drawing on a recording device: the subset filter of each render
// pass, culling, shader constants and the hand-over of depth-sorted subsets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "render/device_manager.h"
#include "render/obj_file.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"
#include "render/zsort.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/fake_screen_device.h"
#include "testkit/model_writer.h"

namespace {


// One recorded draw call together with the shader and the VSC_COLOR register as they were at that
// moment. They are copied because later draws overwrite the device's current values.
struct SDraw {
    UINT nMinIndex, nVertices, nStartIndex, nPrims;
    DWORD dwShader;
    std::array<float, 4> c8;
};

// Each override notes what it was given and, except for index buffer creation, passes the call on
// to the fake device. Shader and constants are kept as current state, and a draw takes a snapshot
// of them, so tests can check both what was drawn and with which values.
class ModelDevice : public testkit::FakeDevice {
public:
    using FakeDevice::FakeDevice;
    HRESULT CreateIndexBuffer(UINT n, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8** pp) override
    {
        *pp = new testkit::FakeIndexBuffer(n);
        return D3D_OK;
    }
    HRESULT SetVertexShader(DWORD h) override
    {
        m_dwShader = h;
        return FakeDevice::SetVertexShader(h);
    }
    // The count is in registers of four floats, 16 bytes each. A call with r = VSC_TRANSFORM and n
    // = 4 fills VSC_TRANSFORM to VSC_TRANSFORM + 3 from floats 0 to 15.
    HRESULT SetVertexShaderConstant(DWORD r, const void* p, DWORD n) override
    {
        const float* f = static_cast<const float*>(p);
        for (DWORD i = 0; i < n; ++i)
            std::memcpy(m_Const[r + i].data(), f + 4 * i, 16);
        return FakeDevice::SetVertexShaderConstant(r, p, n);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, UINT a, UINT b, UINT c, UINT n) override
    {
        // If VSC_COLOR was never set, the map lookup creates it as four zeros, so the snapshot is
        // always defined.
        m_Draws.push_back({a, b, c, n, m_dwShader, m_Const[VSC_COLOR]});
        return FakeDevice::DrawIndexedPrimitive(t, a, b, c, n);
    }
    // Turns start indices back into face numbers: a draw that starts at index 12 is face 4. In
    // PassModel face i belongs to subset i, so the result is also the set of subsets drawn. Order
    // and repeats are lost; tests that care look at m_Draws.
    std::set<UINT> DrawnFaces() const
    {
        std::set<UINT> s;
        for (const SDraw& d : m_Draws)
            s.insert(d.nStartIndex / 3);
        return s;
    }
    DWORD m_dwShader = 0;
    std::map<DWORD, std::array<float, 4>> m_Const;
    std::vector<SDraw> m_Draws;
};

// The hooks are plain functions and lambdas without captures, so they can share values with a test
// only through variables of static lifetime such as these two.
int g_nGlowCalls;
bool g_bConeAhead;
// The eye stands at z = -10 and looks along +z or -z. A mesh around the origin is therefore ahead
// of it when g_bConeAhead is set and behind it otherwise, without moving the model.
bool ConeHook(D3DXVECTOR3* pEye, float* pfHalf, D3DXVECTOR3* pDir, float* pfLen)
{
    *pEye = D3DXVECTOR3(0, 0, -10);
    *pDir = D3DXVECTOR3(0, 0, g_bConeAhead ? 1.0f : -1.0f);
    *pfHalf = 0.5f;
    *pfLen = 1.0f;
    return true;
}
const D3DXMATRIX* ScreenMatrix()
{
    // The caller gets a pointer, so the matrix must outlive the call. The translation puts the
    // origin at (320, 240), the middle of the 640 x 480 screen set in SetUp.
    static D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 320, 240, 0.5f);
    return &m;
}

// Subset i draws face i alone; its material's slot-0 flags and texture name
// are the test's.
struct SSubsetMat {
    DWORD dwFlags;
    const char* pszTexture;
};
// The position in this table is the material number, the subset number and the face number at
// once, so the expected sets in the tests can be read straight from it. Subset 6 has no flags; its
// texture name alone sets it apart from subset 0.
const SSubsetMat kMaterials[] = {
    {0x0, "a.bmp"},       // 0: opaque
    {0x4, "b.bmp"},       // 1: additive, blended pass
    {0x20, "c.bmp"},      // 2: no depth test
    {0x80, "d.bmp"},      // 3: depth-sorted
    {0x40000, "e.bmp"},   // 4: glows, otherwise opaque
    {0x1, "f.bmp"},       // 5: hidden
    {0x0, "atari1.bmp"},  // 6: collision only
    {0x80, "g.bmp"},      // 7: depth-sorted
};
// Has to equal the number of entries in kMaterials, because PassModel indexes the table up to this
// count.
constexpr int kSubsets = 8;

// Keeps the vertices of the static quad and replaces its materials, subsets and indices. Every
// subset draws the same triangle 0, 1, 2 but from its own place in the index buffer: subset 4
// starts at face 4, which is index 12. That start is the only thing that tells the draws apart.
testkit::ModelDesc PassModel()
{
    testkit::ModelDesc d = testkit::MakeStaticQuadModel();
    testkit::ModelFrame& f = d.frames[0];
    f.materials.clear();
    testkit::ModelMesh& m = f.meshes[0];
    m.subsets.clear();
    m.indices.clear();
    for (int i = 0; i < kSubsets; ++i) {
        testkit::ModelMaterial mat;
        mat.texture[0] = kMaterials[i].pszTexture;
        mat.drawFlags[0] = kMaterials[i].dwFlags;
        f.materials.push_back(mat);
        testkit::ModelSubset s;
        s.faceStart = i;
        s.faceCount = 1;
        // The whole quad is given as the vertex range although the triangle uses three of its
        // vertices; the pass test expects this 4 in each draw call.
        s.vertexCount = 4;
        s.material = static_cast<uint16_t>(i);
        m.subsets.push_back(s);
        m.indices.insert(m.indices.end(), {0, 1, 2});
    }
    return d;
}

class ModelDrawTest : public ::testing::Test {
protected:
    // Puts the hooks, the render pass and the culling switch, all globals, into a known state, so
    // no test depends on the one before it. Tests set the hooks they need afterwards.
    void SetUp() override
    {
        m_pDevice = testkit::MakeCurrentFakeDevice<ModelDevice>();
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        // Each handle is 1000 plus its table index, so a recorded handle tells which entry of the
        // shader table was chosen.
        for (int i = 0; i < VERTEX_SHADER_COUNT; ++i)
            g_VertexShaders[i] = 1000 + i;
        g_ModelHooks = {};
        g_SurfaceEffects = {};
        g_ZSortHooks = {};
        g_ZSortHooks.pfnGetScreenMatrix = ScreenMatrix;
        g_nGlowCalls = 0;
        g_ModelHooks.pfnSetGlowSources = [] { ++g_nGlowCalls; };
        g_nRenderPass = 0;
        g_bModelNoCull = false;
        ASSERT_TRUE(g_ZSortRenderer.Init());
    }
    void TearDown() override
    {
        // The model and the sort renderer are released while the device still exists, and the
        // global device pointer is cleared before the device itself is destroyed.
        m_pModel.reset();
        g_ZSortRenderer.Release();
        g_ModelHooks = {};
        g_ZSortHooks = {};
        g_nRenderPass = 0;
        g_bModelNoCull = false;
        std::memset(g_VertexShaders, 0, sizeof(g_VertexShaders));
        g_TextureCache.ForgetBoundTextures();
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    // Replaces the model of an earlier call, so a reference returned before is no longer valid.
    // The file image lives only until this returns.
    CObjFile& Load(const testkit::ModelDesc& d)
    {
        const std::vector<uint8_t> image = testkit::WriteModel(d);
        m_pModel = std::make_unique<CObjFile>();
        EXPECT_TRUE(m_pModel->Create(m_pDevice.get(), image.data(), image.size(), "m.x", false));
        return *m_pModel;
    }
    // Clears the recorded draws but not the recorded constants or the queue of the sort renderer.
    // Constants from an earlier pass stay visible, and a test that counts queued triangles over
    // several passes has to flush in between.
    void DrawPass(int nPass, bool bCull = false)
    {
        m_pDevice->m_Draws.clear();
        g_nRenderPass = nPass;
        m_pModel->Draw(m_pDevice.get(), bCull);
    }
    std::unique_ptr<ModelDevice> m_pDevice;
    std::unique_ptr<CObjFile> m_pModel;
};

TEST_F(ModelDrawTest, EachPassDrawsItsSubsets)
{
    CObjFile& m = Load(PassModel());
    // Prepares the list of faces from which depth-sorted subsets are queued. Without it the opaque
    // pass would hand over nothing for subsets 3 and 7.
    m.BuildZSortFaces();
    m.m_Root.children[0]->materials[4]->slot[0].fGlow = 0.5f;
    struct {
        int nPass;
        std::set<UINT> drawn;
        DWORD dwSorted; // triangles handed to the z-sort renderer
    } const kCases[] = {
        {RENDER_PASS_OPAQUE, {0, 4}, 2},
        {RENDER_PASS_BLENDED, {1}, 0},
        {RENDER_PASS_NO_ZTEST, {2}, 0},
        {RENDER_PASS_SORTED, {3, 7}, 0},
        {RENDER_PASS_CHARACTERS, {}, 0},
        {RENDER_PASS_SILHOUETTE, {0, 1, 2, 3, 4, 7}, 0},
        {RENDER_PASS_GLOW, {4}, 0},
    };
    // The opaque pass draws 0 and 4 and queues 3 and 7 instead of drawing them, hence the count of
    // 2. Subset 4 is drawn again in the glow pass. Subsets 5 and 6 appear in no pass, not even in
    // the silhouette, which takes all the others.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.nPass);
        DrawPass(c.nPass);
        EXPECT_EQ(m_pDevice->DrawnFaces(), c.drawn);
        EXPECT_EQ(g_ZSortRenderer.GetCount(), c.dwSorted);
        for (const SDraw& d : m_pDevice->m_Draws) {
            EXPECT_EQ(d.nPrims, 1u);
            EXPECT_EQ(d.nVertices, 4u);
        }
        // Empties the queue, so that the count of the next pass starts from zero.
        g_ZSortRenderer.Flush();
    }
    EXPECT_GT(g_nGlowCalls, 0) << "a glowing material asks for the glow pass";
}

TEST_F(ModelDrawTest, SortedSubsetsQueueTheirOwnTrianglesWithOneSequence)
{
    CObjFile& m = Load(PassModel());
    m.BuildZSortFaces();
    // These addresses are only compared, and no texture lies behind them. They serve to show which
    // material each queued record came from, and they are taken out of the materials again below
    // so that the model is not destroyed while holding them.
    IDirect3DTexture8* pTex3 = reinterpret_cast<IDirect3DTexture8*>(0x1000);
    IDirect3DTexture8* pTex7 = reinterpret_cast<IDirect3DTexture8*>(0x2000);
    m.m_Root.children[0]->materials[3]->slot[0].pTexture = pTex3;
    m.m_Root.children[0]->materials[7]->slot[0].pTexture = pTex7;
    DrawPass(RENDER_PASS_OPAQUE);
    ASSERT_EQ(g_ZSortRenderer.GetCount(), 2u);
    EXPECT_EQ(g_ZSortRenderer.GetRecord(0).pTexture, pTex3);
    EXPECT_EQ(g_ZSortRenderer.GetRecord(1).pTexture, pTex7);
    EXPECT_EQ(g_ZSortRenderer.GetRecord(0).wFlags, 0x80);
    // The two subsets must get different sequence numbers, which keeps their records
    // distinguishable in the queue.
    EXPECT_NE(g_ZSortRenderer.GetRecord(0).wSequence, g_ZSortRenderer.GetRecord(1).wSequence);
    m.m_Root.children[0]->materials[3]->slot[0].pTexture = nullptr;
    m.m_Root.children[0]->materials[7]->slot[0].pTexture = nullptr;
    g_ZSortRenderer.Flush();

    // Without the sorted list nothing is queued, and nothing else is read.
    m.m_Root.children[0]->meshes[0]->sortedFaces.clear();
    DrawPass(RENDER_PASS_OPAQUE);
    EXPECT_EQ(g_ZSortRenderer.GetCount(), 0u);
}

TEST_F(ModelDrawTest, ColourConstantsFollowFlagsAndPass)
{
    struct {
        DWORD dwFlags;
        int nPass;
        float model[4];
        float expect[4];
    } const kCases[] = {
        {0x0, RENDER_PASS_OPAQUE, {0.5f, 0.6f, 0.8f, 0.5f}, {0.25f, 0.3f, 0.4f, 0.5f}},
        {0x4, RENDER_PASS_BLENDED, {0.5f, 0.6f, 0.8f, 0.5f}, {0.125f, 0.15f, 0.2f, 0.5f}},
        {0x1000, RENDER_PASS_OPAQUE, {0.5f, 0.6f, 0.8f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {0x0, RENDER_PASS_SILHOUETTE, {0.5f, 0.6f, 0.8f, 0.5f}, {0, 0, 0, 1}},
        {0x40000, RENDER_PASS_GLOW, {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.5f}},
    };
    // The plain case multiplies model and mesh colour: 0.6 x 0.5 = 0.3, with alpha 0.5 x 1 = 0.5.
    // Flag 0x4 also scales the colour by that alpha, 0.3 x 0.5 = 0.15. Flag 0x1000 leaves out the
    // model's red, green and blue, the silhouette is opaque black, and the glow pass scales by
    // fGlow: 1 x 0.5 x 0.5 = 0.25.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dwFlags);
        testkit::ModelDesc d = testkit::MakeStaticQuadModel();
        d.frames[0].materials[0].drawFlags[0] = c.dwFlags;
        CObjFile& m = Load(d);
        // The glow strength is set in every case, yet only the glow pass may use it; the opaque
        // results would be halved otherwise.
        m.m_Root.children[0]->materials[0]->slot[0].fGlow = 0.5f;
        std::memcpy(m.m_Color, c.model, sizeof(c.model));
        m.SetMeshColor(0.5f, 0.5f, 0.5f, 1.0f);
        // This colour travels in its own register, VSC_EXTRA_COLOR, and must leave the expected
        // VSC_COLOR values untouched.
        m.SetColor(0.1f, 0.2f, 0.3f, 0.4f);
        DrawPass(c.nPass);
        ASSERT_EQ(m_pDevice->m_Draws.size(), 1u);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(m_pDevice->m_Draws[0].c8[i], c.expect[i]) << i;
        EXPECT_FLOAT_EQ(m_pDevice->m_Const[VSC_EXTRA_COLOR][2], 0.3f);
        const int nShader = c.nPass == RENDER_PASS_SILHOUETTE ? VS_MAP_SHADOW : VS_MAP;
        EXPECT_EQ(m_pDevice->m_Draws[0].dwShader, DWORD(1000 + nShader));
    }
}

TEST_F(ModelDrawTest, StaticMeshConstantsCarryWorldAndLight)
{
    CObjFile& m = Load(testkit::MakeStaticQuadModel());
    m.m_Root.children[0]->materials[0]->slot[0].matUv._31 = 0.25f;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 3, 4, 5);
    m.Update(&world, 0);
    // The vector has length 2 on purpose. The expected light position is still 1000 units back,
    // not 2000, so the direction has to be normalised before it is used.
    g_ModelHooks.pfnGetLightVector = [](D3DXVECTOR3* p) { *p = D3DXVECTOR3(0, 0, 2); };
    DrawPass(RENDER_PASS_OPAQUE);
    ASSERT_EQ(m_pDevice->m_Draws.size(), 1u);
    auto& k = m_pDevice->m_Const;
    // Transposed world x identity view-projection: the translation is the
    // last column.
    EXPECT_FLOAT_EQ(k[VSC_TRANSFORM][3], 3.0f);
    EXPECT_FLOAT_EQ(k[VSC_TRANSFORM + 1][3], 4.0f);
    EXPECT_FLOAT_EQ(k[VSC_WORLD + 2][3], 5.0f);
    // Towards the light, in the frame's space: 1000 units back along -z
    // from a frame moved by (3, 4, 5).
    const float len = std::sqrt(9.0f + 16.0f + 1005.0f * 1005.0f);
    // In numbers: the light at (0, 0, -1000) seen from (3, 4, 5) is (-3, -4, -1005). Its length is
    // about 1005.01, which gives x of about -0.003 and z just short of -1.
    EXPECT_NEAR(k[VSC_LIGHT][0], -3.0f / len, 1e-5f);
    EXPECT_NEAR(k[VSC_LIGHT][2], -1005.0f / len, 1e-5f);
    EXPECT_FLOAT_EQ(k[VSC_LIGHT][3], 0.0f);
    // The offset comes from element _31 of the texture matrix, which was set to 0.25 above.
    EXPECT_FLOAT_EQ(k[VSC_UV_OFFSET][0], 0.25f);
}

TEST_F(ModelDrawTest, SkinnedMeshGetsBonePalette)
{
    CObjFile& m = Load(testkit::MakeSkinnedModel());
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 5, 0, 0);
    m.Update(&world, 0);
    DrawPass(RENDER_PASS_OPAQUE);
    ASSERT_EQ(m_pDevice->m_Draws.size(), 1u);
    EXPECT_EQ(m_pDevice->m_Draws[0].dwShader, DWORD(1000 + VS_SKIN));
    auto& k = m_pDevice->m_Const;
    EXPECT_FLOAT_EQ(k[VSC_SKIN_CONSTANTS][3], 765.01f);
    // The skinned transform is the view-projection alone (identity here).
    EXPECT_FLOAT_EQ(k[VSC_TRANSFORM][3], 0.0f);
    // Both bones put bind-pose vertices 5 units along x.
    for (DWORD b : {VSC_BONES, VSC_BONES + 3}) {
        EXPECT_FLOAT_EQ(k[b][0], 1.0f);
        EXPECT_FLOAT_EQ(k[b][3], 5.0f);
        EXPECT_FLOAT_EQ(k[b + 1][3], 0.0f);
    }
    EXPECT_FLOAT_EQ(k[VSC_LIGHT][1], 1.0f) << "the light negated";

    DrawPass(RENDER_PASS_SILHOUETTE);
    ASSERT_EQ(m_pDevice->m_Draws.size(), 1u);
    EXPECT_EQ(m_pDevice->m_Draws[0].dwShader, DWORD(1000 + VS_SKIN_SHADOW));
}

// A mesh is left out only when three things hold together: the caller asks for culling, the mesh
// lies outside the cone, and g_bModelNoCull is off. The last three cases all have the mesh behind
// the camera and change one condition at a time.
TEST_F(ModelDrawTest, MeshesOutsideTheViewConeAreCulled)
{
    CObjFile& m = Load(testkit::MakeStaticQuadModel());
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    m.Update(&id, 0);
    g_ModelHooks.pfnGetViewCone = ConeHook;
    struct {
        bool bAhead, bCull, bNoCull;
        size_t nDraws;
    } const kCases[] = {
        {true, true, false, 1},   // in view
        {false, true, false, 0},  // behind the camera
        {false, true, true, 1},   // the no-cull switch
        {false, false, false, 1}, // no view test asked for
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bAhead << c.bCull << c.bNoCull);
        g_bConeAhead = c.bAhead;
        g_bModelNoCull = c.bNoCull;
        DrawPass(RENDER_PASS_OPAQUE, c.bCull);
        EXPECT_EQ(m_pDevice->m_Draws.size(), c.nDraws);
    }
}

TEST_F(ModelDrawTest, SurfaceEffectsTakeOverTheirKinds)
{
    // Static, because the hook lambdas capture nothing and could not reach ordinary locals.
    static int s_nMetal, s_nEnv;
    s_nMetal = s_nEnv = 0;
    g_ModelHooks.pfnMetalEffect = [](SObjMaterial*, bool, const D3DXMATRIX*) { ++s_nMetal; };
    g_ModelHooks.pfnSphereEnvEffect = [](SObjMaterial*, bool, const D3DXMATRIX*) { ++s_nEnv; };
    struct {
        BYTE byKind;
        bool bSkinned;
        int nMetal, nEnv;
    } const kCases[] = {
        {15, false, 1, 0},
        {15, true, 1, 0},
        {9, false, 0, 1},
        {9, true, 0, 0}, // skinned: only with the sphere-map switch on
        {0, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.byKind));
        testkit::ModelDesc d = c.bSkinned ? testkit::MakeSkinnedModel() : testkit::MakeStaticQuadModel();
        d.frames[0].materials[0].kind = c.byKind;
        Load(d);
        // Reset after loading, so that only calls made by the draw are counted.
        s_nMetal = s_nEnv = 0;
        DrawPass(RENDER_PASS_OPAQUE);
        EXPECT_EQ(s_nMetal, c.nMetal);
        EXPECT_EQ(s_nEnv, c.nEnv);
        // The subset is still drawn exactly once in every case: the effect hook is called in
        // addition to the draw, not in place of it.
        EXPECT_EQ(m_pDevice->m_Draws.size(), 1u);
    }
}

}  // namespace

namespace {

TEST_F(ModelDrawTest, VisibleMeshListCollectsCullsAndDraws)
{
    // Root frame and a child 100 units away along z; the cone looks down +z
    // from (0, 0, -10) with a narrow half angle, so both are ahead; turned
    // round, neither is.
    testkit::ModelDesc d = testkit::MakeStaticQuadModel();
    // Copied before it is added to the root's children, so the copy has no children of its own and
    // the model ends up with two meshes.
    testkit::ModelFrame child = d.frames[0];
    child.name = "far";
    // Element 14 is the z translation of the row-major frame matrix.
    child.matrix[14] = 100.0f;
    d.frames[0].children.push_back(child);
    CObjFile& m = Load(d);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    m.Update(&id, 0);
    static int s_nCapacity;
    g_ZSortHooks.pfnCountSceneMeshes = [] { return s_nCapacity; };
    g_ModelHooks.pfnGetViewCone = ConeHook;
    struct {
        int nCapacity;
        bool bAhead, bNoCull;
        int nListed;
    } const kCases[] = {
        {2, true, false, 2},
        {2, false, false, 0},
        {2, false, true, 2},
        {1, true, false, 1}, // a full list ignores the rest
        {0, true, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.nCapacity << c.bAhead << c.bNoCull);
        s_nCapacity = c.nCapacity;
        g_bConeAhead = c.bAhead;
        g_bModelNoCull = c.bNoCull;
        // The capacity comes from the pfnCountSceneMeshes hook and is returned as is. The list
        // must be allocated for each case before meshes are added, since the capacity differs
        // between them.
        EXPECT_EQ(AllocMeshList(), c.nCapacity);
        ResetMeshList();
        AddModelToMeshList(&m.m_Root);
        ASSERT_EQ(GetMeshListCount(), c.nListed);
        // The list is drawn without DrawPass, so the draws of the previous case have to be cleared
        // by hand.
        m_pDevice->m_Draws.clear();
        DrawMeshList();
        EXPECT_EQ(m_pDevice->m_Draws.size(), size_t(c.nListed));
    }
    // The first listed mesh is the root frame's, drawn with its own matrix.
    EXPECT_EQ(GetMeshListEntry(0), nullptr);
    s_nCapacity = 2;
    // With culling off both meshes are listed whatever the cone says, so the checks below see the
    // order alone: the parent frame's mesh comes before the child's.
    g_bModelNoCull = true;
    AllocMeshList();
    AddModelToMeshList(&m.m_Root);
    EXPECT_EQ(GetMeshListEntry(0), m.m_Root.children[0]->meshes[0].get());
    EXPECT_EQ(GetMeshListEntry(1), m.m_Root.children[0]->children[0]->meshes[0].get());
    ClearMeshList();
    EXPECT_EQ(GetMeshListCount(), 0);
}

}  // namespace
