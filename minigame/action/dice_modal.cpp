/*
 * Holds the game inside a loop of frame passes until a message, choice, fade, animation or
 * movement is over, so a caller can write a sequence as plain blocking calls. The waits and the
 * piece steps go through WaitUntil, whose condition may also do the step's work for the pass, such
 * as moving a piece. Messages and questions share g_MessageBox; a question puts g_YesNoMenu under
 * it and runs it through the general menu loop. Piece steps look their piece up by number and
 * return at once when there is none.
 */
#include "minigame/action/dice_modal.h"

#include <cmath>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/casino/minigame_frame.h"
#include "render/fade.h"
#include "ui/message_box.h"
#include "ui/menu.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

namespace {

constexpr int kBoxColour = 5;

// Passes of the frame calls and the game's drawing until done() holds
// (tested after each pass's calls, before its drawing).
template <class F>
void WaitUntil(F done)
{
    SetCursorShape(DICE_CURSOR);
    for (;;) {
        // A refused pass is neither tested nor drawn, so a condition that moves something advances
        // once per accepted pass. Even a condition that already holds costs one pass.
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        if (done())
            return;
        MiniGame07_Draw();
    }
}

// A piece's range or list that repeats for good never ends: waiting for
// it would hold the game.
bool IsEndless(const SBoardPiece* p, const char* pszWho)
{
    if (p->m_nRepeat >= 0)
        return false;
    DebugPrintf("%s: piece %d repeats for good\n", pszWho, static_cast<int>(p - g_BoardPiece));
    return true;
}

void ShowBox(const char* pszText, const char* pszName, int x, int y)
{
    CMessageBox& b = g_MessageBox;
    b.m_bTallLines = 1;
    b.ClearPictures();
    b.m_Text.m_TextLine.SetColor(kBoxColour);
    b.SetSpeaker(pszName);
    b.Show(-1.0f, -1.0f, 0, 1, pszText, 0);
    // Centring reads the box's outer size, so it comes after Show has the text: a box 200 wide
    // gets x = 320 - 100 = 220.
    b.m_fX = static_cast<float>(x == -1 ? 320 - b.m_nOuterWidth / 2 : x);
    b.m_fY = static_cast<float>(y == -1 ? 240 - b.m_nOuterHeight / 2 : y);
    b.Open(false, false, true);
}

bool IsTextDone(const CMessageWindow& w)
{
    // A window still opening is neither closed nor open, so it counts as busy; one with state 0
    // counts as done.
    const bool bShown = w.m_wState != 0 && !(w.m_wState & WINDOW_CLOSED);
    return !bShown || ((w.m_wState & WINDOW_OPEN) && (w.GetState() & MSG_FINISHED));
}

}  // namespace

void MiniGame07_ShowMessage(const char* pszText, const char* pszName, int x, int y)
{
    ShowBox(pszText, pszName, x, y);
    for (;;) {
        if (!BeginMiniGamePass(nullptr, true))
            continue;
        if (IsAnyButtonPressed())
            break;
        MiniGame07_Draw();
    }
    g_MessageBox.SetSpeaker(nullptr);
    g_MessageBox.Close();
}

int MiniGame07_RunMenu(CMenu* pMenu, bool bAllowCancel)
{
    if (!pMenu)
        return MENU_CANCEL;
    DWORD& dwFlagsA = WindowGameFlagsA();
    // Remembered so that a menu run inside another leaves the outer menu's flag set.
    const bool bWasSet = (dwFlagsA & GAME_FLAG_MENU) != 0;
    dwFlagsA |= GAME_FLAG_MENU;
    ClearDebugConsole();
    int nResult = MENU_NONE;
    while (nResult < 0 && !(nResult == MENU_CANCEL && bAllowCancel)) {
        if (!BeginMiniGamePass(pMenu, true))
            continue;
        MiniGame07_Draw();
        int x, y;
        GetLastMousePos(&x, &y);
        SetCursorShape(pMenu->HitTestScroll(POINT{x, y}));
        nResult = pMenu->Input(g_dwKeyTrigger, x, y);
        // Replaced before the sound call and the loop test, so a forbidden cancel neither ends the
        // loop nor reaches PlayInputSound.
        if (nResult == MENU_CANCEL && !bAllowCancel)
            nResult = MENU_NONE;
        pMenu->PlayInputSound(nResult, true);
    }
    pMenu->Suspend();
    if (!bWasSet)
        dwFlagsA &= ~GAME_FLAG_MENU;
    return nResult;
}

bool MiniGame07_AskYesNo(bool bAllowCancel, const char* pszText)
{
    ShowBox(pszText, nullptr, -1, -1);
    CMenu& m = g_YesNoMenu;
    g_YesNoLayout.x = -1;
    // Relies on ShowBox having placed the box: one 80 high sits at y = 200, which puts the menu at
    // 280.
    g_YesNoLayout.y = static_cast<int>(g_MessageBox.m_fY) + g_MessageBox.m_nOuterHeight;
    m.SetLayout(&g_YesNoLayout);
    m.Center(true, false);
    AddWindow(&m, 0, 0);
    m.Open(true, false, true);
    const int nResult = MiniGame07_RunMenu(&m, bAllowCancel);
    RemoveWindow(&m);
    g_MessageBox.Close();
    // Item 0 is yes; an allowed cancel is negative and so reads as no.
    return nResult == 0;
}

void MiniGame07_WaitFade(bool bFadeIn)
{
    WaitUntil([bFadeIn] { return bFadeIn ? !IsFadingIn() : !IsFadingOut(); });
}

void MiniGame07_WaitTimer(int nTimer)
{
    WaitUntil([nTimer] { return g_FrameTimer.IsIntervalDone(static_cast<DWORD>(nTimer)); });
}

void MiniGame07_WaitMessages(const CMessageWindow* pBalloon)
{
    WaitUntil([pBalloon] { return IsTextDone(g_MessageWindow) && (!pBalloon || IsTextDone(*pBalloon)); });
}

void MiniGame07_WaitPieceAnim(int nPiece)
{
    const SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p || IsEndless(p, "MiniGame07_WaitPieceAnim"))
        return;
    WaitUntil([p] {
        MiniGame07_UpdateAnimatingPieces();
        return !p->IsPatternPlaying();
    });
}

void MiniGame07_WaitEmote(int nPiece)
{
    const SBoardPiece* p = GetBoardPiece(nPiece);
    if (p)
        WaitUntil([p] { return p->m_nIconRepeat == 0 && !p->m_bIconShown; });
}

void MiniGame07_WaitFloatNumbers(int nPiece)
{
    const SBoardPiece* p = GetBoardPiece(nPiece);
    if (p)
        WaitUntil([p] { return p->AreNumbersIdle(); });
}

void MiniGame07_WalkPiece(int nPiece, float x, float z, float fSpeed, float fAccel, bool bTurn)
{
    SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p)
        return;
    // The negated test also catches NaN. The piece is then put on its target without turning.
    if (!(fSpeed > 0.0f)) {
        // No speed would never arrive.
        DebugPrintf("MiniGame07_WalkPiece: piece %d walks at no speed\n", nPiece);
        p->m_fX = x;
        p->m_fZ = z;
        return;
    }
    WaitUntil([=] {
        const bool bThere = p->MoveToward(x, z, fSpeed, fAccel, bTurn);
        g_BoardCamera.Update();
        p->UpdateCycle();
        return bThere;
    });
}

void MiniGame07_TurnPiece(int nPiece, float fAngle, bool bAnimate)
{
    SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p)
        return;
    // Directions that share a chip frame look alike, so only a change of frame is animated.
    const bool bSameSprite = MiniGame07_ChipFrame(0, p->m_fAngle, false) == MiniGame07_ChipFrame(0, fAngle, false);
    if (bSameSprite || !bAnimate) {
        p->m_fAngle = fAngle;
        return;
    }
    const float fFrom = p->m_fAngle;
    const float fTurn = AngleDelta(fFrom, fAngle, true);
    float t = 0.0f;
    p->m_fRate = 0.7f;
    WaitUntil([&] {
        // t grows by 0.0015 per ms, so a full turn takes about 667 ms whatever its angle; the
        // clamp then holds the target angle while the cycle goes on.
        t += MiniGame07_FrameScale(0.015f);
        if (t > 1.0f)
            t = 1.0f;
        p->m_fAngle = WrapDegrees(fFrom + fTurn * t);
        p->UpdateCycle();
        // Ends within 10 degrees and only on pattern 0 or 4, so the cycle is not cut at another
        // pattern; the exact angle is set afterwards.
        return std::fabs(AngleDelta(p->m_fAngle, fAngle, true)) <= 10.0f && (p->m_wPtn == 0 || p->m_wPtn == 4);
    });
    p->m_fAngle = fAngle;
    p->m_fRate = 1.0f;
    p->m_dwAnimeFrame = 0.0f;
    p->m_wPtn = 0;
}

void MiniGame07_PlayMotionToEnd(int nPiece)
{
    SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p || IsEndless(p, "MiniGame07_PlayMotionToEnd"))
        return;
    WaitUntil([p] {
        const bool bEnded = CharAnimation(p);
        if (!bEnded)
            ConvertAnime(p);
        return bEnded;
    });
}
