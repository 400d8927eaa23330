// The program's random numbers and a DebugPrintf call with the log off, each
// timed against a reference in the same run; the counter "ratio" is the
// subject's time over the reference's.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <random>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_util.h"

namespace {

double NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Runs subject and reference batches alternately, reports the subject's time
// per batch and the ratio of the two totals.
template <typename Subject, typename Reference>
void RunAgainstReference(benchmark::State& state, Subject&& subject, Reference&& reference)
{
    double subjectNs = 0.0, referenceNs = 0.0;
    for (auto _ : state) {
        const double t0 = NowNs();
        subject();
        const double t1 = NowNs();
        reference();
        const double t2 = NowNs();
        subjectNs += t1 - t0;
        referenceNs += t2 - t1;
        state.SetIterationTime((t1 - t0) * 1e-9);
    }
    state.counters["ratio"] = referenceNs > 0.0 ? subjectNs / referenceNs : 0.0;
}

constexpr int kBatch = 4096;

// Reference: the standard library's minimal-standard linear congruential
// generator, the same kind of generator.
void BM_Random(benchmark::State& state)
{
    SetRandomSeed(1);
    std::minstd_rand ref(1);
    unsigned sink = 0;
    RunAgainstReference(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i)
                sink += static_cast<unsigned>(Random());
            benchmark::DoNotOptimize(sink);
        },
        [&] {
            for (int i = 0; i < kBatch; ++i)
                sink += static_cast<unsigned>(ref() >> 16);
            benchmark::DoNotOptimize(sink);
        });
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Random)->UseManualTime();

// Reference: formatting the same line into the same 256-byte buffer, which is
// what a call would cost if it formatted while the log is off.
void BM_DebugPrintfLogOff(benchmark::State& state)
{
    g_bLogOn = 0;
    constexpr int kCalls = 256;
    RunAgainstReference(
        state,
        [&] {
            for (int i = 0; i < kCalls; ++i)
                benchmark::DoNotOptimize(DebugPrintf("LoadXFile [%s] is Failed!. %d\n", "map01.x3", i));
        },
        [&] {
            char buf[256];
            for (int i = 0; i < kCalls; ++i) {
                benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "LoadXFile [%s] is Failed!. %d\n", "map01.x3", i));
                benchmark::ClobberMemory();
            }
        });
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DebugPrintfLogOff)->UseManualTime();

} // namespace
