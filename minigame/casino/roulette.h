// The casino's roulette as a game of the mini-game frame: the dealer's
// welcome and menus, betting, the spin with its zoom onto the ball, the
// pay-out and the rules walk-through.
#pragma once

#include "minigame/casino/roulette_board.h"
#include "ui/menu.h"

struct IDirect3DTexture8;

constexpr int ROULETTE_SHEETS = 7;

class CRouletteGame : public CRoulette {
public:
    // The board's one drawn pass.
    void DrawBoard(DWORD dwNow);
    // One pass of betting: PLACE_BETTING, PLACE_START or PLACE_QUIT.
    int PlaceBets(DWORD dwNow);
    void ResetRules();
    // One pass of the rules; true when they have ended.
    bool ShowRules(DWORD dwNow);

    bool m_bStartHighlight = false;
    int m_nRulesState = 0;
    int m_nRulesPage = 0;
    int m_nRulesLeft = 0;
    DWORD m_dwRulesTimer = 0;
    int m_nExplainCol = -1;
    int m_nExplainRow = -1;
    // START glow.
    DWORD m_dwGlowStart = 0;
    int m_nGlowLevel = 192;
    bool m_bGlowing = false;
    DWORD m_dwGlowMark = 0;
    DWORD m_dwHudColour = 0xFFFFFFFF;
    char m_szMedalText[16] = {};
    DWORD m_dwCharChanged[16] = {};
    bool m_bDigitBump = false;
    IDirect3DTexture8* m_pSheets[ROULETTE_SHEETS] = {};
    CMenu m_StartMenu;
    CMenu m_ContinueMenu;
    int m_nChoice = 0;
};

extern CRouletteGame g_Roulette;

void Roulette_Run();
void Roulette_Init();
bool Roulette_Step();
void Roulette_Update();
void Roulette_Draw();
void Roulette_Release();
bool Roulette_IsActive();
void Roulette_Rebuild();
// The step byte of the game's states.
int Roulette_GetStep();
