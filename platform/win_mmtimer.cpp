// Multimedia timers: one thread runs every timer's callback, one at a time,
// except for timers asked to run on a thread of their own.
// Due times are in timeGetTime's milliseconds, so the manual test clock
// drives them too.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "mmsystem.h"

namespace {

struct STimer {
    UINT uDelay;
    LPTIMECALLBACK pfn;
    DWORD_PTR dwUser;
    bool bPeriodic;
    DWORD dwDue;
    UINT uLane; // 0: the shared timer thread; else a thread of its own
};

// A thread that runs callbacks, and the callback it runs now.
struct SLane {
    UINT uRunning = 0; // id whose callback runs now, 0 none
    std::thread::id runner;
};

struct STimerState {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<UINT, STimer> timers;
    std::map<UINT, int> periods;
    std::map<UINT, SLane> lanes;
    UINT uNextId = 1;
    UINT uNextLane = 1;
    bool bManual = false;
    bool bThread = false;
};

// Never destroyed: the timer thread may still wait on it while the program exits.
STimerState& State()
{
    static STimerState* s = new STimerState;
    return *s;
}

bool Due(DWORD dwDue, DWORD dwNow) { return int32_t(dwNow - dwDue) >= 0; }

// Whether a callback of the timer runs now on a thread other than this one.
bool RunningElsewhere(const STimerState& s, UINT id)
{
    for (const auto& [lane, l] : s.lanes)
        if ((id == 0 ? l.uRunning != 0 : l.uRunning == id) && l.runner != std::this_thread::get_id())
            return true;
    return false;
}

// Runs the callback of the timer `it` with the lock released, then
// reschedules or removes it. Called with the lock held.
void Fire(STimerState& s, std::unique_lock<std::mutex>& lk, UINT id)
{
    STimer t = s.timers[id];
    SLane& lane = s.lanes[t.uLane];
    lane.uRunning = id;
    lane.runner = std::this_thread::get_id();
    lk.unlock();
    t.pfn(id, 0, t.dwUser, 0, 0);
    lk.lock();
    SLane& after = s.lanes[t.uLane];
    after.uRunning = 0;
    after.runner = std::thread::id();
    auto it = s.timers.find(id);
    if (it != s.timers.end()) {
        if (it->second.bPeriodic) {
            // Missed periods are dropped, not run in a burst.
            const DWORD dwNow = timeGetTime();
            it->second.dwDue += it->second.uDelay;
            if (Due(it->second.dwDue, dwNow))
                it->second.dwDue = dwNow + it->second.uDelay;
        } else {
            s.timers.erase(it);
        }
    }
    s.cv.notify_all();
}

// The loop of one timer thread over the timers of its lane. A thread of
// its own ends with its timer.
void TimerThread(UINT uLane)
{
    STimerState& s = State();
    std::unique_lock<std::mutex> lk(s.mutex);
    for (;;) {
        auto mine = [&](const auto& e) { return e.second.uLane == uLane; };
        const bool bAny = std::any_of(s.timers.begin(), s.timers.end(), mine);
        if (uLane != 0 && !bAny) {
            s.lanes.erase(uLane);
            s.cv.notify_all();
            return;
        }
        if (s.bManual || !bAny) {
            s.cv.wait(lk);
            continue;
        }
        const DWORD dwNow = timeGetTime();
        // A clock that stepped back (the manual test clock switched off)
        // must not hold a timer for longer than its period.
        for (auto& [id, t] : s.timers)
            if (t.uLane == uLane && int32_t(t.dwDue - dwNow) > int32_t(t.uDelay))
                t.dwDue = dwNow + t.uDelay;
        auto next = s.timers.end();
        for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
            if (mine(*it) && (next == s.timers.end() || int32_t(it->second.dwDue - next->second.dwDue) < 0))
                next = it;
        if (!Due(next->second.dwDue, dwNow)) {
            s.cv.wait_for(lk, std::chrono::milliseconds(int32_t(next->second.dwDue - dwNow)));
            continue;
        }
        Fire(s, lk, next->first);
    }
}

} // namespace

MMRESULT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent)
{
    if (!lpTimeProc || uDelay < 1 || uDelay > 1000000)
        return 0;
    if (fuEvent & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE))
        return 0;
    STimerState& s = State();
    std::lock_guard<std::mutex> lk(s.mutex);
    UINT id = s.uNextId++;
    if (id == 0)
        id = s.uNextId++;
    UINT uLane = 0;
    if (fuEvent & TIME_VRN_OWN_THREAD) {
        uLane = s.uNextLane++;
        s.lanes[uLane];
    }
    s.timers[id] = STimer{uDelay, lpTimeProc, dwUser, (fuEvent & TIME_PERIODIC) != 0, timeGetTime() + uDelay, uLane};
    if (uLane != 0) {
        std::thread(TimerThread, uLane).detach();
    } else if (!s.bThread) {
        std::thread(TimerThread, 0u).detach();
        s.bThread = true;
    }
    s.cv.notify_all();
    return id;
}

MMRESULT timeKillEvent(UINT uTimerID)
{
    STimerState& s = State();
    std::unique_lock<std::mutex> lk(s.mutex);
    auto it = s.timers.find(uTimerID);
    if (it == s.timers.end())
        return MMSYSERR_INVALPARAM;
    s.timers.erase(it);
    s.cv.notify_all();
    // A running callback finishes before the caller may free what it uses.
    s.cv.wait(lk, [&] { return !RunningElsewhere(s, uTimerID); });
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT uPeriod)
{
    if (uPeriod == 0)
        return TIMERR_NOCANDO;
    STimerState& s = State();
    std::lock_guard<std::mutex> lk(s.mutex);
    ++s.periods[uPeriod];
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT uPeriod)
{
    STimerState& s = State();
    std::lock_guard<std::mutex> lk(s.mutex);
    auto it = s.periods.find(uPeriod);
    if (it == s.periods.end())
        return TIMERR_NOCANDO;
    if (--it->second == 0)
        s.periods.erase(it);
    return TIMERR_NOERROR;
}

void VrnTimerSetManual(bool bManual)
{
    STimerState& s = State();
    std::unique_lock<std::mutex> lk(s.mutex);
    s.bManual = bManual;
    s.cv.notify_all();
    // Once manual, the timer thread runs nothing more after its current callback.
    s.cv.wait(lk, [&] { return !RunningElsewhere(s, 0); });
}

int VrnTimerFireDue()
{
    STimerState& s = State();
    std::unique_lock<std::mutex> lk(s.mutex);
    std::vector<UINT> due;
    const DWORD dwNow = timeGetTime();
    for (const auto& [id, t] : s.timers)
        if (Due(t.dwDue, dwNow))
            due.push_back(id);
    int n = 0;
    for (UINT id : due) {
        if (!s.timers.count(id))
            continue; // killed by an earlier callback
        Fire(s, lk, id);
        ++n;
    }
    return n;
}

int VrnTimerCount()
{
    STimerState& s = State();
    std::lock_guard<std::mutex> lk(s.mutex);
    return int(s.timers.size());
}
