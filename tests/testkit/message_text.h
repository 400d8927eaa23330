// Builds message texts token by token (characters, control bytes, '#'
// codes, items, ruby) and installs a synthetic font whose glyphs mark their
// cells, so that typed positions can be read back from a surface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

class MessageText {
public:
    // Raw bytes as they stand (Shift-JIS).
    MessageText& Raw(const std::string& bytes);
    MessageText& Char1(uint8_t by);
    MessageText& Char2(uint8_t lead, uint8_t trail);
    MessageText& Ctrl(uint8_t by);
    MessageText& NewLine() { return Ctrl(0x01); }
    MessageText& Wait() { return Ctrl(0x02); }
    MessageText& Page() { return Ctrl(0x03); }
    MessageText& Color(uint8_t nn);
    MessageText& Item(uint16_t id);
    // '#', the number (none when negative), the letter.
    MessageText& Code(char letter, int n = -1);
    // '#nR', the ruby text and, when closed, its '#'.
    MessageText& Ruby(int n, const std::string& text, bool bClosed = true);
    // Repeats a one-byte character.
    MessageText& Fill(uint8_t by, int count);

    // The bytes without the terminating zero.
    const std::string& Bytes() const { return m_bytes; }
    // The text with its zero at the very end of its own allocation, so that
    // any read past the zero is caught by the address sanitizer.
    std::vector<char> Terminated() const;

private:
    std::string m_bytes;
};

// Installs glyph sets of the given sizes into the global font: every glyph
// has full coverage on its top-left pixel and on its bottom row, so a drawn
// character shows where its cell starts and where the line's bottom is.
void InstallMarkerFont(const std::vector<int>& sizes);
// The same with glyphs that fill a box outline (readable in a picture).
void InstallBoxFont(const std::vector<int>& sizes);

}  // namespace testkit
