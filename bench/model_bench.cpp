// Updating 50 skinned models (two animated frames each: key sampling,
// combined and inverse matrices) per frame, against the bare matrix work
// of the same frames (local x parent and inverse) in the same run; and
// updating and drawing them on the device against the bare device calls
// that draw the same picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "d3dx8shader.h"
#include "render/d3dx_bindings.h"
#include "render/device_manager.h"
#include "render/obj_file.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/model_writer.h"
#include "tests/testkit/shader_programs.h"

namespace {

// Measures skinned models in two pairs, first the animation update alone and then updating and
// drawing on a device. Each reference stores its mean time per pass in a global that the benchmark
// registered after it divides by, and a zero there suppresses the ratio. The update pair needs no
// device, as its models are created with a null one. The drawing pair builds a fresh scene per
// call, which points the global device, shader table and state cache at its own device. Code that
// goes round the state cache must reset it before anything relies on it again.
double g_dBareSeconds;

std::vector<std::unique_ptr<CObjFile>> FiftyModels()
{
    testkit::ModelDesc d = testkit::MakeSkinnedModel();
    // Keys fall every 100 units from 0 to 2000, 21 per track. The child's rotation value cycles
    // through 0, 0.033 and 0.067, because t % 300 takes just the values 0, 100 and 200.
    for (DWORD t = 0; t <= 2000; t += 100) {
        d.frames[0].posKeys.push_back({t, {float(t) * 0.01f, 0, 0}});
        d.frames[0].rotKeys.push_back({t, {0, 0, 0, 1}});
        d.frames[0].children[0].rotKeys.push_back({t, {0, 0.1f * float(t % 300) / 300, 0, 1}});
    }
    const std::vector<uint8_t> image = testkit::WriteModel(d);
    std::vector<std::unique_ptr<CObjFile>> models;
    // All fifty models are created from the same serialized image, which is written once.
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
    const double t0 = BenchNow();
    for (auto _ : state)
        for (int m = 0; m < 50; ++m)
            for (int f = 0; f < 3; ++f) {
                // Each matrix builds on the one before it, and the first on the identity parent.
                // The translation (1, 2, 3) therefore reaches (3, 6, 9) at the third step, and one
                // pass makes 150 products and 150 inverses.
                D3DXMatrixMultiply(&combined[f], &local, f ? &combined[f - 1] : &parent);
                D3DXMatrixInverse(&inverse[f], nullptr, &combined[f]);
                benchmark::DoNotOptimize(inverse);
            }
    g_dBareSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Models_BareMatrices);

void BM_Models_Update50Skinned(benchmark::State& state)
{
    auto models = FiftyModels();
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    float t = 0;
    const double t0 = BenchNow();
    for (auto _ : state) {
        for (auto& m : models)
            m->Update(&id, t);
        // The clock restarts after it has passed the last key: 121 steps of 16.6 reach 2008.6,
        // that time is used for one update, and the next is 0 again.
        t = t >= 2000 ? 0 : t + 16.6f;
    }
    const double s = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dBareSeconds > 0)
        state.counters["over_bare_matrices"] = s / g_dBareSeconds;
}
BENCHMARK(BM_Models_Update50Skinned);

// ---------------------------------------------------------------------------
// Drawing

// The device and the skinning program the drawing benchmarks draw with.
struct SModelDevice : SBenchDevice {
    // Zero means that there is no usable program, either because the device is missing or because
    // assembling or creating the shader failed. SDrawScene checks it before building anything.
    DWORD hSkin = 0;

    SModelDevice()
        : SBenchDevice(320, 240, true, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED)
    {
        if (!dev)
            return;
        // The program is assembled from its source text at run time, then created with the
        // declaration that matches the vertex layout.
        const char* text = testkit::ShaderPrograms()[VS_SKIN].text;
        std::vector<DWORD> code;
        if (!AssembleShaderText(text, static_cast<UINT>(std::strlen(text)), &code) ||
            FAILED(dev->CreateVertexShader(testkit::ShaderDeclTokens(testkit::DECL_C), code.data(), &hSkin, 0)))
            hSkin = 0;
    }
};

// A character-sized skinned mesh: a 16 x 16 grid (450 triangles) in two
// subsets, the upper half on bone1, the lower on bone0.
testkit::ModelDesc GridCharacter()
{
    testkit::ModelDesc d = testkit::MakeSkinnedModel();
    testkit::ModelFrame& f = d.frames[0];
    // The second subset refers to material 1, so the first material is copied to make that index
    // exist.
    f.materials.push_back(f.materials[0]);
    testkit::ModelMesh& m = f.meshes[0];
    m.vertices.clear();
    m.indices.clear();
    m.subsets.clear();
    constexpr int N = 16;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            testkit::ModelVertex v;
            v.pos[0] = float(x) / (N - 1) - 0.5f;
            v.pos[1] = 2.0f * float(y) / (N - 1);
            v.bones[0] = 0;
            v.bones[1] = 1;
            // The weight falls row by row from 1 at the bottom to 0 at the top; row 5 gets 1 -
            // 5/15, about 0.67. Each vertex names both bones.
            v.weight = 1.0f - float(y) / (N - 1);
            v.diffuse = 0xFF8090A0u;
            m.vertices.push_back(v);
        }
    for (int half = 0; half < 2; ++half) {
        testkit::ModelSubset s;
        // The start is the number of triangles already written, so it must be read before this
        // half adds its own: 0 for the first, 210 for the second.
        s.faceStart = static_cast<uint32_t>(m.indices.size() / 3);
        s.vertexStart = 0;
        // Both subsets span all 256 vertices, since their indices count from the start of the
        // shared vertex list.
        s.vertexCount = N * N;
        s.boneIds[0] = 0;
        s.boneIds[1] = 1;
        s.material = static_cast<uint16_t>(half);
        // There are 15 rows of cells, and 15 / 2 rounds down to 7. The first half takes rows 0 to
        // 6 (210 triangles), the second rows 7 to 14 (240).
        for (int y = half ? (N - 1) / 2 : 0; y < (half ? N - 1 : (N - 1) / 2); ++y)
            for (int x = 0; x + 1 < N; ++x) {
                // Vertex a is the cell's corner with the lowest index, and both triangles share
                // the diagonal from a to a + N + 1. The first cell gives 0, 16, 17 and 0, 17, 1.
                const uint16_t a = static_cast<uint16_t>(y * N + x);
                m.indices.insert(m.indices.end(), {a, uint16_t(a + N), uint16_t(a + N + 1), a, uint16_t(a + N + 1),
                                                   uint16_t(a + 1)});
            }
        s.faceCount = static_cast<uint32_t>(m.indices.size() / 3) - s.faceStart;
        m.subsets.push_back(s);
    }
    for (DWORD t = 0; t <= 2000; t += 100) {
        f.posKeys.push_back({t, {float(t) * 0.001f, 0, 0}});
        f.rotKeys.push_back({t, {0, 0, 0, 1}});
        f.children[0].rotKeys.push_back({t, {0, 0, 0.1f * float(t % 300) / 300, 1}});
    }
    return d;
}

// Build fills this matrix. The bare benchmark reads it directly, while CObjFile::Draw gets it
// through the hook that returns its address.
D3DXMATRIX g_BenchViewProj;
const D3DXMATRIX* BenchViewProj() { return &g_BenchViewProj; }

// Fifty copies of the grid character on the device, in a 10 x 5 block.
struct SDrawScene : SModelDevice {
    std::vector<std::unique_ptr<CObjFile>> models;
    // Runs parallel to models: places[i] is the world matrix passed to models[i]->Update.
    std::vector<D3DXMATRIX> places;
    bool ok = false;

    // The tests run left to right, so Build is entered only with a device and a program. Users
    // must check ok before touching the models.
    SDrawScene() { ok = dev && hSkin && Build(); }
    ~SDrawScene()
    {
        // The models go first, while the device in the base part still exists. The shader table is
        // then cleared so that it keeps no handle belonging to this scene's device.
        models.clear();
        std::memset(g_VertexShaders, 0, sizeof(g_VertexShaders));
    }

    bool Build()
    {
        // The state cache and the global device are switched to this scene's device before any
        // model is created on it.
        BindDeviceStateCache(dev);
        g_pd3dDevice = dev;
        std::memset(g_VertexShaders, 0, sizeof(g_VertexShaders));
        g_VertexShaders[VS_SKIN] = hSkin;
        const std::vector<uint8_t> image = testkit::WriteModel(GridCharacter());
        for (int i = 0; i < 50; ++i) {
            models.push_back(std::make_unique<CObjFile>());
            if (!models.back()->Create(dev, image.data(), image.size(), "bench.x", false))
                return false;
            models.back()->SetColor(1, 1, 1, 1);
            D3DXMATRIX m;
            // Column is i % 10 and row is i / 10, so model 37 stands at x = 7 * 1.2 - 5.4 = 3.0
            // and y = 3 * 2.2 - 5.5 = 1.1.
            D3DXMatrixTranslation(&m, float(i % 10) * 1.2f - 5.4f, float(i / 10) * 2.2f - 5.5f, 0);
            places.push_back(m);
        }
        D3DXMATRIX view, proj;
        // From 16 units away, the 0.8 radian field of view shows about 6.8 units above and below
        // the centre, which takes in rows placed from y = -5.5 to 3.3.
        const D3DXVECTOR3 eye(0, 0, -16), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&proj, 0.8f, 320.0f / 240.0f, 1.0f, 100.0f);
        D3DXMatrixMultiply(&g_BenchViewProj, &view, &proj);
        return true;
    }
};

double g_dBareDrawSeconds;

// The reference: the device calls that draw the same picture, made
// directly (constants of every subset, stream, indices, one draw per
// subset), with the matrices as the last update left them.
void BM_Models_BareDraw50Skinned(benchmark::State& state)
{
    SDrawScene drawScene;
    SDrawScene* scene = &drawScene;
    if (!scene->ok) {
        state.SkipWithError("no device");
        return;
    }
    SModelDevice& bd = drawScene;
    IDirect3DDevice8* d = bd.dev;
    // One update at time 0 fills the bone matrices that the frames below read; they are not
    // animated again, so the reference holds no animation cost.
    for (size_t i = 0; i < scene->models.size(); ++i)
        scene->models[i]->Update(&scene->places[i], 0);
    auto frame = [&] {
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d->SetVertexShader(bd.hSkin);
        D3DXMATRIX t;
        // D3DX matrices are laid out for row vectors, while the shader takes one column per
        // constant register, hence the transpose.
        D3DXMatrixTranspose(&t, &g_BenchViewProj);
        d->SetVertexShaderConstant(VSC_TRANSFORM, &t, 4);
        const float c0[4] = {1, 0, 0.5f, 765.01f}, one[4] = {1, 1, 1, 1};
        d->SetVertexShaderConstant(VSC_SKIN_CONSTANTS, c0, 1);
        d->SetVertexShaderConstant(VSC_EXTRA_COLOR, one, 1);
        for (auto& m : scene->models) {
            SObjMesh& mesh = *m->m_Root.children[0]->meshes[0];
            d->SetStreamSource(0, mesh.pVB, mesh.dwVertexSize);
            d->SetIndices(mesh.pIB, 0);
            for (const SObjSubset& s : mesh.subsets) {
                // Palette slot k is looked up through the subset's bone list and takes three
                // registers, so slot 1 starts at VSC_BONES + 3. Three are enough because the
                // fourth column of an affine matrix is fixed at 0, 0, 0, 1.
                for (DWORD k = 0; k < mesh.dwPaletteSize; ++k) {
                    D3DXMATRIX b, bt;
                    D3DXMatrixMultiply(&b, &mesh.boneOffsets[s.nBoneId[k]], mesh.boneMatrices[s.nBoneId[k]]);
                    D3DXMatrixTranspose(&bt, &b);
                    d->SetVertexShaderConstant(VSC_BONES + 3 * k, &bt, 3);
                }
                // The start is given in indices, three per face: a subset starting at face 210
                // begins at index 630.
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, s.dwVertexStart, s.dwVertexCount, s.dwFaceStart * 3,
                                        s.dwFaceCount);
            }
        }
        d->EndScene();
        bd.Finish();
    };
    // One frame is drawn before the clock starts, so the cost of first use stays out of the mean.
    frame();
    const double t0 = BenchNow();
    for (auto _ : state)
        frame();
    g_dBareDrawSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    // The frames above set streams, shader and constants straight on the device, so what the
    // caches remember no longer matches it and has to be dropped.
    ResetStreamCache();
    BindDeviceStateCache(d);
}
// Real time makes the library judge a run by the wall clock, so time spent waiting for the device
// counts too.
BENCHMARK(BM_Models_BareDraw50Skinned)->UseRealTime();

// Update (animation) and CObjFile::Draw of the 50 models: pass filter,
// colour and bone constants through the state cache, blend mode.
void BM_Models_UpdateAndDraw50Skinned(benchmark::State& state)
{
    SDrawScene drawScene;
    SDrawScene* scene = &drawScene;
    if (!scene->ok) {
        state.SkipWithError("no device");
        return;
    }
    SModelDevice& bd = drawScene;
    IDirect3DDevice8* d = bd.dev;
    g_pd3dDevice = d;
    BindDeviceStateCache(d);
    // The hook must be in place before the first Draw. It is cleared at the end so that it does
    // not stay set after this benchmark.
    g_ModelHooks.pfnGetViewProj = BenchViewProj;
    g_nRenderPass = RENDER_PASS_OPAQUE;
    float t = 0;
    auto frame = [&] {
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        for (size_t i = 0; i < scene->models.size(); ++i) {
            // Update comes first because Draw uses the matrices it computes for this model at time
            // t.
            scene->models[i]->Update(&scene->places[i], t);
            scene->models[i]->Draw(d, false);
        }
        d->EndScene();
        bd.Finish();
        t = t >= 2000 ? 0 : t + 16.6f;
    };
    frame();
    const double t0 = BenchNow();
    for (auto _ : state)
        frame();
    const double s = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dBareDrawSeconds > 0)
        state.counters["over_bare_draws"] = s / g_dBareDrawSeconds;
    g_ModelHooks.pfnGetViewProj = nullptr;
}
BENCHMARK(BM_Models_UpdateAndDraw50Skinned)->UseRealTime();

} // namespace
