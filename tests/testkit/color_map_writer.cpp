/*
 * Fills a colour-map description with one colour pair and writes descriptions out as three sizes,
 * ten floats, then the whole diffuse array before the specular one.
 */
#include "testkit/color_map_writer.h"

#include <cstring>

namespace testkit {

ColorMapDesc MakeUniformColorMap(uint32_t nx, uint32_t ny, uint32_t nz, uint32_t diffuse, uint32_t specular)
{
    ColorMapDesc d;
    d.nx = nx;
    d.ny = ny;
    d.nz = nz;
    // Lower corner, upper corner, their midpoint, then 1. A size of 1 gives an extent of 0; a size
    // of 0 would wrap around.
    const float b[10] = {0, 0, 0, float(nx - 1), float(ny - 1), float(nz - 1),
                         float(nx - 1) / 2, float(ny - 1) / 2, float(nz - 1) / 2, 1};
    std::memcpy(d.bounds, b, sizeof(b));
    d.diffuse.assign(size_t{nx} * ny * nz, diffuse);
    d.specular.assign(size_t{nx} * ny * nz, specular);
    return d;
}

std::vector<uint8_t> WriteColorMap(const ColorMapDesc& d)
{
    // Sized from the arrays, not from nx * ny * nz, so the caller must keep them in step. A 2 x 1
    // x 1 map takes 52 + 16 = 68 bytes.
    std::vector<uint8_t> out(52 + 4 * (d.diffuse.size() + d.specular.size()));
    const uint32_t n[3] = {d.nx, d.ny, d.nz};
    std::memcpy(out.data(), n, 12);
    std::memcpy(out.data() + 12, d.bounds, 40);
    std::memcpy(out.data() + 52, d.diffuse.data(), 4 * d.diffuse.size());
    std::memcpy(out.data() + 52 + 4 * d.diffuse.size(), d.specular.data(), 4 * d.specular.size());
    return out;
}

} // namespace testkit
