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
// The counters' glyph row (DrawSpriteNumber): digit d starts at x 17 d, the
// signs 'x', '+', '-', '(' and ')' follow from x 170.
constexpr int SPRITE_NUMBER_ROW_Y = 138;
constexpr int SPRITE_NUMBER_ROW_H = 26;
// The card games' digits are the glyph row's, in 17 x 29 cells from its top.
constexpr SSheetCell DigitCell(int nDigit) { return {static_cast<SHORT>(17 * nDigit), SPRITE_NUMBER_ROW_Y, 17, 29}; }
constexpr SSheetCell SPRITE_SIGN_CELL = {170, SPRITE_NUMBER_ROW_Y, 63, SPRITE_NUMBER_ROW_H};
// The turn labels, below the digits.
constexpr SSheetCell PLAYER_LABEL_CELL = {0, 167, 256, 35};
constexpr SSheetCell DEALER_LABEL_CELL = {0, 202, 256, 35};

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

// ---- "m10_0002": the poker duel's parts beside the round list ----
// Stars: a star and an empty place.
constexpr SSheetCell StarCell(bool bStar) { return {static_cast<SHORT>(bStar ? 126 : 168), 0, 42, 41}; }
// Command buttons by row (CHANGE, ALLHOLD, RAISE, FOLD, RAISE switched on,
// FOLD spent): the normal look left, the hovered look right.
constexpr int DUEL_BUTTON_W = 90;
constexpr int DUEL_BUTTON_H = 25;
constexpr int DUEL_BUTTON_ROWS = 6;
constexpr SSheetCell DuelButtonCell(int nRow, bool bHovered)
{
    return {static_cast<SHORT>(bHovered ? DUEL_BUTTON_W : 0), static_cast<SHORT>(52 + DUEL_BUTTON_H * nRow),
            DUEL_BUTTON_W, DUEL_BUTTON_H};
}
// The side label: the bottom 52 pixels.
constexpr SSheetCell DUEL_SIDE_LABEL_CELL = {0, 204, 256, 52};

// ---- "m04_0001" to "m04_0003": the poker table ----
constexpr const char* POKER_TABLE_SHEET = "m04_0001";
constexpr const char* POKER_PARTS_SHEET = "m04_0002";
constexpr const char* POKER_NAMES_SHEET = "m04_0003";
// The table stands for a picture 512 texels high of which 480 show.
constexpr SSheetCell POKER_TABLE_CELL = {0, 0, 256, 256};
// CHANGE and ALLHOLD: the hovered look left, the normal right, as the
// card panel's.
constexpr SSheetCell PokerButtonCell(int nButton, bool bHovered)
{
    return {static_cast<SHORT>(bHovered ? 0 : PANEL_BUTTON_W), static_cast<SHORT>(PANEL_BUTTON_H * nButton),
            PANEL_BUTTON_W, PANEL_BUTTON_H};
}
// The frame around a hovered card, drawn 88 x 136 around the duel's cards
// and scaled with the poker's larger ones.
constexpr SSheetCell CARD_FRAME_CELL = {0, 68, 88, 136};
// HOLD labels: free and held.
constexpr SSheetCell HoldLabelCell(bool bHeld) { return {static_cast<SHORT>(bHeld ? 131 : 88), 68, 43, 18}; }
// Hand names by rank, drawn 240 x 40.
constexpr SSheetCell HandNameCell(int nRank) { return {0, static_cast<SHORT>(25 * nRank), 240, 25}; }

// ---- "m10_0001": the poker duel's table ----
constexpr const char* DUEL_TABLE_SHEET = "m10_0001";
constexpr SSheetCell DUEL_TABLE_CELL = {0, 0, 256, 192};

// ---- the slot machine: "m01_0001" to "m01_0004" ----
constexpr const char* SLOT_FRAME_SHEET = "m01_0001";
constexpr const char* SLOT_BUTTON_SHEET = "m01_0002";
constexpr const char* SLOT_SYMBOL_SHEET = "m01_0003";
constexpr const char* SLOT_BODY_SHEET = "m01_0004";
// The screen frame in four bands, each stretched over its part of the screen.
constexpr int SLOT_FRAME_BANDS = 4;
constexpr SSheetCell SlotFrameCell(int nBand)
{
    constexpr SSheetCell kBands[SLOT_FRAME_BANDS] = {{0, 0, 256, 14}, {0, 14, 256, 40}, {0, 54, 26, 128}, {26, 54, 88, 128}};
    return kBands[nBand];
}
// Where band n stands on the screen: x, y, w, h.
constexpr SSheetCell SlotFrameRect(int nBand)
{
    constexpr SSheetCell kRects[SLOT_FRAME_BANDS] = {{0, 0, 640, 36}, {0, 370, 640, 110}, {0, 36, 66, 334}, {419, 36, 221, 334}};
    return kRects[nBand];
}
// Buttons by panel id (BET, START, STOP, STOP, STOP, QUIT): normal and hovered looks.
constexpr SSheetCell SlotButtonCell(int nButton, bool bHovered)
{
    constexpr SSheetCell kNormal[4] = {{0, 0, 60, 48}, {120, 0, 64, 56}, {0, 56, 80, 44}, {160, 56, 80, 36}};
    constexpr SSheetCell kHover[4] = {{60, 0, 60, 48}, {184, 0, 64, 56}, {80, 56, 80, 44}, {0, 100, 80, 36}};
    const int k = nButton <= 1 ? nButton : nButton <= 4 ? 2 : 3;
    return bHovered ? kHover[k] : kNormal[k];
}
// Symbol s in its 85-pixel cell; icon 0 (any) and s + 1 below them.
constexpr SSheetCell SlotSymbolCell(int nSymbol)
{
    return {static_cast<SHORT>(85 * (nSymbol % 3)), static_cast<SHORT>(85 * (nSymbol / 3)), 85, 85};
}
constexpr SSheetCell SlotIconCell(int nIcon) { return {static_cast<SHORT>(16 * nIcon), 170, 16, 16}; }
constexpr SSheetCell SLOT_BODY_CELL = {0, 0, 176, 144};
constexpr SSheetCell SLOT_REEL_BACK_CELL = {176, 0, 80, 105};
constexpr SSheetCell SLOT_LINE_CELL = {0, 144, 215, 14};
constexpr SSheetCell SlotLampCell(bool bLit) { return {static_cast<SHORT>(bLit ? 13 : 0), 158, 13, 13}; }

// ---- the roulette: "M00_0000" to "M00_0005" ----
constexpr const char* ROULETTE_BOARD_SHEET = "M00_0000";
constexpr const char* ROULETTE_PARTS_SHEET = "M00_0001";
constexpr const char* ROULETTE_WHEEL_FIXED_SHEET = "M00_0002";
constexpr const char* ROULETTE_WHEEL_LOWER_SHEET = "M00_0003";
constexpr const char* ROULETTE_WHEEL_UPPER_SHEET = "M00_0004";
constexpr const char* ROULETTE_BACKGROUND_SHEET = "M00_0005";
constexpr SSheetCell ROULETTE_BOARD_CELL = {0, 0, 256, 121};
constexpr SSheetCell ROULETTE_STRIP_CELL = {0, 121, 256, 3};
// Bet-kind labels (kind 0 labels the total), four to a row.
constexpr SSheetCell RouletteKindCell(int nKind)
{
    return {static_cast<SHORT>(64 * (nKind % 4)), static_cast<SHORT>(124 + 16 * (nKind / 4)), 64, 16};
}
constexpr SSheetCell ROULETTE_MEDAL_CELL = {0, 0, 32, 32};
constexpr SSheetCell ROULETTE_BALL_CELL = {32, 0, 32, 32};
constexpr SSheetCell ROULETTE_START_CELL = {0, 32, 120, 50};
constexpr SSheetCell ROULETTE_CLEAR_CELL = {120, 32, 100, 48};
constexpr SSheetCell ROULETTE_QUIT_CELL = {0, 82, 80, 32};
constexpr SSheetCell ROULETTE_MEDAL_PANEL_CELL = {80, 82, 110, 31};
constexpr SSheetCell ROULETTE_BET_PANEL_CELL = {0, 114, 107, 31};
constexpr SSheetCell ROULETTE_MULTIPLIER_CELL = {107, 114, 55, 28};
constexpr SSheetCell ROULETTE_BAND_CELL = {162, 114, 19, 12};
constexpr SSheetCell ROULETTE_WHEEL_CELL = {0, 0, 256, 256};
// The background's part of its sheet.
constexpr SSheetCell ROULETTE_BACKGROUND_CELL = {0, 0, 160, 240};

// Every cell of a sheet, in a fixed order (the order the sheet writer
// numbers them in); count returned, up to nMax written.
int ListSheetCells(const char* pszSheet, SSheetCell* pCells, int nMax);
