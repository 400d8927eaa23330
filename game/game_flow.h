// Calls of start-up, shutdown and the device-reset path into pieces that
// are still to come (script engine, title, battle, mini-games, effects
// tables). Each logs its name once until its piece lands.
#pragma once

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
// False ends the program.
bool FieldMainLoop();
void TitleReleaseSheets();
bool TitleLoadSheets();
bool HousekiRestore();
void ReleaseBattle();
void ReleaseBattleDeviceObjects();
bool RebuildBattleDeviceObjects();
void ShutdownMiniGames();
void ReleaseMiniGameResources();
void RebuildMiniGames();
