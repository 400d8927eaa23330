// The mini-games around a device reset: their rebuilds in the fixed order
// and the releases the reset makes of them.
#include "game/minigames.h"

#include "game/game_flow.h"
#include "minigame/action/dice_shell.h"
#include "minigame/action/shooter.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"
#include "minigame/casino/poker.h"
#include "minigame/casino/poker_duel.h"
#include "minigame/casino/roulette.h"
#include "minigame/casino/slot_machine.h"

namespace {

// Roulette, slot machine, blackjack, fishing, poker, shooter, insect
// catching, dice board, quiz, fishing contest, poker duel, blackjack duel:
// each game takes its place in this order.
const SMiniGameRebuild kRebuilds[] = {
    {"roulette", Roulette_Rebuild},
    {"slot machine", SlotMachine_Rebuild},
    {"blackjack", Blackjack_Rebuild},
    {"poker", Poker_Rebuild},
    {"shooter", MiniGame05_Rebuild},
    {"dice board", MiniGame07_Rebuild},
    {"poker duel", PokerDuel_Rebuild},
    {"blackjack duel", BlackjackDuel_Rebuild},
};

}  // namespace

std::span<const SMiniGameRebuild> MiniGameRebuilds() { return kRebuilds; }

void RebuildMiniGames()
{
    for (const SMiniGameRebuild& r : kRebuilds)
        r.pfnRebuild();
}

void ReleaseMiniGameResources()
{
    // The shooter's release first, then the dice board's; the casino games
    // hold nothing the cache's flush leaves behind.
    MiniGame05_ReleaseResources();
    MiniGame07_ReleaseResources();
}

void ShutdownMiniGames() { MiniGame05_Delete(); }
