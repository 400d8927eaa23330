// Stand-ins until the game-state record's own save and load land: each
// logs its name once and reports failure.
#include "core/debug_log.h"
#include "menu/save_calls.h"

bool SaveFile(const char*)
{
    static bool s_bLogged = false;
    if (!s_bLogged)
        DebugPrintf("SaveFile: not built yet\n");
    s_bLogged = true;
    return false;
}

bool LoadSaveFile(const char*)
{
    static bool s_bLogged = false;
    if (!s_bLogged)
        DebugPrintf("LoadSaveFile: not built yet\n");
    s_bLogged = true;
    return false;
}
