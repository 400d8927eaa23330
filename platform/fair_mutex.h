// A recursive mutex that hands itself over in the order threads asked for
// it. The device lock needs this: a thread that keeps making device calls
// would otherwise take it back every time before a waiting thread (the
// timer thread drawing the loading picture) gets a turn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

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
    void unlock()
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        if (--m_nDepth > 0)
            return;
        m_owner = std::thread::id();
        ++m_qwServing;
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
};
