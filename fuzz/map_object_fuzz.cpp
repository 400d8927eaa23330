// Map-object files through the reader, then an update of the objects read,
// their matrices and the light sum at each of them.
#include <cstddef>
#include <cstdint>

#include "field/map_light.h"
#include "field/map_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ApplyMapObjectFile(data, size, "fuzz")) {
        for (int i = 0; i < g_wMapObjectCount; ++i) {
            IsChestObject(i);
            IsDoorObject(i);
            OpenMapObject(i);
        }
        UpdateMapObjects(16.0f);
        UpdateLightDirection(16.0f);
        for (int i = 0; i < g_wMapObjectCount; ++i) {
            const SMapObject& o = g_MapObjects[i];
            DWORD d = 0xFF808080, s = 0xFF404040;
            CalcLightAtPoint(o.vPos.x, o.vPos.y, o.vPos.z, &d, &s);
        }
    }
    ResetMapObjects();
    return 0;
}
