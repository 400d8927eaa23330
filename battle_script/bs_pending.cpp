// Stand-ins for what other parts of the battle build at the same time: the
// presentation opcodes, the frame update, object actions, hit reactions,
// loaders, boss routines and the battle interface's voices and balloons.
// Each logs its name once and does nothing.
#include "battle/battle.h"
#include "battle_script/bs_opcode.h"
#include "script/game_state.h"

// One frame as far as the scripts see it.
void CBattle::Update(bool* pbFirst)
{
    LogUnsetHook("CBattle::Update (scripts only)");
    RunScripts(pbFirst);
}

// Counts the object's action step, so that a skipped action shows.
void CBattle::UpdateAction(SBtObjWork* pObj)
{
    LogUnsetHook("CBattle::UpdateAction");
    ++pObj->wActCount;
}
void CBattle::StartDamageAnime(SBtObjWork*, SBtObjWork*, int, int, DWORD) { LogUnsetHook("CBattle::StartDamageAnime"); }
void CBattle::ResumeAfterHit(SBtObjWork*) { LogUnsetHook("CBattle::ResumeAfterHit"); }
void CBattle::DropKiral(SBtObjWork*, int, bool, bool) { LogUnsetHook("CBattle::DropKiral"); }
bool CBattle::LoadObjectStatus(int, DWORD)
{
    LogUnsetHook("CBattle::LoadObjectStatus");
    return false;
}
void CBattle::ReleaseChrWork(int) { LogUnsetHook("CBattle::ReleaseChrWork"); }
bool CBattle::PlaceClones(SBtObjWork*)
{
    LogUnsetHook("CBattle::PlaceClones");
    return false;
}
void CBattle::InitBattleUi() { LogUnsetHook("CBattle::InitBattleUi"); }
void CBattle::BossSummonPillars(SBtObjWork*, int) { LogUnsetHook("CBattle::BossSummonPillars"); }
void CBattle::BossPillarBarrier(SBtObjWork*, int) { LogUnsetHook("CBattle::BossPillarBarrier"); }
void CBattle::BossPillarsCast(SBtObjWork*) { LogUnsetHook("CBattle::BossPillarsCast"); }
void CBattle::BossChangeTexture(SBtObjWork*, int) { LogUnsetHook("CBattle::BossChangeTexture"); }
void CBattle::BossSummon(SBtObjWork*, int, int) { LogUnsetHook("CBattle::BossSummon"); }
void CBattle::BossChangeElement(SBtObjWork*) { LogUnsetHook("CBattle::BossChangeElement"); }
void CBattle::BossRecallPillars(SBtObjWork*) { LogUnsetHook("CBattle::BossRecallPillars"); }

void DieInit(SBtObjWork*) { LogUnsetHook("DieInit"); }
void CraftEnd(bool) { LogUnsetHook("CraftEnd"); }
void LoadZCraftChip(SBtObjWork*, int) { LogUnsetHook("LoadZCraftChip"); }
void ResetZCraftChip() { LogUnsetHook("ResetZCraftChip"); }
void ResetRebuildZCraftChip() { LogUnsetHook("ResetRebuildZCraftChip"); }
WORD GetAttackMagic(const SBtObjWork*)
{
    LogUnsetHook("GetAttackMagic");
    return 0;
}

void DamageVoice(SBtObjWork*, int) { LogUnsetHook("DamageVoice"); }
void BattleSePlay(int) { LogUnsetHook("BattleSePlay"); }
void BattleBalloon_Open(SBtObjWork*, const char*, int) { LogUnsetHook("BattleBalloon_Open"); }
bool GetChainVoiceRecord(int, int*, const char**, int*)
{
    LogUnsetHook("GetChainVoiceRecord");
    return false;
}
