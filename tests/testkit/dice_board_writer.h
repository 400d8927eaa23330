// The dice board's six tables for tests and the sample data: the board
// table of square and placement rows, offset tables of raw byte entries
// (event scripts, common scripts, motion scripts), the enemy table with its
// chip pairs and names, packed into archive 0x22 at the game's entries; a
// motion-script builder; and the board's shared sheet with the cells the
// board draws from.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "minigame/casino/casino_sheets.h"

namespace testkit {

class ArchiveWriter;

struct BoardSquareRow {
    uint16_t event = 0, back = 0, next = 0, branch = 0, x = 0, z = 0, type = 0;
};
struct BoardPlacementRow {
    uint16_t enemy1 = 0, dir1 = 0, enemy2 = 0, dir2 = 0;
};
struct BoardEnemyRow {
    uint16_t id = 0, hp = 0, first = 0, second = 0, cls = 0;
    uint32_t chips[3][2] = {};  // (chip file, pattern file)
    std::string name;
};

// DT22_T_SUGO: the header's two offsets, the square rows (ended by a row
// whose first word is 256 unless bTerminator is false), the placement rows.
std::vector<uint8_t> BoardTable(const std::vector<BoardSquareRow>& squares,
                                const std::vector<BoardPlacementRow>& placements, bool bTerminator = true);
// A table of 16-bit offsets, entry n at u16[n], each entry's bytes as given.
std::vector<uint8_t> BoardOffsetTable(const std::vector<std::vector<uint8_t>>& entries);
// DT22_T_SUGOEN: entry i from 1, ended by the id 999.
std::vector<uint8_t> BoardEnemyTable(const std::vector<BoardEnemyRow>& rows);

// A motion script as the tables hold it.
class MotionScript {
public:
    MotionScript& Pattern(uint16_t wPattern, uint16_t wWait) { return Op(1, {wPattern, wWait}); }
    MotionScript& Chip(uint16_t v) { return Op(2, {v}); }
    MotionScript& Sound(uint16_t v) { return Op(3, {v}); }
    MotionScript& Voice(uint16_t a, uint16_t b) { return Op(4, {a, b}); }
    MotionScript& Hit() { return Op(5, {}); }
    MotionScript& Effect(uint16_t a, uint16_t b) { return Op(6, {a, b}); }
    MotionScript& Shift(uint16_t a, uint16_t b, uint16_t c) { return Op(7, {a, b, c}); }
    MotionScript& StopEffect(uint16_t v) { return Op(8, {v}); }
    MotionScript& Raw(std::vector<uint8_t> bytes);
    std::vector<uint8_t> Bytes(bool bEnd = true) const;

private:
    MotionScript& Op(uint8_t byOp, std::vector<uint16_t> operands);
    std::vector<uint8_t> m_bytes;
};

struct BoardTables {
    std::vector<uint8_t> squares, events, common, enemies, playerMotion, enemyMotion;
};
// The archive entry index (low word of the id) of each table for a character.
std::map<int, std::vector<uint8_t>> BoardTableEntries(int nCharacter, const BoardTables& t);
// Archive 0x22 with the tables (and any more entries by index).
void AddBoardTables(ArchiveWriter& w, int nCharacter, const BoardTables& t,
                    std::map<int, std::vector<uint8_t>> more = {});

// ---- the board's shared sheet ("m02_0003" as the board draws it) ----
// Cells in texels of the 256 sheet, matching the texture rectangles the
// board's drawing takes: the number labels by kind (0..3), the plus and
// minus signs, the digits '0'..'9', the two pictures (kind 5's inside kind
// 4's), the shadow, the fork arrow, the chest rows and the step panel.
SSheetCell BoardLabelCell(int nKind);
SSheetCell BoardSignCell(bool bMinus);
SSheetCell BoardDigitCell(int nDigit);
SSheetCell BoardPictureCell(int nKind);
std::vector<SSheetCell> BoardSheetCells();
std::vector<uint8_t> BoardSheetFile();
uint32_t BoardSheetColour(const SSheetCell& cell);

}  // namespace testkit
