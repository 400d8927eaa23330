// Pixel formats: sizes, the exact Direct3D bit layouts, DXT decoding.
#include "d3d8_format.h"

#include <cstring>

namespace vrn_d3d {

// Answers size questions about Direct3D pixel formats and converts pixels between them through
// 32-bit ARGB. The size functions build on each other: RowPitch and PitchRows choose between
// pixels and 4x4 blocks through IsCompressed, and LevelBytes multiplies the two. ConvertRect
// passes pixels through ReadPixel and WritePixel, unless both sides have the same uncompressed
// format and whole rows can be copied. DXT images take a path of their own, DecodeDxt, which
// decodes one block at a time and then places its pixels. No state is kept between calls.
bool IsCompressed(D3DFORMAT fmt)
{
    return fmt == D3DFMT_DXT1 || fmt == D3DFMT_DXT2 || fmt == D3DFMT_DXT3 || fmt == D3DFMT_DXT4 ||
           fmt == D3DFMT_DXT5;
}

// Depth formats are answered too. DXT formats give 0, so callers have to test IsCompressed before
// they multiply by this.
UINT BytesPerPixel(D3DFORMAT fmt)
{
    switch (fmt) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
        return 2;
    case D3DFMT_L8:
    case D3DFMT_A8:
        return 1;
    default:
        return 0;
    }
}

// R8G8B8 is absent although ReadPixel and WritePixel handle it: it can be one end of a conversion
// but not the format of a resource.
bool IsSupportedColorFormat(D3DFORMAT fmt)
{
    switch (fmt) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return true;
    default:
        return false;
    }
}

bool IsDepthFormat(D3DFORMAT fmt)
{
    switch (fmt) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32:
        return true;
    default:
        return false;
    }
}

UINT RowPitch(D3DFORMAT fmt, UINT width)
{
    // Partial blocks count as whole ones: a width of 5 gives (5 + 3) / 4 = 2 blocks, so 16 bytes
    // in DXT1 and 32 in the other DXT formats.
    if (IsCompressed(fmt))
        return ((width + 3) / 4) * (fmt == D3DFMT_DXT1 ? 8u : 16u);
    return width * BytesPerPixel(fmt);
}

UINT PitchRows(D3DFORMAT fmt, UINT height) { return IsCompressed(fmt) ? (height + 3) / 4 : height; }

size_t LevelBytes(D3DFORMAT fmt, UINT width, UINT height)
{
    // Widened before the multiplication, so the product is not cut to 32 bits where size_t is
    // larger.
    return static_cast<size_t>(RowPitch(fmt, width)) * PitchRows(fmt, height);
}

namespace {

inline DWORD Expand(DWORD v, int bits)
{
    // Replicates the high bits so that full scale maps to 255.
    switch (bits) {
    case 1: return v ? 255u : 0u;
    case 4: return v * 17u;
    // For example 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
    case 5: return (v << 3) | (v >> 2);
    case 6: return (v << 2) | (v >> 4);
    default: return v;
    }
}

// Built byte by byte, low byte first, so p needs no alignment and the host's byte order does not
// matter.
inline WORD Rd16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline void Wr16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

} // namespace

DWORD ReadPixel(D3DFORMAT fmt, const BYTE* p)
{
    switch (fmt) {
    case D3DFMT_A8R8G8B8: return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<DWORD>(p[3]) << 24);
    case D3DFMT_X8R8G8B8: return 0xFF000000u | static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16));
    case D3DFMT_R8G8B8: return 0xFF000000u | static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16));
    case D3DFMT_R5G6B5: {
        WORD v = Rd16(p);
        return 0xFF000000u | (Expand((v >> 11) & 31, 5) << 16) | (Expand((v >> 5) & 63, 6) << 8) | Expand(v & 31, 5);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        WORD v = Rd16(p);
        DWORD a = fmt == D3DFMT_X1R5G5B5 ? 255u : Expand(v >> 15, 1);
        return (a << 24) | (Expand((v >> 10) & 31, 5) << 16) | (Expand((v >> 5) & 31, 5) << 8) | Expand(v & 31, 5);
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        WORD v = Rd16(p);
        DWORD a = fmt == D3DFMT_X4R4G4B4 ? 255u : Expand(v >> 12, 4);
        return (a << 24) | (Expand((v >> 8) & 15, 4) << 16) | (Expand((v >> 4) & 15, 4) << 8) | Expand(v & 15, 4);
    }
    // The multiplication copies the luminance into red, green and blue: 0x40 becomes 0x404040.
    case D3DFMT_L8: return 0xFF000000u | p[0] * 0x010101u;
    case D3DFMT_A8: return static_cast<DWORD>(p[0]) << 24;
    // Luminance is the low byte and alpha the high one: bytes 0x80, 0xFF read as 0xFF808080.
    case D3DFMT_A8L8: return (static_cast<DWORD>(p[1]) << 24) | p[0] * 0x010101u;
    default: return 0;
    }
}

// Narrow channels keep only their high bits, without rounding. This undoes Expand exactly: a 5-bit
// 16 reads as 132, and 132 >> 3 is 16 again.
void WritePixel(D3DFORMAT fmt, BYTE* p, DWORD c)
{
    DWORD a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (fmt) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        p[0] = static_cast<BYTE>(b);
        p[1] = static_cast<BYTE>(g);
        p[2] = static_cast<BYTE>(r);
        p[3] = static_cast<BYTE>(fmt == D3DFMT_X8R8G8B8 ? 255 : a);
        break;
    case D3DFMT_R8G8B8:
        p[0] = static_cast<BYTE>(b);
        p[1] = static_cast<BYTE>(g);
        p[2] = static_cast<BYTE>(r);
        break;
    case D3DFMT_R5G6B5: Wr16(p, static_cast<WORD>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))); break;
    // The unused bit is written as 1, matching the opaque alpha that ReadPixel reports for this
    // format.
    case D3DFMT_X1R5G5B5: Wr16(p, static_cast<WORD>(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))); break;
    case D3DFMT_A1R5G5B5:
        Wr16(p, static_cast<WORD>(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
        break;
    case D3DFMT_A4R4G4B4: Wr16(p, static_cast<WORD>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4))); break;
    case D3DFMT_X4R4G4B4: Wr16(p, static_cast<WORD>(0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4))); break;
    // The weights add up to 256, so a grey keeps its value: 255 * 256 >> 8 is 255.
    case D3DFMT_L8: p[0] = static_cast<BYTE>((r * 77 + g * 150 + b * 29) >> 8); break;
    case D3DFMT_A8: p[0] = static_cast<BYTE>(a); break;
    case D3DFMT_A8L8:
        p[0] = static_cast<BYTE>((r * 77 + g * 150 + b * 29) >> 8);
        p[1] = static_cast<BYTE>(a);
        break;
    default: break;
    }
}

namespace {

DWORD Rgb565(WORD v)
{
    return (Expand((v >> 11) & 31, 5) << 16) | (Expand((v >> 5) & 63, 6) << 8) | Expand(v & 31, 5);
}

// A colour block is two 5-6-5 end colours followed by sixteen 2-bit palette indices. The result
// has the block's pixels row by row, with opaque alpha except for the transparent DXT1 entry.
void DecodeColorBlock(const BYTE* blk, bool bDxt1, DWORD out[16])
{
    WORD c0 = Rd16(blk), c1 = Rd16(blk + 2);
    DWORD pal[4];
    pal[0] = Rgb565(c0) | 0xFF000000u;
    pal[1] = Rgb565(c1) | 0xFF000000u;
    auto mix = [](DWORD a, DWORD b, int wa, int wb, int div) {
        DWORD r = 0;
        for (int s = 0; s < 24; s += 8) {
            DWORD ca = (a >> s) & 255, cb = (b >> s) & 255;
            r |= ((ca * wa + cb * wb) / div) << s;
        }
        return r | 0xFF000000u;
    };
    // In DXT1 the order of the end colours selects the mode; the other formats use four colours
    // whatever the order. Channel values 255 and 0 give 170 and 85 for the two mixed entries.
    if (!bDxt1 || c0 > c1) {
        pal[2] = mix(pal[0], pal[1], 2, 1, 3);
        pal[3] = mix(pal[0], pal[1], 1, 2, 3);
    } else {
        pal[2] = mix(pal[0], pal[1], 1, 1, 2);
        pal[3] = 0; // transparent black
    }
    // Pixel 0 has the lowest two bits; pixel 5, the second of the second row, has bits 10 and 11.
    DWORD bits = static_cast<DWORD>(blk[4] | (blk[5] << 8) | (blk[6] << 16)) | (static_cast<DWORD>(blk[7]) << 24);
    for (int i = 0; i < 16; ++i)
        out[i] = pal[(bits >> (2 * i)) & 3];
}

} // namespace

void DecodeDxt(D3DFORMAT fmt, const BYTE* src, UINT width, UINT height, DWORD* dst)
{
    const bool bDxt1 = fmt == D3DFMT_DXT1;
    const UINT blockBytes = bDxt1 ? 8 : 16;
    const UINT bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (UINT by = 0; by < bh; ++by) {
        for (UINT bx = 0; bx < bw; ++bx) {
            const BYTE* blk = src + (static_cast<size_t>(by) * bw + bx) * blockBytes;
            DWORD px[16];
            // In the 16-byte formats the alpha data comes first and the colour block starts at
            // byte 8.
            DecodeColorBlock(bDxt1 ? blk : blk + 8, bDxt1, px);
            if (fmt == D3DFMT_DXT2 || fmt == D3DFMT_DXT3) {
                for (int i = 0; i < 16; ++i) {
                    // Four bits of alpha per pixel, low half of the byte first: pixel 3 is the
                    // high half of byte 1. Multiplying by 17 spreads 0-15 over 0-255.
                    DWORD a = (blk[i / 2] >> ((i & 1) * 4)) & 15;
                    px[i] = (px[i] & 0xFFFFFFu) | ((a * 17) << 24);
                }
            } else if (fmt == D3DFMT_DXT4 || fmt == D3DFMT_DXT5) {
                DWORD a0 = blk[0], a1 = blk[1];
                DWORD pal[8] = {a0, a1};
                // The order of the two end values selects the palette. With 255 and 0 there are
                // six steps between them, the first being 6 * 255 / 7 = 218; otherwise there are
                // four steps, plus fixed 0 and 255.
                if (a0 > a1) {
                    for (int i = 1; i < 7; ++i)
                        pal[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                } else {
                    for (int i = 1; i < 5; ++i)
                        pal[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                    pal[6] = 0;
                    pal[7] = 255;
                }
                // The sixteen 3-bit indices fill 48 bits and some cross a byte boundary, so all
                // six bytes are gathered first.
                uint64_t bits = 0;
                for (int i = 0; i < 6; ++i)
                    bits |= static_cast<uint64_t>(blk[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i)
                    px[i] = (px[i] & 0xFFFFFFu) | (pal[(bits >> (3 * i)) & 7] << 24);
            }
            for (UINT y = 0; y < 4; ++y) {
                UINT py = by * 4 + y;
                // Edge blocks reach past the image: with a width of 6 the second block writes only
                // columns 4 and 5.
                if (py >= height)
                    break;
                for (UINT x = 0; x < 4; ++x) {
                    UINT pxx = bx * 4 + x;
                    if (pxx < width)
                        dst[static_cast<size_t>(py) * width + pxx] = px[y * 4 + x];
                }
            }
        }
    }
}

void ConvertRect(D3DFORMAT srcFmt, const BYTE* src, size_t srcPitch, D3DFORMAT dstFmt, BYTE* dst, size_t dstPitch,
                 UINT width, UINT height)
{
    // A plain copy also keeps the unused bits of X formats, which WritePixel would set to ones.
    if (srcFmt == dstFmt && !IsCompressed(srcFmt)) {
        size_t row = static_cast<size_t>(width) * BytesPerPixel(srcFmt);
        for (UINT y = 0; y < height; ++y)
            memcpy(dst + y * dstPitch, src + y * srcPitch, row);
        return;
    }
    const UINT sb = BytesPerPixel(srcFmt), db = BytesPerPixel(dstFmt);
    for (UINT y = 0; y < height; ++y) {
        const BYTE* s = src + y * srcPitch;
        BYTE* d = dst + y * dstPitch;
        for (UINT x = 0; x < width; ++x)
            WritePixel(dstFmt, d + x * db, ReadPixel(srcFmt, s + x * sb));
    }
}

} // namespace vrn_d3d
