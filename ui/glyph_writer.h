// The glyph writer: characters and formatted lines into a 16-bit text
// surface, clipped to it. Lines carry their own '%' codes whose arguments
// come from a typed argument list.
#pragma once

#include "render/font.h"
#include "win_types.h"

// One argument of PutLine: a value, or a pointer for %s (text), %B (u8),
// %W (u16), %L and %D (i32). %s may carry the nested text's own arguments.
struct STextArg {
    DWORD dwValue = 0;
    const void* pData = nullptr;
    const STextArg* pArgs = nullptr;
    int nArgs = 0;
};

class CTextLine {
public:
    CTextLine();
    virtual ~CTextLine() = default;

    // The surface written into; positions are pixels in it.
    void SetSurface(const SFontImage* pImage);
    const SFontImage& GetSurface() const { return m_Surface; }

    // Writes the line from (x, y) and returns the x after it; line breaks
    // move the line start down (see GetLineY).
    virtual int PutLine(int x, int y, const char* pszText, const STextArg* pArgs = nullptr, int nArgs = 0);
    // A two-byte character (not drawn for the full-width space); returns x
    // advanced by the glyph size.
    virtual int PutGlyph(int x, int y, const BYTE* pText, int nColor);
    // A one-byte character (not drawn for the space); returns x advanced by
    // half the glyph size.
    int PutChar(int x, int y, BYTE by, int nColor);
    // One character at the text position with the line-mode bytes; moves the
    // position past it and returns the new x. Stops at a zero byte.
    int PutTextChar(int x, int y, const BYTE*& pText);
    // The text drawn as plain characters (no '%' codes); characters that
    // would start left of the surface are left out.
    int PutPlain(int x, int y, const BYTE* pText, const BYTE* pEnd);

    void SetColor(int nColor) { m_nColor = nColor; }
    int GetColor() const { return m_nColor; }
    void SetFont(CFont* pFont);
    void SetFontSize(int nSize);
    int GetFontSize() const { return m_nFontSize; }
    static int ReadNumber(const BYTE*& p);
    void ResetLineMode() { m_nLineMode = 0; }
    int GetLineMode() const { return m_nLineMode; }
    int GetLineY() const { return m_nLineY; }

    // The value's low decimal digits (at most nDigits); padded right-aligned
    // with blanks, or only the significant ones; 0 gives "0". Negative
    // values count as 0. pszBuffer holds at least 12 bytes.
    static void FormatNumber(char* pszBuffer, int nValue, int nDigits, bool bNoPadding);
    int PutNumber(int x, int y, int nValue, int nDigits, bool bNoPadding);

    int m_nColor = 0;
    int m_nReserved1 = 0;
    int m_nLineMode = 0;
    int m_nNoPadding = 1;
    int m_nReserved2 = 0;
    int m_nFieldWidth = 0;
    int m_nLineX = 0;
    int m_nLineY = 0;
    CFont* m_pFont = nullptr;
    int m_nFontSize = 2;
    const BYTE* m_pText = nullptr;

private:
    void Select() const;
    SFontImage m_Surface = {0, nullptr, 0, 0};
};

// Pixel step of a line break in PutLine for a font size.
int GetTextLineStep(int nSize);
