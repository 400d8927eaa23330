// UpdateEffects with 64 works of 128 moving particles each, against a plain
// loop moving as many points on straight lines with one world matrix each,
// in the same run; and the five-second pre-run of 64 map placements.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_util.h"
#include "core/app_state.h"
#include "core/frame_util.h"
#include "core/math_util.h"
#include "field/effect_work.h"
#include "testkit/effect_writer.h"
#include "win_file.h"

namespace {

constexpr int kWorks = 64;
constexpr int kParticles = 128;
// Seconds per pass of the plain loop, zero until BM_Effect_PlainLoop has run. That benchmark is
// registered first so the value is ready for BM_Effect_UpdateEffects, which leaves its ratio out
// while this is still zero.
double g_dLoopSeconds;

// Part 0 stays and starts 127 of part 1 at once: 128 particles flying on
// straight keyed paths for a minute.
testkit::EffectDesc Swarm()
{
    testkit::EffectDesc d;
    d.textures = {"", "", "", ""};
    testkit::EffPartDesc root;
    root.life = 0;
    // The emitter is itself one of the particles, so it starts one fewer than kParticles: 1 + 127
    // = 128, the count BM_Effect_UpdateEffects insists on.
    root.events = {{.what = 0, .number = 1, .limit = 1, .starts = kParticles - 1, .trigger = 0}};
    testkit::EffPartDesc fly;
    fly.life = 60000;
    fly.pos = {{.min = {-1, 0, -1}, .max = {1, 1, 1}}, {.time = 60000, .min = {-50, 0, -50}, .max = {50, 20, 50}}};
    d.parts = {root, fly};
    return d;
}

struct SPoint {
    D3DXVECTOR3 from, to, pos;
    float t;
    D3DXMATRIX world;
};

void BM_Effect_PlainLoop(benchmark::State& state)
{
    std::vector<SPoint> pts(kWorks * kParticles);
    SeedRandom(1);
    for (SPoint& p : pts) {
        p.from = D3DXVECTOR3(float(Random() % 100) * 0.01f, 0, 0);
        p.to = D3DXVECTOR3(float(Random() % 100), float(Random() % 20), float(Random() % 100));
        p.t = 0;
    }
    const D3DXVECTOR3 scale(1, 1, 1), rot(0, 0, 0);
    const double t0 = BenchNow();
    for (auto _ : state) {
        for (SPoint& p : pts) {
            // One step is 10 out of 60000, the same share UpdateEffects(10.0f) takes of the path
            // in Swarm(). D3DXVec3Lerp does not clamp, so after 6000 passes a point runs on along
            // its line at the same cost.
            p.t += 10.0f / 60000.0f;
            D3DXVec3Lerp(&p.pos, &p.from, &p.to, p.t);
            BuildWorldMatrix(&p.world, &p.pos, &scale, &rot);
        }
        benchmark::DoNotOptimize(pts.data());
    }
    // The library may call a benchmark several times while it settles on an iteration count. Each
    // call overwrites the value, so the last one stands.
    g_dLoopSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Effect_PlainLoop)->Unit(benchmark::kMicrosecond);

void BM_Effect_UpdateEffects(benchmark::State& state)
{
    SEffectData data;
    const std::vector<uint8_t> bytes = testkit::WriteEffectFile(Swarm());
    if (!ReadEffectData(bytes.data(), bytes.size(), &data)) {
        state.SkipWithError("effect record");
        return;
    }
    SeedRandom(1);
    // The count below walks the whole of g_EffectWork, so works left by an earlier run would spoil
    // it.
    EndAllEffects();
    ResetEffectWorks();
    // The works point at the data: they end with it, whichever way out.
    struct SEndWorks {
        // endWorks is declared after data and so is destroyed before it, on the early returns as
        // well. Moving it above data would leave works pointing at a dead record.
        ~SEndWorks()
        {
            EndAllEffects();
            ResetEffectWorks();
        }
    } endWorks;
    const D3DXVECTOR3 rot(0, 0, 0), scale(1, 1, 1);
    for (int i = 0; i < kWorks; ++i) {
        // Eight columns and eight rows, 10 apart: work 13 stands at x 50, z 10.
        const D3DXVECTOR3 pos(float(i % 8) * 10, 0, float(i / 8) * 10);
        PutEffectAt(nullptr, nullptr, &pos, nullptr, nullptr, &rot, &scale, nullptr, &data, nullptr, 0, 1, 0);
    }
    int nLive = 0;
    for (const CBattleEffect& w : g_EffectWork)
        for (const SParticleWork& p : w.m_Particle)
            nLive += p.InUse();
    // All 64 x 128 = 8192 particles must be in use before timing starts, or the ratio would
    // compare different amounts of work.
    if (nLive != kWorks * kParticles) {
        state.SkipWithError("not every particle started");
        return;
    }
    const double t0 = BenchNow();
    for (auto _ : state)
        UpdateEffects(10.0f);
    const double s = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dLoopSeconds > 0)
        state.counters["over_plain_loop"] = s / g_dLoopSeconds;
}
BENCHMARK(BM_Effect_UpdateEffects)->Unit(benchmark::kMicrosecond);

// A map ambience: a stay-put emitter starting a two-second mote every 50 ms.
void BM_Effect_LoadMapEffectsPreRun(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "vrn_effect_bench";
    // Clears what an interrupted run left behind. Everything below this directory goes, so its
    // name must belong to this benchmark alone.
    fs::remove_all(root);
    fs::create_directories(root / "effect2" / "map");
    fs::create_directories(root / "effect2" / "eps");
    testkit::EffectDesc d;
    d.textures = {"", "", "", ""};
    testkit::EffPartDesc emitter;
    emitter.life = 0;
    emitter.events = {{.what = 0, .number = 1, .limit = 255, .interval = 50, .trigger = 0}};
    testkit::EffPartDesc mote;
    // With a new mote every 50 ms and a life of 2000, about 40 motes per emitter are alive once it
    // has run for two seconds.
    mote.life = 2000;
    mote.pos = {{.min = {-2, 0, -2}, .max = {2, 0, 2}}, {.time = 2000, .min = {-2, 3, -2}, .max = {2, 4, 2}}};
    d.parts = {emitter, mote};
    const std::vector<uint8_t> eff = testkit::WriteEffectFile(d);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before LoadMapEffects looks for it.
    std::ofstream((root / "effect2" / "map" / "ambient.eff").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(eff.data()), std::streamsize(eff.size()));
    std::vector<testkit::MapEffectDesc> list;
    for (int i = 0; i < MAP_EFFECT_MAX; ++i)
        list.push_back({.name = "ambient", .pos = {float(i % 8) * 5, 0, float(i / 8) * 5}});
    const std::vector<uint8_t> eps = testkit::WriteMapEffectList(list);
    std::ofstream((root / "effect2" / "eps" / "bench.eps").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(eps.data()), std::streamsize(eps.size()));
    std::snprintf(g_szDataDir, sizeof(g_szDataDir), "%s\\", VrnToWindowsPath(root.string()).c_str());
    g_bUseArchive = 0;
    ResetEffectCache();
    ClearMapEffectList();
    for (auto _ : state) {
        LoadMapEffects("bench");
        // Checking and clearing stay outside the timing; the clearing is needed so that the next
        // pass loads into an empty list again.
        state.PauseTiming();
        if (g_nMapEffectCount != MAP_EFFECT_MAX)
            state.SkipWithError("placements not loaded");
        ClearMapEffects();
        state.ResumeTiming();
    }
    ResetEffectCache();
    // Later benchmarks must not look for data in the temporary tree, which is deleted next.
    g_szDataDir[0] = 0;
    g_bUseArchive = 1;
    fs::remove_all(root);
}
// A fixed iteration count replaces the library's own search for one, which would repeat this long
// load many times.
BENCHMARK(BM_Effect_LoadMapEffectsPreRun)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace
