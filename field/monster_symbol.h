// Monster symbols on the field: their visibility, sight of the leader, the
// wander, chase, return, guard and watch behaviours, the contact test that
// starts an encounter and the encounter's type.
#pragma once

#include "field/actor_move.h"

// Actions of SetMonsterAction.
enum EMonsterAction { MONACT_WAIT = 0, MONACT_WANDER = 1, MONACT_RETURN = 2, MONACT_CHASE = 3, MONACT_FACE_HOME = 4 };

// Move states of a symbol.
constexpr WORD MONSTATE_MOVING = 0;
constexpr WORD MONSTATE_WAITING = 6;
constexpr WORD MONSTATE_ARRIVED = 8;
constexpr WORD MONSTATE_RETURNING = 10;

// The field actor an encounter came from (255: none); set with the battle
// request.
extern int g_nEncountChr;

void UpdateMonsterSymbols();
// The symbol touching the party, or 255.
int FindNearestMonster();
// 1: the party is caught from behind, 2: the party strikes first, else 0.
int GetEncountType(int nSymbol);

void SetupMonsterSymbol(int nActor, const SSymbolBtlSet& set);
bool CanMonsterSeeLeader(const SMonsterRecord& rec, int nActor, const SSymbolBtlSet& set);
// time -1: a random wait.
void SetMonsterAction(int nActor, const SMonsterRecord& rec, int nAction, int nTime, const SSymbolBtlSet& set);
bool TurnMonsterToFacing(int nActor);
bool MoveMonsterForward(int nActor, const SMonsterRecord& rec, const SSymbolBtlSet& set);

// Sets the hooks of the layers below that the field's movement fills: the
// encounter position of the transition and the trail push of a carried
// leader. Called at start-up, and by tests.
void InstallFieldMoveHooks();
