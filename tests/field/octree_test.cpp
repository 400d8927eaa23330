// Building, writing and loading collision octrees.
#include "field/octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/log_capture.h"
#include "testkit/octree_writer.h"

using testkit::OctTri;
using testkit::OctVec;

namespace {

// Only the vertices are filled in; the rest stays zero. That matters for byPlaced, which
// PlacementAcrossAnOctantBoundary expects to find set to 1 after a build.
SMapFace Face(const OctTri& t)
{
    SMapFace f = {};
    for (int k = 0; k < 3; ++k)
        f.v[k] = D3DXVECTOR3(t[k][0], t[k][1], t[k][2]);
    return f;
}

std::vector<SMapFace> Faces(const std::vector<OctTri>& tris)
{
    std::vector<SMapFace> v;
    for (const OctTri& t : tris)
        v.push_back(Face(t));
    return v;
}

// n small floor triangles inside x and z of [lo, hi] at height 0, with the
// two corners of that square among their vertices.
std::vector<OctTri> Scatter(int n, float lo, float hi)
{
    std::vector<OctTri> v;
    // The 0.5 taken off the span leaves room for the legs of the last triangle. With n 159, lo 0
    // and hi 18 the step is about 0.11, the last start about 17.39 and its far vertex about 17.89,
    // so the loop stays below hi.
    const float step = (hi - lo - 0.5f) / float(n);
    for (int i = 0; i < n; ++i) {
        const float a = lo + step * float(i);
        v.push_back(OctTri{OctVec{a, 0, a}, OctVec{a, 0, a + 0.5f}, OctVec{a + 0.5f, 0, a}});
    }
    // Brings the count to n + 1. Its vertices reach hi in both x and z, and the triangle for i = 0
    // starts at lo, so the bounds are lo to hi whatever n is.
    v.push_back(OctTri{OctVec{hi - 0.5f, 0, hi - 0.5f}, OctVec{hi - 0.5f, 0, hi}, OctVec{hi, 0, hi - 0.5f}});
    return v;
}

// A floor of 2 x n x n triangles over [0, size] in x and z.
std::vector<OctTri> Grid(int n, float size, float y = 0)
{
    std::vector<OctTri> v;
    const float s = size / float(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (const OctTri& t : testkit::OctFloor(s * float(i), s * float(j), s * float(i + 1), s * float(j + 1), y))
                v.push_back(t);
    return v;
}

// Walks both trees together. A failed ASSERT leaves only the current call, so the siblings of a
// mismatched child are still compared. Boxes and triangles are compared as bytes, which is
// stricter than comparing floats: 0.0 and -0.0 count as different.
void ExpectSameNodes(const COctNode& a, const COctNode& b)
{
    ASSERT_EQ(a.m_nKind, b.m_nKind);
    EXPECT_EQ(std::memcmp(&a.m_vMin, &b.m_vMin, 12), 0);
    EXPECT_EQ(std::memcmp(&a.m_vMax, &b.m_vMax, 12), 0);
    EXPECT_EQ(std::memcmp(a.m_BoxFaces, b.m_BoxFaces, sizeof(a.m_BoxFaces)), 0);
    // Has to be fatal, because the memcmp below reads as many records from b as a holds.
    ASSERT_EQ(a.m_Triangles.size(), b.m_Triangles.size());
    EXPECT_EQ(a.m_dwCount, b.m_dwCount);
    if (!a.m_Triangles.empty()) {
        // One triangle record is 104 bytes, that is 26 floats of 4 bytes.
        EXPECT_EQ(std::memcmp(a.m_Triangles.data(), b.m_Triangles.data(), a.m_Triangles.size() * 104), 0);
    }
    // Also fatal: the loop below indexes the children of b after testing only those of a.
    ASSERT_EQ(bool(a.m_pChildren), bool(b.m_pChildren));
    if (a.m_pChildren)
        for (int i = 0; i < 8; ++i)
            ExpectSameNodes(a.m_pChildren[i], b.m_pChildren[i]);
}

// Leaves holding a triangle with these vertices, in depth-first order.
void LeavesHolding(const COctNode& n, const OctTri& t, std::vector<const COctNode*>& out)
{
    if (n.m_pChildren)
        for (int i = 0; i < 8; ++i)
            LeavesHolding(n.m_pChildren[i], t, out);
    for (const SOctTriangle& s : n.m_Triangles)
        if (s.v[0] == D3DXVECTOR3(t[0][0], t[0][1], t[0][2]) && s.v[1] == D3DXVECTOR3(t[1][0], t[1][1], t[1][2]) &&
            s.v[2] == D3DXVECTOR3(t[2][0], t[2][1], t[2][2])) {
            // One match is enough. The break keeps a node from being listed twice when it holds
            // the triangle more than once. The vertices must match exactly and in the same order,
            // and out is appended to, not cleared.
            out.push_back(&n);
            break;
        }
}

// Counts the levels below n: a root without children gives 0, a root whose children have none
// gives 1.
int Depth(const COctNode& n)
{
    int d = 0;
    if (n.m_pChildren)
        for (int i = 0; i < 8; ++i)
            d = std::max(d, 1 + Depth(n.m_pChildren[i]));
    return d;
}

void ExpectNear(const D3DXVECTOR3& a, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(a.x, x);
    EXPECT_FLOAT_EQ(a.y, y);
    EXPECT_FLOAT_EQ(a.z, z);
}

// Calling rfind with position 0 can match only at the start of the entry, so this is a prefix test
// that doesn't search the rest of the line.
std::vector<std::string> LinesStartingWith(const CLogCapture& log, const char* pszStart)
{
    std::vector<std::string> v;
    for (const std::string& e : log.Entries())
        if (e.rfind(pszStart, 0) == 0)
            v.push_back(e);
    return v;
}

} // namespace

TEST(OctreeBuild, BuiltBytesLoadBackToTheSameTreeAndSize)
{
    CLogCapture log;
    // 2 x 24 x 24 makes 1152 triangles and the second floor adds 32. The total of 1184 is far
    // above the 160 a leaf may hold in SplitThresholds, so the root has to be internal.
    std::vector<OctTri> tris = Grid(24, 60.0f);
    for (const OctTri& t : Grid(4, 8.0f, 2.0f))
        tris.push_back(t);
    for (int mode : {OCT_MODE_BUILD, OCT_MODE_BUILD_SINGLE}) {
        SCOPED_TRACE(mode);
        std::vector<SMapFace> faces = Faces(tris);
        std::vector<BYTE> bytes;
        COctree built;
        ASSERT_TRUE(built.Create(faces.data(), faces.size(), bytes, mode, "tree.oct"));
        EXPECT_EQ(built.GetRoot().m_nKind, OCT_KIND_INTERNAL);
        // Both passes use the same file name, so the second build must replace the contents left
        // by the first, not append to them.
        EXPECT_EQ(testkit::ReadFileText("tree.oct"), std::string(bytes.begin(), bytes.end()));
        COctree loaded;
        // The load gets neither faces nor a file name, so the whole tree has to come from the
        // bytes.
        ASSERT_TRUE(loaded.Create(nullptr, 0, bytes, OCT_MODE_LOAD, nullptr));
        ExpectSameNodes(built.GetRoot(), loaded.GetRoot());
        EXPECT_EQ(built.GetByteSize(), bytes.size());
        EXPECT_EQ(loaded.GetByteSize(), bytes.size());
    }
    // One build and one load per mode give two lines of each sort. Both prefixes end in a space,
    // so the rfind below always finds one, and the text from the last space on is the size that is
    // compared.
    const auto made = LinesStartingWith(log, "Octree Create&Save Size ");
    const auto read = LinesStartingWith(log, "Octree Load Size ");
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(read.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(made[i].substr(made[i].rfind(' ')), read[i].substr(read[i].rfind(' ')));
}

// Pins each split rule from both sides of its limit. At a width of 20, 160 triangles stay in one
// leaf and 161 split. With only 10 triangles, a width of 20 stays a leaf and 20.5 splits.
TEST(OctreeBuild, SplitThresholds)
{
    struct Case {
        int nTriangles;
        float fSpan; // of the vertices; the root is 2.0 wider
        int nKind;
    };
    const Case cases[] = {
        {159, 18.0f, OCT_KIND_LEAF},     // 160 with the corner triangle, 20 wide
        {160, 18.0f, OCT_KIND_INTERNAL}, // 161
        {9, 18.5f, OCT_KIND_INTERNAL},   // 10 in a box 20.5 wide
        {9, 18.0f, OCT_KIND_LEAF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nTriangles + 1 << " in " << c.fSpan + 2);
        std::vector<SMapFace> faces = Faces(Scatter(c.nTriangles, 0, c.fSpan));
        std::vector<BYTE> bytes;
        COctree tree;
        ASSERT_TRUE(tree.Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
        EXPECT_FLOAT_EQ(tree.GetRoot().m_vMax.x - tree.GetRoot().m_vMin.x, c.fSpan + 2.0f);
        EXPECT_EQ(tree.GetRoot().m_nKind, c.nKind);
        if (c.nKind == OCT_KIND_LEAF) {
            // A root that stays a leaf must hold every face, the extra corner triangle of Scatter
            // included.
            EXPECT_EQ(tree.GetRoot().m_dwCount, DWORD(c.nTriangles + 1));
        }
    }
}

TEST(OctreeBuild, RootIsACubeAroundTheFacesAndChildrenHalveIt)
{
    // Extents 10, 2 and 4 from (3, -1, 5), with enough faces to split.
    std::vector<OctTri> tris = {OctTri{OctVec{3, -1, 5}, OctVec{3, 1, 9}, OctVec{13, -1, 5}}};
    // These 171 triangles lie inside the bounds of the first one, so they raise the count to 172
    // without moving the box. The root is only 12 wide, so it is the count that makes it split.
    for (const OctTri& t : Scatter(170, 5, 8))
        tris.push_back(t);
    std::vector<SMapFace> faces = Faces(tris);
    std::vector<BYTE> bytes;
    COctree tree;
    ASSERT_TRUE(tree.Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
    const COctNode& root = tree.GetRoot();
    // The longest extent, 10, plus 2 gives a side of 12 on every axis. The cube grows from the
    // lowest corner moved out by 1, not from the centre: y runs from -2 to 10 although the faces
    // end at 1.
    ExpectNear(root.m_vMin, 2, -2, 4);
    ExpectNear(root.m_vMax, 14, 10, 16);
    ASSERT_EQ(root.m_nKind, OCT_KIND_INTERNAL);
    // Each child is 6 wide and the halves meet at (8, 4, 10). In the index, i, j and k choose the
    // upper half in x, y and z, so child 1 differs from child 0 only in z.
    ExpectNear(root.m_pChildren[0].m_vMin, 2, -2, 4);
    ExpectNear(root.m_pChildren[0].m_vMax, 8, 4, 10);
    ExpectNear(root.m_pChildren[1].m_vMin, 2, -2, 10); // child 4i + 2j + k
    ExpectNear(root.m_pChildren[2].m_vMin, 2, 4, 4);
    ExpectNear(root.m_pChildren[4].m_vMin, 8, -2, 4);
    ExpectNear(root.m_pChildren[7].m_vMin, 8, 4, 10);
    ExpectNear(root.m_pChildren[7].m_vMax, 14, 10, 16);
    // The bytes hold the same boxes with their face records.
    std::vector<uint8_t> head(bytes.begin() + 4, bytes.begin() + OCT_NODE_HEADER_SIZE);
    // The slice above skips the 4-byte kind. What remains is 6 floats of box and 12 face records
    // of 26 floats, 318 floats in all, so a failure at float 6 or later lies in the face records.
    std::vector<uint8_t> want;
    for (float f : {2.0f, -2.0f, 4.0f, 14.0f, 10.0f, 16.0f}) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        want.insert(want.end(), b, b + 4);
    }
    const std::vector<uint8_t> boxFaces = testkit::OctBoxFaceRecords({2, -2, 4}, {14, 10, 16});
    want.insert(want.end(), boxFaces.begin(), boxFaces.end());
    ASSERT_EQ(head.size(), want.size());
    for (size_t i = 0; i < want.size(); i += 4) {
        float a, b;
        std::memcpy(&a, &head[i], 4);
        std::memcpy(&b, &want[i], 4);
        EXPECT_NEAR(a, b, 1e-5f) << "float " << i / 4;
    }
}

TEST(OctreeBuild, BoxFacesFollowTheStoredOrderAndFaceOutwards)
{
    SOctTriangle faces[12];
    // The sides are 3, 4 and 5 long, so a mix-up of two axes can't go unnoticed.
    BuildBoxFaces(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(4, 6, 8), faces);
    const std::vector<uint8_t> want = testkit::OctBoxFaceRecords({1, 2, 3}, {4, 6, 8});
    const float* got = reinterpret_cast<const float*>(faces);
    for (size_t i = 0; i < 12 * 26; ++i) {
        float w;
        std::memcpy(&w, &want[i * 4], 4);
        EXPECT_NEAR(got[i], w, 1e-5f) << "triangle " << i / 26 << " float " << i % 26;
    }
    // Each side of the box takes two consecutive triangles, so i / 2 picks the side: triangles 2
    // and 3, for example, belong to the side at x = 4.
    const D3DXVECTOR3 outward[6] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(faces[i].n, outward[i / 2]) << i;
}

TEST(OctreeBuild, PlacementAcrossAnOctantBoundary)
{
    // Root from (-1, -1, -1), 32 wide: the children meet at x = 15.
    std::vector<OctTri> tris = {OctTri{OctVec{0, 0, 0}, OctVec{0, 0, 1}, OctVec{30, 0, 0}},
                                OctTri{OctVec{29, 0, 29}, OctVec{29, 0, 30}, OctVec{30, 0, 30}}};
    // It spans x from 14 to 16 but stays within one half in y and z, so it touches exactly two of
    // the eight octants.
    const OctTri across = {OctVec{14, 0, 2}, OctVec{14, 0, 3}, OctVec{16, 0, 2}};
    tris.push_back(across);
    for (bool bSingle : {false, true}) {
        SCOPED_TRACE(bSingle);
        // Made anew for each pass, so the byPlaced values checked below come from this build
        // alone.
        std::vector<SMapFace> faces = Faces(tris);
        std::vector<BYTE> bytes;
        COctree tree;
        ASSERT_TRUE(tree.Create(faces.data(), faces.size(), bytes, bSingle ? OCT_MODE_BUILD_SINGLE : OCT_MODE_BUILD,
                                nullptr));
        std::vector<const COctNode*> leaves;
        LeavesHolding(tree.GetRoot(), across, leaves);
        if (!bSingle) {
            // LeavesHolding visits child 0 before child 4, so the leaf on the low side of x = 15
            // comes first.
            ASSERT_EQ(leaves.size(), 2u);
            EXPECT_LE(leaves[0]->m_vMax.x, 15.0f);
            EXPECT_GE(leaves[1]->m_vMin.x, 15.0f);
        } else {
            ASSERT_EQ(leaves.size(), 1u);
            // The leaf's box was made again around its own triangles.
            EXPECT_FLOAT_EQ(leaves[0]->m_vMin.x, -1.0f);
            // The first triangle, from x = 0 to 30, ends up in this leaf too. Its extent of 30
            // plus 2 gives 32, starting at -1, although the octant itself was only 16 wide.
            EXPECT_FLOAT_EQ(leaves[0]->m_vMax.x - leaves[0]->m_vMin.x, 32.0f);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(faces[k].byPlaced, 1);
        }
    }
}

TEST(OctreeBuild, LargeTriangleThroughABoxWithNoVertexInside)
{
    COctNode box;
    box.SetBox(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    struct Case {
        OctTri t;
        bool bTouches;
    };
    // In the first four cases no vertex is in the box, so a test of vertices alone would miss the
    // first two. In the second, at x = 0 the triangle still spans y from about -3.3 to 3.3 and so
    // covers the box.
    const Case cases[] = {
        {{OctVec{-10, 0.5f, -10}, OctVec{-10, 0.5f, 20}, OctVec{20, 0.5f, -10}}, true},  // level through it
        {{OctVec{-10, -5, 0.5f}, OctVec{-10, 5, 0.5f}, OctVec{20, 0, 0.5f}}, true},      // upright through it
        {{OctVec{-10, 2, -10}, OctVec{-10, 2, 20}, OctVec{20, 2, -10}}, false},          // above it
        {{OctVec{3, -5, -5}, OctVec{3, 5, -5}, OctVec{3, 0, 5}}, false},                 // beside it
        {{OctVec{0.5f, 0.5f, 0.5f}, OctVec{9, 9, 8}, OctVec{9, 8, 9}}, true},            // a vertex inside
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.TouchesTriangle(Face(c.t)), c.bTouches);
    // In a tree the big triangle reaches the leaf it passes through.
    std::vector<OctTri> tris = Grid(2, 40.0f, -3.0f);
    // Together with the floor at -3 this makes the root 63 wide. Its children of 31.5 are still
    // above the width limit of 20, so the triangle is spread over many smaller boxes.
    const OctTri big = {OctVec{-1, 10.5f, -1}, OctVec{-1, 10.5f, 60}, OctVec{60, 10.5f, -1}};
    tris.push_back(big);
    std::vector<SMapFace> faces = Faces(tris);
    std::vector<BYTE> bytes;
    COctree tree;
    ASSERT_TRUE(tree.Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
    std::vector<const COctNode*> leaves;
    LeavesHolding(tree.GetRoot(), big, leaves);
    int nWithoutVertex = 0;
    for (const COctNode* p : leaves) {
        bool bVertexIn = false;
        for (const SMapFace& f : {Face(big)})
            for (const D3DXVECTOR3& v : f.v)
                bVertexIn |= p->IsPointInBox(v);
        nWithoutVertex += !bVertexIn;
    }
    // Only the existence of such a leaf is checked, since their number depends on how the tree is
    // cut.
    EXPECT_GT(nWithoutVertex, 0);
}

TEST(OctreeBuild, FacesWithoutAreaAreSkippedAndDeepPilesStop)
{
    CLogCapture log;
    std::vector<OctTri> tris = Grid(2, 4.0f);
    tris.push_back(OctTri{OctVec{1, 1, 1}, OctVec{2, 2, 2}, OctVec{3, 3, 3}}); // on a line
    tris.push_back(OctTri{OctVec{1, 1, 1}, OctVec{1, 1, 1}, OctVec{1, 1, 1}});
    // 200 triangles meeting at one point never fall below 161 per node.
    for (int i = 0; i < 200; ++i) {
        // The angles run from 0.1 to about 1.42, and each triangle is 0.03 wide. That is thin, but
        // its area of about 0.015 is not zero, so none of the 200 counts as a skipped face.
        const float a = 0.1f + float(i) * 0.0065f;
        tris.push_back(OctTri{OctVec{2, 2, 2}, OctVec{2 + std::cos(a), 2, 2 + std::sin(a)},
                              OctVec{2 + std::cos(a + 0.03f), 2, 2 + std::sin(a + 0.03f)}});
    }
    std::vector<SMapFace> faces = Faces(tris);
    std::vector<BYTE> bytes;
    COctree tree;
    ASSERT_TRUE(tree.Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
    // The skipped faces are reported once with their total, not with one line each.
    EXPECT_EQ(LinesStartingWith(log, "Octree : 2 faces without area skipped").size(), 1u);
    // The box around (2, 2, 2) touches all 200 triangles however small it gets, so only the depth
    // limit ends the splitting.
    EXPECT_EQ(Depth(tree.GetRoot()), OCT_MAX_DEPTH);
    COctree loaded;
    ASSERT_TRUE(loaded.Create(nullptr, 0, bytes, OCT_MODE_LOAD, nullptr));
    ExpectSameNodes(tree.GetRoot(), loaded.GetRoot());
}

TEST(OctreeLoad, WrittenTreesLoadAsWritten)
{
    const std::vector<OctTri> floor = testkit::OctFloor(0, 0, 10, 10, 0);
    const std::vector<uint8_t> leaf = testkit::WriteOctree(testkit::OctLeaf({-1, -1, -1}, {11, 11, 11}, floor));
    // 4 bytes of kind, 24 of box and 1248 of box faces make a header of 1276. The triangle count
    // adds 4 and two records add 208, which also explains the offsets 28 and 1280 below.
    ASSERT_EQ(leaf.size(), 1488u);
    std::vector<BYTE> bytes(leaf.begin(), leaf.end());
    COctree tree;
    ASSERT_TRUE(tree.Create(nullptr, 0, bytes, OCT_MODE_LOAD, nullptr));
    const COctNode& root = tree.GetRoot();
    EXPECT_EQ(root.m_nKind, OCT_KIND_LEAF);
    ASSERT_EQ(root.m_dwCount, 2u);
    EXPECT_EQ(std::memcmp(root.m_Triangles.data(), leaf.data() + 1280, 208), 0);
    EXPECT_EQ(std::memcmp(root.m_BoxFaces, leaf.data() + 28, 1248), 0);
    EXPECT_EQ(root.m_Triangles[0].n, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(tree.GetByteSize(), 1488u);

    // An internal node fits its box around its children.
    std::vector<testkit::OctNodeDesc> kids = {testkit::OctEmpty({0, 0, 0}, {1, 1, 1}),
                                             testkit::OctLeaf({0, 0, 0}, {12, 1, 1}, floor)};
    kids[0].kind = 7; // an unknown kind holds nothing
    const std::vector<uint8_t> inner = testkit::WriteOctree(testkit::OctInternal({0, 0, 0}, {2, 2, 2}, kids));
    bytes.assign(inner.begin(), inner.end());
    ASSERT_TRUE(tree.Create(nullptr, 0, bytes, OCT_MODE_LOAD, nullptr));
    ASSERT_EQ(tree.GetRoot().m_nKind, OCT_KIND_INTERNAL);
    EXPECT_EQ(tree.GetRoot().m_pChildren[0].m_nKind, OCT_KIND_EMPTY);
    EXPECT_EQ(tree.GetRoot().m_pChildren[1].m_dwCount, 2u);
    // The second child reaches x = 12 and widens the stored maximum of 2. In y and z the children
    // end at 1 and the stored 2 stays, so the box grows but doesn't shrink.
    ExpectNear(tree.GetRoot().m_vMax, 12, 2, 2);
    EXPECT_EQ(tree.GetByteSize(), inner.size());
}

TEST(OctreeLoad, ShortOrCorruptBytesFail)
{
    CLogCapture log;
    const std::vector<OctTri> floor = testkit::OctFloor(0, 0, 10, 10, 0);
    std::vector<testkit::OctNodeDesc> kids = {testkit::OctLeaf({0, 0, 0}, {5, 5, 5}, floor)};
    const std::vector<uint8_t> good = testkit::WriteOctree(testkit::OctInternal({0, 0, 0}, {10, 10, 10}, kids));
    // Every cut of the file fails.
    for (size_t n = 0; n < good.size(); n += 97) {
        // The cuts begin at length 0, so empty input is covered, and they stop short of the full
        // size, which would load.
        std::vector<BYTE> bytes(good.begin(), good.begin() + long(n));
        COctree tree;
        EXPECT_FALSE(tree.Create(nullptr, 0, bytes, OCT_MODE_LOAD, nullptr)) << n;
        EXPECT_TRUE(tree.GetRoot().IsEmpty());
    }
    // A count larger than the bytes behind it.
    std::vector<BYTE> bytes(good.begin(), good.end());
    const uint32_t huge = 0x40000000;
    // Two headers in, past the root and its first child, lies the triangle count of that child.
    // 0x40000000 records of 104 bytes come to 0 in 32-bit arithmetic, so a size computed that way
    // would seem to fit.
    std::memcpy(&bytes[2 * OCT_NODE_HEADER_SIZE], &huge, 4);
    COctree tree;
    EXPECT_FALSE(tree.Create(nullptr, 0, bytes, OCT_MODE_LOAD, nullptr));
    // Nesting without end.
    std::vector<BYTE> deep;
    const std::vector<uint8_t> node = testkit::WriteOctree(testkit::OctEmpty({0, 0, 0}, {1, 1, 1}));
    for (int i = 0; i < 100; ++i) {
        deep.insert(deep.end(), node.begin(), node.end());
        // Turns the header just added into an internal node. Each one is then read as the first
        // child of the one before, 100 levels down, with nothing to end the chain.
        deep[deep.size() - OCT_NODE_HEADER_SIZE] = OCT_KIND_INTERNAL;
    }
    EXPECT_FALSE(tree.Create(nullptr, 0, deep, OCT_MODE_LOAD, nullptr));
    EXPECT_FALSE(LinesStartingWith(log, "Octree : ").empty());
}

TEST(OctreeBuild, NoFacesMakeAnEmptyTree)
{
    std::vector<BYTE> bytes;
    COctree tree;
    ASSERT_TRUE(tree.Create(nullptr, 0, bytes, OCT_MODE_BUILD, nullptr));
    EXPECT_TRUE(tree.GetRoot().IsEmpty());
    // An empty root is still written, as a bare header without a triangle count.
    EXPECT_EQ(bytes.size(), OCT_NODE_HEADER_SIZE);
    D3DXVECTOR3 p1(0, -5, 0), out;
    EXPECT_FALSE(tree.GetGroundHeight(D3DXVECTOR3(0, 5, 0), &p1, &out));
    // Any other mode leaves the tree empty.
    EXPECT_TRUE(tree.Create(nullptr, 0, bytes, 9, nullptr));
    EXPECT_TRUE(tree.GetRoot().IsEmpty());
}
