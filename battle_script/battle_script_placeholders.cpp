/*
 * Keeps six texture pointers that a setter fills and a getter hands out; numbers outside 0 to 5
 * read as null and are ignored on writing. Number drawing only logs its first call.
 */
#include "battle_script/battle_script_placeholders.h"

#include "core/debug_log.h"

namespace {

IDirect3DTexture8* s_pBattleTexture[6] = {};

}  // namespace

void DrawBattleNumber(int, float, float, float, float, int, float, bool, DWORD, DWORD)
{
    static bool s_bLogged = false;
    if (!s_bLogged)
        DebugPrintf("DrawBattleNumber is a stand-in\n");
    s_bLogged = true;
}

IDirect3DTexture8* GetBattleTexture(int n) { return n >= 0 && n < 6 ? s_pBattleTexture[n] : nullptr; }

void SetBattleTexture(int n, IDirect3DTexture8* pTexture)
{
    if (n >= 0 && n < 6)
        s_pBattleTexture[n] = pTexture;
}
