// What the field world reads of the game state, handed over at start-up
// (the record itself belongs to the scenario engine), and the install
// function that sets the field's hooks in the layers below.
#pragma once

#include "win_types.h"

// Game-flag words A and B of the game state. Until set, the field keeps
// words of its own (all clear).
void SetFieldGameState(DWORD* pdwFlagsA, DWORD* pdwFlagsB);
DWORD& FieldGameFlagsA();
DWORD& FieldGameFlagsB();

constexpr DWORD GAME_FLAG_B_MONO_TEXTURE = 0x2000; // maps load their textures grey

// The map set's flag word (MAP_FLAG_COLOR_MAP: a colour map is loaded).
extern DWORD g_dwMapFlags;

// Sets the hooks the rendering core calls into the field: the colour map's
// map-flag setter. Called at start-up, and by tests.
void InstallFieldHooks();
