// Shared helpers of the Direct3D 8 device tests: an offscreen device and
// read-back of the back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d8.h"

namespace d3dtest {

inline void UseOffscreenVideo()
{
    // The final 0 keeps a value already in the environment, so a developer can still choose
    // another driver from outside.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // llvmpipe's rasteriser threads, still running at exit, crash the leak
    // checker's thread walk now and then; tests run many processes in
    // parallel anyway.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// The field order is fixed by the vertex format, not by choice: position, diffuse, specular, then
// texture coordinates, 32 bytes in all.
struct TLVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Copies the bit pattern instead of converting the value, so 0.25f becomes 0x3E800000. Render
// states and declaration constants take floats in this form.
inline DWORD AsDword(float f)
{
    DWORD d;
    memcpy(&d, &f, 4);
    return d;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own device
// and no selected shaders or states carry over.
class DeviceTest : public ::testing::Test {
public:
    // ReadBack and Pixel rely on these matching the back buffer; Create updates them along with
    // the device.
    UINT m_w = 64, m_h = 64;
    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_dev = nullptr;

    void SetUp() override { Create(m_w, m_h); }
    void TearDown() override { Destroy(); }

    // A test that needs another size can call Destroy and then Create itself. The function returns
    // void because the ASSERT macros require that.
    void Create(UINT w, UINT h)
    {
        // Done before Direct3DCreate8 so that the driver choice is in place before any video
        // start-up.
        UseOffscreenVideo();
        m_w = w;
        m_h = h;
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = w;
        pp.BackBufferHeight = h;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        // Tests clear with D3DCLEAR_ZBUFFER, which needs a depth buffer to be attached.
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &m_dev),
                  D3D_OK);
        // A state most 2-D tests start from.
        m_dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Without depth testing, later draws simply cover earlier ones; without culling, the
        // winding of a quad does not matter.
        m_dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        m_dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // The null checks let this run after a Create that failed halfway, and resetting the pointers
    // makes a second call harmless.
    void Destroy()
    {
        if (m_dev) {
            // A count above zero means something still holds a reference to the device, so a leak
            // fails the test.
            EXPECT_EQ(m_dev->Release(), 0u);
        }
        if (m_d3d)
            m_d3d->Release();
        m_dev = nullptr;
        m_d3d = nullptr;
    }

    // The back buffer as A8R8G8B8 values, row by row.
    std::vector<DWORD> ReadBack()
    {
        std::vector<DWORD> px;
        IDirect3DSurface8* bb = nullptr;
        IDirect3DSurface8* img = nullptr;
        EXPECT_EQ(m_dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
        EXPECT_EQ(m_dev->CreateImageSurface(m_w, m_h, D3DFMT_A8R8G8B8, &img), D3D_OK);
        if (!bb || !img)
            return px;
        // Null rectangles with a count of 0 copy the whole surface.
        EXPECT_EQ(m_dev->CopyRects(bb, nullptr, 0, img, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(img->LockRect(&lr, nullptr, 0), D3D_OK);
        px.resize(static_cast<size_t>(m_w) * m_h);
        // Copied row by row because Pitch may exceed the 256 bytes that 64 pixels need, while the
        // result is tightly packed.
        for (UINT y = 0; y < m_h; ++y)
            memcpy(&px[static_cast<size_t>(y) * m_w], static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, m_w * 4);
        img->UnlockRect();
        img->Release();
        bb->Release();
        return px;
    }

    // At width 64, pixel (50, 10) is element 690. The index is not checked, so x must stay below
    // m_w and y below m_h.
    DWORD Pixel(const std::vector<DWORD>& px, UINT x, UINT y) { return px[static_cast<size_t>(y) * m_w + x]; }

    // A screen rectangle with Direct3D's half-pixel convention: pixels
    // x0..x1-1, y0..y1-1 are covered and uv 0..1 spans it.
    void DrawRect(float x0, float y0, float x1, float y1, DWORD diffuse, DWORD specular = 0, float z = 0.5f,
                  float u1 = 1.0f, float v1 = 1.0f)
    {
        // Pixel centres sit on whole coordinates, so x from 0 to 4 gives edges at -0.5 and 3.5 and
        // covers exactly columns 0 to 3. An rhw of 1 leaves out perspective.
        TLVertex v[4] = {
            {x0 - 0.5f, y0 - 0.5f, z, 1.0f, diffuse, specular, 0.0f, 0.0f},
            {x1 - 0.5f, y0 - 0.5f, z, 1.0f, diffuse, specular, u1, 0.0f},
            {x0 - 0.5f, y1 - 0.5f, z, 1.0f, diffuse, specular, 0.0f, v1},
            {x1 - 0.5f, y1 - 0.5f, z, 1.0f, diffuse, specular, u1, v1},
        };
        // Selecting the format replaces any vertex shader in use, and it stays selected after the
        // call. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(m_dev->SetVertexShader(kTLFvf), D3D_OK);
        ASSERT_EQ(m_dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), D3D_OK);
    }

    // The source rows are tightly packed and bpp counts bytes, so bytes must hold at least w * h *
    // bpp of them. The caller owns the returned texture and has to release it.
    IDirect3DTexture8* MakeTexture(UINT w, UINT h, D3DFORMAT fmt, const std::vector<BYTE>& bytes, UINT bpp)
    {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(m_dev->CreateTexture(w, h, 1, 0, fmt, D3DPOOL_MANAGED, &t), D3D_OK);
        if (!t)
            return nullptr;
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y)
            memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, bytes.data() + static_cast<size_t>(y) * w * bpp,
                   static_cast<size_t>(w) * bpp);
        t->UnlockRect(0);
        return t;
    }
};

// Channel-wise closeness for results that go through filtering or 8-bit
// blending arithmetic.
inline bool Near(DWORD a, DWORD b, int tol = 1)
{
    // Channels are compared separately as signed ints. 0xFF7F4020 and 0xFF804020 differ by 1 in
    // red and pass, while 0x00FF and 0x0100 are adjacent numbers but fail.
    for (int s = 0; s < 32; s += 8) {
        int ca = static_cast<int>((a >> s) & 255), cb = static_cast<int>((b >> s) & 255);
        if (ca - cb > tol || cb - ca > tol)
            return false;
    }
    return true;
}

} // namespace d3dtest
