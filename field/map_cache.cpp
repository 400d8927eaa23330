#include "field/map_cache.h"

COctree* g_pShadowOctree = nullptr;
COctree* g_pScrollOctree = nullptr;
CColorMap* g_pMapColorMap = nullptr;
