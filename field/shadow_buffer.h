// The shadow polygon buffer: ground triangles under the characters,
// projected by the shadow octree and drawn as one triangle list.
#pragma once

#include "win_types.h"

#pragma pack(push, 1)
struct SShadowVertex {
    float x, y, z;
    DWORD dwDiffuse;
    DWORD dwSpecular;
    float u, v;
};
#pragma pack(pop)
static_assert(sizeof(SShadowVertex) == 28);

constexpr int SHADOW_BUFFER_TRIANGLES = 500;
constexpr DWORD SHADOW_BUFFER_BYTES = SHADOW_BUFFER_TRIANGLES * 3 * sizeof(SShadowVertex); // 42,000

// White shadow vertices with the fade carried in the specular colour.
extern BYTE g_bShadowWhite;

// At start-up; false (logged) without memory.
bool CreateShadowMeshBuffer();
void FreeShadowMeshBuffer();
// The next free triangle's three vertices (none without a buffer).
SShadowVertex* GetShadowVertexPtr();
// Triangles still free: 0 without a buffer.
int GetShadowRoom();
int GetShadowTriangleCount();
// Empties the buffer (once per caster drawn).
void ClearShadowTriangles();
// Counts the triangle written at GetShadowVertexPtr.
void AddShadowTriangle();
// The first vertex of the buffer (none without a buffer).
const SShadowVertex* GetShadowVertices();
