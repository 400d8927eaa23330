#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "win_base.h"

namespace {

// The clock under driven time: every test builds its own clock after the
// manual time source is on, with or without the performance counter.
struct FrameClock : ::testing::TestWithParam<bool> {
    void SetUp() override
    {
        VrnClockSetManual(true);
        VrnClockSetCounterAvailable(GetParam());
        m_pTimer = new CFrameTimer;
        g_bActiveApp = 1;
    }
    void TearDown() override
    {
        delete m_pTimer;
        SetUpdateAllWindowsHook(nullptr);
        VrnSetEventPump(nullptr);
        VrnClockSetCounterAvailable(true);
        VrnClockSetManual(false);
        g_bActiveApp = 1;
    }
    static void AdvanceMs(double ms) { VrnClockAdvanceUs(static_cast<uint64_t>(ms * 1000.0)); }
    // Start the clock as the top loop does.
    CFrameTimer& Started()
    {
        m_pTimer->Reset();
        m_pTimer->Resume(0);
        return *m_pTimer;
    }
    // One pass without the busy wait.
    void Pass(CFrameTimer& t, double ms)
    {
        AdvanceMs(ms);
        t.Measure(false, false);
        t.Accumulate();
    }
    CFrameTimer* m_pTimer = nullptr;
};

INSTANTIATE_TEST_SUITE_P(CounterAndMillisecondClock, FrameClock, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Counter" : "TimeGetTime"; });

TEST_P(FrameClock, StartsPausedAtSpeedOne)
{
    CFrameTimer& t = *m_pTimer;
    EXPECT_EQ(t.m_bPaused, 1);
    EXPECT_EQ(t.m_fSpeed, 1.0f);
    EXPECT_EQ(t.m_dwGameTime, 0u);
    // While paused nothing is counted.
    Pass(t, 50);
    EXPECT_EQ(t.m_dwLastCount, 50u);
    EXPECT_EQ(t.m_fPending, 0.0f);
    EXPECT_EQ(t.m_dwGameTime, 0u);
}

TEST_P(FrameClock, LongPassIsClampedToOneTick)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(FRAME_MAX_DELTA), 0x42055555u);
    CFrameTimer& t = Started();
    Pass(t, 100);
    EXPECT_EQ(t.m_fFrameDelta, FRAME_MAX_DELTA);
    EXPECT_EQ(t.m_fLastDelta, FRAME_MAX_DELTA);
    EXPECT_EQ(t.m_fPending, 66.666668f);
    EXPECT_EQ(t.m_dwGameTime, 33u);
    // The next measurement replaces what was pending.
    AdvanceMs(10);
    t.Measure(false, false);
    EXPECT_EQ(t.m_fPending, 10.0f);
    EXPECT_EQ(t.m_dwLastCount, 10u);
}

TEST_P(FrameClock, SpeedFactorScalesTheDelta)
{
    CFrameTimer& t = Started();
    t.m_fSpeed = 2.0f;
    Pass(t, 20);
    EXPECT_EQ(t.m_fFrameDelta, 40.0f);
    EXPECT_EQ(t.m_dwGameTime, 40u);
    // The clamp applies before the speed.
    Pass(t, 50);
    EXPECT_EQ(t.m_fFrameDelta, FRAME_MAX_DELTA * 2.0f);
    EXPECT_EQ(t.m_dwGameTime, 106u);
}

TEST_P(FrameClock, GameTimeKeepsFractions)
{
    CFrameTimer& t = Started();
    t.m_fSpeed = 0.5f;
    for (int i = 0; i < 3; ++i)
        Pass(t, 9);
    EXPECT_DOUBLE_EQ(t.m_dAccumTime, 13.5);
    EXPECT_EQ(t.m_dwGameTime, 13u);
}

TEST_P(FrameClock, PausedSpanIsDropped)
{
    CFrameTimer& t = Started();
    Pass(t, 20);
    ASSERT_EQ(t.m_dwGameTime, 20u);
    t.Pause();
    EXPECT_EQ(t.m_dwSavedTime, 20u);
    EXPECT_EQ(t.m_fPending, 0.0f);
    AdvanceMs(5000);
    t.Resume(0);
    EXPECT_EQ(t.m_bPaused, 0);
    EXPECT_EQ(t.m_dwGameTime, 20u);
    EXPECT_EQ(t.m_fPending, 0.0f);
    EXPECT_EQ(t.m_dwLastCount, 0u);
    Pass(t, 10);
    EXPECT_EQ(t.m_dwGameTime, 30u);
}

TEST_P(FrameClock, ResetKeepsGameTimeClearTotalDoesNot)
{
    CFrameTimer& t = Started();
    Pass(t, 25);
    t.m_dwTrailClock = 7;
    t.m_dwLogicMark = 9;
    t.Reset();
    EXPECT_EQ(t.m_dwGameTime, 25u);
    EXPECT_EQ(t.m_dwRawTotal, timeGetTime());
    EXPECT_EQ(t.m_dwTrailClock, 0u);
    EXPECT_EQ(t.m_dwLogicMark, 0u);
    EXPECT_EQ(t.m_fLastDelta, 0.0f);
    t.ClearTotal();
    EXPECT_EQ(t.m_dwGameTime, 0u);
    EXPECT_EQ(t.m_dAccumTime, 0.0);
}

TEST_P(FrameClock, SubMillisecondRemainderIsCarried)
{
    CFrameTimer& t = Started();
    const uint64_t stepsUs[] = {2500, 2500, 700, 700, 600};
    // With the counter the fractions add up (2, 3, 0, 1, 1 = 7 ms for 7 ms);
    // the millisecond clock rounds each reading instead.
    DWORD total = 0;
    for (uint64_t us : stepsUs) {
        VrnClockAdvanceUs(us);
        t.Measure(false, false);
        total += t.m_dwLastCount;
    }
    EXPECT_EQ(total, 7u);
    if (GetParam()) {
        const DWORD expected[] = {2, 3, 0, 1, 1};
        t.Reset();
        t.Resume(0);
        for (int i = 0; i < 5; ++i) {
            VrnClockAdvanceUs(stepsUs[i]);
            t.Measure(false, false);
            EXPECT_EQ(t.m_dwLastCount, expected[i]) << i;
        }
    }
}

int g_nPumps = 0;
int g_nWindowUpdates = 0;

TEST_P(FrameClock, MeasureWaitsEightMillisecondsPumping)
{
    CFrameTimer& t = Started();
    VrnClearMessageQueue();
    g_nPumps = 0;
    g_nWindowUpdates = 0;
    VrnSetEventPump([] { ++g_nPumps; });
    SetUpdateAllWindowsHook([] { ++g_nWindowUpdates; });
    // Each pump sleeps 0 ms, which the driven clock counts as 1 ms.
    AdvanceMs(3);
    t.Measure(true, true);
    EXPECT_EQ(t.m_dwLastCount, 8u);
    EXPECT_EQ(g_nPumps, 5);
    EXPECT_EQ(g_nWindowUpdates, 1);
    // A pass that already took long enough does not pump.
    AdvanceMs(12);
    t.Measure(true, false);
    EXPECT_EQ(t.m_dwLastCount, 12u);
    EXPECT_EQ(g_nPumps, 5);
    EXPECT_EQ(g_nWindowUpdates, 1);
}

TEST_P(FrameClock, QuitWhileWaitingEndsTheProgram)
{
    CFrameTimer& t = Started();
    VrnClearMessageQueue();
    PostQuitMessage(0);
    EXPECT_THROW(t.Measure(true, false), int);
    VrnClearMessageQueue();
}

TEST_P(FrameClock, IntervalBoundaries)
{
    CFrameTimer& t = *m_pTimer;
    t.SetInterval(8, 200);
    AdvanceMs(199);
    EXPECT_FALSE(t.IsIntervalDone(8));
    EXPECT_EQ(t.GetIntervalRemaining(8), 1u);
    AdvanceMs(1);
    EXPECT_FALSE(t.IsIntervalDone(8));  // exactly the length is not done
    EXPECT_EQ(t.GetIntervalRemaining(8), 0u);
    AdvanceMs(1);
    EXPECT_TRUE(t.IsIntervalDone(8));
    EXPECT_EQ(t.GetIntervalRemaining(8), 0u);

    // Interval timers measure real time, paused or not, and are independent.
    t.SetInterval(0, 50);
    t.Pause();
    AdvanceMs(30);
    EXPECT_EQ(t.GetIntervalRemaining(0), 20u);
    t.SetInterval(15, 0);
    EXPECT_FALSE(t.IsIntervalDone(15));
    AdvanceMs(1);
    EXPECT_TRUE(t.IsIntervalDone(15));

    // Out of range: always done, nothing left, setting it does nothing.
    t.SetInterval(16, 1000);
    t.SetInterval(0xFFFFFFFFu, 1000);
    EXPECT_TRUE(t.IsIntervalDone(16));
    EXPECT_EQ(t.GetIntervalRemaining(16), 0u);
    EXPECT_TRUE(t.IsIntervalDone(0xFFFFFFFFu));
}

TEST_P(FrameClock, StepFramePausesWhileInactiveAndDropsTheSpan)
{
    CFrameTimer& t = Started();
    AdvanceMs(20);
    EXPECT_TRUE(t.StepFrame());
    EXPECT_EQ(t.m_dwGameTime, 20u);

    g_bActiveApp = 0;
    AdvanceMs(20);
    EXPECT_FALSE(t.StepFrame());
    EXPECT_EQ(t.m_bPaused, 1);
    EXPECT_EQ(t.m_dwGameTime, 20u);
    AdvanceMs(3000);
    EXPECT_FALSE(t.StepFrame());
    EXPECT_EQ(t.m_dwGameTime, 20u);

    g_bActiveApp = 1;
    AdvanceMs(500);
    EXPECT_TRUE(t.StepFrame());  // resumes: the inactive span is dropped
    EXPECT_EQ(t.m_bPaused, 0);
    EXPECT_EQ(t.m_dwGameTime, 20u);
    AdvanceMs(10);
    EXPECT_TRUE(t.StepFrame());
    EXPECT_EQ(t.m_dwGameTime, 30u);
}

TEST_P(FrameClock, LogicStepAndCatchUpSplit)
{
    CFrameTimer& t = Started();
    // Too little time for a logic step.
    AdvanceMs(20);
    t.Measure(false, false);
    EXPECT_FALSE(t.IsLogicStep());
    t.Accumulate();
    // 20 ms of game time and 13 pending stay just below one tick.
    VrnClockAdvanceUs(13000);
    t.Measure(false, false);
    EXPECT_FALSE(t.IsLogicStep());
    t.Accumulate();

    // A pass that measured 80 ms: a logic step, then two more catch-up steps.
    t.ClearTotal();
    t.Reset();
    AdvanceMs(80);
    t.Measure(false, false);
    ASSERT_TRUE(t.IsLogicStep());
    const float expected[] = {FRAME_MAX_DELTA, FRAME_MAX_DELTA, 13.333336f};
    int steps = 0;
    do {
        t.Accumulate();
        t.AdvanceLogicMark();
        ASSERT_LT(steps, 3);
        EXPECT_EQ(t.m_fFrameDelta, expected[steps]) << steps;
        ++steps;
    } while (t.m_fPending != 0.0f);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(t.m_dwGameTime, 80u);
    EXPECT_EQ(t.m_dwLogicMark, 79u);  // 33 + 33 + 13, each truncated
}

// A save holds the game time as 32-bit milliseconds, so a long play (or a
// damaged save) starts the clock near the top of its range: the game time
// and the logic mark wrap past it as unsigned integers do, and the field's
// logic steps go on across the wrap.
TEST_P(FrameClock, GameTimeAndLogicMarkWrapAtTheTopOfTheirRange)
{
    struct Case {
        DWORD dwStart;     // the game time a save set
        DWORD dwMark;      // the logic mark before the passes
        DWORD dwExpected;  // game time after three passes of 20 ms
    } cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu - 40, 59},
        {0xFFFFFFFFu - 10, 0xFFFFFFFFu - 50, 49},
        {0xFFFFFFC4u, 0xFFFFFFC4u - 40, 0},
        {0xFFFFFFFFu - 100, 0xFFFFFFF0u, 0xFFFFFFFFu - 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwStart);
        CFrameTimer& t = *m_pTimer;
        t.m_dwGameTime = t.m_dwSavedTime = c.dwStart;
        t.m_dAccumTime = c.dwStart;
        t.Reset();
        t.Resume(0);
        t.m_dwLogicMark = c.dwMark;
        for (int i = 0; i < 3; ++i) {
            AdvanceMs(20);
            t.Measure(false, false);
            // The tick since the mark has built up: a logic step is due.
            EXPECT_TRUE(t.IsLogicStep()) << i;
            t.Accumulate();
            t.AdvanceLogicMark();
            EXPECT_EQ(t.m_fFrameDelta, 20.0f);
        }
        EXPECT_EQ(t.m_dwGameTime, c.dwExpected);
        EXPECT_EQ(t.m_dwLogicMark, c.dwMark + 60u);
        EXPECT_GE(t.m_dAccumTime, 0.0);
        EXPECT_LT(t.m_dAccumTime, 4294967296.0);
        // Pausing and resuming keeps the wrapped time.
        t.Pause();
        t.Resume(0);
        EXPECT_EQ(t.m_dwGameTime, c.dwExpected);
    }
}

TEST(SplitPlayTime, HoursMinutesSeconds)
{
    struct Case {
        DWORD ms;
        WORD h, m, s;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {999, 0, 0, 0},
        {3723000, 1, 2, 3},
        {65536000, 18, 12, 16},
        {0xFFFFFFFFu, 1193, 2, 47},
    };
    for (const Case& c : cases) {
        WORD h = 9, m = 9, s = 9;
        CFrameTimer::SplitPlayTime(c.ms, &h, &m, &s);
        EXPECT_EQ(h, c.h) << c.ms;
        EXPECT_EQ(m, c.m) << c.ms;
        EXPECT_EQ(s, c.s) << c.ms;
    }
}

} // namespace
