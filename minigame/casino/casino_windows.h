// The casino's windows: the medal window (held medals and the amount on the
// table), the blackjack's bonus list, and the BET window in which the
// player chooses a stake.
#pragma once

#include "ui/count_dialog.h"
#include "ui/window.h"

// Held medals and the amount on the table, redrawn every pass; the
// two-row form shows the medals alone.
class CMedalWindow : public CWindow {
public:
    void Open(int x, int y, bool bTable = true);
    void DrawContents() override;

    int m_nMedals = 0;
    int m_nTable = 0;
    bool m_bTable = true;
};

constexpr int BONUS_ROWS = 7;

// The pay table; one row blinks while it pays.
class CBonusListWindow : public CWindow {
public:
    void Open(int x, int y, IDirect3DTexture8* const* ppCardSheet);
    void Draw() override;
    void DrawContents() override;

    // The row that blinks, -1 none.
    int m_nBlinkRow = -1;
    // The small suit symbols come from the card sheet.
    IDirect3DTexture8* const* m_ppCardSheet = nullptr;
};

// The poker's pay table: the ten hands with their rates; the line of the
// hand judged blinks.
class CPokerBonusWindow : public CWindow {
public:
    void Open(int x, int y);
    void DrawContents() override;

    int m_nBlinkRank = -1;
};

// The slot machine's pay table: the stake's pay of each row beside the
// row's symbols; the row matched on the current line stands out.
class CSlotBonusWindow : public CWindow {
public:
    void Open(int x, int y, IDirect3DTexture8* const* ppSymbolSheet);
    void Draw() override;
    void DrawContents() override;

    int m_nStake = 1;
    int m_nMatchedRow = -1;
    IDirect3DTexture8* const* m_ppSymbolSheet = nullptr;
};

// The stake: digits edited as in the count dialog, one OK button and no
// cancel. The stake last confirmed is offered again while the player
// still holds that many medals.
class CBetWindow : public CCountDialog {
public:
    CBetWindow();
    // Start -1 takes the maximum.
    void Open(int x, int y, int nDigits, int nMinimum, int nMaximum, int nStart);

    void Draw() override;
    // A plain window's frame around the whole client area.
    void DrawFrame(float x, float y, int nWidth, int nHeight, int nSkin) override;
    void DrawContents() override;
    void DrawCursor() override;
    void DrawMarker() override {}
    void GetCursorPoint(POINT* pPoint) override;
    int GetRowAtPoint() override;
    int HitTestScroll(POINT pt) override;
    bool IsPointInClient(POINT pt) override;

    int m_nRemembered;
    // Drawing constants: the numbers' column, the stake's row, the OK button.
    int m_nNumberX;
    int m_nStakeY;
    int m_nOkX;
    int m_nOkY;

protected:
    // Set up as a count dialog of nRows buttons with the client area's size.
    void Place(int x, int y, int nDigits, int nMinimum, int nMaximum, int nStart, const char* const* ppItems,
               int nRows, int nWidth, int nHeight);
    // The pointer's offset from the client area's top left, virtual pixels.
    void ClientPoint(POINT pt, int* px, int* py) const;
    // Left x of digit n (0 ones) of the stake.
    int DigitX(int nDigit) const;
    // The top left of arrow icon n (0 up, 1 down, 2 left, 3 right) in the
    // client area; windows laid out alike place them their own way.
    virtual POINT ArrowPoint(int nArrow) const;
    // The OK button's box in the client area.
    virtual RECT OkRect() const;
    // The arrows around the selected digit and beside the number.
    void DrawDigitArrows();
    // The box around the selected digit.
    void DrawDigitBox();
    // A box of the client area in virtual pixels.
    void DrawClientBox(float x0, float y0, float x1, float y1);
};

// Client-area sizes of the BET window.
constexpr int BET_CLIENT_W = 200;
constexpr int BET_CLIENT_H = 230;
