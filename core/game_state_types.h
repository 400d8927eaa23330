// The game-state record and its parts. The record is both the running game
// and the save file: every layout here is stored byte for byte
// (little-endian, 167,792 bytes for the whole), so each field's offset is
// pinned. The field world, the windows and the battle read these records;
// the scenario engine owns the live one.
#pragma once

#include <cstddef>

#include "core/camera_param.h"
#include "core/fog_param.h"
#include "core/frame_util.h"
#include "win_types.h"

constexpr int FIELD_ACTOR_COUNT = 128;
constexpr int PARTY_SLOT_COUNT = 16;     // actors 0..15 are the party
constexpr int CHR_COUNT = 32;            // character numbers 0..31
constexpr int PLAYABLE_CHR_COUNT = 19;   // 0..18
constexpr int EQUIP_SLOT_COUNT = 5;
constexpr int ART_SLOT_COUNT = 80;
constexpr int CRAFT_SLOT_COUNT = 10;
constexpr int ZCRAFT_SLOT_COUNT = 5;
constexpr int QUARTZ_SLOT_COUNT = 7;
constexpr int ITEM_SLOT_COUNT = 1800;
constexpr int KIRAL_COUNT = 7;
constexpr int PRESET_COUNT = 4;
constexpr int PRESET_MEMBERS = 4;
constexpr int THREADS_PER_ACTOR = 4;
constexpr int SCENARIO_FLAG_COUNT = 12544;
constexpr int LEARN_FLAG_COUNT = 320;
constexpr int WORK_VALUE_COUNT = 128;
constexpr int GLOBAL_WORK_COUNT = 8;
constexpr int QUEST_RECORD_COUNT = 200;
constexpr int FISH_RECORD_COUNT = 30;
constexpr int EPISODE_RESUME_COUNT = 4;
constexpr int THUMBNAIL_WIDTH = 160;
constexpr int THUMBNAIL_HEIGHT = 120;
constexpr BYTE CHR_NONE = 255;

// Stats of a status record, in stored order.
enum EStat { STAT_STR, STAT_DEF, STAT_ATS, STAT_ADF, STAT_DEX, STAT_AGL, STAT_MOV, STAT_SPD, STAT_COUNT };

// Condition-word bit of a character that is down.
constexpr DWORD CONDITION_DOWN = 0x80000000;

// Game flags A (SGameState::m_dwFlags) and B (m_dwFlags2) that the
// scenario engine sets or tests.
constexpr DWORD GAME_FLAGS_A_NEW_GAME = 0x8001;
constexpr DWORD GAME_FLAGS_A_BATTLE = 0x40000;

// A character's status (60 bytes, one per character number).
struct SChrStatus {
    WORD m_wLevel;
    WORD m_wReserved2;
    int m_nMaxHP;
    int m_nHP;
    WORD m_wMaxEP;
    WORD m_wEP;
    WORD m_wCP;
    WORD m_wReserved18;
    DWORD m_dwExp;
    SHORT m_sStat[STAT_COUNT];
    WORD m_wCPMax;
    WORD m_wReserved42;
    SHORT m_sBonus;      // kept by the base-status rebuild
    SHORT m_sRNG;
    DWORD m_dwWork48;    // cleared at new game and by the base-status rebuild
    DWORD m_dwCondition;
    WORD m_wChrNo;
    WORD m_wReserved58;
};
static_assert(sizeof(SChrStatus) == 60);
static_assert(offsetof(SChrStatus, m_wLevel) == 0);
static_assert(offsetof(SChrStatus, m_wReserved2) == 2);
static_assert(offsetof(SChrStatus, m_nMaxHP) == 4);
static_assert(offsetof(SChrStatus, m_nHP) == 8);
static_assert(offsetof(SChrStatus, m_wMaxEP) == 12);
static_assert(offsetof(SChrStatus, m_wEP) == 14);
static_assert(offsetof(SChrStatus, m_wCP) == 16);
static_assert(offsetof(SChrStatus, m_wReserved18) == 18);
static_assert(offsetof(SChrStatus, m_dwExp) == 20);
static_assert(offsetof(SChrStatus, m_sStat) == 24);
static_assert(offsetof(SChrStatus, m_wCPMax) == 40);
static_assert(offsetof(SChrStatus, m_wReserved42) == 42);
static_assert(offsetof(SChrStatus, m_sBonus) == 44);
static_assert(offsetof(SChrStatus, m_sRNG) == 46);
static_assert(offsetof(SChrStatus, m_dwWork48) == 48);
static_assert(offsetof(SChrStatus, m_dwCondition) == 52);
static_assert(offsetof(SChrStatus, m_wChrNo) == 56);
static_assert(offsetof(SChrStatus, m_wReserved58) == 58);

// A script thread (112 bytes): four per field actor, the event thread in the
// game state, the system thread beside the engine.
struct SScriptThread {
    BYTE m_byState;       // 0 idle, 2..26 timed action, 27 running, 28 sleeping
    BYTE m_byFlags;       // bit 0 suspended
    BYTE m_bySlot;        // script slot 0..7
    BYTE m_byReserved3;
    WORD m_wFuncStart;    // code offset the thread was started at
    WORD m_wPC;           // 0xFFFF = none
    WORD m_wValue;        // the owning actor, or 0xFFFF
    CScriptQueue m_RetPos;
    CScriptQueue m_RetSlot;
    WORD m_wReserved30;
    WORD m_wMoveActor;    // the actor a timed action moves
    WORD m_wReserved34;
    int m_nValue;         // the timed actions' work word
    union {
        BYTE m_byParam[64];
        float m_fParam[16];
        int m_nParam[16];
    };
    DWORD m_dwDuration;   // ms
    DWORD m_dwElapsed;    // ms
};
static_assert(sizeof(SScriptThread) == 112);
static_assert(offsetof(SScriptThread, m_byState) == 0);
static_assert(offsetof(SScriptThread, m_byFlags) == 1);
static_assert(offsetof(SScriptThread, m_bySlot) == 2);
static_assert(offsetof(SScriptThread, m_byReserved3) == 3);
static_assert(offsetof(SScriptThread, m_wFuncStart) == 4);
static_assert(offsetof(SScriptThread, m_wPC) == 6);
static_assert(offsetof(SScriptThread, m_wValue) == 8);
static_assert(offsetof(SScriptThread, m_RetPos) == 10);
static_assert(offsetof(SScriptThread, m_RetSlot) == 20);
static_assert(offsetof(SScriptThread, m_wReserved30) == 30);
static_assert(offsetof(SScriptThread, m_wMoveActor) == 32);
static_assert(offsetof(SScriptThread, m_wReserved34) == 34);
static_assert(offsetof(SScriptThread, m_nValue) == 36);
static_assert(offsetof(SScriptThread, m_byParam) == 40);
static_assert(offsetof(SScriptThread, m_dwDuration) == 104);
static_assert(offsetof(SScriptThread, m_dwElapsed) == 108);
// The return stacks: the count at 0, the entries from 2.
static_assert(offsetof(CScriptQueue, m_byCount) == 0);
static_assert(offsetof(CScriptQueue, m_sItem) == 2);

// The character part of a field actor (200 bytes). The gaps belong to the
// field world.
struct SFieldChr {
    char m_szName[32];         // NUL-terminated
    WORD m_wKind;              // kind and display flags; 128 = slot not in use
    BYTE m_byGap34[2];
    float m_fAnimTime;         // 10 x the animation frame
    SHORT m_sAnimNo;
    BYTE m_byGap42[2];
    float m_fAnimRate;
    WORD m_wChipClass;         // chip slot class
    WORD m_wFrame;
    WORD m_wChrNo;             // 255 = none
    WORD m_wChip;              // chip and pattern number
    DWORD m_dwColor;           // ARGB
    DWORD m_dwColor2;          // RGB
    BYTE m_byDrawOrder;
    BYTE m_byGap65[3];
    float m_vPos[3];           // map units
    float m_vOffset[3];        // sprite offset
    BYTE m_byAnchorX[8];
    BYTE m_byAnchorY[8];
    float m_vScale[3];
    float m_vAngle[3];         // sprite angles; [0] follows the facing
    float m_fDir;              // facing, degrees
    BYTE m_byGap136[4];
    float m_fRadius;           // collision and talk radius (field world; 0.5 after a reset, property 51)
    float m_fShadowSize;
    float m_fProperty41;
    BYTE m_byProperty40;
    BYTE m_byShadowTarget;
    WORD m_wProperty48;
    WORD m_wShadowOffset;
    BYTE m_byGap158[2];
    DWORD m_dwIndex;           // the actor's own index
    BYTE m_byGap164[4];
    float m_fProperty52;
    float m_fFadeAlpha;        // 0..255
    float m_fFadeRate;         // alpha per ms, 0 = no fade running
    float m_fAfterimageTime;   // ms until the next afterimage
    SHORT m_sAfterimageInterval;  // ms, 0 = no afterimages
    SHORT m_sAfterimageFade;      // ms an afterimage takes to fade out
    DWORD m_dwProperty53;
    BYTE m_byGap192[8];
};
static_assert(sizeof(SFieldChr) == 200);
static_assert(offsetof(SFieldChr, m_szName) == 0);
static_assert(offsetof(SFieldChr, m_wKind) == 32);
static_assert(offsetof(SFieldChr, m_byGap34) == 34);
static_assert(offsetof(SFieldChr, m_fAnimTime) == 36);
static_assert(offsetof(SFieldChr, m_sAnimNo) == 40);
static_assert(offsetof(SFieldChr, m_byGap42) == 42);
static_assert(offsetof(SFieldChr, m_fAnimRate) == 44);
static_assert(offsetof(SFieldChr, m_wChipClass) == 48);
static_assert(offsetof(SFieldChr, m_wFrame) == 50);
static_assert(offsetof(SFieldChr, m_wChrNo) == 52);
static_assert(offsetof(SFieldChr, m_wChip) == 54);
static_assert(offsetof(SFieldChr, m_dwColor) == 56);
static_assert(offsetof(SFieldChr, m_dwColor2) == 60);
static_assert(offsetof(SFieldChr, m_byDrawOrder) == 64);
static_assert(offsetof(SFieldChr, m_byGap65) == 65);
static_assert(offsetof(SFieldChr, m_vPos) == 68);
static_assert(offsetof(SFieldChr, m_vOffset) == 80);
static_assert(offsetof(SFieldChr, m_byAnchorX) == 92);
static_assert(offsetof(SFieldChr, m_byAnchorY) == 100);
static_assert(offsetof(SFieldChr, m_vScale) == 108);
static_assert(offsetof(SFieldChr, m_vAngle) == 120);
static_assert(offsetof(SFieldChr, m_fDir) == 132);
static_assert(offsetof(SFieldChr, m_byGap136) == 136);
static_assert(offsetof(SFieldChr, m_fRadius) == 140);
static_assert(offsetof(SFieldChr, m_fShadowSize) == 144);
static_assert(offsetof(SFieldChr, m_fProperty41) == 148);
static_assert(offsetof(SFieldChr, m_byProperty40) == 152);
static_assert(offsetof(SFieldChr, m_byShadowTarget) == 153);
static_assert(offsetof(SFieldChr, m_wProperty48) == 154);
static_assert(offsetof(SFieldChr, m_wShadowOffset) == 156);
static_assert(offsetof(SFieldChr, m_byGap158) == 158);
static_assert(offsetof(SFieldChr, m_dwIndex) == 160);
static_assert(offsetof(SFieldChr, m_byGap164) == 164);
static_assert(offsetof(SFieldChr, m_fProperty52) == 168);
static_assert(offsetof(SFieldChr, m_fFadeAlpha) == 172);
static_assert(offsetof(SFieldChr, m_fFadeRate) == 176);
static_assert(offsetof(SFieldChr, m_fAfterimageTime) == 180);
static_assert(offsetof(SFieldChr, m_sAfterimageInterval) == 184);
static_assert(offsetof(SFieldChr, m_sAfterimageFade) == 186);
static_assert(offsetof(SFieldChr, m_dwProperty53) == 188);
static_assert(offsetof(SFieldChr, m_byGap192) == 192);

constexpr WORD FIELD_CHR_UNUSED = 128;
constexpr WORD ACTOR_UNUSED = 0x8000;
constexpr WORD MAP_OBJECT_NONE = 0xFFFF;

// The script part of a field actor (500 bytes). The gaps belong to the
// field world.
struct SFieldActor {
    WORD m_wFlags;             // 0x8000 = slot not in use
    WORD m_wMoveState;         // 0 moved by the party step, 6 stop request, others: scripts, monsters
    BYTE m_byGap4[4];
    DWORD m_dwChrRef;          // stored, never used as a reference
    DWORD m_dwFallClock;       // ms since a fall began (field world)
    float m_fJumpSpeed;
    float m_fFallStart;        // sphere height a fall began at (field world)
    float m_fSpeed;
    float m_fDir;              // degrees, kept with the character's facing
    BYTE m_byGap32[2];
    WORD m_wMapObject;         // bound map object, 0xFFFF = none
    SScriptThread m_Thread[THREADS_PER_ACTOR];
    SHORT m_sTalkSlot;         // -1 = none
    SHORT m_sTalkFunc;
    DWORD m_dwTimer;           // behaviour timer, ms
    BYTE m_byEffectWait;
    BYTE m_byHold;             // 255 after a reset
    BYTE m_byGap494[2];
    DWORD m_dwEffectWaitTime;  // ms
};
static_assert(sizeof(SFieldActor) == 500);
static_assert(offsetof(SFieldActor, m_wFlags) == 0);
static_assert(offsetof(SFieldActor, m_wMoveState) == 2);
static_assert(offsetof(SFieldActor, m_byGap4) == 4);
static_assert(offsetof(SFieldActor, m_dwChrRef) == 8);
static_assert(offsetof(SFieldActor, m_dwFallClock) == 12);
static_assert(offsetof(SFieldActor, m_fJumpSpeed) == 16);
static_assert(offsetof(SFieldActor, m_fFallStart) == 20);
static_assert(offsetof(SFieldActor, m_fSpeed) == 24);
static_assert(offsetof(SFieldActor, m_fDir) == 28);
static_assert(offsetof(SFieldActor, m_byGap32) == 32);
static_assert(offsetof(SFieldActor, m_wMapObject) == 34);
static_assert(offsetof(SFieldActor, m_Thread) == 36);
static_assert(offsetof(SFieldActor, m_sTalkSlot) == 484);
static_assert(offsetof(SFieldActor, m_sTalkFunc) == 486);
static_assert(offsetof(SFieldActor, m_dwTimer) == 488);
static_assert(offsetof(SFieldActor, m_byEffectWait) == 492);
static_assert(offsetof(SFieldActor, m_byHold) == 493);
static_assert(offsetof(SFieldActor, m_byGap494) == 494);
static_assert(offsetof(SFieldActor, m_dwEffectWaitTime) == 496);

struct SItemSlot {
    WORD m_wId;     // 0 = free
    WORD m_wCount;
};
static_assert(sizeof(SItemSlot) == 4);
static_assert(offsetof(SItemSlot, m_wCount) == 2);

struct SArtEntry {
    WORD m_wId;     // 0 = free
    BYTE m_byUsable;
    BYTE m_bySpare;
};
static_assert(sizeof(SArtEntry) == 4);
static_assert(offsetof(SArtEntry, m_byUsable) == 2);
static_assert(offsetof(SArtEntry, m_bySpare) == 3);

struct SCraftEntry {
    WORD m_wId;     // 0 = free
    BYTE m_byUsable;
    BYTE m_byMagic16;  // byte 16 of the craft's art record
};
static_assert(sizeof(SCraftEntry) == 4);
static_assert(offsetof(SCraftEntry, m_byUsable) == 2);
static_assert(offsetof(SCraftEntry, m_byMagic16) == 3);

struct SQuartzSlot {
    WORD m_wQuartz;  // item id, 0 = empty
    WORD m_wLevel;   // 0..3
};
static_assert(sizeof(SQuartzSlot) == 4);
static_assert(offsetof(SQuartzSlot, m_wLevel) == 2);

// A copy of a character's name-table record (36 bytes).
struct SNameRecord {
    WORD m_wKey;
    WORD m_wReserved2;
    DWORD m_dwChip[2];       // sprite-sheet file ids
    DWORD m_dwPattern[2];    // pattern file ids
    BYTE m_byReserved20[8];
    DWORD m_dwPicture;       // status-screen picture file id
    WORD m_wNameOffset;      // of the name text in the name table
    WORD m_wReserved34;
};
static_assert(sizeof(SNameRecord) == 36);
static_assert(offsetof(SNameRecord, m_wKey) == 0);
static_assert(offsetof(SNameRecord, m_wReserved2) == 2);
static_assert(offsetof(SNameRecord, m_dwChip) == 4);
static_assert(offsetof(SNameRecord, m_dwPattern) == 12);
static_assert(offsetof(SNameRecord, m_byReserved20) == 20);
static_assert(offsetof(SNameRecord, m_dwPicture) == 28);
static_assert(offsetof(SNameRecord, m_wNameOffset) == 32);
static_assert(offsetof(SNameRecord, m_wReserved34) == 34);

// A quest and notebook record (12 bytes).
struct SQuestState {
    WORD m_wReserved0;
    WORD m_wFlags;      // 0x02 / 0x04 notebook marks
    SHORT m_sCounterA;
    SHORT m_sCounterB;
    WORD m_wFlagWord;
    WORD m_wReserved10;
};
static_assert(sizeof(SQuestState) == 12);
static_assert(offsetof(SQuestState, m_wReserved0) == 0);
static_assert(offsetof(SQuestState, m_wFlags) == 2);
static_assert(offsetof(SQuestState, m_sCounterA) == 4);
static_assert(offsetof(SQuestState, m_sCounterB) == 6);
static_assert(offsetof(SQuestState, m_wFlagWord) == 8);
static_assert(offsetof(SQuestState, m_wReserved10) == 10);

// What an episode sets aside of a character (152 bytes).
struct SEpisodeResume {
    BYTE m_byChr;        // 255 = free
    BYTE m_byReserved1;
    WORD m_wZBreak;
    SChrStatus m_Status;
    WORD m_wEquip[EQUIP_SLOT_COUNT];
    SQuartzSlot m_Quartz[QUARTZ_SLOT_COUNT];
    SCraftEntry m_Crafts[CRAFT_SLOT_COUNT];
    WORD m_wZCraft[ZCRAFT_SLOT_COUNT];
};
static_assert(sizeof(SEpisodeResume) == 152);
static_assert(offsetof(SEpisodeResume, m_byChr) == 0);
static_assert(offsetof(SEpisodeResume, m_byReserved1) == 1);
static_assert(offsetof(SEpisodeResume, m_wZBreak) == 2);
static_assert(offsetof(SEpisodeResume, m_Status) == 4);
static_assert(offsetof(SEpisodeResume, m_wEquip) == 64);
static_assert(offsetof(SEpisodeResume, m_Quartz) == 74);
static_assert(offsetof(SEpisodeResume, m_Crafts) == 102);
static_assert(offsetof(SEpisodeResume, m_wZCraft) == 142);

// A fish catch record (88 bytes); the fishing game names its fields.
struct SFishRecord {
    BYTE m_byData[88];
};
static_assert(sizeof(SFishRecord) == 88);

// The whole game (167,792 bytes), also the save file.
struct SGameState {
    float m_vMarkerPos[3];          // area-map marker
    int m_nAreaPlace[2];            // system work 59, 60
    DWORD m_dwPlayTime;             // ms
    DWORD m_dwReserved24;
    DWORD m_dwInputLock;            // field input hold-off, ms
    DWORD m_dwReserved32;
    DWORD m_dwFlags;                // game flags A
    DWORD m_dwFlags2;               // game flags B
    WORD m_wThumbnail[THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT];  // A4R4G4B4
    SFieldChr m_FieldChr[FIELD_ACTOR_COUNT];
    SFieldActor m_FieldActor[FIELD_ACTOR_COUNT];
    DWORD m_dwParty[PARTY_SLOT_COUNT];                      // 255 = empty
    WORD m_wPreset[PRESET_COUNT][PRESET_MEMBERS];           // 255 = empty
    SChrStatus m_ChrStatus[CHR_COUNT];
    WORD m_wEquip[CHR_COUNT][EQUIP_SLOT_COUNT];
    SArtEntry m_Arts[CHR_COUNT][ART_SLOT_COUNT];
    SCraftEntry m_Crafts[CHR_COUNT][CRAFT_SLOT_COUNT];
    WORD m_wZCraft[CHR_COUNT][ZCRAFT_SLOT_COUNT];
    SQuartzSlot m_Quartz[CHR_COUNT][QUARTZ_SLOT_COUNT];
    SItemSlot m_Items[ITEM_SLOT_COUNT];
    SItemSlot m_StashItems[ITEM_SLOT_COUNT];
    SNameRecord m_NameRecord[CHR_COUNT];
    DWORD m_dwMoney;
    DWORD m_dwMedals;
    DWORD m_dwKiral[KIRAL_COUNT];
    SHORT m_sSceneAngle;
    WORD m_wReserved158706;
    int m_nSceneId;                 // archive entry id, -1 = none
    int m_nSceneEntry;
    int m_nScriptValue;             // system work 4
    int m_nPlaceId;                 // system work 49
    DWORD m_dwReserved158724;
    DWORD m_dwLastItem;             // system work 19
    BYTE m_byReserved158732[8];
    SScriptThread m_EventThread;
    DWORD m_dwEventBoxBits[2];
    BYTE m_byScenarioFlags[SCENARIO_FLAG_COUNT / 8];
    DWORD m_dwMapFlags;
    SCameraParam m_CameraParam;
    SFogParam m_Fog;
    BYTE m_bySpotMode;              // system work 27
    BYTE m_byReserved160633;
    WORD m_wSpotChr;                // system work 46
    float m_fSpotRadius;            // system work 26
    int m_nWork[WORK_VALUE_COUNT];
    int m_nGlobalWork[GLOBAL_WORK_COUNT];
    BYTE m_byLearnFlags[LEARN_FLAG_COUNT / 8];
    int m_nSysWork52;
    DWORD m_dwPoints;               // guild points, system work 20
    int m_nSysWork53;
    int m_nSysWork47;
    int m_nNotebookValue[4];
    BYTE m_byModeFlag;              // system work 2
    BYTE m_byReserved161257;
    SQuestState m_Quest[QUEST_RECORD_COUNT];
    BYTE m_byFormation[CHR_COUNT][2];  // column, row
    BYTE m_byChrState[CHR_COUNT];      // system work 29..36
    BYTE m_byByteTable[256];
    WORD m_wTutorialBits;
    WORD m_wZBreak[CHR_COUNT];
    WORD m_wLastQuest;
    WORD m_wPartner[PARTY_SLOT_COUNT];  // 255 = empty
    WORD m_wNameRecordId[CHR_COUNT];
    BYTE m_byReserved164174[12];
    // Battle counters (system work 21..25).
    WORD m_wBattleCount;            // battles ended with any result but 5
    WORD m_wDownCount;              // objects flagged 0x40 gone down
    WORD m_wWinCount;               // result 0
    WORD m_wLoseCount;              // result 1
    WORD m_wEscapeCount;            // result 2
    DWORD m_dwReserved164196;
    SFishRecord m_Fish[FISH_RECORD_COUNT];
    BYTE m_byNpcActorEnd;           // the first monster actor
    BYTE m_byMonsterCount;
    WORD m_wReserved166842;
    DWORD m_dwStashMoney;
    DWORD m_dwStashMedals;
    DWORD m_dwStashKiral[KIRAL_COUNT];
    DWORD m_dwExitBoxBits[2];
    BYTE m_byReserved166888[93];
    BYTE m_byNotebook[16];
    BYTE m_byCarriedCount;          // system work 72
    WORD m_wPrevRank;               // system work 70
    WORD m_wPrevPoints;             // system work 71
    BYTE m_byRemoteStore[5];
    BYTE m_byGameSwitch;
    BYTE m_byFlagSetA[10];
    BYTE m_byFlagSetB[10];
    BYTE m_byCampMenu;
    BYTE m_byRemoteChr;             // 255 = none
    BYTE m_bySysWork66;
    BYTE m_bySysWork68;
    BYTE m_byPresetNo;
    BYTE m_byPresetBytes[32];
    BYTE m_byEpisodeValue[35];
    DWORD m_dwPresetMask[PRESET_COUNT];
    SEpisodeResume m_Episode[EPISODE_RESUME_COUNT];
    WORD m_wPartyBackup[PARTY_SLOT_COUNT];
    WORD m_wPartnerBackup[PARTY_SLOT_COUNT];
    DWORD m_dwReserved167788;
};
static_assert(sizeof(SGameState) == 167792);
static_assert(offsetof(SGameState, m_vMarkerPos) == 0);
static_assert(offsetof(SGameState, m_nAreaPlace) == 12);
static_assert(offsetof(SGameState, m_dwPlayTime) == 20);
static_assert(offsetof(SGameState, m_dwReserved24) == 24);
static_assert(offsetof(SGameState, m_dwInputLock) == 28);
static_assert(offsetof(SGameState, m_dwReserved32) == 32);
static_assert(offsetof(SGameState, m_dwFlags) == 36);
static_assert(offsetof(SGameState, m_dwFlags2) == 40);
static_assert(offsetof(SGameState, m_wThumbnail) == 44);
static_assert(offsetof(SGameState, m_FieldChr) == 38444);
static_assert(offsetof(SGameState, m_FieldActor) == 64044);
static_assert(offsetof(SGameState, m_dwParty) == 128044);
static_assert(offsetof(SGameState, m_wPreset) == 128108);
static_assert(offsetof(SGameState, m_ChrStatus) == 128140);
static_assert(offsetof(SGameState, m_wEquip) == 130060);
static_assert(offsetof(SGameState, m_Arts) == 130380);
static_assert(offsetof(SGameState, m_Crafts) == 140620);
static_assert(offsetof(SGameState, m_wZCraft) == 141900);
static_assert(offsetof(SGameState, m_Quartz) == 142220);
static_assert(offsetof(SGameState, m_Items) == 143116);
static_assert(offsetof(SGameState, m_StashItems) == 150316);
static_assert(offsetof(SGameState, m_NameRecord) == 157516);
static_assert(offsetof(SGameState, m_dwMoney) == 158668);
static_assert(offsetof(SGameState, m_dwMedals) == 158672);
static_assert(offsetof(SGameState, m_dwKiral) == 158676);
static_assert(offsetof(SGameState, m_sSceneAngle) == 158704);
static_assert(offsetof(SGameState, m_wReserved158706) == 158706);
static_assert(offsetof(SGameState, m_nSceneId) == 158708);
static_assert(offsetof(SGameState, m_nSceneEntry) == 158712);
static_assert(offsetof(SGameState, m_nScriptValue) == 158716);
static_assert(offsetof(SGameState, m_nPlaceId) == 158720);
static_assert(offsetof(SGameState, m_dwReserved158724) == 158724);
static_assert(offsetof(SGameState, m_dwLastItem) == 158728);
static_assert(offsetof(SGameState, m_byReserved158732) == 158732);
static_assert(offsetof(SGameState, m_EventThread) == 158740);
static_assert(offsetof(SGameState, m_dwEventBoxBits) == 158852);
static_assert(offsetof(SGameState, m_byScenarioFlags) == 158860);
static_assert(offsetof(SGameState, m_dwMapFlags) == 160428);
static_assert(offsetof(SGameState, m_CameraParam) == 160432);
static_assert(offsetof(SGameState, m_Fog) == 160616);
static_assert(offsetof(SGameState, m_bySpotMode) == 160632);
static_assert(offsetof(SGameState, m_byReserved160633) == 160633);
static_assert(offsetof(SGameState, m_wSpotChr) == 160634);
static_assert(offsetof(SGameState, m_fSpotRadius) == 160636);
static_assert(offsetof(SGameState, m_nWork) == 160640);
static_assert(offsetof(SGameState, m_nGlobalWork) == 161152);
static_assert(offsetof(SGameState, m_byLearnFlags) == 161184);
static_assert(offsetof(SGameState, m_nSysWork52) == 161224);
static_assert(offsetof(SGameState, m_dwPoints) == 161228);
static_assert(offsetof(SGameState, m_nSysWork53) == 161232);
static_assert(offsetof(SGameState, m_nSysWork47) == 161236);
static_assert(offsetof(SGameState, m_nNotebookValue) == 161240);
static_assert(offsetof(SGameState, m_byModeFlag) == 161256);
static_assert(offsetof(SGameState, m_byReserved161257) == 161257);
static_assert(offsetof(SGameState, m_Quest) == 161258);
static_assert(offsetof(SGameState, m_byFormation) == 163658);
static_assert(offsetof(SGameState, m_byChrState) == 163722);
static_assert(offsetof(SGameState, m_byByteTable) == 163754);
static_assert(offsetof(SGameState, m_wTutorialBits) == 164010);
static_assert(offsetof(SGameState, m_wZBreak) == 164012);
static_assert(offsetof(SGameState, m_wLastQuest) == 164076);
static_assert(offsetof(SGameState, m_wPartner) == 164078);
static_assert(offsetof(SGameState, m_wNameRecordId) == 164110);
static_assert(offsetof(SGameState, m_byReserved164174) == 164174);
static_assert(offsetof(SGameState, m_wBattleCount) == 164186);
static_assert(offsetof(SGameState, m_wDownCount) == 164188);
static_assert(offsetof(SGameState, m_wWinCount) == 164190);
static_assert(offsetof(SGameState, m_wLoseCount) == 164192);
static_assert(offsetof(SGameState, m_wEscapeCount) == 164194);
static_assert(offsetof(SGameState, m_dwReserved164196) == 164196);
static_assert(offsetof(SGameState, m_Fish) == 164200);
static_assert(offsetof(SGameState, m_byNpcActorEnd) == 166840);
static_assert(offsetof(SGameState, m_byMonsterCount) == 166841);
static_assert(offsetof(SGameState, m_wReserved166842) == 166842);
static_assert(offsetof(SGameState, m_dwStashMoney) == 166844);
static_assert(offsetof(SGameState, m_dwStashMedals) == 166848);
static_assert(offsetof(SGameState, m_dwStashKiral) == 166852);
static_assert(offsetof(SGameState, m_dwExitBoxBits) == 166880);
static_assert(offsetof(SGameState, m_byReserved166888) == 166888);
static_assert(offsetof(SGameState, m_byNotebook) == 166981);
static_assert(offsetof(SGameState, m_byCarriedCount) == 166997);
static_assert(offsetof(SGameState, m_wPrevRank) == 166998);
static_assert(offsetof(SGameState, m_wPrevPoints) == 167000);
static_assert(offsetof(SGameState, m_byRemoteStore) == 167002);
static_assert(offsetof(SGameState, m_byGameSwitch) == 167007);
static_assert(offsetof(SGameState, m_byFlagSetA) == 167008);
static_assert(offsetof(SGameState, m_byFlagSetB) == 167018);
static_assert(offsetof(SGameState, m_byCampMenu) == 167028);
static_assert(offsetof(SGameState, m_byRemoteChr) == 167029);
static_assert(offsetof(SGameState, m_bySysWork66) == 167030);
static_assert(offsetof(SGameState, m_bySysWork68) == 167031);
static_assert(offsetof(SGameState, m_byPresetNo) == 167032);
static_assert(offsetof(SGameState, m_byPresetBytes) == 167033);
static_assert(offsetof(SGameState, m_byEpisodeValue) == 167065);
static_assert(offsetof(SGameState, m_dwPresetMask) == 167100);
static_assert(offsetof(SGameState, m_Episode) == 167116);
static_assert(offsetof(SGameState, m_wPartyBackup) == 167724);
static_assert(offsetof(SGameState, m_wPartnerBackup) == 167756);
static_assert(offsetof(SGameState, m_dwReserved167788) == 167788);

// The previous title's save record (160,800 bytes); only the fields that
// are carried over into a new game are named.
constexpr DWORD PREV_GAME_STATE_SIZE = 160800;
constexpr DWORD PREV_STATE_GUILD_POINTS = 154948;
constexpr DWORD PREV_STATE_GUILD_RANK = 154956;
struct SPrevGameState {
    BYTE m_byData[PREV_GAME_STATE_SIZE];
};
static_assert(sizeof(SPrevGameState) == PREV_GAME_STATE_SIZE);
