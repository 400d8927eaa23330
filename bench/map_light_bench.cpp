// Baking 64 point lights into a 100,000-vertex map model, against a plain
// loop that computes the same light sums over an array of the same
// vertices in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "field/field_record.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "render/device_manager.h"
#include "testkit/model_writer.h"

namespace {

// Lights the same generated vertices in two ways: LightLoop over a plain array, and BurnMapLight
// on a model built from that array by MapImage. SetUpLights fills the global scene light and light
// table that LightLoop reads, and both benchmarks call it before timing. The plain loop is
// registered first because it stores the time per pass that the second benchmark divides by.
constexpr int kMeshes = 2;
constexpr int kSide = 224; // 224 x 224 = 50,176 vertices a mesh
constexpr int kLights = 64;

double g_dLoopSeconds;

struct SVertex {
    float p[3];
    float n[3];
    DWORD dwDiffuse, dwSpecular;
};

float VertexHeight(int x, int z) { return 0.3f * std::sin(0.1f * float(x)) * std::cos(0.13f * float(z)); }

std::vector<SVertex> Vertices()
{
    std::vector<SVertex> v;
    for (int m = 0; m < kMeshes; ++m)
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x) {
                SVertex s;
                // The second mesh starts at x = 224 * 0.5 = 112, right beside the first, which
                // ends at 111.5.
                s.p[0] = float(x) * 0.5f + float(m) * kSide * 0.5f;
                s.p[1] = VertexHeight(x, z);
                s.p[2] = float(z) * 0.5f;
                // This normal is slightly longer than 1, so the light loop has to divide by its
                // length.
                s.n[0] = 0.1f;
                s.n[1] = 1.0f;
                s.n[2] = -0.05f;
                // The colour varies with the position: x = 1, z = 2 gives 0xFF010280. Both
                // coordinates stay below 224, so the masks cut nothing off.
                s.dwDiffuse = 0xFF000000u | DWORD(x & 0xFF) << 16 | DWORD(z & 0xFF) << 8 | 0x80;
                s.dwSpecular = 0xFF202020u;
                v.push_back(s);
            }
    return v;
}

void SetUpLights()
{
    // The reset comes first so that it cannot undo the mode and overflow set next.
    ResetSceneLight();
    g_SceneLight.dwMode = SCENE_LIGHT_LINEAR;
    g_SceneLight.fOverflow = 0.5f;
    for (int i = 0; i < kLights; ++i) {
        SMapLight& l = g_MapLights[i];
        // An 8 by 8 grid, 28 apart in x and 14 in z; light 9 stands at (28, 2, 14). With a range
        // of 20 the reach of neighbouring lights overlaps.
        l.vPos = D3DXVECTOR3(float(i % 8) * 28.0f, 2.0f, float(i / 8) * 14.0f);
        // For i up to 63 all three colours fit a byte: red ends at 163, green at 137, blue at 189.
        l.byRed = BYTE(100 + i);
        l.byGreen = BYTE(200 - i);
        l.byBlue = BYTE(i * 3);
        l.fIntensity = 0.8f;
        l.fRange = 20.0f;
        l.wFlags = (i & 1) ? MAP_LIGHT_BY_NORMAL : 0;
    }
    g_wMapLightCount = kLights;
}

// The same sums, written out over the plain array.
void LightLoop(std::vector<SVertex>& v, const std::vector<SVertex>& base)
{
    const SSceneLight& s = g_SceneLight;
    // Reads from base and writes only to v, so repeated passes start from the unlit colours
    // instead of adding light to light.
    for (size_t k = 0; k < v.size(); ++k) {
        const SVertex& b = base[k];
        float a[3], sp[3];
        for (int c = 0; c < 3; ++c) {
            // The shift is 16, 8 and 0 for c = 0, 1 and 2, which takes red, green and blue in that
            // order.
            a[c] = float((b.dwDiffuse >> (16 - 8 * c)) & 0xFF) * s.fColor[c];
            sp[c] = float((b.dwSpecular >> (16 - 8 * c)) & 0xFF) * s.fColor[c];
        }
        for (int i = 0; i < kLights; ++i) {
            const SMapLight& l = g_MapLights[i];
            const float dx = l.vPos.x - b.p[0], dy = l.vPos.y - b.p[1], dz = l.vPos.z - b.p[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Falls in a straight line from 1 at the light to 0 at its range. At distance 5 of 20
            // this is 0.75, and an intensity of 0.8 makes it 0.6, so a red of 100 adds 60. Testing
            // for a zero range first avoids dividing by it.
            float f = (l.fRange == 0.0f || d > l.fRange) ? 0.0f : 1.0f - d / l.fRange;
            f *= l.fIntensity;
            if (l.wFlags & MAP_LIGHT_BY_NORMAL) {
                // Dividing the dot product by both lengths gives the cosine between normal and
                // light direction. A vertex exactly at the light has no direction and counts as
                // facing it.
                const float nl = std::sqrt(b.n[0] * b.n[0] + b.n[1] * b.n[1] + b.n[2] * b.n[2]) * d;
                const float cs = nl > 0 ? (b.n[0] * dx + b.n[1] * dy + b.n[2] * dz) / nl : 1.0f;
                // Maps the cosine from -1..1 to 0..1: a light from the side counts half, one from
                // behind not at all.
                f *= (1.0f + cs) * 0.5f;
            }
            a[0] += l.byRed * f;
            a[1] += l.byGreen * f;
            a[2] += l.byBlue * f;
        }
        DWORD dd = b.dwDiffuse & 0xFF000000, ss = 0xFF000000;
        for (int c = 0; c < 3; ++c) {
            // Must use a[c] before it is clamped. A sum of 355 adds (355 - 255) * 0.5 = 50 to the
            // specular channel, while a sum below 255 takes some away.
            sp[c] += (a[c] - 255.0f) * s.fOverflow;
            const float ac = a[c] > 255 ? 255 : (a[c] < 0 ? 0 : a[c]);
            const float sc = sp[c] > 255 ? 255 : (sp[c] < 0 ? 0 : sp[c]);
            // The clamped value fits eight bits, so it cannot spill into the next channel. The
            // cast drops the fraction.
            dd |= DWORD(ac) << (16 - 8 * c);
            ss |= DWORD(sc) << (16 - 8 * c);
        }
        v[k].dwDiffuse = dd;
        v[k].dwSpecular = ss;
    }
}

void BM_MapLight_PlainLoop(benchmark::State& state)
{
    SetUpLights();
    const std::vector<SVertex> base = Vertices();
    std::vector<SVertex> v = base;
    const double t0 = BenchNow();
    for (auto _ : state) {
        LightLoop(v, base);
        benchmark::DoNotOptimize(v.data());
    }
    g_dLoopSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MapLight_PlainLoop)->Unit(benchmark::kMillisecond);

// The map: two 50,176-vertex static meshes in one frame.
std::vector<uint8_t> MapImage()
{
    const std::vector<SVertex> v = Vertices();
    testkit::ModelDesc d;
    testkit::ModelFrame f;
    f.name = "map";
    f.materials.emplace_back();
    for (int m = 0; m < kMeshes; ++m) {
        testkit::ModelMesh mesh;
        mesh.name = "ground";
        for (int k = 0; k < kSide * kSide; ++k) {
            // Vertices lists one mesh after the other, so mesh m begins at m * 50,176.
            const SVertex& s = v[size_t(m) * kSide * kSide + size_t(k)];
            testkit::ModelVertex mv;
            std::memcpy(mv.pos, s.p, sizeof(mv.pos));
            std::memcpy(mv.normal, s.n, sizeof(mv.normal));
            mv.diffuse = s.dwDiffuse;
            mv.specular = s.dwSpecular;
            mesh.vertices.push_back(mv);
        }
        // A single triangle is the whole index list, yet the subset spans all the mesh's vertices.
        mesh.indices = {0, 1, 2};
        testkit::ModelSubset sub;
        sub.faceCount = 1;
        sub.vertexCount = kSide * kSide;
        mesh.subsets.push_back(sub);
        f.meshes.push_back(mesh);
    }
    d.frames.push_back(f);
    return testkit::WriteModel(d);
}

void BM_MapLight_BurnMapLight(benchmark::State& state)
{
    SBenchDevice device(64, 64, false, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    if (!device.dev) {
        state.SkipWithError("no device");
        return;
    }
    // The global device is replaced for this benchmark and put back at the end.
    IDirect3DDevice8* pSaved = g_pd3dDevice;
    g_pd3dDevice = device.dev;
    const std::vector<uint8_t> image = MapImage();
    auto model = std::make_unique<CObjFile>();
    if (!model->Create(device.dev, image.data(), image.size(), "map.x", false)) {
        state.SkipWithError("map model");
        return;
    }
    SetUpLights();
    // BurnMapLight takes no arguments; the model and the lights reach it through globals, which
    // must be set before the loop.
    g_pMapModel = model.get();
    const double t0 = BenchNow();
    for (auto _ : state)
        BurnMapLight();
    const double s = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dLoopSeconds > 0)
        state.counters["over_plain_loop"] = s / g_dLoopSeconds;
    // Cleared before the model is destroyed, so the global never points at a deleted object.
    g_pMapModel = nullptr;
    model.reset();
    g_pd3dDevice = pSaved;
}
BENCHMARK(BM_MapLight_BurnMapLight)->Unit(benchmark::kMillisecond);

} // namespace
