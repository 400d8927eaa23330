// Collision octrees of the field maps: axis-aligned boxes whose leaves hold
// precomputed collision triangles, built from a triangle list (and written
// out in the same pass) or loaded back from that byte form, and the queries
// that movement, the camera and shadows run on them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "render/obj_file.h"

// The builder's input triangle.
struct SMapFace {
    D3DXVECTOR3 v[3];
    BYTE byPlaced; // single placement: already stored in a leaf
};

constexpr int OCT_KIND_EMPTY = 0;
constexpr int OCT_KIND_INTERNAL = 1;
constexpr int OCT_KIND_LEAF = 2;

constexpr int OCT_MODE_BUILD = 1;        // normal placement, then saved
constexpr int OCT_MODE_LOAD = 2;
constexpr int OCT_MODE_BUILD_SINGLE = 3; // each triangle in one leaf only

constexpr DWORD OCT_SPLIT_COUNT = 160;      // more triangles than this split a node
constexpr float OCT_SPLIT_WIDTH = 20.0f;    // as does a box wider than this
constexpr int OCT_MAX_DEPTH = 16;           // below this a node stays a leaf
constexpr size_t OCT_NODE_HEADER_SIZE = 1276; // kind, box and its 12 faces
constexpr size_t OCT_MAX_BYTES = size_t(1) << 25; // largest tree built (the stored trees' limit)
constexpr int OCT_MAX_CASTERS = 8;

class COctNode {
public:
    // Box from two corners, with its 12 face triangles.
    void SetBox(const D3DXVECTOR3& vMin, const D3DXVECTOR3& vMax);
    // Box around the faces, 1.0 bigger on every side, made a cube.
    void SetBoxFromTriangles(const SMapFace* const* ppFaces, size_t n);
    bool IsPointInBox(const D3DXVECTOR3& p, float fMargin = 0.0f) const;
    bool TouchesTriangle(const SMapFace& f) const;
    bool SegmentTouchesBox(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) const;
    bool SegmentTouchesBoxMargin(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float fMargin) const;
    bool IsEmpty() const { return !m_pChildren && m_Triangles.empty(); }
    void FitBoxes();

    bool HitSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r, D3DXVECTOR3* pContact) const;
    bool IsBlocked(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r) const;
    bool GetGroundHeight(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pBest) const;
    bool HitWall(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pRecord, D3DXVECTOR3* pOut) const;
    const COctNode* FindShadowNode(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pHit,
                                   const COctNode* const* ppCasters, int nCasters) const;
    // Projects the node's triangles (with bWhole, the children's first) into
    // the shadow polygon buffer; false once the buffer is full.
    bool BuildShadowPolygons(DWORD dwAlpha, const D3DXVECTOR3& vCentre, const D3DXMATRIX& mTex, bool bWhole) const;

    int m_nKind = OCT_KIND_EMPTY;
    std::unique_ptr<COctNode[]> m_pChildren; // 8 or none
    std::vector<SOctTriangle> m_Triangles;
    DWORD m_dwCount = 0;
    D3DXVECTOR3 m_vMin = {0, 0, 0};
    D3DXVECTOR3 m_vMax = {0, 0, 0};
    SOctTriangle m_BoxFaces[12] = {};
};

class COctree {
public:
    COctree() = default;
    COctree(const COctree&) = delete;
    COctree& operator=(const COctree&) = delete;

    // Build modes: builds from the faces (their placed flags are used and
    // left set), serialises into the buffer (grown as needed) and writes it
    // to pszPath when given. Load mode: reads the tree from the buffer's
    // bytes. False, with a log line and an empty tree, when the faces need
    // more than OCT_MAX_BYTES or the bytes are short or malformed.
    bool Create(SMapFace* pFaces, size_t nCount, std::vector<BYTE>& buffer, int nMode, const char* pszPath);

    // Bytes written or read by the last Create.
    size_t GetByteSize() const { return m_nBytes; }
    const COctNode& GetRoot() const { return m_Root; }

    bool HitSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r, D3DXVECTOR3* pContact, bool bReset) const;
    bool IsBlocked(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r) const;
    // Raises p1 to just above the lowest height of the tree when below it.
    bool GetGroundHeight(const D3DXVECTOR3& p0, D3DXVECTOR3* pP1, D3DXVECTOR3* pOut) const;
    bool HitWall(const D3DXVECTOR3& p0, D3DXVECTOR3* pP1, D3DXVECTOR3* pRecord, D3DXVECTOR3* pOut) const;
    void ResetShadows();
    void AddShadowCaster(DWORD dwAlpha, const D3DXVECTOR3& vCentre, const D3DXVECTOR3& vProbe, const D3DXMATRIX& mTex);
    void BuildShadowPolygons(DWORD dwAlpha, const D3DXVECTOR3& vCentre, const D3DXMATRIX& mTex) const;
    int GetCasterCount() const { return m_nCasters; }

private:
    COctNode m_Root;
    size_t m_nBytes = 0;
    const COctNode* m_pCasters[OCT_MAX_CASTERS] = {};
    WORD m_nCasters = 0;
};

// Every query asked of any tree, kept while a log is set (a benchmark
// replays the queries a step made).
enum EOctQuery : BYTE { OCTQ_HIT_SEGMENT, OCTQ_IS_BLOCKED, OCTQ_GROUND, OCTQ_WALL };
struct SOctQuery {
    const COctree* pTree;
    EOctQuery eKind;
    bool bReset;
    float r;
    D3DXVECTOR3 p0, p1;
};
extern std::vector<SOctQuery>* g_pOctQueryLog;

// The triangle record of three points; false (record untouched) when they
// span no area or are not finite.
bool MakeOctTriangle(const D3DXVECTOR3& v0, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2, SOctTriangle* pOut);
// Moller's 1997 triangle-triangle test, first form (divisions, no epsilon).
bool TrianglesIntersect(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
