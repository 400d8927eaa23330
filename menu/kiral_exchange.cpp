// The crystal exchange of shops and inns: chosen counts per kind at the
// shop's rates, their total, and the exchange into money.
#include <algorithm>
#include <cstdio>

#include "core/debug_log.h"
#include "menu/camp_menu.h"
#include "menu/gearcore.h"
#include "menu/menu_hooks.h"
#include "menu/shop.h"
#include "render/font.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/count_dialog.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/table_lookup.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

CExchangeMenu g_ExchangeList;

namespace {

constexpr int kListX = 176;
// Indexed by kind, like the rates, the held counts and the rows of the list.
const char* const kKiralNames[KIRAL_COUNT] = {"地のキラル", "水のキラル", "火のキラル", "風のキラル",
                                              "時のキラル", "空のキラル", "幻のキラル"};
const char* s_pszRows[EXCHANGE_ROWS];
// The kind whose count is being chosen. The help callback is handed only the count, so this must
// be set before the dialog runs.
int s_nExchangeKind;

// A kind out of range is worth 0 instead of reading past the shop's parameters.
int Rate(int nKind) { return nKind >= 0 && nKind < KIRAL_COUNT ? g_ShopData.byParam[nKind] : 0; }

int ExchangeCountHelp(int, int nCount, CWindow*)
{
    char sz[128];
    // With a rate of 5, a count of 12 shows a value of 60.
    std::snprintf(sz, sizeof(sz), "%d個を%dベルクに換金します。", nCount, nCount * Rate(s_nExchangeKind));
    CampHelpText(sz);
    return 0;
}

void RefreshHeld()
{
    CExchangeMenu& w = g_ExchangeList;
    for (int k = 0; k < KIRAL_COUNT; ++k) {
        // Capped at 9999 to fit the four-digit column. The comparison is done unsigned, so a huge
        // count cannot turn negative before the cap.
        w.m_nHeld[k] = static_cast<int>(std::min<DWORD>(g_GameState.m_dwKiral[k], 9999));
        // A kind with nothing held is disabled, and DrawContents greys its name by the same value.
        w.m_dwRowEnables[k] = w.m_nHeld[k] != 0 ? 1 : 0;
    }
    w.m_wState |= WINDOW_DIRTY;
}

}  // namespace

// Adds the stored values, which FactoryExchange has already multiplied by the rates.
int CExchangeMenu::Total() const
{
    int n = 0;
    for (int v : m_nValue)
        n += v;
    return n;
}

void CExchangeMenu::Update()
{
    CListWindow::Update();
    SlideFromRight(this, kListX);
}

int CExchangeMenu::GetRowAtPoint()
{
    const int r = CListWindow::GetRowAtPoint();
    // The total is a display row, so the pointer over it selects nothing.
    return r == EXCHANGE_ROW_TOTAL ? -1 : r;
}

void CExchangeMenu::CursorUp()
{
    if (m_nCursor < 0)
        m_nCursor = 0;
    else if (m_nCursor == EXCHANGE_ROW_ACTION)
        m_nCursor = EXCHANGE_ROW_TOTAL - 1;
    else
        CListWindow::CursorUp();
}

void CExchangeMenu::CursorDown()
{
    if (m_nCursor < 0)
        m_nCursor = 0;
    else if (m_nCursor == EXCHANGE_ROW_TOTAL - 1)
        m_nCursor = EXCHANGE_ROW_ACTION;
    else
        CListWindow::CursorDown();
}

void CExchangeMenu::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    // Centres the glyphs in the row: with 20-pixel rows and 16-pixel glyphs, row 2 starts at the
    // header plus 42.
    auto rowY = [this](int nRow) { return m_nHeader + nRow * m_nRowHeight + (m_nRowHeight - m_nGlyphHeight) / 2; };
    char sz[32];
    for (int k = 0; k < KIRAL_COUNT; ++k) {
        const int y = rowY(k);
        PutText(24, y, kKiralNames[k], m_dwRowEnables[k] ? 0 : 6, FONT_WEIGHT_NORMAL);
        std::snprintf(sz, sizeof(sz), "%4d", m_nHeld[k]);
        PutText(112, y, sz, 0, FONT_WEIGHT_NORMAL);
        if (m_nChosen[k] != 0) {
            // The signs are printed first with gaps, and the count and value then go into the
            // gaps. The string for an unchosen kind has the same columns, so the rows line up.
            PutText(144, y, "-     =", 0, FONT_WEIGHT_NORMAL);
            std::snprintf(sz, sizeof(sz), "%4d", m_nChosen[k]);
            PutText(152, y, sz, 2, FONT_WEIGHT_NORMAL);
            std::snprintf(sz, sizeof(sz), "%6d", m_nValue[k]);
            PutText(208, y, sz, 5, FONT_WEIGHT_NORMAL);
        } else {
            PutText(144, y, "-   0 =      0", 6, FONT_WEIGHT_NORMAL);
        }
    }
    PutText(24, rowY(EXCHANGE_ROW_TOTAL), "合計", 0, FONT_WEIGHT_NORMAL);
    // Ten digits from x 176 end where the six-digit values from x 208 end: with 8-pixel cells,
    // both at 256.
    std::snprintf(sz, sizeof(sz), "%10d", Total());
    PutText(176, rowY(EXCHANGE_ROW_TOTAL), sz, 5, FONT_WEIGHT_NORMAL);
    PutText(24, rowY(EXCHANGE_ROW_ACTION), "キラルを換金する", 0, FONT_WEIGHT_NORMAL);
}

void ExchangeList_Fill()
{
    CExchangeMenu& w = g_ExchangeList;
    for (int k = 0; k < KIRAL_COUNT; ++k) {
        w.m_nKind[k] = k;
        w.m_byItemIcons[k] = static_cast<BYTE>(GetKindElementIcon(k));
        // Filling forgets earlier choices, so the screen starts with a total of 0.
        w.m_nChosen[k] = 0;
        w.m_nValue[k] = 0;
        s_pszRows[k] = "";
    }
    w.m_byItemIcons[EXCHANGE_ROW_TOTAL] = 0;
    w.m_byItemIcons[EXCHANGE_ROW_ACTION] = 0;
    s_pszRows[EXCHANGE_ROW_TOTAL] = "";
    s_pszRows[EXCHANGE_ROW_ACTION] = "";
    // RefreshHeld sets the enables of the kinds alone, so these two rows get theirs here.
    w.m_dwRowEnables[EXCHANGE_ROW_TOTAL] = 1;
    w.m_dwRowEnables[EXCHANGE_ROW_ACTION] = 1;
    RefreshHeld();
}

int ExchangeHelp(int, int nIndex, CWindow*)
{
    if (nIndex < 0 || nIndex == EXCHANGE_ROW_TOTAL || nIndex >= EXCHANGE_ROWS) {
        CampHelpText("換金したいキラルを選択してください。");
    } else if (nIndex == EXCHANGE_ROW_ACTION) {
        CampHelpText("キラルの換金を行います。");
    } else {
        char sz[96];
        std::snprintf(sz, sizeof(sz), "%sを、換金します。", kKiralNames[nIndex]);
        CampHelpText(sz);
    }
    return 0;
}

// A kind row asks for a count and stores it; the action row turns the stored choices into money.
// Other rows, the total among them, do nothing.
void FactoryExchange(int nRow)
{
    CExchangeMenu& w = g_ExchangeList;
    if (nRow >= 0 && nRow < KIRAL_COUNT) {
        s_nExchangeKind = nRow;
        CCountDialog& d = g_CountDialog;
        // The dialog follows its row: row 3 gives y = 60 + 60 = 120. It is handed the held count
        // and the earlier choice.
        d.Setup(440, 60 + 20 * nRow, 4, 0, w.m_nHeld[nRow], w.m_nChosen[nRow]);
        d.m_pfnSelect = ExchangeCountHelp;
        d.m_pfnBackdrop = DrawCaptureBackdrop;
        AddWindow(&d, 1, 0);
        d.Open(true, false, false);
        // Called by hand so the help line matches the starting count before the player changes it.
        ExchangeCountHelp(0, d.m_nValue, &d);
        const int r = RunMenu(&d, true, 0, 0, 0, true);
        d.Close();
        // Leaving the dialog any other way keeps the earlier choice.
        if (r == COUNT_BUTTON_OK) {
            w.m_nChosen[nRow] = d.m_nValue;
            w.m_nValue[nRow] = d.m_nValue * Rate(nRow);
            w.m_wState |= WINDOW_DIRTY;
        }
        return;
    }
    if (nRow != EXCHANGE_ROW_ACTION)
        return;
    // Kept in a local because the loop below clears the values, and the closing message still
    // needs the sum.
    const int nTotal = w.Total();
    if (nTotal == 0)
        return;
    char sz[160];
    std::snprintf(sz, sizeof(sz), "%cキラルを%dベルクに換金します。よろしいですか？", 0x06, nTotal);
    if (!AskYesNoMessage(true, sz))
        return;
    AddMoney(nTotal);
    for (int k = 0; k < KIRAL_COUNT; ++k) {
        // The count is taken away before it is cleared. Clearing it also stops a second
        // confirmation from exchanging the same crystals again.
        SubKiral(k, w.m_nChosen[k]);
        w.m_nChosen[k] = 0;
        w.m_nValue[k] = 0;
    }
    // Reads the counts back from the game state, so a kind that ran out is disabled at once.
    RefreshHeld();
    MenuSoundEffect(20);
    g_KiralWindow.m_wState |= WINDOW_DIRTY;
    g_ShopMoney.m_wState |= WINDOW_DIRTY;
    std::snprintf(sz, sizeof(sz), "%cキラルを%dベルクに換金しました。", 0x06, nTotal);
    MessageBoxWait(sz, &w, -1, -1);
}

void FactoryExchangeScreen()
{
    g_KiralWindow.m_nMode = 5;
    ExchangeList_Fill();
    CExchangeMenu& w = g_ExchangeList;
    w.SetFontSize(2);
    SWindowLayout l = {kListX, 78, EXCHANGE_ROWS, 32, EXCHANGE_ROWS, 0, 0, 0, s_pszRows, w.m_dwRowEnables};
    w.SetLayout(&l);
    w.SetFrameStyle(LIST_KIND_AMOUNT);
    w.m_pfnSelect = ExchangeHelp;
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&w, 1, 0);
    // Reopened on each turn, because FactoryExchange may have run a dialog or message over the
    // list. A negative result leaves the loop.
    for (;;) {
        w.Open(true, false, false);
        w.m_fFadeRate = 0.8f;
        w.m_wState |= WINDOW_DIRTY;
        ExchangeHelp(0, w.m_nCursor, &w);
        const int r = RunMenu(&w, true, 0, 0, 0, true);
        if (r < 0)
            break;
        FactoryExchange(r);
    }
    w.Close();
}

