// One frame of the configuration tool's main dialog (events, timers, the
// ImGui drawing of every control of the shown page, present) against a bare
// clear and present of the same window in the same run. Prints dialog frame
// time over bare frame time.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_util.h"
#include "config_tool/tool_shell.h"
#include "config_tool/tool_view.h"

namespace {

double g_dBareSeconds;

// The tool's window and main dialog, opened for one benchmark and closed
// again before it returns.
struct SOpenTool {
    std::string home;
    bool ok = false;

    SOpenTool()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        char tmpl[] = "/tmp/vrn_tool_bench_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        home = tmpl;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        ok = InitToolView() && CreateMainDialog() != nullptr;
    }
    ~SOpenTool()
    {
        if (g_hMainDlg)
            DestroyDialogModel(g_hMainDlg);
        ShutdownToolView();
        if (!home.empty())
            std::filesystem::remove_all(home);
    }
    SOpenTool(const SOpenTool&) = delete;
    SOpenTool& operator=(const SOpenTool&) = delete;
};

void BM_ToolFrame_BareReference(benchmark::State& state)
{
    SOpenTool tool;
    if (!tool.ok) {
        state.SkipWithError("no tool window");
        return;
    }
    SDL_Window* w = GetToolViewWindow();
    const double t0 = BenchNow();
    for (auto _ : state) {
        glClearColor(0.9f, 0.9f, 0.85f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(w);
        // The rasteriser may defer work; both loops wait for every frame.
        glFinish();
    }
    g_dBareSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ToolFrame_BareReference);

void BM_ToolFrame(benchmark::State& state)
{
    SOpenTool tool;
    if (!tool.ok) {
        state.SkipWithError("no tool window");
        return;
    }
    const double t0 = BenchNow();
    for (auto _ : state) {
        RunToolFrame();
        glFinish();
    }
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (g_dBareSeconds > 0)
        state.counters["frame_over_bare"] = seconds / g_dBareSeconds;
}
BENCHMARK(BM_ToolFrame);

}  // namespace
