/*
 * Places enemies and chests on the squares round a character, walks the square chain and hands out
 * table entries, all on the shared g_DiceBoard. MiniGame07_BuildBoard clears the old occupants,
 * has pieces placed on the squares flagged near, then marks the grid cells round those squares, so
 * the near flags must be set before the cells are marked. Squares hold piece numbers, not
 * pointers, and the fades reach the pieces through them.
 */
#include "minigame/action/board.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/debug_log.h"
#include "field/chip_store.h"
#include "minigame/action/board_piece.h"

CDiceBoard g_DiceBoard;

namespace {

// Bounds the backward search, since back links that form a ring would otherwise never end it.
constexpr int kBackSearchLimit = 256;

int Clamp8(int v) { return v <= 0 ? 0 : (v < BOARD_GRID ? v : BOARD_GRID); }

// Trunc toward zero of a board coordinate (board coordinates come from u16
// table fields and script positions, so they stay far inside int).
int Trunc(float f)
{
    // The negated range test also catches NaN; casting NaN or a value too big for int is
    // undefined.
    if (!(f > -1.0e9f && f < 1.0e9f))
        return 0;
    return static_cast<int>(f);
}

// Places one enemy or chest piece on the square; false when no piece is left.
bool PlaceOne(SBoardSquare& sq, int* pnNext, float x, int nState, int nId, int nDir)
{
    if (*pnNext >= BOARD_PIECES)
        return false;
    int* pnOccupant = sq.m_nOccupant1 < 0 ? &sq.m_nOccupant1 : (sq.m_nOccupant2 < 0 ? &sq.m_nOccupant2 : nullptr);
    // A full square still returns true: the piece is dropped with a message and placing goes on,
    // while false makes MiniGame07_PlacePieces stop.
    if (!pnOccupant) {
        DebugPrintf("MiniGame07_BuildBoard: square at (%d, %d) has no room for another piece\n", Trunc(sq.m_fX),
                    Trunc(sq.m_fZ));
        return true;
    }
    const int nPiece = (*pnNext)++;
    *pnOccupant = nPiece;
    SBoardPiece& p = g_BoardPiece[nPiece];
    p.m_nState = nState;
    p.m_fX = x;
    p.m_fZ = sq.m_fZ - 40.0f;
    p.m_fAlpha = 0.0f;
    p.m_nFade = 1;
    if (nState == PIECE_ON_BOARD && nId > 0) {
        // Ids past the eight kinds name no chip slot.
        if (nId <= BOARD_ENEMY_KINDS)
            p.m_wChipSlot = g_DiceBoard.m_awEnemyChip[nId - 1];
        // Steps of 45 degrees from 270: direction 1 gives 315, direction 2 gives 360 % 360 = 0.
        int a = (45 * nDir + 270) % 360;
        p.m_fAngle = static_cast<float>(a < 0 ? a + 360 : a);
    }
    return true;
}

// The square's placement row from the board table (zeros when the table
// does not hold it).
void CopyPlacement(SBoardSquare& sq, int i)
{
    const STableView& t = g_DiceBoard.m_Table[BOARD_TABLE_SQUARES];
    // The word at byte 2 holds the offset of the placement rows, so row 3 starts 24 bytes past
    // that offset.
    const DWORD dwAt = t.Word(2) + BOARD_PLACEMENT_ROW * static_cast<DWORD>(i);
    const BYTE* p = t.At(dwAt, BOARD_PLACEMENT_ROW);
    sq.m_nEnemy1 = p ? ReadWord(p) : 0;
    sq.m_nDir1 = p ? ReadWord(p + 2) : 0;
    sq.m_nEnemy2 = p ? ReadWord(p + 4) : 0;
    sq.m_nDir2 = p ? ReadWord(p + 6) : 0;
}

// Entry n of a table of 16-bit offsets, with the bytes to its end.
const BYTE* TableEntry(EBoardTable eTable, int n, DWORD* pdwSize)
{
    const STableView& t = g_DiceBoard.m_Table[eTable];
    if (pdwSize)
        *pdwSize = 0;
    // The offset slot itself must lie in the table before it is read; entry 5 needs bytes 10 and
    // 11.
    if (n < 0 || !t.Has(2 * static_cast<DWORD>(n), 2))
        return nullptr;
    const DWORD dwOffset = t.Word(2 * static_cast<DWORD>(n));
    if (dwOffset >= t.dwSize)
        return nullptr;
    if (pdwSize)
        *pdwSize = t.dwSize - dwOffset;
    return t.pData + dwOffset;
}

// Tests the start square first, then follows m_nBack or, where that is 0, steps to the index
// before. Square 0 ends the search untested, so a result of 0 means nothing was found.
template <class F>
int FindBack(int nSquare, F is)
{
    const CDiceBoard& b = g_DiceBoard;
    int s = nSquare;
    for (int nStep = 0; s > 0; ++nStep) {
        if (!b.IsSquare(s) || nStep >= kBackSearchLimit) {
            DebugPrintf("MiniGame07_FindBack: the back links from square %d end at %d\n", nSquare, s);
            return 0;
        }
        if (is(b.m_Square[s]))
            return s;
        s = b.m_Square[s].m_nBack ? b.m_Square[s].m_nBack : s - 1;
    }
    return 0;
}

}  // namespace

void SBoardSquare::Reset()
{
    *this = SBoardSquare{};
    ResetOccupants();
}

void SBoardSquare::ResetOccupants()
{
    // -1 marks a free place, since 0 would count as a piece number.
    m_nOccupant1 = m_nOccupant2 = -1;
    m_bNear = 0;
}

void MiniGame07_ResetBoard()
{
    CDiceBoard& b = g_DiceBoard;
    b.m_nSquareCount = 0;
    b.m_nArea = -1;
    for (STableView& t : b.m_Table)
        t = STableView{};
    std::memset(b.m_byGrid, 0, sizeof(b.m_byGrid));
    std::memset(b.m_afGridOrigin, 0, sizeof(b.m_afGridOrigin));
    for (SBoardSquare& sq : b.m_Square)
        sq.Reset();
}

// Flags by a square window, not a circle: a centre at x 1500.5 accepts 500 to 2500, both ends
// included. An index outside the array changes no flag.
void MiniGame07_MarkNear(int nSquare)
{
    CDiceBoard& b = g_DiceBoard;
    if (nSquare < 0 || nSquare >= BOARD_SQUARES)
        return;
    const SBoardSquare& s = b.m_Square[nSquare];
    const float x0 = static_cast<float>(Trunc(s.m_fX - BOARD_NEAR_RANGE));
    const float x1 = static_cast<float>(Trunc(s.m_fX + BOARD_NEAR_RANGE));
    const float z0 = static_cast<float>(Trunc(s.m_fZ - BOARD_NEAR_RANGE));
    const float z1 = static_cast<float>(Trunc(s.m_fZ + BOARD_NEAR_RANGE));
    for (int i = 0; i < b.m_nSquareCount && i < BOARD_SQUARES; ++i) {
        const SBoardSquare& q = b.m_Square[i];
        b.m_Square[i].m_bNear = (x0 <= q.m_fX && q.m_fX <= x1 && z0 <= q.m_fZ && q.m_fZ <= z1) ? 1 : 0;
    }
}

// Expects free occupant places, as ResetOccupants leaves them, because PlaceOne fills only places
// below 0. Pieces are dealt out in square order, so when they run out the squares with higher
// indexes go without.
bool MiniGame07_PlacePieces(int nSquare)
{
    CDiceBoard& b = g_DiceBoard;
    for (int i = BOARD_FIRST_ENEMY_PIECE; i < BOARD_PIECES; ++i)
        MiniGame07_ResetPieces(i);
    MiniGame07_MarkNear(nSquare);
    int nNext = BOARD_FIRST_ENEMY_PIECE;
    for (int i = 0; i < BOARD_SQUARES; ++i) {
        SBoardSquare& sq = b.m_Square[i];
        if (!sq.m_bNear)
            continue;
        CopyPlacement(sq, i);
        if (sq.m_nType != SQUARE_PLAIN && sq.m_nEnemy1 != 0) {
            bool bRoom;
            if (sq.m_nEnemy2 == 0) {
                bRoom = PlaceOne(sq, &nNext, sq.m_fX, PIECE_ON_BOARD, sq.m_nEnemy1, sq.m_nDir1);
            } else {
                // The pair stands at 968 and 1032 for a centre of 1000; the second is not tried
                // when no piece was left for the first.
                bRoom = PlaceOne(sq, &nNext, sq.m_fX - 32.0f, PIECE_ON_BOARD, sq.m_nEnemy1, sq.m_nDir1) &&
                        PlaceOne(sq, &nNext, sq.m_fX + 32.0f, PIECE_ON_BOARD, sq.m_nEnemy2, sq.m_nDir2);
            }
            if (!bRoom)
                return false;
        }
        // The chest takes the place an enemy left free; beside two enemies it is dropped, yet
        // placing goes on.
        if (sq.m_nType == SQUARE_TREASURE && !PlaceOne(sq, &nNext, sq.m_fX, PIECE_CHEST, 0, 0))
            return false;
    }
    return true;
}

void MiniGame07_MarkGridCells()
{
    CDiceBoard& b = g_DiceBoard;
    std::memset(b.m_byGrid, 0, sizeof(b.m_byGrid));
    for (int i = 0; i < BOARD_SQUARES; ++i) {
        const SBoardSquare& sq = b.m_Square[i];
        if (!sq.m_bNear)
            continue;
        const int c = Trunc(sq.m_fX) / static_cast<int>(BOARD_CELL_SIZE);
        const int r = Trunc(sq.m_fZ) / static_cast<int>(BOARD_CELL_SIZE);
        // For x 1300 the cell is 1300 / 512 = 2, so columns run from -1, clamped to 0, up to 4;
        // the end, 5, is excluded.
        for (int col = Clamp8(c - 3); col < Clamp8(c + 3); ++col)
            for (int row = Clamp8(r - 3); row < Clamp8(r + 3); ++row) {
                if (b.m_byGrid[col][row])
                    continue;
                b.m_byGrid[col][row] = 1;
                b.m_afGridOrigin[col][row][0] = static_cast<float>(col) * BOARD_CELL_SIZE;
                b.m_afGridOrigin[col][row][1] = static_cast<float>(row) * BOARD_CELL_SIZE;
            }
    }
}

bool MiniGame07_BuildBoard(int nCharacter)
{
    CDiceBoard& b = g_DiceBoard;
    InitChrChipPatLoadNPL(true);
    for (SBoardSquare& sq : b.m_Square)
        sq.ResetOccupants();
    for (int i = BOARD_FIRST_ENEMY_PIECE; i < BOARD_PIECES; ++i)
        MiniGame07_ResetPieces(i);
    MiniGame07_LoadCharSet(nCharacter);
    MiniGame07_LoadTextures();
    const SBoardPiece* p = GetBoardPiece(nCharacter);
    const bool bPlaced = MiniGame07_PlacePieces(p ? p->m_nSquare : 0);
    if (!bPlaced)
        DebugPrintf("MiniGame07_BuildBoard: the board's pieces ran out\n");
    // Runs even when the pieces ran out, so the grid still matches the near flags just set.
    MiniGame07_MarkGridCells();
    return bPlaced;
}

// Fade request n for the board's standing pieces on near squares and for
// every chest.
static void FadeBoardPieces(int nRequest)
{
    for (const SBoardSquare& sq : g_DiceBoard.m_Square)
        for (int nOccupant : {sq.m_nOccupant1, sq.m_nOccupant2}) {
            SBoardPiece* p = nOccupant >= 0 ? GetBoardPiece(nOccupant) : nullptr;
            if (p && ((p->m_nState == PIECE_ON_BOARD && sq.m_bNear) || p->m_nState == PIECE_CHEST))
                p->m_nFade = nRequest;
        }
}

void MiniGame07_FadeOutBoardPieces() { FadeBoardPieces(2); }

void MiniGame07_FadeInBoardPieces() { FadeBoardPieces(1); }

// At a fork this follows m_nNext, the first way. With 10 squares, square 9 without a link leads to
// 10 and so gives -1.
int MiniGame07_NextSquare(int nSquare)
{
    const CDiceBoard& b = g_DiceBoard;
    if (!b.IsSquare(nSquare))
        return -1;
    const int n = b.m_Square[nSquare].m_nNext ? b.m_Square[nSquare].m_nNext : nSquare + 1;
    return b.IsSquare(n) ? n : -1;
}

int MiniGame07_PrevSquare(int nSquare)
{
    const CDiceBoard& b = g_DiceBoard;
    if (!b.IsSquare(nSquare))
        return -1;
    const int n = b.m_Square[nSquare].m_nBack ? b.m_Square[nSquare].m_nBack : nSquare - 1;
    return b.IsSquare(n) ? n : -1;
}

// Adds marks without clearing old ones. The start square counts as well: 3 steps from square 5,
// with no links or stops, mark 5, 6, 7 and 8. A SQUARE_STOP square is marked before it ends its
// way.
void MiniGame07_WalkAhead(int nCount, int nSquare, int nMark)
{
    CDiceBoard& b = g_DiceBoard;
    int s = nSquare;
    for (int i = 0; i <= nCount; ++i) {
        if (!b.IsSquare(s)) {
            DebugPrintf("MiniGame07_WalkAhead: square %d is not on the board\n", s);
            return;
        }
        SBoardSquare& sq = b.m_Square[s];
        if (nMark == WALK_MARK_REACH)
            sq.m_bReach = 1;
        else if (nMark == WALK_MARK_NEAR)
            sq.m_bNear = 1;
        if (sq.m_nType == SQUARE_STOP)
            return;
        if (sq.IsFork()) {
            // The recursion takes the first way with the steps that remain, and the loop goes on
            // along the second. At a fork met with i = 1 of 3 it gets 1 and marks up to two
            // squares, as the loop does; on the last step it gets -1 and marks none.
            MiniGame07_WalkAhead(nCount - i - 1, sq.m_nNext, nMark);
            s = sq.m_nBranch;
        } else {
            s = sq.m_nNext ? sq.m_nNext : s + 1;
        }
    }
}

int MiniGame07_FindCheckpointBack(int nSquare)
{
    return FindBack(nSquare, [](const SBoardSquare& sq) { return sq.m_nType == SQUARE_CHECKPOINT; });
}

int MiniGame07_FindEventSquareBack(int nSquare)
{
    return FindBack(nSquare, [](const SBoardSquare& sq) {
        return sq.m_nEvent == 6 || sq.m_nEvent == 41 || sq.m_nEvent == 84 || sq.m_nEvent == 108;
    });
}

const BYTE* MiniGame07_GetEventScript(int n, DWORD* pdwSize) { return TableEntry(BOARD_TABLE_EVENTS, n, pdwSize); }

const BYTE* MiniGame07_GetCommonScript(int n, DWORD* pdwSize) { return TableEntry(BOARD_TABLE_COMMON, n, pdwSize); }

const BYTE* MiniGame07_GetTableEntry(int nTable, int n, DWORD* pdwSize)
{
    // A bad table number returns null without writing pdwSize, so callers should test the pointer,
    // not the size.
    if (nTable < 0 || nTable >= BOARD_TABLE_COUNT)
        return nullptr;
    return TableEntry(static_cast<EBoardTable>(nTable), n, pdwSize);
}
