// The casino's windows: the medal window (held medals and the amount on the
// table), the blackjack's bonus list, and the BET window in which the
// player chooses a stake.
#pragma once

#include "ui/count_dialog.h"
#include "ui/window.h"

// Held medals and the amount on the table, redrawn every pass.
class CMedalWindow : public CWindow {
public:
    void Open(int x, int y);
    void DrawContents() override;

    int m_nMedals = 0;
    int m_nTable = 0;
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
    // The count's range and digits, one row with the OK button and the
    // client area's size; listed and opened.
    void OpenCount(int x, int y, int nDigits, int nMinimum, int nMaximum, int nStart, int nClientW, int nClientH);
    // The top left of arrow icon n (0 up, 1 down, 2 left, 3 right) in the
    // client area.
    virtual POINT ArrowPoint(int nArrow) const;
    // The OK button's box in the client area.
    virtual RECT OkRect() const;
    void DrawArrows();
    // The pointer's offset from the client area's top left, virtual pixels.
    void ClientPoint(POINT pt, int* px, int* py) const;

private:
    // Left x of digit n (0 ones) of the stake.
    int DigitX(int nDigit) const;
};

// Client-area sizes of the BET window.
constexpr int BET_CLIENT_W = 200;
constexpr int BET_CLIENT_H = 230;
