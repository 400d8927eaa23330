// The scenario script engine: eight script slots, the scene's records that
// the triggers and commands read, the map entry and exit table, the script
// threads' dispatcher and the per-frame run.
#pragma once

#include <cstddef>
#include <vector>

#include "core/game_state_types.h"
#include "core/hook_table.h"

constexpr int SCRIPT_SLOT_COUNT = 8;
constexpr DWORD SCRIPT_SLOT_SIZE = 65536;
constexpr WORD SCRIPT_PC_NONE = 0xFFFF;
constexpr WORD SCRIPT_FUNC_TABLE_AT = 96;   // every script file keeps its function table offset here
constexpr WORD SCRIPT_VALUE_NONE = 0xFFFF;  // a thread that belongs to no actor
constexpr int MAP_ENTRY_COUNT = 64;
constexpr int EXIT_HOOK_COUNT = 16;
constexpr BYTE EXIT_HOOK_FREE = 255;
constexpr int SCENE_RECORD_AT = 100;
constexpr int SCRIPT_COMMAND_COUNT = 232;   // opcodes 0..231 have handlers
constexpr int ENTRY_FROM_MAP = 100;         // entry numbers from 100 name map entry records
// The most commands one thread runs in one frame: a loop without a yield
// stops there and goes on next frame instead of hanging the game.
constexpr int SCRIPT_STEPS_PER_FRAME = 10000;

// Thread states and flags.
constexpr BYTE THREAD_IDLE = 0;
constexpr BYTE THREAD_SCENE_WAIT = 2;
constexpr BYTE THREAD_TIMED_FIRST = 2;
constexpr BYTE THREAD_TIMED_LAST = 26;
constexpr BYTE THREAD_RUNNING = 27;
constexpr BYTE THREAD_SLEEPING = 28;
constexpr BYTE THREAD_SUSPENDED = 0x01;

// Game flags A and B bits of the engine.
constexpr DWORD GFA_FOLLOW = 0x0001;
constexpr DWORD GFA_SCENE_RESET = 0x0010;
constexpr DWORD GFA_CAMERA_HELD = 0x0020;
constexpr DWORD GFA_NO_TRIGGERS = 0x0080;
constexpr DWORD GFA_TRIGGER_HOLD = 0x0100;
constexpr DWORD GFA_REENTRY = 0x1000;
constexpr DWORD GFA_EVENT = 0x10000;
constexpr DWORD GFA_EXITS_OFF = 0x400000;

// A section of the scene header: where its records start and how many.
struct SSceneSection {
    WORD m_wOffset;
    WORD m_wCount;
};
static_assert(sizeof(SSceneSection) == 4);
static_assert(offsetof(SSceneSection, m_wCount) == 2);

// The head of a scene script (the file in slot 0).
struct SSceneHeader {
    char m_szMapFolder[10];
    char m_szMapFile[16];
    WORD m_wBgm;                 // 0 = no music
    SHORT m_sItemSlot;           // item-use function
    WORD m_wItemFunc;            // 0xFFFF = none
    int m_nScriptId[SCRIPT_SLOT_COUNT];  // archive entry ids, -1 = slot unused
    WORD m_wReserved64;
    SSceneSection m_Char;        // 32-bit chip file ids
    SSceneSection m_Ptn;         // 32-bit pattern file ids
    SSceneSection m_Npc;
    SSceneSection m_Monster;
    SSceneSection m_Event;
    SSceneSection m_Point;
    WORD m_wNpcNames;            // "@FileName", then one name per NPC
    DWORD m_dwReserved92;
    WORD m_wFuncTable;
    WORD m_wReserved98;
};
static_assert(sizeof(SSceneHeader) == SCENE_RECORD_AT);
static_assert(offsetof(SSceneHeader, m_szMapFolder) == 0);
static_assert(offsetof(SSceneHeader, m_szMapFile) == 10);
static_assert(offsetof(SSceneHeader, m_wBgm) == 26);
static_assert(offsetof(SSceneHeader, m_sItemSlot) == 28);
static_assert(offsetof(SSceneHeader, m_wItemFunc) == 30);
static_assert(offsetof(SSceneHeader, m_nScriptId) == 32);
static_assert(offsetof(SSceneHeader, m_wReserved64) == 64);
static_assert(offsetof(SSceneHeader, m_Char) == 66);
static_assert(offsetof(SSceneHeader, m_Ptn) == 70);
static_assert(offsetof(SSceneHeader, m_Npc) == 74);
static_assert(offsetof(SSceneHeader, m_Monster) == 78);
static_assert(offsetof(SSceneHeader, m_Event) == 82);
static_assert(offsetof(SSceneHeader, m_Point) == 86);
static_assert(offsetof(SSceneHeader, m_wNpcNames) == 90);
static_assert(offsetof(SSceneHeader, m_dwReserved92) == 92);
static_assert(offsetof(SSceneHeader, m_wFuncTable) == SCRIPT_FUNC_TABLE_AT);
static_assert(offsetof(SSceneHeader, m_wReserved98) == 98);

// An NPC of the scene (32 bytes). Positions in thousandths.
struct SSceneNpc {
    int m_nPos[3];
    WORD m_wDir;
    WORD m_wAnimNo;
    WORD m_wReserved16;
    WORD m_wAnimFrame;
    WORD m_wChip;                // the actor uses it plus 64
    WORD m_wKind;
    SHORT m_sInitSlot, m_sInitFunc;   // -1 = none
    SHORT m_sTalkSlot, m_sTalkFunc;   // -1 = none
};
static_assert(sizeof(SSceneNpc) == 32);
static_assert(offsetof(SSceneNpc, m_nPos) == 0);
static_assert(offsetof(SSceneNpc, m_wDir) == 12);
static_assert(offsetof(SSceneNpc, m_wAnimNo) == 14);
static_assert(offsetof(SSceneNpc, m_wReserved16) == 16);
static_assert(offsetof(SSceneNpc, m_wAnimFrame) == 18);
static_assert(offsetof(SSceneNpc, m_wChip) == 20);
static_assert(offsetof(SSceneNpc, m_wKind) == 22);
static_assert(offsetof(SSceneNpc, m_sInitSlot) == 24);
static_assert(offsetof(SSceneNpc, m_sInitFunc) == 26);
static_assert(offsetof(SSceneNpc, m_sTalkSlot) == 28);
static_assert(offsetof(SSceneNpc, m_sTalkFunc) == 30);

// A monster symbol of the scene (28 bytes); the field's symbol logic reads
// the words at 22 and 26.
struct SSceneMonster {
    int m_nPos[3];
    WORD m_wDir;
    WORD m_wChip;                // plus 64
    WORD m_wKind;
    SHORT m_sInitSlot, m_sInitFunc;   // -1 = none
    WORD m_wField22;
    WORD m_wWinFlag;             // scenario flag set when its battle is won
    WORD m_wField26;
};
static_assert(sizeof(SSceneMonster) == 28);
static_assert(offsetof(SSceneMonster, m_nPos) == 0);
static_assert(offsetof(SSceneMonster, m_wDir) == 12);
static_assert(offsetof(SSceneMonster, m_wChip) == 14);
static_assert(offsetof(SSceneMonster, m_wKind) == 16);
static_assert(offsetof(SSceneMonster, m_sInitSlot) == 18);
static_assert(offsetof(SSceneMonster, m_sInitFunc) == 20);
static_assert(offsetof(SSceneMonster, m_wField22) == 22);
static_assert(offsetof(SSceneMonster, m_wWinFlag) == 24);
static_assert(offsetof(SSceneMonster, m_wField26) == 26);

// Event box flags.
constexpr WORD EVBOX_SYSTEM = 0x01;     // fires the system thread
constexpr WORD EVBOX_AUTO = 0x02;       // started once at scene entry
constexpr WORD EVBOX_LOAD = 0x20;       // runs during the scene load
constexpr WORD EVBOX_CYLINDER = 0x40;
constexpr WORD EVBOX_DISABLED = 0x80;

// An event box (32 bytes). The file holds thousandths; binding the scene
// turns them into floats in place (radius squared, corners ordered).
// Box: min x, y, z then max x, y, z. Cylinder: centre x, bottom y, centre z,
// height, radius.
struct SSceneEventBox {
    union {
        int m_nRaw[6];
        float m_fBox[6];
    };
    WORD m_wFlags;
    SHORT m_sSlot;
    SHORT m_sFunc;
    WORD m_wReserved30;
};
static_assert(sizeof(SSceneEventBox) == 32);
static_assert(offsetof(SSceneEventBox, m_nRaw) == 0);
static_assert(offsetof(SSceneEventBox, m_wFlags) == 24);
static_assert(offsetof(SSceneEventBox, m_sSlot) == 26);
static_assert(offsetof(SSceneEventBox, m_sFunc) == 28);
static_assert(offsetof(SSceneEventBox, m_wReserved30) == 30);

// A point record (36 bytes); the first 16 bytes belong to the field's talk
// search.
struct SScenePointRecord {
    BYTE m_byTalk[16];
    int m_nPos[3];
    BYTE m_byFlags;              // bit 0 disabled
    BYTE m_byReserved29;
    BYTE m_bySlot;
    BYTE m_byReserved31;
    WORD m_wFunc;                // 0xFFFF = none
    WORD m_wReserved34;
};
static_assert(sizeof(SScenePointRecord) == 36);
static_assert(offsetof(SScenePointRecord, m_byTalk) == 0);
static_assert(offsetof(SScenePointRecord, m_nPos) == 16);
static_assert(offsetof(SScenePointRecord, m_byFlags) == 28);
static_assert(offsetof(SScenePointRecord, m_byReserved29) == 29);
static_assert(offsetof(SScenePointRecord, m_bySlot) == 30);
static_assert(offsetof(SScenePointRecord, m_byReserved31) == 31);
static_assert(offsetof(SScenePointRecord, m_wFunc) == 32);
static_assert(offsetof(SScenePointRecord, m_wReserved34) == 34);

// Scene record flags (offset 56, then offset 57).
constexpr BYTE SCENEREC_YAW_FIXED = 0x10;
constexpr BYTE SCENEREC_USE_TARGET = 0x40;
constexpr BYTE SCENEREC_YAW_RELATIVE = 0x80;
constexpr BYTE SCENEREC2_PLACE_WINDOW = 0x08;

// A scene record (68 bytes), record n at 100 + 68 n. Thousandths.
struct SSceneRecord {
    int m_nPartyPos[3];
    WORD m_wReserved12;
    SHORT m_sPartyDir;
    int m_nEye[3];
    int m_nTarget[3];
    int m_nDistance;
    int m_nFov;
    SHORT m_sYaw;
    SHORT m_sYawRange[2];
    SHORT m_sBaseAngle;
    BYTE m_byFlags;
    BYTE m_byFlags2;
    WORD m_wPlace;
    SHORT m_sInitSlot, m_sInitFunc;
    SHORT m_sReinitSlot, m_sReinitFunc;
};
static_assert(sizeof(SSceneRecord) == 68);
static_assert(offsetof(SSceneRecord, m_nPartyPos) == 0);
static_assert(offsetof(SSceneRecord, m_wReserved12) == 12);
static_assert(offsetof(SSceneRecord, m_sPartyDir) == 14);
static_assert(offsetof(SSceneRecord, m_nEye) == 16);
static_assert(offsetof(SSceneRecord, m_nTarget) == 28);
static_assert(offsetof(SSceneRecord, m_nDistance) == 40);
static_assert(offsetof(SSceneRecord, m_nFov) == 44);
static_assert(offsetof(SSceneRecord, m_sYaw) == 48);
static_assert(offsetof(SSceneRecord, m_sYawRange) == 50);
static_assert(offsetof(SSceneRecord, m_sBaseAngle) == 54);
static_assert(offsetof(SSceneRecord, m_byFlags) == 56);
static_assert(offsetof(SSceneRecord, m_byFlags2) == 57);
static_assert(offsetof(SSceneRecord, m_wPlace) == 58);
static_assert(offsetof(SSceneRecord, m_sInitSlot) == 60);
static_assert(offsetof(SSceneRecord, m_sInitFunc) == 62);
static_assert(offsetof(SSceneRecord, m_sReinitSlot) == 64);
static_assert(offsetof(SSceneRecord, m_sReinitFunc) == 66);

// Map entry record flags.
constexpr WORD MAPENTRY_DISABLED = 0x0001;
constexpr WORD MAPENTRY_NO_WALK_OUT = 0x1000;
constexpr WORD MAPENTRY_KEEP_ACTORS = 0x2000;
constexpr WORD MAPENTRY_AT_CENTRE = 0x4000;

// A map entry and exit record (144 bytes), as the entry file holds it.
struct SMapEntry {
    BYTE m_byReserved0[16];
    float m_vBoxMin[3];
    float m_vBoxMax[3];
    float m_vStart[3];
    WORD m_wDir;                 // 0, 90, 180, 270 or 360
    WORD m_wFade;
    WORD m_wFlags;
    SHORT m_sBaseAngle;
    BYTE m_byReserved60[32];
    int m_nTargetScene;
    int m_nTargetEntry;
    float m_vEye[3];
    float m_fYaw;
    float m_fDistance;
    float m_fFov;
    float m_vTarget[3];
    WORD m_wYawRange[2];
    WORD m_wPlace;
    WORD m_wReserved142;
};
static_assert(sizeof(SMapEntry) == 144);
static_assert(offsetof(SMapEntry, m_byReserved0) == 0);
static_assert(offsetof(SMapEntry, m_vBoxMin) == 16);
static_assert(offsetof(SMapEntry, m_vBoxMax) == 28);
static_assert(offsetof(SMapEntry, m_vStart) == 40);
static_assert(offsetof(SMapEntry, m_wDir) == 52);
static_assert(offsetof(SMapEntry, m_wFade) == 54);
static_assert(offsetof(SMapEntry, m_wFlags) == 56);
static_assert(offsetof(SMapEntry, m_sBaseAngle) == 58);
static_assert(offsetof(SMapEntry, m_byReserved60) == 60);
static_assert(offsetof(SMapEntry, m_nTargetScene) == 92);
static_assert(offsetof(SMapEntry, m_nTargetEntry) == 96);
static_assert(offsetof(SMapEntry, m_vEye) == 100);
static_assert(offsetof(SMapEntry, m_fYaw) == 112);
static_assert(offsetof(SMapEntry, m_fDistance) == 116);
static_assert(offsetof(SMapEntry, m_fFov) == 120);
static_assert(offsetof(SMapEntry, m_vTarget) == 124);
static_assert(offsetof(SMapEntry, m_wYawRange) == 136);
static_assert(offsetof(SMapEntry, m_wPlace) == 140);
static_assert(offsetof(SMapEntry, m_wReserved142) == 142);

// An exit hook: key 255 = free, function -1 = none.
struct SExitHook {
    BYTE m_byKey;
    BYTE m_bySlot;
    SHORT m_sFunc;
};
static_assert(sizeof(SExitHook) == 4);
static_assert(offsetof(SExitHook, m_bySlot) == 1);
static_assert(offsetof(SExitHook, m_sFunc) == 2);

class CScriptReader;
class CScript;
// A command handler: the reader stands on the first operand.
using PFN_SCRIPT_COMMAND = bool (*)(CScript& script, SScriptThread& thread, CScriptReader& r);
// The per-frame updater of a timed-action state.
using PFN_TIMED_ACTION = void (*)(SScriptThread* pThread);

class CScript {
public:
    CScript();
    ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // ---- files and scene data ----
    bool Init();
    // The code offset of a function; 0xFFFF (with a log line) when the slot
    // or the function's table entry lies outside the loaded file.
    WORD GetFuncOffset(BYTE bySlot, WORD wFunc) const;
    // The same, false (with the log line) when there is no such function.
    bool FindFuncOffset(BYTE bySlot, WORD wFunc, WORD* pwOffset) const;
    // Puts a file image into a slot (zero-filled behind it) and remembers
    // its loaded length; false when the slot or the size is out of range.
    bool SetSlotImage(int nSlot, const void* pData, DWORD dwSize);
    void ClearSlots();
    const BYTE* SlotBase(int nSlot) const { return m_pSlot[nSlot]; }
    DWORD SlotSize(int nSlot) const { return m_dwSlotSize[nSlot]; }
    // Takes the scene's sections from slot 0's header (each cut to what the
    // file holds) and converts the event boxes; scene record 0 is current.
    void BindSceneSections();
    // The current scene record; false when the scene holds none.
    bool SelectSceneRecord(int n);
    int NpcCount() const { return m_wNpcCount; }
    int MonsterCount() const { return m_wMonsterCount; }
    int EventBoxCount() const { return m_wEventCount; }
    int PointCount() const { return m_wPointCount; }
    SSceneEventBox* EventBox(int n) { return m_pEvent + n; }
    SScenePointRecord* Point(int n) { return m_pPoint + n; }
    const SSceneNpc* Npc(int n) const { return m_pNpc + n; }
    const SSceneMonster* Monster(int n) const { return m_pMonster + n; }
    // Actors after the party and the scene's NPCs and monsters, at most 128.
    int ActorEnd() const;

    // ---- scenes (scene.cpp) ----
    bool LoadScripts(int nFile);
    bool DataLoad();
    void LoadENT(const char* pszBase);
    void SetSceneStart(int nEntry, bool bRestore);
    void SetEntryStart(int n);
    void ApplyEntryPoint();
    bool Entry(int nFile, int nEntry);
    bool LoadEntry(int nFile);
    bool LoadEntryDebug(int nFile);
    void ResetScene();
    bool ReloadSceneMap();
    void LoadCharSection();
    void LoadPtnSection();
    void LoadPlayerSection();
    void LoadMonsterSection();
    void LoadEventSection();
    void RunInitSection();
    void RunReinitSection();
    void RunActorInits();
    void StartAutoEvent();
    bool HasItemFunc() const;
    void RunItemFunc();
    void StartPointEvent(int nPoint);

    // ---- threads and the per-frame run ----
    void EventStart(SScriptThread* pThread, BYTE bySlot, WORD wFunc, WORD wValue);
    void StartActorEvent(const SFieldActor* pActor);
    bool Step(SScriptThread* pThread);
    void RunThread(SScriptThread* pThread);
    void Update();
    void UpdateTimedActions(int nMode);
    void CheckTriggers();
    // The expression at the thread's pc + 1; pc ends after its end operator.
    int EvalExpression(SScriptThread* pThread, int nStart);
    // Runs the handler of the command at the reader's position (a thread
    // dies with a log line when it reads outside its slot).
    bool RunCommand(SScriptThread& thread, DWORD dwPos, CScriptReader* pOuter);
    // Ends a thread whose script is broken: a log line, then idle.
    void FailThread(SScriptThread* pThread, const char* pszWhy);

    // ---- exit hooks ----
    void ClearExitHooks();
    void SetExitHook(int nTable, BYTE byKey, BYTE bySlot, SHORT sFunc);
    bool RunExitHook(int nTable, BYTE byKey);

    // ---- event-end bookkeeping ----
    // Whether the thread stands in the second phase of its event_end.
    bool IsInEventEnd(const SScriptThread& thread) const;
    void MarkEventEnd(const SScriptThread& thread);
    void ClearEventEnd();

    int m_nScene;                  // archive entry id loaded, -1 = none
    int m_nResult;                 // the result register
    int m_nPrevEntry;
    WORD m_wEntryCount;            // map entry records loaded
    BYTE m_byMonoTexture;          // game flags B 0x2000 at the last map load
    DWORD m_dwSceneFadeMs;         // scene-change fade time (system work 67)
    int m_nFadeKind;               // of the last scene request (1: no fade-in at entry)
    int m_nTotalActors;            // party, NPCs and monsters, for the map-object sync
    BYTE m_byReturnToTitle;        // set by return_to_title, read by the field loop
    float m_fSavedFacing;          // the talk partner's facing kept by talk_begin
    // The scene's records, copied out of slot 0 (where sections may start
    // at any byte) when it is bound; commands change these copies.
    std::vector<SSceneNpc> m_NpcRecords;
    std::vector<SSceneMonster> m_MonsterRecords;
    std::vector<SSceneEventBox> m_EventBoxes;
    std::vector<SScenePointRecord> m_PointRecords;
    SSceneHeader* m_pHeader;
    SSceneRecord* m_pSceneRecord;
    SSceneNpc* m_pNpc;
    SSceneMonster* m_pMonster;
    SSceneEventBox* m_pEvent;
    SScenePointRecord* m_pPoint;
    WORD m_wNpcCount, m_wMonsterCount, m_wEventCount, m_wPointCount;
    BYTE* m_pSlot[SCRIPT_SLOT_COUNT];
    DWORD m_dwSlotSize[SCRIPT_SLOT_COUNT];
    SExitHook m_ExitHook[2][EXIT_HOOK_COUNT];
    DWORD m_dwSystemBoxBits[2];
    // event_end between its phases: the byte, and the thread and command
    // that set it.
    BYTE m_byEventEnd;
    const SScriptThread* m_pEventEndThread;
    WORD m_wEventEndPC;
};

extern CScript g_Script;
extern SMapEntry g_MapEntry[MAP_ENTRY_COUNT];
extern SScriptThread g_SystemThread;
// While not 0 the per-frame run does nothing; a scene reset clears it.
extern int g_nScriptPause;
// Updaters of the timed-action states 2..26 (empty entries do nothing).
extern PFN_TIMED_ACTION g_pfnTimedAction[THREAD_SLEEPING + 1];

// The table of map entry records as before any file is loaded.
void ResetMapEntries();
void SuspendThread(SScriptThread* pThread);
void ResumeThread(SScriptThread* pThread);
bool IsEventRunning();
void ClearTriggerState();
// min <= point < max on every axis.
bool IsInEntryBox(const float* pPoint, const float* pMin, const float* pMax);
// Script actor id to actor index (ids that name nobody become actor 0).
WORD SCP_GETACTOR(WORD wId, const SScriptThread* pThread);
int GetSystemWork(BYTE bySelector);
void SetSystemWork(BYTE bySelector, int nValue);
int GetActorProperty(WORD wActor, BYTE byProperty);
void SetActorProperty(WORD wActor, BYTE byProperty, int nValue);
void SnapCameraAngle(DWORD dwMs);
// A scene change asked for by a thread: ignored while a re-entry is
// pending; otherwise the thread waits and the request is recorded.
void RequestNewScene(int nFile, int nEntry, int nFade, int nFlags, SScriptThread* pThread);
// Records a scene change that the field loop then carries out.
void NewSceneInit(int nFile, int nEntry, int nFade, int nFlags);
// A timed walk of an actor to a point (script/timed_action.h).
void StartWalkTo(SScriptThread* pThread, WORD wActor, const float* pTarget, float fSpeed, bool bTurn);

// The menu layer's HUD icon window, set at start-up. Unset: a log line once.
struct SScriptMenuHooks {
    VRN_HOOK_TABLE(SScriptMenuHooks);
    VRN_HOOK("menus", pfnOpenHudButtons, void());
    VRN_HOOK("menus", pfnCloseHudButtons, void());
    VRN_HOOK("menus", pfnSetCampMenuDisable, void(DWORD dwBits));
};
void SetScriptMenuHooks(const SScriptMenuHooks& hooks);
const SScriptMenuHooks& GetScriptMenuHooks();

// What the engine reads and writes of the battle, set at start-up. Unset:
// a log line once, 0 read, nothing written.
struct SScriptBattleHooks {
    VRN_HOOK_TABLE(SScriptBattleHooks);
    VRN_HOOK("battle", pfnGetResultCode, int());            // system work 3
    VRN_HOOK("battle", pfnSetResultCode, void(BYTE byCode));
    VRN_HOOK("battle", pfnGetValue, int(int nSelector));    // system work 41 and 73
    VRN_HOOK("battle", pfnSetValue, void(int nSelector, int nValue));
};
void SetScriptBattleHooks(const SScriptBattleHooks& hooks);

// Fills the field world's hooks into the engine (event start and running).
void InstallScriptEngineHooks();
