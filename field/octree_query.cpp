// Queries on a built octree: segments, sweeps, ground probes, walls and the
// projection of ground triangles for character shadows.
#include <cmath>

#include "core/debug_log.h"
#include "field/octree.h"
#include "field/shadow_buffer.h"

// ---------------------------------------------------------------------------
// Box tests

bool COctNode::SegmentTouchesBox(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) const
{
    // A segment wholly inside the box crosses no face, so the ends must be tested as well as the
    // faces.
    if (IsPointInBox(p0) || IsPointInBox(p1))
        return true;
    for (const SOctTriangle& t : m_BoxFaces)
        if (t.HitSegment(p0, p1))
            return true;
    return false;
}

bool COctNode::SegmentTouchesBoxMargin(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float fMargin) const
{
    if (IsPointInBox(p0, fMargin) || IsPointInBox(p1, fMargin))
        return true;
    for (const SOctTriangle& t : m_BoxFaces)
        if (t.HitSegment(p0, p1))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Node queries

bool COctNode::HitSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r, D3DXVECTOR3* pContact) const
{
    if (IsEmpty() || !SegmentTouchesBoxMargin(p0, p1, r))
        return false;
    if (m_pChildren) {
        // Uses |= rather than an early return so that all eight children are visited and each
        // sweep can contribute to the same pContact.
        bool bHit = false;
        for (int i = 0; i < 8; ++i)
            bHit |= m_pChildren[i].HitSegment(p0, p1, r, pContact);
        return bHit;
    }
    // With no radius this is a plain segment test: the first hit settles the leaf and pContact is
    // not written.
    if (r <= 0) {
        for (const SOctTriangle& t : m_Triangles)
            if (t.HitSegment(p0, p1))
                return true;
        return false;
    }
    bool bHit = false;
    for (const SOctTriangle& t : m_Triangles)
        bHit |= t.SweepSphere(p0, p1, r, pContact);
    return bHit;
}

bool COctNode::IsBlocked(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r) const
{
    if (IsEmpty() || !SegmentTouchesBoxMargin(p0, p1, r))
        return false;
    // Only a yes or no is wanted here, so the search stops at the first blocking triangle.
    if (m_pChildren) {
        for (int i = 0; i < 8; ++i)
            if (m_pChildren[i].IsBlocked(p0, p1, r))
                return true;
        return false;
    }
    for (const SOctTriangle& t : m_Triangles)
        if (t.HitSphere(p0, p1, r))
            return true;
    return false;
}

bool COctNode::GetGroundHeight(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pBest) const
{
    if (IsEmpty() || !SegmentTouchesBox(p0, p1))
        return false;
    // Every triangle reached receives the same pBest, so the result builds up across leaves.
    // Stopping at the first hit would make it depend on child order.
    bool bHit = false;
    if (m_pChildren) {
        for (int i = 0; i < 8; ++i)
            bHit |= m_pChildren[i].GetGroundHeight(p0, p1, pBest);
        return bHit;
    }
    for (const SOctTriangle& t : m_Triangles)
        bHit |= t.IntersectSegment(p0, p1, pBest);
    return bHit;
}

bool COctNode::HitWall(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pRecord, D3DXVECTOR3* pOut) const
{
    if (IsEmpty() || !SegmentTouchesBox(p0, p1))
        return false;
    bool bHit = false;
    if (m_pChildren) {
        for (int i = 0; i < 8; ++i)
            bHit |= m_pChildren[i].HitWall(p0, p1, pRecord, pOut);
        return bHit;
    }
    for (const SOctTriangle& t : m_Triangles)
        bHit |= t.HitWall(p0, p1, pRecord, pOut);
    return bHit;
}

const COctNode* COctNode::FindShadowNode(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pHit,
                                         const COctNode* const* ppCasters, int nCasters) const
{
    if (IsEmpty())
        return nullptr;
    // A leaf already registered is passed over and the search continues in its siblings, so no
    // leaf enters the caster list twice.
    for (int i = 0; i < nCasters; ++i)
        if (ppCasters[i] == this)
            return nullptr;
    if (!SegmentTouchesBox(p0, p1))
        return nullptr;
    if (m_pChildren) {
        for (int i = 0; i < 8; ++i)
            if (const COctNode* p = m_pChildren[i].FindShadowNode(p0, p1, pHit, ppCasters, nCasters))
                return p;
        return nullptr;
    }
    for (const SOctTriangle& t : m_Triangles)
        if (t.IntersectSegment(p0, p1, pHit))
            return this;
    return nullptr;
}

bool COctNode::BuildShadowPolygons(DWORD dwAlpha, const D3DXVECTOR3& vCentre, const D3DXMATRIX& mTex,
                                   bool bWhole) const
{
    // A false return means the shadow buffer is full, and it is passed straight up to end the
    // whole walk.
    if (bWhole && m_pChildren)
        for (int i = 0; i < 8; ++i)
            if (!m_pChildren[i].BuildShadowPolygons(dwAlpha, vCentre, mTex, true))
                return false;
    const float fLimit = bWhole ? 1.0f : 0.7f;
    const int nAlpha = int(dwAlpha & 0xFF);
    const D3DXVECTOR3 r = vCentre + D3DXVECTOR3(0, 1.0f, 0);
    for (const SOctTriangle& t : m_Triangles) {
        // Checked for each triangle before anything is written, since the loop stores three
        // vertices directly through the buffer's pointer.
        if (GetShadowRoom() <= 0) {
            DebugTrace("Shadow Polygon Over!\n");
            return false;
        }
        float h[3];
        bool bNear = true, bVeryNear = true;
        for (int k = 0; k < 3; ++k) {
            h[k] = std::fabs(vCentre.y - t.v[k].y);
            bNear &= h[k] <= 1.0f;
            bVeryNear &= h[k] <= 0.5f;
        }
        // All three corners must lie within 1.0 of the centre's height; one corner beyond that
        // drops the triangle.
        if (!bNear)
            continue;
        const D3DXVECTOR3 rv = r - t.v[0];
        // The dot product is negative when the point 1.0 above the centre lies behind the
        // triangle's plane. Level ground at the centre's height with normal (0,1,0) gives 1 and
        // stays.
        if (D3DXVec3Dot(&rv, &t.n) < 0 && !(bVeryNear && D3DXVec3LengthSq(&rv) <= 0.25f))
            continue;
        float u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            D3DXVECTOR3 p;
            D3DXVec3TransformCoord(&p, &t.v[k], &mTex);
            // Maps projected x from -1..1 to 0..1. A corner projected to (0, 0.1, 0) gets u = 0.5
            // and v = 0.5.
            u[k] = (p.x + 1.0f) * 0.5f;
            v[k] = ((p.y - 0.1f) * 0.5f + p.z + 1.0f) * 0.5f;
        }
        // Skips a triangle only if all its corners lie beyond the same edge of the texture, so a
        // large one that surrounds the shadow is kept.
        if ((u[0] < 0 && u[1] < 0 && u[2] < 0) || (u[0] > 1 && u[1] > 1 && u[2] > 1) ||
            (v[0] < 0 && v[1] < 0 && v[2] < 0) || (v[0] > fLimit && v[1] > fLimit && v[2] > fLimit))
            continue;
        SShadowVertex* pv = GetShadowVertexPtr();
        for (int k = 0; k < 3; ++k) {
            // The shadow fades with height difference and reaches zero at 0.6, because 0.6 times
            // 1.6666666 is about 1. With nAlpha 101 and a height of 0.3, 50 is subtracted and 51
            // remains.
            const DWORD a = h[k] < 0.6f ? DWORD(nAlpha - int(h[k] * 1.6666666f * float(nAlpha))) & 0xFF : 0;
            pv[k].x = t.v[k].x;
            pv[k].y = t.v[k].y;
            pv[k].z = t.v[k].z;
            // The white form carries the fade inverted in the specular colour, the other as alpha
            // over black. For a = 51 that is specular 0xCCCCCCCC or diffuse 0x33000000.
            if (g_bShadowWhite) {
                pv[k].dwDiffuse = 0xFFFFFFFFu;
                const DWORD s = 255 - a;
                pv[k].dwSpecular = s << 24 | s << 16 | s << 8 | s;
            } else {
                pv[k].dwDiffuse = a << 24;
                pv[k].dwSpecular = 0;
            }
            pv[k].u = u[k];
            pv[k].v = v[k];
        }
        AddShadowTriangle();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tree queries

std::vector<SOctQuery>* g_pOctQueryLog = nullptr;

bool COctree::HitSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r, D3DXVECTOR3* pContact,
                         bool bReset) const
{
    if (g_pOctQueryLog)
        g_pOctQueryLog->push_back({this, OCTQ_HIT_SEGMENT, bReset, r, p0, p1});
    // Without the reset, pContact keeps what an earlier query left, so a caller can gather
    // contacts over several queries.
    if (bReset)
        *pContact = D3DXVECTOR3(0, 0, 0);
    return m_Root.HitSegment(p0, p1, r, pContact);
}

bool COctree::IsBlocked(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r) const
{
    if (g_pOctQueryLog)
        g_pOctQueryLog->push_back({this, OCTQ_IS_BLOCKED, false, r, p0, p1});
    return m_Root.IsBlocked(p0, p1, r);
}

bool COctree::GetGroundHeight(const D3DXVECTOR3& p0, D3DXVECTOR3* pP1, D3DXVECTOR3* pOut) const
{
    // Logged before pP1 is changed below, so a replay starts from the caller's own input.
    if (g_pOctQueryLog)
        g_pOctQueryLog->push_back({this, OCTQ_GROUND, false, 0.0f, p0, *pP1});
    const float fLow = m_Root.m_vMin.y;
    // Presets the height so that a miss still leaves the tree's lowest level in pOut; x and z are
    // left as they were.
    pOut->y = fLow;
    // Changes the caller's point. With a lowest height of -5, a probe end at -20 becomes -4.99,
    // just inside the root box. The negated test also replaces a NaN height.
    if (!(pP1->y > fLow))
        pP1->y = fLow + 0.01f;
    return m_Root.GetGroundHeight(p0, *pP1, pOut);
}

bool COctree::HitWall(const D3DXVECTOR3& p0, D3DXVECTOR3* pP1, D3DXVECTOR3* pRecord, D3DXVECTOR3* pOut) const
{
    if (g_pOctQueryLog)
        g_pOctQueryLog->push_back({this, OCTQ_WALL, false, 0.0f, p0, *pP1});
    const float fLow = m_Root.m_vMin.y;
    // Here the lowest height goes into pRecord, not pOut, so pOut is untouched when no box is
    // reached.
    pRecord->y = fLow;
    if (!(pP1->y > fLow))
        pP1->y = fLow + 0.1f;
    return m_Root.HitWall(p0, *pP1, pRecord, pOut);
}

void COctree::ResetShadows() { m_nCasters = 0; }

void COctree::AddShadowCaster(DWORD dwAlpha, const D3DXVECTOR3& vCentre, const D3DXVECTOR3& vProbe,
                              const D3DXMATRIX& mTex)
{
    // Further casters are ignored once the list is full. The list lasts until ResetShadows or
    // Create, so one of them must run before a new set is added.
    if (m_nCasters >= OCT_MAX_CASTERS)
        return;
    const float fLow = m_Root.m_vMin.y;
    // Searches from the probe to 2.0 below it, with the end kept above the bottom of the tree.
    D3DXVECTOR3 p1 = vProbe - D3DXVECTOR3(0, 2.0f, 0);
    if (p1.y < fLow)
        p1.y = fLow + 0.01f;
    D3DXVECTOR3 hit(0, fLow, 0);
    const COctNode* pNode = m_Root.FindShadowNode(vProbe, p1, &hit, m_pCasters, m_nCasters);
    if (!pNode)
        return;
    m_pCasters[m_nCasters++] = pNode;
    // FindShadowNode returns only leaves, so just this leaf's triangles are projected, with the
    // tighter 0.7 limit on v.
    pNode->BuildShadowPolygons(dwAlpha, vCentre, mTex, false);
}

void COctree::BuildShadowPolygons(DWORD dwAlpha, const D3DXVECTOR3& vCentre, const D3DXMATRIX& mTex) const
{
    // Walks the entire tree without using the caster list. A full buffer simply ends the walk, and
    // the triangles already added stay.
    m_Root.BuildShadowPolygons(dwAlpha, vCentre, mTex, true);
}
