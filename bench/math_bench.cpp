// Matrix chains and spline walks, each timed against a plain loop doing the
// same job in the same run; the "x_plain" counter is our time over the
// plain loop's.
#include <benchmark/benchmark.h>


#include <vector>

#include "bench_util.h"
#include "core/math_util.h"

namespace {

// Times D3DXMatrixMultiply against PlainMultiply, and CSpline::GetPoint against straight-line
// interpolation. Every pass does both jobs back to back on the same input, and three clock
// readings split it into our part and the plain part. The ratio comes from these two sums, since
// the library's own time column covers both parts together.
void PlainMultiply(float* out, const float* a, const float* b)
{
    // The product is gathered here first because the chain passes the same array as out and a;
    // writing directly would overwrite elements still to be read.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    for (int i = 0; i < 16; ++i)
        out[i] = r[i];
}

std::vector<D3DXMATRIX> MakeMatrices(int n)
{
    std::vector<D3DXMATRIX> mats(n);
    for (int i = 0; i < n; ++i) {
        // Rotations keep the chain's values bounded.
        D3DXMatrixRotationYawPitchRoll(&mats[i], 0.01f * i, 0.02f * i, 0.03f * i);
        // Adds a small shift to each rotation, at most 0.063 for 64 matrices.
        mats[i]._41 = 0.001f * i;
    }
    return mats;
}

void BM_MatrixMultiplyChain(benchmark::State& state)
{
    const std::vector<D3DXMATRIX> mats = MakeMatrices(64);
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        double t0 = BenchNow();
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        for (const auto& x : mats)
            D3DXMatrixMultiply(&m, &m, &x);
        // Keeps the result in use, so the compiler cannot drop the chain that produced it.
        benchmark::DoNotOptimize(m);
        double t1 = BenchNow();
        float p[16];
        D3DXMATRIX id;
        D3DXMatrixIdentity(&id);
        // This copy falls into the plain part, just as setting m to identity falls into ours.
        for (int i = 0; i < 16; ++i)
            p[i] = static_cast<const float*>(id)[i];
        for (const auto& x : mats)
            PlainMultiply(p, p, static_cast<const float*>(x));
        benchmark::DoNotOptimize(p);
        double t2 = BenchNow();
        ours += t1 - t0;
        plain += t2 - t1;
    }
    state.counters["x_plain"] = plain > 0.0 ? ours / plain : 0.0;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mats.size()));
}
BENCHMARK(BM_MatrixMultiplyChain);

void BM_SplineWalk(benchmark::State& state)
{
    constexpr int kPoints = 99, kSteps = 1024;
    std::vector<D3DXVECTOR3> pts(kPoints);
    for (int i = 0; i < kPoints; ++i)
        pts[i] = D3DXVECTOR3(static_cast<float>(i), static_cast<float>((i * 7) % 13), static_cast<float>(i % 5));
    CSpline spline;
    // Set up once before the loop, so only the GetPoint calls are measured.
    spline.Init(pts.data(), kPoints);
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        double t0 = BenchNow();
        D3DXVECTOR3 sum(0, 0, 0), out;
        for (int k = 0; k < kSteps; ++k) {
            // Dividing by kSteps - 1 makes the parameter run from 0 to exactly 1, both ends
            // included.
            spline.GetPoint(&out, static_cast<float>(k) / (kSteps - 1));
            sum += out;
        }
        benchmark::DoNotOptimize(sum);
        double t1 = BenchNow();
        // The plain walk: straight lines between the same points.
        D3DXVECTOR3 lsum(0, 0, 0);
        for (int k = 0; k < kSteps; ++k) {
            float s = static_cast<float>(kPoints - 1) * static_cast<float>(k) / (kSteps - 1);
            int i = static_cast<int>(s);
            // At the last step s is 98, and pts[i + 1] would lie past the 99 points. Holding i at
            // 97 makes u = 1, which gives the last point, pts[98].
            if (i > kPoints - 2)
                i = kPoints - 2;
            float u = s - static_cast<float>(i);
            lsum += pts[i] + (pts[i + 1] - pts[i]) * u;
        }
        benchmark::DoNotOptimize(lsum);
        double t2 = BenchNow();
        ours += t1 - t0;
        plain += t2 - t1;
    }
    state.counters["x_plain"] = plain > 0.0 ? ours / plain : 0.0;
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_SplineWalk);

}  // namespace
