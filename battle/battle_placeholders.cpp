// Stand-ins until the effect works, the system-effect list, the debug
// switch and the item-use helpers land in their libraries.
#include "battle/battle_placeholders.h"

#include "battle/battle.h"
#include "core/debug_log.h"
#include "script/item_use.h"

DWORD g_dwDebugFlags = 0;

namespace {

void LogOnce(bool* pDone, const char* pszName)
{
    if (!*pDone)
        DebugPrintf("%s: not built yet\n", pszName);
    *pDone = true;
}

} // namespace

CBattleEffect* BtPutEffect(CBattleEffect**, SEffectData*, SFieldChr*, const D3DXVECTOR3*, const D3DXVECTOR3*,
                           const D3DXVECTOR3*)
{
    static bool s_bDone = false;
    LogOnce(&s_bDone, "PutEffect");
    return nullptr;
}

void BtEndEffect(CBattleEffect** ph)
{
    if (ph)
        *ph = nullptr;
}

void BtFinishEffect(CBattleEffect** ph)
{
    if (ph)
        *ph = nullptr;
}

void BtHideEffect(CBattleEffect* h)
{
    static bool s_bDone = false;
    if (h)
        LogOnce(&s_bDone, "HideEffect");
}

void BtShowEffect(CBattleEffect* h)
{
    static bool s_bDone = false;
    if (h)
        LogOnce(&s_bDone, "ShowEffect");
}

void BtSetEffectPos(CBattleEffect* h, const D3DXVECTOR3*)
{
    static bool s_bDone = false;
    if (h)
        LogOnce(&s_bDone, "SetEffectPos");
}

WORD BtEffectDataFlags(const CBattleEffect*) { return 0; }

SEffectData* BtGetSystemEffect(int)
{
    static bool s_bDone = false;
    LogOnce(&s_bDone, "LoadSystemEffects");
    return nullptr;
}

void BtLearnRecipeFromItem(int nItem) { LearnRecipeFromItem(nItem); }

bool BtIsGrayAccessoryOn(int)
{
    static bool s_bDone = false;
    LogOnce(&s_bDone, "IsGrayAccessoryOn");
    return false;
}

// The grid search places the object later; until then it stays where it
// stood.
bool CBattle::PlaceRevived(SBtObjWork*)
{
    static bool s_bDone = false;
    LogOnce(&s_bDone, "PlaceRevived");
    return true;
}
