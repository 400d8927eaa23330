// The story's poker duel: a match of two-handed draw poker with three
// shared cards against an opponent who talks and, by his cheat level, may
// deal himself a card of a rank he wants. Each side holds three cards,
// changes some once and picks five of its six; the better rank wins the
// round (no kickers). Rounds move stars from 3: 7 win the match, 0 lose
// it. No medals; the script learns whether the player won.
#pragma once

#include "minigame/casino/cards.h"
#include "minigame/casino/poker_hand.h"
#include "ui/menu.h"

constexpr int DUEL_PLAYER = 0;
constexpr int DUEL_OPPONENT = 1;
constexpr int DUEL_SHARED = 2;
// A side's selection records: its three cards, then the shared cards' copies.
constexpr int DUEL_SELECTION = 6;
constexpr int DUEL_OWN = 3;
constexpr int DUEL_STARS = 7;
constexpr int DUEL_START_STARS = 3;
constexpr int DUEL_RESTORE_MAX = 52;
constexpr int DUEL_CANDIDATES = 6;

// The comparison of a round.
constexpr SHORT DUEL_PLAYER_WON = 0;
constexpr SHORT DUEL_OPPONENT_WON = 1;
constexpr SHORT DUEL_DRAWN = 2;

// Timeline codes beyond the shared ones.
constexpr WORD PD_COLLECT_PLAYER = 3;
constexpr WORD PD_COLLECT_OPPONENT = 4;
constexpr WORD PD_COLLECT_ALL = 5;
constexpr WORD PD_DEAL_PLAYER = 50;
constexpr WORD PD_TURN_PLAYER = 53;
constexpr WORD PD_SORT = 54;
constexpr WORD PD_REST = PT_REST;
constexpr WORD PD_DEAL_OPPONENT = 57;
constexpr WORD PD_DEAL_SHARED = 58;
constexpr WORD PD_TURN_SHARED = 60;
constexpr WORD PD_SLIDE = 61;
constexpr WORD PD_UNTURN = 62;
constexpr WORD PD_FLY_OUT = 64;
constexpr WORD PD_FLY_IN = 65;
constexpr WORD PD_COPY_SHARED = 66;

// Card motions.
constexpr SHORT DUEL_CARD_REST = 0;
constexpr SHORT DUEL_CARD_DEALT = 1;
constexpr SHORT DUEL_CARD_SLIDE = 2;
constexpr SHORT DUEL_CARD_STAYS = 3;
constexpr SHORT DUEL_CARD_TURNING = 4;
constexpr SHORT DUEL_CARD_COLLECTED = 5;
constexpr SHORT DUEL_CARD_FLYING_OUT = 7;
constexpr SHORT DUEL_CARD_FLYING_IN = 8;

// States.
constexpr SHORT PD_STATE_START = 0;
constexpr SHORT PD_STATE_HOLD = 3;
constexpr SHORT PD_STATE_OPPONENT = 4;
constexpr SHORT PD_STATE_TIMELINE = 5;
constexpr SHORT PD_STATE_JUDGE = 6;
constexpr SHORT PD_STATE_ROUND = 7;
constexpr SHORT PD_STATE_END = 8;
constexpr SHORT PD_STATE_SELECT = 10;
constexpr SHORT PD_STATE_REVEAL = 11;
constexpr SHORT PD_STATE_GIVE_UP = 12;
constexpr SHORT PD_STATE_MESSAGE = 13;
constexpr SHORT PD_STATE_RETURN = 14;

// The hold panel's buttons.
constexpr int PD_CHANGE = 0;
constexpr int PD_ALLHOLD = 1;
constexpr int PD_RAISE = 2;
constexpr int PD_FOLD = 3;
constexpr int PD_CARD_BUTTON = 4;

struct SDuelCard {
    CCardSprite c;
    // Held; in the selection, selected.
    SHORT nHeld;
    // A turn-over or a reveal flight of this record has ended.
    SHORT nTurned;
    // The deck index it was dealt from.
    SHORT nDeckPos;
};

// The timelines: the deal of a round, the player's change with h of his
// three held, the opponent's with j held, the reveal and the collect.
SPokerSteps DuelDealSteps();
SPokerSteps DuelPlayerChangeSteps(int nHeld);
SPokerSteps DuelOpponentChangeSteps(int nHeld);
SPokerSteps DuelRevealSteps();
SPokerSteps DuelCollectSteps();

// The opponent's cards to hold (bit n: his card n) by the ranks of the six
// trial hands, each leaving out one of his three cards (0..2) or of the
// shared three (3..5).
int PokerDuelHoldMask(const int* pnRanks);
// The trial left out by the best five: the first with the highest rank.
int PokerDuelBestTrial(const int* pnRanks);
// 0 when a's rank is higher, 1 when lower, 2 when equal.
SHORT PokerDuel_CompareHands(int nRankA, int nRankB);
// The stars after a round of the result; a raise applies the change twice.
int PokerDuelStars(int nStars, SHORT nResult, bool bRaise);
// The rank of the five records held, 0 unless exactly five are.
int PokerDuel_EvaluateSelection(const SDuelCard* pRecords);

// The hold panel: CHANGE, ALLHOLD, RAISE and FOLD fading in where they
// stand, and the player's three cards.
class CPokerDuelPanel : public CCardPanel {
public:
    void Layout(IDirect3DTexture8* const* ppButtons, IDirect3DTexture8* const* ppFrames);
    bool MoveCursor(DWORD dwTrigger) override;
    void Draw(bool bRaise, bool bFold, int nStars, const SDuelCard* pPlayer) const;
    IDirect3DTexture8* const* m_ppFrames = nullptr;
};

// The selection panel: the player's six records.
class CPokerSelectPanel : public CCardPanel {
public:
    void Layout(IDirect3DTexture8* const* ppFrames);
    bool MoveCursor(DWORD dwTrigger) override;
    void Draw(const SDuelCard* pPlayer) const;
};

constexpr int DUEL_SHEET_CARDS = 0;
constexpr int DUEL_SHEET_TABLE = 1;
constexpr int DUEL_SHEET_PARTS = 2;
constexpr int DUEL_SHEET_NAMES = 3;
constexpr int DUEL_SHEET_LABELS = 4;
constexpr int DUEL_SHEET_STARS = 5;
constexpr int DUEL_SHEETS = 6;

class CPokerDuel {
public:
    // A fresh match: 3 stars, the talks' flags set, the sheets, a deck.
    void Reset();
    void LoadTextures();
    // The round's deck shuffled, every record emptied at its slot, the
    // restore list emptied and the cheat disarmed.
    void ResetDeck();
    void ShuffleDeck();
    void ResetCard(SDuelCard& r) const;
    void PlaceCard(SDuelCard& r, int nId, int nDeckPos);
    // One card to the side (three at once to the shared cards); the
    // opponent's with his cheat.
    void Deal(int nSide);
    void DealOne(SDuelCard* pSlots, int nSlots);
    void Cheat();
    // The discarded positions present again for the cheat's search.
    void RestoreDiscards();
    void AppendRestore(int nPos);
    void DecideHold();
    void ChooseBestFive();
    void SortSelection(SDuelCard* pRecords);
    void StartTimeline(const SPokerSteps& s);
    void RunTimeline();
    bool Act(WORD wCode, DWORD dwNow);
    void UpdateCard(SDuelCard& r);
    void UpdateCards();
    void ClearSounds();
    void SetStepTimer();
    DWORD StepMs() const;
    int HeldCount(const SDuelCard* pRecords, int nCount) const;
    void DrawScene() const;
    void DrawCards() const;

    SCardDeck m_Deck;
    SDuelCard m_Pile;
    SDuelCard m_Player[DUEL_SELECTION];
    SDuelCard m_Opponent[DUEL_SELECTION];
    SDuelCard m_Shared[DUEL_OWN];
    SPokerTimeline m_Timeline;
    SHORT m_nCheatLevel = 0;
    SHORT m_nRestore[DUEL_RESTORE_MAX] = {};
    SHORT m_nRestoreLast = -1;
    bool m_bCheatArmed = false;
    int m_nCandidates = 0;
    SHORT m_nCandidate[DUEL_CANDIDATES] = {};
    CPokerDuelPanel m_Panel;
    CPokerSelectPanel m_SelectPanel;
    CMenu m_Menu;
    DWORD m_dwStepTimer = 0;
    SHORT m_nPlayerRank = 0;
    SHORT m_nOpponentRank = 0;
    SHORT m_nResult = DUEL_DRAWN;
    SHORT m_nState = 0;
    SHORT m_nNextState = 0;
    SHORT m_nReturnState = 0;
    int m_nJudgeShow = 0;
    int m_nStars = DUEL_START_STARS;
    bool m_bRaise = false;
    bool m_bFold = false;
    int m_nPageBreaks = 0;
    bool m_bFlightSound = false;
    bool m_bTurnSound[DUEL_SELECTION] = {};
    int m_nArgument = 0;
    // Once-only talks: no round lost yet, give-up declined, RAISE on, RAISE off.
    bool m_bNoRoundLost = true;
    bool m_bGiveUpTalk = true;
    bool m_bRaiseOnTalk = true;
    bool m_bRaiseOffTalk = true;
    IDirect3DTexture8* m_pSheets[DUEL_SHEETS] = {};
};

extern CPokerDuel g_PokerDuel;

// True when the player reached seven stars.
bool PokerDuel_Run(int nArgument);
void PokerDuel_Init(int nArgument);
bool PokerDuel_Step();
void PokerDuel_Update();
void PokerDuel_Draw();
void PokerDuel_Release();
bool PokerDuel_IsActive();
void PokerDuel_Rebuild();
BYTE PokerDuel_GetResult();
void PokerDuel_OpenMenu(int x, int y);
