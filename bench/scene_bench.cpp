// Loading a scene of 112 NPCs without its map: the scene file and two
// script files read from the archives, the sections bound and the actors
// placed, against reading the same three files alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/app_state.h"
#include "core/archive.h"
#include "field/camera.h"
#include "script/game_state.h"
#include "script/scene.h"
#include "testkit/archive_writer.h"
#include "testkit/scene_writer.h"
#include "win_base.h"

namespace {

constexpr int kArchive = 0x31;
constexpr int kNpcs = 112;

// Scratch archive folder with one scene and its two script files, shared by both benchmarks. The
// archive code is handed raw pointers into dirTable and readBuffer, so neither vector may be
// resized or freed while they are set.
struct SSceneFolder {
    std::string folder;
    std::vector<BYTE> dirTable = std::vector<BYTE>(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> readBuffer = std::vector<BYTE>(ARCHIVE_READ_BUFFER_SIZE);
    std::vector<DWORD> ids;  // the scene first
    // Set last in the constructor, so an early return leaves it false and the benchmarks skip.
    bool ok = false;

    SSceneFolder()
    {
        char tmpl[] = "/tmp/vrn_bench_scene_XXXXXX";
        if (!mkdtemp(tmpl) || !g_Script.Init())
            return;
        folder = tmpl;
        testkit::ArchiveWriter w;
        // Two script files of ordinary commands.
        std::vector<DWORD> extra;
        for (int s = 1; s <= 2; ++s) {
            testkit::ScriptAsm a;
            // Work indices wrap at 128: function 130 adds 130 to work 2.
            for (int f = 0; f < 200; ++f)
                a.Function(f).Cmd("set_work", {f % 128, testkit::ScriptExpr().Work(f % 128).Push(f).Apply(12)}).Cmd(
                    "end_thread");
            extra.push_back(testkit::AddSceneFile(w, kArchive, "S" + std::to_string(s) + "._SN", a.Build()));
        }
        testkit::SceneSpec spec;
        spec.mapFolder = "MAP25";
        spec.mapFile = "m.x";
        // The scene names its scripts by archive id, so both files are added before the scene is
        // built.
        spec.scriptIds[1] = static_cast<int32_t>(extra[0]);
        spec.scriptIds[2] = static_cast<int32_t>(extra[1]);
        for (int i = 0; i < kNpcs; ++i) {
            // A grid 12 wide. The integer division picks the row: NPC 25 stands at 1, 2, and the
            // last row holds only NPCs 108 to 111.
            spec.npcs.push_back(testkit::SceneNpcAt(float(i % 12), 0, float(i / 12), 0, i % 8, -1, -1, 1, i));
            spec.npcNames.push_back("Villager" + std::to_string(i));
        }
        spec.monsters.push_back(testkit::SceneMonsterAt(3, 0, 3, 1));
        for (int i = 0; i < 16; ++i)
            spec.boxes.push_back(testkit::SceneBox({i * 1000, 0, 0}, {i * 1000 + 500, 2000, 500}, 0, 1, i));
        ids.push_back(testkit::AddSceneFile(w, kArchive, "SCENE._SN", testkit::BuildSceneFile(spec, [](testkit::ScriptAsm& a) {
                                                a.Function(0).Cmd("end_thread");
                                            })));
        ids.insert(ids.end(), extra.begin(), extra.end());
        // Order matters: the files must be on disk, the game folder pointed at them and the work
        // areas set before the directories are loaded.
        w.Write(folder);
        setenv("VRN_GAME_DIR", folder.c_str(), 1);
        VrnResetProgramDir();
        SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
        g_Camera.SetParamBlock(&g_GameState.m_CameraParam);
        // Empties every party slot, then fills the first, so the party is the same on each run.
        for (DWORD& d : g_GameState.m_dwParty)
            d = CHR_NONE;
        g_GameState.m_dwParty[0] = 0;
        ok = true;
    }
    ~SSceneFolder()
    {
        // Detached here because the vectors are freed right after this body.
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

SSceneFolder& Folder()
{
    // Built on the first call, which both benchmarks make before starting their clock, so setup is
    // never timed.
    static SSceneFolder s;
    return s;
}

// Stays 0 until BM_Scene_ReadFilesOnly has run. If that one is filtered out, the load benchmark
// omits its ratio.
double g_dReadSeconds = 0;

void BM_Scene_ReadFilesOnly(benchmark::State& state)
{
    SSceneFolder& f = Folder();
    if (!f.ok) {
        state.SkipWithError("no archives");
        return;
    }
    std::vector<BYTE> buf(SCRIPT_SLOT_SIZE);
    const double t0 = BenchNow();
    // One iteration reads all three files, each over the last in the same buffer, so the mean is
    // per set, as one scene load needs.
    for (auto _ : state)
        for (DWORD id : f.ids)
            benchmark::DoNotOptimize(LoadDataBZ(buf.data(), id, SCRIPT_SLOT_SIZE));
    g_dReadSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Scene_ReadFilesOnly)->Unit(benchmark::kMicrosecond);

void BM_Scene_Load112Npcs(benchmark::State& state)
{
    SSceneFolder& f = Folder();
    if (!f.ok) {
        state.SkipWithError("no archives");
        return;
    }
    const double t0 = BenchNow();
    for (auto _ : state) {
        if (!g_Script.LoadScripts(static_cast<int>(f.ids[0]))) {
            state.SkipWithError("the scene did not load");
            return;
        }
        g_Script.SetSceneStart(0, false);
        g_Script.LoadPlayerSection();
        g_Script.LoadMonsterSection();
    }
    const double sec = (BenchNow() - t0) / static_cast<double>(state.iterations());
    // Checked after the clock stops. 128 is the 112 NPCs plus 16, so it must change along with
    // kNpcs.
    if (g_GameState.m_byNpcActorEnd != 128)
        state.SkipWithError("the NPCs were not placed");
    if (g_dReadSeconds > 0)
        state.counters["over_read"] = sec / g_dReadSeconds;
}
BENCHMARK(BM_Scene_Load112Npcs)->Unit(benchmark::kMicrosecond);

}  // namespace
