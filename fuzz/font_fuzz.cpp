// Text drawing from arbitrary bytes: the first bytes choose size, weight,
// colour, position and a glyph-set length (short sets included), the rest
// is the text. Nothing may read past the glyph set or write outside the
// picture.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    static std::vector<BYTE> s_Sets[FONT_SIZE_COUNT];
    const int nSize = data[0] % FONT_SIZE_COUNT;
    if (s_Sets[nSize].empty()) {
        s_Sets[nSize].resize(GetFontFileSize(nSize));
        for (size_t i = 0; i < s_Sets[nSize].size(); ++i)
            s_Sets[nSize][i] = static_cast<BYTE>(i * 131 + 7);
    }
    CFont font;
    // A length below the layout's is refused; drawing then must be empty.
    const DWORD dwCut = static_cast<DWORD>(data[1]) * 4096u;
    const DWORD dwLen = dwCut < s_Sets[nSize].size() ? static_cast<DWORD>(s_Sets[nSize].size()) - dwCut : 0;
    font.SetGlyphSet(nSize, s_Sets[nSize].data(), dwLen);
    font.m_nSize = nSize;
    font.m_nWeight = (data[2] & 1) ? FONT_WEIGHT_BOLD : FONT_WEIGHT_NORMAL;
    const int nColor = static_cast<int8_t>(data[3]);
    const int w = 1 + data[4] % 96, h = 1 + data[5] % 40;
    std::vector<WORD> picture(static_cast<size_t>(w) * h);
    const std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
    const SFontImage img{w * 2 + 1, picture.data(), w, h};  // odd pitch: rounded down
    g_Font.m_Glyphs[nSize] = font.m_Glyphs[nSize];
    g_Font.m_nSize = nSize;
    DrawFontTextAt(text.c_str(), static_cast<int8_t>(data[4]) % 8, data[5] % 8, &img, nColor);
    font.DrawText(text.c_str(), picture.data(), w * 2, nColor, w, h);
    return 0;
}
