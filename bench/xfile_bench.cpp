// ".x" reading: a mesh of 20000 vertices in text, binary and compressed
// form, through the file interface and the mesh loader; against strtod over
// the text's numbers and zlib's inflate of the binary body, both measured in
// this run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "d3dx8mesh.h"
#include "dxfile.h"
#include "win_base.h"

namespace {

// Builds one mesh in three encodings and times loading each from memory. Files makes the encodings
// once, and Read takes one of them through parsing and mesh creation, then reports throughput and
// the ratio to a reference time. StrtodSeconds and InflateSeconds supply those references, each
// measured once and kept. They are evaluated as arguments to Read, so they finish before its clock
// starts.
constexpr int kVerts = 20000;

struct Forms {
    std::string text, bin, compressed;
};

// Non-empty text marks the set as built, so later calls return at once. The returned strings live
// until the program exits, and callers may keep references to them.
const Forms& Files()
{
    static Forms f;
    if (!f.text.empty())
        return f;
    f.text = "xof 0302txt 0032\nMesh {\n" + std::to_string(kVerts) + ";\n";
    for (int i = 0; i < kVerts; ++i)
        f.text += std::to_string(i * 0.25) + ";" + std::to_string(i % 97 * 1.5) + ";" + std::to_string(-i * 0.125) +
                  (i + 1 < kVerts ? ";,\n" : ";;\n");
    // Consecutive vertices form a strip: face i uses i, i+1 and i+2, so 20000 vertices give 19998
    // faces.
    int faces = kVerts - 2;
    f.text += std::to_string(faces) + ";\n";
    for (int i = 0; i < faces; ++i)
        f.text += "3;" + std::to_string(i) + "," + std::to_string(i + 1) + "," + std::to_string(i + 2) +
                  (i + 1 < faces ? ";,\n" : ";;\n");
    f.text += "}\n";

    std::string& b = f.bin;
    b = "xof 0302bin 0032";
    // Tokens are 16-bit codes and counts are 32-bit, both appended in the machine's own byte
    // order, which has to be little-endian for the file to be valid.
    auto tok = [&](uint16_t t) { b.append(reinterpret_cast<const char*>(&t), 2); };
    auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    tok(1), u32(4), b += "Mesh";
    tok(10);
    tok(6), u32(1), u32(kVerts);
    tok(7), u32(kVerts * 3);
    for (int i = 0; i < kVerts; ++i) {
        float v[3] = {float(i * 0.25), float(i % 97 * 1.5), float(-i * 0.125)};
        b.append(reinterpret_cast<const char*>(v), 12);
    }
    // The count covers the whole list: one integer for the number of faces, then four per face
    // (the 3 and its indices), 1 + 19998 * 4 = 79993.
    tok(6), u32(1 + faces * 4), u32(faces);
    for (int i = 0; i < faces; ++i)
        u32(3), u32(i), u32(i + 1), u32(i + 2);
    tok(11);

    std::string body = b.substr(16);
    f.compressed = "xof 0302bzip0032";
    // The stored size includes the 16-byte header, although the header itself is not compressed.
    uint32_t total = uint32_t(b.size());
    f.compressed.append(reinterpret_cast<const char*>(&total), 4);
    // The 560008-byte body gives 17 full blocks of 32768 and a last one of 2952. Each block is a
    // raw deflate stream of its own, hence the negative window bits.
    for (size_t at = 0; at < body.size(); at += 32768) {
        size_t len = std::min<size_t>(32768, body.size() - at);
        z_stream zs{};
        deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // Blocks after the first may refer back into the previous 32768 bytes, so the reader must
        // set the same dictionary before inflating.
        if (at)
            deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(body.data() + at - 32768), 32768);
        // The spare 1024 bytes leave room for a block that does not shrink, since deflate gets a
        // single call to finish.
        std::vector<uint8_t> out(len + 1024);
        zs.next_in = (Bytef*)(body.data() + at);
        zs.avail_in = uInt(len);
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FINISH);
        size_t packed = out.size() - zs.avail_out;
        deflateEnd(&zs);
        // The second size also counts the two bytes of "CK", so a reader steps over a block by
        // adding 4 and that size.
        uint16_t sizes[2] = {uint16_t(len), uint16_t(packed + 2)};
        f.compressed.append(reinterpret_cast<const char*>(sizes), 4);
        f.compressed += "CK";
        f.compressed.append(reinterpret_cast<const char*>(out.data()), packed);
    }
    return f;
}

// Runs f at least once and repeats it until 0.3 seconds have passed, then returns the average.
template <class F>
double SecondsPerRun(F&& f)
{
    double t0 = BenchNow();
    int runs = 0;
    do {
        f();
        ++runs;
    } while (BenchNow() - t0 < 0.3);
    return (BenchNow() - t0) / runs;
}

// Every number of the text through strtod: the floor for any text reader.
double StrtodSeconds()
{
    static double s = SecondsPerRun([] {
        const std::string& t = Files().text;
        // Skips the 16-byte header, whose version digits are not mesh data.
        const char* p = t.c_str() + 16;
        double sum = 0;
        while (*p) {
            if ((*p >= '0' && *p <= '9') || *p == '-') {
                char* end;
                sum += std::strtod(p, &end);
                p = end;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
    });
    return s;
}

double InflateSeconds()
{
    static double s = SecondsPerRun([] {
        const std::string& c = Files().compressed;
        std::vector<uint8_t> out(Files().bin.size());
        // Blocks start at 20, after the header and the total size.
        size_t at = 20, produced = 0;
        while (at + 6 <= c.size()) {
            uint16_t sizes[2];
            std::memcpy(sizes, c.data() + at, 4);
            z_stream zs{};
            inflateInit2(&zs, -15);
            // Every block but the last yields exactly 32768 bytes, so once anything is produced a
            // full dictionary lies just before the write position.
            if (produced)
                inflateSetDictionary(&zs, out.data() + produced - 32768, 32768);
            zs.next_in = (Bytef*)(c.data() + at + 6);
            zs.avail_in = sizes[1] - 2;
            zs.next_out = out.data() + produced;
            zs.avail_out = sizes[0];
            inflate(&zs, Z_FINISH);
            inflateEnd(&zs);
            produced += sizes[0];
            at += 4 + sizes[1];
        }
        benchmark::DoNotOptimize(out.data());
    });
    return s;
}

void Read(benchmark::State& state, const std::string& bytes, double refSeconds, const char* refName)
{
    IDirectXFile* f = nullptr;
    DirectXFileCreate(&f);
    // Registered once, outside the timing; the loop covers only parsing, mesh creation and
    // release.
    f->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    double t0 = BenchNow();
    for (auto _ : state) {
        DXFILELOADMEMORY m{const_cast<char*>(bytes.data()), DWORD(bytes.size())};
        IDirectXFileEnumObject* e = nullptr;
        if (FAILED(f->CreateEnumObject(&m, DXFILELOAD_FROMMEMORY, &e))) {
            state.SkipWithError("parse failed");
            break;
        }
        IDirectXFileData* d = nullptr;
        e->GetNextDataObject(&d);
        LPD3DXMESH mesh = nullptr;
        DWORD nm = 0;
        if (FAILED(D3DXLoadMeshFromXof(d, D3DXMESH_SYSTEMMEM, nullptr, nullptr, nullptr, &nm, &mesh))) {
            state.SkipWithError("mesh load failed");
            break;
        }
        benchmark::DoNotOptimize(mesh->GetNumFaces());
        mesh->Release();
        d->Release();
        e->Release();
    }
    double per = (BenchNow() - t0) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["MB/s"] = double(bytes.size()) / per / 1e6;
    // A reference of 5 ms against a load of 10 ms gives 0.5, so higher is better.
    state.counters[refName] = refSeconds / per; // 1.0 = as fast as the reference alone
    f->Release();
}

void BM_XFileText(benchmark::State& state) { Read(state, Files().text, StrtodSeconds(), "x_strtod"); }
// Nothing is inflated on this path; the reference only gives it the same yardstick as the
// compressed form.
void BM_XFileBinary(benchmark::State& state) { Read(state, Files().bin, InflateSeconds(), "x_inflate"); }
void BM_XFileCompressed(benchmark::State& state) { Read(state, Files().compressed, InflateSeconds(), "x_inflate"); }

BENCHMARK(BM_XFileText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XFileBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XFileCompressed)->Unit(benchmark::kMillisecond);

} // namespace
