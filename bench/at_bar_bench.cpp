// The AT bar's preview of an aimed action with 16 objects on the bar and 8
// targets (an AT-delay craft), against a plain std::stable_sort of the same
// 60 icons with the bar's order, in the same run. Prints the preview's time
// over the sort's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/at_bonus_bar.h"
#include "battle_script/at_turn_window.h"
#include "bench_util.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "testkit/data_table_writer.h"

namespace {

using testkit::DataTableWriter;

constexpr int kCraft = 13;
// Set by the sort benchmark and read by the preview benchmark, so the sort has to be registered
// first. It stays 0 when the sort is filtered out, and the ratio is then not reported.
double g_dReferenceSeconds;
std::vector<uint8_t> g_Magic;

// Low byte first: 300 is stored as 0x2C, 0x01.
void PutWord(std::vector<uint8_t>& r, size_t at, int v)
{
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Sixteen objects with spread ATs; object 0 at the head aims at 8-15.
void SetUpBattle()
{
    if (g_Magic.empty()) {
        DataTableWriter w;
        const int index = w.AddIndex();
        // Records 0 to 13 are all written, so that the craft's place in the table equals its
        // number.
        for (int n = 0; n <= kCraft; ++n) {
            std::vector<uint8_t> r(MAGIC_RECORD_SIZE, 0);
            PutWord(r, 0, n);
            if (n == kCraft) {
                r[7] = 7;              // second effect: AT delay
                PutWord(r, 14, 300);   // the actor's own delay
                PutWord(r, 24, 150);   // the delay it gives
            }
            w.AddIndexed(index, r);
        }
        g_Magic = w.Build();
    }
    SetTextTable(T_MAGIC, g_Magic.data(), static_cast<DWORD>(g_Magic.size()));
    g_GameState.m_dwFlags |= GAME_FLAGS_A_BATTLE;
    InstallBattleHooks();
    g_Battle.InitAllObjWork();
    g_Battle.InitAllDisp();
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork& o = g_BtObjWork[n];
        o.wFlags = n < 8 ? BTF_PARTY : BTF_ENEMY;
        o.Status.m_nMaxHP = o.Status.m_nHP = 100;
        o.Status.m_sStat[STAT_SPD] = o.BaseStatus.m_sStat[STAT_SPD] = 100;
        // Object 0 has AT 0 and the others at least 5, so it leads alone. Object 11 gets 407 % 400
        // + 5 = 12; no two of the sixteen share a value.
        o.dwAt = static_cast<DWORD>(n == 0 ? 0 : 37 * n % 400 + 5);
        o.wActType = BTC_CRAFT;
    }
    SBtObjWork& a = g_BtObjWork[0];
    a.byTargetNum = 8;
    for (int i = 0; i < 8; ++i)
        a.wTarget[i] = static_cast<WORD>(8 + i);
    g_AtBonusBar.Init(0, 0);
    g_ActTurnWindow.Init(1);
    g_ActTurnWindow.Initialize();
    g_ActTurnWindow.Refresh(0);
    // Thirty steps of 33.3 ms let the bar run for one second before anything is timed.
    for (int i = 0; i < 30; ++i)
        g_ActTurnWindow.Update(33.333332f);
    g_ActTurnWindow.SetPreIcon(255);
}

// Both benchmarks set up the same globals, so each one clears them at its end. g_Magic is kept and
// reused by the next set-up.
void TearDownBattle()
{
    g_ActTurnWindow.Init(0);
    g_Battle.InitAllObjWork();
    g_Battle.InitAllDisp();
    g_GameState.m_dwFlags &= ~GAME_FLAGS_A_BATTLE;
    ClearTextTables();
}

void BM_AtPreview_StableSortReference(benchmark::State& state)
{
    SetUpBattle();
    // The icons as the preview leaves them, in a scrambled order.
    g_ActTurnWindow.PreviewInit(&g_BtObjWork[0], BTC_CRAFT, kCraft, 0);
    std::vector<SActTurnIcon*> scrambled;
    for (SActTurnIcon& ic : g_ActTurnWindow.m_Icon)
        scrambled.push_back(&ic);
    // The fixed seed gives the same shuffle in each run. Going down from the last icon, each is
    // swapped with one at index 0 to i, so no icon is lost or doubled.
    uint32_t seed = 99;
    for (size_t i = scrambled.size() - 1; i > 0; --i) {
        seed = seed * 1103515245 + 12345;
        std::swap(scrambled[i], scrambled[(seed >> 16) % (i + 1)]);
    }
    std::vector<SActTurnIcon*> work(scrambled.size());
    double dSeconds = 0;
    for (auto _ : state) {
        // Each pass sorts the same scrambled order again; without the copy, later passes would
        // sort a list already in order. The copy stays outside the clock readings.
        std::copy(scrambled.begin(), scrambled.end(), work.begin());
        const double t0 = BenchNow();
        std::stable_sort(work.begin(), work.end(), AtIconBefore);
        dSeconds += BenchNow() - t0;
        benchmark::DoNotOptimize(work.data());
    }
    g_dReferenceSeconds = dSeconds / static_cast<double>(state.iterations());
    TearDownBattle();
}
BENCHMARK(BM_AtPreview_StableSortReference)->Unit(benchmark::kMicrosecond);

void BM_AtPreview(benchmark::State& state)
{
    SetUpBattle();
    double dSeconds = 0;
    for (auto _ : state) {
        // The preview left by the previous pass is undone before the clock starts, so that each
        // pass times a fresh preview and not the undoing.
        g_ActTurnWindow.UndoPreview(255);
        const double t0 = BenchNow();
        g_ActTurnWindow.PreviewInit(&g_BtObjWork[0], BTC_CRAFT, kCraft, 0);
        dSeconds += BenchNow() - t0;
        benchmark::DoNotOptimize(g_ActTurnWindow.m_pOrder);
    }
    // This mean comes from the inner clock readings, so it leaves out the undo, which the
    // benchmark's own time column includes.
    const double dPer = dSeconds / static_cast<double>(state.iterations());
    if (g_dReferenceSeconds > 0)
        state.counters["preview_over_sort"] = dPer / g_dReferenceSeconds;
    TearDownBattle();
}
BENCHMARK(BM_AtPreview)->Unit(benchmark::kMicrosecond);

}  // namespace
