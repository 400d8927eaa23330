// The D3DX math subset against hand-computed values in Direct3D's
// conventions: row vectors (v' = v * M), left-handed, products applying the
// left factor first.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "d3d8.h"  // the device headers share the math records
#include "d3dx8math.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Default absolute tolerance; tests that pile up more rounding pass a wider one.
constexpr float kEps = 1e-5f;

void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float eps = kEps)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = kEps)
{
    // The message counts rows and columns from 1 to match the member names, so element 41 is _41.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i + 1 << j + 1;
}

// Flips b when the dot product is negative, so both lie on the same side before the components are
// compared.
void ExpectQuatSameRotation(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float eps = kEps)
{
    // q and -q are the same rotation.
    float s = D3DXQuaternionDot(&a, &b) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, s * b.x, eps);
    EXPECT_NEAR(a.y, s * b.y, eps);
    EXPECT_NEAR(a.z, s * b.z, eps);
    EXPECT_NEAR(a.w, s * b.w, eps);
}

// Treats v as a point with w = 1 and divides by the resulting w, so translation and projection
// both take effect.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, &v, &m);
    return r;
}

}  // namespace

TEST(D3DXMath, RotationsTurnAxesTheLeftHandedWay)
{
    D3DXMATRIX m;
    struct Case {
        const char* name;
        std::function<void(D3DXMATRIX*)> build;
        D3DXVECTOR3 in;
        D3DXVECTOR3 expected;
    };
    // A quarter turn maps axes onto axes, so the expected vectors are exact up to rounding.
    const float q = kPi / 2;
    D3DXVECTOR3 axisY(0, 5, 0);  // not unit: RotationAxis normalises
    // The lambdas capture q and axisY by reference, so both must outlive this table. In the
    // combined rows, +x rolls to +y, pitches to +z and yaws back to +x, while +z is untouched by
    // the roll, pitches to -y and stays there under the yaw.
    const std::vector<Case> cases = {
        {"Y: +z to +x", [&](D3DXMATRIX* o) { D3DXMatrixRotationY(o, q); }, {0, 0, 1}, {1, 0, 0}},
        {"Y: +x to -z", [&](D3DXMATRIX* o) { D3DXMatrixRotationY(o, q); }, {1, 0, 0}, {0, 0, -1}},
        {"X: +y to +z", [&](D3DXMATRIX* o) { D3DXMatrixRotationX(o, q); }, {0, 1, 0}, {0, 0, 1}},
        {"X: +z to -y", [&](D3DXMATRIX* o) { D3DXMatrixRotationX(o, q); }, {0, 0, 1}, {0, -1, 0}},
        {"Z: +x to +y", [&](D3DXMATRIX* o) { D3DXMatrixRotationZ(o, q); }, {1, 0, 0}, {0, 1, 0}},
        {"Z: +y to -x", [&](D3DXMATRIX* o) { D3DXMatrixRotationZ(o, q); }, {0, 1, 0}, {-1, 0, 0}},
        {"axis y as Y", [&](D3DXMATRIX* o) { D3DXMatrixRotationAxis(o, &axisY, q); }, {0, 0, 1}, {1, 0, 0}},
        {"YPR yaw only", [&](D3DXMATRIX* o) { D3DXMatrixRotationYawPitchRoll(o, q, 0, 0); }, {0, 0, 1}, {1, 0, 0}},
        {"YPR pitch only", [&](D3DXMATRIX* o) { D3DXMatrixRotationYawPitchRoll(o, 0, q, 0); }, {0, 1, 0}, {0, 0, 1}},
        {"YPR roll only", [&](D3DXMATRIX* o) { D3DXMatrixRotationYawPitchRoll(o, 0, 0, q); }, {1, 0, 0}, {0, 1, 0}},
        // Roll first (x to y), then pitch (y to z), then yaw (z to x).
        {"YPR order", [&](D3DXMATRIX* o) { D3DXMatrixRotationYawPitchRoll(o, q, q, q); }, {1, 0, 0}, {1, 0, 0}},
        {"YPR order 2", [&](D3DXMATRIX* o) { D3DXMatrixRotationYawPitchRoll(o, q, q, q); }, {0, 0, 1}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, since the checks themselves are shared.
        SCOPED_TRACE(c.name);
        c.build(&m);
        ExpectVec(Apply(m, c.in), c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(D3DXMath, YawPitchRollIsRollThenPitchThenYaw)
{
    // Yaw, pitch and roll in radians, in the order the functions take them. Mixed signs and
    // general angles reveal a wrong order that quarter turns could hide.
    const float angles[][3] = {{0.3f, -1.1f, 2.0f}, {-2.5f, 0.7f, -0.4f}, {kPi, kPi / 3, -kPi / 5}};
    for (const auto& a : angles) {
        D3DXMATRIX ypr, rx, ry, rz, product;
        D3DXMatrixRotationYawPitchRoll(&ypr, a[0], a[1], a[2]);
        D3DXMatrixRotationY(&ry, a[0]);
        D3DXMatrixRotationX(&rx, a[1]);
        D3DXMatrixRotationZ(&rz, a[2]);
        // With row vectors the leftmost factor acts first, so the roll about z comes before pitch
        // and yaw.
        product = rz * rx * ry;
        ExpectMatrixNear(ypr, product);

        // The quaternion form is the same rotation.
        D3DXQUATERNION q;
        // The inner call returns its output pointer, which lets it be passed straight on. product
        // is overwritten here.
        D3DXMatrixRotationQuaternion(&product, D3DXQuaternionRotationYawPitchRoll(&q, a[0], a[1], a[2]));
        ExpectMatrixNear(ypr, product);
    }
}

TEST(D3DXMath, MultiplyAppliesTheLeftFactorFirst)
{
    D3DXMATRIX s, t, st, ts;
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixMultiply(&st, &s, &t);
    D3DXMatrixMultiply(&ts, &t, &s);
    // Scaling first leaves the translation alone: 1 * 2 + (1, 2, 3) = (3, 4, 5). Translating first
    // scales it as well: (2, 3, 4) * 2 = (4, 6, 8).
    ExpectVec(Apply(st, {1, 1, 1}), 3, 4, 5);
    ExpectVec(Apply(ts, {1, 1, 1}), 4, 6, 8);
    EXPECT_EQ(st._41, 1.0f);
    EXPECT_EQ(st._11, 2.0f);

    // The output may be one of the inputs.
    D3DXMATRIX a = s;
    // Writing elements straight into the output would spoil a factor still being read. Both
    // argument positions are tried, and the result must equal st exactly.
    D3DXMatrixMultiply(&a, &a, &t);
    EXPECT_EQ(a, st);
    a = t;
    D3DXMatrixMultiply(&a, &s, &a);
    EXPECT_EQ(a, st);
    a = s;
    a *= t;
    EXPECT_EQ(a, st);

    D3DXMATRIX mt;
    D3DXMatrixMultiplyTranspose(&mt, &s, &t);
    // In the transposed product the translation (1, 2, 3) sits in the fourth column and not in the
    // fourth row.
    EXPECT_EQ(mt._14, 1.0f);
    EXPECT_EQ(mt._34, 3.0f);
}

TEST(D3DXMath, InverseTransposeAndDeterminant)
{
    D3DXMATRIX r, t, m, inv, ident;
    D3DXMatrixIdentity(&ident);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&ident));
    D3DXMatrixRotationYawPitchRoll(&r, 0.4f, -0.9f, 1.3f);
    D3DXMatrixTranslation(&t, 5, -7, 11);
    m = r * t;
    // With this entry the matrix is no longer affine, so an inverse that merely handles rotation
    // and translation would fail.
    m._14 = 0.25f;  // a projective column too
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    EXPECT_NEAR(det, D3DXMatrixDeterminant(&m), kEps);
    // Checked from both sides, with a wider tolerance because the translation of up to 11
    // magnifies rounding errors.
    ExpectMatrixNear(m * inv, ident, 1e-4f);
    ExpectMatrixNear(inv * m, ident, 1e-4f);

    D3DXMATRIX s;
    D3DXMatrixScaling(&s, 2, 3, 4);
    EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&s), 24.0f);
    D3DXMatrixInverse(&inv, nullptr, &s);
    EXPECT_FLOAT_EQ(inv._11, 0.5f);
    EXPECT_FLOAT_EQ(inv._33, 0.25f);

    // In place.
    D3DXMATRIX a = m;
    // Output and input are the same matrix, so the source must not be overwritten while it is
    // still needed.
    ASSERT_NE(D3DXMatrixInverse(&a, nullptr, &a), nullptr);
    ExpectMatrixNear(a * m, ident, 1e-4f);

    // Singular: null, the output untouched, the determinant still given.
    D3DXMATRIX flat;
    // A zero scale in y flattens space, which makes the determinant 0.
    D3DXMatrixScaling(&flat, 1, 0, 1);
    D3DXMATRIX out = ident;
    // A value no correct result could have, so the 0 below proves that the determinant was
    // written.
    det = 99;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &flat), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out, ident);

    D3DXMATRIX tr;
    D3DXMatrixTranspose(&tr, &t);
    // The translation row (5, -7, 11) of t becomes the fourth column, and the old zero column
    // becomes the fourth row.
    EXPECT_EQ(tr._14, 5.0f);
    EXPECT_EQ(tr._24, -7.0f);
    EXPECT_EQ(tr._41, 0.0f);
}

TEST(D3DXMath, VectorTransforms)
{
    D3DXMATRIX t, s, m;
    D3DXMatrixTranslation(&t, 10, 20, 30);
    D3DXMatrixScaling(&s, 2, 3, 4);
    // Scale first, then move: (1, 1, 1) becomes (2, 3, 4) and then (12, 23, 34).
    m = s * t;
    D3DXVECTOR3 v(1, 1, 1), out;
    D3DXVec3TransformNormal(&out, &v, &m);
    ExpectVec(out, 2, 3, 4);  // no translation for directions
    D3DXVec3TransformCoord(&out, &v, &m);
    ExpectVec(out, 12, 23, 34);
    D3DXVECTOR4 w;
    D3DXVec3Transform(&w, &v, &m);
    EXPECT_FLOAT_EQ(w.w, 1.0f);
    EXPECT_FLOAT_EQ(w.x, 12.0f);

    // TransformCoord divides by w; Vec4Transform keeps it.
    m._44 = 2.0f;
    // w is now 2, so (12, 23, 34) is halved to (6, 11.5, 17).
    D3DXVec3TransformCoord(&out, &v, &m);
    ExpectVec(out, 6, 11.5f, 17);
    // With w = 0 the translation row, including the changed _44, drops out: x stays 2 and w stays
    // 0.
    D3DXVECTOR4 v4(1, 1, 1, 0), o4;
    D3DXVec4Transform(&o4, &v4, &m);
    EXPECT_FLOAT_EQ(o4.x, 2.0f);
    EXPECT_FLOAT_EQ(o4.w, 0.0f);

    // In place.
    D3DXVec3TransformNormal(&v, &v, &s);
    // v was both input and output, and s alone has no translation.
    ExpectVec(v, 2, 3, 4);
}

TEST(D3DXMath, VectorBasics)
{
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), out;
    D3DXVec3Cross(&out, &x, &y);
    ExpectVec(out, 0, 0, 1);
    D3DXVECTOR3 a(3, 4, 0);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&a), 5.0f);
    EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&a), 25.0f);
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &x), 3.0f);
    D3DXVec3Normalize(&out, &a);
    // (3, 4, 0) divided by its length 5.
    ExpectVec(out, 0.6f, 0.8f, 0);

    // Zero vectors normalise to zero, not to NaN.
    D3DXVECTOR3 zero(0, 0, 0);
    D3DXVec3Normalize(&out, &zero);
    ExpectVec(out, 0, 0, 0);
    D3DXVECTOR2 z2(0, 0), o2;
    D3DXVec2Normalize(&o2, &z2);
    EXPECT_EQ(o2, D3DXVECTOR2(0, 0));
    D3DXVECTOR4 z4(0, 0, 0, 0), o4;
    D3DXVec4Normalize(&o4, &z4);
    EXPECT_EQ(o4, D3DXVECTOR4(0, 0, 0, 0));

    D3DXVECTOR3 b(1, 2, 3);
    D3DXVec3Lerp(&out, &a, &b, 0.5f);
    ExpectVec(out, 2, 3, 1.5f);
    // Minimum and maximum are taken per component, so the result can mix both inputs: (3, 4, 0)
    // and (1, 2, 3) give (1, 2, 0) and (3, 4, 3).
    D3DXVec3Minimize(&out, &a, &b);
    ExpectVec(out, 1, 2, 0);
    D3DXVec3Maximize(&out, &a, &b);
    ExpectVec(out, 3, 4, 3);
}

TEST(D3DXMath, HermiteAndCatmullRom)
{
    D3DXVECTOR3 p1(0, 0, 0), p2(4, 2, -2), chord = p2 - p1, zero(0, 0, 0), out;
    // Tangents are pointers so that rows can share zero and chord, which must stay alive during
    // the loop.
    struct Case {
        float s;
        const D3DXVECTOR3* t1;
        const D3DXVECTOR3* t2;
        D3DXVECTOR3 expected;
    };
    // Without tangents the curve meets its end points and passes the middle of the chord at 0.5.
    // With one chord tangent, the midpoint (2, 1, -1) is pushed on by 0.125 * (4, 2, -2) to (2.5,
    // 1.25, -1.25).
    const Case cases[] = {
        {0.0f, &zero, &zero, p1},
        {1.0f, &zero, &zero, p2},
        {0.5f, &zero, &zero, {2, 1, -1}},
        // Tangents equal to the chord give the straight segment.
        {0.25f, &chord, &chord, {1, 0.5f, -0.5f}},
        {0.75f, &chord, &chord, {3, 1.5f, -1.5f}},
        // h2(0.5) = 0.125, h4(0.5) = -0.125.
        {0.5f, &chord, &zero, {2.5f, 1.25f, -1.25f}},
    };
    for (const auto& c : cases) {
        D3DXVec3Hermite(&out, &p1, c.t1, &p2, c.t2, c.s);
        ExpectVec(out, c.expected.x, c.expected.y, c.expected.z);
    }

    // Evenly spaced points on a line give even motion, so x equals s between v1 and v2.
    D3DXVECTOR3 v0(-1, 0, 0), v1(0, 0, 0), v2(1, 0, 0), v3(2, 0, 0);
    for (float s : {0.0f, 0.3f, 1.0f}) {
        D3DXVec3CatmullRom(&out, &v0, &v1, &v2, &v3, s);
        ExpectVec(out, s, 0, 0);
    }
    D3DXVECTOR3 bent(1, 5, 0);
    // At s = 1 the curve must pass through the third point, even when that point is off the line.
    D3DXVec3CatmullRom(&out, &v0, &v1, &bent, &v3, 1.0f);
    ExpectVec(out, 1, 5, 0);
}

TEST(D3DXMath, LookAtAndPerspective)
{
    D3DXMATRIX view;
    D3DXVECTOR3 up(0, 1, 0), origin(0, 0, 0);
    D3DXVECTOR3 eye(0, 0, -10);
    D3DXMatrixLookAtLH(&view, &eye, &origin, &up);
    // The eye stands 10 in front of the origin, which therefore lies at view depth 10; a point at
    // z = 3 lies at 13.
    ExpectVec(Apply(view, {0, 0, 0}), 0, 0, 10);
    ExpectVec(Apply(view, {1, 2, 3}), 1, 2, 13);

    // From +x toward the origin: world +z is to the right.
    D3DXVECTOR3 side(10, 0, 0);
    D3DXMatrixLookAtLH(&view, &side, &origin, &up);
    ExpectVec(Apply(view, {0, 0, 1}), 1, 0, 10);
    ExpectVec(Apply(view, {0, 1, 0}), 0, 1, 10);

    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovLH(&proj, kPi / 2, 2.0f, 1.0f, 100.0f);
    // _22 is the cotangent of half the vertical angle, cot(45 degrees) = 1, and _11 is that
    // divided by the aspect ratio 2.
    EXPECT_NEAR(proj._11, 0.5f, kEps);
    EXPECT_NEAR(proj._22, 1.0f, kEps);
    // These two entries copy the view depth into w, which the division in Apply then uses.
    EXPECT_EQ(proj._34, 1.0f);
    EXPECT_EQ(proj._44, 0.0f);
    // The near plane maps to depth 0 and the far plane to 1.
    ExpectVec(Apply(proj, {0, 0, 1}), 0, 0, 0);
    ExpectVec(Apply(proj, {0, 0, 100}), 0, 0, 1);
    // A point on the upper right edge of the view: x = 8 * 0.5 / 4 = 1 and y = 4 / 4 = 1. Its
    // depth is about 0.758, already far along although z is just 4 of 100.
    ExpectVec(Apply(proj, {8, 4, 4}), 1, 1, (100.0f / 99.0f) * (1 - 1.0f / 4));
}

TEST(D3DXMath, ProjectAndUnproject)
{
    D3DVIEWPORT8 vp = {0, 0, 640, 480, 0.0f, 1.0f};
    D3DXMATRIX view, proj, world;
    D3DXVECTOR3 eye(3, 8, -12), at(0, 1, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.6f, 640.0f / 480.0f, 2.0f, 1000.0f);
    D3DXMatrixTranslation(&world, 0.5f, 0, 0);

    D3DXVECTOR3 out;
    // The target projects to the centre of the viewport.
    D3DXVec3Project(&out, &at, &vp, &proj, &view, nullptr);
    EXPECT_NEAR(out.x, 320.0f, 1e-3f);
    EXPECT_NEAR(out.y, 240.0f, 1e-3f);
    // The target lies between the near and far planes, so its depth is strictly inside the range.
    EXPECT_GT(out.z, 0.0f);
    EXPECT_LT(out.z, 1.0f);

    // Pixel mapping with an offset viewport and identity matrices: clip
    // (-1, 1) is the top-left corner, depth maps into [MinZ, MaxZ].
    D3DVIEWPORT8 sub = {100, 50, 200, 100, 0.25f, 0.75f};
    D3DXVECTOR3 corner(-1, 1, 0.5f);
    D3DXVec3Project(&out, &corner, &sub, nullptr, nullptr, nullptr);
    // Null matrices count as identity here. Depth 0.5 maps to 0.25 + 0.5 * (0.75 - 0.25) = 0.5.
    ExpectVec(out, 100, 50, 0.5f);
    D3DXVECTOR3 other(1, -1, 1);
    D3DXVec3Project(&out, &other, &sub, nullptr, nullptr, nullptr);
    // The opposite corner: 100 + 200 across, 50 + 100 down, and depth 1 at MaxZ.
    ExpectVec(out, 300, 150, 0.75f);

    const D3DXVECTOR3 points[] = {{0, 0, 0}, {4, -2, 7}, {-3, 5, 20}, {1, 1, 1}};
    // Round trips through both viewports, with a world matrix and without one. Depth is crowded
    // towards 1 by the projection, so rounding grows on the way back and the tolerance is wider.
    for (const auto& p : points) {
        D3DXVECTOR3 screen, back;
        D3DXVec3Project(&screen, &p, &vp, &proj, &view, &world);
        ASSERT_NE(D3DXVec3Unproject(&back, &screen, &vp, &proj, &view, &world), nullptr);
        ExpectVec(back, p.x, p.y, p.z, 2e-3f);
        D3DXVec3Project(&screen, &p, &sub, &proj, &view, nullptr);
        ASSERT_NE(D3DXVec3Unproject(&back, &screen, &sub, &proj, &view, nullptr), nullptr);
        ExpectVec(back, p.x, p.y, p.z, 2e-3f);
    }

    // Failures leave the output alone.
    D3DXMATRIX flat;
    // A zero scale in x has no inverse, so the point cannot be taken back.
    D3DXMatrixScaling(&flat, 0, 1, 1);
    D3DXVECTOR3 keep(7, 7, 7);
    EXPECT_EQ(D3DXVec3Unproject(&keep, &at, &vp, &proj, &view, &flat), nullptr);
    // Zero width would mean dividing by zero when a pixel is mapped back.
    D3DVIEWPORT8 empty = {0, 0, 0, 480, 0.0f, 1.0f};
    EXPECT_EQ(D3DXVec3Unproject(&keep, &at, &empty, &proj, &view, nullptr), nullptr);
    // Equal MinZ and MaxZ leave no depth range to divide by.
    D3DVIEWPORT8 noDepth = {0, 0, 640, 480, 0.5f, 0.5f};
    EXPECT_EQ(D3DXVec3Unproject(&keep, &at, &noDepth, &proj, &view, nullptr), nullptr);
    ExpectVec(keep, 7, 7, 7);
}

TEST(D3DXMath, QuaternionsMatchTheMatrixForms)
{
    const float q90 = kPi / 2;
    // Length 3, so both axis functions have to normalise it themselves.
    D3DXVECTOR3 axis(1, 2, -2);
    D3DXQUATERNION qa, qb, qab;
    D3DXMATRIX ma, mb, m;
    D3DXQuaternionRotationAxis(&qa, &axis, 0.8f);
    D3DXMatrixRotationAxis(&ma, &axis, 0.8f);
    D3DXMatrixRotationQuaternion(&m, &qa);
    ExpectMatrixNear(m, ma);

    // Multiply composes in the matrix order: qa then qb.
    D3DXQuaternionRotationYawPitchRoll(&qb, 0.2f, 1.0f, -0.6f);
    D3DXMatrixRotationYawPitchRoll(&mb, 0.2f, 1.0f, -0.6f);
    // The first operand turns first, as with row-vector matrices; the usual Hamilton product has
    // the opposite order.
    D3DXQuaternionMultiply(&qab, &qa, &qb);
    D3DXMatrixRotationQuaternion(&m, &qab);
    ExpectMatrixNear(m, ma * mb);
    EXPECT_EQ(qa * qb, qab);

    // Back from matrices, including half turns (trace at or below zero).
    const D3DXVECTOR3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {-1, 2, 3}};
    for (const auto& ax : axes) {
        // Near a half turn w goes to 0, so recovering the vector part by dividing by w breaks down
        // and the largest diagonal element has to be used. The sign may come out either way, which
        // the comparison allows for.
        for (float angle : {0.0f, 0.5f, q90, 3.0f, kPi}) {
            D3DXQUATERNION expected, got;
            D3DXQuaternionRotationAxis(&expected, &ax, angle);
            D3DXMatrixRotationQuaternion(&m, &expected);
            D3DXQuaternionRotationMatrix(&got, &m);
            ExpectQuatSameRotation(got, expected, 1e-4f);
        }
    }

    D3DXQUATERNION n, zero(0, 0, 0, 0), big(0, 0, 3, 4);
    // (0, 0, 3, 4) has length 5, giving 0.6 and 0.8.
    D3DXQuaternionNormalize(&n, &big);
    EXPECT_NEAR(n.z, 0.6f, kEps);
    EXPECT_NEAR(n.w, 0.8f, kEps);
    D3DXQuaternionNormalize(&n, &zero);
    // Zero stays zero instead of turning into NaN.
    EXPECT_EQ(n, zero);
}

TEST(D3DXMath, SlerpTakesTheShortArc)
{
    D3DXVECTOR3 y(0, 1, 0);
    D3DXQUATERNION a, b, mid, expected, out;
    D3DXQuaternionIdentity(&a);
    D3DXQuaternionRotationAxis(&b, &y, kPi / 2);
    D3DXQuaternionRotationAxis(&expected, &y, kPi / 4);
    // Halfway between no turn and 90 degrees about y is 45 degrees.
    D3DXQuaternionSlerp(&mid, &a, &b, 0.5f);
    ExpectQuatSameRotation(mid, expected);
    D3DXQuaternionSlerp(&out, &a, &b, 0.0f);
    ExpectQuatSameRotation(out, a);
    D3DXQuaternionSlerp(&out, &a, &b, 1.0f);
    ExpectQuatSameRotation(out, b);

    // -b is the same rotation: the result is still the 45-degree turn.
    D3DXQUATERNION negb = -b;
    // The dot product of a and -b is negative, so one input has to be negated first. Going the
    // long way would end at a turn of -135 degrees.
    D3DXQuaternionSlerp(&out, &a, &negb, 0.5f);
    ExpectQuatSameRotation(out, expected);

    // Nearly equal inputs fall back to a lerp without NaN.
    D3DXQUATERNION c;
    D3DXQuaternionRotationAxis(&c, &y, 1e-4f);
    D3DXQuaternionSlerp(&out, &a, &c, 0.5f);
    EXPECT_FALSE(std::isnan(out.w));
    // Half of the 1e-4 turn is 0.5e-4, and a quaternion stores the sine of half the angle, hence
    // 0.25e-4. Dividing by the sine of the tiny angle between the inputs is what could go wrong
    // here.
    EXPECT_NEAR(out.y, std::sin(0.25e-4f), 1e-6f);
}

TEST(D3DXMath, PlanesAndColours)
{
    D3DXVECTOR3 a(0, 2, 0), b(1, 2, 0), c(0, 2, 1), p(5, 7, 5);
    D3DXPLANE pl;
    D3DXPlaneFromPoints(&pl, &a, &b, &c);
    // (b - a) x (c - a) = x x z = -y
    EXPECT_NEAR(pl.b, -1.0f, kEps);
    // d is minus the normal dotted with a point of the plane: -(-1 * 2) = 2.
    EXPECT_NEAR(pl.d, 2.0f, kEps);
    // DotCoord includes d, -7 + 2 = -5, while DotNormal leaves it out.
    EXPECT_NEAR(D3DXPlaneDotCoord(&pl, &p), -5.0f, kEps);
    EXPECT_NEAR(D3DXPlaneDotNormal(&pl, &p), -7.0f, kEps);
    D3DXPLANE big(0, 0, 4, 8), n;
    D3DXPlaneNormalize(&n, &big);
    // All four coefficients are divided by the normal's length 4, d included, so the plane itself
    // does not move.
    EXPECT_EQ(n, D3DXPLANE(0, 0, 1, 2));

    // Packed as alpha, red, green, blue from the top byte: 0x80, 0xFF, 0x40, 0x00. Converting back
    // must return the same bits.
    D3DXCOLOR col(0x80FF4000u);
    EXPECT_FLOAT_EQ(col.r, 1.0f);
    EXPECT_NEAR(col.g, 64.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(col.b, 0.0f);
    EXPECT_NEAR(col.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(static_cast<DWORD>(col), 0x80FF4000u);
    // Out-of-range channels clamp when packed.
    EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xFFFF0080u);
    D3DXCOLOR lerp;
    D3DXCOLOR black(0, 0, 0, 0), white(1, 1, 1, 1);
    D3DXColorLerp(&lerp, &black, &white, 0.25f);
    EXPECT_FLOAT_EQ(lerp.g, 0.25f);
}
