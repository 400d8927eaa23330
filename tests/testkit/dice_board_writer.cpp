/*
 * Turns plain row structs into the little-endian blocks of the dice board's tables and describes
 * the sheet that the board draws from. Each table builder fills byte records at fixed offsets and
 * hands them to a DataTableWriter, whose Build puts in the 16-bit offsets. The finished blocks are
 * gathered in a BoardTables, which BoardTableEntries keys by archive entry and AddBoardTables
 * passes on for packing. The sheet functions share one cell list, and a cell's place in that list
 * also picks its colour.
 */
#include "testkit/dice_board_writer.h"

#include <stdexcept>

#include "testkit/data_table_writer.h"
#include "testkit/sheet_writer.h"

namespace testkit {

namespace {

using W = DataTableWriter;

// Low byte first. The vector must already reach at + 1, since nothing here grows it.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t w)
{
    v[at] = static_cast<uint8_t>(w);
    v[at + 1] = static_cast<uint8_t>(w >> 8);
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t d)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(d >> (8 * i));
}

constexpr int kSquaresEntry = 0x3A;
constexpr int kEnemiesEntry = 0x3B;
constexpr int kPlayerMotionEntry = 0x3C;
constexpr int kEnemyMotionEntry = 0x3E;
// One entry per character, 0x3F to 0x4E for characters 0 to 15, which ends right below the common
// scripts at 0x4F.
constexpr int kEventsEntry = 0x3F;
constexpr int kCommonEntry = 0x4F;

}  // namespace

std::vector<uint8_t> BoardTable(const std::vector<BoardSquareRow>& squares,
                                const std::vector<BoardPlacementRow>& placements, bool bTerminator)
{
    // Seven words make a 14-byte row, so x of square 2 lands at 14 * 2 + 8 = 36. The end row is
    // sized in here and stays zero apart from its first word.
    std::vector<uint8_t> rows(14 * (squares.size() + (bTerminator ? 1 : 0)), 0);
    for (size_t i = 0; i < squares.size(); ++i) {
        const BoardSquareRow& s = squares[i];
        const uint16_t f[7] = {s.event, s.back, s.next, s.branch, s.x, s.z, s.type};
        for (int k = 0; k < 7; ++k)
            Put16(rows, 14 * i + 2 * k, f[k]);
    }
    if (bTerminator)
        Put16(rows, 14 * squares.size(), 256);
    std::vector<uint8_t> place(8 * placements.size(), 0);
    for (size_t i = 0; i < placements.size(); ++i) {
        const BoardPlacementRow& p = placements[i];
        const uint16_t f[4] = {p.enemy1, p.dir1, p.enemy2, p.dir2};
        for (int k = 0; k < 4; ++k)
            Put16(place, 8 * i + 2 * k, f[k]);
    }
    W w;
    const int r = w.AddRecord(rows);
    const int p = w.AddRecord(place);
    // Neither record has an index, so these two header words are the only way to find the square
    // rows and the placement rows.
    w.SetHeader({W::RecordAt(r), W::RecordAt(p)});
    return w.Build();
}

std::vector<uint8_t> BoardOffsetTable(const std::vector<std::vector<uint8_t>>& entries)
{
    W w;
    // With no header set, the index opens the block, which is what puts entry n's offset at
    // u16[n].
    const int index = w.AddIndex();
    for (const auto& e : entries)
        w.AddIndexed(index, e);
    return w.Build();
}

std::vector<uint8_t> BoardEnemyTable(const std::vector<BoardEnemyRow>& rows)
{
    W w;
    const int index = w.AddIndex();
    // Entry 0 is not an enemy.
    w.Append(index, W::Word(0));
    for (const BoardEnemyRow& e : rows) {
        // Layout of the 38 bytes: five words at 0 to 9, two zero bytes, three chip pairs from 12
        // to 35, and the name's offset at 36.
        std::vector<uint8_t> b(38, 0);
        const uint16_t f[5] = {e.id, e.hp, e.first, e.second, e.cls};
        for (int k = 0; k < 5; ++k)
            Put16(b, 2 * k, f[k]);
        for (int k = 0; k < 3; ++k) {
            Put32(b, 12 + 8 * k, e.chips[k][0]);
            Put32(b, 16 + 8 * k, e.chips[k][1]);
        }
        w.AddIndexed(index, b, {{36, e.name}});
    }
    // The end mark is a full-size record with 999 in the id word, and it has no name text.
    w.AddIndexed(index, W::Bytes(38, {{0, 999}}));
    return w.Build();
}

// Operands follow the opcode byte with no padding, so Pattern(1, 2) adds 01 01 00 02 00. Returning
// the builder lets calls be chained.
MotionScript& MotionScript::Op(uint8_t byOp, std::vector<uint16_t> operands)
{
    m_bytes.push_back(byOp);
    for (uint16_t w : operands) {
        m_bytes.push_back(static_cast<uint8_t>(w));
        m_bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return *this;
}

MotionScript& MotionScript::Raw(std::vector<uint8_t> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> MotionScript::Bytes(bool bEnd) const
{
    // The end byte goes on a copy, so the script can still be extended or read again afterwards.
    std::vector<uint8_t> v = m_bytes;
    if (bEnd)
        v.push_back(0);
    return v;
}

std::map<int, std::vector<uint8_t>> BoardTableEntries(int nCharacter, const BoardTables& t)
{
    // A larger number would run into the common entry: 0x3F + 16 is 0x4F.
    if (nCharacter < 0 || nCharacter > 15)
        throw std::out_of_range("no such character");
    return {{kSquaresEntry, t.squares},          {kEventsEntry + nCharacter, t.events},
            {kCommonEntry, t.common},            {kEnemiesEntry, t.enemies},
            {kPlayerMotionEntry, t.playerMotion}, {kEnemyMotionEntry, t.enemyMotion}};
}

void AddBoardTables(ArchiveWriter& w, int nCharacter, const BoardTables& t, std::map<int, std::vector<uint8_t>> more)
{
    // emplace keeps an entry that is already there, so a table the caller put in more under the
    // same index wins over the one from t.
    for (auto& [index, bytes] : BoardTableEntries(nCharacter, t))
        more.emplace(index, bytes);
    AddTableArchive(w, more);
}

// ---- sheet ----

SSheetCell BoardLabelCell(int nKind) { return {128, static_cast<SHORT>(16 * (nKind + 8)), 32, 16}; }

SSheetCell BoardSignCell(bool bMinus) { return {static_cast<SHORT>(bMinus ? 144 : 128), 192, 16, 16}; }

SSheetCell BoardDigitCell(int nDigit) { return {static_cast<SHORT>(128 + 8 * nDigit), 208, 8, 16}; }

// Any kind but 5 gets the wide cell.
SSheetCell BoardPictureCell(int nKind) { return nKind == 5 ? SSheetCell{224, 128, 32, 16} : SSheetCell{160, 128, 96, 16}; }

// The order is part of the contract: BoardSheetColour counts positions in this list, so inserting
// a cell shifts the colour number of those after it.
std::vector<SSheetCell> BoardSheetCells()
{
    std::vector<SSheetCell> v;
    for (int k = 0; k < 4; ++k)
        v.push_back(BoardLabelCell(k));
    v.push_back(BoardSignCell(false));
    v.push_back(BoardSignCell(true));
    for (int d = 0; d < 10; ++d)
        v.push_back(BoardDigitCell(d));
    v.push_back(BoardPictureCell(4));
    v.push_back(BoardPictureCell(5));
    v.push_back({128, 0, 16, 16});   // shadow
    v.push_back({64, 0, 32, 64});    // fork arrow
    for (int f = 0; f < 2; ++f)      // chest rows
        v.push_back({200, static_cast<SHORT>(50 * f), 50, 50});
    v.push_back({0, 128, 128, 64});  // step panel
    return v;
}

std::vector<uint8_t> BoardSheetFile() { return DdsFile(SHEET_SIZE, SHEET_SIZE, SheetPixels(BoardSheetCells(), 40)); }

uint32_t BoardSheetColour(const SSheetCell& cell)
{
    const std::vector<SSheetCell> cells = BoardSheetCells();
    for (size_t i = 0; i < cells.size(); ++i) {
        const SSheetCell& c = cells[i];
        // All four numbers must match a listed cell; a cell that only overlaps one yields 0. Digit
        // 3 sits at position 9 (four labels, two signs, digits 0 to 2), so its number is 49. The
        // 40 is the same base that BoardSheetFile passes, so change both together.
        if (c.x == cell.x && c.y == cell.y && c.w == cell.w && c.h == cell.h)
            return SheetCellColour(40 + static_cast<int>(i));
    }
    return 0;
}

}  // namespace testkit
