// The mini-games around a device reset: their rebuilds in the fixed order
// and the releases the reset makes of them.
#include "game/minigames.h"

#include "game/game_flow.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"

namespace {

// Roulette, slot machine, blackjack, fishing, poker, shooter, insect
// catching, dice board, quiz, fishing contest, poker duel, blackjack duel:
// each game takes its place in this order.
const SMiniGameRebuild kRebuilds[] = {
    {"blackjack", Blackjack_Rebuild},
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
}
