// Mesh import: a 100 x 100 quad ground (20,000 triangles, two materials)
// read, converted and written as a model image, whole and cut into grid
// pieces; against reading the same source alone (file interface and mesh
// loader), measured in this run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "d3dx8mesh.h"
#include "dxfile.h"
#include "render/d3d_file.h"
#include "win_base.h"

namespace {

// Writes one generated ground mesh to a temporary text .x file and times two ways through it.
// ReadAlone only enumerates the file and loads its mesh, while Import has CD3DFile read the same
// file and write a model image from it. Both take the file from SourcePath, which creates it on
// the first call. Import divides its time per pass by ReadAloneSeconds, a figure measured once and
// shared by the whole and the divided run.
constexpr int kQuads = 100;

const std::string& SourcePath()
{
    static std::string path;
    // A filled path doubles as the "already written" mark, so later calls return without touching
    // the disk.
    if (!path.empty())
        return path;
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir ? dir : "/tmp") + "/vrn_importer_bench_" + std::to_string(getpid()) + ".x";
    std::string t = "xof 0302txt 0032\nFrame Ground {\nMesh G {\n";
    const int n = kQuads;
    t += std::to_string((n + 1) * (n + 1)) + ";\n";
    // Vertices go out row by row, which gives vertex (i, j) the index j * 101 + i that the faces
    // below count on. The last entry closes the array with ";;", the others end in ";,".
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            t += std::to_string(i * 0.6) + ";" + std::to_string((i * 7 + j * 3) % 11 * 0.1) + ";" +
                 std::to_string(j * 0.6) + (j == n && i == n ? ";;\n" : ";,\n");
    t += std::to_string(2 * n * n) + ";\n";
    std::string attrib = "2; " + std::to_string(2 * n * n) + ";\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // p is the quad's first corner. Quad (0, 0) becomes the triangles 0,101,1 and
            // 1,101,102, which share the edge 1-101 and wind the same way.
            const int p = j * (n + 1) + i;
            const bool last = j == n - 1 && i == n - 1;
            t += "3;" + std::to_string(p) + "," + std::to_string(p + n + 1) + "," + std::to_string(p + 1) + ";,3;" +
                 std::to_string(p + 1) + "," + std::to_string(p + n + 1) + "," + std::to_string(p + n + 2) +
                 (last ? ";;\n" : ";,\n");
            // Materials alternate in strips ten quads wide: columns 0 to 9 use 0, columns 10 to 19
            // use 1. Two entries are added per quad, one for each triangle, to match the 2 * n * n
            // announced in the list's head.
            const char* m = (i / 10) % 2 ? "1" : "0";
            attrib += std::string(m) + "," + m + (last ? ";;\n" : ",");
        }
    t += "MeshMaterialList {\n" + attrib +
         "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"grass.bmp\"; } }\n"
         "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"stone.bmp\"; } }\n}\n}\n}\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(t.data(), 1, t.size(), f);
        std::fclose(f);
    }
    // Registered after path was constructed, so at exit this runs before path is destroyed and can
    // still read it.
    std::atexit([] { std::remove(path.c_str()); });
    return path;
}

// The source through the file interface and the mesh loader only.
bool ReadAlone()
{
    IDirectXFile* f = nullptr;
    DirectXFileCreate(&f);
    // The generated text declares no templates of its own, so they have to be registered before
    // the file is enumerated.
    f->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    IDirectXFileEnumObject* e = nullptr;
    bool ok = false;
    if (SUCCEEDED(f->CreateEnumObject(const_cast<char*>(SourcePath().c_str()), DXFILELOAD_FROMFILE, &e))) {
        IDirectXFileData* frame = nullptr;
        if (SUCCEEDED(e->GetNextDataObject(&frame))) {
            IDirectXFileObject* o = nullptr;
            IDirectXFileData* mesh = nullptr;
            // The mesh is the frame's only child in the generated text, so the first object is the
            // one wanted. QueryInterface adds a reference, hence both mesh and o are released.
            if (SUCCEEDED(frame->GetNextObject(&o)) &&
                SUCCEEDED(o->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&mesh)))) {
                LPD3DXSKINMESH skin = nullptr;
                LPD3DXBUFFER adj = nullptr, mats = nullptr, names = nullptr, xf = nullptr;
                DWORD nm = 0;
                ok = SUCCEEDED(D3DXLoadSkinMeshFromXof(mesh, D3DXMESH_SYSTEMMEM, nullptr, &adj, &mats, &names, &xf,
                                                       &nm, &skin));
                // The pointers start as null, so outputs the loader did not fill are skipped here.
                for (IUnknown* p : {static_cast<IUnknown*>(skin), static_cast<IUnknown*>(adj),
                                    static_cast<IUnknown*>(mats), static_cast<IUnknown*>(names),
                                    static_cast<IUnknown*>(xf)})
                    if (p)
                        p->Release();
                mesh->Release();
            }
            if (o)
                o->Release();
            frame->Release();
        }
        e->Release();
    }
    f->Release();
    return ok;
}

double ReadAloneSeconds()
{
    // Measured on the first call only. The first ReadAlone is not timed and takes the cost of
    // creating the source file. The loop then runs until half a second has passed: at 0.2 s a read
    // it stops after three runs, at 0.6 s, and returns 0.2.
    static double s = [] {
        ReadAlone();
        const double t0 = BenchNow();
        int runs = 0;
        do {
            ReadAlone();
            ++runs;
        } while (BenchNow() - t0 < 0.5);
        return (BenchNow() - t0) / runs;
    }();
    return s;
}

void Import(benchmark::State& state, bool bDivide)
{
    // Has to come before t0, so that neither the reference runs nor the writing of the source file
    // count as import time.
    const double ref = ReadAloneSeconds();
    std::vector<BYTE> image;
    const double t0 = BenchNow();
    for (auto _ : state) {
        CD3DFile importer;
        if (FAILED(importer.Create(nullptr, SourcePath().c_str())) || !importer.WriteImage(&image, bDivide)) {
            state.SkipWithError("import failed");
            break;
        }
        benchmark::DoNotOptimize(image.data());
    }
    // The lower bound of 1 keeps the division defined if no iteration was counted.
    const double per = (BenchNow() - t0) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["image_MB"] = double(image.size()) / 1e6;
    state.counters["x_read_alone"] = per / ref; // 1.0 = no dearer than reading the source
}

// Shows the plain read as a row of its own. The ratio in Import does not depend on it, since
// ReadAloneSeconds takes its own measurement.
void BM_ImportReadAlone(benchmark::State& state)
{
    for (auto _ : state)
        if (!ReadAlone()) {
            state.SkipWithError("read failed");
            break;
        }
}
void BM_ImportWhole(benchmark::State& state) { Import(state, false); }
void BM_ImportDivided(benchmark::State& state) { Import(state, true); }

BENCHMARK(BM_ImportReadAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDivided)->Unit(benchmark::kMillisecond);

} // namespace
