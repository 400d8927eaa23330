// DDS files and the image decoder of the texture loader.
#include "dds_reader.h"

#include <cstring>

#include "d3d8_format.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS_IN_RELEASE
#define STBI_MAX_DIMENSIONS 16384
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace vrn_d3dx {

namespace {

constexpr DWORD kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCC = 0x4, kDdpfRgb = 0x40,
                kDdpfLuminance = 0x20000;
constexpr DWORD kDdsdMipMapCount = 0x20000;
constexpr DWORD kCaps2Cubemap = 0x200, kCaps2Volume = 0x200000;
constexpr UINT kMaxSide = 16384;

inline DWORD Rd32(const BYTE* p) { return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<DWORD>(p[3]) << 24); }

int Shift(DWORD mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

DWORD Channel(DWORD px, DWORD mask)
{
    if (!mask)
        return 0;
    const int s = Shift(mask);
    const DWORD m = mask >> s;
    return static_cast<DWORD>((static_cast<uint64_t>((px & mask) >> s) * 255 + m / 2) / m);
}

} // namespace

bool ReadDds(const BYTE* p, size_t size, DdsImage* out, std::string* err)
{
    auto fail = [err](const char* why) {
        if (err)
            *err = why;
        return false;
    };
    if (size < 128 || memcmp(p, "DDS ", 4) != 0)
        return fail("not a DDS file");
    if (Rd32(p + 4) != 124 || Rd32(p + 76) != 32)
        return fail("DDS header sizes are wrong");
    const DWORD flags = Rd32(p + 8);
    const UINT h = Rd32(p + 12), w = Rd32(p + 16);
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide)
        return fail("DDS size out of range");
    UINT maxLevels = 1;
    for (UINT s = w > h ? w : h; s > 1; s >>= 1)
        ++maxLevels;
    UINT levels = (flags & kDdsdMipMapCount) ? Rd32(p + 28) : 1;
    if (levels == 0)
        levels = 1;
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
        const size_t bytes = bGeneric ? static_cast<size_t>(lw) * lh * bpp : vrn_d3d::LevelBytes(fileFmt, lw, lh);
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
            for (UINT b = 0; b < bpp; ++b)
                px |= static_cast<DWORD>(src[k * bpp + b]) << (8 * b);
            DWORD r, g, bl, al;
            if (bAlphaOnly) {
                r = g = bl = 0;
                al = Channel(px, amask ? amask : 0xFF);
            } else if (bLum) {
                r = g = bl = Channel(px, rm ? rm : 0xFF);
                al = amask ? Channel(px, amask) : 255;
            } else {
                r = Channel(px, rm);
                g = Channel(px, gm);
                bl = Channel(px, bm);
                al = amask ? Channel(px, amask) : 255;
            }
            const DWORD c = (al << 24) | (r << 16) | (g << 8) | bl;
            memcpy(&lv[k * 4], &c, 4);
        }
        out->levels.push_back(std::move(lv));
    }
    return true;
}

bool DecodeImage(const BYTE* p, size_t size, Image* out, std::string* err)
{
    if (!p || size == 0) {
        if (err)
            *err = "empty image";
        return false;
    }
    if (size >= 4 && memcmp(p, "DDS ", 4) == 0) {
        DdsImage dds;
        if (!ReadDds(p, size, &dds, err))
            return false;
        out->width = dds.width;
        out->height = dds.height;
        out->srcFormat = dds.fmt;
        out->fileFormat = D3DXIFF_DDS;
        out->argb.assign(static_cast<size_t>(dds.width) * dds.height, 0);
        if (vrn_d3d::IsCompressed(dds.fmt))
            vrn_d3d::DecodeDxt(dds.fmt, dds.levels[0].data(), dds.width, dds.height, out->argb.data());
        else
            vrn_d3d::ConvertRect(dds.fmt, dds.levels[0].data(), vrn_d3d::RowPitch(dds.fmt, dds.width),
                                 D3DFMT_A8R8G8B8, reinterpret_cast<BYTE*>(out->argb.data()),
                                 static_cast<size_t>(dds.width) * 4, dds.width, dds.height);
        return true;
    }
    if (size > 0x7FFFFFFF) {
        if (err)
            *err = "image file too large";
        return false;
    }
    // The decoder reads past the end of a short file as zeros: check that
    // uncompressed pixel data is all there.
    if (size >= 30 && p[0] == 'B' && p[1] == 'M') {
        const DWORD off = Rd32(p + 10), comp = size >= 34 ? Rd32(p + 30) : 0;
        const int32_t bw = static_cast<int32_t>(Rd32(p + 18)), bh = static_cast<int32_t>(Rd32(p + 22));
        const DWORD bpp = static_cast<DWORD>(p[28] | (p[29] << 8));
        if ((comp == 0 || comp == 3) && bw > 0 && bh != 0 && bh != INT32_MIN && bpp > 0 && bpp <= 32) {
            const uint64_t row = ((static_cast<uint64_t>(bw) * bpp + 31) / 32) * 4;
            const uint64_t need = off + row * static_cast<uint64_t>(bh < 0 ? -static_cast<int64_t>(bh) : bh);
            if (need > size) {
                if (err)
                    *err = "BMP file truncated";
                return false;
            }
        }
    } else if (size >= 18 && (p[2] == 2 || p[2] == 3) && p[1] == 0) {
        const uint64_t w = static_cast<uint64_t>(p[12] | (p[13] << 8)), h = static_cast<uint64_t>(p[14] | (p[15] << 8));
        const uint64_t need = 18 + p[0] + w * h * ((p[16] + 7) / 8);
        if (w && h && need > size) {
            if (err)
                *err = "TGA file truncated";
            return false;
        }
    }
    int w = 0, h = 0, comp = 0;
    const int len = static_cast<int>(size);
    if (!stbi_info_from_memory(p, len, &w, &h, &comp) || w <= 0 || h <= 0 ||
        static_cast<UINT>(w) > kMaxSide || static_cast<UINT>(h) > kMaxSide) {
        if (err)
            *err = "not an image file the loader reads, or its size is out of range";
        return false;
    }
    stbi_uc* rgba = stbi_load_from_memory(p, len, &w, &h, &comp, 4);
    if (!rgba) {
        if (err)
            *err = std::string("image data damaged: ") + stbi_failure_reason();
        return false;
    }
    out->width = static_cast<UINT>(w);
    out->height = static_cast<UINT>(h);
    out->argb.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out->argb.size(); ++i) {
        const stbi_uc* s = rgba + i * 4;
        out->argb[i] = (static_cast<DWORD>(s[3]) << 24) | (static_cast<DWORD>(s[0]) << 16) |
                       (static_cast<DWORD>(s[1]) << 8) | s[2];
    }
    stbi_image_free(rgba);
    out->srcFormat = (comp == 4 || comp == 2) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M')
        out->fileFormat = D3DXIFF_BMP;
    else if (size >= 4 && p[0] == 0x89 && p[1] == 'P')
        out->fileFormat = D3DXIFF_PNG;
    else if (size >= 2 && p[0] == 0xFF && p[1] == 0xD8)
        out->fileFormat = D3DXIFF_JPG;
    else
        out->fileFormat = D3DXIFF_TGA;
    return true;
}

} // namespace vrn_d3dx
