// The field main loop in this process on the generated sample folder,
// headless: the new game's opening scene entered, the loop run pass by pass
// on the manual clock. A late pass catches the world up in ticks; a device
// lost in the middle of the loop is released, rebuilt, and the loop draws
// the same picture again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "d3d8.h"
#include "field/minimap.h"
#include "field/field_record.h"
#include "game_run_fixture.h"
#include "game/startup.h"
#include "render/render_hooks.h"
#include "testkit/field_run.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"
#include "win_base.h"

namespace {

std::vector<std::string> g_Steps;
void Record(const char* pszStep) { g_Steps.push_back(pszStep); }

// One pass of game time on the manual clock.
constexpr uint64_t kPassUs = 33334;

class FieldRun : public GameRunTest {};

// Settled: the fade-in, the place name and the autosave are over by then.
constexpr int kSettled = 150;

TEST_F(FieldRun, ALatePassCatchesTheWorldUpInTicks)
{
    // Pending time of the late pass, and the last tick it ends on.
    struct Case {
        float fMeasured;
        float fLastTick;
    } cases[] = {
        {20.0f, 20.0f},
        {50.0f, 16.666668f},
        {80.0f, 13.333336f},
    };
    const int nFirst = kSettled;
    size_t nCase = 0;
    double dTimeBefore = 0;
    float fTarget = 0;
    bool bChecked[3] = {};
    const bool bEnded = testkit::RunFieldPasses([&](int n) {
        VrnClockAdvanceUs(kPassUs);
        if (n < nFirst || nCase >= std::size(cases))
            return nCase < std::size(cases);
        const Case& c = cases[nCase];
        if ((n - nFirst) % 2 == 0) {
            // This pass measured c.fMeasured; the minimap arrow has to turn
            // 170 degrees to the leader's facing, one degree per ms of world
            // time.
            g_FrameTimer.m_fPending = c.fMeasured;
            dTimeBefore = g_FrameTimer.m_dAccumTime;
            fTarget = FieldRecord().m_FieldChr[0].m_fDir;
            g_MiniMap.m_fFacing = std::fmod(fTarget + 190.0f, 360.0f);
            return true;
        }
        SCOPED_TRACE(c.fMeasured);
        // The whole late time went into the world within the one pass, in
        // ticks of at most 33.333332 ms: the arrow turned by all of it.
        EXPECT_NEAR(g_FrameTimer.m_dAccumTime - dTimeBefore, c.fMeasured, 1e-3);
        EXPECT_FLOAT_EQ(g_FrameTimer.m_fLastDelta, c.fLastTick);
        const float fTurned = std::fmod(g_MiniMap.m_fFacing - (fTarget + 190.0f) + 720.0f, 360.0f);
        EXPECT_NEAR(fTurned, c.fMeasured, 0.01f);
        bChecked[nCase] = true;
        ++nCase;
        return true;
    });
    EXPECT_TRUE(bEnded) << "the loop left by itself";
    for (bool b : bChecked)
        EXPECT_TRUE(b);
}

TEST_F(FieldRun, ADeviceLostInTheLoopIsRebuiltAndDrawsAgain)
{
    static bool s_bReleased = false;
    static void (*s_pfnRelease)() = nullptr;
    s_bReleased = false;
    s_pfnRelease = g_RenderHooks.pfnReleaseResources;
    ASSERT_NE(s_pfnRelease, nullptr);
    // The device comes back as soon as the game begins to release it.
    g_RenderHooks.pfnReleaseResources = [] {
        VrnD3DSetCooperativeLevelResult(D3D_OK);
        s_bReleased = true;
        s_pfnRelease();
    };
    std::vector<DWORD> before, after;
    int nLost = -1;
    const bool bEnded = testkit::RunFieldPasses([&](int n) {
        VrnClockAdvanceUs(kPassUs);
        if (n == kSettled) {
            // The frame the last pass drew; this pass finds the device lost.
            before = testkit::ReadBackBuffer();
            g_Steps.clear();
            SetStartupRecorder(Record);
            VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
            nLost = n;
        }
        if (nLost >= 0 && n == nLost + 3) {
            after = testkit::ReadBackBuffer();
            return false;
        }
        return true;
    });
    g_RenderHooks.pfnReleaseResources = s_pfnRelease;
    ASSERT_TRUE(bEnded);
    EXPECT_TRUE(s_bReleased);
    EXPECT_EQ(g_Steps, testkit::DeviceRebuildSteps());

    // The loop went on drawing the same standing scene.
    ASSERT_EQ(before.size(), 640u * 480u);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(testkit::WritePng("field_before_loss.png", before, 640, 480));
    EXPECT_TRUE(testkit::WritePng("field_after_loss.png", after, 640, 480));
    // The monster symbols' lower bands (about 1.2 % of the frame) change
    // their shade from frame to frame; a lost texture or target changes far
    // more than 2 % of it.
    constexpr int kShadeTolerance = 8;
    size_t nDiffer = 0;
    bool bUniform = true;
    for (size_t i = 0; i < before.size(); ++i) {
        const DWORD a = before[i], b = after[i];
        for (int s = 0; s < 24; s += 8)
            if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > kShadeTolerance) {
                ++nDiffer;
                break;
            }
        bUniform = bUniform && (a & 0xFFFFFF) == (before[0] & 0xFFFFFF);
    }
    EXPECT_FALSE(bUniform) << "the field drew nothing";
    EXPECT_LT(nDiffer, before.size() / 50) << "pixels that differ after the rebuild";
}

}  // namespace
