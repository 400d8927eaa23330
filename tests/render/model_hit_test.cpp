// Collision triangle tests, model box and triangle queries, and points
// carried by frames.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/obj_file.h"
#include "render_fixture.h"
#include "testkit/model_writer.h"

namespace {

// Floor triangle at height h, normal +y, covering x, z in [0, 4] below the
// diagonal x + z = 4.
SOctTriangle Floor(float h)
{
    SOctTriangle t;
    t.Set(D3DXVECTOR3(0, h, 0), D3DXVECTOR3(0, h, 4), D3DXVECTOR3(4, h, 0));
    return t;
}

void ExpectVec(const D3DXVECTOR3& got, const D3DXVECTOR3& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST(CollisionTriangle, SegmentTests)
{
    const SOctTriangle t = Floor(0);
    EXPECT_FLOAT_EQ(t.n.y, 1.0f);
    struct {
        D3DXVECTOR3 p0, p1;
        bool bHit;
    } const kCases[] = {
        {{1, 1, 1}, {1, -1, 1}, true},   // through
        {{1, 1, 1}, {1, 0, 1}, true},    // ends on the plane
        {{1, -1, 1}, {1, 1, 1}, true},   // from behind
        {{0, 0, 0}, {2, 0, 1}, false},   // lies in the plane
        {{3, 1, 3}, {3, -1, 3}, false},  // beside the triangle
        {{1, 2, 1}, {1, 1, 1}, false},   // stops above
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.p1.x << "," << c.p1.y << "," << c.p1.z);
        EXPECT_EQ(t.HitSegment(c.p0, c.p1), c.bHit);
    }

    // The higher of two stacked floors wins.
    const SOctTriangle upper = Floor(2);
    D3DXVECTOR3 best(0, -1000, 0);
    EXPECT_TRUE(t.IntersectSegment({1, 5, 1}, {1, -5, 1}, &best));
    EXPECT_TRUE(upper.IntersectSegment({1, 5, 1}, {1, -5, 1}, &best));
    EXPECT_FALSE(t.IntersectSegment({1, 5, 1}, {1, -5, 1}, &best));
    ExpectVec(best, {1, 2, 1});
}

TEST(CollisionTriangle, WallsAreOneSided)
{
    // A wall in the plane x = 2 facing -x, over y and z in [0, 4] below the
    // diagonal y + z = 4.
    SOctTriangle w;
    w.Set(D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(2, 0, 4), D3DXVECTOR3(2, 4, 0));
    ASSERT_EQ(w.n, D3DXVECTOR3(-1, 0, 0));
    struct {
        D3DXVECTOR3 p0, p1;
        float fRecord;
        bool bHit;
        D3DXVECTOR3 out;
    } const kCases[] = {
        {{1, 1, 1}, {3, 1, 2}, -1, true, {2, 1, 2}},     // slides to the projection of the end
        {{3, 1, 1}, {1, 1, 1}, -1, false, {9, 9, 9}},    // from behind
        {{0, 1, 1}, {1.5f, 1, 1}, -1, false, {9, 9, 9}}, // short of it
        {{1, 1, 1}, {3, 1, 5}, -1, false, {9, 9, 9}},    // past its edge
        {{1, 1, 1}, {3, 1, 2}, 1.5f, false, {9, 9, 9}},  // a farther slide is already on record
        {{2, 1, 1}, {3, 1, 1}, -1, true, {2, 1, 1}},     // starts on the wall
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.p0.x << " to " << c.p1.x << "," << c.p1.z << " record " << c.fRecord);
        D3DXVECTOR3 record(0, c.fRecord, 0), out(9, 9, 9);
        EXPECT_EQ(w.HitWall(c.p0, c.p1, &record, &out), c.bHit);
        ExpectVec(out, c.out);
        if (c.bHit) {
            const D3DXVECTOR3 d = c.out - c.p0;
            EXPECT_FLOAT_EQ(record.y, D3DXVec3Length(&d));
        }
    }
}

TEST(CollisionTriangle, MovingSphere)
{
    const SOctTriangle t = Floor(0);
    // Ending 0.4 above the middle: the centre rests 0.5 above the floor.
    D3DXVECTOR3 contact(0, 0, 0);
    EXPECT_TRUE(t.SweepSphere({1, 2, 1}, {1, 0.4f, 1}, 0.5f, &contact));
    ExpectVec(contact, {1, 0.5f, 1});
    EXPECT_TRUE(t.HitSphere({1, 2, 1}, {1, 0.4f, 1}, 0.5f));

    // 0.3 beside the edge x = 0 (outside): 0.5 off the nearest edge point,
    // towards the end point.
    contact = D3DXVECTOR3(0, 0, 0);
    EXPECT_TRUE(t.SweepSphere({-0.3f, 1, 1}, {-0.3f, 0, 1}, 0.5f, &contact));
    ExpectVec(contact, {-0.5f, 0, 1});
    EXPECT_TRUE(t.HitSphere({-0.3f, 1, 1}, {-0.3f, 0, 1}, 0.5f));

    // Far away: nothing, and the contact point is untouched.
    contact = D3DXVECTOR3(7, 7, 7);
    EXPECT_FALSE(t.SweepSphere({1, 5, 1}, {1, 3, 1}, 0.5f, &contact));
    ExpectVec(contact, {7, 7, 7});
    EXPECT_FALSE(t.HitSphere({1, 5, 1}, {1, 3, 1}, 0.5f));

    // Two triangles each add a centre: the mean of the two.
    const SOctTriangle upper = Floor(0.2f);
    contact = D3DXVECTOR3(0, 0, 0);
    EXPECT_TRUE(t.SweepSphere({1, 2, 1}, {1, 0.4f, 1}, 0.5f, &contact));
    EXPECT_TRUE(upper.SweepSphere({1, 2, 1}, {1, 0.4f, 1}, 0.5f, &contact));
    ExpectVec(contact, {1, 0.6f, 1});
}

class ModelHit : public RenderTest {
protected:
    void TearDown() override
    {
        m_pModel.reset();
        g_fCollisionScale = 1.0f;
        RenderTest::TearDown();
    }
    // Frames "root" > "child", each with a quad mesh whose bounds are the
    // unit box around its origin; the child moved 10 along x, and each
    // mesh with one floor triangle as its collision face.
    CObjFile& Load()
    {
        testkit::ModelDesc d = testkit::MakeStaticQuadModel();
        const float b[10] = {-1, -1, -1, 1, 1, 1, 0, 0, 0, 1.7320508f};
        std::memcpy(d.frames[0].meshes[0].bounds, b, sizeof(b));
        testkit::ModelFrame child = d.frames[0];
        child.name = "child";
        child.matrix[12] = 10.0f;
        d.frames[0].children.push_back(child);
        const std::vector<uint8_t> image = testkit::WriteModel(d);
        m_pModel = std::make_unique<CObjFile>();
        EXPECT_TRUE(m_pModel->Create(&Dev(), image.data(), image.size(), "m.x", true));
        SObjFrame* root = m_pModel->m_Root.children[0].get();
        root->meshes[0]->hitFaces = {Floor(0)};
        root->children[0]->meshes[0]->hitFaces = {Floor(0)};
        D3DXMATRIX id;
        D3DXMatrixIdentity(&id);
        m_pModel->Update(&id, 0);
        return *m_pModel;
    }
    std::unique_ptr<CObjFile> m_pModel;
};

TEST_F(ModelHit, BoxesOfMeshesAndOfTheModel)
{
    CObjFile& m = Load();
    struct {
        D3DXVECTOR3 p0, p1;
        float fScale;
        bool bHit;
    } const kCases[] = {
        {{-5, 0, 0}, {5, 0, 0}, 1, true},           // through the root box
        {{10, 5, 0}, {10, 1.4f, 0}, 1, true},       // ends within 0.5 of the child box
        {{10, 5, 0}, {10, 1.6f, 0}, 1, false},      // stops short
        {{10, 5, 0}, {10, 1.6f, 0}, 0.5f, true},    // a smaller scale grows the sphere
        {{5, 5, 0}, {5, -5, 0}, 1, false},          // between the two
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.p1.x << "," << c.p1.y << " scale " << c.fScale);
        g_fCollisionScale = c.fScale;
        EXPECT_EQ(m.IntersectSegment(c.p0, c.p1), c.bHit);
    }
    g_fCollisionScale = 1;
    // The model's own box (-1..1) placed 20 along z.
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 0, 0, 20);
    EXPECT_TRUE(m.IntersectBounds({0, 5, 20}, {0, -5, 20}, &at));
    EXPECT_FALSE(m.IntersectBounds({0, 5, 0}, {0, -5, 0}, &at));
}

TEST_F(ModelHit, CollisionTrianglesOfFrames)
{
    CObjFile& m = Load();
    SObjFrame* root = m.m_Root.children[0].get();
    SObjFrame* child = root->children[0].get();

    EXPECT_TRUE(m.PickSegment({11, 2, 1}, {11, 0.3f, 1}, false));
    EXPECT_FALSE(m.PickSegment({11, 2, 1}, {11, 0.6f, 1}, false));
    // Near only: the child mesh is centred 2.2 from the end point.
    EXPECT_FALSE(m.PickSegment({12.2f, 2, 0}, {12.2f, 0.3f, 0}, true));

    // Radius 0: the first frame whose triangle the segment crosses; the
    // end point is left alone.
    D3DXVECTOR3 p1(11, -1, 1);
    EXPECT_EQ(m.FindHitFrame({11, 1, 1}, &p1, 0), child);
    ExpectVec(p1, {11, -1, 1});
    // With a radius the resting centre, in world space, replaces it.
    p1 = D3DXVECTOR3(11, 0.2f, 1);
    EXPECT_EQ(m.FindHitFrame({11, 2, 1}, &p1, 0.5f), child);
    ExpectVec(p1, {11, 0.5f, 1});
    p1 = D3DXVECTOR3(5, -1, 1);
    EXPECT_EQ(m.FindHitFrame({5, 1, 1}, &p1, 0.5f), nullptr);

    int n = 0;
    D3DXVECTOR3 hit;
    EXPECT_EQ(m.GetSegmentHit({11, 3, 1}, {11, -3, 1}, &hit, &n), child);
    ExpectVec(hit, {11, 0, 1});
    EXPECT_EQ(n, 2) << "the root's model frame, then its child";
    EXPECT_EQ(m.GetSegmentHit({1, 3, 1}, {1, -3, 1}, &hit, nullptr), root);
    EXPECT_EQ(m.GetSegmentHit({5, 3, 1}, {5, -3, 1}, &hit, nullptr), nullptr);
    ExpectVec(hit, {0, -1000, 0});
}

TEST_F(ModelHit, PointsCarriedByFrames)
{
    CObjFile& m = Load();
    SObjFrame* child = m.m_Root.children[0]->children[0].get();
    ExpectVec(TransformByFrame(child, {1, 2, 3}), {11, 2, 3});

    // The model turns 90 degrees about y and moves: a point on the child
    // goes with it, and the angle turns by the child's new facing.
    D3DXMATRIX turn, move, world;
    D3DXMatrixRotationY(&turn, D3DX_PI / 2);
    D3DXMatrixTranslation(&move, 0, 0, 5);
    D3DXMatrixMultiply(&world, &turn, &move);
    m.Update(&world, 0);
    float angle = 10.0f;
    const D3DXVECTOR3 p = TransformByFrameLocal(child, {11, 2, 3}, &angle);
    ExpectVec(p, {3, 2, -6});
    EXPECT_NEAR(angle, 10.0f + child->fFacing, 1e-4f);
    EXPECT_NEAR(child->fFacing, 90.0f, 1e-3f);
}

}  // namespace
