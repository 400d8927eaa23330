// The battle map: the map-hit grid and its loader, and the breakable floor
// of the one stage that has it ("BM7403"), a dynamic mesh of floating stone
// tiles built from the grid that boss scripts break, sink and re-texture.
#pragma once

#include "battle/battle.h"
#include "d3d8.h"

constexpr int BT_MAPHIT_SIZE = 294;       // u16 A, u16 B, 289 cells, 1 byte
constexpr int BT_MAPHIT_BITMAP_SIZE = 36; // cells 0-287, one bit each
constexpr WORD BT_MAPHIT_BITMAP_WORD_A = 16594;
constexpr int BT_MAPHIT_ARCHIVE = 57;

// One floor vertex (read by the floor's vertex shader).
struct SFloorVertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD dwDiffuse;
    DWORD dwSpecular;
    float u, v;
    float u2, v2;
};
static_assert(sizeof(SFloorVertex) == 48);

constexpr DWORD FLOOR_MAX_VERTS = 14450;
constexpr DWORD FLOOR_MAX_TRIS = 7225;

// The floor's state; the floor drawing reads it.
struct SBreakMap {
    IDirect3DVertexBuffer8* pVB;
    IDirect3DIndexBuffer8* pIB;
    DWORD dwVerts;
    DWORD dwTris;
    IDirect3DTexture8* pTex[3];   // base, alternate base, cloud
    bool bAltBase;                // draw the alternate base texture
    float fHeight[BT_GRID_CELLS]; // index (16 - z) * 17 + x
    float fFade;
    float fFadeTime;              // ms
};
extern SBreakMap g_BreakMap;
#define g_pVBFloor (g_BreakMap.pVB)
#define g_pIBFloor (g_BreakMap.pIB)

void BattleBreakMap_Clear();
bool BattleBreakMap_Init(const char* pszMapName);
void BattleBreakMap_SetHeights();
void BattleBreakMap_Reset();
void BattleBreakMap_Break(SBtObjWork* pObj);
void BattleBreakMap_Release();

// Writes the floor's tiles for the current grid, heights and fade into the
// arrays (at most the given counts); false when they would overflow (the
// counts then cover what was written).
bool BuildBreakMapMesh(SFloorVertex* pVerts, WORD* pIndices, DWORD dwMaxVerts, DWORD dwMaxTris, DWORD* pdwVerts,
                       DWORD* pdwTris);
// Copies a loaded map-hit file into the battle's block: the full form (294
// bytes) as it stands, any other size as the 36-byte bitmap. False when the
// data is too short for its form.
bool ReadMapHitData(const BYTE* pData, DWORD dwSize, bool bFullFormOnly);
