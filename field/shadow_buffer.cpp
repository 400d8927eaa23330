/*
 * Keeps one heap array of vertices and a count of finished triangles, together an append-only
 * list. A writer checks the room, fills three vertices at the returned pointer, then adds the
 * triangle. Clearing resets just the count, so the memory is reused until freed.
 */
#include "field/shadow_buffer.h"

#include <new>

#include "core/debug_log.h"

BYTE g_bShadowWhite = 0;

namespace {

SShadowVertex* g_pShadowVertices = nullptr;
int g_nShadowTriangles = 0;

} // namespace

bool CreateShadowMeshBuffer()
{
    if (g_pShadowVertices)
        return true;
    g_pShadowVertices = new (std::nothrow) SShadowVertex[SHADOW_BUFFER_TRIANGLES * 3];
    g_nShadowTriangles = 0;
    if (!g_pShadowVertices) {
        DebugPrintf("CreateShadowMeshBuffer() : Not Enough Memory\n");
        return false;
    }
    return true;
}

void FreeShadowMeshBuffer()
{
    delete[] g_pShadowVertices;
    g_pShadowVertices = nullptr;
    g_nShadowTriangles = 0;
}

SShadowVertex* GetShadowVertexPtr()
{
    // With 2 triangles counted this is vertex 6; when full it points one past the end, so check
    // GetShadowRoom first.
    return g_pShadowVertices ? g_pShadowVertices + g_nShadowTriangles * 3 : nullptr;
}

// Without a buffer there is no room, so nothing is ever written to it.
int GetShadowRoom() { return g_pShadowVertices ? SHADOW_BUFFER_TRIANGLES - g_nShadowTriangles : 0; }

int GetShadowTriangleCount() { return g_nShadowTriangles; }

void ClearShadowTriangles() { g_nShadowTriangles = 0; }

void AddShadowTriangle()
{
    if (g_pShadowVertices && g_nShadowTriangles < SHADOW_BUFFER_TRIANGLES)
        ++g_nShadowTriangles;
}

const SShadowVertex* GetShadowVertices() { return g_pShadowVertices; }
