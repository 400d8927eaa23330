// Queries on synthetic octrees: stacked floors, walls and a gap, sphere
// sweeps, and the shadow polygons projected onto the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "field/octree.h"
#include "field/shadow_buffer.h"

namespace {

using V = D3DXVECTOR3;

struct Quad {
    V a, b, c, d; // triangles (a, b, c) and (a, c, d)
};

// Floors face up (+y).
Quad Floor(float x0, float z0, float x1, float z1, float y)
{
    return {V(x0, y, z0), V(x0, y, z1), V(x1, y, z1), V(x1, y, z0)};
}
// A wall in the plane x = x, facing -x, or +x with bFacingPlus.
Quad WallX(float x, float y0, float y1, float z0, float z1, bool bFacingPlus)
{
    if (bFacingPlus)
        return {V(x, y0, z0), V(x, y1, z0), V(x, y1, z1), V(x, y0, z1)};
    return {V(x, y0, z0), V(x, y0, z1), V(x, y1, z1), V(x, y1, z0)};
}
// A wall in the plane z = z facing +z.
Quad WallZ(float z, float x0, float x1, float y0, float y1)
{
    return {V(x0, y0, z), V(x1, y0, z), V(x1, y1, z), V(x0, y1, z)};
}

std::unique_ptr<COctree> Tree(const std::vector<Quad>& quads)
{
    std::vector<SMapFace> faces;
    for (const Quad& q : quads) {
        faces.push_back(SMapFace{{q.a, q.b, q.c}, 0});
        faces.push_back(SMapFace{{q.a, q.c, q.d}, 0});
    }
    auto t = std::make_unique<COctree>();
    std::vector<BYTE> bytes;
    EXPECT_TRUE(t->Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
    return t;
}

std::vector<Quad> Grid(float size, float step, float y = 0)
{
    std::vector<Quad> v;
    for (float x = 0; x < size; x += step)
        for (float z = 0; z < size; z += step)
            v.push_back(Floor(x, z, x + step, z + step, y));
    return v;
}

void ExpectVec(const V& a, const V& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

} // namespace

TEST(OctreeQuery, QuadsFaceTheWayTheFixturesSay)
{
    SOctTriangle t;
    const Quad f = Floor(0, 0, 1, 1, 0), w = WallX(0, 0, 1, 0, 1, false), p = WallX(0, 0, 1, 0, 1, true),
               z = WallZ(0, 0, 1, 0, 1);
    ASSERT_TRUE(MakeOctTriangle(f.a, f.b, f.c, &t));
    EXPECT_EQ(t.n, V(0, 1, 0));
    ASSERT_TRUE(MakeOctTriangle(w.a, w.b, w.c, &t));
    EXPECT_EQ(t.n, V(-1, 0, 0));
    ASSERT_TRUE(MakeOctTriangle(p.a, p.b, p.c, &t));
    EXPECT_EQ(t.n, V(1, 0, 0));
    ASSERT_TRUE(MakeOctTriangle(z.a, z.b, z.c, &t));
    EXPECT_EQ(t.n, V(0, 0, 1));
}

TEST(OctreeQuery, GroundProbes)
{
    // Floors at 0 and 2 over [0, 10]; the upper one has a gap over [4, 6].
    std::vector<Quad> quads = {Floor(0, 0, 10, 10, 0), Floor(0, 0, 4, 10, 2), Floor(6, 0, 10, 10, 2)};
    const auto tree = Tree(quads);
    const float fLow = tree->GetRoot().m_vMin.y;
    ASSERT_FLOAT_EQ(fLow, -1.0f);
    struct Case {
        V p0, p1;
        bool bHit;
        float fHeight;
        float fEndY; // p1.y afterwards
    };
    const Case cases[] = {
        {V(2, 5, 5), V(2, -5, 5), true, 2.0f, -0.99f},   // the highest of two floors; end raised
        {V(5, 5, 5), V(5, -5, 5), true, 0.0f, -0.99f},   // through the gap
        {V(2, 1, 5), V(2, -0.5f, 5), true, 0.0f, -0.5f}, // starts between them
        {V(2, 5, 5), V(2, 2.5f, 5), false, -1.0f, 2.5f}, // stops above
        {V(2, 5, 5), V(2, 2.0f, 5), true, 2.0f, 2.0f},   // ends on the floor
        {V(20, 5, 5), V(20, -5, 5), false, -1.0f, -0.99f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0.x << "," << c.p0.y << " to " << c.p1.y);
        V p1 = c.p1, out(7, 7, 7);
        EXPECT_EQ(tree->GetGroundHeight(c.p0, &p1, &out), c.bHit);
        EXPECT_FLOAT_EQ(out.y, c.fHeight);
        EXPECT_FLOAT_EQ(p1.y, c.fEndY);
    }
}

TEST(OctreeQuery, SegmentsOnTheGrid)
{
    const auto tree = Tree(Grid(40, 2)); // 800 triangles, several levels
    ASSERT_EQ(tree->GetRoot().m_nKind, OCT_KIND_INTERNAL);
    V contact;
    struct Case {
        V p0, p1;
        bool bHit;
    };
    const Case cases[] = {
        {V(5, 1, 5), V(5, -1, 5), true},
        {V(5, 1, 5), V(5, 0, 5), true},      // ends on the plane
        {V(1, 0, 1), V(30, 0, 33), false},   // lies in the plane
        {V(5, 1, 5), V(7, 0.1f, 9), false},  // stops above
        {V(45, 1, 5), V(45, -1, 5), false},  // beside the floor
        {V(39.9f, -1, 39.9f), V(39.9f, 1, 39.9f), true}, // from below
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tree->HitSegment(c.p0, c.p1, 0, &contact, true), c.bHit)
            << c.p0.x << "," << c.p0.y << "," << c.p0.z << " to " << c.p1.x << "," << c.p1.y << "," << c.p1.z;
    }
}

TEST(OctreeQuery, SphereSweepsMergeTheirContacts)
{
    const auto floor = Tree({Floor(0, 0, 10, 10, 0)});
    struct Case {
        V p0, p1;
        bool bHit;
        V contact;
    };
    const Case cases[] = {
        {V(2, 2, 6), V(2, 0.4f, 6), true, V(2, 0.5f, 6)},        // rests on the face
        {V(-0.3f, 1, 5), V(-0.3f, 0, 5), true, V(-0.5f, 0, 5)},  // beside an edge
        {V(2, 2, 6), V(2, 0.6f, 6), false, V(0, 0, 0)},          // not down yet
        {V(-0.6f, 1, 5), V(-0.6f, 0, 5), false, V(0, 0, 0)},     // too far from the edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1.x << "," << c.p1.y << "," << c.p1.z);
        V contact(9, 9, 9);
        EXPECT_EQ(floor->HitSegment(c.p0, c.p1, 0.5f, &contact, true), c.bHit);
        ExpectVec(contact, c.contact);
        EXPECT_EQ(floor->IsBlocked(c.p0, c.p1, 0.5f), c.bHit);
    }
    // In a corner of a floor and two walls each face adds its centre in turn:
    // the first two are averaged, the third weighs one half. (The quads'
    // diagonals keep clear of the corner.)
    const Quad backWall = {V(10, 0, 10), V(0, 0, 10), V(0, 10, 10), V(10, 10, 10)}; // faces -z
    const auto corner = Tree({Floor(0, 0, 10, 10, 0), WallX(0, 0, 10, 0, 10, true), backWall});
    V contact;
    EXPECT_TRUE(corner->HitSegment(V(2, 2, 8), V(0.3f, 0.4f, 9.8f), 0.5f, &contact, true));
    const V floorC(0.3f, 0.5f, 9.8f), wallX(0.5f, 0.4f, 9.8f), wallZ(0.3f, 0.4f, 9.5f);
    ExpectVec(contact, ((floorC + wallX) * 0.5f + wallZ) * 0.5f);
    // Without the reset the contact so far takes part.
    contact = V(0.3f, 0.5f, 5);
    EXPECT_TRUE(floor->HitSegment(V(2, 2, 6), V(2, 0.4f, 6), 0.5f, &contact, false));
    ExpectVec(contact, V(1.15f, 0.5f, 5.5f));
}

TEST(OctreeQuery, MergeContactTreatsTheOriginAsEmpty)
{
    V c(0, 0, 0);
    MergeContact(&c, V(2, 4, 6));
    ExpectVec(c, V(2, 4, 6));
    MergeContact(&c, V(4, 0, 2));
    ExpectVec(c, V(3, 2, 4));
    MergeContact(&c, V(-3, -2, -4)); // a real contact at the origin ...
    ExpectVec(c, V(0, 0, 0));
    MergeContact(&c, V(8, 8, 8));    // ... counts as empty
    ExpectVec(c, V(8, 8, 8));
}

TEST(OctreeQuery, WallsStopMovesFromTheirFrontOnly)
{
    // Walls facing -x at x = 5 and x = 5.5 over y [0, 10], and a floor.
    const auto tree = Tree({WallX(5, 0, 10, 0, 10, false), Floor(0, 0, 10, 10, 0)});
    const auto two = Tree({WallX(5, 0, 10, 0, 10, false), WallX(5.5f, 0, 10, 0, 10, false), Floor(0, 0, 10, 10, 0)});
    struct Case {
        const COctree* pTree;
        V p0, p1;
        bool bHit;
        V out;
    };
    const Case cases[] = {
        {tree.get(), V(4, 1, 5), V(6, 1, 7), true, V(5, 1, 7)},   // slides to the projection
        {tree.get(), V(6, 1, 5), V(4, 1, 5), false, V(9, 9, 9)},  // out from behind
        {tree.get(), V(3, 1, 5), V(4, 1, 7), false, V(9, 9, 9)},  // short of it
        {tree.get(), V(4, 1, 5), V(6, 1, 12), false, V(9, 9, 9)}, // past its end
        {two.get(), V(4, 1, 5), V(6, 1, 5), true, V(5.5f, 1, 5)}, // the farther slide wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0.x << " to " << c.p1.x << "," << c.p1.z);
        V p1 = c.p1, record(0, 0, 0), out(9, 9, 9);
        EXPECT_EQ(c.pTree->HitWall(c.p0, &p1, &record, &out), c.bHit);
        ExpectVec(out, c.out);
    }
    // An end point below the tree is raised, and the caller sees it.
    V p1(6, -3, 5), record, out;
    EXPECT_TRUE(tree->HitWall(V(4, 3, 5), &p1, &record, &out));
    EXPECT_FLOAT_EQ(p1.y, -0.9f);
}

// ---------------------------------------------------------------------------
// Shadows

namespace {

class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateShadowMeshBuffer());
        ClearShadowTriangles();
        g_bShadowWhite = 0;
        D3DXMatrixIdentity(&m_Identity);
        std::memset(&m_Flat, 0, sizeof(m_Flat)); // every point to the middle of the picture
        m_Flat._44 = 1;
    }
    void TearDown() override
    {
        FreeShadowMeshBuffer();
        g_bShadowWhite = 0;
    }
    D3DXMATRIX m_Identity, m_Flat;
};

} // namespace

TEST_F(ShadowTest, FadeByHeightAndCutOffs)
{
    const auto tree = Tree({Floor(0, 0, 0.5f, 0.5f, 0)});
    struct Case {
        float fCentreY;
        int nTriangles;
        int nAlpha;
    };
    const int a3 = 200 - int(0.3f * 1.6666666f * 200.0f);
    const Case cases[] = {
        {0.0f, 2, 200}, {0.3f, 2, a3}, {-0.3f, 2, a3}, {0.6f, 2, 0}, {1.0f, 2, 0}, {1.01f, 0, 0}, {-1.01f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fCentreY);
        ClearShadowTriangles();
        tree->BuildShadowPolygons(0x12345600u | 200u, V(0.2f, c.fCentreY, 0.2f), m_Identity);
        ASSERT_EQ(GetShadowTriangleCount(), c.nTriangles);
        for (int i = 0; i < c.nTriangles * 3; ++i) {
            EXPECT_EQ(GetShadowVertices()[i].dwDiffuse, DWORD(c.nAlpha) << 24);
            EXPECT_EQ(GetShadowVertices()[i].dwSpecular, 0u);
        }
    }
    // White shadows carry the fade in the specular colour.
    g_bShadowWhite = 1;
    ClearShadowTriangles();
    tree->BuildShadowPolygons(200, V(0.2f, 0.3f, 0.2f), m_Identity);
    ASSERT_EQ(GetShadowTriangleCount(), 2);
    const DWORD s = DWORD(255 - a3);
    EXPECT_EQ(GetShadowVertices()[0].dwDiffuse, 0xFFFFFFFFu);
    EXPECT_EQ(GetShadowVertices()[0].dwSpecular, s << 24 | s << 16 | s << 8 | s);
}

TEST_F(ShadowTest, TextureCoordinatesAndTheirLimits)
{
    // Under the identity u = (x + 1) / 2, v = ((y - 0.1) / 2 + z + 1) / 2.
    const auto near = Tree({Floor(0, 0, 0.5f, 0.4f, 0)});
    near->BuildShadowPolygons(100, V(0, 0, 0), m_Identity);
    ASSERT_EQ(GetShadowTriangleCount(), 2);
    const SShadowVertex& p = GetShadowVertices()[1]; // (0, 0, 0.4)
    EXPECT_FLOAT_EQ(p.z, 0.4f);
    EXPECT_FLOAT_EQ(p.u, 0.5f);
    EXPECT_FLOAT_EQ(p.v, ((0 - 0.1f) * 0.5f + 0.4f + 1) * 0.5f);
    // v between 0.7 and 1.0 counts for the whole tree but not for a caster.
    const auto far = Tree({Floor(0, 0.5f, 0.5f, 1.0f, 0)});
    ClearShadowTriangles();
    far->BuildShadowPolygons(100, V(0.2f, 0, 0.7f), m_Identity);
    EXPECT_EQ(GetShadowTriangleCount(), 2);
    ClearShadowTriangles();
    COctree& t = const_cast<COctree&>(*far);
    t.ResetShadows();
    t.AddShadowCaster(100, V(0.2f, 0, 0.7f), V(0.2f, 0.1f, 0.7f), m_Identity);
    EXPECT_EQ(t.GetCasterCount(), 1);
    EXPECT_EQ(GetShadowTriangleCount(), 0);
    // A ceiling below the caster's head faces away from it.
    ClearShadowTriangles();
    const auto down = Tree({{V(0, 0, 0), V(0.5f, 0, 0), V(0.5f, 0, 0.5f), V(0, 0, 0.5f)}});
    down->BuildShadowPolygons(100, V(0.2f, 0.3f, 0.2f), m_Identity);
    EXPECT_EQ(GetShadowTriangleCount(), 0);
}

TEST_F(ShadowTest, EightCastersAFrameAndEachNodeOnce)
{
    const auto tree = Tree(Grid(40, 4));
    COctree& t = const_cast<COctree&>(*tree);
    t.ResetShadows();
    const float at[3] = {4.25f, 14.75f, 25.25f};
    int nAdded = 0;
    for (float x : at)
        for (float z : at) {
            const int nBefore = GetShadowTriangleCount();
            t.AddShadowCaster(128, V(x, 0.2f, z), V(x, 0.5f, z), m_Flat);
            nAdded += GetShadowTriangleCount() > nBefore;
            EXPECT_LE(t.GetCasterCount(), 8);
        }
    EXPECT_EQ(t.GetCasterCount(), 8);
    EXPECT_EQ(nAdded, 8);
    // Next frame: a probe into a node already listed adds nothing.
    t.ResetShadows();
    ClearShadowTriangles();
    t.AddShadowCaster(128, V(4.25f, 0.2f, 4.25f), V(4.25f, 0.5f, 4.25f), m_Flat);
    const int n = GetShadowTriangleCount();
    EXPECT_GT(n, 0);
    t.AddShadowCaster(128, V(4.25f, 0.2f, 4.25f), V(4.5f, 0.5f, 4.0f), m_Flat);
    EXPECT_EQ(t.GetCasterCount(), 1);
    EXPECT_EQ(GetShadowTriangleCount(), n);
    // A probe over nothing finds no node.
    t.AddShadowCaster(128, V(60, 0.2f, 60), V(60, 0.5f, 60), m_Flat);
    EXPECT_EQ(t.GetCasterCount(), 1);
}

TEST_F(ShadowTest, AFullBufferDropsTheRest)
{
    const auto tree = Tree(Grid(20, 0.5f)); // 3,200 triangles
    tree->BuildShadowPolygons(255, V(10, 0, 10), m_Flat);
    EXPECT_EQ(GetShadowTriangleCount(), SHADOW_BUFFER_TRIANGLES);
    EXPECT_EQ(GetShadowRoom(), 0);
    // Without a buffer nothing is written anywhere.
    FreeShadowMeshBuffer();
    EXPECT_EQ(GetShadowRoom(), 0);
    EXPECT_EQ(GetShadowVertexPtr(), nullptr);
    tree->BuildShadowPolygons(255, V(10, 0, 10), m_Flat);
    EXPECT_EQ(GetShadowTriangleCount(), 0);
}
