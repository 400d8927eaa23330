// The six bitmap fonts (8 to 32 pixels): half-width glyphs for the single
// bytes 0x20-0xDF, full-width glyphs for every double-byte code the font
// file indexes, rasterised from Noto Sans CJK.
#include <string>

#include "canvas.h"
#include "render/font.h"
#include "sample_data.h"
#include "sjis.h"
#include "testkit/font_writer.h"

namespace sample {

namespace {

uint32_t CodePointOfSjis(const std::string& sjis)
{
    const std::vector<uint32_t> cps = CodePoints(VrnSjisToUtf8(sjis));
    return cps.size() == 1 ? cps[0] : 0;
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
    }
}

}  // namespace sample
