/*
 * Checks the multimedia timers against real time and against a clock moved by hand. Callbacks run
 * on a thread other than the test's, so they report through atomics, and the tests poll those with
 * WaitFor instead of trusting fixed delays. Several callbacks get the address of a local object,
 * so the timer has to be killed before that object goes out of scope. Tests that switch the clock
 * or the timers to manual mode switch them back before they end, because the setting outlives the
 * test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mmsystem.h"

namespace {

using Ms = std::chrono::milliseconds;

// What callbacks leave behind for a test. inside is the number of callbacks running at this
// moment, n the number that finished. first is a plain field: it is written by the callback that
// turns haveFirst true, and the test reads it after killing the timers.
struct Counter {
    std::atomic<int> n{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::atomic<bool> otherThread{false};
    std::thread::id first;
    std::atomic<bool> haveFirst{false};
};

void CALLBACK CountProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* c = reinterpret_cast<Counter*>(user);
    // fetch_add returns the value before the addition, so anything but 0 means another callback is
    // still inside.
    if (c->inside.fetch_add(1) != 0)
        c->overlap = true;
    // Staying inside for a moment gives an overlapping callback time to show itself.
    std::this_thread::sleep_for(Ms(1));
    c->n++;
    c->inside.fetch_sub(1);
}

// Shared by every timer: records whether callbacks ever overlap or run on
// different threads.
Counter g_shared;
void CALLBACK SharedProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    Counter* c = &g_shared;
    if (c->inside.fetch_add(1) != 0)
        c->overlap = true;
    // exchange returns true from the second call on, so the first callback records its thread and
    // later ones compare with it.
    if (!c->haveFirst.exchange(true))
        c->first = std::this_thread::get_id();
    else if (c->first != std::this_thread::get_id())
        c->otherThread = true;
    std::this_thread::sleep_for(Ms(2));
    c->n++;
    c->inside.fetch_sub(1);
}

// Polls about once a millisecond and returns false once the limit has passed. The predicate is
// tested before the clock, so a condition that already holds succeeds whatever the limit.
template <class P> bool WaitFor(P pred, std::chrono::milliseconds limit = Ms(5000))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(Ms(1));
    }
    return true;
}

TEST(MMTimer, PeriodicTimerFiresUntilKilled)
{
    Counter c;
    UINT id = timeSetEvent(5, 1, CountProc, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(WaitFor([&] { return c.n >= 5; }));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // Read after the kill, when no callback may run any more; the 30 ms pause spans six periods of
    // 5 ms and must add nothing.
    const int n = c.n;
    std::this_thread::sleep_for(Ms(30));
    EXPECT_EQ(c.n, n);
    // The id died with the first kill, so a second one is an error.
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MMTimer, AllCallbacksRunSerialisedOnOneThread)
{
    UINT ids[4];
    for (auto& id : ids) {
        id = timeSetEvent(3, 1, SharedProc, 0, TIME_PERIODIC);
        ASSERT_NE(id, 0u);
    }
    // Forty runs over four timers of the same period give them ample chance to collide.
    EXPECT_TRUE(WaitFor([] { return g_shared.n >= 40; }));
    for (auto id : ids)
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_FALSE(g_shared.overlap);
    EXPECT_FALSE(g_shared.otherThread);
    EXPECT_NE(g_shared.first, std::this_thread::get_id());
}

struct Slow {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};
void CALLBACK SlowProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* s = reinterpret_cast<Slow*>(user);
    // At a period of 1 ms the timer may call again before it is killed; only the first call does
    // the slow work.
    if (s->started.exchange(true))
        return;
    std::this_thread::sleep_for(Ms(150));
    s->finished = true;
}

TEST(MMTimer, KillWaitsForARunningCallback)
{
    Slow s;
    UINT id = timeSetEvent(1, 1, SlowProc, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The kill has to arrive during the 150 ms sleep. If it returned early, finished would still
    // be false, and the callback would go on writing to s after the test had left.
    ASSERT_TRUE(WaitFor([&] { return s.started.load(); }));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_TRUE(s.finished);
}

UINT g_selfId;
std::atomic<int> g_selfRuns{0};
// Starts at a value other than TIMERR_NOERROR, so a result that was never stored cannot pass.
std::atomic<MMRESULT> g_selfResult{123};
void CALLBACK SelfKillProc(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    g_selfRuns++;
    // Here the kill runs inside the very callback it would otherwise wait for, so it has to return
    // without waiting, and still stop further runs.
    g_selfResult = timeKillEvent(id);
}

std::atomic<int> g_oneShot{0};
void CALLBACK OneShotProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { g_oneShot++; }

TEST(MMTimer, OneShotAndKillingFromTheCallback)
{
    g_selfId = timeSetEvent(2, 1, SelfKillProc, 0, TIME_PERIODIC);
    ASSERT_NE(g_selfId, 0u);
    ASSERT_TRUE(WaitFor([] { return g_selfRuns > 0; }));
    std::this_thread::sleep_for(Ms(20));
    EXPECT_EQ(g_selfRuns, 1);
    EXPECT_EQ(g_selfResult, TIMERR_NOERROR);

    // Compared as a difference, so timers that exist already do not matter.
    const int before = VrnTimerCount();
    UINT id = timeSetEvent(2, 1, OneShotProc, 0, TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([] { return g_oneShot > 0; }));
    // The timer is gone once its callback has returned; on a loaded machine
    // that can take a moment after the count went up.
    ASSERT_TRUE(WaitFor([&] { return VrnTimerCount() == before; }));
    std::this_thread::sleep_for(Ms(20));
    EXPECT_EQ(g_oneShot, 1);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MMTimer, BadArgumentsAndPeriods)
{
    Counter c;
    // A period of zero, one above a million milliseconds, a null callback and an event flag in
    // place of a callback are each refused with id 0.
    EXPECT_EQ(timeSetEvent(0, 1, CountProc, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 1, CountProc, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, CountProc, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    // Ending a period that was never begun fails. Begins of the same period are counted: two
    // begins of 16 allow two ends, and the third fails.
    EXPECT_EQ(timeEndPeriod(7), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(16), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(16), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(16), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(16), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(16), TIMERR_NOCANDO);
}

TEST(MMTimer, ManualModeFiresOnlyWhenTheClockSaysSo)
{
    // With both the clock and the timers in manual mode, time moves only by VrnClockAdvanceUs and
    // callbacks run only inside VrnTimerFireDue, so exact counts can be expected.
    VrnClockSetManual(true);
    VrnTimerSetManual(true);
    Counter c;
    const int before = VrnTimerCount();
    UINT id = timeSetEvent(100, 16, CountProc, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(VrnTimerCount(), before + 1);
    EXPECT_EQ(VrnTimerFireDue(), 0);
    // 99 ms is one short of the 100 ms period, and the requested resolution of 16 ms must not let
    // the timer fire early.
    VrnClockAdvanceUs(99000);
    EXPECT_EQ(VrnTimerFireDue(), 0);
    VrnClockAdvanceUs(1000);
    EXPECT_EQ(VrnTimerFireDue(), 1);
    EXPECT_EQ(c.n, 1);
    // Missed periods are dropped: one call, one run, next due a period later.
    VrnClockAdvanceUs(350000);
    // The clock now stands 450 ms after the start, past the due times 200, 300 and 400, yet the
    // callback runs once.
    EXPECT_EQ(VrnTimerFireDue(), 1);
    EXPECT_EQ(VrnTimerFireDue(), 0);
    VrnClockAdvanceUs(100000);
    EXPECT_EQ(VrnTimerFireDue(), 1);
    EXPECT_EQ(c.n, 3);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(VrnTimerCount(), before);
    VrnTimerSetManual(false);
    VrnClockSetManual(false);
}

} // namespace

namespace {

TEST(MMTimer, AClockSteppingBackDoesNotStallTimers)
{
    Counter c;
    VrnClockSetManual(true);
    // The timer's first due time is computed from this advanced clock. After the return to the
    // real clock it lies some 100 s ahead, so a timer that simply waited for it would miss the 3 s
    // limit below.
    VrnClockAdvanceUs(100ull * 1000 * 1000); // 100 s ahead of the real clock
    UINT id = timeSetEvent(20, 1, CountProc, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    VrnClockSetManual(false); // back to the real clock
    EXPECT_TRUE(WaitFor([&] { return c.n >= 2; }, Ms(3000)));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
}

} // namespace
