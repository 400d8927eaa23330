// A race on purpose, to show that the thread sanitizer build reports one.
// Disabled: the tsan configuration runs it by name and expects the report
// (tests/CMakeLists.txt); no other run should.
#include <gtest/gtest.h>

#include <thread>

TEST(ThreadChecker, DISABLED_TwoThreadsWriteOneValueWithoutALock)
{
    int nValue = 0;
    std::thread a([&] {
        for (int i = 1; i <= 1000; ++i)
            nValue = i;
    });
    std::thread b([&] {
        for (int i = 1; i <= 1000; ++i)
            nValue = -i;
    });
    a.join();
    b.join();
    EXPECT_TRUE(nValue == 1000 || nValue == -1000);
}
