// The live game-state record and its static copies, the new-game reset,
// the scenario and learn flags, and the carry-over into a new game.
#pragma once

#include "core/game_state_types.h"
#include "core/hook_table.h"

extern SGameState g_GameState;
// What the save and load screens read a slot into.
extern SGameState g_SaveWork;
// The copy a battle keeps for a retry.
extern SGameState g_RetryGameState;
// The previous title's records for carry-over.
extern SPrevGameState g_PrevGameState[2];

constexpr WORD ITEM_EMPTY_WEAPON = 1000;
constexpr int SCENARIO_FLAG_NEW_GAME = 9475;
constexpr int SCENARIO_FLAG_CLEARED = 9474;
constexpr int CLEAR_CARRY_MAX = 16;

// Makes the live record a new game, chooses the autosave slot and places
// the party actors.
void NewGameState();
// Every character's status, equipment, arts, crafts and quartz slots as at
// a new game.
void ResetAllChrStatus();
// Actor index 128 or more: nothing.
void ResetActor(int nActor);
// Idle: state 0, flags 0, no program counter, both stacks empty.
void ResetThread(SScriptThread* pThread);

// Flag numbers outside the flags (12,544 scenario flags, 320 learn bits)
// read as clear and change nothing.
// (Inline: scripts set and clear flags all the time.)
inline void SetScenarioFlag(int nFlag)
{
    if (nFlag >= 0 && nFlag < SCENARIO_FLAG_COUNT)
        g_GameState.m_byScenarioFlags[nFlag / 8] |= static_cast<BYTE>(1 << (nFlag % 8));
}
inline void ClearScenarioFlag(int nFlag)
{
    if (nFlag >= 0 && nFlag < SCENARIO_FLAG_COUNT)
        g_GameState.m_byScenarioFlags[nFlag / 8] &= static_cast<BYTE>(~(1 << (nFlag % 8)));
}
bool IsScenarioFlag(int nFlag);
bool IsScenarioFlag(const SGameState& state, int nFlag);
void SetLearnFlag(int nBit);
bool IsLearnFlag(int nBit);

// Carry-over from the previous title's save: its guild rank and points.
void ImportPrevTitleData(const SPrevGameState& prev);
// Carry-over from this title's clear save into a new game.
void ImportClearData(SGameState* pDest, const SGameState& clear);

// ---- hooks of later parts ----
// Clears the fish records at a new game (the fishing game's). Unset: the
// records stay zero.
struct SFishRecordHooks {
    VRN_HOOK_TABLE(SFishRecordHooks);
    VRN_HOOK("mini-games", pfnClearFishRecords, void());
};
void SetFishRecordHooks(const SFishRecordHooks& hooks);

// Logs "<name> hook is not set" once per name; for hooks still unset.
void LogUnsetHook(const char* pszName);

// The window framework's readers of the game state: flag words, the money
// window's counters, the speaker and name-caption readers of the field
// characters, and the data-table look-up.
void InstallGameStateHooks();
