// The six bitmap fonts (8 to 32 pixels): half-width glyphs for the single
// bytes 0x20-0xDF, full-width glyphs for every double-byte code the font
// file indexes, rasterised from Noto Sans CJK.
#include <cstdio>
#include <string>

#include "canvas.h"
#include "render/font.h"
#include "sample_data.h"
#include "sjis.h"
#include "testkit/font_writer.h"

namespace sample {

namespace {

// Whether the bytes are one well-formed UTF-8 character of two to four bytes.
bool IsOneUtf8Character(const std::string& s)
{
    const auto lead = s.empty() ? 0 : static_cast<uint8_t>(s[0]);
    const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || s.size() != n)
        return false;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80)
            return false;
    return true;
}

// The code point of a double-byte code; 0 for a code Shift-JIS leaves
// unassigned (the converter passes those bytes through unchanged, and they
// must not be read as some other character: rows 0x85 and 0x86 share their
// glyph places with row 0x81).
uint32_t CodePointOfSjis(const std::string& sjis)
{
    const std::string utf8 = VrnSjisToUtf8(sjis);
    return IsOneUtf8Character(utf8) ? CodePoints(utf8)[0] : 0;
}

bool IsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Whether glyph bytes have a pixel.
bool HasPixels(const std::vector<uint8_t>& file, size_t offset, size_t bytes)
{
    for (size_t i = offset; i < offset + bytes && i < file.size(); ++i)
        if (file[i])
            return true;
    return false;
}

// 4-bit coverage of a rendered cell.
testkit::FontWriter::Pattern Pattern(const std::vector<uint8_t>& cell, int w)
{
    return [&cell, w](int x, int y) { return cell[static_cast<size_t>(y) * w + x] * 15 / 255; };
}

}  // namespace

void AddFonts(SFolder& f)
{
    static const char* const kNames[FONT_SIZE_COUNT] = {"font8._da",  "font12._da", "font16._da",
                                                        "font20._da", "font24._da", "font32._da"};
    // Code points of the double-byte codes, looked up once for all sizes.
    std::vector<std::pair<uint16_t, uint32_t>> codes;
    for (int lead = 0x81; lead <= 0xEA; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
            if (const uint32_t cp = CodePointOfSjis(sjis))
                codes.emplace_back(static_cast<uint16_t>(lead << 8 | trail), cp);
        }
    }
    for (int size = 0; size < FONT_SIZE_COUNT; ++size) {
        const int s = GetFontWidth(size);
        const int fullCount = static_cast<int>((GetFontFileSize(size) - 48u * s * s) / (s * s / 2u));
        testkit::FontWriter writer(s, fullCount);
        for (int b = 0x20; b <= 0xDF; ++b) {
            const uint32_t cp = b < 0x7F ? static_cast<uint32_t>(b) : b >= 0xA1 ? 0xFF61u + (b - 0xA1) : 0;
            if (!cp)
                continue;
            const std::vector<uint8_t> cell = RenderGlyphCell(cp, s / 2, s);
            writer.SetHalf(b - 0x20, Pattern(cell, s / 2));
        }
        for (const auto& [code, cp] : codes) {
            const int n = GetFontGlyphIndex(size, code);
            if (n < 0 || n >= fullCount)
                continue;
            const std::vector<uint8_t> cell = RenderGlyphCell(cp, s, s);
            writer.SetFull(n, Pattern(cell, s));
        }
        f.archives.Append(FONT_ARCHIVE, kNames[size], writer.Bytes());
        f.fonts.push_back(writer.Bytes());
    }
}

bool CheckFontsCoverTexts(const SFolder& f)
{
    bool bOk = true;
    for (const std::string& text : SjisTexts()) {
        for (size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<uint8_t>(text[i]);
            const bool bDouble = IsSjisLead(b) && i + 1 < text.size();
            const uint16_t code = bDouble ? static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[i + 1])) : b;
            i += bDouble ? 1 : 0;
            // Blanks and the message codes below 0x20 draw nothing.
            if (code == 0x8140 || code <= 0x20)
                continue;
            for (int size = 0; size < FONT_SIZE_COUNT && size < static_cast<int>(f.fonts.size()); ++size) {
                const size_t s = static_cast<size_t>(GetFontWidth(size));
                const int n = bDouble ? GetFontGlyphIndex(size, code) : code - 0x20;
                // A size without a place for the code never draws it.
                if (n < 0 || (!bDouble && code > 0xDF))
                    continue;
                const size_t bytes = bDouble ? s * s / 2 : s * s / 4;
                const size_t offset = (bDouble ? 48 * s * s : 0) + static_cast<size_t>(n) * bytes;
                if (!HasPixels(f.fonts[static_cast<size_t>(size)], offset, bytes)) {
                    std::fprintf(stderr, "sample data: font %d has a blank glyph for %04X of \"%s\"\n", size,
                                 code, VrnSjisToUtf8(text).c_str());
                    bOk = false;
                }
            }
        }
    }
    return bOk;
}

}  // namespace sample
