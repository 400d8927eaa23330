// Stand-ins for the battle data loader and the transformation until they
// are merged: each logs its name once and answers as if nothing loaded.
#include "battle/battle_ai.h"
#include "core/debug_log.h"
#include "script/game_state.h"

bool LoadSymbolTexture(DWORD, int)
{
    LogUnsetHook("LoadSymbolTexture");
    return true;
}

bool CBattle::StatusDataLoad(DWORD, int)
{
    LogUnsetHook("CBattle::StatusDataLoad");
    return false;
}

bool CBattle::LoadObjectStatus(DWORD dwEntry, int n)
{
    if (dwEntry == 0 || !StatusDataLoad(dwEntry, n))
        return false;
    g_BtChrDisp[n].Chr.m_wKind &= static_cast<WORD>(~BTD_NOT_DRAWN);
    g_BtObjWork[n].wFlags &= static_cast<WORD>(~BTF_ABSENT);
    return true;
}

bool CBattle::LoadChrData(int, DWORD)
{
    LogUnsetHook("CBattle::LoadChrData");
    return true;
}

void CBattle::ReleaseChrWork(int) { LogUnsetHook("CBattle::ReleaseChrWork"); }

SHORT CBattle::Transform(SBtObjWork*)
{
    LogUnsetHook("CBattle::Transform");
    return m_sAfterStep = -1;
}
