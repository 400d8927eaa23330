// Calls of start-up, shutdown, the device-reset path and the field loop
// into code that is still to come (scene loading, battle, camp and HUD
// screens, game over, mini-games). Each logs its name once until that code
// is in.
#pragma once

#include "game/field_loop.h"
#include "script/scene.h"

// Step 2 of every round of the top loop: the return-to-title request
// cleared, the screen fade at 0, game over reset, every character's status
// reset and no current scene.
void BeginTitleRound();

// Saves.
void LoadChosenSave();
// Field frame and effects.
// Screens the field loop opens on request.
void OpenAreaMap();
void EditPartiesFromField();
// Battles and game over.
int SymbolBattleSet(int nSymbol);
int SymbolScenarioFlag(int nSymbol);
SBattleOutcome RunFieldBattle();
void ClearBattleRequest();
bool GameOverUpdate(float fDelta);
bool HousekiRestore();
void ReleaseBattle();
void ReleaseBattleDeviceObjects();
bool RebuildBattleDeviceObjects();
void ShutdownMiniGames();
void ReleaseMiniGameResources();
void RebuildMiniGames();
