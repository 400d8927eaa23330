/*
 * Runs the counter as a modal loop: the backdrop is captured, the menu, help, caption and medal
 * count windows open, and each menu choice runs its own modal screen before the menu comes back.
 * Buying goes through the rate window, whose count is priced against the player's money,
 * confirmed, and only then booked; prizes are left to the shop's buy screen with medals as the
 * currency. The rate window keeps a dirty picture that it redraws on change, and takes its x from
 * its fade level. Purchases shrink the room below the medal limit, so the window's maximum is
 * worked out again after each one.
 */
#include "minigame/casino/medal_exchange.h"

#include <algorithm>
#include <cstdio>

#include "core/debug_log.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "menu/camp_menu.h"
#include "menu/menu_hooks.h"
#include "menu/shop.h"
#include "render/font.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/caption_window.h"
#include "ui/help_window.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

CMedalRateWindow g_MedalRateWindow;

namespace {

// Sound numbers for a refused purchase and a completed one.
constexpr int kSoundRefuse = 3;
constexpr int kSoundDone = 20;
constexpr int kLabelColor = 10;
constexpr float kFadeRate = 0.8f;
constexpr float kOutX = 640.0f;
// The buttons' row, and OK and CANCEL from its left.
constexpr int kButtonX = -28;
constexpr int kButtonY = 164;
// With the row at x -28, y 164, OK covers x 60 to 107 and CANCEL 120 to 167 of the client area,
// both y 174 to 193.
constexpr int kOkLeft = 88, kOkRight = 136;
constexpr int kCancelLeft = 148, kCancelRight = 196;
constexpr int kButtonTop = 10, kButtonBottom = 30;

const char* const kMenuItems[3] = {" 両　替", " 景　品", " やめる"};
const char* const kButtonItems[2] = {"OK", "CANCEL"};

// A stored count above the int range comes out negative here; MedalExchangeMain tests for that.
int Medals() { return static_cast<int>(g_GameState.m_dwMedals); }

void PutSized(CWindow& w, int nSize, int x, int y, const char* pszText, int nColor)
{
    // The window's font size is put back so that later text on it keeps its own size.
    const int nKeep = w.m_nFontSize;
    w.SetFontSize(nSize);
    w.PutText(x, y, pszText, nColor, FONT_WEIGHT_NORMAL);
    w.SetFontSize(nKeep);
}

// The conversions in these texts, their order and their widths are part of the contract with the
// shop's screen: %llu amounts are 64-bit and %d counts are int. The last two entries read the
// balance and take the payment.
const SShopCurrency kMedals = {
    "何と交換しますか？",
    "%d個を%lluメダルと交換します。",
    "%cメダルが足りません。",
    "%c#1C%s#0Cを%d個、%lluメダルで交換します。よろしいですか？",
    "%c#1C%s#0Cを%d個、%lluメダルで交換しました。",
    [] { return g_GameState.m_dwMedals; },
    SubMedal,
};

void OpenCounterWindows()
{
    CMenu& m = g_ShopMenu;
    m.SetFontSize(2);
    SWindowLayout l = {32, 58, 3, 8, 3, 0, 0, 0, kMenuItems, nullptr};
    m.SetLayout(&l);
    // The menu and the medal count draw the captured backdrop, so the capture has to come before
    // this call.
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    g_HelpWindow.OpenFramed(144, 408, 55, 2, HELP_MODE_SET_TEXT, HELP_BACKGROUND_FRAME);
    g_CaptionWindow.Show(g_ShopData.szName);
    g_ShopMoney.m_pfnBackdrop = DrawCaptureBackdrop;
    g_ShopMoney.Open(14, 364, MONEY_WINDOW_MEDALS);
}

void CloseCounterWindows()
{
    g_CaptionWindow.Close();
    g_HelpWindow.Close();
    g_ShopMenu.Close();
    g_ShopMoney.Close();
}

// The count back to one with the ones digit selected.
void RestartCount(CMedalRateWindow& w)
{
    // Value and previous value move together so that no edit appears pending. The dirty flag below
    // is needed because DrawContents returns early without it.
    w.m_nValue = w.m_nPrevValue = std::max(1, w.m_nMinimum);
    w.m_nSelected = 0;
    w.m_wState |= WINDOW_DIRTY;
}

}  // namespace

// ---- the rate window ----

CMedalRateWindow::CMedalRateWindow()
{
    // The count stands 24 right of the numbers' column (138) and 12 below
    // the count's row (54).
    m_nNumberX = 138 + 24;
    m_nStakeY = 54 + 12;
    m_nOkX = kButtonX;
    m_nOkY = kButtonY;
}

// Starts the window at x 640, past the right edge, and keeps the given x as the goal of Update's
// slide. The fade rate is set after the base Open, so whatever Open leaves there does not last.
void CMedalRateWindow::Open(int x, int y, int nDigits, int nMinimum, int nMaximum, int nStart)
{
    Place(x, y, nDigits, nMinimum, nMaximum, nStart, kButtonItems, 2, MEDAL_RATE_CLIENT_W, MEDAL_RATE_CLIENT_H);
    m_fOpenX = static_cast<float>(x);
    m_fX = kOutX;
    m_pfnBackdrop = DrawCaptureBackdrop;
    m_pfnSelect = nullptr;
    AddWindow(this, 1, 0);
    CWindow::Open(true, true, false);
    m_fFadeRate = kFadeRate;
}

void CMedalRateWindow::Update()
{
    m_fFadeRate = kFadeRate;
    CWindow::Update();
    // In from the right edge with the fade, out again with it.
    const bool bStanding = (m_wState & WINDOW_OPEN) && !(m_wState & WINDOW_CLOSING);
    // Opening or closing, x follows the fade: level 0 gives 640, level 255 the open x. For an open
    // x of 188, half the fade gives 640 - 452 / 2 = 414.
    m_fX = bStanding ? m_fOpenX : kOutX + (m_fOpenX - kOutX) * std::clamp(m_fFadeLevel / 255.0f, 0.0f, 1.0f);
}

void CMedalRateWindow::Draw()
{
    // The contents are written between CreateImage and UnlockSurface and blitted afterwards. The
    // offset of 16 to the client area is the one GetCursorPoint adds.
    DrawBackground();
    CreateImage();
    DrawContents();
    UnlockSurface();
    Blit(m_fX + 16.0f, m_fY + 16.0f);
    // No cursor while it waits behind a message.
    if (!(m_wState & WINDOW_DIMMED))
        DrawCursor();
}

void CMedalRateWindow::DrawContents()
{
    // Without a change the last picture is blitted again, so whatever alters the count or the rate
    // must set WINDOW_DIRTY to be seen.
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    char sz[32];
    PutSized(*this, 2, 91, 0, " Rate ", 0);
    PutSized(*this, 1, 20, 2, "◆━━━━　　　　　　━━━━◆", kLabelColor);
    // The rate is spelled out here, while the cost below uses m_nRate; a new MEDAL_EXCHANGE_RATE
    // needs this text changed with it.
    PutSized(*this, 2, 58, 28, " 1 Medal ＝ 5 Berk", 0);
    PutSized(*this, 2, 22, 66, "交換枚数", 0);
    std::snprintf(sz, sizeof(sz), "%04d", m_nValue);
    PutSized(*this, 2, m_nNumberX, m_nStakeY, sz, 0);
    PutSized(*this, 2, 22, 108, "必要ベルク", 0);
    // Widened before multiplying, to match %lld: 9,999 medals at 5 make 49,995.
    std::snprintf(sz, sizeof(sz), "%10lld", static_cast<long long>(m_nValue) * m_nRate);
    PutSized(*this, 2, 114, 108, sz, 0);
    PutSized(*this, 1, 20, 145, "◆━━━━━━━━━━━━━━◆", kLabelColor);
    PutSized(*this, 2, m_nOkX + kOkLeft, m_nOkY + 12, "  OK  ", 0);
    PutSized(*this, 2, m_nOkX + kCancelLeft, m_nOkY + 12, "CANCEL", 0);
    DrawDigitArrows();
}

void CMedalRateWindow::DrawCursor()
{
    DrawDigitBox();
    // With the pointer on neither button only the digit's box is drawn.
    if (m_nCursor != 0 && m_nCursor != 1)
        return;
    const int nLeft = m_nCursor == 0 ? kOkLeft : kCancelLeft, nRight = m_nCursor == 0 ? kOkRight : kCancelRight;
    DrawClientBox(static_cast<float>(m_nOkX + nLeft), static_cast<float>(m_nOkY + kButtonTop),
                  static_cast<float>(m_nOkX + nRight), static_cast<float>(m_nOkY + kButtonBottom));
}

void CMedalRateWindow::GetCursorPoint(POINT* pPoint)
{
    // OK where the window stands open, also while it slides in.
    pPoint->x = static_cast<LONG>(m_fOpenX) + 16 + m_nOkX + (kOkLeft + kOkRight) / 2;
    // At y 75 this is 75 + 16 + 164 + 20 = 275; for an open x of 188 the line above gives 188 + 16
    // - 28 + 112 = 288.
    pPoint->y = static_cast<LONG>(m_fY) + 16 + m_nOkY + (kButtonTop + kButtonBottom) / 2;
}

int CMedalRateWindow::GetRowAtPoint()
{
    int x, y;
    ClientPoint(POINT{m_nPointerX, m_nPointerY}, &x, &y);
    // Left and top edges count as inside, right and bottom do not; the gap between the buttons
    // gives -1.
    if (y < m_nOkY + kButtonTop || y >= m_nOkY + kButtonBottom)
        return -1;
    if (x >= m_nOkX + kOkLeft && x < m_nOkX + kOkRight)
        return 0;
    if (x >= m_nOkX + kCancelLeft && x < m_nOkX + kCancelRight)
        return 1;
    return -1;
}

bool CMedalRateWindow::IsPointInClient(POINT pt)
{
    // GetRowAtPoint reads the pointer members, so the point is lent to them and the real pointer
    // restored. The answer is true over the two buttons, not over the whole client area.
    const int nKeepX = m_nPointerX, nKeepY = m_nPointerY;
    m_nPointerX = pt.x;
    m_nPointerY = pt.y;
    const bool bIn = GetRowAtPoint() >= 0;
    m_nPointerX = nKeepX;
    m_nPointerY = nKeepY;
    return bIn;
}

// ---- the counter ----

int MedalExchangeMaximum(int nMedals)
{
    // Holding 995,000 leaves room for 4,999; holding 100 is capped at 9,999; a count past the
    // limit gives 0 instead of a negative maximum.
    return std::clamp(static_cast<int>(MEDAL_MAX) - nMedals, 0, COUNT_MAX_VALUE);
}

int MedalExchange_MenuHelp(int, int nIndex, CWindow*)
{
    static const char* const kLines[3] = {"ベルクをメダルと交換します。", "メダルを景品と交換します。", "交換所を出ます。"};
    // An index outside the three entries shows the general question.
    CampHelpText(nIndex >= 0 && nIndex < 3 ? kLines[nIndex] : "何をしますか？");
    return 0;
}

void MedalExchangeMain()
{
    ClearDebugConsole();
    // The field without the pointer behind the counter.
    SetCursorShape(-1);
    ShopCaptureBackdrop();
    g_MedalRateWindow.m_nRate = MEDAL_EXCHANGE_RATE;
    OpenCounterWindows();
    for (;;) {
        const int r = RunShopMenu(MedalExchange_MenuHelp);
        if (r == 0) {
            // A count at the top (or past it, from a save) has no room.
            if (Medals() >= static_cast<int>(MEDAL_MAX) || Medals() < 0) {
                MenuSoundEffect(kSoundRefuse);
                MessageBoxWait("メダルをこれ以上持つことはできません。", &g_ShopMenu, -1, -1);
            } else {
                MedalExchange_BuyMedals();
            }
        } else if (r == 1) {
            // Any result other than 0 or 1, not just the third entry, leaves the counter.
            MedalExchange_Prizes();
        } else {
            break;
        }
    }
    CloseCounterWindows();
}

void MedalExchange_BuyMedals()
{
    CMedalRateWindow& w = g_MedalRateWindow;
    // The caller has checked that there is room, so the maximum is at least the minimum of 1.
    w.Open(188, 75, 4, 1, MedalExchangeMaximum(Medals()), 1);
    for (bool bFirst = true;; bFirst = false) {
        // Each later round reopens the window that Deactivate put aside for the message.
        if (!bFirst)
            w.CWindow::Open(true, false, false);
        // Only OK is row 0; every other result gives up the purchase.
        if (RunMenu(&w, true, 0, 0, 0, false) != 0)
            break;
        w.Deactivate();
        const int nCount = w.m_nValue;
        const long long nTotal = static_cast<long long>(nCount) * w.m_nRate;
        char sz[160];
        // Checked before the question, so SubMoney is never asked for more than the player holds.
        if (nTotal > static_cast<long long>(g_GameState.m_dwMoney)) {
            MenuSoundEffect(kSoundRefuse);
            MessageBoxWait("ベルクが足りません。", &w, -1, -1);
            RestartCount(w);
            continue;
        }
        std::snprintf(sz, sizeof(sz), "%lldベルクを%dメダルと交換します。よろしいですか？", nTotal, nCount);
        // A refusal skips RestartCount, so the chosen count stands for another try.
        if (!AskYesNoMessage(true, sz))
            continue;
        g_ShopMoney.m_wState |= WINDOW_DIRTY;
        SubMoney(static_cast<int>(nTotal));
        AddMedal(nCount);
        MenuSoundEffect(kSoundDone);
        std::snprintf(sz, sizeof(sz), "%lldベルクを%dメダルと交換しました。", nTotal, nCount);
        MessageBoxWait(sz, &w, -1, -1);
        // The purchase has used up room: from 995,000 held, buying 4,000 lowers the maximum from
        // 4,999 to 999 and the digits from four to three.
        w.m_nMaximum = MedalExchangeMaximum(Medals());
        w.m_nDigitCount = CountDigits(w.m_nMaximum);
        RestartCount(w);
        // At the limit the maximum is 0, below the minimum of 1, so the window must not be offered
        // again.
        if (Medals() >= static_cast<int>(MEDAL_MAX))
            break;
    }
    w.Close();
}

// kMedals brings the texts, the balance and the payment, so the shop's screen needs no code of its
// own here.
void MedalExchange_Prizes() { ShopBuyWith(-1, kMedals); }
