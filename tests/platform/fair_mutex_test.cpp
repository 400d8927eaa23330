// The device lock: recursive on its holder, handed to waiters in the order
// they asked, so a thread that keeps relocking cannot starve the others.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fair_mutex.h"

namespace {

// Starts a thread that takes the lock and appends its number; returns once
// the thread is about to ask (and a little more, so it is queued).
std::thread Waiter(CFairRecursiveMutex& m, std::vector<int>& order, int n)
{
    std::atomic<bool> asking{false};
    std::thread t([&m, &order, &asking, n] {
        asking = true;
        std::lock_guard<CFairRecursiveMutex> lk(m);
        order.push_back(n);
    });
    while (!asking)
        std::this_thread::yield();
    usleep(50000);
    return t;
}

} // namespace

TEST(FairMutex, RecursesOnTheHolderAndHandsOverInArrivalOrder)
{
    CFairRecursiveMutex m;
    std::vector<int> order;
    m.lock();
    m.lock(); // the holder may take it again
    std::thread a = Waiter(m, order, 1);
    std::thread b = Waiter(m, order, 2);
    m.unlock();
    EXPECT_TRUE(order.empty()) << "released while still held once";
    m.unlock();
    // Asking again straight away queues behind both waiters.
    m.lock();
    order.push_back(0);
    m.unlock();
    a.join();
    b.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
}

TEST(FairMutex, ALastHolderMayDestroyItAtOnce)
{
    // The waiter owns the lock object and frees it as soon as it has had its
    // turn; the releasing thread must not touch it afterwards.
    for (int i = 0; i < 200; ++i) {
        auto* m = new CFairRecursiveMutex;
        m->lock();
        std::atomic<bool> asking{false};
        std::thread t([m, &asking] {
            asking = true;
            m->lock();
            m->unlock();
            delete m;
        });
        while (!asking)
            std::this_thread::yield();
        usleep(200);
        m->unlock();
        t.join();
    }
}

TEST(FairMutex, ATimedWaitGivesUpAndItsTurnIsSkipped)
{
    CFairRecursiveMutex m;
    std::vector<int> order;
    m.lock();
    EXPECT_TRUE(m.try_lock_for(std::chrono::milliseconds(1))) << "the holder takes it again at once";
    m.unlock();
    // A thread that gives up leaves a turn in the queue between the holder
    // and a later waiter; the later waiter must still get the lock.
    std::atomic<int> gaveUp{0};
    std::thread quitter([&] { gaveUp = m.try_lock_for(std::chrono::milliseconds(20)) ? 2 : 1; });
    quitter.join();
    EXPECT_EQ(gaveUp, 1);
    std::thread b = Waiter(m, order, 2);
    m.unlock();
    b.join();
    EXPECT_EQ(order, (std::vector<int>{2}));
    // Free again: a timed lock takes it without waiting, recursively.
    ASSERT_TRUE(m.try_lock_for(std::chrono::milliseconds(0)));
    ASSERT_TRUE(m.try_lock_for(std::chrono::milliseconds(0)));
    m.unlock();
    m.unlock();
    std::thread c([&] {
        const bool bGot = m.try_lock_for(std::chrono::milliseconds(1000));
        order.push_back(bGot ? 3 : -3);
        if (bGot)
            m.unlock();
    });
    c.join();
    EXPECT_EQ(order, (std::vector<int>{2, 3}));
}
