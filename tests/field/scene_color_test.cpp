/*
 * Drives the scene colour transition and the scene dim by hand and reads their state back from the
 * globals. Colour changes follow the game clock, so a test sets g_FrameTimer.m_dwGameTime and then
 * calls UpdateSceneColor; a factor dim instead takes its elapsed time as the argument of
 * UpdateSceneDim. Both live in global state, which the fixture puts back to its defaults before
 * and after each test.
 */
#include <gtest/gtest.h>

#include "core/frame_timer.h"
#include "field/field_frame_color.h"
#include "render/blend_mode.h"
#include "render/zsort.h"

namespace {

class SceneColorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starting well above zero leaves room to set the unsigned clock back to 9000 later.
        g_FrameTimer.m_dwGameTime = 10000;
        g_SceneColor = SColorTransition{};
        g_SceneColor2 = SColorTransition{};
        ResetSceneDim();
    }
    void TearDown() override
    {
        g_SceneColor = SColorTransition{};
        g_SceneColor2 = SColorTransition{};
        ResetSceneDim();
        // One test installs these hooks; left in place they would carry over into the tests that
        // follow.
        g_DrawHooks = SDrawHooks{};
        g_ZSortHooks = SZSortHooks{};
    }
};

TEST_F(SceneColorTest, ColourMovesWithGameTimeAndLandsExactly)
{
    SetSceneColor(0.2f, 0.4f, 0.6f, 0.0f, 1000);
    EXPECT_TRUE(IsSceneColorMoving());
    struct Step {
        DWORD ms;
        float r, a;
        bool moving;
    };
    // From white, half the time gives 1 - 0.8 x 0.5 = 0.6, and 999 of 1000 ms gives 1 - 0.8 x
    // 0.999 = 0.2008, still counted as moving.
    const Step steps[] = {{10000, 1.0f, 1.0f, true}, {10500, 0.6f, 0.5f, true}, {10999, 0.2008f, 0.001f, true},
                          {11000, 0.2f, 0.0f, false}, {12000, 0.2f, 0.0f, false}};
    for (const Step& s : steps) {
        g_FrameTimer.m_dwGameTime = s.ms;
        UpdateSceneColor();
        EXPECT_NEAR(GetFieldSceneColor().x, s.r, 1e-4f) << s.ms;
        EXPECT_NEAR(GetFieldSceneColor().w, s.a, 1e-4f) << s.ms;
        EXPECT_EQ(IsSceneColorMoving(), s.moving) << s.ms;
    }
    EXPECT_EQ(GetFieldSceneColor(), D3DXVECTOR4(0.2f, 0.4f, 0.6f, 0.0f));
    // No time: the same frame.
    SetSceneColor(1, 1, 1, 1, 0);
    EXPECT_EQ(GetFieldSceneColor(), D3DXVECTOR4(1, 1, 1, 1));
    EXPECT_FALSE(IsSceneColorMoving());
    // The game time running backwards (a reset clock) holds the start.
    SetSceneColor(0, 0, 0, 0, 100);
    // The change began at 12000, so an unsigned 9000 - 12000 would wrap to a huge elapsed time and
    // finish it at once.
    g_FrameTimer.m_dwGameTime = 9000;
    UpdateSceneColor();
    EXPECT_EQ(GetFieldSceneColor(), D3DXVECTOR4(1, 1, 1, 1));
    // The second colour keeps its own fourth component.
    g_SceneColor2.target.w = 0.25f;
    SetSceneColor2(0.5f, 0.5f, 0.5f, 0);
    EXPECT_EQ(g_SceneColor2.current, D3DXVECTOR4(0.5f, 0.5f, 0.5f, 0.25f));
}

TEST_F(SceneColorTest, FactorDimRunsAtTheRateAndStopsAtItsEnds)
{
    DimScene(0, SCENE_DIM_FACTOR, 100);
    // A time of 100 gives a rate of 0.01 a millisecond, so 59 steps leave 1 - 0.59 = 0.41.
    for (int i = 0; i < 59; ++i)
        UpdateSceneDim(1.0f);
    EXPECT_NEAR(g_SceneDim.fFactor, 0.41f, 1e-4f);
    EXPECT_EQ(g_SceneDim.byState, SCENE_DIM_DIMMING);
    UpdateSceneDim(1.0f);
    UpdateSceneDim(1.0f);
    EXPECT_EQ(g_SceneDim.fFactor, SCENE_DIM_LOWEST);
    EXPECT_EQ(g_SceneDim.byState, SCENE_DIM_IDLE);
    // Both further updates count towards the elapsed time, 59 + 2 = 61, though the factor stops at
    // its lowest.
    EXPECT_FLOAT_EQ(g_SceneDim.fElapsed, 61.0f);

    UndimScene(100);
    UpdateSceneDim(30.0f);
    // The way back climbs at the same rate: 0.4 + 30 x 0.01 = 0.7.
    EXPECT_NEAR(g_SceneDim.fFactor, 0.7f, 1e-4f);
    UpdateSceneDim(30.0f);
    EXPECT_EQ(g_SceneDim.fFactor, 1.0f);
    EXPECT_EQ(g_SceneDim.byMode, SCENE_DIM_FINISHED);
    // Finished: updates change nothing.
    UpdateSceneDim(30.0f);
    EXPECT_EQ(g_SceneDim.fFactor, 1.0f);

    // No time dims at once (a rate of 0 would never get there).
    ResetSceneDim();
    DimScene(0, SCENE_DIM_FACTOR, 0);
    EXPECT_EQ(g_SceneDim.fFactor, SCENE_DIM_LOWEST);
    UpdateSceneDim(16.0f);
    EXPECT_EQ(g_SceneDim.fFactor, SCENE_DIM_LOWEST);
    UndimScene(0);  // a rate of one a millisecond
    UpdateSceneDim(1.0f);
    EXPECT_EQ(g_SceneDim.fFactor, 1.0f);
    EXPECT_EQ(g_SceneDim.byMode, SCENE_DIM_FINISHED);
}

TEST_F(SceneColorTest, ColourDimFadesTheFourthComponentAndHooksReadTheScene)
{
    SetSceneColor(0.5f, 0.5f, 0.5f, 1.0f, 0);
    DimScene(0, SCENE_DIM_COLOR, 200);
    // Half of the 200 ms takes the fourth component from 1 to 0.5 and leaves the other three
    // alone.
    g_FrameTimer.m_dwGameTime += 100;
    UpdateSceneColor();
    UpdateSceneDim(100);  // not a factor dim: the factor stays
    EXPECT_EQ(g_SceneDim.fFactor, 1.0f);
    EXPECT_NEAR(GetFieldSceneColor().w, 0.5f, 1e-5f);
    EXPECT_EQ(GetFieldSceneColor().x, 0.5f);
    // With no time the fourth component is back without another UpdateSceneColor.
    UndimScene(0);
    EXPECT_EQ(GetFieldSceneColor().w, 1.0f);

    InstallFieldSceneColorHooks();
    SetSceneColor(0.1f, 0.2f, 0.3f, 0.4f, 0);
    EXPECT_EQ(GetSceneColor(), D3DXVECTOR4(0.1f, 0.2f, 0.3f, 0.4f));
    float c[4] = {};
    // The hook writes the colour into the caller's four floats.
    g_ZSortHooks.pfnGetSceneColor(c);
    EXPECT_EQ(c[2], 0.3f);
    DimScene(0, SCENE_DIM_FACTOR, 0);
    EXPECT_EQ(GetFieldBrightness(), SCENE_DIM_LOWEST);
    EXPECT_EQ(g_ZSortHooks.pfnGetBrightness(), SCENE_DIM_LOWEST);
}

}  // namespace
