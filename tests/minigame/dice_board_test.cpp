// The dice board's tables and board: loading the six tables into the
// text-table area (back to back, the limit, a failing table, no
// character), filling the squares, the near window, placing enemies and
// chests, the grid cells, the walk ahead, the backward searches, the enemy
// rows and the motion scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dice_fixture.h"

namespace {

using testkit::BoardSquareRow;
using testkit::MotionScript;

// Runs the MiniGame07 board functions on small hand-made tables and checks what they leave in the
// shared globals g_DiceBoard, g_BoardPiece and g_DiceGame. Build takes the long way: tables are
// written out, loaded, turned into squares and built around a character. Squares takes the short
// way and points the square table at bytes in memory, while the motion decoder tests pass their
// bytes in directly. Since the steps communicate through the globals, a table must be in place
// before squares are filled, and squares before anything is marked, walked or placed. Enemies and
// chests take piece numbers from 64 up.
class DiceBoard : public DiceTest {
protected:
    // The test board loaded, filled and built for character 0 standing on
    // a square.
    void Build(int nSquare = 0)
    {
        // The order matters: squares are filled from the loaded table, and the character's square
        // has to be set before MiniGame07_BuildBoard, which places pieces only around it.
        WriteBoard(0, TenSquareBoard());
        ASSERT_TRUE(MiniGame07_LoadTextTable(0));
        MiniGame07_FillSquares();
        g_BoardPiece[0].m_nSquare = nSquare;
        MiniGame07_BuildBoard(0);
    }
    // Squares of the given rows, the placement rows as given.
    static void Squares(const std::vector<BoardSquareRow>& rows, const std::vector<testkit::BoardPlacementRow>& place = {})
    {
        // Static because the table view keeps a bare pointer into these bytes, which tests still
        // use after this helper returns. Each call replaces the bytes, so only the latest board is
        // usable.
        static std::vector<uint8_t> s_Table;
        s_Table = testkit::BoardTable(rows, place);
        MiniGame07_ResetBoard();
        g_DiceBoard.m_Table[BOARD_TABLE_SQUARES] = STableView{s_Table.data(), static_cast<DWORD>(s_Table.size())};
        MiniGame07_FillSquares();
    }
    // Taking the flag as a member pointer lets one loop serve both m_bNear and m_bReach. The
    // indexes come out ascending, so expected lists must be written in that order.
    static std::vector<int> Marked(BYTE SBoardSquare::*pFlag)
    {
        std::vector<int> v;
        for (int i = 0; i < BOARD_SQUARES; ++i)
            if (g_DiceBoard.m_Square[i].*pFlag)
                v.push_back(i);
        return v;
    }
};

}  // namespace

TEST_F(DiceBoard, TheSixTablesLoadBackToBackAndTheAreaEndsBehindThem)
{
    const testkit::BoardTables t = TenSquareBoard();
    WriteBoard(0, t);
    ASSERT_TRUE(MiniGame07_LoadTextTable(0));
    // Listed in the order of the BOARD_TABLE_ indexes, because the loop below pairs entry i with
    // m_Table[i].
    const std::vector<uint8_t>* expected[BOARD_TABLE_COUNT] = {&t.squares, &t.events, &t.common,
                                                               &t.enemies, &t.playerMotion, &t.enemyMotion};
    // Moves on by each table's size, so a gap or an overlap between two tables shows up as a wrong
    // start for the next one.
    const BYTE* pAt = m_TextArea.data();
    for (int i = 0; i < BOARD_TABLE_COUNT; ++i) {
        const STableView& v = g_DiceBoard.m_Table[i];
        EXPECT_EQ(v.pData, pAt) << "table " << i;
        ASSERT_EQ(v.dwSize, expected[i]->size()) << "table " << i;
        EXPECT_EQ(0, std::memcmp(v.pData, expected[i]->data(), v.dwSize)) << "table " << i;
        pAt += v.dwSize;
    }
    // The main tables are gone; the free position lies behind the board's.
    EXPECT_EQ(GetTextTable(T_NAME).pData, nullptr);
    // Only a lower bound: the free position may lie further on than the last table's end, but
    // never inside the board's tables.
    EXPECT_GE(GetTextTableFreePos(), pAt);
}

TEST_F(DiceBoard, TheAreaLimitAllowsATableEndingExactlyOnIt)
{
    testkit::BoardTables t = TenSquareBoard();
    // The size of the five tables in front of the enemy motion. Giving the sixth the rest of
    // WORK_TEXT_TABLE_LIMIT makes the total land exactly on the limit, and one byte more must
    // fail.
    const size_t nFirst = t.squares.size() + t.events.size() + t.common.size() + t.enemies.size() + t.playerMotion.size();
    for (const size_t nExtra : {size_t{0}, size_t{1}}) {
        t.enemyMotion.assign(WORK_TEXT_TABLE_LIMIT - nFirst + nExtra, 0);
        WriteBoard(0, t);
        EXPECT_EQ(MiniGame07_LoadTextTable(0), nExtra == 0) << nExtra << " past the limit";
        // The failing round comes second, after a round that set this pointer, so it also shows
        // that a failed load does not leave the earlier view behind.
        EXPECT_EQ(g_DiceBoard.m_Table[BOARD_TABLE_ENEMY_MOTION].pData != nullptr, nExtra == 0);
        // The tables before the one that failed stay loaded.
        EXPECT_NE(g_DiceBoard.m_Table[BOARD_TABLE_PLAYER_MOTION].pData, nullptr);
    }
}

TEST_F(DiceBoard, ATableThatCannotBeReadEndsTheLoadingAndIsNeverRead)
{
    const testkit::BoardTables t = TenSquareBoard();
    testkit::ArchiveWriter w;
    const auto entries = testkit::BoardTableEntries(0, t);
    // Every number from 0 to 0x4F gets a file, with two filler bytes where the board has no table,
    // so a file's position in the directory equals its number.
    for (int i = 0; i <= 0x4F; ++i) {
        const std::string name = "T" + std::to_string(i) + ".TBL";
        if (i == 0x4F)  // the common scripts: stored bytes that are not compressed data
            w.AddRaw(0x22, name, {1, 2, 3, 4});
        else
            w.Add(0x22, name, entries.count(i) ? entries.at(i) : std::vector<uint8_t>{0xFF, 0xFF});
    }
    w.Write(m_strFolder);
    LoadArchiveDirs();
    EXPECT_FALSE(MiniGame07_LoadTextTable(0));
    EXPECT_NE(g_DiceBoard.m_Table[BOARD_TABLE_EVENTS].pData, nullptr);
    for (int i = BOARD_TABLE_COMMON; i < BOARD_TABLE_COUNT; ++i)
        EXPECT_EQ(g_DiceBoard.m_Table[i].pData, nullptr) << i;
    // The readers have to cope with the tables left null by the failed load: no script, no enemy,
    // and a motion list whose first entry is already the end.
    EXPECT_EQ(MiniGame07_GetCommonScript(0), nullptr);
    EXPECT_FALSE(MiniGame07_LoadEnemy(64, 1));
    MiniGame07_LoadEnemyMotion(64, 4);
    EXPECT_EQ(g_BoardPiece[64].m_Motion[0].nKind, MOTION_END);
}

// Character 16 is the first one past 0 to 15. The load still returns true with only the squares
// present, so a true result does not promise that all six tables are there.
TEST_F(DiceBoard, ACharacterOutsideTheSixteenEndsTheListAtItsEventTable)
{
    WriteBoard(0, TenSquareBoard());
    EXPECT_TRUE(MiniGame07_LoadTextTable(16));
    EXPECT_NE(g_DiceBoard.m_Table[BOARD_TABLE_SQUARES].pData, nullptr);
    for (int i = BOARD_TABLE_EVENTS; i < BOARD_TABLE_COUNT; ++i)
        EXPECT_EQ(g_DiceBoard.m_Table[i].pData, nullptr) << i;
}

TEST_F(DiceBoard, SquaresAreFilledUpToTheTerminatorOrTheTableEnd)
{
    struct Case {
        const char* name;
        int nRows;
        bool bTerminator;
        int nCount;
    };
    for (const Case& c : {Case{"ten and the end row", 10, true, 10}, Case{"256 without an end row", 256, false, 256},
                          Case{"300 rows stop at 256", 300, false, 256}, Case{"rows that run out", 7, false, 7}}) {
        std::vector<BoardSquareRow> rows;
        // The x of row i is 10 * i, which lets the last filled square prove which row it came
        // from: 256 squares end at 2550, seven at 60.
        for (int i = 0; i < c.nRows; ++i)
            rows.push_back({static_cast<uint16_t>(i % 200), 0, 0, 0, static_cast<uint16_t>(10 * i), 5, 1});
        Squares(rows);
        EXPECT_EQ(g_DiceBoard.m_nSquareCount, c.nCount) << c.name;
        const SBoardSquare& last = g_DiceBoard.m_Square[c.nCount - 1];
        EXPECT_EQ(last.m_fX, 10.0f * static_cast<float>(c.nCount - 1)) << c.name;
        EXPECT_EQ(last.m_nType, 1) << c.name;
        // With all 256 squares filled there is no element behind the last one to look at, so the
        // check for an unused square is left out.
        if (c.nCount < BOARD_SQUARES) {
            const SBoardSquare& past = g_DiceBoard.m_Square[c.nCount];
            EXPECT_EQ(past.m_nEvent, -1) << c.name;
            EXPECT_EQ(past.m_nType, -1) << c.name;
            EXPECT_EQ(past.m_fX, 0.0f) << c.name;
        }
    }
}

// The limit holds for each axis on its own and includes 1000. From (2000, 2000), x 3000 is near
// and 3001 is not, x 1000 is near and 999 is not. Square 3 is off by 1000 on both axes, about 1414
// in a straight line, and still counts.
TEST_F(DiceBoard, TheNearWindowReachesExactlyAThousandUnits)
{
    Squares({{0, 0, 0, 0, 2000, 2000, 0},
             {0, 0, 0, 0, 3000, 2000, 0},
             {0, 0, 0, 0, 3001, 2000, 0},
             {0, 0, 0, 0, 1000, 1000, 0},
             {0, 0, 0, 0, 999, 2000, 0},
             {0, 0, 0, 0, 2000, 3000, 0}});
    MiniGame07_MarkNear(0);
    EXPECT_EQ(Marked(&SBoardSquare::m_bNear), (std::vector<int>{0, 1, 3, 5}));
}

TEST_F(DiceBoard, PiecesArePlacedOnNearSquaresByType)
{
    using P = testkit::BoardPlacementRow;
    Squares({{0, 0, 0, 0, 1000, 1000, 7},   // one enemy
             {0, 0, 0, 0, 1100, 1000, 7},   // two enemies
             {0, 0, 0, 0, 1200, 1000, 0},   // plain: never an enemy
             {0, 0, 0, 0, 1300, 1000, 7},   // a second enemy alone: none
             {0, 0, 0, 0, 1400, 1000, 2},   // a chest
             {0, 0, 0, 0, 3000, 1000, 7}},  // far: nothing
            {P{4, 1, 0, 0}, P{1, 0, 2, 3}, P{1, 0, 0, 0}, P{0, 0, 5, 2}, P{0, 0, 0, 0}, P{1, 1, 0, 0}});
    // Enemy numbers in the placement rows start at 1 and the chip list at 0, so enemies 1, 2 and 4
    // use entries 0, 1 and 3. Number 0 means no enemy.
    g_DiceBoard.m_awEnemyChip[0] = 41;
    g_DiceBoard.m_awEnemyChip[1] = 42;
    g_DiceBoard.m_awEnemyChip[3] = 44;
    ASSERT_TRUE(MiniGame07_PlacePieces(0));
    const SBoardSquare* sq = g_DiceBoard.m_Square;
    // Pieces are handed out from 64 in square order, enemies and chests from the same run: 64,
    // then 65 and 66 for the pair, then 67 for the chest. Squares left empty use up no number.
    EXPECT_EQ(sq[0].m_nOccupant1, 64);
    EXPECT_EQ(sq[1].m_nOccupant1, 65);
    EXPECT_EQ(sq[1].m_nOccupant2, 66);
    EXPECT_EQ(sq[2].m_nOccupant1, -1);
    EXPECT_EQ(sq[3].m_nOccupant1, -1);
    EXPECT_EQ(sq[4].m_nOccupant1, 67);
    EXPECT_EQ(sq[5].m_nOccupant1, -1);
    struct Piece {
        int n, nState;
        float x, z, fAngle;
        WORD wChip;
    };
    // A lone piece stands at the square's x, a pair 32 to either side (1100 gives 1068 and 1132),
    // and z is 40 less than the square's. Facings 0, 1 and 3 become 270, 315 and 45 degrees, which
    // is 45 a step from 270, wrapped at 360. The chest faces 180.
    for (const Piece& e : {Piece{64, 2, 1000, 960, 315, 44}, Piece{65, 2, 1068, 960, 270, 41},
                           Piece{66, 2, 1132, 960, 45, 42}, Piece{67, 3, 1400, 960, 180, 0}}) {
        const SBoardPiece& p = g_BoardPiece[e.n];
        EXPECT_EQ(p.m_nState, e.nState) << e.n;
        EXPECT_EQ(p.m_fX, e.x) << e.n;
        EXPECT_EQ(p.m_fZ, e.z) << e.n;
        EXPECT_EQ(p.m_fAngle, e.fAngle) << e.n;
        EXPECT_EQ(p.m_wChipSlot, e.wChip) << e.n;
        // New pieces start fully transparent with the fade already set.
        EXPECT_EQ(p.m_fAlpha, 0.0f) << e.n;
        EXPECT_EQ(p.m_nFade, 1) << e.n;
    }
    EXPECT_EQ(g_BoardPiece[68].m_nState, PIECE_FREE);
}

// Pieces 64 to 127 are 64 in number, enough for 32 squares with two enemies each. Square 31 gets
// the last one, 127; square 32 finds none, stays empty and makes the call return false. The
// squares lie one unit apart so that all 40 are near.
TEST_F(DiceBoard, PlacingStopsWhenTheBoardsPiecesRunOut)
{
    std::vector<BoardSquareRow> rows;
    std::vector<testkit::BoardPlacementRow> place;
    for (int i = 0; i < 40; ++i) {
        rows.push_back({0, 0, 0, 0, static_cast<uint16_t>(1000 + i), 1000, 7});
        place.push_back({1, 0, 2, 0});
    }
    Squares(rows, place);
    EXPECT_FALSE(MiniGame07_PlacePieces(0));
    EXPECT_EQ(g_DiceBoard.m_Square[31].m_nOccupant2, 127);
    EXPECT_EQ(g_DiceBoard.m_Square[32].m_nOccupant1, -1);
}

TEST_F(DiceBoard, GridCellsAroundNearSquaresAreClampedToTheBoard)
{
    Squares({{0, 0, 0, 0, 100, 100, 0}, {0, 0, 0, 0, 4000, 4000, 0}, {0, 0, 0, 0, 2600, 100, 0}});
    // Set by hand because these squares are too far apart for one near window to hold them all.
    for (int i = 0; i < 3; ++i)
        g_DiceBoard.m_Square[i].m_bNear = 1;
    MiniGame07_MarkGridCells();
    std::vector<std::pair<int, int>> cells;
    for (int c = 0; c < BOARD_GRID; ++c)
        for (int r = 0; r < BOARD_GRID; ++r)
            if (g_DiceBoard.m_byGrid[c][r]) {
                cells.push_back({c, r});
                EXPECT_EQ(g_DiceBoard.m_afGridOrigin[c][r][0], 512.0f * static_cast<float>(c));
                EXPECT_EQ(g_DiceBoard.m_afGridOrigin[c][r][1], 512.0f * static_cast<float>(r));
            }
    // (100, 100): columns and rows 0..2; (4000, 4000): 4..7; (2600, 100):
    // columns 2..7, rows 0..2.
    std::vector<std::pair<int, int>> expected;
    // The expected span runs from three cells before the square's own to two after it, cut off at
    // the edges. With cells of 512, x 2600 lies in column 5, giving 2 to 7; 4000 lies in 7, giving
    // 4 to 9, cut to 7. The loops nest as above, so both lists have the same order.
    for (int c = 0; c < BOARD_GRID; ++c)
        for (int r = 0; r < BOARD_GRID; ++r)
            if ((c < 3 && r < 3) || (c >= 4 && r >= 4) || (c >= 2 && r < 3))
                expected.push_back({c, r});
    EXPECT_EQ(cells, expected);
}

TEST_F(DiceBoard, WalkingAheadMarksTheReachableSquares)
{
    Build();
    struct Case {
        const char* name;
        int nCount, nFrom, nMark;
        std::vector<int> reach, near;
    };
    // The start square is marked too, even with count 0. From 1 with three steps the ways are
    // 1-2-3-4 and 1-2-6-7. From 2 with five steps, the way over 3 ends at 4 with steps to spare,
    // and the stop square itself is still marked. A mark value that is neither reach nor near
    // changes nothing.
    for (const Case& c : {Case{"count 0", 0, 1, WALK_MARK_REACH, {1}, {}},
                          Case{"a fork takes both ways", 3, 1, WALK_MARK_REACH, {1, 2, 3, 4, 6, 7}, {}},
                          Case{"a stop square ends a way", 5, 2, WALK_MARK_REACH, {2, 3, 4, 6, 7, 8, 9}, {}},
                          Case{"the near mark", 1, 7, WALK_MARK_NEAR, {}, {7, 8}},
                          Case{"no mark", 3, 0, 5, {}, {}},
                          Case{"past the last square", 4, 8, WALK_MARK_REACH, {8, 9}, {}}}) {
        // Both flags are cleared so that a case sees only the marks of its own walk.
        for (SBoardSquare& sq : g_DiceBoard.m_Square)
            sq.m_bReach = sq.m_bNear = 0;
        MiniGame07_WalkAhead(c.nCount, c.nFrom, c.nMark);
        EXPECT_EQ(Marked(&SBoardSquare::m_bReach), c.reach) << c.name;
        EXPECT_EQ(Marked(&SBoardSquare::m_bNear), c.near) << c.name;
    }
}

TEST_F(DiceBoard, BackwardSearchesFollowBackLinksAndStopAtACycle)
{
    // A row without a back link leads to the square one below it, so only the jump and the cycle
    // need links of their own.
    std::vector<BoardSquareRow> rows(120);
    rows[3].type = 5;
    rows[50].event = 41;
    rows[60].back = 3;  // jumps over the event square
    rows[100].event = 108;
    rows[110].back = 112;
    rows[112].back = 110;  // a cycle of back links
    Squares(rows);
    struct Case {
        int nFrom, nCheckpoint, nEventSquare;
    };
    // A search starts with the square itself (3 finds 3), and 0 means nothing was found. From 60
    // the link to 3 skips the event on 50, while 55 walks down and meets it. 112 and 110 point at
    // each other, so the search has to give up there, and 300 lies outside the board.
    for (const Case& c : {Case{0, 0, 0}, Case{3, 3, 0}, Case{49, 3, 0}, Case{55, 3, 50}, Case{60, 3, 0},
                          Case{105, 3, 100}, Case{112, 0, 0}, Case{300, 0, 0}}) {
        EXPECT_EQ(MiniGame07_FindCheckpointBack(c.nFrom), c.nCheckpoint) << c.nFrom;
        EXPECT_EQ(MiniGame07_FindEventSquareBack(c.nFrom), c.nEventSquare) << c.nFrom;
    }
}

TEST_F(DiceBoard, EnemiesLoadFromTheirRowsIntoTheBattlesList)
{
    Build();
    ASSERT_TRUE(MiniGame07_LoadEnemy(70, 2));
    const SBoardPiece& p = g_BoardPiece[70];
    EXPECT_EQ(p.m_nHp, 3);
    EXPECT_EQ(p.m_nMaxHp, 3);
    EXPECT_EQ(p.m_nDieMin, 2);
    EXPECT_EQ(p.m_nDieMax, 4);
    EXPECT_EQ(p.m_nClass, 1);
    EXPECT_STREQ(p.m_pszName, "Bat");
    EXPECT_NE(p.m_awChip[0], CHR_CHIP_NONE);
    EXPECT_EQ(p.m_wChipSlot, p.m_awChip[0]);
    EXPECT_EQ(g_DiceGame.m_nEnemyCount, 1);
    EXPECT_EQ(g_DiceGame.m_anEnemy[0], 70);

    // A failed load must not take a place in the battle's list: piece 71 can still join afterwards
    // as the second enemy, and only the third is turned away by the limit of two.
    EXPECT_FALSE(MiniGame07_LoadEnemy(71, 5)) << "an id the table lacks";
    EXPECT_EQ(g_BoardPiece[71].m_nHp, 0);
    ASSERT_TRUE(MiniGame07_LoadEnemy(71, 1));
    EXPECT_FALSE(MiniGame07_LoadEnemy(72, 1)) << "a third enemy";
    EXPECT_EQ(g_DiceGame.m_nEnemyCount, 2);
    EXPECT_EQ(g_BoardPiece[72].m_nHp, 0);
}

TEST_F(DiceBoard, AnEnemyNameOutsideItsTableIsEmpty)
{
    testkit::BoardTables t = TenSquareBoard();
    t.enemies = testkit::BoardEnemyTable({{7, 2, 1, 1, 0, {}, ""}});
    // The name offset of row 1 pointed past the table's end.
    const size_t nRow = t.enemies[2] | t.enemies[3] << 8;
    // Bytes 36 and 37 of the row hold the name's offset, low byte first. 0xF0 and 0xFF make 65520,
    // far behind the end of this small table. The loader must then give an empty string, not a
    // pointer outside the table.
    t.enemies[nRow + 36] = 0xF0;
    t.enemies[nRow + 37] = 0xFF;
    WriteBoard(0, t);
    ASSERT_TRUE(MiniGame07_LoadTextTable(0));
    ASSERT_TRUE(MiniGame07_LoadEnemy(64, 7));
    EXPECT_STREQ(g_BoardPiece[64].m_pszName, "");
}

TEST_F(DiceBoard, MotionScriptsDecodeByteByByteIntoEntries)
{
    struct Entry {
        int nKind, nValue, nValue2;
        float fFactor;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<Entry> entries;  // then the end entry
    };
    // A pattern entry has the pattern as its kind and the wait as its value; the other commands
    // get negative kinds. Effect's first argument chooses between -6 and -7, and the shift's 50 is
    // a percentage, stored as 0.5. Unknown bytes are skipped one at a time without operands, and a
    // command whose operands run past the size is dropped whole.
    const std::vector<Case> cases = {
        {"a pattern and its wait", MotionScript().Pattern(3, 120).Bytes(), {{3, 120, 0, 0}}},
        {"a wait of 0 is 10", MotionScript().Pattern(5, 0).Bytes(), {{5, 10, 0, 0}}},
        {"chip, sound, stop", MotionScript().Chip(2).Sound(44).StopEffect(9).Bytes(),
         {{-2, 2, 0, 0}, {-3, 44, 0, 0}, {-9, 9, 0, 0}}},
        {"a voice without a second", MotionScript().Voice(1900, 0).Bytes(), {{-4, 1900, 0, 0}}},
        {"the hit", MotionScript().Hit().Bytes(), {{-5, 10, 0, 0}}},
        {"effects turned and at the enemy", MotionScript().Effect(128, 35).Effect(1, 33).Bytes(),
         {{-6, 35, 0, 0}, {-7, 33, 0, 0}}},
        {"a shift", MotionScript().Shift(330, 250, 50).Bytes(), {{-8, 330, 250, 0.5f}}},
        {"bytes 9 and above are skipped", MotionScript().Raw({9, 200, 255}).Pattern(1, 30).Bytes(), {{1, 30, 0, 0}}},
        {"the end byte stops", MotionScript().Pattern(1, 30).Raw({0}).Pattern(2, 30).Bytes(), {{1, 30, 0, 0}}},
        {"an operand cut by the table's end", MotionScript().Pattern(1, 30).Raw({1, 4}).Bytes(false), {{1, 30, 0, 0}}},
    };
    for (const Case& c : cases) {
        // All cases decode into piece 64, so old entries lie behind a shorter script. After the
        // three entries of chip, sound and stop, the single voice must write its own end into
        // entry 1, or the old sound would still follow.
        MiniGame07_DecodeMotion(64, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        const SBoardPiece& p = g_BoardPiece[64];
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(p.m_Motion[i].nKind, c.entries[i].nKind) << c.name << " entry " << i;
            EXPECT_EQ(p.m_Motion[i].nValue, c.entries[i].nValue) << c.name << " entry " << i;
            EXPECT_EQ(p.m_Motion[i].nValue2, c.entries[i].nValue2) << c.name << " entry " << i;
            EXPECT_FLOAT_EQ(p.m_Motion[i].fFactor, c.entries[i].fFactor) << c.name << " entry " << i;
        }
        EXPECT_EQ(p.m_Motion[c.entries.size()].nKind, MOTION_END) << c.name;
        EXPECT_EQ(p.m_Motion[c.entries.size()].nValue, 10) << c.name;
    }
}

TEST_F(DiceBoard, AVoiceWithTwoChoicesTakesTheFirstOnAnOddDraw)
{
    const std::vector<uint8_t> b = MotionScript().Voice(1900, 1901).Bytes();
    for (DWORD seed = 1; seed < 20; ++seed) {
        SetRandomSeed(seed);
        // Repeats the decoder's draw. Seeding again with the same value afterwards gives the
        // decoder the same number, which works only while the voice choice is its first draw after
        // seeding.
        const bool bOdd = Random() % 100 % 2 == 1;
        SetRandomSeed(seed);
        MiniGame07_DecodeMotion(64, b.data(), static_cast<DWORD>(b.size()));
        EXPECT_EQ(g_BoardPiece[64].m_Motion[0].nValue, bOdd ? 1900 : 1901) << seed;
    }
}

// Pattern numbers equal the entry index, so kind 98 in entry 98 shows that 99 patterns were kept
// in order. Entry 99 is reserved for the end, however long the script is.
TEST_F(DiceBoard, AMotionScriptStopsAtNinetyNineEntriesAndTheEnd)
{
    MotionScript m;
    for (int i = 0; i < 150; ++i)
        m.Pattern(static_cast<uint16_t>(i), 10);
    const std::vector<uint8_t> b = m.Bytes();
    MiniGame07_DecodeMotion(64, b.data(), static_cast<DWORD>(b.size()));
    EXPECT_EQ(g_BoardPiece[64].m_Motion[98].nKind, 98);
    EXPECT_EQ(g_BoardPiece[64].m_Motion[99].nKind, MOTION_END);
}

TEST_F(DiceBoard, MotionTypesPickTheirEntriesOfThePlayerAndEnemyTables)
{
    testkit::BoardTables t = TenSquareBoard();
    std::vector<std::vector<uint8_t>> player, enemy;
    // Each script carries its own index in its pattern number, from 100 for players and 200 for
    // enemies, so the decoded kind tells which entry was picked.
    for (int i = 0; i < 12; ++i)
        player.push_back(MotionScript().Pattern(static_cast<uint16_t>(100 + i), 10).Bytes());
    for (int i = 0; i < 9; ++i)
        enemy.push_back(MotionScript().Pattern(static_cast<uint16_t>(200 + i), 10).Bytes());
    t.playerMotion = testkit::BoardOffsetTable(player);
    t.enemyMotion = testkit::BoardOffsetTable(enemy);
    WriteBoard(0, t);
    ASSERT_TRUE(MiniGame07_LoadTextTable(0));
    struct Case {
        int nPiece, nType, nKind;
        bool bEnemy;
    };
    // The class selects the group of enemy scripts. Setting it directly spares loading an enemy
    // row.
    g_BoardPiece[65].m_nClass = 2;
    // Players have four entries each, for types 4, 5, 6 and 10: character 2 with type 5 reads 2 *
    // 4 + 1 = 9, and type 10 takes the fourth, so character 0 reads 3. Enemy classes have three,
    // for types 4 to 6: class 2 with type 6 reads 2 * 3 + 2 = 8. Other types leave just the end
    // entry.
    for (const Case& c : {Case{2, 4, 108, false}, Case{2, 5, 109, false}, Case{2, 6, 110, false},
                          Case{2, 10, 111, false}, Case{0, 10, 103, false}, Case{2, 7, MOTION_END, false},
                          Case{65, 4, 206, true}, Case{65, 6, 208, true}, Case{65, 10, MOTION_END, true}}) {
        if (c.bEnemy)
            MiniGame07_LoadEnemyMotion(c.nPiece, c.nType);
        else
            MiniGame07_LoadPlayerMotion(c.nPiece, c.nType);
        EXPECT_EQ(g_BoardPiece[c.nPiece].m_Motion[0].nKind, c.nKind) << c.nPiece << " type " << c.nType;
    }
}

TEST_F(DiceBoard, CharacterSetsNameTheirChipAndPatternFiles)
{
    struct Case {
        int nCharacter, nSlot;
        bool bAlternate;
        DWORD dwChip, dwPattern;
    };
    // The distance from chip to pattern number varies by set: 4 for characters 0 and 1, 8 for
    // character 2, 5 for the alternate set of 6. No single offset would do. A character outside
    // the sixteen gets 0 for both.
    for (const Case& c : {Case{0, 0, false, 0x270000, 0x270004}, Case{1, 0, false, 0x270388, 0x27038C},
                          Case{2, 0, false, 0x70020, 0x70028}, Case{6, 0, true, 0x270458, 0x27045D},
                          Case{6, 1, true, 0x270459, 0x27045E}, Case{6, 4, true, 0x27045A, 0x27045F},
                          Case{6, 6, true, 0x27045B, 0x270460}, Case{16, 0, false, 0, 0}}) {
        // Left unset on purpose of the check: the function has to write both values in every case,
        // including the one without a set.
        DWORD dwChip, dwPattern;
        MiniGame07_GetCharSetPair(c.nCharacter, c.nSlot, c.bAlternate, &dwChip, &dwPattern);
        EXPECT_EQ(dwChip, c.dwChip) << c.nCharacter << "/" << c.nSlot;
        EXPECT_EQ(dwPattern, c.dwPattern) << c.nCharacter << "/" << c.nSlot;
    }
}

TEST_F(DiceBoard, BuildingLoadsTheCharactersChipsAndPlacesTheNearPieces)
{
    Build(1);
    const SBoardPiece& p = g_BoardPiece[0];
    for (int k = 0; k < PIECE_CHIPS; ++k)
        EXPECT_NE(p.m_awChip[k], CHR_CHIP_NONE) << k;
    EXPECT_EQ(p.m_wChipSlot, p.m_awChip[0]);
    // CHR_SLOT_COUNT is the first slot number past the end and has to give no texture.
    EXPECT_EQ(MiniGame07_GetChipTexture(CHR_SLOT_COUNT, 0), nullptr);
    // Two enemies on square 5, a chest on square 6; nothing on plain square 1.
    EXPECT_EQ(g_DiceBoard.m_Square[5].m_nOccupant1, 64);
    EXPECT_EQ(g_DiceBoard.m_Square[5].m_nOccupant2, 65);
    EXPECT_EQ(g_DiceBoard.m_Square[6].m_nOccupant1, 66);
    EXPECT_EQ(g_DiceBoard.m_Square[1].m_nOccupant1, -1);
    EXPECT_NE(g_DiceBoard.m_pTexture[BOARD_TEX_SHARED], nullptr);
}

TEST_F(DiceBoard, ChipFramesTurnWithTheFacingUnlessFixed)
{
    struct Case {
        int nFrame;
        float fAngle;
        bool bFixed;
        int nResult;
    };
    // The angle is rounded to the nearest of eight directions, shifted by two and added to eight
    // times the frame. 22.4 rounds to 0 and gives 2, 22.5 rounds up and gives 3; frame 1 at 90
    // gives 8 + 2 + 2 = 12; 270 gives 6 + 2, which wraps to 0. Negative angles and full turns wrap
    // as well, and a fixed chip returns its frame unchanged.
    for (const Case& c : {Case{0, 0.0f, false, 2}, Case{0, 22.4f, false, 2}, Case{0, 22.5f, false, 3},
                          Case{1, 90.0f, false, 12}, Case{0, 270.0f, false, 0}, Case{0, 315.0f, false, 1},
                          Case{0, -45.0f, false, 1}, Case{2, 720.0f, false, 18}, Case{5, 90.0f, true, 5}})
        EXPECT_EQ(MiniGame07_ChipFrame(c.nFrame, c.fAngle, c.bFixed), c.nResult) << c.fAngle;
}

TEST_F(DiceBoard, AreaMusicFollowsTheCharactersSquare)
{
    // The pairs sit on both sides of each border, so a border moved by one square fails: 0 to 21,
    // 22 to 66, 67 to 93, 94 to 132, and from 133 on. Only the piece's square number is set, as no
    // board needs to be loaded.
    for (const auto& [nSquare, nMusic] : std::vector<std::pair<int, int>>{
             {0, 10}, {21, 10}, {22, 11}, {66, 11}, {67, 12}, {93, 12}, {94, 13}, {132, 13}, {133, 14}}) {
        g_BoardPiece[0].m_nSquare = nSquare;
        EXPECT_EQ(MiniGame07_AreaMusic(0), nMusic) << nSquare;
    }
}
