// The money window: money with the play time, money alone, or money with
// medals. It redraws its text only when the shown second changes.
#pragma once

#include "ui/window.h"
#include "core/hook_table.h"

constexpr int MONEY_WINDOW_TIME = 0;
constexpr int MONEY_WINDOW_SMALL = 1;
constexpr int MONEY_WINDOW_MEDALS = 2;

// One text of the window: font size, position below the header, colour.
struct SMoneyLine {
    int nFontSize;
    int x, y;
    char szText[40];
    int nColor;
};
constexpr int MONEY_LINE_MAX = 6;
// The texts of a window type; returns how many (0 for unknown types).
int GetMoneyWindowLines(int nType, int nMoney, int nMedals, int nHours, int nMinutes, int nSeconds,
                        SMoneyLine (&lines)[MONEY_LINE_MAX]);

// Where the window reads the game state's counters; set at start-up.
// Unset reads as 0.
struct SMoneyWindowHooks {
    VRN_HOOK_TABLE(SMoneyWindowHooks);
    VRN_HOOK("game state", pfnGetMoney, int());
    VRN_HOOK("game state", pfnGetMedals, int());
};
void SetMoneyWindowHooks(const SMoneyWindowHooks& hooks);

class CMoneyWindow : public CWindow {
public:
    CMoneyWindow();
    // Nothing while listed.
    void Open(int x, int y, int nType);
    void DrawContents() override;

    SHORT m_nLastHours;
    SHORT m_nLastMinutes;
    SHORT m_nLastSeconds;
};
