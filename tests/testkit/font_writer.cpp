/*
 * Packs glyph patterns into one zero-filled byte buffer, half-width glyphs first, two pixels to a
 * byte.
 */
#include "testkit/font_writer.h"

namespace testkit {

// With s = 16 a half glyph takes 64 bytes, so full glyphs of 128 bytes start at 12288.
FontWriter::FontWriter(int s, int fullCount)
    : m_s(s), m_bytes(static_cast<size_t>(48 * s * s) + static_cast<size_t>(fullCount) * s * s / 2, 0)
{
}

void FontWriter::Put(size_t offset, int w, const Pattern& pattern)
{
    for (int y = 0; y < m_s; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t c = static_cast<uint8_t>(pattern(x, y) & 0xF);
            // A glyph number past the buffer's end throws here.
            uint8_t& b = m_bytes.at(offset + static_cast<size_t>(y * w + x) / 2);
            b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | c) : static_cast<uint8_t>((b & 0x0F) | (c << 4));
        }
}

void FontWriter::SetHalf(int n, const Pattern& pattern)
{
    Put(static_cast<size_t>(n) * m_s * m_s / 4, m_s / 2, pattern);
}

void FontWriter::SetFull(int n, const Pattern& pattern)
{
    Put(static_cast<size_t>(48 * m_s * m_s) + static_cast<size_t>(n) * m_s * m_s / 2, m_s, pattern);
}

}  // namespace testkit
