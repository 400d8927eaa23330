/*
 * Reads a text picture of the battle grid into one byte per cell and packs such cells into either
 * form of the map-hit file. The picture reader throws on a wrong shape, while the packers pad or
 * cut what they are given.
 */
#include "testkit/battle_grid_writer.h"

#include <cstdio>
#include <stdexcept>

#include "battle/battle.h"

namespace testkit {

std::vector<uint8_t> GridCells(const std::vector<std::string>& rows)
{
    if (rows.size() != BT_GRID)
        throw std::invalid_argument("a battle grid has 17 rows");
    std::vector<uint8_t> cells(BT_GRID_CELLS, 0);
    for (int z = 0; z < BT_GRID; ++z) {
        if (rows[z].size() != BT_GRID)
            throw std::invalid_argument("a battle grid row has 17 cells: " + rows[z]);
        for (int x = 0; x < BT_GRID; ++x)
            cells[z * BT_GRID + x] = rows[z][x] == '#' ? 1 : 0;
    }
    return cells;
}

void SetBattleGrid(const std::vector<std::string>& rows)
{
    const std::vector<uint8_t> cells = GridCells(rows);
    // The picture is fully checked by now, so a malformed one throws with the battle's old grid
    // untouched.
    for (int i = 0; i < BT_GRID_CELLS; ++i)
        g_Battle.m_MapHit[i] = cells[i];
}

std::vector<uint8_t> MapHitFull(uint16_t wordA, uint16_t wordB, const std::vector<uint8_t>& cells, uint8_t last)
{
    std::vector<uint8_t> b = {static_cast<uint8_t>(wordA), static_cast<uint8_t>(wordA >> 8),
                              static_cast<uint8_t>(wordB), static_cast<uint8_t>(wordB >> 8)};
    b.insert(b.end(), cells.begin(), cells.end());
    // Pads a short cell list with free cells and cuts a long one, so the last byte lands at offset
    // 293 whatever was passed.
    b.resize(4 + BT_GRID_CELLS, 0);
    b.push_back(last);
    return b;
}

std::vector<uint8_t> MapHitBitmap(const std::vector<uint8_t>& cells)
{
    std::vector<uint8_t> b(36, 0);
    // 36 bytes hold 288 bits, so the last of the 289 cells has none. Blocked cell 10 sets bit 2 of
    // byte 1.
    for (size_t i = 0; i < cells.size() && i < 288; ++i)
        if (cells[i])
            b[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    return b;
}

std::string DumpGridTable(const int* table)
{
    std::string s;
    for (int z = 0; z < BT_GRID; ++z) {
        for (int x = 0; x < BT_GRID; ++x) {
            char sz[16];
            std::snprintf(sz, sizeof(sz), "%3d", table[z * BT_GRID + x]);
            s += sz;
        }
        s += '\n';
    }
    return s;
}

}  // namespace testkit
