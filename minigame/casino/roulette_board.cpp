/*
 * Holds the table and wheel of the roulette: which pockets each cell of the board covers, where
 * the cells lie on screen, how the ball moves and what a bet pays. BuildBetBoard packs each cell
 * into one 64-bit mask, pocket bits below and the kind of bet above, and pay-out and cell search
 * both read these masks. A spin runs from StartSpin through SetSpinSpeeds to repeated StepWheel
 * calls, after which GetPocketAt names the pocket. ComputeWinnings must then fill the win list
 * before PayOut is called, frame by frame, to reveal it and hand out the medals.
 */
#include "minigame/casino/roulette_board.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "core/frame_util.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "script/game_state.h"

// Pocket numbers in their order around the wheel, indexed by the slot that GetPocketAt works out
// from the ball's angle. The value 37 stands for 00.
const BYTE g_byWheelOrder[ROULETTE_POCKETS] = {0,  2,  14, 35, 23, 4,  16, 33, 21, 6,  18, 31, 19,
                                               8,  12, 29, 25, 10, 27, 37, 1,  13, 36, 24, 3,  15,
                                               34, 22, 5,  17, 32, 20, 7,  11, 30, 26, 9,  28};

namespace {

// Indexed by the kind stored in a mask. Each figure is the whole amount handed out per medal bet,
// and kind 0 pays nothing. Kinds 3 and 14 pay alike but differ in shape: 3 is a street, 14 is
// three pockets that include 0 or 00.
constexpr int kMultipliers[16] = {0, 36, 18, 12, 6, 9, 3, 3, 2, 2, 2, 2, 2, 2, 12, 7};
constexpr int kSoundMove = 4;

// The one must be 64 bits wide, since pockets run up to 37 and would overflow a 32-bit shift.
uint64_t Bit(int nPocket) { return uint64_t{1} << nPocket; }
uint64_t Kind(int nKind) { return static_cast<uint64_t>(nKind) << ROULETTE_KIND_SHIFT; }

// The number standing at a cell of the number area, 0 when none.
int NumberAt(int nCol, int nRow)
{
    // Numbers stand only on even columns and odd rows; the cells between them are for bets shared
    // by neighbours.
    if (nCol < 0 || nCol > 22 || (nCol & 1) || nRow < 1 || nRow > 5 || !(nRow & 1))
        return 0;
    // Row 5 holds the lowest number of each three. Column 8, row 3 gives 3 * 4 + 1 + 1 = 14.
    return 3 * (nCol / 2) + (5 - nRow) / 2 + 1;
}

// Rows of the number area: their hit ranges in y.
constexpr int kRowTop[7] = {-12, 13, 38, 63, 88, 113, 151};

bool IsNumberAreaCell(int c, int r) { return r >= 0 && r <= 5 && c >= 0 && c <= 22; }

}  // namespace

bool IsRedPocket(int nPocket)
{
    static constexpr int kRed[18] = {1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36};
    return std::find(std::begin(kRed), std::end(kRed), nPocket) != std::end(kRed);
}

int BetKindMultiplier(int nKind) { return nKind >= 0 && nKind < 16 ? kMultipliers[nKind] : 0; }

// Gives the point where a cell's medals lie, then its hit rectangle, all relative to the board's
// origin. Rectangles are meant as half-open, so neighbours share an edge without overlapping.
SCellPlace RouletteCellPlace(int c, int r)
{
    // Columns are 19 pixels apart: column 8 has its point at x 221 and is hit from 212 up to 231.
    // The last column is stretched from 497 to 507 so that no gap is left before column 24.
    if (IsNumberAreaCell(c, r))
        return {69 + 19 * c, 25 * r, 60 + 19 * c, kRowTop[r], c == 22 ? 507 : 79 + 19 * c, kRowTop[r + 1]};
    if (c == 23 && r >= 0 && r <= 5)
        return {50, 25 * r, 41, kRowTop[r], 60, kRowTop[r + 1]};
    if (c == 24 && r >= 0 && r <= 2)
        return {526, 26 + 50 * r, 507, 1 + 50 * r, 545, 51 + 50 * r};
    // The 0 and 00 cells are tall and the split between them is a narrow strip, hence the tables
    // instead of an even spacing.
    if (c == 25 && r >= 0 && r <= 2) {
        static constexpr int kY[3] = {38, 76, 113}, kTop[4] = {1, 63, 88, 151};
        return {31, kY[r], 12, kTop[r], 41, kTop[r + 1]};
    }
    // A dozen is 152 pixels wide, exactly eight number columns, and the cells of row 7 are half of
    // that.
    if (r == 6 && c >= 0 && c <= 2)
        return {127 + 152 * c, 176, 51 + 152 * c, 151, 203 + 152 * c, 201};
    if (r == 7 && c >= 0 && c <= 5)
        return {89 + 76 * c, 226, 51 + 76 * c, 201, 127 + 76 * c, 251};
    // Positions with no cell get an empty rectangle, which no point can hit.
    return {};
}

// Opposite keys cancel each other, and up or down wins over a sideways key: up with right gives
// up, but up, down and right together give right.
int KeyDirection(DWORD dwTrigger)
{
    const bool u = dwTrigger & 1, d = dwTrigger & 2, rt = dwTrigger & 4, l = dwTrigger & 8;
    if (u && !d)
        return MOVE_UP;
    if (d && !u)
        return MOVE_DOWN;
    if (rt && !l)
        return MOVE_RIGHT;
    if (l && !rt)
        return MOVE_LEFT;
    return -1;
}

// Maps a spot and a direction to the neighbouring spot, wrapping around the table's edges. The
// direction must be one of the four MOVE values, because it indexes the small arrays below
// unchecked; they rely on the order up, down, right, left.
SBoardSpot NextSpot(const SBoardSpot& from, int nDir)
{
    const auto cell = [](int c, int r) { return SBoardSpot{ESpot::Cell, c, r}; };
    const SBoardSpot start{ESpot::Start, 0, 0}, clear{ESpot::Clear, 0, 0}, quit{ESpot::Quit, 0, 0};
    const int c = from.c, r = from.r;
    switch (from.kind) {
    case ESpot::Start:
        return nDir == MOVE_UP ? quit : cell(25, 0);
    case ESpot::Clear: {
        const SBoardSpot to[4] = {cell(25, 2), quit, cell(0, 6), cell(2, 6)};
        return to[nDir];
    }
    case ESpot::Quit: {
        const SBoardSpot to[4] = {clear, start, cell(0, 7), cell(5, 7)};
        return to[nDir];
    }
    case ESpot::Cell:
        break;
    default:
        return from;
    }
    if (IsNumberAreaCell(c, r)) {
        switch (nDir) {
        case MOVE_UP: return r == 0 ? start : cell(c, r - 1);
        // Eight columns belong to a dozen, so column 15 leads down to the second one, 15 / 8 = 1.
        case MOVE_DOWN: return r == 5 ? cell(c / 8, 6) : cell(c, r + 1);
        // Two rows share one cell of column 24: rows 0 and 1 lead to 0, rows 4 and 5 to 2.
        case MOVE_RIGHT: return c == 22 ? cell(24, r / 2) : cell(c + 1, r);
        default: return c == 0 ? cell(23, r) : cell(c - 1, r);
        }
    }
    if (c == 23) {
        switch (nDir) {
        case MOVE_UP: return r == 0 ? start : cell(c, r - 1);
        case MOVE_DOWN: return r == 5 ? clear : cell(c, r + 1);
        case MOVE_RIGHT: return cell(0, r);
        default: return cell(25, r <= 2 ? 0 : r == 3 ? 1 : 2);
        }
    }
    if (c == 24) {
        switch (nDir) {
        case MOVE_UP: return r == 0 ? start : cell(c, r - 1);
        case MOVE_DOWN: return r == 2 ? cell(24, 0) : cell(c, r + 1);
        case MOVE_RIGHT: return cell(25, r);
        // Comes back on a row that holds numbers: 1, 3 or 5.
        default: return cell(22, 2 * r + 1);
        }
    }
    if (c == 25) {
        switch (nDir) {
        case MOVE_UP: return r == 0 ? cell(23, 0) : cell(c, r - 1);
        case MOVE_DOWN: return r == 2 ? clear : cell(c, r + 1);
        case MOVE_RIGHT: return cell(23, 2 * r + 1);
        default: return cell(24, r);
        }
    }
    if (r == 6) {
        switch (nDir) {
        // Lands near the middle of the dozen's columns: 3, 11 or 19.
        case MOVE_UP: return cell(8 * c + 3, 5);
        case MOVE_DOWN: return cell(2 * c, 7);
        case MOVE_RIGHT: return c == 2 ? clear : cell(c + 1, r);
        default: return c == 0 ? clear : cell(c - 1, r);
        }
    }
    switch (nDir) {
    case MOVE_UP: return cell(c / 2, 6);
    // Leaves the bottom of the table for its top row, spreading the six cells over columns 1, 5,
    // 9, 13, 17 and 21.
    case MOVE_DOWN: return cell(4 * c + 1, 0);
    case MOVE_RIGHT: return c == 5 ? quit : cell(c + 1, r);
    default: return c == 0 ? quit : cell(c - 1, r);
    }
}

CRoulette::CRoulette() { BuildBetBoard(); }

void CRoulette::BuildBetBoard()
{
    // The outside bets further down are gathered with OR, so their masks have to start at zero.
    for (auto& row : m_qwMasks)
        std::fill(std::begin(row), std::end(row), 0);
    for (int r = 0; r <= 5; ++r) {
        for (int c = 0; c <= 22; ++c) {
            uint64_t q = 0;
            int nKind = 0;
            if (r == 0) {
                // Streets under even columns, lines of two streets under odd ones.
                const int k = c / 2;
                const int nCount = (c & 1) ? 6 : 3;
                for (int i = 0; i < nCount; ++i)
                    q |= Bit(3 * k + 1 + i);
                nKind = (c & 1) ? 4 : 3;
            } else {
                // The numbers on the cell and around it.
                for (int dc = -1; dc <= 1; ++dc)
                    for (int dr = -1; dr <= 1; ++dr)
                        if (const int n = NumberAt(c + dc, r + dr); n && ((dc == 0 && dr == 0) || (c & 1) || !(r & 1)))
                            q |= Bit(n);
                // The count tells the kind: a number's own cell finds one, a cell between two
                // numbers finds two, and a crossing finds four. Column 11, row 2 touches 17, 18,
                // 20 and 21, a corner.
                const int nCount = __builtin_popcountll(q);
                nKind = nCount == 1 ? 1 : nCount == 2 ? 2 : 5;
            }
            m_qwMasks[r][c] = q | Kind(nKind);
        }
    }
    // Column 23 is the seam between the zeros and 1, 2, 3. Its bets mix both sides, so they are
    // written out by hand, as are the zeros themselves in column 25.
    const uint64_t qw00 = Bit(POCKET_00);
    m_qwMasks[0][23] = Bit(0) | qw00 | Bit(1) | Bit(2) | Bit(3) | Kind(15);
    m_qwMasks[1][23] = Bit(3) | qw00 | Kind(2);
    m_qwMasks[2][23] = Bit(2) | Bit(3) | qw00 | Kind(14);
    m_qwMasks[3][23] = Bit(0) | Bit(2) | qw00 | Kind(14);
    m_qwMasks[4][23] = Bit(0) | Bit(1) | Bit(2) | Kind(14);
    m_qwMasks[5][23] = Bit(0) | Bit(1) | Kind(2);
    m_qwMasks[0][25] = qw00 | Kind(1);
    m_qwMasks[1][25] = Bit(0) | qw00 | Kind(2);
    m_qwMasks[2][25] = Bit(0) | Kind(1);
    // Starting at 1 keeps 0 and 00 out of the columns, dozens and even chances, so all of these
    // lose on either zero.
    for (int n = 1; n <= 36; ++n) {
        const int nColumn = (n - 1) % 3;  // 0 for 1, 4, ... (row 2 of column 24)
        m_qwMasks[2 - nColumn][24] |= Bit(n);
        m_qwMasks[6][(n - 1) / 12] |= Bit(n);
        m_qwMasks[7][n <= 18 ? 0 : 5] |= Bit(n);
        m_qwMasks[7][(n & 1) ? 4 : 1] |= Bit(n);
        m_qwMasks[7][IsRedPocket(n) ? 2 : 3] |= Bit(n);
    }
    // Kinds are added once per cell after the numbers; adding them inside the loop above would
    // only repeat the same OR.
    for (int r = 0; r < 3; ++r)
        m_qwMasks[r][24] |= Kind(6);
    for (int c = 0; c < 3; ++c)
        m_qwMasks[6][c] |= Kind(7);
    // Follows the cells from left to right: 1 to 18, even, red, black, odd, 19 to 36.
    static constexpr int kEvenChances[6] = {8, 10, 12, 13, 11, 9};
    for (int c = 0; c < 6; ++c)
        m_qwMasks[7][c] |= Kind(kEvenChances[c]);
}

int CRoulette::Medals() const { return m_pdwMedals ? static_cast<int>(*m_pdwMedals) : 0; }

void CRoulette::AddMedals(int n)
{
    if (!m_pdwMedals)
        return;
    // The sum is made in 64 bits so that it cannot overflow before the clamp. Medals beyond the
    // limit are dropped, and a loss stops at zero.
    const int64_t q = std::clamp<int64_t>(static_cast<int64_t>(Medals()) + n, 0, ROULETTE_MEDAL_LIMIT);
    *m_pdwMedals = static_cast<DWORD>(q);
}

// Only answers whether a bet may be placed and changes nothing. Having no medals is reported ahead
// of a full cell, and a full cell ahead of too many cells.
int CRoulette::CanPlaceBet(int c, int r) const
{
    if (Medals() <= 0)
        return BET_NO_MEDALS;
    if (m_nBets[r][c] >= ROULETTE_STACK_MAX)
        return BET_CELL_FULL;
    int nUsed = 0;
    for (const auto& row : m_nBets)
        nUsed += static_cast<int>(std::count_if(std::begin(row), std::end(row), [](int n) { return n > 0; }));
    // The limit counts cells in use, so a cell that already carries medals can still be raised
    // when all the allowed cells are taken.
    if (nUsed >= ROULETTE_USED_CELLS_MAX && m_nBets[r][c] == 0)
        return BET_TOO_MANY_CELLS;
    return BET_OK;
}

// Checks the stack limit alone and takes no medal from the player. The caller has to ask
// CanPlaceBet first and settle the medal itself; RemoveBet likewise gives none back.
bool CRoulette::AddBet(int c, int r)
{
    if (m_nBets[r][c] >= ROULETTE_STACK_MAX)
        return false;
    ++m_nBets[r][c];
    return true;
}

bool CRoulette::RemoveBet(int c, int r)
{
    if (m_nBets[r][c] <= 0)
        return false;
    --m_nBets[r][c];
    return true;
}

// Without the refund the medals on the table are simply gone.
void CRoulette::ClearBets(bool bRefund)
{
    for (auto& row : m_nBets)
        for (int& n : row) {
            if (bRefund)
                AddMedals(n);
            n = 0;
        }
}

int CRoulette::SumBets() const
{
    int n = 0;
    for (const auto& row : m_nBets)
        for (int k : row)
            n += k;
    return n;
}

// Returns true for a direct hit. On false the outputs still name the cell whose point is nearest,
// which MoveCursorByKey uses to bring a stray cursor back.
bool CRoulette::FindCellAt(int x, int y, int* pnCol, int* pnRow) const
{
    int nBest = INT_MAX;
    *pnCol = *pnRow = 0;
    for (int r = 0; r < ROULETTE_ROWS; ++r)
        for (int c = 0; c < ROULETTE_COLS; ++c) {
            const SCellPlace p = RouletteCellPlace(c, r);
            if (p.x0 <= x && x < p.x1 && p.y0 <= y && y < p.y1) {
                *pnCol = c;
                *pnRow = r;
                return true;
            }
        }
    for (int r = 0; r < ROULETTE_ROWS; ++r)
        for (int c = 0; c < ROULETTE_COLS; ++c) {
            // An empty mask means there is no cell here. Its place would be (0, 0), and that point
            // could wrongly win the search.
            if (!m_qwMasks[r][c])
                continue;
            const SCellPlace p = RouletteCellPlace(c, r);
            const int64_t dx = p.x - x, dy = p.y - y;
            // The cap stays below the starting value of nBest, so even a very distant point finds
            // some cell.
            const int64_t d = std::min<int64_t>(dx * dx + dy * dy, INT_MAX - 1);
            if (d < nBest) {
                nBest = static_cast<int>(d);
                *pnCol = c;
                *pnRow = r;
            }
        }
    return false;
}

bool CRoulette::GetCellAt(int* pnCol, int* pnRow) const
{
    int x = 0, y = 0;
    GetMousePos640(&x, &y);
    return FindCellAt(x - m_nBoardX, y - m_nBoardY, pnCol, pnRow);
}

// Takes screen coordinates, unlike FindCellAt, which wants them relative to the board.
ESpot CRoulette::ButtonAt(int x, int y) const
{
    // START is a quarter disc of radius 128 around the screen's top left corner.
    if (x >= 0 && y >= 0 && x * x + y * y < 128 * 128)
        return ESpot::Start;
    if (x >= m_nBoardX - 57 && x < m_nBoardX + 43 && y >= m_nBoardY + 162 && y < m_nBoardY + 210)
        return ESpot::Clear;
    if (x >= m_nBoardX - 48 && x < m_nBoardX + 32 && y >= m_nBoardY + 220 && y < m_nBoardY + 252)
        return ESpot::Quit;
    return ESpot::None;
}

// Each button's point lies inside the area ButtonAt tests for it, so the next key press recognises
// where the cursor stands. A changed area must keep its point inside.
void CRoulette::SpotPoint(const SBoardSpot& s, int* pnX, int* pnY) const
{
    switch (s.kind) {
    case ESpot::Start: *pnX = 32; *pnY = 32; return;
    case ESpot::Clear: *pnX = m_nBoardX - 7; *pnY = m_nBoardY + 186; return;
    case ESpot::Quit: *pnX = m_nBoardX - 7; *pnY = m_nBoardY + 235; return;
    default: {
        const SCellPlace p = RouletteCellPlace(s.c, s.r);
        *pnX = m_nBoardX + p.x;
        *pnY = m_nBoardY + p.y;
    }
    }
}

// The mouse position is the only record of the current spot, so keys and mouse can be mixed
// freely. A cursor on neither cell nor button first jumps to the nearest cell, whichever direction
// was pressed.
void CRoulette::MoveCursorByKey(DWORD dwTrigger)
{
    const int nDir = KeyDirection(dwTrigger);
    if (nDir < 0)
        return;
    int x = 0, y = 0, c = 0, r = 0;
    GetMousePos640(&x, &y);
    SBoardSpot to;
    if (FindCellAt(x - m_nBoardX, y - m_nBoardY, &c, &r))
        to = NextSpot({ESpot::Cell, c, r}, nDir);
    else if (const ESpot b = ButtonAt(x, y); b != ESpot::None)
        to = NextSpot({b, 0, 0}, nDir);
    else
        to = {ESpot::Cell, c, r};
    MenuSoundEffect(kSoundMove);
    SpotPoint(to, &x, &y);
    SetMousePos640(x, y);
}

// Finds the pocket under the ball and returns a code for zone and motion. Zones are 0 for the
// middle of a pocket, 1 for its first fifth and 2 for its last. At rest the code is the zone
// itself; below a summed speed of 45 it is -1 to -3, above that -4 to -6.
int CRoulette::GetPocketAt(int* pnPocket) const
{
    float a = std::isfinite(m_fBallAngle) ? std::fmod(-90.0f - m_fBallAngle, 360.0f) : 0.0f;
    if (a < 0.0f)
        a += 360.0f;
    // A hair below a full turn rounds up to it in single precision: that is 0.
    if (a >= 360.0f)
        a = 0.0f;
    // The factor is 38 / 360. A ball angle of 0 turns into 270 degrees, then 28.5: slot 28, pocket
    // 5, middle zone.
    const float w = a * 0.10555556f;
    float fFloor = std::floor(w);
    int i = static_cast<int>(fFloor);
    // Rounding can lift the product to 38, one past the table. That is slot 0 again, and setting
    // the floor to w makes the fraction 0.
    if (i >= ROULETTE_POCKETS) {
        i = 0;
        fFloor = w;
    }
    const float f = w - fFloor;
    const int nZone = f >= 0.8f ? 2 : f <= 0.2f ? 1 : 0;
    if (pnPocket)
        *pnPocket = g_byWheelOrder[i];
    const float s = m_fBallSpeed + m_fWheelSpeed;
    if (s == 0.0f)
        return nZone;
    return s < 45.0f ? -1 - nZone : -4 - nZone;
}

void CRoulette::UpdateWheel(float dt)
{
    // Written as a negation so that a NaN is turned away too.
    if (!(dt > 0.0f))
        return;
    m_fWheelAngle += dt * m_fWheelSpeed;
    if (m_fWheelAngle >= 360.0f)
        m_fWheelAngle = std::fmod(m_fWheelAngle, 360.0f);
    m_fWheelSpeed -= dt * (m_fWheelSpeed * 0.002f + 0.6f) * 75.0f;
    if (m_fWheelSpeed < 0.0f)
        m_fWheelSpeed = 0.0f;
    // The ball's angle is measured against the wheel, not the screen; GetBallPos adds the two.
    m_fBallAngle -= dt * m_fBallSpeed;
    if (m_fBallAngle < 0.0f) {
        m_fBallAngle = std::fmod(m_fBallAngle, 360.0f) + 360.0f;
        // A tiny negative angle plus 360 can round to exactly 360.
        if (m_fBallAngle >= 360.0f)
            m_fBallAngle = 0.0f;
    }
    m_fBallSpeed -= dt * (m_fBallSpeed * 0.004f + 0.2f) * 120.0f;
    if (m_fBallSpeed < 0.0f)
        m_fBallSpeed = 0.0f;
    // A slow ball near a pocket's edge is pushed towards the middle: forwards from the first
    // fifth, held back in the last. The speed may drop below zero here, which rolls the ball back
    // on the next step. The push is per call and not scaled by dt, so the step length affects
    // where the ball settles.
    if (m_fBallSpeed < 4.0f) {
        const int nCode = GetPocketAt(nullptr);
        if (nCode == 1 || nCode == -2 || nCode == -5)
            m_fBallSpeed += 2.0f;
        else if (nCode == 2 || nCode == -3 || nCode == -6)
            m_fBallSpeed -= 2.0f;
    }
    // The difference in speed drives the ball outwards, against a constant inward pull of 300.
    const float dv = (std::fabs(m_fWheelSpeed - m_fBallSpeed) * m_fBallRadius * 0.01f - 300.0f) * dt;
    const float v = m_fRadialSpeed + dv;
    m_fBallRadius += dt * (dv * 0.5f + v);
    // At either rim the ball bounces back with half its radial speed.
    if (m_fBallRadius > ROULETTE_RADIUS_MAX) {
        m_fBallRadius = ROULETTE_RADIUS_MAX;
        m_fRadialSpeed = v * -0.5f;
    } else if (m_fBallRadius < ROULETTE_RADIUS_MIN) {
        m_fBallRadius = ROULETTE_RADIUS_MIN;
        m_fRadialSpeed = v * -0.5f;
    } else {
        m_fRadialSpeed = v;
    }
}

// Cuts the elapsed time into fixed steps plus a remainder, so that a slow frame moves the ball
// much as several quick ones would.
void CRoulette::StepWheel(DWORD dwNow)
{
    // Past a minute every motion has long ended; a longer gap is that minute.
    float fMs = static_cast<float>(std::min<DWORD>(dwNow - m_dwLastMotion, 60000));
    while (fMs > ROULETTE_MOTION_STEP_MS) {
        UpdateWheel(ROULETTE_MOTION_STEP_MS * 0.001f);
        fMs -= ROULETTE_MOTION_STEP_MS;
    }
    UpdateWheel(fMs * 0.001f);
    m_dwLastMotion = dwNow;
}

void CRoulette::StartSpin(DWORD dwNow)
{
    m_fBallRadius = ROULETTE_RADIUS_MIN;
    m_fRadialSpeed = 0.0f;
    m_fBallSpeed = m_fWheelSpeed = 0.0f;
    // Restarts the motion clock; otherwise the next StepWheel would also play the time that passed
    // before the spin.
    m_dwLastMotion = dwNow;
    m_fBallAngle = static_cast<float>(Random() % 360);
    m_fWheelAngle = static_cast<float>(Random() % 360);
}

// Turns whole-number strengths into degrees per second: 100 gives the wheel 125 and the ball about
// 291.
void CRoulette::SetSpinSpeeds(int nBall, int nWheel, DWORD dwNow)
{
    m_fWheelSpeed = static_cast<float>(nWheel) * 1.25f;
    m_fBallSpeed = static_cast<float>(nBall) * 2.909091f;
    m_dwLastMotion = dwNow;
    m_fBallRadius = 0.0f;
    m_fRadialSpeed = 0.0f;
}

void CRoulette::GetBallPos(float fScale, int nCentreX, int nCentreY, float* pfX, float* pfY) const
{
    const float t = (m_fWheelAngle + m_fBallAngle) * (3.14159265f / 180.0f);
    *pfX = static_cast<float>(nCentreX) + std::cos(t) * m_fBallRadius * fScale;
    *pfY = static_cast<float>(nCentreY) + std::sin(t) * m_fBallRadius * fScale;
}

// A reset only puts PayOut into its idle state, where it returns -1. Otherwise the winning cells
// are listed and PayOut is set to its start.
void CRoulette::ComputeWinnings(bool bReset, int nPocket)
{
    if (bReset) {
        m_nPayState = -1;
        return;
    }
    m_nTotalWin = 0;
    int nRows = 0;
    for (int r = 0; r < ROULETTE_ROWS; ++r)
        for (int c = 0; c < ROULETTE_COLS; ++c) {
            const int n = m_nBets[r][c];
            // The range test comes before Bit, which must not shift by an invalid pocket; such a
            // pocket wins nothing.
            if (n <= 0 || nPocket < 0 || nPocket >= ROULETTE_POCKETS || !(m_qwMasks[r][c] & Bit(nPocket)))
                continue;
            const int nKind = MaskKind(m_qwMasks[r][c]);
            const int nMul = BetKindMultiplier(nKind);
            if (nRows < ROULETTE_USED_CELLS_MAX)
                m_Rows[nRows++] = {nKind, nMul, n};
            // The total counts every winning cell, even one that found no room in the list. With
            // pocket 14, three medals on the number and two on red make 3 * 36 + 2 * 2 = 112.
            m_nTotalWin += n * nMul;
        }
    m_nRowCount = nRows;
    std::fill(m_Rows + nRows, std::end(m_Rows), SWinRow{});
    m_nPayState = 0;
}

// Aims at paying everything within two seconds, held between 16 and 50 ms per medal: 100 medals
// take 20 ms each, 10 take 50, and 500 take 16 and so run longer.
int CRoulette::PayOutInterval() const
{
    if (m_bSkip)
        return 4;
    return std::clamp(m_nTotalWin > 0 ? 2000 / m_nTotalWin : 50, 16, 50);
}

// Call once per frame. Returns 0 while the list is being revealed, 1 while it waits for bStart,
// pays or holds, 2 while it fades, and -1 when idle. The fade state does not end by itself;
// ComputeWinnings has to reset it or start anew.
int CRoulette::PayOut(bool bStart, float fAlpha, DWORD dwNow, bool bPressed)
{
    m_fWinAlpha = fAlpha;
    switch (m_nPayState) {
    case 0:
        m_dwPayTimer = dwNow;
        m_nRowsShown = 0;
        m_nPayState = 1;
        return 0;
    case 1:
        // The winnings list reveals one row every 333 ms.
        while (m_nRowsShown < m_nRowCount && dwNow - m_dwPayTimer >= 333) {
            m_dwPayTimer += 333;
            ++m_nRowsShown;
        }
        if (m_nRowsShown >= m_nRowCount)
            m_nPayState = 2;
        return 0;
    case 2:
        if (bStart) {
            m_nPayState = 3;
            m_nPaid = 0;
            m_dwPayTimer = dwNow;
            m_bSkip = false;
        }
        return 1;
    case 3: {
        if (bPressed)
            m_bSkip = true;
        const DWORD dwStep = static_cast<DWORD>(PayOutInterval());
        bool bPaid = false;
        // Several medals may fall due in one frame. The signed difference lets the timer run ahead
        // of dwNow, which it does after each catch-up.
        while (m_nPaid < m_nTotalWin && static_cast<int32_t>(dwNow - m_dwPayTimer) > 0) {
            AddMedals(1);
            // Counted even if AddMedals hits the limit, so a full purse cannot stall the pay-out.
            ++m_nPaid;
            m_dwPayTimer += dwStep;
            bPaid = true;
        }
        if (m_nPaid >= m_nTotalWin) {
            m_dwPayTimer = dwNow;
            m_nPayState = 4;
        }
        // One sound per call, however many medals were paid in it.
        if (bPaid)
            MenuSoundEffect(545);
        return 1;
    }
    case 4:
        if (dwNow >= m_dwPayTimer + 1000) {
            m_nPayState = 5;
            m_dwPayTimer = dwNow;
        }
        return 1;
    case 5:
        // Replaces the alpha passed in and falls from 1 to 0 in 250 ms.
        m_fWinAlpha = std::max(0.0f, 1.0f - 0.004f * static_cast<float>(dwNow - m_dwPayTimer));
        return 2;
    default:
        return -1;
    }
}

// Only 1 to 36 get a colour, so 14 reads 赤の１４です。 and 37 reads ００です。 Other values outside the wheel
// are clamped to a single digit.
void FormatRouletteResult(int nPocket, char* pszOut, size_t nSize)
{
    // Full-width digits take several bytes each, so they are strings from a table and not
    // characters counted up from zero.
    static const char* const kDigits[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    const char* pszColour = nPocket >= 1 && nPocket <= 36 ? (IsRedPocket(nPocket) ? "赤の" : "黒の") : "";
    char szNumber[16];
    if (nPocket == POCKET_00)
        std::snprintf(szNumber, sizeof(szNumber), "%s%s", kDigits[0], kDigits[0]);
    else if (nPocket >= 10 && nPocket <= 36)
        std::snprintf(szNumber, sizeof(szNumber), "%s%s", kDigits[nPocket / 10], kDigits[nPocket % 10]);
    else
        std::snprintf(szNumber, sizeof(szNumber), "%s", kDigits[std::clamp(nPocket, 0, 9)]);
    std::snprintf(pszOut, nSize, "%s%sです。%c", pszColour, szNumber, 2);
}

void FormatWinRow(const SWinRow& row, char* pszOut, size_t nSize)
{
    std::snprintf(pszOut, nSize, "%2dx%d", row.nMultiplier, row.nMedals);
}

void FormatWinDifference(int nTotal, int nBet, char* pszOut, size_t nSize)
{
    // The sign is printed apart from the absolute value so that breaking even shows as (+0); 40
    // won on 50 bet gives (-10).
    std::snprintf(pszOut, nSize, "(%c%d)", nTotal >= nBet ? '+' : '-', std::abs(nTotal - nBet));
}

// The two numbers after the text are the column and row of the cell being explained, -1 for none.
// The texts name the numbers BuildBetBoard puts on that cell, such as 20 and 23 at column 13, row
// 3, so the two must be changed together.
const SRulesPage g_RouletteRules[ROULETTE_RULES_PAGES] = {
    {"０,００,１～３６までの数字の書いてあるルーレットに玉を転がして\n止まる場所の数字を予想するギャンブルです。", -1, -1, 40, 320},
    {"１つの数字に賭ける時は、その数字の真上にメダルを置きます。\nこの場合、倍率は３６倍です。", 8, 3, 40, 320},
    {"２つの数字に賭けます。\nこの場合、２０と２３に賭けています。倍率は１８倍です。", 13, 3, 40, 320},
    {"３つの数字（ストリート）に賭けます。\nこの場合、１３,１４,１５に賭けています。倍率は１２倍です。", 8, 0, 40, 320},
    {"２列で６つの数字（ライン）に賭けます。", 9, 0, 40, 320},
    {"この場合、１３,１４,１５,１６,１７,１８に賭けています。\n倍率は６倍です。", 9, 0, 40, 320},
    {"４つの数字（コーナー）に賭けます。\nこの場合、１７,１８,２０,２１に賭けています。倍率は９倍です。", 11, 2, 40, 320},
    {"縦１行（コラム）に賭けます。", 24, 1, 40, 320},
    {"この場合、２,５,８,……,３２,３５に賭けています。倍率は３倍です。", 24, 1, 40, 320},
    {"１ｓｔ１２、２ｎｄ１２、３ｒｄ１２にメダルを置くと、それぞれ\n１～１２、１３～２４、２５～３６に賭けることになります。\n倍率は３倍です。", 1, 6, 78, 95},
    {"１－１８と、１９－３６は、それぞれ１～１８、１９～３６に賭けます。\n倍率は２倍です。", 0, 7, 78, 95},
    {"ＥＶＥＮは偶数のことです。偶数に賭けます。\n倍率は２倍です。", 1, 7, 78, 95},
    {"ＯＤＤは奇数のことです。奇数に賭けます。\n倍率は２倍です。", 4, 7, 78, 95},
    {"ＲＥＤとＢＬＡＣＫは数字ではなく、赤か黒か、色に賭けます。\n倍率は２倍です。", 2, 7, 78, 95},
    {"当たる確率の低い賭け方ほど倍率はあがります。", -1, -1, 40, 320},
    {"メダルは、１０枚ずつ、最大で１０ヶ所に置くことができます。\n色々な賭け方を試してください。", -1, -1, 40, 320},
    {"メダルを置いて左上のスタートを選ぶと、\nルーレット開始です。", -1, -1, 78, 95},
};

// Neighbouring pages about the same cell share one window: page 4 runs on to 5. The last page
// stands alone, so page 14 ends at 15 although 16 has the same -1 pair.
int RulesWindowEnd(int nPage)
{
    constexpr int kLast = ROULETTE_RULES_PAGES - 1;
    int nEnd = nPage;
    if (nPage >= kLast)
        return kLast;
    while (nEnd + 1 < kLast && g_RouletteRules[nEnd + 1].c == g_RouletteRules[nPage].c &&
           g_RouletteRules[nEnd + 1].r == g_RouletteRules[nPage].r)
        ++nEnd;
    return nEnd;
}

// Joins the window's pages with the bytes 2 and 4 and closes with a 2. nPage must be a valid page,
// as it is used as an index unchecked.
void ComposeRulesWindow(int nPage, char* pszOut, size_t nSize)
{
    const int nEnd = RulesWindowEnd(nPage);
    int n = std::snprintf(pszOut, nSize, "%s", g_RouletteRules[nPage].pszText);
    // snprintf returns the length it wanted, so n can pass nSize when the text is cut. Testing for
    // that keeps nSize - n from wrapping round to a huge size; a cut text goes without its closing
    // byte.
    for (int p = nPage + 1; p <= nEnd && n >= 0 && static_cast<size_t>(n) < nSize; ++p)
        n += std::snprintf(pszOut + n, nSize - n, "%c%c%s", 2, 4, g_RouletteRules[p].pszText);
    if (n >= 0 && static_cast<size_t>(n) < nSize)
        std::snprintf(pszOut + n, nSize - n, "%c", 2);
}
