// Battle map-hit files come from the archives or the data folder: outside
// data. The bytes go through the reader in either form, then the grid's
// bounds, a mover's distance table, an approach, a route and a walk set-up,
// the floor mesh and the break pattern; routes must stay inside the grid
// and nothing may read or write outside the tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "battle/battle_grid.h"
#include "battle/battle_map.h"
#include "byte_reader.h"
#include "core/frame_util.h"

namespace {

struct Reader : FuzzByteReader {
    // -5 .. 26.9 in eighths: positions inside and outside the grid.
    float Coord() { return (Byte() - 40) / 8.0f; }
};

SBtObjWork& Object(int n, WORD wSide, Reader& r)
{
    g_Battle.ClearObjWork(n);
    g_Battle.ClearDisp(n);
    SBtObjWork& o = g_BtObjWork[n];
    o.wFlags = wSide;
    o.fRadius = r.Byte() / 64.0f;
    o.Status.m_sStat[STAT_MOV] = static_cast<SHORT>(r.Byte() % 40);
    o.wWalkSpeed = 3;
    float* p = o.pDisp->Chr.m_vPos;
    p[0] = r.Coord();
    p[2] = r.Coord();
    o.vGoal = D3DXVECTOR3(p[0], 0, p[2]);
    return o;
}

void CheckRoute(const SBtObjWork& o)
{
    // -1: a walk popped its last cell.
    if (o.nRouteLen < -1 || o.nRouteLen > BT_ROUTE_MAX)
        std::abort();
    for (int i = 0; i < o.nRouteLen; ++i)
        if (!IsGridCell(o.Route[i][0], o.Route[i][1]))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    new (&g_Battle) CBattle();
    g_Battle.InitAllObjWork();
    g_Battle.InitAllDisp();
    BattleBreakMap_Clear();
    SetRandomSeed(size);
    // First byte: which form; the last 14 bytes (of inputs longer than 50)
    // place three objects and a goal cell.
    const bool bArchive = data[0] & 1;
    const size_t nMap = size > 50 ? size - 15 : size - 1;
    if (!ReadMapHitData(data + 1, static_cast<DWORD>(nMap), bArchive))
        return 0;
    g_Battle.CalcMapBounds();
    Reader r{data + 1 + nMap, size - 1 - nMap};
    SBtObjWork& m = Object(0, BTF_PARTY, r);
    SBtObjWork& t = Object(8, BTF_ENEMY, r);
    Object(9, BTF_ENEMY, r);
    const SHORT goal[2] = {static_cast<SHORT>(r.Byte() % 21 - 2), static_cast<SHORT>(r.Byte() % 21 - 2)};

    MakeObjDistanceTable(&m, true, true, true);
    D3DXVECTOR3 out;
    if (g_Battle.FindApproachCell(&m, &t, &out) && !IsGridCell(static_cast<int>(out.x), static_cast<int>(out.z)))
        std::abort();
    CheckRoute(m);
    g_Battle.CanReachCell(&m, goal[0], goal[1]);
    CheckRoute(m);
    const D3DXVECTOR3 g(goal[0], 0, goal[1]);
    g_Battle.SetWalkTo(&m, &g);
    CheckRoute(m);
    g_fBtFrameTime = 33.333332f;
    for (int i = 0; i < 4; ++i)
        g_Battle.StepWalk(&m);
    g_Battle.SetKnockback(&t, static_cast<float>(goal[0] * 40), goal[1], 0, 1);
    g_Battle.ChooseMoveCellToward(&t, &m);
    g_Battle.PlaceRevived(&m);
    FindRandomFreeCell(g_BtCellList, &t, 0, 1);
    t.wChrId = PROTECTED_CHR;
    t.dwStatusId = PROTECTED_STATUS_ID;
    g_Battle.BossTileBreakPattern(&m, 1);
    static std::vector<SFloorVertex> verts(FLOOR_MAX_VERTS);
    static std::vector<WORD> indices(FLOOR_MAX_TRIS * 3);
    DWORD nV = 0, nT = 0;
    BuildBreakMapMesh(verts.data(), indices.data(), FLOOR_MAX_VERTS, FLOOR_MAX_TRIS, &nV, &nT);
    for (DWORD i = 0; i < nT * 3; ++i)
        if (indices[i] >= nV)
            std::abort();
    g_fBtFrameTime = 0.0f;
    return 0;
}
