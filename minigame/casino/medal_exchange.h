// The casino's exchange counter, opened by a shop record of type 6: money
// buys medals at a fixed rate, and medals buy the record's goods as
// prizes through the shop's buy screen.
#pragma once

#include "minigame/casino/casino_windows.h"

// The rate window: the count of medals with the money it takes, and the
// buttons OK (row 0) and CANCEL (row 1); it slides in from the right edge
// with its fade.
class CMedalRateWindow : public CBetWindow {
public:
    CMedalRateWindow();
    // Start -1 takes the maximum.
    void Open(int x, int y, int nDigits, int nMinimum, int nMaximum, int nStart);

    void Update() override;
    void Draw() override;
    void DrawContents() override;
    void DrawCursor() override;
    void GetCursorPoint(POINT* pPoint) override;
    int GetRowAtPoint() override;
    bool IsPointInClient(POINT pt) override;

    // Where it stands open.
    float m_fOpenX = 188.0f;
    // Money per medal.
    int m_nRate = 5;
};

extern CMedalRateWindow g_MedalRateWindow;

constexpr int MEDAL_EXCHANGE_RATE = 5;
// Client-area size of the rate window.
constexpr int MEDAL_RATE_CLIENT_W = 232;
constexpr int MEDAL_RATE_CLIENT_H = 230;

// The counter, until the player leaves.
void MedalExchangeMain();
// Money for medals.
void MedalExchange_BuyMedals();
// Medals for the record's goods.
void MedalExchange_Prizes();
// The most medals one purchase may give at a count held: the counter's
// room up to 999,999, at most 9,999 (0 when there is none).
int MedalExchangeMaximum(int nMedals);
int MedalExchange_MenuHelp(int nTab, int nIndex, CWindow* pWindow);
