// The dice board's six tables on arbitrary bytes: six 16-bit lengths, then
// the tables back to back. The squares are filled, the pieces placed
// around every square, the grid marked, walks ahead and backward searches
// made from every square, scripts and enemies looked up, and every motion
// list decoded and played to its end. Then the select's build for a
// character and one turn of the play state on the manual clock: the roll
// and the walk, with the keys a player would press, must end in a bounded
// number of passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "field/chip_store.h"
#include "field/effect_work.h"
#include "minigame/action/board.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_dice.h"
#include "minigame/action/board_move.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_shell.h"
#include "ui/menu.h"
#include "win_base.h"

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

// The keys of the modal steps: confirm, then nothing, then a way at a
// fork, again and again; each read is a pass of 33 ms.
int s_nReads = 0;
DWORD TurnKeys(CWindow*)
{
    VrnClockAdvanceUs(33334);
    static const DWORD kKeys[8] = {KEY_ENTER, KEY_ENTER, 0, 0, KEY_RIGHT | KEY_ENTER, 0, KEY_LEFT, 0};
    return kKeys[s_nReads++ % 8];
}

// The select's build and one turn: a roll and its walk.
void OneTurn(int c)
{
    MiniGame07_SetUpCharacter(c);
    MiniGame07_BuildStartBoard(c);
    Check();
    SDiceGame& g = g_DiceGame;
    g.m_nGameState = DICE_STATE_PLAY;
    g.m_nChoice = DICE_CHOICE_ROLL;
    g.m_nSubState = PLAY_ACT;
    g_bActiveApp = 1;
    SetMenuInputReader(TurnKeys);
    constexpr int kPasses = 20000;
    for (int i = 0; i < kPasses && g.m_nSubState == PLAY_ACT && g.m_nGameState == DICE_STATE_PLAY; ++i) {
        g_FrameTimer.m_fFrameDelta = 33.333332f;
        g_dwKeyHold = TurnKeys(nullptr);
        g_dwKeyTrigger = g_dwKeyHold;
        g_MiniGame07.PlayState();
        MiniGame07_Draw();
        if (s_nReads > 4 * kPasses)
            std::abort();  // a modal step that never ends
    }
    SetMenuInputReader(nullptr);
    const SBoardPiece& p = g_BoardPiece[c];
    if (p.m_nDice < 0 || p.m_nDice > PIECE_DICE_MAX || p.m_nHp < 0 || p.m_nHp > p.m_nMaxHp)
        std::abort();
    if (g_DiceBoard.m_nSquareCount > 0 && !g_DiceBoard.IsSquare(p.m_nSquare))
        std::abort();
    Check();
    MiniGame07_MoveReset();
    g_Dice.Reset();
    g_BoardCamera.Reset();
    ResetEffectWorks();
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
    VrnClockSetManual(true);
    s_nReads = 0;
    for (int i = 0; i < BOARD_PIECES; ++i)
        MiniGame07_ResetPieces(i);
    OneTurn(size ? data[0] % BOARD_PLAYER_PIECES : 0);
    VrnClockSetManual(false);
    return 0;
}
