/*
 * Steps the screen fades and the letterbox through time and checks level, type and state, then
 * what they draw. Durations are given in seconds while updates take milliseconds, and the level
 * runs from 0, clear, to 255, covered. The zoom and letterbox draw from user memory and are read
 * back from the capture device, whereas the colour overlay goes through the g_pVBGameWindow vertex
 * buffer, which its test must create first. SetUp fixes the screen at 640x480, since the quads are
 * sized from those globals.
 */
#include "render/fade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw_capture.h"
#include "render/device_resources.h"
#include "render/screen_capture.h"
#include "render/shapes.h"
#include "testkit/log_capture.h"

namespace {

class FadeTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        m_nW = g_nScreenWidth;
        m_nH = g_nScreenHeight;
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        InitFade();
        ResetLetterbox();
        g_pfnCaptureFieldFrame = [](bool) { ++s_nCaptures; };
        s_nCaptures = 0;
    }
    void TearDown() override
    {
        g_pfnCaptureFieldFrame = nullptr;
        // Only the overlay test creates this buffer. It is released before the base class destroys
        // the device it came from.
        if (g_pVBGameWindow) {
            g_pVBGameWindow->Release();
            g_pVBGameWindow = nullptr;
        }
        g_nScreenWidth = m_nW;
        g_nScreenHeight = m_nH;
        DrawTest::TearDown();
    }
    // Static because the capture hook is a lambda without captures and cannot reach the fixture
    // object.
    static inline int s_nCaptures = 0;
    int m_nW = 0, m_nH = 0;
};

TEST_F(FadeTest, ColourFadesRunTheirStateMachine)
{
    // Covered in black until the first fade-in.
    EXPECT_EQ(g_fFadeLevel, 255.0f);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_COLOR);
    EXPECT_FALSE(IsFading());

    FadeIn(0.5f, 0xFF123456);
    EXPECT_TRUE(IsFadingIn());
    EXPECT_EQ(g_Fade.m_dwColor, 0x123456u);
    // Half a second for 255 levels is 0.51 per millisecond, so 250 ms leaves 127.5.
    UpdateFade(250.0f);
    EXPECT_FLOAT_EQ(g_fFadeLevel, 127.5f);
    UpdateFade(250.0f);
    EXPECT_EQ(g_fFadeLevel, 0.0f);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_NONE);
    EXPECT_EQ(g_Fade.m_byState, FADE_IDLE);
    UpdateFade(100.0f);
    EXPECT_EQ(g_fFadeLevel, 0.0f);

    // From 127.5 to 255 over a second's fade takes half of it.
    g_fFadeLevel = 127.5f;
    FadeOut(1.0f, 255, 0);
    EXPECT_TRUE(IsFadingOut());
    // At 0.255 per millisecond the level is about 254.7 here, just short of its target; the last
    // millisecond completes it.
    UpdateFade(499.0f);
    EXPECT_EQ(g_Fade.m_byState, FADE_CLOSING);
    UpdateFade(1.0f);
    EXPECT_EQ(g_fFadeLevel, 255.0f);
    EXPECT_EQ(g_Fade.m_byState, FADE_HELD);
    EXPECT_FALSE(IsFading());

    // A target at or below the level holds on the next update.
    for (int target : {0, 100, 255}) {
        SCOPED_TRACE(target);
        g_fFadeLevel = 200.0f;
        FadeOut(1.0f, target, 0);
        // From 200, targets 0 and 100 are already passed, so the level drops straight to the
        // target instead of climbing.
        if (target <= 200) {
            UpdateFade(1.0f);
            EXPECT_EQ(g_fFadeLevel, static_cast<float>(target));
            EXPECT_EQ(g_Fade.m_byState, FADE_HELD);
        }
    }

    // Zero durations never divide by zero.
    g_fFadeLevel = 0.0f;
    FadeOut(0.0f, 255, 0);
    // A fade-out of no length reaches its target at once, while the fade-in below needs one update
    // to end.
    EXPECT_EQ(g_fFadeLevel, 255.0f);
    FadeIn(0.0f, 0);
    UpdateFade(1.0f);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_NONE);

    // A fade-in from 0 ends on the next update.
    g_fFadeLevel = 0.0f;
    FadeIn(1.0f, 0);
    UpdateFade(0.0f);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_NONE);

    // Stop leaves the overlay drawn at its level.
    g_fFadeLevel = 0.0f;
    FadeOut(1.0f, 255, 0);
    UpdateFade(500.0f);
    StopFade();
    // The level keeps the 127.5 of the first half second, so time after the stop has no effect.
    UpdateFade(500.0f);
    EXPECT_FLOAT_EQ(g_fFadeLevel, 127.5f);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_COLOR);
}

TEST_F(FadeTest, CaptureAndZoomFades)
{
    FadeFromCapture(0.25f);
    EXPECT_EQ(s_nCaptures, 1);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_CAPTURE);
    EXPECT_EQ(g_fFadeLevel, 255.0f);
    // Half of the 250 ms fade, hence half of 255.
    UpdateFade(125.0f);
    EXPECT_FLOAT_EQ(g_fFadeLevel, 127.5f);

    StartZoomFade(1.0f);
    EXPECT_EQ(s_nCaptures, 2);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_ZOOM);
    EXPECT_EQ(g_Fade.m_byState, FADE_CLOSING);
    Forget();
    UpdateFade(250.0f);  // level 63.75: nothing drawn yet
    DrawFade(0);
    EXPECT_TRUE(Dev().m_Draws.empty());
    UpdateFade(750.0f);
    EXPECT_EQ(g_Fade.m_byState, FADE_HELD);
    DrawFade(1);
    EXPECT_TRUE(Dev().m_Draws.empty());  // the zoom belongs to pass 0
    DrawFade(0);
    ASSERT_EQ(Dev().m_Draws.size(), 8u);
    // Layer k grows the quad: step = trunc(255 * 191 * 0.005235602) = 255.
    for (int layer = 0; layer < 8; ++layer) {
        const auto v = Dev().m_Draws[layer].As<SScreenVertex>();
        // Integer steps from 31 for layer 0 up to 255 for layer 7. For the last one the cosine is
        // 1 and s is 1.5, so the quad is 960 wide and its left edge lies at -160.5.
        const int k = (255 * (layer + 1)) / 8;
        const float s = 1.0f + 0.5f * (std::cos((k * 0.003921569f + 1.0f) * 3.14159265f) + 1.0f) / 2.0f;
        EXPECT_NEAR(v[0].x, -(640.0f * s - 640.0f) / 2 - 0.5f, 1e-3f) << layer;
        EXPECT_EQ(v[0].diffuse, 0x33FFFFFFu);
    }
    EXPECT_EQ(Dev().State(D3DRS_ALPHAREF), 8u);
}

TEST_F(FadeTest, ColourOverlayWritesTheFullScreenQuad)
{
    ASSERT_TRUE(InitGameWindow());
    // The fraction is cut off: 128.9 becomes alpha 0x80 in front of the colour FF8000.
    g_fFadeLevel = 128.9f;
    FadeOut(1.0f, 255, 0x00FF8000);
    Forget();
    DrawFade(0);
    EXPECT_EQ(std::count(Dev().m_Calls.begin(), Dev().m_Calls.end(), "DrawPrimitive"), 1);
    BYTE* p = nullptr;
    ASSERT_EQ(g_pVBGameWindow->Lock(0, 0, &p, 0), D3D_OK);
    for (int i = 0; i < 6; ++i) {
        DWORD c;
        // Vertices are 28 bytes apart and the colour sits 16 bytes into each one.
        std::memcpy(&c, p + i * 28 + 16, 4);
        EXPECT_EQ(c, 0x80FF8000u);
    }
    g_pVBGameWindow->Unlock();
    EXPECT_EQ(Dev().State(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(Dev().State(D3DRS_ZENABLE), 0u);

    // A failed lock logs and draws nothing.
    CLogCapture log;
    // Armed before Forget, which empties the records but leaves the pending failure in place.
    Dev().FailMethod("VertexBufferLock", D3DERR_INVALIDCALL, 1);
    Forget();
    DrawFade(0);
    EXPECT_EQ(std::count(Dev().m_Calls.begin(), Dev().m_Calls.end(), "DrawPrimitive"), 0);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries().back(), "Lock error");
}

TEST_F(FadeTest, LetterboxSlidesAndDraws)
{
    ShowLetterbox(0);
    UpdateLetterbox(250.0f);
    EXPECT_FLOAT_EQ(g_Letterbox.m_fLevel, 127.5f);
    HideLetterbox();
    // The bars move 0.51 per millisecond, so 100 ms takes 51 from 127.5 and leaves 76.5.
    UpdateLetterbox(100.0f);
    ShowLetterbox(0);  // continues from the current level
    EXPECT_FLOAT_EQ(g_Letterbox.m_fLevel, 76.5f);
    UpdateLetterbox(1000.0f);
    EXPECT_EQ(g_Letterbox.m_fLevel, 255.0f);
    EXPECT_EQ(g_Letterbox.m_byState, 2);
    Forget();
    // At 768 lines each bar is 64 high: the top one ends at 64 and the bottom one starts at 768 -
    // 64 = 704, both less the half pixel.
    g_nScreenHeight = 768;
    DrawLetterbox();
    ASSERT_EQ(Dev().m_Draws.size(), 2u);
    const auto top = Dev().m_Draws[0].As<SScreenVertex>();
    const auto bottom = Dev().m_Draws[1].As<SScreenVertex>();
    EXPECT_EQ(top[3].y, 64.0f - 0.5f);
    EXPECT_EQ(bottom[0].y, 704.0f - 0.5f);
    EXPECT_EQ(top[0].diffuse, 0xFF000000u);
    HideLetterbox();
    UpdateLetterbox(600.0f);
    EXPECT_EQ(g_Letterbox.m_byState, 0);
    // With 1 the bars are fully in at once, with no update needed.
    ShowLetterbox(1);
    EXPECT_EQ(g_Letterbox.m_fLevel, 255.0f);
    ResetLetterbox();
    Forget();
    DrawLetterbox();
    EXPECT_TRUE(Dev().m_Draws.empty());
}

TEST_F(FadeTest, EncounterProgressEndsTheOverlay)
{
    g_Fade.m_byType = FADE_TYPE_ENCOUNT_IN;
    g_Fade.m_byState = FADE_CLEARING;
    g_Fade.m_nTarget = 60;
    g_Fade.m_dEncountProgress = 1.0;
    // At this rate the level passes zero after 500 ms, yet the overlay lives on until the progress
    // reaches m_nTarget, so the two must not be tied together.
    g_Fade.m_fRate = -0.51f;
    g_fFadeLevel = 255.0f;
    UpdateFade(600.0f);
    EXPECT_LT(g_fFadeLevel, 0.0f);  // the level is not clamped
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_ENCOUNT_IN);
    UpdateFade(400.0f);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_NONE);
    EXPECT_EQ(g_Fade.m_dEncountProgress, 60.0);
}

}  // namespace
