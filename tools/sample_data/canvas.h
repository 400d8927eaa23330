// Pictures of the sample data, drawn in code: an A8R8G8B8 canvas with
// filled shapes and text rasterised through FreeType from Noto Sans CJK,
// and the 16-bit pixel layouts the game's pictures are stored in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

class CCanvas {
public:
    CCanvas(int w, int h, uint32_t argb = 0);
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    uint32_t& At(int x, int y) { return m_px[static_cast<size_t>(y) * m_w + x]; }
    uint32_t Get(int x, int y) const { return m_px[static_cast<size_t>(y) * m_w + x]; }

    void Fill(int x, int y, int w, int h, uint32_t argb);
    // A frame of the given thickness inside the rectangle.
    void Box(int x, int y, int w, int h, int t, uint32_t argb);
    // Top colour to bottom colour.
    void Gradient(int x, int y, int w, int h, uint32_t top, uint32_t bottom);
    void Disc(int cx, int cy, int r, uint32_t argb);
    // UTF-8 text with its top left at (x, y), blended over the canvas.
    // Returns the width drawn.
    int Text(int x, int y, int nPixels, const std::string& utf8, uint32_t argb);
    // Text centred on the point.
    void TextCentred(int cx, int cy, int nPixels, const std::string& utf8, uint32_t argb);
    static int TextWidth(int nPixels, const std::string& utf8);

    // Raw little-endian 16-bit pixels, row by row.
    std::vector<uint8_t> Argb4444() const;
    std::vector<uint8_t> Argb1555() const;
    // The rectangle of another canvas copied in.
    void Blit(const CCanvas& src, int x, int y);

private:
    int m_w, m_h;
    std::vector<uint32_t> m_px;
};

// Coverage 0..255 of one character cell of nCell x nCell pixels (or half
// as wide), the character standing on a common baseline; empty when the
// font has no such character.
std::vector<uint8_t> RenderGlyphCell(uint32_t codePoint, int nCellW, int nCellH);

// Blends src over dst (both A8R8G8B8) with an extra coverage 0..255.
uint32_t Blend(uint32_t dst, uint32_t src, int coverage);

// The code points of a UTF-8 string.
std::vector<uint32_t> CodePoints(const std::string& utf8);

}  // namespace sample
