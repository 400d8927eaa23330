// Colour-map images through the parser and a few look-ups.
#include <cstddef>
#include <cstdint>

#include "render/color_map.h"

// Samples a map only when its parse succeeds, at the centre of its bounds and 0.01 inside both
// corners, so that look-ups run at the edges of the grid too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CColorMap map;
    if (map.Parse(data, size, "fuzz")) {
        const SObjBounds& b = map.m_Bounds;
        DWORD d = 0, s = 0;
        map.GetColorMap(b.vCenter.x, b.vCenter.y, b.vCenter.z, &d, &s);
        map.GetColorMap(b.vMax.x - 0.01f, b.vMax.y - 0.01f, b.vMax.z - 0.01f, &d, &s);
        map.GetColorMap(b.vMin.x + 0.01f, b.vMin.y + 0.01f, b.vMin.z + 0.01f, &d, &s);
    }
    return 0;
}
