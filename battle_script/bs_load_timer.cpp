#include "battle_script/bs_load_timer.h"

#include "battle/battle.h"
#include "battle_script/bs_opcode.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "field/field_frame.h"
#include "render/device_manager.h"

CBattleLoadTimer g_BattleLoadTimer;

namespace {

CFairRecursiveMutex& BattleMutex()
{
    // Never destroyed: a timer callback may still take it during exit.
    static CFairRecursiveMutex* p = new CFairRecursiveMutex;
    return *p;
}

// How deep this thread holds the battle lock; whether it runs the callback.
thread_local int t_nBattleLockDepth = 0;
thread_local bool t_bInTimerProc = false;

}  // namespace

void LockBattle()
{
    BattleMutex().lock();
    ++t_nBattleLockDepth;
}

void UnlockBattle()
{
    --t_nBattleLockDepth;
    BattleMutex().unlock();
}

UINT CBattleLoadTimer::Start(UINT uPeriod, LPTIMECALLBACK pfnCallback, DWORD_PTR dwUser)
{
    m_uTimerId = timeSetEvent(uPeriod, uPeriod, pfnCallback, dwUser, TIME_PERIODIC | TIME_VRN_OWN_THREAD);
    m_bRunning = m_uTimerId != 0;
    return m_uTimerId;
}

void CBattleLoadTimer::TimerEnd()
{
    DebugTrace("TimerEnd %d", m_uTimerId);
    m_bRunning = false;
    if (m_uTimerId == 0)
        return;
    // Killing waits for a callback in progress; that callback may be waiting
    // for the battle lock this thread holds. Let it have the lock: it finds
    // the timer stopped and returns at once. From the callback itself the
    // kill does not wait and the lock stays held.
    const int nDepth = t_bInTimerProc ? 0 : t_nBattleLockDepth;
    for (int i = 0; i < nDepth; ++i)
        UnlockBattle();
    KillTimer();
    for (int i = 0; i < nDepth; ++i)
        LockBattle();
}

void CBattleLoadTimer::TimerBegin()
{
    if (m_uTimerId != 0) {
        DebugTrace("eeeeeeeee %d", m_uTimerId);
        TimerEnd();
    }
    Start(BT_LOAD_TIMER_PERIOD_MS, BattleLoadTimerProc, 0);
    DebugTrace("TimerBegin %d", m_uTimerId);
}

void CALLBACK BattleLoadTimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    LockBattle();
    t_bInTimerProc = true;
    if (g_BattleLoadTimer.IsRunning()) {
        // Messages belong to the game thread: the clock steps without them.
        g_FrameTimer.Measure(false, false);
        g_FrameTimer.Accumulate();
        bool bFirst = true;
        g_Battle.Update(&bFirst);
        // A lost device is rebuilt by the game thread; until then frames
        // are only skipped.
        if (g_pd3dDevice && SUCCEEDED(g_pd3dDevice->TestCooperativeLevel()))
            DrawFieldFrame(true, false);
        DebugTrace("TimerProc");
    }
    t_bInTimerProc = false;
    UnlockBattle();
}

void ReleaseBattleScripts()
{
    // No callback may run on a released battle.
    g_BattleLoadTimer.TimerEnd();
    UndoMagicPatches();
}
