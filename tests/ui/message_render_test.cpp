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
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

class MessageRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        testkit::InstallBoxFont({0, 2});
    }
    void TearDown() override
    {
        CloseAllWindows();
        m_Window.Clear();
        testkit::StopRealDevice();
    }
    CMessageWindow m_Window;
};

TEST_F(MessageRender, WindowWithFaceColoursAndRuby)
{
    ASSERT_TRUE(CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitRenderTarget() &&
                CreateWorkTextures() && InitViewPort());
    // The message frame: translucent blue cells with a light rim on the
    // outer edge of every 16-pixel block; the icon sheet: a white arrow cell.
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_MESSAGE), [](int x, int y) -> WORD {
        const bool bRim = x % 16 == 0 || y % 16 == 0;
        return bRim ? 0xF9AF : 0xC236;
    });
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_ICONS), [](int x, int y) -> WORD {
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

    UINT w = 0, h = 0;
    const std::vector<DWORD> shot = testkit::ReadBackBuffer(&w, &h);
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 480u);
    EXPECT_TRUE(testkit::WritePng("message_window.png", shot, 640, 480));

    auto px = [&](int x, int y) { return shot[static_cast<size_t>(y) * w + x]; };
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
