// Action-script opcodes per second on a loop of cheap flow opcodes (nop,
// counter, conditional jump, wait), timed against a plain switch loop over
// the same bytes in the same run; the counter "ratio" is the runner's time
// over the switch loop's (fastest batch against fastest batch).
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
constexpr int kLoop = 10;

// counter_set 255; loop: 6 x nop, counter_sub 1, test_jump (counter == 0)
// else loop; wait; jump to the start.
std::vector<uint8_t> BuildBlock()
{
    std::vector<uint8_t> b = {6, 0, 0, 0, 0, 0, kCode, 0};
    b.insert(b.end(), {82, 255});
    for (int i = 0; i < 6; ++i)
        b.push_back(104);
    b.insert(b.end(), {83, 1, 75, 5, 1, 0, 0, 0, 0, kLoop, 0, 7, 1, kCode, 0});
    return b;
}

inline uint16_t Rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct SRef {
    uint8_t byCounter = 0;
    float fTimer = 0.0f;
};

// The same opcodes through one switch, trusting the bytes.
int RefRun(const uint8_t* code, uint32_t& pc, SRef& s, float fFrame)
{
    int n = 0;
    for (;;) {
        ++n;
        switch (code[pc]) {
        case 82: s.byCounter = code[pc + 1]; pc += 2; break;
        case 83: s.byCounter = s.byCounter <= code[pc + 1] ? 0 : s.byCounter - code[pc + 1]; pc += 2; break;
        case 104: pc += 1; break;
        case 75: {
            uint32_t v;
            std::memcpy(&v, code + pc + 3, 4);
            const bool bTrue = code[pc + 1] == 5 && code[pc + 2] == 1 && s.byCounter == v;
            pc = bTrue ? pc + 9 : Rd16(code + pc + 7);
            break;
        }
        case 7:
            s.fTimer -= fFrame;
            if (s.fTimer <= 0.0f) {
                s.fTimer = 0.0f;
                pc += 1;
            }
            return n;
        case 1: pc = Rd16(code + pc + 1); break;
        default: return n;
        }
    }
}

void BM_ActionScriptRunner(benchmark::State& state)
{
    CBattle& bt = g_Battle;
    new (&bt) CBattle();
    InitBtObjWorkArray();
    InitBtChrDispArray();
    InstallBsCommands();
    ClearScripts(bt);
    const std::vector<uint8_t> block = BuildBlock();
    std::memcpy(bt.m_ScriptBlock[0].byData, block.data(), block.size());
    g_BtObjWork[0].wFlags = 0;
    g_fBtFrameTime = 100.0f;
    StartScript(bt, &g_BtObjWork[0], bt.m_ScriptBlock[0].byData, 0, kCode, 0);
    SBtScriptSlot* pSlot = &bt.m_ScriptBlock[0].Slot[0];

    SRef ref;
    uint32_t refPc = kCode;
    constexpr int kRuns = 8;
    double subjectNs = 0.0, referenceNs = 0.0, bestSubject = 1e300, bestReference = 1e300;
    int64_t opcodes = 0;
    for (auto _ : state) {
        const double t0 = NowNs();
        for (int i = 0; i < kRuns; ++i)
            RunScriptSlot(bt, &g_BtObjWork[0], pSlot);
        const double t1 = NowNs();
        int n = 0;
        for (int i = 0; i < kRuns; ++i)
            n += RefRun(block.data(), refPc, ref, g_fBtFrameTime);
        const double t2 = NowNs();
        benchmark::DoNotOptimize(ref);
        subjectNs += t1 - t0;
        referenceNs += t2 - t1;
        bestSubject = std::min(bestSubject, t1 - t0);
        bestReference = std::min(bestReference, t2 - t1);
        opcodes += n;
    }
    if (!(pSlot->wFlags & BS_SLOT_RUNNING))
        state.SkipWithError("the script slot stopped");
    state.SetItemsProcessed(opcodes);
    state.counters["ratio"] = bestReference > 0.0 ? bestSubject / bestReference : 0.0;
    state.counters["ratio_of_totals"] = referenceNs > 0.0 ? subjectNs / referenceNs : 0.0;
    state.counters["opcodes_per_s"] =
        benchmark::Counter(static_cast<double>(opcodes) / (subjectNs * 1e-9 > 0 ? subjectNs * 1e-9 : 1));
}
BENCHMARK(BM_ActionScriptRunner);

}  // namespace
