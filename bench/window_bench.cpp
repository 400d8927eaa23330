// A menu's contents redrawn into its surface (the work of a dirty frame):
// the text cut into item lines, the rows cleared and drawn, against drawing
// the same lines straight into a cleared picture of the same size with the
// font in the same run. Prints window time over plain font time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "render/font.h"
#include "ui/window.h"

namespace {

constexpr int kRows = 10;
constexpr int kColumns = 40;
double g_dFontSeconds;

// Ten lines of 16 full-width characters.
std::vector<std::string> MenuLines()
{
    std::vector<std::string> lines;
    for (int r = 0; r < kRows; ++r)
        lines.push_back(KanjiText(16, r * 3));
    return lines;
}

void BM_WindowRows_FontReference(benchmark::State& state)
{
    LoadVariedFont(g_Font, 2);
    g_Font.m_nSize = 2;
    const std::vector<std::string> lines = MenuLines();
    const int w = kColumns * 8, h = kRows * 20 + 1;
    std::vector<WORD> picture(static_cast<size_t>(w) * h);
    const double t0 = BenchNow();
    for (auto _ : state) {
        // The same clearing as a dirty window does.
        std::memset(picture.data(), 0, picture.size() * sizeof(WORD));
        for (int r = 0; r < kRows; ++r)
            DrawFontText(lines[r].c_str(), picture.data() + (r * 20 + 2) * w, w * 2, 0, w, 16);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    g_dFontSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_WindowRows_FontReference);

void BM_WindowRows(benchmark::State& state)
{
    LoadVariedFont(g_Font, 2);
    const std::vector<std::string> lines = MenuLines();
    std::string text;
    for (const std::string& s : lines)
        text += s + "\n";
    text.pop_back();
    CWindow win;
    SWindowLayout l = {0, 0, kRows, kColumns, 0, 0, 0, 0, nullptr, nullptr};
    win.SetLayout(&l);
    std::vector<WORD> surface(static_cast<size_t>(win.m_nWidth) * (win.m_nHeight + 1));
    win.m_pLockedBits = surface.data();
    win.m_nPitch = win.m_nWidth;
    const double t0 = BenchNow();
    for (auto _ : state) {
        win.SetText(text.c_str());
        win.DrawContents();
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    win.m_pLockedBits = nullptr;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    if (g_dFontSeconds > 0)
        state.counters["window_over_font"] = seconds / g_dFontSeconds;
}
BENCHMARK(BM_WindowRows);

}  // namespace
