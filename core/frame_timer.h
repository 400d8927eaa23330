// The game clock: measures real time per pass, turns it into a clamped and
// scaled frame delta and an integer game time in milliseconds, and keeps
// sixteen real-time interval timers.
#pragma once

#include "win_types.h"

constexpr int FRAME_INTERVAL_COUNT = 16;
// One 30 Hz tick: the most one Accumulate adds (the float 0x42055555).
constexpr float FRAME_MAX_DELTA = 33.333332f;

class CFrameTimer {
public:
    CFrameTimer();

    void ClearTotal();
    void Reset();
    void Pause();
    void Resume(int nUnused);
    // Whole milliseconds since the last measurement into pending. With bPump
    // it pumps messages until at least 8 ms have passed.
    bool Measure(bool bPump, bool bUpdateWindows);
    // Moves at most one tick of pending into the game time.
    void Accumulate();
    void SetInterval(DWORD dwIndex, DWORD dwLength);
    DWORD GetIntervalRemaining(DWORD dwIndex) const;
    bool IsIntervalDone(DWORD dwIndex) const;
    // Measure, then accumulate while active; false while inactive.
    bool StepFrame();

    // The field loop's logic-step rule: a logic step is due once a tick of
    // game time has built up past the logic mark.
    bool IsLogicStep() const;
    // After Accumulate in a logic step: the mark follows the frame delta.
    void AdvanceLogicMark();

    static void SplitPlayTime(DWORD dwMs, WORD* pwHours, WORD* pwMinutes, WORD* pwSeconds);

    DWORD m_dwRawTotal;
    float m_fFrameDelta;
    float m_fPending;
    DWORD m_dwLastCount;
    DWORD m_dwGameTime;
    double m_dAccumTime;
    DWORD m_dwTrailClock;
    DWORD m_dwLogicMark;
    DWORD m_dwSavedTime;
    float m_fLastDelta;
    BYTE m_bPaused;
    float m_fSpeed;
    DWORD m_dwIntervalLength[FRAME_INTERVAL_COUNT];
    ULONGLONG m_qwIntervalStart[FRAME_INTERVAL_COUNT];
};

extern CFrameTimer g_FrameTimer;

// Set by the window manager: redraw bookkeeping of every window after a
// measurement. Null = nothing.
void SetUpdateAllWindowsHook(void (*pfnUpdateAllWindows)());
