// The roulette's game object: the 208-cell betting board and the medals on
// it, the wheel and ball motion that decides the pocket, the winnings and
// their pay-out, the keyboard walk over the board and the rules pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win_types.h"

constexpr int ROULETTE_COLS = 26;
constexpr int ROULETTE_ROWS = 8;
constexpr int ROULETTE_POCKETS = 38;
// Pocket 37 is 00.
constexpr int POCKET_00 = 37;
constexpr int ROULETTE_STACK_MAX = 10;
constexpr int ROULETTE_USED_CELLS_MAX = 10;
constexpr int ROULETTE_MEDAL_LIMIT = 999999;
constexpr int ROULETTE_BOARD_X = 75;
constexpr int ROULETTE_BOARD_Y = 180;
constexpr int ROULETTE_KIND_SHIFT = 60;
constexpr uint64_t ROULETTE_POCKET_BITS = (uint64_t{1} << ROULETTE_POCKETS) - 1;

// Wheel motion limits.
constexpr float ROULETTE_RADIUS_MIN = 188.0f;
constexpr float ROULETTE_RADIUS_MAX = 238.0f;
// The longest motion step one drawn pass takes; longer gaps are cut into these.
constexpr float ROULETTE_MOTION_STEP_MS = 33.333332f;

// Refusals of CanPlaceBet.
constexpr int BET_OK = 0;
constexpr int BET_CELL_FULL = 1;
constexpr int BET_TOO_MANY_CELLS = 2;
constexpr int BET_NO_MEDALS = 3;

// PlaceBets' answers.
constexpr int PLACE_BETTING = 0;
constexpr int PLACE_START = 1;
constexpr int PLACE_QUIT = 3;

extern const BYTE g_byWheelOrder[ROULETTE_POCKETS];
bool IsRedPocket(int nPocket);
// What one medal on a winning cell of this kind pays back, itself included.
int BetKindMultiplier(int nKind);
inline int MaskKind(uint64_t qwMask) { return static_cast<int>(qwMask >> ROULETTE_KIND_SHIFT); }

// Where a cell's medals stand and where it answers the pointer, relative
// to the board origin; an unnamed cell gets all zeros.
struct SCellPlace {
    int x, y;
    int x0, y0, x1, y1;
};
SCellPlace RouletteCellPlace(int nCol, int nRow);

// A place the keyboard moves between: a cell or one of the three buttons.
enum class ESpot { None, Cell, Start, Clear, Quit };
struct SBoardSpot {
    ESpot kind;
    int c, r;
    bool operator==(const SBoardSpot&) const = default;
};
constexpr int MOVE_UP = 0;
constexpr int MOVE_DOWN = 1;
constexpr int MOVE_RIGHT = 2;
constexpr int MOVE_LEFT = 3;
// The one direction the low four bits of a trigger word pick; -1 none.
int KeyDirection(DWORD dwTrigger);
// Where a move from a spot leads.
SBoardSpot NextSpot(const SBoardSpot& from, int nDirection);

// One row of the winnings list.
struct SWinRow {
    int nKind;
    int nMultiplier;
    int nMedals;
};

class CRoulette {
public:
    CRoulette();

    void BuildBetBoard();
    // Adds n (negative takes) to the held medals, kept within 0..999,999.
    void AddMedals(int n);
    int Medals() const;
    int CanPlaceBet(int nCol, int nRow) const;
    bool AddBet(int nCol, int nRow);
    bool RemoveBet(int nCol, int nRow);
    void ClearBets(bool bRefund);
    int SumBets() const;

    // The cell whose rectangle holds the board-relative point (true), else
    // the used cell whose marker is nearest (false).
    bool FindCellAt(int x, int y, int* pnCol, int* pnRow) const;
    // The same for the pointer.
    bool GetCellAt(int* pnCol, int* pnRow) const;
    // The button under a screen point (None when none).
    ESpot ButtonAt(int x, int y) const;
    // The screen point the keyboard puts the pointer on for a spot.
    void SpotPoint(const SBoardSpot& spot, int* pnX, int* pnY) const;
    void MoveCursorByKey(DWORD dwTrigger);

    // Motion code (0..2 still, -1..-3 slow, -4..-6 fast; the zone 0 middle,
    // 1 low edge, 2 high edge) and the pocket under the ball.
    int GetPocketAt(int* pnPocket) const;
    // One motion step of dt seconds.
    void UpdateWheel(float fDt);
    // The motion of one drawn pass up to now, in steps no longer than
    // ROULETTE_MOTION_STEP_MS.
    void StepWheel(DWORD dwNow);
    void StartSpin(DWORD dwNow);
    void SetSpinSpeeds(int nBall, int nWheel, DWORD dwNow);
    void GetBallPos(float fScale, int nCentreX, int nCentreY, float* pfX, float* pfY) const;

    void ComputeWinnings(bool bReset, int nPocket);
    // -1 idle, 0 not yet paying, 1 paying or holding, 2 fading.
    int PayOut(bool bStart, float fAlpha, DWORD dwNow, bool bPressed);
    // The interval of one paid medal in ms.
    int PayOutInterval() const;

    // Winnings.
    int m_nTotalWin = 0;
    SWinRow m_Rows[ROULETTE_USED_CELLS_MAX] = {};
    DWORD m_dwPayTimer = 0;
    int m_nPayState = -1;
    int m_nRowsShown = 0;
    int m_nRowCount = 0;
    int m_nPaid = 0;
    float m_fWinAlpha = 1.0f;
    bool m_bSkip = false;
    // Wheel and ball.
    bool m_bWheelShown = true;
    bool m_bBallShown = false;
    int m_nWheelX = 0;
    int m_nWheelY = 0;
    float m_fWheelScale = 0.5f;
    float m_fWheelAngle = 0.0f;
    float m_fWheelSpeed = 0.0f;
    float m_fBallAngle = 0.0f;
    float m_fBallSpeed = 0.0f;
    DWORD m_dwLastMotion = 0;
    float m_fBallRadius = ROULETTE_RADIUS_MIN;
    float m_fRadialSpeed = 0.0f;
    // Board.
    bool m_bBetting = false;
    int m_nBets[ROULETTE_ROWS][ROULETTE_COLS] = {};
    uint64_t m_qwMasks[ROULETTE_ROWS][ROULETTE_COLS] = {};
    int m_nBoardX = ROULETTE_BOARD_X;
    int m_nBoardY = ROULETTE_BOARD_Y;
    DWORD* m_pdwMedals = nullptr;
};

// The dealer's line for a settled pocket: "%s%sです。%c".
void FormatRouletteResult(int nPocket, char* pszOut, size_t nSize);
// The pay-out list's texts: a row ("%2dx%d") and the total's difference ("(%c%d)").
void FormatWinRow(const SWinRow& row, char* pszOut, size_t nSize);
void FormatWinDifference(int nTotal, int nBet, char* pszOut, size_t nSize);

// The rules pages: 17 texts, joined into windows of pages that explain
// the same cell (the last page stands alone).
constexpr int ROULETTE_RULES_PAGES = 17;
struct SRulesPage {
    const char* pszText;
    int c, r;  // -1 none
    int x, y;
};
extern const SRulesPage g_RouletteRules[ROULETTE_RULES_PAGES];
// The last page of the window that starts at nPage.
int RulesWindowEnd(int nPage);
// A window's text: the pages joined with the wait and new-page bytes, a wait at the end.
void ComposeRulesWindow(int nPage, char* pszOut, size_t nSize);
