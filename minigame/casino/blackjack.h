// The casino's blackjack table: a bet of 1 to 100 medals in the BET window
// after the opening deal, HIT, STAND, DOUBLEDOWN or SURRENDER against the
// dealer, and a pay table of special hands.
#pragma once

#include "minigame/casino/blackjack_table.h"
#include "minigame/casino/casino_windows.h"

// Judge codes.
constexpr SHORT BJ_WIN = 0;
constexpr SHORT BJ_BLACKJACK = 1;
constexpr SHORT BJ_QUEEN_JACK = 2;
constexpr SHORT BJ_PURE_BLACKJACK = 3;
constexpr SHORT BJ_THREE_SEVENS = 4;
constexpr SHORT BJ_SIX_CARDS = 5;
constexpr SHORT BJ_SEVEN_CARDS = 6;
constexpr SHORT BJ_LOSE = 7;
constexpr SHORT BJ_DRAW = 8;
constexpr SHORT BJ_BUST = 9;
constexpr SHORT BJ_SURRENDER = 10;
constexpr SHORT BJ_JUDGE_NONE = 11;

// Card panel buttons.
constexpr int BJ_HIT = 0;
constexpr int BJ_STAND = 1;
constexpr int BJ_DOUBLEDOWN = 2;
constexpr int BJ_SURRENDER_BUTTON = 3;

constexpr int MEDAL_LIMIT = 999999;
constexpr int BJ_MAX_BET = 100;
constexpr int BJ_RULES_PAGES = 20;
constexpr int BJ_HANDS_PAGES = 9;

class CBlackjack : public CBlackjackTable {
public:
    void DealCard(int nSide) override;
    // The object's reset: what a visit and the return from the rules pages start from.
    void Reset();

    CMedalWindow m_MedalWindow;
    CBonusListWindow m_BonusWindow;
    CBetWindow m_BetWindow;
    int m_nShownMedals = 0;
    int m_nBet = 0;
    int m_nTable = 0;
    int m_nNet = 0;
    int m_nToRoll = 0;
    bool m_bRoundPlayed = false;
    bool m_bDoubled = false;
    int m_nPage = 0;
};

extern CBlackjack g_Blackjack;

// The game of the frame.
void Blackjack_Run();
void Blackjack_Init();
bool Blackjack_Step();
void Blackjack_Update();
void Blackjack_Draw();
void Blackjack_Release();
bool Blackjack_IsActive();
void Blackjack_Rebuild();
void Blackjack_OpenMenu(int x, int y);

int Blackjack_GetHandValue(int nSide);
SHORT Blackjack_JudgeHands();
// The net medal change of the current judge code for a bet.
int Blackjack_GetPayout(int nBet);
void Blackjack_DealCard(int nSide);

// The rows of the bonus list and the banner for a judge code (-1 none).
int BlackjackBonusRow(int nJudge);
int BlackjackBannerRow(int nJudge);
// The sound of a result, -1 none.
int BlackjackResultSound(int nJudge);
