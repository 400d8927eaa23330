// The roulette's wheel, board and the slot machine's stake on values from
// the input: angles, speeds and step lengths through the wheel's motion,
// pointer points and presses through the betting board, keyboard moves
// from any place, and stakes and generator values through the slot
// machine's set-up. The pocket is always one of the wheel's, the ball
// stays between its radii, a cell never holds more than 10 medals, at
// most 10 cells hold any, and held plus board stays what the player
// brought.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "byte_reader.h"
#include "minigame/casino/roulette_board.h"
#include "minigame/casino/slot_machine.h"
#include "minigame/casino/slot_reels.h"

namespace {

FuzzByteReader* s_pReader = nullptr;
WORD FuzzBelow(WORD w) { return static_cast<WORD>(w ? (s_pReader ? s_pReader->Byte() : 0) % w : 0); }

void CheckAt(bool b, int nLine)
{
    if (!b) {
        std::fprintf(stderr, "roulette_fuzz: check at line %d failed\n", nLine);
        std::abort();
    }
}
#define CHECK(x) CheckAt((x), __LINE__)

// A float from a signed 16-bit value and a scale.
float Value(FuzzByteReader& r, float fScale) { return static_cast<float>(static_cast<int16_t>(r.Word())) * fScale; }

void CheckPocket(const CRoulette& w)
{
    int nPocket = -1;
    const int nCode = w.GetPocketAt(&nPocket);
    CHECK(nPocket >= 0 && nPocket < ROULETTE_POCKETS);
    CHECK(nCode >= -6 && nCode <= 2);
}

void Wheel(FuzzByteReader& r)
{
    CRoulette w;
    // The wheel angle as the motion keeps it; the ball's may be anything.
    w.m_fWheelAngle = static_cast<float>(r.Word() % 36000) * 0.01f;
    w.m_fBallAngle = Value(r, 0.05f);
    // The wheel only ever turns one way.
    w.m_fWheelSpeed = static_cast<float>(r.Word()) * 0.05f;
    w.m_fBallSpeed = Value(r, 0.1f);
    w.m_fBallRadius = ROULETTE_RADIUS_MIN + static_cast<float>(r.Byte() % 51);
    // Edges of the full turn, exactly.
    if (r.Byte() & 1)
        w.m_fBallAngle = std::nextafter(-90.0f, static_cast<float>(r.Byte()) - 128.0f);
    CheckPocket(w);
    DWORD dwNow = 0;
    for (int i = 0; i < 64 && r.n; ++i) {
        const BYTE op = r.Byte();
        if (op & 0x80) {
            w.UpdateWheel(static_cast<float>(op & 0x7F) * 0.001f);
        } else {
            dwNow += (op & 0x3F) * 7u + (op & 0x40 ? 5000u : 0u);
            w.StepWheel(dwNow);
        }
        CheckPocket(w);
        CHECK(w.m_fBallRadius >= ROULETTE_RADIUS_MIN && w.m_fBallRadius <= ROULETTE_RADIUS_MAX);
        CHECK(w.m_fWheelAngle >= 0.0f && w.m_fWheelAngle < 360.0f);
    }
}

void Board(FuzzByteReader& r)
{
    CRoulette b;
    DWORD dwMedals = r.Dword() % (ROULETTE_MEDAL_LIMIT + 1);
    b.m_pdwMedals = &dwMedals;
    const int nBrought = static_cast<int>(dwMedals);
    SBoardSpot spot{ESpot::Start, 0, 0};
    for (int i = 0; i < 200 && r.n; ++i) {
        const BYTE op = r.Byte();
        const int x = static_cast<int16_t>(r.Word()) % 700, y = static_cast<int16_t>(r.Word()) % 500;
        int c = 0, row = 0;
        const bool bHit = b.FindCellAt(x, y, &c, &row);
        CHECK(c >= 0 && c < ROULETTE_COLS && row >= 0 && row < ROULETTE_ROWS);
        CHECK(b.m_qwMasks[row][c] != 0 || bHit);
        switch (op & 3) {
        case 0:
        case 1:
            if (b.CanPlaceBet(c, row) == BET_OK && b.AddBet(c, row))
                b.AddMedals(-1);
            break;
        case 2:
            if (b.RemoveBet(c, row))
                b.AddMedals(1);
            break;
        default:
            if (op & 4)
                b.ClearBets(true);
            else
                spot = NextSpot(spot, (op >> 3) & 3);
            break;
        }
        int nUsed = 0;
        for (const auto& rowBets : b.m_nBets)
            for (int n : rowBets) {
                CHECK(n >= 0 && n <= ROULETTE_STACK_MAX);
                nUsed += n > 0;
            }
        CHECK(nUsed <= ROULETTE_USED_CELLS_MAX);
        CHECK(static_cast<int>(dwMedals) + b.SumBets() == nBrought);
        CHECK(spot.kind != ESpot::Cell || b.m_qwMasks[spot.r][spot.c] != 0);
    }
    const int nPocket = r.Byte() % ROULETTE_POCKETS;
    b.ComputeWinnings(false, nPocket);
    CHECK(b.m_nRowCount >= 0 && b.m_nRowCount <= ROULETTE_USED_CELLS_MAX);
    CHECK(b.m_nTotalWin >= 0 && b.m_nTotalWin <= 36 * ROULETTE_STACK_MAX * ROULETTE_USED_CELLS_MAX);
}

void Slot(FuzzByteReader& r)
{
    CSlotMachine m;
    m.Reset(static_cast<int>(r.Dword()));
    CHECK(m.m_nStake >= 1);
    int nStrips[SLOT_REELS];
    ChooseSlotStrips(nStrips, FuzzBelow);
    for (int s : nStrips)
        CHECK(s >= 0 && s < SLOT_STRIPS);
    for (int i = 0; i < SLOT_REELS; ++i)
        m.m_Reels[i].SetUp(nStrips[i], FuzzBelow(SLOT_STRIP_LENGTH));
    for (int l = 1; l <= SLOT_LINES; ++l) {
        int s[SLOT_REELS];
        m.LineSymbols(l, s);
        const int nRow = SlotMachine_MatchLine(s[0], s[1], s[2]);
        CHECK(nRow >= -1 && nRow < SLOT_PAY_ROWS);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzByteReader r{data, size};
    s_pReader = &r;
    const BYTE which = r.Byte();
    if (which & 1)
        Wheel(r);
    if (which & 2)
        Board(r);
    if (which & 4)
        Slot(r);
    s_pReader = nullptr;
    return 0;
}
