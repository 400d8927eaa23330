// Character chip and pattern files (a u16 unit count, then 512-byte units),
// and a sheet whose pictures show which frame and direction they are.
#pragma once

#include <cstdint>
#include <vector>

namespace testkit {

// A file of units.size() / 256 units of 256 u16 each (tiles of A4R4G4B4
// pixels, or pattern tile numbers). nCountOverride >= 0 writes that count
// instead (for broken files).
std::vector<uint8_t> ChrSheetFile(const std::vector<uint16_t>& units, int nCountOverride = -1);
// A chip file of solid tiles, one per colour.
std::vector<uint8_t> SolidChipFile(const std::vector<uint16_t>& colours);
// A file of n units whose every byte tells the file and the unit apart.
std::vector<uint8_t> MarkedSheetFile(int nUnits, uint8_t byMark);

// The direction-coded sheet: chip tiles 0..7 are the direction colours,
// 8..15 the frame colours, 16 opaque white. Pattern unit f * 8 + d shows,
// in the 256 x 256 picture, direction colour d over tile rows 2..9 and
// columns 4..11, frame colour f over rows 10..13 of those columns, and
// white at row 15, columns 7 and 8 (pixels 112..143 x 240..255), the
// block the anchor (128, 248) stands on. Everything else is empty.
struct DirectionSheet {
    std::vector<uint8_t> chips;
    std::vector<uint8_t> patterns;
};
DirectionSheet MakeDirectionSheet();
uint16_t DirectionColour(int d);  // A4R4G4B4
uint16_t FrameColour(int f);
constexpr uint16_t kAnchorColour = 0xFFFF;
// A4R4G4B4 to A8R8G8B8.
uint32_t ExpandArgb4444(uint16_t c);

class ArchiveWriter;
// The entry ids of a sheet's chip and pattern files.
struct SheetIds {
    uint32_t chip, pat;
};
// Adds the direction-coded sheet's two files to an archive of the writer.
SheetIds AddDirectionSheet(ArchiveWriter& w, int nArchive);

// The character stores' three areas for a test that loads a sheet: Install
// points the field's chip, pattern and staging stores at them, Remove at
// nothing.
struct ChrStoreBuffers {
    std::vector<uint8_t> chip = std::vector<uint8_t>(64 * 1024);
    std::vector<uint8_t> pat = std::vector<uint8_t>(64 * 1024);
    std::vector<uint8_t> temp = std::vector<uint8_t>(256 * 1024);
    void Install();
    static void Remove();
};

} // namespace testkit
