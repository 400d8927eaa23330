// BZ decoding of a 16 MiB mixed corpus through each chunk kind, against
// zlib's inflate of the same corpus and memcpy, all measured in this run;
// and the time to read 63 full archive directories.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/bz_decode.h"
#include "testkit/archive_writer.h"
#include "testkit/bz_encoder.h"
#include "win_base.h"

namespace {

using Bytes = std::vector<uint8_t>;
// 16,777,216 bytes. The speeds below divide by 1e6, so one pass over the corpus counts as about
// 16.8 MB.
constexpr size_t kCorpusSize = 16u << 20;

// Seconds on the performance counter. Only differences between two calls mean anything.
double Seconds()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Blocks of the kinds of data the archives hold, interleaved.
const Bytes& Corpus()
{
    // Built on the first call and kept, so callers can hold the reference. The fixed seed gives
    // the same bytes in every run, which keeps the compressed sizes comparable.
    static Bytes v;
    if (!v.empty())
        return v;
    std::mt19937 rng(42);
    v.reserve(kCorpusSize);
    static const char* words[] = {"\x82\xa0\x82\xa2", "wind ", "ring ", "\x81\x40", "battle ", "@c01", "\r\n", "field "};
    for (int block = 0; v.size() < kCorpusSize; ++block) {
        // Blocks are 64 KiB, so the corpus has 256 of them, 32 for each value of block % 8. Text,
        // pictures and records take a quarter each, runs and random bytes an eighth each.
        const size_t end = std::min(kCorpusSize, v.size() + 65536);
        switch (block % 8) {
        case 0:
        case 1:  // script and table text
            while (v.size() < end) {
                const char* w = words[rng() % 8];
                v.insert(v.end(), w, w + std::strlen(w));
            }
            break;
        case 2:
        case 3:  // 16-bit pictures: flat areas, gradients, a little noise
            for (size_t i = 0; v.size() + 1 < end; ++i) {
                const size_t x = i % 256, y = i / 256 + static_cast<size_t>(block);
                // Rows fall in bands of 16, and every third band is flat 0xF000. Elsewhere the
                // column gives the second hex digit and the row the third: x = 64, y = 17 gives
                // 0xF210.
                uint16_t px = (y / 16 % 3 == 0) ? 0xF000 : static_cast<uint16_t>(0xF000 | ((x / 32) << 8) | ((y % 16) << 4));
                // About one pixel in 16 has its low four bits disturbed, which breaks up the long
                // matches.
                if (rng() % 16 == 0)
                    px ^= static_cast<uint16_t>(rng() & 0x0F);
                v.push_back(static_cast<uint8_t>(px));
                v.push_back(static_cast<uint8_t>(px >> 8));
            }
            break;
        case 4:  // runs and zero padding
            while (v.size() < end)
                v.insert(v.end(), 1 + rng() % 600, static_cast<uint8_t>(rng() % 3));
            break;
        case 5:
        case 6: {  // model and map records: repeated structures with varying fields
            while (v.size() < end) {
                // Only bytes 8, 12 and 13 change from record to record, so most of each one
                // repeats at a distance of 32.
                uint8_t rec[32] = {0x3F, 0x80, 0, 0, 0, 0, 0x80, 0x3F};
                rec[8] = static_cast<uint8_t>(rng() % 4);
                rec[12] = static_cast<uint8_t>(rng());
                rec[13] = static_cast<uint8_t>(rng());
                v.insert(v.end(), rec, rec + 32);
            }
            break;
        }
        default:  // already compressed data
            while (v.size() < end)
                v.push_back(static_cast<uint8_t>(rng()));
        }
        // Words, runs and records are added whole and can pass the block's end. Cutting the excess
        // makes the next block start on a 64 KiB boundary.
        v.resize(std::min(v.size(), end));
    }
    v.resize(kCorpusSize);
    return v;
}

// Encodes the corpus once per mode and keeps the result. A mode other than ByteCoded shares the
// bit-coded buffer, so a third mode would need a buffer of its own.
const Bytes& Encoded(testkit::BZMode mode)
{
    static Bytes byteCoded, bitCoded;
    Bytes& e = mode == testkit::BZMode::ByteCoded ? byteCoded : bitCoded;
    if (e.empty())
        e = testkit::EncodeBZ(Corpus(), {.mode = mode});
    return e;
}

const Bytes& Deflated()
{
    static Bytes z;
    if (z.empty()) {
        // The buffer first gets zlib's worst-case size. compress2 then puts the real length in n,
        // and the second resize cuts the buffer to it.
        uLongf n = compressBound(kCorpusSize);
        z.resize(n);
        if (compress2(z.data(), &n, Corpus().data(), kCorpusSize, Z_DEFAULT_COMPRESSION) != Z_OK)
            std::abort();
        z.resize(n);
    }
    return z;
}

// out must already have the corpus size, since n goes in as the room available and comes back as
// the bytes written. A failure aborts, as every x_inflate figure rests on this path.
void Inflate(Bytes& out)
{
    uLongf n = out.size();
    if (uncompress(out.data(), &n, Deflated().data(), Deflated().size()) != Z_OK || n != kCorpusSize)
        std::abort();
}

// With no capacity (as most loads are made) no copy may write ahead of the
// output, so the decoder takes its exact copies throughout.
bool Decode(const Bytes& in, Bytes& out, bool capacity)
{
    // UnpackBZ takes the addresses of its pointers, so it is given local copies. A decode counts
    // as good only if it also reports the full corpus size.
    BYTE* o = out.data();
    const BYTE* i = in.data();
    DWORD n = 0;
    return UnpackBZ(&o, out.data() + out.size(), &i, in.data() + in.size(), &n, capacity) && n == kCorpusSize;
}

// MB/s of the reference paths, measured once per run.
template <typename F>
double MeasureMBs(F f)
{
    // The untimed first call takes the cost of building the lazy corpus and streams and of
    // touching the output pages. Five timed rounds follow, about 83.9 MB: in 0.1 s that would be
    // 839 MB/s.
    f();
    const int rounds = 5;
    const double t0 = Seconds();
    for (int r = 0; r < rounds; ++r)
        f();
    return rounds * static_cast<double>(kCorpusSize) / (Seconds() - t0) / 1e6;
}

double InflateMBs()
{
    // Zero means not measured yet. Later calls return the stored figure, so all benchmarks of a
    // run are compared with the same one.
    static double mbs = 0;
    if (mbs == 0) {
        Bytes out(kCorpusSize);
        mbs = MeasureMBs([&] { Inflate(out); });
    }
    return mbs;
}

double MemcpyMBs()
{
    static double mbs = 0;
    if (mbs == 0) {
        Bytes out(kCorpusSize);
        mbs = MeasureMBs([&] {
            std::memcpy(out.data(), Corpus().data(), kCorpusSize);
            benchmark::DoNotOptimize(out.data());
        });
    }
    return mbs;
}

// seconds must cover all iterations of the state. An x_ counter above 1 means faster than that
// reference, and ratio% is the stored size against the corpus, so smaller is tighter.
void Report(benchmark::State& state, double seconds, size_t stored)
{
    const double mbs = static_cast<double>(state.iterations()) * kCorpusSize / seconds / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCorpusSize));
    state.counters["MB/s"] = mbs;
    state.counters["x_inflate"] = mbs / InflateMBs();
    state.counters["x_memcpy"] = mbs / MemcpyMBs();
    state.counters["ratio%"] = 100.0 * static_cast<double>(stored) / kCorpusSize;
}

void BM_BZDecode(benchmark::State& state, testkit::BZMode mode, bool capacity)
{
    // The input and both reference speeds are made ready before the clock starts, so their
    // first-use cost stays out of the decoder's time.
    const Bytes& in = Encoded(mode);
    Bytes out(kCorpusSize);
    InflateMBs();
    MemcpyMBs();
    const double t0 = Seconds();
    for (auto _ : state) {
        if (!Decode(in, out, capacity))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, Seconds() - t0, in.size());
    // Compared after the timing, so the check costs the result nothing. It sees the output of the
    // last iteration.
    if (out != Corpus())
        state.SkipWithError("decoded bytes differ");
}
BENCHMARK_CAPTURE(BM_BZDecode, byte_coded, testkit::BZMode::ByteCoded, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BZDecode, bit_coded, testkit::BZMode::BitCoded, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BZDecode, byte_coded_no_capacity, testkit::BZMode::ByteCoded, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BZDecode, bit_coded_no_capacity, testkit::BZMode::BitCoded, false)
    ->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state)
{
    Bytes out(kCorpusSize);
    MemcpyMBs();
    const double t0 = Seconds();
    for (auto _ : state) {
        Inflate(out);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, Seconds() - t0, Deflated().size());
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

void BM_Memcpy16M(benchmark::State& state)
{
    Bytes out(kCorpusSize);
    const double t0 = Seconds();
    for (auto _ : state) {
        std::memcpy(out.data(), Corpus().data(), kCorpusSize);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, Seconds() - t0, kCorpusSize);
}
BENCHMARK(BM_Memcpy16M)->Unit(benchmark::kMillisecond);

// 63 directories of 4000 entries each (about 9 MB), as start-up reads them.
void BM_LoadArchiveDirs(benchmark::State& state)
{
    // mkdtemp writes the final name into this array, so it has to be writable.
    char tmpl[] = "/tmp/vrn_bench_dirs_XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = tmpl;
    testkit::ArchiveWriter w;
    for (int a = 0; a < ARCHIVE_COUNT; ++a)
        for (int i = 0; i < 4000; ++i)
            w.AddRaw(a, "E" + std::to_string(i) + ".BIN", Bytes{4, 0, 1, 0xAA, 0});
    w.Write(folder);
    // The variable is set before the program folder is reset, and the end of the function undoes
    // both in the same order.
    setenv("VRN_GAME_DIR", folder.c_str(), 1);
    VrnResetProgramDir();
    std::vector<BYTE> table(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> read(ARCHIVE_READ_BUFFER_SIZE);
    // The archive code works in these two vectors until the call with nulls below, which must come
    // before they go out of scope.
    SetArchiveWorkAreas(table.data(), read.data(), ARCHIVE_READ_BUFFER_SIZE);
    for (auto _ : state) {
        LoadArchiveDirs();
        benchmark::DoNotOptimize(table.data());
    }
    // 62 is the last of the 63 archives, so its count shows that the reading got to the end.
    if (GetArchiveEntryCount(62) != 4000)
        state.SkipWithError("directories not read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ARCHIVE_DIR_TABLE_SIZE);
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    // The files go first, named 00 to 3e in hex, because a folder can be removed only once it is
    // empty.
    for (int a = 0; a < ARCHIVE_COUNT; ++a) {
        char name[32];
        std::snprintf(name, sizeof(name), "/VRN_DT%02x.DIR", a);
        std::remove((folder + name).c_str());
        std::snprintf(name, sizeof(name), "/VRN_DT%02x.DAT", a);
        std::remove((folder + name).c_str());
    }
    std::remove(folder.c_str());
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
}
BENCHMARK(BM_LoadArchiveDirs)->Unit(benchmark::kMillisecond);

} // namespace
