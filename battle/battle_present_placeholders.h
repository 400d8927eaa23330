// What the battle's presentation reads of parts built elsewhere and not in
// this tree yet: the battle textures of the data loader, the pointer's
// window, the debug display word, the grid's candidate,
// range-cell and bound queries, and the breakable floor's buffers. Each
// stand-in answers from plain storage that the owner's code replaces.
#pragma once

#include "d3d8.h"
#include "d3dx8math.h"
#include "win_types.h"

struct SFieldChr;

// ---- battle data loading: the battle texture table (slots 0-5) ----
constexpr int BT_TEXTURE_SLOTS = 6;
extern IDirect3DTexture8* g_pBtTexture[BT_TEXTURE_SLOTS];
// Battle system texture n (0..5; 3 is the symbol sheet); null when none.
IDirect3DTexture8* GetBattleTexture(int n);
void SetBattleTexture(int n, IDirect3DTexture8* pTexture);

// ---- core: the pointer's window, the debug display word ----
extern int g_nMouseWindow;          // 0 the command ring, 1 the sub-menu list
extern DWORD g_dwDebugDisplay;      // 0x80 battle objects as wire frames

// ---- rendering: the scene's global fade value (0 fully faded out) ----
extern float g_fSceneFade;

// ---- the model shadow of an object shown as a model (field world) ----
void DrawChrModelShadow(SFieldChr* pChr, int nHigh);

// ---- grid: candidates, range cells, bounds, the work table ----
struct SBtGridView {
    int nRangeCells;
    SHORT sRangeCell[289][2];
    BYTE byBounds[4];               // smallest free x, largest + 1, smallest free z, largest + 1
    bool (*pfnIsCellFree)(int x, int z);  // not blocked in the work table; null: the map hit
};
extern SBtGridView g_BtGridView;
bool BtIsWorkCellFree(int x, int z);

// ---- breakable floor ----
extern IDirect3DVertexBuffer8* g_pVBFloor;
extern IDirect3DIndexBuffer8* g_pIBFloor;
struct SBreakMapView {
    bool bInUse;
    DWORD dwVertices;
    DWORD dwTriangles;
    bool bAltBase;                  // "M74d1304" instead of "M74d0304"
    IDirect3DTexture8* pBase;
    IDirect3DTexture8* pBaseAlt;
    IDirect3DTexture8* pCloud;
};
extern SBreakMapView g_BreakMapView;
