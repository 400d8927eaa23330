// Shader programs through the device: assembling and compiling the 18-program
// set, and the per-draw cost of switching programs. Each prints its ratio
// against the fixed-function path measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "d3d8.h"
#include "d3dx8shader.h"
#include "tests/testkit/shader_programs.h"

namespace {

// A fresh 64 x 64 device, so that every program is compiled anew.
struct Device : SBenchDevice {
    Device() : SBenchDevice(64, 64, true, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED) {}
};

uint8_t g_vertices[3 * 64];  // zeros: enough for every layout used here

// Draws once with 18 fixed-function states that each need a program of
// their own (format x lighting x colour operation).
void DrawFixedFunctionSet(IDirect3DDevice8* dev)
{
    const DWORD fvfs[3] = {D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE,
                           D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1};
    const UINT strides[3] = {16, 28, 40};
    const DWORD ops[3] = {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_ADD};
    dev->BeginScene();
    for (int f = 0; f < 3; ++f)
        for (int l = 0; l < 2; ++l)
            for (int o = 0; o < 3; ++o) {
                dev->SetRenderState(D3DRS_LIGHTING, l);
                dev->SetTextureStageState(0, D3DTSS_COLOROP, ops[o]);
                dev->SetVertexShader(fvfs[f]);
                dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, g_vertices, strides[f]);
            }
    dev->EndScene();
}

const UINT kDeclStride[4] = {28, 40, 48, 20};

// Assembles the set, creates it on the device and draws once with each
// program (the GL compile happens at the first draw).
void AssembleAndDrawSet(IDirect3DDevice8* dev, double* assembleSeconds)
{
    const testkit::ShaderSource* progs = testkit::ShaderPrograms();
    DWORD handles[18] = {};
    const double t0 = BenchNow();
    for (int i = 0; i < 18; ++i) {
        LPD3DXBUFFER code = nullptr;
        if (D3DXAssembleShader(progs[i].text, static_cast<UINT>(std::strlen(progs[i].text)), 0, nullptr, &code,
                               nullptr) == S_OK) {
            dev->CreateVertexShader(testkit::ShaderDeclTokens(progs[i].decl),
                                    static_cast<const DWORD*>(code->GetBufferPointer()), &handles[i], 0);
            code->Release();
        }
    }
    if (assembleSeconds)
        *assembleSeconds += (BenchNow() - t0);
    dev->BeginScene();
    for (int i = 0; i < 18; ++i) {
        dev->SetVertexShader(handles[i]);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, g_vertices, kDeclStride[progs[i].decl]);
    }
    dev->EndScene();
    for (DWORD h : handles)
        if (h)
            dev->DeleteVertexShader(h);
}

double SecondsPer(int reps, void (*fn)(IDirect3DDevice8*))
{
    double total = 0;
    for (int r = 0; r < reps; ++r) {
        Device d;
        if (!d.dev)
            return 0;
        const double t0 = BenchNow();
        fn(d.dev);
        d.Finish();
        total += (BenchNow() - t0);
    }
    return total / reps;
}

void BM_ShaderSetAssembleAndCompile(benchmark::State& state)
{
    // Reference: as many fixed-function programs, compiled on a fresh device.
    const double reference = SecondsPer(3, DrawFixedFunctionSet);
    double total = 0, assemble = 0;
    int64_t n = 0;
    for (auto _ : state) {
        Device d;
        if (!d.dev) {
            state.SkipWithError("no device");
            return;
        }
        const double t0 = BenchNow();
        AssembleAndDrawSet(d.dev, &assemble);
        d.Finish();
        double s = (BenchNow() - t0);
        state.SetIterationTime(s);
        total += s;
        ++n;
    }
    if (n && reference > 0 && total > 0) {
        state.counters["x_fixed_function"] = total / n / reference;
        state.counters["assemble_share"] = assemble / total;
        state.counters["ffp_set_ms"] = reference * 1000.0;
    }
}
BENCHMARK(BM_ShaderSetAssembleAndCompile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

// Assembly and translation alone (no GL), per program.
void BM_ShaderAssembleOnly(benchmark::State& state)
{
    const testkit::ShaderSource* progs = testkit::ShaderPrograms();
    int i = 0;
    for (auto _ : state) {
        LPD3DXBUFFER code = nullptr;
        D3DXAssembleShader(progs[i].text, static_cast<UINT>(std::strlen(progs[i].text)), 0, nullptr, &code, nullptr);
        benchmark::DoNotOptimize(code);
        if (code)
            code->Release();
        i = (i + 1) % 18;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShaderAssembleOnly);

constexpr int kDraws = 180;

D3DMATRIX Translation(float x)
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = x;
    return m;
}

// Argument: how many programs the draws cycle through (1: no switching).
void BM_ShaderSwitchPerDraw(benchmark::State& state)
{
    const int programs = static_cast<int>(state.range(0));
    Device d;
    if (!d.dev) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice8* dev = d.dev;
    const testkit::ShaderSource* progs = testkit::ShaderPrograms();
    DWORD handles[18] = {};
    for (int i = 0; i < 18; ++i) {
        LPD3DXBUFFER code = nullptr;
        D3DXAssembleShader(progs[i].text, static_cast<UINT>(std::strlen(progs[i].text)), 0, nullptr, &code, nullptr);
        dev->CreateVertexShader(testkit::ShaderDeclTokens(progs[i].decl),
                                static_cast<const DWORD*>(code->GetBufferPointer()), &handles[i], 0);
        code->Release();
    }
    float consts[11][4];
    for (int r = 0; r < 11; ++r)
        for (int k = 0; k < 4; ++k)
            consts[r][k] = 0.1f * (r + k);
    const D3DMATRIX worlds[2] = {Translation(0.0f), Translation(1.0f)};
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

    // Per object the fixed path gets a world matrix, a program its constants
    // (c2-c12 as the meshes load them).
    auto fixedFrame = [&]() {
        dev->BeginScene();
        for (int i = 0; i < kDraws; ++i) {
            dev->SetTransform(D3DTS_WORLD, &worlds[i & 1]);
            dev->SetVertexShader(fvf);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, g_vertices, 16);
        }
        dev->EndScene();
        d.Finish();
    };
    auto shaderFrame = [&]() {
        dev->BeginScene();
        for (int i = 0; i < kDraws; ++i) {
            const int p = i % programs;
            consts[0][0] = static_cast<float>(i);
            dev->SetVertexShader(handles[p]);
            dev->SetVertexShaderConstant(2, consts, 11);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, g_vertices, kDeclStride[progs[p].decl]);
        }
        dev->EndScene();
        d.Finish();
    };
    fixedFrame();  // compile everything first
    shaderFrame();
    double reference = 0;
    for (int r = 0; r < 10; ++r) {
        const double t0 = BenchNow();
        fixedFrame();
        reference += (BenchNow() - t0);
    }
    reference /= 10;
    double total = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        shaderFrame();
        total += (BenchNow() - t0);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    if (reference > 0 && state.iterations()) {
        state.counters["x_fixed_function"] = total / static_cast<double>(state.iterations()) / reference;
        state.counters["ffp_draw_us"] = reference / kDraws * 1e6;
    }
    for (DWORD h : handles)
        if (h)
            dev->DeleteVertexShader(h);
}
BENCHMARK(BM_ShaderSwitchPerDraw)->Arg(1)->Arg(18)->Unit(benchmark::kMicrosecond);

}  // namespace
