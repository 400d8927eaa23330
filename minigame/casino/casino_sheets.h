// The mini-game sheets the card games draw from and the cells of each: 256 x
// 256 pictures of archive 58, opaque pure red transparent. The sample data
// and the tests draw their sheets from these same cells.
#pragma once

#include "win_types.h"

// A rectangle of a sheet in texels.
struct SSheetCell {
    SHORT x, y, w, h;
};

constexpr int SHEET_SIZE = 256;
constexpr int SHEET_ARCHIVE = 0x3A;
constexpr DWORD SHEET_COLOR_KEY = 0xFFFF0000;

inline float SheetU(int nTexel) { return static_cast<float>(nTexel) / static_cast<float>(SHEET_SIZE); }

// ---- "m02_0001": the cards ----
constexpr const char* CARD_SHEET = "m02_0001";
// A card's cells are drawn at this scale: the card stands 100 x 150.
constexpr float CARD_CELL_SCALE = 1.25f;
constexpr SSheetCell CARD_BACK_CELL = {0, 0, 80, 120};
constexpr SSheetCell CARD_FACE_CELL = {80, 0, 80, 120};
// Suit symbols by suit (0 spades, 1 diamonds, 2, 3).
constexpr SSheetCell CardSuitCell(int nSuit) { return {static_cast<SHORT>(160 + 24 * nSuit), 0, 24, 24}; }
// Rank glyphs by rank 1..13: the first row for even suits, the second for odd ones.
constexpr SSheetCell CardRankCell(int nRank, int nSuit)
{
    return {static_cast<SHORT>(15 * (nRank - 1)), static_cast<SHORT>(120 + 15 * (nSuit & 1)), 15, 15};
}
// The ace's large suit picture, and the picture of the jack, queen and king, by suit.
constexpr SSheetCell CardAceCell(int nSuit) { return {static_cast<SHORT>(40 * nSuit), 150, 40, 40}; }
constexpr SSheetCell CardPictureCell(int nSuit) { return {static_cast<SHORT>(40 * nSuit), 190, 40, 60}; }
// The small suit symbols of the bonus list.
constexpr SSheetCell CardSmallSuitCell(int nSuit) { return {static_cast<SHORT>(160 + 9 * nSuit), 150, 9, 9}; }

// ---- "m02_0002": the table and the name plates ----
constexpr const char* TABLE_SHEET = "m02_0002";
constexpr SSheetCell TABLE_CELL = {0, 0, 256, 192};
// The screen shows this much of the table cell, scaled up to 640 x 480.
constexpr int TABLE_WINDOW_W = 200;
constexpr int TABLE_WINDOW_H = 150;
constexpr SSheetCell PLAYER_PLATE_CELL = {0, 192, 128, 32};
constexpr SSheetCell DEALER_PLATE_CELL = {128, 192, 128, 32};

// ---- "m02_0003": the parts the casino games share ----
constexpr const char* SHARED_SHEET = "m02_0003";
// Card panel button i: rows of 34, the hovered look left, the normal right.
constexpr int PANEL_BUTTON_W = 120;
constexpr int PANEL_BUTTON_H = 34;
constexpr SSheetCell PanelButtonCell(int nButton, bool bHovered)
{
    return {static_cast<SHORT>(bHovered ? 0 : PANEL_BUTTON_W), static_cast<SHORT>(PANEL_BUTTON_H * nButton),
            PANEL_BUTTON_W, PANEL_BUTTON_H};
}
constexpr SSheetCell PLAYER_LABEL_CELL = {0, 136, 256, 35};
constexpr SSheetCell DEALER_LABEL_CELL = {0, 171, 256, 35};
constexpr SSheetCell DigitCell(int nDigit) { return {static_cast<SHORT>(17 * nDigit), 206, 17, 29}; }

// ---- "m02_0004": the result banners ----
constexpr const char* BANNER_SHEET = "m02_0004";
constexpr int BANNER_WIN = 0;
constexpr int BANNER_BLACKJACK = 1;
constexpr int BANNER_LOSE = 2;
constexpr int BANNER_DRAW = 3;
constexpr int BANNER_BUST = 4;
constexpr int BANNER_SURRENDER = 5;
constexpr int BANNER_ROWS = 6;
constexpr SSheetCell BannerCell(int nRow) { return {0, static_cast<SHORT>(42 * nRow), 256, 42}; }

// ---- "m10_0002": the duel's round list ----
constexpr const char* ROUND_SHEET = "m10_0002";
constexpr int ROUND_MARK_WON = 0;
constexpr int ROUND_MARK_LOST = 1;
constexpr int ROUND_MARK_EMPTY = 2;
constexpr SSheetCell RoundMarkCell(int nMark) { return {static_cast<SHORT>(42 * nMark), 0, 42, 42}; }
constexpr SSheetCell RoundIndexCell(int nRound) { return {static_cast<SHORT>(10 * nRound), 42, 10, 10}; }

// Every cell of a sheet, in a fixed order (the order the sheet writer
// numbers them in); count returned, up to nMax written.
int ListSheetCells(const char* pszSheet, SSheetCell* pCells, int nMax);
