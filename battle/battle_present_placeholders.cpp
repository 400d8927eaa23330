// Stand-ins for what the presentation reads of parts not in this tree yet;
// see the header. Each answers from plain storage.
#include "battle/battle_present_placeholders.h"

#include "battle/battle.h"
#include "core/debug_log.h"

IDirect3DTexture8* g_pBtTexture[BT_TEXTURE_SLOTS] = {};

IDirect3DTexture8* GetBattleTexture(int n) { return n >= 0 && n < BT_TEXTURE_SLOTS ? g_pBtTexture[n] : nullptr; }

void SetBattleTexture(int n, IDirect3DTexture8* pTexture)
{
    if (n >= 0 && n < BT_TEXTURE_SLOTS)
        g_pBtTexture[n] = pTexture;
}
int g_nMouseWindow = 0;
DWORD g_dwDebugDisplay = 0;
float g_fSceneFade = 1.0f;
SBtGridView g_BtGridView = {};
IDirect3DVertexBuffer8* g_pVBFloor = nullptr;
IDirect3DIndexBuffer8* g_pIBFloor = nullptr;
SBreakMapView g_BreakMapView = {};

void DrawChrModelShadow(SFieldChr*, int)
{
    static bool s_bDone = false;
    if (!s_bDone)
        DebugPrintf("DrawChrModelShadow: not built yet\n");
    s_bDone = true;
}

bool BtIsWorkCellFree(int x, int z)
{
    if (x < 0 || x >= BT_GRID || z < 0 || z >= BT_GRID)
        return false;
    if (g_BtGridView.pfnIsCellFree)
        return g_BtGridView.pfnIsCellFree(x, z);
    return g_Battle.m_MapHit[z * BT_GRID + x] == 0;
}
