// One frame's update of the dice board's 128 pieces (walk cycle, fade,
// icon, the three floating numbers, a motion list of patterns and
// commands) through the pieces' own functions, timed against the same
// arithmetic as a plain loop over flat arrays in the same run; the counter
// "ratio" is the pieces' time over the plain loop's (fastest batch against
// fastest batch).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "core/frame_timer.h"
#include "minigame/action/board.h"
#include "minigame/action/board_piece.h"

namespace {

// Both sides advance by this value: the pieces through the frame timer, the flat loop through its
// dt.
constexpr float kFrame = 33.333332f;
constexpr int kPieces = BOARD_PIECES;
constexpr int kEntries = 6;
// The list every piece plays: patterns with waits, a shift and a hit.
constexpr int kKind[kEntries] = {0, 1, MOTION_SHIFT, 2, MOTION_HIT, 3};
// For a pattern this is how long it stays; for the shift it is an offset from 320, so 330 means 10
// in x. The flat loop tells commands from patterns by their negative kind.
constexpr int kValue[kEntries] = {100, 120, 330, 80, 10, 150};

// Sets the pieces going. The rates, fades and icon ranges chosen here are repeated in FlatSetup,
// and both must change together or the two sides no longer do the same work.
void Setup()
{
    g_FrameTimer.m_fFrameDelta = kFrame;
    for (int i = 0; i < kPieces; ++i) {
        MiniGame07_ResetPieces(i);
        SBoardPiece& p = g_BoardPiece[i];
        for (int e = 0; e < kEntries; ++e) {
            p.m_Motion[e].nKind = kKind[e];
            p.m_Motion[e].nValue = kValue[e];
            p.m_Motion[e].nValue2 = 250;
        }
        // Started after the entries are written, so the motion has its list from the first step.
        p.PlayMotion(1, 0);
        p.m_fRate = 1.0f + 0.01f * static_cast<float>(i % 7);
        p.m_nFade = 1 + i % 2;
        p.m_fAlpha = 0.5f;
        p.SetIconRange(i % 8, i % 8 + 3, 150 + 10 * (i % 5), -1);
        for (int s = 0; s < PIECE_NUMBERS; ++s)
            p.m_Number[s].Start(s, i + 1, 0.0f, 0.0f);
    }
}

// The pieces' frame: what the drawing and the battle step each pass.
void PieceFrame()
{
    for (SBoardPiece& p : g_BoardPiece) {
        p.UpdateCycle();
        p.StepPresentation();
        // A finished fade is started again the other way, out from full alpha and in otherwise, so
        // the pieces keep doing fade work however long the run lasts.
        if (p.m_nFade == 0)
            p.m_nFade = p.m_fAlpha >= 1.0f ? 2 : 1;
        for (SBoardNumber& s : p.m_Number)
            if (s.m_nState == -1)
                s.Start(0, 1, 0.0f, 0.0f);
        if (!CharAnimation(&p))
            ConvertAnime(&p);
    }
}

// The same arithmetic over flat arrays.
struct SFlat {
    // Held per piece in separate arrays. The cycle runs from 0 to below 80, and ten units make one
    // pattern, so ptn is 0 to 7.
    float cycle[kPieces], rate[kPieces];
    int ptn[kPieces];
    float alpha[kPieces], speed[kPieces];
    int fade[kPieces];
    float iconTime[kPieces], iconAlpha[kPieces];
    int iconCell[kPieces], iconFirst[kPieces], iconLast[kPieces], iconMs[kPieces];
    float numOffset[kPieces][PIECE_NUMBERS], numAlpha[kPieces][PIECE_NUMBERS];
    int numState[kPieces][PIECE_NUMBERS];
    float motionTime[kPieces];
    int step[kPieces], motionPtn[kPieces];
    int kind[kPieces][PIECE_MOTIONS], value[kPieces][PIECE_MOTIONS];
    float shiftX[kPieces], shiftZ[kPieces];
    int hit[kPieces];
};

void FlatSetup(SFlat& f)
{
    // Clearing the bytes is enough because the struct holds only float and int arrays; states,
    // steps and times all start at zero.
    std::memset(&f, 0, sizeof(f));
    for (int i = 0; i < kPieces; ++i) {
        f.rate[i] = 1.0f + 0.01f * static_cast<float>(i % 7);
        f.fade[i] = 1 + i % 2;
        f.alpha[i] = 0.5f;
        f.speed[i] = 0.05f;
        f.iconFirst[i] = i % 8;
        f.iconLast[i] = i % 8 + 3;
        f.iconMs[i] = 150 + 10 * (i % 5);
        // Icon time counts ten units per cell, so a range that begins at cell 3 starts at 30.
        f.iconTime[i] = static_cast<float>(f.iconFirst[i] * 10);
        for (int s = 0; s < PIECE_NUMBERS; ++s)
            f.numOffset[i][s] = -30.0f;
        for (int e = 0; e < kEntries; ++e) {
            f.kind[i][e] = kKind[e];
            f.value[i][e] = kValue[e];
        }
    }
}

void FlatFrame(SFlat& f)
{
    const float dt = kFrame;
    // About 3.33 a frame, so a fade speed of 0.05 changes alpha by about 0.167 each time.
    const float step = dt * 0.1f;
    for (int i = 0; i < kPieces; ++i) {
        f.cycle[i] = std::fmod(f.cycle[i] + dt * f.rate[i] * 0.1f, 80.0f);
        f.ptn[i] = static_cast<int>(f.cycle[i]) / 10;
        if (f.fade[i] == 1) {
            f.alpha[i] += f.speed[i] * step;
            if (f.alpha[i] >= 1.0f) {
                f.alpha[i] = 1.0f;
                f.fade[i] = 2;
            }
        } else {
            f.alpha[i] -= f.speed[i] * step;
            if (f.alpha[i] <= 0.0f) {
                f.alpha[i] = 0.0f;
                f.fade[i] = 1;
            }
        }
        f.iconAlpha[i] = std::min(1.0f, f.iconAlpha[i] + 0.05f * step);
        // Ten units take iconMs: at 150 a frame adds about 2.22. The last cell is included, so
        // piece 5 shows cells 5 to 8 and goes back to 50 once its time reaches 90.
        f.iconTime[i] += dt / (static_cast<float>(f.iconMs[i]) * 0.1f);
        f.iconCell[i] = static_cast<int>(f.iconTime[i]) / 10;
        if (f.iconCell[i] > f.iconLast[i]) {
            f.iconTime[i] = static_cast<float>(f.iconFirst[i] * 10);
            f.iconCell[i] = f.iconFirst[i];
        }
        // A number rises in each state, about 1.67 a frame. State 0 fades it in, 1 waits until it
        // has risen from -30 to -80, roughly 30 frames, and 2 fades it out and starts over.
        for (int s = 0; s < PIECE_NUMBERS; ++s) {
            f.numOffset[i][s] -= 0.5f * step;
            if (f.numState[i][s] == 0) {
                f.numAlpha[i][s] += 0.05f * step;
                if (f.numAlpha[i][s] >= 1.0f) {
                    f.numAlpha[i][s] = 1.0f;
                    f.numState[i][s] = 1;
                }
            } else if (f.numState[i][s] == 1) {
                if (f.numOffset[i][s] <= -80.0f)
                    f.numState[i][s] = 2;
            } else {
                f.numAlpha[i][s] -= 0.05f * step;
                if (f.numAlpha[i][s] <= 0.0f) {
                    f.numState[i][s] = 0;
                    f.numAlpha[i][s] = 0.0f;
                    f.numOffset[i][s] = -30.0f;
                }
            }
        }
        const int* kind = f.kind[i];
        int e = f.step[i];
        // The saved step rests on a pattern: commands are run through in the frame that reaches
        // them, and the list begins and ends with a pattern.
        if (kind[e] >= 0) {
            f.motionTime[i] += dt / (static_cast<float>(f.value[i][e]) * 0.1f);
            // Each entry owns ten units of time. In the last entry, of 150, the time goes from 51
            // to about 62.1 in five frames; the index becomes 6, and the list starts again.
            e = std::min(static_cast<int>(f.motionTime[i]) / 10, kEntries);
        }
        if (e >= kEntries) {
            f.motionTime[i] = 0.0f;
            f.step[i] = 0;
            f.motionPtn[i] = 0;
            continue;
        }
        f.step[i] = e;
        while (e < kEntries && kind[e] < 0) {
            if (kind[e] == MOTION_SHIFT) {
                f.shiftX[i] = static_cast<float>(f.value[i][e] - 320);
                f.shiftZ[i] = -10.0f;
            } else {
                f.hit[i] = 1;
            }
            ++e;
            f.step[i] = e;
            // Sets the time just inside the next entry, so the division above finds it again:
            // after the shift at entry 2, e is 3 and the time 31.
            f.motionTime[i] = static_cast<float>(e * 10 + 1);
        }
        if (e < kEntries)
            f.motionPtn[i] = kind[e];
    }
}

// Times batches of 32 frames, pieces and flat loop in turn within one iteration, so a slow spell
// of the machine tends to touch both.
void BM_DicePieceFrame(benchmark::State& state)
{
    Setup();
    // Static storage keeps the arrays off the stack and their contents across calls, so FlatSetup
    // clears them on each one.
    static SFlat flat;
    FlatSetup(flat);
    constexpr int kFrames = 32;
    // The huge starting values make sure the first batch replaces them.
    double subjectNs = 0.0, referenceNs = 0.0, bestSubject = 1e300, bestReference = 1e300;
    int64_t frames = 0;
    for (auto _ : state) {
        const double t0 = BenchNow() * 1e9;
        for (int n = 0; n < kFrames; ++n)
            PieceFrame();
        const double t1 = BenchNow() * 1e9;
        for (int n = 0; n < kFrames; ++n)
            FlatFrame(flat);
        const double t2 = BenchNow() * 1e9;
        benchmark::DoNotOptimize(&flat);
        benchmark::DoNotOptimize(&g_BoardPiece[0]);
        subjectNs += t1 - t0;
        referenceNs += t2 - t1;
        // The fastest batch is the one least disturbed by other work, so the main ratio uses it;
        // the ratio of totals is reported beside it.
        bestSubject = std::min(bestSubject, t1 - t0);
        bestReference = std::min(bestReference, t2 - t1);
        frames += kFrames;
    }
    // A piece that has stopped would make the frame cheaper and the ratio too good, so the run is
    // reported as an error. Piece 0 is tested for all of them.
    if (!g_BoardPiece[0].IsPatternPlaying() || g_BoardPiece[0].m_nIconRepeat == 0)
        state.SkipWithError("a piece stopped animating");
    state.SetItemsProcessed(frames * kPieces);
    state.counters["ratio"] = bestReference > 0.0 ? bestSubject / bestReference : 0.0;
    state.counters["ratio_of_totals"] = referenceNs > 0.0 ? subjectNs / referenceNs : 0.0;
    // The delta is global, so it is put back to zero for whatever runs next.
    g_FrameTimer.m_fFrameDelta = 0.0f;
}
BENCHMARK(BM_DicePieceFrame);

}  // namespace
