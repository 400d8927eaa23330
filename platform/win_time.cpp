// Clocks and sleeping on std::chrono, with a manual clock for tests.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "win_base.h"

namespace {

std::atomic<bool> g_bManualClock{false};
std::atomic<bool> g_bCounterAvailable{true};
std::atomic<uint64_t> g_qwManualUs{0};
// Only the thread that drives the manual clock moves it by sleeping; a
// background thread (a timer, the audio mixer) that sleeps must not make
// time pass for the test.
// (A pthread_t, so that it is set before any constructor runs: a scripted
// run turns the manual clock on from a static constructor.)
std::atomic<pthread_t> g_manualOwner{0};
// Called after the manual clock moved by a sleep of its owner.
std::atomic<void (*)()> g_pfnManualSleepHook{nullptr};

uint64_t NowUs()
{
    if (g_bManualClock.load(std::memory_order_relaxed))
        return g_qwManualUs.load(std::memory_order_relaxed);
    static const auto s_start = std::chrono::steady_clock::now();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - s_start).count());
}

// Windows' millisecond clocks count from boot; a base keeps ours away
// from zero so that "never set" values stay distinguishable.
constexpr uint64_t kMsBase = 1000000;

} // namespace

void VrnClockSetManual(bool bManual)
{
    if (bManual && !g_bManualClock.load())
        g_qwManualUs.store(NowUs());
    if (bManual)
        g_manualOwner.store(pthread_self());
    g_bManualClock.store(bManual);
}

bool VrnClockIsManual() { return g_bManualClock.load(); }

void VrnClockAdvanceUs(uint64_t us) { g_qwManualUs.fetch_add(us); }

void VrnSetManualSleepHook(void (*pfnHook)()) { g_pfnManualSleepHook.store(pfnHook); }

void VrnClockSetCounterAvailable(bool bAvailable) { g_bCounterAvailable.store(bAvailable); }

DWORD timeGetTime() { return static_cast<DWORD>(kMsBase + NowUs() / 1000); }

DWORD GetTickCount() { return timeGetTime(); }

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency || !g_bCounterAvailable.load()) {
        if (lpFrequency)
            lpFrequency->QuadPart = 0;
        return FALSE;
    }
    lpFrequency->QuadPart = VRN_PERFORMANCE_FREQUENCY;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount || !g_bCounterAvailable.load())
        return FALSE;
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>((kMsBase * 1000 + NowUs()) * (VRN_PERFORMANCE_FREQUENCY / 1000000));
    return TRUE;
}

void Sleep(DWORD dwMilliseconds)
{
    if (g_bManualClock.load() && pthread_equal(g_manualOwner.load(), pthread_self())) {
        g_qwManualUs.fetch_add(static_cast<uint64_t>(dwMilliseconds ? dwMilliseconds : 1) * 1000);
        if (auto pfnHook = g_pfnManualSleepHook.load())
            pfnHook();
        return;
    }
    if (dwMilliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
