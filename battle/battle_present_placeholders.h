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
