// The balloons and the caption line as the presentation commands use them,
// with the last text each was given (the commands' tests read it; with
// g_bBsTextRecordOnly set nothing is opened).
#pragma once

#include "battle/battle.h"

bool BattleBalloon_IsAnyOpen();
void BattleCaption_Open(const char* pszText, int nMs);
bool BattleCaption_IsOpen();
// Opens a balloon over the owner through the battle interface.
void BsOpenBalloon(SBtChrDisp* pOwner, const char* pszText, DWORD dwMs);

struct SBsShownText {
    SBtChrDisp* pOwner;
    char szText[256];
    DWORD dwMs;
    int nCount;
};
extern SBsShownText g_BsLastBalloon, g_BsLastCaption;
extern bool g_bBsTextRecordOnly;
