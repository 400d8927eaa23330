/*
 * Resamples voices into a float accumulator by linear interpolation and turns that accumulator
 * into 16-bit output. MixVoice picks a template instance for the sample width, channel count and
 * folding, so the inner loops carry no format tests. MixT then splits the request into long runs,
 * where both interpolated frames lie inside the data, and single frames at the last index. Voices
 * are added to what the accumulator already holds, so the caller clears it before the first voice
 * and calls StoreS16 after the last.
 */
#include "dsound_mixer.h"

#include <algorithm>
#include <cmath>

namespace vrn::dsmix {

namespace {

// 2^-31, because Frac drops the lowest fraction bit to fit a signed int: a low word of 0x80000000
// becomes 2^30, which scales to 0.5.
constexpr float kFracScale = 1.0f / 2147483648.0f;

// The fraction of a 32.32 position in [0, 1), through a signed conversion
// (the unsigned one is much slower on x86-64).
inline float Frac(uint64_t pos) { return float(int32_t(uint32_t(pos) >> 1)) * kFracScale; }

template <int Bits> inline float Sample(const uint8_t* p, uint32_t i)
{
    if constexpr (Bits == 16) {
        int16_t v;
        __builtin_memcpy(&v, p + size_t(i) * 2, 2);
        return float(v);
    } else {
        // Unsigned 8-bit data is centred on 128 and scaled to the 16-bit range: 0 gives -32768,
        // 128 gives 0, 255 gives 32512.
        return float((int(p[i]) - 128) * 256);
    }
}

// One run of output frames over which every read frame and its right
// neighbour lie inside the data (no wrap, no end checks in the loop).
template <int Bits, int Channels, bool Mono>
inline void MixRun(const uint8_t* p, uint64_t& qwPos, uint64_t qwStep, float fL, float fR, float* pAcc, uint32_t n)
{
    uint64_t pos = qwPos;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = uint32_t(pos >> kFracBits);
        const float f = Frac(pos);
        if constexpr (Channels == 1) {
            const float a = Sample<Bits>(p, i), b = Sample<Bits>(p, i + 1);
            const float v = a + (b - a) * f;
            pAcc[2 * k] += v * fL;
            pAcc[2 * k + 1] += v * fR;
        } else {
            const float al = Sample<Bits>(p, 2 * i), ar = Sample<Bits>(p, 2 * i + 1);
            const float bl = Sample<Bits>(p, 2 * i + 2), br = Sample<Bits>(p, 2 * i + 3);
            const float l = al + (bl - al) * f;
            const float r = ar + (br - ar) * f;
            if constexpr (Mono) {
                const float v = (l + r) * 0.5f;
                pAcc[2 * k] += v * fL;
                pAcc[2 * k + 1] += v * fR;
            } else {
                pAcc[2 * k] += l * fL;
                pAcc[2 * k + 1] += r * fR;
            }
        }
        pos += qwStep;
    }
    qwPos = pos;
}

// The frame at the last index: its neighbour is the first frame when the
// voice loops, itself otherwise.
template <int Bits, int Channels, bool Mono>
inline void MixEdge(const VoiceSource& s, uint64_t qwPos, bool bLoop, float fL, float fR, float* pAcc)
{
    const uint32_t i = uint32_t(qwPos >> kFracBits);
    const uint32_t j = bLoop ? 0 : i;
    const float f = Frac(qwPos);
    if constexpr (Channels == 1) {
        const float a = Sample<Bits>(s.pData, i), b = Sample<Bits>(s.pData, j);
        const float v = a + (b - a) * f;
        pAcc[0] += v * fL;
        pAcc[1] += v * fR;
    } else {
        const float al = Sample<Bits>(s.pData, 2 * i), ar = Sample<Bits>(s.pData, 2 * i + 1);
        const float bl = Sample<Bits>(s.pData, 2 * j), br = Sample<Bits>(s.pData, 2 * j + 1);
        const float l = al + (bl - al) * f, r = ar + (br - ar) * f;
        if constexpr (Mono) {
            pAcc[0] += (l + r) * 0.5f * fL;
            pAcc[1] += (l + r) * 0.5f * fR;
        } else {
            pAcc[0] += l * fL;
            pAcc[1] += r * fR;
        }
    }
}

// Needs dwFrames and qwStep above zero, since it divides by both the data length and the step;
// MixVoice tests them first.
template <int Bits, int Channels, bool Mono, bool Silent>
uint32_t MixT(const VoiceSource& s, uint64_t& qwPos, uint64_t qwStep, bool bLoop, float fL, float fR, float* pAcc,
              uint32_t nFrames)
{
    const uint64_t qwEnd = uint64_t(s.dwFrames) << kFracBits;
    const uint64_t qwLast = uint64_t(s.dwFrames - 1) << kFracBits;
    uint32_t done = 0;
    while (done < nFrames) {
        if (qwPos >= qwEnd) {
            if (!bLoop) {
                qwPos = qwEnd;
                return done;
            }
            // A modulo, not one subtraction, since a large step can pass a short loop several
            // times: with 4 frames, position 9.5 becomes 1.5.
            qwPos %= qwEnd;
        }
        // The run length rounds up to count each output that starts before the last frame. With 10
        // frames, position 7.5 and step 1, the 1.5 frames left give 2 outputs (7.5 and 8.5), and
        // 9.5 goes to the edge case.
        if (qwPos < qwLast) {
            // Frames that can be produced before the read index reaches the last frame.
            const uint64_t qwRun = (qwLast - qwPos + qwStep - 1) / qwStep;
            const uint32_t n = uint32_t(std::min<uint64_t>(qwRun, nFrames - done));
            if constexpr (Silent)
                qwPos += qwStep * n;
            else
                MixRun<Bits, Channels, Mono>(s.pData, qwPos, qwStep, fL, fR, pAcc + 2 * done, n);
            done += n;
        } else {
            if constexpr (!Silent)
                MixEdge<Bits, Channels, Mono>(s, qwPos, bLoop, fL, fR, pAcc + 2 * done);
            qwPos += qwStep;
            ++done;
        }
    }
    // Hands a looping voice back inside its data. A voice without loop may keep a position past
    // the end here; the next call clamps it and returns 0.
    if (qwPos >= qwEnd && bLoop)
        qwPos %= qwEnd;
    return done;
}

} // namespace

uint32_t MixVoice(const VoiceSource& s, uint64_t& qwPos, uint64_t qwStep, bool bLoop, bool bMono, float fLeft,
                  float fRight, float* pAcc, uint32_t nFrames)
{
    // Reports the full count though nothing is added, so an empty or stopped voice does not look
    // as if it had run off its end.
    if (!s.pData || s.dwFrames == 0 || qwStep == 0)
        return nFrames;
    if (s.wBits == 16) {
        if (s.wChannels == 1)
            return MixT<16, 1, false, false>(s, qwPos, qwStep, bLoop, fLeft, fRight, pAcc, nFrames);
        return bMono ? MixT<16, 2, true, false>(s, qwPos, qwStep, bLoop, fLeft, fRight, pAcc, nFrames)
                     : MixT<16, 2, false, false>(s, qwPos, qwStep, bLoop, fLeft, fRight, pAcc, nFrames);
    }
    if (s.wChannels == 1)
        return MixT<8, 1, false, false>(s, qwPos, qwStep, bLoop, fLeft, fRight, pAcc, nFrames);
    return bMono ? MixT<8, 2, true, false>(s, qwPos, qwStep, bLoop, fLeft, fRight, pAcc, nFrames)
                 : MixT<8, 2, false, false>(s, qwPos, qwStep, bLoop, fLeft, fRight, pAcc, nFrames);
}

uint32_t SkipVoice(const VoiceSource& s, uint64_t& qwPos, uint64_t qwStep, bool bLoop, uint32_t nFrames)
{
    if (!s.pData || s.dwFrames == 0 || qwStep == 0)
        return nFrames;
    const uint64_t qwEnd = uint64_t(s.dwFrames) << kFracBits;
    const uint64_t qwNew = qwPos + qwStep * nFrames;
    if (qwNew < qwEnd) {
        qwPos = qwNew;
        return nFrames;
    }
    if (bLoop) {
        qwPos = qwNew % qwEnd;
        return nFrames;
    }
    // Rounds up as MixT does: end 10, position 8.5 and step 1 give 2 frames.
    const uint32_t n = uint32_t((qwEnd - qwPos + qwStep - 1) / qwStep);
    qwPos = qwEnd;
    return std::min(n, nFrames);
}

void StoreS16(const float* pAcc, int16_t* pOut, uint32_t nFrames, float fMaster)
{
    for (uint32_t i = 0; i < 2 * nFrames; ++i) {
        float v = pAcc[i] * fMaster;
        // Clamping comes before the narrowing, which would otherwise wrap loud sums to the
        // opposite sign. Halves then round away from zero: 1.5 gives 2, -1.5 gives -2.
        v = std::clamp(v, -32768.0f, 32767.0f);
        pOut[i] = int16_t(v >= 0.0f ? int(v + 0.5f) : int(v - 0.5f));
    }
}

} // namespace vrn::dsmix
