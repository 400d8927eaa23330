// The game-state record as the field world sees it. The record belongs to
// the scenario engine, which hands it over at start-up; until then the
// field keeps a zeroed record of its own. The current map's pieces the
// field reads are published by the map cache.
#pragma once

#include "core/game_state_types.h"
#include "field/octree.h"

void SetFieldGameRecord(SGameState* pState);
SGameState& FieldRecord();

constexpr DWORD GAME_FLAG_B_MONO_WORLD = 0x2000; // monochrome world

// The current map's move octree and draw model (null: none).
extern COctree* g_pMoveOctree;
extern CObjFile* g_pMapModel;
