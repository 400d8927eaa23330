// Stand-ins for what the turn engine calls of parts built elsewhere (the
// life cycle and results, the action states and executors, the enemy AI,
// bosses, item slots and Z-Craft chips). Each logs its name once and
// answers as if nothing happened; the real parts replace this file.
#include "battle/battle_turn.h"
#include "core/debug_log.h"

namespace {

void Pending(bool* pDone, const char* pszName)
{
    if (!*pDone)
        DebugPrintf("%s: not built yet\n", pszName);
    *pDone = true;
}

#define BT_PENDING()                     \
    do {                                 \
        static bool s_bDone = false;     \
        Pending(&s_bDone, __func__);     \
    } while (0)

}  // namespace

// ---- enemy AI and bosses ----
void EnemyThink(SBtObjWork*) { BT_PENDING(); }
bool EnemyThinkZBreak(SBtObjWork*) { BT_PENDING(); return false; }
void ShiftEventHistory(SBtObjWork*) { BT_PENDING(); }
void CBattle::EnemyWaitTurn(SBtObjWork* pObj)
{
    BT_PENDING();
    pObj->wActType = BTC_WAIT;
    pObj->wUseMagic = BT_MAGIC_WAIT;
    SetActionType(22, pObj);
}
void CBattle::EnemyForcedAttack(SBtObjWork*) { BT_PENDING(); }
void CBattle::EnemyContinueCast(SBtObjWork*) { BT_PENDING(); }
bool CBattle::CheckDamageReaction(SBtObjWork*) { BT_PENDING(); return false; }
void CBattle::CooperativeTechnique(SBtObjWork*) { BT_PENDING(); }
