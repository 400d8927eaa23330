// The story duel: a best-of-seven match of blackjack against an opponent
// who talks through the message window and, by her skill, picks her cards
// from the deck. No medals; the script learns whether the player won.
#pragma once

#include "minigame/casino/blackjack_table.h"

// Judge codes of the duel.
constexpr SHORT DUEL_WIN = 0;
constexpr SHORT DUEL_BLACKJACK = 1;
constexpr SHORT DUEL_OPPONENT_BLACKJACK = 2;
constexpr SHORT DUEL_SEVEN_CARDS = 6;
constexpr SHORT DUEL_LOSE = 7;
constexpr SHORT DUEL_DRAW = 8;
constexpr SHORT DUEL_BUST = 9;
constexpr SHORT DUEL_OPPONENT_BUST = 10;
constexpr SHORT DUEL_BOTH_BLACKJACK = 11;
constexpr SHORT DUEL_BOTH_SEVEN_CARDS = 12;
constexpr SHORT DUEL_BOTH_BUST = 13;
constexpr SHORT DUEL_JUDGE_NONE = 14;

constexpr int DUEL_ROUNDS = 7;
constexpr int DUEL_WINS_NEEDED = 4;
// Round entries.
constexpr int DUEL_ROUND_WON = 0;
constexpr int DUEL_ROUND_LOST = 7;
constexpr int DUEL_ROUND_OPEN = -1;

constexpr int DUEL_HIT = 0;
constexpr int DUEL_STAND = 1;

// The duel's states beyond the table's.
constexpr int DUEL_MESSAGE_WAIT = 10;
constexpr int DUEL_GIVE_UP = 11;
constexpr int DUEL_OVER = 12;

class CBlackjackDuel : public CBlackjackTable {
public:
    void DealCard(int nSide) override;
    // A fresh match.
    void Reset();

    SHORT m_nSkill = 0;
    int m_nRound = 0;
    int m_nWins = 0;
    int m_nLosses = 0;
    int m_anRound[DUEL_ROUNDS] = {};
    int m_nArgument = 0;
    // The opponent's text: the state that follows it, its page breaks and
    // the pages read so far.
    int m_nWaitState = 0;
    int m_nWaitBreaks = 0;
    int m_nWaitPages = 0;
    bool m_bResume = true;
    bool m_bLastRound = true;
};

extern CBlackjackDuel g_BlackjackDuel;

// True when the player won the match.
bool BlackjackDuel_Run(int nArgument);
void BlackjackDuel_Init(int nArgument);
bool BlackjackDuel_Step();
void BlackjackDuel_Update();
void BlackjackDuel_Draw();
void BlackjackDuel_Release();
bool BlackjackDuel_IsActive();
void BlackjackDuel_Rebuild();
BYTE BlackjackDuel_GetResult();

SHORT BlackjackDuel_Judge();
void BlackjackDuel_DealCard(int nSide);

// The skill an argument sets (0: 8, 1: 4, 2: 0); others keep the current one.
SHORT DuelSkillLevel(int nArgument, SHORT nCurrent);
// 1 a won round, -1 a lost one, 0 a draw.
int DuelRoundOutcome(int nJudge);
int DuelResultSound(int nJudge);
int DuelBannerRow(int nJudge);

// One of the opponent's lines: its text (each "%c%c" a page break, a lone
// "%c" the wait for a key), where it stands and its least size.
struct SDuelLine {
    const char* pszText;
    float x, y;
    int nColumns, nRows;
};
const SDuelLine& DuelOpeningLine();
// After the player stood or his turn ended, by his card count (2..7).
const SDuelLine& DuelStandLine(int nCards);
const SDuelLine& DuelGiveUpLine(int nChoice);
const SDuelLine& DuelFarewellLine();
const SDuelLine& DuelResumeLine(bool bFirstInRound);
const SDuelLine& DuelResultLine(int nJudge);
// The line before the next round: nOutcome that of the round just played,
// bSeventh for round index 6, bFirstSeventh while the long line is due.
const SDuelLine& DuelNextRoundLine(int nOutcome, bool bSeventh, bool bFirstSeventh);
const SDuelLine& DuelMatchLine(bool bWon, bool bOtherScored);
// The text with its control bytes, and its page breaks.
int FormatDuelLine(const char* pszText, char* pszOut, int nSize);
