// The blackjack table the casino game and the story duel share: the deck
// and the two hands, the timeline of timed card actions, the view that pans
// between the player's side, the dealer's side and the whole table, the
// turn labels, the totals and the result banner.
#pragma once

#include "minigame/casino/button_panel.h"
#include "minigame/casino/cards.h"
#include "ui/menu.h"

constexpr int TIMELINE_STEPS = 9;
constexpr SHORT TIMELINE_STOPPED = 99;
constexpr SHORT TIMELINE_FINISHED = 100;

// Timeline actions.
constexpr WORD TL_DEAL_PLAYER = 1;
constexpr WORD TL_DEAL_DEALER = 2;
constexpr WORD TL_COLLECT_PLAYER = 3;
constexpr WORD TL_COLLECT_DEALER = 4;
constexpr WORD TL_COLLECT_BOTH = 5;
constexpr WORD TL_REVEAL_PLAYER = 6;
constexpr WORD TL_REVEAL_DEALER = 7;
constexpr WORD TL_PAN_TABLE = 8;
constexpr WORD TL_PAN_PLAYER = 9;
constexpr WORD TL_PAN_DEALER = 10;
constexpr WORD TL_END = 99;
constexpr WORD TL_CLEAR_SOUNDS = 101;

struct STimelineStep {
    WORD wTime;
    WORD wAction;
};

// The timelines both games run.
extern const STimelineStep g_OpeningDeal[6];
extern const STimelineStep g_RevealPlayer[2];
extern const STimelineStep g_DealPlayer[2];
extern const STimelineStep g_RevealDealer[2];
extern const STimelineStep g_DealDealer[2];
extern const STimelineStep g_DealerDone[2];
extern const STimelineStep g_CollectCards[9];

// Pan targets and their view offsets; drawing takes the offset off every
// position of the table.
constexpr int PAN_PLAYER = 0;
constexpr int PAN_DEALER = 1;
constexpr int PAN_TABLE = 2;
constexpr float VIEW_OFFSETS[3][2] = {{208, 32}, {108, 0}, {158, 16}};

// Sheets of the table.
constexpr int TABLE_SHEET_CARDS = 0;
constexpr int TABLE_SHEET_TABLE = 1;
constexpr int TABLE_SHEET_SHARED = 2;
constexpr int TABLE_SHEET_BANNER = 3;
constexpr int TABLE_SHEET_ROUNDS = 4;
constexpr int TABLE_SHEET_MAX = 5;

// How a banner stands: lose, draw, bust and surrender unfold and the
// others zoom in on the result; lose and bust fall while the cards are
// collected and the others fade.
struct SBannerLook {
    float x, y, fScaleX, fScaleY, fRotation;
    int nAlpha;
};
// Banner row nRow at ms into the result (state 8) or the collecting (state 9).
SBannerLook GetBannerLook(int nRow, bool bCollecting, float fMs, float x, float y);

// The value of blackjack cards: ranks 1..13 (0 counts nothing), aces 11
// while that stays at or under 21.
int SumCardValue(const int* pnRanks, int nCount);

class CBlackjackTable {
public:
    virtual ~CBlackjackTable() = default;

    // Deck and both hands reset, deck shuffled.
    void ResetDeck();
    void ShuffleDeck();
    // The next card of the deck to a side's hand (nothing once 52 were dealt).
    void DealFromDeck(int nSide);
    // A deal of the timeline; the duel's opponent chooses her cards.
    virtual void DealCard(int nSide) = 0;
    // The side's face-up cards; 0 in states 0 and 9.
    int GetHandValue(int nSide) const;

    void StartTimeline(const STimelineStep* pSteps, int nCount);
    template <int N>
    void StartTimeline(const STimelineStep (&steps)[N])
    {
        StartTimeline(steps, N);
    }
    // The actions whose time has passed, in order.
    void RunTimeline();
    bool IsTimelineRunning() const { return m_nTimelineIndex < TIMELINE_STOPPED; }
    // The timeline is over and every card dealt has come to show its side,
    // however slowly the passes came.
    bool IsDealOver() const
    {
        return !IsTimelineRunning() && m_Hands[SIDE_PLAYER].IsSettled() && m_Hands[SIDE_DEALER].IsSettled();
    }

    // The dealer's rule (state 6): she stands over 16 (or on a full hand)
    // and draws otherwise.
    void StepDealerRule();
    // She has finished: the flag, the timeline back to the whole table, her
    // label out; state 7 until it ends.
    void FinishDealer();

    void SetPanTarget(int nTarget);
    void FadeLabel(int nSide, bool bIn);
    void SetState(int nState);
    DWORD StateMs() const;

    // The table's animations of one pass: pan, cards, totals, labels,
    // panel.
    void UpdateTable(float fFrameMs);
    // Background, name plates, totals, labels, cards and panel.
    void DrawTable() const;
    void DrawBanner(int nRow, float x, float y) const;
    // Shared by the drawing: offset of the view, and of the cards (whose
    // places are screen places with the table at rest).
    float ViewX() const { return m_fViewX; }
    float ViewY() const { return m_fViewY; }

    SCardDeck m_Deck;
    CCardHand m_Hands[2];
    DWORD m_dwTimelineStart = 0;
    SHORT m_nTimelineIndex = TIMELINE_FINISHED;
    WORD m_wTimelineTime[TIMELINE_STEPS] = {};
    WORD m_wTimelineAction[TIMELINE_STEPS] = {};
    CCardPanel m_Panel;
    CMenu m_Menu;
    DWORD m_dwStateStart = 0;
    int m_nPanTarget = PAN_TABLE;
    float m_fViewX = 158.0f, m_fViewY = 16.0f;
    float m_fPanFromX = 158.0f, m_fPanFromY = 16.0f;
    DWORD m_dwPanStart = 0;
    SHORT m_nState = 0;
    SHORT m_nJudge = 0;
    bool m_bDealerDone = false;
    bool m_bLabelIn[2] = {};
    float m_fLabelAlpha[2] = {};
    SCardSounds m_Sounds = {};
    IDirect3DTexture8* m_pSheets[TABLE_SHEET_MAX] = {};

protected:
    // The view back at the table, labels out, panel laid out and hidden.
    void ResetView(const int* pnPanelRows, const int* pnPanelTops, int nButtons);
};

// The menu items and text places both games use.
void OpenTableMenu(CMenu& menu, int x, int y, const char* const* ppItems, int nCount);
// Shows a text of the table's speaker in the shared message window; x or y
// -1 take the window's default place.
void SayAt(const char* pszSpeaker, const char* pszText, float x, float y, int nColumns, int nRows);
// The message window closes (and, when asked, leaves the list at once).
void CloseTableMessage(bool bHide);
// The message window has typed out its text.
bool IsTableMessageOut();
