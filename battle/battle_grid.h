// The 17 x 17 grid under every battle: distance tables and routes, target
// rules, the cell finders of the enemy AI, the grid cursor's input helpers
// and the timed motions' timer. A cell (x, z) is table index z * 17 + x; its
// centre is the world point (x, 0, z).
#pragma once

#include "battle/battle.h"

// Codes of a work or search table cell.
constexpr int GRID_NEAR_WALL = -5;   // too close to a wall or the edge for the mover
constexpr int GRID_FREE = -4;        // free, not numbered yet
constexpr int GRID_BLOCKED = -3;     // blocked in the map hit (and the start while filling)
constexpr int GRID_TARGET = -2;      // covered by the target
constexpr int GRID_OUT = -1;         // out of range or covered by another object

// Flag of the battle object: the current actor's saved point is blocked.
constexpr DWORD BTL_SAVED_POINT_BLOCKED = 0x00200000;

// The character the breakable-floor battle asks the party to protect.
constexpr WORD PROTECTED_CHR = 6;
constexpr DWORD PROTECTED_STATUS_ID = 0x3003B7;

inline bool IsGridCell(int x, int z) { return x >= 0 && x < BT_GRID && z >= 0 && z < BT_GRID; }
inline int GridIndex(int x, int z) { return z * BT_GRID + x; }
// The cell a world position belongs to (truncated toward zero).
inline int CellOf(float f) { return static_cast<int>(f); }
inline const float* DispPos(const SBtObjWork* p) { return p->pDisp->Chr.m_vPos; }
// The display position as a vector, and set from one.
inline D3DXVECTOR3 DispVec(const SBtObjWork* p)
{
    const float* v = DispPos(p);
    return D3DXVECTOR3(v[0], v[1], v[2]);
}
inline void SetDispVec(SBtObjWork* p, const D3DXVECTOR3& v)
{
    float* d = p->pDisp->Chr.m_vPos;
    d[0] = v.x;
    d[1] = v.y;
    d[2] = v.z;
}

// ---- path search ----
// Breadth-first fill of the work table from a start cell.
void MakeDistanceTable(int x, int z);
// The work table for one mover (usually (mover, true, true, true)).
void MakeObjDistanceTable(SBtObjWork* pMover, bool bFill, bool bLimitToMov, bool bFreeOwnCell);
// 0 when the cell is inside the grid and coded >= 0 or exactly -2.
int IsCellBlocked(int x, int z, const int* pTable);
bool IsPlaceFree(SBtObjWork* pMover, const D3DXVECTOR3* pPos, bool bIgnoreSelf);
// Route cost on the search table, -1 when there is none; the route is left
// in the mover (goal first).
float SearchMoveRoute(SBtObjWork* pMover, const D3DXVECTOR3* pFrom, const D3DXVECTOR3* pGoal);
bool GetNextRouteCell(SBtObjWork* pMover);

// ---- targets ----
bool IsValidTarget(const SBtObjWork* pActor, const SBtObjWork* pObj, WORD wSide, bool bAllowKO, bool bAllowSelf,
                   DWORD dwRequiredId, DWORD dwExcludeMask);
bool IsInActionRange(const SBtObjWork* pObj, float x, float z, float fReach);
bool IsInIndexList(int nObj);
bool IsInCellList(int x, int z);
bool IsZBreakRegistered(int n);
bool IsProtectedChr(const SBtObjWork* pObj);

// ---- cell finders ----
struct SBtCell {
    SHORT x, z;
};
// Every cell the object may stand on (z 16..0, x 16..0) into the shared list.
int FindRandomFreeCell(SBtCell* pList, SBtObjWork* pObj, int nExtra, int nArg);
bool MoveToRandomFreeCell(SBtObjWork* pObj, int nArg);
int CountOpponentsNear(const SBtObjWork* pObj, float fRange);
int CountOpponentsFar(const SBtObjWork* pObj, float fRange);
// The program's one scratch list of the cell finders.
extern SBtCell g_BtCellList[BT_GRID_CELLS];

// ---- cursor input ----
enum EBtCursorDir { BT_DIR_NONE, BT_DIR_UP, BT_DIR_DOWN, BT_DIR_RIGHT, BT_DIR_LEFT };
int GetCursorDirection(DWORD dwInput);
// 1..4 for the Z-Break buttons of party members 1 to 4, else 0; -1 reads the
// current trigger word.
int GetPadDirection(DWORD dwWord);

// ---- motion timer ----
void SetActionTimer(SBtObjWork* pObj, DWORD dwMs);
bool IsActionTimeUp(SBtObjWork* pObj);
DWORD SetMoveTo(SBtObjWork* pObj, float x, float y, float z, float fSpeed);
