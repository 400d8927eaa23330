// Sorting a full inventory of 1,800 different items: SortItems (each
// slot's key looked up once) against a plain std::sort whose comparison
// looks both items up in the tables every time, in the same run. Prints
// SortItems time over the reference time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "testkit/data_table_writer.h"

namespace {

using testkit::DataTableWriter;

// Builds item and quartz tables from a fixed random sequence, shuffles one slot per item, and
// times two ways of sorting that same inventory in g_GameState. TimeSorts installs the tables,
// restores the shuffled order before each sort and clears the tables at the end. The reference
// benchmark has to run first, because it leaves its time in a global that BM_SortItems divides by.
double g_dReferenceSeconds;
std::vector<uint8_t> g_Items, g_Items2, g_Quartz;
std::vector<SItemSlot> g_Shuffled;

// Kinds of every sort key; ids 1..1800, quartz from 600.
void Prepare()
{
    // g_Shuffled is filled last, so if it holds anything the tables are complete too.
    if (!g_Shuffled.empty())
        return;
    static const int kKinds[] = {9, 28, 1, 2, 3, 10, 12, 13, 14, 15, 16, 19, 20, 21, 22, 24, 25, 26, 30, 5};
    DataTableWriter items, items2, quartz;
    const int i1 = items.AddIndex(), i2 = items2.AddIndex(), iq = quartz.AddIndex();
    // A fixed seed gives the same tables and the same shuffle in every run. The unsigned
    // arithmetic wraps by design, and each draw lies between 0 and 32767.
    uint32_t seed = 12345;
    auto next = [&] { seed = seed * 1103515245 + 12345; return (seed >> 16) & 0x7FFF; };
    for (int id = 1; id <= ITEM_SLOT_COUNT; ++id) {
        const int kind = id >= 600 && id < 800 ? ITEM_KIND_QUARTZ : kKinds[next() % 20];
        // Ids up to 1500 go into the first table and the rest into the second, so a sort has to
        // deal with items from both. The single bytes set below keep only the low eight bits of a
        // draw.
        std::vector<uint8_t> r = DataTableWriter::Bytes(ITEM_RECORD_SIZE, {{0, static_cast<uint16_t>(id)},
                                                                           {14, static_cast<uint16_t>(next())},
                                                                           {28, static_cast<uint16_t>(next())},
                                                                           {30, 99}});
        r[4] = static_cast<uint8_t>(kind);
        r[5] = static_cast<uint8_t>(next());
        r[6] = static_cast<uint8_t>(next());
        r[7] = static_cast<uint8_t>(next());
        r[9] = static_cast<uint8_t>(next());
        (id <= 1500 ? items : items2).AddIndexed(id <= 1500 ? i1 : i2, r);
    }
    // Each item table ends with a record of id 9999, which no slot of the inventory uses.
    for (DataTableWriter* w : {&items, &items2})
        w->AddIndexed(w == &items ? i1 : i2, DataTableWriter::Bytes(ITEM_RECORD_SIZE, {{0, 9999}}));
    for (int q = 0; q < 1200; ++q)
        quartz.AddIndexed(iq, DataTableWriter::Bytes(QUARTZ_RECORD_SIZE, {{0, static_cast<uint16_t>(next() % 7)}}));
    g_Items = items.Build();
    g_Items2 = items2.Build();
    g_Quartz = quartz.Build();
    for (int id = 1; id <= ITEM_SLOT_COUNT; ++id)
        g_Shuffled.push_back(SItemSlot{static_cast<WORD>(id), 1});
    // Swaps each slot, from the last down, with one at or below it, so every id stays in the list
    // exactly once. For i = 1799 a draw of 5000 picks slot 5000 % 1800 = 1400.
    for (size_t i = g_Shuffled.size() - 1; i > 0; --i)
        std::swap(g_Shuffled[i], g_Shuffled[next() % (i + 1)]);
}

void Install()
{
    // Prepare must come first, since the calls below pass pointers into the vectors it fills.
    Prepare();
    SetTextTable(T_ITEM, g_Items.data(), static_cast<DWORD>(g_Items.size()));
    SetTextTable(T_ITEM2, g_Items2.data(), static_cast<DWORD>(g_Items2.size()));
    SetTextTable(T_QUARTZ, g_Quartz.data(), static_cast<DWORD>(g_Quartz.size()));
}

// Seconds per sort of the shuffled inventory (the copy back is not timed).
template <class F>
double TimeSorts(benchmark::State& state, F sort)
{
    Install();
    double dSeconds = 0;
    for (auto _ : state) {
        // Without this copy every pass after the first would sort an inventory already in order.
        // The byte count comes from m_Items, so g_Shuffled must be at least that large.
        std::memcpy(g_GameState.m_Items, g_Shuffled.data(), sizeof(g_GameState.m_Items));
        // Only the sort lies between the two clock readings. The library's own time column still
        // includes the copy, so the ratio is built from the returned figure.
        const double t0 = BenchNow();
        sort();
        dSeconds += BenchNow() - t0;
        benchmark::DoNotOptimize(g_GameState.m_Items);
    }
    ClearTextTables();
    return dSeconds / static_cast<double>(state.iterations());
}

void BM_SortItems_BruteForceReference(benchmark::State& state)
{
    g_dReferenceSeconds = TimeSorts(state, [] {
        // "Less than zero" yields false for equal items, as the strict ordering of std::sort
        // demands.
        std::sort(g_GameState.m_Items, g_GameState.m_Items + ITEM_SLOT_COUNT,
                  [](const SItemSlot& a, const SItemSlot& b) { return CompareItems(a, b) < 0; });
    });
}
BENCHMARK(BM_SortItems_BruteForceReference)->Unit(benchmark::kMillisecond);

void BM_SortItems(benchmark::State& state)
{
    const double dPer = TimeSorts(state, [] { SortItems(); });
    // The reference stays 0 when its benchmark was filtered out, and then no ratio is shown.
    if (g_dReferenceSeconds > 0)
        state.counters["sort_over_reference"] = dPer / g_dReferenceSeconds;
}
BENCHMARK(BM_SortItems)->Unit(benchmark::kMillisecond);

} // namespace
