// Building, writing and loading the collision octree.
#include "field/octree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/file.h"

// ---------------------------------------------------------------------------
// Triangles

bool MakeOctTriangle(const D3DXVECTOR3& v0, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2, SOctTriangle* pOut)
{
    // The finite check comes before the cross product, so a NaN or infinite coordinate is turned
    // away before any arithmetic uses it.
    for (const D3DXVECTOR3* p : {&v0, &v1, &v2})
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z))
            return false;
    const D3DXVECTOR3 a = v0 - v1, b = v1 - v2;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &a, &b);
    const float len = D3DXVec3Length(&n);
    // The cross product's length is twice the triangle's area. Points (0,0,0), (1,0,0), (2,0,0)
    // give 0 and are rejected. The negated comparison also catches NaN, and the second test
    // catches a product that overflowed to infinity.
    if (!(len > 0.0f) || !std::isfinite(len))
        return false;
    pOut->Set(v0, v1, v2);
    return true;
}

namespace {

using V3 = D3DXVECTOR3;

float Axis(const V3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Intersection interval of one triangle with the line of the two planes.
void Isect(float vv0, float vv1, float vv2, float d0, float d1, float d2, float* pI0, float* pI1)
{
    *pI0 = vv0 + (vv1 - vv0) * d0 / (d0 - d1);
    *pI1 = vv0 + (vv2 - vv0) * d0 / (d0 - d2);
}

// Tests two edges projected onto axes i0 and i1. The crossing lies at d/f along the first edge and
// e/f along the second, and both must be within 0 to 1. Comparing d and e with f avoids the
// division, but the comparisons must flip when f is negative. Edges (0,0)-(2,2) and (0,2)-(2,0)
// give f = -8, d = -4, e = -4: they cross halfway. Parallel edges have f = 0 and count as not
// crossing.
bool EdgeEdge(const V3& v0, const V3& u0, const V3& u1, float ax, float ay, int i0, int i1)
{
    const float bx = Axis(u0, i0) - Axis(u1, i0), by = Axis(u0, i1) - Axis(u1, i1);
    const float cx = Axis(v0, i0) - Axis(u0, i0), cy = Axis(v0, i1) - Axis(u0, i1);
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if ((f > 0 && d >= 0 && d <= f) || (f < 0 && d <= 0 && d >= f)) {
        const float e = ax * cy - ay * cx;
        if (f > 0) {
            if (e >= 0 && e <= f)
                return true;
        } else if (e <= 0 && e >= f) {
            return true;
        }
    }
    return false;
}

bool EdgeAgainstEdges(const V3& v0, const V3& v1, const V3* u, int i0, int i1)
{
    const float ax = Axis(v1, i0) - Axis(v0, i0), ay = Axis(v1, i1) - Axis(v0, i1);
    return EdgeEdge(v0, u[0], u[1], ax, ay, i0, i1) || EdgeEdge(v0, u[1], u[2], ax, ay, i0, i1) ||
           EdgeEdge(v0, u[2], u[0], ax, ay, i0, i1);
}

bool PointInTri(const V3& p, const V3* u, int i0, int i1)
{
    float d[3];
    for (int k = 0; k < 3; ++k) {
        const V3& s = u[k];
        const V3& t = u[(k + 1) % 3];
        const float a = Axis(t, i1) - Axis(s, i1);
        const float b = -(Axis(t, i0) - Axis(s, i0));
        const float c = -a * Axis(s, i0) - b * Axis(s, i1);
        d[k] = a * Axis(p, i0) + b * Axis(p, i1) + c;
    }
    // Each d tells which side of one edge line p is on. Requiring equal signs works for either
    // winding. A point exactly on an edge line gives a zero product and counts as outside.
    return d[0] * d[1] > 0.0f && d[0] * d[2] > 0.0f;
}

bool Coplanar(const V3& n, const V3* v, const V3* u)
{
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int i0, i1;
    // Drops the axis where the normal is largest, so the projected triangles keep as much area as
    // possible and can't collapse to a line. A floor with normal (0,1,0) is tested in x and z.
    if (ax > ay) {
        if (ax > az) {
            i0 = 1;
            i1 = 2;
        } else {
            i0 = 0;
            i1 = 1;
        }
    } else if (az > ay) {
        i0 = 0;
        i1 = 1;
    } else {
        i0 = 0;
        i1 = 2;
    }
    for (int k = 0; k < 3; ++k)
        if (EdgeAgainstEdges(v[k], v[(k + 1) % 3], u, i0, i1))
            return true;
    // With no edges crossing, the triangles are either apart or one lies wholly inside the other,
    // so one corner of each is enough to decide.
    return PointInTri(v[0], u, i0, i1) || PointInTri(u[0], v, i0, i1);
}

// The interval of one triangle, or -1 when the pair is coplanar.
int Interval(const float* vp, float d0, float d1, float d2, float* pI0, float* pI1)
{
    // Isect needs as its first vertex the one alone on its side of the other plane, or failing
    // that one off the plane, so that its divisors aren't zero. With distances 1, 2, -1 the third
    // vertex is alone; for positions 0, 4, 2 the interval is 1 to about 2.67. The caller must
    // already have rejected three distances of one sign.
    if (d0 * d1 > 0)
        Isect(vp[2], vp[0], vp[1], d2, d0, d1, pI0, pI1);
    else if (d0 * d2 > 0)
        Isect(vp[1], vp[0], vp[2], d1, d0, d2, pI0, pI1);
    else if (d1 * d2 > 0 || d0 != 0)
        Isect(vp[0], vp[1], vp[2], d0, d1, d2, pI0, pI1);
    else if (d1 != 0)
        Isect(vp[1], vp[0], vp[2], d1, d0, d2, pI0, pI1);
    else if (d2 != 0)
        Isect(vp[2], vp[0], vp[1], d2, d0, d1, pI0, pI1);
    else
        return -1;
    return 0;
}

} // namespace

bool TrianglesIntersect(const V3* v, const V3* u)
{
    V3 e1 = v[1] - v[0], e2 = v[2] - v[0], n1, n2;
    D3DXVec3Cross(&n1, &e1, &e2);
    const float d1 = -D3DXVec3Dot(&n1, &v[0]);
    const float du0 = D3DXVec3Dot(&n1, &u[0]) + d1, du1 = D3DXVec3Dot(&n1, &u[1]) + d1,
                du2 = D3DXVec3Dot(&n1, &u[2]) + d1;
    // All three corners strictly on one side of the plane means no contact. A corner on the plane
    // gives a zero product and goes on to the full test. The normals aren't normalised, because
    // only signs and ratios of these distances are used.
    if (du0 * du1 > 0 && du0 * du2 > 0)
        return false;
    e1 = u[1] - u[0];
    e2 = u[2] - u[0];
    D3DXVec3Cross(&n2, &e1, &e2);
    const float d2 = -D3DXVec3Dot(&n2, &u[0]);
    const float dv0 = D3DXVec3Dot(&n2, &v[0]) + d2, dv1 = D3DXVec3Dot(&n2, &v[1]) + d2,
                dv2 = D3DXVec3Dot(&n2, &v[2]) + d2;
    if (dv0 * dv1 > 0 && dv0 * dv2 > 0)
        return false;
    V3 dir;
    D3DXVec3Cross(&dir, &n1, &n2);
    // Both triangles meet the other's plane along the line in direction dir. Positions on it are
    // compared by the coordinate in which dir is largest, which keeps their order without a full
    // projection.
    float mx = std::fabs(dir.x);
    int index = 0;
    if (std::fabs(dir.y) > mx) {
        mx = std::fabs(dir.y);
        index = 1;
    }
    if (std::fabs(dir.z) > mx)
        index = 2;
    const float vp[3] = {Axis(v[0], index), Axis(v[1], index), Axis(v[2], index)};
    const float up[3] = {Axis(u[0], index), Axis(u[1], index), Axis(u[2], index)};
    float a0, a1, b0, b1;
    if (Interval(vp, dv0, dv1, dv2, &a0, &a1) < 0)
        return Coplanar(n1, v, u);
    if (Interval(up, du0, du1, du2, &b0, &b1) < 0)
        return Coplanar(n1, v, u);
    // Isect returns the interval ends in no fixed order, so they are sorted before the overlap
    // test. That test includes the ends, so triangles that merely touch do intersect.
    if (a0 > a1)
        std::swap(a0, a1);
    if (b0 > b1)
        std::swap(b0, b1);
    return !(a1 < b0 || b1 < a0);
}

// ---------------------------------------------------------------------------
// Boxes

void COctNode::SetBox(const D3DXVECTOR3& vMin, const D3DXVECTOR3& vMax)
{
    m_vMin = vMin;
    m_vMax = vMax;
    // The corners and the face triangles describe the same box and must change together: point and
    // segment tests read the faces, while splitting and FitBoxes read the corners.
    BuildBoxFaces(vMin, vMax, m_BoxFaces);
}

void COctNode::SetBoxFromTriangles(const SMapFace* const* ppFaces, size_t n)
{
    D3DXVECTOR3 lo(0, 0, 0), hi(0, 0, 0);
    if (n) {
        lo = hi = ppFaces[0]->v[0];
        for (size_t i = 0; i < n; ++i)
            for (const D3DXVECTOR3& p : ppFaces[i]->v) {
                D3DXVec3Minimize(&lo, &lo, &p);
                D3DXVec3Maximize(&hi, &hi, &p);
            }
    }
    // The margin gives flat geometry such as a level floor a box with volume. With no faces the
    // box runs from -1 to 1 on each axis.
    lo -= D3DXVECTOR3(1, 1, 1);
    hi += D3DXVECTOR3(1, 1, 1);
    // The cube grows from the low corner only. Faces spanning 10 x 2 x 4 from the origin give
    // corners (-1,-1,-1) and (11,3,5), so the side is 12 and the high corner becomes (11,11,11).
    // The builder relies on the cube, since it halves the x width for all axes.
    const float side = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    SetBox(lo, lo + D3DXVECTOR3(side, side, side));
}

bool COctNode::IsPointInBox(const D3DXVECTOR3& p, float fMargin) const
{
    // Steps by two because the two triangles of a side share a plane, so six plane tests suffice.
    // This needs BuildBoxFaces to keep such pairs adjacent, with normals pointing outward. A point
    // on a face is inside.
    for (int i = 0; i < 12; i += 2)
        if (D3DXVec3Dot(&m_BoxFaces[i].n, &p) - m_BoxFaces[i].d > fMargin)
            return false;
    return true;
}

bool COctNode::TouchesTriangle(const SMapFace& f) const
{
    for (const D3DXVECTOR3& p : f.v)
        if (IsPointInBox(p))
            return true;
    // With no corner inside, a triangle can still cut through the box, and then it must cross one
    // of the faces.
    for (const SOctTriangle& t : m_BoxFaces)
        if (TrianglesIntersect(t.v, f.v))
            return true;
    return false;
}

// Grows each parent bottom-up until it encloses its children. Queries enter a child only through
// its parent's box, so a leaf box reaching outside, as single placement can make, would otherwise
// be missed.
void COctNode::FitBoxes()
{
    if (!m_pChildren)
        return;
    D3DXVECTOR3 lo = m_vMin, hi = m_vMax;
    for (int i = 0; i < 8; ++i) {
        COctNode& c = m_pChildren[i];
        c.FitBoxes();
        D3DXVec3Minimize(&lo, &lo, &c.m_vMin);
        D3DXVec3Maximize(&hi, &hi, &c.m_vMax);
    }
    SetBox(lo, hi);
}

// ---------------------------------------------------------------------------
// Building and writing

namespace {

// Builds a node and appends its bytes in one depth-first pass: header first, then either the eight
// children or the leaf's triangles. CTreeReader depends on exactly this order.
class CTreeWriter {
public:
    CTreeWriter(std::vector<BYTE>& out, bool bSingle) : m_Out(out), m_bSingle(bSingle) {}

    // False when the tree would pass OCT_MAX_BYTES.
    bool Node(COctNode& node, const std::vector<SMapFace*>& faces, const COctNode* pBox, int nDepth)
    {
        if (pBox)
            node.SetBox(pBox->m_vMin, pBox->m_vMax);
        else
            node.SetBoxFromTriangles(faces.data(), faces.size());
        std::vector<SMapFace*> marked;
        // Faces already flagged are skipped in both build modes, so a list reused after a single
        // placement build needs its flags cleared first. Without single placement, a face touching
        // several octants is stored in each.
        for (SMapFace* f : faces)
            if (!f->byPlaced && node.TouchesTriangle(*f))
                marked.push_back(f);
        if (marked.empty()) {
            node.m_nKind = OCT_KIND_EMPTY;
            return Header(node);
        }
        const float w = node.m_vMax.x - node.m_vMin.x;
        // The root has depth 0, so leaves lie at depth 16 at most. That limit ends the splitting
        // even when more than OCT_SPLIT_COUNT triangles meet at one point.
        if ((marked.size() > OCT_SPLIT_COUNT || w > OCT_SPLIT_WIDTH) && nDepth < OCT_MAX_DEPTH) {
            node.m_nKind = OCT_KIND_INTERNAL;
            if (!Header(node))
                return false;
            node.m_pChildren = std::make_unique<COctNode[]>(8);
            const float h = w / 2;
            for (int i = 0; i < 8; ++i) {
                // Bits 2, 1 and 0 of i choose the upper half in x, y and z: child 5 is upper x,
                // lower y, upper z. A 40 wide node gets 20 wide children, which split again only
                // for their triangle count.
                const D3DXVECTOR3 at(float(i >> 2), float((i >> 1) & 1), float(i & 1));
                COctNode box;
                box.m_vMin = node.m_vMin + at * h;
                box.m_vMax = node.m_vMin + (at + D3DXVECTOR3(1, 1, 1)) * h;
                if (!Node(node.m_pChildren[i], marked, &box, nDepth + 1))
                    return false;
            }
            return true;
        }
        node.m_nKind = OCT_KIND_LEAF;
        if (m_bSingle) {
            for (SMapFace* f : marked)
                f->byPlaced = 1;
            // No other leaf will hold these triangles, so the box is refitted to cover them
            // completely, even beyond its octant. This must come before Header, which writes the
            // box.
            node.SetBoxFromTriangles(marked.data(), marked.size());
        }
        node.m_Triangles.resize(marked.size());
        for (size_t i = 0; i < marked.size(); ++i)
            node.m_Triangles[i].Set(marked[i]->v[0], marked[i]->v[1], marked[i]->v[2]);
        node.m_dwCount = DWORD(marked.size());
        if (!Header(node) || !Room(4 + node.m_Triangles.size() * sizeof(SOctTriangle)))
            return false;
        Put(&node.m_dwCount, 4);
        Put(node.m_Triangles.data(), node.m_Triangles.size() * sizeof(SOctTriangle));
        return true;
    }

private:
    bool Room(size_t n)
    {
        // The subtraction can't wrap, because each write is preceded by a Room check and the
        // buffer starts out empty.
        if (n > OCT_MAX_BYTES - m_Out.size()) {
            DebugPrintf("Octree : more than %zu bytes\n", OCT_MAX_BYTES);
            return false;
        }
        return true;
    }
    void Put(const void* p, size_t n)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_Out.insert(m_Out.end(), b, b + n);
    }
    bool Header(const COctNode& node)
    {
        if (!Room(OCT_NODE_HEADER_SIZE))
            return false;
        const int32_t kind = node.m_nKind;
        Put(&kind, 4);
        Put(&node.m_vMin, 12);
        Put(&node.m_vMax, 12);
        Put(node.m_BoxFaces, sizeof(node.m_BoxFaces));
        return true;
    }

    std::vector<BYTE>& m_Out;
    bool m_bSingle;
};

// Nesting deeper than any built tree is a corrupt file, and would only
// exhaust the stack.
constexpr int kMaxLoadDepth = 64;

class CTreeReader {
public:
    CTreeReader(const BYTE* p, size_t n) : m_p(p), m_n(n) {}

    bool Node(COctNode& node, int nDepth)
    {
        if (nDepth > kMaxLoadDepth) {
            DebugPrintf("Octree : nodes nested deeper than %d\n", kMaxLoadDepth);
            return false;
        }
        // m_at never passes m_n, so the difference is the number of bytes left. This one check
        // covers the four Get calls below.
        if (m_n - m_at < OCT_NODE_HEADER_SIZE) {
            DebugPrintf("Octree : node at %zu is cut short\n", m_at);
            return false;
        }
        int32_t kind;
        Get(&kind, 4);
        Get(&node.m_vMin, 12);
        Get(&node.m_vMax, 12);
        Get(node.m_BoxFaces, sizeof(node.m_BoxFaces));
        node.m_nKind = kind;
        if (kind == OCT_KIND_INTERNAL) {
            node.m_pChildren = std::make_unique<COctNode[]>(8);
            for (int i = 0; i < 8; ++i)
                if (!Node(node.m_pChildren[i], nDepth + 1))
                    return false;
        } else if (kind == OCT_KIND_LEAF) {
            DWORD n;
            if (m_n - m_at < 4) {
                DebugPrintf("Octree : leaf at %zu has no count\n", m_at);
                return false;
            }
            Get(&n, 4);
            // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
            // overflowing, and the check precedes the allocation.
            if (n > (m_n - m_at) / sizeof(SOctTriangle)) {
                DebugPrintf("Octree : leaf of %u triangles at %zu is cut short\n", n, m_at);
                return false;
            }
            node.m_Triangles.resize(n);
            Get(node.m_Triangles.data(), size_t(n) * sizeof(SOctTriangle));
            node.m_dwCount = n;
        } else if (kind != OCT_KIND_EMPTY) {
            // As the stored form has always been read: a node holding nothing.
            node.m_nKind = OCT_KIND_EMPTY;
        }
        return true;
    }
    size_t Read() const { return m_at; }

private:
    void Get(void* p, size_t n)
    {
        // An empty leaf may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (n)
            std::memcpy(p, m_p + m_at, n);
        m_at += n;
    }
    const BYTE* m_p;
    size_t m_n;
    size_t m_at = 0;
};

} // namespace

bool COctree::Create(SMapFace* pFaces, size_t nCount, std::vector<BYTE>& buffer, int nMode, const char* pszPath)
{
    m_Root = COctNode();
    m_nBytes = 0;
    // The caster pointers refer to nodes of the tree just discarded, so they are dropped with it.
    m_nCasters = 0;
    if (nMode == OCT_MODE_LOAD) {
        CTreeReader r(buffer.data(), buffer.size());
        if (!r.Node(m_Root, 0)) {
            // A failed read can leave some nodes filled in; resetting the root makes later queries
            // find nothing.
            m_Root = COctNode();
            return false;
        }
        // The stored boxes are those from before fitting, so loading has to repeat the step that
        // building does after its bytes are written.
        m_Root.FitBoxes();
        m_nBytes = r.Read();
        DebugPrintf("Octree Load Size %d\n", int(m_nBytes));
        return true;
    }
    // An unknown mode succeeds with an empty tree and leaves the buffer alone.
    if (nMode != OCT_MODE_BUILD && nMode != OCT_MODE_BUILD_SINGLE)
        return true;
    // Faces without area (or with coordinates that are not numbers) have no
    // plane to collide with.
    std::vector<SMapFace*> faces;
    faces.reserve(nCount);
    SOctTriangle t;
    for (size_t i = 0; i < nCount; ++i)
        if (MakeOctTriangle(pFaces[i].v[0], pFaces[i].v[1], pFaces[i].v[2], &t))
            faces.push_back(&pFaces[i]);
    if (faces.size() != nCount)
        DebugPrintf("Octree : %zu faces without area skipped\n", nCount - faces.size());
    buffer.clear();
    CTreeWriter w(buffer, nMode == OCT_MODE_BUILD_SINGLE);
    if (!w.Node(m_Root, faces, nullptr, 0)) {
        m_Root = COctNode();
        buffer.clear();
        return false;
    }
    m_Root.FitBoxes();
    m_nBytes = buffer.size();
    DebugPrintf("Octree Create&Save Size %d\n", int(m_nBytes));
    if (pszPath)
        SaveBinFile(buffer.data(), pszPath, DWORD(buffer.size()));
    return true;
}
