// The game-over screen: a message, a grey still of the scene darkening over
// the screen with the game-over jingle, the game-over picture and a small
// retry menu. The battle's end phase and the shooter open it, the field
// frame draws it and the field loop steps it.
#pragma once

#include "win_types.h"

class CMenu;

namespace GameOver {

constexpr WORD FLAG_ACTIVE = 0x01;
constexpr WORD FLAG_DARKENING = 0x02;
constexpr WORD FLAG_MENU = 0x04;
constexpr WORD FLAG_RETIRE = 0x08;  // retry / retire the episode
constexpr WORD FLAG_EASY = 0x10;    // retry / retry easy / title

// Choices of GetChoice.
constexpr int CHOICE_NONE = -1;
constexpr int CHOICE_RETRY = 0;
constexpr int CHOICE_TITLE = 1;
constexpr int CHOICE_RETIRE = 2;
constexpr int CHOICE_RETRY_EASY = 3;

constexpr float DEFAULT_MS = 3000.0f;

void Reset();
void ResetAll();
// fMs -1: the default time.
void Open(BYTE byType, WORD wOptions, float fMs);
// True once the screen closed by itself (no menu); with the menu the
// caller reads GetChoice.
bool Update(float fMs);
int GetChoice();
void Close();
void Draw();
bool IsDark();

// State for tests and the frame.
WORD GetFlags();
BYTE GetStep();
float GetDarkness();
CMenu& GetMenu();

}  // namespace GameOver
