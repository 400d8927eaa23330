// Minimal stand-ins for services the presentation commands call before
// their owners are merged: balloons, the caption line, battle voices and
// the battle music.
#include <cstdio>

#include "battle_script/bs_present_pending.h"
#include "core/debug_log.h"
#include "core/sound_effect.h"

void CBattle::PlayBattleBgm() { DebugPrintf("PlayBattleBgm %u (stand-in)\n", m_dwBgmNo); }

SBsPendingText g_BsPendingBalloon, g_BsPendingCaption;

namespace {

void Record(SBsPendingText& r, SBtChrDisp* pOwner, const char* pszText, DWORD dwMs)
{
    r.pOwner = pOwner;
    std::snprintf(r.szText, sizeof(r.szText), "%s", pszText ? pszText : "");
    r.dwMs = dwMs;
    ++r.nCount;
}

} // namespace

void BattleBalloon_Open(SBtChrDisp* pOwner, const char* pszText, DWORD dwMs)
{
    Record(g_BsPendingBalloon, pOwner, pszText, dwMs);
}

bool BattleBalloon_IsAnyOpen() { return false; }

void BattleCaption_Open(const char* pszText, int nMs) { Record(g_BsPendingCaption, nullptr, pszText, nMs); }

bool BattleCaption_IsOpen() { return false; }

void BattleSePlay(WORD wNo) { SoundEffectPlay(wNo, true, false, 0, false); }
