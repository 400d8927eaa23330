// The board's dice: up to three dice shown as board effects (tumbling, then
// the face that came up), each result chosen when the die is set up, and
// the modal roll the player throws and confirms.
#pragma once

#include "win_types.h"

class CBattleEffect;

constexpr int BOARD_DICE = 3;
constexpr int DIE_KINDS = 6;
constexpr int DIE_SET = 2;
constexpr int ROLL_DONE = 5;
// How long a face effect has played when the die counts as settled, and
// where its clock is held until the player confirms.
constexpr float DIE_SETTLE_MS = 1200.0f;
constexpr float DIE_HOLD_MS = 1300.0f;
constexpr int DIE_THROW_SOUND = 163;
constexpr int DIE_PAUSE_TIMER = 11;
constexpr int DIE_PAUSE_MS = 500;

struct SBoardDie {
    CBattleEffect* m_pEffect;
    int m_nState;
    float m_fX, m_fY, m_fZ;
    float m_fAngle;
    int m_nResult;
    int m_nMin;
    int m_nFaces;
    int m_nUnused;
    int m_nFirstEffect;
    int m_nResultEffect;

    void Reset();
    void Set(float x, float y, float z, float fAngle, int nKind);
    // A value between the minimum and the face count is the result; any
    // other rolls at random.
    void Roll(int nValue);
    // The face effect, or the tumbling one.
    void Show(bool bResult);
    // True when its effect has played ms (a die without one has).
    bool HasPlayed(float fMs) const;
};

class CDice {
public:
    SBoardDie m_Die[BOARD_DICE];
    int m_nState;
    BYTE m_bCancelAllowed;
    BYTE m_bAutoThrow;
    // This roll cleared the game's mode word (its cancel, or no die set).
    BYTE m_bCleared;

    void Reset();
    void SetOptions(bool bCancelAllowed, bool bAutoThrow);
    void SetDie(float x, float y, float z, float fAngle, int nKind, int nDie);
    void RollModal();
    void RollModalOne(int nDie);
    int GetResult(int nDie) const;
    bool IsAnySet() const;
    bool IsSettled() const;
    void Step();
    void StepOne(int nDie);

private:
    void ClearModeWord();
    void Cancel();
    void Pause();
    void HoldFace(SBoardDie& d);
};
extern CDice g_Dice;

// The first board effect and face count of a die kind.
int DieFirstEffect(int nKind);
int DieFaces(int nKind);
