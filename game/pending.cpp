// Placeholders of the calls start-up and the field loop make into code that
// is not written yet.
#include "core/debug_log.h"
#include "battle_script/game_over.h"
#include "game/game_flow.h"
#include "render/fade.h"
#include "script/game_state.h"
#include "script/scene.h"

namespace {

void Pending(const char* pszName, bool* pbLogged)
{
    if (!*pbLogged) {
        *pbLogged = true;
        DebugPrintf("%s: not available in this build\n", pszName);
    }
}

}  // namespace

// A placeholder: the signature's parameters are unnamed and unused.
#define VRN_PENDING(ret, name, params, value) \
    ret name(params)                          \
    {                                         \
        static bool s_bLogged;                \
        Pending(#name, &s_bLogged);           \
        return value;                         \
    }
#define VRN_ARGS(...) __VA_ARGS__

VRN_PENDING(bool, HousekiRestore, , true)
VRN_PENDING(void, OpenAreaMap, , )
VRN_PENDING(void, EditPartiesFromField, , )

void BeginTitleRound()
{
    ClearReturnToTitle();
    g_fFadeLevel = 0.0f;
    GameOver::Reset();
    ResetAllChrStatus();
    g_Script.m_nScene = -1;
}
