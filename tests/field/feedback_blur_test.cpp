/*
 * Checks the feedback blur's strength over time and its two ways to stop, directly and through the
 * transition hook. The fixture installs a small render target as the screen copy, because a start
 * without one is refused. Tests then start the blur, step it by milliseconds and read the shared
 * g_FeedbackBlur state, which is reset around each test.
 */
#include "field/feedback_blur.h"

#include <gtest/gtest.h>

#include "render/device_resources.h"
#include "render/render_fixture.h"
#include "render/transition.h"

namespace {

class FeedbackBlurTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        g_FeedbackBlur = SFeedbackBlur{};
        // The low bit of the index selects one of two targets; it is kept so that TearDown clears
        // the same one.
        m_nTarget = g_wScreenTargetIndex & 1;
        ASSERT_EQ(Dev().CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &m_pTarget),
                  D3D_OK);
        g_RenderTargets[m_nTarget].m_pTexture = m_pTarget;
    }
    void TearDown() override
    {
        g_RenderTargets[m_nTarget].m_pTexture = nullptr;
        if (m_pTarget)
            m_pTarget->Release();
        g_FeedbackBlur = SFeedbackBlur{};
        g_TransitionHooks = STransitionHooks{};
        RenderTest::TearDown();
    }
    int m_nTarget = 0;
    IDirect3DTexture8* m_pTarget = nullptr;
};

TEST_F(FeedbackBlurTest, FadesInHoldsAndFadesOut)
{
    SFeedbackBlur& b = g_FeedbackBlur;
    EXPECT_EQ(StartFeedbackBlur(200, 0x80102030, FEEDBACK_BLUR_ADDITIVE, 1, 12), 200u);
    EXPECT_EQ(b.bActive, 1);
    EXPECT_EQ(b.Color[0], 0x80);
    EXPECT_EQ(b.Color[3], 0x30);
    EXPECT_EQ(b.byKind, 1);
    EXPECT_EQ(b.dwZoom, 12u);
    UpdateFeedbackBlur(100);
    EXPECT_FLOAT_EQ(b.fStrength, 0.5f);
    // 100 + 150 ms would give 1.25 of the 200 ms fade, so the strength is held at 1 and the rate
    // drops to 0.
    UpdateFeedbackBlur(150);
    EXPECT_EQ(b.fStrength, 1.0f);
    EXPECT_EQ(b.fRate, 0.0f);
    UpdateFeedbackBlur(1000);  // steady
    EXPECT_EQ(b.fStrength, 1.0f);

    StopFeedbackBlur(400);
    UpdateFeedbackBlur(200);
    EXPECT_FLOAT_EQ(b.fStrength, 0.5f);
    EXPECT_EQ(b.bActive, 1);
    UpdateFeedbackBlur(200);  // lands on 0 exactly: ends
    EXPECT_EQ(b.fStrength, 0.0f);
    EXPECT_EQ(b.bActive, 0);

    // Overshooting below 0 ends it as well; no fade-in means full at once.
    EXPECT_EQ(StartFeedbackBlur(0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(b.fStrength, 1.0f);
    EXPECT_EQ(b.bActive, 1);
    StopFeedbackBlur(100);
    UpdateFeedbackBlur(150);
    EXPECT_EQ(b.fStrength, 0.0f);
    EXPECT_EQ(b.bActive, 0);
    EXPECT_EQ(b.bReady, 0);
}

TEST_F(FeedbackBlurTest, NeedsACopyTargetAndStopsFromTheTransition)
{
    InstallFeedbackBlurHooks();
    StartFeedbackBlur(0, 0, 0, 0, 0);
    // Set by hand so that the stop has something to clear.
    g_FeedbackBlur.bReady = 1;
    g_TransitionHooks.pfnStopFeedbackBlur(0);
    EXPECT_EQ(g_FeedbackBlur.bActive, 0);
    EXPECT_EQ(g_FeedbackBlur.bReady, 0);

    g_RenderTargets[m_nTarget].m_pTexture = nullptr;
    // A start without fade-in also returns 0, so 300 is passed to make the 0 mean a refusal.
    EXPECT_EQ(StartFeedbackBlur(300, 0, 0, 0, 0), 0u);
    EXPECT_EQ(g_FeedbackBlur.bActive, 0);
}

}  // namespace
