// A frame of the episode notebook on the sample data with 24 page turns in
// flight (DrawMenuScreen: the book's picture, the list, the two pages and
// the hinged turning pages over the right one) against the same frame with
// no turn in flight followed by the 24 hinged quads sent straight to the
// device, in the same run. The two alternate so that both see the same
// load. Prints notebook time over reference time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "battle_script/screen_util.h"
#include "bench_util.h"
#include "core/frame_timer.h"
#include "menu/notebook.h"
#include "render/device_manager.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "sample_game_bench.h"
#include "script/data_table.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace {

constexpr int kTurns = SCHEDULE_TURN_SLOTS;

// The notebook opened over the sample's field on its record page, its
// windows faded in; the clock stands, so started turns stay in flight.
bool OpenNotebook()
{
    SetMemoTableSelector(1);
    Schedule_BuildTabs();
    if (!Schedule_Show(g_Schedule.nListed, g_Schedule.nListedCount))
        return false;
    for (int i = 0; i < 40; ++i) {
        VrnClockAdvanceUs(kSamplePassUs);
        g_FrameTimer.StepFrame();
        DrawMenuScreen(&g_ScheduleList);
    }
    return true;
}

// The turning pages as the right page draws them at this moment: untextured
// gradient quads hinged at the spine, in screen pixels.
std::vector<SScreenVertex> TurnQuads(DWORD dwNow)
{
    const float sx = VirtualScaleX(), sy = VirtualScaleY();
    std::vector<SScreenVertex> v;
    for (int k = 0; k < kTurns; ++k) {
        const DWORD dwStart = g_Schedule.dwTurnStart[k];
        if (dwStart == 0 || static_cast<int>(dwNow - dwStart) < 0)
            continue;
        const float t = std::min(1.0f, static_cast<float>(dwNow - dwStart) / SCHEDULE_TURN_MS);
        const float fSwing = g_Schedule.bTurnWide[k] ? 552.0f : 478.0f;
        const float fEdge = g_Schedule.bTurnBack[k] ? 608.0f - fSwing + fSwing * t : 608.0f - fSwing * t;
        const DWORD a = static_cast<DWORD>((1.0f - t) * 160.0f) << 24;
        const float l = std::min(fEdge, 608.0f) * sx - 0.5f, r = std::max(fEdge, 608.0f) * sx - 0.5f;
        const float h = 20.0f * std::sin(t * 3.14159265f);
        const float top = (40.0f - h) * sy - 0.5f, bottom = (440.0f + h) * sy - 0.5f;
        const DWORD light = a | 0xF0E8D8, dark = a | 0xC8C0B0;
        v.push_back({l, top, 0, 1, light, 0, 0, 0});
        v.push_back({r, top, 0, 1, light, 0, 1, 0});
        v.push_back({l, bottom, 0, 1, dark, 0, 0, 1});
        v.push_back({r, bottom, 0, 1, dark, 0, 1, 1});
    }
    return v;
}

void DrawBareTurns(IDirect3DDevice8* d, const std::vector<SScreenVertex>& v)
{
    d->BeginScene();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    g_TextureCache.SetTexture(0, nullptr);
    d->SetVertexShader(FVF_SCREEN_VERTEX);
    for (size_t i = 0; i + 4 <= v.size(); i += 4)
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &v[i], sizeof(SScreenVertex));
    d->EndScene();
}

void BM_Notebook_TurnsOverBare(benchmark::State& state)
{
    CSampleGame game;
    if (!game.InField() || !OpenNotebook()) {
        Schedule_Hide();
        state.SkipWithError("the notebook did not open on the sample game");
        return;
    }
    IDirect3DDevice8* d = g_pd3dDevice;
    // Every turn started half a turn ago, so that all are in flight.
    const DWORD dwNow = timeGetTime();
    const DWORD dwStarts = dwNow - SCHEDULE_TURN_MS / 2;
    double dNotebook = 0, dBare = 0;
    size_t nQuads = 0;
    for (auto _ : state) {
        Schedule_StartTurns(kTurns, false, true, dwStarts);
        const std::vector<SScreenVertex> quads = TurnQuads(timeGetTime());
        nQuads = quads.size() / 4;
        const double t0 = BenchNow();
        DrawMenuScreen(&g_ScheduleList);
        FinishDeviceWork(d);
        const double t1 = BenchNow();
        std::fill(std::begin(g_Schedule.dwTurnStart), std::end(g_Schedule.dwTurnStart), 0);
        DrawMenuScreen(&g_ScheduleList);
        DrawBareTurns(d, quads);
        FinishDeviceWork(d);
        const double t2 = BenchNow();
        // The bare quads left the vertex format and blending behind them.
        ForgetCachedVertexShader();
        ResetRenderStateCache();
        dNotebook += t1 - t0;
        dBare += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["notebook_us"] = dNotebook / n * 1e6;
    state.counters["reference_us"] = dBare / n * 1e6;
    state.counters["turns"] = static_cast<double>(nQuads);
    if (dBare > 0)
        state.counters["notebook_over_reference"] = dNotebook / dBare;
    Schedule_Hide();
    if (nQuads != static_cast<size_t>(kTurns))
        state.SkipWithError("not every turn was in flight");
}
BENCHMARK(BM_Notebook_TurnsOverBare)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
