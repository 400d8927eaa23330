// Script commands per second on a mix of flow, work, flag and expression
// commands, timed against a plain switch loop over the same opcodes and
// operands in the same run; the counter "ratio" is the engine's time over
// the switch loop's (fastest batch against fastest batch).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/game_state.h"
#include "script/script.h"
#include "testkit/script_asm.h"

namespace {

using testkit::ScriptAsm;
using testkit::ScriptExpr;
using A = testkit::ScriptArg;

double NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// 64 rounds of work, flag and expression commands, then a yield.
std::vector<uint8_t> BuildMix()
{
    ScriptAsm a;
    const auto loop = a.NewLabel(), stop = a.NewLabel();
    a.Function(0).Bind(loop)
        .Cmd("set_work", {A(int64_t(0)), ScriptExpr().Work(0).Push(1).Apply(ScriptExpr::ADD)})
        .Cmd("set_flag", {int64_t(5)})
        .Cmd("clear_flag", {int64_t(5)})
        .Cmd("set_global_work", {A(int64_t(1)), ScriptExpr().Work(0).Apply(ScriptExpr::XOR_A)})
        .Cmd("if", {ScriptExpr().Work(0).Push(63).Apply(ScriptExpr::AND), stop})
        .Cmd("goto", {loop})
        .Bind(stop)
        .Cmd("reserved_72")
        .Cmd("goto", {loop});
    return a.Build();
}

// The reference: the same byte code through one switch, with the same
// effects on plain arrays and only the checks a trusting loop needs.
struct SRefState {
    int nWork[128];
    int nGlobal[8];
    uint8_t byFlags[1568];
};

inline uint16_t Rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int RefExpr(const uint8_t* code, uint32_t& pc, SRefState& s, int start)
{
    int st[100];
    int sp = 0;
    st[0] = start;
    for (;;) {
        const uint8_t op = code[pc++];
        switch (op) {
        case 0: {
            int32_t v;
            std::memcpy(&v, code + pc, 4);
            pc += 4;
            st[++sp] = v;
            break;
        }
        case 1: return st[sp];
        case 10: --sp; st[sp] &= st[sp + 1]; break;
        case 12: --sp; st[sp] += st[sp + 1]; break;
        case 26: --sp; st[sp] ^= st[sp + 1]; break;
        case 31: st[++sp] = s.nWork[Rd16(code + pc)]; pc += 2; break;
        default: break;
        }
    }
}

// Runs until the yield; returns the commands run.
int RefRun(const uint8_t* code, uint32_t& pc, SRefState& s)
{
    int n = 0;
    for (;;) {
        ++n;
        const uint8_t op = code[pc];
        switch (op) {
        case 77: {
            const uint16_t i = Rd16(code + pc + 1);
            pc += 3;
            s.nWork[i] = RefExpr(code, pc, s, s.nWork[i]);
            break;
        }
        case 162: s.byFlags[Rd16(code + pc + 1) >> 3] |= 1 << (code[pc + 1] & 7); pc += 3; break;
        case 163: s.byFlags[Rd16(code + pc + 1) >> 3] &= ~(1 << (code[pc + 1] & 7)); pc += 3; break;
        case 206: {
            const uint8_t i = code[pc + 1];
            pc += 2;
            s.nGlobal[i] = RefExpr(code, pc, s, s.nGlobal[i]);
            break;
        }
        case 2: {
            pc += 1;
            const int v = RefExpr(code, pc, s, 0);
            pc = v == 0 ? Rd16(code + pc) : pc + 2;
            break;
        }
        case 3: pc = Rd16(code + pc + 1); break;
        case 72: pc += 1; return n;
        default: return n;
        }
    }
}

void BM_ScriptCommandMix(benchmark::State& state)
{
    const std::vector<uint8_t> file = BuildMix();
    if (!g_Script.Init() || !g_Script.SetSlotImage(0, file.data(), static_cast<DWORD>(file.size()))) {
        state.SkipWithError("no script slots");
        return;
    }
    g_Script.m_nScene = 1;
    std::memset(g_GameState.m_nWork, 0, sizeof(g_GameState.m_nWork));
    SScriptThread& t = g_GameState.m_EventThread;
    g_Script.EventStart(&t, 0, 0, SCRIPT_VALUE_NONE);
    SRefState ref{};
    uint32_t refPc = g_Script.GetFuncOffset(0, 0);
    // Short batches and the fastest of each: on a busy machine a batch that
    // was interrupted says nothing about either loop.
    constexpr int kRuns = 4;
    double subjectNs = 0.0, referenceNs = 0.0;
    double bestSubject = 1e300, bestReference = 1e300;
    int64_t commands = 0;
    for (auto _ : state) {
        const double t0 = NowNs();
        for (int i = 0; i < kRuns; ++i)
            g_Script.RunThread(&t);
        const double t1 = NowNs();
        int n = 0;
        for (int i = 0; i < kRuns; ++i)
            n += RefRun(file.data(), refPc, ref);
        const double t2 = NowNs();
        benchmark::DoNotOptimize(ref);
        subjectNs += t1 - t0;
        referenceNs += t2 - t1;
        bestSubject = std::min(bestSubject, t1 - t0);
        bestReference = std::min(bestReference, t2 - t1);
        commands += n;
    }
    state.SetItemsProcessed(commands);
    state.counters["ratio"] = bestReference > 0.0 ? bestSubject / bestReference : 0.0;
    state.counters["ratio_of_totals"] = referenceNs > 0.0 ? subjectNs / referenceNs : 0.0;
    state.counters["commands_per_s"] =
        benchmark::Counter(static_cast<double>(commands) / (subjectNs * 1e-9 > 0 ? subjectNs * 1e-9 : 1));
}
BENCHMARK(BM_ScriptCommandMix);

} // namespace
