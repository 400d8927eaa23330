// The number question: up to four digits with arrows over, under and beside
// the selected digit, and the buttons "OK" and "CANCEL". One global dialog
// serves every count question; the bet and exchange windows derive from it.
#pragma once

#include "ui/menu.h"

// Hit zones beyond the menu's (also the pointer shapes).
constexpr int COUNT_ZONE_UP = 28;
constexpr int COUNT_ZONE_DOWN = 29;
constexpr int COUNT_ZONE_LEFT = 30;
constexpr int COUNT_ZONE_RIGHT = 31;

constexpr int COUNT_MAX_VALUE = 9999;
constexpr int COUNT_MAX_DIGITS = 4;

constexpr int COUNT_BUTTON_OK = 0;
constexpr int COUNT_BUTTON_CANCEL = 1;

class CCountDialog : public CMenu {
public:
    CCountDialog();

    // Start -1 takes the maximum. The caller lists, opens and runs it; the
    // result 0 means "OK" with the number in m_nValue.
    void Setup(int x, int y, int nLabelWidth, int nMinimum, int nMaximum, int nStart);

    void Draw() override;
    void DrawFrame(float x, float y, int nWidth, int nHeight, int nSkin) override;
    void DrawContents() override;
    void GetCursorPoint(POINT* pPoint) override;
    void DrawCursor() override;
    void DrawMarker() override;
    int Input(DWORD dwTrigger, int nPointerX, int nPointerY) override;
    int GetRowAtPoint() override;
    int HitTestScroll(POINT pt) override;
    // The direction slots move the digit selection and the value.
    void CursorLeft() override { DigitLeft(); }
    void CursorUp() override { DigitUp(); }
    void CursorRight() override { DigitRight(); }
    void CursorDown() override { DigitDown(); }
    bool IsPointInClient(POINT pt) override;
    // Keys (or clicked arrows) change the value; else the pointer picks the
    // button. -5 when a key acted and the pointer was warped, else -1.
    virtual int NavigateDigits(DWORD dwTrigger, bool bWarp);

    void DigitLeft();
    void DigitUp();
    void DigitRight();
    void DigitDown();
    // The zone of a point given as its offset from the window's top-left
    // on the virtual screen.
    int HitZoneAt(int px, int py) const;

    int m_nLabelWidth;
    int m_nDigitCount;
    int m_nSelected;
    int m_nMinimum;
    int m_nMaximum;
    int m_nStart;
    int m_nValue;
    int m_nPrevValue;

private:
    void PointerOffset(POINT pt, int* px, int* py) const;
    void DrawCursorBoxVirtual(float x0, float y0, float x1, float y1);
    static const char* s_Items[2];
};

extern CCountDialog g_CountDialog;

// Decimal digits of a value 0..9999 (at least 1).
int CountDigits(int nValue);
