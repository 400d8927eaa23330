#include "minigame/action/dice_game.h"

#include "minigame/casino/minigame_frame.h"

SDiceGame g_DiceGame;

float MiniGame07_FrameMs() { return MiniGameDelta(); }

float MiniGame07_FrameScale(float x) { return x * MiniGameDelta() * 0.1f; }
