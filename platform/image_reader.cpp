// Picture files of the texture loader: the choice of decoder, and PNG and
// JPEG through libpng and libjpeg-turbo.
#include "image_reader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "d3d8_format.h"
#include "dds_reader.h"

namespace vrn_d3dx {

namespace {

bool Fail(std::string* err, const char* why)
{
    if (err)
        *err = why;
    return false;
}

// A progressive JPEG may hold any number of scans, each a pass over the
// whole picture; real files have a dozen.
constexpr int kMaxJpegScans = 256;
// Bytes of output one byte of deflate data can give at most (about 1032).
constexpr uint64_t kMaxDeflateRatio = 1040;
// Memory the JPEG decoder may hold besides the picture.
constexpr long kMaxJpegWorkMemory = 512L << 20;

struct JpegContext {
    jpeg_error_mgr err;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char szWhy[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegStop(j_common_ptr c)
{
    auto* ctx = reinterpret_cast<JpegContext*>(c->client_data);
    std::longjmp(ctx->jump, 1);
}

[[noreturn]] void JpegErrorExit(j_common_ptr c)
{
    auto* ctx = reinterpret_cast<JpegContext*>(c->client_data);
    (*c->err->format_message)(c, ctx->szWhy);
    JpegStop(c);
}

// Warnings are mostly harmless, but data that ends early, is cut by a
// marker or cannot be decoded leaves part of the picture invented: such a
// file is damaged.
void JpegMessage(j_common_ptr c, int level)
{
    if (level >= 0)
        return;
    const int code = c->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE)
        JpegErrorExit(c);
}

void JpegProgress(j_common_ptr c)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxJpegScans) {
        auto* ctx = reinterpret_cast<JpegContext*>(c->client_data);
        std::snprintf(ctx->szWhy, sizeof ctx->szWhy, "more than %d scans", kMaxJpegScans);
        JpegStop(c);
    }
}

// The decoding proper: nothing here owns memory of its own, so the jump
// out of the library skips no destructor.
bool DecodeJpeg(j_decompress_ptr d, JpegContext* ctx, const BYTE* p, size_t size, Image* out)
{
    if (setjmp(ctx->jump)) {
        jpeg_destroy_decompress(d);
        return false;
    }
    jpeg_create_decompress(d);
    d->mem->max_memory_to_use = kMaxJpegWorkMemory;
    d->progress = &ctx->progress;
    jpeg_mem_src(d, p, static_cast<unsigned long>(size));
    jpeg_read_header(d, TRUE);
    if (d->image_width == 0 || d->image_height == 0 || d->image_width > kMaxImageSide ||
        d->image_height > kMaxImageSide) {
        std::snprintf(ctx->szWhy, sizeof ctx->szWhy, "size %ux%u out of range", d->image_width, d->image_height);
        jpeg_destroy_decompress(d);
        return false;
    }
    // Huffman coding spends at least one bit on each 8 x 8 block's first
    // coefficient: a shorter file cannot hold the picture it claims (and a
    // progressive one would have its whole coefficient store cleared first).
    const uint64_t blocks = (static_cast<uint64_t>(d->image_width) + 7) / 8 * ((d->image_height + 7) / 8);
    if (!d->arith_code && static_cast<uint64_t>(size) * 8 < blocks) {
        std::snprintf(ctx->szWhy, sizeof ctx->szWhy, "too short for %ux%u", d->image_width, d->image_height);
        jpeg_destroy_decompress(d);
        return false;
    }
    // Blue, green, red, alpha bytes are A8R8G8B8 values on this machine.
    d->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(d);
    const UINT w = d->output_width, h = d->output_height;
    // A small file may claim a large picture: the rows are only filled in
    // (and their memory touched) as the data delivers them.
    out->argb.clear();
    out->argb.reserve(static_cast<size_t>(w) * h);
    while (d->output_scanline < h) {
        const UINT y = d->output_scanline, nRows = std::min<UINT>(16, h - y);
        out->argb.resize(static_cast<size_t>(y + nRows) * w);
        JSAMPROW rows[16];
        for (UINT i = 0; i < nRows; ++i)
            rows[i] = reinterpret_cast<BYTE*>(out->argb.data() + static_cast<size_t>(y + i) * w);
        jpeg_read_scanlines(d, rows, nRows);
    }
    jpeg_finish_decompress(d);
    jpeg_destroy_decompress(d);
    out->width = w;
    out->height = h;
    return true;
}

} // namespace

DWORD MaskChannel(DWORD px, DWORD mask)
{
    if (!mask)
        return 0;
    int s = 0;
    while (!((mask >> s) & 1))
        ++s;
    const DWORD m = mask >> s;
    return static_cast<DWORD>((static_cast<uint64_t>((px & mask) >> s) * 255 + m / 2) / m);
}

bool ReadPng(const BYTE* p, size_t size, Image* out, std::string* err)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, p, size)) {
        if (err)
            *err = std::string("PNG file damaged: ") + png.message;
        return false;
    }
    if (png.width == 0 || png.height == 0 || png.width > kMaxImageSide || png.height > kMaxImageSide) {
        png_image_free(&png);
        return Fail(err, "PNG size out of range");
    }
    // Deflate packs at most about 1032 bytes into one, so a file this much
    // smaller than its rows cannot hold them (IHDR, always first, gives the
    // bit depth and colour type).
    static const BYTE kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t bits = static_cast<uint64_t>(p[24]) * (p[25] < 7 ? kChannels[p[25]] : 4);
    const uint64_t rows = static_cast<uint64_t>(png.height) * (1 + (png.width * bits + 7) / 8);
    if (static_cast<uint64_t>(size) * kMaxDeflateRatio < rows) {
        png_image_free(&png);
        return Fail(err, "PNG file truncated");
    }
    const bool bAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Blue, green, red, alpha bytes are A8R8G8B8 values on this machine.
    png.format = PNG_FORMAT_BGRA;
    out->argb.resize(static_cast<size_t>(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, out->argb.data(), 0, nullptr)) {
        if (err)
            *err = std::string("PNG file damaged: ") + png.message;
        return false;
    }
    out->width = png.width;
    out->height = png.height;
    out->srcFormat = bAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    out->fileFormat = D3DXIFF_PNG;
    return true;
}

bool ReadJpeg(const BYTE* p, size_t size, Image* out, std::string* err)
{
    jpeg_decompress_struct d{};
    JpegContext ctx{};
    d.err = jpeg_std_error(&ctx.err);
    ctx.err.error_exit = JpegErrorExit;
    ctx.err.emit_message = JpegMessage;
    ctx.progress.progress_monitor = JpegProgress;
    d.client_data = &ctx;
    if (!DecodeJpeg(&d, &ctx, p, size, out)) {
        if (err)
            *err = std::string("JPEG file damaged: ") + ctx.szWhy;
        return false;
    }
    out->srcFormat = D3DFMT_X8R8G8B8;
    out->fileFormat = D3DXIFF_JPG;
    return true;
}

bool DecodeImage(const BYTE* p, size_t size, Image* out, std::string* err)
{
    if (!p || size == 0)
        return Fail(err, "empty image");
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
    static const BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 2 && p[0] == 'B' && p[1] == 'M')
        return ReadBmp(p, size, out, err);
    if (size >= 8 && memcmp(p, kPngSignature, 8) == 0)
        return ReadPng(p, size, out, err);
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return ReadJpeg(p, size, out, err);
    return ReadTga(p, size, out, err);
}

} // namespace vrn_d3dx
