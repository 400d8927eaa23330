// The shop's sell list over a full inventory of 1,800 different items:
// ShopSellList_Refresh (rows with icons, counts, names and enables, in the
// inventory's order) against a plain loop that only keeps the used slots
// and sorts them with std::sort and CompareItems, in the same run. Prints
// the refresh time over the reference time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_util.h"
#include "menu/shop.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "testkit/data_table_writer.h"
#include "ui/table_lookup.h"

namespace {

using testkit::DataTableWriter;

// Times two ways of putting a full inventory in order and reports the second as a ratio to the
// first. Install builds the item tables and fills the inventory, Time puts that setup and its
// teardown around one timed callback, and the two benchmarks supply the callbacks. The reference
// has to run first, as registration order arranges, because it leaves its seconds per call in this
// variable for the refresh to divide by.
double g_dReferenceSeconds;
std::vector<uint8_t> g_Items, g_Items2;

void Install()
{
    // Built on the first call and kept, since the library can call a benchmark several times; the
    // fixed seed makes the same records in every process.
    if (g_Items.empty()) {
        static const int kKinds[] = {9, 28, 1, 2, 3, 10, 12, 13, 14, 15, 16, 19, 20, 21, 22, 24, 25, 26, 30, 5};
        DataTableWriter items, items2;
        const int i1 = items.AddIndex(), i2 = items2.AddIndex();
        uint32_t seed = 4321;
        auto next = [&] { seed = seed * 1103515245 + 12345; return (seed >> 16) & 0x7FFF; };
        for (int id = 1; id <= ITEM_SLOT_COUNT; ++id) {
            std::vector<uint8_t> r = DataTableWriter::Bytes(
                ITEM_RECORD_SIZE, {{0, static_cast<uint16_t>(id)}, {28, static_cast<uint16_t>(next())}, {30, 99}});
            r[2] = static_cast<uint8_t>(next() & 0x08);
            r[4] = static_cast<uint8_t>(kKinds[next() % 20]);
            r[7] = static_cast<uint8_t>(next());
            (id <= 1500 ? items : items2).AddIndexed(id <= 1500 ? i1 : i2, r);
        }
        // Each table ends with a record of id 9999, after ids 1 to 1500 in the first and the rest
        // in the second.
        for (DataTableWriter* w : {&items, &items2})
            w->AddIndexed(w == &items ? i1 : i2, DataTableWriter::Bytes(ITEM_RECORD_SIZE, {{0, 9999}}));
        g_Items = items.Build();
        g_Items2 = items2.Build();
    }
    SetTextTable(T_ITEM, g_Items.data(), static_cast<DWORD>(g_Items.size()));
    SetTextTable(T_ITEM2, g_Items2.data(), static_cast<DWORD>(g_Items2.size()));
    InstallDataTableLookup();
    // Ids run downwards, so the last slot holds id 1, and counts cycle from 1 to 9, never 0, so
    // the reference's filter drops none of these slots.
    for (int i = 0; i < ITEM_SLOT_COUNT; ++i)
        g_GameState.m_Items[i] = SItemSlot{static_cast<WORD>(ITEM_SLOT_COUNT - i), static_cast<WORD>(1 + i % 9)};
}

template <class F>
double Time(benchmark::State& state, F fn)
{
    Install();
    double dSeconds = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        fn();
        dSeconds += BenchNow() - t0;
    }
    SetTableLookup(nullptr);
    ClearTextTables();
    return dSeconds / static_cast<double>(state.iterations());
}

void BM_ShopSellList_Reference(benchmark::State& state)
{
    static std::vector<SItemSlot> s_Kept(ITEM_SLOT_COUNT);
    g_dReferenceSeconds = Time(state, [] {
        // Copying from the inventory on every call gives the sort the same input order each time,
        // not its own last result.
        size_t n = 0;
        for (const SItemSlot& s : g_GameState.m_Items)
            if (s.m_wId != 0 && s.m_wCount != 0)
                s_Kept[n++] = s;
        std::sort(s_Kept.begin(), s_Kept.begin() + static_cast<std::ptrdiff_t>(n),
                  [](const SItemSlot& a, const SItemSlot& b) { return CompareItems(a, b) < 0; });
        benchmark::DoNotOptimize(s_Kept.data());
    });
}
BENCHMARK(BM_ShopSellList_Reference)->Unit(benchmark::kMillisecond);

void BM_ShopSellList_Refresh(benchmark::State& state)
{
    const double dPer = Time(state, [] {
        g_ShopSellList.m_nTab = 0;
        ShopSellList_Refresh(0, 0, &g_ShopSellList);
        benchmark::DoNotOptimize(g_ShopSellList.m_nIds);
    });
    // Still 0 when the reference did not run; the counter is then left out.
    if (g_dReferenceSeconds > 0)
        state.counters["refresh_over_reference"] = dPer / g_dReferenceSeconds;
}
BENCHMARK(BM_ShopSellList_Refresh)->Unit(benchmark::kMillisecond);

}  // namespace
