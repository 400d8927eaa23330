// Ranking every five-card hand of a deck (2,598,960): the game's
// Poker_EvaluateHand against the tests' plain evaluator (rank and suit
// counts, the ten straights listed), in the same run. Prints the game's
// time over the plain one; the goal is at most 2.
#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "minigame/casino/poker_hand.h"
#include "testkit/card_kit.h"

namespace {

double g_dReferenceSeconds;

// Seconds per pass over all hands with the evaluator.
template <class F>
double TimeAllHands(benchmark::State& state, F rank)
{
    double dSeconds = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        long long nSum = 0;
        int ids[5];
        for (ids[0] = 1; ids[0] <= 48; ++ids[0])
            for (ids[1] = ids[0] + 1; ids[1] <= 49; ++ids[1])
                for (ids[2] = ids[1] + 1; ids[2] <= 50; ++ids[2])
                    for (ids[3] = ids[2] + 1; ids[3] <= 51; ++ids[3])
                        for (ids[4] = ids[3] + 1; ids[4] <= 52; ++ids[4])
                            nSum += rank(ids);
        dSeconds += BenchNow() - t0;
        benchmark::DoNotOptimize(nSum);
    }
    return dSeconds / static_cast<double>(state.iterations());
}

void BM_PokerHands_PlainReference(benchmark::State& state)
{
    g_dReferenceSeconds = TimeAllHands(state, [](const int* p) { return testkit::PlainPokerRank(p); });
}
BENCHMARK(BM_PokerHands_PlainReference)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

void BM_PokerHands_EvaluateHand(benchmark::State& state)
{
    const double dPer = TimeAllHands(state, [](const int* p) { return Poker_EvaluateHand(p); });
    if (g_dReferenceSeconds > 0)
        state.counters["evaluate_over_plain"] = dPer / g_dReferenceSeconds;
}
BENCHMARK(BM_PokerHands_EvaluateHand)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

}  // namespace
