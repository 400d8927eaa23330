// The device lock, taken and released once per device call: the fair
// recursive lock against std::recursive_mutex in the same run (uncontended,
// the common case). Prints fair time over reference time.
#include <benchmark/benchmark.h>

#include <mutex>

#include "bench_util.h"
#include "platform/fair_mutex.h"

namespace {

double g_dReferenceSeconds;

void BM_DeviceLock_RecursiveMutexReference(benchmark::State& state)
{
    std::recursive_mutex m;
    const double t0 = BenchNow();
    for (auto _ : state) {
        m.lock();
        m.lock();  // a call inside a scene nests
        m.unlock();
        m.unlock();
        benchmark::ClobberMemory();
    }
    g_dReferenceSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DeviceLock_RecursiveMutexReference);

void BM_DeviceLock_Fair(benchmark::State& state)
{
    CFairRecursiveMutex m;
    const double t0 = BenchNow();
    for (auto _ : state) {
        m.lock();
        m.lock();
        m.unlock();
        m.unlock();
        benchmark::ClobberMemory();
    }
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dReferenceSeconds > 0)
        state.counters["fair_over_recursive"] = seconds / g_dReferenceSeconds;
}
BENCHMARK(BM_DeviceLock_Fair);

} // namespace
