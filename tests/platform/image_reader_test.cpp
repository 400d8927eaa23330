// The picture decoders of the texture loader: every format variant against
// the pixels it was written from (by our test kit, by libpng and libjpeg,
// and by ImageMagick), and damaged files refused with a log line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "d3d8_test_util.h"
#include "d3dx8tex.h"
#include "platform/image_reader.h"
#include "testkit/image_writer.h"

using namespace testkit;

namespace {

// Checks the texture loader's picture decoders from both sides: good files must give back their
// pixels, damaged ones must be refused. Two tests build tables of encoded pictures, one from the
// test kit's writers and one by running convert on PNG files, and pass each entry through
// CheckVariant, which decodes it and compares size, formats and pixels within an error limit. The
// third test damages small files at chosen byte positions, loads them through the D3DX texture
// call on a device and looks for the expected text on stderr. The pictures share the size below,
// so pixel counts and header offsets depend on it.
constexpr unsigned kW = 24, kH = 16;

// The largest difference of one channel over the picture.
int MaxChannelError(const std::vector<DWORD>& a, const std::vector<uint32_t>& b)
{
    // Only the length common to both pictures is compared, so a short result would pass unnoticed
    // here; CheckVariant asserts the pixel count first. The shifts 0, 8, 16 and 24 take in alpha
    // as well as the colours.
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int k = 0; k < 32; k += 8)
            worst = std::max(worst, std::abs(static_cast<int>((a[i] >> k) & 255) - static_cast<int>((b[i] >> k) & 255)));
    return worst;
}

// The mean difference per channel.
double MeanChannelError(const std::vector<DWORD>& a, const std::vector<uint32_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int k = 0; k < 32; k += 8)
            sum += std::abs(static_cast<int>((a[i] >> k) & 255) - static_cast<int>((b[i] >> k) & 255));
    // The sum runs over four channels per pixel, hence the factor 4. An empty picture gives 0
    // instead of a division by zero.
    return a.empty() ? 0 : sum / (a.size() * 4.0);
}

std::vector<uint32_t> Opaque(std::vector<uint32_t> px)
{
    for (uint32_t& c : px)
        c |= 0xFF000000u;
    return px;
}

// Each channel kept to five bits, as 16-bit colour holds it.
std::vector<uint32_t> Quantised555(std::vector<uint32_t> px)
{
    for (uint32_t& c : px) {
        // The top five bits of a channel are scaled back to 0..255, and the added 15 rounds to the
        // nearest value. A channel of 200 gives 200 >> 3 = 25, then (25 * 255 + 15) / 31 = 206; 31
        // gives exactly 255. Alpha is not carried over but set to opaque.
        uint32_t q = 0xFF000000u;
        for (int k = 0; k < 24; k += 8)
            q |= ((((c >> (k + 3)) & 31) * 255 + 15) / 31) << k;
        c = q;
    }
    return px;
}

// Four flat quadrants: few enough colours for any palette.
std::vector<uint32_t> Quadrants(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    std::vector<uint32_t> px(kW * kH);
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned x = 0; x < kW; ++x)
            px[y * kW + x] = y < kH / 2 ? (x < kW / 2 ? a : b) : (x < kW / 2 ? c : d);
    return px;
}

// One encoded picture with what decoding it must yield. A limit of 0 demands exact pixels, and
// because meanError defaults to 0, a lossy case has to give both limits.
struct Variant {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> expect;
    D3DXIMAGE_FILEFORMAT file;
    D3DFORMAT src;
    int maxError;           // per channel, anywhere
    double meanError = 0;   // per channel, on average
};

// The ASSERT lines leave only this function, so the calling loop goes on to its next variant, and
// the trace names the one that failed. The pixel count is asserted before the error functions run
// because they stop at the end of the shorter picture.
void CheckVariant(const Variant& v)
{
    SCOPED_TRACE(v.name);
    vrn_d3dx::Image img;
    std::string err;
    ASSERT_TRUE(vrn_d3dx::DecodeImage(v.bytes.data(), v.bytes.size(), &img, &err)) << err;
    EXPECT_EQ(img.width, kW);
    EXPECT_EQ(img.height, kH);
    EXPECT_EQ(img.fileFormat, v.file);
    EXPECT_EQ(img.srcFormat, v.src);
    ASSERT_EQ(img.argb.size(), size_t{kW} * kH);
    EXPECT_LE(MaxChannelError(img.argb, v.expect), v.maxError);
    EXPECT_LE(MeanChannelError(img.argb, v.expect), v.meanError);
}

// A file that cannot be opened comes back as an empty vector, which then shows up as a failed
// decode in CheckVariant.
std::vector<uint8_t> Slurp(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void Spit(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(ImageReader, OurWritersVariantsDecodeToTheirPixels)
{
    const auto px = TestPattern(kW, kH), alpha = TestPattern(kW, kH, true);
    const auto quad = Quadrants(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF);
    // JPEG keeps smooth pictures nearly exactly; sharp colour edges blur.
    std::vector<uint32_t> smooth(px.size()), grey(px.size());
    // The factors keep every channel within its byte: x * 8 reaches 184 and y * 12 reaches 180, so
    // nothing spills into the neighbouring channel. Multiplying by 0x010101 copies the one value
    // into red, green and blue.
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned x = 0; x < kW; ++x) {
            smooth[y * kW + x] = 0xFF000080u | (x * 8) << 16 | (y * 12) << 8;
            grey[y * kW + x] = 0xFF000000u | (y * 12) * 0x010101u;
        }
    // Lossless variants must match exactly, while JPEG may be off by 8 in a single channel and by
    // 1.5 on average. The 16-bit TGA is compared with the pattern cut to five bits per channel,
    // since the file cannot hold more. The expected source format has alpha only where the file
    // stores 32 bits per pixel or an RGBA PNG.
    const Variant cases[] = {
        {"png rgb", WritePng(kW, kH, px, false), px, D3DXIFF_PNG, D3DFMT_X8R8G8B8, 0},
        {"png rgba", WritePng(kW, kH, alpha, true), alpha, D3DXIFF_PNG, D3DFMT_A8R8G8B8, 0},
        {"jpeg", WriteJpeg(kW, kH, smooth, 95), smooth, D3DXIFF_JPG, D3DFMT_X8R8G8B8, 8, 1.5},
        {"jpeg progressive", WriteJpeg(kW, kH, smooth, 95, true), smooth, D3DXIFF_JPG, D3DFMT_X8R8G8B8, 8, 1.5},
        {"jpeg grey", WriteJpeg(kW, kH, grey, 95, false, true), grey, D3DXIFF_JPG, D3DFMT_X8R8G8B8, 8, 1.5},
        {"tga 24", WriteTga(kW, kH, px, {24}), px, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 0},
        {"tga 32 top down", WriteTga(kW, kH, alpha, {32, false, false, true}), alpha, D3DXIFF_TGA, D3DFMT_A8R8G8B8, 0},
        {"tga 16", WriteTga(kW, kH, px, {16}), Quantised555(px), D3DXIFF_TGA, D3DFMT_X8R8G8B8, 0},
        {"tga mapped", WriteTga(kW, kH, quad, {8, true}), quad, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 0},
        {"tga rle 24", WriteTga(kW, kH, quad, {24, false, true}), quad, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 0},
        {"tga rle 32 mixed runs", WriteTga(kW, kH, alpha, {32, false, true, true}), alpha, D3DXIFF_TGA,
         D3DFMT_A8R8G8B8, 0},
        {"tga rle mapped", WriteTga(kW, kH, quad, {8, true, true}), quad, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 0},
        {"tga grey", WriteTga(kW, kH, grey, {8, false, false, false, true}), grey, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 0},
        {"tga rle grey", WriteTga(kW, kH, grey, {8, false, true, false, true}), grey, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 0},
    };
    for (const Variant& v : cases)
        CheckVariant(v);
}

// BMP files written by ImageMagick, not by our code: header kinds, pixel
// sizes and bit fields. (Its TGA writer stores rows top first but marks them
// bottom first, so its TGA files are no reference.)
TEST(ImageReader, ImageMagickVariantsDecodeToTheirPixels)
{
    // The shell returns a nonzero status when it cannot find the program, so a machine without it
    // skips this test instead of failing it.
    if (system("convert -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup.sh installs it)";
    const auto px = TestPattern(kW, kH), alpha = TestPattern(kW, kH, true);
    const auto quad = Quadrants(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF);
    const auto pair = Quadrants(0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000);
    // 200 colours: a palette of 8 bits.
    std::vector<uint32_t> many(px.size());
    // Blue is i % 200 itself, so the 200 colours are all different, and the 384 pixels are enough
    // for each to occur. Pixel 201 has i % 200 = 1 and becomes red 37, green 91, blue 1. So many
    // colours cannot fit a 4-bit palette of 16.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = 0xFF000000u | static_cast<uint32_t>(i % 200 * 37 & 255) << 16 | static_cast<uint32_t>(i % 200 * 91 & 255) << 8 |
                  static_cast<uint32_t>(i % 200);
    // These inputs go to the current directory under the names that the convert arguments below
    // use; a name changed here has to change there too.
    Spit("many.png", WritePng(kW, kH, many, false));
    Spit("px.png", WritePng(kW, kH, px, false));
    Spit("alpha.png", WritePng(kW, kH, alpha, true));
    Spit("quad.png", WritePng(kW, kH, quad, false));
    Spit("pair.png", WritePng(kW, kH, pair, false));
    struct Case {
        const char* name;
        const char* args;  // input, options and output of convert
        const std::vector<uint32_t>* expect;
        D3DFORMAT src;
        int maxError;  // 16-bit colour: one step of five bits
    };
    // The prefix before out.img picks the BMP kind, as the .img ending does not tell convert what
    // to write. The 16-bit cases allow 9 because neighbouring five-bit levels lie about 8.2 apart
    // (255 / 31).
    const Case cases[] = {
        {"bmp 24", "px.png -type TrueColor BMP3:out.img", &px, D3DFMT_X8R8G8B8, 0},
        {"bmp 8 palette", "many.png -type Palette -compress None BMP3:out.img", &many, D3DFMT_X8R8G8B8, 0},
        {"bmp 4 palette", "quad.png -compress None BMP3:out.img", &quad, D3DFMT_X8R8G8B8, 0},
        {"bmp 1 palette", "pair.png -compress None BMP3:out.img", &pair, D3DFMT_X8R8G8B8, 0},
        {"bmp os2 header", "quad.png BMP2:out.img", &quad, D3DFMT_X8R8G8B8, 0},
        {"bmp 32 alpha fields", "alpha.png BMP:out.img", &alpha, D3DFMT_A8R8G8B8, 0},
        {"bmp 16 565 fields", "px.png -type TrueColor -define bmp:subtype=RGB565 BMP:out.img", &px,
         D3DFMT_X8R8G8B8, 9},
        {"bmp 16 555 fields", "px.png -type TrueColor -define bmp:subtype=RGB555 BMP:out.img", &px,
         D3DFMT_X8R8G8B8, 9},
    };
    for (const Case& c : cases) {
        // Removing the old output first keeps a case from being checked against the picture left
        // by the one before it.
        const std::string cmd = std::string("rm -f out.img && convert ") + c.args;
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
        // The average may be half the largest error: 4.5 for the 16-bit cases, and still 0 for the
        // exact ones.
        CheckVariant({c.name, Slurp("out.img"), *c.expect, D3DXIFF_BMP, c.src, c.maxError, c.maxError / 2.0});
    }
}

namespace {

// A PNG chunk's CRC over its type and data, after damage to either.
void FixPngCrc(std::vector<uint8_t>& b, size_t chunkAt)
{
    // A chunk is a big-endian data length, four type bytes, the data and the CRC, and chunkAt
    // points at the length. For the header chunk at 8 with 13 data bytes, the sum covers bytes 12
    // to 28 and is stored in 29 to 32.
    const uint32_t len = uint32_t(b[chunkAt]) << 24 | b[chunkAt + 1] << 16 | b[chunkAt + 2] << 8 | b[chunkAt + 3];
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = chunkAt + 4; i < chunkAt + 8 + len; ++i) {
        crc ^= b[i];
        // Bit by bit, low bit first: 0u - (crc & 1) is all ones when the bit leaving is set and
        // zero otherwise, so the polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k)
        b[chunkAt + 8 + len + k] = uint8_t(crc >> (24 - 8 * k));
}

// The position of the first JPEG marker of the given kind.
size_t FindMarker(const std::vector<uint8_t>& b, uint8_t kind)
{
    // The search starts behind the two-byte start marker, so no real find can be at 0, and 0 can
    // stand for "not found". The caller asserts that its positions are nonzero before it uses
    // them.
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == kind)
            return i;
    return 0;
}

// Keeps the first n bytes; n must not exceed the size of b.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& b, size_t n) { return {b.begin(), b.begin() + static_cast<ptrdiff_t>(n)}; }

// The bytes are taken by value, so the edit works on a copy and the same original can serve the
// other cases and the final check that it loads.
template <class F>
std::vector<uint8_t> Changed(std::vector<uint8_t> b, F f)
{
    f(b);
    return b;
}

void Put32At(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // Low byte first, as BMP headers store numbers: 0x40000 is written as 00 00 04 00. The vector
    // must already reach to at + 3.
    for (int k = 0; k < 4; ++k)
        b[at + k] = uint8_t(v >> (8 * k));
}

// 8-bit BMP with a 40-byte header, a palette of nPal entries and pixels.
std::vector<uint8_t> Bmp8(unsigned w, unsigned h, unsigned nPal)
{
    // BMP rows are padded to a multiple of four bytes, so a width of 5 takes 8. The pixels follow
    // 14 bytes of file header, 40 of picture header and 4 per palette entry: 256 entries put them
    // at 54 + 1024 = 1078. Palette and pixels stay zero.
    const unsigned row = (w + 3) & ~3u, off = 54 + nPal * 4;
    std::vector<uint8_t> b(off + row * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32At(b, 2, uint32_t(b.size()));
    Put32At(b, 10, off);
    Put32At(b, 14, 40);
    Put32At(b, 18, w);
    Put32At(b, 22, h);
    b[26] = 1;
    b[28] = 8;
    Put32At(b, 46, nPal);
    return b;
}

} // namespace

class ImageReaderDevice : public d3dtest::DeviceTest {};

TEST_F(ImageReaderDevice, DamagedFilesAreRefusedWithALogLine)
{
    const auto px = TestPattern(kW, kH);
    const auto png = WritePng(kW, kH, px, false);
    const auto jpeg = WriteJpeg(kW, kH, px, 90);
    const auto tga = WriteTga(kW, kH, px, {24});
    // Each row of the quadrants is two runs of 12 equal pixels, which gives the run-length writer
    // something to pack.
    const auto tgaRle = WriteTga(kW, kH, Quadrants(1, 2, 3, 4), {24, false, true});
    const auto bmp = Bmp8(kW, kH, 256);
    // The frame header, the scan and the Huffman table: the cases below damage bytes at fixed
    // distances behind these markers, so a marker not found would spoil the wrong bytes.
    const size_t sof = FindMarker(jpeg, 0xC0), sos = FindMarker(jpeg, 0xDA), dht = FindMarker(jpeg, 0xC4);
    ASSERT_TRUE(sof && sos && dht);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* log;  // part of the line the loader writes
    };
    // Each case changes as little as it can, so that the decoder gets as far as the check whose
    // message is expected. The PNG header edits renew the CRC, for otherwise the checksum would
    // fail before the size is looked at; only "png header crc" leaves it wrong on purpose. Setting
    // byte 17 to 1 makes the PNG 65560 wide, while bytes 18 and 19 make it 16000 wide, which
    // leaves the pixel data too short. The TGA with too few runs claims a width of 0x3FFF, or
    // 16383.
    const Case cases[] = {
        {"png signature only", Cut(png, 8), "PNG file damaged"},
        {"png cut in the pixels", Cut(png, png.size() - 20), "PNG file damaged"},
        {"png header crc", Changed(png, [](auto& b) { b[20] ^= 1; }), "PNG file damaged"},
        {"png width 0", Changed(png, [](auto& b) { b[16] = b[17] = b[18] = b[19] = 0, FixPngCrc(b, 8); }),
         "PNG file damaged"},
        {"png too wide", Changed(png, [](auto& b) { b[17] = 1, FixPngCrc(b, 8); }), "PNG size out of range"},
        {"png rows beyond its data", Changed(png, [](auto& b) { b[18] = 0x3E, b[19] = 0x80, FixPngCrc(b, 8); }),
         "PNG file truncated"},
        {"png bit depth 3", Changed(png, [](auto& b) { b[24] = 3, FixPngCrc(b, 8); }), "PNG file damaged"},
        {"jpeg header only", Cut(jpeg, sos), "JPEG file damaged"},
        {"jpeg cut in the scan", Cut(jpeg, sos + (jpeg.size() - sos) / 2), "JPEG file damaged"},
        {"jpeg too wide", Changed(jpeg, [&](auto& b) { b[sof + 7] = 0x50, b[sof + 8] = 0x00; }), "out of range"},
        {"jpeg rows beyond its data", Changed(jpeg, [&](auto& b) { b[sof + 5] = 0x3F, b[sof + 7] = 0x3F; }),
         "too short for"},
        {"jpeg no components", Changed(jpeg, [&](auto& b) { b[sof + 9] = 0; }), "JPEG file damaged"},
        {"jpeg huffman counts", Changed(jpeg, [&](auto& b) { memset(&b[dht + 5], 0xFF, 16); }), "JPEG file damaged"},
        {"jpeg scan cut by a marker", Changed(jpeg, [&](auto& b) { memset(&b[sos + 20], 0xFF, b.size() - sos - 22); }),
         "JPEG file damaged"},
        {"bmp header cut", Cut(bmp, 30), "BMP header truncated"},
        {"bmp pixels cut", Cut(bmp, bmp.size() - 1), "BMP file truncated"},
        {"bmp header size", Changed(bmp, [](auto& b) { Put32At(b, 14, 41); }), "BMP header kind not supported"},
        {"bmp run-length", Changed(bmp, [](auto& b) { Put32At(b, 30, 1); }), "compressed BMP not supported"},
        {"bmp 7 bits", Changed(bmp, [](auto& b) { b[28] = 7; }), "BMP pixel size not supported"},
        {"bmp no palette", Changed(bmp, [](auto& b) { Put32At(b, 10, 54); }), "BMP palette missing"},
        {"bmp offset in header", Changed(bmp, [](auto& b) { Put32At(b, 10, 20); }), "BMP pixels overlap the header"},
        {"bmp offset past end", Changed(bmp, [](auto& b) { Put32At(b, 10, 0x7FFFFFF0); }), "BMP file truncated"},
        {"bmp width 0", Changed(bmp, [](auto& b) { Put32At(b, 18, 0); }), "BMP size out of range"},
        {"bmp huge", Changed(bmp, [](auto& b) { Put32At(b, 18, 0x40000); }), "BMP size out of range"},
        {"bmp height most negative", Changed(bmp, [](auto& b) { Put32At(b, 22, 0x80000000u); }),
         "BMP size out of range"},
        {"bmp 24 bit fields", Changed(bmp, [](auto& b) { b[28] = 24, Put32At(b, 30, 3); }),
         "BMP bit fields need 16 or 32 bits"},
        {"tga pixels cut", Cut(tga, tga.size() - 1), "TGA file truncated"},
        {"tga id past end", Changed(tga, [](auto& b) { b[0] = 0xFF, b.resize(18 + 100); }), "TGA file truncated"},
        {"tga runs cut", Cut(tgaRle, tgaRle.size() - 2), "TGA file truncated"},
        {"tga too few runs", Changed(tgaRle, [](auto& b) { b[12] = 0xFF, b[13] = 0x3F; }), "TGA file truncated"},
        {"tga 20 bits", Changed(tga, [](auto& b) { b[16] = 20; }), "TGA pixel format not supported"},
        {"tga mapped without map", Changed(tga, [](auto& b) { b[2] = 1, b[16] = 8; }),
         "TGA pixel format not supported"},
        {"tga map past end", Changed(tga, [](auto& b) { b[1] = 1, b[5] = 0xFF, b[6] = 0xFF, b[7] = 24; }),
         "TGA file truncated"},
        {"tga empty map", Changed(tga, [](auto& b) { b[1] = 1, b[2] = 1, b[7] = 24, b[16] = 8; }),
         "TGA colour map empty"},
        {"tga height 0", Changed(tga, [](auto& b) { b[14] = b[15] = 0; }), "TGA size out of range"},
        {"tga huge", Changed(tga, [](auto& b) { b[13] = 0xFF; }), "TGA size out of range"},
        {"tga kind 4", Changed(tga, [](auto& b) { b[2] = 4; }), "not an image file the loader reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null start value shows that the loader itself clears the output on failure; with
        // nullptr here the check below would prove nothing. The value must never be dereferenced.
        IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(1);
        // Each capture has to be closed by GetCapturedStderr before the next one starts, so
        // nothing between the two may leave the loop early.
        testing::internal::CaptureStderr();
        const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            m_dev, c.bytes.data(), static_cast<UINT>(c.bytes.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0xFFFF0000, nullptr, nullptr, &t);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(log.find(std::string("d3dx: texture: ")), std::string::npos) << log;
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    // The undamaged originals load.
    for (const auto* b : {&png, &jpeg, &tga, &tgaRle, &bmp}) {
        // If an original failed as well, the refusals above would say nothing about the damage
        // done to it.
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_dev, b->data(), static_cast<UINT>(b->size()), &t), D3D_OK);
        if (t)
            t->Release();
    }
}
