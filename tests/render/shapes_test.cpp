/*
 * Checks the vertices, indices and primitive counts that the shape functions send to the device,
 * from flat quads and boxes to rings, domes, cylinders, helices and beams. A test calls a shape
 * function, reads the recorded draw from m_Draws and views its vertices as SScreenVertex or
 * SShapeVertex. Forget() stands between shapes in a test so that index 0 is again the first draw
 * of the next one. Rings, cylinders and the helix share a 15-degree step: 24 steps make a turn,
 * and a closed strip has 25 pairs, the last on the place of the first.
 */
#include "render/shapes.h"

#include <algorithm>
#include <cmath>

#include "draw_capture.h"

namespace {

class ShapesTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        InitShapeTables();
    }
};

TEST_F(ShapesTest, ScreenQuadsSitHalfAPixelUpLeftWithTheirFormat)
{
    DrawRect2D(10, 20, 110, 70, 0.0f, 0.25f, 1.0f, 0.75f, 0xFF112233, 0x00445566);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    EXPECT_EQ(Dev().Count("SetVertexShader " + std::to_string(FVF_SCREEN_VERTEX)), 1);
    const auto& d = Dev().m_Draws[0];
    EXPECT_EQ(d.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(d.nPrims, 2u);
    EXPECT_EQ(d.nStride, 32u);
    const auto v = d.As<SScreenVertex>();
    // Strip order: top left, top right, bottom left, bottom right. Each screen position is the
    // given one less 0.5, so 10 becomes 9.5 and 70 becomes 69.5.
    const float want[4][4] = {{9.5f, 19.5f, 0.0f, 0.25f}, {109.5f, 19.5f, 1.0f, 0.25f},
                              {9.5f, 69.5f, 0.0f, 0.75f}, {109.5f, 69.5f, 1.0f, 0.75f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, want[i][0]);
        EXPECT_EQ(v[i].y, want[i][1]);
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].u, want[i][2]);
        EXPECT_EQ(v[i].v, want[i][3]);
        EXPECT_EQ(v[i].diffuse, 0xFF112233u);
        EXPECT_EQ(v[i].specular, 0x00445566u);
    }

    Forget();
    const DWORD dif[4] = {1, 2, 3, 4}, spec[4] = {5, 6, 7, 8};
    DrawRect2DGradient(0, 0, 4, 4, 0, 0, 1, 1, dif, spec);
    DrawRect2DSize(10, 20, 100, 50, 0.0f, 0.25f, 1.0f, 0.75f, 0, 0);
    ASSERT_EQ(Dev().m_Draws.size(), 2u);
    const auto g = Dev().m_Draws[0].As<SScreenVertex>();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g[i].diffuse, dif[i]);
        EXPECT_EQ(g[i].specular, spec[i]);
    }
    const auto s = Dev().m_Draws[1].As<SScreenVertex>();
    EXPECT_EQ(s[3].x, 109.5f);
    EXPECT_EQ(s[3].y, 69.5f);
}

TEST_F(ShapesTest, FlatPrimitivesSetNoFormat)
{
    DrawRect2DRaw(0, 0, 1, 2, 3, 4, 0, 0, 1, 1, 7, 8, 0xFFFFFFFF);
    const D3DXVECTOR3 c4[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const DWORD dif[4] = {1, 2, 3, 4};
    DrawQuad2DFull(c4, 0, 0, 1, 1, dif, 9);
    EXPECT_EQ(Dev().Count("SetVertexShader"), 0);
    ASSERT_EQ(Dev().m_Draws.size(), 2u);
    const auto r = Dev().m_Draws[0].As<SShapeVertex>();
    // Vertex 2 pairs the first x with the second y and z, (0, 3, 4), so the quad leans in depth: z
    // is 1 at vertex 1 and 4 here.
    EXPECT_EQ(r[2].x, 0.0f);
    EXPECT_EQ(r[2].y, 3.0f);
    EXPECT_EQ(r[2].z, 4.0f);
    EXPECT_EQ(r[1].z, 1.0f);
    const auto q = Dev().m_Draws[1].As<SShapeVertex>();
    EXPECT_EQ(q[2].diffuse, 3u);
    EXPECT_EQ(q[2].u, 0.0f);
    EXPECT_EQ(q[2].v, 1.0f);
    EXPECT_EQ(q[1].u, 1.0f);
    EXPECT_EQ(q[1].v, 0.0f);
}

TEST_F(ShapesTest, CrossedQuadsAndPyramid)
{
    DrawRect2DPair(-1, 0, 1, 2, 0.5f, 0, 0, 1, 1, 0, 0);
    ASSERT_EQ(Dev().m_Draws.size(), 2u);
    const auto a = Dev().m_Draws[0].As<SShapeVertex>();
    const auto b = Dev().m_Draws[1].As<SShapeVertex>();
    // One quad spans x at z 0.5 and the other spans z at x 0.5: the same numbers with the axes
    // swapped, which makes the cross.
    EXPECT_EQ(a[1].x, 1.0f);
    EXPECT_EQ(a[1].z, 0.5f);
    EXPECT_EQ(b[1].x, 0.5f);
    EXPECT_EQ(b[1].z, 1.0f);

    Forget();
    DrawRect2DDivided(-1, 1, 2, 1, -3, -2, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    const auto& d = Dev().m_Draws[0];
    EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.nPrims, 8u);
    // Vertex 0 is the top and 5 the bottom. The other five run round the middle as 2, 1, 4, 3, 6
    // with u from 0 to 1; the ends 2 and 6 are separate vertices so that the texture does not run
    // backwards over the last side.
    const std::vector<WORD> idx = {0, 1, 2, 0, 6, 3, 0, 3, 4, 0, 4, 1, 4, 3, 5, 4, 5, 1, 2, 1, 5, 3, 6, 5};
    EXPECT_EQ(d.indices, idx);
    const auto v = d.As<SShapeVertex>();
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[0].y, 1.0f);
    EXPECT_EQ(v[5].y, -3.0f);
    EXPECT_EQ(v[2].z, -2.0f);
    EXPECT_EQ(v[4].z, 2.0f);
    EXPECT_FLOAT_EQ(v[1].v, 0.25f);  // equator a quarter down: 1 of a height of 4
    EXPECT_EQ(v[2].u, 0.0f);
    EXPECT_EQ(v[6].u, 1.0f);
    EXPECT_EQ(v[3].u, 0.75f);

    // A flat pyramid has no span: no division by zero.
    Forget();
    // Top and bottom are both at y 0, so v would be divided by a height of 0; the check refuses
    // NaN as well as infinity.
    DrawRect2DDivided(-1, 0, 1, 1, 0, -1, 0, 0, 1, 1, 0, 0);
    EXPECT_TRUE(std::isfinite(Dev().m_Draws[0].As<SShapeVertex>()[1].v));
}

TEST_F(ShapesTest, BoxWallsAndFrameWalkTheCornersInOrder)
{
    DrawRect2DStrip(-1, 2, -3, 1, 0, 3, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    EXPECT_EQ(Dev().m_Draws[0].nPrims, 8u);
    const auto v = Dev().m_Draws[0].As<SShapeVertex>();
    ASSERT_EQ(v.size(), 10u);
    const float corners[4][2] = {{-1, -3}, {-1, 3}, {1, 3}, {1, -3}};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(v[2 * c].x, corners[c][0]);
        EXPECT_EQ(v[2 * c].z, corners[c][1]);
        EXPECT_EQ(v[2 * c].y, 0.0f);
        EXPECT_EQ(v[2 * c].v, 1.0f);
        EXPECT_EQ(v[2 * c + 1].y, 2.0f);
        EXPECT_EQ(v[2 * c + 1].v, 0.0f);
        // u grows by 0.25 a vertex and not a pair, so the top of the last corner has 7 * 0.25 =
        // 1.75, beyond 1.
        EXPECT_EQ(v[2 * c].u, 0.25f * static_cast<float>(2 * c));
        EXPECT_EQ(v[2 * c + 1].u, 0.25f * static_cast<float>(2 * c + 1));
    }
    // The comparison takes in whole vertices, so the closing pair also goes back to u 0 and 0.25.
    EXPECT_EQ(0, std::memcmp(&v[8], &v[0], 2 * sizeof(SShapeVertex)));

    Forget();
    DrawRect2DStripF(-2, 0.5f, -2, 2, 0.5f, 2, 0, 0, 1, 1, 0, 0);
    const auto f = Dev().m_Draws[0].As<SShapeVertex>();
    // The two 0.5 values are heights in the wall call but widths here: the odd vertex of the
    // corner (-2, -2) moves in on x to -1.5 and out on z to -2.5, with y at 0.
    EXPECT_EQ(f[1].x, -1.5f);
    EXPECT_EQ(f[1].z, -2.5f);
    EXPECT_EQ(f[5].x, 1.5f);
    EXPECT_EQ(f[5].z, 2.5f);
    EXPECT_EQ(f[1].y, 0.0f);
}

TEST_F(ShapesTest, TablesHoldRingsAndRandomPoints)
{
    const SShapeTables& t = g_ShapeTables;
    // Entry i belongs to i * 15 degrees, so 6 is 90 and 12 is 180. The rings run the other way:
    // point 6 is 360 - 90 = 270.
    EXPECT_NEAR(t.m_fSin[6], 1.0f, 1e-6f);
    EXPECT_NEAR(t.m_fCos[12], -1.0f, 1e-6f);
    EXPECT_NEAR(t.m_UnitRings[0].z, 0.5f, 1e-6f);        // 360 degrees
    EXPECT_NEAR(t.m_UnitRings[6].x, -0.5f, 1e-6f);       // 270 degrees
    EXPECT_EQ(t.m_UnitRings[SHAPE_RING_POINTS].y, 1.0f);  // ring 1
    EXPECT_NEAR(t.m_SphereRings[0].y, -0.5f, 1e-6f);
    EXPECT_NEAR(t.m_SphereRings[12 * SHAPE_RING_POINTS].y, 0.5f, 1e-6f);
    EXPECT_NEAR(t.m_SphereRings[6 * SHAPE_RING_POINTS].z, 0.5f, 1e-6f);
    for (const auto& set : t.m_RandomSets)
        for (const auto& p : set)
            for (float c : {p.x, p.y, p.z}) {
                EXPECT_GE(c, -0.4f);
                EXPECT_LE(c, 0.4f);
            }
}

TEST_F(ShapesTest, RingsSpheresAndDomes)
{
    DrawRingBand(nullptr, 1, 2, 3, 4, 0.0f, 0.5f, 1.0f, 0.0f, 2.0f, 4.0f, 5.0f, 6.0f, 0);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    EXPECT_EQ(Dev().m_Draws[0].nPrims, 48u);
    auto v = Dev().m_Draws[0].As<SShapeVertex>();
    ASSERT_EQ(v.size(), 50u);
    // The unit ring has radius 0.5, so the widths 2 and 4 put the two edges at 1 and 2.
    EXPECT_NEAR(v[0].z, 1.0f, 1e-6f);
    EXPECT_NEAR(v[1].z, 2.0f, 1e-6f);
    EXPECT_EQ(v[0].y, 5.0f);
    EXPECT_EQ(v[1].y, 6.0f);
    EXPECT_EQ(v[1].diffuse, 2u);
    EXPECT_EQ(v[1].specular, 4u);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[1].v, 0.5f);
    EXPECT_EQ(v[48].u, 1.0f);

    Forget();
    DrawFlatRing(nullptr, 1, 2, 3, 4, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0);
    v = Dev().m_Draws[0].As<SShapeVertex>();
    EXPECT_EQ(v[0].u, -0.005f);
    EXPECT_EQ(v[1].v, -0.005f);
    EXPECT_EQ(v[16].u, 0.005f);   // pair 8: +
    EXPECT_EQ(v[32].u, -0.005f);  // pair 16: -

    Forget();
    DrawSphere(0, 0, 0.0f, 0.0f, 1.0f, 1.3f);
    ASSERT_EQ(Dev().m_Draws.size(), 12u);
    float vMin = 10, vMax = -10;
    for (const auto& d : Dev().m_Draws)
        for (const auto& x : d.As<SShapeVertex>()) {
            vMin = std::min(vMin, x.v);
            vMax = std::max(vMax, x.v);
        }
    // One band is 1.3 / 13 = 0.1 high, and twelve of them lead from 1.3 to 0.1.
    EXPECT_FLOAT_EQ(vMax, 1.3f);
    EXPECT_FLOAT_EQ(vMin, 0.1f);  // the top thirteenth unused
    const auto top = Dev().m_Draws[11].As<SShapeVertex>();
    EXPECT_NEAR(top[1].y, 0.5f, 1e-6f);

    Forget();
    DrawDome(2.0f, 1.0f, 0, 0, 0, 0, 1, 0.6f);
    ASSERT_EQ(Dev().m_Draws.size(), 6u);
    EXPECT_NEAR(Dev().m_Draws[0].As<SShapeVertex>()[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR(Dev().m_Draws[5].As<SShapeVertex>()[1].y, 1.0f, 1e-6f);
    EXPECT_NEAR(Dev().m_Draws[5].As<SShapeVertex>()[1].v, 0.0f, 1e-6f);

    Forget();
    DrawSphere7(0, 0, 0, 0, 1, 1, 0);
    ASSERT_EQ(Dev().m_Draws.size(), 7u);
    const auto s7 = Dev().m_Draws[6].As<SShapeVertex>();
    EXPECT_EQ(s7[0].y, 0.0f);
    EXPECT_EQ(s7[1].y, 1.0f);
    EXPECT_NEAR(s7[1].z, 0.5f * std::sin(105.0f * 3.14159265f / 180.0f), 1e-6f);  // ring 7: radius 0.5 sin 105
}

TEST_F(ShapesTest, DomeGradientFadesAlphaOrColour)
{
    DrawDomeGradient(1, 0, 1.0f, 1.0f, 0x80FF8040, 0, 0, 0, 1, 1, 0);
    ASSERT_EQ(Dev().m_Draws.size(), 6u);
    // The alpha factor falls by 1/6 a band while the colour bits stay: 0x80 at the base, 128 * 4/6
    // = 85 = 0x55 at band 2 and 0 at the top.
    EXPECT_EQ(Dev().m_Draws[0].As<SShapeVertex>()[0].diffuse, 0x80FF8040u);
    EXPECT_EQ(Dev().m_Draws[2].As<SShapeVertex>()[0].diffuse, 0x55FF8040u);  // f = 4/6: trunc(85.33)
    EXPECT_EQ(Dev().m_Draws[5].As<SShapeVertex>()[1].diffuse, 0x00FF8040u);

    Forget();
    DrawDomeGradient(1, 0, -1.0f, 1.0f, 0x80FF8040, 0, 0, 0, 1, 1, 0x4);
    // A negative amount turns the fade round, and with 0x4 it works on colour: black at the base,
    // FF8040 at the top, alpha 0 at both.
    EXPECT_EQ(Dev().m_Draws[0].As<SShapeVertex>()[0].diffuse, 0u);
    EXPECT_EQ(Dev().m_Draws[5].As<SShapeVertex>()[1].diffuse, 0x00FF8040u);

    // An amount beyond 1 would take the factor below 0: channels stay at 0.
    Forget();
    DrawDomeGradient(1, 0, 1.0f, 3.0f, 0xFFFFFFFF, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(Dev().m_Draws[5].As<SShapeVertex>()[1].diffuse, 0x00FFFFFFu);
}

TEST_F(ShapesTest, CylindersAndHexagon)
{
    DrawHalfCylinder(0, 0, 0, 0, 1, 1, 0.5f);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    // Twelve pairs, 15 degrees apart, make 22 triangles and stay open: the last pair is at u
    // 11/12, not 1.
    EXPECT_EQ(Dev().m_Draws[0].nPrims, 22u);
    auto v = Dev().m_Draws[0].As<SShapeVertex>();
    EXPECT_NEAR(v[1].z, 0.25f, 1e-6f);
    EXPECT_EQ(v[1].y, 1.0f);
    EXPECT_NEAR(v[22].u, 11.0f / 12.0f, 1e-6f);

    Forget();
    DrawCylinder(1.0f, 2.0f, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(Dev().m_Draws[0].nPrims, 48u);
    v = Dev().m_Draws[0].As<SShapeVertex>();
    // The strip starts at 345 degrees and goes down by 15, which brings pair 23 to 0 and pair 24
    // back to 345.
    EXPECT_NEAR(v[0].x, std::sin(345.0f * 3.14159265f / 180.0f), 1e-6f);  // width 2 / 2
    EXPECT_NEAR(v[46].z, 1.0f, 1e-6f);                                      // pair 23 at 0 degrees
    EXPECT_EQ(v[48].x, v[0].x);                                             // 345 again
    EXPECT_EQ(v[49].u, 1.0f);

    Forget();
    DrawHexagon(9, 9, 9, 9, 0x80FF0000, 0x11);
    const auto& d = Dev().m_Draws[0];
    EXPECT_EQ(d.nPrims, 6u);
    const std::vector<WORD> idx = {0, 2, 1, 0, 1, 6, 0, 6, 5, 0, 5, 4, 0, 4, 3, 0, 3, 2};
    EXPECT_EQ(d.indices, idx);
    const auto h = d.As<SShapeVertex>();
    // The centre keeps both colours and the rim loses alpha and specular, so the shape fades
    // outwards. The 9s passed in do not show up in u, which is 0.005 either side of 0.
    EXPECT_EQ(h[0].diffuse, 0x80FF0000u);
    EXPECT_EQ(h[0].specular, 0x11u);
    EXPECT_EQ(h[1].diffuse, 0x00FF0000u);
    EXPECT_EQ(h[1].specular, 0u);
    EXPECT_EQ(h[1].z, 0.5f);
    EXPECT_EQ(h[1].u, 0.005f);
    EXPECT_EQ(h[2].u, -0.005f);
}

TEST_F(ShapesTest, HelixTurnsBecomeStrips)
{
    // 2.5 turns of 24 steps are 60 steps, cut into strips of 24, 24 and 12, at two triangles a
    // step.
    DrawHelix(0, 0, 0.0f, 1.0f, 1.0f, 0.0f, 2.5f, 0.5f, 0.1f, 1.0f, 2.0f);
    ASSERT_EQ(Dev().m_Draws.size(), 3u);
    EXPECT_EQ(Dev().m_Draws[0].nPrims, 48u);
    EXPECT_EQ(Dev().m_Draws[1].nPrims, 48u);
    EXPECT_EQ(Dev().m_Draws[2].nPrims, 24u);
    // Each turn starts where the last ended.
    const auto a = Dev().m_Draws[0].As<SShapeVertex>();
    const auto b = Dev().m_Draws[1].As<SShapeVertex>();
    EXPECT_FLOAT_EQ(b[0].y, a[48].y);
    EXPECT_FLOAT_EQ(b[0].u, a[48].u);
    EXPECT_EQ(a[1].y - a[0].y, 0.5f);
    const auto c = Dev().m_Draws[2].As<SShapeVertex>();
    EXPECT_NEAR(c[24].u, 1.0f, 1e-5f);  // u end after 60 steps

    // These counts give no usable number of steps: 1e9 turns would be 2.4e10 steps, beyond a
    // 32-bit int.
    for (float turns : {0.0f, -1.0f, NAN, 1e9f}) {
        Forget();
        DrawHelix(0, 0, 0, 1, 1, 0, turns, 0.5f, 0.1f, 1, 2);
        EXPECT_TRUE(Dev().m_Draws.empty()) << turns;
    }
}

TEST_F(ShapesTest, BeamSegments)
{
    const D3DXVECTOR3 sideA(-0.5f, 0, 0), sideB(0.5f, 0, 0), zero(0, 0, 0);
    // The segment count is the whole part of the length plus 1, at most 23. Below the cap the
    // steps are 1 long and the last takes the rest: 5.3 gives 6 with a last step of 0.3. At the
    // cap they are equal: 40 / 23.
    struct {
        D3DXVECTOR3 to;
        int segments;
        float lastStep;
    } cases[] = {
        {{5.3f, 0, 0}, 6, 0.3f},
        {{0, 40, 0}, 23, 40.0f / 23.0f},
        {{0, 0, 0}, 1, 0.0f},
        {{0, 0, 22.0f}, 23, 22.0f / 23.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segments);
        Forget();
        DrawBeam(&zero, &c.to, &sideA, &sideB, 0.0f, 0.0f, 1.0f, 1.0f, 1, 2, 0, 0, 0, 0, 0, 0);
        ASSERT_EQ(Dev().m_Draws.size(), 1u);
        const auto& d = Dev().m_Draws[0];
        EXPECT_EQ(d.nPrims, static_cast<UINT>(2 * c.segments));
        const auto v = d.As<SShapeVertex>();
        const int m = c.segments;
        // The side offsets are opposite, so the mean of a pair lies on the centre line.
        const D3DXVECTOR3 mid = (D3DXVECTOR3(v[2 * m].x, v[2 * m].y, v[2 * m].z) +
                                 D3DXVECTOR3(v[2 * m + 1].x, v[2 * m + 1].y, v[2 * m + 1].z)) * 0.5f;
        EXPECT_NEAR(mid.x, c.to.x, 1e-4f);
        EXPECT_NEAR(mid.y, c.to.y, 1e-4f);
        EXPECT_NEAR(mid.z, c.to.z, 1e-4f);
        const D3DXVECTOR3 prev = (D3DXVECTOR3(v[2 * m - 2].x, v[2 * m - 2].y, v[2 * m - 2].z) +
                                  D3DXVECTOR3(v[2 * m - 1].x, v[2 * m - 1].y, v[2 * m - 1].z)) * 0.5f;
        const D3DXVECTOR3 gap = mid - prev;
        EXPECT_NEAR(D3DXVec3Length(&gap), c.lastStep, 1e-4f);
        // A beam without length has no distance to spread u over and stays at the start value.
        EXPECT_EQ(v[2 * m].u, c.segments == 1 && c.lastStep == 0.0f ? 0.0f : 1.0f);
        EXPECT_EQ(v[1].v, 1.0f);
        // Culling is off for the draw and back to counter-clockwise after.
        EXPECT_EQ(Dev().State(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
        EXPECT_EQ(Dev().Count("SetRenderState 22 1"), 1);
    }
}

TEST_F(ShapesTest, BeamArchJitterAndRoll)
{
    const D3DXVECTOR3 sideA(0, 0, 0), sideB(0, 0, 0), from(0, 0, 0), to(4, 0, 0);
    // Zero side offsets put both vertices of a pair on the centre line. A length of 4 gives five
    // segments, so a segment is 180 / 5 = 36 degrees of the arch.
    DrawBeam(&from, &to, &sideA, &sideB, 0, 0, 1, 1, 0, 0, 2.0f, 0, 0, 0, 0, 0);
    auto v = Dev().m_Draws[0].As<SShapeVertex>();
    EXPECT_NEAR(v[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR(v[4].y, 2.0f * std::sin(2.0f * 36.0f * 3.14159265f / 180.0f), 1e-5f);  // k = 2 of m = 5
    EXPECT_EQ(v[10].y, 0.0f);                                                          // the end does not rise

    // Jitter set n = ((250 + 3 * 100) / 100) mod 10 = 5, on inner pairs only.
    Forget();
    DrawBeam(&from, &to, &sideA, &sideB, 0, 0, 1, 1, 0, 0, 0, 0, 1.0f, 250, 0x103, 1);
    v = Dev().m_Draws[0].As<SShapeVertex>();
    EXPECT_EQ(v[0].x, 0.0f);
    // Vertices 2, 6 and 8 open pairs 1, 3 and 4; pair 1 sits at x 1 before the random point is
    // added.
    EXPECT_NEAR(v[2].x, 1.0f + g_ShapeTables.m_RandomSets[5][1].x, 1e-6f);
    EXPECT_NEAR(v[6].z, g_ShapeTables.m_RandomSets[5][3].z, 1e-6f);
    EXPECT_EQ(v[8].z, 0.0f);  // k = m - 1 untouched

    // Roll of 90 degrees about +x turns a side offset on y into one on z.
    Forget();
    const D3DXVECTOR3 up(0, 1, 0);
    DrawBeam(&from, &to, &up, &up, 0, 0, 1, 1, 0, 0, 0, 90.0f, 0, 0, 0, 0);
    v = Dev().m_Draws[0].As<SShapeVertex>();
    EXPECT_NEAR(std::fabs(v[0].z), 1.0f, 1e-5f);
    EXPECT_NEAR(v[0].y, 0.0f, 1e-5f);

    Forget();
    const D3DXVECTOR3 bad(NAN, 0, 0);
    // A NaN end gives no usable length, so nothing is drawn.
    DrawBeam(&from, &bad, &sideA, &sideB, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(Dev().m_Draws.empty());
}

}  // namespace
