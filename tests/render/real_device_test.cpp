// The rendering core on the real device, headless (offscreen SDL, llvmpipe).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"

namespace {

using testkit::ReadPixel;

// Prepares the real device for a test and stops it afterwards, but leaves starting it to the test,
// since some need the full start-up and others just device creation. Glow is switched on before
// that, because the start-up test expects a glow render target.
class RealDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        g_Config.byGlowOn = 1;
    }
    void TearDown() override { testkit::StopRealDevice(); }
    // A plain-colour screen quad through the state cache.
    static void DrawQuad(float w, float h, D3DCOLOR c)
    {
        // Direct3D 8 puts pixel centres at whole coordinates, so the shift by half a pixel makes a
        // quad of width 64 cover exactly columns 0 to 63. The vertices are already in screen
        // space, and their order is that of a two-triangle strip.
        struct {
            float x, y, z, rhw;
            DWORD c;
        } v[4] = {{-0.5f, -0.5f, 0, 1, c}, {w - 0.5f, -0.5f, 0, 1, c}, {-0.5f, h - 0.5f, 0, 1, c},
                  {w - 0.5f, h - 0.5f, 0, 1, c}};
        CacheSetRenderState(D3DRS_ZENABLE, FALSE);
        CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        CacheSetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        // Without a texture the vertex colour reaches the target unchanged.
        g_TextureCache.SetTexture(0, nullptr);
        // 20 is the vertex stride: four floats and one DWORD.
        g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 20);
    }
};

TEST_F(RealDevice, StartUpMakesRenderTargetsThatPassTheRedSelfTest)
{
    ASSERT_TRUE(testkit::StartRealDevice());
    EXPECT_EQ(g_nScreenWidth, 640);
    EXPECT_EQ(g_nScreenHeight, 480);
    ASSERT_NE(g_RenderTargets[0].m_pTexture, nullptr);
    ASSERT_NE(g_RenderTargets[1].m_pTexture, nullptr);
    D3DSURFACE_DESC d;
    g_RenderTargets[0].m_pTexture->GetLevelDesc(0, &d);
    // The 640 x 480 screen sits in a texture with power-of-two sides, 640 going up to 1024 and 480
    // to 512.
    EXPECT_EQ(d.Width, 1024u);
    EXPECT_EQ(d.Height, 512u);
    EXPECT_NE(g_RenderTargets[RENDER_TARGET_SHADOW].m_pTexture, nullptr);
    EXPECT_NE(g_RenderTargets[RENDER_TARGET_GLOW].m_pTexture, nullptr);
    EXPECT_NE(g_lpRenderZ, nullptr);
    EXPECT_EQ(GetViewWidth(), 640);
    for (int i = 0; i < WORK_TEXTURE_COUNT; ++i)
        ASSERT_NE(g_WorkTextures[i], nullptr) << i;
}

TEST_F(RealDevice, ForcedLossRebuildsAndTheNextFrameDraws)
{
    ASSERT_TRUE(testkit::StartRealDevice());
    IDirect3DDevice8* pOld = g_pd3dDevice;
    // Sets what TestCooperativeLevel reports. While the device is merely lost, the check must fail
    // and keep the old device, since it cannot be rebuilt yet.
    VrnD3DSetCooperativeLevelResult(D3DERR_DEVICELOST);
    EXPECT_FALSE(CheckDeviceLost());
    EXPECT_EQ(g_pd3dDevice, pOld);
    VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
    // The rebuilt device reports the same until the seam is cleared, so the
    // rebuild is run by hand after the first check saw the loss.
    ASSERT_NO_THROW({
        const bool bDraw = [&] {
            // The state has to be read before the override is cleared in the next line; the other
            // way round it would be D3D_OK and no rebuild would run.
            const HRESULT hr = g_pd3dDevice->TestCooperativeLevel();
            VrnD3DSetCooperativeLevelResult(D3D_OK);
            return hr == D3DERR_DEVICENOTRESET ? RebulidDirect3DDeivce(0) : false;
        }();
        EXPECT_TRUE(bDraw);
    });
    ASSERT_NE(g_pd3dDevice, nullptr);
    ASSERT_TRUE(CheckDeviceLost());
    ASSERT_NE(g_RenderTargets[0].m_pSurface, nullptr);

    // Next frame: draw into the screen copy, then to the back buffer.
    g_pd3dDevice->BeginScene();
    // The two targets get different clear colours and quad sizes, so drawing that lands in the
    // wrong one is visible in the readback.
    SetRenderTargetIndex(0);
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    DrawQuad(64, 64, 0xFF00FF00);
    SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawQuad(32, 32, 0xFFFF0000);
    g_pd3dDevice->EndScene();
    EXPECT_EQ(ReadPixel(g_RenderTargets[0].m_pSurface, 10, 10), 0x00FF00u);
    EXPECT_EQ(ReadPixel(g_RenderTargets[0].m_pSurface, 100, 100), 0x0000FFu);
    EXPECT_EQ(ReadPixel(g_lpBackBuffer, 5, 5), 0xFF0000u);
    // (40, 40) lies outside the 32-pixel quad but inside the 64-pixel one, so black also shows
    // that the first quad did not reach the back buffer.
    EXPECT_EQ(ReadPixel(g_lpBackBuffer, 40, 40), 0x000000u);
}

// A 2 x 2 24-bit BMP: red, green on the bottom row, blue, white on the top.
void WriteBmp(const std::string& path)
{
    // BMP rows run bottom up and are padded to multiples of four bytes: two pixels take 6 bytes,
    // padded to 8, so the file has 54 + 2 * 8 = 70 bytes.
    const unsigned char bmp[] = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,            // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,  // info header
        16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 255, 0, 255, 0, 0, 0,        // bottom row: red, green (BGR), padding
        255, 0, 0, 255, 255, 255, 0, 0};   // top row: blue, white, padding
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof(bmp));
}

TEST_F(RealDevice, LooseBitmapLoadsAs1555WithRedKeyedOut)
{
    ASSERT_TRUE(CreateDirectX8() && CreateDirect3D(false));
    const char* work = std::getenv("VRN_TEST_WORK");
    const std::string path = std::string(work ? work : ".") + "/keyed.bmp";
    WriteBmp(path);
    IDirect3DTexture8* tex = nullptr;
    // With no format requested, the loader picks one with an alpha bit, which the red colour key
    // needs.
    ASSERT_EQ(g_TextureCache.LoadTexture(1, path.c_str(), &tex, D3DFMT_UNKNOWN), S_OK);
    ASSERT_NE(tex, nullptr);
    D3DSURFACE_DESC d;
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_A1R5G5B5);
    EXPECT_EQ(d.Width, 2u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto px = [&](int x, int y) {
        WORD w;
        // Rows are found through the pitch, which may exceed the four bytes that two pixels take.
        std::memcpy(&w, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 2, 2);
        return w;
    };
    EXPECT_EQ(px(0, 0), 0x801Fu);       // blue, opaque
    EXPECT_EQ(px(1, 0), 0xFFFFu);       // white
    // The alpha bit alone is tested; the colour left in a keyed texel does not matter.
    EXPECT_EQ(px(0, 1) & 0x8000u, 0u);  // pure red is transparent
    EXPECT_EQ(px(1, 1), 0x83E0u);       // green
    tex->UnlockRect(0);
    // The same name from another folder is the same texture.
    IDirect3DTexture8* again = nullptr;
    // That path is not written by this test, so success means the cache compared the bare file
    // name without regard to case.
    EXPECT_EQ(g_TextureCache.LoadTexture(1, "\\elsewhere\\KEYED.BMP", &again, D3DFMT_UNKNOWN), S_OK);
    EXPECT_EQ(again, tex);
}

}  // namespace

#include "device_fixture.h"

namespace {

using RealDeviceShaders = RealDeviceOverArchives;

TEST_F(RealDeviceShaders, ShaderTableAssemblesAndTranslates)
{
    // The shader files must be added before mounting, and the archives mounted before the device
    // is created, because creation is what fills the shader table.
    AddShaderFiles();
    MountArchives();
    ASSERT_TRUE(CreateDirectX8());
    ASSERT_TRUE(CreateDirect3D(false));
    for (int i = 0; i < VERTEX_SHADER_COUNT; ++i)
        EXPECT_NE(g_VertexShaders[i], 0u) << i;
    // Pixel shaders depend on the adapter, so the flag is checked just where the device reports
    // version 1 or higher.
    if (D3DSHADER_VERSION_MAJOR(g_D3DDeviceMngr.m_d3dCaps.PixelShaderVersion) >= 1) {
        EXPECT_EQ(g_D3DDeviceMngr.m_bPixelShader, 1);
    }
}

}  // namespace
