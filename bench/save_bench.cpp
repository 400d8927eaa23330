// Save files of a full record: LoadSaveFile's read, check and copy
// (ReadSaveRecord) against memcpy of the record's 167,792 bytes, the checks
// and copy alone, and the whole load (sort and status rebuild) apart;
// SaveFile against a bare write, flush and rename of the same bytes, in the
// same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/file.h"
#include "script/game_state.h"
#include "script/save_file.h"
#include "testkit/save_writer.h"
#include "win_base.h"

namespace {

double g_dMemcpySeconds;
double g_dBareWriteSeconds;
std::string g_strFolder;

// A scratch user folder holding one save of a full record.
void Prepare()
{
    if (!g_strFolder.empty())
        return;
    char tmpl[] = "/tmp/vrn_save_bench_XXXXXX";
    g_strFolder = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", g_strFolder.c_str(), 1);
    testkit::FillSaveRecord(&g_GameState, 5);
    SaveFile("SVDAT001.SAV");
}

std::string NativeSavePath(const char* pszName)
{
    return g_strFolder + "/TARSIL/VR_KAZE3/" + pszName;
}

// Seconds per iteration of f.
template <class F>
double SecondsPer(benchmark::State& state, F f)
{
    const double t0 = BenchNow();
    for (auto _ : state)
        f();
    return (BenchNow() - t0) / static_cast<double>(state.iterations());
}

void Ratio(benchmark::State& state, const char* pszName, double dSeconds, double dReference)
{
    if (dReference > 0)
        state.counters[pszName] = dSeconds / dReference;
}

void BM_Save_MemcpyReference(benchmark::State& state)
{
    Prepare();
    std::vector<uint8_t> src(SAVE_FILE_SIZE, 1), dst(SAVE_FILE_SIZE);
    g_dMemcpySeconds = SecondsPer(state, [&] {
        std::memcpy(dst.data(), src.data(), SAVE_FILE_SIZE);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_Save_MemcpyReference)->Unit(benchmark::kMicrosecond);

void BM_Save_ReadCheckCopy(benchmark::State& state)
{
    Prepare();
    const std::unique_ptr<SGameState> out(new SGameState);
    const double d = SecondsPer(state, [&] { benchmark::DoNotOptimize(ReadSaveRecord("SVDAT001.SAV", out.get())); });
    Ratio(state, "over_memcpy", d, g_dMemcpySeconds);
}
BENCHMARK(BM_Save_ReadCheckCopy)->Unit(benchmark::kMicrosecond);

// The checks and the copy without the file: what the reader adds to the
// file system's own cost.
void BM_Save_CheckCopyInMemory(benchmark::State& state)
{
    Prepare();
    const std::vector<uint8_t> image = testkit::SaveImage(5);
    const double d = SecondsPer(state, [&] { benchmark::DoNotOptimize(CheckSaveImage(image.data(), image.size())); });
    Ratio(state, "over_memcpy", d, g_dMemcpySeconds);
}
BENCHMARK(BM_Save_CheckCopyInMemory)->Unit(benchmark::kMicrosecond);

void BM_Save_LoadSaveFileWithSortAndRebuild(benchmark::State& state)
{
    Prepare();
    const double d = SecondsPer(state, [] { benchmark::DoNotOptimize(LoadSaveFile("SVDAT001.SAV")); });
    Ratio(state, "over_memcpy", d, g_dMemcpySeconds);
}
BENCHMARK(BM_Save_LoadSaveFileWithSortAndRebuild)->Unit(benchmark::kMicrosecond);

void BM_Save_BareWriteReference(benchmark::State& state)
{
    Prepare();
    const std::string path = NativeSavePath("BARE.SAV"), temp = path + ".tmp";
    g_dBareWriteSeconds = SecondsPer(state, [&] {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(fd, &g_GameState, SAVE_FILE_SIZE));
        fsync(fd);
        close(fd);
        std::rename(temp.c_str(), path.c_str());
    });
}
BENCHMARK(BM_Save_BareWriteReference)->Unit(benchmark::kMicrosecond);

void BM_Save_SaveFile(benchmark::State& state)
{
    Prepare();
    const double d = SecondsPer(state, [] { benchmark::DoNotOptimize(SaveFile("SVDAT002.SAV")); });
    Ratio(state, "over_bare_write", d, g_dBareWriteSeconds);
}
BENCHMARK(BM_Save_SaveFile)->Unit(benchmark::kMicrosecond);

} // namespace
