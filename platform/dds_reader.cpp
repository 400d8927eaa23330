// DDS files.
#include "dds_reader.h"

#include <cstring>

#include "d3d8_format.h"
#include "image_reader.h"

namespace vrn_d3dx {

namespace {

constexpr DWORD kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCC = 0x4, kDdpfRgb = 0x40,
                kDdpfLuminance = 0x20000;
constexpr DWORD kDdsdMipMapCount = 0x20000;
constexpr DWORD kCaps2Cubemap = 0x200, kCaps2Volume = 0x200000;

// Assembles little-endian bytes one by one, so p needs no alignment. The top byte is shifted as a
// DWORD because as an int it could reach the sign bit.
inline DWORD Rd32(const BYTE* p) { return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<DWORD>(p[3]) << 24); }

} // namespace

// *out is filled while the levels are read, so after a false return it may hold part of the file
// and must not be used.
bool ReadDds(const BYTE* p, size_t size, DdsImage* out, std::string* err)
{
    auto fail = [err](const char* why) {
        if (err)
            *err = why;
        return false;
    };
    // 128 is the 4-byte magic plus the 124-byte header, which covers the fixed offsets read below.
    if (size < 128 || memcmp(p, "DDS ", 4) != 0)
        return fail("not a DDS file");
    if (Rd32(p + 4) != 124 || Rd32(p + 76) != 32)
        return fail("DDS header sizes are wrong");
    const DWORD flags = Rd32(p + 8);
    const UINT h = Rd32(p + 12), w = Rd32(p + 16);
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide)
        return fail("DDS size out of range");
    UINT maxLevels = 1;
    for (UINT s = w > h ? w : h; s > 1; s >>= 1)
        ++maxLevels;
    // The count field is believed only when its flag is set, and a count of 0 is taken as 1.
    UINT levels = (flags & kDdsdMipMapCount) ? Rd32(p + 28) : 1;
    if (levels == 0)
        levels = 1;
    // 8 x 4 allows 4 levels. The limit also keeps the shifts by i further down below the width of
    // a UINT.
    if (levels > maxLevels)
        return fail("DDS mip count larger than the size allows");
    const DWORD pfFlags = Rd32(p + 80), fourCC = Rd32(p + 84), bits = Rd32(p + 88);
    const DWORD rm = Rd32(p + 92), gm = Rd32(p + 96), bm = Rd32(p + 100), am = Rd32(p + 104);
    if (Rd32(p + 112) & (kCaps2Cubemap | kCaps2Volume))
        return fail("DDS cube maps and volumes are not supported");

    // What the file holds, and what the texture keeps.
    D3DFORMAT fileFmt = D3DFMT_UNKNOWN;
    bool bGeneric = false;
    UINT bpp = 0;
    if (pfFlags & kDdpfFourCC) {
        // The D3DFMT_DXT values are the FourCC codes themselves, so the field casts straight to a
        // format.
        switch (fourCC) {
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5: fileFmt = static_cast<D3DFORMAT>(fourCC); break;
        default: return fail("DDS compression not supported");
        }
    } else if (pfFlags & (kDdpfRgb | kDdpfLuminance | kDdpfAlpha)) {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return fail("DDS pixel size not supported");
        bpp = bits / 8;
        const DWORD a = (pfFlags & (kDdpfAlphaPixels | kDdpfAlpha)) ? am : 0;
        // Masks that match a Direct3D layout keep their bytes as stored. Other masks, 24-bit RGB
        // for instance, go through the conversion to A8R8G8B8 below.
        if ((pfFlags & kDdpfRgb) && bits == 32 && rm == 0xFF0000 && gm == 0xFF00 && bm == 0xFF)
            fileFmt = a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        else if ((pfFlags & kDdpfRgb) && bits == 16 && rm == 0xF800 && gm == 0x7E0 && bm == 0x1F && !a)
            fileFmt = D3DFMT_R5G6B5;
        else if ((pfFlags & kDdpfRgb) && bits == 16 && rm == 0x7C00 && gm == 0x3E0 && bm == 0x1F)
            fileFmt = a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        else if ((pfFlags & kDdpfRgb) && bits == 16 && rm == 0xF00 && gm == 0xF0 && bm == 0xF)
            fileFmt = a == 0xF000 ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
        else
            bGeneric = true;
    } else {
        return fail("DDS pixel format not supported");
    }

    size_t pos = 128;
    out->width = w;
    out->height = h;
    out->levels.clear();
    out->fmt = bGeneric ? D3DFMT_A8R8G8B8 : fileFmt;
    for (UINT i = 0; i < levels; ++i) {
        const UINT lw = w >> i ? w >> i : 1, lh = h >> i ? h >> i : 1;
        // Generic rows are taken as packed: 5 x 3 pixels at 24 bits use 45 bytes.
        const size_t bytes = bGeneric ? static_cast<size_t>(lw) * lh * bpp : vrn_d3d::LevelBytes(fileFmt, lw, lh);
        // pos never exceeds size, so this subtraction cannot wrap, whereas pos + bytes might.
        if (bytes > size - pos)
            return fail("DDS file truncated");
        const BYTE* src = p + pos;
        pos += bytes;
        if (!bGeneric) {
            out->levels.emplace_back(src, src + bytes);
            continue;
        }
        // Arbitrary masks (24-bit, ABGR, luminance, alpha) become A8R8G8B8.
        std::vector<BYTE> lv(static_cast<size_t>(lw) * lh * 4);
        const bool bLum = (pfFlags & kDdpfLuminance) != 0;
        const bool bAlphaOnly = (pfFlags & kDdpfAlpha) && !(pfFlags & (kDdpfRgb | kDdpfLuminance));
        const DWORD amask = (pfFlags & (kDdpfAlphaPixels | kDdpfAlpha)) ? am : 0;
        for (size_t k = 0; k < static_cast<size_t>(lw) * lh; ++k) {
            DWORD px = 0;
            // Lowest byte first: 0x11 0x22 0x33 becomes 0x332211, the value the masks are applied
            // to.
            for (UINT b = 0; b < bpp; ++b)
                px |= static_cast<DWORD>(src[k * bpp + b]) << (8 * b);
            DWORD r, g, bl, al;
            // Alpha-only pixels become black with the stored alpha; a missing mask is read as the
            // low byte.
            if (bAlphaOnly) {
                r = g = bl = 0;
                al = MaskChannel(px, amask ? amask : 0xFF);
            } else if (bLum) {
                r = g = bl = MaskChannel(px, rm ? rm : 0xFF);
                al = amask ? MaskChannel(px, amask) : 255;
            } else {
                r = MaskChannel(px, rm);
                g = MaskChannel(px, gm);
                bl = MaskChannel(px, bm);
                // Without an alpha mask the pixel is made opaque.
                al = amask ? MaskChannel(px, amask) : 255;
            }
            const DWORD c = (al << 24) | (r << 16) | (g << 8) | bl;
            memcpy(&lv[k * 4], &c, 4);
        }
        out->levels.push_back(std::move(lv));
    }
    return true;
}

} // namespace vrn_d3dx
