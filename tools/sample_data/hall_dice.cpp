// The dice board game through the hall's host: "system" 25 runs the game;
// its result word (the character at the goal, else 255) is kept in the
// hall's result work value and autosaved, and the game has the hall
// entered again afterwards.
#include "hall.h"

namespace sample {

SHallPart HallDice(SFolder&)
{
    SHallPart p;
    p.host.push_back(HallGameLine("dice", "ダイスゲーム", 25));
    return p;
}

}  // namespace sample
