// Map lights: the light sum at a vertex, direction turns, light flags and
// baking into the vertex colours of real models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "field/field_record.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field_fixture.h"
#include "testkit/model_writer.h"

namespace {

// Clears g_LightTurn after the base set-up, because it is global: a turn still running from
// another test would go on moving the light direction here.
class MapLightTest : public FieldTest {
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        g_LightTurn = {};
    }
    // Appends to the global light table and returns the slot itself, so a caller can still change
    // the light. The slot is zeroed first, as an earlier test may have filled it. Keeping the
    // count within the table is up to the caller.
    SMapLight& AddLight(D3DXVECTOR3 p, BYTE r, BYTE g, BYTE b, float fRange, WORD wFlags = 0)
    {
        SMapLight& l = g_MapLights[g_wMapLightCount++];
        std::memset(&l, 0, sizeof(l));
        l.vPos = p;
        l.byRed = r;
        l.byGreen = g;
        l.byBlue = b;
        l.fIntensity = 1.0f;
        l.fRange = fRange;
        l.wFlags = wFlags;
        return l;
    }
};

} // namespace

// The vertex starts black with alpha 0x80, so the result is the light's share alone and shows that
// alpha is kept. The light is (200, 100, 0) at the origin. Inverse square gives it whole at
// distance 2, a quarter at 4 (50 and 25), and no more than whole at distance 0. Linear uses 1 - d
// / range: 2.5 of 10 leaves 0.75, which is 150 and 75.
TEST_F(MapLightTest, LightSumAtAVertex)
{
    struct Case {
        const char* what;
        bool bLinear;
        float fRange;
        WORD wFlags;
        D3DXVECTOR3 p;
        bool bNormal;
        D3DXVECTOR3 n;
        DWORD dwDiffuse; // from 0x80000000 and specular 0xFF000000
    } const kCases[] = {
        {"inverse square at 2 of 4", false, 4, 0, {2, 0, 0}, false, {}, 0x80C86400},
        {"inverse square at 4 of 4", false, 4, 0, {4, 0, 0}, false, {}, 0x80321900},
        {"inverse square at the light", false, 4, 0, {0, 0, 0}, false, {}, 0x80C86400},
        {"linear at 2.5 of 10", true, 10, 0, {0, 2.5f, 0}, false, {}, 0x80964B00},
        {"linear at exactly 10", true, 10, 0, {0, 0, 10}, false, {}, 0x80000000},
        {"linear beyond", true, 10, 0, {0, 0, 12}, false, {}, 0x80000000},
        {"linear range 0", true, 0, 0, {0, 0, 0}, false, {}, 0x80000000},
        {"switched off", false, 4, MAP_LIGHT_OFF, {1, 0, 0}, false, {}, 0x80000000},
        {"normal towards", false, 4, MAP_LIGHT_BY_NORMAL, {2, 0, 0}, true, {-1, 0, 0}, 0x80C86400},
        {"normal away", false, 4, MAP_LIGHT_BY_NORMAL, {2, 0, 0}, true, {3, 0, 0}, 0x80000000},
        {"normal across", false, 4, MAP_LIGHT_BY_NORMAL, {2, 0, 0}, true, {0, 1, 0}, 0x80643200},
        {"no normal given", false, 4, MAP_LIGHT_BY_NORMAL, {2, 0, 0}, false, {}, 0x80C86400},
        {"zero normal", false, 4, MAP_LIGHT_BY_NORMAL, {2, 0, 0}, true, {0, 0, 0}, 0x80C86400},
        {"at the light with a normal", false, 4, MAP_LIGHT_BY_NORMAL, {0, 0, 0}, true, {1, 0, 0}, 0x80C86400},
    };
    // With MAP_LIGHT_BY_NORMAL the rows fit a factor of (1 + cos) / 2 between the normal and the
    // direction to the light: 1 facing it, 0.5 across (200 becomes 100, 0x64) and 0 facing away.
    // Where no angle can be had, with a null or zero normal or a vertex at the light itself, the
    // factor is 1.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Lights and scene mode are global, so they are reset before a case adds its one light;
        // otherwise the sum would grow from case to case.
        ResetSceneLight();
        g_SceneLight.dwMode = c.bLinear ? SCENE_LIGHT_LINEAR : 0;
        AddLight({0, 0, 0}, 200, 100, 0, c.fRange, c.wFlags);
        DWORD d = 0x80000000, s = 0xFF000000;
        CalcLightAtVertex(c.p, c.bNormal ? &c.n : nullptr, &d, &s);
        EXPECT_EQ(d, c.dwDiffuse);
        EXPECT_EQ(s, 0xFF000000u); // every channel below 255 lowers it to 0
    }
}

// The point is at distance 1 of a range-4 light, near enough for whole strength. Red becomes 255 +
// 255 = 510 and is clamped to 255; the 255 above that goes to the specular times fOverflow, giving
// 255 at 1.0 and 127 (0x7F) at 0.5. The specular alpha comes out as 0xFF although it went in as 0.
TEST_F(MapLightTest, OverflowClampsAndTheNoLightPath)
{
    // White under a full red light: red clamps, its overflow raises the
    // specular red by the overflow factor.
    AddLight({0, 0, 0}, 255, 0, 0, 4);
    for (float fOverflow : {1.0f, 0.5f}) {
        g_SceneLight.fOverflow = fOverflow;
        DWORD d = 0xFFFFFFFF, s = 0x00000000;
        CalcLightAtPoint(1, 0, 0, &d, &s);
        EXPECT_EQ(d, 0xFFFFFFFFu);
        EXPECT_EQ(s, 0xFF000000u | (static_cast<DWORD>(255 * fOverflow) << 16));
    }

    // One switched-off light: specular falls by (255 - lit diffuse).
    ResetSceneLight();
    // A light that is off still counts in g_wMapLightCount, which keeps the call off the no-light
    // path while adding nothing. Diffuse stays at 100, and specular goes from 200 to 200 - (255 -
    // 100) = 45, which is 0x2D.
    AddLight({0, 0, 0}, 255, 255, 255, 4, MAP_LIGHT_OFF);
    DWORD d = 0x11646464, s = 0x00C8C8C8;
    CalcLightAtPoint(1, 0, 0, &d, &s);
    EXPECT_EQ(d, 0x11646464u);
    EXPECT_EQ(s, 0xFF2D2D2Du);

    // No lights: the specular keeps its colour times the light colour, and
    // products above 255 are clamped instead of spilling into the next
    // channel.
    ResetSceneLight();
    // Diffuse 0x80, 0x50, 0x10 becomes 384 clamped to 255, then 80 and 8. Specular 0x10, 0x20,
    // 0x30 becomes 0x30, 0x20, 0x18, without the fall by unlit diffuse that the path with lights
    // applies.
    SetLightColor(3.0f, 1.0f, 0.5f);
    d = 0x20805010;
    s = 0x00102030;
    CalcLightAtPoint(0, 0, 0, &d, &s);
    EXPECT_EQ(d, 0x20FF5008u);
    EXPECT_EQ(s, 0xFF302018u);

    // A colour that is not a number (a broken map file) packs as 0.
    SetLightColor(std::nanf(""), 1.0f, 1.0f);
    d = 0x20805010;
    s = 0x00102030;
    CalcLightAtPoint(0, 0, 0, &d, &s);
    EXPECT_EQ(d, 0x20005010u);
    EXPECT_EQ(s, 0xFF002030u);
}

// The turn blends the vector component by component over 1000 ms and does not normalise it. Steps
// of 400 ms reach 0.4 and 0.8; the third would be 1.2 and is held at 1, where bit 0 of dwRunning
// is cleared, and the fourth changes nothing. Setting the turn moves nothing until the first
// update.
TEST_F(MapLightTest, DirectionTurnsInSteps)
{
    const D3DXVECTOR3 start = g_SceneLight.dir.vDir;
    const D3DXVECTOR3 target(1.0f, 0.0f, -1.0f);
    SetLightDirection(target, 40, 1000);
    EXPECT_EQ(g_SceneLight.dir.vDir, start);
    struct Step {
        float t;
        bool bRunning;
    } const kSteps[] = {{0.4f, true}, {0.8f, true}, {1.0f, false}, {1.0f, false}};
    for (const Step& s : kSteps) {
        UpdateLightDirection(400);
        const D3DXVECTOR3 want = start + (target - start) * s.t;
        EXPECT_NEAR(g_SceneLight.dir.vDir.x, want.x, 1e-6);
        EXPECT_NEAR(g_SceneLight.dir.vDir.y, want.y, 1e-6);
        EXPECT_NEAR(g_SceneLight.dir.vDir.z, want.z, 1e-6);
        EXPECT_EQ((g_LightTurn.dwRunning & 1) != 0, s.bRunning);
    }
    // A timed turn leaves the ambient level; a turn at once sets it.
    EXPECT_EQ(g_SceneLight.dir.byAmbient, 128);
    // A duration of 0 needs a case of its own, since a blend over 0 ms would divide by zero.
    // Direction and ambient are in place when the call returns, without an update.
    SetLightDirection({0, -1, 0}, 40, 0);
    EXPECT_EQ(g_SceneLight.dir.byAmbient, 40);
    EXPECT_EQ(g_SceneLight.dir.vDir, D3DXVECTOR3(0, -1, 0));
    EXPECT_FLOAT_EQ(g_SceneLight.dir.fReserved[3], 1.0f);
}

// MAP_LIGHT_ALL reaches the lights below g_wMapLightCount and not the whole table: with two lights
// added, slot 2 keeps 0. Clearing takes out just the given bits, so MAP_LIGHT_SHADOWS outlives the
// clearing of MAP_LIGHT_OFF.
TEST_F(MapLightTest, LightFlags)
{
    AddLight({}, 1, 1, 1, 1);
    AddLight({}, 1, 1, 1, 1);
    SetMapLightFlags(MAP_LIGHT_ALL, MAP_LIGHT_OFF | MAP_LIGHT_SHADOWS);
    EXPECT_EQ(g_MapLights[0].wFlags, MAP_LIGHT_OFF | MAP_LIGHT_SHADOWS);
    EXPECT_EQ(g_MapLights[1].wFlags, MAP_LIGHT_OFF | MAP_LIGHT_SHADOWS);
    EXPECT_EQ(g_MapLights[2].wFlags, 0);
    ClearMapLightFlags(1, MAP_LIGHT_OFF);
    EXPECT_EQ(g_MapLights[1].wFlags, MAP_LIGHT_SHADOWS);
    SetMapLightFlags(2, MAP_LIGHT_OFF);   // not below the count
    SetMapLightFlags(200, MAP_LIGHT_OFF);
    EXPECT_EQ(g_MapLights[2].wFlags, 0);
    ClearMapLightFlags(MAP_LIGHT_ALL, 0xFFFF);
    EXPECT_EQ(g_MapLights[0].wFlags, 0);
}

namespace {

// Diffuse and specular of every vertex of a mesh.
std::vector<std::pair<DWORD, DWORD>> Colors(SObjMesh& m)
{
    std::vector<std::pair<DWORD, DWORD>> out;
    BYTE* p = nullptr;
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so fits only
    // void functions.
    EXPECT_EQ(m.pVB->Lock(0, 0, &p, 0), D3D_OK);
    for (DWORD v = 0; v < m.dwVertexCount; ++v) {
        DWORD d, s;
        // Diffuse lies at byte 24 of a vertex and specular at 28. Stepping by dwVertexSize keeps
        // this right for meshes with vertices of another length.
        std::memcpy(&d, p + v * m.dwVertexSize + 24, 4);
        std::memcpy(&s, p + v * m.dwVertexSize + 28, 4);
        out.emplace_back(d, s);
    }
    m.pVB->Unlock();
    return out;
}

} // namespace

// The base colours of the whole model form one list that runs on from frame to frame. The child
// has a colour unlike the first mesh's, so a bake that began again at entry 0 for the child,
// instead of going on after the first mesh's 4 entries, would show.
TEST_F(MapLightTest, BakingStartsFromTheBaseColours)
{
    // Two frames, a mesh in each, with base colours of their own.
    testkit::ModelDesc desc = testkit::MakeStaticQuadModel();
    testkit::ModelFrame second = desc.frames[0];
    second.name = "second";
    second.matrix[12] = 5.0f;
    for (auto& v : second.meshes[0].vertices)
        v.diffuse = 0xFF0A0B0C;
    // Copied after the colour change, so the fifth vertex has the child's colour too. The subset's
    // vertex count has to grow with it to cover the new vertex.
    second.meshes[0].vertices.push_back(second.meshes[0].vertices[0]);
    second.meshes[0].subsets[0].vertexCount = 5;
    desc.frames[0].children.push_back(second);
    const auto image = testkit::WriteModel(desc);
    g_wMapObjectCount = 1;
    SMapObject& o = g_MapObjects[0];
    o.pModel = new CObjFile;
    ASSERT_TRUE(o.pModel->Create(&Dev(), image.data(), image.size(), "o.x", false));
    SObjMesh& first = *o.pModel->m_Root.children[0]->meshes[0];
    SObjMesh& child = *o.pModel->m_Root.children[0]->children[0]->meshes[0];

    // Without lights the base colours come back as they were stored.
    BurnMapLight();
    for (auto [d, s] : Colors(child))
        EXPECT_EQ(d, 0xFF0A0B0Cu);
    EXPECT_EQ(Colors(first)[0].first, o.pModel->m_VertexColors[0].first);

    AddLight({0, 0, -1}, 0, 0, 255, 100);
    BurnMapLight();
    const auto once = Colors(first);
    const auto onceChild = Colors(child);
    // Shows that the light changed something; without this the comparison of the two bakes would
    // also hold for a bake that does nothing. The second bake matches because it starts from
    // m_VertexColors, while starting from the buffer would add the light again.
    EXPECT_NE(once[0].first, o.pModel->m_VertexColors[0].first);
    BurnMapLight();
    EXPECT_EQ(Colors(first), once);
    EXPECT_EQ(Colors(child), onceChild);

    // Objects flagged 0x4000 are left alone.
    g_wMapLightCount = 0;
    // With no lights left, a bake would bring back the base colours, so finding the lit ones still
    // in the buffer shows that the object was passed over.
    o.dwFlags = MOBJ_NO_BAKE;
    BurnMapLight();
    EXPECT_EQ(Colors(first), once);
}

TEST_F(MapLightTest, MaterialFlagsSkipSubsetsAndClearSpecular)
{
    for (DWORD dwFlag : {BAKE_SKIP_SUBSET, BAKE_NO_SPECULAR}) {
        SCOPED_TRACE(dwFlag);
        testkit::ModelDesc desc = testkit::MakeStaticQuadModel();
        desc.frames[0].materials[0].drawFlags[0] = dwFlag;
        const auto image = testkit::WriteModel(desc);
        CObjFile model;
        ASSERT_TRUE(model.Create(&Dev(), image.data(), image.size(), "o.x", false));
        SObjMesh& m = *model.m_Root.children[0]->meshes[0];
        // Mark the buffer so an untouched vertex shows.
        BYTE* p = nullptr;
        ASSERT_EQ(m.pVB->Lock(0, 0, &p, 0), D3D_OK);
        for (DWORD v = 0; v < m.dwVertexCount; ++v)
            std::memset(p + v * m.dwVertexSize + 24, 0x5A, 8);
        m.pVB->Unlock();
        SetLightColor(0.5f, 0.5f, 0.5f);
        D3DXMATRIX id;
        D3DXMatrixIdentity(&id);
        size_t n = 0;
        BakeLightsIntoModel(&model.m_Root, model.m_VertexColors, &n, id);
        // The counter moves on by the mesh's 4 vertices even when its subset is skipped; otherwise
        // a mesh after it would read colours that belong to this one.
        EXPECT_EQ(n, 4u);
        const auto c = Colors(m);
        if (dwFlag == BAKE_SKIP_SUBSET) {
            EXPECT_EQ(c[0].first, 0x5A5A5A5Au);
        } else {
            // The specular is cleared whole, alpha included, whereas the light sum by itself
            // leaves its alpha at 0xFF.
            EXPECT_EQ(c[0].second, 0u);
            EXPECT_EQ(c[0].first, 0xFF081018u); // 0x10, 0x20, 0x30 halved
        }
    }
}
