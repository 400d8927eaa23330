/*
 * Walks the player's piece along the board, one state of g_BoardMove per MiniGame07_MoveStep call.
 * Roll gets the step count, NextSquare picks a neighbour, Walk moves the piece there, and Arrive
 * uses up a step and either goes back to NextSquare or ends the walk. A fork diverts to Fork,
 * which repeats until the player has chosen a way. m_nTo is the square walked to and, once
 * reached, the square stood on. The dice roll, zooms, messages and fades are modal, so one call
 * can last many frames. MOVE_DONE stays put until the state is set from outside Step.
 */
#include "minigame/action/board_move.h"

#include <cmath>

#include "core/debug_log.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "minigame/action/board.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_dice.h"
#include "minigame/action/board_event.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_modal.h"
#include "minigame/casino/minigame_frame.h"
#include "render/fade.h"

CBoardMove g_BoardMove;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kWalkSpeed = 3.0f;
// Greater than the walk speed, so the piece counts as arrived a little early; Arrive then puts it
// exactly on the square.
constexpr float kWalkStop = 4.5f;
constexpr float kArrowReach = 80.0f;
constexpr float kPickRadius = 30.0f;
constexpr int kSoundDecide = 1;
constexpr int kSoundCursor = 4;
constexpr int kSoundStep = 26;
constexpr DWORD kHeldConfirm = 0x20 | 0x40;
constexpr DWORD kHeldLeftButton = 0x8000000;
// The checkpoint's rest.
constexpr const char* kRestText = "関所で少し休憩させて貰いました。\n HP+1。";

SBoardPiece* Piece() { return GetBoardPiece(g_BoardMove.m_nPiece); }

// SetAnimation ignores a number that is already set and keeps the pattern for animation 0, so
// pattern and frame time are cleared here.
void Stand(SBoardPiece* p)
{
    p->SetAnimation(0);
    p->m_wPtn = 0;
    p->m_dwAnimeFrame = 0.0f;
}

void RunSquareEvent(const SBoardSquare& sq)
{
    DWORD dwSize = 0;
    const BYTE* pScript = MiniGame07_GetEventScript(sq.m_nEvent, &dwSize);
    if (pScript)
        MiniGame07_RunEvent(pScript, dwSize, true);
}

}  // namespace

// A step count of -1 makes the next Roll throw the dice, since only a positive count carries on an
// earlier walk.
void MiniGame07_MoveReset()
{
    CBoardMove& m = g_BoardMove;
    m.m_nPiece = -1;
    m.m_nSteps = -1;
    m.m_nFrom = m.m_nTo = 0;
    m.m_fToX = m.m_fToZ = 0.0f;
    m.m_nState = MOVE_ROLL;
    m.m_bBounce = m.m_bForkEnter = m.m_bShowSteps = 0;
    m.m_fStepsAlpha = 0.0f;
    MiniGame07_HideArrows();
}

// With -1 the piece is only recorded and the state stays where it is.
void MiniGame07_MoveStep(int nPiece)
{
    g_BoardMove.m_nPiece = nPiece;
    if (nPiece != -1)
        g_BoardMove.Step();
}

// Sets the point and starts the walk. m_nTo must already name the square at that point, because
// Arrive places the piece by m_nTo and not by these coordinates.
void MiniGame07_MoveTo(float x, float z)
{
    CBoardMove& m = g_BoardMove;
    m.m_fToX = x;
    m.m_fToZ = z;
    m.m_nState = MOVE_WALK;
    if (SBoardPiece* p = Piece())
        p->SetAnimation(1);
}

// Turns the piece toward the square after m_nTo, the one it stands on once a walk has ended. At a
// fork this is the first way.
void MiniGame07_FaceNext()
{
    const CBoardMove& m = g_BoardMove;
    SBoardPiece* p = Piece();
    if (!p || g_DiceGame.m_nGameState == DICE_STATE_GAME_OVER || !g_DiceBoard.IsSquare(m.m_nTo))
        return;
    const SBoardSquare& sq = g_DiceBoard.m_Square[m.m_nTo];
    // A link of 0 means the next index: square 12 without a link leads to 13, with a link of 40 to
    // 40. Square 0 therefore can't be the target of a link.
    const int nNext = sq.m_nNext ? sq.m_nNext : m.m_nTo + 1;
    if (nNext == 0 || !g_DiceBoard.IsSquare(nNext))
        return;
    const SBoardSquare& to = g_DiceBoard.m_Square[nNext];
    p->m_fAngle = p->AngleTo(to.m_fX, to.m_fZ);
}

void MiniGame07_UpdateStepPanel()
{
    CBoardMove& m = g_BoardMove;
    // The range covers walk, next and fork, which relies on their being numbered 1 to 3. The panel
    // fades by 0.05 a call, so in full it takes about 20 calls.
    if (m.m_nState >= MOVE_WALK && m.m_nState <= MOVE_FORK) {
        m.m_bShowSteps = 1;
        m.m_fStepsAlpha = m.m_fStepsAlpha + 0.05f >= 1.0f ? 1.0f : m.m_fStepsAlpha + 0.05f;
    } else if (m.m_bShowSteps) {
        m.m_fStepsAlpha -= 0.05f;
        if (m.m_fStepsAlpha <= 0.0f) {
            m.m_fStepsAlpha = 0.0f;
            m.m_bShowSteps = 0;
        }
    }
}

// At 280 degrees the sine is about -0.98, so a pulse starts at a scale near 0.8, the size of an
// arrow that isn't selected. A newly selected arrow thus grows without a jump.
void MiniGame07_ResetArrows()
{
    for (SBoardArrow& a : g_BoardMove.m_Arrow) {
        a.m_fScale = 1.0f;
        a.m_fPulse = 280.0f;
    }
}

void MiniGame07_HideArrows()
{
    for (SBoardArrow& a : g_BoardMove.m_Arrow) {
        a = SBoardArrow{};
        a.m_fX = a.m_fY = -500.0f;
    }
}

// The selected arrow advances one degree per call and swings between 0.8 and 1.2 in scale; the
// other is put back to the starting phase.
void MiniGame07_PulseArrows()
{
    for (SBoardArrow& a : g_BoardMove.m_Arrow) {
        if (!a.m_bShown)
            continue;
        if (a.m_bSelected) {
            a.m_fPulse += 1.0f;
            if (a.m_fPulse >= 360.0f)
                a.m_fPulse = 0.0f;
            a.m_fScale = 1.0f + 0.2f * std::sin(static_cast<float>(static_cast<int>(a.m_fPulse)) * kPi / 180.0f);
        } else {
            a.m_fScale = 0.8f;
            a.m_fPulse = 280.0f;
        }
    }
}

// Pieces below BOARD_FIRST_ENEMY_PIECE are not waited for. The fades must advance within the
// frames run here, since the caller is held up meanwhile.
void MiniGame07_WaitPiecesFaded()
{
    SetCursorShape(DICE_CURSOR);
    for (;;) {
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        bool bFading = false;
        for (int i = BOARD_FIRST_ENEMY_PIECE; i < BOARD_PIECES; ++i)
            bFading = bFading || g_BoardPiece[i].m_nFade != 0;
        if (!bFading)
            return;
        MiniGame07_Draw();
    }
}

// ---- the states ----

void CBoardMove::Step()
{
    switch (m_nState) {
    case MOVE_ROLL:
        Roll();
        break;
    case MOVE_NEXT:
        NextSquare();
        break;
    case MOVE_FORK:
        Fork();
        break;
    case MOVE_WALK:
        Walk();
        break;
    default:
        break;
    }
}

// Starts a walk. Steps left over from a stop square are used first, without a throw and without
// spending a die.
void CBoardMove::Roll()
{
    SBoardPiece* p = Piece();
    if (!p)
        return;
    if (m_nSteps <= 0) {
        p->m_wPtn = 0;
        p->m_dwAnimeFrame = 0.0f;
        g_Dice.SetDie(0.0f, 0.0f, -5.0f, 315.0f, 0, 0);
        g_Dice.RollModal();
        // The result has to be read before Reset, which clears it.
        m_nSteps = g_Dice.GetResult(0);
        g_Dice.Reset();
        // No result means that the roll was cancelled. The state stays MOVE_ROLL and no die is
        // spent.
        if (m_nSteps == 0)
            return;
        MiniGame07_ChangeDice(m_nPiece, -1, false);
    }
    m_nFrom = m_nTo = p->m_nSquare;
    m_nState = MOVE_NEXT;
}

// The walk ends where the piece stands (a link left the board).
void CBoardMove::EndWalk()
{
    DebugPrintf("MiniGame07_MoveStep: the way from square %d leaves the board\n", m_nTo);
    m_nState = MOVE_DONE;
    if (SBoardPiece* p = Piece())
        Stand(p);
}

// Picks the square after m_nTo, where the piece now stands, and starts the walk there.
void CBoardMove::NextSquare()
{
    const CDiceBoard& b = g_DiceBoard;
    SBoardPiece* p = Piece();
    if (!p)
        return;
    if (!b.IsSquare(m_nTo)) {
        EndWalk();
        return;
    }
    const SBoardSquare& sq = b.m_Square[m_nTo];
    // Tested before the bounce, so a piece on its way back is also asked for a way at a fork.
    if (sq.IsFork()) {
        m_nState = MOVE_FORK;
        m_bForkEnter = 1;
        Stand(p);
        return;
    }
    int nNext;
    // Leaving the goal with steps in hand turns the piece round. It then goes back by index, not
    // by links: from a goal at 60 to 59, then 58. The flag carries the direction from square to
    // square.
    if (sq.m_nType == SQUARE_GOAL || m_bBounce) {
        m_bBounce = 1;
        nNext = m_nTo - 1;
    } else {
        nNext = sq.m_nNext ? sq.m_nNext : m_nTo + 1;
    }
    if (!b.IsSquare(nNext)) {
        EndWalk();
        return;
    }
    m_nTo = nNext;
    MiniGame07_MoveTo(b.m_Square[nNext].m_fX, b.m_Square[nNext].m_fZ);
}

// The sound plays only when the selection changes, so a held key or resting mouse doesn't repeat
// it. i must be 0 or 1, as the other arrow is found by 1 - i.
void CBoardMove::SelectArrow(int i)
{
    SBoardArrow& a = m_Arrow[i];
    if (!a.m_bSelected)
        MenuSoundEffect(kSoundCursor);
    a.m_bSelected = 1;
    m_Arrow[1 - i].m_bSelected = 0;
    if (SBoardPiece* p = Piece())
        p->m_fAngle = a.m_fAngle;
}

void CBoardMove::ChooseWay(int i)
{
    // Read before the arrows are hidden, which clears their squares.
    const int nWay = m_Arrow[i].m_nSquare;
    MiniGame07_HideArrows();
    if (!g_DiceBoard.IsSquare(nWay)) {
        EndWalk();
        return;
    }
    m_nTo = nWay;
    MiniGame07_MoveTo(g_DiceBoard.m_Square[nWay].m_fX, g_DiceBoard.m_Square[nWay].m_fZ);
}

// Runs on each update while the player decides: places both arrows, then reads the keys, then the
// mouse.
void CBoardMove::Fork()
{
    const CDiceBoard& b = g_DiceBoard;
    SBoardPiece* p = Piece();
    if (!p || !b.IsSquare(m_nTo)) {
        EndWalk();
        return;
    }
    const SBoardSquare& sq = b.m_Square[m_nTo];
    const CBoardCamera& cam = g_BoardCamera;
    const int anWay[2] = {sq.m_nNext, sq.m_nBranch};
    for (int i = 0; i < 2; ++i) {
        SBoardArrow& a = m_Arrow[i];
        a.m_nSquare = anWay[i];
        // A link off the board borrows the piece's own square for its angle; the walk ends only if
        // that way is chosen.
        const SBoardSquare& to = b.m_Square[b.IsSquare(anWay[i]) ? anWay[i] : m_nTo];
        a.m_fAngle = p->AngleTo(to.m_fX, to.m_fZ);
        float dx, dz;
        AngleStep(a.m_fAngle, kArrowReach, false, &dx, &dz);
        // The arrow stands 80 units from the piece, in the same zoomed units as the scroll. For a
        // piece at x 200, a way straight to the right and a zoom of 0.5, x is (200 + 80) * 0.5 =
        // 140.
        a.m_fX = (p->m_fX + dx) * cam.m_fZoom;
        a.m_fY = (p->m_fZ - 32.0f + dz) * cam.m_fZoom;
        a.m_bShown = 1;
    }
    // On the first pass the pointer is put on the selected arrow, so the mouse test below agrees
    // with the selection.
    if (m_bForkEnter) {
        MiniGame07_ResetArrows();
        m_Arrow[0].m_bSelected = 1;
        m_Arrow[1].m_bSelected = 0;
        SetMousePos640(static_cast<int>(m_Arrow[0].m_fX - cam.m_fScrollX),
                       static_cast<int>(m_Arrow[0].m_fY - cam.m_fScrollY));
        m_bForkEnter = 0;
    }
    int nChosen = -1;
    // A direction picks the arrow lying further that way on the screen, as links may lead
    // anywhere. With arrows at x 140 and 300, right takes arrow 1 and left takes arrow 0.
    const DWORD dwHeld = g_dwKeyHold;
    int nKey = -1;
    // Ties go to the second way for right and down.
    if (dwHeld & 0x4)
        nKey = m_Arrow[0].m_fX > m_Arrow[1].m_fX ? 0 : 1;
    else if (dwHeld & 0x8)
        nKey = m_Arrow[0].m_fX > m_Arrow[1].m_fX ? 1 : 0;
    else if (dwHeld & 0x2)
        nKey = m_Arrow[0].m_fY > m_Arrow[1].m_fY ? 0 : 1;
    else if (dwHeld & 0x1)
        nKey = m_Arrow[0].m_fY > m_Arrow[1].m_fY ? 1 : 0;
    // The pointer moves along with the key's choice, or the hover test would take the selection
    // back on a later pass.
    if (nKey >= 0) {
        SelectArrow(nKey);
        SetMousePos640(static_cast<int>(m_Arrow[nKey].m_fX - cam.m_fScrollX),
                       static_cast<int>(m_Arrow[nKey].m_fY - cam.m_fScrollY));
    }
    // Comes after the direction keys, so a direction and a confirm in the same pass choose the
    // newly selected arrow.
    if ((dwHeld & kHeldConfirm) && (m_Arrow[0].m_bSelected || m_Arrow[1].m_bSelected)) {
        MenuSoundEffect(kSoundDecide);
        nChosen = m_Arrow[0].m_bSelected ? 0 : 1;
    }
    // The mouse counts only if no key decided or moved the selection in this pass.
    if (nChosen < 0 && nKey < 0 && g_bMouseActive) {
        int mx, my;
        GetMousePos640(&mx, &my);
        int nHover = -1;
        for (int i = 0; i < 2; ++i) {
            SBoardArrow& a = m_Arrow[i];
            const float dx = a.m_fX - cam.m_fScrollX - static_cast<float>(mx);
            const float dy = a.m_fY - cam.m_fScrollY - static_cast<float>(my);
            // Squared distances are compared, which saves the root. If both arrows are in reach,
            // the first one wins.
            if (nHover < 0 && a.m_bShown && dx * dx + dy * dy <= kPickRadius * kPickRadius)
                nHover = i;
        }
        if (nHover >= 0) {
            SelectArrow(nHover);
            if (dwHeld & kHeldLeftButton) {
                MenuSoundEffect(kSoundDecide);
                nChosen = nHover;
            }
        }
    }
    MiniGame07_PulseArrows();
    // ChooseWay comes last because it hides the arrows that the code above still uses.
    if (nChosen >= 0)
        ChooseWay(nChosen);
}

// Advances the walk cycle and the position by one update, and hands over to Arrive once the piece
// is within kWalkStop of the point.
void CBoardMove::Walk()
{
    SBoardPiece* p = Piece();
    if (!p)
        return;
    // The steps of the walk cycle.
    if (p->m_wPtn == 2 || p->m_wPtn == 6)
        MenuSoundEffect(kSoundStep);
    p->UpdateCycle();
    if (p->MoveToward(m_fToX, m_fToZ, kWalkSpeed, kWalkStop, true))
        Arrive();
}

// Settles the piece on its square, uses up one step and decides from the square's type what comes
// next.
void CBoardMove::Arrive()
{
    CDiceBoard& b = g_DiceBoard;
    SBoardPiece* p = Piece();
    if (!b.IsSquare(m_nTo)) {
        EndWalk();
        return;
    }
    const SBoardSquare& sq = b.m_Square[m_nTo];
    m_nFrom = m_nTo;
    // MoveToward may stop up to 4.5 units short, so the piece is put on the exact position before
    // the next walk starts from it.
    p->m_fX = sq.m_fX;
    p->m_fZ = sq.m_fZ;
    p->m_nSquare = m_nTo;
    g_BoardCamera.Update();
    if (m_nSteps > 0)
        --m_nSteps;
    const int t = sq.m_nType;
    // Stop squares end the walk even with steps in hand; a checkpoint does so only on the last
    // step. The count is already lowered here: entering a stop square with 3 steps leaves 2 for
    // the next Roll.
    const bool bStop = t == SQUARE_STOP || t == SQUARE_STOP2 || (t == SQUARE_CHECKPOINT && m_nSteps == 0);
    if (bStop) {
        // The steps left wait for the next roll command.
        m_nState = MOVE_DONE;
        Stand(p);
        g_BoardCamera.ZoomTo(0.005f, 1.0f);
        RunSquareEvent(sq);
        MiniGame07_FaceNext();
        return;
    }
    // A checkpoint passed with steps left gives its rest, and the walk goes on.
    if (t == SQUARE_CHECKPOINT) {
        MiniGame07_ShowMessage(kRestText, nullptr, -1, -1);
        MiniGame07_ChangeHp(m_nPiece, 1, false);
        m_nState = MOVE_NEXT;
        return;
    }
    if (m_nSteps > 0) {
        m_nState = MOVE_NEXT;
        return;
    }
    m_nState = MOVE_DONE;
    Stand(p);
    m_bBounce = 0;
    g_BoardCamera.ZoomTo(0.005f, 1.0f);
    // Other squares end the walk with their script, while a plain square rebuilds the board below.
    if (t != SQUARE_PLAIN) {
        RunSquareEvent(sq);
        // Reached only when the steps run out exactly on the goal; with steps left the piece
        // bounces instead.
        if (t == SQUARE_GOAL) {
            g_DiceGame.m_nGameState = DICE_STATE_GOAL;
            g_DiceGame.m_nSubState = 0;
            FadeOut(1.0f, 255, 0);
            MiniGame07_WaitFade(false);
        } else {
            MiniGame07_FaceNext();
        }
        return;
    }
    // The pieces are faded out and waited for before the rebuild, so they don't vanish in
    // mid-fade. The facing is set last, on the piece as the rebuild leaves it.
    MiniGame07_FadeOutBoardPieces();
    MiniGame07_WaitPiecesFaded();
    MiniGame07_BuildBoard(g_DiceGame.m_nCharacter);
    MiniGame07_FaceNext();
}
