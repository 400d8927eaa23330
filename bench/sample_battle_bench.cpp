// Frames of a battle on the generated sample folder on the headless device:
// the whole program is started on it, the weak monster's battle is entered
// and run up to the party's turn with the command ring open, and from there
// each timed iteration is one pass of the battle (its logic, its frame and
// the present) with the sample's hit effect playing on the monster, put
// again through the battle's own call whenever it has played out. The reference is as many bare clears and presents on the
// same device in the same run; the ratio is printed.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "battle/battle.h"
#include "core/app_state.h"
#include "battle/battle_hooks.h"
#include "battle/battle_turn.h"
#include "bench_util.h"
#include "core/input.h"
#include "game/startup.h"
#include "render/device_manager.h"
#include "ui/menu.h"
#include "core/mouse_cursor.h"
#include "field/effect_work.h"
#include "win_base.h"

namespace {

// The weak monster's battle set of the sample.
constexpr DWORD kBattleSet = 1;
constexpr int kMaxSetUpPasses = 20000;
// The system effect slot of the sample's hit.
constexpr int kHitEffect = 8;

benchmark::State* s_pState = nullptr;
double s_dBattleSeconds = 0.0, s_dBareSeconds = 0.0;
std::string s_strError;

// Quits at the title: down to the last button, then confirm.
DWORD QuitAtTheTitle(CWindow*)
{
    static const DWORD kKeys[] = {0, 0, KEY_UP, 0, 0, KEY_UP, 0, 0, KEY_ENTER, 0};
    static size_t s_nKey = 0;
    if (g_MouseCursor.m_bVisible)
        g_ptLastMouse = POINT{g_MouseCursor.m_nX, g_MouseCursor.m_nY};
    return kKeys[s_nKey++ % (sizeof(kKeys) / sizeof(kKeys[0]))];
}

bool IsPartysTurn()
{
    const CBattle& b = g_Battle;
    return b.m_nPhase == 3 && b.m_nMode == BTM_COMMAND && b.m_nActor >= 0 && b.m_nActor < BT_ENEMY_FIRST &&
           g_BtHudHooks.pfnIsCommandMenuOpen && g_BtHudHooks.pfnIsCommandMenuOpen();
}

// Runs at the start of the top loop: the battle, then the reference, then
// the title is told to quit.
void AtStep(const char* pszStep)
{
    if (std::strcmp(pszStep, "TopLoop") != 0 || !s_pState)
        return;
    SetMenuInputReader(QuitAtTheTitle);
    benchmark::State& state = *s_pState;
    BattleEntry(kBattleSet, 0, 0, 255, 0);
    g_Battle.Begin();
    bool bFirst = false;
    int n = 0;
    while (!IsPartysTurn() && n++ < kMaxSetUpPasses)
        if (!g_Battle.RunPass(&bFirst))
            break;
    if (!IsPartysTurn()) {
        s_strError = "the battle did not reach the party's turn";
        for (auto _ : state) {
        }
        return;
    }
    // The hit on the monster's centre, kept playing.
    D3DXVECTOR3 centre;
    GetObjectCentre(&centre, BtObj(BT_ENEMY_FIRST));
    CBattleEffect* hHit = nullptr;
    auto keepHit = [&] {
        if (!hHit)
            g_Battle.PutEffectOnObject(&hHit, nullptr, &centre, kHitEffect);
        return hHit != nullptr;
    };
    if (!keepHit()) {
        s_strError = "the hit effect does not start";
        for (auto _ : state) {
        }
        return;
    }
    bool bAlways = true;
    const double t0 = BenchNow();
    for (auto _ : state) {
        bAlways = keepHit() && bAlways;
        g_Battle.RunPass(&bFirst);
    }
    s_dBattleSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    if (!IsPartysTurn())
        s_strError = "the party's turn ended while timed";
    else if (!bAlways)
        s_strError = "a timed pass ran without the hit effect";
    EndEffect(&hHit);

    IDirect3DDevice8* dev = g_pd3dDevice;
    const double t1 = BenchNow();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
    s_dBareSeconds = (BenchNow() - t1) / static_cast<double>(state.iterations());
    g_Battle.Release();
}

void BM_SampleBattle_PartysTurn(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Settings and saves go to a folder of the run's own.
    char szHome[] = "/tmp/vrn_bench_home_XXXXXX";
    if (!mkdtemp(szHome)) {
        state.SkipWithError("no user folder");
        return;
    }
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(v, szHome, 1);
    setenv("VRN_GAME_DIR", VRN_SAMPLE_DATA_DIR, 1);
    VrnResetProgramDir();
    s_pState = &state;
    s_strError.clear();
    s_dBattleSeconds = s_dBareSeconds = 0.0;
    SetStartupRecorder(AtStep);
    InstallGameHooks();
    char szCmd[] = "/WINDOW_MODE";
    try {
        RunGame(szCmd);
    } catch (int) {
        // The program's way out of a fatal error or a closed window.
        if (s_strError.empty() && s_dBattleSeconds == 0.0)
            s_strError = "the program ended before the battle";
    }
    SetStartupRecorder(nullptr);
    SetMenuInputReader(nullptr);
    ShutdownApp();
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
    g_szProgramDir[0] = 0;
    std::filesystem::remove_all(szHome);
    s_pState = nullptr;
    if (!s_strError.empty()) {
        state.SkipWithError(s_strError.c_str());
        return;
    }
    state.counters["frames_per_second"] = 1.0 / s_dBattleSeconds;
    state.counters["over_bare_present"] = s_dBattleSeconds / s_dBareSeconds;
    std::printf("sample battle: %.0f frames per second, %.1f times a bare clear and present\n", 1.0 / s_dBattleSeconds,
                s_dBattleSeconds / s_dBareSeconds);
}
BENCHMARK(BM_SampleBattle_PartysTurn)->Iterations(BenchIterations(300))->Unit(benchmark::kMicrosecond);

}  // namespace
