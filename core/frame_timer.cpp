#include "core/frame_timer.h"

#include <cmath>
#include <cstring>

#include "core/app_state.h"
#include "core/frame_util.h"
#include "win_base.h"

namespace {

// One copy for the whole program, set up by the clock's constructor.
struct SClockSource {
    bool bUseCounter = false;
    LONGLONG llFrequency = 0;
    LONGLONG llTicksPerMs = 0;
    LONGLONG llLastCounter = 0;
    LONGLONG llRemainder = 0;
    DWORD dwLastTime = 0;
};
SClockSource g_Clock;

void (*g_pfnUpdateAllWindows)() = nullptr;

ULONGLONG ReadNow()
{
    if (g_Clock.bUseCounter) {
        LARGE_INTEGER li{};
        QueryPerformanceCounter(&li);
        return static_cast<ULONGLONG>(li.QuadPart);
    }
    return timeGetTime();
}

// Milliseconds brought into [0, 2^32), the range of the 32-bit game time.
double WrapMs(double ms)
{
    constexpr double kRange = 4294967296.0;
    if (!(ms >= 0.0 && ms < kRange)) {
        ms = std::fmod(ms, kRange);
        if (ms < 0.0)
            ms += kRange;
        if (!(ms >= 0.0 && ms < kRange))
            ms = 0.0;  // not a number
    }
    return ms;
}

ULONGLONG AbsDiff(ULONGLONG a, ULONGLONG b) { return a > b ? a - b : b - a; }

// Whole milliseconds from an earlier reading, without carrying anything.
DWORD ElapsedMs(ULONGLONG qwStart)
{
    if (g_Clock.bUseCounter)
        return static_cast<DWORD>(AbsDiff(ReadNow(), qwStart) / static_cast<ULONGLONG>(g_Clock.llTicksPerMs));
    return timeGetTime() - static_cast<DWORD>(qwStart);
}

} // namespace

CFrameTimer g_FrameTimer;

void SetUpdateAllWindowsHook(void (*pfnUpdateAllWindows)()) { g_pfnUpdateAllWindows = pfnUpdateAllWindows; }

CFrameTimer::CFrameTimer()
{
    m_dwRawTotal = 0;
    m_fFrameDelta = 0.0f;
    m_fPending = 0.0f;
    m_dwLastCount = 0;
    m_dwGameTime = 0;
    m_dAccumTime = 0.0;
    m_dwTrailClock = 0;
    m_dwLogicMark = 0;
    m_dwSavedTime = 0;
    m_fLastDelta = 0.0f;
    m_bPaused = 1;
    m_fSpeed = 1.0f;

    LARGE_INTEGER freq{};
    g_Clock = SClockSource{};
    if (QueryPerformanceFrequency(&freq)) {
        g_Clock.llFrequency = freq.QuadPart;
        g_Clock.llTicksPerMs = static_cast<LONGLONG>(static_cast<float>(freq.QuadPart) * 0.001f);
    }
    // A counter slower than 1 kHz has no whole tick per millisecond; the
    // millisecond clock serves then.
    g_Clock.bUseCounter = g_Clock.llTicksPerMs > 0;
    if (g_Clock.bUseCounter) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        g_Clock.llLastCounter = now.QuadPart;
    } else {
        g_Clock.dwLastTime = timeGetTime();
    }
    std::memset(m_dwIntervalLength, 0, sizeof(m_dwIntervalLength));
    std::memset(m_qwIntervalStart, 0, sizeof(m_qwIntervalStart));
}

void CFrameTimer::ClearTotal()
{
    m_dAccumTime = 0.0;
    m_dwGameTime = 0;
}

void CFrameTimer::Reset()
{
    m_dwRawTotal = timeGetTime();
    m_fFrameDelta = 0.0f;
    m_fPending = 0.0f;
    m_dwTrailClock = 0;
    m_dwLogicMark = 0;
    m_fLastDelta = 0.0f;
}

void CFrameTimer::Pause()
{
    m_bPaused = 1;
    m_dwSavedTime = m_dwGameTime;
    m_fFrameDelta = 0.0f;
    m_fPending = 0.0f;
}

void CFrameTimer::Resume(int)
{
    m_dwGameTime = m_dwSavedTime;
    m_dAccumTime = m_dwSavedTime;
    // Still paused here: this only takes a fresh reading, so the paused span
    // is dropped.
    Measure(false, false);
    Accumulate();
    m_fFrameDelta = 0.0f;
    m_fPending = 0.0f;
    m_dwLastCount = 0;
    m_fLastDelta = 0.0f;
    m_bPaused = 0;
}

bool CFrameTimer::Measure(bool bPump, bool bUpdateWindows)
{
    DWORD dwCount;
    LONGLONG llNewCounter = 0;
    LONGLONG llNewRemainder = 0;
    DWORD dwNewTime = 0;
    for (;;) {
        if (g_Clock.bUseCounter) {
            LARGE_INTEGER now{};
            QueryPerformanceCounter(&now);
            const ULONGLONG qwTicks = AbsDiff(static_cast<ULONGLONG>(now.QuadPart),
                                              static_cast<ULONGLONG>(g_Clock.llLastCounter)) +
                                      static_cast<ULONGLONG>(g_Clock.llRemainder);
            const auto qwPerMs = static_cast<ULONGLONG>(g_Clock.llTicksPerMs);
            dwCount = static_cast<DWORD>(qwTicks / qwPerMs);
            llNewCounter = now.QuadPart;
            llNewRemainder = static_cast<LONGLONG>(qwTicks % qwPerMs);
        } else {
            dwNewTime = timeGetTime();
            dwCount = dwNewTime - g_Clock.dwLastTime;
        }
        if (!bPump || dwCount > 7)
            break;
        PumpMessages();
    }
    if (g_Clock.bUseCounter) {
        g_Clock.llLastCounter = llNewCounter;
        g_Clock.llRemainder = llNewRemainder;
    } else {
        g_Clock.dwLastTime = dwNewTime;
    }
    m_dwRawTotal += dwCount;
    m_dwLastCount = dwCount;
    m_fPending = m_bPaused ? 0.0f : static_cast<float>(dwCount);
    if (bUpdateWindows && g_pfnUpdateAllWindows)
        g_pfnUpdateAllWindows();
    return true;
}

void CFrameTimer::Accumulate()
{
    m_fFrameDelta = m_fPending > FRAME_MAX_DELTA ? FRAME_MAX_DELTA : m_fPending;
    m_fPending -= m_fFrameDelta;
    m_fFrameDelta *= m_fSpeed;
    // Kept in double so that long play sessions do not lose milliseconds,
    // and within the 32-bit range of the game time: past its top the time
    // wraps as the unsigned game time does (a save holds it in 32 bits).
    m_dAccumTime = WrapMs(m_dAccumTime + static_cast<double>(m_fFrameDelta));
    m_dwGameTime = static_cast<DWORD>(m_dAccumTime);
    m_fLastDelta = m_fFrameDelta;
}

void CFrameTimer::SetInterval(DWORD dwIndex, DWORD dwLength)
{
    if (dwIndex >= FRAME_INTERVAL_COUNT)
        return;
    m_dwIntervalLength[dwIndex] = dwLength;
    m_qwIntervalStart[dwIndex] = ReadNow();
}

DWORD CFrameTimer::GetIntervalRemaining(DWORD dwIndex) const
{
    if (dwIndex >= FRAME_INTERVAL_COUNT)
        return 0;
    const DWORD dwElapsed = ElapsedMs(m_qwIntervalStart[dwIndex]);
    return dwElapsed <= m_dwIntervalLength[dwIndex] ? m_dwIntervalLength[dwIndex] - dwElapsed : 0;
}

bool CFrameTimer::IsIntervalDone(DWORD dwIndex) const
{
    if (dwIndex >= FRAME_INTERVAL_COUNT)
        return true;
    return ElapsedMs(m_qwIntervalStart[dwIndex]) > m_dwIntervalLength[dwIndex];
}

bool CFrameTimer::StepFrame()
{
    Measure(true, true);
    if (g_bActiveApp) {
        if (m_bPaused)
            Resume(0);
        Accumulate();
        return true;
    }
    if (!m_bPaused)
        Pause();
    return false;
}

bool CFrameTimer::IsLogicStep() const
{
    // The mark never runs ahead of the game time, so their unsigned
    // difference is the time since the mark, across a wrap too.
    const DWORD dwSinceMark = m_dwGameTime - m_dwLogicMark;
    return static_cast<double>(dwSinceMark) + static_cast<double>(m_fPending) >= static_cast<double>(FRAME_MAX_DELTA);
}

void CFrameTimer::AdvanceLogicMark()
{
    // The mark is whole: adding the delta and truncating adds the delta's
    // whole part, which wraps with the mark.
    m_dwLogicMark += static_cast<DWORD>(WrapMs(static_cast<double>(m_fFrameDelta)));
}

void CFrameTimer::SplitPlayTime(DWORD dwMs, WORD* pwHours, WORD* pwMinutes, WORD* pwSeconds)
{
    *pwSeconds = static_cast<WORD>((dwMs / 1000) % 60);
    *pwMinutes = static_cast<WORD>((dwMs / 60000) % 60);
    *pwHours = static_cast<WORD>(dwMs / 3600000);
}
