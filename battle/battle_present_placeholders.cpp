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

void DrawChrModelShadow(SFieldChr*, int)
{
    static bool s_bDone = false;
    if (!s_bDone)
        DebugPrintf("DrawChrModelShadow: not built yet\n");
    s_bDone = true;
}
