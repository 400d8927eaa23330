// Segment and moving-sphere tests against collision triangles and against
// the boxes of models and their meshes, and points carried by frames.
#include <cfloat>
#include <cmath>

#include "core/math_util.h"
#include "render/obj_file.h"

// The fixed box margin of 0.5 is divided by this: a scale of 2 gives a margin of 0.25. Zero is
// caught by the callers and leaves 0.5.
float g_fCollisionScale = 1.0f;

// ---------------------------------------------------------------------------
// One triangle

bool SOctTriangle::IsInside(const D3DXVECTOR3& x) const
{
    // Each e[i] is the inward normal of a plane standing on one edge, with offset c[i]. The height
    // above the face is not looked at, so callers bring x onto the plane first.
    for (int i = 0; i < 3; ++i)
        if (D3DXVec3Dot(&e[i], &x) - c[i] < 0)
            return false;
    return true;
}

// Treats a and b as an infinite line, so t may fall outside 0 to 1. A line parallel to the plane
// gives den 0 and returns a itself.
D3DXVECTOR3 SOctTriangle::IntersectLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b) const
{
    const D3DXVECTOR3 ab = b - a, va = v[0] - a;
    const float den = D3DXVec3Dot(&ab, &n);
    const float t = den != 0 ? D3DXVec3Dot(&va, &n) / den : 0.0f;
    return a + ab * t;
}

namespace {

// Zero counts as either side, so touching the plane is a crossing. Two zeros pass as well, which
// is why callers also reject s0 == s1.
bool Crosses(float s0, float s1) { return (s0 >= 0 && s1 <= 0) || (s0 <= 0 && s1 >= 0); }

} // namespace

bool SOctTriangle::HitSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) const
{
    const float s0 = D3DXVec3Dot(&n, &p0) - d, s1 = D3DXVec3Dot(&n, &p1) - d;
    // A segment lying in the plane crosses it nowhere in particular.
    if (!Crosses(s0, s1) || s0 == s1)
        return false;
    return IsInside(IntersectLine(p0, p1));
}

// Keeps the highest crossing over many triangles, so pBest must start with a very low y. At equal
// height the earlier point stays.
bool SOctTriangle::IntersectSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pBest) const
{
    const float s0 = D3DXVec3Dot(&n, &p0) - d, s1 = D3DXVec3Dot(&n, &p1) - d;
    if (!Crosses(s0, s1) || s0 == s1)
        return false;
    const D3DXVECTOR3 x = IntersectLine(p0, p1);
    if (!IsInside(x) || !(x.y > pBest->y))
        return false;
    *pBest = x;
    return true;
}

// Tests the sphere at p1 in steps: corners, plane, face, then edges. The start p0 matters only for
// whether the plane was crossed or is within r.
bool SOctTriangle::HitSphere(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r) const
{
    for (const D3DXVECTOR3& q : v) {
        const D3DXVECTOR3 dv = q - p1;
        if (D3DXVec3Length(&dv) < r)
            return true;
    }
    const float s0 = D3DXVec3Dot(&n, &p0) - d, s1 = D3DXVec3Dot(&n, &p1) - d;
    if (!((s0 > 0 && s1 <= 0) || (s0 < 0 && s1 >= 0) || std::fabs(s0) < r || std::fabs(s1) < r))
        return false;
    // The foot of p1 on the plane is tested, not the crossing point, so a move that went right
    // through still hits if its end lies behind the face.
    if (IsInside(p1 - n * s1))
        return true;
    // An edge lies in the plane, so it cannot be nearer than the plane itself.
    if (std::fabs(s1) > r)
        return false;
    return IsNearPolygonEdge(&p1, v, 3, r);
}

// An all-zero contact means none yet. Later points are averaged in one at a time, so they weigh
// more: 4, then 8, then 2 gives 4, 6, 4.
void MergeContact(D3DXVECTOR3* pContact, const D3DXVECTOR3& p)
{
    if (pContact->x == 0 && pContact->y == 0 && pContact->z == 0)
        *pContact = p;
    else
        *pContact = (*pContact + p) * 0.5f;
}

// Adds to pContact the position that pushes the sphere out of the triangle. With s1 = 0.2 and r =
// 0.5 the end moves 0.3 along n; with s1 = -0.1 it moves 0.6.
bool SOctTriangle::SweepSphere(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r, D3DXVECTOR3* pContact) const
{
    const float s0 = D3DXVec3Dot(&n, &p0) - d, s1 = D3DXVec3Dot(&n, &p1) - d;
    if (!Crosses(s0, s1) && !(std::fabs(s0) < r) && !(std::fabs(s1) < r))
        return false;
    // The end point put r in front of the plane.
    const D3DXVECTOR3 x = p1 - n * (s1 - r);
    if (IsInside(x)) {
        MergeContact(pContact, x);
        return true;
    }
    if (std::fabs(s1) > r)
        return false;
    // A nearer edge replaces what an earlier edge merged, so each try starts again from the
    // contact as it was on entry. A triangle thus adds at most one point.
    const D3DXVECTOR3 entry = *pContact;
    float nearest = FLT_MAX;
    bool bAny = false;
    for (int k = 0; k < 3; ++k) {
        const D3DXVECTOR3& a = v[k];
        const D3DXVECTOR3 ab = v[(k + 1) % 3] - a, ap = p1 - a;
        const float len2 = D3DXVec3LengthSq(&ab);
        // Two equal corners would divide by zero below.
        if (len2 == 0)
            continue;
        const float t = D3DXVec3Dot(&ap, &ab) / len2;
        if (t < 0 || t > 1)
            continue;
        const D3DXVECTOR3 cpt = a + ab * t;
        D3DXVECTOR3 out = p1 - cpt;
        const float dist = D3DXVec3Length(&out);
        if (dist < r && dist < nearest) {
            nearest = dist;
            *pContact = entry;
            // Pushes from the nearest edge point towards p1 until the distance is r.
            D3DXVec3Normalize(&out, &out);
            MergeContact(pContact, cpt + out * r);
            bAny = true;
        }
    }
    return bAny;
}

// Of several walls the one whose foot point lies farthest from p0 wins. The y of pRecord carries
// that distance between calls, so the caller sets it before the first one.
bool SOctTriangle::HitWall(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pRecord,
                           D3DXVECTOR3* pOut) const
{
    const float s0 = D3DXVec3Dot(&n, &p0) - d, s1 = D3DXVec3Dot(&n, &p1) - d;
    // Walls stop only what comes from their front.
    if (s0 < 0 || (s0 > 0 && s1 > 0))
        return false;
    const D3DXVECTOR3 x = IntersectLine(p0, p1);
    // Aims from one unit in front of the crossing to p1, which shifts the tested point towards the
    // foot of p1: with s1 = -1 it lies halfway between the two.
    if (!IsInside(IntersectLine(x + n, p1)))
        return false;
    const D3DXVECTOR3 z = p1 - n * s1;
    const D3DXVECTOR3 dz = z - p0;
    const float dist = D3DXVec3Length(&dz);
    if (dist <= pRecord->y)
        return false;
    pRecord->y = dist;
    *pOut = z;
    return true;
}

// ---------------------------------------------------------------------------
// Models

namespace {

// For points, not directions: the translation of m is applied and the result divided by w.
D3DXVECTOR3 ToSpace(const D3DXVECTOR3& p, const D3DXMATRIX& m)
{
    D3DXVECTOR3 o;
    D3DXVec3TransformCoord(&o, &p, &m);
    return o;
}

bool InGrownBox(const D3DXVECTOR3& p, const SObjBounds& b, float m)
{
    return p.x >= b.vMin.x - m && p.x <= b.vMax.x + m && p.y >= b.vMin.y - m && p.y <= b.vMax.y + m &&
           p.z >= b.vMin.z - m && p.z <= b.vMax.z + m;
}

// An end point within the box grown by the margin, or the segment through
// one of its twelve faces.
bool SegmentTouchesBox(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const SObjBounds& b, const SOctTriangle* faces,
                       float margin)
{
    // The margin widens the box for the end points only; the faces below are tested at their real
    // size.
    if (InGrownBox(p0, b, margin) || InGrownBox(p1, b, margin))
        return true;
    for (int i = 0; i < 12; ++i)
        if (faces[i].HitSegment(p0, p1))
            return true;
    return false;
}

bool MeshBoxes(const SObjFrame* f, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r)
{
    if (!f->meshes.empty()) {
        // Children receive the untransformed points, because each frame's matInverse is applied to
        // the caller's coordinates and not to those of its parent.
        const D3DXVECTOR3 l0 = ToSpace(p0, f->matInverse), l1 = ToSpace(p1, f->matInverse);
        for (const auto& m : f->meshes)
            if (SegmentTouchesBox(l0, l1, m->bounds, m->boundFaces, r))
                return true;
    }
    for (const auto& c : f->children)
        if (MeshBoxes(c.get(), p0, p1, r))
            return true;
    return false;
}

bool Pick(const SObjFrame* f, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, bool bNearOnly)
{
    if (!f->meshes.empty()) {
        const D3DXVECTOR3 l0 = ToSpace(p0, f->matInverse), l1 = ToSpace(p1, f->matInverse);
        for (const auto& m : f->meshes) {
            // The distance of 2 is measured in frame space, from the centre of the mesh bounds to
            // the end point.
            if (bNearOnly) {
                const D3DXVECTOR3 dv = m->bounds.vCenter - l1;
                if (D3DXVec3Length(&dv) > 2.0f)
                    continue;
            }
            for (const SOctTriangle& t : m->hitFaces)
                if (t.HitSphere(l0, l1, 0.5f))
                    return true;
        }
    }
    for (const auto& c : f->children)
        if (Pick(c.get(), p0, p1, bNearOnly))
            return true;
    return false;
}

// Depth first, stopping at the first frame hit. With r > 0 the contacts of all its meshes are
// merged and pP1 is overwritten; otherwise the first crossing returns and pP1 stays as it was.
SObjFrame* HitFrame(SObjFrame* f, const D3DXVECTOR3& p0, D3DXVECTOR3* pP1, float r)
{
    if (!f->meshes.empty()) {
        const D3DXVECTOR3 l0 = ToSpace(p0, f->matInverse), l1 = ToSpace(*pP1, f->matInverse);
        D3DXVECTOR3 contact(0, 0, 0);
        bool bHit = false;
        for (const auto& m : f->meshes)
            for (const SOctTriangle& t : m->hitFaces) {
                if (r > 0) {
                    // The |= does not short-circuit, so every triangle gets to add its contact.
                    bHit |= t.SweepSphere(l0, l1, r, &contact);
                } else if (t.HitSegment(l0, l1)) {
                    return f;
                }
            }
        if (bHit) {
            *pP1 = ToSpace(contact, f->matCombined);
            return f;
        }
    }
    for (auto& c : f->children)
        if (SObjFrame* h = HitFrame(c.get(), p0, pP1, r))
            return h;
    return nullptr;
}

SObjFrame* SegmentHit(SObjFrame* f, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pOut, int* pCounter)
{
    if (!f->meshes.empty()) {
        const D3DXVECTOR3 l0 = ToSpace(p0, f->matInverse), l1 = ToSpace(p1, f->matInverse);
        // The highest point is chosen in the frame's own space, and only within the first frame
        // that is hit.
        D3DXVECTOR3 best(0, -FLT_MAX, 0);
        bool bHit = false;
        for (const auto& m : f->meshes)
            for (const SOctTriangle& t : m->hitFaces)
                bHit |= t.IntersectSegment(l0, l1, &best);
        if (bHit) {
            *pOut = ToSpace(best, f->matCombined);
            return f;
        }
    }
    for (auto& c : f->children) {
        // Counts frames in the same order as FindFrame, so a counter started at 0 ends as the
        // number GetFrame takes.
        if (pCounter)
            ++*pCounter;
        if (SObjFrame* h = SegmentHit(c.get(), p0, p1, pOut, pCounter))
            return h;
    }
    return nullptr;
}

} // namespace

bool CObjFile::IntersectSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1)
{
    const float r = g_fCollisionScale != 0 ? 0.5f / g_fCollisionScale : 0.5f;
    return MeshBoxes(&m_Root, p0, p1, r);
}

bool CObjFile::IntersectBounds(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXMATRIX* pMatrix)
{
    const float r = g_fCollisionScale != 0 ? 0.5f / g_fCollisionScale : 0.5f;
    D3DXVECTOR3 l0 = p0, l1 = p1;
    if (pMatrix) {
        D3DXMATRIX inv;
        // A matrix without an inverse has no model space to test in, so it counts as a miss.
        if (!D3DXMatrixInverse(&inv, nullptr, pMatrix))
            return false;
        l0 = ToSpace(p0, inv);
        l1 = ToSpace(p1, inv);
    }
    return SegmentTouchesBox(l0, l1, m_Bounds, m_BoundFaces, r);
}

bool CObjFile::PickSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, bool bNearOnly)
{
    return Pick(&m_Root, p0, p1, bNearOnly);
}

SObjFrame* CObjFile::FindHitFrame(const D3DXVECTOR3& p0, D3DXVECTOR3* pP1, float fRadius)
{
    return pP1 ? HitFrame(&m_Root, p0, pP1, fRadius) : nullptr;
}

// On a miss pOut is left at y = -1000, so a caller that ignores the result still reads a very low
// point.
SObjFrame* CObjFile::GetSegmentHit(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pOut, int* pCounter)
{
    D3DXVECTOR3 dummy;
    if (!pOut)
        pOut = &dummy;
    *pOut = D3DXVECTOR3(0, -1000.0f, 0);
    return SegmentHit(&m_Root, p0, p1, pOut, pCounter);
}

D3DXVECTOR3 TransformByFrame(const SObjFrame* pFrame, const D3DXVECTOR3& v)
{
    return ToSpace(v, pFrame->matCombined);
}

// Carries v along with the frame's move from matPrevious to matCombined. If the frame went from x
// = 5 to x = 7, a point at 6 becomes 1 in the frame and then 8.
D3DXVECTOR3 TransformByFrameLocal(const SObjFrame* pFrame, const D3DXVECTOR3& v, float* pfAngle)
{
    D3DXMATRIX inv, m;
    if (!D3DXMatrixInverse(&inv, nullptr, &pFrame->matPrevious))
        D3DXMatrixIdentity(&inv);
    // Row vectors: the left matrix acts first, so the old pose is undone before the new one is
    // applied.
    D3DXMatrixMultiply(&m, &inv, &pFrame->matCombined);
    if (pfAngle)
        *pfAngle += pFrame->fFacing - pFrame->fFacingBase;
    return ToSpace(v, m);
}
