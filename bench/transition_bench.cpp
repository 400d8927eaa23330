// The swirl and wave grids are rebuilt every frame of their transition:
// 6,400 vertices with a sine push, a twist and a colour each. Timed against
// a memcpy of the same 179,200 bytes in the same run; prints grid time over
// copy time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_util.h"
#include "render/transition.h"

namespace {

double g_dCopySeconds;

void BM_TransitionGrid_MemcpyReference(benchmark::State& state)
{
    std::vector<STransitionVertex> a(TRANSITION_GRID_VERTICES), b(TRANSITION_GRID_VERTICES);
    std::memset(a.data(), 1, a.size() * sizeof(a[0]));
    const double t0 = BenchNow();
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(a[0]));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    g_dCopySeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TransitionGrid_MemcpyReference);

template <bool kSwirl>
void BM_TransitionGrid(benchmark::State& state)
{
    std::vector<STransitionVertex> v(TRANSITION_GRID_VERTICES);
    float level = 0.0f;
    const double t0 = BenchNow();
    for (auto _ : state) {
        // Walk through the run so that every twist amount is timed.
        level = level >= 1.0f ? 0.0f : level + 0.01f;
        if (kSwirl)
            BuildSwirlGrid(v.data(), level, 640, 480, 1024, 512);
        else
            BuildWaveGrid(v.data(), level * 255.0f, 640, 480, 1024, 512);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dCopySeconds > 0)
        state.counters["grid_over_memcpy"] = seconds / g_dCopySeconds;
}
BENCHMARK(BM_TransitionGrid<true>)->Name("BM_TransitionGrid_Swirl");
BENCHMARK(BM_TransitionGrid<false>)->Name("BM_TransitionGrid_Wave");

}  // namespace
