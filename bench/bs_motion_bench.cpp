// 19 script blocks stepping interpolated moves (move_lerp back and forth)
// every frame through the action-script runner, timed against the same
// arithmetic as a plain loop over 19 positions in the same run; the counter
// "ratio" is the runner's time over the plain loop's (fastest batch against
// fastest batch).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "battle/battle.h"
#include "battle_script/bs_opcode.h"
#include "bench_util.h"

namespace {

double NowNs() { return BenchNow() * 1e9; }

constexpr int kCode = 8;   // entry table at 6 with one entry, code at 8
constexpr int kObjects = BT_SCRIPT_OBJ_COUNT;
constexpr DWORD kMs = 1000;
constexpr float kFrame = 16.0f;

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Loop: move_lerp by +1 on x over a second, move_lerp back, jump.
std::vector<uint8_t> BuildBlock()
{
    std::vector<uint8_t> b = {6, 0, 0, 0, 0, 0, kCode, 0};
    for (int32_t dx : {1000, -1000}) {
        b.insert(b.end(), {17, 255, 255});
        Put32(b, static_cast<uint32_t>(dx));
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, kMs);
        b.push_back(0);
    }
    b.insert(b.end(), {1, kCode, 0});
    return b;
}

// The same motion without the scripts.
struct SRef {
    float from[3], to[3], pos[3];
    float timer;
    bool back;
};

void RefStep(SRef* r, int n)
{
    for (int i = 0; i < n; ++i) {
        SRef& s = r[i];
        s.timer += kFrame;
        const float t = std::min(s.timer / static_cast<float>(kMs), 1.0f);
        for (int k = 0; k < 3; ++k)
            s.pos[k] = t >= 1.0f ? s.to[k] : s.from[k] + (s.to[k] - s.from[k]) * t;
        if (t >= 1.0f) {
            s.back = !s.back;
            std::memcpy(s.from, s.pos, sizeof(s.from));
            std::memcpy(s.to, s.pos, sizeof(s.to));
            s.to[0] += s.back ? -1.0f : 1.0f;
            s.timer = 0.0f;
        }
    }
}

void BM_ScriptMotionSteps(benchmark::State& state)
{
    CBattle& bt = g_Battle;
    new (&bt) CBattle();
    InitBtObjWorkArray();
    InitBtChrDispArray();
    InstallBsCommands();
    ClearScripts(bt);
    const std::vector<uint8_t> block = BuildBlock();
    g_fBtFrameTime = kFrame;
    SRef ref[kObjects] = {};
    for (int n = 0; n < kObjects; ++n) {
        std::memcpy(bt.m_ScriptBlock[n].byData, block.data(), block.size());
        g_BtObjWork[n].wFlags = 0;
        StartScript(bt, &g_BtObjWork[n], bt.m_ScriptBlock[n].byData, 0, kCode, 0);
        ref[n].to[0] = 1.0f;
    }

    constexpr int kFrames = 16;
    double subjectNs = 0.0, referenceNs = 0.0, bestSubject = 1e300, bestReference = 1e300;
    int64_t steps = 0;
    for (auto _ : state) {
        const double t0 = NowNs();
        for (int f = 0; f < kFrames; ++f)
            for (int n = kObjects - 1; n >= 0; --n)
                RunScriptBlock(bt, &g_BtObjWork[n], &bt.m_ScriptBlock[n]);
        const double t1 = NowNs();
        for (int f = 0; f < kFrames; ++f)
            RefStep(ref, kObjects);
        const double t2 = NowNs();
        benchmark::DoNotOptimize(ref);
        benchmark::DoNotOptimize(g_BtChrDisp[0].Chr.m_vPos[0]);
        subjectNs += t1 - t0;
        referenceNs += t2 - t1;
        bestSubject = std::min(bestSubject, t1 - t0);
        bestReference = std::min(bestReference, t2 - t1);
        steps += kFrames * kObjects;
    }
    for (int n = 0; n < kObjects; ++n)
        if (!(bt.m_ScriptBlock[n].Slot[0].wFlags & BS_SLOT_RUNNING))
            state.SkipWithError("a script slot stopped");
    state.SetItemsProcessed(steps);
    state.counters["ratio"] = bestReference > 0.0 ? bestSubject / bestReference : 0.0;
    state.counters["ratio_of_totals"] = referenceNs > 0.0 ? subjectNs / referenceNs : 0.0;
    g_fBtFrameTime = 0.0f;
}
BENCHMARK(BM_ScriptMotionSteps);

}  // namespace
