// Writes colour-map file images (".clm" / "._LM" layout) for tests.
#pragma once

#include <cstdint>
#include <vector>

namespace testkit {

struct ColorMapDesc {
    uint32_t nx = 1, ny = 1, nz = 1;
    float bounds[10] = {};
    std::vector<uint32_t> diffuse, specular; // nx * ny * nz each
};

// A grid of nx x ny x nz cells from the origin, bounds matching, every cell
// the given colours.
ColorMapDesc MakeUniformColorMap(uint32_t nx, uint32_t ny, uint32_t nz, uint32_t diffuse, uint32_t specular);
std::vector<uint8_t> WriteColorMap(const ColorMapDesc& desc);

} // namespace testkit
