// The game-state record as the field world sees it. The record belongs to
// the scenario engine, which hands it over at start-up; until then the
// field keeps a zeroed record of its own.
#pragma once

#include "core/game_state_types.h"

// Also hands the record's two flag words to SetFieldGameState.
void SetFieldGameRecord(SGameState* pState);
SGameState& FieldRecord();
