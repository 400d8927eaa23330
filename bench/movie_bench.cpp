// Movie frames decoded and converted into a 640 x 480 32-bit surface per
// second, as a multiple of the 30 frames per second the game shows, and
// against a memcpy of one frame in the same run. The stream clock is the
// manual test clock, so frames are taken as fast as they decode.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_util.h"
#include "amstream.h"
#include "testkit/movie_writer.h"
#include "win_base.h"

namespace {

// Encodes a short synthetic movie per codec, plays it from memory through the multimedia stream
// interfaces and times each request for the next frame. Movie caches the encoded bytes, Player
// holds the stream and its 32-bit target surface, and BM_MovieFrame reopens the player whenever a
// request yields no frame. The memcpy benchmark is registered first, because its time per frame
// copy is the divisor for all three codecs.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 60;
double g_dCopySeconds;

const std::vector<uint8_t>& Movie(testkit::MovieCodec codec)
{
    // The codec's number is the index into this array, so its value has to stay below 3. Each
    // movie is encoded on first request and then reused; a failed encode leaves its entry empty
    // and is tried again on the next call.
    static std::vector<uint8_t> s_movies[3];
    std::vector<uint8_t>& m = s_movies[static_cast<int>(codec)];
    if (m.empty()) {
        testkit::MovieSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = kFrames;
        spec.codec = codec;
        // Moving diagonal bands, so every frame differs everywhere.
        spec.pixel = [](int f, int x, int y) {
            // The bands move 8 steps per frame and wrap at 256: x = 100, y = 50, frame 15 gives
            // 270, which becomes 14. This channel repeats after 32 frames, but the lowest one also
            // adds f, so all 60 frames stay different.
            const int v = (x + y + f * 8) & 255;
            return uint32_t(v << 16 | ((x ^ y) & 255) << 8 | ((y * 3 + f) & 255));
        };
        m = testkit::WriteMovie(spec);
    }
    return m;
}

// Owns one reference to each of its four interfaces. Open can be called again on the same object,
// since it closes first, and after a failed Open whatever was created stays held until Close or
// the destructor.
struct Player {
    IAMMultiMediaStream* mm = nullptr;
    IDirectDrawMediaStream* dd = nullptr;
    IDirectDrawSurface* surface = nullptr;
    IDirectDrawStreamSample* sample = nullptr;

    bool Open(const std::vector<uint8_t>& bytes)
    {
        Close();
        VrnCreateMultiMediaStream(&mm);
        mm->Initialize(STREAMTYPE_READ, 0, nullptr);
        mm->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr);
        if (FAILED(VrnMultiMediaStreamOpenMemory(mm, bytes.data(), bytes.size())))
            return false;
        IMediaStream* ms = nullptr;
        mm->GetMediaStream(MSPID_PrimaryVideo, &ms);
        ms->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&dd));
        // The queried interface holds its own reference, so this one can go at once.
        ms->Release();
        DDSURFACEDESC d{};
        d.dwSize = sizeof(d);
        dd->GetFormat(&d, nullptr, nullptr, nullptr);
        // The size comes from the stream's own format, but the depth is forced to 32 bits, so
        // delivering a frame includes the conversion to that depth.
        d.ddpfPixelFormat.dwRGBBitCount = 32;
        IDirectDraw* draw = nullptr;
        dd->GetDirectDraw(&draw);
        draw->CreateSurface(&d, &surface, nullptr);
        draw->Release();
        dd->CreateSample(surface, nullptr, 0, &sample);
        return SUCCEEDED(mm->SetState(STREAMSTATE_RUN));
    }
    void Close()
    {
        // Sample and surface are released before the stream objects they were made from. Clearing
        // each pointer makes a second call do nothing.
        for (IUnknown** pp : {reinterpret_cast<IUnknown**>(&sample), reinterpret_cast<IUnknown**>(&surface),
                              reinterpret_cast<IUnknown**>(&dd), reinterpret_cast<IUnknown**>(&mm)})
            if (*pp) {
                (*pp)->Release();
                *pp = nullptr;
            }
    }
    ~Player() { Close(); }
};

void BM_MovieFrame_MemcpyReference(benchmark::State& state)
{
    std::vector<uint8_t> a(size_t(kWidth) * kHeight * 4, 0x5A), b(a.size());
    const double t0 = BenchNow();
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    g_dCopySeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MovieFrame_MemcpyReference);

void BM_MovieFrame(benchmark::State& state)
{
    const auto codec = static_cast<testkit::MovieCodec>(state.range(0));
    const std::vector<uint8_t>& bytes = Movie(codec);
    if (bytes.empty()) {
        state.SkipWithError("the movie could not be encoded");
        return;
    }
    // The manual clock is switched on before the stream is opened and off again on each way out
    // from here, so later benchmarks do not inherit it.
    VrnClockSetManual(true);
    Player p;
    if (!p.Open(bytes)) {
        state.SkipWithError("the movie could not be opened");
        VrnClockSetManual(false);
        return;
    }
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        HRESULT hr = p.sample->Update(0, nullptr, nullptr, 0);
        seconds += BenchNow() - t0;
        // Any result other than S_OK, such as the end of the movie, brings no frame. Reopening is
        // kept out of both the library's timing and the seconds total, and the frame count is not
        // raised.
        if (hr != S_OK) {
            state.PauseTiming();
            p.Open(bytes);
            state.ResumeTiming();
            continue;
        }
        ++frames;
    }
    VrnClockSetManual(false);
    // Delivered frames are counted rather than iterations, because an iteration that reopens the
    // movie delivers none.
    state.SetItemsProcessed(frames);
    if (frames > 0) {
        const double perFrame = seconds / static_cast<double>(frames);
        // At 0.002 s per frame this shows 500 fps, about 16.7 times the 30 fps rate.
        state.counters["fps"] = 1.0 / perFrame;
        state.counters["times_30fps"] = 1.0 / perFrame / 30.0;
        if (g_dCopySeconds > 0)
            state.counters["frame_over_memcpy"] = perFrame / g_dCopySeconds;
    }
}
BENCHMARK(BM_MovieFrame)
    ->ArgName("codec")
    ->Arg(static_cast<int>(testkit::MovieCodec::Raw))
    ->Arg(static_cast<int>(testkit::MovieCodec::Mjpeg))
    ->Arg(static_cast<int>(testkit::MovieCodec::Mpeg4))
    ->Unit(benchmark::kMillisecond);

} // namespace
