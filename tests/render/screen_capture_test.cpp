/*
 * Checks the screen capture against a fake device: creating the texture and the system-memory
 * image, copying the back buffer into them, keeping a backup over a reset, and drawing the picture
 * back. The fixture sets the globals to a 640 by 480 screen, a test fills the back buffer with a
 * pattern, and the expectations then compare pixels or recorded draws. CaptureInit has to come
 * before CaptureScreen or DrawCapture for either to have an effect.
 */
#include "render/screen_capture.h"

#include "core/frame_timer.h"
#include "draw_capture.h"
#include "render/device_resources.h"
#include "render/shapes.h"

namespace {

class CaptureTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        m_nW = g_nScreenWidth;
        m_nH = g_nScreenHeight;
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        g_D3DDeviceMngr.m_d3dpp.BackBufferWidth = 640;
        g_D3DDeviceMngr.m_d3dpp.BackBufferHeight = 480;
        g_D3DDeviceMngr.m_BackBufferDesc.Format = D3DFMT_X8R8G8B8;
        g_lpBackBuffer = Dev().m_pBackBuffer;
        g_FrameTimer.m_bPaused = 0;
    }
    void TearDown() override
    {
        // The capture is released before the base tear-down, while the fake device its surfaces
        // came from still exists.
        CaptureRelease();
        g_lpBackBuffer = nullptr;
        g_nScreenWidth = m_nW;
        g_nScreenHeight = m_nH;
        g_D3DDeviceMngr.m_BackBufferDesc.Format = D3DFMT_UNKNOWN;
        g_FrameTimer.m_bPaused = 0;
        DrawTest::TearDown();
    }
    static testkit::FakeSurface* Img() { return static_cast<testkit::FakeSurface*>(g_psurfCaptureImg); }
    static testkit::FakeSurface* Cap() { return static_cast<testkit::FakeSurface*>(g_Capture.m_pSurface); }
    void PaintBackBuffer()
    {
        // Red, green and blue differ at the points the tests read: (100, 30) gives 0xFF40641E,
        // from 100 = 0x64 in green and 30 = 0x1E in blue.
        for (UINT y = 0; y < 480; ++y)
            for (UINT x = 0; x < 640; ++x)
                Dev().m_pBackBuffer->SetPixel(x, y, 0xFF000000 | (x << 8) | y | 0x400000);
    }
    int m_nW = 0, m_nH = 0;
};

TEST_F(CaptureTest, SizesAreTriedInOrder)
{
    struct {
        // Each failed CreateTexture moves CaptureInit on to the next size; after three the size
        // stays 0 by 0, yet the call still returns true and the image surface and backup exist.
        int failures;
        WORD w, h;
    } cases[] = {{0, 1024, 512}, {1, 768, 512}, {2, 1024, 1024}, {3, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        CaptureRelease();
        if (c.failures)
            Dev().FailMethod("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, c.failures);
        EXPECT_TRUE(CaptureInit());
        EXPECT_EQ(g_Capture.m_wWidth, c.w);
        EXPECT_EQ(g_Capture.m_wHeight, c.h);
        EXPECT_FALSE(g_Capture.m_bRenderTarget);
        EXPECT_EQ(g_Capture.m_Backup.size(), 640u * 480 * 4);
        ASSERT_NE(g_psurfCaptureImg, nullptr);
    }
    // No capture: capturing and drawing do nothing.
    Forget();
    // The last row left no texture, which is the state these two calls rely on.
    CaptureScreen(false);
    DrawCapture(0xFFFFFFFF);
    EXPECT_TRUE(Dev().m_Draws.empty());
    EXPECT_EQ(Dev().Count("CopyRects"), 0);
}

TEST_F(CaptureTest, CaptureBackupSurvivesAResetAndAFormatChangeBlanksIt)
{
    ASSERT_TRUE(CaptureInit());
    PaintBackBuffer();
    CaptureScreen(false);
    EXPECT_EQ(Cap()->Pixel(10, 20), Dev().m_pBackBuffer->Pixel(10, 20));
    EXPECT_EQ(Img()->Pixel(639, 479), Dev().m_pBackBuffer->Pixel(639, 479));
    EXPECT_EQ(g_FrameTimer.m_bPaused, 0);

    // Reset with the same format: the picture comes back from the backup.
    CaptureReleaseSurfaces();
    // The size drops to 0 but the backup stays, and CaptureCreate refills both surfaces from it.
    EXPECT_EQ(g_Capture.m_wWidth, 0);
    ASSERT_TRUE(CaptureCreate(false));
    EXPECT_EQ(Img()->Pixel(10, 20), Dev().m_pBackBuffer->Pixel(10, 20));
    EXPECT_EQ(Cap()->Pixel(639, 479), Dev().m_pBackBuffer->Pixel(639, 479));

    // Another format: black.
    CaptureReleaseSurfaces();
    g_D3DDeviceMngr.m_BackBufferDesc.Format = D3DFMT_A8R8G8B8;
    ASSERT_TRUE(CaptureCreate(false));
    EXPECT_EQ(Img()->Pixel(10, 20) & 0xFFFFFF, 0u);
    EXPECT_EQ(g_Capture.m_BackupFormat, D3DFMT_A8R8G8B8);
}

TEST_F(CaptureTest, GreyNeedsTheImageSurfaceAndPausesKeepTheirState)
{
    ASSERT_TRUE(CaptureInit());
    PaintBackBuffer();
    g_FrameTimer.m_bPaused = 1;
    CaptureScreen(true);
    EXPECT_EQ(g_FrameTimer.m_bPaused, 1);
    const DWORD p = Cap()->Pixel(100, 30);
    EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
    EXPECT_EQ(Img()->Pixel(100, 30), p);

    // Without the system-memory copy the capture stays in colour.
    CaptureRelease();
    // The texture is still made, so CaptureInit succeeds without the image surface.
    Dev().FailMethod("CreateImageSurface", D3DERR_OUTOFVIDEOMEMORY, 1);
    ASSERT_TRUE(CaptureInit());
    EXPECT_EQ(g_psurfCaptureImg, nullptr);
    CaptureScreen(true);
    EXPECT_EQ(Cap()->Pixel(100, 30), Dev().m_pBackBuffer->Pixel(100, 30));
}

TEST_F(CaptureTest, DrawCoversTheScreenWithPointSampling)
{
    ASSERT_TRUE(CaptureInit());
    Forget();
    DrawCapture(0x80FFFFFF);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    const auto v = Dev().m_Draws[0].As<SScreenVertex>();
    EXPECT_EQ(v[3].x, 639.5f);
    EXPECT_EQ(v[3].y, 479.5f);
    // The picture fills only part of the 1024 by 512 texture, so the coordinates stop at 0.625 and
    // 0.9375.
    EXPECT_EQ(v[3].u, 640.0f / 1024.0f);
    EXPECT_EQ(v[3].v, 480.0f / 512.0f);
    EXPECT_EQ(v[0].diffuse, 0x80FFFFFFu);
    EXPECT_EQ(Dev().m_pTextures[0], g_Capture.m_pTexture);
    EXPECT_EQ(Dev().Count("SetTextureStageState 0 " + std::to_string(D3DTSS_MAGFILTER) + " " +
                          std::to_string(D3DTEXF_POINT)),
              1);
    EXPECT_EQ(Dev().State(D3DRS_FOGENABLE), 0u);
}

}  // namespace
