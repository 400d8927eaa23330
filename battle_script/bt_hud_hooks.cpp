#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_caption.h"
#include "battle_script/bt_voice.h"

void InstallBattleHudHooks()
{
    SBtHudHooks& h = g_BtHudHooks;
    h.pfnOpenCaption = [](const char* pszText, int nMs) { g_BattleCaptionWindow.Open(pszText, nMs); };
    h.pfnDamageVoice = [](int nObj, int nKind) { DamageVoice(BtObj(nObj), nKind != 0); };

    SBtDrawHooks& d = g_BtDrawHooks;
    d.pfnSetCaptionText = [](const char* pszText) { g_CommandCaptionWindow.SetText(pszText, 0); };
}
