// Save images for the save-file tests, fuzz seeds and benchmarks: a whole
// game-state record with every byte set from a pattern, and the fields the
// save reader checks brought back into range so that the image is accepted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_state_types.h"

namespace testkit {

// Every byte from the seed, then made acceptable with MakeSaveValid.
void FillSaveRecord(SGameState* pState, uint32_t seed);
// Brings the checked fields into range, keeping their pattern as far as
// it goes (characters mod 32 or none, counts and states cut, positions that
// are not numbers 0). The scene id is left as it is.
void MakeSaveValid(SGameState* pState);
std::vector<uint8_t> SaveImage(uint32_t seed);
// Writes bytes as a whole file (a plain write; not the game's writer).
void WriteSaveBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Every byte of a file (empty when it cannot be read).
std::vector<uint8_t> ReadSaveBytes(const std::string& path);

}  // namespace testkit
