// Texture loading from picture files: a 1024 x 1024 PNG and JPEG and a
// 640 x 480 BMP with a colour key through D3DXCreateTextureFromFileInMemoryEx
// (decoding, conversion and upload), against a memcpy of the decoded pixels
// measured in the same run; the decoding alone is shown beside it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_util.h"
#include "d3dx8tex.h"
#include "platform/image_reader.h"
#include "testkit/image_writer.h"

namespace {

struct Picture {
    unsigned w, h;
    std::vector<uint8_t> bytes;
};

const Picture& Png()
{
    static const Picture p{1024, 1024, testkit::WritePng(1024, 1024, testkit::TestPattern(1024, 1024), false)};
    return p;
}
const Picture& Jpeg()
{
    static const Picture p{1024, 1024, testkit::WriteJpeg(1024, 1024, testkit::TestPattern(1024, 1024), 90)};
    return p;
}
const Picture& Bmp()
{
    static const Picture p{640, 480, testkit::WriteBmp24(640, 480, testkit::TestPattern(640, 480))};
    return p;
}

template <class F>
double SecondsPerRun(F&& f)
{
    const double t0 = BenchNow();
    int runs = 0;
    do {
        f();
        ++runs;
    } while (BenchNow() - t0 < 0.2);
    return (BenchNow() - t0) / runs;
}

// Seconds to copy the decoded pixels of a w x h picture once.
double MemcpySeconds(unsigned w, unsigned h)
{
    std::vector<DWORD> src(static_cast<size_t>(w) * h, 0x12345678), dst(src.size());
    return SecondsPerRun([&] {
        memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    });
}

// Seconds to decode the file alone, without the texture.
double DecodeSeconds(const Picture& pic)
{
    return SecondsPerRun([&] {
        vrn_d3dx::Image img;
        std::string err;
        benchmark::DoNotOptimize(vrn_d3dx::DecodeImage(pic.bytes.data(), pic.bytes.size(), &img, &err));
    });
}

void Load(benchmark::State& state, const Picture& pic, D3DCOLOR colourKey)
{
    SBenchDevice d(64, 64, false, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
    if (!d.dev) {
        state.SkipWithError("no device");
        return;
    }
    const double ref = MemcpySeconds(pic.w, pic.h);
    const double t0 = BenchNow();
    for (auto _ : state) {
        IDirect3DTexture8* t = nullptr;
        if (D3DXCreateTextureFromFileInMemoryEx(d.dev, pic.bytes.data(), static_cast<UINT>(pic.bytes.size()),
                                                D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                D3DX_FILTER_NONE, D3DX_FILTER_NONE, colourKey, nullptr, nullptr,
                                                &t) != D3D_OK) {
            state.SkipWithError("load failed");
            break;
        }
        t->Release();
    }
    const double per = (BenchNow() - t0) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["file_kB"] = static_cast<double>(pic.bytes.size()) / 1e3;
    state.counters["Mpixel/s"] = pic.w * pic.h / per / 1e6;
    state.counters["x_memcpy"] = per / ref;  // times the cost of copying the pixels
    state.counters["decode_x_memcpy"] = DecodeSeconds(pic) / ref;
}

void BM_TextureFromPng1024(benchmark::State& state) { Load(state, Png(), 0); }
void BM_TextureFromJpeg1024(benchmark::State& state) { Load(state, Jpeg(), 0); }
void BM_TextureFromBmp640x480Keyed(benchmark::State& state) { Load(state, Bmp(), 0xFFFF00FF); }

BENCHMARK(BM_TextureFromPng1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureFromJpeg1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureFromBmp640x480Keyed)->Unit(benchmark::kMillisecond);

} // namespace
