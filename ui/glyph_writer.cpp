/*
 * Places text on a surface one character at a time, each step returning the x for the next.
 * PutLine handles the '%' codes and control bytes itself and passes the other bytes to
 * PutTextChar, which picks PutGlyph for double-byte and PutChar for single-byte characters;
 * PutPlain goes to those two directly. Each writer keeps its own font size but may share the font
 * object, so the size is put into the font again before each character. Call SetFont before
 * SetFontSize, since it resets the size.
 */
#include "ui/glyph_writer.h"

#include <cstring>

#include "core/frame_util.h"

namespace {
int ClampSize(int n) { return n < 0 ? 0 : (n >= FONT_SIZE_COUNT ? FONT_SIZE_COUNT - 1 : n); }

// A character of one or two bytes, drawn through the font's clipping.
void DrawCell(const BYTE* pBytes, int nCount, int x, int y, const SFontImage& image, int nColor)
{
    // With nCount 1 the second byte is not read, as PutChar passes the address of a single BYTE.
    char sz[3] = {static_cast<char>(pBytes[0]), nCount > 1 ? static_cast<char>(pBytes[1]) : '\0', '\0'};
    DrawFontTextAt(sz, x, y, &image, nColor);
}
}  // namespace

int GetTextLineStep(int nSize)
{
    // Sizes 4 and 5 have no step of their own: their glyph height plus 16.
    static const int kStep[FONT_SIZE_COUNT] = {20, 28, 36, 16, 40, 48};
    return kStep[ClampSize(nSize)];
}

// Static windows hold writers: the constructor touches no other global.
CTextLine::CTextLine() : m_pFont(&g_Font) {}

void CTextLine::SetSurface(const SFontImage* pImage)
{
    if (pImage)
        m_Surface = *pImage;
    else
        m_Surface = {0, nullptr, 0, 0};
}

void CTextLine::SetFont(CFont* pFont)
{
    m_pFont = pFont ? pFont : &g_Font;
    SetFontSize(2);
}

// The size is selected in the font when a character is drawn.
void CTextLine::SetFontSize(int nSize) { m_nFontSize = ClampSize(nSize); }

void CTextLine::Select() const
{
    if (m_pFont)
        m_pFont->m_nSize = m_nFontSize;
}

int CTextLine::ReadNumber(const BYTE*& p)
{
    // Wraps instead of overflowing on absurdly long digit strings.
    DWORD n = 0;
    // Leaves p on the first byte that is no digit: "12ab" gives 12 with p at 'a', and no digits at
    // all give 0.
    while (*p >= '0' && *p <= '9')
        n = n * 10 + static_cast<DWORD>(*p++ - '0');
    return static_cast<int>(n & 0x7FFFFFFF);
}

int CTextLine::PutGlyph(int x, int y, const BYTE* pText, int nColor)
{
    Select();
    // 0x81 0x40 is the full-width space in Shift-JIS. A missing second byte is not drawn either,
    // but x still advances.
    if (!(pText[0] == 0x81 && pText[1] == 0x40) && pText[1] != 0)
        DrawCell(pText, 2, x, y, m_Surface, nColor);
    return x + GetFontHeight(m_nFontSize);
}

int CTextLine::PutChar(int x, int y, BYTE by, int nColor)
{
    Select();
    if (by != ' ')
        DrawCell(&by, 1, x, y, m_Surface, nColor);
    return x + GetFontHeight(m_nFontSize) / 2;
}

int CTextLine::PutTextChar(int x, int y, const BYTE*& pText)
{
    const BYTE by = *pText;
    if (by == 0)
        return x;
    // These four bytes set the mode and take no width. They are tested before the mode, so that
    // mode 2 can be left again. Outside mode 2 a trail byte of the same value is not mistaken for
    // one, as pairs are consumed whole.
    switch (by) {
    case 0x40: m_nLineMode = 3; ++pText; return x;
    case 0x7C: m_nLineMode = 2; ++pText; return x;
    case 0xA2: m_nLineMode = 1; ++pText; return x;
    case 0xA3: m_nLineMode = 0; ++pText; return x;
    default: break;
    }
    if (m_nLineMode == 2) {
        ++pText;
        return PutChar(x, y, by, m_nColor);
    }
    if (IsSjisLeadByte(by)) {
        if (pText[1] == 0) {  // a lead byte at the end has no character
            ++pText;
            return x;
        }
        x = PutGlyph(x, y, pText, m_nColor);
        pText += 2;
        return x;
    }
    ++pText;
    // Of the single bytes from 0x80 up, only 0xA1 to 0xDD are drawn; the others are skipped
    // without advancing x.
    if (by >= 0x80 && (by < 0xA1 || by > 0xDD))
        return x;
    return PutChar(x, y, by, m_nColor);
}

int CTextLine::PutPlain(int x, int y, const BYTE* p, const BYTE* pEnd)
{
    while (p < pEnd && *p) {
        if (IsSjisLeadByte(*p)) {
            // A pair cut by pEnd or the zero byte ends the run, so nothing past the range is read.
            if (p + 1 >= pEnd || p[1] == 0)
                break;
            x = PutGlyph(x, y, p, m_nColor);
            p += 2;
        } else {
            const BYTE by = *p++;
            if (by < 0x20 || (by >= 0x80 && (by < 0xA1 || by > 0xDD)))
                continue;
            x = PutChar(x, y, by, m_nColor);
        }
    }
    return x;
}

// Collects digits from the lowest up, at most nDigits of them, then writes them in reverse. 1005
// with 3 digits keeps 5, 0, 0, drops the leading zeros and gives "5", or two blanks and the 5 with
// padding.
void CTextLine::FormatNumber(char* pszBuffer, int nValue, int nDigits, bool bNoPadding)
{
    if (nDigits < 1)
        nDigits = 1;
    // Ten digits hold the largest int and fill the digits array; the terminator makes eleven
    // bytes.
    if (nDigits > 10)
        nDigits = 10;
    DWORD v = nValue < 0 ? 0 : static_cast<DWORD>(nValue);
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < nDigits);
    // Leading zeros of the kept digits are not significant.
    while (n > 1 && digits[n - 1] == '0')
        --n;
    int out = 0;
    if (!bNoPadding)
        for (int i = n; i < nDigits; ++i)
            pszBuffer[out++] = ' ';
    while (n > 0)
        pszBuffer[out++] = digits[--n];
    pszBuffer[out] = '\0';
}

int CTextLine::PutNumber(int x, int y, int nValue, int nDigits, bool bNoPadding)
{
    char sz[12];
    FormatNumber(sz, nValue, nDigits, bNoPadding);
    for (const char* p = sz; *p; ++p)
        x = PutChar(x, y, static_cast<BYTE>(*p), m_nColor);
    return x;
}

int CTextLine::PutLine(int x, int y, const char* pszText, const STextArg* pArgs, int nArgs)
{
    m_nLineX = x;
    m_nLineY = y;
    m_nLineMode = 0;
    m_nNoPadding = 1;
    if (!pszText)
        return x;
    int nArg = 0;
    // A missing argument reads as zero and null: numbers print 0, %c and %s draw nothing.
    auto next = [&]() -> STextArg {
        if (pArgs && nArg < nArgs)
            return pArgs[nArg++];
        ++nArg;
        return STextArg{};
    };
    const BYTE* p = reinterpret_cast<const BYTE*>(pszText);
    while (*p) {
        const BYTE by = *p;
        if (by == '%') {
            ++p;
            const BYTE code = *p;
            if (code == 0)
                break;
            ++p;
            switch (code) {
            case 'c': {
                const DWORD w = next().dwValue;
                const BYTE ch[3] = {static_cast<BYTE>(w & 0xFF), static_cast<BYTE>((w >> 8) & 0xFF), 0};
                if (ch[0]) {
                    const BYTE* q = ch;
                    x = PutTextChar(x, y, q);
                }
                break;
            }
            case 's': {
                const STextArg a = next();
                // A field width makes the next text advance x by 4 pixels a unit, whatever its
                // length: "%$20%s" moves x by 80. It serves one text only.
                if (m_nFieldWidth) {
                    if (a.pData) {
                        // The copy keeps the nested text's line start, modes and size away from
                        // this line; only x comes back, so a line break inside it does not move y
                        // here. It is a plain CTextLine, without a derived class's overrides.
                        CTextLine nested(*this);
                        nested.PutLine(x, y, static_cast<const char*>(a.pData), a.pArgs, a.nArgs);
                    }
                    x += m_nFieldWidth * 4;
                    m_nFieldWidth = 0;
                } else if (a.pData) {
                    CTextLine nested(*this);
                    x = nested.PutLine(x, y, static_cast<const char*>(a.pData), a.pArgs, a.nArgs);
                }
                // The nested writer may have left another size in the shared font.
                Select();
                break;
            }
            case 'b': x = PutNumber(x, y, static_cast<int>(next().dwValue), 3, m_nNoPadding); break;
            case 'w': x = PutNumber(x, y, static_cast<int>(next().dwValue), 5, m_nNoPadding); break;
            case 'l': x = PutNumber(x, y, static_cast<int>(next().dwValue), 10, m_nNoPadding); break;
            case 'B': {
                const STextArg a = next();
                const int v = a.pData ? *static_cast<const BYTE*>(a.pData) : 0;
                x = PutNumber(x, y, v, 3, m_nNoPadding);
                break;
            }
            case 'W': {
                const STextArg a = next();
                const int v = a.pData ? *static_cast<const WORD*>(a.pData) : 0;
                x = PutNumber(x, y, v, 5, m_nNoPadding);
                break;
            }
            case 'L': {
                const STextArg a = next();
                const int v = a.pData ? *static_cast<const INT*>(a.pData) : 0;
                x = PutNumber(x, y, v, 10, m_nNoPadding);
                break;
            }
            case 'd':
            case 'D': {
                const BYTE nd = *p;
                if (nd == 0)
                    break;
                ++p;
                const STextArg a = next();
                // A character that is no digit still uses up its argument, so later codes keep
                // theirs.
                if (nd < '0' || nd > '9')
                    break;
                const int v = code == 'd' ? static_cast<int>(a.dwValue) : (a.pData ? *static_cast<const INT*>(a.pData) : 0);
                // "%d3" with 1234 prints 234; a digit count of 0 stands for ten.
                x = PutNumber(x, y, v, nd == '0' ? 10 : nd - '0', m_nNoPadding);
                break;
            }
            case '%': x = PutChar(x, y, '%', m_nColor); break;
            case '.': m_nNoPadding = 0; break;
            case '$': m_nFieldWidth = ReadNumber(p); break;
            default: break;
            }
            continue;
        }
        if (by >= 0x20) {
            x = PutTextChar(x, y, p);
            continue;
        }
        ++p;
        switch (by) {
        case 0x01:
        case 0x0A:
            // The step follows the size in force at the break, 36 pixels for size 2, and x returns
            // to the start of the call.
            m_nLineY += GetTextLineStep(m_nFontSize);
            y = m_nLineY;
            x = m_nLineX;
            break;
        case 0x0B: SetFontSize(2); break;
        case 0x0E: SetFontSize(1); break;
        default: break;
        }
    }
    return x;
}
