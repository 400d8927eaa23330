/*
 * Follows a cut-in through its four timed states and checks the quads it puts on the screen, using
 * a capturing device and pictures stored in a test archive. ShowCutIn loads a picture by name into
 * g_CutIn[0] and starts its timer, UpdateCutIns counts the timer down, and DrawCutIns turns the
 * state and the time left into a band and three picture tiles. The entries, the screen size and
 * the game time are globals, so the fixture sets them before each test and closes the entries
 * afterwards.
 */
#include "field/cut_in.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "core/math_util.h"
#include "render/capture_over_archives.h"
#include "render/device_manager.h"
#include "render/shapes.h"

namespace {

class CutInTest : public CaptureDeviceOverArchives {
protected:
    void SetUp() override
    {
        CaptureDeviceOverArchives::SetUp();
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        g_FrameTimer.m_dwGameTime = 0;
        archives.Add(CUT_IN_ARCHIVE, "HERO._CH", std::vector<uint8_t>(256 * 256 * 2, 0x11));
        archives.Add(CUT_IN_ARCHIVE, "VILLAIN._CH", std::vector<uint8_t>(256 * 256 * 2, 0x22));
        MountArchives();
        for (CCutIn& c : g_CutIn)
            c = CCutIn{};
    }
    void TearDown() override
    {
        // Closing comes first, while the device under the textures still exists. The reset after
        // it also clears what closing can leave behind, such as a timer of -500.
        CloseCutIns();
        for (CCutIn& c : g_CutIn)
            c = CCutIn{};
        CaptureDeviceOverArchives::TearDown();
    }
    void Forget()
    {
        dev->m_Draws.clear();
        dev->ClearCalls();
    }
};

TEST_F(CutInTest, StatesLastHalfASecondEachWithoutCarryingTheOvershoot)
{
    CCutIn& c = g_CutIn[0];
    ASSERT_TRUE(c.Load("HERO"));
    c.Open();
    struct Step {
        float dt;
        BYTE state;
        float timer;
    };
    // A state ends only when its timer falls below zero, and the next one starts at a full 500: 0
    // - 600 is -600, yet the flash begins at 500. Only the closed state keeps its remainder, 500 -
    // 1000 = -500.
    const Step steps[] = {
        {100.0f, CUT_IN_SLIDE_IN, 400.0f}, {400.0f, CUT_IN_SLIDE_IN, 0.0f},  // exactly 0 stays
        {600.0f, CUT_IN_FLASH, 500.0f},    {501.0f, CUT_IN_HOLD, 500.0f},
        {499.0f, CUT_IN_HOLD, 1.0f},       {2.0f, CUT_IN_SLIDE_OUT, 500.0f},
        {1000.0f, CUT_IN_CLOSED, -500.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dt);
        c.Update(s.dt);
        EXPECT_EQ(c.m_bState, s.state);
        EXPECT_FLOAT_EQ(c.m_fTimer, s.timer);
    }
    // Closing forgets the name and the picture.
    EXPECT_STREQ(c.m_szName, "");
    EXPECT_EQ(c.m_pTexture, nullptr);
    c.Update(100.0f);
    EXPECT_EQ(c.m_bState, CUT_IN_CLOSED);
}

TEST_F(CutInTest, DrawsBandAndThreeRowsPerState)
{
    // Twice the 640 x 480 layout in both directions, so a coordinate that misses its scaling shows
    // up.
    g_nScreenWidth = 1280;
    g_nScreenHeight = 960;
    g_FrameTimer.m_dwGameTime = 1234;  // band scroll: frac(12.34) = 0.34
    ShowCutIn("HERO");
    CCutIn& c = g_CutIn[0];
    ASSERT_NE(c.m_pTexture, nullptr);
    // In 640 x 480 layout units, e is the left edge of the first tile, f the left edge of the
    // band, and h half the height of all four quads around y = 200.
    struct Case {
        BYTE state;
        float timer;
        float e, f, h;
        DWORD spec;
    };
    // At 250 of 500 a state is half done: the flash has e = 16 and its specular at 0x7F. Over the
    // flash h grows from 1 to 32, and the slide-out shrinks it to 0, where four flat quads are
    // still drawn.
    const Case cases[] = {
        {CUT_IN_SLIDE_IN, 250.0f, Lerp(32, 640, 0.5f), 320.0f, 1.0f, 0xFFFFFFFF},
        {CUT_IN_FLASH, 250.0f, 16.0f, 0.0f, CosineInterp(32, 1, 0.5f), 0x7F7F7F7F},
        {CUT_IN_FLASH, 500.0f, 32.0f, 0.0f, 1.0f, 0xFFFFFFFF},
        {CUT_IN_HOLD, 0.0f, -16.0f, 0.0f, 32.0f, 0},
        {CUT_IN_SLIDE_OUT, 500.0f, -16.0f, 0.0f, 32.0f, 0},
        {CUT_IN_SLIDE_OUT, 0.0f, -32.0f, 0.0f, 0.0f, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.state) * 1000 + static_cast<int>(k.timer));
        c.m_bState = k.state;
        c.m_fTimer = k.timer;
        Forget();
        DrawCutIns();
        ASSERT_EQ(dev->m_Draws.size(), 4u);
        EXPECT_EQ(g_TextureCache.GetBoundTexture(0), c.m_pTexture);
        // With h = 32 the quads run from 960 * 168 / 480 - 0.5 = 335.5 down to 463.5.
        const float top = 960.0f * (200.0f - k.h) / 480.0f - 0.5f;
        const float bottom = 960.0f * (200.0f + k.h) / 480.0f - 0.5f;
        // The tiles are 256, 256 and 128 units wide, 640 together. The last one is half as wide,
        // so its u stops at 0.5.
        const float lefts[4] = {1280.0f * k.f / 640.0f, 2.0f * k.e, 2.0f * (k.e + 256), 2.0f * (k.e + 512)};
        const float rights[4] = {lefts[0] + 1280.0f, 2.0f * (k.e + 256), 2.0f * (k.e + 512), 2.0f * (k.e + 640)};
        // Centre line of each tile's strip in the 256-high picture. At h = 32 the strips are 0-64,
        // 64-128 and 128-192, and the band uses the remaining quarter from v = 0.75.
        const float vc[4] = {0, 32, 96, 160};
        for (int i = 0; i < 4; ++i) {
            const auto v = dev->m_Draws[i].As<SScreenVertex>();
            EXPECT_NEAR(v[0].x, lefts[i] - 0.5f, 1e-3f) << i;
            EXPECT_NEAR(v[3].x, rights[i] - 0.5f, 1e-3f) << i;
            EXPECT_NEAR(v[0].y, top, 1e-3f) << i;
            EXPECT_NEAR(v[3].y, bottom, 1e-3f) << i;
            EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
            EXPECT_EQ(v[0].specular, k.spec) << i;
            if (i == 0) {
                EXPECT_NEAR(v[0].u, 0.34f, 1e-4f);
                EXPECT_NEAR(v[3].u, 1.34f, 1e-4f);
                EXPECT_EQ(v[0].v, 0.75f);
                EXPECT_EQ(v[3].v, 1.0f);
            } else {
                EXPECT_EQ(v[0].u, 0.0f);
                EXPECT_EQ(v[3].u, i == 3 ? 0.5f : 1.0f);
                EXPECT_NEAR(v[0].v, (vc[i] - k.h) / 256.0f, 1e-6f);
                EXPECT_NEAR(v[3].v, (vc[i] + k.h) / 256.0f, 1e-6f);
            }
        }
    }
    c.m_bState = CUT_IN_CLOSED;
    Forget();
    DrawCutIns();
    EXPECT_TRUE(dev->m_Draws.empty());
}

TEST_F(CutInTest, ShowRestartsWithTheNewPictureAndDeviceResetKeepsTheState)
{
    ShowCutIn("HERO");
    CCutIn& c = g_CutIn[0];
    IDirect3DTexture8* pFirst = c.m_pTexture;
    ASSERT_NE(pFirst, nullptr);
    EXPECT_FLOAT_EQ(c.m_fY, 200.0f);
    // 700 overruns the slide-in and starts the flash at 500; 200 more leaves 300, so the next show
    // interrupts a running cut-in.
    UpdateCutIns(700.0f);
    UpdateCutIns(200.0f);
    ASSERT_EQ(c.m_bState, CUT_IN_FLASH);

    ShowCutIn("VILLAIN");
    EXPECT_EQ(c.m_bState, CUT_IN_SLIDE_IN);
    EXPECT_FLOAT_EQ(c.m_fTimer, 500.0f);
    EXPECT_STREQ(c.m_szName, "VILLAIN");
    ASSERT_NE(c.m_pTexture, nullptr);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 1);  // the first picture was let go

    UpdateCutIns(120.0f);
    // Releasing drops only the texture. The name has to survive, because rebuilding loads the
    // picture from it; the timer stays at 500 - 120 = 380.
    ReleaseCutIns();
    EXPECT_EQ(c.m_pTexture, nullptr);
    EXPECT_STREQ(c.m_szName, "VILLAIN");
    RebuildCutIns();  // the empty ones fail quietly
    EXPECT_NE(c.m_pTexture, nullptr);
    EXPECT_EQ(g_CutIn[1].m_pTexture, nullptr);
    EXPECT_EQ(c.m_bState, CUT_IN_SLIDE_IN);
    EXPECT_FLOAT_EQ(c.m_fTimer, 380.0f);

    ClearCutInNames();
    EXPECT_STREQ(c.m_szName, "");
    CloseCutIns();
    EXPECT_EQ(c.m_pTexture, nullptr);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
}

TEST_F(CutInTest, MissingOrOverlongPictureStillRunsUntextured)
{
    for (const char* name : {"NOSUCH", "A_NAME_OF_16_CHR", "A_MUCH_LONGER_NAME_THAN_SIXTEEN"}) {
        SCOPED_TRACE(name);
        ShowCutIn(name);
        CCutIn& c = g_CutIn[0];
        EXPECT_EQ(c.m_pTexture, nullptr);
        EXPECT_EQ(c.m_bState, CUT_IN_SLIDE_IN);
        Forget();
        DrawCutIns();
        EXPECT_EQ(dev->m_Draws.size(), 4u);
        // One update ends at most one state, so four steps of 501 are needed to pass through all
        // four.
        for (int i = 0; i < 4; ++i)
            UpdateCutIns(501.0f);
        EXPECT_EQ(c.m_bState, CUT_IN_CLOSED);
    }
    // A name that fills the whole field is refused and leaves the old one.
    CCutIn& c = g_CutIn[1];
    ASSERT_TRUE(c.Load("HERO"));
    EXPECT_FALSE(c.Load("0123456789ABCDEF"));
    EXPECT_STREQ(c.m_szName, "HERO");
    EXPECT_NE(c.m_pTexture, nullptr);
    // Fifteen characters and the terminator fit. True means that the name was taken, not that a
    // picture was found: HERO's texture is gone and nothing replaces it.
    EXPECT_TRUE(c.Load("0123456789ABCDE"));
    EXPECT_EQ(c.m_pTexture, nullptr);
}

}  // namespace
