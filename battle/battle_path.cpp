// Where an object may stand on the grid and how it gets there: the work,
// search and danger tables, the breadth-first fill, the route search back
// from a goal, approach, safe, wander and revive cells, the charge side and
// the swap of marked targets. Everything runs on the battle object's fixed
// tables; nothing is allocated.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "battle/battle_grid.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "core/math_util.h"

namespace {

// Four-neighbour order of the fill and eight-neighbour order of the route.
constexpr int kFillStep[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
constexpr int kRouteStep[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr int kFillQueue = 128;
// A route search starts below every number a fill can give.
constexpr int kRouteBound = 99999;
constexpr const char* kRouteOverflow = "SearchMoveRoute : スタックオーバー";
// Second flag word: a clone that trades places with a party member when targeted.
constexpr WORD kF2SwapMarked = 0x4000;

bool IsOpponentOf(const SBtObjWork* pMover, const SBtObjWork* pObj)
{
    const WORD wBit = (pMover->wFlags & BTF_PARTY) ? BTF_ENEMY : BTF_PARTY;
    return (pObj->wFlags & wBit) != 0;
}

bool IsDownOrVanished(const SBtObjWork* p) { return FindCondition(p, COND_KO | COND_VANISH) != nullptr; }

D3DXVECTOR3 CellPoint(int x, int z) { return D3DXVECTOR3(static_cast<float>(x), 0.0f, static_cast<float>(z)); }

} // namespace

// ---- tables ----

void CBattle::ClearDistTables()
{
    std::memset(m_nDistWork, 0, sizeof(m_nDistWork));
    std::memset(m_nDistSearch, 0, sizeof(m_nDistSearch));
}

void CBattle::InitDistTable()
{
    for (int i = 0; i < BT_GRID_CELLS; ++i)
        m_nDistWork[i] = m_MapHit[i] ? GRID_BLOCKED : GRID_FREE;
}

bool CBattle::ObjectCoversCell(const SBtObjWork* pMover, const SBtObjWork* pOther, int x, int z) const
{
    if ((pOther->pDisp->Chr.m_wKind & BTD_VANISHED) || (pOther->wFlags2 & BTF2_NO_BLOCK))
        return false;
    const float* p = (pOther->wFlags2 & BTF2_AT_GOAL) ? &pOther->vGoal.x : DispPos(pOther);
    float fReach = pOther->fRadius;
    if (pMover)
        fReach += pMover->fRadius;
    return Distance2D(static_cast<float>(x), static_cast<float>(z), p[0], p[2]) <= fReach;
}

// The cells an object may cover lie in the square of its reach around its
// place; a margin of a cell keeps rounding out of the question. Far-off or
// odd values (huge, infinite, not a number) test the whole grid.
namespace {

void MarkCoveredCells(const CBattle& bt, const SBtObjWork* pMover, const SBtObjWork* pOther, int* pTable, int nCode)
{
    const float* p = (pOther->wFlags2 & BTF2_AT_GOAL) ? &pOther->vGoal.x : DispPos(pOther);
    const float fReach = pOther->fRadius + (pMover ? pMover->fRadius : 0.0f) + 1.0f;
    int lo[2] = {0, 0}, hi[2] = {BT_GRID - 1, BT_GRID - 1};
    constexpr float kNear = 1024.0f;
    if (std::fabs(p[0]) < kNear && std::fabs(p[2]) < kNear && std::fabs(fReach) < kNear) {
        for (int k = 0; k < 2; ++k) {
            const float c = p[2 * k];
            lo[k] = std::max(0, static_cast<int>(std::floor(c - fReach)));
            hi[k] = std::min(BT_GRID - 1, static_cast<int>(std::ceil(c + fReach)));
        }
    }
    for (int z = lo[1]; z <= hi[1]; ++z) {
        for (int x = lo[0]; x <= hi[0]; ++x) {
            int& c = pTable[GridIndex(x, z)];
            if (c != GRID_BLOCKED && c != GRID_NEAR_WALL && bt.ObjectCoversCell(pMover, pOther, x, z))
                c = nCode;
        }
    }
}

} // namespace

void CBattle::MarkGridCells(SBtObjWork* pMover, SBtObjWork* pTarget, int* pTable, bool bLimitToMov,
                            bool bFreeOwnCell)
{
    const float* p = DispPos(pMover);
    const float fR = pMover->fRadius + 0.5f;
    const float r2 = fR * fR;
    // Walls: every cell closer than the mover's size to a blocked cell.
    const int nSpan = static_cast<int>(fR) + 1;
    for (int wz = 0; wz < BT_GRID; ++wz) {
        for (int wx = 0; wx < BT_GRID; ++wx) {
            if (pTable[GridIndex(wx, wz)] != GRID_BLOCKED)
                continue;
            for (int z = std::max(0, wz - nSpan); z <= std::min(BT_GRID - 1, wz + nSpan); ++z) {
                for (int x = std::max(0, wx - nSpan); x <= std::min(BT_GRID - 1, wx + nSpan); ++x) {
                    int& c = pTable[GridIndex(x, z)];
                    if (c != GRID_BLOCKED && DistanceSq2D(static_cast<float>(x), static_cast<float>(z),
                                                          static_cast<float>(wx), static_cast<float>(wz)) < r2)
                        c = GRID_NEAR_WALL;
                }
            }
        }
    }
    // Edges: the nearest of the points just outside the grid lies straight
    // across from the cell, so the test is the distance to each border line.
    auto sq = [](int d) { return static_cast<float>(d) * static_cast<float>(d); };
    bool bNearEdge[BT_GRID];
    for (int k = 0; k < BT_GRID; ++k)
        bNearEdge[k] = sq(k + 1) < r2 || sq(BT_GRID - k) < r2;
    // Then the movement range.
    const float fMov = GetModifiedMov(pMover);
    const float m2 = fMov * fMov;
    for (int z = 0; z < BT_GRID; ++z) {
        for (int x = 0; x < BT_GRID; ++x) {
            int& c = pTable[GridIndex(x, z)];
            if (c == GRID_BLOCKED || c == GRID_NEAR_WALL)
                continue;
            if (bNearEdge[x] || bNearEdge[z])
                c = GRID_NEAR_WALL;
            else if (bLimitToMov && DistanceSq2D(static_cast<float>(x), static_cast<float>(z), p[0], p[2]) > m2)
                c = GRID_OUT;
        }
    }
    // Each other object covers the cells around its place only.
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork* o = &g_BtObjWork[n];
        if (o != pMover && IsPresent(o))
            MarkCoveredCells(*this, pMover, o, pTable, GRID_OUT);
    }
    if (pTarget)
        MarkCoveredCells(*this, pMover, pTarget, pTable, GRID_TARGET);
    if (bFreeOwnCell) {
        const int x = CellOf(p[0]);
        const int z = CellOf(p[2]);
        if (IsGridCell(x, z) && pTable[GridIndex(x, z)] != GRID_BLOCKED)
            pTable[GridIndex(x, z)] = 0;
    }
    if ((m_dwFlags & BTL_SAVED_POINT_BLOCKED) && m_nActor >= 0 && m_nActor < BT_SCRIPT_OBJ_COUNT) {
        const D3DXVECTOR3& v = g_BtChrDisp[m_nActor].vSavedPoint;
        const float fCell = v.z * BT_GRID + v.x;
        if (fCell >= 0.0f && fCell < static_cast<float>(BT_GRID_CELLS))
            pTable[static_cast<int>(fCell)] = GRID_NEAR_WALL;
    }
}

void MakeDistanceTable(int x, int z)
{
    if (!IsGridCell(x, z)) {
        DebugTrace("MakeDistanceTable( %d, %d )", x, z);
        return;
    }
    int* t = g_Battle.m_nDistWork;
    const int nStart = GridIndex(x, z);
    t[nStart] = GRID_BLOCKED;
    int queue[kFillQueue];
    int nHead = 0, nCount = 0, nCounter = 0;
    int nCur = nStart;
    for (;;) {
        ++nCounter;
        const int cx = nCur % BT_GRID, cz = nCur / BT_GRID;
        for (const auto& s : kFillStep) {
            const int nx = cx + s[0], nz = cz + s[1];
            if (!IsGridCell(nx, nz) || t[GridIndex(nx, nz)] != GRID_FREE)
                continue;
            if (nCount == kFillQueue) {
                DebugTrace("戦闘ルート検索オーバー");
                return;
            }
            t[GridIndex(nx, nz)] = nCounter;
            queue[(nHead + nCount) % kFillQueue] = GridIndex(nx, nz);
            ++nCount;
        }
        if (nCount == 0)
            break;
        nCur = queue[nHead];
        nHead = (nHead + 1) % kFillQueue;
        --nCount;
    }
    t[nStart] = 0;
}

void MakeObjDistanceTable(SBtObjWork* pMover, bool bFill, bool bLimitToMov, bool bFreeOwnCell)
{
    CBattle& b = g_Battle;
    b.ClearDistTables();
    b.InitDistTable();
    if (pMover)
        b.MarkGridCells(pMover, nullptr, b.m_nDistWork, bLimitToMov, bFreeOwnCell);
    if (bFill && pMover) {
        MakeDistanceTable(CellOf(DispPos(pMover)[0]), CellOf(DispPos(pMover)[2]));
        return;
    }
    for (int& c : b.m_nDistWork)
        if (c == GRID_FREE)
            c = 0;
}

void CBattle::MakeCommandDistanceTable(SBtObjWork* pMover)
{
    const BYTE* rec = GetBattleMagicData(pMover, pMover->wUseMagic);
    if (rec[5] != 19) {
        MakeObjDistanceTable(pMover, true, true, true);
        return;
    }
    // Placing something on a free cell: the thing's own size and reach.
    const float fRadius = pMover->fRadius;
    const SHORT sMov = pMover->Status.m_sStat[STAT_MOV];
    pMover->fRadius = static_cast<float>(rec[10] | (rec[11] << 8)) * 0.001f;
    pMover->Status.m_sStat[STAT_MOV] = static_cast<SHORT>(rec[8] | (rec[9] << 8));
    MakeObjDistanceTable(pMover, false, true, false);
    pMover->fRadius = fRadius;
    pMover->Status.m_sStat[STAT_MOV] = sMov;
}

int IsCellBlocked(int x, int z, const int* pTable)
{
    if (!IsGridCell(x, z))
        return 1;
    const int c = pTable[GridIndex(x, z)];
    return c >= 0 || c == GRID_TARGET ? 0 : 1;
}

bool IsPlaceFree(SBtObjWork* pMover, const D3DXVECTOR3* pPos, bool bIgnoreSelf)
{
    if (IsCellBlocked(CellOf(pPos->x), CellOf(pPos->z), g_Battle.m_nDistWork))
        return false;
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork* o = &g_BtObjWork[n];
        if (!IsPresent(o) || (bIgnoreSelf && o == pMover))
            continue;
        const float fSum = o->fRadius + pMover->fRadius;
        const float* d = DispPos(o);
        if (VecDistance(pPos->x, pPos->y, pPos->z, o->vGoal.x, o->vGoal.y, o->vGoal.z) < fSum ||
            VecDistance(pPos->x, pPos->y, pPos->z, d[0], d[1], d[2]) < fSum)
            return false;
    }
    return true;
}

// ---- routes ----

namespace {

// The next cell of a route from (x, z): the first of the lowest-numbered
// neighbours whose number lies below nBound, or -1.
int NextRouteCell(const int* t, int x, int z, int nBound)
{
    int nNext = -1;
    for (const auto& s : kRouteStep) {
        const int nx = x + s[0], nz = z + s[1];
        if (!IsGridCell(nx, nz))
            continue;
        const int v = t[GridIndex(nx, nz)];
        if (v >= 0 && v < nBound) {
            nBound = v;
            nNext = GridIndex(nx, nz);
            if (v == 0)
                break;
        }
    }
    return nNext;
}

int StepCost(int a, int b)
{
    const int dx = a % BT_GRID - b % BT_GRID, dz = a / BT_GRID - b / BT_GRID;
    return dx * dx + dz * dz;
}

// Route costs to many goals on one search table. After its first step a
// route goes on from each cell the same way whatever the goal was (the bound
// is that cell's own number), so the rest of the way from a cell is worked
// out once and shared: the answers are those of SearchMoveRoute, at a cost
// of a few steps per goal instead of a whole route each.
class CRouteCosts {
public:
    explicit CRouteCosts(const int* t) : m_t(t) {}

    // The cost SearchMoveRoute would give from another cell to (x, z), with
    // bOverflow set when it would trace the route overflow.
    float Cost(int x, int z, bool* bOverflow)
    {
        *bOverflow = false;
        if (!IsGridCell(x, z) || m_t[GridIndex(x, z)] <= 0)
            return -1.0f;
        const int nGoal = GridIndex(x, z);
        const int nFirst = NextRouteCell(m_t, x, z, kRouteBound);
        if (nFirst < 0)
            return -1.0f;
        SRest r{true, 0, 0};
        if (m_t[nFirst] != 0)
            r = Rest(nFirst);
        const int nLen = 2 + r.nSteps;  // goal, first step, the rest
        // The search gives up once it holds a full route short of the start.
        *bOverflow = r.bOk ? nLen > BT_ROUTE_MAX : nLen >= BT_ROUTE_MAX;
        if (!r.bOk || *bOverflow)
            return -1.0f;
        return static_cast<float>(1 + StepCost(nFirst, nGoal) + r.nCost);
    }

private:
    // The way on from a cell: whether it reaches the start, the cells it
    // adds (up to a dead end when it does not) and their step costs.
    struct SRest {
        bool bOk;
        int nSteps;
        int nCost;
    };

    SRest Rest(int nCell)
    {
        // Numbers fall strictly along the way, so it is at most one cell
        // per grid cell long and never comes back.
        int chain[BT_GRID_CELLS];
        int nChain = 0;
        int nCur = nCell;
        SRest tail{false, 0, 0};
        while (!m_bKnown[nCur]) {
            chain[nChain++] = nCur;
            const int nNext = NextRouteCell(m_t, nCur % BT_GRID, nCur / BT_GRID, m_t[nCur]);
            if (nNext < 0) {
                --nChain;
                Store(nCur, SRest{false, 0, 0});
                break;
            }
            if (m_t[nNext] == 0) {
                --nChain;
                Store(nCur, SRest{true, 1, StepCost(nNext, nCur)});
                break;
            }
            nCur = nNext;
        }
        tail = m_Rest[nCur];
        for (int i = nChain - 1; i >= 0; --i) {
            const int c = chain[i];
            tail = SRest{tail.bOk, tail.nSteps + 1, tail.nCost + StepCost(nCur, c)};
            Store(c, tail);
            nCur = c;
        }
        return m_Rest[nCell];
    }

    void Store(int nCell, const SRest& r)
    {
        m_Rest[nCell] = r;
        m_bKnown[nCell] = true;
    }

    const int* m_t;
    SRest m_Rest[BT_GRID_CELLS];
    bool m_bKnown[BT_GRID_CELLS] = {};
};

} // namespace

float SearchMoveRoute(SBtObjWork* pMover, const D3DXVECTOR3* pFrom, const D3DXVECTOR3* pGoal)
{
    if (pFrom->x == pGoal->x && pFrom->z == pGoal->z) {
        pMover->Route[0][0] = static_cast<SHORT>(CellOf(pGoal->x));
        pMover->Route[0][1] = static_cast<SHORT>(CellOf(pGoal->z));
        pMover->nRouteLen = 0;
        return 0.0f;
    }
    for (auto& r : pMover->Route)
        r[0] = r[1] = -1;
    pMover->nRouteLen = 0;
    const int* t = g_Battle.m_nDistSearch;
    const int x = CellOf(pGoal->x), z = CellOf(pGoal->z);
    if (!IsGridCell(x, z) || t[GridIndex(x, z)] <= 0)
        return -1.0f;
    pMover->Route[0][0] = static_cast<SHORT>(x);
    pMover->Route[0][1] = static_cast<SHORT>(z);
    pMover->nRouteLen = 1;
    int nCur = GridIndex(x, z);
    int nBound = kRouteBound;
    int nCost = 1;
    for (;;) {
        const int nNext = NextRouteCell(t, nCur % BT_GRID, nCur / BT_GRID, nBound);
        if (nNext < 0)
            return -1.0f;
        nCost += StepCost(nNext, nCur);
        pMover->Route[pMover->nRouteLen][0] = static_cast<SHORT>(nNext % BT_GRID);
        pMover->Route[pMover->nRouteLen][1] = static_cast<SHORT>(nNext / BT_GRID);
        ++pMover->nRouteLen;
        nBound = t[nNext];
        if (nBound == 0)
            break;
        if (pMover->nRouteLen >= BT_ROUTE_MAX) {
            DebugTrace(kRouteOverflow);
            return -1.0f;
        }
        nCur = nNext;
    }
    return static_cast<float>(nCost);
}

bool GetNextRouteCell(SBtObjWork* pMover)
{
    --pMover->nRouteLen;
    if (pMover->nRouteLen < 0 || pMover->nRouteLen >= BT_ROUTE_MAX) {
        pMover->nRouteLen = -1;
        const float* d = DispPos(pMover);
        pMover->vStep = D3DXVECTOR3(d[0], d[1], d[2]);
        return false;
    }
    pMover->vStep.x = pMover->Route[pMover->nRouteLen][0];
    pMover->vStep.z = pMover->Route[pMover->nRouteLen][1];
    return true;
}

bool CBattle::CanReachCell(SBtObjWork* pMover, int x, int z)
{
    std::memcpy(m_nDistSearch, m_nDistWork, sizeof(m_nDistSearch));
    const D3DXVECTOR3 from = DispVec(pMover);
    const D3DXVECTOR3 goal = CellPoint(x, z);
    return SearchMoveRoute(pMover, &from, &goal) >= 0.0f;
}

bool CBattle::FindApproachCell(SBtObjWork* pMover, SBtObjWork* pTarget, D3DXVECTOR3* pOut)
{
    std::memcpy(m_nDistSearch, m_nDistWork, sizeof(m_nDistSearch));
    MarkGridCells(pMover, pTarget, m_nDistSearch, true, true);
    const float fReach = GetObjectActionRange(pMover, false);
    const D3DXVECTOR3 from = DispVec(pMover);
    CRouteCosts costs(m_nDistSearch);
    float fBest = 9999.0f;
    int nChoice = -1;
    // The last candidate searched from another cell, and whether its search
    // overflowed (traced once the next one comes up or it is not replayed).
    int nLast = -1;
    bool bLastOverflow = false;
    for (int i = 0; i < BT_GRID_CELLS; ++i) {
        const int x = i % BT_GRID, z = i / BT_GRID;
        if (IsCellBlocked(x, z, m_nDistSearch) ||
            !IsInActionRange(pTarget, static_cast<float>(x), static_cast<float>(z), fReach))
            continue;
        const D3DXVECTOR3 goal = CellPoint(x, z);
        float f = 0.0f;
        if (from.x != goal.x || from.z != goal.z) {
            if (bLastOverflow)
                DebugTrace(kRouteOverflow);
            nLast = i;
            f = costs.Cost(x, z, &bLastOverflow);
        }
        if (f != -1.0f && f < fBest) {
            fBest = f;
            nChoice = i;
        }
    }
    // The mover is left holding the route of the last search, as if each
    // candidate had been searched in turn; only a route to its own cell
    // keeps the rest of the one before.
    if (nLast >= 0 && (nChoice < 0 || fBest == 0.0f)) {
        const D3DXVECTOR3 last = CellPoint(nLast % BT_GRID, nLast / BT_GRID);
        SearchMoveRoute(pMover, &from, &last);
    } else if (bLastOverflow) {
        DebugTrace(kRouteOverflow);
    }
    if (nChoice < 0)
        return false;
    const D3DXVECTOR3 goal = CellPoint(nChoice % BT_GRID, nChoice / BT_GRID);
    SearchMoveRoute(pMover, &from, &goal);
    if (pOut)
        *pOut = goal;
    return true;
}

bool CBattle::CanReachObject(SBtObjWork* pMover, SBtObjWork* pTarget, D3DXVECTOR3* pOut)
{
    if (!FindApproachCell(pMover, pTarget, pOut))
        return false;
    DebugTrace("Pse %f %f", pOut->x, pOut->z);
    return true;
}

// ---- safe, wander and revive cells ----

void CBattle::MakeDangerTable(SBtObjWork* pMover)
{
    std::memset(m_nDanger, 0, sizeof(m_nDanger));
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork* o = &g_BtObjWork[n];
        if (!IsPresent(o) || !IsOpponentOf(pMover, o) || IsDownOrVanished(o))
            continue;
        const float* d = DispPos(o);
        // A script can put an opponent anywhere (or at no number at all);
        // past a thousand cells every cell is equally far from it.
        constexpr float kFarSq = 1000.0f * 1000.0f;
        for (int i = 0; i < BT_GRID_CELLS; ++i) {
            const float f = std::fmin(
                DistanceSq2D(static_cast<float>(i % BT_GRID), static_cast<float>(i / BT_GRID), d[0], d[2]), kFarSq);
            m_nDanger[i] += 2 * BT_GRID_CELLS - static_cast<int>(f);
        }
    }
    const int nMin = *std::min_element(m_nDanger, m_nDanger + BT_GRID_CELLS);
    for (int& v : m_nDanger)
        v -= nMin;
}

void CBattle::ChooseSafeCell(SBtObjWork* pMover, bool bKeepInRange)
{
    float* d = pMover->pDisp->Chr.m_vPos;
    pMover->vGoal = D3DXVECTOR3(d[0], d[1], d[2]);
    int nBest = 999999;
    for (int i = 0; i < BT_GRID_CELLS; ++i) {
        const int x = i % BT_GRID, z = i / BT_GRID;
        if (m_nDanger[i] >= nBest)
            continue;
        if (bKeepInRange) {
            const float sx = d[0], sz = d[2];
            d[0] = static_cast<float>(x);
            d[2] = static_cast<float>(z);
            const float fRange = GetObjectActionRange(pMover, false);
            d[0] = sx;
            d[2] = sz;
            if (VecDistance(static_cast<float>(x), 0.0f, static_cast<float>(z), pMover->sTargetX, 0.0f,
                            pMover->sTargetZ) > fRange)
                continue;
        }
        if (!CanReachCell(pMover, x, z))
            continue;
        nBest = m_nDanger[i];
        pMover->vGoal.x = static_cast<float>(x);
        pMover->vGoal.z = static_cast<float>(z);
    }
}

void CBattle::FindSafeCell(SBtObjWork* pMover, bool bKeepInRange)
{
    MakeObjDistanceTable(pMover, true, true, true);
    MakeDangerTable(pMover);
    ChooseSafeCell(pMover, bKeepInRange);
    DebugTrace("安全 %d %d", static_cast<int>(pMover->vGoal.x), static_cast<int>(pMover->vGoal.z));
}

void CBattle::ChooseWanderCell(SBtObjWork* pMover)
{
    SBtCell* list = g_BtCellList;
    int nCount = 0;
    for (int i = 0; i < BT_GRID_CELLS; ++i) {
        const int x = i % BT_GRID, z = i / BT_GRID;
        const D3DXVECTOR3 c = CellPoint(x, z);
        if (IsPlaceFree(pMover, &c, true) && CanReachCell(pMover, x, z))
            list[nCount++] = {static_cast<SHORT>(x), static_cast<SHORT>(z)};
    }
    if (nCount < 4)
        return;
    const float* d = DispPos(pMover);
    int nBest = 999999, nChoice = -1;
    for (int k = 0; k < nCount / 4; ++k) {
        const int j = (Random() & 0xffff) % nCount;
        const SBtCell c = list[j];
        if ((d[0] == c.x && d[2] == c.z) || !((Random() & 0xffff) & 1))
            continue;
        const int v = m_nDanger[GridIndex(c.x, c.z)];
        if (v < nBest) {
            nBest = v;
            nChoice = j;
        }
    }
    if (nChoice < 0)
        return;
    pMover->vGoal.x = list[nChoice].x;
    pMover->vGoal.z = list[nChoice].z;
}

bool CBattle::PlaceRevived(SBtObjWork* pObj)
{
    MakeObjDistanceTable(pObj, true, false, true);
    ClearDistTables();
    InitDistTable();
    float* d = pObj->pDisp->Chr.m_vPos;
    MakeDistanceTable(CellOf(d[0]), CellOf(d[2]));
    MarkGridCells(pObj, nullptr, m_nDistWork, false, true);
    int nBest = INT_MAX, nChoice = -1;
    for (int i = BT_GRID_CELLS - 1; i >= 0; --i) {
        const D3DXVECTOR3 c = CellPoint(i % BT_GRID, i / BT_GRID);
        if (m_MapHit[i] == 0 && IsPlaceFree(pObj, &c, true) && m_nDistWork[i] < nBest) {
            nBest = m_nDistWork[i];
            nChoice = i;
        }
    }
    if (nChoice < 0)
        return false;
    d[0] = static_cast<float>(nChoice % BT_GRID);
    d[2] = static_cast<float>(nChoice / BT_GRID);
    return true;
}

// ---- charge side and marked targets ----

bool CBattle::ChooseChargeSide(SBtObjWork* pObj)
{
    static constexpr SHORT kEntry[4][2] = {{-3, 8}, {19, 8}, {8, -3}, {8, 19}};
    auto isCurrent = [&](int i) { return kEntry[i][0] == pObj->sTargetX && kEntry[i][1] == pObj->sTargetZ; };
    int nBest = 0, nChoice = -1;
    for (int i = 0; i < 4; ++i) {
        if (isCurrent(i))
            continue;
        MakeTargetList(pObj, -1, kEntry[i]);
        if (pObj->byTargetNum > nBest) {
            nBest = pObj->byTargetNum;
            nChoice = i;
        }
    }
    if (nChoice < 0) {
        nChoice = RandomBelow(4);
        for (int nDraws = 1; nDraws < 10 && isCurrent(nChoice); ++nDraws)
            nChoice = RandomBelow(4);
    }
    pObj->sTargetX = kEntry[nChoice][0];
    pObj->sTargetZ = kEntry[nChoice][1];
    MakeTargetList(pObj, -1, kEntry[nChoice]);
    return true;
}

void CBattle::SwapMarkedTargets(SBtObjWork* pActor)
{
    bool bUsed[BT_GUEST_FIRST * 2] = {};
    for (int i = 0; i < pActor->byTargetNum && i < BT_TARGET_MAX; ++i) {
        SBtObjWork* m = BtObj(pActor->wTarget[i]);
        if (!m || !(m->wFlags2 & kF2SwapMarked))
            continue;
        for (int k = 0; k < BT_ENEMY_FIRST; ++k) {
            SBtObjWork* o = &g_BtObjWork[k];
            if (bUsed[k] || o == pActor || !IsPresent(o) || FindCondition(o, COND_KO) || IsChainMember(k))
                continue;
            bUsed[k] = true;
            float* a = m->pDisp->Chr.m_vPos;
            float* c = o->pDisp->Chr.m_vPos;
            for (int j = 0; j < 3; ++j)
                std::swap(a[j], c[j]);
            pActor->wTarget[i] = static_cast<WORD>(k);
            // The marked object's first effect data shows the exchange.
            const D3DXVECTOR3 pa(a[0], a[1], a[2]), pc(c[0], c[1], c[2]);
            const D3DXVECTOR3 zero(0, 0, 0), one(1, 1, 1);
            CBattleEffect* h = nullptr;
            BtPutEffect(&h, m->hEffectData[0], m, &pa, &zero, &one);
            h = nullptr;
            BtPutEffect(&h, m->hEffectData[0], o, &pc, &zero, &one);
            break;
        }
    }
}
