// The enemy AI: the turn of every object the player does not command, its
// hit reactions and reserved Z-Breaks, the pillar boss's routines, and the
// readers of the 24-byte AI entries that drive them.
#pragma once

#include "battle/battle.h"

// Action states the AI chooses.
constexpr WORD ACT_MOVE = 2;
constexpr WORD ACT_ATTACK = 5;
constexpr WORD ACT_ARTS_CAST = 6;
constexpr WORD ACT_ARTS_RUN = 7;
constexpr WORD ACT_CRAFT_CAST = 8;
constexpr WORD ACT_CRAFT_RUN = 9;
constexpr WORD ACT_ZCRAFT_RUN = 10;
constexpr WORD ACT_REFLECT = 16;
constexpr WORD ACT_APPEAR = 24;
constexpr WORD ACT_AI_IDLE = 22;

constexpr WORD AI_TABLE_NONE = 0xFFFF;
constexpr WORD AI_TYPE_NONE = 255;
constexpr WORD AI_MAGIC_PREPARE = 23;   // the first step of a two-step trigger

// Event history bits.
constexpr BYTE EVT_HIT = 0x01;
constexpr BYTE EVT_DEALT = 0x02;
constexpr BYTE EVT_PREPARED = 0x04;
constexpr BYTE EVT_HEAVY_HIT = 0x08;

// The fields of an AI entry.
inline BYTE AiTrigger(const SBtActionEntry* e) { return e->byData[0]; }
inline BYTE AiChance(const SBtActionEntry* e) { return e->byData[1]; }
inline BYTE AiRule(const SBtActionEntry* e) { return e->byData[2]; }
inline BYTE AiCastScp(const SBtActionEntry* e) { return e->byData[4]; }
inline BYTE AiActScp(const SBtActionEntry* e) { return e->byData[5]; }
inline WORD AiMagic(const SBtActionEntry* e) { return e->Id(); }
inline DWORD AiDword(const SBtActionEntry* e, int nAt)
{
    const BYTE* p = e->byData + nAt;
    return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<DWORD>(p[3]) << 24);
}
inline DWORD AiData0(const SBtActionEntry* e) { return AiDword(e, 8); }
inline int AiData1(const SBtActionEntry* e) { return static_cast<int>(AiDword(e, 12)); }
inline DWORD AiData2(const SBtActionEntry* e) { return AiDword(e, 16); }
inline DWORD AiData3(const SBtActionEntry* e) { return AiDword(e, 20); }

// Byte k of the object's event history (0 the events since its latest turn
// start, k the k-th turn before).
inline BYTE& EventByte(SBtObjWork* p, int k) { return k == 0 ? p->byActFlags : p->byEventHist[k - 1]; }
void ShiftEventHistory(SBtObjWork* pObj);

// The AI turn.
void EnemyThink(SBtObjWork* pObj);
void ThinkAiType0(SBtObjWork* pObj);
void ThinkAiType1(SBtObjWork* pObj);
void ThinkAiType2(SBtObjWork* pObj);
bool ThinkRunaway(SBtObjWork* pObj);
bool ThinkZCraft(SBtObjWork* pObj);
bool ThinkCraft(SBtObjWork* pObj);
bool ThinkMagic(SBtObjWork* pObj);
bool ThinkAttack(SBtObjWork* pObj);
bool ThinkMove(SBtObjWork* pObj);
bool EnemyThinkZBreak(SBtObjWork* pObj);
bool CheckAiTrigger(SBtObjWork* pObj, SBtActionEntry* pEntry);
// The C library's generator as the area pick uses it: 0..32767.
int AiRand15();

// The bar's preview of an object's action (unset: logged once).
void AiPreviewInit(SBtObjWork* pObj, WORD wCommand, WORD wMagic, bool bCasting);

// ---- pillar boss ----
constexpr DWORD BOSS_CORE_ID = 0x3003bb;
constexpr DWORD BOSS_PILLAR_FIRST_ID = 0x3003bc;
constexpr DWORD BOSS_PILLAR_LAST_ID = 0x3003c2;
constexpr DWORD BOSS_BOMBER_ID = 0x300506;
constexpr WORD BOSS_PILLAR_CAST = 1002;
constexpr WORD BOSS_COOP_MAGIC = 1005;

bool ThinkPillarBoss(SBtObjWork* pObj);
bool ThinkBossPillar(SBtObjWork* pObj);
int CountObjectsWithCondition(DWORD dwMask);
// Counter k (0, 4, 8, ..., 28: its bit position) of the pillar boss.
inline int BossCounter(const SBtObjWork* p, int nShift) { return static_cast<int>((p->dwBossCounters >> nShift) & 0xF); }
inline void SetBossCounter(SBtObjWork* p, int nShift, int v)
{
    p->dwBossCounters = (p->dwBossCounters & ~(0xFu << nShift)) | (static_cast<DWORD>(v & 0xF) << nShift);
}

// ---- clones ----
bool Algo04530_Craft00_Check(SBtObjWork* pObj, SBtActionEntry* pEntry);
void CopyObjectRecords(int nFrom, int nTo);
bool LoadObjectChrData(int n);
