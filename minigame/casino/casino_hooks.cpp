#include "minigame/casino/casino_hooks.h"

#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"
#include "script/scene.h"

void InstallCasinoHooks()
{
    SSceneCommandHooks& h = g_SceneCommandHooks;
    h.pfnBlackjack = Blackjack_Run;
    h.pfnBlackjackDuel = BlackjackDuel_Run;
}
