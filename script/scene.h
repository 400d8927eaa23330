// Scenes: checking a scene file before it is bound, the entry and exit
// file, the scene-level services the field loop and the field world call,
// and the screens, battles and mini-games that scene commands hand over to.
#pragma once

#include <cstddef>

#include "script/script.h"
#include "core/hook_table.h"

constexpr int MAP_ENTRY_ARCHIVE = 50;
constexpr DWORD SCENE_FILE_CAPACITY = SCRIPT_SLOT_SIZE;
constexpr int NPC_ACTOR_FIRST = PARTY_SLOT_COUNT;
constexpr WORD CHR_KIND_FREE = 0x80;
constexpr DWORD SCENE_FADE_IN_SECONDS_X1000 = 500;

// Game flags A and B of the scene code.
constexpr DWORD GFA_MONO_KEEP_SE = 0x100000;      // keep sound effects on entry
constexpr DWORD GFA_KEEP_MUSIC_A = 0x2000000;     // keep the music on a scene change
constexpr DWORD GFA_KEEP_MUSIC_B = 0x0800;
constexpr DWORD GFB_SCENE_RESET = 0x00103223;
constexpr DWORD GFB_MONO_TEXTURE = 0x2000;

// Why a scene file was refused (a log line says which part); Ok when every
// section, the NPC names, the function table and scene record 0 lie inside
// the loaded bytes and the map names are plain.
enum class ESceneCheck {
    Ok,
    NoHeader,
    BadMapName,
    BadSection,
    BadNpcNames,
    BadFuncTable,
    NoSceneRecord,
};
ESceneCheck CheckSceneFile(const BYTE* pFile, DWORD dwSize);

// A name from a script or a scene file that reaches a loose file: not empty,
// NUL-terminated within its buffer, without a separator, a drive colon or
// "..". Logs the refusal with the caller's name.
bool IsPlainDataName(const char* pszName, size_t nMax, const char* pszWho);

// Parses an entry file image into the entry table: the count (at most 64,
// and never past the data), corners ordered. Returns the records kept.
int ParseEntryFile(const BYTE* pData, DWORD dwSize, const char* pszName);

// The first actor after the party and the NPCs.
int GetNpcActorEnd();
// The non-party chip and pattern areas emptied, not filled (before a device
// reset).
void ResetNpcChips();
// Copies the positions of actors bound to map objects into the objects.
void SyncActorsToMapObjects();
// Whether event box n has flag 0x02 (the talk marker's second look).
bool IsEventBoxFlag2(int nBox);
// The eight script buffers freed (shutdown).
void ReleaseScriptEngine();
// The return-to-title request of return_to_title; the field loop reads it.
void ReturnToTitle(BYTE bySaveSettings);
bool IsReturnToTitleRequested();
void ClearReturnToTitle();

// The screens, battles and mini-games scene commands hand the game to. An
// unset entry logs its name once and the command goes on as if the screen
// had closed at once (answers 0).
struct SSceneCommandHooks {
    VRN_HOOK_TABLE(SSceneCommandHooks);
    VRN_HOOK("battle", pfnBattleEntry, void(int nBtlSet, int nControl, int nType, int nChr, int nFlags));
    VRN_HOOK("menus", pfnSaveGameMenu, void());
    VRN_HOOK("menus", pfnOpenCampItemList, void());
    VRN_HOOK("menus", pfnOpenShop, int(int nShop, int nArgument));
    VRN_HOOK("menus", pfnEditParties, void(int nMode, bool b, bool c, int n1, int n2, int n3, int n4));
    VRN_HOOK("menus", pfnQuitCampMenu, void());
    VRN_HOOK("menus", pfnOpenCampMenu, void(int a, int b, int c));
    VRN_HOOK("mini-games", pfnRoulette, void());
    VRN_HOOK("mini-games", pfnSlotMachine, void(int a1));
    VRN_HOOK("mini-games", pfnBlackjack, void());
    VRN_HOOK("mini-games", pfnFishing, bool(int a1, float a2, float a3, float a4, int a5, float a6, float a7, float a8));
    VRN_HOOK("mini-games", pfnPoker, void());
    VRN_HOOK("mini-games", pfnMiniGame05, void());
    VRN_HOOK("mini-games", pfnInsectCatch, void());
    VRN_HOOK("mini-games", pfnMiniGame07, void());
    VRN_HOOK("mini-games", pfnQuiz, int(int a1));
    VRN_HOOK("mini-games", pfnFishingContest, bool(int a1, float a2, float a3, float a4, int a5, float a6, float a7, float a8));
    VRN_HOOK("mini-games", pfnPokerDuel, bool(int a1));
    VRN_HOOK("mini-games", pfnBlackjackDuel, bool(int a1));
    // The shooter's event command: reads its own operands, moves pc;
    // false while no shooter runs.
    VRN_HOOK("mini-games", pfnMiniGame05Event, bool(CScript& script, SScriptThread& thread));
    VRN_HOOK("mini-games", pfnIsMiniGame05Running, bool());
};
extern SSceneCommandHooks g_SceneCommandHooks;

// Fills the hooks through which the field world reaches the scenario
// engine: event starts, the party count and quartz, the scene's points,
// monsters and battle sets, the map objects' exit hooks, the scene name.
void InstallScriptFieldHooks();
