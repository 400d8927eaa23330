// The casino's three-reel slot machine: one to five lines staked, the
// reels stopped one after the other, each line paid from the pay table.
#pragma once

#include "minigame/casino/button_panel.h"
#include "minigame/casino/casino_windows.h"
#include "minigame/casino/slot_reels.h"

// Panel buttons.
constexpr int SLOT_BET = 0;
constexpr int SLOT_START = 1;
constexpr int SLOT_STOP1 = 2;
constexpr int SLOT_QUIT = 5;
constexpr int SLOT_BUTTONS = 6;
constexpr int SLOT_SHEETS = 5;

class CSlotMachine {
public:
    // The object's reset for a visit with this stake per line.
    void Reset(int nStake);
    // The line evaluation of one pass (state 3 with every reel standing).
    void EvaluateLines(DWORD dwNow);
    // The symbols of a bet line (1..5).
    void LineSymbols(int nLine, int* pnSymbols) const;

    CButtonPanel m_Panel;
    CSlotBonusWindow m_BonusWindow;
    SSlotReel m_Reels[SLOT_REELS] = {};
    SHORT m_nState = 0;
    int m_nStake = 1;
    SHORT m_nLines = 0;
    int m_nTotalBet = 0;
    int m_nWin = 0;
    SHORT m_nLine = 0;
    SHORT m_nRow = -1;
    bool m_bAutoAdvance = false;
    DWORD m_dwEvalTime = 0;
    DWORD m_dwStateTime = 0;
    IDirect3DTexture8* m_pSheets[SLOT_SHEETS] = {};
};

extern CSlotMachine g_SlotMachine;

void SlotMachine_Run(int nStake);
void SlotMachine_Init(int nStake);
bool SlotMachine_Step();
void SlotMachine_Update();
void SlotMachine_Draw();
void SlotMachine_Release();
bool SlotMachine_IsActive();
void SlotMachine_Rebuild();
