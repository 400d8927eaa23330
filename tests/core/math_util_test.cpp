// Angles, vector tests, world matrices and curves against hand-computed
// values (headings: 0 = +z, 90 = +x; row vectors, left-handed).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/frame_util.h"
#include "core/math_util.h"

namespace {

// Absolute tolerance, not relative. Floats near 480 are about 3e-5 apart, so it still works there,
// but above 1024 the spacing exceeds 1e-4, which is why checks on larger screen values pass a
// wider one.
constexpr float kEps = 1e-4f;

void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float eps = kEps)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// A mismatch is reported with one-based row and column digits, the way D3DX names its members:
// m[0][3] shows as element 14.
void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = kEps)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i + 1 << j + 1;
}

// Treats v as a point: D3DXVec3TransformCoord takes w as 1 and divides by the resulting w, so the
// matrix's translation counts.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, &v, &m);
    return r;
}

// Treats v as a direction: D3DXVec3TransformNormal leaves the translation row out, so only
// rotation and scale show in the result.
D3DXVECTOR3 ApplyNormal(const D3DXMATRIX& m, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 r;
    D3DXVec3TransformNormal(&r, &v, &m);
    return r;
}

// Stand-ins for the camera and the device, restored after each test.
float g_fTestYaw = 0.0f;
float TestYaw() { return g_fTestYaw; }

// These hold nothing useful until UseTestCamera fills them, and they reach the code under test
// only while TestViewState is installed as the hook.
D3DVIEWPORT8 g_TestViewport;
D3DXMATRIX g_TestProj, g_TestView;
void TestViewState(D3DVIEWPORT8* vp, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *vp = g_TestViewport;
    *proj = g_TestProj;
    *view = g_TestView;
}

int g_nTestW = 640, g_nTestH = 480;
void TestScreenSize(int* w, int* h)
{
    *w = g_nTestW;
    *h = g_nTestH;
}

class MathUtil : public ::testing::Test {
protected:
    // The hooks outlive a fixture object, so one left installed would feed its yaw, camera or
    // screen size to whichever test runs next.
    void TearDown() override
    {
        SetCameraYawHook(nullptr);
        SetViewStateHook(nullptr);
        SetScreenSizeHook(nullptr);
    }

    // A camera at (3, 8, -12) looking at (0, 1, 0) on a 640 x 480 viewport.
    static void UseTestCamera()
    {
        g_TestViewport = D3DVIEWPORT8{0, 0, 640, 480, 0.0f, 1.0f};
        D3DXVECTOR3 eye(3, 8, -12), at(0, 1, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&g_TestView, &eye, &at, &up);
        // The field of view is in radians, 15 degrees vertically. The aspect ratio has to match
        // the 640 x 480 viewport, or horizontal positions would be stretched.
        D3DXMatrixPerspectiveFovLH(&g_TestProj, 0.2617994f, 640.0f / 480.0f, 2.0f, 1000.0f);
        SetViewStateHook(TestViewState);
    }
};

}  // namespace

TEST_F(MathUtil, GetAngleDegFollowsTheHeadingConvention)
{
    struct Case {
        double z, x;
        float expected;
    };
    // The z component comes first, so {0, 1} means +x and gives 90. The last row guards the top of
    // the range: -1e-12 is a heading a hair under 360, which becomes exactly 360 when rounded to
    // float and has to come out as 0. {0, 0} has no direction and gives 0.
    const Case cases[] = {
        {1, 0, 0},      {0, 1, 90},      {-1, 0, 180},   {0, -1, 270}, {0, 0, 0},
        {1, 1, 45},     {-1, 1, 135},    {-1, -1, 225},  {1, -1, 315}, {5, 0, 0},
        {1e-9, -1, 270}, {1, -1e-12, 0},
    };
    for (const auto& c : cases) {
        const float a = GetAngleDeg(c.z, c.x);
        EXPECT_NEAR(a, c.expected, kEps) << "z " << c.z << " x " << c.x;
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    // The heights differ on purpose and must not matter. From (1, 1) to (2, 1) in x and z is one
    // step along +x, hence 90, and v points along -x, hence 270.
    D3DXVECTOR3 from(1, 5, 1), to(2, -3, 1), v(-2, 9, 0);
    EXPECT_NEAR(GetAngleToPoint(&from, &to), 90.0f, kEps);
    EXPECT_NEAR(GetVecAngle(&v), 270.0f, kEps);
}

TEST_F(MathUtil, CameraRelativeAngleAddsYawAndRoundsHalvesUp)
{
    SetCameraYawHook(TestYaw);
    struct Case {
        double z, x;
        float yaw;
        int expected;
    };
    // The heading and the yaw are added, rounded to a whole degree and kept in 0 to 359. Rounding
    // can itself reach a full turn, as with 359.6, so a wrap made only before rounding would
    // return 360.
    const Case cases[] = {
        {1, 0, 0.0f, 0},
        {1, 0, 89.5f, 90},    // half rounds up
        {1, 0, 89.49f, 89},
        {0, -1, 90.0f, 0},    // 270 + 90 wraps to 0, not 360
        {0, 1, 300.0f, 30},   // 390 wraps
        {1, 0, 359.6f, 0},    // rounds up to a full turn
        {0, 0, 45.0f, 45},    // zero direction: the yaw alone
        {-1, 0, -90.0f, 90},
    };
    for (const auto& c : cases) {
        g_fTestYaw = c.yaw;
        EXPECT_EQ(GetCameraRelativeAngle(c.z, c.x), c.expected) << "yaw " << c.yaw;
    }
    // With no hook installed the yaw counts as zero, so +x gives its plain heading.
    SetCameraYawHook(nullptr);
    EXPECT_EQ(GetCameraRelativeAngle(0, 1), 90);
}

TEST_F(MathUtil, DirectionAnglesGiveHeadingAndPitch)
{
    struct Case {
        D3DXVECTOR3 dir;
        float heading, pitch;
    };
    // Pitch is negative for upward directions: (0, 1, -1) climbs at 45 degrees and gives -45.
    // Straight up or down has no heading, and 0 is expected there. The inputs aren't unit length,
    // so the result must not depend on their size.
    const Case cases[] = {
        {{0, 0, 1}, 0, 0},     {{1, 0, 0}, 90, 0},    {{0, 0, -3}, 180, 0},
        {{0, 1, 0}, 0, -90},   {{0, -1, 0}, 0, 90},   {{0, 1, -1}, 180, -45},
        {{1, -1, 0}, 90, 45},  {{-2, 2, 0}, 270, -45},
    };
    for (const auto& c : cases) {
        D3DXVECTOR3 out;
        GetDirectionAngles(&out, &c.dir);
        ExpectVec(out, c.heading, c.pitch, 0, 1e-3f);
    }
}

TEST_F(MathUtil, WrappingAndAngleDelta)
{
    struct WrapCase {
        float in, expected;
    };
    // The last row is the delicate one: -1e-8 + 360 rounds to exactly 360 in float, which lies
    // outside the half-open range, so 0 is required. 1085 is three turns and 5 degrees.
    const WrapCase wraps[] = {{0, 0}, {359.5f, 359.5f}, {360, 0}, {370, 10}, {-10, 350},
                              {720, 0}, {-360, 0}, {1085, 5}, {-1e-8f, 0}};
    for (const auto& c : wraps)
        EXPECT_NEAR(WrapDegrees(c.in), c.expected, kEps) << c.in;
    // Huge angles end (stepping by 360 would never change them).
    const float huge = WrapDegrees(1e30f);
    EXPECT_GE(huge, 0.0f);
    EXPECT_LT(huge, 360.0f);
    EXPECT_TRUE(std::isnan(WrapDegrees(std::numeric_limits<float>::infinity())));

    // INT_MIN lies 128 below a multiple of 360, so its remainder is -128 and the answer -128 + 360
    // = 232. It can't be negated in an int, so it also catches code that flips the sign first.
    const int ints[][2] = {{-1, 359}, {720, 0}, {359, 359}, {360, 0}, {-360, 0}, {-721, 359}, {INT_MIN, 232}};
    for (const auto& c : ints)
        EXPECT_EQ(WrapDegreesInt(c[0]), c[1]) << c[0];

    struct DeltaCase {
        float a, b;
        bool flag;
        float expected;
    };
    // The result is the signed shortest turn from a to b, so 350 to 10 is +20 across the wrap.
    // Exactly half a turn is equally short both ways, and there the flag alone picks the sign:
    // true gives 180 and false -180, whichever angle comes first.
    const DeltaCase deltas[] = {
        {350, 10, false, 20}, {10, 350, false, -20}, {0, 180, true, 180}, {0, 180, false, -180},
        {180, 0, true, 180},  {180, 0, false, -180}, {30, 100, false, 70}, {100, 30, true, -70},
        {90, 90, false, 0},
    };
    for (const auto& c : deltas)
        EXPECT_FLOAT_EQ(AngleDelta(c.a, c.b, c.flag), c.expected) << c.a << " -> " << c.b;

    // Rounding can push a computed sine or cosine slightly past 1, where the plain functions
    // return NaN. Out-of-range input is treated as the nearest limit instead, so 2 gives a quarter
    // turn.
    EXPECT_FLOAT_EQ(SafeAsin(2.0f), 1.5707964f);
    EXPECT_FLOAT_EQ(SafeAsin(-2.0f), -1.5707964f);
    EXPECT_FLOAT_EQ(SafeAsin(0.5f), std::asin(0.5f));
    EXPECT_FLOAT_EQ(SafeAcos(1.5f), 0.0f);
    EXPECT_FLOAT_EQ(SafeAcos(-1.5f), 3.141593f);
    EXPECT_FLOAT_EQ(SafeAcos(0.5f), std::acos(0.5f));

    // A positive angle in RotateXZ takes +z to -x, the opposite sense to headings, where 90 is +x.
    // RotateXY takes +x to +y. The coordinate off the plane keeps its value in both.
    D3DXVECTOR3 v(0, 7, 1);
    RotateXZ(&v, 90);
    ExpectVec(v, -1, 7, 0);
    float xy[3] = {1, 0, 5};
    RotateXY(xy, 90);
    EXPECT_NEAR(xy[0], 0, kEps);
    EXPECT_NEAR(xy[1], 1, kEps);
    EXPECT_EQ(xy[2], 5);
}

TEST_F(MathUtil, InterpolationAndColours)
{
    EXPECT_FLOAT_EQ(Lerp(2, 6, 0.25f), 3);
    EXPECT_FLOAT_EQ(Lerp(2, 6, 1.5f), 8);  // not clamped
    EXPECT_NEAR(CosineInterp(0, 10, 0), 0, kEps);
    EXPECT_NEAR(CosineInterp(0, 10, 0.5f), 5, kEps);
    EXPECT_NEAR(CosineInterp(0, 10, 1), 10, kEps);
    // A straight line would already have reached 1 at t = 0.1, so anything below that shows the
    // slow start.
    EXPECT_LT(CosineInterp(0, 10, 0.1f), 1.0f);  // eased start

    // Rows are start, end, value and expected fraction. {5, 5, 3} is an empty range, where a plain
    // division by end - start would divide by zero, and 0 is expected.
    const float inv[][4] = {{0, 10, 15, 1}, {0, 10, -5, 0}, {5, 5, 3, 0}, {0, 10, 2.5f, 0.25f}};
    for (const auto& c : inv)
        EXPECT_FLOAT_EQ(InverseLerpClamped(c[0], c[1], c[2]), c[3]);

    struct ColourCase {
        DWORD c1, c2;
        float t;
        DWORD expected;
    };
    // All four channels are blended separately, alpha included. At 0.5 the alpha falls from 255
    // and the others rise from 0, yet each ends at 0x7F because it is the blended value that loses
    // its fraction.
    const ColourCase colours[] = {
        {0xFF000000, 0x00FFFFFF, 0.0f, 0xFF000000},
        {0xFF000000, 0x00FFFFFF, 1.0f, 0x00FFFFFF},
        {0xFF000000, 0x00FFFFFF, 0.5f, 0x7F7F7F7F},  // 127.5 truncated
        {0x10204080, 0x10204080, 0.3f, 0x10204080},
        {0xFF000000, 0x00FFFFFF, 2.0f, 0x00FFFFFF},   // kept within each channel
        {0xFF000000, 0x00FFFFFF, -1.0f, 0xFF000000},
    };
    for (const auto& c : colours)
        EXPECT_EQ(LerpColor(c.c1, c.c2, c.t), c.expected) << std::hex << c.c1 << " " << c.c2 << " " << c.t;

    // The difference is signed: lowering a channel works.
    const BYTE c1[4] = {200, 10, 0, 255}, c2[4] = {100, 20, 255, 0};
    // LerpColorChannels truncates the step rather than the sum, so falling channels round
    // differently than in LerpColor: 255 to 0 at 0.5 gives 128 here and 127 there.
    BYTE out[4];
    LerpColorChannels(out, c1, c2, 0.5f);
    EXPECT_EQ(out[0], 150);
    EXPECT_EQ(out[1], 15);
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 128);  // 255 + trunc(-127.5)
    // Results are limited to the byte range, not to the two end colours: 200 + 3 * -100 = -100
    // becomes 0, below the end value of 100, and 3 * 255 = 765 becomes 255.
    LerpColorChannels(out, c1, c2, 3.0f);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 255);

    // Only the top byte of the second argument is used; the lower three bytes come from the first.
    EXPECT_EQ(SetColorAlpha(0x12345678, 0xABCDEF01), 0xAB345678u);
}

TEST_F(MathUtil, VectorHelpersAndSegments)
{
    EXPECT_FLOAT_EQ(VecLength(2, 3, 6), 7);
    EXPECT_FLOAT_EQ(VecDot(1, 2, 3, 4, 5, 6), 32);
    EXPECT_FLOAT_EQ(VecDistance(1, 1, 1, 3, 4, 7), 7);
    EXPECT_FLOAT_EQ(DistanceSq2D(1, 1, 4, 5), 25);
    EXPECT_FLOAT_EQ(Distance2D(1, 1, 4, 5), 5);
    D3DXVECTOR3 n;
    // A zero vector has no direction. It stays zero, where dividing by its length would give NaN.
    VecNormalize(&n, 0, 0, 0);
    ExpectVec(n, 0, 0, 0);
    VecNormalize(&n, 0, 3, 4);
    ExpectVec(n, 0, 0.6f, 0.8f);
    D3DXVECTOR3 a(4, 5, 6), b(1, 1, 1), d;
    // The output is the last argument here, while VecNormalize takes it first. The result is the
    // first operand minus the second.
    VecSub(&a, &b, &d);
    ExpectVec(d, 3, 4, 5);

    D3DXVECTOR3 x(2, 0, 0), y(0, 3, 0), zero(0, 0, 0), negx(-1, 0, 0);
    EXPECT_NEAR(VecCosAngle(&x, &y), 0, kEps);
    EXPECT_NEAR(VecCosAngle(&x, &negx), -1, kEps);
    // With a zero-length vector no angle exists, and the expected cosine is 1, as if the two
    // pointed the same way.
    EXPECT_EQ(VecCosAngle(&x, &zero), 1.0f);

    struct SegCase {
        D3DXVECTOR3 a, b, p, expected;
    };
    // The first three points project to 0.3, -0.3 and 1.3 of the way along the segment; the last
    // two are held at the ends. The degenerate row has a squared length of zero, so the projection
    // can't be divided out.
    const SegCase segs[] = {
        {{0, 0, 0}, {10, 0, 0}, {3, 5, 0}, {3, 0, 0}},
        {{0, 0, 0}, {10, 0, 0}, {-3, 5, 0}, {0, 0, 0}},
        {{0, 0, 0}, {10, 0, 0}, {13, 5, 0}, {10, 0, 0}},
        {{0, 0, 0}, {10, 0, 0}, {10, 1, 0}, {10, 0, 0}},
        {{2, 2, 2}, {2, 2, 2}, {9, 9, 9}, {2, 2, 2}},  // A = B gives A
    };
    for (const auto& c : segs) {
        D3DXVECTOR3 out;
        ClosestPointOnSegment(&out, &c.a, &c.b, &c.p);
        ExpectVec(out, c.expected.x, c.expected.y, c.expected.z);
    }

    const D3DXVECTOR3 square[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    // The edge that closes the loop, from the last corner back to the first, is x = 0. So it is
    // nearLeft that fails if the wrap is missing, while nearClosing sits half a unit from the edge
    // z = 10, between the third and fourth corners.
    const D3DXVECTOR3 nearLeft(0.5f, 0, 5), centre(5, 0, 5), nearClosing(5, 0, 9.5f);
    EXPECT_TRUE(IsNearPolygonEdge(&nearLeft, square, 4, 1.0f));
    EXPECT_TRUE(IsNearPolygonEdge(&nearClosing, square, 4, 1.0f));
    EXPECT_FALSE(IsNearPolygonEdge(&centre, square, 4, 1.0f));
    EXPECT_FALSE(IsNearPolygonEdge(&nearLeft, square, 4, 0.5f));  // strictly closer
    EXPECT_FALSE(IsNearPolygonEdge(&nearLeft, square, 0, 1.0f));
}

TEST_F(MathUtil, RandomPointInBoxDrawsXThenYThenZ)
{
    // The first three draws after seeding with 12345 are 1, 96 and 21 mod 100.
    SetRandomSeed(12345);
    // Equal z limits check an empty range: the offset is a fraction of zero, so z has to be 5
    // whatever is drawn.
    const D3DXVECTOR3 lo(-10, 0, 5), hi(10, 50, 5);
    D3DXVECTOR3 out;
    RandomPointInBox(&out, &lo, &hi);
    // Each draw mod 100 is a percentage of the way from lo to hi: x is -10 + 20 * 0.01 = -9.8 and
    // y is 50 * 0.96 = 48. Drawing y before x would give x = 9.2 instead.
    ExpectVec(out, -9.8f, 48, 5, 1e-5f);
    for (int i = 0; i < 200; ++i) {
        RandomPointInBox(&out, &lo, &hi);
        EXPECT_GE(out.x, -10);
        EXPECT_LT(out.x, 10);  // 99/100 of the way at most
        EXPECT_GE(out.y, 0);
        EXPECT_LT(out.y, 50);
    }
}

TEST_F(MathUtil, PointInTriangleAndQuad)
{
    struct Case {
        float px, py;
        int expected;
    };
    // Points on an edge or corner count as inside; (2, 2) lies on the sloping side x + y = 4. (5,
    // -1) satisfies the same equation but lies beyond the corner (4, 0), so an edge test that
    // ignores the other sides would wrongly accept it. Listing the corners the other way round
    // flips the sign of every cross product and must not change the answer.
    const Case cases[] = {{1, 1, 1}, {0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {3, 3, 0}, {-0.1f, 1, 0}, {5, -1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsPointInTriangle2D(0, 0, 4, 0, 0, 4, c.px, c.py), c.expected) << c.px << "," << c.py;
        EXPECT_EQ(IsPointInTriangle2D(0, 0, 0, 4, 4, 0, c.px, c.py), c.expected) << "other winding";
    }
    // (3, 1) and (1, 3) lie on opposite sides of the diagonal from the first corner to the third,
    // so covering only one of those two triangles would fail one of them.
    const D3DXVECTOR2 quad[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    EXPECT_EQ(IsPointInQuad2D(quad, 3, 1), 1);
    EXPECT_EQ(IsPointInQuad2D(quad, 1, 3), 1);
    EXPECT_EQ(IsPointInQuad2D(quad, 4, 4), 1);
    EXPECT_EQ(IsPointInQuad2D(quad, 5, 2), 0);
}

TEST_F(MathUtil, SphereAgainstConeAndSegment)
{
    // The cone is given by its half angle in radians, here 30 degrees. dir2 is not unit length;
    // its length goes in as a separate argument, and doubling both must leave the answer the same.
    const float half = 30.0f * 0.017453292f;
    const D3DXVECTOR3 apex(0, 0, 0), dir(0, 0, 1), dir2(0, 0, 2);
    // Centre 60 degrees off the axis at distance 10: the sphere reaches
    // within the cone once asin(r / 10) exceeds 30 degrees (r > 5).
    const D3DXVECTOR3 off(10 * std::sin(1.0471976f), 0, 10 * std::cos(1.0471976f));
    struct Case {
        D3DXVECTOR3 centre;
        float r;
        const D3DXVECTOR3* dir;
        float dirLen;
        int expected;
    };
    // An expected 1 means fully outside and 0 means touching or within. The two off rows bracket
    // the limit, radius 5, from either side.
    const Case cases[] = {
        {{0, 0, 10}, 1, &dir, 1, 0},  {{10, 0, 0}, 1, &dir, 1, 1}, {off, 4.9f, &dir, 1, 1},
        {off, 5.1f, &dir, 1, 0},      {off, 5.1f, &dir2, 2, 0},    {{0, 0, -10}, 2, &dir, 1, 1},
        {{0, 0, 0}, 5, &dir, 1, 1},   // centred on the apex
        {{0, 3, 0}, 5, &dir, 1, 0},   // contains the apex
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSphereOutsideCone(&c.centre, c.r, &apex, half, c.dir, c.dirLen), c.expected)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.r;

    struct SegCase {
        D3DXVECTOR3 a, b;
        int expected;
    };
    const D3DXVECTOR3 sc(0, 0, 0);
    // In the fourth row the nearest point of the segment is its end (2, 0.5), about 2.06 from the
    // centre, so the test has to limit itself to the segment and not use the endless line.
    // Segments of zero length come down to a plain distance check.
    const SegCase segs[] = {
        {{0.5f, 0, 0}, {20, 0, 0}, 1},    // an end inside
        {{-5, 0.5f, 0}, {5, 0.5f, 0}, 1}, // passes through
        {{-5, 2, 0}, {5, 2, 0}, 0},       // passes beside
        {{2, 0.5f, 0}, {5, 0.5f, 0}, 0},  // the line would hit, the segment stops short
        {{9, 9, 9}, {9, 9, 9}, 0},        // a point segment far away
        {{0.2f, 0, 0}, {0.2f, 0, 0}, 1},  // a point segment inside
    };
    for (const auto& c : segs)
        EXPECT_EQ(SegmentHitsSphere(1.0f, &sc, &c.a, &c.b), c.expected)
            << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
}

TEST_F(MathUtil, ProjectionAndVirtualScreen)
{
    // Defaults before the device exists: identity on 640 x 480.
    D3DXVECTOR3 p(0, 0, 0.5f), out;
    // Under identity matrices x and y run from -1 to 1 across the viewport, so 0, 0 lands in the
    // middle, and z passes through unchanged.
    ProjectToScreen(&p, &out, nullptr);
    ExpectVec(out, 320, 240, 0.5f);

    UseTestCamera();
    const D3DXVECTOR3 at(0, 1, 0);
    // The camera looks straight at this point, so it has to land in the centre of the viewport.
    ProjectToScreen(&at, &out, nullptr);
    EXPECT_NEAR(out.x, 320, 1e-2f);
    EXPECT_NEAR(out.y, 240, 1e-2f);
    D3DXMATRIX world;
    // Moving the origin up by 1 puts it on the point projected before, so going through a world
    // matrix must give the same screen position and depth.
    D3DXMatrixTranslation(&world, 0, 1, 0);
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR3 viaWorld;
    ProjectToScreen(&origin, &viaWorld, &world);
    ExpectVec(viaWorld, out.x, out.y, out.z, 1e-3f);
    const D3DXVECTOR3 above(0, 2, 0);
    ProjectToScreen(&above, &out, nullptr);
    EXPECT_LT(out.y, 240);  // up is toward the top of the screen

    g_nTestW = 1280;
    g_nTestH = 960;
    SetScreenSizeHook(TestScreenSize);
    // Two vertices per stride; the fields after x and y stay untouched.
    for (size_t stride : {size_t(28), size_t(32)}) {
        // The stride is in bytes, so two vertices take 2 * stride / 4 floats. The fill value 9
        // shows up any write outside x and y.
        std::vector<float> buf(stride / 2, 9.0f);  // two vertices' worth of floats
        auto* bytes = reinterpret_cast<unsigned char*>(buf.data());
        const float first[2] = {640, 480}, second[2] = {0, 240};
        std::memcpy(bytes, first, 8);
        std::memcpy(bytes + stride, second, 8);
        // Each function is tied to one vertex size: ScaleVertsToScreen steps by 28 bytes and
        // ScaleVertsToScreen2 by 32. With the wrong one the second vertex would be read from the
        // wrong place.
        if (stride == 28)
            ScaleVertsToScreen(buf.data(), 2);
        else
            ScaleVertsToScreen2(buf.data(), 2);
        float v[2];
        std::memcpy(v, bytes, 8);
        // The virtual 640 x 480 layout is scaled to the real size and then moved half a pixel,
        // because Direct3D 8 puts pixel centres on whole coordinates: 640 * 1280 / 640 - 0.5 =
        // 1279.5. Position 0 therefore becomes -0.5.
        EXPECT_NEAR(v[0], 1279.5f, 1e-3f);
        EXPECT_NEAR(v[1], 959.5f, 1e-3f);
        std::memcpy(v, bytes + stride, 8);
        EXPECT_NEAR(v[0], -0.5f, 1e-3f);
        EXPECT_NEAR(v[1], 479.5f, 1e-3f);
        EXPECT_EQ(buf[2], 9.0f);
        // This is the last float of the first vertex, index 6 or 7 depending on the stride, just
        // before the second vertex begins.
        EXPECT_EQ(buf[stride / 4 - 1], 9.0f);
    }
}

TEST_F(MathUtil, WorldAndBillboardMatrices)
{
    const D3DXVECTOR3 pos(1, 2, 3), two(2, 2, 2), one(1, 1, 1), yaw90(90, 0, 0), none(0, 0, 0);
    D3DXMATRIX m;
    // Scale, then turn +z to +x, then move.
    BuildWorldMatrix(&m, &pos, &two, &yaw90);
    // (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved to (3, 2, 3). Moving before
    // scaling would double the position as well.
    ExpectVec(Apply(m, {0, 0, 1}), 3, 2, 3);
    // The angle vector holds heading, pitch and roll in x, y and z. Two quarter turns expose their
    // order: pitching first would leave the x axis alone, and the roll would then end at (1, 3, 3)
    // instead of (1, 2, 4).
    const D3DXVECTOR3 pitchRoll(0, 90, 90);
    BuildWorldMatrix(&m, &pos, &one, &pitchRoll);
    ExpectVec(Apply(m, {1, 0, 0}), 1, 2, 4);  // roll x->y, then pitch y->z

    UseTestCamera();
    // A billboard's axes come out as the view's axes: it faces the camera.
    BuildBillboardMatrix(&m, &pos, &one, &none);
    // With row vectors the left matrix acts first, so this is the object's matrix followed by the
    // view.
    D3DXMATRIX mv = m * g_TestView;
    ExpectVec(ApplyNormal(mv, {1, 0, 0}), 1, 0, 0);
    ExpectVec(ApplyNormal(mv, {0, 1, 0}), 0, 1, 0);
    ExpectVec(ApplyNormal(mv, {0, 0, 1}), 0, 0, 1);
    ExpectVec(Apply(m, {0, 0, 0}), 1, 2, 3);

    // Turned about the view axis: local x shows as screen up.
    BuildRotatedBillboardMatrix(&m, &pos, &two, 90);
    mv = m * g_TestView;
    ExpectVec(ApplyNormal(mv, {1, 0, 0}), 0, 2, 0);

    // Facing a direction: local z goes along it; a zero direction keeps the
    // object's own axes.
    const D3DXVECTOR3 dirX(5, 0, 0), zero(0, 0, 0);
    // The direction has length 5, yet the local z axis must come out with length 1, so only the
    // scale argument may affect size.
    BuildLookAtBillboardMatrix(&m, &pos, &one, &none, &dirX);
    ExpectVec(ApplyNormal(m, {0, 0, 1}), 1, 0, 0);
    ExpectVec(ApplyNormal(m, {0, 1, 0}), 0, 1, 0);
    BuildLookAtBillboardMatrix(&m, &pos, &one, &none, &zero);
    ExpectVec(ApplyNormal(m, {0, 0, 1}), 0, 0, 1);
    ExpectVec(Apply(m, {0, 0, 0}), 1, 2, 3);

    // Between two points: they project 160 pixels apart left to right, a
    // screen heading of 90, turned by 180.
    SetViewStateHook(nullptr);
    const D3DXVECTOR3 p1(0, 0, 0), p2(0.5f, 0, 0);
    D3DXMATRIX expected;
    BuildBillboardBetween(&m, &pos, &one, &p1, &p2);
    // The expected matrix comes from BuildRotatedBillboardMatrix, checked above, which leaves the
    // angle, 90 + 180 = 270, as the thing under test.
    BuildRotatedBillboardMatrix(&expected, &pos, &one, 270);
    ExpectMatrixNear(m, expected);

    // Pitch and roll on top of an existing matrix: pitch is offset by 10.
    D3DXMatrixIdentity(&m);
    const D3DXVECTOR3 minus10(0, -10, 0), eighty(0, 80, 0);
    // A pitch of -10 cancels the built-in offset, leaving scale and move: (1, 1, 1) doubled plus
    // (1, 2, 3) is (3, 4, 5).
    BuildPitchRollMatrix(&m, &pos, &two, &minus10);
    ExpectVec(Apply(m, {1, 1, 1}), 3, 4, 5);
    // The function builds on what the matrix already holds, so the earlier scale and move have to
    // be cleared first.
    D3DXMatrixIdentity(&m);
    BuildPitchRollMatrix(&m, &pos, &one, &eighty);
    ExpectVec(Apply(m, {0, 1, 0}), 1, 2, 4);  // pitch 90: y -> z
}

TEST_F(MathUtil, PolylineRatiosAndInterpolation)
{
    // The segments are 1 and 3 long, so the middle point lies at 1 / 4 of the total length.
    const D3DXVECTOR3 pts[3] = {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}};
    float ratios[3];
    CalcSegmentLengthRatios(ratios, pts, 3);
    EXPECT_FLOAT_EQ(ratios[0], 0);
    EXPECT_FLOAT_EQ(ratios[1], 0.25f);
    EXPECT_FLOAT_EQ(ratios[2], 1);

    const D3DXVECTOR3 same[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    // Filled with 5 so that an entry left unwritten can't pass for the expected 0. Coinciding
    // points have a total length of 0, which must not be used as a divisor.
    float r2[3] = {5, 5, 5};
    CalcSegmentLengthRatios(r2, same, 3);
    EXPECT_EQ(r2[0], 0);
    EXPECT_EQ(r2[2], 0);
    r2[0] = 5;
    CalcSegmentLengthRatios(r2, pts, 1);
    EXPECT_EQ(r2[0], 0);
    CalcSegmentLengthRatios(nullptr, pts, 3);  // nothing without an output

    D3DXVECTOR3 out;
    struct Case {
        float t;
        D3DXVECTOR3 expected;
    };
    const Case withRatios[] = {{0, pts[0]}, {0.25f, pts[1]}, {1, pts[2]}, {1.5f, pts[2]}};
    for (const auto& c : withRatios) {
        InterpPolyline(&out, pts, 3, ratios, c.t);
        ExpectVec(out, c.expected.x, c.expected.y, c.expected.z);
    }
    // Without ratios every segment gets an equal share of t, so the middle point moves from 0.25
    // to 0.5 although the second segment is three times as long.
    const Case evenly[] = {{0, pts[0]}, {0.5f, pts[1]}, {1, pts[2]}};
    for (const auto& c : evenly) {
        InterpPolyline(&out, pts, 3, nullptr, c.t);
        ExpectVec(out, c.expected.x, c.expected.y, c.expected.z);
    }

    // Two points without ratios: both tangents are the chord, a straight line.
    const D3DXVECTOR3 line[2] = {{0, 0, 0}, {10, -5, 20}};
    for (float t : {0.1f, 0.3f, 0.75f}) {
        InterpPolyline(&out, line, 2, nullptr, t);
        ExpectVec(out, 10 * t, -5 * t, 20 * t);
    }
    // Outside [0, 1] without ratios: the first segment extrapolates, NaN
    // and huge values give the last point; nothing reads outside the array.
    InterpPolyline(&out, line, 2, nullptr, -0.5f);
    ExpectVec(out, -5, 2.5f, -10);
    // Only the absence of NaN is checked, since the curve's value this far before its start is not
    // fixed by these tests.
    InterpPolyline(&out, pts, 3, nullptr, -2.0f);
    EXPECT_FALSE(std::isnan(out.x));
    // A segment number taken from t needs its range settled first: converting NaN or 1e30 to int
    // is undefined in C++.
    InterpPolyline(&out, pts, 3, nullptr, std::numeric_limits<float>::quiet_NaN());
    ExpectVec(out, 1, 3, 0);
    InterpPolyline(&out, pts, 3, nullptr, 1e30f);
    ExpectVec(out, 1, 3, 0);

    // Below two points the output is left alone.
    out = D3DXVECTOR3(7, 7, 7);
    InterpPolyline(&out, pts, 1, nullptr, 0.5f);
    ExpectVec(out, 7, 7, 7);
}

TEST_F(MathUtil, ShortPath)
{
    CShortPath path{};
    const D3DXVECTOR3 p0(0, 0, 0), p1(3, 4, 0), p2(3, 4, 12), p3(0, 0, 0), p4(100, 100, 100);
    path.AddPoint(&p0);
    EXPECT_EQ(path.GetLength(), 0.0f);
    // A single point gives a total length of 0, so this call must get by without dividing by it.
    path.CalcRatios();
    D3DXVECTOR3 out(7, 7, 7);
    path.GetPoint(&out, 0.5f);
    ExpectVec(out, 7, 7, 7);  // one point: unchanged

    path.AddPoint(&p1);
    path.AddPoint(&p2);
    path.AddPoint(&p3);
    path.AddPoint(&p4);  // a fifth point is dropped
    EXPECT_EQ(path.m_nCount, 4);
    // p3 returns to the start, a distance of sqrt(9 + 16 + 144) = 13. Had p4 been stored, the
    // length would be far greater than 30.
    EXPECT_FLOAT_EQ(path.GetLength(), 5 + 12 + 13);
    // The ratios were last worked out for one point, so they have to be computed again after
    // adding more and before GetPoint.
    path.CalcRatios();
    EXPECT_FLOAT_EQ(path.m_fRatios[1], 5.0f / 30.0f);
    EXPECT_FLOAT_EQ(path.m_fRatios[2], 17.0f / 30.0f);
    path.GetPoint(&out, 1.0f);
    ExpectVec(out, 0, 0, 0);
    path.GetPoint(&out, 17.0f / 30.0f);
    ExpectVec(out, 3, 4, 12);
}

TEST_F(MathUtil, NaturalCubicSpline)
{
    D3DXVECTOR3 out;
    CSpline spline;
    // Nothing built yet: the zero point.
    spline.GetPoint(&out, 0.5f);
    ExpectVec(out, 0, 0, 0);
    EXPECT_FALSE(spline.Init(nullptr, 0));

    const D3DXVECTOR3 three[3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    ASSERT_TRUE(spline.Init(three, 3));
    EXPECT_EQ(spline.GetSegments(), 2);
    // Hand-solved: c1.y = -1.5, so segment 0 is y = 1.5 u - 0.5 u^3 and the
    // ends have no curvature.
    struct Case {
        float t;
        D3DXVECTOR3 expected;
    };
    // At t = 0.25, u is 0.5 on segment 0 and y = 0.75 - 0.0625 = 0.6875. Segment 1 is y = 1 - 1.5
    // u^2 + 0.5 u^3, so u = 2 gives 1 - 6 + 4 = -1: t past the end extrapolates and is not held at
    // the last point.
    const Case cases[] = {{0, three[0]}, {0.5f, three[1]}, {1, three[2]},
                          {0.25f, {0.5f, 0.6875f, 0}}, {0.75f, {1.5f, 0.6875f, 0}},
                          {1.5f, {3, -1.0f, 0}}};  // past the end: segment 1 at u = 2
    for (const auto& c : cases) {
        spline.GetPoint(&out, c.t);
        ExpectVec(out, c.expected.x, c.expected.y, c.expected.z);
    }
    // The easing is symmetric, so the halfway point stays where it was.
    spline.GetPointEased(&out, 0.5f);
    ExpectVec(out, 1, 1, 0);
    spline.GetPointEased(&out, 0.25f);
    EXPECT_LT(out.x, 0.5f);  // eased start lags behind

    // Two points: a straight line. One point: that point.
    const D3DXVECTOR3 two[2] = {{0, 0, 0}, {4, 8, -2}};
    ASSERT_TRUE(spline.Init(two, 2));
    spline.GetPoint(&out, 0.25f);
    ExpectVec(out, 1, 2, -0.5f);
    ASSERT_TRUE(spline.Init(&two[1], 1));
    spline.GetPoint(&out, 0.7f);
    ExpectVec(out, 4, 8, -2);

    // 99 points are accepted; 100 are refused and the curve stays.
    std::vector<D3DXVECTOR3> many(100);
    for (int i = 0; i < 100; ++i)
        many[i] = D3DXVECTOR3(static_cast<float>(i), static_cast<float>(i % 7), 0);
    ASSERT_TRUE(spline.Init(many.data(), 99));
    EXPECT_EQ(spline.GetSegments(), 98);
    spline.GetPoint(&out, 1.0f);
    // The last point is number 98, and 98 is a multiple of 7, so its y is 0.
    ExpectVec(out, 98, 0, 0);
    // With 98 equal segments this t falls on point 40, where the curve must pass through the given
    // position. The division and multiplication by 98 round in float, hence the wider tolerance.
    spline.GetPoint(&out, 40.0f / 98.0f);
    ExpectVec(out, 40, 40 % 7, 0, 1e-3f);
    // A refused Init must leave the earlier curve whole, so both the segment count and the end
    // point are checked again.
    EXPECT_FALSE(spline.Init(many.data(), 100));
    EXPECT_EQ(spline.GetSegments(), 98);
    spline.GetPoint(&out, 1.0f);
    ExpectVec(out, 98, 0, 0);

    // Released twice without harm; the curve reads as the zero point.
    spline.Release();
    spline.Release();
    spline.GetPoint(&out, 0.5f);
    ExpectVec(out, 0, 0, 0);
    EXPECT_EQ(spline.GetSegments(), 0);
}
