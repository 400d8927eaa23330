// Counters drawn as sprites from the digit row of a casino sheet, and the
// white-with-alpha colours they and the games' overlays take.
#pragma once

#include "minigame/casino/casino_sheets.h"
#include "win_types.h"

struct IDirect3DTexture8;

// White with alpha trunc(clamp(x, 0, 1) x 255).
DWORD MakeAlphaWhite(float fAlpha);
// The alpha byte of a colour as 0..1.
float ColourAlpha(DWORD dwColour);
// Each character centred at x + 20 i (digits, 'x', '+', '-', '(' and ')';
// others are skipped but still advance); with scales, character i takes
// pfScales[i] and keeps its bottom edge.
void DrawSpriteNumber(int x, int y, float fAlpha, const float* pfScales, const char* pszText,
                      IDirect3DTexture8* pTexture);

constexpr int SPRITE_NUMBER_ADVANCE = 20;
// The glyph's x and width in the digit row, false for a character without one.
bool SpriteNumberGlyph(char ch, int* pnX, int* pnW);

// A sheet cell stretched over w x h with its top left at (x, y), turned
// about that corner; the caller binds the sheet.
void DrawSheetCell(const SSheetCell& c, float x, float y, float w, float h, DWORD dwColour, float fTurn = 0.0f);
