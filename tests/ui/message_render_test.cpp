// One message window with a face, colours and ruby, drawn on the real
// device headless at 640 x 480 and written to a PNG for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/settings.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/message_text.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// Fills a 256 x 256 A4R4G4B4 texture pixel by pixel.
template <class F>
void Paint(IDirect3DTexture8* pTex, F f)
{
    D3DLOCKED_RECT lr;
    ASSERT_TRUE(SUCCEEDED(pTex->LockRect(0, &lr, nullptr, 0)));
    D3DSURFACE_DESC d;
    pTex->GetLevelDesc(0, &d);
    for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x)
            reinterpret_cast<WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = f(static_cast<int>(x), static_cast<int>(y));
    pTex->UnlockRect(0);
}

// The back buffer as RGB rows.
std::vector<BYTE> ReadBack(int* pw, int* ph)
{
    D3DSURFACE_DESC d;
    g_lpBackBuffer->GetDesc(&d);
    IDirect3DSurface8* img = nullptr;
    std::vector<BYTE> rgb;
    if (FAILED(g_pd3dDevice->CreateImageSurface(d.Width, d.Height, d.Format, &img)))
        return rgb;
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(g_pd3dDevice->CopyRects(g_lpBackBuffer, nullptr, 0, img, nullptr)) &&
        SUCCEEDED(img->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        rgb.resize(static_cast<size_t>(d.Width) * d.Height * 3);
        for (UINT y = 0; y < d.Height; ++y)
            for (UINT x = 0; x < d.Width; ++x) {
                DWORD px;
                std::memcpy(&px, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
                BYTE* o = &rgb[(static_cast<size_t>(y) * d.Width + x) * 3];
                o[0] = static_cast<BYTE>(px >> 16);
                o[1] = static_cast<BYTE>(px >> 8);
                o[2] = static_cast<BYTE>(px);
            }
        img->UnlockRect();
    }
    img->Release();
    *pw = static_cast<int>(d.Width);
    *ph = static_cast<int>(d.Height);
    return rgb;
}

}  // namespace

class MessageRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SetDirect3DCreateHook(nullptr);
        g_D3DDeviceMngr = CD3DDeviceMngr();
        g_Config = SConfig{};
        g_Config.nAdapter = -1;
        g_Config.nDevice = -1;
        g_Config.bHardwareVertexShader = 1;
        g_Config.bWindowMode = 1;
        g_bFullScreen = 1;
        testkit::InstallBoxFont({0, 2});
    }
    void TearDown() override
    {
        CloseAllWindows();
        m_Window.Clear();
        ReleaseRenderDeviceResources();
        Direct3DDisable();
        g_D3DDeviceMngr.ReleaseDirect3D();
        g_Config = SConfig{};
        g_bFullScreen = 1;
    }
    CMessageWindow m_Window;
};

TEST_F(MessageRender, WindowWithFaceColoursAndRuby)
{
    ASSERT_TRUE(CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitRenderTarget() &&
                CreateWorkTextures() && InitViewPort());
    // The message frame: translucent blue cells with a light rim on the
    // outer edge of every 16-pixel block; the icon sheet: a white arrow cell.
    Paint(GetWindowTexture(WINDOW_PICTURE_MESSAGE), [](int x, int y) -> WORD {
        const bool bRim = x % 16 == 0 || y % 16 == 0;
        return bRim ? 0xF9AF : 0xC236;
    });
    Paint(GetWindowTexture(WINDOW_PICTURE_ICONS), [](int x, int y) -> WORD {
        return (x >= 240 && y >= 32 && y < 48 && (x - 240) <= (47 - y)) ? 0xFFFF : 0x0000;
    });

    const std::string text = testkit::MessageText()
                                 .Code('F', 7)
                                 .Raw("Hello, ")
                                 .Code('C', 2)
                                 .Raw("red")
                                 .Code('C', 0)
                                 .Raw(" and ")
                                 .Code('C', 3)
                                 .Raw("blue")
                                 .Code('C', 0)
                                 .NewLine()
                                 .Raw("AB")
                                 .Ruby(1, "ruby")
                                 .Raw("\x88\x9F\x88\x9F")
                                 .Wait()
                                 .Bytes();
    m_Window.SetSpeaker("Speaker");
    m_Window.Show(160.0f, 300.0f, 24, 2, text.c_str(), 0);
    // The face picture: a vertical gradient (the cache would copy the real one).
    m_Window.m_nLoadedFace = m_Window.m_Text.m_nFace;
    m_Window.LoadFace();
    ASSERT_NE(m_Window.m_pFaceTexture, nullptr);
    {
        D3DLOCKED_RECT lr;
        ASSERT_TRUE(SUCCEEDED(m_Window.m_pFaceTexture->LockRect(0, &lr, nullptr, 0)));
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                reinterpret_cast<WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] =
                    static_cast<WORD>(0x8000 | ((y / 4) << 10) | ((x / 4) << 5) | 12);
        m_Window.m_pFaceTexture->UnlockRect(0);
    }

    for (int frame = 0; frame < 8; ++frame) {
        g_FrameTimer.m_dwLastCount = 40;
        g_FrameTimer.m_dwGameTime += 40;
        UpdateAllWindows();
        g_pd3dDevice->BeginScene();
        SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF304030, 1.0f, 0);
        CacheSetRenderState(D3DRS_LIGHTING, FALSE);
        CacheSetRenderState(D3DRS_ZENABLE, FALSE);
        CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        SetBlendMode(0x22, 0);
        DrawAllWindows();
        g_pd3dDevice->EndScene();
    }
    ASSERT_TRUE(m_Window.m_wState & WINDOW_OPEN);
    ASSERT_TRUE(m_Window.GetState() & MSG_WAITING);

    int w = 0, h = 0;
    const std::vector<BYTE> rgb = ReadBack(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    const char* work = std::getenv("VRN_TEST_WORK");
    const std::string path = std::string(work ? work : ".") + "/message_window.png";
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3), 0);

    auto px = [&](int x, int y) {
        const BYTE* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return (static_cast<DWORD>(p[0]) << 16) | (p[1] << 8) | p[2];
    };
    // The face sits at the window's left (x - 48 + 16), its top at y + height - 92.
    const int faceX = 160 - 48 + 16 + 48, faceY = 300 + m_Window.m_nHeight - 92 + 64;
    const DWORD face = px(faceX, faceY);
    EXPECT_GT(face & 0xFF, 0x40u) << std::hex << face;  // the face's blue
    // Text colours: somewhere in the first line there is the red of colour 2
    // and the blue of colour 3 (box glyphs of the synthetic font).
    const int textX = 160 + 72, textY = 300 + 14 + MESSAGE_NAME_LINE;
    bool bRed = false, bBlue = false, bRuby = false;
    for (int y = textY; y < textY + 24; ++y)
        for (int x = textX; x < textX + 400; ++x) {
            const DWORD c = px(x, y);
            bRed |= (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) < 0x70 && (c & 0xFF) < 0x50;
            bBlue |= (c >> 16) < 0xA0 && ((c >> 8) & 0xFF) > 0xB0 && (c & 0xFF) > 0xE0;
        }
    // The ruby: size-0 boxes (8 high) at the top of the second line, left of "AB"'s end.
    for (int y = textY + 24; y < textY + 32; ++y)
        for (int x = textX; x < textX + 32; ++x)
            bRuby |= px(x, y) == 0xFFFFFF;
    EXPECT_TRUE(bRed);
    EXPECT_TRUE(bBlue);
    EXPECT_TRUE(bRuby);
}
