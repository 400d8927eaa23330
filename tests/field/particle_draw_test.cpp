// Particle placement and drawing over the recording device: matrices per
// placement flag, the shape called per kind, colours, the glow-pass filter,
// screen-texture parts and party damage.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../render/draw_capture.h"
#include "core/game_state_types.h"
#include "core/math_util.h"
#include "effect_test_util.h"
#include "field/camera.h"
#include "field/field_frame_color.h"
#include "render/blend_mode.h"
#include "render/obj_file.h"
#include "render/screen_capture.h"
#include "render/shapes.h"

using namespace efftest;

namespace {

// Starts effects built from small part descriptions and checks what their particles send to a
// device that records draw calls. Most tests describe an effect, turn it into data with MakeData,
// start it with PutAt and draw particle 0 through DrawOf. The recorded draws are then compared
// with a direct call of the expected shape function, a packed colour or a position. Particles
// point into the effect data, so that data has to outlive the work using it. The fixture fixes the
// camera, the random seed, the scene colour hooks and the render pass, which the expected numbers
// depend on.
constexpr DWORD kC1 = 0xFFC86432u; // the key colour below, untinted

class ParticleDrawTest : public DrawTest {
protected:
    // The base fixture comes first because the later steps build on its device. The seed makes
    // random choices repeatable. The camera is saved before it is overwritten; the eye at z = -10
    // looking along +z is what the positions in PlacementPerFlag are worked out from.
    void SetUp() override
    {
        DrawTest::SetUp();
        InitShapeTables();
        InstallFieldSceneColorHooks();
        SeedRandom(1);
        EndAllEffects();
        ResetEffectWorks();
        m_SavedCamera[0] = g_Camera.m_vViewDir;
        m_SavedCamera[1] = g_Camera.m_vEyePos;
        g_Camera.m_vViewDir = D3DXVECTOR3(0, 0, 1);
        g_Camera.m_vEyePos = D3DXVECTOR3(0, 0, -10);
        D3DXMatrixIdentity(&g_Camera.m_matBillboard);
        g_nRenderPass = 0;
    }
    // Effects are reset while the device of the base fixture is still up, so the base TearDown
    // comes last. The scene colour goes back to white and the pass to 0 because both are globals
    // that the next test would inherit.
    void TearDown() override
    {
        EffectFixture::ResetEffects();
        g_Camera.m_vViewDir = m_SavedCamera[0];
        g_Camera.m_vEyePos = m_SavedCamera[1];
        SetFieldSceneColor(D3DXVECTOR4(1, 1, 1, 1));
        g_DrawHooks = SDrawHooks{};
        g_nRenderPass = 0;
        DrawTest::TearDown();
    }
    // The six shape values all differ, so a draw that swaps two of them gives other vertices than
    // the reference. The colour bytes are A 255, R 200, G 100, B 50, which pack to kC1.
    static testkit::EffPartDesc Shape(uint8_t byKind)
    {
        testkit::EffPartDesc p = StillPart(0);
        p.kind = byKind;
        p.shape = {0.5f, 1, 1.5f, 2, 2.5f, 3};
        p.color1 = {{.argb = {255, 200, 100, 50}}};
        return p;
    }
    // The vertices a particle's draw sent, in order.
    std::vector<SCapturedDraw> DrawOf(SParticleWork& p)
    {
        // Without this the result would also hold draws recorded earlier in the test. The list is
        // returned by value, so it stays intact when a second DrawOf clears the recorder again.
        Forget();
        p.Draw();
        return Dev().m_Draws;
    }
    // The same recording for a plain function, used to capture the reference draw that a
    // particle's draw is measured against.
    std::vector<SCapturedDraw> DrawOf(const std::function<void()>& f)
    {
        Forget();
        f();
        return Dev().m_Draws;
    }
    // Compares geometry: primitive type and count, vertices and indices. Textures and render
    // states are not looked at, so a difference there does not fail a test using this.
    static bool SameDraws(const std::vector<SCapturedDraw>& a, const std::vector<SCapturedDraw>& b)
    {
        // Equal sizes are a precondition of the loop below, which indexes both lists with the same
        // i.
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].type != b[i].type || a[i].nPrims != b[i].nPrims || a[i].verts != b[i].verts ||
                a[i].indices != b[i].indices)
                return false;
        return true;
    }
    // Element 0 holds the view direction and element 1 the eye position, in the order SetUp stores
    // and TearDown restores them.
    D3DXVECTOR3 m_SavedCamera[2];
};

// Each row pairs a part kind with the shape call it has to end in. The order of the s indexes in a
// row is the mapping under test: the cylinder, for example, takes values 0 and 3 of the part's
// shape as its two radii arguments, 0.5 and 2.
TEST_F(ParticleDrawTest, EachKindCallsItsShape)
{
    // Has to repeat the values in Shape(), since the references index this array while the
    // particle reads its part.
    const float s[6] = {0.5f, 1, 1.5f, 2, 2.5f, 3};
    const float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    struct Case {
        uint8_t kind;
        uint16_t drawFlags;
        std::function<void()> reference;
    } const kCases[] = {
        {EFK_RING, 0, [&] { DrawRingBand(nullptr, kC1, kC1, 0, 0, u0, v0, u1, v1, s[3], s[0], s[4], s[1], 0); }},
        {EFK_TRIANGLE, 0,
         [&] {
             // The triangle's corners are constants; none of the part's six shape values reaches
             // them.
             const D3DXVECTOR3 c[3] = {{0, 0, 0}, {-1, 1, 0}, {1, 1, 0}};
             const D3DXVECTOR2 uv[3] = {{0.5f, v1}, {u0, v0}, {u1, v1}};
             DrawTriangle2D(c, uv, kC1, 0);
         }},
        {EFK_SPHERE, 0, [&] { DrawSphere(kC1, 0, u0, v0, u1, v1); }},
        {EFK_DOME, 0, [&] { DrawDome(s[1], s[4], kC1, 0, u0, v0, u1, v1); }},
        {EFK_BAND_SPHERE, 0, [&] { DrawSphere7(kC1, 0, u0, v0, u1, v1, 0); }},
        {EFK_HALF_CYLINDER, 0, [&] { DrawHalfCylinder(kC1, 0, u0, v0, u1, v1, s[0]); }},
        {EFK_QUAD_PAIR, 0, [&] { DrawRect2DPair(s[0], s[1], s[3], s[4], s[2], u0, v0, u1, v1, kC1, 0); }},
        {EFK_HELIX, 0, [&] { DrawHelix(kC1, 0, u0, v0, u1, v1, s[2], s[1], s[4], s[0], s[3]); }},
        {EFK_CYLINDER, 0, [&] { DrawCylinder(s[0], s[3], u0, v0, u1, v1, kC1, 0); }},
        {EFK_STRIP, 0, [&] { DrawRect2DStrip(s[0], s[1], s[2], s[3], s[4], s[5], u0, v0, u1, v1, kC1, 0); }},
        {EFK_STRIP_FLOAT, 0, [&] { DrawRect2DStripF(s[0], s[1], s[2], s[3], s[4], s[5], u0, v0, u1, v1, kC1, 0); }},
        {EFK_HEXAGON, 0, [&] { DrawHexagon(0, 0, 0, 0, kC1, 0); }},
        {EFK_FULL_SCREEN, 0, [&] { DrawRect2D(0, 0, 640, 480, u0, v0, u1, v1, kC1, 0); }},
        {EFK_GRADED_DOME, 0, [&] { DrawDomeGradient(s[1], s[4], s[2], s[5], kC1, 0, u0, v0, u1, v1, 0x1000); }},
        {EFK_DIVIDED_QUAD, 0, [&] { DrawRect2DDivided(s[0], s[1], s[2], s[3], s[4], s[5], u0, v0, u1, v1, kC1, 0); }},
        {EFK_GROWING_CYLINDER, 0, [&] { DrawCylinder(1 + s[0], 1 + s[3], u0, v0, u1, v1, kC1, 0); }},
        {0, 0, [&] { DrawRect2DRaw(s[0], s[1], s[2], s[3], s[4], s[5], u0, v0, u1, v1, kC1, 0, 0); }},
        {19, 0x20, [&] { DrawRect2DRaw(s[0], s[1], s[2], s[3], s[4], s[5], u0, v0, u1, v1, kC1, 0, 0x20); }},
    };
    for (const Case& c : kCases) {
        // The cast makes a failure print the kind as a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int(c.kind));
        testkit::EffectDesc d{.flags = EFH_UNLIT, .parts = {Shape(c.kind)}};
        d.parts[0].drawFlags = c.drawFlags;
        auto pData = MakeData(d);
        CBattleEffect* w = PutAt(pData.get());
        ASSERT_NE(w, nullptr);
        const std::vector<SCapturedDraw> got = DrawOf(w->m_Particle[0]);
        // Two empty lists would compare equal, so a kind that draws nothing has to fail here.
        EXPECT_FALSE(got.empty());
        EXPECT_TRUE(SameDraws(got, DrawOf(c.reference)));
        // Ends the work before pData is destroyed at the end of this iteration, as its particle
        // still points at a part in there.
        w->End();
    }
}

// A beam is drawn between its particle and the one that started it, so it needs a part 0 whose
// event starts it.
TEST_F(ParticleDrawTest, BeamsReachFromTheirSpawner)
{
    testkit::EffectDesc d{.flags = EFH_UNLIT, .parts = {Shape(0), Shape(EFK_BEAM)}};
    // The event is due at age 0 and fires during the start, so the beam particle exists without
    // any update.
    d.parts[0].events = {{.number = 1, .limit = 1, .trigger = EFE_TIMED}};
    auto pData = MakeData(d);
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    SParticleWork& beam = w->m_Particle[1];
    // Confirms that slot 1 really holds the beam part before its draws are counted.
    ASSERT_EQ(beam.m_pPart, &pData->m_Part[1]);
    EXPECT_EQ(DrawOf(beam).size(), 2u) << "both bands have widths";

    // The first part of an effect has no spawner: no beam, nothing drawn.
    testkit::EffectDesc lone{.flags = EFH_UNLIT, .parts = {Shape(EFK_BEAM)}};
    auto pLone = MakeData(lone);
    w = PutAt(pLone.get());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(DrawOf(w->m_Particle[0]).empty());
}

// Works the three colour rules through by hand. Other: A 200 * 0.5 * 0.5 = 50 and R 200 * 0.5 =
// 100, while G and B keep 100 and 50, giving 0x32646432. Additive: the material alpha halves R, G
// and B as well, to 50, 50 and 25, giving 0x32323219. With 0x40 neither the work colour nor the
// material counts.
TEST_F(ParticleDrawTest, ColourTable)
{
    struct Case {
        const char* pszWhat;
        uint16_t drawFlags;
        DWORD expected;
    } const kCases[] = {
        // Key colour A 200, R 200, G 100, B 50; work colour 1 (0.5, 1, 1, 0.5); material alpha 0.5.
        {"additive: everything by the material alpha", 0x4, 0x32323219u},
        {"0x40: unchanged", 0x40, 0xC8C86432u},
        {"other: alpha by the material alpha", 0, 0x32646432u},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        testkit::EffectDesc d{.flags = EFH_UNLIT, .parts = {Shape(0)}};
        d.parts[0].drawFlags = c.drawFlags;
        d.parts[0].color1 = {{.argb = {200, 200, 100, 50}}};
        auto pData = MakeData(d);
        CBattleEffect* w = PutAt(pData.get());
        ASSERT_NE(w, nullptr);
        // Set straight on the work after its start, with no update before the draw. Index 0 is red
        // and index 3 is alpha.
        w->m_fColor1[0] = 0.5f;
        w->m_fColor1[3] = 0.5f;
        w->m_fMaterial[3] = 0.5f;
        const std::vector<SCapturedDraw> got = DrawOf(w->m_Particle[0]);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].As<SShapeVertex>()[0].diffuse, c.expected) << std::hex << got[0].As<SShapeVertex>()[0].diffuse;
        w->End();
    }
}

// Each skipped case has a drawn neighbour that differs in one setting: alpha 0 against 1 shows
// that the test is for exactly zero, and the two glow rows differ in the draw mode alone.
TEST_F(ParticleDrawTest, SkippedDraws)
{
    struct Case {
        const char* pszWhat;
        uint16_t drawFlags;
        uint32_t drawMode;
        uint8_t alpha;
        int nPass;
        bool bDrawn;
    } const kCases[] = {
        {"plain", 0, 0, 255, 0, true},
        {"draw flag 0x1: never", EFD_NEVER, 0, 255, 0, false},
        {"0x2 with zero alpha", EFD_SKIP_ZERO_ALPHA, 0, 0, 0, false},
        {"0x2 with some alpha", EFD_SKIP_ZERO_ALPHA, 0, 1, 0, true},
        {"glow pass: not a glow source", 0, 0, 255, RENDER_PASS_GLOW, false},
        {"glow pass: a glow source", 0, EFM_GLOW, 255, RENDER_PASS_GLOW, true},
        {"screen texture without a capture", EFD_SCREEN_TEXTURE, 0, 255, 0, false},
    };
    // Four different components, none of them the default 1, so a scene colour that was reset or
    // reordered does not pass as restored.
    const D3DXVECTOR4 scene(0.5f, 0.6f, 0.7f, 0.8f);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        testkit::EffectDesc d{.parts = {Shape(0)}};
        d.parts[0].drawFlags = c.drawFlags;
        d.parts[0].drawMode = c.drawMode;
        d.parts[0].color1 = {{.argb = {c.alpha, 200, 100, 50}}};
        auto pData = MakeData(d);
        CBattleEffect* w = PutAt(pData.get());
        ASSERT_NE(w, nullptr);
        // The pass and the scene colour are set after the start, so they are in force for the draw
        // being checked.
        g_nRenderPass = c.nPass;
        SetFieldSceneColor(scene);
        EXPECT_EQ(!DrawOf(w->m_Particle[0]).empty(), c.bDrawn);
        // Checked for the skipped rows too, so an early way out of the draw may not leave the
        // scene colour changed.
        EXPECT_EQ(GetFieldSceneColor(), scene) << "the scene colour is put back";
        g_nRenderPass = 0;
        w->End();
    }
}

// Separates two results of placement: m_vWorldPos, where the particle is, and GetPosition(), the
// translation of its matrix. They agree for most flags, but the pull toward the viewer moves the
// matrix alone and the upright mode keeps the point out of it.
TEST_F(ParticleDrawTest, PlacementPerFlag)
{
    // Work at (1, 2, 3) turned 30 degrees, scale 2; the particle at (1, 0, 0).
    const D3DXVECTOR3 workPos(1, 2, 3), rot(30, 0, 0), scale(2, 2, 2);
    D3DXMATRIX turn;
    // The first component of the rotation is yaw, in degrees; the factor turns degrees into
    // radians.
    D3DXMatrixRotationYawPitchRoll(&turn, 30 * 0.017453292f, 0, 0);
    D3DXVECTOR3 through;
    const D3DXVECTOR3 two(2, 0, 0);
    // The local point (1, 0, 0) scaled by 2 is (2, 0, 0). Turned by 30 degrees of yaw it is about
    // (1.732, 0, -1), and with the work's position added (2.732, 2, 2).
    D3DXVec3TransformCoord(&through, &two, &turn);
    through += workPos;
    // The eye is on the -z side, so a step toward the viewer has a negative z.
    const D3DXVECTOR3 pull(0, 0, -0.35f);
    struct Case {
        const char* pszWhat;
        uint32_t flags;
        D3DXVECTOR3 world; // the particle's world position
        D3DXVECTOR3 sortAt; // the matrix's translation
    } const kCases[] = {
        {"world matrix through the work", 0, through, through},
        {"toward the viewer", EFP_TOWARD_VIEWER, through, through + pull},
        {"billboard", EFP_BILLBOARD, through, through},
        {"pitch-roll billboard", EFP_PITCH_ROLL, through, through},
        {"upright about the view axis: the point stays out of the matrix", EFP_YAW_ONLY, D3DXVECTOR3(3, 2, 3),
         D3DXVECTOR3(0, 0, 0)},
        {"before the camera", EFP_BEFORE_CAMERA, D3DXVECTOR3(0, 0, -5), D3DXVECTOR3(0, 0, -5)},
    };
    // Two rows do not use the turned point. The upright one expects the offset scaled but not
    // turned: (1, 2, 3) + (2, 0, 0) = (3, 2, 3). The one before the camera ignores work and
    // particle and lies 5 units ahead of the eye, at -10 + 5 = -5.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        testkit::EffectDesc d{.parts = {StillPart(0)}};
        d.parts[0].flags = c.flags;
        d.parts[0].pos = {{.min = {1, 0, 0}, .max = {1, 0, 0}}};
        auto pData = MakeData(d);
        // Started with an explicit position, rotation and scale, so that each of the three leaves
        // its mark on the expected point.
        CBattleEffect* w = PutEffectAt(nullptr, nullptr, &workPos, nullptr, nullptr, &rot, &scale, nullptr,
                                       pData.get(), nullptr, 0, 1, 0);
        ASSERT_NE(w, nullptr);
        const SParticleWork& p = w->m_Particle[0];
        const D3DXVECTOR3 sortAt = p.GetPosition();
        for (int i = 0; i < 3; ++i) {
            // Reads x, y and z as three consecutive floats.
            EXPECT_NEAR((&p.m_vWorldPos.x)[i], (&c.world.x)[i], 1e-4) << i;
            EXPECT_NEAR((&sortAt.x)[i], (&c.sortAt.x)[i], 1e-4) << i;
        }
        w->End();
    }
}

// One member stands at x = 0.5, inside the radius of 1, and the other at x = 1.5, outside it.
TEST_F(ParticleDrawTest, PartyDamageWithinTheRadius)
{
    // The hooks take lambdas without captures, so what they use has to be static. Statics outlive
    // the test body, hence the clear before use.
    static SFieldChr s_Chr[2] = {};
    static std::vector<std::array<int, 3>> s_Hits;
    s_Hits.clear();
    s_Chr[0].m_vPos[0] = 0.5f;
    s_Chr[1].m_vPos[0] = 1.5f;
    g_EffectHooks.pfnGetBattleMemberCount = [] { return 2; };
    g_EffectHooks.pfnGetPartyChr = [](int n) { return &s_Chr[n]; };
    g_EffectHooks.pfnFieldEffectDamage = [](int n, WORD a, DWORD w) { s_Hits.push_back({n, a, int(w)}); };
    testkit::EffectDesc d{.parts = {StillPart(0)}};
    d.parts[0].flags = EFP_PARTY_DAMAGE;
    d.parts[0].radius = 1.0f;
    auto pData = MakeData(d);
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    // Drops whatever the start reported, so the count below covers a single update made with the
    // damage set here.
    s_Hits.clear();
    w->m_wDamage = 12;
    UpdateEffects(10);
    ASSERT_EQ(s_Hits.size(), 1u) << "only the member within the radius";
    EXPECT_EQ(s_Hits[0], (std::array<int, 3>{0, 12, 500}));
}

} // namespace

#include "testkit/model_writer.h"

namespace {

// A mesh part changes the model's own material for its draw. The model may be shared, so the
// change has to be undone afterwards, and so has the render pass.
TEST_F(ParticleDrawTest, MeshPartsDressTheirMaterialsAndPutThemBack)
{
    // Builds the smallest model that loads: one frame with one material and one triangle at (0,
    // 0), (1, 1) and (2, 0). The subset's face and vertex counts have to match the indices and
    // vertices given.
    testkit::ModelDesc md;
    testkit::ModelFrame f;
    f.name = "root";
    f.materials.resize(1);
    f.materials[0].drawFlags[0] = 0x22;
    testkit::ModelMesh mesh;
    for (int i = 0; i < 3; ++i) {
        testkit::ModelVertex v;
        v.pos[0] = float(i);
        v.pos[1] = float(i % 2);
        mesh.vertices.push_back(v);
    }
    mesh.indices = {0, 1, 2};
    testkit::ModelSubset sub;
    sub.faceCount = 1;
    sub.vertexCount = 3;
    mesh.subsets.push_back(sub);
    f.meshes.push_back(mesh);
    md.frames.push_back(f);
    const std::vector<uint8_t> image = testkit::WriteModel(md);

    testkit::EffectDesc d{.flags = EFH_UNLIT, .parts = {Shape(EFK_MESH)}};
    d.parts[0].flags = EFP_MESH_MATERIAL;
    d.parts[0].drawMode = 0x4;
    d.parts[0].texMode = 2;
    d.parts[0].brightness = 0.25f;
    auto pData = MakeData(d);
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(DrawOf(w->m_Particle[0]).empty()) << "a mesh part without its model draws nothing";

    // The test owns the model and the part merely borrows the pointer.
    auto pModel = std::make_unique<CObjFile>();
    ASSERT_TRUE(pModel->Create(g_pd3dDevice, image.data(), image.size(), "m.x", false));
    pData->m_Part[0].m_pModel = pModel.get();
    int k = 0;
    SObjMaterial* pMat = pModel->GetMaterial(&k);
    ASSERT_NE(pMat, nullptr);
    // A copy, not a reference, since the draw writes to the slot itself.
    const SObjTexSlot before = pMat->slot[0];
    // A value other than the usual 0, so a draw that resets the pass instead of restoring it is
    // noticed.
    g_nRenderPass = 3;
    const DWORD dwCalls = g_DrawStats.dwDrawCalls;
    w->m_Particle[0].Draw();
    EXPECT_EQ(g_nRenderPass, 3) << "the render pass is put back";
    EXPECT_EQ(std::memcmp(&pMat->slot[0], &before, sizeof(before)), 0) << "the material is put back";
    EXPECT_GE(g_DrawStats.dwDrawCalls, dwCalls);
    // Takes the borrowed pointer back: pModel is declared after pData and therefore destroyed
    // before it.
    pData->m_Part[0].m_pModel = nullptr;
}

} // namespace

namespace {

// A screen-sized viewport over identity view and projection: model x and y
// in -1..1 cover the 640 x 480 screen.
void IdentityViewState(D3DVIEWPORT8* vp, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *vp = D3DVIEWPORT8{0, 0, 640, 480, 0.0f, 1.0f};
    D3DXMatrixIdentity(proj);
    D3DXMatrixIdentity(view);
}

// Texture coordinates of the quad's four vertices.
std::vector<float> QuadUvs(CObjFile& model)
{
    // at() throws on a model without the expected child or mesh, where plain indexing would read
    // out of bounds.
    SObjMesh& mesh = *model.m_Root.children.at(0)->meshes.at(0);
    BYTE* p = nullptr;
    EXPECT_EQ(mesh.pVB->Lock(0, 0, &p, 0), D3D_OK);
    std::vector<float> uv;
    for (DWORD i = 0; i < mesh.dwVertexCount; ++i) {
        float f[2];
        // The coordinates are the last two floats of a vertex, so the offset is the end of vertex
        // i minus eight bytes.
        std::memcpy(f, p + i * OBJ_VERTEX_SIZE_STATIC + OBJ_VERTEX_SIZE_STATIC - sizeof(f), sizeof(f));
        uv.insert(uv.end(), f, f + 2);
    }
    mesh.pVB->Unlock();
    return uv;
}

// "screen.bmp" materials show the capture where their vertices stand on the
// screen; a part with the screen flag poses its mesh and maps it. Without a
// capture nothing changes; another name ("Screen.bmp": case matters) keeps
// its own picture.
TEST_F(ParticleDrawTest, ScreenMaterialsShowTheCaptureWhereTheyStand)
{
    for (const char* name : {"screen.bmp", "Screen.bmp"}) {
        SCOPED_TRACE(name);
        testkit::ModelDesc md = testkit::MakeStaticQuadModel();
        md.frames[0].materials[0].texture[0] = name;
        const std::vector<uint8_t> image = testkit::WriteModel(md);
        auto pModel = std::make_unique<CObjFile>();
        ASSERT_TRUE(pModel->Create(g_pd3dDevice, image.data(), image.size(), "m.x", false));
        const std::vector<float> before = QuadUvs(*pModel);
        SetViewStateHook(IdentityViewState);
        const SCapture saved = g_Capture;
        // An empty capture first: the coordinates have to stay exactly as loaded.
        g_Capture = SCapture{};
        SetScreenMaterialUV(&pModel->m_Root);
        EXPECT_EQ(QuadUvs(*pModel), before) << "no capture";

        IDirect3DTexture8* pCapture = nullptr;
        // Larger than the 640 x 480 screen, so coordinates are divided by the capture's size: the
        // right screen edge is 640 / 1024 = 0.625, not 1.
        ASSERT_EQ(g_pd3dDevice->CreateTexture(1024, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pCapture), D3D_OK);
        g_Capture.m_pTexture = pCapture;
        g_Capture.m_wWidth = 1024;
        g_Capture.m_wHeight = 512;
        // Through a part flagged for the screen material: posed at the
        // particle's world matrix (moved half a screen right) and mapped.
        testkit::EffectDesc d{.flags = EFH_UNLIT, .parts = {Shape(EFK_MESH)}};
        d.parts[0].flags = EFP_SCREEN_MATERIAL;
        auto pData = MakeData(d);
        CBattleEffect* w = PutAt(pData.get());
        ASSERT_NE(w, nullptr);
        pData->m_Part[0].m_pModel = pModel.get();
        SParticleWork& p = w->m_Particle[0];
        // Overwrites the matrix from the start. With identity view and projection, x = -1 lands at
        // (-1 + 0.5 + 1) / 2 * 640 = 160 and x = 1 at 800. The latter is past the screen edge and
        // is expected unclamped. Screen y runs downward, so y = -1 is 480.
        D3DXMatrixTranslation(&p.m_matWorld, 0.5f, 0, 0);
        p.SetupScreenMaterial();
        int k = 0;
        SObjMaterial* pMat = pModel->GetMaterial(&k);
        ASSERT_NE(pMat, nullptr);
        if (std::strcmp(name, "screen.bmp") == 0) {
            // Vertices (-1,-1) (-1,1) (1,1) (1,-1) moved by 0.5: screen x
            // 160 or 800, y 480 or 0; over a 1024 x 512 capture.
            const std::vector<float> want = {160 / 1024.0f, 480 / 512.0f, 160 / 1024.0f, 0,
                                             800 / 1024.0f, 0,            800 / 1024.0f, 480 / 512.0f};
            const std::vector<float> got = QuadUvs(*pModel);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_NEAR(got[i], want[i], 1e-4f) << i;
            EXPECT_EQ(pMat->slot[0].pTexture, pCapture);
        } else {
            EXPECT_EQ(QuadUvs(*pModel), before);
            EXPECT_NE(pMat->slot[0].pTexture, pCapture);
        }
        pData->m_Part[0].m_pModel = nullptr;
        // The slot may still point at the capture, so it is cleared before the model goes; the
        // capture is then released once, by the test. The saved g_Capture comes back last and
        // replaces the pointer to the released texture.
        pMat->slot[0].pTexture = nullptr;
        pModel.reset();
        pCapture->Release();
        g_Capture = saved;
        SetViewStateHook(nullptr);
    }
}

} // namespace
