// One logic step of the field world (16 party members walking the trail,
// 48 monster symbols wandering and chasing, the contact and talk tests, the
// camera's follow) on a map of about 50,000 triangles, against replaying
// the octree queries that same step makes, timed in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "field/actor_move.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/map_cache.h"
#include "field/monster_symbol.h"
#include "field/octree.h"

namespace {

constexpr int kGrid = 158; // 2 x 158 x 158 ground triangles
// The ground is 158 x 2 = 316 units on a side, so the party's start at (150, 150) lies near the
// middle, well away from the edges.
constexpr float kCell = 2.0f;
constexpr int kParty = 16;
constexpr int kSymbols = 48;

// Both the ground's corners and the characters' starting heights come from this one function, so
// everybody starts close to the surface.
float Height(float x, float z) { return 0.5f * std::sin(x * 0.05f) * std::cos(z * 0.07f); }

// The record hook returns pointers into this array, so it has to outlive every step.
SMonsterRecord g_Records[kSymbols];

// The whole world, built once and walked until it is in motion. Save() keeps that state and
// Restore() brings it back, so every timed step starts from the same point.
struct SWorld {
    std::vector<SMapFace> faces;
    std::vector<BYTE> bytes;
    COctree tree;
    std::unique_ptr<SGameState> pState = std::make_unique<SGameState>();
    std::unique_ptr<SGameState> pSnapshot = std::make_unique<SGameState>();
    std::unique_ptr<CFollowTrail> pTrail = std::make_unique<CFollowTrail>();
    CCamera camera;
    std::vector<SOctQuery> queries;

    SWorld()
    {
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j) {
                const float x0 = float(i) * kCell, z0 = float(j) * kCell, x1 = x0 + kCell, z1 = z0 + kCell;
                // The two triangles share the diagonal from a to c and run round it in the same
                // direction. Neighbouring cells compute identical corners, so the ground has no
                // cracks.
                const D3DXVECTOR3 a(x0, Height(x0, z0), z0), b(x0, Height(x0, z1), z1), c(x1, Height(x1, z1), z1),
                    d(x1, Height(x1, z0), z0);
                faces.push_back(SMapFace{{a, b, c}, 0});
                faces.push_back(SMapFace{{a, c, d}, 0});
            }
        tree.Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr);

        SGameState& g = *pState;
        for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
            g.m_FieldActor[i].m_wFlags = ACTOR_FREE;
            g.m_FieldChr[i].m_wKind = 0x80;
            g.m_FieldChr[i].m_dwIndex = static_cast<DWORD>(i);
        }
        for (int i = 0; i < kParty; ++i) {
            SFieldActor& a = g.m_FieldActor[i];
            SFieldChr& c = g.m_FieldChr[i];
            a.m_wFlags = i ? ACTOR_FOLLOWER : 0;
            c.m_wKind = 0x4000;
            c.m_fRadius = 0.3f;
            // The leader stands at z 150 and each follower one unit further back: member 5 at z
            // 145.
            c.m_vPos[0] = 150;
            c.m_vPos[1] = Height(150, 150 - i);
            c.m_vPos[2] = 150.0f - float(i);
            c.m_wChipClass = 8;
        }
        // Symbols in a ring round the party, some near enough to see it.
        for (int k = 0; k < kSymbols; ++k) {
            const int n = kParty + k;
            // 48 steps of 7.5 degrees make one full circle, at radii from 6 to 21. Symbol 10
            // stands at 75 degrees, 18 units out.
            const float h = float(k) * 7.5f * 0.017453292f, r = 6.0f + float(k % 6) * 3.0f;
            SMonsterRecord& rec = g_Records[k];
            rec = {};
            // Spawn positions are whole thousandths of a unit. x and z come first because the
            // height is taken at the rounded position, and the character is then placed from these
            // same numbers.
            rec.nSpawn[0] = int((150 + std::sin(h) * r) * 1000);
            rec.nSpawn[2] = int((150 + std::cos(h) * r) * 1000);
            rec.nSpawn[1] = int(Height(rec.nSpawn[0] * 0.001f, rec.nSpawn[2] * 0.001f) * 1000);
            rec.wHomeDir = static_cast<WORD>(k * 30 % 360);
            rec.wBtlSet = static_cast<WORD>(k);
            g.m_FieldActor[n].m_wFlags = ACTOR_MONSTER;
            g.m_FieldActor[n].m_wMoveState = 0xFFFF;
            SFieldChr& c = g.m_FieldChr[n];
            c.m_wKind = 0;
            c.m_fRadius = 0.3f;
            c.m_vPos[0] = rec.nSpawn[0] * 0.001f;
            c.m_vPos[1] = rec.nSpawn[1] * 0.001f;
            c.m_vPos[2] = rec.nSpawn[2] * 0.001f;
        }
        g_FieldScriptHooks = {};
        g_FieldScriptHooks.pfnGetPartyCount = [] { return kParty; };
        g_FieldScriptHooks.pfnIsQuartzInParty = [](int) { return false; };
        g_FieldScriptHooks.pfnIsEventRunning = [] { return false; };
        g_FieldScriptHooks.pfnGetNpcCount = [] { return 0; };
        g_FieldScriptHooks.pfnGetMonsterCount = [] { return kSymbols; };
        g_FieldScriptHooks.pfnGetMonsterRecord = [](int n) -> const SMonsterRecord* { return &g_Records[n]; };
        g_FieldScriptHooks.pfnGetBtlSet = [](WORD id, SSymbolBtlSet* p) {
            // The type repeats every six ids, just as the ring radius repeats every six symbols.
            static const WORD kTypes[] = {0, 1, 2, 4, 0, 2};
            *p = {0, 12000, 120, kTypes[id % 6]};
            return true;
        };
        g_FieldScriptHooks.pfnGetPointCount = [] { return 0; };
        SetFieldGameRecord(pState.get());
        SetFieldGameState(&pState->m_dwFlags, &pState->m_dwFlags2);
        g_pMoveOctree = &tree;
        g_pScrollOctree = &tree;
        g_FrameTimer.m_bPaused = 0;
        // A fixed delta makes a step's work independent of how fast the machine runs.
        g_FrameTimer.m_fFrameDelta = 16.0f;
        g_FollowTrail.Reset(0);
        g_Camera.SetParamBlock(nullptr);
        g_Camera.SetYawRange(0, 360);
        g_Camera.SetTarget(150, 0, 150);
        g_Camera.FollowActor(0);
        // The held keys keep the leader walking in each step, with the followers behind.
        g_dwKeyHold = KEY_UP | KEY_RIGHT;
        // Walk a while so the trail, the symbols and the camera are under
        // way, then keep that state for every timed step.
        SeedRandom(1);
        for (int i = 0; i < 120; ++i)
            Step();
        Save();
    }
    // Movement comes first, so the symbols, the contact and talk tests and finally the camera work
    // with this step's positions.
    static void Step()
    {
        UpdateFieldMovement();
        UpdateMonsterSymbols();
        benchmark::DoNotOptimize(FindNearestMonster());
        g_nTalkTarget = FindTalkTarget();
        g_Camera.Update(false);
    }
    void Save()
    {
        std::memcpy(static_cast<void*>(pSnapshot.get()), pState.get(), sizeof(SGameState));
        std::memcpy(static_cast<void*>(pTrail.get()), &g_FollowTrail, sizeof(CFollowTrail));
        camera = g_Camera;
    }
    void Restore()
    {
        std::memcpy(static_cast<void*>(pState.get()), pSnapshot.get(), sizeof(SGameState));
        std::memcpy(static_cast<void*>(&g_FollowTrail), pTrail.get(), sizeof(CFollowTrail));
        // m_pNext points into the trail's own array, so it is set again from the restored write
        // index.
        g_FollowTrail.m_pNext = &g_FollowTrail.m_Points[g_FollowTrail.m_nWrite];
        g_Camera = camera;
        // The assignment above also copied a parameter pointer. It is reset first, and then the
        // saved values are written through it.
        g_Camera.SetParamBlock(nullptr);
        *g_Camera.m_pParam = camera.m_DefaultParam;
        // The same seed each time gives each restored step the same random choices, so the logged
        // queries match those of the timed step.
        SeedRandom(7);
    }
};

SWorld& World()
{
    // Both benchmarks share this object, and it is never deleted: global pointers and hooks refer
    // to it until the program ends.
    static SWorld& s_World = *new SWorld;
    return s_World;
}

double g_dReplay;

void Replay(const std::vector<SOctQuery>& queries)
{
    for (const SOctQuery& q : queries) {
        // The ground and wall queries take p1 through a pointer and could write to it. A fresh
        // copy keeps the logged query unchanged for the next replay.
        D3DXVECTOR3 p1 = q.p1, out(0, 0, 0), rec(0, 0, 0);
        bool b = false;
        switch (q.eKind) {
        case OCTQ_HIT_SEGMENT: b = q.pTree->HitSegment(q.p0, q.p1, q.r, &out, q.bReset); break;
        case OCTQ_IS_BLOCKED: b = q.pTree->IsBlocked(q.p0, q.p1, q.r); break;
        case OCTQ_GROUND: b = q.pTree->GetGroundHeight(q.p0, &p1, &out); break;
        case OCTQ_WALL: b = q.pTree->HitWall(q.p0, &p1, &rec, &out); break;
        }
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(out);
    }
}

void BM_FieldStep_OctreeReplay(benchmark::State& state)
{
    SWorld& w = World();
    w.Restore();
    // The library may call this benchmark more than once, and queries of an earlier call must not
    // stay in the list.
    w.queries.clear();
    g_pOctQueryLog = &w.queries;
    SWorld::Step();
    // Logging has to stop before the replay, whose own queries would otherwise be added to the
    // list it is walking.
    g_pOctQueryLog = nullptr;
    double dTotal = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        Replay(w.queries);
        dTotal += BenchNow() - t0;
    }
    g_dReplay = dTotal / double(state.iterations());
    state.counters["queries"] = double(w.queries.size());
}
BENCHMARK(BM_FieldStep_OctreeReplay);

void BM_FieldStep(benchmark::State& state)
{
    SWorld& w = World();
    double dTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.Restore();
        state.ResumeTiming();
        // The benchmark adds up its own time round Step() alone, as the replay does round its
        // queries, so the ratio leaves out Restore() and the pausing.
        const double t0 = BenchNow();
        SWorld::Step();
        dTotal += BenchNow() - t0;
    }
    const double s = dTotal / double(state.iterations());
    state.counters["us"] = s * 1e6;
    if (g_dReplay > 0)
        state.counters["over_replay"] = s / g_dReplay;
}
BENCHMARK(BM_FieldStep);

} // namespace
