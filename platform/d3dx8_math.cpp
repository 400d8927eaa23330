// Vector, matrix, quaternion and plane math with Direct3D's row-vector,
// left-handed conventions.
#include "d3dx8math.h"

#include <cmath>

// ---- D3DXMATRIX members ----

D3DXMATRIX::D3DXMATRIX(const float* f)
{
    // The source array is row after row, so f[12] to f[14] fill _41 to _43, the translation.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = f[i * 4 + j];
}

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14,
                       float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34,
                       float f41, float f42, float f43, float f44)
{
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
}

// Appends mat: with row vectors the old transform acts first and mat second. Passing this as input
// and output works because D3DXMatrixMultiply builds its result in a local.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat)
{
    D3DXMatrixMultiply(this, this, &mat);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] += mat.m[i][j];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] -= mat.m[i][j];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] *= f;
    return *this;
}

// Takes the reciprocal once and multiplies, so a result can differ in the last bit from dividing
// each element. Dividing by zero leaves infinities or NaN.
D3DXMATRIX& D3DXMATRIX::operator/=(float f)
{
    return *this *= 1.0f / f;
}

D3DXMATRIX D3DXMATRIX::operator-() const
{
    D3DXMATRIX r = *this;
    return r *= -1.0f;
}

// Follows D3DXMatrixMultiply's order: in a * b the transform a is applied to the vector before b.
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const
{
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &mat);
    return r;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const
{
    D3DXMATRIX r = *this;
    return r += mat;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const
{
    D3DXMATRIX r = *this;
    return r -= mat;
}

D3DXMATRIX D3DXMATRIX::operator*(float f) const
{
    D3DXMATRIX r = *this;
    return r *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(float f) const
{
    D3DXMATRIX r = *this;
    return r /= f;
}

// Exact comparison without tolerance. A matrix holding a NaN is not equal even to itself, and 0
// equals -0.
bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != mat.m[i][j])
                return false;
    return true;
}

// ---- D3DXQUATERNION and D3DXCOLOR members ----

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q)
{
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

// Keeps the matrix convention: in p * q the rotation p comes first.
D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const
{
    D3DXQUATERNION r;
    D3DXQuaternionMultiply(&r, this, &q);
    return r;
}

// Takes the channels from alpha in the top byte down to blue in the lowest. 0x80FF0000 gives a =
// 128/255, about 0.502, r = 1 and zero for g and b.
D3DXCOLOR::D3DXCOLOR(DWORD argb)
{
    const float f = 1.0f / 255.0f;
    r = f * static_cast<float>((argb >> 16) & 0xFF);
    g = f * static_cast<float>((argb >> 8) & 0xFF);
    b = f * static_cast<float>(argb & 0xFF);
    a = f * static_cast<float>(argb >> 24);
}

static DWORD PackChannel(float v)
{
    // NaN packs as 0 (the negated comparison catches it).
    if (!(v > 0.0f))
        return 0;
    // Saturating here keeps a bright value such as 1.5 from spilling into the neighbouring channel
    // when the bytes are combined.
    if (v >= 1.0f)
        return 0xFF;
    // Adding a half rounds to nearest: 0.5 becomes 127.5, then 128. Truncating alone would give
    // 127.
    return static_cast<DWORD>(v * 255.0f + 0.5f);
}

D3DXCOLOR::operator DWORD() const
{
    return (PackChannel(a) << 24) | (PackChannel(r) << 16) | (PackChannel(g) << 8) | PackChannel(b);
}

// ---- vectors ----

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v)
{
    float len = D3DXVec2Length(v);
    // A zero vector has no direction, so it comes back as zero instead of the NaN that 0 / 0 would
    // give. The same rule holds for the 3D, 4D, quaternion and plane versions.
    if (len == 0.0f) {
        out->x = out->y = 0.0f;
        return out;
    }
    out->x = v->x / len;
    out->y = v->y / len;
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    float len = D3DXVec3Length(v);
    if (len == 0.0f) {
        out->x = out->y = out->z = 0.0f;
        return out;
    }
    // len was taken before the first write and each line reads its own component, so out may be
    // the same vector as v.
    out->x = v->x / len;
    out->y = v->y / len;
    out->z = v->z / len;
    return out;
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v)
{
    // w counts towards the length like the other components.
    float len = D3DXVec4Length(v);
    if (len == 0.0f) {
        *out = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
        return out;
    }
    *out = D3DXVECTOR4(v->x / len, v->y / len, v->z / len, v->w / len);
    return out;
}

// Cubic curve from p1 to p2 with the tangents t1 and t2 at its ends. At s = 0 the weights are (1,
// 0, 0, 0), at s = 1 they are (0, 0, 1, 0), and at s = 0.5 they are (0.5, 0.125, 0.5, -0.125).
D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* t1,
                             const D3DXVECTOR3* p2, const D3DXVECTOR3* t2, float s)
{
    float s2 = s * s;
    float s3 = s2 * s;
    float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    float h2 = s3 - 2.0f * s2 + s;
    float h3 = -2.0f * s3 + 3.0f * s2;
    float h4 = s3 - s2;
    // Built in a local because out may be one of the inputs, which are still needed for y and z.
    D3DXVECTOR3 r(h1 * p1->x + h2 * t1->x + h3 * p2->x + h4 * t2->x,
                  h1 * p1->y + h2 * t1->y + h3 * p2->y + h4 * t2->y,
                  h1 * p1->z + h2 * t1->z + h3 * p2->z + h4 * t2->z);
    *out = r;
    return out;
}

// Runs from v1 at s = 0 to v2 at s = 1; v0 and v3 influence only the shape in between. For one
// component with the values 0, 1, 2, 3 and s = 0.5 the result is 1.5.
D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s)
{
    float s2 = s * s;
    float s3 = s2 * s;
    auto one = [&](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + (c - a) * s + (2.0f * a - 5.0f * b + 4.0f * c - d) * s2 +
                       (-a + 3.0f * b - 3.0f * c + d) * s3);
    };
    D3DXVECTOR3 r(one(v0->x, v1->x, v2->x, v3->x), one(v0->y, v1->y, v2->y, v3->y),
                  one(v0->z, v1->z, v2->z, v3->z));
    *out = r;
    return out;
}

// Treats v as a row vector with w = 1, so the fourth row is added whole and supplies the
// translation. The result keeps w, with no division.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                  v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
    *out = r;
    return out;
}

// Divides by the transformed w, as a projection needs. For an affine matrix w is 1 and the
// division changes nothing; where w is 0 the result is infinite or NaN.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    float inv = 1.0f / r.w;
    out->x = r.x * inv;
    out->y = r.y * inv;
    out->z = r.z * inv;
    return out;
}

// Leaves out the fourth row, so directions are not translated. The result is not normalised, and
// under non-uniform scaling the caller must pass the inverse transpose to keep normals
// perpendicular to their surface.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}

// The vector's own w weighs the fourth row: 1 makes it a point, 0 a direction.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43,
                  v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44);
    *out = r;
    return out;
}

// world * view * proj, skipping the absent ones.
static D3DXMATRIX CombineWorldViewProj(const D3DXMATRIX* proj, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    // Begins as the identity, so with none of the three given the caller still gets a usable
    // matrix.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    if (world)
        m = *world;
    if (view)
        D3DXMatrixMultiply(&m, &m, view);
    if (proj)
        D3DXMatrixMultiply(&m, &m, proj);
    return m;
}

// Takes a point through the combined matrix and the division by w, then from clip range to the
// viewport. Without a viewport the divided coordinates are returned directly.
D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                             const D3DXMATRIX* proj, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    D3DXMATRIX m = CombineWorldViewProj(proj, view, world);
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, v, &m);
    if (viewport) {
        // Maps -1..1 to X..X + Width: with X = 0 and Width = 640, r.x = 0 lands on 320. The y line
        // has its sign turned because screen y grows downwards, so r.y = 1 is the top edge.
        r.x = static_cast<float>(viewport->X) + (1.0f + r.x) * static_cast<float>(viewport->Width) * 0.5f;
        r.y = static_cast<float>(viewport->Y) + (1.0f - r.y) * static_cast<float>(viewport->Height) * 0.5f;
        r.z = viewport->MinZ + r.z * (viewport->MaxZ - viewport->MinZ);
    }
    *out = r;
    return out;
}

// Reverses D3DXVec3Project: viewport back to clip range first, then the inverse of the combined
// matrix. Both null returns come before out is written, so callers must check the result rather
// than read out.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                               const D3DXMATRIX* proj, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    D3DXMATRIX m = CombineWorldViewProj(proj, view, world);
    if (!D3DXMatrixInverse(&m, nullptr, &m))
        return nullptr;
    D3DXVECTOR3 c = *v;
    if (viewport) {
        // A viewport with no width, height or depth range cannot be reversed; the divisions below
        // would be by zero.
        if (viewport->Width == 0 || viewport->Height == 0 || viewport->MaxZ == viewport->MinZ)
            return nullptr;
        // Solves the forward mapping for clip x: 320 in a viewport with X = 0 and Width = 640
        // gives 0 again.
        c.x = 2.0f * (v->x - static_cast<float>(viewport->X)) / static_cast<float>(viewport->Width) - 1.0f;
        c.y = 1.0f - 2.0f * (v->y - static_cast<float>(viewport->Y)) / static_cast<float>(viewport->Height);
        c.z = (v->z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ);
    }
    D3DXVec3TransformCoord(out, &c, &m);
    return out;
}

// ---- matrices ----

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1.0f, 0.0f, 0.0f, 0.0f,
                      0.0f, 1.0f, 0.0f, 0.0f,
                      0.0f, 0.0f, 1.0f, 0.0f,
                      0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

// Compares exactly, so a matrix that is the identity apart from rounding returns FALSE.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m->m[i][j] != (i == j ? 1.0f : 0.0f))
                return FALSE;
    return TRUE;
}

// With row vectors the product a b applies a first, then b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // Row i of the result is row i of a times b; built in a local so that
    // out may alias either input.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        const float a0 = a->m[i][0], a1 = a->m[i][1], a2 = a->m[i][2], a3 = a->m[i][3];
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a0 * b->m[0][j] + a1 * b->m[1][j] + a2 * b->m[2][j] + a3 * b->m[3][j];
    }
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // Writing straight into out would overwrite elements still to be read when out and m are the
    // same matrix.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

// Gives the transpose of a b. Its rows are the product's columns, which is the layout a shader
// needs when it transforms a vector by one dot product per constant register.
D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, a, b);
    return D3DXMatrixTranspose(out, &r);
}

namespace {
// The 2 x 2 minors of the top two rows (s) and the bottom two rows (c), from
// which both the determinant and the adjugate follow.
struct Minors {
    // Index 0 to 5 stands for the column pairs 01, 02, 03, 12, 13, 23, for s and c alike.
    float s0, s1, s2, s3, s4, s5;
    float c0, c1, c2, c3, c4, c5;
    explicit Minors(const D3DXMATRIX& a)
    {
        const auto& m = a.m;
        s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
        s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
        s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
        s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
        s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
        s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
        c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
        c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
        c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
        c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
        c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
        c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    }
    // Expansion along the top two rows: each s is multiplied by the c of the two columns it does
    // not use, s0 (columns 01) with c5 (columns 23). For the identity just s0 * c5 = 1 is left.
    float Determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};
}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    return Minors(*m).Determinant();
}

// Divides the adjugate by the determinant. det may be null; otherwise it is written even when the
// inversion fails. On failure the result is null and out keeps its old content.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* det, const D3DXMATRIX* in)
{
    const Minors n(*in);
    const float d = n.Determinant();
    if (det)
        *det = d;
    // Rejects an exact zero as well as an infinite or NaN determinant. There is no tolerance, so a
    // nearly singular matrix is still inverted, with very large elements.
    if (d == 0.0f || !std::isfinite(d))
        return nullptr;
    const float k = 1.0f / d;
    const auto& a = in->m;
    // Held in a local because the elements of in are read to the end, and in may be the same
    // matrix as out, as in D3DXVec3Unproject.
    D3DXMATRIX r;
    // In each row the first two elements use the minors of the bottom rows (c), the last two those
    // of the top rows (s). The signs alternate like a chessboard.
    r.m[0][0] = (a[1][1] * n.c5 - a[1][2] * n.c4 + a[1][3] * n.c3) * k;
    r.m[0][1] = (-a[0][1] * n.c5 + a[0][2] * n.c4 - a[0][3] * n.c3) * k;
    r.m[0][2] = (a[3][1] * n.s5 - a[3][2] * n.s4 + a[3][3] * n.s3) * k;
    r.m[0][3] = (-a[2][1] * n.s5 + a[2][2] * n.s4 - a[2][3] * n.s3) * k;
    r.m[1][0] = (-a[1][0] * n.c5 + a[1][2] * n.c2 - a[1][3] * n.c1) * k;
    r.m[1][1] = (a[0][0] * n.c5 - a[0][2] * n.c2 + a[0][3] * n.c1) * k;
    r.m[1][2] = (-a[3][0] * n.s5 + a[3][2] * n.s2 - a[3][3] * n.s1) * k;
    r.m[1][3] = (a[2][0] * n.s5 - a[2][2] * n.s2 + a[2][3] * n.s1) * k;
    r.m[2][0] = (a[1][0] * n.c4 - a[1][1] * n.c2 + a[1][3] * n.c0) * k;
    r.m[2][1] = (-a[0][0] * n.c4 + a[0][1] * n.c2 - a[0][3] * n.c0) * k;
    r.m[2][2] = (a[3][0] * n.s4 - a[3][1] * n.s2 + a[3][3] * n.s0) * k;
    r.m[2][3] = (-a[2][0] * n.s4 + a[2][1] * n.s2 - a[2][3] * n.s0) * k;
    r.m[3][0] = (-a[1][0] * n.c3 + a[1][1] * n.c1 - a[1][2] * n.c0) * k;
    r.m[3][1] = (a[0][0] * n.c3 - a[0][1] * n.c1 + a[0][2] * n.c0) * k;
    r.m[3][2] = (-a[3][0] * n.s3 + a[3][1] * n.s1 - a[3][2] * n.s0) * k;
    r.m[3][3] = (a[2][0] * n.s3 - a[2][1] * n.s1 + a[2][2] * n.s0) * k;
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz)
{
    // The identity comes first because it writes the whole matrix; the diagonal is then replaced.
    D3DXMatrixIdentity(out);
    out->_11 = sx;
    out->_22 = sy;
    out->_33 = sz;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    // The offset goes in the fourth row, where a row vector with w = 1 picks it up.
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

// Angles are in radians. A quarter turn takes +y to +z, as row 2 becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(out);
    out->_22 = c;
    out->_23 = s;
    out->_32 = -s;
    out->_33 = c;
    return out;
}

// The signs sit opposite to those of the X and Z forms: a quarter turn takes +z to +x, and +x to
// -z.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c;
    out->_13 = -s;
    out->_31 = s;
    out->_33 = c;
    return out;
}

// A quarter turn takes +x to +y, as row 1 becomes (0, 1, 0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c;
    out->_12 = s;
    out->_21 = -s;
    out->_22 = c;
    return out;
}

// Rotation about a free axis, which need not have unit length because a normalised copy is used.
// For the axis (0, 0, 1) the elements reduce to those of D3DXMatrixRotationZ. A zero axis stays
// zero and leaves just the cosine on the diagonal.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    const float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    D3DXMatrixIdentity(out);
    out->_11 = t * v.x * v.x + c;
    out->_12 = t * v.x * v.y + s * v.z;
    out->_13 = t * v.x * v.z - s * v.y;
    out->_21 = t * v.x * v.y - s * v.z;
    out->_22 = t * v.y * v.y + c;
    out->_23 = t * v.y * v.z + s * v.x;
    out->_31 = t * v.x * v.z + s * v.y;
    out->_32 = t * v.y * v.z - s * v.x;
    out->_33 = t * v.z * v.z + c;
    return out;
}

// Expects a unit quaternion and does not normalise it; another length would distort the matrix.
// For (0, 0, 0.7071, 0.7071), _11 is 0 and _12 is 1, the same as a quarter turn by
// D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    D3DXMatrixIdentity(out);
    out->_11 = 1.0f - 2.0f * (y * y + z * z);
    out->_12 = 2.0f * (x * y + z * w);
    out->_13 = 2.0f * (x * z - y * w);
    out->_21 = 2.0f * (x * y - z * w);
    out->_22 = 1.0f - 2.0f * (x * x + z * z);
    out->_23 = 2.0f * (y * z + x * w);
    out->_31 = 2.0f * (x * z + y * w);
    out->_32 = 2.0f * (y * z - x * w);
    out->_33 = 1.0f - 2.0f * (x * x + y * y);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    // Rz(roll) * Rx(pitch) * Ry(yaw) written out.
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sr = std::sin(roll), cr = std::cos(roll);
    D3DXMatrixIdentity(out);
    out->_11 = cr * cy + sr * sp * sy;
    out->_12 = sr * cp;
    out->_13 = sr * sp * cy - cr * sy;
    out->_21 = cr * sp * sy - sr * cy;
    out->_22 = cr * cp;
    out->_23 = sr * sy + cr * sp * cy;
    // Row 3 is where +z ends up. With yaw 0 it is (0, -sp, cp), so a positive pitch tips the
    // forward direction downwards.
    out->_31 = cp * sy;
    out->_32 = -sp;
    out->_33 = cp * cy;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // Forward runs from the eye to the target, so what the camera sees has positive z. With the
    // eye at (0, 0, -5), the target at the origin and up along y, the axes are the world's own and
    // _43 is 5: the origin lies five units ahead.
    D3DXVECTOR3 zaxis = *at - *eye;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVECTOR3 xaxis;
    // The operand order makes x point right in a left-handed system; swapping them would mirror
    // the view. If up is parallel to the viewing direction, the cross product is zero and x and y
    // vanish.
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVECTOR3 yaxis;
    // Needs no normalising, as z and x are perpendicular and of unit length.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0.0f,
                      xaxis.y, yaxis.y, zaxis.y, 0.0f,
                      xaxis.z, yaxis.z, zaxis.z, 0.0f,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1.0f);
    return out;
}

// fovy is the full vertical angle in radians and aspect is width over height. zn and zf must
// differ and aspect must not be zero, since both end up in a divisor. The 1 in the third row
// copies view z into w for the later division.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf)
{
    // The cotangent of half the angle: a field of 90 degrees gives 1.
    const float ys = 1.0f / std::tan(fovy * 0.5f);
    const float xs = ys / aspect;
    // Chosen so that depth after the division runs from 0 at zn to 1 at zf. With zn = 1 and zf =
    // 100, q is about 1.0101, and z = 100 gives (101.01 - 1.01) / 100 = 1.
    const float q = zf / (zf - zn);
    *out = D3DXMATRIX(xs, 0.0f, 0.0f, 0.0f,
                      0.0f, ys, 0.0f, 0.0f,
                      0.0f, 0.0f, q, 1.0f,
                      0.0f, 0.0f, -zn * q, 0.0f);
    return out;
}

// ---- quaternions ----

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b)
{
    // The Hamilton product b a: with row vectors the rotation a comes first.
    D3DXQUATERNION r(b->w * a->x + b->x * a->w + b->y * a->z - b->z * a->y,
                     b->w * a->y - b->x * a->z + b->y * a->w + b->z * a->x,
                     b->w * a->z + b->x * a->y - b->y * a->x + b->z * a->w,
                     b->w * a->w - b->x * a->x - b->y * a->y - b->z * a->z);
    *out = r;
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    const float len = D3DXQuaternionLength(q);
    // A zero quaternion gives zero, not the identity rotation.
    if (len == 0.0f) {
        *out = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f);
        return out;
    }
    *out = D3DXQUATERNION(q->x / len, q->y / len, q->z / len, q->w / len);
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    // A quaternion carries half the angle: a quarter turn about z gives (0, 0, 0.7071, 0.7071).
    const float s = std::sin(angle * 0.5f);
    *out = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f));
    return out;
}

// Expects a pure rotation in the upper 3 x 3 part; scaling would falsify the result. Each branch
// finds one component from the diagonal and the other three by dividing sums or differences of
// mirrored elements by s.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m)
{
    // Pick the largest of w, x, y, z to divide by, for accuracy.
    const float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        // For a rotation, trace + 1 equals 4 w squared. The identity has trace 3, so s is 4 and w
        // is 1.
        const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4 w
        q.w = 0.25f * s;
        q.x = (m->_23 - m->_32) / s;
        q.y = (m->_31 - m->_13) / s;
        q.z = (m->_12 - m->_21) / s;
    } else if (m->_11 > m->_22 && m->_11 > m->_33) {
        // A half turn about x has the diagonal (1, -1, -1) and trace -1. Here s is 4 and x is 1,
        // where the branch above would have divided by zero.
        const float s = std::sqrt(1.0f + m->_11 - m->_22 - m->_33) * 2.0f;  // 4 x
        // The difference _23 - _32 equals 4 x w, so dividing by 4 x leaves w. The sums below
        // isolate y and z in the same way.
        q.w = (m->_23 - m->_32) / s;
        q.x = 0.25f * s;
        q.y = (m->_12 + m->_21) / s;
        q.z = (m->_31 + m->_13) / s;
    } else if (m->_22 > m->_33) {
        const float s = std::sqrt(1.0f + m->_22 - m->_11 - m->_33) * 2.0f;  // 4 y
        q.w = (m->_31 - m->_13) / s;
        q.x = (m->_12 + m->_21) / s;
        q.y = 0.25f * s;
        q.z = (m->_23 + m->_32) / s;
    } else {
        // Reached when z is at least as large as the others, ties between y and z included.
        const float s = std::sqrt(1.0f + m->_33 - m->_11 - m->_22) * 2.0f;  // 4 z
        q.w = (m->_12 - m->_21) / s;
        q.x = (m->_31 + m->_13) / s;
        q.y = (m->_23 + m->_32) / s;
        q.z = 0.25f * s;
    }
    *out = q;
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll)
{
    // roll (z), then pitch (x), then yaw (y), as the matrix form.
    const float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
    // Half angles, as in the single-axis form; the products below are the three single-axis
    // quaternions multiplied out.
    const float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
    const float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
    *out = D3DXQUATERNION(cy * sp * cr + sy * cp * sr,
                          sy * cp * cr - cy * sp * sr,
                          cy * cp * sr - sy * sp * cr,
                          cy * cp * cr + sy * sp * sr);
    return out;
}

// Moves from a at t = 0 to b at t = 1 at constant angular speed. Both inputs should have unit
// length, because the dot product is used as the cosine of the angle between them.
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b,
                                    float t)
{
    float cosom = D3DXQuaternionDot(a, b);
    float sign = 1.0f;
    if (cosom < 0.0f) {
        // q and -q are the same rotation: take the shorter way round.
        sign = -1.0f;
        cosom = -cosom;
    }
    float ka = 1.0f - t;
    float kb = t;
    // Nearly parallel: a plain lerp avoids dividing by a vanishing sine.
    if (1.0f - cosom > 0.001f) {
        // cosom is below 0.999 here and not negative, so acos has a valid argument and sinom is
        // not near zero. A dot product rounded to just above 1 takes the lerp path instead.
        const float om = std::acos(cosom);
        const float sinom = std::sin(om);
        // At t = 0.5 with om at 90 degrees both weights are 0.7071, which keeps the result at unit
        // length.
        ka = std::sin(ka * om) / sinom;
        kb = std::sin(kb * om) / sinom;
    }
    // The flip goes into b's weight after the sines, so at t = 1 the result may be -b, which is
    // the same rotation.
    kb *= sign;
    *out = D3DXQUATERNION(ka * a->x + kb * b->x, ka * a->y + kb * b->y, ka * a->z + kb * b->z,
                          ka * a->w + kb * b->w);
    return out;
}

// ---- planes ----

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p)
{
    // d is left out: the length is that of the normal alone.
    const float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    if (len == 0.0f) {
        *out = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
        return out;
    }
    const float k = 1.0f / len;
    *out = D3DXPLANE(p->a * k, p->b * k, p->c * k, p->d * k);
    return out;
}

// d is chosen so that the plane equation gives zero at point. The normal is taken as it is, so
// distances are true only if it has unit length.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal)
{
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

// The normal points along (b - a) x (c - a), so swapping b and c turns the plane over. (0,0,0),
// (1,0,0), (0,1,0) give the normal (0, 0, 1). Points on one line have no normal, and the plane
// comes out as zero.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c)
{
    D3DXVECTOR3 e1 = *b - *a, e2 = *c - *a, n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return D3DXPlaneFromPointNormal(out, a, &n);
}
