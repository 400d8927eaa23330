// D3DX texture creation from image files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8_format.h"
#include "dds_reader.h"
#include "image_reader.h"
#include "d3dx8tex.h"
#include "sjis.h"

namespace {

using vrn_d3dx::DdsImage;
using vrn_d3dx::Image;

void LogX(const char* what, const std::string& why) { fprintf(stderr, "d3dx: %s: %s\n", what, why.c_str()); }

// Smallest power of two not below v: 300 gives 512, 256 stays 256, and 0 or 1 gives 1. The 1 << 30
// bound ends the loop for huge v, where shifting on could take p to 0.
UINT NextPow2(UINT v)
{
    UINT p = 1;
    while (p < v && p < (1u << 30))
        p <<= 1;
    return p;
}

// Texel fetch with the filter's edge rule: wrap, or mirror when asked.
inline int Address(int i, int n, bool bMirror)
{
    // Mirroring repeats the edge texel: with n = 4, index -1 reads 0, -2 reads 1, and 5 reads 2.
    if (bMirror) {
        if (i < 0)
            i = -i - 1;
        if (i >= n)
            i = 2 * n - i - 1;
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    }
    // The remainder of a negative number is negative in C++, so -1 % 4 is -1 and needs n added to
    // give 3.
    i %= n;
    return i < 0 ? i + n : i;
}

// Scales 32-bit pixels in tightly packed rows, both for the first fit to the texture size and for
// each mip step. Equal sizes return a copy whatever the filter. Sizes must be nonzero, since they
// are divisors here and in Address.
std::vector<DWORD> Resize(const std::vector<DWORD>& src, UINT sw, UINT sh, UINT dw, UINT dh, DWORD filter)
{
    if (sw == dw && sh == dh)
        return src;
    std::vector<DWORD> dst(static_cast<size_t>(dw) * dh, 0);
    const DWORD kind = filter & 0xFFFF;
    const bool bMirrorU = (filter & D3DX_FILTER_MIRROR_U) != 0, bMirrorV = (filter & D3DX_FILTER_MIRROR_V) != 0;
    if (kind == D3DX_FILTER_NONE) {
        // No scaling: the picture keeps its size in the top-left corner.
        for (UINT y = 0; y < dh && y < sh; ++y)
            memcpy(&dst[static_cast<size_t>(y) * dw], &src[static_cast<size_t>(y) * sw],
                   static_cast<size_t>(std::min(dw, sw)) * 4);
        return dst;
    }
    const double fx = static_cast<double>(sw) / dw, fy = static_cast<double>(sh) / dh;
    for (UINT y = 0; y < dh; ++y) {
        for (UINT x = 0; x < dw; ++x) {
            if (kind == D3DX_FILTER_POINT) {
                // Samples at the texel centre: from 4 texels to 8, x = 7 gives 7.5 * 0.5 = 3.75
                // and reads texel 3. The min keeps the index inside the row.
                const UINT sx = std::min(sw - 1, static_cast<UINT>((x + 0.5) * fx));
                const UINT sy = std::min(sh - 1, static_cast<UINT>((y + 0.5) * fy));
                dst[static_cast<size_t>(y) * dw + x] = src[static_cast<size_t>(sy) * sw + sx];
                continue;
            }
            // Box average over the source footprint when shrinking, bilinear
            // when growing.
            const double cx = (x + 0.5) * fx - 0.5, cy = (y + 0.5) * fy - 0.5;
            double acc[4] = {0, 0, 0, 0}, wsum = 0;
            // Reach and falloff widen with the shrink ratio. Going from 4 texels to 1, fx = 4, cx
            // = 1.5 and sx = 2, so texels 0 to 3 weigh 0.25, 0.75, 0.75 and 0.25. Growing uses a
            // reach of 1, the bilinear pair.
            const int rx = fx > 1 ? static_cast<int>(std::ceil(fx / 2)) : 1;
            const int ry = fy > 1 ? static_cast<int>(std::ceil(fy / 2)) : 1;
            const double sx = fx > 1 ? fx / 2 : 1.0, sy = fy > 1 ? fy / 2 : 1.0;
            for (int j = static_cast<int>(std::floor(cy)) - ry + 1; j <= static_cast<int>(std::floor(cy)) + ry; ++j) {
                const double wy = 1.0 - std::fabs(j - cy) / sy;
                if (wy <= 0)
                    continue;
                const int yy = Address(j, static_cast<int>(sh), bMirrorV);
                for (int i = static_cast<int>(std::floor(cx)) - rx + 1; i <= static_cast<int>(std::floor(cx)) + rx; ++i) {
                    const double wx = 1.0 - std::fabs(i - cx) / sx;
                    if (wx <= 0)
                        continue;
                    // At ratio 0.5, x = 0 has cx = -0.25, so without the mirror flag the left edge
                    // takes a quarter of its colour from the right edge.
                    const int xx = Address(i, static_cast<int>(sw), bMirrorU);
                    const DWORD c = src[static_cast<size_t>(yy) * sw + static_cast<size_t>(xx)];
                    const double w = wx * wy;
                    for (int k = 0; k < 4; ++k)
                        acc[k] += w * ((c >> (8 * k)) & 255);
                    wsum += w;
                }
            }
            DWORD out = 0;
            for (int k = 0; k < 4; ++k) {
                // Dividing by the weights actually summed keeps a flat colour unchanged; adding
                // 0.5 rounds to nearest.
                int v = wsum > 0 ? static_cast<int>(acc[k] / wsum + 0.5) : 0;
                out |= static_cast<DWORD>(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * k);
            }
            dst[static_cast<size_t>(y) * dw + x] = out;
        }
    }
    return dst;
}

// The pixels in argb have no row padding, while the locked level has its own pitch, so ConvertRect
// gets both strides. If the lock fails, nothing is written.
HRESULT FillLevel(IDirect3DTexture8* tex, UINT level, D3DFORMAT fmt, const std::vector<DWORD>& argb, UINT w, UINT h)
{
    D3DLOCKED_RECT lr{};
    HRESULT hr = tex->LockRect(level, &lr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    vrn_d3d::ConvertRect(D3DFMT_A8R8G8B8, reinterpret_cast<const BYTE*>(argb.data()), static_cast<size_t>(w) * 4, fmt,
                         static_cast<BYTE*>(lr.pBits), static_cast<size_t>(lr.Pitch), w, h);
    return tex->UnlockRect(level);
}

bool ReadWholeFile(LPCSTR pSrcFile, std::vector<BYTE>* out, std::string* err)
{
    std::string path = VrnSjisToUtf8(pSrcFile);
    // Done after the conversion to UTF-8, because the second byte of a Shift-JIS character can be
    // 0x5C, the code of the backslash; in UTF-8 that byte is a real backslash.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *err = "cannot open " + path;
        return false;
    }
    out->clear();
    BYTE buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        out->insert(out->end(), buf, buf + n);
        if (out->size() > (512u << 20)) {
            fclose(f);
            *err = "file too large: " + path;
            return false;
        }
    }
    fclose(f);
    return true;
}

} // namespace

// Decodes the file, settles size, format and level count, creates the texture, copies the levels
// the file can supply as they are and computes the rest. Once the arguments pass, *ppTexture is
// null until everything has succeeded, so callers get no half-filled texture.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* pDevice, LPCVOID pSrcData, UINT SrcDataSize, UINT Width,
                                            UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                            DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                            PALETTEENTRY*, IDirect3DTexture8** ppTexture)
{
    if (!pDevice || !pSrcData || !ppTexture || SrcDataSize == 0)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    const BYTE* data = static_cast<const BYTE*>(pSrcData);
    std::string err;
    Image img;
    DdsImage dds;
    const bool bDds = SrcDataSize >= 4 && memcmp(data, "DDS ", 4) == 0;
    // A DDS file is read twice: ReadDds keeps the stored levels for a raw copy, and DecodeImage
    // below gives ARGB pixels for scaling. Either one failing rejects the file.
    if (bDds && !vrn_d3dx::ReadDds(data, SrcDataSize, &dds, &err)) {
        LogX("texture", err);
        return D3DXERR_INVALIDDATA;
    }
    if (!vrn_d3dx::DecodeImage(data, SrcDataSize, &img, &err)) {
        LogX("texture", err);
        return D3DXERR_INVALIDDATA;
    }
    // Filled before the texture is made, so it gives the file's own size, not the rounded one, and
    // stays filled when a later step fails.
    if (pSrcInfo) {
        pSrcInfo->Width = img.width;
        pSrcInfo->Height = img.height;
        pSrcInfo->Depth = 1;
        pSrcInfo->MipLevels = bDds ? static_cast<UINT>(dds.levels.size()) : 1;
        pSrcInfo->Format = img.srcFormat;
        pSrcInfo->ResourceType = D3DRTYPE_TEXTURE;
        pSrcInfo->ImageFileFormat = img.fileFormat;
    }

    // Sizes: the file's, rounded up to powers of two, unless given.
    UINT w = (Width == 0 || Width == D3DX_DEFAULT) ? img.width : Width;
    UINT h = (Height == 0 || Height == D3DX_DEFAULT) ? img.height : Height;
    // An explicit size is rounded as well: 300 x 200 becomes 512 x 256. The limit is tested
    // afterwards, so a side of 4097 becomes 8192 and is refused.
    w = NextPow2(w);
    h = NextPow2(h);
    if (w > 4096 || h > 4096) {
        LogX("texture", "size " + std::to_string(w) + "x" + std::to_string(h) + " too large");
        return D3DXERR_INVALIDDATA;
    }
    // The format: the caller's, else one the pixel helpers handle (DDS 16-
    // and 32-bit layouts kept, everything else 32-bit ARGB).
    D3DFORMAT fmt = Format;
    if (fmt == D3DFMT_UNKNOWN) {
        fmt = D3DFMT_A8R8G8B8;
        // A colour key needs an alpha channel to write into, so a nonzero key leaves the format at
        // A8R8G8B8.
        if (bDds && !vrn_d3d::IsCompressed(dds.fmt) && vrn_d3d::IsSupportedColorFormat(dds.fmt) &&
            vrn_d3d::BytesPerPixel(dds.fmt) >= 2 && ColorKey == 0)
            fmt = dds.fmt;
    }
    // w and h are powers of two by now, so a DDS of another size fails this test and is scaled
    // from its decoded pixels.
    const bool bCopyBlocks = bDds && fmt == dds.fmt && w == dds.width && h == dds.height && ColorKey == 0;
    if (vrn_d3d::IsCompressed(fmt) && !bCopyBlocks)
        fmt = D3DFMT_A8R8G8B8; // no block encoder: keep the pixels uncompressed

    // Full chain down to 1 x 1 along the longer side: 256 x 64 has 9 levels. A larger request is
    // cut to that.
    UINT maxLevels = 1;
    for (UINT s = w > h ? w : h; s > 1; s >>= 1)
        ++maxLevels;
    UINT levels = (MipLevels == 0 || MipLevels == D3DX_DEFAULT) ? maxLevels : std::min(MipLevels, maxLevels);
    if (Filter == D3DX_DEFAULT)
        Filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER;
    if (MipFilter == D3DX_DEFAULT)
        MipFilter = D3DX_FILTER_BOX;

    IDirect3DTexture8* tex = nullptr;
    HRESULT hr = pDevice->CreateTexture(w, h, levels, Usage, fmt, Pool, &tex);
    if (FAILED(hr))
        return hr;

    // Levels the file holds in the texture's own layout are copied as they stand.
    UINT level = 0;
    if (bCopyBlocks) {
        for (; level < levels && level < dds.levels.size(); ++level) {
            D3DLOCKED_RECT lr{};
            if (FAILED(hr = tex->LockRect(level, &lr, nullptr, 0)))
                break;
            // The shorter side reaches 0 first and is held at 1: 8 x 2 at level 2 is 2 x 1.
            const UINT lw = w >> level ? w >> level : 1, lh = h >> level ? h >> level : 1;
            const size_t row = vrn_d3d::RowPitch(fmt, lw);
            for (UINT r = 0; r < vrn_d3d::PitchRows(fmt, lh); ++r)
                memcpy(static_cast<BYTE*>(lr.pBits) + static_cast<size_t>(r) * lr.Pitch, dds.levels[level].data() + r * row,
                       row);
            tex->UnlockRect(level);
        }
    }
    if (SUCCEEDED(hr) && level < levels) {
        std::vector<DWORD> src = std::move(img.argb);
        // Keyed before scaling, because filtering blends the key into its neighbours and the exact
        // match, alpha included, would miss those mixed texels. A key of 0 switches this off.
        if (ColorKey) {
            // The key colour becomes transparent black.
            for (DWORD& c : src)
                if (c == ColorKey)
                    c = 0;
        }
        std::vector<DWORD> cur = Resize(src, img.width, img.height, w, h, Filter);
        UINT cw = w, ch = h;
        // Starts at level 0 even when the file supplied some levels, since each further level is
        // reduced from the one before it; writing begins at `level`.
        for (UINT i = 0; i < levels && SUCCEEDED(hr); ++i) {
            if (i >= level)
                hr = FillLevel(tex, i, fmt, cur, cw, ch);
            if (i + 1 < levels) {
                const UINT nw = cw > 1 ? cw / 2 : 1, nh = ch > 1 ? ch / 2 : 1;
                // With NONE, Resize would crop to the top-left corner instead of shrinking, so
                // point sampling takes its place.
                DWORD mf = (MipFilter & 0xFFFF) == D3DX_FILTER_NONE ? D3DX_FILTER_POINT : MipFilter;
                cur = Resize(cur, cw, ch, nw, nh, mf);
                cw = nw;
                ch = nh;
            }
        }
    }
    if (FAILED(hr)) {
        tex->Release();
        return hr;
    }
    *ppTexture = tex;
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                     PALETTEENTRY* pPalette, IDirect3DTexture8** ppTexture)
{
    if (!pDevice || !pSrcFile || !ppTexture)
        return D3DERR_INVALIDCALL;
    std::vector<BYTE> bytes;
    std::string err;
    if (!ReadWholeFile(pSrcFile, &bytes, &err)) {
        LogX("texture file", err);
        return D3DERR_NOTFOUND;
    }
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) {
        LogX("texture file", "empty file");
        return D3DXERR_INVALIDDATA;
    }
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, bytes.data(), static_cast<UINT>(bytes.size()), Width, Height,
                                               MipLevels, Usage, Format, Pool, Filter, MipFilter, ColorKey, pSrcInfo,
                                               pPalette, ppTexture);
}

// Defaults: size from the file rounded up, full mip chain, format chosen from the file, managed
// pool, no colour key.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, IDirect3DTexture8** ppTexture)
{
    return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                        nullptr, ppTexture);
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                          IDirect3DTexture8** ppTexture)
{
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo)
{
    if (!pSrcData || !pSrcInfo || SrcDataSize == 0)
        return D3DERR_INVALIDCALL;
    Image img;
    std::string err;
    // Uses the same decoder as texture creation, but the size reported is the file's own, with no
    // rounding to powers of two.
    if (!vrn_d3dx::DecodeImage(static_cast<const BYTE*>(pSrcData), SrcDataSize, &img, &err)) {
        LogX("image info", err);
        return D3DXERR_INVALIDDATA;
    }
    pSrcInfo->Width = img.width;
    pSrcInfo->Height = img.height;
    pSrcInfo->Depth = 1;
    pSrcInfo->MipLevels = 1;
    pSrcInfo->Format = img.srcFormat;
    pSrcInfo->ResourceType = D3DRTYPE_TEXTURE;
    pSrcInfo->ImageFileFormat = img.fileFormat;
    return D3D_OK;
}
