/*
 * Draws pictures in memory as 32-bit ARGB pixels and packs them into 16-bit texture bytes. Shapes
 * and copies overwrite pixels, alpha included; only text is blended over what is there, so
 * backgrounds must be drawn before their lettering. A string is split into code points, each glyph
 * is rendered by FreeType, and its grey coverage goes through the blend pixel by pixel. Text
 * routines share one font face whose pixel size and glyph slot change with each use, so each sets
 * its size first and reads a glyph before loading the next.
 */
#include "canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sample {

namespace {

const char* const kFontPaths[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto-cjk/NotoSansCJK-Regular.ttc",
};

// The Japanese face of the collection, opened once.
FT_Face Face()
{
    static FT_Library s_lib = nullptr;
    static FT_Face s_face = nullptr;
    static bool s_tried = false;
    if (s_tried)
        return s_face;
    // Set before the attempt, so a failed library start is not retried: later calls return the
    // null face at once.
    s_tried = true;
    if (FT_Init_FreeType(&s_lib) != 0)
        return nullptr;
    for (const char* path : kFontPaths) {
        // Face 0 is opened only to learn how many faces the collection holds, then released.
        FT_Face first = nullptr;
        if (FT_New_Face(s_lib, path, 0, &first) != 0)
            continue;
        const long faces = first->num_faces;
        FT_Done_Face(first);
        for (long i = 0; i < faces; ++i) {
            FT_Face f = nullptr;
            if (FT_New_Face(s_lib, path, i, &f) != 0)
                continue;
            if (f->family_name && std::strstr(f->family_name, " JP")) {
                s_face = f;
                return s_face;
            }
            FT_Done_Face(f);
        }
        // With no face named for Japanese, the collection's first face serves; the next path is
        // tried only if that fails to open too.
        if (FT_New_Face(s_lib, path, 0, &s_face) == 0)
            return s_face;
    }
    std::fprintf(stderr, "sample data: Noto Sans CJK not found (Debian package fonts-noto-cjk)\n");
    std::exit(1);
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

std::vector<uint32_t> CodePoints(const std::string& s)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length. For E3 83 8F, n is 3 and the parts 3, 3 and
        // 0x0F join to 0x30CF.
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        // The size check keeps a sequence cut off by the end of the string from reading past it.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

// Source-over with straight alpha, the glyph's coverage scaling the source's alpha. Opaque white
// at coverage 128 over a clear pixel gives 0x80FFFFFF: dividing by the resulting alpha keeps the
// edge white instead of darkening it.
uint32_t Blend(uint32_t dst, uint32_t src, int coverage)
{
    const int a = Channel(src, 24) * coverage / 255;
    if (a <= 0)
        return dst;
    const int da = Channel(dst, 24);
    const int oa = a + da * (255 - a) / 255;
    uint32_t out = static_cast<uint32_t>(oa) << 24;
    for (int shift : {16, 8, 0}) {
        const int c = oa ? (Channel(src, shift) * a + Channel(dst, shift) * da * (255 - a) / 255) / oa : 0;
        out |= static_cast<uint32_t>(std::clamp(c, 0, 255)) << shift;
    }
    return out;
}

CCanvas::CCanvas(int w, int h, uint32_t argb) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, argb) {}

// Clipped to the canvas: x -2 with width 5 paints columns 0 to 2, and a zero or negative size
// paints nothing.
void CCanvas::Fill(int x, int y, int w, int h, uint32_t argb)
{
    for (int j = std::max(0, y); j < std::min(m_h, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(m_w, x + w); ++i)
            At(i, j) = argb;
}

// The frame lies wholly inside the rectangle, t pixels thick.
void CCanvas::Box(int x, int y, int w, int h, int t, uint32_t argb)
{
    Fill(x, y, w, t, argb);
    Fill(x, y + h - t, w, t, argb);
    Fill(x, y, t, h, argb);
    Fill(x + w - t, y, t, h, argb);
}

void CCanvas::Gradient(int x, int y, int w, int h, uint32_t top, uint32_t bottom)
{
    for (int j = 0; j < h; ++j) {
        uint32_t c = 0;
        for (int shift : {24, 16, 8, 0}) {
            // Both end rows get their exact colours: from 48 to 16 over 5 rows gives 48, 40, 32,
            // 24, 16. The max avoids dividing by zero for a single row, which takes the top
            // colour.
            const int v = Channel(top, shift) + (Channel(bottom, shift) - Channel(top, shift)) * j / std::max(1, h - 1);
            c |= static_cast<uint32_t>(v) << shift;
        }
        Fill(x, y + j, w, 1, c);
    }
}

// Hard-edged and 2r + 1 pixels across, centre included.
void CCanvas::Disc(int cx, int cy, int r, uint32_t argb)
{
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
            if (i * i + j * j <= r * r && cx + i >= 0 && cy + j >= 0 && cx + i < m_w && cy + j < m_h)
                At(cx + i, cy + j) = argb;
}

// Returns one coverage byte per pixel, row by row. A character that the font lacks or that fails
// to load leaves the cell all zero.
std::vector<uint8_t> RenderGlyphCell(uint32_t cp, int nCellW, int nCellH)
{
    std::vector<uint8_t> cell(static_cast<size_t>(nCellW) * nCellH, 0);
    FT_Face face = Face();
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(nCellH)) != 0)
        return cell;
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0)
        return cell;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // The baseline sits where the face's ascent puts it in a cell of the
    // font's em height; narrow glyphs are centred.
    const int baseline = static_cast<int>(nCellH * 0.88);
    const int advance = static_cast<int>(g->advance.x >> 6);
    // An advance of 10 in a 16-wide cell leaves a margin of 3; one wider than the cell starts from
    // margin 0 and is clipped on the right.
    const int left = (nCellW - std::min(advance, nCellW)) / 2 + g->bitmap_left;
    const int top = baseline - g->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c) {
            const int x = left + static_cast<int>(c), y = top + static_cast<int>(r);
            if (x < 0 || y < 0 || x >= nCellW || y >= nCellH)
                continue;
            uint8_t& v = cell[static_cast<size_t>(y) * nCellW + x];
            // Rows are stepped by pitch, since FreeType may pad them beyond the width.
            v = std::max(v, bm.buffer[static_cast<size_t>(r) * static_cast<size_t>(bm.pitch) + c]);
        }
    return cell;
}

// Adds up the same whole-pixel advances as Text, so centring agrees with what is drawn.
int CCanvas::TextWidth(int nPixels, const std::string& utf8)
{
    FT_Face face = Face();
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(nPixels));
    int w = 0;
    for (uint32_t cp : CodePoints(utf8))
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0)
            w += static_cast<int>(face->glyph->advance.x >> 6);
    return w;
}

// y is the top of the em, not the baseline. Clipped glyphs still move the pen, so the returned
// width doesn't depend on the canvas edges.
int CCanvas::Text(int x, int y, int nPixels, const std::string& utf8, uint32_t argb)
{
    FT_Face face = Face();
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(nPixels));
    const int baseline = y + static_cast<int>(nPixels * 0.88);
    int pen = x;
    for (uint32_t cp : CodePoints(utf8)) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                const int px = pen + g->bitmap_left + static_cast<int>(c);
                const int py = baseline - g->bitmap_top + static_cast<int>(r);
                if (px < 0 || py < 0 || px >= m_w || py >= m_h)
                    continue;
                At(px, py) = Blend(At(px, py), argb, bm.buffer[static_cast<size_t>(r) * static_cast<size_t>(bm.pitch) + c]);
            }
        pen += static_cast<int>(g->advance.x >> 6);
    }
    return pen - x;
}

void CCanvas::TextCentred(int cx, int cy, int nPixels, const std::string& utf8, uint32_t argb)
{
    Text(cx - TextWidth(nPixels, utf8) / 2, cy - nPixels / 2, nPixels, utf8, argb);
}

// Keeps each channel's high four bits, low byte first: 0xFFD08040 becomes 0xFD84, stored as 84 FD.
std::vector<uint8_t> CCanvas::Argb4444() const
{
    std::vector<uint8_t> out(m_px.size() * 2);
    for (size_t i = 0; i < m_px.size(); ++i) {
        const uint32_t c = m_px[i];
        const uint16_t v = static_cast<uint16_t>(((c >> 28) & 0xF) << 12 | ((c >> 20) & 0xF) << 8 |
                                                 ((c >> 12) & 0xF) << 4 | ((c >> 4) & 0xF));
        out[i * 2] = static_cast<uint8_t>(v);
        out[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    return out;
}

// Alpha shrinks to its top bit, so 0x80 and above is opaque and anything lower clear. Colours keep
// five bits: 0xFFD08040 becomes 0xEA08.
std::vector<uint8_t> CCanvas::Argb1555() const
{
    std::vector<uint8_t> out(m_px.size() * 2);
    for (size_t i = 0; i < m_px.size(); ++i) {
        const uint32_t c = m_px[i];
        const uint16_t v = static_cast<uint16_t>(((c >> 31) & 1) << 15 | ((c >> 19) & 0x1F) << 10 |
                                                 ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F));
        out[i * 2] = static_cast<uint8_t>(v);
        out[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    return out;
}

// Copies without blending, so clear source pixels erase what lies beneath; parts outside the
// canvas are dropped.
void CCanvas::Blit(const CCanvas& src, int x, int y)
{
    for (int j = 0; j < src.Height(); ++j)
        for (int i = 0; i < src.Width(); ++i)
            if (x + i >= 0 && y + j >= 0 && x + i < m_w && y + j < m_h)
                At(x + i, y + j) = src.Get(i, j);
}

}  // namespace sample
