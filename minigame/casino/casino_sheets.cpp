/*
 * Lists the picture cells of a named casino sheet by calling the header's cell functions and
 * constants in a fixed order. One string comparison after another picks the sheet, and a small
 * collector writes the cells into the caller's buffer while counting them. A new cell must be
 * added both to the header and here, and its place in the list decides its number.
 */
#include "minigame/casino/casino_sheets.h"

#include <cstring>
#include <initializer_list>

namespace {

// Collects cells into a caller's buffer that it does not own; nCount starts at 0 for each list
// because the braces set just the first two fields.
struct SCellList {
    SSheetCell* pCells;
    int nMax;
    int nCount = 0;
    void Add(const SSheetCell& c)
    {
        if (nCount < nMax)
            pCells[nCount] = c;
        // Counts even a cell that did not fit, so the result is the full size: with nMax 0 nothing
        // is written and the card sheet still gives 44.
        ++nCount;
    }
};

}  // namespace

int ListSheetCells(const char* pszSheet, SSheetCell* pCells, int nMax)
{
    SCellList l{pCells, nMax};
    if (std::strcmp(pszSheet, CARD_SHEET) == 0) {
        l.Add(CARD_BACK_CELL);
        l.Add(CARD_FACE_CELL);
        for (int s = 0; s < 4; ++s)
            l.Add(CardSuitCell(s));
        // The row number stands in for the suit, since CardRankCell uses its lowest bit alone; two
        // passes reach both glyph rows without listing repeats.
        for (int row = 0; row < 2; ++row)
            for (int r = 1; r <= 13; ++r)
                l.Add(CardRankCell(r, row));
        for (int s = 0; s < 4; ++s)
            l.Add(CardAceCell(s));
        for (int s = 0; s < 4; ++s)
            l.Add(CardPictureCell(s));
        for (int s = 0; s < 4; ++s)
            l.Add(CardSmallSuitCell(s));
    } else if (std::strcmp(pszSheet, TABLE_SHEET) == 0) {
        l.Add(TABLE_CELL);
        l.Add(PLAYER_PLATE_CELL);
        l.Add(DEALER_PLATE_CELL);
    } else if (std::strcmp(pszSheet, SHARED_SHEET) == 0) {
        // The hovered look comes first here and in the poker buttons, but second in the duel and
        // slot buttons; swapping a pair would renumber its cells.
        for (int b = 0; b < 4; ++b) {
            l.Add(PanelButtonCell(b, true));
            l.Add(PanelButtonCell(b, false));
        }
        l.Add(PLAYER_LABEL_CELL);
        l.Add(DEALER_LABEL_CELL);
        for (int d = 0; d < 10; ++d)
            l.Add(DigitCell(d));
        l.Add(SPRITE_SIGN_CELL);
    } else if (std::strcmp(pszSheet, BANNER_SHEET) == 0) {
        for (int r = 0; r < BANNER_ROWS; ++r)
            l.Add(BannerCell(r));
    } else if (std::strcmp(pszSheet, ROUND_SHEET) == 0) {
        for (int m = 0; m < 3; ++m)
            l.Add(RoundMarkCell(m));
        for (int r = 0; r < 7; ++r)
            l.Add(RoundIndexCell(r));
        l.Add(StarCell(true));
        l.Add(StarCell(false));
        for (int r = 0; r < DUEL_BUTTON_ROWS; ++r) {
            l.Add(DuelButtonCell(r, false));
            l.Add(DuelButtonCell(r, true));
        }
        l.Add(DUEL_SIDE_LABEL_CELL);
    } else if (std::strcmp(pszSheet, POKER_TABLE_SHEET) == 0) {
        l.Add(POKER_TABLE_CELL);
    } else if (std::strcmp(pszSheet, POKER_PARTS_SHEET) == 0) {
        for (int b = 0; b < 2; ++b) {
            l.Add(PokerButtonCell(b, true));
            l.Add(PokerButtonCell(b, false));
        }
        l.Add(CARD_FRAME_CELL);
        l.Add(HoldLabelCell(false));
        l.Add(HoldLabelCell(true));
    } else if (std::strcmp(pszSheet, POKER_NAMES_SHEET) == 0) {
        for (int r = 0; r < 10; ++r)
            l.Add(HandNameCell(r));
    } else if (std::strcmp(pszSheet, DUEL_TABLE_SHEET) == 0) {
        l.Add(DUEL_TABLE_CELL);
    } else if (std::strcmp(pszSheet, ROULETTE_BOARD_SHEET) == 0) {
        l.Add(ROULETTE_BOARD_CELL);
        l.Add(ROULETTE_STRIP_CELL);
        for (int k = 0; k < 16; ++k)
            l.Add(RouletteKindCell(k));
    } else if (std::strcmp(pszSheet, ROULETTE_PARTS_SHEET) == 0) {
        for (const SSheetCell& c : {ROULETTE_MEDAL_CELL, ROULETTE_BALL_CELL, ROULETTE_START_CELL, ROULETTE_CLEAR_CELL,
                                    ROULETTE_QUIT_CELL, ROULETTE_MEDAL_PANEL_CELL, ROULETTE_BET_PANEL_CELL,
                                    ROULETTE_MULTIPLIER_CELL, ROULETTE_BAND_CELL})
            l.Add(c);
    } else if (std::strcmp(pszSheet, ROULETTE_WHEEL_FIXED_SHEET) == 0 ||
               std::strcmp(pszSheet, ROULETTE_WHEEL_LOWER_SHEET) == 0 ||
               std::strcmp(pszSheet, ROULETTE_WHEEL_UPPER_SHEET) == 0) {
        l.Add(ROULETTE_WHEEL_CELL);
    } else if (std::strcmp(pszSheet, ROULETTE_BACKGROUND_SHEET) == 0) {
        l.Add(ROULETTE_BACKGROUND_CELL);
    } else if (std::strcmp(pszSheet, SLOT_FRAME_SHEET) == 0) {
        for (int b = 0; b < SLOT_FRAME_BANDS; ++b)
            l.Add(SlotFrameCell(b));
    } else if (std::strcmp(pszSheet, SLOT_BUTTON_SHEET) == 0) {
        // Buttons 3 and 4 are left out because SlotButtonCell gives them the same cells as button
        // 2.
        for (int b : {0, 1, 2, 5}) {
            l.Add(SlotButtonCell(b, false));
            l.Add(SlotButtonCell(b, true));
        }
    } else if (std::strcmp(pszSheet, SLOT_SYMBOL_SHEET) == 0) {
        for (int s = 0; s < 6; ++s)
            l.Add(SlotSymbolCell(s));
        for (int i = 0; i < 7; ++i)
            l.Add(SlotIconCell(i));
    } else if (std::strcmp(pszSheet, SLOT_BODY_SHEET) == 0) {
        l.Add(SLOT_BODY_CELL);
        l.Add(SLOT_REEL_BACK_CELL);
        l.Add(SLOT_LINE_CELL);
        l.Add(SlotLampCell(false));
        l.Add(SlotLampCell(true));
    }
    // May exceed nMax, so a caller must not read more than nMax entries; an unknown sheet name
    // gives 0.
    return l.nCount;
}
