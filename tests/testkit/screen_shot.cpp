/*
 * Reads Direct3D 8 surfaces and textures back as pixel values and saves pixel arrays as PNG files.
 * Surface reads share one helper, which copies the surface into a temporary image, locks it and
 * passes the bits to a callback. Texture reads lock the texture itself. Pixels come back as
 * 0xRRGGBB, the layout the PNG writer takes apart.
 */
#include "testkit/screen_shot.h"

#include <cstdlib>
#include <cstring>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "render/device_manager.h"
#include "render/device_resources.h"

namespace testkit {

namespace {

// Copies the surface into a lockable image (same format when it is 32-bit,
// else converted to A8R8G8B8) and hands the locked bits to f.
template <class F>
bool WithCopy(IDirect3DSurface8* pSurface, F f)
{
    if (!pSurface || !g_pd3dDevice)
        return false;
    D3DSURFACE_DESC d;
    pSurface->GetDesc(&d);
    const D3DFORMAT fmt = d.Format == D3DFMT_X8R8G8B8 || d.Format == D3DFMT_A8R8G8B8 ? d.Format : D3DFMT_A8R8G8B8;
    IDirect3DSurface8* img = nullptr;
    if (FAILED(g_pd3dDevice->CreateImageSurface(d.Width, d.Height, fmt, &img)))
        return false;
    bool bOk = false;
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(g_pd3dDevice->CopyRects(pSurface, nullptr, 0, img, nullptr)) &&
        SUCCEEDED(img->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        // The bits are valid only until UnlockRect, so f must copy what it needs and keep no
        // pointer.
        f(d, static_cast<const BYTE*>(lr.pBits), lr.Pitch);
        img->UnlockRect();
        bOk = true;
    }
    img->Release();
    return bOk;
}

}  // namespace

std::vector<DWORD> ReadSurface(IDirect3DSurface8* pSurface, UINT* pWidth, UINT* pHeight)
{
    std::vector<DWORD> px;
    UINT w = 0, h = 0;
    // The result is not tested: on failure the callback does not run, which leaves px empty and
    // the size 0 by 0.
    WithCopy(pSurface, [&](const D3DSURFACE_DESC& d, const BYTE* pBits, INT pitch) {
        w = d.Width;
        h = d.Height;
        px.resize(static_cast<size_t>(w) * h);
        for (UINT y = 0; y < h; ++y) {
            DWORD* row = &px[static_cast<size_t>(y) * w];
            // Copied row by row because the locked pitch may be wider than w * 4 bytes.
            std::memcpy(row, pBits + static_cast<size_t>(y) * pitch, size_t{w} * 4);
            for (UINT x = 0; x < w; ++x)
                row[x] &= 0xFFFFFF;
        }
    });
    if (pWidth)
        *pWidth = w;
    if (pHeight)
        *pHeight = h;
    return px;
}

std::vector<DWORD> ReadBackBuffer(UINT* pWidth, UINT* pHeight)
{
    return ReadSurface(g_lpBackBuffer, pWidth, pHeight);
}

DWORD ReadPixel(IDirect3DSurface8* pSurface, UINT x, UINT y)
{
    // Also returned for a point outside the surface. Its top byte is set, so it cannot equal a
    // masked pixel.
    DWORD px = 0xDEADBEEF;
    WithCopy(pSurface, [&](const D3DSURFACE_DESC& d, const BYTE* pBits, INT pitch) {
        if (x < d.Width && y < d.Height) {
            std::memcpy(&px, pBits + static_cast<size_t>(y) * pitch + size_t{x} * 4, 4);
            px &= 0xFFFFFF;
        }
    });
    return px;
}

DWORD ReadTexel(IDirect3DTexture8* pTexture, int x, int y)
{
    D3DSURFACE_DESC d;
    pTexture->GetLevelDesc(0, &d);
    D3DLOCKED_RECT lr;
    if (FAILED(pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    const BYTE* row = static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch;
    DWORD c;
    if (d.Format == D3DFMT_R5G6B5) {
        WORD w;
        std::memcpy(&w, row + x * 2, 2);
        // Scales each channel to 0..255, with * and / binding before the shifts: 0x8410 holds 16,
        // 32, 16 and gives 131, 129, 131, which is 0x838183.
        c = ((w >> 11) & 31) * 255 / 31 << 16 | ((w >> 5) & 63) * 255 / 63 << 8 | (w & 31) * 255 / 31;
    } else {
        std::memcpy(&c, row + x * 4, 4);
        c &= 0xFFFFFF;
    }
    pTexture->UnlockRect(0);
    return c;
}

std::string WorkPath(const char* pszName)
{
    // Without the variable the path is in the current directory.
    const char* work = std::getenv("VRN_TEST_WORK");
    return std::string(work ? work : ".") + "/" + pszName;
}

bool WritePng(const char* pszName, const std::vector<DWORD>& px, int width, int height)
{
    // A longer px is accepted and its surplus pixels are ignored.
    if (width <= 0 || height <= 0 || px.size() < static_cast<size_t>(width) * height)
        return false;
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        rgb[i * 3] = static_cast<unsigned char>(px[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(px[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(px[i]);
    }
    return stbi_write_png(WorkPath(pszName).c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace testkit
