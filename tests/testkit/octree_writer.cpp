/*
 * Turns a described tree into the octree file's bytes. PutNode walks it depth first, writing each
 * node's kind, its box and the records of the box's twelve triangles, then its children or its own
 * triangles. Leaf and box triangles share OctTriangleRecord, so winding decides the direction of
 * both. The small Put functions append to one growing byte vector.
 */
#include "testkit/octree_writer.h"

#include <cmath>
#include <cstring>

namespace testkit {

namespace {

OctVec Sub(const OctVec& a, const OctVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
OctVec Cross(const OctVec& a, const OctVec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const OctVec& a, const OctVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
OctVec Unit(const OctVec& a)
{
    const float l = std::sqrt(Dot(a, a));
    // A degenerate triangle yields a zero vector here instead of a division by zero.
    return l > 0 ? OctVec{a[0] / l, a[1] / l, a[2] / l} : OctVec{0, 0, 0};
}

void PutF(std::vector<uint8_t>& v, float f)
{
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    v.insert(v.end(), b, b + 4);
}
void PutV(std::vector<uint8_t>& v, const OctVec& a)
{
    for (float f : a)
        PutF(v, f);
}
void PutI(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// Without children or triangles a node takes 4 + 24 + 1248 = 1276 bytes. A kind other than 1 and 2
// ends after the box faces.
void PutNode(std::vector<uint8_t>& out, const OctNodeDesc& n)
{
    PutI(out, uint32_t(n.kind));
    PutV(out, n.min);
    PutV(out, n.max);
    const std::vector<uint8_t> faces = OctBoxFaceRecords(n.min, n.max);
    out.insert(out.end(), faces.begin(), faces.end());
    if (n.kind == 1) {
        // No child count is written, so the layout relies on the eight children that OctInternal
        // ensures.
        for (const OctNodeDesc& c : n.children)
            PutNode(out, c);
    } else if (n.kind == 2) {
        PutI(out, uint32_t(n.triangles.size()));
        for (const OctTri& t : n.triangles) {
            const std::vector<uint8_t> r = OctTriangleRecord(t);
            out.insert(out.end(), r.begin(), r.end());
        }
    }
}

} // namespace

std::vector<uint8_t> OctTriangleRecord(const OctTri& t)
{
    const OctVec& v0 = t[0];
    const OctVec& v1 = t[1];
    const OctVec& v2 = t[2];
    // The winding sets the side: (0,0,0), (0,0,1), (1,0,0) gives the normal (0,1,0), pointing up.
    const OctVec n = Unit(Cross(Sub(v0, v1), Sub(v1, v2)));
    // The edge normals lie in the triangle's plane and point inwards. For the same triangle e0, of
    // the edge v1-v2, is (-1,0,-1) made unit length, towards v0.
    const OctVec e0 = Unit(Cross(n, Sub(v2, v1)));
    const OctVec e1 = Unit(Cross(n, Sub(v0, v2)));
    const OctVec e2 = Unit(Cross(n, Sub(v1, v0)));
    std::vector<uint8_t> r;
    for (const OctVec& a : {v0, v1, v2, n, e0, e1, e2})
        PutV(r, a);
    PutI(r, 0);
    // Plane distances, each taken at a vertex on that plane. For an inner point, its dot product
    // with an edge normal is at least that edge's distance. The record is 7 x 12 + 4 + 16 = 104
    // bytes.
    PutF(r, Dot(n, v0));
    PutF(r, Dot(e0, v1));
    PutF(r, Dot(e1, v2));
    PutF(r, Dot(e2, v1));
    return r;
}

std::vector<uint8_t> OctBoxFaceRecords(OctVec a, OctVec b)
{
    const float x0 = a[0], y0 = a[1], z0 = a[2], x1 = b[0], y1 = b[1], z1 = b[2];
    // Faces in the order -z, +x, +z, -x, +y, -y, wound so that their normals point out of the box
    // as long as a is the smaller corner.
    const OctVec q[6][4] = {
        {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
        {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
        {{x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}},
        {{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}},
        {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
        {{x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {x0, y0, z0}},
    };
    std::vector<uint8_t> out;
    for (const auto& f : q)
        for (const OctTri& t : {OctTri{f[0], f[1], f[2]}, OctTri{f[0], f[2], f[3]}}) {
            const std::vector<uint8_t> r = OctTriangleRecord(t);
            out.insert(out.end(), r.begin(), r.end());
        }
    return out;
}

OctNodeDesc OctEmpty(OctVec min, OctVec max)
{
    OctNodeDesc n;
    n.kind = 0;
    n.min = min;
    n.max = max;
    return n;
}

OctNodeDesc OctLeaf(OctVec min, OctVec max, std::vector<OctTri> triangles)
{
    OctNodeDesc n;
    n.kind = 2;
    n.min = min;
    n.max = max;
    n.triangles = std::move(triangles);
    return n;
}

OctNodeDesc OctInternal(OctVec min, OctVec max, std::vector<OctNodeDesc> children)
{
    OctNodeDesc n;
    n.kind = 1;
    n.min = min;
    n.max = max;
    n.children = std::move(children);
    // Also cuts off children beyond the eighth.
    n.children.resize(8);
    return n;
}

std::vector<uint8_t> WriteOctree(const OctNodeDesc& root)
{
    std::vector<uint8_t> out;
    PutNode(out, root);
    return out;
}

std::vector<OctTri> OctFloor(float x0, float z0, float x1, float z1, float y)
{
    return {OctTri{OctVec{x0, y, z0}, OctVec{x0, y, z1}, OctVec{x1, y, z0}},
            OctTri{OctVec{x0, y, z1}, OctVec{x1, y, z1}, OctVec{x1, y, z0}}};
}

} // namespace testkit
