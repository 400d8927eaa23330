// The party's movement on the field: the leader under the player's keys,
// pad or mouse, the followers along a trail of the leader's positions, their
// walk cycles, and the talk target the leader can speak to.
#pragma once

#include <cstddef>

#include "core/game_state_types.h"
#include "core/hook_table.h"

constexpr int TRAIL_POINTS = 2048;
constexpr int TRAIL_RANKS = 16;
constexpr int TALK_NONE = 255;

// SFieldActor flags of the party step.
constexpr WORD ACTOR_FREE = 0x8000;
constexpr WORD ACTOR_FOLLOWER = 0x4000;
constexpr WORD ACTOR_TALKABLE = 0x2000;
constexpr WORD ACTOR_MONSTER = 0x1000;
// SFieldChr flag: left out of the talk and contact tests.
constexpr WORD CHR_NO_CONTACT = 0x0008;

constexpr float WALK_SPEED = 0.055f;
constexpr float RUN_SPEED = 0.1f;

// A scene point the leader can examine (thousandths, as the scene stores it).
struct SScenePoint {
    int nX, nY, nZ;
    int nRadius;
    DWORD dwFlags; // bit 0: disabled
};

// A monster record of the scene (28 bytes, as the scene file stores it).
struct SMonsterRecord {
    int nSpawn[3];   // thousandths
    WORD wHomeDir;   // degrees
    BYTE byGap14[8];
    WORD wBtlSet;
    BYTE byGap24[4];
};
static_assert(sizeof(SMonsterRecord) == 28);
static_assert(offsetof(SMonsterRecord, wHomeDir) == 12);
static_assert(offsetof(SMonsterRecord, wBtlSet) == 22);

// The battle-set fields the monster symbols use.
struct SSymbolBtlSet {
    BYTE byFlags;       // 0x4: always fully visible
    WORD wRange;        // thousandths
    WORD wViewAngle;    // degrees
    WORD wMoveType;     // 0..5
};

// What the field world asks of the scenario engine. Unset entries log their
// name once and answer: nothing started, no party, no quartz, no event, no
// records.
struct SFieldScriptHooks {
    VRN_HOOK_TABLE(SFieldScriptHooks);
    VRN_HOOK("script engine", pfnStartActorEvent, void(int nActor));
    VRN_HOOK("script engine", pfnStartPointEvent, void(int nPoint));
    VRN_HOOK("party", pfnGetPartyCount, int());
    VRN_HOOK("party", pfnIsQuartzInParty, bool(int nQuartz));
    VRN_HOOK("script engine", pfnIsEventRunning, bool());
    // The character's facing and what follows it (sprite angle).
    VRN_HOOK("script engine", pfnSetActorDir, void(int nActor, float fDeg));
    VRN_HOOK("scenes", pfnGetPointCount, int());
    VRN_HOOK("scenes", pfnGetPoint, const SScenePoint*(int n));
    VRN_HOOK("scenes", pfnGetNpcCount, int());
    VRN_HOOK("scenes", pfnGetMonsterCount, int());
    VRN_HOOK("scenes", pfnGetMonsterRecord, const SMonsterRecord*(int n));
    VRN_HOOK("scenes", pfnGetBtlSet, bool(WORD wId, SSymbolBtlSet* pOut));
};
extern SFieldScriptHooks g_FieldScriptHooks;

// Neutral answers of the hooks above for unset entries.
int FieldPartyCount();
bool FieldQuartzInParty(int nQuartz);
bool FieldEventRunning();

struct STrailPoint {
    float vLeader[3];
    float vFollower[3];
    DWORD dwTime;
    float fDir;
    float fSpeed;
    WORD wValue;
};

class CFollowTrail {
public:
    void Reset(int nActor);
    void ResetToLeader();
    void Push(int nActor, bool bSkip, WORD wValue);
    STrailPoint* GetPoint(int nRank);

    STrailPoint m_Points[TRAIL_POINTS];
    int m_nWrite;
    STrailPoint* m_pNext;
    int m_nRead[TRAIL_RANKS];

private:
    void ResetReads();
};

extern CFollowTrail g_FollowTrail;
extern int g_nTalkTarget;

void UpdateFieldMovement();
bool MoveFieldActor(int nActor, int nRank);
int FindTalkTarget();
void SetPartyAnim(WORD wAnim);
// Counts a timed hold down by the frame time; at its end flag and time are
// 0 and the value 255.
void CountDownHold(SFieldActor* pActor, float fFrameTime);
