// The field main loop in this process on the generated sample folder,
// headless: the new game's opening scene entered, the loop run pass by pass
// on the manual clock. A late pass catches the world up in ticks; a device
// lost in the middle of the loop is released, rebuilt, and the loop draws
// the same picture again.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "d3d8.h"
#include "field/minimap.h"
#include "field/field_record.h"
#include "game_run_fixture.h"
#include "game/startup.h"
#include "menu/title.h"
#include "render/render_hooks.h"
#include "script/game_state.h"
#include "script/save_file.h"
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

// Every record the sample's field reaches is one a save keeps: the party
// walked about the opening room and through its door into the hall, the
// game saved at each stop and every save loaded back (a record refused as
// damaged would stop a player here).
TEST_F(FieldRun, EverySaveOfTheSampleLoadsBack)
{
    auto Key = [](SDL_Scancode sc, bool bDown) {
        SDL_Event e{};
        e.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    };
    // From the arrival: right towards the save point, back, down and left
    // short of the way to the title, then right into the wall and down
    // into the door square in the front right corner, and on in the hall.
    // Each leg holds its key for some passes and lets the field settle.
    struct SLeg {
        SDL_Scancode sc;
        int nHeld, nSettle;
    };
    const SLeg walk[] = {{SDL_SCANCODE_RIGHT, 12, 4},  {SDL_SCANCODE_LEFT, 8, 4},   {SDL_SCANCODE_DOWN, 6, 4},
                         {SDL_SCANCODE_LEFT, 10, 4},   {SDL_SCANCODE_RIGHT, 50, 4}, {SDL_SCANCODE_DOWN, 25, kSettled},
                         {SDL_SCANCODE_RIGHT, 8, 4}};
    std::vector<std::unique_ptr<SGameState>> stops;
    size_t nLeg = 0;
    int nLegStart = kSettled;
    const bool bEnded = testkit::RunFieldPasses([&](int n) {
        VrnClockAdvanceUs(kPassUs);
        if (n < kSettled)
            return true;
        if (nLeg == std::size(walk)) {
            stops.push_back(std::make_unique<SGameState>(g_GameState));
            return false;
        }
        const SLeg& leg = walk[nLeg];
        if (n == nLegStart) {
            stops.push_back(std::make_unique<SGameState>(g_GameState));
            Key(leg.sc, true);
        } else if (n == nLegStart + leg.nHeld) {
            Key(leg.sc, false);
        } else if (n == nLegStart + leg.nHeld + leg.nSettle) {
            ++nLeg;
            nLegStart = n + 1;
        }
        return true;
    });
    ASSERT_TRUE(bEnded);
    ASSERT_EQ(stops.size(), std::size(walk) + 1);
    // The party did move between the stops, and the last two stand in the hall.
    for (size_t i = 1; i < stops.size(); ++i) {
        const float* a = stops[i - 1]->m_FieldChr[0].m_vPos;
        const float* b = stops[i]->m_FieldChr[0].m_vPos;
        EXPECT_GT(std::hypot(b[0] - a[0], b[2] - a[2]), 0.1f) << "stop " << i;
    }
    EXPECT_EQ(stops.front()->m_nSceneId, static_cast<int>(TITLE_NEW_GAME_MAP));
    EXPECT_EQ(stops[stops.size() - 2]->m_nSceneId, 0x210002);
    EXPECT_EQ(stops.back()->m_nSceneId, 0x210002);
    for (size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE(i);
        g_GameState = *stops[i];
        char name[SAVE_NAME_SIZE];
        MakeSaveFileName(name, 0, static_cast<int>(i));
        ASSERT_TRUE(SaveFile(name));
        NewGameState();
        ASSERT_TRUE(LoadSaveFile(name));
        EXPECT_EQ(g_GameState.m_nSceneId, stops[i]->m_nSceneId);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(g_GameState.m_FieldChr[0].m_vPos[k], stops[i]->m_FieldChr[0].m_vPos[k]);
    }
}

TEST_F(FieldRun, ADeviceLostInTheLoopIsRebuiltAndDrawsAgain)
{
    CDeviceComesBack back;
    ASSERT_TRUE(back.Hooked());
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
    ASSERT_TRUE(bEnded);
    EXPECT_TRUE(back.Released());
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
