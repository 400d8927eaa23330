// Collision queries on a synthetic map of about 50,000 triangles (rolling
// ground with walls): ground probes, wall tests and sphere sweeps through
// the octree, against a loop over every triangle in the same run (the
// answers are compared first). Also the build of the tree and its load from
// the stored bytes, against a copy of those bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "field/octree.h"

namespace {

// The ground alone gives 2 x 158 x 158 = 49,928 triangles and the walls add 7 x 8 x 2 = 112, so
// the map has 50,040 faces. The ground spans 316 units a side.
constexpr int kGrid = 158;          // 2 x 158 x 158 ground triangles
constexpr float kCell = 2.0f;
constexpr int kQueries = 64;

// Stays within -2 to 2, so walls reaching from -3 to 3 cut through the ground wherever they stand.
float Height(float x, float z) { return 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f); }

struct SMap {
    std::vector<SMapFace> faces;
    std::vector<SOctTriangle> tris;
    std::vector<BYTE> bytes;
    COctree tree;
    std::vector<D3DXVECTOR3> from, to;

    SMap()
    {
        auto add = [&](D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c) { faces.push_back(SMapFace{{a, b, c}, 0}); };
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j) {
                const float x0 = float(i) * kCell, z0 = float(j) * kCell, x1 = x0 + kCell, z1 = z0 + kCell;
                const D3DXVECTOR3 a(x0, Height(x0, z0), z0), b(x0, Height(x0, z1), z1), c(x1, Height(x1, z1), z1),
                    d(x1, Height(x1, z0), z0);
                // Both halves share the diagonal a-c and wind the same way, so (b - a) x (c - a)
                // points up for each.
                add(a, b, c);
                add(a, c, d);
            }
        // Walls facing -x every 40 units, 3 high, as 8 quads each.
        for (int w = 1; w < 8; ++w) {
            // x is 41, 81 and so on up to 281. Ground vertices lie on even x, so each wall stands
            // in the middle of a cell and not on an edge.
            const float x = float(w) * 40.0f + 1.0f;
            for (int k = 0; k < 8; ++k) {
                // Each quad is 30 long with a gap of 10 before the next, so some moves can pass
                // between them. The last ends at z = 310, still over the ground.
                const float z0 = float(k) * 40.0f, z1 = z0 + 30.0f;
                add(D3DXVECTOR3(x, -3, z0), D3DXVECTOR3(x, -3, z1), D3DXVECTOR3(x, 3, z1));
                add(D3DXVECTOR3(x, -3, z0), D3DXVECTOR3(x, 3, z1), D3DXVECTOR3(x, 3, z0));
            }
        }
        tree.Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr);
        for (const SMapFace& f : faces) {
            SOctTriangle t;
            // Faces that MakeOctTriangle rejects are left out, so tris can be shorter than faces.
            if (MakeOctTriangle(f.v[0], f.v[1], f.v[2], &t))
                tris.push_back(t);
        }
        // Short moves across the map, some of them into walls.
        unsigned s = 12345;
        // A linear congruential generator that relies on unsigned wrap-around. Bits 8 to 23 give a
        // value from 0 up to but not including 1, and the fixed seed repeats the sequence in each
        // run.
        auto rnd = [&] {
            s = s * 1103515245u + 12345u;
            return float((s >> 8) & 0xFFFF) / 65536.0f;
        };
        for (int q = 0; q < kQueries; ++q) {
            const D3DXVECTOR3 p(5 + rnd() * 300, 0, 5 + rnd() * 300);
            from.push_back(D3DXVECTOR3(p.x, Height(p.x, p.z) + 0.6f, p.z));
            // Moves go 0.5 to 3.5 towards +x, against the side the walls face. Starts lie between
            // 5 and 305 on both axes, so x ends below 308.5 and the whole move stays over the
            // ground.
            to.push_back(D3DXVECTOR3(p.x + 3.0f * rnd() + 0.5f, Height(p.x, p.z) + 0.3f, p.z + rnd() - 0.5f));
        }
    }
};

SMap& Map()
{
    // Built on the first call and deliberately not destroyed at exit. The benchmarks call Map()
    // before they read the clock, so the build does not count in their times.
    static SMap& s_Map = *new SMap;
    return s_Map;
}

float Low() { return Map().tree.GetRoot().m_vMin.y; }

// The loops over every triangle, with the tree's own start values.
bool BruteGround(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pOut)
{
    // pOut is input as well as output: the start height set here is passed on from triangle to
    // triangle with the best answer so far.
    pOut->y = Low();
    bool b = false;
    // |= does not short-circuit, so every triangle is tested even after a hit.
    for (const SOctTriangle& t : Map().tris)
        b |= t.IntersectSegment(p0, p1, pOut);
    return b;
}
bool BruteWall(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pOut)
{
    // The record is kept apart from pOut and carried through the whole loop, so each triangle is
    // tested against what earlier ones left in it.
    D3DXVECTOR3 record(0, Low(), 0);
    bool b = false;
    for (const SOctTriangle& t : Map().tris)
        b |= t.HitWall(p0, p1, &record, pOut);
    return b;
}
bool BruteSweep(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1)
{
    D3DXVECTOR3 c(0, 0, 0);
    bool b = false;
    for (const SOctTriangle& t : Map().tris)
        b |= t.SweepSphere(p0, p1, 0.5f, &c);
    return b;
}

// Gives the point 10 above p, the top of the ground probe. With Bottom it makes a vertical segment
// 20 long around the start of the move.
D3DXVECTOR3 Down(const D3DXVECTOR3& p) { return D3DXVECTOR3(p.x, p.y + 10.0f, p.z); }
D3DXVECTOR3 Bottom(const D3DXVECTOR3& p) { return D3DXVECTOR3(p.x, p.y - 10.0f, p.z); }

// The octree and the loop must agree before anything is timed.
bool SameAnswers()
{
    // The check runs once and its result is kept, so later benchmarks pay only for reading it.
    static const bool s_bSame = [] {
        const SMap& m = Map();
        for (int q = 0; q < kQueries; ++q) {
            D3DXVECTOR3 a, b, p1 = Bottom(m.from[q]), rec(0, 0, 0);
            bool bTree = m.tree.GetGroundHeight(Down(m.from[q]), &p1, &a);
            // Heights must match exactly, and on a miss too, where the loop leaves the root's
            // lowest y.
            if (bTree != BruteGround(Down(m.from[q]), p1, &b) || a.y != b.y)
                return false;
            p1 = m.to[q];
            // Cleared so that a miss which writes nothing leaves both points equal.
            a = b = D3DXVECTOR3(0, 0, 0);
            bTree = m.tree.HitWall(m.from[q], &p1, &rec, &a);
            if (bTree != BruteWall(m.from[q], p1, &b) || a != b)
                return false;
            D3DXVECTOR3 c;
            bTree = m.tree.HitSegment(m.from[q], m.to[q], 0.5f, &c, true);
            // Only hit or miss is compared for sweeps; the loop does not hand back its contact
            // point.
            if (bTree != BruteSweep(m.from[q], m.to[q]))
                return false;
        }
        return true;
    }();
    return s_bSame;
}

// Seconds per iteration of the loop, indexed by query kind. Zero means that the loop has not been
// timed.
double g_dBrute[3];

enum { kGround, kWall, kSweep };

// One kind of query over all moves, through the tree or the loop; the
// tree's run prints how much faster it was than the loop.
void Run(benchmark::State& state, int nKind, bool bTree)
{
    // This first call also builds the map, which must happen before t0 is read.
    if (!SameAnswers()) {
        state.SkipWithError("octree and brute force disagree");
        return;
    }
    const SMap& m = Map();
    const double t0 = BenchNow();
    for (auto _ : state)
        for (int q = 0; q < kQueries; ++q) {
            // Set afresh for each query because the tree takes p1 and rec through non-const
            // pointers. One iteration is all 64 queries, on both sides.
            D3DXVECTOR3 out, p1 = nKind == kGround ? Bottom(m.from[q]) : m.to[q], rec(0, 0, 0);
            bool b;
            if (bTree)
                b = nKind == kGround ? m.tree.GetGroundHeight(Down(m.from[q]), &p1, &out)
                    : nKind == kWall ? m.tree.HitWall(m.from[q], &p1, &rec, &out)
                                     : m.tree.HitSegment(m.from[q], m.to[q], 0.5f, &out, true);
            else
                b = nKind == kGround ? BruteGround(Down(m.from[q]), p1, &out)
                    : nKind == kWall ? BruteWall(m.from[q], p1, &out)
                                     : BruteSweep(m.from[q], m.to[q]);
            benchmark::DoNotOptimize(b);
            benchmark::DoNotOptimize(out);
        }
    const double s = (BenchNow() - t0) / double(state.iterations());
    if (!bTree) {
        // The library may run a benchmark several times while it settles the iteration count; the
        // last run's value stands.
        g_dBrute[nKind] = s;
        return;
    }
    // Left out when a filter ran the tree's benchmark without its loop.
    if (g_dBrute[nKind] > 0)
        state.counters["brute_over_octree"] = g_dBrute[nKind] / s;
    state.counters["triangles"] = double(m.tris.size());
}

void BM_Octree_GroundBrute(benchmark::State& s) { Run(s, kGround, false); }
void BM_Octree_Ground(benchmark::State& s) { Run(s, kGround, true); }
void BM_Octree_WallBrute(benchmark::State& s) { Run(s, kWall, false); }
void BM_Octree_Wall(benchmark::State& s) { Run(s, kWall, true); }
void BM_Octree_SweepBrute(benchmark::State& s) { Run(s, kSweep, false); }
void BM_Octree_Sweep(benchmark::State& s) { Run(s, kSweep, true); }
// Benchmarks run in the order they are registered, so each loop must come before its tree run,
// which reads g_dBrute.
BENCHMARK(BM_Octree_GroundBrute);
BENCHMARK(BM_Octree_Ground);
BENCHMARK(BM_Octree_WallBrute);
BENCHMARK(BM_Octree_Wall);
BENCHMARK(BM_Octree_SweepBrute);
BENCHMARK(BM_Octree_Sweep);

// Seconds per copy of the stored bytes, set by BM_Octree_CopyBytes and read by the load and build
// runs after it.
double g_dCopy;

void BM_Octree_CopyBytes(benchmark::State& state)
{
    const std::vector<BYTE>& bytes = Map().bytes;
    // Sizing the vector fills it with zeros, so its memory has been touched before the clock
    // starts.
    std::vector<BYTE> dst(bytes.size());
    const double t0 = BenchNow();
    for (auto _ : state) {
        std::memcpy(dst.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(dst.data());
    }
    g_dCopy = (BenchNow() - t0) / double(state.iterations());
}
BENCHMARK(BM_Octree_CopyBytes);

void BM_Octree_Load(benchmark::State& state)
{
    // A copy, since Create takes the vector by non-const reference and the shared map should stay
    // as it is.
    std::vector<BYTE> bytes = Map().bytes;
    const double t0 = BenchNow();
    for (auto _ : state) {
        // A fresh tree for each pass; its destruction at the end of the scope is timed along with
        // the load.
        COctree t;
        benchmark::DoNotOptimize(t.Create(nullptr, 0, bytes, OCT_MODE_LOAD, nullptr));
    }
    const double s = (BenchNow() - t0) / double(state.iterations());
    state.counters["ms"] = s * 1000.0;
    state.counters["bytes"] = double(bytes.size());
    if (g_dCopy > 0)
        state.counters["over_copy"] = s / g_dCopy;
}
BENCHMARK(BM_Octree_Load)->Unit(benchmark::kMillisecond);

void BM_Octree_Build(benchmark::State& state)
{
    std::vector<SMapFace> faces = Map().faces;
    std::vector<BYTE> bytes;
    const double t0 = BenchNow();
    for (auto _ : state) {
        COctree t;
        // Uses copies of the faces and its own byte buffer, so the map that the other benchmarks
        // query is not touched.
        benchmark::DoNotOptimize(t.Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
    }
    const double s = (BenchNow() - t0) / double(state.iterations());
    state.counters["ms"] = s * 1000.0;
    if (g_dCopy > 0)
        state.counters["over_copy"] = s / g_dCopy;
}
BENCHMARK(BM_Octree_Build)->Unit(benchmark::kMillisecond);

} // namespace
