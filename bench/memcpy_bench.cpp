#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

// Reference for the ratios other benchmarks print: a plain memcpy.
static void BM_MemcpyReference(benchmark::State& state)
{
    std::vector<char> a(1 << 20, 1), b(1 << 20);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_MemcpyReference);
