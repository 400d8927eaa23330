// Mini-game sheets for tests and the sample data: 256 x 256 pictures whose
// cells (the games' own cell tables) are filled with distinct colours and
// carry their number, everything else opaque red (transparent when
// loaded), written as uncompressed 32-bit DDS files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigame/casino/casino_sheets.h"

namespace testkit {

class ArchiveWriter;

// An uncompressed A8R8G8B8 DDS of one level, rows top first.
std::vector<uint8_t> DdsFile(int w, int h, const std::vector<uint32_t>& argb);
// The colour of the n-th colour of the palette (opaque, never the red key).
uint32_t SheetCellColour(int nColour);
// The pixels of a sheet with the given cells, in order, taking the
// palette's colours from nFirstColour on.
std::vector<uint32_t> SheetPixels(const std::vector<SSheetCell>& cells, int nFirstColour = 0);
// Cells of a sheet the games draw from (casino_sheets.h), in order.
std::vector<SSheetCell> SheetCells(const char* pszSheet);
// The sheet's DDS file.
std::vector<uint8_t> SheetFile(const char* pszSheet);
// The sheet's number of a cell, -1 when it is none of its cells.
int SheetCellIndex(const char* pszSheet, const SSheetCell& cell);
// The colour a cell of a sheet is filled with (each sheet has its own
// colours); 0 for a cell the sheet does not have.
uint32_t SheetColour(const char* pszSheet, const SSheetCell& cell);
// The casino sheets as "name._DS" entries of archive 58.
const std::vector<std::string>& CasinoSheetNames();
void AddCasinoSheets(ArchiveWriter& w);

}  // namespace testkit
