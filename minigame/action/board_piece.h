// The pieces of the dice board game: the player characters (0..15) and the
// board's enemies and chests (64..127), with their counters and floating
// numbers, walk cycle, pattern ranges, motion lists, fades, icons and
// steering.
#pragma once

#include "minigame/action/dice_game.h"

struct IDirect3DTexture8;

constexpr int PIECE_CHIPS = 7;
constexpr int PIECE_NUMBERS = 3;
constexpr int PIECE_MOTIONS = 100;

// Piece states.
constexpr int PIECE_FREE = 0;
constexpr int PIECE_ON_BOARD = 2;
constexpr int PIECE_CHEST = 3;

// Counter caps.
constexpr int PIECE_CP_MAX = 200;
constexpr int PIECE_MONEY_MAX = 9999;
constexpr int PIECE_DICE_MAX = 30;
// A change of HP by this much fills HP to the maximum.
constexpr int PIECE_HP_FULL = 100;

// Motion entry kinds below 0.
constexpr int MOTION_END = -1;
constexpr int MOTION_CHIP = -2;
constexpr int MOTION_SOUND = -3;
constexpr int MOTION_VOICE = -4;
constexpr int MOTION_HIT = -5;
constexpr int MOTION_EFFECT = -6;
constexpr int MOTION_EFFECT_AT_TARGET = -7;
constexpr int MOTION_SHIFT = -8;
constexpr int MOTION_STOP_EFFECT = -9;
constexpr int MOTION_DEFAULT_WAIT = 10;

// Floating-number kinds: the four counters and two pictures.
constexpr int NUMBER_HP = 0;
constexpr int NUMBER_CP = 1;
constexpr int NUMBER_MONEY = 2;
constexpr int NUMBER_DICE = 3;
constexpr int NUMBER_PICTURE = 4;
constexpr int NUMBER_GUARD = 5;
// A new number waits until the last one has risen past this offset.
constexpr float NUMBER_START_GATE = -55.0f;

// One floating number over a piece.
struct SBoardNumber {
    int m_nState;     // -1 idle, 0 fading in, 1 rising, 2 fading out
    BYTE m_bShown;
    int m_nKind;      // -1 none
    int m_nValue;
    float m_fX, m_fY;
    float m_fOffset;  // rise, from -30 upwards (negative is up)
    float m_fScaleX, m_fScaleY;
    float m_fAlpha;

    void Reset();
    void Start(int nKind, int nValue, float x, float y);
    // One frame (of fMs) of the rise and fades.
    void Update(float fMs);
    void Draw(IDirect3DTexture8** ppSheet) const;
};

// One entry of a motion list: a pattern (kind 0 and above) shown for its
// value in ms, the end (-1), or a command (-2..-9) with its values.
struct SMotionEntry {
    int nKind;
    int nValue;
    int nValue2;
    float fFactor;
};

struct SBoardPiece {
    const char* m_pszName;
    int m_nState;
    BYTE m_bHidden;
    int m_nMaxHp;
    int m_nHp;
    int m_nCp;
    int m_nMoney;
    int m_nDice;
    float m_fX, m_fZ;
    float m_fShiftX, m_fShiftZ;
    int m_nSquare;
    float m_fAngle;
    // Added to the zoom when the piece is drawn.
    float m_fExtraScaleX, m_fExtraScaleY;
    // The chip frame is not turned by the facing while set.
    BYTE m_bMoving;
    WORD m_wChipSlot;
    float m_dwAnimeFrame;   // animation time, tenths of a frame
    float m_fRate;          // walk-cycle speed
    WORD m_wPtn;            // the pattern drawn
    int m_nAnime;           // the last animation set (0..6 choose the chip)
    WORD m_awChip[PIECE_CHIPS];
    int m_nFade;            // 0 none, 1 in, 2 out
    float m_fAlpha;
    WORD m_wFadeWord;
    float m_fFadeSpeed;
    int m_nTarget;
    BYTE m_bHit;
    // Pattern range.
    int m_nPtnFirst, m_nPtnLast;
    float m_fPtnFrom, m_fPtnTo;
    int m_nPtnDuration;     // ms
    DWORD m_dwPtnElapsed;   // ms
    int m_nRepeat;          // -1 endless, 0 stopped (shared with the motion list)
    int m_nMarker;
    // Icon.
    BYTE m_bIconShown;
    float m_fIconTime;
    int m_nIconCellMs;
    int m_nIconCell;
    float m_fIconAlpha;
    float m_fIconFadeSpeed;
    int m_nIconFirst, m_nIconLast;
    int m_nIconRepeat;      // not 0 while an icon runs
    SBoardNumber m_Number[PIECE_NUMBERS];
    int m_nDieMin, m_nDieMax;
    int m_nRoll;
    int m_nMotionStep;
    SMotionEntry m_Motion[PIECE_MOTIONS];
    int m_nClass;
    int m_nEffectFlags;

    // ---- animation ----
    void SetAnimation(int n);
    void PlayMotion(int n, int nRepeat);
    void StartPattern(int nFirst, int nLast, float fRate, int nRepeat);
    // True when the pattern range has stopped.
    bool UpdatePattern();
    bool IsPatternPlaying() const { return m_nRepeat != 0; }
    void UpdateCycle();
    void ResetMotions();
    // The per-frame step the drawing makes of every piece: its fade, its
    // icon and its floating numbers.
    void StepPresentation();
    // ---- fades ----
    void UpdateFade();
    void FadeTo(float fTarget);
    // ---- icon ----
    void SetIcon(int nPreset);
    void SetIconRange(int nFirst, int nLast, int nCellMs, int nRepeat);
    void UpdateIcon();
    void ResetIcon();
    // ---- steering ----
    float AngleTo(float x, float z) const;
    float DistanceTo(float x, float z, bool bAbsolute) const;
    bool IsWithin(float x, float z, float d) const;
    bool MoveToward(float x, float z, float fSpeed, float fStop, bool bTurn);
    // ---- placement ----
    void PlaceOnSquare(int nSquare);
    // ---- floating numbers ----
    // Modal: waits until the last number has risen far enough, then starts
    // this one (lost when all three slots are still shown).
    void ShowNumber(int nKind, int nValue, float x, float y);
    bool AreNumbersIdle() const;
    // One frame of every slot, then the slots drawn.
    void DrawNumbers(IDirect3DTexture8** ppSheet);
    void UpdateNumbers();
    void ResetNumbers();
};

extern SBoardPiece g_BoardPiece[BOARD_PIECES];

// The piece of an operand (128: the chosen character); null outside.
SBoardPiece* GetBoardPiece(int nPiece);

// Resets a piece's whole record.
void MiniGame07_ResetPieces(int nPiece);

// The motion list, once per frame: true when it has finished.
bool CharAnimation(SBoardPiece* p);
// The commands at the current step, then the pattern of the first entry
// that is not one.
void ConvertAnime(SBoardPiece* p);

float SnapAngle45(float fAngle);
// (length sin(pi - a), length cos(pi - a)); the length scaled by the frame
// time when asked.
void AngleStep(float fAngle, float fLength, bool bScaled, float* pfX, float* pfZ);

// The counters, clamped; with bShow the change is first shown over the
// piece (modal).
void MiniGame07_ChangeHp(int nPiece, int nAmount, bool bShow);
void MiniGame07_ChangeCp(int nPiece, int nAmount, bool bShow);
void MiniGame07_ChangeMoney(int nPiece, int nAmount, bool bShow);
void MiniGame07_ChangeDice(int nPiece, int nAmount, bool bShow);

// The chip frame drawn for a pattern at a facing (unchanged when fixed).
int MiniGame07_ChipFrame(int nFrame, float fAngle, bool bFixed);
// The chip page of slot n, pattern p; null for n >= 128 or an empty slot.
IDirect3DTexture8* MiniGame07_GetChipTexture(int nSlot, int nPattern);

// The pattern range of every piece that plays one (the modal waits step
// it between their drawings).
void MiniGame07_UpdateAnimatingPieces();
