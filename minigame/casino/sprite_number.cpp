/*
 * Draws counters and sheet cells as textured sprites. DrawSpriteNumber walks a text, asks
 * SpriteNumberGlyph where a character sits in the sheet's number row, and draws one sprite for it
 * in white with the given alpha. DrawSheetCell draws a single cell in the caller's colour and
 * binds no texture itself, so the sheet must be bound before the call.
 */
#include "minigame/casino/sprite_number.h"

#include <algorithm>

#include "render/sprite.h"
#include "render/texture_cache.h"

DWORD MakeAlphaWhite(float fAlpha)
{
    // The clamp keeps the product within 0..255 before the cast; 0.5 gives 127 and so the colour
    // 0x7FFFFFFF.
    const float a = std::clamp(fAlpha, 0.0f, 1.0f);
    return static_cast<DWORD>(a * 255.0f) << 24 | 0xFFFFFF;
}

float ColourAlpha(DWORD dwColour) { return static_cast<float>(dwColour >> 24) * (1.0f / 255.0f); }

bool SpriteNumberGlyph(char ch, int* pnX, int* pnW)
{
    static constexpr int kDigitX[11] = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170};
    static constexpr int kDigitW[10] = {17, 16, 16, 17, 17, 17, 17, 18, 16, 17};
    if (ch >= '0' && ch <= '9') {
        *pnX = kDigitX[ch - '0'];
        *pnW = kDigitW[ch - '0'];
        return true;
    }
    switch (ch) {
    case 'x': *pnX = 170; *pnW = 13; return true;
    case '+': *pnX = 185; *pnW = 13; return true;
    case '-': *pnX = 196; *pnW = 13; return true;
    case '(': *pnX = 209; *pnW = 13; return true;
    case ')': *pnX = 221; *pnW = 12; return true;
    default: return false;
    }
}

void DrawSpriteNumber(int x, int y, float fAlpha, const float* pfScales, const char* pszText,
                      IDirect3DTexture8* pTexture)
{
    if (!pszText || !*pszText)
        return;
    g_TextureCache.SetTexture(0, pTexture);
    const DWORD dwColour = MakeAlphaWhite(fAlpha);
    constexpr int h = SPRITE_NUMBER_ROW_H;
    for (int i = 0; pszText[i]; ++i) {
        int gx = 0, w = 0;
        // An unknown character draws nothing but still takes up its place, since the position
        // below comes from i; pfScales, when given, is indexed the same way.
        if (!SpriteNumberGlyph(pszText[i], &gx, &w))
            continue;
        const float s = pfScales ? pfScales[i] : 1.0f;
        // Moves an enlarged glyph up: scale 2.0 gives -13 pixels, 1.0 gives 0.
        const int d = pfScales ? static_cast<int>((s - 1.0f) * 26.0f * -0.5f) : 0;
        SSprite sp;
        sp.Set(static_cast<SHORT>(-w / 2), static_cast<SHORT>(-h / 2), static_cast<SHORT>(w / 2),
               static_cast<SHORT>(h / 2), static_cast<float>(gx) / 256.0f, SPRITE_NUMBER_ROW_Y / 256.0f,
               static_cast<float>(gx + w) / 256.0f, (SPRITE_NUMBER_ROW_Y + h) / 256.0f, dwColour, 0);
        sp.SetPos(static_cast<SHORT>(x + SPRITE_NUMBER_ADVANCE * i), static_cast<SHORT>(y + d));
        sp.SetScale(s, s);
        sp.Draw();
    }
}

void DrawSheetCell(const SSheetCell& c, float x, float y, float w, float h, DWORD dwColour, float fTurn)
{
    SSprite s;
    s.Set(0, 0, static_cast<SHORT>(w), static_cast<SHORT>(h), SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w),
          SheetU(c.y + c.h), dwColour, 0);
    s.SetPos(static_cast<SHORT>(x), static_cast<SHORT>(y));
    s.SetRotation(fTurn);
    s.Draw();
}
