// The six bitmap fonts (8 to 32 pixels, 4-bit coverage) and the drawing of
// Shift-JIS text into 16-bit A4R4G4B4 pixels.
#pragma once

#include <vector>

#include "win_types.h"

constexpr int FONT_SIZE_COUNT = 6;
constexpr int FONT_ARCHIVE = 32;
constexpr int FONT_COLOR_COUNT = 22;
constexpr int FONT_WEIGHT_NORMAL = 400;
constexpr int FONT_WEIGHT_BOLD = 700;

// Pixels in font s: the glyph cell size by size index.
int GetFontWidth(int nSize);
int GetFontHeight(int nSize);
int GetFontLineHeight(int nSize, BOOL bFlag);
// The lead-byte test of text drawing (0x80 counts as one).
bool IsFontLeadByte(BYTE c);
// Full-width glyph index of a two-byte code for the size, -1 when none.
int GetFontGlyphIndex(int nSize, WORD wCode);
// Bytes a font file of the size must hold.
DWORD GetFontFileSize(int nSize);
extern const WORD g_FontColors[FONT_COLOR_COUNT];

// A 16-bit image: pitch in bytes, first pixel, and its size in pixels.
struct SFontImage {
    int nPitch;
    WORD* pPixels;
    int nWidth;
    int nHeight;
};

class CFont {
public:
    void Initialize();
    void Release();
    // Glyph data of a size (tests and tools); false when the data is too
    // short for the layout.
    bool SetGlyphSet(int nSize, const BYTE* pData, DWORD dwLength);
    // Draws from pDest rightwards; nClipWidth and nClipHeight bound the
    // pixels right of and below pDest that may be written.
    void DrawText(const char* pszText, WORD* pDest, int nPitch, int nColor, int nClipWidth, int nClipHeight);

    bool m_bLoaded = false;
    int m_nSize = 2;
    int m_nWeight = FONT_WEIGHT_NORMAL;
    std::vector<BYTE> m_Glyphs[FONT_SIZE_COUNT];

    // BlendFontPixel for one colour, as tables by coverage and channel.
    struct SBlendTable {
        WORD wColor;
        BYTE byChannel[3][16][16];  // red, green, blue; [coverage][destination]
        void Build(WORD wColor);
        WORD Blend(WORD wDest, int nCoverage) const;
    };

private:
    void DrawGlyph(const BYTE* pGlyph, int nW, int nH, WORD* pDest, int nPitch, const SBlendTable& table,
                   int nClipW, int nClipH);
};

extern CFont g_Font;

void SetFontSize(int nSize);
void DrawFontText(const char* pszText, WORD* pDest, int nPitch, int nColor, int nClipWidth, int nClipHeight);
// Draws at pixel (x, y) of the image, clipped to it.
void DrawFontTextAt(const char* pszText, int x, int y, const SFontImage* pImage, int nColor);
// One coverage value (0..15) over a pixel with the colour (RGB444).
WORD BlendFontPixel(WORD wDest, int nCoverage, WORD wColor);
