// The battle's calls into the effect works and item use, the grey-world
// accessory of a battle object and the debug switch.
#include "battle/battle_placeholders.h"

#include "battle/battle.h"
#include "core/debug_log.h"
#include "field/effect_data.h"
#include "field/effect_work.h"
#include "script/game_state.h"
#include "script/item_use.h"

DWORD g_dwDebugFlags = 0;

CBattleEffect* BtPutEffect(CBattleEffect** ph, SEffectData* pData, SBtObjWork* pOwner, const D3DXVECTOR3* pPos,
                           const D3DXVECTOR3* pRot, const D3DXVECTOR3* pScale)
{
    if (!pData)
        return nullptr;
    return PutEffect(ph, pOwner, nullptr, pPos, nullptr, nullptr, pRot, pScale, nullptr, pData, nullptr, 0, 0, 0);
}

void BtEndEffect(CBattleEffect** ph) { EndEffect(ph); }

void BtFinishEffect(CBattleEffect** ph) { FinishEffect(ph); }

void BtHideEffect(CBattleEffect* h) { HideEffect(&h); }

void BtShowEffect(CBattleEffect* h) { ShowEffect(&h); }

// An unattached work takes its offset as its origin every update.
void BtSetEffectPos(CBattleEffect* h, const D3DXVECTOR3* pPos)
{
    if (!h || !pPos || h->IsFree())
        return;
    h->m_vOffset = *pPos;
    h->m_vOrigin = *pPos;
    h->m_vPos = *pPos;
}

WORD BtEffectDataFlags(const CBattleEffect* h) { return h && h->m_pData ? h->m_pData->m_wFlags : 0; }

SEffectData* BtGetSystemEffect(int n) { return n >= 0 && n < EFFECT_SLOTS ? g_EffectSlot[n] : nullptr; }

void BtLearnRecipeFromItem(int nItem) { LearnRecipeFromItem(nItem); }

bool BtIsGrayAccessoryOn(int nWho)
{
    if (nWho == 255)
        return IsGrayAccessoryOn(255);
    const SBtObjWork* p = BtObj(nWho);
    return p && p->wChrId < CHR_COUNT && IsGrayAccessoryOn(p->wChrId);
}
