// What the poker table and the poker duel share: the rank of five cards
// and the order they are judged in, the pay table, the action timeline of
// up to 99 timed card actions, the cursor order of their button panels,
// the panel of CHANGE, ALLHOLD and the cards, and the held flag's toggle.
#pragma once

#include "minigame/casino/button_panel.h"
#include "minigame/casino/casino_sheets.h"

constexpr int POKER_CARDS = 5;
constexpr int POKER_RANKS = 10;
constexpr int POKER_RATE_LIMIT = 9999;

// Hand ranks.
constexpr int HAND_NO_PAIR = 0;
constexpr int HAND_ONE_PAIR = 1;
constexpr int HAND_TWO_PAIRS = 2;
constexpr int HAND_THREE = 3;
constexpr int HAND_STRAIGHT = 4;
constexpr int HAND_FLUSH = 5;
constexpr int HAND_FULL_HOUSE = 6;
constexpr int HAND_FOUR = 7;
constexpr int HAND_STRAIGHT_FLUSH = 8;
constexpr int HAND_ROYAL_FLUSH = 9;

// The rate of each rank.
extern const int g_nPokerRates[POKER_RANKS];

// The order five ids are judged in: rank ascending (ace low), equal ranks
// by id, and A-10-J-Q-K with the ace moved to the end. pnOrder receives
// the indexes of pnIds in that order.
void Poker_SortOrder(const int* pnIds, int* pnOrder);
// The rank 0..9 of five card ids.
int Poker_EvaluateHand(const int* pnIds);
// The rate after a hand of the rank: the rates multiply up to 9999; a
// hand without a rate loses everything.
int Poker_NextRate(int nRate, int nRank);
// 262 for no pair, 263 up to three of a kind, 264 up to a full house, 265 above.
int PokerRankSound(int nRank);

// ---- the timeline ----

constexpr int POKER_TIMELINE_STEPS = 99;
constexpr SHORT POKER_TIMELINE_DONE = 100;
// Codes every timeline knows.
constexpr WORD PT_PAUSE = 0;
// Every card held 0 and at rest.
constexpr WORD PT_REST = 56;
constexpr WORD PT_END = 99;
constexpr WORD PT_CLEAR_SOUNDS = 101;

struct SPokerStep {
    WORD wTime;  // ms after the start
    WORD wCode;
};

// A timeline as it is built: steps appended in time order (99 at most;
// more are dropped).
struct SPokerSteps {
    SPokerStep steps[POKER_TIMELINE_STEPS] = {};
    int nCount = 0;
    void Add(int nTime, WORD wCode);
};

// A change with nothing to change: a pause, the cards at rest at nRestAt,
// the end 10 ms later.
SPokerSteps PokerPauseSteps(int nRestAt);
// The new cards of a change: n deals from t every 140 ms, a pause 150 h +
// nWait ms after the last, n turns from 350 ms after the pause every 150
// ms and a pause 600 ms after the last turn, whose time it returns.
int AddRedeal(SPokerSteps& s, int t, int n, int h, int nWait, WORD wDeal, WORD wTurn);

struct SPokerTimeline {
    DWORD dwStart = 0;
    SHORT nIndex = POKER_TIMELINE_DONE;
    int nCount = 0;
    WORD wTime[POKER_TIMELINE_STEPS] = {};
    WORD wCode[POKER_TIMELINE_STEPS] = {};

    void Start(const SPokerSteps& s, DWORD dwNow);
    bool IsDone() const { return nIndex == POKER_TIMELINE_DONE; }
    // Every action whose time has passed, in order: pfnAct returns false
    // for a code it does not know, which stalls the timeline there. The
    // end code finishes it, as does running out of steps.
    template <class F>
    void Run(DWORD dwNow, F&& pfnAct)
    {
        while (nIndex >= 0 && nIndex < nCount && dwNow - dwStart > wTime[nIndex]) {
            const WORD w = wCode[nIndex];
            if (!pfnAct(w))
                return;
            nIndex = w == PT_END ? POKER_TIMELINE_DONE : static_cast<SHORT>(nIndex + 1);
        }
        if (nIndex >= nCount && nIndex != POKER_TIMELINE_DONE)
            nIndex = POKER_TIMELINE_DONE;
    }
};

// ---- the panels ----

// The direction bits of a trigger word as a step along a panel's cursor
// order: +1 backward (up, left, up with left, right or both, up with down
// and left), -1 forward (down, right, down with left, right or both, up
// with down and right), 0 for nothing, up with down, left with right and
// all four.
int PokerCursorStep(DWORD dwTrigger);
// The hovered button moved nStep along the cycle pnOrder, passing over
// buttons that cannot be chosen (each tried once): true when it moved.
bool MovePokerCursor(CButtonPanel& panel, const int* pnOrder, int nCount, DWORD dwTrigger);

constexpr int POKER_BUTTON_CHANGE = 0;
constexpr int POKER_BUTTON_ALLHOLD = 1;

// The poker's panel: CHANGE and ALLHOLD, which slide in from the right,
// and the five cards as buttons that stay over their slots.
class CPokerPanel : public CCardPanel {
public:
    // Hidden, every button disabled; the buttons' pictures from the parts sheet.
    void Layout(IDirect3DTexture8* const* ppParts);
    bool MoveCursor(DWORD dwTrigger) override;
    // CHANGE and ALLHOLD while shown; the frame of a hovered card around
    // it (raised with the card when it is held).
    void Draw(const bool* pbHeld) const;

    static constexpr int kCardButton = 2;
    static constexpr int kButtons = 7;
};

// The frame of a hovered card, centred on the card, at the card's scale.
void DrawCardFrame(float cx, float cy, float fScale, DWORD dwColour);
// A cell centred on (cx, cy) at w x h times the scale; the caller binds
// the sheet.
void DrawCentredCell(const SSheetCell& c, float cx, float cy, float w, float h, float fScale, DWORD dwColour);

// A card's held flag flipped, with the sound of a hold.
void TogglePokerHold(SHORT& nHeld);
