// Battle grids for tests: a map-hit grid from 17 text lines, the map-hit
// file in both of its forms, and a text picture of a distance table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// 17 lines of 17 characters, the first line z = 0, the first character
// x = 0; '#' is a blocked cell, anything else free. Written into the
// battle's map-hit grid.
void SetBattleGrid(const std::vector<std::string>& rows);
// The grid's cells (index z * 17 + x, 1 blocked) from the same picture.
std::vector<uint8_t> GridCells(const std::vector<std::string>& rows);

// The full form: word A, word B, 289 cells, one last byte (294 bytes).
std::vector<uint8_t> MapHitFull(uint16_t wordA, uint16_t wordB, const std::vector<uint8_t>& cells, uint8_t last);
// The bitmap form: 36 bytes, bit i of the grid set when cell i is blocked
// (cells 0-287).
std::vector<uint8_t> MapHitBitmap(const std::vector<uint8_t>& cells);

// A table of 289 codes as 17 lines (z = 0 first), each code as a
// right-aligned field of width 3.
std::string DumpGridTable(const int* table);

}  // namespace testkit
