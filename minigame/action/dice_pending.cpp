// Stand-ins for the square events, the board battle and the abilities until
// they are built: each logs its name once and does nothing.
#include "minigame/action/dice_links.h"

#include "core/debug_log.h"

namespace {

void LogPending(bool& bLogged, const char* pszName)
{
    if (bLogged)
        return;
    bLogged = true;
    DebugPrintf("%s: stand-in until the board's events, battle and abilities are built\n", pszName);
}

}  // namespace

// Expands to a declaration and a call, which gives each function its own flag; it needs a braced
// body and the user's semicolon.
#define VRN_DICE_PENDING(name) \
    static bool s_bLogged;     \
    LogPending(s_bLogged, name)

void MiniGame07_ResetEvent() { VRN_DICE_PENDING("MiniGame07_ResetEvent"); }
void MiniGame07_UpdateShake() { VRN_DICE_PENDING("MiniGame07_UpdateShake"); }
void MiniGame07_GetEventPicture(SDiceEventPicture* pPicture)
{
    // The caller's struct is still filled, so the reader gets a hidden picture and a shake of 0
    // instead of unset fields.
    VRN_DICE_PENDING("MiniGame07_GetEventPicture");
    *pPicture = SDiceEventPicture{false, 0.0f, 0.0f, 0.0f};
}
void MiniGame07_ResetBattle() { VRN_DICE_PENDING("MiniGame07_ResetBattle"); }
void MiniGame07_UpdateBattleView() { VRN_DICE_PENDING("MiniGame07_UpdateBattleView"); }
void MiniGame07_DrawBattleGauges() { VRN_DICE_PENDING("MiniGame07_DrawBattleGauges"); }
void MiniGame07_RebuildBattleView() { VRN_DICE_PENDING("MiniGame07_RebuildBattleView"); }
void MiniGame07_ResetAbility() { VRN_DICE_PENDING("MiniGame07_ResetAbility"); }
void MiniGame07_UseZCraft(int) { VRN_DICE_PENDING("MiniGame07_UseZCraft"); }
void MiniGame07_RebuildAbilityView() { VRN_DICE_PENDING("MiniGame07_RebuildAbilityView"); }
