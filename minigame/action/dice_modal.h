// The modal steps the whole dice board game uses: messages, questions and
// menus over the game's drawing, the waits for fades, timers, messages,
// piece animations, icons and floating numbers, and the walks, turns and
// motion lists of pieces played to their end.
#pragma once

#include "win_types.h"

class CMenu;
class CMessageWindow;

constexpr int DICE_CURSOR = 24;

// The text in the shared message box (colour 5) with the speaker's name
// (none for null) at (x, y), -1 centring; until a confirm or cancel button.
void MiniGame07_ShowMessage(const char* pszText, const char* pszName, int x, int y);
// The text centred with the yes/no menu below it; true for yes.
bool MiniGame07_AskYesNo(bool bAllowCancel, const char* pszText);
// A menu's modal loop over the game's drawing: the chosen item, or -2 for
// a cancel when cancel is allowed.
int MiniGame07_RunMenu(CMenu* pMenu, bool bAllowCancel);
void MiniGame07_WaitFade(bool bFadeIn);
// Until interval timer n of the frame clock has run out.
void MiniGame07_WaitTimer(int nTimer);
// Until the field's message window (and the balloon, when given) are not
// shown or have their text complete.
void MiniGame07_WaitMessages(const CMessageWindow* pBalloon = nullptr);
// Until the piece's pattern range, icon or floating numbers have ended.
void MiniGame07_WaitPieceAnim(int nPiece);
void MiniGame07_WaitEmote(int nPiece);
void MiniGame07_WaitFloatNumbers(int nPiece);
// Walks the piece to (x, z) (the stop distance is the acceleration).
void MiniGame07_WalkPiece(int nPiece, float x, float z, float fSpeed, float fAccel, bool bTurn);
void MiniGame07_TurnPiece(int nPiece, float fAngle, bool bAnimate);
// Steps the piece's motion list until it has ended.
void MiniGame07_PlayMotionToEnd(int nPiece);
