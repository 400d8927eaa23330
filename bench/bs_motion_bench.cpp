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
#include "core/math_util.h"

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

// The same motion without the scripts: per object what the handler does
// per frame (timer, the zero-duration and clamp tests, the easing and
// facing flags, the position written through the object to its display
// record), with the same duration and flags the script gives.
struct SRef {
    float from[3], to[3];
    float timer;
    DWORD ms;
    BYTE flags;
    bool back;
    float dir;
};

void RefStep(SRef* r, SBtChrDisp* pDisp, int n)
{
    for (int i = 0; i < n; ++i) {
        SRef& s = r[i];
        float* pos = pDisp[i].Chr.m_vPos;
        s.timer += kFrame;
        float t = s.ms == 0 ? 1.0f : std::min(s.timer / static_cast<float>(s.ms), 1.0f);
        const bool bDone = t >= 1.0f;
        if (s.flags & 2)
            t = CosineInterp(0.0f, 1.0f, t);
        for (int k = 0; k < 3; ++k)
            pos[k] = bDone ? s.to[k] : s.from[k] + (s.to[k] - s.from[k]) * t;
        if (s.flags & 1)
            s.dir = GetAngleDeg(s.to[2] - s.from[2], s.to[0] - s.from[0]);
        if (bDone) {
            s.back = !s.back;
            std::memcpy(s.from, pos, sizeof(s.from));
            std::memcpy(s.to, pos, sizeof(s.to));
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
    // The reference moves positions of its own, laid out as display records.
    static SBtChrDisp refDisp[kObjects];
    for (int n = 0; n < kObjects; ++n) {
        std::memcpy(bt.m_ScriptBlock[n].byData, block.data(), block.size());
        g_BtObjWork[n].wFlags = 0;
        StartScript(bt, &g_BtObjWork[n], bt.m_ScriptBlock[n].byData, 0, kCode, 0);
        ref[n].to[0] = 1.0f;
        ref[n].ms = kMs;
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
            RefStep(ref, refDisp, kObjects);
        const double t2 = NowNs();
        benchmark::DoNotOptimize(ref);
        benchmark::DoNotOptimize(refDisp[0].Chr.m_vPos[0]);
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
