/*
 * Draws Shift-JIS text by blending 4-bit glyph coverage into A4R4G4B4 pixels. Initialize unpacks
 * each font file into its own vector; text drawing then picks the vector by m_nSize, turns each
 * character into an offset in it and blends the cell through a table built for the text colour. A
 * size whose file did not load has an empty vector: its text advances the pen but writes nothing.
 */
#include "render/font.h"

#include <algorithm>
#include <cstdio>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/work_memory.h"

namespace {
constexpr int kGlyphPixels[FONT_SIZE_COUNT] = {8, 12, 16, 20, 24, 32};
constexpr int kLineHeightFlag[FONT_SIZE_COUNT] = {16, 20, 24, 28, 32, 40};
constexpr int kLineHeight[FONT_SIZE_COUNT] = {10, 14, 20, 24, 28, 36};
constexpr const char* kFontFiles[FONT_SIZE_COUNT] = {"font8._da",  "font12._da", "font16._da",
                                                     "font20._da", "font24._da", "font32._da"};
// First glyph index for lead bytes 0x81 to 0x87. Code 0x879C gives 640 + (0x9C - 0x40) = 732, and
// the next block, from 0x889F, goes on at 733.
constexpr WORD kRowBase[7] = {0, 184, 362, 513, 0, 0, 640};
// The largest font file is about 2 MB.
constexpr DWORD kLoadCapacity = 4u << 20;

int ClampSize(int nSize)
{
    return nSize < 0 ? 0 : (nSize >= FONT_SIZE_COUNT ? FONT_SIZE_COUNT - 1 : nSize);
}

// These are the indices of the last code GetFontGlyphIndex accepts for the size: 0x879C gives 732,
// 0x9872 gives 3712 and 0xEAA4 gives 7164. Change both together, since the required file size is
// computed from here.
int LastGlyphIndex(int nSize)
{
    switch (nSize) {
    case 0: return 732;
    case 4:
    case 5: return 3712;
    default: return 7164;
    }
}
}  // namespace

const WORD g_FontColors[FONT_COLOR_COUNT] = {0xFFF, 0xFC7, 0xF52, 0x8CF, 0xFB4, 0x8F9, 0x888, 0xFEE,
                                             0x853, 0x333, 0xCA8, 0xFDB, 0xACE, 0xCFF, 0x56B, 0x632,
                                             0x135, 0x357, 0xBBB, 0x000, 0xBFB, 0xFBB};

CFont g_Font;

int GetFontWidth(int nSize)
{
    return kGlyphPixels[ClampSize(nSize)];
}

int GetFontHeight(int nSize)
{
    return kGlyphPixels[ClampSize(nSize)];
}

int GetFontLineHeight(int nSize, BOOL bFlag)
{
    return bFlag ? kLineHeightFlag[ClampSize(nSize)] : kLineHeight[ClampSize(nSize)];
}

// Bytes 0xA0 to 0xDF stay single, as Shift-JIS keeps its half-width katakana there.
bool IsFontLeadByte(BYTE c)
{
    return (c >= 0x80 && c <= 0x9F) || c >= 0xE0;
}

int GetFontGlyphIndex(int nSize, WORD wCode)
{
    const int L = wCode >> 8, T = wCode & 0xFF;
    if (T < 0x40 || T > 0xFC)
        return -1;
    int n;
    if (L >= 0x81 && L <= 0x87) {
        if (wCode > 0x879C)
            return -1;
        n = kRowBase[L - 0x81] + (T - 0x40);
    } else if (L == 0x88) {
        if (wCode < 0x889F)
            return -1;
        n = 733 + (wCode - 0x889F);
    } else if (L >= 0x89 && L <= 0x9F) {
        // Each lead byte has 189 slots, for trail bytes 0x40 to 0xFC. Code 0x8940 gives 827, right
        // after 0x88FC at 826.
        n = 827 + (L - 0x89) * 189 + (T - 0x40);
    } else if (L >= 0xE0 && L <= 0xEA) {
        if (wCode > 0xEAA4)
            return -1;
        n = 5174 + (L - 0xE0) * 189 + (T - 0x40);
    } else {
        return -1;
    }
    const int s = ClampSize(nSize);
    if ((s == 4 || s == 5) && wCode > 0x9872)
        return -1;
    if (s == 0 && wCode > 0x879C)
        return -1;
    return n;
}

DWORD GetFontFileSize(int nSize)
{
    const DWORD s = static_cast<DWORD>(kGlyphPixels[ClampSize(nSize)]);
    // The 192 half-width glyphs (0x20 to 0xDF) take s * s / 4 bytes each, 48 * s * s together;
    // full-width ones take s * s / 2. At 8 pixels that is 3072 + 733 * 32 = 26528 bytes.
    return 48 * s * s + static_cast<DWORD>(LastGlyphIndex(ClampSize(nSize)) + 1) * s * s / 2;
}

bool CFont::SetGlyphSet(int nSize, const BYTE* pData, DWORD dwLength)
{
    if (nSize < 0 || nSize >= FONT_SIZE_COUNT)
        return false;
    // Cleared before the length test, so data that is too short leaves the size empty instead of
    // keeping the old glyphs.
    m_Glyphs[nSize].clear();
    if (dwLength < GetFontFileSize(nSize))
        return false;
    m_Glyphs[nSize].assign(pData, pData + dwLength);
    return true;
}

void CFont::Initialize()
{
    // The shared load buffer; a buffer of its own only without the work
    // areas.
    std::vector<BYTE> own;
    BYTE* pBuffer = g_pBuffWork;
    static_assert(kLoadCapacity <= WORK_READ_BUFF_OFFSET);
    if (!pBuffer) {
        own.resize(kLoadCapacity);
        pBuffer = own.data();
    }
    for (int i = 0; i < FONT_SIZE_COUNT; ++i) {
        const DWORD n = LoadDataNameBZ(pBuffer, FONT_ARCHIVE, kFontFiles[i], kLoadCapacity);
        if (n == 0) {
            DebugPrintf("CFont:: Initialize() Load '%s' Failed.\n", kFontFiles[i]);
            m_Glyphs[i].clear();
            continue;
        }
        // A short file would have its last glyphs read past its end.
        if (!SetGlyphSet(i, pBuffer, n))
            DebugPrintf("CFont:: Initialize() '%s' is %u bytes, %u needed.\n", kFontFiles[i],
                        static_cast<unsigned>(n), static_cast<unsigned>(GetFontFileSize(i)));
    }
    // Set even when some files failed; whether a size can be drawn depends on its own vector, not
    // on this flag.
    m_bLoaded = true;
    m_nSize = 2;
    m_nWeight = FONT_WEIGHT_NORMAL;
}

void CFont::Release()
{
    if (!m_bLoaded)
        return;
    for (auto& g : m_Glyphs) {
        g.clear();
        g.shrink_to_fit();
    }
    m_bLoaded = false;
}

// A pixel with zero alpha takes the text colour outright, with the coverage as its alpha.
// Otherwise alpha adds up to at most 15 and each channel moves toward the colour by coverage / 15,
// cut to a whole number: 0x8000 with coverage 8 and colour 0xAAA gives 0xF555.
WORD BlendFontPixel(WORD wDest, int nCoverage, WORD wColor)
{
    const int dA = wDest >> 12;
    if (dA == 0)
        return static_cast<WORD>((nCoverage << 12) | (wColor & 0xFFF));
    const float x = static_cast<float>(nCoverage) * 0.06666667f;
    const int a = std::min(dA + nCoverage, 15);
    WORD out = static_cast<WORD>(a << 12);
    for (int shift = 8; shift >= 0; shift -= 4) {
        const float d = static_cast<float>((wDest >> shift) & 0xF), c = static_cast<float>((wColor >> shift) & 0xF);
        out = static_cast<WORD>(out | (static_cast<int>((1.0f - x) * d + x * c) << shift));
    }
    return out;
}

void CFont::SBlendTable::Build(WORD wColorIn)
{
    wColor = wColorIn;
    for (int ch = 0; ch < 3; ++ch) {
        const int shift = 8 - 4 * ch;
        for (int a = 0; a < 16; ++a)
            for (int d = 0; d < 16; ++d)
                byChannel[ch][a][d] =
                    static_cast<BYTE>((BlendFontPixel(static_cast<WORD>(0x1000 | (d << shift)), a, wColor) >> shift) & 0xF);
    }
}

// Must match BlendFontPixel for the table's colour. The zero-alpha case and the alpha sum are not
// in the tables, so they are repeated here.
WORD CFont::SBlendTable::Blend(WORD wDest, int a) const
{
    const int dA = wDest >> 12;
    if (dA == 0)
        return static_cast<WORD>((a << 12) | (wColor & 0xFFF));
    const int na = dA + a > 15 ? 15 : dA + a;
    return static_cast<WORD>((na << 12) | (byChannel[0][a][(wDest >> 8) & 0xF] << 8) |
                             (byChannel[1][a][(wDest >> 4) & 0xF] << 4) | byChannel[2][a][wDest & 0xF]);
}

void CFont::DrawGlyph(const BYTE* pGlyph, int nW, int nH, WORD* pDest, int nPitch, const SBlendTable& table,
                      int nClipW, int nClipH)
{
    // The cell is the stored size, so the 16.16 sampling steps are exactly
    // one stored pixel per target pixel.
    const int w = std::min(nW, nClipW), h = std::min(nH, nClipH);
    const int nRowBytes = nW / 2;
    for (int y = 0; y < h; ++y) {
        const BYTE* pRow = pGlyph + y * nRowBytes;
        // An odd pitch is rounded down, so that each row starts on a whole 16-bit pixel.
        WORD* pOut = reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(pDest) + y * (nPitch / 2) * 2);
        for (int x = 0; x < w; ++x) {
            const BYTE b = pRow[x >> 1];
            // Two pixels share a byte, the left one in the high nibble.
            const int a = (x & 1) ? (b & 0xF) : (b >> 4);
            pOut[x] = table.Blend(pOut[x], a);
        }
    }
}

void CFont::DrawText(const char* pszText, WORD* pDest, int nPitch, int nColor, int nClipWidth, int nClipHeight)
{
    if (!pszText || !pDest)
        return;
    if (nColor < 0 || nColor >= FONT_COLOR_COUNT)
        nColor = 0;
    SBlendTable table;
    table.Build(g_FontColors[nColor]);
    const int nSize = ClampSize(m_nSize);
    const int s = kGlyphPixels[nSize];
    const std::vector<BYTE>& set = m_Glyphs[nSize];
    const bool bBold = m_nWeight == FONT_WEIGHT_BOLD;
    const DWORD dwHalfBytes = static_cast<DWORD>(s * s / 4), dwFullBytes = static_cast<DWORD>(s * s / 2);
    // Full-width glyphs follow the 192 half-width ones. At 16 pixels 'A' lies at (0x41 - 0x20) *
    // 64 = 2112, and the full-width part starts at 12288.
    const DWORD dwFullBase = 48u * static_cast<DWORD>(s * s);
    const BYTE* p = reinterpret_cast<const BYTE*>(pszText);
    int pen = 0;
    while (*p) {
        const BYTE* pGlyph = nullptr;
        int w, adv;
        if (IsFontLeadByte(*p)) {
            // A lead byte at the end of the string stops the drawing; stepping two bytes would
            // pass the terminator.
            if (!p[1])
                break;
            const int n = GetFontGlyphIndex(nSize, static_cast<WORD>((p[0] << 8) | p[1]));
            const DWORD off = dwFullBase + static_cast<DWORD>(n) * dwFullBytes;
            // For index -1 the unsigned offset is meaningless, so the sign is tested before it is
            // used.
            if (n >= 0 && off + dwFullBytes <= set.size())
                pGlyph = set.data() + off;
            w = s;
            adv = s;
            p += 2;
        } else {
            const DWORD off = static_cast<DWORD>(*p - 0x20) * dwHalfBytes;
            // Bytes outside 0x20 to 0xDF draw nothing but still advance half a cell, line breaks
            // included.
            if (*p >= 0x20 && *p <= 0xDF && off + dwHalfBytes <= set.size())
                pGlyph = set.data() + off;
            w = s / 2;
            adv = s / 2;
            p += 1;
        }
        if (pGlyph) {
            // Bold draws the glyph again one pixel to the right, where the coverage adds up; the
            // advance stays the same.
            for (int copy = 0; copy < (bBold ? 2 : 1); ++copy) {
                const int x = pen + copy;
                if (x < nClipWidth)
                    DrawGlyph(pGlyph, w, s, pDest + x, nPitch, table, nClipWidth - x, nClipHeight);
            }
        }
        pen += adv;
        if (pen >= nClipWidth)
            break;
    }
}

void SetFontSize(int nSize)
{
    g_Font.m_nSize = ClampSize(nSize);
}

void DrawFontText(const char* pszText, WORD* pDest, int nPitch, int nColor, int nClipWidth, int nClipHeight)
{
    g_Font.DrawText(pszText, pDest, nPitch, nColor, nClipWidth, nClipHeight);
}

void DrawFontTextAt(const char* pszText, int x, int y, const SFontImage* pImage, int nColor)
{
    // A start outside the image draws nothing at all, even if the text would reach into it; only
    // the right and bottom edges clip.
    if (!pImage || !pImage->pPixels || x < 0 || y < 0 || x >= pImage->nWidth || y >= pImage->nHeight)
        return;
    const int nPitch = pImage->nPitch & ~1;
    WORD* pDest = reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(pImage->pPixels) + y * nPitch) + x;
    g_Font.DrawText(pszText, pDest, nPitch, nColor, pImage->nWidth - x, pImage->nHeight - y);
}
