#include "minigame/casino/casino_hooks.h"

#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"
#include "minigame/casino/roulette.h"
#include "minigame/casino/slot_machine.h"
#include "script/scene.h"

void InstallCasinoHooks()
{
    SSceneCommandHooks& h = g_SceneCommandHooks;
    h.pfnRoulette = Roulette_Run;
    h.pfnSlotMachine = SlotMachine_Run;
    h.pfnBlackjack = Blackjack_Run;
    h.pfnBlackjackDuel = BlackjackDuel_Run;
}
