// A stand-in for the square-event interpreter until it is built: scripts
// are not run.
#include "minigame/action/board_event.h"

#include "core/debug_log.h"

void MiniGame07_RunEvent(const BYTE* pScript, DWORD dwSize, bool bRebuild)
{
    static bool s_bLogged;
    if (!s_bLogged) {
        s_bLogged = true;
        DebugPrintf("MiniGame07_RunEvent: stand-in until the square-event interpreter is built\n");
    }
}
