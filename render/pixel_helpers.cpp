/*
 * Works on raw pixel memory, either in textures and surfaces locked for the call or in plain
 * buffers, and edits picture file names. Routines that accept several formats ask GetFormatBytes
 * first and stop when it gives 0. The converters read a pixel into a DWORD, rework its fields by
 * format and store the result, whereas the rectangle copies move whole rows unchanged. Nothing is
 * kept between calls, and each successful lock is matched by an unlock. The name functions share
 * GetFileNameOffset, so they agree on where the directory part ends.
 */
#include "render/pixel_helpers.h"

#include <cstdio>
#include <cstring>

namespace {

bool Is16Bit(D3DFORMAT f)
{
    return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4;
}

// Assembles the bytes lowest first, so the bytes 34 12 read as 0x1234. Unused high bits are 0, and
// WritePixel is the inverse for the same nBytes.
DWORD ReadPixel(const BYTE* p, int nBytes)
{
    switch (nBytes) {
    case 2: return static_cast<DWORD>(p[0] | (p[1] << 8));
    case 3: return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16));
    case 4: return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<DWORD>(p[3]) << 24);
    default: return 0;
    }
}

void WritePixel(BYTE* p, int nBytes, DWORD v)
{
    for (int i = 0; i < nBytes; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Channels of a pixel reduced to 4 bits.
WORD To4444(D3DFORMAT f, DWORD p)
{
    DWORD r, g, b;
    switch (f) {
    case D3DFMT_R5G6B5:
        // Each shift keeps the top 4 bits of its field: 0xF800 (red 31) gives r = 15, g = 0, b = 0
        // and so 0xFF00.
        r = (p >> 12) & 0xF, g = (p >> 7) & 0xF, b = (p >> 1) & 0xF;
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        r = (p >> 11) & 0xF, g = (p >> 6) & 0xF, b = (p >> 1) & 0xF;
        break;
    case D3DFMT_A4R4G4B4:
        // Already in the target layout, so the pixel keeps its own alpha; the other known formats
        // get alpha 15 at the end.
        return static_cast<WORD>(p);
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        r = (p >> 20) & 0xF, g = (p >> 12) & 0xF, b = (p >> 4) & 0xF;
        break;
    default:
        return 0;
    }
    return static_cast<WORD>(0xF000 | (r << 8) | (g << 4) | b);
}

DWORD ToMono(D3DFORMAT f, DWORD p)
{
    switch (f) {
    case D3DFMT_R5G6B5: {
        // Green drops its lowest bit so that all three fields count on a 0..31 scale, and the mean
        // is doubled to fill green's 6-bit place. 0xF800 gives m = 31 / 3 = 10 and the pixel
        // 0x528A.
        const DWORD m = (((p >> 11) & 31) + ((p >> 6) & 31) + (p & 31)) / 3;
        return (m << 11) | ((2 * m) << 5) | m;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const DWORD m = (((p >> 10) & 31) + ((p >> 5) & 31) + (p & 31)) / 3;
        return (p & 0x8000) | (m << 10) | (m << 5) | m;
    }
    case D3DFMT_A4R4G4B4: {
        const DWORD m = (((p >> 8) & 15) + ((p >> 4) & 15) + (p & 15)) / 3;
        return (p & 0xF000) | (m << 8) | (m << 4) | m;
    }
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
        const DWORD m = (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
        return (p & 0xFF000000u) | (m << 16) | (m << 8) | m;
    }
    default:
        return p;
    }
}

}  // namespace

int GetFormatBytes(D3DFORMAT Format)
{
    switch (Format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

bool CopyRectToTexture(const WORD* pSrc, const RECT* pRect, int nSrcRowLen, IDirect3DTexture8* pTexture,
                       const POINT* pDst)
{
    if (!pSrc || !pRect || !pTexture || !pDst)
        return false;
    D3DSURFACE_DESC desc;
    if (FAILED(pTexture->GetLevelDesc(0, &desc)) || !Is16Bit(desc.Format))
        return false;
    const LONG w = pRect->right - pRect->left, h = pRect->bottom - pRect->top;
    if (w <= 0 || h <= 0)
        return true;
    // The destination is checked against the texture, the source only against its row length. The
    // picture's number of rows is not a parameter, so the caller must make sure that pRect->bottom
    // lies within it.
    if (pDst->x < 0 || pDst->y < 0 || pDst->x + w > static_cast<LONG>(desc.Width) ||
        pDst->y + h > static_cast<LONG>(desc.Height) || pRect->left < 0 || pRect->top < 0 ||
        pRect->right > nSrcRowLen)
        return false;
    D3DLOCKED_RECT lr;
    if (FAILED(pTexture->LockRect(0, &lr, nullptr, 0)))
        return false;
    for (LONG k = 0; k < h; ++k) {
        const WORD* s = pSrc + static_cast<size_t>(pRect->top + k) * nSrcRowLen + pRect->left;
        // Pitch counts bytes and may exceed Width * 2, so the rows are placed one by one instead
        // of as a single block.
        BYTE* d = static_cast<BYTE*>(lr.pBits) + static_cast<size_t>(pDst->y + k) * lr.Pitch + pDst->x * 2;
        std::memcpy(d, s, static_cast<size_t>(w) * 2);
    }
    pTexture->UnlockRect(0);
    return true;
}

bool CopyRect16(const WORD* pSrc, const RECT* pRect, int nSrcRowLen, WORD* pDst, const POINT* pDstPt,
                int nDstRowLen)
{
    // The format only selects 2 bytes per pixel. With the same value on both sides the equality
    // test passes, and any 16-bit layout is copied bit for bit.
    return CopyRectSameFormat(pSrc, pRect, nSrcRowLen, D3DFMT_R5G6B5, pDst, pDstPt, nDstRowLen, D3DFMT_R5G6B5);
}

bool CopyRectSameFormat(const void* pSrc, const RECT* pRect, int nSrcRowLen, D3DFORMAT SrcFormat, void* pDst,
                        const POINT* pDstPt, int nDstRowLen, D3DFORMAT DstFormat)
{
    if (SrcFormat != DstFormat)
        return false;
    const int bpp = GetFormatBytes(SrcFormat);
    if (bpp == 0)
        return false;
    const LONG w = pRect->right - pRect->left, h = pRect->bottom - pRect->top;
    for (LONG k = 0; k < h && w > 0; ++k) {
        const BYTE* s = static_cast<const BYTE*>(pSrc) +
                        (static_cast<size_t>(pRect->top + k) * nSrcRowLen + pRect->left) * bpp;
        BYTE* d = static_cast<BYTE*>(pDst) + (static_cast<size_t>(pDstPt->y + k) * nDstRowLen + pDstPt->x) * bpp;
        // memmove permits the two spans of a row to overlap. The loop condition keeps a negative w
        // away from here, where it would become a huge size_t.
        std::memmove(d, s, static_cast<size_t>(w) * bpp);
    }
    return true;
}

bool BlendPixels4444(IDirect3DTexture8* pTexture, const RECT* pRect, WORD* pImage, int nImageRowLen,
                     const POINT* pPt, bool bHalve)
{
    if (!pTexture || !pRect || !pImage || !pPt)
        return false;
    D3DSURFACE_DESC desc;
    if (FAILED(pTexture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A4R4G4B4)
        return false;
    if (pRect->left < 0 || pRect->top < 0 || pRect->right > static_cast<LONG>(desc.Width) ||
        pRect->bottom > static_cast<LONG>(desc.Height))
        return false;
    D3DLOCKED_RECT lr;
    if (FAILED(pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
        return false;
    const int m = bHalve ? 2 : 1;
    for (LONG y = pRect->top; y < pRect->bottom; ++y) {
        const WORD* src = reinterpret_cast<const WORD*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch);
        WORD* dst = pImage + static_cast<size_t>(pPt->y + (y - pRect->top)) * nImageRowLen + pPt->x;
        for (LONG x = pRect->left; x < pRect->right; ++x) {
            const int o = src[x];
            int r = dst[x - pRect->left];
            // Alpha 0..15 becomes a weight of 0..1. Each field moves from the image towards the
            // texture by that share, cut towards zero, so it stays between the two: alpha 8,
            // texture 15 and image 3 give 3 + int(6.4) = 9, or with bHalve 3 + int(2.1) = 5.
            const float f = static_cast<float>(o >> 12) / 15.0f;
            int out = 0;
            for (int shift = 0; shift < 12; shift += 4) {
                const int oc = ((o >> shift) & 15) / m, rc = (r >> shift) & 15;
                out |= (rc + static_cast<int>(f * static_cast<float>(oc - rc))) << shift;
            }
            // Alpha is blended with the same weight but not halved, so a translucent texel lowers
            // an opaque image pixel: 8 over 15 gives 15 + int(-3.7) = 12.
            const int oa = o >> 12, ra = r >> 12;
            out |= (ra + static_cast<int>(f * static_cast<float>(oa - ra))) << 12;
            dst[x - pRect->left] = static_cast<WORD>(out);
        }
    }
    pTexture->UnlockRect(0);
    return true;
}

// Only nWidth pixels of each row are zeroed; bytes from there to the pitch keep their contents. An
// unknown format or a width of 0 or less clears nothing.
void ClearRows(void* pImage, int nWidth, int nRows, int nPitchBytes, D3DFORMAT Format)
{
    const int bytes = nWidth * GetFormatBytes(Format);
    if (bytes <= 0)
        return;
    for (int i = 0; i < nRows; ++i)
        std::memset(static_cast<BYTE*>(pImage) + static_cast<size_t>(i) * nPitchBytes, 0, bytes);
}

void ConvertRowsTo4444(WORD* pDst, int nDstX, int nDstY, int nDstW, int nDstH, int nDstRowLen, const void* pSrc,
                       int nSrcX, int nSrcY, int nSrcW, int nSrcH, int nSrcRowLen, D3DFORMAT SrcFormat)
{
    const int bpp = GetFormatBytes(SrcFormat);
    if (bpp == 0 || nDstW <= 0 || nDstH <= 0)
        return;
    // The steps are rounded down, so the last sample stays below nSrcW. Shrinking 640 to 256 gives
    // 163840, or 2.5, and reads columns 0, 2, 5, 7 and so on. The long long keeps the shift from
    // overflowing at widths of 32768 and more.
    const DWORD stepX = static_cast<DWORD>((static_cast<long long>(nSrcW) << 16) / nDstW);
    const DWORD stepY = static_cast<DWORD>((static_cast<long long>(nSrcH) << 16) / nDstH);
    DWORD fy = 0;
    for (int y = 0; y < nDstH; ++y, fy += stepY) {
        const BYTE* row = static_cast<const BYTE*>(pSrc) +
                          static_cast<size_t>(nSrcY + static_cast<int>(fy >> 16)) * nSrcRowLen * bpp;
        WORD* d = pDst + static_cast<size_t>(nDstY + y) * nDstRowLen + nDstX;
        DWORD fx = 0;
        for (int x = 0; x < nDstW; ++x, fx += stepX)
            d[x] = To4444(SrcFormat, ReadPixel(row + static_cast<size_t>(nSrcX + static_cast<int>(fx >> 16)) * bpp, bpp));
    }
}

// The smaller levels need converting too, or colour would return when the texture is drawn small.
// A level that cannot be described or locked is skipped, and the rest are still converted.
void ConvertTextureToMono(IDirect3DTexture8* pTexture)
{
    if (!pTexture)
        return;
    const DWORD levels = pTexture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc;
        if (FAILED(pTexture->GetLevelDesc(level, &desc)))
            continue;
        const int bpp = GetFormatBytes(desc.Format);
        if (bpp == 0)
            continue;
        D3DLOCKED_RECT lr;
        if (FAILED(pTexture->LockRect(level, &lr, nullptr, 0)))
            continue;
        for (UINT y = 0; y < desc.Height; ++y) {
            BYTE* row = static_cast<BYTE*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
            for (UINT x = 0; x < desc.Width; ++x)
                WritePixel(row + x * bpp, bpp, ToMono(desc.Format, ReadPixel(row + x * bpp, bpp)));
        }
        pTexture->UnlockRect(level);
    }
}

void ConvertSurfaceToMono(IDirect3DSurface8* pSurface)
{
    D3DSURFACE_DESC desc;
    if (!pSurface || FAILED(pSurface->GetDesc(&desc)))
        return;
    const int bpp = GetFormatBytes(desc.Format);
    D3DLOCKED_RECT lr;
    if (bpp == 0 || FAILED(pSurface->LockRect(&lr, nullptr, 0)))
        return;
    for (UINT y = 0; y < desc.Height; ++y) {
        BYTE* row = static_cast<BYTE*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
        for (UINT x = 0; x < desc.Width; ++x)
            WritePixel(row + x * bpp, bpp, ToMono(desc.Format, ReadPixel(row + x * bpp, bpp)));
    }
    pSurface->UnlockRect();
}

bool IsPixelColor(D3DFORMAT Format, DWORD dwPixel, D3DCOLOR Color)
{
    // Both sides are compared at the pixel's precision, so near colours can match: 0xFF00FF and
    // 0xF800F8 both equal the R5G6B5 pixel 0xF81F.
    const DWORD r = (Color >> 16) & 255, g = (Color >> 8) & 255, b = Color & 255;
    switch (Format) {
    case D3DFMT_R5G6B5:
        return ((dwPixel >> 11) & 31) == (r >> 3) && ((dwPixel >> 5) & 63) == (g >> 2) && (dwPixel & 31) == (b >> 3);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return ((dwPixel >> 10) & 31) == (r >> 3) && ((dwPixel >> 5) & 31) == (g >> 3) && (dwPixel & 31) == (b >> 3);
    case D3DFMT_A4R4G4B4:
        return ((dwPixel >> 8) & 15) == (r >> 4) && ((dwPixel >> 4) & 15) == (g >> 4) && (dwPixel & 15) == (b >> 4);
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return (dwPixel & 0xFFFFFF) == (Color & 0xFFFFFF);
    default:
        return false;
    }
}

// Gives the index just after the last separator: 2 for "C:x.bmp", 0 for a bare name, and the
// string length when the path ends in a separator.
size_t GetFileNameOffset(const char* pszPath)
{
    size_t off = 0;
    for (size_t i = 0; pszPath[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(pszPath[i]);
        if (c == '\\' || c == '/' || c == ':')
            off = i + 1;
        // A Shift-JIS lead byte takes the next byte with it (it may be '\').
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && pszPath[i + 1])
            ++i;
    }
    return off;
}

void MakeMonoName(char* pszOut, size_t nOutSize, const char* pszPath)
{
    const size_t off = GetFileNameOffset(pszPath);
    // The precision limits the first %s to the directory part. A result that does not fit is cut
    // and still terminated; pszOut must not overlap pszPath.
    std::snprintf(pszOut, nOutSize, "%.*smono_%s", static_cast<int>(off), pszPath, pszPath + off);
}

bool StripMonoPrefix(char* pszOut, size_t nOutSize, const char* pszPath)
{
    const size_t off = GetFileNameOffset(pszPath);
    // The match is case-sensitive and looks only at the file name, so a directory called "mono_"
    // does not count.
    if (std::strncmp(pszPath + off, "mono_", 5) == 0) {
        std::snprintf(pszOut, nOutSize, "%.*s%s", static_cast<int>(off), pszPath, pszPath + off + 5);
        return true;
    }
    std::snprintf(pszOut, nOutSize, "%s", pszPath);
    return false;
}
