// The timed-action pass of the script engine with 128 actors walking on a
// flat map of 20,000 ground triangles, against the ground and spacing
// probes those walks make, called directly for the same positions, timed
// in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_util.h"
#include "core/frame_timer.h"
#include "core/math_util.h"
#include "field/actor_physics.h"
#include "field/field_record.h"
#include "field/map_cache.h"
#include "field/octree.h"
#include "script/game_state.h"
#include "script/script.h"
#include "script/timed_action.h"

namespace {

// Measures how much the script engine adds to the collision work of walking actors. PlaceActors
// puts the shared world, game record and script into one starting state, with a walk set up for
// every actor. The probe benchmark then moves the actors itself, while the update benchmark lets
// the script do it, and both use Lap to start over after the same number of frames. The probe
// benchmark must run first, because the update divides its own time by g_dProbes.
constexpr int kGrid = 100;  // 2 x 100 x 100 ground triangles
constexpr float kCell = 2.0f;
constexpr float kWalk = 40.0f;
constexpr float kSpeed = 1.0f;
constexpr int kFramesPerLap = 1000;  // walks restart before they end (1212 frames)

struct SWorld {
    std::vector<SMapFace> faces;
    std::vector<BYTE> bytes;
    COctree tree;

    SWorld()
    {
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j) {
                const float x0 = float(i) * kCell, z0 = float(j) * kCell, x1 = x0 + kCell, z1 = z0 + kCell;
                const D3DXVECTOR3 a(x0, 0, z0), b(x0, 0, z1), c(x1, 0, z1), d(x1, 0, z0);
                faces.push_back(SMapFace{{a, b, c}, 0});
                faces.push_back(SMapFace{{a, c, d}, 0});
            }
        // Called after the last push_back, because growing the vector would move the faces and
        // leave this pointer dangling.
        tree.Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr);
    }
};

SWorld& World()
{
    // Built once on first use and never freed, so both benchmarks share one tree and no destructor
    // runs at exit.
    static SWorld& s_World = *new SWorld;
    return s_World;
}

// Sixteen actors to a row: actor 17 starts at x 52, z 42. Actor 127 starts at x 80, z 54 and would
// stop at z 94, well inside the 200 by 200 map.
float StartX(int a) { return 50.0f + float(a % 16) * 2.0f; }
float StartZ(int a) { return 40.0f + float(a / 16) * 2.0f; }

// 128 actors on a grid two apart, each thread 0 walking 40 ahead.
void PlaceActors()
{
    SWorld& w = World();
    g_pMoveOctree = &w.tree;
    SetFieldGameRecord(&g_GameState);
    // This wipe has to precede the positions, radii and walks set below, which are stored in the
    // same record.
    std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a)
        ResetActor(a);
    g_Script.Init();
    g_Script.m_nScene = 1;
    g_Script.m_wNpcCount = FIELD_ACTOR_COUNT - PARTY_SLOT_COUNT;
    g_Script.m_wMonsterCount = 0;
    InstallTimedActions();
    g_FrameTimer.m_fFrameDelta = FRAME_MAX_DELTA;
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a) {
        SFieldChr& c = g_GameState.m_FieldChr[a];
        g_GameState.m_FieldActor[a].m_wFlags = 0;
        c.m_wKind = 0;
        c.m_fRadius = 0.3f;
        c.m_vPos[0] = StartX(a);
        c.m_vPos[1] = 0;
        c.m_vPos[2] = StartZ(a);
        SScriptThread& t = g_GameState.m_FieldActor[a].m_Thread[0];
        const float target[3] = {c.m_vPos[0], 0, c.m_vPos[2] + kWalk};
        StartWalkTo(&t, static_cast<WORD>(a), target, kSpeed, true, false);
    }
}

// Back to the start of the walks (both benchmarks do it alike).
void Lap()
{
    // Height, target and duration stay as they are: the ground is flat at 0, and zero elapsed time
    // is enough to replay the same walk.
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a) {
        SFieldChr& c = g_GameState.m_FieldChr[a];
        c.m_vPos[0] = StartX(a);
        c.m_vPos[2] = StartZ(a);
        g_GameState.m_FieldActor[a].m_Thread[0].m_dwElapsed = 0;
    }
}

double g_dProbes;

void BM_TimedActions_Probes(benchmark::State& state)
{
    PlaceActors();
    const DWORD dwStep = static_cast<DWORD>(static_cast<int>(g_FrameTimer.m_fFrameDelta));
    // Every walk has the same length and speed, so actor 0's duration serves for all.
    const DWORD dwDuration = g_GameState.m_FieldActor[0].m_Thread[0].m_dwDuration;
    DWORD dwElapsed = 0;
    int nFrame = 0;
    double dTotal = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        if (++nFrame == kFramesPerLap) {
            nFrame = 0;
            dwElapsed = 0;
            Lap();
        }
        dwElapsed += dwStep;
        // With a lap of 1000 frames out of 1212, t stays near 0.83 at most, so z moves about 33 of
        // the 40 units.
        const float t = static_cast<float>(dwElapsed) / static_cast<float>(dwDuration);
        for (int a = 0; a < FIELD_ACTOR_COUNT; ++a) {
            SFieldChr& c = g_GameState.m_FieldChr[a];
            const float z = Lerp(StartZ(a), StartZ(a) + kWalk, t);
            // A blocked actor keeps its old z for this frame; the next try is worked out from the
            // start position, so it does not fall behind for good.
            if (IsChrSpotFree(&c, c.m_vPos[0], c.m_vPos[1], z))
                c.m_vPos[2] = z;
            benchmark::DoNotOptimize(PutChrOnGround(&c, false));
        }
        dTotal += BenchNow() - t0;
    }
    g_dProbes = dTotal / double(state.iterations());
    state.counters["us"] = g_dProbes * 1e6;
}
BENCHMARK(BM_TimedActions_Probes);

void BM_TimedActions_Update(benchmark::State& state)
{
    PlaceActors();
    int nFrame = 0;
    double dTotal = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        if (++nFrame == kFramesPerLap) {
            nFrame = 0;
            Lap();
        }
        // The two calls together make up one frame, set against one pass of probes over all
        // actors.
        g_Script.UpdateTimedActions(0);
        g_Script.UpdateTimedActions(1);
        dTotal += BenchNow() - t0;
    }
    benchmark::DoNotOptimize(g_GameState.m_FieldChr[0].m_vPos[2]);
    const double s = dTotal / double(state.iterations());
    state.counters["us"] = s * 1e6;
    if (g_dProbes > 0)
        state.counters["over_probes"] = s / g_dProbes;
    g_pMoveOctree = nullptr;
    SetFieldGameRecord(nullptr);
}
BENCHMARK(BM_TimedActions_Update);

} // namespace
