// Vector, angle and curve helpers shared by every subsystem.
//
// Headings are degrees in the horizontal (x, z) plane: 0 = +z, 90 = +x,
// 180 = -z, 270 = -x, kept in [0, 360). Matrices use Direct3D's row-vector
// convention (d3dx8math.h): A * B applies A first.
#pragma once

#include "d3dx8math.h"

#include <type_traits>

// ---- state owned by later subsystems, read through hooks ----
// The camera sets the yaw source; the device manager sets the view-state
// and screen-size sources. Until they do (and in tests), the yaw is 0, the
// viewport 640 x 480 with depth 0..1, the matrices identity and the back
// buffer 640 x 480. Passing null restores the default.

// The camera's current yaw in degrees.
typedef float (*PFN_GETCAMERAYAW)();
// The device's current viewport, projection and view matrices.
typedef void (*PFN_GETVIEWSTATE)(D3DVIEWPORT8* viewport, D3DXMATRIX* proj, D3DXMATRIX* view);
// The back buffer's size in pixels.
typedef void (*PFN_GETSCREENSIZE)(int* width, int* height);

void SetCameraYawHook(PFN_GETCAMERAYAW pfn);
void SetViewStateHook(PFN_GETVIEWSTATE pfn);
void SetScreenSizeHook(PFN_GETSCREENSIZE pfn);

// ---- vectors, points and tests ----

float VecLength(float x, float y, float z);
// A zero vector gives zero.
void VecNormalize(D3DXVECTOR3* out, float x, float y, float z);
float VecDot(float x1, float y1, float z1, float x2, float y2, float z2);
float VecDistance(float x1, float y1, float z1, float x2, float y2, float z2);
void VecSub(const D3DXVECTOR3* a, const D3DXVECTOR3* b, D3DXVECTOR3* out);
// Cosine of the angle between a and b; 1 when either is zero.
float VecCosAngle(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
float Distance2D(float x1, float y1, float x2, float y2);
float DistanceSq2D(float x1, float y1, float x2, float y2);
// The point of segment AB nearest to P (A when A = B).
void ClosestPointOnSegment(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* p);
// Some edge i -> (i + 1) mod count of the closed polygon passes closer than
// radius to P.
bool IsNearPolygonEdge(const D3DXVECTOR3* p, const D3DXVECTOR3* points, int count, float radius);
// 1 when P is inside or on the triangle (either winding), else 0.
int IsPointInTriangle2D(float ax, float ay, float bx, float by, float cx, float cy, float px, float py);
// Corners 0..3 in order; inside triangle (0, 1, 2) or (0, 2, 3).
int IsPointInQuad2D(const D3DXVECTOR2* corners, float px, float py);
// 1 when the sphere lies wholly outside the cone (half angle in radians);
// a sphere centred on the apex counts as outside.
int IsSphereOutsideCone(const D3DXVECTOR3* centre, float radius, const D3DXVECTOR3* apex, float halfAngle,
                        const D3DXVECTOR3* dir, float dirLen);
// 1 when segment AB touches the sphere.
int SegmentHitsSphere(float radius, const D3DXVECTOR3* centre, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
// min + (Random() mod 100) / 100 of the box per axis, x then y then z.
void RandomPointInBox(D3DXVECTOR3* out, const D3DXVECTOR3* min, const D3DXVECTOR3* max);
// The world point on the back buffer (x, y in pixels, z the depth), with
// the device's viewport, projection and view and an optional world matrix.
void ProjectToScreen(const D3DXVECTOR3* point, D3DXVECTOR3* out, const D3DXMATRIX* world);
// Vertices laid out on the 640 x 480 virtual screen (x and y their first two
// floats) to back-buffer pixels, with Direct3D's half-pixel offset.
// Strides of 28 and 32 bytes.
void ScaleVertsToScreen(void* verts, int count);
void ScaleVertsToScreen2(void* verts, int count);

// ---- angles ----

float SafeAsin(float x);
float SafeAcos(float x);
// Heading of the direction (x, z) in [0, 360); 0 for a zero direction.
float GetAngleDeg(double z, double x);
float GetAngleToPoint(const D3DXVECTOR3* from, const D3DXVECTOR3* to);
float GetVecAngle(const D3DXVECTOR3* v);
// The heading plus the camera's yaw, as a whole degree in 0..359 (halves up).
int GetCameraRelativeAngle(double z, double x);
// out = (heading, pitch, 0); pitch is -90 straight up, 90 straight down.
void GetDirectionAngles(D3DXVECTOR3* out, const D3DXVECTOR3* dir);
float WrapDegrees(float a);
int WrapDegreesInt(int a);
// The signed shortest turn from a to b; exactly opposite headings give +180
// with the flag and -180 without.
float AngleDelta(float a, float b, bool positiveAt180);
// About the vertical axis: x' = x cos - z sin, z' = z cos + x sin.
void RotateXZ(D3DXVECTOR3* v, float degrees);
// The first two floats: x' = x cos - y sin, y' = y cos + x sin.
void RotateXY(float* v, float degrees);

// ---- interpolation and colours ----

float Lerp(float a, float b, float t);
// a at t = 0, b at t = 1, easing in and out.
float CosineInterp(float a, float b, float t);
// Where x lies between a and b, clamped to [0, 1]; 0 when a = b.
float InverseLerpClamped(float a, float b, float x);
// Per channel of two ARGB words.
DWORD LerpColor(DWORD c1, DWORD c2, float t);
// Per byte of two 4-byte colours: c1 + trunc(t (c2 - c1)).
void LerpColorChannels(BYTE* out, const BYTE* c1, const BYTE* c2, float t);
// The low 24 bits of rgb with the top byte of alpha.
DWORD SetColorAlpha(DWORD rgb, DWORD alpha);

// ---- world matrices (angles in degrees; angles.x yaw, .y pitch, .z roll) ----

// S * YPR * T.
void BuildWorldMatrix(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale, const D3DXVECTOR3* angles);
// S * YPR * F, F turning the object to face the camera and placing it.
void BuildBillboardMatrix(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale,
                          const D3DXVECTOR3* angles);
// A camera-facing quad turned about the view axis by angle degrees.
void BuildRotatedBillboardMatrix(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale, float angle);
// As BuildBillboardMatrix, facing along dir instead of toward the camera.
void BuildLookAtBillboardMatrix(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale,
                                const D3DXVECTOR3* angles, const D3DXVECTOR3* dir);
// A camera-facing quad at pos stretched along the screen line p1 -> p2.
void BuildBillboardBetween(D3DXMATRIX* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale,
                           const D3DXVECTOR3* p1, const D3DXVECTOR3* p2);
// m := S * YPR(0, angles.y + 10, angles.z) * m, with m's translation := pos.
void BuildPitchRollMatrix(D3DXMATRIX* m, const D3DXVECTOR3* pos, const D3DXVECTOR3* scale,
                          const D3DXVECTOR3* angles);

// ---- curves ----

// out[i] = the share of the polyline's length up to point i (0 .. 1); all 0
// below two points or for a path of zero length.
void CalcSegmentLengthRatios(float* out, const D3DXVECTOR3* points, int count);
// The point at parameter t of the Hermite curve through the points, each
// segment's chord its start tangent and the next chord its end tangent.
// ratios (or none: evenly spaced) place the points on t. Nothing below two
// points.
void InterpPolyline(D3DXVECTOR3* out, const D3DXVECTOR3* points, int count, const float* ratios, float t);

// A path of at most four points walked by a parameter (script motions).
struct CShortPath {
    D3DXVECTOR3 m_Points[4];
    float m_fRatios[4];
    int m_nCount;

    // Appends the point; a fifth is ignored.
    void AddPoint(const D3DXVECTOR3* point);
    float GetLength() const;
    void CalcRatios();
    void GetPoint(D3DXVECTOR3* out, float t) const;
};

// Script thread records hold it as raw bytes.
static_assert(sizeof(CShortPath) == 68 && std::is_trivially_copyable_v<CShortPath>);

// Natural cubic spline through up to 99 points with the knots one parameter
// unit apart; segment i is ((d u + c) u + b) u + a for u in [0, 1].
class CSpline {
public:
    static constexpr int kMaxPoints = 99;

    CSpline() = default;
    ~CSpline();
    CSpline(const CSpline&) = delete;
    CSpline& operator=(const CSpline&) = delete;

    // False, keeping the previous curve, for no points or more than 99, or
    // when memory runs out.
    bool Init(const D3DXVECTOR3* points, int count);
    // t in [0, 1] runs from the first to the last point; outside it the end
    // segments extrapolate. (0, 0, 0) before a successful Init.
    void GetPoint(D3DXVECTOR3* out, float t) const;
    void GetPointEased(D3DXVECTOR3* out, float t) const;
    void Release();

    int GetSegments() const { return m_nSegments; }

private:
    void FreeArrays();

    short m_nSegments = 0;
    D3DXVECTOR3* m_pA = nullptr;
    D3DXVECTOR3* m_pB = nullptr;
    D3DXVECTOR3* m_pC = nullptr;
    D3DXVECTOR3* m_pD = nullptr;
};
