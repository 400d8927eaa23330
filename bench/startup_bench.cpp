// Start-up time and resident memory of the whole program on the sample
// folder, each in a process of its own (bench/probe/).
//
// Start-up: the time from making the process to the first title frame,
// less the logo movie's own length, against the bare program of the
// platform layer that opens the same window and device and presents one
// frame, in the same run; prints where the game's time went.
//
// Memory: the anonymous resident memory at the peak of a battle, reached
// through the field, against the work areas' 74.5 MB; prints the memory
// after each stage and the owners at the peak.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "child_process.h"

namespace {

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The sample's logo movie's length in seconds.
double LogoMovieSeconds()
{
    const std::string path = std::string(VRN_SAMPLE_DATA_DIR) + "/vrn_3_logo.avi";
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0)
        return 0.0;
    double d = 0.0;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->duration > 0)
        d = static_cast<double>(fmt->duration) / AV_TIME_BASE;
    avformat_close_input(&fmt);
    return d;
}

// The time of the first start-up step of that name, 0 when missing.
double StepTime(const SChildRun& run, const char* pszStep)
{
    auto range = run.lines.equal_range("step");
    for (auto it = range.first; it != range.second; ++it) {
        std::istringstream in(it->second);
        double t = 0;
        std::string name;
        in >> t;
        std::getline(in >> std::ws, name);
        if (name == pszStep)
            return t;
    }
    return 0.0;
}

// Where the game's time went, each span the median over the runs.
void PrintStartUpSpans(const std::vector<SChildRun>& runs)
{
    const struct {
        const char* pszLabel;
        const char* pszFrom;
        const char* pszTo;
    } kSpans[] = {
        {"to main", nullptr, "main"},
        {"log, work areas, settings, archives", "main", "CreateDirectX8"},
        {"window and device", "CreateDirectX8", "InitBackBaffer"},
        {"render targets, work textures", "InitBackBaffer", "ClearState"},
        {"sound, input, resources", "ClearState", "PlayMovie"},
        {"logo movie", "PlayMovie", "Loading"},
        {"loading picture's work", "Loading", "TopLoop"},
        {"title's first frame", "TopLoop", "title_frame"},
    };
    auto at = [](const SChildRun& g, const char* key) {
        if (!key)
            return g.dSpawned;
        if (std::strcmp(key, "main") == 0 || std::strcmp(key, "title_frame") == 0)
            return g.Number(key);
        return StepTime(g, key);
    };
    std::printf("start-up spans, medians (s):");
    for (const auto& s : kSpans) {
        std::vector<double> v;
        for (const SChildRun& g : runs)
            v.push_back(at(g, s.pszTo) - at(g, s.pszFrom));
        std::printf(" %s %.3f;", s.pszLabel, Median(v));
    }
    std::printf("\n");
}

// Runs of the bare program and the game alternate, so that both see the
// machine alike; the ratio is of the medians.
void BM_StartUp_TitleOverBare(benchmark::State& state)
{
    const double dMovie = LogoMovieSeconds();
    std::vector<double> bare, game;
    std::vector<SChildRun> runs;
    for (auto _ : state) {
        const SChildRun b = RunSampleChild(VRN_BARE_START_PATH, {});
        const SChildRun g = RunSampleChild(VRN_GAME_PROBE_PATH, {"title"});
        if (!b.bOk || !g.bOk || g.Number("title_frame") <= 0) {
            state.SkipWithError(!b.bOk ? b.strError.c_str() : !g.bOk ? g.strError.c_str() : "no title frame");
            return;
        }
        bare.push_back(b.Number("frame") - b.dSpawned);
        game.push_back(g.Number("title_frame") - g.dSpawned - dMovie);
        state.SetIterationTime(game.back());
        runs.push_back(g);
    }
    const double dBare = Median(bare), dGame = Median(game);
    state.counters["bare_s"] = dBare;
    state.counters["title_less_movie_s"] = dGame;
    state.counters["movie_s"] = dMovie;
    state.counters["over_bare"] = dGame / dBare;
    std::printf("start-up: first title frame %.3f s after the process began, less the logo movie's %.3f s, "
                "is %.2f times the bare window and device's %.3f s (medians of %zu runs)\n",
                dGame + dMovie, dMovie, dGame / dBare, dBare, runs.size());
    PrintStartUpSpans(runs);
}
BENCHMARK(BM_StartUp_TitleOverBare)->Iterations(BenchIterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);

double Mb(double nBytes) { return nBytes / 1e6; }

void BM_Memory_BattlePeakOverWorkAreas(benchmark::State& state)
{
    SChildRun run;
    for (auto _ : state) {
        run = RunSampleChild(VRN_GAME_PROBE_PATH, {"battle"});
        if (!run.bOk) {
            state.SkipWithError(run.strError.c_str());
            return;
        }
        state.SetIterationTime(BenchNow() - run.dSpawned);
    }
    const double dWork = run.Number("work_areas"), dAnon = run.Number("peak_anon");
    if (dWork <= 0 || dAnon <= 0) {
        state.SkipWithError("no figures");
        return;
    }
    state.counters["peak_anon_MB"] = Mb(dAnon);
    state.counters["over_work_areas"] = dAnon / dWork;
    std::printf("memory: anonymous resident %.1f MB at the battle's peak, %.2f times the work areas' %.1f MB\n",
                Mb(dAnon), dAnon / dWork, Mb(dWork));
    std::printf("memory after each stage (MB):");
    auto range = run.lines.equal_range("stage");
    for (auto it = range.first; it != range.second; ++it) {
        std::istringstream in(it->second);
        double n = 0;
        std::string name;
        in >> n;
        std::getline(in >> std::ws, name);
        std::printf(" %s %.1f;", name.c_str(), Mb(n));
    }
    std::printf("\n");
    const double dResident = run.Number("peak_work_resident"), dPixels = run.Number("peak_pixels"),
                 dBuffers = run.Number("peak_buffers"), dGl = run.Number("peak_gl"), dHeap = run.Number("peak_heap");
    const double dOtherHeap = dHeap - dWork - dPixels - dBuffers - dGl;
    std::printf("memory at the peak by owner (MB): work areas %.1f resident of %.1f; device pixels kept in memory "
                "%.1f; device vertex and index data %.1f; GL storage of textures, targets and buffers %.1f; "
                "other heap in use %.1f; the rest (stacks, driver, libraries) %.1f\n",
                Mb(dResident), Mb(dWork), Mb(dPixels), Mb(dBuffers), Mb(dGl), Mb(dOtherHeap),
                Mb(dAnon - dResident - dPixels - dBuffers - dGl - dOtherHeap));
}
BENCHMARK(BM_Memory_BattlePeakOverWorkAreas)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
