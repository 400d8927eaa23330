// The slot machine's reels, strips, pay table and lines: what decides a
// spin and what it pays, apart from the screen around them.
#pragma once

#include "win_types.h"

constexpr int SLOT_REELS = 3;
constexpr int SLOT_STRIPS = 6;
constexpr int SLOT_STRIP_LENGTH = 14;
constexpr int SLOT_SYMBOLS = 6;
constexpr int SLOT_PAY_ROWS = 9;
constexpr int SLOT_LINES = 5;
// Pixels one symbol travels.
constexpr float SLOT_SYMBOL_PIXELS = 105.0f;

// Window rows of a reel.
constexpr int REEL_BOTTOM = 0;
constexpr int REEL_MIDDLE = 1;
constexpr int REEL_TOP = 2;
constexpr int REEL_HIDDEN = 3;

constexpr BYTE REEL_STOPPED = 0;
constexpr BYTE REEL_SPINNING = 1;
constexpr BYTE REEL_STOPPING = 2;

extern const BYTE g_bySlotStrips[SLOT_STRIPS][SLOT_STRIP_LENGTH];
// Pay-table cells hold the symbol + 1, 0 for any.
extern const BYTE g_bySlotPayCells[SLOT_PAY_ROWS][SLOT_REELS];
extern const int g_nSlotPays[SLOT_PAY_ROWS];
// The window row each reel shows on a line (lines 1..5 at 0..4).
extern const BYTE g_bySlotLines[SLOT_LINES][SLOT_REELS];

struct SSlotReel {
    WORD m_wStrip[SLOT_STRIP_LENGTH];
    WORD m_wWindow[4];
    BYTE m_byState;
    float m_fSpeed;
    DWORD m_dwStepStart;
    DWORD m_dwFlashStart;

    void SetUp(int nStrip, int nBottom);
    void Start(DWORD dwNow);
    // Symbol under a window row.
    int Symbol(int nRow) const { return m_wStrip[m_wWindow[nRow] % SLOT_STRIP_LENGTH]; }
    // The advance of one drawn pass: at most one symbol; true when it stepped.
    bool Advance(DWORD dwNow);
    // Pixels travelled since the step started (0 at rest).
    float Travel(DWORD dwNow) const;
};

// The strips of the three reels: three different ones drawn within ten
// draws, else three in a row from one draw (RandomBelow unless given).
void ChooseSlotStrips(int* pnStrips, WORD (*pfnBelow)(WORD) = nullptr);
// Set-up of the three reels: strips and random windows.
void SetUpSlotReels(SSlotReel* pReels);
// A stop request for reel i: the others turn faster by a tenth.
void RequestReelStop(SSlotReel* pReels, int nReel);
bool AllReelsStopped(const SSlotReel* pReels);

int SlotMachine_MatchLine(int nSymbol1, int nSymbol2, int nSymbol3);
// The sound of a matched pay-table row.
int SlotRowSound(int nRow);
