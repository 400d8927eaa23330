// Builds bitmap-font files: 192 half-width glyphs of s/2 by s pixels, then
// full-width glyphs of s by s, 4-bit coverage, left pixel in the high
// nibble. Glyphs not set are empty.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace testkit {

class FontWriter {
public:
    // s: glyph size in pixels; fullCount: full-width glyphs in the file.
    FontWriter(int s, int fullCount);
    // Coverage 0..15 of pixel (x, y) of the glyph.
    using Pattern = std::function<int(int x, int y)>;
    void SetHalf(int n, const Pattern& pattern);
    void SetFull(int n, const Pattern& pattern);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    int Size() const { return m_s; }

private:
    void Put(size_t offset, int w, const Pattern& pattern);
    int m_s;
    std::vector<uint8_t> m_bytes;
};

}  // namespace testkit
