// The current map's pieces (not owning; null while none).
#pragma once

#include "field/octree.h"

class CColorMap;

extern COctree* g_pShadowOctree;
extern COctree* g_pMoveOctree;
extern COctree* g_pScrollOctree;
extern CObjFile* g_pMapModel;
extern CColorMap* g_pMapColorMap;
