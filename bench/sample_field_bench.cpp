// Frames per second of the field on the sample data with the party walking
// (the field main loop's passes: input, logic step, world, one drawn frame
// each), on the headless device, against as many bare clears and presents
// on the same device in the same run. Prints passes per second and pass
// time over bare time.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "bench_util.h"
#include "core/app_state.h"
#include "field/field_record.h"
#include "render/device_manager.h"
#include "sample_game_bench.h"
#include "win_window.h"

namespace {

constexpr int kFrames = 300;

// Seconds of one bare clear and present on the game's device.
double BareFrameSeconds()
{
    IDirect3DDevice8* d = g_pd3dDevice;
    auto frame = [&] {
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    };
    frame();
    const double t0 = BenchNow();
    for (int i = 0; i < kFrames; ++i)
        frame();
    return (BenchNow() - t0) / kFrames;
}

void Key(SDL_Scancode sc, bool bDown)
{
    SDL_Event e{};
    e.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(VrnGetSdlWindow(g_hWnd));
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
}

void BM_SampleField_Walking(benchmark::State& state)
{
    CSampleGame game;
    if (!game.InField()) {
        state.SkipWithError("the sample game did not start");
        return;
    }
    for (auto _ : state) {
        // The party walks right and back left across the room, a second
        // each way.
        double t0 = 0;
        const float x0 = FieldRecord().m_FieldChr[0].m_vPos[0];
        float fWalked = 0;
        testkit::RunFieldPasses([&](int n) {
            fWalked = std::max(fWalked, std::fabs(FieldRecord().m_FieldChr[0].m_vPos[0] - x0));
            VrnClockAdvanceUs(kSamplePassUs);
            if (n % 30 == 0) {
                const bool bRight = (n / 30) % 2 == 0;
                Key(bRight ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT, false);
                Key(bRight ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT, true);
            }
            if (n == 0)
                t0 = BenchNow();
            return n < kFrames;
        });
        const double t = BenchNow() - t0;
        Key(SDL_SCANCODE_LEFT, false);
        Key(SDL_SCANCODE_RIGHT, false);
        state.SetIterationTime(t);
        if (fWalked < 0.5f) {
            state.SkipWithError("the party did not walk");
            return;
        }
        const double pass = t / kFrames;
        state.counters["frames_per_second"] = 1.0 / pass;
        state.counters["frame_over_clear_present"] = pass / BareFrameSeconds();
    }
}
BENCHMARK(BM_SampleField_Walking)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
