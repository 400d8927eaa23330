// The carry-over search over 1,010 saves none of which is a clear save:
// SearchClearSave against plain POSIX reads of the same files, in the same
// run. Prints the search time over the reference time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/app_state.h"
#include "menu/carry_over.h"
#include "menu/save_list.h"
#include "win_base.h"

namespace {

// Mean seconds of one pass of plain reads over the files, kept here by the reference benchmark for
// the search benchmark to divide by. It stays 0 if the reference was filtered out of the run.
double g_dReferenceSeconds;
std::string g_Folder;
std::vector<std::string> g_Paths;

void Prepare()
{
    // Both benchmarks call this; a filled path list means the files already exist, so they time
    // the same set.
    if (!g_Paths.empty())
        return;
    char tmpl[] = "/tmp/vrn_carry_bench_XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    const std::string root = tmpl;
    // The environment is changed before the program folder is reset, so that a lookup made after
    // the reset sees the new values.
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("VRN_GAME_DIR", root.c_str(), 1);
    g_szProgramDir[0] = 0;
    VrnResetProgramDir();
    g_Folder = root + "/data/TARSIL/VR_KAZE3/";
    std::filesystem::create_directories(g_Folder);
    // Ordinary saves: the clear flag is not set.
    auto image = std::make_unique<SGameState>();
    std::memset(static_cast<void*>(image.get()), 0x11, sizeof(SGameState));
    for (int p = 0; p < SAVE_PAGE_COUNT; ++p)
        for (int s = 0; s < SAVE_ROWS; ++s) {
            const std::string path = g_Folder + MakeSaveFileName(p, s);
            FILE* f = std::fopen(path.c_str(), "wb");
            // A short write aborts too, since the reference needs SAVE_FILE_SIZE bytes from each
            // file.
            if (!f || std::fwrite(image.get(), 1, sizeof(SGameState), f) != sizeof(SGameState))
                std::abort();
            std::fclose(f);
            g_Paths.push_back(path);
        }
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(g_Folder).parent_path().parent_path().parent_path()); });
}

void BM_CarryOverSearch_PlainReadReference(benchmark::State& state)
{
    Prepare();
    // Allocated once, outside the timed part, which then holds only open, read and close.
    std::vector<char> buffer(SAVE_FILE_SIZE);
    double dSeconds = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        for (const std::string& path : g_Paths) {
            const int fd = open(path.c_str(), O_RDONLY);
            if (fd < 0 || read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()))
                std::abort();
            close(fd);
        }
        dSeconds += BenchNow() - t0;
        benchmark::DoNotOptimize(buffer.data());
    }
    // The library may call this function several times with growing iteration counts; the last
    // call's mean stands.
    g_dReferenceSeconds = dSeconds / static_cast<double>(state.iterations());
}
// Registered ahead of the search, because benchmarks run in registration order by default and the
// search needs this result.
BENCHMARK(BM_CarryOverSearch_PlainReadReference)->Unit(benchmark::kMillisecond);

void BM_CarryOverSearch(benchmark::State& state)
{
    Prepare();
    double dSeconds = 0;
    for (auto _ : state) {
        int p = -1, s = -1;
        const double t0 = BenchNow();
        const bool bFound = SearchClearSave(false, &p, &s);
        dSeconds += BenchNow() - t0;
        if (bFound)
            std::abort();
    }
    // Mean search time over mean reference time: 6 ms against 4 ms gives 1.5. Without a reference
    // the counter is left out.
    if (g_dReferenceSeconds > 0)
        state.counters["search_over_reference"] = dSeconds / static_cast<double>(state.iterations()) / g_dReferenceSeconds;
}
BENCHMARK(BM_CarryOverSearch)->Unit(benchmark::kMillisecond);

} // namespace
