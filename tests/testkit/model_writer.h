// Writes model file images (".x3" layout) from a plain description, for
// tests: static and skinned meshes, nested frames, keys and hit faces.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct ModelMaterial {
    uint8_t kind = 0;
    uint8_t pass = 0;
    uint8_t flags = 0;
    std::array<std::string, 4> texture;
    std::array<uint32_t, 4> drawFlags = {};
    uint8_t uvAnim = 0;
    float a = 0, b = 0, d = 0;
    uint32_t e = 0;
    float diffuse[4] = {1, 1, 1, 1};
};

struct ModelSubset {
    uint32_t faceStart = 0, faceCount = 0, vertexStart = 0, vertexCount = 0;
    std::array<int32_t, 24> boneIds;
    uint16_t material = 0;
    ModelSubset() { boneIds.fill(-1); }
};

struct ModelVertex {
    float pos[3] = {};
    float weight = 1;
    uint8_t bones[4] = {};
    float normal[3] = {0, 0, -1};
    uint32_t diffuse = 0xFFFFFFFF, specular = 0;
    float uv[2] = {};
};

struct ModelBone {
    std::string name;
    float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct ModelMesh {
    std::string name = "mesh";
    bool skinned = false; // 0x11D8 vertices and a skin block
    std::vector<ModelSubset> subsets;
    std::vector<ModelVertex> vertices;
    std::vector<uint16_t> indices;
    uint32_t influences = 2, paletteSize = 0;
    std::vector<ModelBone> bones;
    float bounds[10] = {};
    uint32_t hitFaces = 0; // records of 104 bytes, each filled with its index
};

struct ModelKey {
    uint32_t time;
    float v[4];
};

struct ModelFrame {
    std::string name;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<ModelMaterial> materials;
    std::vector<ModelMesh> meshes;
    uint8_t trackFlags = 0;
    uint32_t times[8] = {};
    std::vector<ModelKey> posKeys, rotKeys, scaleKeys;
    uint32_t matrixKeys = 0;
    std::vector<ModelFrame> children;
};

struct ModelDesc {
    uint8_t kind = 0;
    uint8_t version = 2;
    float header = 0;
    std::vector<ModelFrame> frames;
    float bounds[10] = {-1, -1, -1, 1, 1, 1, 0, 0, 0, 1.7320508f};
};

std::vector<uint8_t> WriteModel(const ModelDesc& desc);

// A frame "root" with one static quad (two triangles, one material).
ModelDesc MakeStaticQuadModel();
// A flat, untextured floor of two triangles at y = 0, 2 x fHalf units
// square, in one vertex colour, drawn from both sides.
ModelDesc MakeFloorModel(float fHalf, uint32_t dwColor);
// A skinned strip: frames "bone0" > "bone1", one mesh of 4 vertices whose
// first two follow bone0 and last two bone1.
ModelDesc MakeSkinnedModel();

} // namespace testkit
