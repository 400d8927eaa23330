/*
 * Connects the casino games' entry functions to the function pointers held by the scene commands
 * and the menus. The scene table is global and is filled in place.
 */
#include "minigame/casino/casino_hooks.h"

#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"
#include "minigame/casino/medal_exchange.h"
#include "minigame/casino/poker.h"
#include "minigame/casino/poker_duel.h"
#include "minigame/casino/roulette.h"
#include "minigame/casino/slot_machine.h"
#include "menu/menu_hooks.h"
#include "script/scene.h"

void InstallCasinoHooks()
{
    SSceneCommandHooks& h = g_SceneCommandHooks;
    h.pfnRoulette = Roulette_Run;
    h.pfnSlotMachine = SlotMachine_Run;
    h.pfnBlackjack = Blackjack_Run;
    h.pfnBlackjackDuel = BlackjackDuel_Run;
    h.pfnPoker = Poker_Run;
    h.pfnPokerDuel = PokerDuel_Run;
    // A type-6 shop record opens the medal exchange.
    SMenuHooks menu = GetMenuHooks();
    menu.pfnMedalExchangeMain = MedalExchangeMain;
    // The set was changed in a local copy, so it takes effect only when stored back here.
    SetMenuHooks(menu);
}
