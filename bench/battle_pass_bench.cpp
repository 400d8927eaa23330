// The battle's logic per pass: the testkit's one-against-one battle (the
// member and the enemy both act on their own, so no input is needed) on the
// headless device and core's manual clock, run for ten turns. Each pass's
// logic (the mode machine and the battle's update, no drawing) is timed,
// and against it a copy of the whole battle state (the battle and its 42
// records) once per pass in the same run. Printed: the mean pass and the
// turn-start pass, where the actors think, as ratios of the copy.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_turn.h"
#include "battle_script/battle_script_hooks.h"
#include "bench_util.h"
#include "core/frame_timer.h"
#include "testkit/battle_set_fixture.h"
#include "win_base.h"

namespace {

constexpr int kTurns = 10;
constexpr int kMaxPasses = 200000;

struct SPassTimes {
    double logic = 0.0, copy = 0.0, think = 0.0;
    long passes = 0, thinkPasses = 0;
};

// The whole battle state, as a pass could save it.
struct SBattleCopy {
    alignas(CBattle) unsigned char battle[sizeof(CBattle)];
    SBtObjWork obj[BT_OBJ_COUNT];
    SBtChrDisp disp[BT_OBJ_COUNT];
};

// Ten turns of one battle from its start; false when the battle did not
// get there.
bool TimeTenTurns(SPassTimes& t, SBattleCopy& copy)
{
    testkit::BattleSetOptions o;
    // Both sides stand ten turns: the enemy takes far more than ten blows
    // and the member outlives ten of the enemy's.
    o.enemyHp = 60000;
    o.memberHp = 30000;
    testkit::BattleSetScene s(o, "pass_bench");
    BattleEntry(static_cast<DWORD>(o.set), 0, 2, 0, 0);
    g_Battle.Begin();
    int n = 0;
    while (g_Battle.m_nPhase != 3 && n++ < kMaxPasses)
        if (!s.Pass())
            return false;
    int nTurns = 0;
    DWORD dwLastMode = g_Battle.m_nMode;
    while (nTurns < kTurns && g_Battle.m_nPhase == 3 && n++ < kMaxPasses) {
        // The frame timer's step of the loop, outside the timing.
        VrnClockAdvanceUs(33334);
        g_FrameTimer.Measure(true, true);
        const bool bLogic = g_FrameTimer.IsLogicStep();
        g_FrameTimer.Accumulate();
        if (bLogic)
            g_FrameTimer.AdvanceLogicMark();

        const DWORD dwMode = g_Battle.m_nMode;
        if (g_BtScriptHooks.pfnLockPass)
            g_BtScriptHooks.pfnLockPass();
        const double t0 = BenchNow();
        g_Battle.UpdateMode();
        if (!g_Battle.IsLoadTimerRunning())
            g_Battle.Update(&s.first);
        const double t1 = BenchNow();
        if (g_BtScriptHooks.pfnUnlockPass)
            g_BtScriptHooks.pfnUnlockPass();
        std::memcpy(copy.battle, static_cast<const void*>(&g_Battle), sizeof(CBattle));
        std::memcpy(static_cast<void*>(copy.obj), g_BtObjWork, sizeof(copy.obj));
        std::memcpy(static_cast<void*>(copy.disp), g_BtChrDisp, sizeof(copy.disp));
        benchmark::ClobberMemory();
        const double t2 = BenchNow();

        t.logic += t1 - t0;
        t.copy += t2 - t1;
        ++t.passes;
        if (dwMode == BTM_TURN_START) {
            t.think += t1 - t0;
            ++t.thinkPasses;
        }
        if (g_Battle.m_nMode == BTM_NEXT_ACTOR && dwLastMode != BTM_NEXT_ACTOR)
            ++nTurns;
        dwLastMode = g_Battle.m_nMode;
    }
    g_Battle.Release();
    return nTurns == kTurns;
}

void BM_BattlePass_TenTurns(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The battle's files go to a folder of the run's own.
    char szWork[] = "/tmp/vrn_bench_battle_XXXXXX";
    if (!std::getenv("VRN_TEST_WORK")) {
        if (!mkdtemp(szWork)) {
            state.SkipWithError("no work folder");
            return;
        }
        setenv("VRN_TEST_WORK", szWork, 1);
    }
    static SBattleCopy s_copy;
    SPassTimes t;
    for (auto _ : state) {
        if (!TimeTenTurns(t, s_copy)) {
            state.SkipWithError("the battle did not last ten turns");
            return;
        }
    }
    if (t.passes == 0 || t.thinkPasses == 0 || t.copy <= 0.0) {
        state.SkipWithError("no pass was timed");
        return;
    }
    const double dCopy = t.copy / static_cast<double>(t.passes);
    const double dMean = t.logic / static_cast<double>(t.passes) / dCopy;
    const double dThink = t.think / static_cast<double>(t.thinkPasses) / dCopy;
    state.counters["passes"] = static_cast<double>(t.passes) / static_cast<double>(state.iterations());
    state.counters["mean_pass_over_copy"] = dMean;
    state.counters["turn_start_over_copy"] = dThink;
    std::printf("battle pass: copy of the state %.2f us; mean pass %.2fx the copy, turn-start pass %.2fx (%ld passes)\n",
                dCopy * 1e6, dMean, dThink, t.passes);
}
BENCHMARK(BM_BattlePass_TenTurns)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);

}  // namespace
