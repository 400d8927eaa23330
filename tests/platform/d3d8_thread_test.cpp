// A timer thread draws and presents frames while the main thread creates,
// locks and fills textures, as during the loading picture.
#include <atomic>
#include <thread>

#include "d3d8_test_util.h"
#include "win_base.h"

using namespace d3dtest;

// Runs both sides for five seconds and then checks three things: each thread made progress, no
// presented or sampled frame was bad, and the GL error count did not move.
TEST_F(DeviceTest, TimerThreadDrawsWhileMainThreadLoads)
{
    IDirect3DTexture8* picture = nullptr;
    ASSERT_EQ(m_dev->CreateTexture(16, 16, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &picture), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(picture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            WORD v = 0xF0F0; // opaque green
            // Rows are Pitch bytes apart, which may be more than the 32 bytes of 16 texels, so the
            // row offset uses Pitch.
            memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 2, &v, 2);
        }
    picture->UnlockRect(0);

    const uint64_t errorsBefore = VrnD3DGetStats().nGLErrors;
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0}, badFrames{0};
    std::thread timer([&] {
        while (!stop) {
            m_dev->BeginScene();
            m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            m_dev->SetTexture(0, picture);
            m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            DrawRect(0, 0, 16, 16, 0xFFFFFFFF);
            m_dev->SetTexture(0, nullptr);
            m_dev->EndScene();
            if (m_dev->Present(nullptr, nullptr, nullptr, nullptr) != D3D_OK)
                ++badFrames;
            // Reading back is done on one frame in 16 only. Pixel (8, 8) is the middle of the
            // rectangle, and 4-bit green F widens to FF.
            if (frames % 16 == 0) {
                auto px = ReadBack();
                if (px.empty() || Pixel(px, 8, 8) != 0xFF00FF00u)
                    ++badFrames;
            }
            ++frames;
            Sleep(2);
        }
    });
    const DWORD start = GetTickCount();
    int loaded = 0;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
    while (GetTickCount() - start < 5000) {
        IDirect3DTexture8* t = nullptr;
        // Zero levels asks for the whole chain, seven for 64x64 (64 down to 1).
        ASSERT_EQ(m_dev->CreateTexture(64, 64, 0, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &t), D3D_OK);
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
            ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
            // One row of Pitch bytes is filled, which fits even the 1x1 level.
            memset(lr.pBits, loaded & 0xFF, static_cast<size_t>(lr.Pitch));
            t->UnlockRect(level);
        }
        IDirect3DSurface8* img = nullptr;
        ASSERT_EQ(m_dev->CreateImageSurface(32, 32, D3DFMT_A1R5G5B5, &img), D3D_OK);
        IDirect3DSurface8* level0 = nullptr;
        ASSERT_EQ(t->GetSurfaceLevel(0, &level0), D3D_OK);
        ASSERT_EQ(m_dev->CopyRects(img, nullptr, 0, level0, nullptr), D3D_OK);
        level0->Release();
        img->Release();
        t->Release();
        ++loaded;
    }
    stop = true;
    // The thread binds picture on each frame, so it must have ended before the release below.
    timer.join();
    picture->Release();
    EXPECT_GT(frames.load(), 20);
    EXPECT_GT(loaded, 20);
    EXPECT_EQ(badFrames.load(), 0);
    EXPECT_EQ(VrnD3DGetStats().nGLErrors, errorsBefore);
}
