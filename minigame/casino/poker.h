// The casino's poker table: a one-player draw poker against a pay table.
// The player stakes 1 to 10 medals, holds any of five cards and changes
// the others once; a winning hand may be played on with the rate of each
// new hand multiplying the rate reached, up to 9999, until the player
// stops (stake x rate is paid) or a hand without a pair loses it all.
#pragma once

#include "minigame/casino/cards.h"
#include "minigame/casino/casino_windows.h"
#include "minigame/casino/poker_hand.h"
#include "ui/menu.h"

// Timeline codes of the table.
constexpr WORD PT_COLLECT = 5;
constexpr WORD PT_DEAL = 50;
constexpr WORD PT_TURN = 53;

// Card motions.
constexpr SHORT POKER_CARD_REST = 0;
constexpr SHORT POKER_CARD_DEALT = 1;
constexpr SHORT POKER_CARD_STAYS = 3;
constexpr SHORT POKER_CARD_TURNING = 4;
constexpr SHORT POKER_CARD_COLLECTED = 5;

constexpr int POKER_MAX_STAKE = 10;
constexpr int POKER_RULES_PAGES = 13;
constexpr int POKER_HANDS_PAGES = 12;

constexpr int POKER_SHEET_CARDS = 0;
constexpr int POKER_SHEET_SHARED = 1;
constexpr int POKER_SHEET_TABLE = 2;
constexpr int POKER_SHEET_PARTS = 3;
constexpr int POKER_SHEET_NAMES = 4;
constexpr int POKER_SHEETS = 5;

struct SPokerCard {
    CCardSprite c;
    // Held, or turned face up in this deal.
    SHORT nHeld;
};

// The timelines: the deal, the change with h of the five held, the collect.
SPokerSteps PokerDealSteps();
SPokerSteps PokerChangeSteps(int nHeld);
SPokerSteps PokerCollectSteps();

class CPoker {
public:
    // Back to the menu: medals shown as held, the play values cleared, the
    // sheets loaded, the welcome, a fresh deck, the panel hidden.
    void ResetGame();
    // The deck reset and shuffled, the hand emptied at its slots.
    void ResetDeck();
    void StartTimeline(const SPokerSteps& s);
    void RunTimeline();
    // One card's motion this pass.
    void UpdateCard(int nSlot);
    void UpdateCards();
    int HeldCount() const;
    void HandIds(int* pnIds) const;
    // The judge show's phases and the rolls of the rate and the pay-out.
    void UpdateJudgeShow();
    void DrawScene() const;
    void SetState(int nState);
    DWORD StateMs() const;

    SCardDeck m_Deck;
    SPokerCard m_Hand[POKER_CARDS];
    SPokerTimeline m_Timeline;
    CPokerPanel m_Panel;
    CMedalWindow m_MedalWindow;
    CPokerBonusWindow m_BonusWindow;
    CMenu m_Menu;
    CBetWindow m_BetWindow;
    int m_nStake = 0;
    int m_nStakeShown = 0;
    int m_nRate = 0;
    float m_fRateShown = 0.0f;
    int m_nLastRate = 0;
    int m_nPayout = 0;
    float m_fPayoutShown = 0.0f;
    int m_nShownMedals = 0;
    float m_fRollRate = 0.1f;
    DWORD m_dwStepTimer = 0;
    SHORT m_nRank = 0;
    SHORT m_nState = 0;
    SHORT m_nNextState = 0;
    int m_nDrop = 0;
    float m_fDivisor[2] = {20.0f, 3.0f};
    int m_nJudgeShow = 0;
    bool m_bDealSound = false;
    bool m_bTurnSound[POKER_CARDS] = {};
    IDirect3DTexture8* m_pSheets[POKER_SHEETS] = {};
    int m_nPage = 0;
};

extern CPoker g_Poker;

void Poker_Run();
void Poker_Init();
bool Poker_Step();
void Poker_Update();
void Poker_Draw();
void Poker_Release();
bool Poker_IsActive();
void Poker_Rebuild();
void Poker_OpenMenu(int x, int y, bool bContinue);
