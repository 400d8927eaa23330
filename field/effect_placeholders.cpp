// Stand-ins until the effects code lands: each logs its name once.
#include "core/debug_log.h"
#include "field/effect_calls.h"

namespace {

// The flag belongs to the caller, so each function reports its own name on its first call and
// stays silent after that, however often it is called.
void LogOnce(bool* pDone, const char* pszName)
{
    if (!*pDone)
        DebugPrintf("%s: not built yet\n", pszName);
    *pDone = true;
}

} // namespace

void SubmitEffects()
{
    // Static, so the flag outlives the call.
    static bool s_bDone = false;
    LogOnce(&s_bDone, "SubmitEffects");
}

void DrawEffectGlowList()
{
    static bool s_bDone = false;
    LogOnce(&s_bDone, "DrawEffectGlowList");
}

void DrawTrailBuffers()
{
    static bool s_bDone = false;
    LogOnce(&s_bDone, "DrawTrailBuffers");
}

void HideMapEffects()
{
    static bool s_bDone = false;
    LogOnce(&s_bDone, "HideMapEffects");
}

void ShowMapEffects()
{
    static bool s_bDone = false;
    LogOnce(&s_bDone, "ShowMapEffects");
}
