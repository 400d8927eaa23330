#include "minigame/action/dice_game.h"

SDiceGame g_DiceGame;
