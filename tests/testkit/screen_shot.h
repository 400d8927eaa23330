// Reading surfaces of the current device back to the processor, and writing
// a picture of them into the test's scratch folder to look at.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d8.h"

namespace testkit {

// Every pixel of a surface as 0xRRGGBB, row after row; empty when the copy
// fails. The width and height are stored when asked for.
std::vector<DWORD> ReadSurface(IDirect3DSurface8* pSurface, UINT* pWidth = nullptr, UINT* pHeight = nullptr);
// The game's back buffer (g_lpBackBuffer), as above.
std::vector<DWORD> ReadBackBuffer(UINT* pWidth = nullptr, UINT* pHeight = nullptr);
// One pixel of a surface as 0xRRGGBB; 0xDEADBEEF when the copy fails.
DWORD ReadPixel(IDirect3DSurface8* pSurface, UINT x, UINT y);
// One texel of level 0 of a 32-bit or R5G6B5 lockable texture as 0xRRGGBB.
DWORD ReadTexel(IDirect3DTexture8* pTexture, int x, int y);

// Fills level 0 of a 16-bit lockable texture (window pictures are A4R4G4B4)
// with f(x, y) for every texel.
template <class F>
void PaintTexture16(IDirect3DTexture8* pTexture, F f)
{
    D3DSURFACE_DESC d;
    D3DLOCKED_RECT lr;
    ASSERT_TRUE(pTexture && SUCCEEDED(pTexture->GetLevelDesc(0, &d)) && SUCCEEDED(pTexture->LockRect(0, &lr, nullptr, 0)));
    for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x)
            reinterpret_cast<WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] =
                static_cast<WORD>(f(static_cast<int>(x), static_cast<int>(y)));
    pTexture->UnlockRect(0);
}

// The path of a file in the test's scratch folder (VRN_TEST_WORK).
std::string WorkPath(const char* pszName);
// Writes 0xRRGGBB pixels as a PNG into the scratch folder; false on failure.
bool WritePng(const char* pszName, const std::vector<DWORD>& px, int width, int height);

}  // namespace testkit
