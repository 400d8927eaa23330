// BMP and TGA pictures: uncompressed BMP of 1 to 32 bits (palettes, 16- and
// 32-bit fields), and TGA colour-mapped, true-colour and grey pictures,
// plain or run-length coded. Every size is checked against the bytes present
// before a pixel is read.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image_reader.h"

namespace vrn_d3dx {

namespace {

constexpr DWORD kOpaque = 0xFF000000u;

// Little-endian reads put together byte by byte, so p needs no alignment; the caller must have
// checked that the bytes are there.
inline DWORD Rd16(const BYTE* p) { return static_cast<DWORD>(p[0] | (p[1] << 8)); }
inline DWORD Rd32(const BYTE* p) { return Rd16(p) | (Rd16(p + 2) << 16); }
inline DWORD Bgr(const BYTE* s) { return kOpaque | (static_cast<DWORD>(s[2]) << 16) | (static_cast<DWORD>(s[1]) << 8) | s[0]; }

// Stores the reason when the caller wants one and returns false, so a reader can leave with one
// return statement.
bool Fail(std::string* err, const char* why)
{
    if (err)
        *err = why;
    return false;
}

// Rows stored bottom-up become top-down.
void FlipRows(std::vector<DWORD>& px, UINT w, UINT h)
{
    // Swaps row y with row h - 1 - y up to the middle; with an odd height the middle row stays
    // where it is.
    for (UINT y = 0; y < h / 2; ++y)
        std::swap_ranges(px.begin() + static_cast<ptrdiff_t>(y) * w, px.begin() + static_cast<ptrdiff_t>(y + 1) * w,
                         px.begin() + static_cast<ptrdiff_t>(h - 1 - y) * w);
}

constexpr DWORD kBiRgb = 0, kBiBitFields = 3;

} // namespace

bool ReadBmp(const BYTE* p, size_t size, Image* out, std::string* err)
{
    // 18 bytes cover the 14-byte file header and the size field of the information header, which
    // is read next.
    if (size < 18 || p[0] != 'B' || p[1] != 'M')
        return Fail(err, "not a BMP file");
    const DWORD hsz = Rd32(p + 14);
    if (hsz != 12 && hsz != 40 && hsz != 56 && hsz != 108 && hsz != 124)
        return Fail(err, "BMP header kind not supported");
    // From here on the fields at fixed offsets can be read: a header of 40 bytes or more means at
    // least 54 bytes, and the last field taken below ends at byte 50.
    if (size < 14 + hsz)
        return Fail(err, "BMP header truncated");
    int64_t w, h;
    DWORD bpp, comp = kBiRgb, nUsed = 0;
    if (hsz == 12) {
        // The 12-byte header holds unsigned 16-bit sizes, so such a picture cannot be marked
        // top-down by a negative height.
        w = Rd16(p + 18);
        h = Rd16(p + 20);
        bpp = Rd16(p + 24);
    } else {
        w = static_cast<int32_t>(Rd32(p + 18));
        h = static_cast<int32_t>(Rd32(p + 22));
        bpp = Rd16(p + 28);
        comp = Rd32(p + 30);
        nUsed = Rd32(p + 46);
    }
    // A negative height marks rows stored from the top. The value is held in 64 bits, so negating
    // even the lowest 32-bit number does not overflow.
    const bool bTopDown = h < 0;
    if (bTopDown)
        h = -h;
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
        return Fail(err, "BMP size out of range");

    // Channel masks of 16- and 32-bit pixels: the file's bit fields, which
    // follow a 40-byte header and sit inside the longer ones, or the usual
    // 5-5-5 and 8-8-8-8 layouts.
    DWORD rm = 0, gm = 0, bm = 0, am = 0;
    size_t palAt = 14 + hsz;
    if (comp == kBiBitFields) {
        if (bpp != 16 && bpp != 32)
            return Fail(err, "BMP bit fields need 16 or 32 bits a pixel");
        if (size < 14 + 40 + 12)
            return Fail(err, "BMP header truncated");
        rm = Rd32(p + 54);
        gm = Rd32(p + 58);
        bm = Rd32(p + 62);
        // The alpha mask ends at byte 70, which the header check above already covers for headers
        // of 56 bytes and more.
        if (hsz >= 56)
            am = Rd32(p + 66);
        // After a 40-byte header the three masks are extra data, so the palette and the pixels can
        // start 12 bytes later at the earliest.
        if (hsz == 40)
            palAt += 12;
    } else if (comp == kBiRgb) {
        switch (bpp) {
        case 1:
        case 4:
        case 8:
        case 24: break;
        case 16:
            rm = 0x7C00, gm = 0x3E0, bm = 0x1F;
            break;
        case 32:
            rm = 0xFF0000, gm = 0xFF00, bm = 0xFF, am = 0xFF000000;
            break;
        default: return Fail(err, "BMP pixel size not supported");
        }
    } else {
        return Fail(err, "compressed BMP not supported");
    }
    const DWORD off = Rd32(p + 10);
    // Also keeps the unsigned subtraction off - palAt below from wrapping.
    if (off < palAt)
        return Fail(err, "BMP pixels overlap the header");

    // The palette lies between the header and the pixels; indices past its
    // end are black.
    std::vector<DWORD> pal;
    if (bpp <= 8) {
        const size_t entry = hsz == 12 ? 3 : 4;
        size_t n = size_t{1} << bpp;
        if (nUsed && nUsed < n)
            n = nUsed;
        // The gap before the pixels limits the entries too: with 8 bits, palAt 54 and off 1078,
        // (1078 - 54) / 4 gives the full 256.
        n = std::min(n, (off - palAt) / entry);
        if (n == 0)
            return Fail(err, "BMP palette missing");
        if (palAt + n * entry > size)
            return Fail(err, "BMP file truncated");
        // Sized for every index the pixel bits can form, not just for the entries present, so the
        // lookup below needs no range check.
        pal.assign(size_t{1} << bpp, kOpaque);
        for (size_t i = 0; i < n; ++i)
            pal[i] = Bgr(p + palAt + i * entry);
    }

    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    const uint64_t stride = (static_cast<uint64_t>(w) * bpp + 31) / 32 * 4;
    // The first test keeps size - off from wrapping. Nothing in out has been changed up to this
    // point, so a refused file leaves it as it was.
    if (off > size || stride * static_cast<uint64_t>(h) > size - off)
        return Fail(err, "BMP file truncated");
    const UINT uw = static_cast<UINT>(w), uh = static_cast<UINT>(h);
    out->argb.resize(static_cast<size_t>(uw) * uh);
    DWORD dwAlphaSeen = 0;
    for (UINT y = 0; y < uh; ++y) {
        const BYTE* row = p + off + stride * y;
        // The output is top-down, so the first row of a bottom-up file goes to the last row of the
        // buffer.
        DWORD* d = out->argb.data() + static_cast<size_t>(bTopDown ? y : uh - 1 - y) * uw;
        switch (bpp) {
        case 24:
            for (UINT x = 0; x < uw; ++x)
                d[x] = Bgr(row + x * 3);
            break;
        case 16:
        case 32:
            for (UINT x = 0; x < uw; ++x) {
                const DWORD px = bpp == 16 ? Rd16(row + x * 2) : Rd32(row + x * 4);
                const DWORD a = am ? MaskChannel(px, am) : 255;
                dwAlphaSeen |= a;
                d[x] = (a << 24) | (MaskChannel(px, rm) << 16) | (MaskChannel(px, gm) << 8) | MaskChannel(px, bm);
            }
            break;
        default: {
            const DWORD mask = (1u << bpp) - 1;
            for (UINT x = 0; x < uw; ++x) {
                const size_t bit = static_cast<size_t>(x) * bpp;
                // The leftmost pixel sits in the highest bits of a byte: with 4 bits, x = 1 gives
                // bit 4 and shift 8 - 4 - 4 = 0, the low half of byte 0.
                d[x] = pal[(row[bit >> 3] >> (8 - bpp - (bit & 7))) & mask];
            }
            break;
        }
        }
    }
    // An alpha channel that is zero throughout was never filled in.
    if (am && dwAlphaSeen == 0)
        for (DWORD& c : out->argb)
            c |= kOpaque;
    out->width = uw;
    out->height = uh;
    out->srcFormat = am ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    out->fileFormat = D3DXIFF_BMP;
    return true;
}

namespace {

// One TGA pixel (a map entry, a true-colour or a grey pixel) of the given
// size as A8R8G8B8; 16-bit colour keeps no alpha.
DWORD TgaColour(const BYTE* s, DWORD bits, bool bGrey)
{
    // Multiplying by 0x010101 copies the grey value into red, green and blue: 0x80 becomes
    // 0x808080. In a 16-bit grey pixel the second byte is the alpha.
    if (bGrey)
        return (bits == 16 ? static_cast<DWORD>(s[1]) << 24 : kOpaque) | s[0] * 0x010101u;
    switch (bits) {
    case 15:
    case 16: {
        const DWORD v = Rd16(s);
        return kOpaque | MaskChannel(v, 0x7C00) << 16 | MaskChannel(v, 0x3E0) << 8 | MaskChannel(v, 0x1F);
    }
    case 24: return Bgr(s);
    default: return (static_cast<DWORD>(s[3]) << 24) | (Bgr(s) & 0xFFFFFF);
    }
}

bool TgaColourBits(DWORD bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

} // namespace

bool ReadTga(const BYTE* p, size_t size, Image* out, std::string* err)
{
    // TGA has no signature at its start, so a file is recognised only by whether its header fields
    // make sense together; hence the general message.
    if (size < 18)
        return Fail(err, "not an image file the loader reads");
    const DWORD idLen = p[0], mapType = p[1], type = p[2];
    const DWORD mapFirst = Rd16(p + 3), mapLen = Rd16(p + 5), mapBits = p[7];
    const UINT w = Rd16(p + 12), h = Rd16(p + 14);
    const DWORD bits = p[16], desc = p[17];
    const bool bRle = type >= 9;
    // Types 9 to 11 are the run-length forms of 1 to 3, so type 10 becomes kind 2.
    const DWORD kind = bRle ? type - 8 : type;  // 1 mapped, 2 true colour, 3 grey
    if (mapType > 1 || kind < 1 || kind > 3 || (type > 3 && type < 9) || type > 11)
        return Fail(err, "not an image file the loader reads");
    const bool bMapped = kind == 1, bGrey = kind == 3;
    if (bMapped ? (mapType != 1 || (bits != 8 && bits != 16) || !TgaColourBits(mapBits))
                : bGrey ? (bits != 8 && bits != 16) : !TgaColourBits(bits))
        return Fail(err, "TGA pixel format not supported");
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide)
        return Fail(err, "TGA size out of range");

    size_t at = 18 + idLen;
    std::vector<DWORD> pal;
    // A colour map can also come with a picture that does not use it; its bytes are then only
    // stepped over. Entry sizes round up to bytes, so 15 bits take (15 + 7) / 8 = 2.
    if (mapType == 1) {
        const size_t mapBytes = static_cast<size_t>(mapLen) * ((mapBits + 7) / 8);
        if (at > size || mapBytes > size - at)
            return Fail(err, "TGA file truncated");
        if (bMapped) {
            if (mapLen == 0)
                return Fail(err, "TGA colour map empty");
            pal.resize(mapLen);
            for (size_t i = 0; i < mapLen; ++i)
                pal[i] = TgaColour(p + at + i * ((mapBits + 7) / 8), mapBits, false);
        }
        at += mapBytes;
    }
    // Pixels name map entries from the map's first; others are black.
    auto pixel = [&](const BYTE* s) -> DWORD {
        if (!bMapped)
            return TgaColour(s, bits, bGrey);
        const DWORD i = bits == 8 ? s[0] : Rd16(s);
        // The lower bound is tested first, since i - mapFirst is unsigned and would wrap.
        return i >= mapFirst && i - mapFirst < mapLen ? pal[i - mapFirst] : kOpaque;
    };

    const size_t bpp = (bits + 7) / 8, n = static_cast<size_t>(w) * h;
    if (at > size)
        return Fail(err, "TGA file truncated");
    // A run covers at most 128 pixels, so a run-length picture needs at
    // least this many bytes.
    const uint64_t need = bRle ? (static_cast<uint64_t>(n) + 127) / 128 * (1 + bpp) : static_cast<uint64_t>(n) * bpp;
    // Refuses a short file before the pixel buffer is allocated: 300 run-length pixels need at
    // least (300 + 127) / 128 = 3 packets.
    if (need > size - at)
        return Fail(err, "TGA file truncated");
    out->argb.resize(n);
    DWORD* d = out->argb.data();
    if (!bRle) {
        for (size_t i = 0; i < n; ++i)
            d[i] = pixel(p + at + i * bpp);
    } else {
        for (size_t i = 0; i < n;) {
            if (at >= size)
                return Fail(err, "TGA file truncated");
            const BYTE head = p[at++];
            // The low seven bits hold the count less one, so 0x83 repeats one pixel 4 times. The
            // minimum cuts off a run that would go past the last pixel.
            const size_t run = std::min<size_t>((head & 0x7F) + 1, n - i);
            const size_t bytes = (head & 0x80) ? bpp : run * bpp;
            // Checked per packet, because the estimate above is only a lower bound. A failure here
            // returns with out->argb already resized and partly filled.
            if (bytes > size - at)
                return Fail(err, "TGA file truncated");
            if (head & 0x80) {
                std::fill_n(d + i, run, pixel(p + at));
            } else {
                for (size_t k = 0; k < run; ++k)
                    d[i + k] = pixel(p + at + k * bpp);
            }
            at += bytes;
            i += run;
        }
    }
    // Bit 0x20 of the descriptor marks rows stored from the top; without it they are turned over.
    if (!(desc & 0x20))
        FlipRows(out->argb, w, h);
    out->width = w;
    out->height = h;
    const bool bAlpha = bMapped ? mapBits == 32 : (bGrey ? bits == 16 : bits == 32);
    out->srcFormat = bAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    out->fileFormat = D3DXIFF_TGA;
    return true;
}

} // namespace vrn_d3dx
