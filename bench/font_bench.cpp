// Glyphs written into a 16-bit picture per second: a line of 40 full-width
// 16-pixel glyphs, against a memcpy of the same number of pixels in the
// same run. Prints glyph time over copy time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "render/font.h"

namespace {

constexpr int kGlyphs = 40;
constexpr int kSize = 2;  // 16 pixels
constexpr int kPixels = kGlyphs * 16 * 16;
double g_dCopySeconds;

void BM_FontGlyphs_MemcpyReference(benchmark::State& state)
{
    std::vector<WORD> a(kPixels, 0x1234), b(kPixels);
    const double t0 = BenchNow();
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(WORD));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    g_dCopySeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGlyphs);
}
BENCHMARK(BM_FontGlyphs_MemcpyReference);

void BM_FontGlyphs(benchmark::State& state)
{
    CFont font;
    LoadVariedFont(font, kSize);
    font.m_nSize = kSize;
    const std::string text = KanjiText(kGlyphs);
    // Half the picture already drawn on (alpha set), half transparent.
    std::vector<WORD> picture(static_cast<size_t>(kGlyphs * 16) * 16);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = (i & 1) ? 0x8421 : 0;
    const double t0 = BenchNow();
    for (auto _ : state) {
        font.DrawText(text.c_str(), picture.data(), kGlyphs * 16 * 2, 3, kGlyphs * 16, 16);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGlyphs);
    if (g_dCopySeconds > 0)
        state.counters["glyphs_over_memcpy"] = seconds / g_dCopySeconds;
}
BENCHMARK(BM_FontGlyphs);

}  // namespace
