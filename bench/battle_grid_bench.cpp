// Path search on the 17 x 17 battle grid with walls and eight objects,
// against a plain breadth-first search (std::queue, four neighbours, parent
// links) over the same blocked cells in the same run: the distance fill, a
// mover's whole table with a route, and an approach search over the whole
// field (every cell in reach), which must stay far below a logic step.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <queue>
#include <vector>

#include "battle/battle_grid.h"
#include "bench_util.h"
#include "script/data_table.h"
#include "testkit/data_table_writer.h"

namespace {

// The strings run along z and the characters along x; '#' is a wall.
const char* const kRows[17] = {
    ".................", ".................", "..####.....####..", ".....#.....#.....", ".....#.....#.....",
    ".................", "........#........", "...#....#....#...", "...#....#....#...", "...#....#....#...",
    "........#........", ".................", ".....#.....#.....", ".....#.....#.....", "..####.....####..",
    ".................", ".................",
};

// The battle state shared by the four benchmarks, with the marked table and the blocked cells
// taken from it. Both searches therefore work on the same obstacles.
struct SScene {
    std::vector<uint8_t> magic;
    int marked[BT_GRID_CELLS];  // the work table before the fill
    bool blocked[BT_GRID_CELLS];

    SScene()
    {
        // One attack record reaching the whole field.
        testkit::DataTableWriter w;
        const int index = w.AddIndex();
        std::vector<uint8_t> rec(MAGIC_RECORD_SIZE, 0);
        rec[2] = 0x10;
        rec[5] = 1;
        rec[8] = 100;
        w.AddIndexed(index, rec);
        magic = w.Build();
        SetTextTable(T_MAGIC, magic.data(), static_cast<DWORD>(magic.size()));
        new (&g_Battle) CBattle();
        g_Battle.InitAllObjWork();
        g_Battle.InitAllDisp();
        // Cells are numbered z * 17 + x here and in PlainBfs.
        for (int z = 0; z < 17; ++z)
            for (int x = 0; x < 17; ++x)
                g_Battle.m_MapHit[z * 17 + x] = kRows[z][x] == '#';
        const float pos[8][2] = {{1, 1}, {3, 0}, {0, 4}, {2, 12}, {15, 15}, {13, 16}, {16, 11}, {15, 4}};
        for (int i = 0; i < 8; ++i) {
            // The first four positions go to party objects 0 to 3, the other four to enemy objects
            // 8 to 11.
            const int n = i < 4 ? i : 4 + i;
            SBtObjWork& o = g_BtObjWork[n];
            o.wFlags = i < 4 ? BTF_PARTY : BTF_ENEMY;
            o.fRadius = 0.5f;
            o.wActType = BTC_ATTACK;
            o.Status.m_sStat[STAT_MOV] = 30;
            float* p = o.pDisp->Chr.m_vPos;
            p[0] = pos[i][0];
            p[2] = pos[i][1];
            // The goal is the object's own place, so it counts as standing still.
            o.vGoal = D3DXVECTOR3(p[0], 0, p[2]);
        }
        g_Battle.ClearDistTables();
        g_Battle.InitDistTable();
        // Marks the cells as the mover sees them. The tables are cleared and initialised first,
        // and the result is saved because the distance fill writes over the work table.
        g_Battle.MarkGridCells(Mover(), nullptr, g_Battle.m_nDistWork, true, true);
        std::memcpy(marked, g_Battle.m_nDistWork, sizeof(marked));
        // Cells that are neither GRID_FREE nor 0 count as walls for the plain search, so walls and
        // the space taken up by objects both block it.
        for (int i = 0; i < BT_GRID_CELLS; ++i)
            blocked[i] = marked[i] != GRID_FREE && marked[i] != 0;
    }
    static SBtObjWork* Mover() { return &g_BtObjWork[0]; }
    static SBtObjWork* Target() { return &g_BtObjWork[12]; }
};

// Built on the first call and kept for the later benchmarks. Each one calls it before reading the
// clock, so the set-up is not timed.
SScene& Scene()
{
    static SScene s;
    return s;
}

// Seconds of one plain search, the divisor for the other three. It is 0 until that benchmark has
// run, and Report then leaves the ratio out.
double g_dPlain;

// The reference: parent links by a queue of four-neighbour steps.
int PlainBfs(const bool* blocked, int start, int* parent)
{
    std::fill(parent, parent + BT_GRID_CELLS, -1);
    std::queue<int> q;
    q.push(start);
    parent[start] = start;
    int reached = 0;
    while (!q.empty()) {
        const int c = q.front();
        q.pop();
        ++reached;
        // Cell 35 is x = 1, z = 2. The edges are tested on x and z, because cell 16 + 1 would
        // otherwise wrap to the start of the next row.
        const int x = c % 17, z = c / 17;
        const int n[4][2] = {{x - 1, z}, {x, z + 1}, {x + 1, z}, {x, z - 1}};
        for (const auto& k : n) {
            if (k[0] < 0 || k[0] > 16 || k[1] < 0 || k[1] > 16)
                continue;
            const int i = k[1] * 17 + k[0];
            // The parent is set when a cell is queued, not when it is taken out, so a cell enters
            // the queue at most once.
            if (!blocked[i] && parent[i] < 0) {
                parent[i] = c;
                q.push(i);
            }
        }
    }
    return reached;
}

void BM_BattleGrid_PlainBfs(benchmark::State& state)
{
    SScene& s = Scene();
    int parent[BT_GRID_CELLS];
    const double t0 = BenchNow();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainBfs(s.blocked, 1 * 17 + 1, parent));
    g_dPlain = (BenchNow() - t0) / double(state.iterations());
    state.counters["us"] = g_dPlain * 1e6;
}

// Reads the clock itself, so it has to be called straight after the timed loop.
void Report(benchmark::State& state, double t0)
{
    const double s = (BenchNow() - t0) / double(state.iterations());
    state.counters["us"] = s * 1e6;
    if (g_dPlain > 0)
        state.counters["over_plain"] = s / g_dPlain;
}

void BM_BattleGrid_MakeDistanceTable(benchmark::State& state)
{
    SScene& s = Scene();
    const double t0 = BenchNow();
    for (auto _ : state) {
        // The fill changes the table, so each pass restores the marked cells first. This copy is
        // part of the measured time.
        std::memcpy(g_Battle.m_nDistWork, s.marked, sizeof(s.marked));
        MakeDistanceTable(1, 1);
        benchmark::DoNotOptimize(g_Battle.m_nDistWork[288]);
    }
    Report(state, t0);
}

void BM_BattleGrid_ObjTableAndRoute(benchmark::State& state)
{
    Scene();
    const D3DXVECTOR3 from(1, 0, 1), goal(16, 0, 16);
    const double t0 = BenchNow();
    for (auto _ : state) {
        // One pass covers the mover's table, its copy into the search table and a route from the
        // mover's place at (1, 1) to the far corner at (16, 16).
        MakeObjDistanceTable(SScene::Mover(), true, true, true);
        std::memcpy(g_Battle.m_nDistSearch, g_Battle.m_nDistWork, sizeof(g_Battle.m_nDistSearch));
        benchmark::DoNotOptimize(SearchMoveRoute(SScene::Mover(), &from, &goal));
    }
    Report(state, t0);
}

void BM_BattleGrid_FindApproachCell(benchmark::State& state)
{
    Scene();
    // The table is made once before the clock starts, so just the approach search is timed.
    MakeObjDistanceTable(SScene::Mover(), true, true, true);
    D3DXVECTOR3 out;
    const double t0 = BenchNow();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Battle.FindApproachCell(SScene::Mover(), SScene::Target(), &out));
    Report(state, t0);
}

} // namespace

// The plain search is registered first because the others divide by its time.
BENCHMARK(BM_BattleGrid_PlainBfs);
BENCHMARK(BM_BattleGrid_MakeDistanceTable);
BENCHMARK(BM_BattleGrid_ObjTableAndRoute);
BENCHMARK(BM_BattleGrid_FindApproachCell);
