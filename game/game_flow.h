// Calls of start-up, shutdown and the device-reset path into pieces that
// are still to come (script engine, title, battle, mini-games, effects
// tables). Each logs its name once until its piece lands.
#pragma once

#include "game/field_loop.h"

void ClearMapEffectList();
void LoadSystemEffects();
void ReleaseSystemEffects();
void ClearMapEffects();
void ReleaseEffectDeviceObjects();
void RebuildEffects();
void SaveDataImageInit();
void SaveDataImageRelease();
void ResetSpotMode();
void InitScriptEngine();
void ReleaseScriptEngine();
void ReloadSceneModels();
void ResetNpcChips();
// Step 2 of every round of the top loop: the return-to-title request
// cleared, the screen fade at 0, game over reset, every character's status
// reset and no current scene.
void BeginTitleRound();
// 0 shows the title again, 1 enters the field, 2 quits.
int TitleMain();

// Scenario engine and saves.
void ScriptResetScene();
void ScriptLoadEntry(int nSceneId);
void ScriptLoadEntryDebug(int nSceneId);
bool ScriptEntry(int nSceneId, int nEntry);
void ScriptUpdate();
bool ScriptWantsTitle();
void ScriptUpdateTimedActions(int nPhase);
void ScriptStartAutoEvent();
void LoadChosenSave();
void AutoSave();
void SyncActorsToMapObjects();
bool IsEventBoxFlag2(int nBox);
bool IsFieldUseEffectRunning();
void PlayFieldUseEffect(float fDelta);
void StepFieldEffects(float fDelta);
void UseFieldItem(int nItem, int nMode);
// Field frame and effects.
void UpdateEffects(float fDelta);
void UpdateMapAnimation(float fDelta);
void UpdateCornerLabel(float fDelta);
void ShowCornerLabel();
void DrawFieldFrame(int nMode, int nArg);
void CaptureFieldFrame(int nMode);
// Screens of the camp and the HUD.
void OpenHudButtons();
int GetCampRequest(bool* pbFromHud);
bool IsCampBarListed();
bool IsAreaMapIconEnabled();
void ReopenCampWindows(int nMode);
void CloseCampWindows();
void OpenNotebook();
void OpenRecipeList();
void OpenAreaMap();
void EditPartiesFromField();
int OpenCampMenuFromField(int nRequest);
// Battles and game over.
void BattleEntry(int nBtlSet, int nType, int nSymbol);
int SymbolBattleSet(int nSymbol);
int SymbolScenarioFlag(int nSymbol);
SBattleOutcome RunFieldBattle();
void ClearBattleRequest();
bool GameOverUpdate(float fDelta);
void TitleReleaseSheets();
bool TitleLoadSheets();
bool HousekiRestore();
void ReleaseBattle();
void ReleaseBattleDeviceObjects();
bool RebuildBattleDeviceObjects();
void ShutdownMiniGames();
void ReleaseMiniGameResources();
void RebuildMiniGames();
