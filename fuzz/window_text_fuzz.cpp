// Window text from arbitrary bytes (script texts reach the windows as they
// stand): the first bytes choose font size, window size, position and flags,
// the rest is the text, cut into item lines, drawn row by row and drawn
// with its '#' codes. Nothing may read past the text or write outside the
// window's surface or item lines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/font.h"
#include "ui/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    static std::vector<WORD> s_Sheet(256 * 256, 0xF0F0);
    static std::vector<BYTE> s_Sets[FONT_SIZE_COUNT];
    const int nSize = data[0] % FONT_SIZE_COUNT;
    if (s_Sets[nSize].empty()) {
        s_Sets[nSize].resize(GetFontFileSize(nSize));
        for (size_t i = 0; i < s_Sets[nSize].size(); ++i)
            s_Sets[nSize][i] = static_cast<BYTE>(i * 131 + 7);
        g_Font.SetGlyphSet(nSize, s_Sets[nSize].data(), static_cast<DWORD>(s_Sets[nSize].size()));
    }
    SetIconSheet(s_Sheet.data());

    CWindow w;
    w.m_bTallLines = data[1] & 1;
    w.SetFontSize(nSize);
    w.m_nHeader = (data[1] >> 1) & 31;
    SWindowLayout l = {0, 0, 1 + data[2] % 12, 1 + data[3] % 64, 1, 0, 0, 0, nullptr, nullptr};
    w.SetLayout(&l);
    // The surface in plain memory: width x (height + 1) pixels.
    std::vector<WORD> surface(static_cast<size_t>(w.m_nWidth) * (w.m_nHeight + 1));
    w.m_pLockedBits = surface.data();
    w.m_nPitch = w.m_nWidth;

    // Two zeros after the text: a colour code's argument may be the first.
    std::vector<char> text(data + 6, data + size);
    text.push_back(0);
    text.push_back(0);
    w.SetText(text.data());
    w.m_wState |= WINDOW_DIRTY;
    w.m_nTop = data[4] % 4;
    w.DrawContents();
    w.PutTextCodes(static_cast<int8_t>(data[4]), static_cast<int8_t>(data[5]), text.data(), data[5] % 24,
                   (data[5] & 0x80) ? FONT_WEIGHT_BOLD : FONT_WEIGHT_NORMAL, data[4] & 1);
    w.PutText(data[4] % 64, data[5] % 64, text.data(), 0, FONT_WEIGHT_NORMAL);
    w.m_pLockedBits = nullptr;
    SetIconSheet(nullptr);
    return 0;
}
