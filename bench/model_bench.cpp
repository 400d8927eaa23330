// Updating 50 skinned models (two animated frames each: key sampling,
// combined and inverse matrices) per frame, against the bare matrix work
// of the same frames (local x parent and inverse) in the same run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <vector>

#include "testkit/model_writer.h"
#include "render/obj_file.h"

namespace {

double g_dBareSeconds;

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::vector<std::unique_ptr<CObjFile>> FiftyModels()
{
    testkit::ModelDesc d = testkit::MakeSkinnedModel();
    for (DWORD t = 0; t <= 2000; t += 100) {
        d.frames[0].posKeys.push_back({t, {float(t) * 0.01f, 0, 0}});
        d.frames[0].rotKeys.push_back({t, {0, 0, 0, 1}});
        d.frames[0].children[0].rotKeys.push_back({t, {0, 0.1f * float(t % 300) / 300, 0, 1}});
    }
    const std::vector<uint8_t> image = testkit::WriteModel(d);
    std::vector<std::unique_ptr<CObjFile>> models;
    for (int i = 0; i < 50; ++i) {
        models.push_back(std::make_unique<CObjFile>());
        models.back()->Create(nullptr, image.data(), image.size(), "bench.x", false);
    }
    return models;
}

void BM_Models_BareMatrices(benchmark::State& state)
{
    D3DXMATRIX local, parent, combined[3], inverse[3];
    D3DXMatrixTranslation(&local, 1, 2, 3);
    D3DXMatrixIdentity(&parent);
    const double t0 = Now();
    for (auto _ : state)
        for (int m = 0; m < 50; ++m)
            for (int f = 0; f < 3; ++f) {
                D3DXMatrixMultiply(&combined[f], &local, f ? &combined[f - 1] : &parent);
                D3DXMatrixInverse(&inverse[f], nullptr, &combined[f]);
                benchmark::DoNotOptimize(inverse);
            }
    g_dBareSeconds = (Now() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Models_BareMatrices);

void BM_Models_Update50Skinned(benchmark::State& state)
{
    auto models = FiftyModels();
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    float t = 0;
    const double t0 = Now();
    for (auto _ : state) {
        for (auto& m : models)
            m->Update(&id, t);
        t = t >= 2000 ? 0 : t + 16.6f;
    }
    const double s = (Now() - t0) / static_cast<double>(state.iterations());
    if (g_dBareSeconds > 0)
        state.counters["over_bare_matrices"] = s / g_dBareSeconds;
}
BENCHMARK(BM_Models_Update50Skinned);

} // namespace
