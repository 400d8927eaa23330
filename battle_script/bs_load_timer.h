// The battle load timer: while an action script loads battle objects, a
// periodic timer on a thread of its own steps the clock, updates the
// battle and draws it every 50 ms; the battle loop meanwhile leaves the
// update to it. The battle lock keeps the two threads apart.
#pragma once

#include <atomic>

#include "core/loading.h"
#include "platform/fair_mutex.h"

constexpr UINT BT_LOAD_TIMER_PERIOD_MS = 50;

class CBattleLoadTimer : public CMMTimer {
public:
    // On a thread of its own, so a load in the callback never stalls the
    // music refill of the shared timer thread.
    UINT Start(UINT uPeriod, LPTIMECALLBACK pfnCallback, DWORD_PTR dwUser) override;
    // Safe from the callback itself and under the battle lock.
    void TimerEnd() override;
    // Starts it (a running timer is stopped first).
    void TimerBegin();
    bool IsRunning() const { return m_bRunning.load(); }

private:
    std::atomic<bool> m_bRunning{false};
};

extern CBattleLoadTimer g_BattleLoadTimer;

void CALLBACK BattleLoadTimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// The battle lock: the battle loop holds it around each pass's clock step,
// battle work and drawing; the timer callback around its three steps.
// Lock order: the battle, then the device's scene.
void LockBattle();
void UnlockBattle();
