// Services the presentation commands call whose owners are still being
// built: the battle balloons, the caption line and the battle voice.
#pragma once

#include "battle/battle.h"

// Battle balloons: one over the owner for ms; whether any of them is open.
void BattleBalloon_Open(SBtChrDisp* pOwner, const char* pszText, DWORD dwMs);
bool BattleBalloon_IsAnyOpen();
// The timed caption line at the top of the screen; whether it is open.
void BattleCaption_Open(const char* pszText, int nMs);
bool BattleCaption_IsOpen();
// Sound effect n unless battle voices are muted.
void BattleSePlay(WORD wNo);
// The stand-ins' record of the last balloon and caption (owner, text),
// which the tests read until the real windows are in this tree.
struct SBsPendingText {
    SBtChrDisp* pOwner;
    char szText[256];
    DWORD dwMs;
    int nCount;
};
extern SBsPendingText g_BsPendingBalloon, g_BsPendingCaption;
