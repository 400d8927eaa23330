/*
 * Checks how the battle grid's blocked cells are loaded and how the breakable floor follows them.
 * The loading tests write a map-hit file into a game folder made for the test, loose or inside an
 * archive, and compare what arrives in g_Battle. The floor tests change that grid, or the fade in
 * g_BreakMap, and rebuild a mesh with one tile per free cell in the index order z * 17 + x. The
 * last tests let a boss break cells and search the grid for the paths that remain.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include "battle/battle_map.h"
#include "core/app_state.h"
#include "core/archive.h"
#include "core/frame_util.h"
#include "grid_scene.h"
#include "testkit/archive_writer.h"
#include "testkit/real_device.h"
#include "win_base.h"
#include "win_file.h"

namespace {

using gridtest::GridScene;
using testkit::BtMagic;

// A loose data folder holding map-hit files.
struct LooseMaps : ::testing::Test {
    std::string folder, savedDataDir;
    BYTE savedUseArchive = 0;
    void SetUp() override
    {
        folder = testkit::MakeGameFolder();
        savedDataDir = g_szDataDir;
        savedUseArchive = g_bUseArchive;
        g_bUseArchive = 0;
        std::snprintf(g_szDataDir, sizeof(g_szDataDir), "%s\\", VrnToWindowsPath(folder).c_str());
    }
    void TearDown() override
    {
        std::snprintf(g_szDataDir, sizeof(g_szDataDir), "%s", savedDataDir.c_str());
        g_bUseArchive = savedUseArchive;
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }
    // The folder is fixed, so tests must pass "bm01" to the loader. The stream is a temporary that
    // closes at the end of the statement, so the file is complete before it is loaded.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string dir = folder + "/map/x-file/bm01";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/" + name + ".bmh", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(LooseMaps, TheFullFormIsCopiedWithItsWords)
{
    testkit::BattleFixture fx;
    std::vector<uint8_t> cells(BT_GRID_CELLS, 0);
    cells[0] = 1;
    // 5 * 17 + 3 = 88 is cell (3, 5). The 7 must come back as 7: the full form keeps the byte and
    // does not reduce it to blocked or free.
    cells[5 * 17 + 3] = 7;
    Write("BM0101", testkit::MapHitFull(0x1234, 0xBEEF, cells, 0x5A));
    ASSERT_TRUE(g_Battle.LoadBattleMapHit("bm01", "BM0101"));
    EXPECT_EQ(g_Battle.m_wMapHitHeader[0], 0x1234);
    EXPECT_EQ(g_Battle.m_wMapHitHeader[1], 0xBEEF);
    EXPECT_EQ(g_Battle.m_byMapHitTail, 0x5A);
    EXPECT_EQ(g_Battle.GetMapHit(3, 5), 7);
    EXPECT_EQ(g_Battle.GetMapHit(0, 0), 1);
    g_Battle.CalcMapBounds();
    EXPECT_EQ(std::vector<int>(g_Battle.m_byMapBounds, g_Battle.m_byMapBounds + 4), (std::vector<int>{0, 17, 0, 17}));
}

TEST_F(LooseMaps, TheBitmapFormBlocksItsBitsAndLeavesTheLastCellFree)
{
    testkit::BattleFixture fx;
    // 36 bytes are 288 bits for 289 cells, so cell 288, at (16, 16), has no bit and stays free.
    // The header words do not come from the file, or these bytes would give 0xFFFF.
    Write("BM0102", std::vector<uint8_t>(36, 0xFF));
    ASSERT_TRUE(g_Battle.LoadBattleMapHit("bm01", "BM0102"));
    for (int i = 0; i < 288; ++i)
        ASSERT_EQ(g_Battle.m_MapHit[i], 1) << i;
    EXPECT_EQ(g_Battle.m_MapHit[288], 0);
    EXPECT_EQ(g_Battle.m_wMapHitHeader[0], 16594);
    EXPECT_EQ(g_Battle.m_wMapHitHeader[1], 0);
    g_Battle.CalcMapBounds();
    EXPECT_EQ(std::vector<int>(g_Battle.m_byMapBounds, g_Battle.m_byMapBounds + 4), (std::vector<int>{16, 17, 16, 17}));
    // Another size, with a picture: bit i of the grid.
    std::vector<uint8_t> cells = testkit::GridCells(gridtest::kOpen);
    cells[2 * 17 + 9] = 1;
    std::vector<uint8_t> bitmap = testkit::MapHitBitmap(cells);
    // 100 bytes are still read as a bitmap, and the filling after the bits must not change the
    // cells.
    bitmap.resize(100, 0xEE);
    Write("BM0103", bitmap);
    ASSERT_TRUE(g_Battle.LoadBattleMapHit("bm01", "BM0103"));
    EXPECT_EQ(g_Battle.GetMapHit(9, 2), 1);
    EXPECT_EQ(g_Battle.GetMapHit(8, 2), 0);
    // Too short, missing.
    Write("BM0104", std::vector<uint8_t>(35, 0xFF));
    EXPECT_FALSE(g_Battle.LoadBattleMapHit("bm01", "BM0104"));
    EXPECT_FALSE(g_Battle.LoadBattleMapHit("bm01", "BM0199"));
    EXPECT_EQ(g_Battle.m_MapHit[0], 0);
}

TEST(GridMapBounds, NoFreeCell)
{
    GridScene s(std::vector<std::string>(17, std::string(17, '#')));
    g_Battle.CalcMapBounds();
    // With no free cell the low edge is 17 and the high edge 1, so a loop from low to high makes
    // no pass.
    EXPECT_EQ(std::vector<int>(g_Battle.m_byMapBounds, g_Battle.m_byMapBounds + 4), (std::vector<int>{17, 1, 17, 1}));
}

TEST(GridMapArchive, EntriesAreTheFullFormOrRefused)
{
    testkit::BattleFixture fx;
    const std::string folder = testkit::MakeGameFolder();
    const std::string savedProgramDir = g_szProgramDir;
    const BYTE savedUseArchive = g_bUseArchive;
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(folder).c_str());
    std::vector<BYTE> dirTable(ARCHIVE_DIR_TABLE_SIZE), readBuffer(1 << 20);
    testkit::ArchiveWriter w;
    std::vector<uint8_t> cells(BT_GRID_CELLS, 0);
    cells[100] = 1;
    std::vector<uint8_t> longer = testkit::MapHitFull(3, 4, cells, 9);
    // Two header words, 289 cells and a tail byte make 294 bytes, so the entry of 293 is one short
    // and is refused; the bitmap form is not tried for it. In this longer entry the tail is read
    // at its fixed place and gives 9, not the 0x77 at the end.
    longer.resize(400, 0x77);
    w.Add(BT_MAPHIT_ARCHIVE, "BM0201._MH", testkit::MapHitFull(1, 2, cells, 9));
    w.Add(BT_MAPHIT_ARCHIVE, "BM0202._MH", std::vector<uint8_t>(293, 1));
    w.Add(BT_MAPHIT_ARCHIVE, "BM0203._MH", longer);
    w.Write(folder);
    SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), static_cast<DWORD>(readBuffer.size()));
    LoadArchiveDirs();
    g_bUseArchive = 1;
    EXPECT_TRUE(g_Battle.LoadBattleMapHit("bm02", "BM0201"));
    EXPECT_EQ(g_Battle.m_wMapHitHeader[1], 2);
    EXPECT_EQ(g_Battle.m_MapHit[100], 1);
    EXPECT_FALSE(g_Battle.LoadBattleMapHit("bm02", "BM0202"));
    EXPECT_EQ(g_Battle.m_MapHit[0], 0);
    EXPECT_TRUE(g_Battle.LoadBattleMapHit("bm02", "BM0203"));
    EXPECT_EQ(g_Battle.m_byMapHitTail, 9);
    EXPECT_FALSE(g_Battle.LoadBattleMapHit("bm02", "BM0204"));
    g_bUseArchive = savedUseArchive;
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", savedProgramDir.c_str());
    // The work areas are local vectors, so the archive code must give up their pointers before the
    // test returns.
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
}

// ---- breakable floor ----

struct FloorMesh {
    std::vector<SFloorVertex> v = std::vector<SFloorVertex>(FLOOR_MAX_VERTS);
    std::vector<WORD> i = std::vector<WORD>(FLOOR_MAX_TRIS * 3);
    DWORD verts = 0, tris = 0;
    bool Build() { return BuildBreakMapMesh(v.data(), i.data(), FLOOR_MAX_VERTS, FLOOR_MAX_TRIS, &verts, &tris); }
};

TEST(GridFloor, TilesPerFreeCellAndBrokenCellsDropOut)
{
    GridScene s;
    BattleBreakMap_Clear();
    FloorMesh m;
    ASSERT_TRUE(m.Build());
    // 13 cells of the table use the tall tile (21 vertices), the rest 29.
    EXPECT_EQ(m.verts, 13u * 21 + 276u * 29);
    // Both kinds of tile have 14 triangles, so only the vertex count tells them apart: 273 + 8004
    // = 8277 at first, then 21 less for a broken tall tile and 29 less for another.
    EXPECT_EQ(m.tris, 289u * 14);
    for (DWORD k = 0; k < m.tris * 3; ++k)
        ASSERT_LT(m.i[k], m.verts);
    g_Battle.m_MapHit[10 * 17 + 2] = 1;  // a tall tile
    ASSERT_TRUE(m.Build());
    EXPECT_EQ(m.verts, 12u * 21 + 276u * 29);
    g_Battle.m_MapHit[3 * 17 + 0] = 1;
    ASSERT_TRUE(m.Build());
    EXPECT_EQ(m.verts, 12u * 21 + 275u * 29);
    // Too small arrays stop at the last whole tile.
    EXPECT_FALSE(BuildBreakMapMesh(m.v.data(), m.i.data(), 60, FLOOR_MAX_TRIS, &m.verts, &m.tris));
    // Two tiles of 29 fit into 60 vertices and a third does not, so the call fails but still sets
    // the count to 58.
    EXPECT_EQ(m.verts, 58u);
}

TEST(GridFloor, FadeSinksFreeTilesAndLeavesOccupiedOnes)
{
    std::vector<std::string> g(17, std::string(17, '#'));
    g[5][5] = '.';
    g[5][7] = '.';
    g[8][4] = '.';
    GridScene s(g);
    s.Put(0, BTF_PARTY, 7.4f, 5.2f);
    BattleBreakMap_Clear();
    for (float& h : g_BreakMap.fHeight)
        h = 4.0f;
    FloorMesh m;
    // Holds only while each tile has 29 vertices, which the check for 3 * 29 below confirms. Tile
    // 0 is cell (5, 5), tile 1 is (7, 5) with the character on it, and tile 2 is (4, 8).
    auto top = [&](int tile) { return m.v[tile * 29 + 3].y; };
    struct Case {
        int mode;
        float value, free, occupied;
    };
    // A free tile sinks by its height times the fade: mode 0 at 9000 of 18000 gives 4 * 0.5 = 2.
    // Mode 2 runs the other way, fully sunk at 0 and level again at 9000.
    const Case cases[] = {{0, 0, 0, 0}, {0, 9000, -2, 0}, {0, 18000, -4, 0}, {2, 9000, 0, 0}, {2, 0, -4, 0}};
    for (const Case& c : cases) {
        g_Battle.BossFloorFade(nullptr, c.mode, c.value);
        ASSERT_TRUE(m.Build());
        ASSERT_EQ(m.verts, 3u * 29);
        EXPECT_NEAR(top(0), c.free, 1e-4) << c.mode << " " << c.value;
        EXPECT_NEAR(top(1), c.occupied, 1e-4) << c.mode << " " << c.value;
        EXPECT_NEAR(m.v[0].y, -2.65f + c.free, 1e-4);
    }
    // Stepping by the frame delta, held in 0..18000.
    g_fBtFrameTime = 1000.0f;
    // The last case left the floor fully sunk, so another 1000 is held at 18000, and the step back
    // gives 17000.
    g_Battle.BossFloorFade(nullptr, 1, 0);
    EXPECT_FLOAT_EQ(g_BreakMap.fFadeTime, 18000.0f);
    g_Battle.BossFloorFade(nullptr, -1, 0);
    EXPECT_FLOAT_EQ(g_BreakMap.fFade, 17000.0f / 18000.0f);
    g_fBtFrameTime = 0.0f;
    // Top-face cells of the texture: the tile at (4, 8) takes the last cell mirrored.
    g_Battle.BossFloorFade(nullptr, 0, 0);
    ASSERT_TRUE(m.Build());
    const SFloorVertex& c0 = m.v[2 * 29 + 3];
    EXPECT_FLOAT_EQ(c0.u, 1.0f);
    EXPECT_FLOAT_EQ(c0.v, 1.0f);
    EXPECT_FLOAT_EQ(c0.x, 4.5f);
    EXPECT_FLOAT_EQ(c0.z, 7.5f);
}

TEST(GridFloor, NothingOnOtherMapsAndNoFloorWithoutADevice)
{
    GridScene s;
    BattleBreakMap_Clear();
    // True with nothing made means the map needs no floor, and false means its floor could not be
    // made. The in-use flag is 0 in both cases, so it cannot tell them apart.
    EXPECT_TRUE(BattleBreakMap_Init("M0101"));
    EXPECT_EQ(g_Battle.m_bBreakMapInUse, 0);
    EXPECT_EQ(g_pVBFloor, nullptr);
    BattleBreakMap_Reset();
    EXPECT_EQ(g_BreakMap.dwVerts, 0u);
    EXPECT_FALSE(BattleBreakMap_Init("bm7403"));
    EXPECT_EQ(g_Battle.m_bBreakMapInUse, 0);
    BattleBreakMap_Release();
}

// Breadth-first search over free cells, with four neighbours each. Cells are marked when queued,
// so none enters twice and the search ends. The start must lie on the grid and is not itself
// tested for being free. IsGridCell has to come first in the condition, because it guards the
// index into seen.
bool ReachesSafety(int x, int z, const std::vector<bool>& safe)
{
    std::vector<bool> seen(BT_GRID_CELLS, false);
    std::deque<int> q = {z * 17 + x};
    seen[q.front()] = true;
    while (!q.empty()) {
        const int i = q.front();
        q.pop_front();
        if (safe[i])
            return true;
        const int cx = i % 17, cz = i / 17;
        for (auto [dx, dz] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
            const int nx = cx + dx, nz = cz + dz;
            if (IsGridCell(nx, nz) && !seen[nz * 17 + nx] && g_Battle.GetMapHit(nx, nz) == 0) {
                seen[nz * 17 + nx] = true;
                q.push_back(nz * 17 + nx);
            }
        }
    }
    return false;
}

TEST(GridFloor, BreakPatternKeepsCoreProtectedCharacterAndPaths)
{
    std::vector<std::string> g = gridtest::kOpen;
    // Only x 0 to 3 is open in this row, so characters 0 and 10, in rows 1 and 0, can reach the
    // core only through that gap.
    g[3] = "....#############";  // a wall the spreading must go around
    for (DWORD seed : {1u, 2u, 3u, 99u}) {
        GridScene s(g);
        BattleBreakMap_Clear();
        SBtObjWork& boss = s.Put(8, BTF_ENEMY, 8, 8);
        s.Put(0, BTF_PARTY, 2, 1);
        SBtObjWork& p = s.Put(1, BTF_PARTY, 16, 15);
        p.wChrId = PROTECTED_CHR;
        p.dwStatusId = PROTECTED_STATUS_ID;
        s.Put(9, BTF_ENEMY, 1, 16);
        s.Put(10, BTF_ENEMY, 15, 0);
        SetRandomSeed(seed);
        EXPECT_TRUE(g_Battle.BossTileBreakPattern(&boss, 1));
        std::vector<bool> safe(BT_GRID_CELLS, false);
        const int core[][3] = {{12, 6, 9}, {11, 5, 9}, {10, 5, 10}, {9, 6, 10},
                               {8, 6, 10}, {7, 7, 10}, {6, 7, 9},   {5, 8, 9}};
        for (const auto& r : core)
            for (int x = r[1]; x <= r[2]; ++x) {
                EXPECT_EQ(g_Battle.GetMapHit(x, r[0]), 0) << seed;
                safe[r[0] * 17 + x] = true;
            }
        // The block around the protected character runs on the flat index
        // (past the right edge it goes on in the next row; past the last
        // cell there is nothing).
        for (int d : {-18, -17, -16, -1, 0, 1, 16, 17, 18}) {
            // The character's index is 271. Minus 16 and plus 1 give (0, 15) and (0, 16) at the
            // left edge; plus 18 gives 289, one past the last cell.
            const int i = 15 * 17 + 16 + d;
            if (i >= BT_GRID_CELLS)
                continue;
            EXPECT_EQ(g_Battle.m_MapHit[i], 0) << seed << " " << d;
            safe[i] = true;
        }
        int broken = 0;
        for (BYTE b : g_Battle.m_MapHit)
            broken += b != 0;
        // 13 of the blocked cells are the wall in row 3, so more than 40 must be newly broken.
        EXPECT_GT(broken, 13 + 40) << seed;
        for (int n : {0, 1, 8, 9, 10}) {
            const float* q = g_BtChrDisp[n].Chr.m_vPos;
            EXPECT_TRUE(ReachesSafety(static_cast<int>(q[0]), static_cast<int>(q[2]), safe)) << seed << " " << n;
        }
        // Only once per object; mode 0 breaks the cell under it.
        const std::vector<BYTE> before(g_Battle.m_MapHit, g_Battle.m_MapHit + BT_GRID_CELLS);
        g_Battle.BossTileBreakPattern(&boss, 1);
        EXPECT_EQ(std::vector<BYTE>(g_Battle.m_MapHit, g_Battle.m_MapHit + BT_GRID_CELLS), before);
        // Cell (8, 8) belongs to the core that mode 1 keeps, so this call has to come after the
        // comparison.
        g_Battle.BossTileBreakPattern(&boss, 0);
        EXPECT_EQ(g_Battle.GetMapHit(8, 8), 1);
    }
}

TEST(GridFloor, BreakTakesTheSpecialAreaAroundTheTargetCell)
{
    GridScene s;
    s.fx.SetMagic({{0, {}}, {70, BtMagic{.flags = 0x10, .area = 18, .size = 1500}}});
    SBtObjWork& boss = s.Put(8, BTF_ENEMY, 8, 8);
    boss.wActType = BTC_CRAFT;
    boss.wUseMagic = 70;
    boss.sTargetX = 3;
    boss.sTargetZ = 12;
    // The centre is the target cell (3, 12), not the boss's own (8, 8). Nine broken cells, with
    // (4, 13) among them and (5, 12) left free, fit the 3 by 3 block around it.
    BattleBreakMap_Break(&boss);
    int broken = 0;
    for (BYTE b : g_Battle.m_MapHit)
        broken += b != 0;
    EXPECT_EQ(broken, 9);
    EXPECT_EQ(g_Battle.GetMapHit(4, 13), 1);
    EXPECT_EQ(g_Battle.GetMapHit(5, 12), 0);
}

} // namespace
