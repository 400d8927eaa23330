// What the parts of the dice board game share: the chosen character, the
// game's state words and the board battle's enemy list, with the sizes and
// numbers every part uses.
#pragma once

#include "core/frame_timer.h"
#include "win_types.h"

constexpr int BOARD_PIECES = 128;
constexpr int BOARD_PLAYER_PIECES = 16;
constexpr int BOARD_FIRST_ENEMY_PIECE = 64;
constexpr int BOARD_SQUARES = 256;
constexpr int BOARD_BATTLE_ENEMIES = 2;
// A piece operand of the scripts that means the chosen character.
constexpr int BOARD_PIECE_PLAYER = 128;

// Game states.
constexpr int DICE_STATE_TITLE = 1;
constexpr int DICE_STATE_SELECT = 2;
constexpr int DICE_STATE_PLAY = 3;
constexpr int DICE_STATE_GAME_OVER = 4;
constexpr int DICE_STATE_GOAL = 5;

// Play choices of the status panel.
constexpr int DICE_CHOICE_ROLL = 0;
constexpr int DICE_CHOICE_ABILITY = 1;
constexpr int DICE_CHOICE_MAP = 2;
constexpr int DICE_CHOICE_GIVE_UP = 3;

struct SDiceGame {
    int m_nCharacter = 0;   // 0..15, the player's piece
    int m_nGameState = 0;
    // The step inside the game state; the dice and the map view clear it
    // to send the play state back to its turn start.
    int m_nSubState = 0;
    int m_nChoice = -1;
    // The board battle's enemies (pieces), filled by the enemy loader.
    int m_anEnemy[BOARD_BATTLE_ENEMIES] = {-1, -1};
    int m_nEnemyCount = 0;

    void ClearEnemies()
    {
        m_anEnemy[0] = m_anEnemy[1] = -1;
        m_nEnemyCount = 0;
    }
};
extern SDiceGame g_DiceGame;

// The frame time of this pass in ms (read by every piece several times a
// frame, so inline).
inline float MiniGame07_FrameMs() { return g_FrameTimer.m_fFrameDelta; }
// x scaled by this pass's frame time: a rate given per 10 ms.
inline float MiniGame07_FrameScale(float x) { return x * g_FrameTimer.m_fFrameDelta * 0.1f; }
