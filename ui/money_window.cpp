/*
 * Lays out the counters as a short list of positioned texts and prints them on the window's
 * surface. GetMoneyWindowLines does the layout from plain numbers and touches no window;
 * DrawContents feeds it the play time and the hooked counters, then hands each entry to PutText.
 * Open must run first, as it stores the type that DrawContents later reads from m_nFrameStyle.
 */
#include "ui/money_window.h"

#include <cstdio>

#include "core/frame_timer.h"
#include "render/font.h"
#include "ui/window_manager.h"

namespace {

SMoneyWindowHooks s_MoneyWindowHooks{};
VRN_REGISTER_HOOK_TABLE(s_MoneyWindowHooks);

constexpr int kLabelColor = 10;
const char kBerk[] = "     Berk  ";
const char kRule[] = "◆━━            ━━◆";

} // namespace

void SetMoneyWindowHooks(const SMoneyWindowHooks& hooks)
{
    s_MoneyWindowHooks = hooks;
}

int GetMoneyWindowLines(int nType, int nMoney, int nMedals, int nHours, int nMinutes, int nSeconds,
                        SMoneyLine (&lines)[MONEY_LINE_MAX])
{
    // Next free slot and return value in one. The time and medal layouts each fill all six
    // entries, so a seventh text needs a larger MONEY_LINE_MAX.
    int n = 0;
    auto text = [&](int nSize, int x, int y, const char* pszText, int nColor) {
        SMoneyLine& l = lines[n++];
        l.nFontSize = nSize;
        l.x = x;
        l.y = y;
        std::snprintf(l.szText, sizeof(l.szText), "%s", pszText);
        l.nColor = nColor;
    };
    auto number = [&](int nSize, int x, int y, int nValue) {
        char sz[16];
        // Right-aligns in ten places, so 1234 gets six leading blanks; the longest int, eleven
        // characters with its sign, still fits sz.
        std::snprintf(sz, sizeof(sz), "%10d", nValue);
        text(nSize, x, y, sz, 0);
    };
    switch (nType) {
    case MONEY_WINDOW_TIME: {
        text(1, 8, 0, kBerk, kLabelColor);
        text(0, 0, 4, kRule, kLabelColor);
        number(1, 20, 14, nMoney);
        text(1, 8, 28, "   PlayTime", kLabelColor);
        text(0, 0, 32, "◆━                ━◆", kLabelColor);
        char sz[40];
        std::snprintf(sz, sizeof(sz), "%3d:%2d:%2d", nHours, nMinutes, nSeconds);
        text(1, 20, 42, sz, 0);
        break;
    }
    case MONEY_WINDOW_SMALL:
        text(1, 0, 0, "    Berk  ", kLabelColor);
        text(0, 0, 4, "◆━          ━◆", kLabelColor);
        number(1, 6, 14, nMoney);
        break;
    case MONEY_WINDOW_MEDALS:
        text(1, 8, 0, kBerk, kLabelColor);
        text(0, 0, 4, kRule, kLabelColor);
        number(1, 20, 14, nMoney);
        text(1, 8, 28, "    Medal  ", kLabelColor);
        text(0, 0, 32, kRule, kLabelColor);
        number(1, 20, 42, nMedals);
        break;
    default:
        break;
    }
    return n;
}

CMoneyWindow::CMoneyWindow() : m_nLastHours(-1), m_nLastMinutes(-1), m_nLastSeconds(-1) {}

void CMoneyWindow::Open(int x, int y, int nType)
{
    if (IsWindowListed(this))
        return;
    m_nFrameStyle = nType;
    // SetFontSize reads this flag for the row height, and SetGeometry multiplies the font's
    // measures into the window size, so these calls keep this order.
    m_bTallLines = 0;
    SetFontSize(1);
    if (nType == MONEY_WINDOW_SMALL)
        SetGeometry(x, y, 12, 2);
    else
        SetGeometry(x, y, 16, 4);
    m_dwColor = 0xFFFFFFFF;
    m_nLastHours = m_nLastMinutes = m_nLastSeconds = -1;
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, true);
}

void CMoneyWindow::DrawContents()
{
    WORD wHours = 0, wMinutes = 0, wSeconds = 0;
    CFrameTimer::SplitPlayTime(g_FrameTimer.m_dwGameTime, &wHours, &wMinutes, &wSeconds);
    const SHORT h = static_cast<SHORT>(wHours), m = static_cast<SHORT>(wMinutes), s = static_cast<SHORT>(wSeconds);
    // Money and medals are not compared: a new amount appears with the next second, or sooner if
    // WINDOW_DIRTY is set.
    if (h == m_nLastHours && m == m_nLastMinutes && s == m_nLastSeconds && !(m_wState & WINDOW_DIRTY))
        return;
    // Blit copies the surface to the tiles only when this is set, so a redraw caused by the clock
    // has to set it.
    m_wState |= WINDOW_DIRTY;
    m_nLastHours = h;
    m_nLastMinutes = m;
    m_nLastSeconds = s;
    ClearSurface();
    SMoneyLine lines[MONEY_LINE_MAX];
    const int nMoney = s_MoneyWindowHooks.pfnGetMoney ? s_MoneyWindowHooks.pfnGetMoney() : 0;
    const int nMedals = s_MoneyWindowHooks.pfnGetMedals ? s_MoneyWindowHooks.pfnGetMedals() : 0;
    const int n = GetMoneyWindowLines(m_nFrameStyle, nMoney, nMedals, wHours, wMinutes, wSeconds, lines);
    const int nSize = m_nFontSize;
    for (int i = 0; i < n; ++i) {
        SetFontSize(lines[i].nFontSize);
        PutText(lines[i].x, lines[i].y, lines[i].szText, lines[i].nColor, FONT_WEIGHT_NORMAL);
    }
    SetFontSize(nSize);
}
