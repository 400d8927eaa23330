// The dice board's six tables on arbitrary bytes: six 16-bit lengths, then
// the tables back to back. The squares are filled, the pieces placed
// around every square, the grid marked, walks ahead and backward searches
// made from every square, scripts and enemies looked up, and every motion
// list decoded and played to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/frame_timer.h"
#include "field/chip_store.h"
#include "minigame/action/board.h"
#include "minigame/action/board_piece.h"

namespace {

void Check()
{
    const CDiceBoard& b = g_DiceBoard;
    if (b.m_nSquareCount < 0 || b.m_nSquareCount > BOARD_SQUARES)
        std::abort();
    for (const SBoardSquare& sq : b.m_Square)
        for (int n : {sq.m_nOccupant1, sq.m_nOccupant2})
            if (n != -1 && (n < BOARD_FIRST_ENEMY_PIECE || n >= BOARD_PIECES))
                std::abort();
    for (const SBoardPiece& p : g_BoardPiece)
        if (p.m_nMotionStep < 0 || p.m_nMotionStep >= PIECE_MOTIONS)
            std::abort();
}

// Plays a piece's motion list a frame at a time: it must end within its
// waits (at most 99 entries and its end).
void Play(int nPiece)
{
    SBoardPiece& p = g_BoardPiece[nPiece];
    constexpr float kFrameMs = 500.0f;
    g_FrameTimer.m_fFrameDelta = kFrameMs;
    float fWaits = 0.0f;
    for (int i = 0; i < PIECE_MOTIONS; ++i)
        fWaits += static_cast<float>(p.m_Motion[i].nValue > 0 ? p.m_Motion[i].nValue : 0);
    const int nFrames = static_cast<int>(fWaits / kFrameMs) + 2 * PIECE_MOTIONS;
    p.PlayMotion(4, 1);
    for (int i = 0; i < nFrames && !CharAnimation(&p); ++i)
        ConvertAnime(&p);
    if (p.IsPatternPlaying())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<BYTE> chip(8192), pat(8192), temp(8192);
    SetChrStoreAreas(chip.data(), 8192, pat.data(), 8192, temp.data(), 8192);
    static std::vector<BYTE> tables;
    tables.assign(data, data + size);
    MiniGame07_ResetBoard();
    for (int i = 0; i < BOARD_PIECES; ++i)
        MiniGame07_ResetPieces(i);
    g_DiceGame = SDiceGame{};
    size_t at = 2 * BOARD_TABLE_COUNT;
    for (int i = 0; i < BOARD_TABLE_COUNT; ++i) {
        const size_t len = 2 * i + 1 < size ? (data[2 * i] | data[2 * i + 1] << 8) : 0;
        const size_t n = at < size ? (len < size - at ? len : size - at) : 0;
        if (n)
            g_DiceBoard.m_Table[i] = STableView{tables.data() + at, static_cast<DWORD>(n)};
        at += n;
    }
    MiniGame07_FillSquares();
    Check();
    g_FrameTimer.m_fFrameDelta = 33.333332f;
    const int nCount = g_DiceBoard.m_nSquareCount;
    for (int s = 0; s < nCount; ++s) {
        MiniGame07_PlacePieces(s);
        MiniGame07_MarkGridCells();
        MiniGame07_WalkAhead(s % 7, s, s % 3);
        MiniGame07_FindCheckpointBack(s);
        MiniGame07_FindEventSquareBack(s);
        MiniGame07_NextSquare(s);
        MiniGame07_PrevSquare(s);
        Check();
    }
    MiniGame07_WalkAhead(6, BOARD_SQUARES + 3, WALK_MARK_REACH);
    for (int n = 0; n < 200; ++n) {
        MiniGame07_GetEventScript(n);
        MiniGame07_GetCommonScript(n);
    }
    for (int id = 0; id < 8; ++id) {
        g_DiceGame.ClearEnemies();
        MiniGame07_LoadEnemy(64 + id, id);
        MiniGame07_LoadEnemyMotion(64 + id, 4 + id % 3);
        Play(64 + id);
    }
    for (int c = 0; c < BOARD_PLAYER_PIECES; ++c) {
        g_DiceGame.m_nCharacter = c;
        MiniGame07_LoadPlayerMotion(c, c % 2 ? 10 : 4 + c % 3);
        Play(c);
    }
    Check();
    return 0;
}
