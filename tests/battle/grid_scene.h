// Small scenes on the battle grid shared by the grid tests.
#pragma once

#include <string>
#include <vector>

#include "battle/battle_grid.h"
#include "testkit/battle_fixture.h"
#include "testkit/battle_grid_writer.h"

namespace gridtest {

inline const std::vector<std::string> kOpen(17, std::string(17, '.'));

inline void Place(SBtObjWork& o, float x, float z)
{
    float* p = o.pDisp->Chr.m_vPos;
    p[0] = x;
    p[1] = 0.0f;
    p[2] = z;
    o.vGoal = D3DXVECTOR3(x, 0.0f, z);
}

// A battle on a grid picture with object n present on a side at a cell.
struct GridScene {
    testkit::BattleFixture fx;
    explicit GridScene(const std::vector<std::string>& rows = kOpen) { testkit::SetBattleGrid(rows); }
    SBtObjWork& Put(int n, WORD wSide, float x, float z, int nMov = 30)
    {
        SBtObjWork& o = fx.Obj(n, wSide);
        o.pDisp->Chr.m_wKind &= static_cast<WORD>(~BTD_NOT_DRAWN);
        Place(o, x, z);
        testkit::BattleFixture::SetStat(o, STAT_MOV, nMov);
        return o;
    }
    int& Work(int x, int z) { return g_Battle.m_nDistWork[z * BT_GRID + x]; }
    int& Search(int x, int z) { return g_Battle.m_nDistSearch[z * BT_GRID + x]; }
};

} // namespace gridtest
