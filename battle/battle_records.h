// The battle's static storage: the one battle object, the 21 battle-object
// records and their 21 display records. Record i of both arrays is battle
// object i. Slots 0-3 hold the party members, 4-7 the AI-controlled allies,
// 8-15 the enemies, 16-18 actors only the action scripts use, 19-20 the
// summon templates. Rule loops run over 0-15; script, update and release
// loops over 0-18.
#pragma once

#include <cstddef>

#include "core/frame_util.h"
#include "core/game_state_types.h"
#include "d3dx8math.h"

class CObjFile;
class CBattleEffect;
struct SEffectData;

constexpr int BT_OBJ_COUNT = 21;        // records 0..20
constexpr int BT_RULE_OBJ_COUNT = 16;   // objects the rules look at
constexpr int BT_SCRIPT_OBJ_COUNT = 19; // objects with a script block
constexpr int BT_PARTY_FIRST = 0;
constexpr int BT_GUEST_FIRST = 4;
constexpr int BT_ENEMY_FIRST = 8;
constexpr int BT_TEMPLATE_FIRST = 19;
constexpr WORD BT_NONE = 255;           // object number: none
constexpr int BT_TARGET_MAX = 16;
constexpr int BT_COND_SLOTS = 33;
constexpr int BT_OBJ_EFFECTS = 16;
constexpr int BT_OBJ_MODELS = 16;
constexpr int BT_ROUTE_MAX = 64;
constexpr int BT_ELEMENT_RATES = 8;
constexpr int BT_DROP_ROWS = 2;
constexpr int BT_OWN_CRAFTS = 16;
constexpr int BT_OWN_CRAFT_FIRST = 1000;
constexpr int BT_ACTION_ENTRY_SIZE = 24;
constexpr int BT_MAGIC_ENTRIES = 80;
constexpr int BT_CRAFT_ENTRIES = 10;
constexpr int BT_ZCRAFT_ENTRIES = 5;
constexpr int BT_CHAIN_MAX = 8;
constexpr int BT_GRID = 17;
constexpr int BT_GRID_CELLS = BT_GRID * BT_GRID;

// wFlags
constexpr WORD BTF_ABSENT = 0x8000;
constexpr WORD BTF_PARTY = 0x4000;
constexpr WORD BTF_GUEST = 0x2000;
constexpr WORD BTF_ENEMY = 0x1000;
constexpr WORD BTF_NOT_CHR = 0x0080;
constexpr WORD BTF_LOADED_ENEMY = 0x0010;
constexpr WORD BTF_TURN_MARK = 0x0001;
// wFlags2
constexpr WORD BTF2_LEFT = 0x8000;
constexpr WORD BTF2_ALWAYS_MISSED = 0x2000;
constexpr WORD BTF2_OFF_AT_BAR = 0x1000;
constexpr WORD BTF2_AT_DELAY_RESIST = 0x0800;
constexpr WORD BTF2_MARKED = 0x0400;
constexpr WORD BTF2_NO_TURN = 0x0200;
constexpr WORD BTF2_OWN_MOVE = 0x0100;
constexpr WORD BTF2_NO_QUARTZ_HIT = 0x0040;
constexpr WORD BTF2_NO_BLOCK = 0x0020;
constexpr WORD BTF2_AT_GOAL = 0x0010;
constexpr WORD BTF2_CP_EFFECT = 0x0008;
constexpr WORD BTF2_KEEP_DEAD = 0x0004;
constexpr WORD BTF2_NOT_NEEDED = 0x0002;

// Display flags (the character record's kind word) and the second word.
constexpr WORD BTD_CLEAR = 0x2180;
constexpr WORD BTD_NOT_DRAWN = 0x0080;
constexpr WORD BTD_VANISHED = 0x0040;
constexpr WORD BTD_HIDDEN = 0x0008;
constexpr WORD BTD2_CAMERA_HIDDEN = 0x0010;

// Commands (wActType).
enum EBtCommand : WORD {
    BTC_ATTACK = 0, BTC_MOVE = 1, BTC_ARTS = 2, BTC_CRAFT = 3, BTC_ZCRAFT = 4, BTC_ITEM = 5,
    BTC_MOVE_LIKE = 7, BTC_WAIT = 8, BTC_CHAIN = 9, BTC_NONE = 0xFFFF
};

// m_dwFlags of the battle object.
constexpr DWORD BTL_EVENT = 0x00000001;
constexpr DWORD BTL_SCRIPTED = 0x00000020;
constexpr DWORD BTL_SETTLE = 0x00001000;
constexpr DWORD BTL_REFLECTED = 0x00002000;
constexpr DWORD BTL_ALL_HIT = 0x00008000;
constexpr DWORD BTL_NO_FACE = 0x00040000;
constexpr DWORD BTL_NO_ENEMY_HIT = 0x00080000;
constexpr DWORD BTL_LIVE = 0x00000800;

// One condition slot (the kind is a single condition bit; 0 = free).
struct SBtCondition {
    DWORD dwKind;
    CBattleEffect* hEffect;
    BYTE byMode;        // how the duration counts down (0..4)
    SHORT sValue;       // strength: a percentage or an amount
    DWORD dwTurns;      // remaining duration
    DWORD dwBalloon;    // the kind whose balloon this slot shows
};

// An AI action entry (magic-use, craft and Z-Craft tables).
struct SBtActionEntry {
    BYTE byData[BT_ACTION_ENTRY_SIZE];
    WORD Id() const { return static_cast<WORD>(byData[6] | (byData[7] << 8)); }
};
static_assert(sizeof(SBtActionEntry) == 24);

struct SBtOwnCraftText {
    char szHelp[256];
    char szName[32];
};
static_assert(sizeof(SBtOwnCraftText) == 288);

struct SBtChrDisp;

// One battle object.
struct SBtObjWork {
    WORD ChrNo;               // equal to the slot index
    WORD wFlags;
    WORD wFlags2;
    WORD wSpare[2];
    WORD wChrId;              // character number of a party member; 255 none
    WORD wTransform;          // 255, or the character it was transformed from
    WORD wTurns;
    DWORD dwKind;
    DWORD dwStatusId;
    DWORD dwLoadValue;
    char szName[25];
    BYTE byCombo;
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vGoal;
    D3DXVECTOR3 vStep;
    SHORT Route[BT_ROUTE_MAX][2];
    int nRouteLen;
    DWORD dwActTimer;         // ms; 0xFFFFFFFF none
    float fActElapsed;
    WORD wActNo;
    WORD wSavedCount;         // the step counter before the last state change
    WORD wPrevActNo;
    WORD wActType;
    WORD wMaster;             // the object whose death ends this one; 255 none
    WORD wActCount;
    WORD wSpare2;
    WORD wAttacker;
    WORD wHpLink;
    WORD wUseMagic;
    WORD wDefenseKind;        // 320, 325, 650 or 651 while a defence item or quartz acts
    WORD wTableIndex;
    WORD wForcedTarget;
    WORD wTarget2;
    WORD wLinkObj;
    WORD wWalkToward;
    WORD wReflectSrc[BT_TARGET_MAX];
    WORD wTarget[BT_TARGET_MAX];
    BYTE byTargetNum;
    BYTE byTargetCur;
    SHORT sTargetX;
    SHORT sTargetZ;
    SHORT wCmbType;           // damage modifier kind 1, 2 or 3
    union {
        int nValue;           // kinds 1 and 2: percent
        float fFactor;        // kind 3
    } CmbValue;
    BYTE byZCraftLevel;
    BYTE byActFlags;          // 0x01 was hit, 0x02 hit something, 0x08 heavy hit
    BYTE byActFlags2;
    float fDir;
    BYTE bActDone;
    BYTE bCastReady;
    BYTE bCastBroken;         // a cast was broken by a condition or quartz
    BYTE bInterrupted;        // marked interrupted by an effect
    BYTE bDeathStarted;
    BYTE bQuickDeath;
    BYTE bGuarded;
    BYTE byChainPos;
    BYTE byMiss[BT_RULE_OBJ_COUNT];
    BYTE bStolen;
    BYTE bBusy;
    WORD wSavedActType;       // kept while a chain member
    WORD wSavedUseMagic;
    SBtChrDisp* pDisp;
    float fRadius;
    float fSize;              // the size value (condition effects use twice it)
    WORD wWalkSpeed;          // thousandths of a cell per second
    WORD wKnockWeight;
    SChrStatus BaseStatus;
    SChrStatus Status;
    SBtCondition Cond[BT_COND_SLOTS];
    DWORD dwBalloon;          // current balloon kind
    DWORD dwResist;           // condition kinds it resists
    DWORD dwAt;
    DWORD dwAtTotal;
    WORD wAiType;
    BYTE byAiParam[3];
    WORD wEquip[EQUIP_SLOT_COUNT];
    SQuartzSlot wQuartz[QUARTZ_SLOT_COUNT];  // id and level, as the game state keeps them
    SBtActionEntry MagicUse[BT_MAGIC_ENTRIES];
    SBtActionEntry CraftUse[BT_CRAFT_ENTRIES];
    SBtActionEntry ZCraftUse[BT_ZCRAFT_ENTRIES];
    BYTE OwnCraft[BT_OWN_CRAFTS][32];
    SBtOwnCraftText OwnCraftText[BT_OWN_CRAFTS];
    BYTE* pChipBuf[16];
    BYTE byKiralDrop[KIRAL_COUNT];
    WORD wElementRate[BT_ELEMENT_RATES];     // percent, 100 = normal; [0] no element
    WORD wDropItem[BT_DROP_ROWS];            // 0 or 0xFFFF = none
    BYTE byDropRate[BT_DROP_ROWS];
    BYTE bNoExp;
    SEffectData* hEffectData[16];
    CBattleEffect* hEffect[BT_OBJ_EFFECTS];
    CBattleEffect* hMarker;
    // ---- grid: motions, own-craft areas ----
    float fTurnElapsed;       // turn record (also the walk segment's facings)
    float fTurnDuration;
    float fTurnStart;
    float fTurnEnd;
    float fMoveSpeed;         // walk speed, world units per second
    float fJumpSpeed;         // initial upward speed of a jump
    float fCircleAngle;       // end angle of a circular move
    BYTE bFootDust;           // a footstep dust is out for this footfall
    BYTE bKnockRunning;
    BYTE bBreakPattern;       // the floor's break pattern ran for this object
    const BYTE* pOwnArea[BT_OWN_CRAFTS];   // special-area data per own craft
    DWORD dwOwnAreaSize[BT_OWN_CRAFTS];
    // ---- data loading and life cycle ----
    WORD wExpGain;            // experience won in this battle (cap 9999)
    WORD wStatusWord[2];      // status-data words 24 and 42
    WORD wPreAiWord;          // status-data word 46 (0 for party members)
    WORD wLoadWord;           // status-data word 63
    BYTE byLoadByte;          // status-data byte 65
    BYTE byLoadBytes[11];     // status-data bytes 94..104
    DWORD dwSymbolId;         // archive entry of the 32 x 32 symbol picture
    DWORD dwChrDataId;        // archive entry of the character data
    SBtActionEntry AttackEntry;  // the entry after the gem slots
    char szText2[64];         // the second text of the status data
    // ---- action execution: a cast resumed after a hit, the craft save ----
    BYTE bCastResumed;
    // Written by whoever chooses the action (the enemy AI declares them too).
    SBtActionEntry AttackUse;     // the attack entry
    BYTE byCastScp;               // the chosen action's cast script number
    BYTE byActScp;                // its action script number
    WORD wSummonObj;              // the object a summon or split prepared; 255 none
    WORD wSaveFlags;
    WORD wSaveFlags2;
    WORD wSaveActNo;

    // ---- enemy AI, bosses and summons ----
    WORD wCurMagic;               // the chosen action's magic number
    BYTE byEventHist[7];          // event history of the turns before (byActFlags is the current one)
    BYTE byStatusKind;            // the status data's kind byte (target kinds 4 and 5)
    WORD wUnreachTarget;          // a target found out of reach; 255 none
    WORD wBossElement;            // element state 0..3 of the pillar boss's core
    WORD wBossPillars;            // pillars that joined the cooperative spell
    WORD wBossSummonNo;           // the pillar summoned next (0..6)
    WORD wBossRecall;             // a recalled pillar
    WORD wBossAiWord;             // counted up at each turn; set by the control script
    WORD wBossProgress;           // 1, 2 pillar summons, 4 bomber pair, 8 single bomber
    DWORD dwBossLastHp;           // HP at the last element check
    DWORD dwBossCounters;         // eight 4-bit decision counters
    // ---- action-script engine ----
    DWORD dwScriptWork[4];    // script work values 0-3 (set_obj_dword; test_jump 12-15)
    BYTE bResumed;            // its cast was interrupted by a hit (test_jump 8)
};

// Display record of a battle object. It begins with the field's character
// record, so the field's character functions (fades, afterimages, facing
// frames, shadows) take it as it is.
struct SBtChrDisp {
    SFieldChr Chr;            // Chr.m_wKind holds the display flags
    WORD wFlags2;
    BYTE byColor[16];         // 8 channel pairs
    double dDepth;
    CObjFile* pModel[BT_OBJ_MODELS];
    WORD wModelNo;            // current model
    BYTE byChipSlot[16];
    DWORD dwChipId[16];
    DWORD dwPatId[16];
    D3DXVECTOR3 vCentre;      // centre of the projected model
    float fScaleFactor[2];
    SBtObjWork* pObj;
    DWORD dwAnim[2][4];
    D3DXVECTOR3 vCorner[4];   // sprite-quad corners, per frame
    int nScreenLeft, nScreenTop, nScreenRight, nScreenBottom;
    int nScreenCX, nScreenCY;
    D3DXVECTOR3 vCentreOffset;
    D3DXVECTOR3 vCentreSource;
    BYTE byCentreScaleMode;
    WORD wCentreScale;        // thousandths
    BYTE byBounds[4];         // left, top, right, bottom in 1/255 of the frame
    BYTE byShrunk;            // display byte cleared with the shrink condition
    D3DXVECTOR3 vHitPos;      // display position at the last hit
    D3DXVECTOR3 vSavedPoint;  // a point the action scripts keep (its cell may be blocked)

    // ---- drawing: sprite parts, shadows, effect mode, model animation ----
    struct SPart {
        WORD wFlags;          // 0x01 off, 0x04 grey-scale alpha; also the part's blend word
        BYTE byPattern;
        BYTE byActive;
        DWORD dwColor;
        float fRate;          // alpha per ms
        float fAlpha;
        BYTE byChipEntry;     // index into byChipSlot
    } Part[2];
    BYTE byShadowMode;        // 0x01 round, 0x02 higher setting only, 0x08 model, 0x10 whirl
    float fShadowSize[2];
    BYTE byEffectMode;        // 1 wobble, 3 shadow scale
    int nEffectParam;         // thousandths
    double dAnimTime;
    double dAnimSpeed;
    DWORD dwAnimEnd;

    // ---- data loading and life cycle ----
    float fLoadScale[3];      // status-data display scale, then 1.0 and 40.0
    BYTE byLoadByte;          // status-data byte 52
    WORD wLoadValue[2];       // status-data bytes 53 and 54
    D3DXVECTOR3 vLoadVec;     // status-data vector (thousandths)
    DWORD dwZCraftChip[16];   // Z-Craft chip and pattern file ids, 0xFFFFFFFF none
    DWORD dwZCraftPat[16];
    // ---- action execution: the scene kept while an action plays ----
    struct SCraftSave {
        float vPos[3];
        float vAngle[3];
        float vScale[3];
        float fDir;
        DWORD dwColor[2];
        WORD wKind;
        WORD wFlags2;
        float vOffset[3];
    } CraftSave;
    // ---- action-script engine ----
    WORD wScriptEntry;        // the entry started last; 0xFFFF none (the next start restarts)
    BYTE byScriptVar;         // script variable (set_disp_var; test_jump 11)

    // ---- action-script presentation ----
    D3DXVECTOR3 vDirection;   // the direction of straight moves
    struct SDrawOption {
        BYTE byKind;
        DWORD dwA, dwB;
    } DrawOption, SavedDrawOption;
    D3DXVECTOR3 vHome;        // where the battle placed the object, and its facing
    float fHomeDir;
};
static_assert(offsetof(SBtChrDisp, Chr) == 0);

// Action-script blocks: 20,000 bytes of bytecode and four run slots.
constexpr int BT_SCRIPT_BYTES = 20000;
constexpr int BT_SCRIPT_SLOTS = 4;
constexpr int BT_SCRIPT_BLOCKS = 22;
constexpr int BT_BLOCK_MAGIC = 19;
constexpr int BT_BLOCK_CONTROL = 20;
constexpr int BT_BLOCK_ITEM = 21;

struct SBtScriptSlot {
    BYTE* pCursor;
    float vFrom[3];
    float vTo[3];
    float fTimer;
    DWORD dwDuration;
    WORD wFlags;              // 0x01, 0x02 multi-frame command; 0x04 running; 0x10 start option
    BYTE byCounter;
    BYTE* pBase;
    CScriptQueue RetStack;
    CScriptStack MarkStack;
};

struct SBtScriptBlock {
    BYTE byData[BT_SCRIPT_BYTES];
    SBtScriptSlot Slot[BT_SCRIPT_SLOTS];
};
static_assert(offsetof(SBtScriptBlock, Slot) == BT_SCRIPT_BYTES);
