// The battle's doors to the effect works, the system-effect list, recipe
// learning and the grey-world accessory test, and the debug word of
// "/DEBUG n".
#pragma once

#include "d3dx8math.h"
#include "win_types.h"

class CBattleEffect;
struct SEffectData;
struct SBtObjWork;
struct SFieldChr;

// The debug word; 0 in a normal run.
extern DWORD g_dwDebugFlags;

// An effect work from effect data at a world position, started by a battle
// object (its hidden state and target list go with it) but not attached to
// it: the position is where the work stands; null (handle unchanged) when
// none starts.
CBattleEffect* BtPutEffect(CBattleEffect** ph, SEffectData* pData, SBtObjWork* pOwner, const D3DXVECTOR3* pPos,
                           const D3DXVECTOR3* pRot, const D3DXVECTOR3* pScale);
// End at once / let the work play out; both clear the handle.
void BtEndEffect(CBattleEffect** ph);
void BtFinishEffect(CBattleEffect** ph);
void BtHideEffect(CBattleEffect* h);
void BtShowEffect(CBattleEffect* h);
void BtSetEffectPos(CBattleEffect* h, const D3DXVECTOR3* pPos);
// The header flags of the effect data a work plays (0 for none).
WORD BtEffectDataFlags(const CBattleEffect* h);
// Slot n (0..61) of the system-effect list; null when empty.
SEffectData* BtGetSystemEffect(int n);
// An item that teaches a recipe teaches it.
void BtLearnRecipeFromItem(int nItem);
// The darkened state's accessory (336) is in effect for the character or
// object (255: anyone of the party).
bool BtIsGrayAccessoryOn(int nWho);
