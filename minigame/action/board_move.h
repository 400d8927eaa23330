// The movement of the player's piece: the roll, one square per step along
// the forward links, the choice at forks with two arrows, the bounce back
// from the goal, and what the square where a walk ends does.
#pragma once

#include "win_types.h"

constexpr int MOVE_ROLL = 0;
constexpr int MOVE_WALK = 1;
constexpr int MOVE_NEXT = 2;
constexpr int MOVE_FORK = 3;
constexpr int MOVE_DONE = 4;

// The arrows of a fork (0 first way, 1 second way) and of the camera's
// route view (0 forward, 1 second way, 2 back).
constexpr int BOARD_ARROWS = 3;
struct SBoardArrow {
    float m_fX, m_fY;   // zoomed board units (the drawing takes off the scroll)
    float m_fAngle;
    float m_fScale;
    float m_fPulse;
    float m_fAlpha;
    int m_nSquare;      // the way's square
    BYTE m_bSelected;   // hovered or chosen
    BYTE m_bActive;
    BYTE m_bShown;
};

class CBoardMove {
public:
    int m_nPiece;
    int m_nSteps;
    int m_nFrom;
    int m_nTo;
    float m_fToX, m_fToZ;
    int m_nState;
    BYTE m_bBounce;
    BYTE m_bForkEnter;
    BYTE m_bShowSteps;
    float m_fStepsAlpha;
    SBoardArrow m_Arrow[BOARD_ARROWS];

    void Step();

private:
    void Roll();
    void NextSquare();
    void Fork();
    void Walk();
    void Arrive();
    void EndWalk();
    void SelectArrow(int i);
    void ChooseWay(int i);
};
extern CBoardMove g_BoardMove;

void MiniGame07_MoveStep(int nPiece);
void MiniGame07_MoveReset();
void MiniGame07_MoveTo(float x, float z);
void MiniGame07_FaceNext();
void MiniGame07_UpdateStepPanel();
void MiniGame07_ResetArrows();
void MiniGame07_HideArrows();
void MiniGame07_PulseArrows();
// Modal: until no board piece 64..127 has a fade request left.
void MiniGame07_WaitPiecesFaded();
