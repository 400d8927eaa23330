// Vector, angle and curve helpers: plain float arithmetic, no allocation
// except CSpline::Init.
#include "core/math_util.h"

#include "core/debug_log.h"
#include "core/frame_util.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr float kDegToRad = 0.017453292f;
// Degrees per radian with pi rounded to float. acos(-1) times this is about 179.999995, which
// still rounds to exactly 180 when GetAngleDeg narrows it to float.
constexpr double kRadToDeg = 57.29577791868205;

float HookedCameraYaw()
{
    return 0.0f;
}

void DefaultViewState(D3DVIEWPORT8* viewport, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *viewport = D3DVIEWPORT8{0, 0, 640, 480, 0.0f, 1.0f};
    D3DXMatrixIdentity(proj);
    D3DXMatrixIdentity(view);
}

void DefaultScreenSize(int* width, int* height)
{
    *width = 640;
    *height = 480;
}

// None of the three pointers is ever null: they start at the defaults, and the setters swap null
// for the default. The code below therefore calls them without a test.
PFN_GETCAMERAYAW s_pfnGetCameraYaw = HookedCameraYaw;
PFN_GETVIEWSTATE s_pfnGetViewState = DefaultViewState;
PFN_GETSCREENSIZE s_pfnGetScreenSize = DefaultScreenSize;

D3DXMATRIX CurrentView()
{
    // The hook fills all three outputs, so the viewport and projection need somewhere to go even
    // though only the view is returned.
    D3DVIEWPORT8 vp;
    D3DXMATRIX proj, view;
    s_pfnGetViewState(&vp, &proj, &view);
    return view;
}

// F: the rotation that undoes the view's (its transpose) with pos as the
// translation row.
D3DXMATRIX FacingMatrix(const D3DXMATRIX& view, const D3DXVECTOR3* pos)
{
    // A transpose equals the inverse only for a pure rotation, so the view's upper 3x3 must carry
    // no scale. The view's own translation is left out, and the identity start supplies the fourth
    // column (0, 0, 0, 1).
    D3DXMATRIX f;
    D3DXMatrixIdentity(&f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            f.m[i][j] = view.m[j][i];
    f._41 = pos->x;
    f._42 = pos->y;
    f._43 = pos->z;
    return f;
}

D3DXMATRIX ScaleYawPitchRoll(const D3DXVECTOR3* scale, float yawDeg, float pitchDeg, float rollDeg)
{
    // Scale comes first so that it acts along the object's own axes; after the rotation it would
    // shear a turned object. Callers append the placement on the right.
    D3DXMATRIX s, r;
    D3DXMatrixScaling(&s, scale->x, scale->y, scale->z);
    D3DXMatrixRotationYawPitchRoll(&r, yawDeg * kDegToRad, pitchDeg * kDegToRad, rollDeg * kDegToRad);
    return s * r;
}

// Works in place on the first 8 bytes of each vertex and leaves the rest alone, so a second pass
// would scale again. On a 1280 x 960 back buffer, (320, 240) becomes (639.5, 479.5). memcpy lets
// verts have any layout or alignment.
void ScaleVerts(void* verts, int count, size_t stride)
{
    int w = 640, h = 480;
    s_pfnGetScreenSize(&w, &h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    auto* p = static_cast<unsigned char*>(verts);
    for (int i = 0; i < count; ++i, p += stride) {
        float xy[2];
        std::memcpy(xy, p, sizeof(xy));
        xy[0] = fw * xy[0] * 0.0015625f - 0.5f;
        xy[1] = fh * xy[1] * 0.0020833334f - 0.5f;
        std::memcpy(p, xy, sizeof(xy));
    }
}

// Float to a channel value: truncated toward zero and kept in 0..255 (a t
// outside [0, 1] would otherwise overflow the channel).
int ClampChannel(float v)
{
    // Written as a negated test so that NaN also gives 0; converting NaN to int is undefined.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<int>(v);
}

}  // namespace

void SetCameraYawHook(PFN_GETCAMERAYAW pfn)
{
    s_pfnGetCameraYaw = pfn ? pfn : HookedCameraYaw;
}

void SetViewStateHook(PFN_GETVIEWSTATE pfn)
{
    s_pfnGetViewState = pfn ? pfn : DefaultViewState;
}

void SetScreenSizeHook(PFN_GETSCREENSIZE pfn)
{
    s_pfnGetScreenSize = pfn ? pfn : DefaultScreenSize;
}

// ---- vectors, points and tests ----

float VecLength(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

void VecNormalize(D3DXVECTOR3* out, float x, float y, float z)
{
    const float len = VecLength(x, y, z);
    // Guards the division below. ClosestPointOnSegment relies on the zero result when its two ends
    // coincide.
    if (len == 0.0f) {
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return;
    }
    *out = D3DXVECTOR3(x / len, y / len, z / len);
}

float VecDot(float x1, float y1, float z1, float x2, float y2, float z2)
{
    return x1 * x2 + y1 * y2 + z1 * z2;
}

float VecDistance(float x1, float y1, float z1, float x2, float y2, float z2)
{
    return VecLength(x1 - x2, y1 - y2, z1 - z2);
}

void VecSub(const D3DXVECTOR3* a, const D3DXVECTOR3* b, D3DXVECTOR3* out)
{
    *out = D3DXVECTOR3(a->x - b->x, a->y - b->y, a->z - b->z);
}

float VecCosAngle(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    // The quotient is not clamped, and rounding can leave it just past 1 or -1, so take an angle
    // from it with SafeAcos. SegmentHitsSphere needs only its sign.
    const float lens = D3DXVec3Length(a) * D3DXVec3Length(b);
    if (lens == 0.0f)
        return 1.0f;
    return D3DXVec3Dot(a, b) / lens;
}

float DistanceSq2D(float x1, float y1, float x2, float y2)
{
    return (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
}

float Distance2D(float x1, float y1, float x2, float y2)
{
    return std::sqrt(DistanceSq2D(x1, y1, x2, y2));
}

void ClosestPointOnSegment(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* p)
{
    D3DXVECTOR3 dir;
    VecNormalize(&dir, b->x - a->x, b->y - a->y, b->z - a->z);
    const float len = VecDistance(a->x, a->y, a->z, b->x, b->y, b->z);
    // With dir of unit length, u is the distance from A to P's foot on the line. For A = (0, 0,
    // 0), B = (10, 0, 0) and P = (3, 4, 0), u is 3 and the result (3, 0, 0); P = (12, 4, 0) gives
    // u = 12, past len, so B. When A = B, dir is zero, u is 0 and A is returned.
    const float u = VecDot(dir.x, dir.y, dir.z, p->x - a->x, p->y - a->y, p->z - a->z);
    if (u > 0.0f) {
        if (u >= len)
            *out = *b;
        else
            *out = *a + dir * u;
        return;
    }
    *out = *a;
}

bool IsNearPolygonEdge(const D3DXVECTOR3* p, const D3DXVECTOR3* points, int count, float radius)
{
    for (int i = 0; i < count; ++i) {
        D3DXVECTOR3 near;
        // The modulo closes the polygon: with 4 points, edge 3 runs from point 3 back to point 0.
        // A count of 0 never gets here, so there is no modulo by zero.
        ClosestPointOnSegment(&near, &points[i], &points[(i + 1) % count], p);
        if (VecDistance(near.x, near.y, near.z, p->x, p->y, p->z) < radius)
            return true;
    }
    return false;
}

int IsPointInTriangle2D(float ax, float ay, float bx, float by, float cx, float cy, float px, float py)
{
    auto cross = [](float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; };
    // Each cross product tells which side of one edge P is on. For (0, 0), (4, 0), (0, 4) the
    // point (1, 1) gives -4, -4, -8: one sign, so inside. The point (5, 5) gives -20, -20, 24:
    // mixed, so outside. A zero means P is on that edge's line and counts for neither side.
    const float s1 = cross(cx - ax, cy - ay, px - ax, py - ay);
    const float s2 = cross(ax - bx, ay - by, px - bx, py - by);
    const float s3 = cross(bx - cx, by - cy, px - cx, py - cy);
    const bool anyAbove = s1 > 0.0f || s2 > 0.0f || s3 > 0.0f;
    const bool anyBelow = s1 < 0.0f || s2 < 0.0f || s3 < 0.0f;
    return (!anyAbove || !anyBelow) ? 1 : 0;
}

int IsPointInQuad2D(const D3DXVECTOR2* c, float px, float py)
{
    // The two triangles share the diagonal 0-2, so the corners must go round the outline; in strip
    // order part of the quad would be missed.
    if (IsPointInTriangle2D(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, px, py))
        return 1;
    return IsPointInTriangle2D(c[0].x, c[0].y, c[2].x, c[2].y, c[3].x, c[3].y, px, py);
}

int IsSphereOutsideCone(const D3DXVECTOR3* centre, float radius, const D3DXVECTOR3* apex, float halfAngle,
                        const D3DXVECTOR3* dir, float dirLen)
{
    const D3DXVECTOR3 e = *centre - *apex;
    const float dist = D3DXVec3Length(&e);
    // Must precede the radius test, which would otherwise answer 0 for a sphere centred on the
    // apex; it also prevents a division by zero.
    if (dist == 0.0f)
        return 1;
    // The apex is inside or on the sphere, so they touch. Past this point radius / dist is below
    // 1.
    if (radius >= dist)
        return 0;
    // h is the half angle the sphere fills as seen from the apex. Radius 1 at distance 2 gives 30
    // degrees, so with a 30 degree cone the sphere is outside once its centre is 60 degrees or
    // more off the axis. dirLen has to be the length of dir, as the cosine is divided by it.
    const float h = SafeAsin(radius / dist);
    const float angle = SafeAcos(D3DXVec3Dot(&e, dir) / (dist * dirLen));
    return (angle - halfAngle - h >= 0.0f) ? 1 : 0;
}

int SegmentHitsSphere(float radius, const D3DXVECTOR3* c, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    const D3DXVECTOR3 ca = *c - *a, cb = *c - *b, ab = *b - *a;
    // The ends are tested first because the cosine test at the bottom rejects a centre that lies
    // beyond an end, even when the sphere reaches that end.
    if (D3DXVec3Length(&ca) <= radius || D3DXVec3Length(&cb) <= radius)
        return 1;
    // A point segment touches only through its ends (the cosine test below
    // would answer 1 for any distance).
    const float abLenSq = D3DXVec3LengthSq(&ab);
    if (abLenSq == 0.0f)
        return 0;
    const float along = D3DXVec3Dot(&ca, &ab);
    // Pythagoras: the squared distance to A less the squared part along AB leaves the squared
    // distance to the line. A = (0, 0, 0), B = (10, 0, 0), C = (5, 3, 0) gives 34 - 2500 / 100 =
    // 9, so h = 3. Rounding can push it slightly below zero, hence the check before the root.
    const float hSq = D3DXVec3LengthSq(&ca) - along * along / abLenSq;
    const float h = hSq > 0.0f ? std::sqrt(hSq) : 0.0f;
    if (radius < h)
        return 0;
    const D3DXVECTOR3 ba = *a - *b;
    // The line is near enough; both angles at the ends must be 90 degrees or less for the centre
    // to lie between A and B. C = (15, 3, 0) has the same h = 3 but fails at B.
    return (VecCosAngle(&ab, &ca) >= 0.0f && VecCosAngle(&ba, &cb) >= 0.0f) ? 1 : 0;
}

void RandomPointInBox(D3DXVECTOR3* out, const D3DXVECTOR3* min, const D3DXVECTOR3* max)
{
    // One draw per axis, x first: steps of 1/100 of the box.
    const float x = min->x + static_cast<float>(Random() % 100) * (max->x - min->x) * 0.01f;
    // Separate statements fix the order of the draws; as constructor arguments they could run in
    // any order and change what a given random sequence produces. The remainder is at most 99, so
    // an axis from 10 to 20 tops out at 19.9.
    const float y = min->y + static_cast<float>(Random() % 100) * (max->y - min->y) * 0.01f;
    const float z = min->z + static_cast<float>(Random() % 100) * (max->z - min->z) * 0.01f;
    *out = D3DXVECTOR3(x, y, z);
}

void ProjectToScreen(const D3DXVECTOR3* point, D3DXVECTOR3* out, const D3DXMATRIX* world)
{
    D3DVIEWPORT8 vp;
    D3DXMATRIX proj, view;
    s_pfnGetViewState(&vp, &proj, &view);
    D3DXVec3Project(out, point, &vp, &proj, &view, world);
}

void ScaleVertsToScreen(void* verts, int count)
{
    ScaleVerts(verts, count, 28);
}

void ScaleVertsToScreen2(void* verts, int count)
{
    ScaleVerts(verts, count, 32);
}

// ---- angles ----

float SafeAsin(float x)
{
    // Rounding can carry a ratio just past 1, where asin returns NaN. NaN input passes both tests
    // and comes out as NaN.
    if (x > 1.0f)
        return 1.5707964f;
    if (x < -1.0f)
        return -1.5707964f;
    return std::asin(x);
}

float SafeAcos(float x)
{
    // Same guard as SafeAsin: the cosine of two parallel vectors may come out as 1.0000001.
    if (x > 1.0f)
        return 0.0f;
    if (x < -1.0f)
        return 3.141593f;
    return std::acos(x);
}

float GetAngleDeg(double z, double x)
{
    const double len = std::sqrt(z * z + x * x);
    if (len == 0.0)
        return 0.0f;
    // Narrowing to float also absorbs a quotient that rounding left a hair past 1, which would
    // make acos return NaN.
    const float cosine = static_cast<float>(z / len);
    double a = std::acos(static_cast<double>(cosine)) * kRadToDeg;
    // acos covers only 0 to 180, so the sign of x picks the half. For z = 0, x = -1 it gives 90,
    // turned into 270. A tiny negative x beside a large z gives 360 - 0 = 360, which the wrap
    // below brings back to 0.
    if (x < 0.0)
        a = 360.0 - a;
    return WrapDegrees(static_cast<float>(a));
}

float GetAngleToPoint(const D3DXVECTOR3* from, const D3DXVECTOR3* to)
{
    return GetAngleDeg(to->z - from->z, to->x - from->x);
}

float GetVecAngle(const D3DXVECTOR3* v)
{
    return GetAngleDeg(v->z, v->x);
}

int GetCameraRelativeAngle(double z, double x)
{
    const float a = WrapDegrees(GetAngleDeg(z, x) + s_pfnGetCameraYaw());
    // An infinite or NaN input reaches here as NaN, which must not be converted to int.
    if (std::isnan(a))
        return 0;
    const float whole = std::floor(a);
    int r = static_cast<int>(whole);
    if (a - whole >= 0.5f)
        ++r;
    // Rounding 359.5 and above gives 360, the same heading as 0.
    return r >= 360 ? r - 360 : r;
}

void GetDirectionAngles(D3DXVECTOR3* out, const D3DXVECTOR3* dir)
{
    const float heading = GetAngleDeg(dir->z, dir->x);
    D3DXMATRIX turn;
    // Turning by minus the heading brings dir into the x = 0 plane with its horizontal part along
    // +z, so the pitch can be read from y and z alone.
    D3DXMatrixRotationY(&turn, -heading * kDegToRad);
    D3DXVECTOR3 v;
    D3DXVec3TransformNormal(&v, dir, &turn);
    // GetAngleDeg measures from its first argument, here up: straight up gives 0 - 90 = -90, level
    // gives 90 - 90 = 0, straight down 180 - 90 = 90. A zero dir yields heading 0 and pitch -90.
    const float pitch = GetAngleDeg(v.y, v.z) - 90.0f;
    *out = D3DXVECTOR3(heading, pitch, 0.0f);
}

// A value already in range comes back unchanged, as does NaN, which fails both comparisons. -90
// gives 270 and 800 gives 80.
float WrapDegrees(float a)
{
    // fmod first: stepping by 360 never ends for huge values (or infinity,
    // which becomes NaN here). Within [-360, 720) this gives exactly the
    // single step's result.
    if (a >= 360.0f || a < 0.0f) {
        a = std::fmod(a, 360.0f);
        if (a < 0.0f)
            a += 360.0f;
        // A tiny negative angle rounds up to 360 itself.
        if (a >= 360.0f)
            a = 0.0f;
    }
    return a;
}

int WrapDegreesInt(int a)
{
    // The remainder takes the sign of a, so -90 leaves -90 and needs the 360 added; -720 leaves 0.
    int r = a % 360;
    return r < 0 ? r + 360 : r;
}

float AngleDelta(float a, float b, bool positiveAt180)
{
    // Both angles are expected in [0, 360), since at most one turn is corrected. From 350 to 10, d
    // is -340 and the result 370 - 350 = 20; from 10 to 350 it is 350 - 370 = -20.
    const float d = b - a;
    const float ad = std::fabs(d);
    if (ad > 180.0f)
        return b > a ? b - (a + 360.0f) : (b + 360.0f) - a;
    if (ad < 180.0f)
        return d;
    // Lifting the smaller a by a turn makes a2 - b exactly 180 whichever way round the two lie: a
    // = 0, b = 180 gives 360 - 180, and a = 270, b = 90 gives 270 - 90. The flag then picks the
    // sign.
    const float a2 = b > a ? a + 360.0f : a;
    return positiveAt180 ? a2 - b : b - a2;
}

void RotateXZ(D3DXVECTOR3* v, float degrees)
{
    const float r = degrees * kDegToRad;
    const float c = std::cos(r), s = std::sin(r);
    // Both old values are copied first because each new one needs them. A positive angle turns +x
    // toward +z, so it lowers a heading: 90 degrees takes (1, 0) to (0, 1), from heading 90 to 0.
    const float x = v->x, z = v->z;
    v->x = x * c - z * s;
    v->z = z * c + x * s;
}

void RotateXY(float* v, float degrees)
{
    const float r = degrees * kDegToRad;
    const float c = std::cos(r), s = std::sin(r);
    const float x = v[0], y = v[1];
    v[0] = x * c - y * s;
    v[1] = y * c + x * s;
}

// ---- interpolation and colours ----

float Lerp(float a, float b, float t)
{
    // t is not clamped; values outside [0, 1] extrapolate.
    return (b - a) * t + a;
}

float CosineInterp(float a, float b, float t)
{
    // The cosine runs from -1 at t = 0 through 0 at t = 0.5 to 1 at t = 1, so the weight goes 0,
    // 0.5, 1; at t = 0.25 it is about 0.146. Beyond 1 it swings back, reaching a again at t = 2.
    return a + (std::cos((t + 1.0f) * 3.1415927f) + 1.0f) * 0.5f * (b - a);
}

float InverseLerpClamped(float a, float b, float x)
{
    if (a == b)
        return 0.0f;
    // a has to be the smaller bound, as the clamps run from a up to b. With a = 10 and b = 20, x =
    // 15 gives 0.5 and x = 25 gives 1.
    float v = x < a ? a : x;
    v = v > b ? b : v;
    return (v - a) / (b - a);
}

DWORD LerpColor(DWORD c1, DWORD c2, float t)
{
    DWORD out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((c1 >> shift) & 0xFF);
        const float b = static_cast<float>((c2 >> shift) & 0xFF);
        // The clamp keeps each result within its own byte, so the OR cannot spill into the next
        // channel. Halfway from 0 to 255 is 127.5, stored as 127.
        out |= static_cast<DWORD>(ClampChannel((1.0f - t) * a + t * b)) << shift;
    }
    return out;
}

void LerpColorChannels(BYTE* out, const BYTE* c1, const BYTE* c2, float t)
{
    for (int i = 0; i < 4; ++i) {
        const int diff = static_cast<int>(c2[i]) - static_cast<int>(c1[i]);
        // Truncating the step rather than the sum rounds toward c1: from 255 to 0 at t = 0.5 the
        // step is -127.5, cut to -127, giving 128 where LerpColor gives 127.
        const float step = t * static_cast<float>(diff);
        // Truncated toward zero, then kept within the byte.
        const float v = static_cast<float>(c1[i]) + std::trunc(step);
        out[i] = static_cast<BYTE>(ClampChannel(v));
    }
}

DWORD SetColorAlpha(DWORD rgb, DWORD alpha)
{
    // alpha must already sit in the top byte: 0x80000000 works, while a plain 0x80 is masked away
    // to 0.
    return (rgb & 0x00FFFFFFu) | (alpha & 0xFF000000u);
}

// ---- world matrices ----

void BuildWorldMatrix(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale, const D3DXVECTOR3* angles)
{
    D3DXMATRIX t;
    // Applied last, so pos is neither scaled nor rotated.
    D3DXMatrixTranslation(&t, pos->x, pos->y, pos->z);
    *out = ScaleYawPitchRoll(scale, angles->x, angles->y, angles->z) * t;
}

void BuildBillboardMatrix(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale,
                          const D3DXVECTOR3* angles)
{
    *out = ScaleYawPitchRoll(scale, angles->x, angles->y, angles->z) * FacingMatrix(CurrentView(), pos);
}

void BuildRotatedBillboardMatrix(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale, float angle)
{
    *out = ScaleYawPitchRoll(scale, 0.0f, 0.0f, angle) * FacingMatrix(CurrentView(), pos);
}

void BuildLookAtBillboardMatrix(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale,
                                const D3DXVECTOR3* angles, const D3DXVECTOR3* dir)
{
    D3DXMATRIX look;
    if (dir->x == 0.0f && dir->y == 0.0f && dir->z == 0.0f) {
        D3DXMatrixIdentity(&look);
    } else {
        // With the eye at the origin the look matrix is a rotation without translation, as
        // FacingMatrix's transpose needs; the position comes from pos alone.
        const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&look, &eye, dir, &up);
    }
    *out = ScaleYawPitchRoll(scale, angles->x, angles->y, angles->z) * FacingMatrix(look, pos);
}

void BuildBillboardBetween(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale,
                           const D3DXVECTOR3* p1, const D3DXVECTOR3* p2)
{
    D3DXVECTOR3 s1, s2;
    ProjectToScreen(p1, &s1, nullptr);
    ProjectToScreen(p2, &s2, nullptr);
    // Only the roll comes from p1 and p2; size and place are those of scale and pos. Screen y
    // grows downward, so p2 straight above p1 gives 180 + 180 = 360, upright, and p2 to the right
    // gives 90 + 180 = 270, which lays the quad's +y side to the right.
    const float angle = GetAngleDeg(s2.y - s1.y, s2.x - s1.x) + 180.0f;
    BuildRotatedBillboardMatrix(out, pos, scale, angle);
}

void BuildPitchRollMatrix(D3DXMATRIX* m, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale,
                          const D3DXVECTOR3* angles)
{
    // m is input as well as output: its existing rotation is kept and applied after the new one,
    // so repeated calls accumulate. The position can be set first because r and s have no
    // translation, and multiplying them in from the left leaves m's fourth row as it is. angles->x
    // is not used.
    m->_41 = pos->x;
    m->_42 = pos->y;
    m->_43 = pos->z;
    D3DXMATRIX r, s;
    D3DXMatrixRotationYawPitchRoll(&r, 0.0f, (angles->y + 10.0f) * kDegToRad, angles->z * kDegToRad);
    D3DXMatrixMultiply(m, &r, m);
    D3DXMatrixScaling(&s, scale->x, scale->y, scale->z);
    D3DXMatrixMultiply(m, &s, m);
}

// ---- curves ----

void CalcSegmentLengthRatios(float* out, const D3DXVECTOR3* points, int count)
{
    if (!out || count <= 0)
        return;
    float sum = 0.0f;
    if (count >= 2) {
        for (int i = 0; i < count - 1; ++i) {
            const D3DXVECTOR3 d = points[i + 1] - points[i];
            out[i] = D3DXVec3Length(&d);
            sum += out[i];
        }
    }
    // Also prevents the division by a zero sum. A single point gets the ratio 0.
    if (count < 2 || sum == 0.0f) {
        for (int i = 0; i < count; ++i)
            out[i] = 0.0f;
        return;
    }
    // Segment lengths 1, 1, 2 become shares 0.25, 0.25, 0.5, and the loop after this turns them
    // into 0, 0.25, 0.5, 1.
    for (int i = 0; i < count - 1; ++i)
        out[i] /= sum;
    // Downward, so each prefix sum reads segment shares not yet replaced.
    for (int k = count - 1; k >= 0; --k) {
        float acc = 0.0f;
        for (int j = 0; j < k; ++j)
            acc += out[j];
        out[k] = acc;
    }
}

void InterpPolyline(D3DXVECTOR3* out, const D3DXVECTOR3* points, int count, const float* ratios, float t)
{
    // out is left untouched here, so the caller must have given it a value.
    if (count < 2)
        return;
    const int last = count - 1;
    int i;
    float u;
    if (ratios) {
        i = last;
        // Finds the last point whose ratio t has reached, which steps over segments of zero
        // length. A t before the first ratio stops at 0 and gives a negative u, extrapolating the
        // first segment.
        while (i > 0 && t < ratios[i])
            --i;
        if (i == last) {
            *out = points[last];
            return;
        }
        const float diff = ratios[i + 1] - ratios[i];
        // diff can be zero only when t lies before ratios[0] and the first two ratios are equal;
        // otherwise the search has already moved past the pair.
        u = diff == 0.0f ? 0.0f : (t - ratios[i]) / diff;
    } else {
        const float s = static_cast<float>(last) * t;
        // Also catches NaN and values beyond int's range.
        if (!(s < static_cast<float>(last))) {
            *out = points[last];
            return;
        }
        if (s < 0.0f) {
            // Before the start: extrapolate the first segment.
            i = 0;
            u = s;
        } else {
            // With 5 points and t = 0.6, s is 2.4: segment 2, u = 0.4.
            i = static_cast<int>(s);
            u = s - static_cast<float>(i);
        }
    }
    // The end tangent of one segment is the start tangent of the next, so the curve passes through
    // a point without a kink. The last segment has no following chord and reuses its own; with two
    // points both tangents equal the chord and the path is a straight line.
    const D3DXVECTOR3 t1 = points[i + 1] - points[i];
    const D3DXVECTOR3 t2 = i + 2 < count ? points[i + 2] - points[i + 1] : points[last] - points[last - 1];
    D3DXVec3Hermite(out, &points[i], &t1, &points[i + 1], &t2, u);
}

void CShortPath::AddPoint(const D3DXVECTOR3* point)
{
    // m_nCount has no initial value of its own and must be set to 0 before the first point is
    // added.
    if (m_nCount < 0 || m_nCount >= 4)
        return;
    m_Points[m_nCount++] = *point;
}

float CShortPath::GetLength() const
{
    float len = 0.0f;
    for (int i = 0; i + 1 < m_nCount && i + 1 < 4; ++i) {
        const D3DXVECTOR3 d = m_Points[i + 1] - m_Points[i];
        len += D3DXVec3Length(&d);
    }
    return len;
}

void CShortPath::CalcRatios()
{
    // Call after the last AddPoint and before GetPoint: adding a point does not refresh the
    // ratios, and GetPoint always passes them on, never falling back to even spacing.
    CalcSegmentLengthRatios(m_fRatios, m_Points, m_nCount > 4 ? 4 : m_nCount);
}

void CShortPath::GetPoint(D3DXVECTOR3* out, float t) const
{
    InterpPolyline(out, m_Points, m_nCount > 4 ? 4 : m_nCount, m_fRatios, t);
}

// ---- CSpline ----

CSpline::~CSpline()
{
    FreeArrays();
}

void CSpline::FreeArrays()
{
    delete[] m_pA;
    delete[] m_pB;
    delete[] m_pC;
    delete[] m_pD;
    // Nulling the pointers lets Release be followed by the destructor or another Init without a
    // double delete.
    m_pA = m_pB = m_pC = m_pD = nullptr;
    m_nSegments = 0;
}

bool CSpline::Init(const D3DXVECTOR3* points, int count)
{
    // The limit is the size of the fixed work array w below.
    if (count > kMaxPoints) {
        DebugTrace("CSpline::Init() 一時バッファが足りない\n");
        return false;
    }
    if (!points || count < 1)
        return false;

    // All four arrays are obtained before the old ones are freed, so a failed allocation leaves
    // the previous curve intact. Deleting the null ones among them is harmless.
    D3DXVECTOR3* a = new (std::nothrow) D3DXVECTOR3[count];
    D3DXVECTOR3* b = new (std::nothrow) D3DXVECTOR3[count];
    D3DXVECTOR3* c = new (std::nothrow) D3DXVECTOR3[count];
    D3DXVECTOR3* d = new (std::nothrow) D3DXVECTOR3[count];
    if (!a || !b || !c || !d) {
        delete[] a;
        delete[] b;
        delete[] c;
        delete[] d;
        return false;
    }
    FreeArrays();
    m_pA = a;
    m_pB = b;
    m_pC = c;
    m_pD = d;

    const int n = count - 1;
    m_nSegments = static_cast<short>(n);
    for (int i = 0; i <= n; ++i)
        a[i] = points[i];

    // c is half the second derivative, zero at both ends for a natural spline. The inner entries
    // first hold the right-hand side of the system and are overwritten by the solution.
    c[0] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    c[n] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    for (int i = 1; i < n; ++i)
        c[i] = (a[i - 1] - a[i] * 2.0f + a[i + 1]) * 3.0f;

    // Tridiagonal system (1, 4, 1) solved per component.
    float w[kMaxPoints] = {};
    // Forward elimination. w[0] = 0 makes the first k 1/4 and the next 1/3.75; k stays below 0.27,
    // so the divisor never nears zero.
    for (int i = 1; i < n; ++i) {
        const float k = 1.0f / (4.0f - w[i - 1]);
        c[i] = (c[i] - c[i - 1]) * k;
        w[i] = k;
    }
    // Back substitution has to run downward, since each c[i] needs the finished c[i + 1], starting
    // from c[n] = 0.
    for (int i = n - 1; i >= 1; --i)
        c[i] -= c[i + 1] * w[i];

    d[n] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    b[n] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < n; ++i) {
        // d makes the second derivative meet the next segment's, and b makes the segment end on
        // a[i + 1]. For the values 0, 1, 0, c[1] is -1.5, so d[0] = -0.5 and b[0] = 1.5, and at u
        // = 1 the first segment gives 1.
        d[i] = (c[i + 1] - c[i]) * 0.33333334f;
        b[i] = a[i + 1] - a[i] - c[i] - d[i];
    }
    return true;
}

void CSpline::GetPoint(D3DXVECTOR3* out, float t) const
{
    const int n = m_nSegments;
    if (n <= 0 || !m_pA) {
        // One point: the curve is that point.
        *out = m_pA ? m_pA[0] : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return;
    }
    const float s = static_cast<float>(n) * t;
    // Clamped while still a float, so huge values never reach the int conversion and NaN picks
    // segment 0. At t = 1, f equals n, and the last segment is used with u = 1.
    const float f = std::floor(s);
    int i;
    if (!(f >= 0.0f))
        i = 0;
    else if (f > static_cast<float>(n - 1))
        i = n - 1;
    else
        i = static_cast<int>(f);
    const float u = s - static_cast<float>(i);
    *out = ((m_pD[i] * u + m_pC[i]) * u + m_pB[i]) * u + m_pA[i];
}

void CSpline::GetPointEased(D3DXVECTOR3* out, float t) const
{
    // The eased parameter stays within 0 to 1 for finite t, so unlike GetPoint this does not
    // extrapolate; past t = 1 it travels back along the curve.
    GetPoint(out, CosineInterp(0.0f, 1.0f, t));
}

void CSpline::Release()
{
    DebugTrace("Spline::Release();\n");
    FreeArrays();
}
