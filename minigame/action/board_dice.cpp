/*
 * Sets up the board's dice, plays their effects and takes the player through a throw. A die's
 * result is chosen when it is set, so the roll only reveals a number already fixed. RollModal and
 * RollModalOne run frames and call Step or StepOne, which move m_nState from showing the tumbling
 * die through throw, settling and pause to ROLL_DONE. A cancel resets all dice and ends the loop
 * through m_bCleared, after which GetResult gives 0. Results must be read before Reset, and Reset
 * must come before another RollModal, which would otherwise start in the finished state.
 */
#include "minigame/action/board_dice.h"

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "field/effect_work.h"
#include "menu/menu_hooks.h"
#include "minigame/action/board.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_modal.h"
#include "minigame/casino/minigame_frame.h"

CDice g_Dice;

namespace {

// Each kind owns a run of effects: the tumbling one, then one for each face. Kind 0 uses 0 and 1
// to 6, so kind 1 starts at 7. This table and kFaces must change together.
constexpr int kFirstEffect[DIE_KINDS] = {0, 7, 14, 20, 25, 29};
constexpr int kFaces[DIE_KINDS] = {6, 6, 5, 4, 3, 2};

// Runs one step per frame until the roll is done or cancelled. The flag is lowered first so that
// an earlier cancel can't end this roll.
template <class F>
void RollLoop(CDice& d, F step)
{
    d.m_bCleared = 0;
    SetCursorShape(DICE_CURSOR);
    for (;;) {
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        MiniGame07_Draw();
        step();
        if (d.m_nState == ROLL_DONE || d.m_bCleared)
            return;
    }
}

}  // namespace

int DieFirstEffect(int nKind) { return nKind >= 0 && nKind < DIE_KINDS ? kFirstEffect[nKind] : 0; }

int DieFaces(int nKind) { return nKind >= 0 && nKind < DIE_KINDS ? kFaces[nKind] : 0; }

// ---- one die ----

void SBoardDie::Reset()
{
    FinishEffect(&m_pEffect);
    m_nState = 0;
    m_nResult = 0;
    // Reset is the only place that sets the minimum, so it has to run before the first Set. With a
    // minimum of 0, the Roll(0) in Set would accept 0 as the result.
    m_nMin = 1;
    m_nFaces = 0;
    m_nFirstEffect = m_nResultEffect = 0;
}

// An unknown kind leaves the die as it was. Otherwise the result is rolled at once, since 0 lies
// below the minimum of 1.
void SBoardDie::Set(float x, float y, float z, float fAngle, int nKind)
{
    if (nKind < 0 || nKind >= DIE_KINDS) {
        DebugPrintf("SBoardDie::Set: no die of kind %d\n", nKind);
        return;
    }
    m_nState = DIE_SET;
    m_fX = x;
    m_fY = y;
    m_fZ = z;
    m_fAngle = fAngle;
    m_nFirstEffect = kFirstEffect[nKind];
    m_nFaces = kFaces[nKind];
    Roll(0);
}

void SBoardDie::Roll(int nValue)
{
    if (m_nFaces <= 0)
        return;
    // With six faces, Roll(4) keeps 4, while Roll(0) or Roll(9) takes a remainder of 0 to 5 and
    // adds 1.
    m_nResult = nValue >= m_nMin && nValue <= m_nFaces ? nValue : Random() % m_nFaces + 1;
    // The face effects follow the tumbling one in order: kind 1 with a result of 3 gives 7 + 3 =
    // 10.
    m_nResultEffect = m_nFirstEffect + m_nResult;
}

// The previous effect is finished first because the die has one effect pointer. If the effect has
// no data the die goes without, and HasPlayed then counts it as played so that the roll isn't held
// up.
void SBoardDie::Show(bool bResult)
{
    FinishEffect(&m_pEffect);
    const int nEffect = bResult ? m_nResultEffect : m_nFirstEffect;
    SEffectData* pData = nEffect >= 0 && nEffect < BOARD_EFFECTS ? g_DiceBoard.m_pEffectData[nEffect] : nullptr;
    if (!pData)
        return;
    const D3DXVECTOR3 pos(m_fX, m_fY, m_fZ);
    const D3DXVECTOR3 rot(m_fAngle, 0.0f, 0.0f);
    const D3DXVECTOR3 scale(1.0f, 1.0f, 1.0f);
    PutEffect(&m_pEffect, nullptr, nullptr, &pos, nullptr, nullptr, &rot, &scale, nullptr, pData, nullptr, 0, 0, 0);
}

bool SBoardDie::HasPlayed(float fMs) const { return !m_pEffect || m_pEffect->m_fClock >= fMs; }

// ---- the dice ----

void CDice::Reset()
{
    m_nState = 0;
    m_bCancelAllowed = 1;
    m_bAutoThrow = 0;
    for (SBoardDie& d : m_Die)
        d.Reset();
}

void CDice::SetOptions(bool bCancelAllowed, bool bAutoThrow)
{
    m_bCancelAllowed = bCancelAllowed ? 1 : 0;
    m_bAutoThrow = bAutoThrow ? 1 : 0;
}

void CDice::SetDie(float x, float y, float z, float fAngle, int nKind, int nDie)
{
    if (nDie >= 0 && nDie < BOARD_DICE)
        m_Die[nDie].Set(x, y, z, fAngle, nKind);
}

int CDice::GetResult(int nDie) const { return nDie >= 0 && nDie < BOARD_DICE ? m_Die[nDie].m_nResult : 0; }

bool CDice::IsAnySet() const
{
    for (const SBoardDie& d : m_Die)
        if (d.m_nState == DIE_SET)
            return true;
    return false;
}

// Dice that aren't set are skipped, so they can't delay the others.
bool CDice::IsSettled() const
{
    for (const SBoardDie& d : m_Die)
        if (d.m_nState == DIE_SET && !d.HasPlayed(DIE_SETTLE_MS))
            return false;
    return true;
}

// Zeroes the game's sub-state and raises the flag that RollLoop watches.
void CDice::ClearModeWord()
{
    g_DiceGame.m_nSubState = 0;
    m_bCleared = 1;
}

// Every die's effect finishes with its reset.
void CDice::Cancel()
{
    Reset();
    ClearModeWord();
}

// The hold time must stay above DIE_SETTLE_MS. A clock stopped before that point would never count
// as settled, and the roll would stay in state 2.
void CDice::HoldFace(SBoardDie& d)
{
    d.Show(true);
    if (d.m_pEffect)
        d.m_pEffect->m_fStopTime = DIE_HOLD_MS;
}

// Runs its own frames inside a single step until the timer is done, then marks the roll as
// finished.
void CDice::Pause()
{
    g_FrameTimer.SetInterval(DIE_PAUSE_TIMER, DIE_PAUSE_MS);
    SetCursorShape(DICE_CURSOR);
    for (;;) {
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        if (g_FrameTimer.IsIntervalDone(DIE_PAUSE_TIMER))
            break;
        MiniGame07_UpdateAnimatingPieces();
        MiniGame07_Draw();
    }
    ResetKeyRepeat();
    m_nState = ROLL_DONE;
}

// Handles one state per call. With no die set, the roll counts as cancelled.
void CDice::Step()
{
    switch (m_nState) {
    case 0:
        if (!IsAnySet()) {
            Cancel();
            return;
        }
        for (SBoardDie& d : m_Die)
            if (d.m_nState == DIE_SET)
                d.Show(false);
        ResetKeyRepeat();
        m_nState = 1;
        return;
    case 1:
        // Tested before the cancel, so an automatic throw can't be cancelled.
        if (IsConfirmPressed(g_dwKeyTrigger) || m_bAutoThrow) {
            for (SBoardDie& d : m_Die)
                if (d.m_nState == DIE_SET)
                    HoldFace(d);
            MenuSoundEffect(DIE_THROW_SOUND);
            m_nState = 2;
        } else if (IsCancelPressed(g_dwKeyTrigger) && m_bCancelAllowed) {
            Cancel();
        }
        return;
    case 2:
        if (IsSettled())
            m_nState = 3;
        return;
    case 3:
        if (IsConfirmPressed(g_dwKeyTrigger)) {
            for (SBoardDie& d : m_Die)
                if (d.m_nState == DIE_SET && d.m_pEffect)
                    d.m_pEffect->m_fStopTime = 0.0f;
            m_nState = 4;
        }
        return;
    case 4:
        Pause();
        return;
    default:
        return;
    }
}

// The roll of a single die. Unlike Step it ignores m_bAutoThrow, plays no throw sound and goes on
// to the pause without a second confirm.
void CDice::StepOne(int nDie)
{
    if (nDie < 0 || nDie >= BOARD_DICE) {
        Cancel();
        return;
    }
    SBoardDie& d = m_Die[nDie];
    switch (m_nState) {
    case 0:
        // Stays in state 0 while a confirm press is triggering, so the press that led here doesn't
        // also throw the die.
        if (IsConfirmPressed(g_dwKeyTrigger))
            return;
        if (d.m_nState != DIE_SET) {
            Cancel();
            return;
        }
        d.Show(false);
        m_nState = 1;
        return;
    case 1:
        if (IsConfirmPressed(g_dwKeyTrigger)) {
            HoldFace(d);
            m_nState = 2;
        } else if (IsCancelPressed(g_dwKeyTrigger) && m_bCancelAllowed) {
            Cancel();
        }
        return;
    case 2:
        if (d.HasPlayed(DIE_SETTLE_MS))
            m_nState = 3;
        return;
    case 3:
        m_nState = 4;
        return;
    case 4:
        Pause();
        return;
    default:
        return;
    }
}

void CDice::RollModal()
{
    RollLoop(*this, [this] { Step(); });
}

void CDice::RollModalOne(int nDie)
{
    RollLoop(*this, [this, nDie] { StepOne(nDie); });
    // Back to 0 so that another die can be rolled without a Reset, which would wipe the results so
    // far.
    m_nState = 0;
}
