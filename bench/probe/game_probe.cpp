// The game run in a process of its own for the start-up and memory
// benchmarks (bench/startup_bench.cpp), on the program folder the
// environment names (VRN_GAME_DIR, with HOME and the XDG folders set by the
// caller). Prints "key value" lines on standard output.
//
//   vrn_game_probe title   start-up as a player sees it: the times (on the
//                          monotonic clock, in seconds) of main, of each
//                          start-up step and of the first title frame
//                          presented; then the window is closed.
//   vrn_game_probe battle  the road through the field into a battle: the
//                          anonymous resident memory after each stage and at
//                          the battle's peak, with what the devices, the
//                          work areas and the heap hold at that peak.
#include <SDL.h>
#include <malloc.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_turn.h"
#include "core/work_memory.h"
#include "d3d8.h"
#include "field/effect_work.h"
#include "game/startup.h"
#include "testkit/field_run.h"
#include "ui/menu.h"
#include "win_base.h"

namespace {

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// ---- title: start-up time ----

struct SStep {
    std::string strName;
    double dTime;
};
std::vector<SStep> g_Steps;
std::atomic<double> g_dTitleFrame{0.0};
std::thread g_Watcher;

// From the start of the top loop, the next frame presented is the title's
// first; then the window is closed as a player would close it.
void WatchForTitleFrame(uint64_t nPresentsBefore)
{
    const double dGiveUp = Now() + 60.0;
    while (VrnD3DGetStats().nPresents <= nPresentsBefore && Now() < dGiveUp)
        usleep(200);
    g_dTitleFrame = Now();
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void RecordTitleStep(const char* pszStep)
{
    g_Steps.push_back({pszStep, Now()});
    if (std::strcmp(pszStep, "TopLoop") == 0 && !g_Watcher.joinable())
        g_Watcher = std::thread(WatchForTitleFrame, VrnD3DGetStats().nPresents);
}

int RunTitle(double dMain)
{
    SetStartupRecorder(RecordTitleStep);
    char szCmd[] = "/WINDOW_MODE";
    const int nExit = WinMain(nullptr, nullptr, szCmd, 1);
    SetStartupRecorder(nullptr);
    if (g_Watcher.joinable())
        g_Watcher.join();
    std::printf("main %.6f\n", dMain);
    for (const SStep& s : g_Steps)
        std::printf("step %.6f %s\n", s.dTime, s.strName.c_str());
    if (g_dTitleFrame.load() > 0)
        std::printf("title_frame %.6f\n", g_dTitleFrame.load());
    std::printf("exit %d\n", nExit);
    return g_dTitleFrame.load() > 0 ? 0 : 1;
}

// ---- battle: memory ----

int64_t RssAnonBytes()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return std::atoll(line.c_str() + 8) * 1024;
    return 0;
}

// Bytes of [p, p + n) that are resident.
int64_t ResidentBytes(const void* p, size_t n)
{
    if (!p || n == 0)
        return 0;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t lo = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t hi = (reinterpret_cast<uintptr_t>(p) + n + page - 1) & ~(page - 1);
    std::vector<unsigned char> v((hi - lo) / page);
    if (mincore(reinterpret_cast<void*>(lo), hi - lo, v.data()) != 0)
        return 0;
    int64_t nResident = 0;
    for (unsigned char c : v)
        nResident += (c & 1) ? static_cast<int64_t>(page) : 0;
    return nResident;
}

const struct {
    BYTE* const* pp;
    DWORD n;
} kWorkAreas[] = {{&g_pLibHeader, WORK_LIB_HEADER_SIZE},   {&g_pBuffWork, WORK_BUFF_SIZE},
                  {&g_pTextureFileWork, WORK_TEXTURE_FILE_SIZE}, {&g_pChipWork, WORK_CHIP_SIZE},
                  {&g_pPatWork, WORK_PAT_SIZE},             {&g_pGameWaku, WORK_GAME_WAKU_SIZE},
                  {&g_pMiniFont, WORK_MINI_FONT_SIZE},      {&g_pFaceWork, WORK_FACE_SIZE},
                  {&g_pTextTable, WORK_TEXT_TABLE_SIZE},    {&g_pMinimapWork, WORK_MINIMAP_SIZE}};

int64_t WorkAreasResident()
{
    int64_t n = 0;
    for (const auto& a : kWorkAreas)
        n += ResidentBytes(*a.pp, a.n);
    return n;
}

int64_t WorkAreasTotal()
{
    int64_t n = 0;
    for (const auto& a : kWorkAreas)
        n += a.n;
    return n;
}

struct SOwners {
    int64_t nAnon = 0, nWorkResident = 0, nPixels = 0, nBuffers = 0, nGl = 0, nHeap = 0;
};

SOwners Measure()
{
    SOwners o;
    o.nAnon = RssAnonBytes();
    o.nWorkResident = WorkAreasResident();
    const VrnD3DStats s = VrnD3DGetStats();
    o.nPixels = s.nPixelBytes;
    o.nBuffers = s.nBufferBytes;
    o.nGl = s.nGlBytes;
    const struct mallinfo2 m = mallinfo2();
    o.nHeap = static_cast<int64_t>(m.uordblks + m.hblkhd);
    return o;
}

std::vector<std::pair<std::string, int64_t>> g_Stages;
SOwners g_Peak;
std::string g_strPeakStage;

void Sample(const char* pszStage)
{
    const SOwners o = Measure();
    if (g_Stages.empty() || g_Stages.back().first != pszStage)
        g_Stages.emplace_back(pszStage, o.nAnon);
    else
        g_Stages.back().second = std::max(g_Stages.back().second, o.nAnon);
    if (o.nAnon > g_Peak.nAnon) {
        g_Peak = o;
        g_strPeakStage = pszStage;
    }
}

// The stages of start-up that matter for memory.
void RecordMemoryStep(const char* pszStep)
{
    static const char* const kStages[] = {"AllocWorkMemory", "CreateDirectX8", "CreateShadowMeshBuffer",
                                          "Sound", "LoadResources", "NewGameState", "PlayMovie", "Loading",
                                          "TopLoop"};
    for (const char* s : kStages)
        if (std::strcmp(s, pszStep) == 0)
            Sample((std::string("before ") + s).c_str());
}

DWORD QuitAtTheTitleSampled(CWindow* w)
{
    Sample("title");
    return testkit::QuitAtTheTitle(w);
}

bool IsPartysTurn()
{
    const CBattle& b = g_Battle;
    return b.m_nPhase == 3 && b.m_nMode == BTM_COMMAND && b.m_nActor >= 0 && b.m_nActor < BT_ENEMY_FIRST &&
           g_BtHudHooks.pfnIsCommandMenuOpen && g_BtHudHooks.pfnIsCommandMenuOpen();
}

int RunBattle()
{
    const char* pszDir = std::getenv("VRN_GAME_DIR");
    const char* pszHome = std::getenv("HOME");
    if (!pszDir || !pszHome) {
        std::fprintf(stderr, "vrn_game_probe: VRN_GAME_DIR and HOME must be set\n");
        return 1;
    }
    Sample("process");
    SetStartupRecorder(RecordMemoryStep);
    // The title's own reader quits at the title; this one samples first.
    InstallGameHooks();
    const bool bStarted = [&] {
        std::filesystem::create_directories(pszHome);
        VrnResetProgramDir();
        SetMenuInputReader(QuitAtTheTitleSampled);
        RunGame("/WINDOW_MODE");
        SetMenuInputReader(nullptr);
        return !StartupFailed();
    }();
    SetStartupRecorder(nullptr);
    if (!bStarted) {
        std::fprintf(stderr, "vrn_game_probe: the game did not start\n");
        return 1;
    }
    Sample("after the title");

    // The field: the opening scene for two seconds of game time.
    testkit::EnterNewGame();
    Sample("field");
    VrnClockSetManual(true);
    const bool bField = testkit::RunFieldPasses([](int n) {
        Sample("field");
        VrnClockAdvanceUs(33334);
        return n < 60;
    });
    VrnClockSetManual(false);
    if (!bField) {
        std::fprintf(stderr, "vrn_game_probe: the field loop ended by itself\n");
        return 1;
    }

    // The sample's weak monster, up to the party's turn, then passes with
    // the hit effect on the monster.
    BattleEntry(1, 0, 0, 255, 0);
    g_Battle.Begin();
    bool bFirst = false;
    for (int n = 0; n < 20000 && !IsPartysTurn(); ++n) {
        if (!g_Battle.RunPass(&bFirst))
            break;
        Sample("battle");
    }
    if (!IsPartysTurn()) {
        std::fprintf(stderr, "vrn_game_probe: the battle did not reach the party's turn\n");
        return 1;
    }
    D3DXVECTOR3 centre;
    GetObjectCentre(&centre, BtObj(BT_ENEMY_FIRST));
    CBattleEffect* hHit = nullptr;
    for (int n = 0; n < 120; ++n) {
        if (!hHit)
            g_Battle.PutEffectOnObject(&hHit, nullptr, &centre, 8);
        g_Battle.RunPass(&bFirst);
        Sample("battle");
    }
    EndEffect(&hHit);
    g_Battle.Release();
    ShutdownApp();

    for (const auto& s : g_Stages)
        std::printf("stage %lld %s\n", static_cast<long long>(s.second), s.first.c_str());
    std::printf("peak_stage %s\n", g_strPeakStage.c_str());
    std::printf("peak_anon %lld\n", static_cast<long long>(g_Peak.nAnon));
    std::printf("peak_work_resident %lld\n", static_cast<long long>(g_Peak.nWorkResident));
    std::printf("peak_pixels %lld\n", static_cast<long long>(g_Peak.nPixels));
    std::printf("peak_buffers %lld\n", static_cast<long long>(g_Peak.nBuffers));
    std::printf("peak_gl %lld\n", static_cast<long long>(g_Peak.nGl));
    std::printf("peak_heap %lld\n", static_cast<long long>(g_Peak.nHeap));
    std::printf("work_areas %lld\n", static_cast<long long>(WorkAreasTotal()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const double dMain = Now();
    const std::string strMode = argc > 1 ? argv[1] : "";
    if (strMode == "title")
        return RunTitle(dMain);
    if (strMode == "battle")
        return RunBattle();
    std::fprintf(stderr, "usage: vrn_game_probe title|battle (on VRN_GAME_DIR)\n");
    return 2;
}
