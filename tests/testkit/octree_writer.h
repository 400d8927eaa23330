// Octree files (".oct", ".scl", ".shd" and their archive entries) written
// from a described tree. Triangle and box-face records are computed here
// from their defining formulas, independently of the program's own code.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace testkit {

using OctVec = std::array<float, 3>;
using OctTri = std::array<OctVec, 3>;

struct OctNodeDesc {
    int32_t kind = 0; // 0 empty, 1 internal, 2 leaf (any other value is written as it is)
    OctVec min = {0, 0, 0};
    OctVec max = {0, 0, 0};
    std::vector<OctNodeDesc> children; // internal: 8
    std::vector<OctTri> triangles;     // leaf
};

OctNodeDesc OctEmpty(OctVec min, OctVec max);
OctNodeDesc OctLeaf(OctVec min, OctVec max, std::vector<OctTri> triangles);
// An internal node; its children are written in the order given, filled up
// to eight with empty nodes of zero boxes.
OctNodeDesc OctInternal(OctVec min, OctVec max, std::vector<OctNodeDesc> children);

// The 104-byte triangle record.
std::vector<uint8_t> OctTriangleRecord(const OctTri& t);
// The 12 box-face records of a box (1248 bytes).
std::vector<uint8_t> OctBoxFaceRecords(OctVec min, OctVec max);
// The whole tree, nodes in pre-order.
std::vector<uint8_t> WriteOctree(const OctNodeDesc& root);

// An upward floor quad as two triangles, (x0, z0) to (x1, z1) at height y.
std::vector<OctTri> OctFloor(float x0, float z0, float x1, float z1, float y);

} // namespace testkit
