/*
 * Scenes drawn as text grids check how the battle numbers cells, traces routes and picks cells for
 * approach, flight, wandering, revival and charges. MakeObjDistanceTable fills m_nDistWork from
 * the mover's cell, SearchMoveRoute reads m_nDistSearch, and tests that call it directly after a
 * fill copy the first table into the second. A route is stored in the mover from goal to start,
 * and GetNextRouteCell takes it from the end. The tables belong to the shared g_Battle, so the
 * grid and the objects must be in place before a table is built, and it must be built again after
 * they move.
 */
#include <limits>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/frame_util.h"
#include "core/math_util.h"
#include "grid_scene.h"

namespace {

using gridtest::GridScene;
using gridtest::kOpen;
using gridtest::Place;
using testkit::BtMagic;

// Builds a grid of solid wall and replaces the rows given by z. Each string must be 17 characters
// long and z must be 0 to 16, as neither is checked here.
std::vector<std::string> Rows(std::initializer_list<std::pair<int, std::string>> rows)
{
    std::vector<std::string> g(17, std::string(17, '#'));
    for (const auto& [z, s] : rows)
        g[z] = s;
    return g;
}

// Only row z = 8 is free.
const std::vector<std::string> kCorridor = Rows({{8, "................."}});

TEST(GridFill, NumbersTheCorridorInStepsFromTheStart)
{
    GridScene s(kCorridor);
    SBtObjWork& m = s.Put(0, BTF_PARTY, 0, 8);
    // The first flag asks for the numbering pass. Without it, usable cells stay at 0, as the tests
    // that pass false show.
    MakeObjDistanceTable(&m, true, true, true);
    for (int x = 0; x < 17; ++x)
        EXPECT_EQ(s.Work(x, 8), x) << testkit::DumpGridTable(g_Battle.m_nDistWork);
    EXPECT_EQ(s.Work(0, 7), GRID_BLOCKED);
}

TEST(GridFill, NumbersGrowWithEveryFourNeighbourStep)
{
    GridScene s;
    SBtObjWork& m = s.Put(0, BTF_PARTY, 8, 8);
    MakeObjDistanceTable(&m, true, true, true);
    EXPECT_EQ(s.Work(8, 8), 0);
    // From the centre cell the four-way distance runs from 0 to 16. The numbers need not equal
    // that distance; the test asks that the highest number at one distance stays below the lowest
    // at the next.
    int layerMax[40] = {}, layerMin[40];
    std::fill(std::begin(layerMin), std::end(layerMin), 1 << 30);
    for (int z = 0; z < 17; ++z) {
        for (int x = 0; x < 17; ++x) {
            const int v = s.Work(x, z);
            const int d = std::abs(x - 8) + std::abs(z - 8);
            ASSERT_GE(v, 0) << x << "," << z;
            layerMax[d] = std::max(layerMax[d], v);
            layerMin[d] = std::min(layerMin[d], v);
            // Every reached cell has a smaller neighbour.
            if (d > 0) {
                // Routes are traced from the goal down to smaller numbers, so a reached cell
                // without a smaller neighbour would be a dead end.
                bool smaller = false;
                for (auto [dx, dz] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                    if (IsGridCell(x + dx, z + dz) && s.Work(x + dx, z + dz) < v)
                        smaller = true;
                EXPECT_TRUE(smaller) << x << "," << z;
            }
        }
    }
    for (int d = 1; d < 16; ++d)
        EXPECT_LT(layerMax[d], layerMin[d + 1]) << d;
}

TEST(GridFill, StartOutsideTheGridLeavesTheTableAlone)
{
    GridScene s;
    g_Battle.ClearDistTables();
    g_Battle.InitDistTable();
    // Valid indices are 0 to 16, so 17 and -1 are the nearest values outside on either side. A
    // start accepted by mistake would number cells that must still read GRID_FREE.
    MakeDistanceTable(17, 3);
    MakeDistanceTable(-1, 0);
    for (int i = 0; i < BT_GRID_CELLS; ++i)
        EXPECT_EQ(g_Battle.m_nDistWork[i], GRID_FREE);
}

// One search with its expected cost and stored cell count. The start cell is included in both:
// from x = 2 to x = 7 are five steps, giving cost 6 and six cells. A goal on the start gives 0 for
// both.
struct RouteCase {
    const char* name;
    float fx, fz, gx, gz;
    float cost;
    int count;
};

TEST(GridRoute, CostsAndCounts)
{
    const RouteCase cases[] = {
        {"corridor of five", 2, 8, 7, 8, 6, 6},
        {"three steps", 4, 8, 7, 8, 4, 4},
        {"start is the goal", 5, 8, 5, 8, 0, 0},
    };
    for (const RouteCase& c : cases) {
        GridScene s(kCorridor);
        SBtObjWork& m = s.Put(0, BTF_PARTY, c.fx, c.fz);
        MakeObjDistanceTable(&m, true, true, true);
        std::memcpy(g_Battle.m_nDistSearch, g_Battle.m_nDistWork, sizeof(g_Battle.m_nDistSearch));
        const D3DXVECTOR3 from(c.fx, 0, c.fz), goal(c.gx, 0, c.gz);
        EXPECT_EQ(SearchMoveRoute(&m, &from, &goal), c.cost) << c.name;
        EXPECT_EQ(m.nRouteLen, c.count) << c.name;
        // Entry 0 holds the goal, even in the case where the route length is 0.
        EXPECT_EQ(m.Route[0][0], static_cast<int>(c.gx)) << c.name;
    }
    // Diagonal steps cost 2 each.
    GridScene s;
    SBtObjWork& m = s.Put(0, BTF_PARTY, 4, 4);
    MakeObjDistanceTable(&m, true, true, true);
    std::memcpy(g_Battle.m_nDistSearch, g_Battle.m_nDistWork, sizeof(g_Battle.m_nDistSearch));
    const D3DXVECTOR3 from(4, 0, 4), goal(7, 0, 7);
    // Three diagonal steps at 2 each plus 1 for the start give 7, while the route holds only four
    // cells.
    EXPECT_EQ(SearchMoveRoute(&m, &from, &goal), 7.0f);
    ASSERT_EQ(m.nRouteLen, 4);
    EXPECT_EQ(m.Route[1][0], 6);
    EXPECT_EQ(m.Route[1][1], 6);
    EXPECT_EQ(m.Route[3][0], 4);
    EXPECT_EQ(m.Route[3][1], 4);
}

TEST(GridRoute, TheCorridorWalkVisitsStartFirstAndGoalLast)
{
    GridScene s(kCorridor);
    SBtObjWork& m = s.Put(0, BTF_PARTY, 2, 8);
    MakeObjDistanceTable(&m, true, true, true);
    // CanReachCell leaves the route in the mover, which the loop below then consumes. No table
    // copy is needed before it, unlike with SearchMoveRoute.
    ASSERT_TRUE(g_Battle.CanReachCell(&m, 5, 8));
    std::vector<int> xs;
    while (GetNextRouteCell(&m))
        xs.push_back(static_cast<int>(m.vStep.x));
    EXPECT_EQ(xs, (std::vector<int>{2, 3, 4, 5}));
    // Popped empty: the step point is the display position.
    EXPECT_EQ(m.vStep.x, 2.0f);
}

TEST(GridRoute, UnreachableGoals)
{
    GridScene s;
    SBtObjWork& m = s.Put(0, BTF_PARTY, 4.5f, 4.25f);
    // Without a fill every usable cell is 0: no goal but the exact position.
    MakeObjDistanceTable(&m, false, true, true);
    std::memcpy(g_Battle.m_nDistSearch, g_Battle.m_nDistWork, sizeof(g_Battle.m_nDistSearch));
    const D3DXVECTOR3 from(4.5f, 0, 4.25f);
    // The goals are the grid cell next to the mover's fractional position, a usable cell further
    // off, and two points outside the grid. Failure is reported as cost -1, with length 0 and -1
    // in the first route entry.
    for (D3DXVECTOR3 goal : {D3DXVECTOR3(4, 0, 4), D3DXVECTOR3(9, 0, 9), D3DXVECTOR3(17, 0, 2), D3DXVECTOR3(-1, 0, 2)})
        EXPECT_EQ(SearchMoveRoute(&m, &from, &goal), -1.0f) << goal.x << "," << goal.z;
    EXPECT_EQ(m.nRouteLen, 0);
    EXPECT_EQ(m.Route[0][0], -1);
}

TEST(GridRoute, EqualNeighboursTakeTheFirstInNeighbourOrder)
{
    GridScene s;
    SBtObjWork& m = s.Put(0, BTF_PARTY, 3, 3);
    // Closing every cell and numbering a few by hand leaves exactly two equal choices next to the
    // goal, so the neighbour order alone decides.
    for (int& c : g_Battle.m_nDistSearch)
        c = GRID_OUT;
    s.Search(3, 3) = 0;
    s.Search(5, 5) = 9;
    // (-1, -1) comes before (1, 1) and (0, -1) before (1, -1).
    s.Search(4, 4) = 3;
    s.Search(6, 6) = 3;
    const D3DXVECTOR3 from(3, 0, 3), goal(5, 0, 5);
    EXPECT_EQ(SearchMoveRoute(&m, &from, &goal), 5.0f);
    // Entry 1 is the cell picked first from the goal. Here it is (4, 4), and two diagonal steps
    // plus the start make the cost 5.
    EXPECT_EQ(m.Route[1][0], 4);
    s.Search(4, 4) = GRID_OUT;
    s.Search(6, 6) = GRID_OUT;
    s.Search(5, 4) = 3;
    s.Search(6, 4) = 3;
    s.Search(4, 3) = 2;
    // From (5, 5) the trace goes straight to (5, 4), diagonally to (4, 3) and straight to (3, 3):
    // 1 + 2 + 1, plus 1 for the start, is 5 again.
    EXPECT_EQ(SearchMoveRoute(&m, &from, &goal), 5.0f);
    EXPECT_EQ(m.Route[1][0], 5);
    EXPECT_EQ(m.Route[1][1], 4);
}

TEST(GridRoute, RoutesLongerThanSixtyFourCellsAreRefused)
{
    // A snake: every even row free, joined alternately at x = 16 and x = 0.
    std::vector<std::string> g(17, std::string(17, '#'));
    for (int z = 0; z < 17; z += 2)
        g[z] = std::string(17, '.');
    for (int z = 1; z < 17; z += 2)
        g[z][(z / 2) % 2 == 0 ? 16 : 0] = '.';
    GridScene s(g);
    // A MOV of 200 keeps the range from interfering, so route length is the limit under test. Cell
    // (16, 4) is 52 four-way steps away and (16, 8) is 88; cutting every corner diagonally would
    // still leave 80.
    SBtObjWork& m = s.Put(0, BTF_PARTY, 0, 0, 200);
    MakeObjDistanceTable(&m, true, true, true);
    EXPECT_TRUE(g_Battle.CanReachCell(&m, 16, 4));
    EXPECT_LE(m.nRouteLen, 64);
    EXPECT_FALSE(g_Battle.CanReachCell(&m, 16, 8));
    EXPECT_GT(s.Work(16, 8), 0);  // the fill reached it
}

TEST(GridMark, ALargeMoverKeepsAwayFromWallsAndEdges)
{
    std::vector<std::string> g = kOpen;
    g[8][8] = '#';
    GridScene s(g);
    SBtObjWork& m = s.Put(0, BTF_PARTY, 4, 4);
    // With a radius of 1.5 the diagonal neighbours of the wall, about 1.41 away, are too close,
    // while cells two away stay usable. At the border the outermost ring is lost and the next one
    // is kept.
    m.fRadius = 1.5f;
    MakeObjDistanceTable(&m, true, true, true);
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(s.Work(0, k), GRID_NEAR_WALL);
        EXPECT_EQ(s.Work(16, k), GRID_NEAR_WALL);
        EXPECT_EQ(s.Work(k, 0), GRID_NEAR_WALL);
        EXPECT_EQ(s.Work(k, 16), GRID_NEAR_WALL);
    }
    EXPECT_GT(s.Work(1, 5), 0);
    EXPECT_GT(s.Work(15, 15), 0);
    for (auto [dx, dz] : {std::pair{-1, -1}, {0, -1}, {1, 1}, {-1, 0}})
        EXPECT_EQ(s.Work(8 + dx, 8 + dz), GRID_NEAR_WALL);
    EXPECT_GT(s.Work(6, 8), 0);
    EXPECT_GT(s.Work(8, 10), 0);
    EXPECT_EQ(s.Work(8, 8), GRID_BLOCKED);
}

TEST(GridMark, RangeOthersTargetOwnCellAndTheSavedPoint)
{
    GridScene s;
    SBtObjWork& m = s.Put(0, BTF_PARTY, 4, 4, 3);
    SBtObjWork& other = s.Put(8, BTF_ENEMY, 10, 4);
    SBtObjWork& target = s.Put(9, BTF_ENEMY, 4, 6);
    int* t = g_Battle.m_nDistSearch;
    // The table is prepared by hand because MarkGridCells is called directly here. It writes its
    // marks into whichever table it is given.
    g_Battle.ClearDistTables();
    for (int& c : g_Battle.m_nDistSearch)
        c = GRID_FREE;
    g_Battle.m_nActor = 0;
    g_BtChrDisp[0].vSavedPoint = D3DXVECTOR3(2, 0, 4);
    // The flag makes the actor's saved point count as blocked, which the check on (2, 4) relies
    // on. It sits in the shared g_Battle, so the test clears the flags at its end.
    g_Battle.m_dwFlags |= BTL_SAVED_POINT_BLOCKED;
    g_Battle.MarkGridCells(&m, &target, t, true, true);
    EXPECT_EQ(s.Search(4, 8), GRID_OUT);        // beyond MOV 3
    EXPECT_EQ(s.Search(7, 4), GRID_FREE);       // exactly 3 away
    EXPECT_EQ(s.Search(10, 4), GRID_OUT);       // other object, outside the range anyway
    EXPECT_EQ(s.Search(4, 6), GRID_TARGET);
    // The cell is exactly 1 from the target, equal to the two radii together, so touching counts
    // as covered.
    EXPECT_EQ(s.Search(5, 6), GRID_TARGET);     // radius 0.5 + 0.5
    EXPECT_EQ(s.Search(4, 4), 0);
    EXPECT_EQ(s.Search(2, 4), GRID_NEAR_WALL);
    // A goal flag moves where the other object stands.
    other.wFlags2 |= BTF2_AT_GOAL;
    other.vGoal = D3DXVECTOR3(5, 0, 3);
    // The other object is still displayed at (10, 4), but with the flag set its goal (5, 3)
    // counts, which is 1 from this cell. BTF2_NO_BLOCK then overrides this and it covers nothing.
    EXPECT_TRUE(g_Battle.ObjectCoversCell(&m, &other, 5, 4));
    other.wFlags2 |= BTF2_NO_BLOCK;
    EXPECT_FALSE(g_Battle.ObjectCoversCell(&m, &other, 5, 4));
    // A covered cell is never a route goal and never crossed.
    g_Battle.m_dwFlags = 0;
}

TEST(GridApproach, StopsBeforeTheTargetAndNeverCrossesIt)
{
    GridScene s(kCorridor);
    s.fx.SetMagic({{0, BtMagic{.area = 1, .reach = 1}}});
    SBtObjWork& m = s.Put(0, BTF_PARTY, 2, 8);
    SBtObjWork& t = s.Put(8, BTF_ENEMY, 8, 8);
    MakeObjDistanceTable(&m, true, true, true);
    D3DXVECTOR3 out;
    ASSERT_TRUE(g_Battle.FindApproachCell(&m, &t, &out));
    // Both radii are 0.5, so the target covers x = 7 to 9 and x = 6 is the first cell free of it
    // on the mover's side.
    EXPECT_EQ(out, D3DXVECTOR3(6, 0, 8));
    for (int i = 0; i < m.nRouteLen; ++i)
        EXPECT_LE(m.Route[i][0], 6);
    // From the far side the corridor is shut by the target.
    Place(m, 14, 8);
    Place(t, 8, 8);
    // This enemy covers x = 10 to 12 in a corridor one cell wide, so the mover at 14 has no way
    // past it to a cell near the target at 8.
    s.Put(9, BTF_ENEMY, 11, 8);
    MakeObjDistanceTable(&m, true, true, true);
    EXPECT_FALSE(g_Battle.FindApproachCell(&m, &t, &out));
}

TEST(GridApproach, EqualCostsPreferSmallerZThenSmallerX)
{
    struct Case {
        float mx, mz;
        int wallX, wallZ;
        D3DXVECTOR3 want;
    };
    // The wall removes the direct cell two away from the target and leaves a symmetric pair. In
    // the first case (7, 7) and (7, 9) cost the same and the smaller z wins; in the second (7, 7)
    // and (9, 7) do and the smaller x wins.
    for (const Case& c : {Case{4, 8, 6, 8, D3DXVECTOR3(7, 0, 7)}, Case{8, 4, 8, 6, D3DXVECTOR3(7, 0, 7)}}) {
        std::vector<std::string> g = kOpen;
        g[c.wallZ][c.wallX] = '#';
        GridScene s(g);
        s.fx.SetMagic({{0, BtMagic{.area = 1, .reach = 1}}});
        SBtObjWork& m = s.Put(0, BTF_PARTY, c.mx, c.mz);
        SBtObjWork& t = s.Put(8, BTF_ENEMY, 8, 8);
        MakeObjDistanceTable(&m, true, true, true);
        D3DXVECTOR3 out;
        ASSERT_TRUE(g_Battle.FindApproachCell(&m, &t, &out));
        EXPECT_EQ(out, c.want) << c.mx << "," << c.mz << " got " << out.x << "," << out.z;
    }
}

TEST(GridSafety, DangerTableAndSafeCell)
{
    GridScene s;
    SBtObjWork& m = s.Put(0, BTF_PARTY, 8, 8);
    s.Put(8, BTF_ENEMY, 0, 0);
    SBtObjWork& down = s.Put(9, BTF_ENEMY, 16, 0);
    SetCondition(&down, COND_KO, 0, 0);
    g_Battle.FindSafeCell(&m, false);
    // Danger falls with the squared distance from a standing opponent. The corner (16, 16) is 256
    // + 256 = 512 from (0, 0), so it gets 0 and the opponent's own cell gets 512. The enemy at
    // (16, 0) is knocked out and adds nothing, or the two values would not come out this way.
    EXPECT_EQ(g_Battle.m_nDanger[16 * 17 + 16], 0);
    EXPECT_EQ(g_Battle.m_nDanger[0], 512);
    EXPECT_EQ(m.vGoal, D3DXVECTOR3(16, 0, 16));
    // Out of reach cells are not taken.
    Place(m, 8, 8);
    // With MOV 3 the far corner is out of range. The goal must lie within 3 of (8, 8), hence 9
    // squared, and a sum above 16 shows that it still leads away from (0, 0).
    testkit::BattleFixture::SetStat(m, STAT_MOV, 3);
    g_Battle.FindSafeCell(&m, false);
    EXPECT_LE(DistanceSq2D(m.vGoal.x, m.vGoal.z, 8, 8), 9.0f);
    EXPECT_GT(m.vGoal.x + m.vGoal.z, 16.0f);
}

// An opponent a script put absurdly far off, or at no number at all, adds
// the same danger to every cell instead of overflowing the table.
TEST(GridSafety, FarOrOddOpponentsAddEvenDanger)
{
    // The square of 4.5e6 is about 2e13, far past a 32-bit integer, and the square of 1e30 does
    // not even fit a float. The last two values are not finite to begin with.
    for (const float fFar : {4.5e6f, -1e30f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(fFar);
        GridScene s;
        SBtObjWork& m = s.Put(0, BTF_PARTY, 8, 8);
        s.Put(8, BTF_ENEMY, 0, 0);
        SBtObjWork& far = s.Put(9, BTF_ENEMY, 16, 0);
        far.pDisp->Chr.m_vPos[0] = fFar;
        far.pDisp->Chr.m_vPos[2] = fFar;
        g_Battle.FindSafeCell(&m, false);
        // The corner values match those with a single opponent at (0, 0), so the odd one changes
        // no cell relative to another.
        EXPECT_EQ(g_Battle.m_nDanger[16 * 17 + 16], 0);
        EXPECT_EQ(g_Battle.m_nDanger[0], 512);
        EXPECT_EQ(m.vGoal, D3DXVECTOR3(16, 0, 16));
    }
}

TEST(GridWander, NeedsFourCellsAndMovesToAnotherListedCell)
{
    std::vector<std::string> pocket(17, std::string(17, '#'));
    // Opens x = 3 to 5 in row 4. Three cells are below the minimum of four, so the goal set
    // beforehand must stay untouched.
    pocket[4].replace(3, 3, "...");
    GridScene s(pocket);
    SBtObjWork& m = s.Put(8, BTF_ENEMY, 4, 4);
    m.vGoal = D3DXVECTOR3(4, 0, 4);
    MakeObjDistanceTable(&m, true, true, true);
    g_Battle.MakeDangerTable(&m);
    g_Battle.ChooseWanderCell(&m);
    EXPECT_EQ(m.vGoal, D3DXVECTOR3(4, 0, 4));

    // Constructing a second scene replaces the shared grid, so nothing of the pocket scene is used
    // from here on.
    GridScene open;
    SBtObjWork& w = open.Put(8, BTF_ENEMY, 8, 8);
    // A fixed seed makes the random pick repeatable. The checks below hold for any valid pick:
    // another cell, whole in x, and free to stand on.
    SetRandomSeed(7);
    MakeObjDistanceTable(&w, true, true, true);
    g_Battle.MakeDangerTable(&w);
    g_Battle.ChooseWanderCell(&w);
    EXPECT_NE(w.vGoal, D3DXVECTOR3(8, 0, 8));
    EXPECT_EQ(w.vGoal.x, std::floor(w.vGoal.x));
    EXPECT_TRUE(IsPlaceFree(&w, &w.vGoal, true));
}

TEST(GridRevive, TakesTheNearestFreeCellInReverseOrder)
{
    GridScene s;
    SBtObjWork& r = s.Put(0, BTF_PARTY, 8, 8);
    s.Put(8, BTF_ENEMY, 8, 8);
    ASSERT_TRUE(g_Battle.PlaceRevived(&r));
    // The enemy covers its own cell and the four beside it, so the nearest free cells are the four
    // diagonals, all equally far. The expected one has the larger z and, within that row, the
    // smaller x.
    EXPECT_EQ(r.pDisp->Chr.m_vPos[0], 7.0f);
    EXPECT_EQ(r.pDisp->Chr.m_vPos[2], 9.0f);
    // Alone it stays on its own cell.
    g_Battle.ClearObjWork(8);
    // The first call moved the object, so it is placed again to show that a free cell of its own
    // is kept.
    Place(r, 3, 3);
    ASSERT_TRUE(g_Battle.PlaceRevived(&r));
    EXPECT_EQ(r.pDisp->Chr.m_vPos[0], 3.0f);
    EXPECT_EQ(r.pDisp->Chr.m_vPos[2], 3.0f);
    // Nowhere to go.
    testkit::SetBattleGrid(std::vector<std::string>(17, std::string(17, '#')));
    EXPECT_FALSE(g_Battle.PlaceRevived(&r));
}

TEST(GridCharge, PicksTheSideWithMostTargetsElseADifferentRandomOne)
{
    GridScene s;
    s.fx.SetMagic({{0, {}}, {10, BtMagic{.flags = 0x10, .area = 2, .size = 4}}});
    SBtObjWork& e = s.Put(8, BTF_ENEMY, 8, 8);
    e.wActType = BTC_CRAFT;
    e.wUseMagic = 10;
    s.Put(0, BTF_PARTY, 16, 8);
    s.Put(1, BTF_PARTY, 15, 7);
    s.Put(2, BTF_PARTY, 8, 1);
    // Two party members stand near the edge at x = 16 and one near z = 0, so the side at x = 19,
    // three cells beyond the grid, wins with two targets.
    EXPECT_TRUE(g_Battle.ChooseChargeSide(&e));
    EXPECT_EQ(e.sTargetX, 19);
    EXPECT_EQ(e.sTargetZ, 8);
    EXPECT_EQ(e.byTargetNum, 2);
    // Nobody near any side: a random side other than the current one.
    for (int n : {0, 1, 2})
        g_Battle.ClearObjWork(n);
    // The current side is set again before each of the five seeds, because every call overwrites
    // it. A pick that could repeat the current side would be likely to show up in one of them.
    for (int seed = 1; seed < 6; ++seed) {
        SetRandomSeed(static_cast<DWORD>(seed));
        e.sTargetX = 8;
        e.sTargetZ = -3;
        g_Battle.ChooseChargeSide(&e);
        EXPECT_FALSE(e.sTargetX == 8 && e.sTargetZ == -3) << seed;
    }
}

TEST(GridFinders, FreeCellsTeleportAndMoveToward)
{
    std::vector<std::string> g = kOpen;
    for (int z = 0; z < 17; ++z)
        g[z][10] = '#';
    GridScene s(g);
    SBtObjWork& e = s.Put(8, BTF_ENEMY, 4, 4, 100);
    s.Put(0, BTF_PARTY, 14, 4);
    // Column 10 is wall, leaving 10 columns to its left and 6 to its right. That is 170 - 1 + 102
    // - 5 = 266 cells, the 5 being the party member's cell and its four neighbours.
    const int n = FindRandomFreeCell(g_BtCellList, &e, 0, 1);
    // Without a fill the far side counts too; the enemy's own cell and the
    // cells the party member covers do not.
    EXPECT_EQ(n, 10 * 17 - 1 + 6 * 17 - 5);
    // The first entry is the last cell of the grid, so the list runs from the high end.
    EXPECT_EQ(g_BtCellList[0].x, 16);
    EXPECT_EQ(g_BtCellList[0].z, 16);
    EXPECT_TRUE(g_Battle.FindTeleportCell(&e, 0, 1));
    EXPECT_NE(e.sTargetX, 10);
    EXPECT_FALSE(g_Battle.FindTeleportCell(&e, 2, 1));
    // The party member behind the wall: the nearest reachable cell.
    MakeObjDistanceTable(&e, true, true, true);
    g_Battle.ChooseMoveCellToward(&e, &g_BtObjWork[0]);
    // Now that the table is filled, cells beyond the wall no longer count, and x = 9 is the
    // closest column to the party member on the enemy's side.
    EXPECT_EQ(e.vGoal, D3DXVECTOR3(9, 0, 4));
    EXPECT_EQ(g_Battle.PickAttackTarget(&e, 0, true), BT_NONE);
    EXPECT_EQ(g_Battle.PickAttackTarget(&e, 0, false), 0);
    // The two stand exactly 10 apart, and both the near and the far count include an object at the
    // limit itself.
    EXPECT_EQ(CountOpponentsNear(&e, 10.0f), 1);
    EXPECT_EQ(CountOpponentsNear(&e, 9.9f), 0);
    EXPECT_EQ(CountOpponentsFar(&e, 10.0f), 1);
}

} // namespace

namespace {

TEST(GridCommandTable, PlacingUsesTheRecordsSizeAndReach)
{
    GridScene s;
    s.fx.SetMagic({{0, {}}, {90, BtMagic{.area = 19, .reach = 2, .size = 1500}}, {91, BtMagic{.area = 2}}});
    SBtObjWork& m = s.Put(0, BTF_PARTY, 2, 8, 6);
    m.wActType = BTC_CRAFT;
    m.wUseMagic = 90;
    // The record's size of 1500 acts as a radius of 1.5 and its reach of 2 as the range, in place
    // of the mover's own 0.5 and 6.
    g_Battle.MakeCommandDistanceTable(&m);
    EXPECT_EQ(s.Work(0, 8), GRID_NEAR_WALL);   // radius 1.5 from the record
    EXPECT_EQ(s.Work(2, 8), 0);                // no fill: usable cells are 0
    EXPECT_EQ(s.Work(4, 8), 0);
    EXPECT_EQ(s.Work(5, 8), GRID_OUT);         // beyond the record's reach of 2
    // The mover's own radius and MOV must be back after the call, or later searches would use the
    // record's values.
    EXPECT_EQ(m.fRadius, 0.5f);
    EXPECT_EQ(m.Status.m_sStat[STAT_MOV], 6);
    m.wUseMagic = 91;
    g_Battle.MakeCommandDistanceTable(&m);
    // Record 91 gives a numbered table instead: (0, 8) is two steps from the mover at (2, 8).
    EXPECT_EQ(s.Work(0, 8), 2);
    EXPECT_GT(s.Work(5, 8), 2);
}

} // namespace

namespace {

// The approach search done the plain way: every candidate cell searched on
// its own, the cheapest kept and searched once more for the mover.
bool PlainApproach(SBtObjWork* m, SBtObjWork* t, D3DXVECTOR3* out)
{
    std::memcpy(g_Battle.m_nDistSearch, g_Battle.m_nDistWork, sizeof(g_Battle.m_nDistSearch));
    // Marks go into the search copy, so m_nDistWork keeps the plain fill.
    g_Battle.MarkGridCells(m, t, g_Battle.m_nDistSearch, true, true);
    const float fReach = GetObjectActionRange(m, false);
    const D3DXVECTOR3 from(m->pDisp->Chr.m_vPos[0], m->pDisp->Chr.m_vPos[1], m->pDisp->Chr.m_vPos[2]);
    float fBest = 9999.0f;
    int nChoice = -1;
    for (int i = 0; i < BT_GRID_CELLS; ++i) {
        const int x = i % BT_GRID, z = i / BT_GRID;
        if (IsCellBlocked(x, z, g_Battle.m_nDistSearch) ||
            !IsInActionRange(t, static_cast<float>(x), static_cast<float>(z), fReach))
            continue;
        const D3DXVECTOR3 goal(static_cast<float>(x), 0.0f, static_cast<float>(z));
        const float f = SearchMoveRoute(m, &from, &goal);
        // A strict comparison keeps the first of equal costs. Cells are visited by z and then x,
        // which yields the tie rule that FindApproachCell has to match.
        if (f != -1.0f && f < fBest) {
            fBest = f;
            nChoice = i;
        }
    }
    if (nChoice < 0)
        return false;
    const D3DXVECTOR3 goal(static_cast<float>(nChoice % BT_GRID), 0.0f, static_cast<float>(nChoice / BT_GRID));
    // Each search overwrites the mover's route, so after the loop it belongs to the last candidate
    // tried. Searching the chosen cell again puts the right one back.
    SearchMoveRoute(m, &from, &goal);
    *out = goal;
    return true;
}

// A winding path whose far end lies more than a full route from its start.
const std::vector<std::string> kWinding = {
    ".................", "################.", ".................", ".################",
    ".................", "################.", ".................", ".################",
    ".................", "################.", ".................", ".################",
    ".................", "################.", ".................", ".################",
    ".................",
};

} // namespace

// The approach cell, the mover's route and its length must come out as if
// every candidate had been searched in turn, also where routes overflow, on
// the mover's own cell and where nothing is reached.
TEST(GridApproach, AnswersAsASearchPerCandidate)
{
    struct Case {
        const char* name;
        const std::vector<std::string>* grid;
        float mx, mz, tx, tz;
        int reach, mov;
    };
    // The cases cover starts on and between cells, targets already in reach, too little movement,
    // and the route limit. In the last one the target is at the end of the winding path, well over
    // a hundred steps away.
    const Case cases[] = {
        {"open, from a cell", &kOpen, 3, 12, 9, 4, 1, 30},
        {"open, between cells", &kOpen, 3.5f, 12.25f, 9, 4, 2, 30},
        {"already in reach on its own cell", &kOpen, 7, 8, 8, 8, 2, 30},
        {"already in reach between cells", &kOpen, 7.5f, 8, 8, 8, 2, 30},
        {"corridor", &kCorridor, 0, 8, 15, 8, 1, 30},
        {"short of movement", &kOpen, 0, 0, 16, 16, 1, 3},
        {"winding, near end", &kWinding, 0, 0, 10, 4, 1, 99},
        {"winding, some past a full route", &kWinding, 0, 0, 16, 6, 2, 99},
        {"winding, all past a full route", &kWinding, 0, 0, 8, 16, 1, 99},
    };
    for (const Case& c : cases) {
        GridScene s(*c.grid);
        s.fx.SetMagic({{0, BtMagic{.area = 1, .reach = c.reach}}});
        SBtObjWork& m = s.Put(0, BTF_PARTY, c.mx, c.mz, c.mov);
        SBtObjWork& t = s.Put(8, BTF_ENEMY, c.tx, c.tz);
        MakeObjDistanceTable(&m, true, true, true);
        int work[BT_GRID_CELLS];
        std::memcpy(work, g_Battle.m_nDistWork, sizeof(work));
        // Leftovers of an earlier walk, which a route to the own cell keeps.
        for (int i = 0; i < BT_ROUTE_MAX; ++i)
            m.Route[i][0] = m.Route[i][1] = static_cast<SHORT>(i);
        m.nRouteLen = 7;
        // Both results start from the same impossible value, so the comparison also holds when no
        // cell is found and the output is left alone.
        D3DXVECTOR3 want(-1, -1, -1);
        const bool bWant = PlainApproach(&m, &t, &want);
        SHORT wantRoute[BT_ROUTE_MAX][2];
        std::memcpy(wantRoute, m.Route, sizeof(wantRoute));
        const int nWantLen = m.nRouteLen;

        for (int i = 0; i < BT_ROUTE_MAX; ++i)
            m.Route[i][0] = m.Route[i][1] = static_cast<SHORT>(i);
        m.nRouteLen = 7;
        // The second run must begin with the same table, route entries and length as the first, or
        // differences would come from the setup.
        std::memcpy(g_Battle.m_nDistWork, work, sizeof(work));
        D3DXVECTOR3 got(-1, -1, -1);
        EXPECT_EQ(g_Battle.FindApproachCell(&m, &t, &got), bWant) << c.name;
        EXPECT_EQ(got, want) << c.name << " got " << got.x << "," << got.z;
        EXPECT_EQ(m.nRouteLen, nWantLen) << c.name;
        // The whole array is compared, not just the part in use, so entries past the route length
        // have to agree too.
        EXPECT_EQ(std::memcmp(m.Route, wantRoute, sizeof(wantRoute)), 0) << c.name;
    }
}

// Other objects and the target mark exactly the cells they cover, wherever
// they stand and whatever their size, also off the grid.
TEST(GridMarks, CoveredCellsMatchTheCoverTest)
{
    struct Case {
        const char* name;
        float ox, oz, radius;
        bool bAtGoal;
    };
    // The mover adds 0.25 to each radius. At x = -2 with radius 3 the object still covers (0, 8)
    // and (1, 8); at x = 5000 with radius 5010 it covers the whole grid.
    const Case cases[] = {
        {"on a cell", 5, 5, 0.5f, false},
        {"between cells", 5.5f, 9.75f, 1.3f, false},
        {"its goal counts", 12.25f, 3.5f, 2.0f, true},
        {"off the grid", -2.0f, 8.0f, 3.0f, false},
        {"larger than the grid", 8, 8, 40.0f, false},
        {"far away and huge", 5000.0f, 8, 5010.0f, false},
        {"no size", 7, 7, 0.0f, false},
        {"not a number", 7, 7, std::nanf(""), false},
    };
    for (const Case& c : cases) {
        for (const bool bAsTarget : {false, true}) {
            GridScene s;
            SBtObjWork& m = s.Put(0, BTF_PARTY, 1, 15);
            m.fRadius = 0.25f;
            SBtObjWork& o = s.Put(8, BTF_ENEMY, 16, 16);
            o.fRadius = c.radius;
            // In the goal case the object stays displayed at (16, 16), so marking around its
            // displayed place instead of its goal would fail the test.
            if (c.bAtGoal) {
                o.wFlags2 |= BTF2_AT_GOAL;
                o.vGoal = D3DXVECTOR3(c.ox, 0, c.oz);
            } else {
                Place(o, c.ox, c.oz);
            }
            g_Battle.ClearDistTables();
            g_Battle.InitDistTable();
            g_Battle.MarkGridCells(&m, bAsTarget ? &o : nullptr, g_Battle.m_nDistWork, false, false);
            for (int z = 0; z < BT_GRID; ++z) {
                for (int x = 0; x < BT_GRID; ++x) {
                    const int v = s.Work(x, z);
                    // A near-wall mark says nothing about whether the object covers the cell, so
                    // these cells are left out of the comparison.
                    if (v == GRID_NEAR_WALL)
                        continue;
                    // The expected mark comes from asking ObjectCoversCell cell by cell. The same
                    // object must give GRID_TARGET when passed as the target and GRID_OUT
                    // otherwise.
                    const int want = !g_Battle.ObjectCoversCell(&m, &o, x, z) ? GRID_FREE
                                     : bAsTarget                              ? GRID_TARGET
                                                                              : GRID_OUT;
                    ASSERT_EQ(v, want) << c.name << (bAsTarget ? " as target" : "") << " at " << x << "," << z;
                }
            }
        }
    }
}
