// The field's side of a battle: the monster symbol's battle set and win
// flag, running the battle, and the battle's release and rebuild around a
// device loss.
#include "battle/battle.h"
#include "battle_script/game_over.h"
#include "game/field_loop.h"
#include "game/game_flow.h"
#include "script/scene.h"
#include "script/script.h"

namespace {

// The scene's record of the monster symbol at actor nSymbol; null when the
// actor is not one of the scene's symbols.
const SSceneMonster* SymbolRecord(int nSymbol)
{
    const int n = nSymbol - GetNpcActorEnd();
    if (n < 0 || n >= g_Script.MonsterCount())
        return nullptr;
    return g_Script.Monster(n);
}

}  // namespace

int SymbolBattleSet(int nSymbol)
{
    const SSceneMonster* p = SymbolRecord(nSymbol);
    return p ? p->m_wField22 : 0;
}

int SymbolScenarioFlag(int nSymbol)
{
    const SSceneMonster* p = SymbolRecord(nSymbol);
    return p ? p->m_wWinFlag : 0;
}

SBattleOutcome RunFieldBattle()
{
    g_Battle.Begin();
    g_Battle.Run();
    SBattleOutcome o;
    o.nResult = g_Battle.m_byResult;
    o.bToTitle = g_Battle.m_bToTitle != 0;
    o.dwBattleFlags = g_Battle.m_dwFlags;
    return o;
}

void ClearBattleRequest() { g_BtRequest = SBtRequest{}; }

bool GameOverUpdate(float fDelta) { return GameOver::Update(fDelta); }

void ReleaseBattle() { g_Battle.Release(); }

void ReleaseBattleDeviceObjects() { g_Battle.ReleaseDeviceObjects(); }

bool RebuildBattleDeviceObjects() { return g_Battle.RebuildDeviceObjects(); }
