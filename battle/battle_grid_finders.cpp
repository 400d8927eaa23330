// Cells and targets the enemy AI looks for on the grid: random free cells,
// teleport, charge and floor-break cells, the move toward a target, the
// nearest attack target and the count of opponents near or far.
#include <cmath>

#include "battle/battle_grid.h"
#include "core/debug_log.h"
#include "core/math_util.h"

// Searches the 17 x 17 battle grid for cells to stand on, charge from or break, and weighs objects
// as targets. The free-cell search fills a list that the teleport, charge and random-move finders
// then draw from. They share one scratch list, so a new search overwrites the previous result and
// a cell must be copied out before that. Finders of a target cell leave it in the object's
// sTargetX and sTargetZ, the move toward a goal leaves vGoal, and the attack choice returns an
// object index.
SBtCell g_BtCellList[BT_GRID_CELLS];

namespace {

// An object without the party bit is treated as an enemy, so its opponents are the party.
WORD OpponentBit(const SBtObjWork* p) { return (p->wFlags & BTF_PARTY) ? BTF_ENEMY : BTF_PARTY; }

void SetTargetCell(SBtObjWork* p, const SBtCell& c)
{
    p->sTargetX = c.x;
    p->sTargetZ = c.z;
}

int CountOpponents(const SBtObjWork* pObj, float fRange, bool bNear)
{
    const WORD wBit = (pObj->wFlags & BTF_ENEMY) ? BTF_PARTY : BTF_ENEMY;
    // ObjDistanceSq gives squared distances, so the range is squared once here and no roots are
    // needed: range 5 compares against 25.
    const float r2 = fRange * fRange;
    int n = 0;
    for (int i = BT_RULE_OBJ_COUNT - 1; i >= 0; --i) {
        const SBtObjWork* o = &g_BtObjWork[i];
        if (!IsPresent(o) || !(o->wFlags & wBit) || FindCondition(o, COND_KO))
            continue;
        const float d = ObjDistanceSq(pObj, o);
        // Both tests include the border: at range 3 an opponent with d = 9 is counted as near and
        // also as far.
        if (bNear ? d <= r2 : d >= r2)
            ++n;
    }
    return n;
}

} // namespace

// Fills pList from the highest z and x down and returns the count. There is no bounds check, so
// pList needs room for BT_GRID_CELLS entries. A non-zero nArg limits the distance table to the
// object's movement.
int FindRandomFreeCell(SBtCell* pList, SBtObjWork* pObj, int nExtra, int nArg)
{
    const float fRadius = pObj->fRadius;
    // The table and the place test take the object rather than a radius, so the extra clearance is
    // put into the object itself. It must stay until the last IsPlaceFree and be taken back before
    // returning.
    pObj->fRadius += static_cast<float>(nExtra);
    MakeObjDistanceTable(pObj, false, nArg != 0, true);
    int n = 0;
    for (int z = BT_GRID - 1; z >= 0; --z) {
        for (int x = BT_GRID - 1; x >= 0; --x) {
            const D3DXVECTOR3 c(static_cast<float>(x), 0.0f, static_cast<float>(z));
            if (IsPlaceFree(pObj, &c, false))
                pList[n++] = {static_cast<SHORT>(x), static_cast<SHORT>(z)};
        }
    }
    pObj->fRadius = fRadius;
    return n;
}

// Only x and z are set, so the height stays. With no free cell the object stays where it is, and
// the result is still true.
bool MoveToRandomFreeCell(SBtObjWork* pObj, int nArg)
{
    const int n = FindRandomFreeCell(g_BtCellList, pObj, 0, nArg);
    if (n > 0) {
        const SBtCell& c = g_BtCellList[RandomBelow(static_cast<WORD>(n))];
        pObj->pDisp->Chr.m_vPos[0] = c.x;
        pObj->pDisp->Chr.m_vPos[2] = c.z;
    }
    return true;
}

int CountOpponentsNear(const SBtObjWork* pObj, float fRange) { return CountOpponents(pObj, fRange, true); }
int CountOpponentsFar(const SBtObjWork* pObj, float fRange) { return CountOpponents(pObj, fRange, false); }

// Mode 0 takes a random free cell, mode 1 the least dangerous one, and other modes fail. nRange is
// no distance here: it is handed on as nArg, where only zero or non-zero matters.
bool CBattle::FindTeleportCell(SBtObjWork* pObj, int nMode, int nRange)
{
    const int n = FindRandomFreeCell(g_BtCellList, pObj, 0, nRange);
    if (n == 0)
        return false;
    int nChoice;
    if (nMode == 0) {
        nChoice = RandomBelow(static_cast<WORD>(n));
        DebugTrace("ﾀｰｹﾞｯﾄﾎﾟｲﾝﾄ %d %d\n", g_BtCellList[nChoice].x, g_BtCellList[nChoice].z);
    } else if (nMode == 1) {
        MakeDangerTable(pObj);
        int nBest = 999999;
        nChoice = 0;
        for (int i = 0; i < n; ++i) {
            const int v = m_nDanger[GridIndex(g_BtCellList[i].x, g_BtCellList[i].z)];
            // An equal value replaces the choice about half the time, which favours later cells:
            // of three equal ones the last wins about 1/2, the first two 1/4 each.
            if (v < nBest || (v == nBest && RandomBelow(100) < 50)) {
                nBest = v;
                nChoice = i;
            }
        }
        DebugTrace("見つけた %d %d\n", g_BtCellList[nChoice].x, g_BtCellList[nChoice].z);
    } else {
        return false;
    }
    SetTargetCell(pObj, g_BtCellList[nChoice]);
    return true;
}

bool CBattle::FindChargeCell(SBtObjWork* pObj, int nMinimum, int nExtra, int nReach)
{
    // The movement limit is read from the object's MOV, so nReach stands in for it during the
    // search. The real value returns before the empty-list exit, so no path leaves it changed.
    const SHORT sMov = pObj->Status.m_sStat[STAT_MOV];
    pObj->Status.m_sStat[STAT_MOV] = static_cast<SHORT>(nReach);
    const int n = FindRandomFreeCell(g_BtCellList, pObj, nExtra, 1);
    pObj->Status.m_sStat[STAT_MOV] = sMov;
    if (n == 0)
        return false;
    SBtCell kept[BT_GRID_CELLS];
    int nKept = 0;
    for (int i = n - 1; i >= 0; --i) {
        const SHORT cell[2] = {g_BtCellList[i].x, g_BtCellList[i].z};
        // Rebuilds the object's target list as if it stood on this cell. After the loop
        // byTargetNum belongs to list entry 0, the last one tried, and not to the cell chosen
        // below.
        MakeTargetList(pObj, -1, cell);
        if (pObj->byTargetNum >= nMinimum)
            kept[nKept++] = g_BtCellList[i];
    }
    if (nKept == 0)
        return false;
    SetTargetCell(pObj, kept[RandomBelow(static_cast<WORD>(nKept))]);
    return true;
}

bool CBattle::PickBreakCell(SBtObjWork* pObj)
{
    // ListRingCells refills m_RangeCells; the count is tested first because a draw from zero cells
    // has no valid index.
    ListRingCells(pObj);
    if (m_RangeCells.dwCount == 0)
        return false;
    const int i = RandomBelow(static_cast<WORD>(m_RangeCells.dwCount));
    SetTargetCell(pObj, {m_RangeCells.sCell[i][0], m_RangeCells.sCell[i][1]});
    return true;
}

void CBattle::ChooseMoveCellToward(SBtObjWork* pObj, SBtObjWork* pGoal)
{
    const float gx = static_cast<float>(CellOf(DispPos(pGoal)[0]));
    const float gz = static_cast<float>(CellOf(DispPos(pGoal)[2]));
    float fBest = 0.0f;
    int nBestLen = 0, nChoice = -1;
    for (int i = 0; i < BT_GRID_CELLS; ++i) {
        const int x = i % BT_GRID, z = i / BT_GRID;
        if (!CanReachCell(pObj, x, z))
            continue;
        const float d = Distance2D(static_cast<float>(x), static_cast<float>(z), gx, gz);
        // nRouteLen is read right after CanReachCell, while it belongs to this cell. Distance
        // decides first, then the shorter route: for goal (5, 5), cell (5, 4) with length 3 comes
        // first, but the equally near (4, 5) with length 2 replaces it.
        if (nChoice < 0 || d < fBest || (d == fBest && pObj->nRouteLen < nBestLen)) {
            fBest = d;
            nBestLen = pObj->nRouteLen;
            nChoice = i;
        }
    }
    if (nChoice < 0) {
        DebugTrace("%dはうごけない\n", ObjIndex(pObj));
        // With no reachable cell the goal becomes the object's own cell, cut to whole numbers (x
        // 4.7 gives 4), so vGoal never keeps an older goal.
        pObj->vGoal = D3DXVECTOR3(static_cast<float>(CellOf(DispPos(pObj)[0])), 0.0f,
                                  static_cast<float>(CellOf(DispPos(pObj)[2])));
        return;
    }
    pObj->vGoal = D3DXVECTOR3(static_cast<float>(nChoice % BT_GRID), 0.0f, static_cast<float>(nChoice / BT_GRID));
}

// nSide 0 looks at opponents, 1 at the object's own side, and other values at both; the object
// itself is skipped. Returns BT_NONE when nobody qualifies.
int CBattle::PickAttackTarget(SBtObjWork* pObj, int nSide, bool bNeedReach)
{
    WORD wMask = nSide == 0 ? OpponentBit(pObj)
                 : nSide == 1 ? static_cast<WORD>((pObj->wFlags & BTF_PARTY) ? BTF_PARTY : BTF_ENEMY)
                              : static_cast<WORD>(BTF_PARTY | BTF_ENEMY);
    float fBest = 0.0f;
    int nBest = BT_NONE;
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork* c = &g_BtObjWork[n];
        if (c == pObj || !(c->wFlags & wMask) || FindCondition(c, COND_KO | COND_VANISH))
            continue;
        if (bNeedReach && !FindApproachCell(pObj, c, nullptr))
            continue;
        // The random 0 to 99 only matters between distances less than 0.1 apart: 2.00 scores 2000
        // to 2099 and 2.05 scores 2050 to 2149, so either may win, while 3.00 never beats 2.00.
        const float fScore = std::sqrt(ObjDistanceSq(pObj, c)) * 1000.0f + RandomBelow(100);
        if (nBest == BT_NONE || fScore <= fBest) {
            fBest = fScore;
            nBest = n;
        }
    }
    return nBest;
}
