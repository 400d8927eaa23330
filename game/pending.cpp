// Placeholders of the pieces start-up calls that are not built yet.
#include "core/debug_log.h"
#include "game/game_flow.h"
#include "render/fade.h"
#include "script/game_state.h"

namespace {

void Pending(const char* pszName, bool* pbLogged)
{
    if (!*pbLogged) {
        *pbLogged = true;
        DebugPrintf("%s: not available in this build\n", pszName);
    }
}

}  // namespace

#define VRN_PENDING(ret, name, value)          \
    ret name()                                 \
    {                                          \
        static bool s_bLogged;                 \
        Pending(#name, &s_bLogged);            \
        return value;                          \
    }

VRN_PENDING(void, ClearMapEffectList, )
VRN_PENDING(void, LoadSystemEffects, )
VRN_PENDING(void, ReleaseSystemEffects, )
VRN_PENDING(void, ClearMapEffects, )
VRN_PENDING(void, ReleaseEffectDeviceObjects, )
VRN_PENDING(void, RebuildEffects, )
VRN_PENDING(void, SaveDataImageInit, )
VRN_PENDING(void, SaveDataImageRelease, )
VRN_PENDING(void, ResetSpotMode, )
VRN_PENDING(void, InitScriptEngine, )
VRN_PENDING(void, ReleaseScriptEngine, )
VRN_PENDING(void, ReloadSceneModels, )
VRN_PENDING(void, ResetNpcChips, )
VRN_PENDING(void, TitleReleaseSheets, )
VRN_PENDING(bool, TitleLoadSheets, true)
VRN_PENDING(bool, HousekiRestore, true)
VRN_PENDING(void, ReleaseBattle, )
VRN_PENDING(void, ReleaseBattleDeviceObjects, )
VRN_PENDING(bool, RebuildBattleDeviceObjects, true)
VRN_PENDING(void, ShutdownMiniGames, )
VRN_PENDING(void, ReleaseMiniGameResources, )
VRN_PENDING(void, RebuildMiniGames, )
// Without a title screen there is nothing to play: quit.
VRN_PENDING(int, TitleMain, 2)
VRN_PENDING(bool, FieldMainLoop, false)

void BeginTitleRound()
{
    g_fFadeLevel = 0.0f;
    ResetAllChrStatus();
}
