// A recursive mutex that hands itself over in the order threads asked for
// it. The device lock needs this: a thread that keeps making device calls
// would otherwise take it back every time before a waiting thread (the
// timer thread drawing the loading picture) gets a turn. It is built on a
// plain mutex and condition variable only, so that thread checkers see
// every hand-over, the timed one included.
#pragma once

#include <condition_variable> // and the clock types of its timed waits
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CFairRecursiveMutex {
public:
    void lock()
    {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lk(m_mutex);
        if (m_nDepth > 0 && m_owner == self) {
            ++m_nDepth;
            return;
        }
        const uint64_t ticket = m_qwNext++;
        if (ticket != m_qwServing) {
            ++m_nWaiting;
            m_cv.wait(lk, [&] { return m_qwServing == ticket; });
            --m_nWaiting;
        }
        m_owner = self;
        m_nDepth = 1;
    }
    // Waits for its turn at most the given time; false when it gave up.
    template <class Rep, class Period> bool try_lock_for(const std::chrono::duration<Rep, Period>& wait)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lk(m_mutex);
        if (m_nDepth > 0 && m_owner == self) {
            ++m_nDepth;
            return true;
        }
        const uint64_t ticket = m_qwNext++;
        if (ticket != m_qwServing) {
            ++m_nWaiting;
            const bool bServed = m_cv.wait_until(lk, deadline, [&] { return m_qwServing == ticket; });
            --m_nWaiting;
            if (!bServed) {
                // Its turn is skipped when it comes.
                m_abandoned.push_back(ticket);
                return false;
            }
        }
        m_owner = self;
        m_nDepth = 1;
        return true;
    }
    void unlock()
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        if (--m_nDepth > 0)
            return;
        m_owner = std::thread::id();
        ++m_qwServing;
        for (auto it = m_abandoned.begin(); it != m_abandoned.end();) {
            if (*it == m_qwServing) {
                m_abandoned.erase(it);
                ++m_qwServing;
                it = m_abandoned.begin();
            } else {
                ++it;
            }
        }
        // Notified under the lock: once it is released the next holder may
        // run, finish and destroy this object before a late notify.
        if (m_nWaiting > 0)
            m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread::id m_owner;
    int m_nDepth = 0;
    int m_nWaiting = 0;
    uint64_t m_qwNext = 0;
    uint64_t m_qwServing = 0;
    std::vector<uint64_t> m_abandoned;  // tickets of waiters that gave up
};
