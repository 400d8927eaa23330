// Text ".x" source meshes: frames with their matrices, meshes with their
// vertex and face lists and one plain material.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct XMeshDesc {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::vector<uint32_t>> faces; // polygons of any size
    bool bMaterial = true;
};

struct XFrameDesc {
    std::string name = "Frame";
    // Row-vector matrix (translation in the last row); identity by default.
    std::array<float, 16> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<XMeshDesc> meshes;
    std::vector<XFrameDesc> frames;
};

std::array<float, 16> XTranslation(float x, float y, float z);

// The file: top-level frames, then top-level meshes.
std::string XMeshFileText(const std::vector<XFrameDesc>& frames, const std::vector<XMeshDesc>& meshes = {});

// An upward floor quad over (x0, z0)-(x1, z1) at height y.
XMeshDesc XFloor(float x0, float z0, float x1, float z1, float y);
// A wall in the plane x = x over y and z, facing -x.
XMeshDesc XWall(float x, float y0, float y1, float z0, float z1);

} // namespace testkit
