// The cards the card games share: ids 1 to 52, the deck with its shuffle,
// the animated card sprite (dealt, sliding, turning, collected, revealed)
// and the hand of up to seven cards on its side of the table.
#pragma once

#include "win_types.h"

struct IDirect3DTexture8;

constexpr int CARD_COUNT = 52;
constexpr int HAND_SLOTS = 7;
constexpr int SIDE_PLAYER = 0;
constexpr int SIDE_DEALER = 1;

// The running animation of a card.
constexpr SHORT CARD_REST = 0;
constexpr SHORT CARD_DEALT = 1;
constexpr SHORT CARD_SLIDE = 2;
constexpr SHORT CARD_TURN = 4;
constexpr SHORT CARD_COLLECT = 5;
constexpr SHORT CARD_REVEAL = 6;

// Rank 1 (ace) to 13 (king) and suit 0 (spades), 1 (diamonds), 2, 3.
inline int CardRank(int nId) { return (nId - 1) % 13 + 1; }
inline int CardSuit(int nId) { return (nId - 1) / 13; }

struct SDeckCard {
    SHORT m_nPresent;
    SHORT m_nId;
};

// The 52 records in dealing order, the count dealt and the record the
// next deal or skip looks at.
struct SCardDeck {
    SDeckCard m_Cards[CARD_COUNT];
    WORD m_wDealt;
    WORD m_wPosition;

    // Every card present in id order, nothing dealt.
    void Reset();
    // Each position in order swapped with the one at RandomBelow(52).
    void Shuffle();
    // The position moved onto a card still in the deck (from itself on,
    // wrapping); false when none is left.
    bool SettlePosition();
    // The id the next deal takes, 0 when none is left.
    int PeekId();
    // Passes over the card at the position: it stays in the deck but is
    // not dealt from this position.
    void Skip();
    // The card at the position taken out of the deck; 0 once 52 were dealt.
    int Deal();
};

// Whether the deal and turn-over sounds were played in the running action
// (the table clears them).
struct SCardSounds {
    bool bDeal;
    bool bTurn;
};

class CCardHand;

class CCardSprite {
public:
    // Emptied at its slot of the side's table.
    void Empty(int nSide, int nIndex);
    // Kind and start time of the next animation, from where the card is.
    void Start(SHORT nKind, DWORD dwNow);
    void StartTurn(SHORT nNextKind, DWORD dwNow);
    // The turn-over fElapsed ms into it: the degrees turned (at most the
    // turns') and the horizontal scale they give.
    void PoseTurn(float fElapsed);
    void Update(DWORD dwNow, CCardHand& hand, SCardSounds& sounds);
    // The side the card shows now (a turning card swaps halfway).
    bool ShowsBack() const;
    // Flying in, turning or moving out to be revealed.
    bool IsMoving() const;
    // The length of the running move in ms (0 at rest).
    float KindMs() const;
    // Faces and backs at the card's place less the table offset.
    void Draw(float fOffX, float fOffY) const;
    void DrawBack(float fOffX, float fOffY) const;

    SHORT m_nSide;
    SHORT m_nKind;
    SHORT m_nNextKind;
    SHORT m_nPresent;
    SHORT m_nBack;
    SHORT m_nBackBefore;
    SHORT m_nId;
    SHORT m_nIndex;
    DWORD m_dwStart;
    SHORT m_nTurns;
    float m_fX, m_fY;
    float m_fSlotX, m_fSlotY;
    float m_fShiftX, m_fShiftY;
    float m_fAngle, m_fSlotAngle;
    float m_fTurnRate;
    float m_fScale;
    int m_nAlpha;
    IDirect3DTexture8* const* m_ppSheet;
    // Where the running move started, and the horizontal scale of a turn.
    float m_fFromX, m_fFromY, m_fFromAngle;
    float m_fTurnScale;
    float m_fTurnAngle;  // degrees turned so far

private:
    void Pose(float t, float fElapsed, DWORD dwNow, const CCardHand& hand, SCardSounds& sounds);
    void Finish(DWORD dwEnd, CCardHand& hand);
    void DrawShadow(float cx, float cy) const;
};

class CCardHand {
public:
    // Every slot emptied and put at its place of the side.
    void Reset(int nSide, IDirect3DTexture8* const* ppSheet);
    // The next slot dealt to (flying in); nothing with 7 cards.
    void AddCard(int nId, DWORD dwNow);
    // From the top slot down, the first card on the table not already
    // leaving turns over and flies out; false when there is none.
    bool CollectOne(DWORD dwNow);
    // The hole card moves out, turns face up and slides back.
    void RevealFirst(DWORD dwNow);
    // The whole hand slides 14 pixels toward its start over 250 ms.
    void Shift(DWORD dwNow);
    void Update(DWORD dwNow, SCardSounds& sounds);
    // The shown total rolls toward the value 20 ms after it changed.
    void UpdateTotal(int nValue, float fFrameMs, DWORD dwNow);
    void Draw(float fOffX, float fOffY) const;
    bool HasCardOnTable() const;
    // No card is dealt, turning or being revealed: its value stands.
    bool IsSettled() const;
    // Where slot i stands now (its slot, or on its way while the hand shifts).
    void GetSlot(int nIndex, DWORD dwNow, float* pfX, float* pfY) const;

    CCardSprite m_Cards[HAND_SLOTS];
    SHORT m_nSide;
    SHORT m_nCount;
    bool m_bShifting;
    DWORD m_dwShiftStart;
    int m_nShownTotal;
    int m_nTotalTarget;
    bool m_bRolling;
    DWORD m_dwRollStart;
};

// Timing and places of the cards, shared with the tests.
constexpr float CARD_DEAL_MS[2] = {550.0f, 400.0f};
constexpr float CARD_TURN_RATE = 1.1f;
constexpr float CARD_COLLECT_MS = 300.0f;
constexpr float CARD_REVEAL_MS = 250.0f;
constexpr float CARD_SHIFT_MS = 250.0f;
constexpr float CARD_SHIFT = 14.0f;
constexpr float CARD_WIDTH = 100.0f;
constexpr float CARD_HEIGHT = 150.0f;
struct SCardPoint {
    float x, y, angle;
};
// Slot places by side.
extern const SCardPoint g_CardSlots[2][HAND_SLOTS];
float CardSlideMs(int nIndex);
