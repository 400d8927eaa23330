// The battle loop's passes: which phase follows which, when the loop
// returns, the pass lock, and what the load timer holds back.
#include <gtest/gtest.h>

#include <memory>

#include "battle/battle_turn.h"
#include "core/app_state.h"
#include "core/frame_timer.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"
#include "testkit/battle_set_fixture.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/fake_screen_device.h"
#include "render/fade.h"
#include "render/state_cache.h"
#include "win_base.h"

namespace {

using testkit::BattleFixture;

// Sets up the global battle, camera and clock for one test and counts what the loop calls. The
// hooks are plain function pointers and cannot capture, so they reach the counters through
// s_pScene; only one scene may exist at a time.
class LoopScene {
public:
    // The camera is saved in the initialiser list, before the body overwrites it.
    LoopScene() : m_savedCamera(std::make_unique<CCamera>(g_Camera))
    {
        s_pScene = this;
        // The camera hands its matrices to the state cache; no frame is drawn.
        // The device outlives the scene: the cache keeps pointing at it.
        static const std::unique_ptr<testkit::FakeDevice> s_pDevice =
            testkit::MakeCurrentFakeDevice<testkit::FakeDevice>();
        BindDeviceStateCache(s_pDevice.get());
        g_pd3dDevice = nullptr;
        g_Camera = CCamera();
        // The camera was just assigned from a temporary, so the parameter pointer is aimed at this
        // camera's own block.
        g_Camera.m_pParam = &g_Camera.m_DefaultParam;
        SetFieldGameRecord(&g_GameState);
        g_GameState.m_dwFlags |= GFA_CAMERA_LOCKED;
        g_bActiveApp = 1;
        StopFade();
        // With the manual clock, time moves only in Pass, and the results do not depend on the
        // speed of the machine. The timer is reset after the switch so that it starts from the
        // manual time.
        VrnClockSetManual(true);
        g_FrameTimer.Reset();
        g_FrameTimer.Resume(0);
        // One living object on each side, neither sharing its HP with another.
        fx.Obj(0, BTF_PARTY).wHpLink = BT_NONE;
        fx.Obj(8, BTF_ENEMY).wHpLink = BT_NONE;
        // No one is acting, which keeps the magic script block from running until a test names an
        // actor.
        g_Battle.m_nActor = -1;
        g_Battle.m_dwFlags = BTL_LIVE;
        g_Battle.m_fTimeScale = 1.0f;
        g_BtScriptHooks.pfnLockPass = [] { ++s_pScene->locks; };
        g_BtScriptHooks.pfnUnlockPass = [] { ++s_pScene->unlocks; };
        g_BtScriptHooks.pfnIsLoadTimerRunning = [] { return s_pScene->loadTimer; };
        g_BtScriptHooks.pfnRunScriptBlock = [](int n) { ++s_pScene->blocksRun[n]; };
        g_BtScriptHooks.pfnStartControlScript = [](int n, int) { s_pScene->controlEntries.push_back(n); };
        g_BtHudHooks.pfnResetZBreakPanel = [] {};
        g_BtHudHooks.pfnHideCommandMenu = [] {};
        g_BtHudHooks.pfnUpdateInterface = [](float) {};
        g_BtPopupHooks.pfnUpdatePopups = [](float) {};
    }
    ~LoopScene()
    {
        VrnClockSetManual(false);
        SetFieldGameRecord(nullptr);
        g_Camera = *m_savedCamera;
        s_pScene = nullptr;
    }
    LoopScene(const LoopScene&) = delete;
    LoopScene& operator=(const LoopScene&) = delete;

    // One frame of about a thirtieth of a second, then one pass. The result is true while the
    // battle goes on. Two seconds take 60 passes, since 60 * 33334 us = 2.00004 s.
    bool Pass()
    {
        VrnClockAdvanceUs(33334);
        return g_Battle.RunPass(&first);
    }

    BattleFixture fx;
    bool first = true;
    bool loadTimer = false;
    int locks = 0, unlocks = 0;
    int blocksRun[BT_SCRIPT_BLOCKS] = {};
    std::vector<int> controlEntries;

private:
    std::unique_ptr<CCamera> m_savedCamera;
    static inline LoopScene* s_pScene = nullptr;
};

// One row of the phase table: the state before the pass, then the phase and the return value
// expected after it.
struct PhaseCase {
    const char* what;
    DWORD phase;
    WORD setFlags, waitKind;
    DWORD expected;
    bool goesOn;
    // The start and the finish load and write a real battle set.
    bool needsBattleSet = false;
};

class BattlePhaseCases : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(BattlePhaseCases, OnePass)
{
    const PhaseCase& c = GetParam();
    LoopScene s;
    // Declared outside the if so that the battle set stays loaded through all the passes, and
    // after the scene so that it is released first.
    std::unique_ptr<testkit::BattleSetFixture> set;
    if (c.needsBattleSet) {
        set = std::make_unique<testkit::BattleSetFixture>();
        g_Battle.m_dwBtlSetNo = static_cast<DWORD>(set->options.set);
    }
    g_Battle.m_nMode = 5;  // the intro camera has ended
    g_Battle.m_nPhase = c.phase;
    g_Battle.m_wSetFlags = c.setFlags;
    g_Battle.m_wWaitKind = c.waitKind;
    bool bGoesOn = s.Pass();
    // Counts the first pass, so that the lock counts can be compared with it. Only the case that
    // ends in phase 10 enters the loop; the one held by the control script expects true and stays
    // at one pass. The bound of 300 is about ten seconds of game time and keeps a fade that never
    // finishes from hanging the test.
    int nPasses = 1;
    // The end fades the screen out before it hands the battle back.
    for (; bGoesOn && !c.goesOn && c.phase == 10 && nPasses < 300; ++nPasses)
        bGoesOn = s.Pass();
    EXPECT_EQ(bGoesOn, c.goesOn) << c.what;
    EXPECT_EQ(g_Battle.m_nPhase, c.expected) << c.what;
    // Lock and unlock must balance in the last pass as well, the one that returns false.
    EXPECT_EQ(s.locks, nPasses) << c.what;
    EXPECT_EQ(s.unlocks, nPasses) << c.what;
}

// The values are phase, set flags, wait kind, expected phase and whether the loop goes on. Flag
// 0x80 skips the results but still leads from 4 to 10, and wait kind 10 is what holds phase 10
// open.
INSTANTIATE_TEST_SUITE_P(
    Phases, BattlePhaseCases,
    ::testing::Values(PhaseCase{"start and intro in one pass; the intro camera runs on", 0, 0, 0, 2, true, true},
                      PhaseCase{"the intro ended: the turns begin", 2, 0, 0, 3, true},
                      PhaseCase{"finish with results", 4, 0, 0, 10, true},
                      PhaseCase{"finish skipping results", 4, 0x80, 0, 10, true},
                      PhaseCase{"the end returns to the field", 10, 0, 0, 10, false, true},
                      PhaseCase{"the control script holds the end", 10, 0, 10, 10, true}));

TEST(BattleLoop, IntroStartsTheControlEntriesAndTheFirstTurn)
{
    LoopScene s;
    testkit::BattleSetFixture set;
    g_Battle.m_dwBtlSetNo = static_cast<DWORD>(set.options.set);
    g_Battle.m_nPhase = 0;
    s.Pass();
    EXPECT_EQ(g_Battle.m_nPhase, 2u) << "the built-in intro camera swings for two seconds";
    EXPECT_EQ(s.controlEntries, (std::vector<int>{2}));
    // The two-second swing needs about 60 passes; 200 leaves room and still ends if the phase
    // never changes. Control entry 1 must start only once the intro is over.
    for (int n = 0; n < 200 && g_Battle.m_nPhase == 2; ++n)
        s.Pass();
    EXPECT_EQ(s.controlEntries, (std::vector<int>{2, 1}));
    EXPECT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_NEW_TURN));
    EXPECT_EQ(g_Battle.m_nStep, 0u);
}

TEST(BattleLoop, LoadTimerHoldsTheFrameBack)
{
    LoopScene s;
    g_Battle.m_nPhase = 6;  // a phase that does nothing
    s.loadTimer = true;
    // Sets the clock and its expected value together; any frame that runs would move the clock
    // away from it.
    const DWORD dwClock = g_dwBtClock = 12345;
    s.Pass();
    EXPECT_EQ(g_dwBtClock, dwClock) << "no frame while the timer drives the battle";
    EXPECT_EQ(s.blocksRun[0], 0);
    s.loadTimer = false;
    s.Pass();
    // The same scene with the timer off: one pass gives one frame, and each of these blocks runs
    // once.
    EXPECT_NE(g_dwBtClock, dwClock);
    EXPECT_EQ(s.blocksRun[0], 1);
    EXPECT_EQ(s.blocksRun[8], 1);
    EXPECT_EQ(s.blocksRun[BT_BLOCK_CONTROL], 1);
    EXPECT_EQ(s.blocksRun[BT_BLOCK_MAGIC], 0) << "no actor: no magic block";
}

TEST(BattleLoop, UpdateSkipsActionsWhileTheLoadTimerRuns)
{
    LoopScene s;
    SBtObjWork& p = g_BtObjWork[0];
    p.wDefenseKind = 650;
    p.byTargetNum = 0;
    g_Battle.SetActionType(16, &p);
    s.loadTimer = true;
    // Calls Update directly, below the pass that would hold the whole frame back. Here the timer
    // stops only the actions, so the script blocks run and the action count stays at 0.
    g_Battle.Update(&s.first);
    EXPECT_EQ(p.wActCount, 0) << "the reflect action waits";
    EXPECT_EQ(s.blocksRun[0], 1) << "scripts still run";
    s.loadTimer = false;
    g_Battle.Update(&s.first);
    EXPECT_NE(p.wActCount, 0);
}

TEST(BattleLoop, FirstFrameRunsIdleScriptsOutOfStep)
{
    LoopScene s;
    // Update takes false as the first frame and sets it to true. On that frame block 0 runs a
    // varying number of times, so only the range 1 to 200 can be checked.
    s.first = false;
    g_Battle.Update(&s.first);
    EXPECT_TRUE(s.first);
    EXPECT_GE(s.blocksRun[0], 1);
    EXPECT_LE(s.blocksRun[0], 200);
    g_Battle.m_nActor = 0;
    // Taken after the first frame, so the + 1 measures the second Update alone, the one that has
    // an actor.
    const int nMagic = s.blocksRun[BT_BLOCK_MAGIC];
    g_Battle.Update(&s.first);
    EXPECT_EQ(s.blocksRun[BT_BLOCK_MAGIC], nMagic + 1);
    EXPECT_EQ(s.blocksRun[BT_BLOCK_ITEM], 1);
}

TEST(BattleLoop, FrozenTimeStopsTheBattleClock)
{
    LoopScene s;
    g_Battle.m_nPhase = 3;  // running
    g_Battle.m_dwFlags |= BTL_FROZEN;
    // A left-over nonzero frame time, so that the 0 below shows the pass cleared it. The elapsed
    // time must stay at 100 although Pass moved the system clock.
    g_fBtFrameTime = 5.0f;
    g_dwBtElapsed = 100;
    s.Pass();
    EXPECT_EQ(g_fBtFrameTime, 0.0f);
    EXPECT_EQ(g_dwBtElapsed, 100u);
}

}  // namespace
