/*
 * Builds message byte strings through chained calls and fills the global font with drawn glyphs.
 * Each builder method appends to m_bytes and returns the object, so tokens stand in call order.
 * The font half generates every glyph from a coverage function and hands the finished set to
 * g_Font.
 */
#include "testkit/message_text.h"

#include "render/font.h"
#include "testkit/font_writer.h"

namespace testkit {

MessageText& MessageText::Raw(const std::string& bytes)
{
    m_bytes += bytes;
    return *this;
}

MessageText& MessageText::Char1(uint8_t by)
{
    m_bytes.push_back(static_cast<char>(by));
    return *this;
}

MessageText& MessageText::Char2(uint8_t lead, uint8_t trail)
{
    m_bytes.push_back(static_cast<char>(lead));
    m_bytes.push_back(static_cast<char>(trail));
    return *this;
}

MessageText& MessageText::Ctrl(uint8_t by) { return Char1(by); }

MessageText& MessageText::Color(uint8_t nn)
{
    m_bytes.push_back(0x07);
    m_bytes.push_back(static_cast<char>(nn));
    return *this;
}

MessageText& MessageText::Item(uint16_t id)
{
    // The id follows low byte first: item 600 (0x0258) gives 1F 58 02.
    m_bytes.push_back(0x1F);
    m_bytes.push_back(static_cast<char>(id & 0xFF));
    m_bytes.push_back(static_cast<char>(id >> 8));
    return *this;
}

MessageText& MessageText::Code(char letter, int n)
{
    m_bytes.push_back('#');
    // Code('R', 2) gives "#2R", while a negative number leaves the digits out and gives "#R".
    if (n >= 0)
        m_bytes += std::to_string(n);
    m_bytes.push_back(letter);
    return *this;
}

MessageText& MessageText::Ruby(int n, const std::string& text, bool bClosed)
{
    // Ruby(2, "ab") gives "#2Rab#"; an open one lacks the last '#'.
    Code('R', n);
    m_bytes += text;
    if (bClosed)
        m_bytes.push_back('#');
    return *this;
}

MessageText& MessageText::Fill(uint8_t by, int count)
{
    m_bytes.append(static_cast<size_t>(count), static_cast<char>(by));
    return *this;
}

std::vector<char> MessageText::Terminated() const
{
    std::vector<char> v(m_bytes.begin(), m_bytes.end());
    v.push_back('\0');
    // push_back may leave spare capacity behind the zero, and a read past the text would then stay
    // inside the allocation.
    v.shrink_to_fit();
    return v;
}

namespace {
constexpr int kFullCount[FONT_SIZE_COUNT] = {733, 7165, 7165, 7165, 3713, 3713};

// Values in sizes are indexes into the two tables, not pixel heights, and must lie below
// FONT_SIZE_COUNT.
void Install(const std::vector<int>& sizes, bool bBox)
{
    static const int kPixels[FONT_SIZE_COUNT] = {8, 12, 16, 20, 24, 32};
    for (int nSize : sizes) {
        const int s = kPixels[nSize];
        FontWriter w(s, kFullCount[nSize]);
        // Returns the coverage function for one glyph width: at 16 pixels a half glyph is 8 wide
        // but still 16 high. The inner lambda captures by value, because wd is gone once the outer
        // one returns.
        auto pattern = [bBox, s](int half) {
            const int wd = half ? s / 2 : s;
            return [bBox, s, wd](int x, int y) {
                if (bBox)
                    return (x == 0 || y == 0 || x == wd - 1 || y == s - 1) ? 15 : 0;
                return ((x == 0 && y == 0) || y == s - 1) ? 15 : 0;
            };
        };
        for (int n = 0; n < 192; ++n)
            w.SetHalf(n, pattern(1));
        for (int n = 0; n < kFullCount[nSize]; ++n)
            w.SetFull(n, pattern(0));
        g_Font.SetGlyphSet(nSize, w.Bytes().data(), static_cast<DWORD>(w.Bytes().size()));
    }
}
}  // namespace

void InstallMarkerFont(const std::vector<int>& sizes) { Install(sizes, false); }
void InstallBoxFont(const std::vector<int>& sizes) { Install(sizes, true); }

}  // namespace testkit
