/*
 * Builds chip and pattern files in memory, all of them passing through ChrSheetFile for the count
 * and the byte order. The direction sheet is made in two halves that must agree: the order in
 * which colours are pushed fixes the tile numbers that the pattern cells then use.
 * AddDirectionSheet stores both halves in an archive, and ChrStoreBuffers supplies the memory a
 * sheet is loaded into.
 */
#include "testkit/chip_writer.h"

#include <cstddef>

#include "core/archive.h"
#include "field/chip_store.h"
#include "testkit/archive_writer.h"

namespace testkit {

std::vector<uint8_t> ChrSheetFile(const std::vector<uint16_t>& units, int nCountOverride)
{
    // An override changes only the count word; the units that follow are written in full either
    // way. Without one, a last unit short of 256 values is not counted.
    const std::size_t n = nCountOverride >= 0 ? static_cast<std::size_t>(nCountOverride) : units.size() / 256;
    std::vector<uint8_t> out;
    out.reserve(2 + units.size() * 2);
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(n >> 8));
    for (uint16_t w : units) {
        out.push_back(static_cast<uint8_t>(w & 0xFF));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

std::vector<uint8_t> SolidChipFile(const std::vector<uint16_t>& colours)
{
    std::vector<uint16_t> units;
    for (uint16_t c : colours)
        units.insert(units.end(), 256, c);
    return ChrSheetFile(units);
}

std::vector<uint8_t> MarkedSheetFile(int nUnits, uint8_t byMark)
{
    std::vector<uint16_t> units(static_cast<std::size_t>(nUnits) * 256);
    // As 7 is odd, the 256 low bytes within a unit all differ, and i / 256 shifts each unit by
    // one: unit 0 starts 0, 7, 14 and unit 1 starts 1, 8, 15.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<uint16_t>((byMark << 8) | ((i * 7 + i / 256) & 0xFF));
    return ChrSheetFile(units);
}

uint16_t DirectionColour(int d)
{
    static const uint16_t k[8] = {0xFF00, 0xF0F0, 0xF00F, 0xFFF0, 0xF0FF, 0xFF0F, 0xF840, 0xF488};
    // The mask wraps any number into the table: 8 reads entry 0 and -1 reads entry 7.
    return k[d & 7];
}

uint16_t FrameColour(int f)
{
    static const uint16_t k[8] = {0xF111, 0xF333, 0xF555, 0xF777, 0xF999, 0xFBBB, 0xFDDD, 0xF822};
    return k[f & 7];
}

uint32_t ExpandArgb4444(uint16_t c)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = (c >> (i * 4)) & 0xF;
        // Times 17 repeats the four bits, so 0 stays 0 and 15 becomes 255: 0xF840 gives
        // 0xFF884400.
        out |= (v * 17) << (i * 8);
    }
    return out;
}

DirectionSheet MakeDirectionSheet()
{
    std::vector<uint16_t> colours;
    for (int d = 0; d < 8; ++d)
        colours.push_back(DirectionColour(d));
    for (int f = 0; f < 8; ++f)
        colours.push_back(FrameColour(f));
    colours.push_back(kAnchorColour);
    DirectionSheet s;
    s.chips = SolidChipFile(colours);
    std::vector<uint16_t> units(64 * 256, 0xFFFF);
    for (int f = 0; f < 8; ++f) {
        for (int d = 0; d < 8; ++d) {
            uint16_t* u = &units[static_cast<std::size_t>(f * 8 + d) * 256];
            // For f = 2 and d = 3 this is unit 19, with tile 3 in the upper rows and tile 10
            // below.
            for (int row = 2; row <= 13; ++row)
                for (int col = 4; col <= 11; ++col)
                    u[row * 16 + col] = static_cast<uint16_t>(row <= 9 ? d : 8 + f);
            u[15 * 16 + 7] = 16;
            u[15 * 16 + 8] = 16;
        }
    }
    s.patterns = ChrSheetFile(units);
    return s;
}

SheetIds AddDirectionSheet(ArchiveWriter& w, int nArchive)
{
    const DirectionSheet s = MakeDirectionSheet();
    const int c = w.Add(nArchive, "DIRSHEET._CP", s.chips);
    const int p = w.Add(nArchive, "DIRSHEET._PT", s.patterns);
    return {MakeEntryId(static_cast<DWORD>(nArchive), static_cast<DWORD>(c)),
            MakeEntryId(static_cast<DWORD>(nArchive), static_cast<DWORD>(p))};
}

void ChrStoreBuffers::Install()
{
    // The stores get raw pointers, so the vectors must neither be resized nor destroyed before
    // Remove.
    SetChrStoreAreas(chip.data(), static_cast<DWORD>(chip.size()), pat.data(), static_cast<DWORD>(pat.size()),
                     temp.data(), static_cast<DWORD>(temp.size()));
}

void ChrStoreBuffers::Remove() { SetChrStoreAreas(nullptr, 0, nullptr, 0, nullptr, 0); }

} // namespace testkit
