// Stands in for the footstep effects until they exist: keeps the step
// settings the map-object file hands on.
#include "core/debug_log.h"
#include "field/map_object.h"

BYTE g_byMapStepUpper = 1;
BYTE g_byMapStepLower = 1;
float g_fMapStepSplit = -99999.0f;

void SetMapStepEffect(BYTE byUpper, BYTE byLower, float fSplit)
{
    static bool s_bLogged = false;
    if (!s_bLogged) {
        s_bLogged = true;
        DebugPrintf("SetMapStepEffect: footstep effects not built yet\n");
    }
    g_byMapStepUpper = byUpper;
    g_byMapStepLower = byLower;
    g_fMapStepSplit = fSplit;
}
