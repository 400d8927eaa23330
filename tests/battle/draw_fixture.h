// A battle object made present and shown at a cell, for the drawing tests.
#pragma once

#include "testkit/battle_fixture.h"

inline SBtChrDisp& ShownObject(testkit::BattleFixture& f, int n, WORD wSide, float x = 0, float z = 0)
{
    f.Obj(n, wSide);
    SBtChrDisp& d = g_BtChrDisp[n];
    d.Chr.m_wKind = 0;
    d.Chr.m_vPos[0] = x;
    d.Chr.m_vPos[2] = z;
    return d;
}
