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

// ---- life cycle and results ----
bool CBattle::Start(DWORD) { BT_PENDING(); return true; }
bool CBattle::IntroCamera() { BT_PENDING(); return false; }
void CBattle::InitBattleUi() { BT_PENDING(); }
bool CBattle::ShowResults() { BT_PENDING(); return false; }
void CBattle::Reset(DWORD) { BT_PENDING(); }
void CBattle::Restart(bool) { BT_PENDING(); }
void CBattle::UpdatePinchBgm(bool) { BT_PENDING(); }
void CBattle::UpdateSlowMotion(float) { BT_PENDING(); }
bool BattleFinish() { BT_PENDING(); return true; }
bool BattleEntrySub(DWORD, BYTE, DWORD, BYTE) { BT_PENDING(); return true; }
WORD CalcExpGain(SBtObjWork*, SBtObjWork*) { BT_PENDING(); return 0; }
void AddGetExp(SBtObjWork*, int) { BT_PENDING(); }
void ResetZCraftChip() { BT_PENDING(); }
void ResetRebuildZCraftChip() { BT_PENDING(); }
WORD GetAttackMagic(const SBtObjWork*) { BT_PENDING(); return 1; }

// ---- action states and executors ----
void CBattle::UpdateAction(SBtObjWork* pObj)
{
    BT_PENDING();
    if (pObj->wActNo == 14)
        ActTogether(pObj);
    else if (pObj->wActNo == 16)
        PlayReflect(pObj);
}
void CBattle::ResumeAfterHit(SBtObjWork* pObj) { BT_PENDING(); pObj->wActNo = 0; }
bool CBattle::RetargetCraft(SBtObjWork*, bool) { BT_PENDING(); return false; }
void CBattle::RetargetPending(SBtObjWork*) { BT_PENDING(); }
void CraftBegin() { BT_PENDING(); }
void CraftEnd(bool) { BT_PENDING(); }
void CopyItemToMagicSlot(WORD, WORD) { BT_PENDING(); }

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
