/*
 * Encodes pixel vectors as complete picture files in memory and makes the pattern that can feed
 * them. PNG and JPEG go through the libraries' memory writers, while BMP and TGA are put together
 * header first and then row by row. Each writer reads w * h values from the vector, so the caller
 * must supply at least that many. Colour bytes leave low byte first, which gives the order blue,
 * green, red. The functions share no state and hand back a vector that owns its bytes.
 */
#include "testkit/image_writer.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include "testkit/bytes.h"

namespace testkit {

std::vector<uint8_t> WritePng(unsigned w, unsigned h, const std::vector<uint32_t>& argb, bool bAlpha)
{
    // Zeroing the struct also leaves its opaque pointer null, which libpng's simplified API
    // requires before the first call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = bAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    // The input is always four bytes a pixel: convert for the RGB case.
    std::vector<uint8_t> src;
    src.reserve(static_cast<size_t>(w) * h * 4);
    for (uint32_t c : argb) {
        src.push_back(uint8_t(c));
        src.push_back(uint8_t(c >> 8));
        src.push_back(uint8_t(c >> 16));
        if (bAlpha)
            src.push_back(uint8_t(c >> 24));
    }
    // The first call has no buffer and only works out the size; the second one encodes. A row
    // stride of 0 means tightly packed rows, as src holds them. A failure in either call gives an
    // empty vector.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, src.data(), 0, nullptr))
        return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, src.data(), 0, nullptr))
        return {};
    // The second call stores the length it really wrote in size, so the vector is cut to that.
    out.resize(size);
    return out;
}

std::vector<uint8_t> WriteJpeg(unsigned w, unsigned h, const std::vector<uint32_t>& argb, int nQuality,
                               bool bProgressive, bool bGrey)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. The library's default handler ends the process on a fatal error, so no failure
    // value comes back from here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // With a null pointer and size 0 the library allocates the buffer with malloc and enlarges it
    // as needed. It belongs to this function, hence the free at the end.
    unsigned char* pMem = nullptr;
    unsigned long nMem = 0;
    jpeg_mem_dest(&c, &pMem, &nMem);
    c.image_width = w;
    c.image_height = h;
    // The component count and colour space must be set before jpeg_set_defaults, which derives the
    // file's colour space from them. BGRX matches a uint32_t pixel in little-endian memory, so
    // colour rows need no copy.
    c.input_components = bGrey ? 1 : 4;
    c.in_color_space = bGrey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, nQuality, TRUE);
    if (bProgressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> grey(w);
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
    while (c.next_scanline < h) {
        const uint32_t* row = argb.data() + static_cast<size_t>(c.next_scanline) * w;
        if (bGrey)
            for (unsigned x = 0; x < w; ++x)
                grey[x] = uint8_t(row[x] >> 8);
        JSAMPROW p = bGrey ? grey.data() : reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(row));
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    // pMem and nMem are final only after jpeg_finish_compress has flushed the last bytes, so the
    // copy must not move above it.
    std::vector<uint8_t> out(pMem, pMem + nMem);
    jpeg_destroy_compress(&c);
    free(pMem);
    return out;
}

std::vector<uint8_t> WriteBmp24(unsigned w, unsigned h, const std::vector<uint32_t>& argb)
{
    // BMP rows are padded to a multiple of four bytes: w = 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const unsigned row = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> b;
    b.reserve(54 + static_cast<size_t>(row) * h);
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + row * h);
    Put32(b, 0);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, w);
    // A positive height declares the rows bottom-up, which the loop below must match.
    Put32(b, h);
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    // Testing before the decrement visits h - 1 down to 0 and ends cleanly although y is unsigned.
    for (unsigned y = h; y-- > 0;) {
        for (unsigned x = 0; x < w; ++x) {
            const uint32_t c = argb[static_cast<size_t>(y) * w + x];
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c >> 16));
        }
        b.resize(b.size() + (row - w * 3), 0);
    }
    return b;
}

std::vector<uint8_t> WriteTga(unsigned w, unsigned h, const std::vector<uint32_t>& argb, const TgaOptions& opt)
{
    std::vector<uint8_t> b;
    // The map of a colour-mapped picture: every distinct colour, at most 256.
    std::vector<uint32_t> map;
    std::vector<uint8_t> index(argb.size());
    if (opt.bMapped) {
        for (size_t i = 0; i < argb.size(); ++i) {
            size_t k = 0;
            while (k < map.size() && map[k] != argb[i])
                ++k;
            if (k == map.size())
                map.push_back(argb[i]);
            index[i] = uint8_t(k);
        }
    }
    b.push_back(0);                                  // no id
    b.push_back(opt.bMapped ? 1 : 0);                // map type
    // Type 1 is mapped, 2 true colour and 3 grey; adding 8 marks run-length packets, so mapped
    // with runs is 9.
    b.push_back(uint8_t((opt.bMapped ? 1 : opt.bGrey ? 3 : 2) + (opt.bRle ? 8 : 0)));
    Put16(b, 0);                                     // first entry
    Put16(b, uint16_t(map.size()));
    b.push_back(opt.bMapped ? 24 : 0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, uint16_t(w));
    Put16(b, uint16_t(h));
    // nBits goes out as given, so mapped and grey pictures need 8 from the caller to agree with
    // the single byte that put writes for each pixel.
    b.push_back(uint8_t(opt.nBits));
    // The low bits give the alpha depth, and 0x20 says that the first stored row is the top one.
    b.push_back(uint8_t((opt.nBits == 32 ? 8 : 0) | (opt.bTopDown ? 0x20 : 0)));
    for (uint32_t c : map) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
    }
    auto put = [&](size_t i) {
        const uint32_t c = argb[i];
        if (opt.bMapped) {
            b.push_back(index[i]);
        } else if (opt.bGrey) {
            b.push_back(uint8_t(c >> 8));
        } else if (opt.nBits == 16) {
            // Keeps the upper five bits of each channel and leaves the top bit clear: 0x00FF8000
            // becomes 31, 16, 0, stored as 0x7E00.
            Put16(b, uint16_t(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31)));
        } else {
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c >> 16));
            if (opt.nBits == 32)
                b.push_back(uint8_t(c >> 24));
        }
    };
    for (unsigned y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(opt.bTopDown ? y : h - 1 - y) * w;
        for (unsigned x = 0; x < w;) {
            if (!opt.bRle) {
                put(row + x++);
                continue;
            }
            unsigned n = 1;
            // A packet stores its length less one in seven bits, hence the limit of 128. Stopping
            // at w keeps packets from crossing rows. All 32 bits are compared, so a change of
            // alpha ends a run even where alpha is not stored.
            while (x + n < w && n < 128 && argb[row + x + n] == argb[row + x])
                ++n;
            if (n > 1) {
                b.push_back(uint8_t(0x80 | (n - 1)));
                put(row + x);
            } else {
                // A raw packet grows while neighbours differ, so it also takes the first pixel of
                // a following run: the row A B B B becomes 01 A B, then 81 B.
                while (x + n < w && n < 128 && argb[row + x + n] != argb[row + x + n - 1])
                    ++n;
                b.push_back(uint8_t(n - 1));
                for (unsigned k = 0; k < n; ++k)
                    put(row + x + k);
            }
            x += n;
        }
    }
    return b;
}

std::vector<uint32_t> TestPattern(unsigned w, unsigned h, bool bAlpha)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            // Dividing by w - 1 lets the last column reach 255; a width of 1 divides by 1 instead
            // of 0 and gives 0. With w = 5, column 2 gets 510 / 4 = 127.
            const uint32_t a = bAlpha ? (x * 255 / (w > 1 ? w - 1 : 1)) : 255;
            const uint32_t r = x * 255 / (w > 1 ? w - 1 : 1), g = y * 255 / (h > 1 ? h - 1 : 1);
            // Blue flips every 8 pixels in both directions, which makes a checkerboard with hard
            // edges.
            const uint32_t bl = ((x / 8 + y / 8) & 1) ? 0xE0 : 0x20;
            px[static_cast<size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | bl;
        }
    return px;
}

} // namespace testkit
