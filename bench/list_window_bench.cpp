// An item list's contents redrawn into its surface (the work of a dirty
// frame: names, the count column and the icons of every row, and the tab
// header), against the plain menu rows of the same names in the same run.
// Prints list time over plain-menu time.
#include <benchmark/benchmark.h>

#include <string>
#include <type_traits>
#include <vector>

#include "bench_util.h"
#include "render/font.h"
#include "ui/list_window.h"

namespace {

constexpr int kRows = 12;
constexpr int kColumns = 40;
double g_dMenuSeconds;

void Prepare()
{
    static std::vector<WORD> s_Sheet(256 * 256, 0xF0F0);
    SetIconSheet(s_Sheet.data());
    LoadVariedFont(g_Font, 2);
}

// Item names of ten full-width characters.
const std::vector<std::string>& Names()
{
    static std::vector<std::string> s_Names;
    if (s_Names.empty())
        for (int r = 0; r < kRows + 2; ++r)
            s_Names.push_back(KanjiText(10, r * 3));
    return s_Names;
}

template <class W>
double Run(benchmark::State& state, W& win)
{
    const std::vector<std::string>& names = Names();
    static const char* s_Items[kRows + 2];
    for (size_t i = 0; i < names.size(); ++i)
        s_Items[i] = names[i].c_str();
    // Both show kRows items; the list's tab header takes two more rows.
    constexpr bool bList = std::is_same_v<W, CListWindow>;
    const int nRows = bList ? kRows + 2 : kRows;
    SWindowLayout l = {0, 0, nRows, kColumns, kRows + 2, 0, 0, 0, s_Items, nullptr};
    win.SetLayout(&l);
    if constexpr (bList)
        win.SetFrameStyle(LIST_KIND_ITEM_TABS);
    std::vector<WORD> surface(static_cast<size_t>(win.m_nWidth) * (win.m_nHeight + 1));
    win.m_pLockedBits = surface.data();
    win.m_nPitch = win.m_nWidth;
    const double t0 = BenchNow();
    for (auto _ : state) {
        win.m_wState |= WINDOW_DIRTY;
        win.DrawContents();
        if constexpr (bList)
            win.DrawIcons();
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    win.m_pLockedBits = nullptr;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    return (BenchNow() - t0) / static_cast<double>(state.iterations());
}

void BM_ListRows_MenuReference(benchmark::State& state)
{
    Prepare();
    CMenu menu;
    g_dMenuSeconds = Run(state, menu);
    SetIconSheet(nullptr);
}
BENCHMARK(BM_ListRows_MenuReference);

void BM_ListRows_ItemTabs(benchmark::State& state)
{
    Prepare();
    CListWindow list;
    for (int i = 0; i < kRows + 2; ++i) {
        list.m_byItemIcons[i] = static_cast<BYTE>(i + 1);
        list.m_nItemValues[i] = static_cast<SHORT>(i * 11);
    }
    const double seconds = Run(state, list);
    if (g_dMenuSeconds > 0)
        state.counters["list_over_menu"] = seconds / g_dMenuSeconds;
    SetIconSheet(nullptr);
}
BENCHMARK(BM_ListRows_ItemTabs);

} // namespace
