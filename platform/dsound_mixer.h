// The software mixer's inner loops: one voice into a float accumulator, and
// the accumulator out to 16-bit samples.
#pragma once

#include <cstdint>

namespace vrn::dsmix {

// Source positions are 32.32 fixed-point frames.
constexpr int kFracBits = 32;
constexpr uint64_t kOne = uint64_t(1) << kFracBits;

struct VoiceSource {
    const uint8_t* pData = nullptr;
    uint32_t dwFrames = 0;
    uint16_t wChannels = 1;
    uint16_t wBits = 16;
};

// Adds up to nFrames output frames of the voice, scaled by (fLeft, fRight),
// to pAcc (interleaved stereo), stepping qwPos by qwStep per output frame.
// Linear interpolation between neighbouring source frames; a looping voice
// interpolates across its wrap. bMono folds a stereo source to one channel
// first (positional voices). Returns the number of frames produced: fewer
// than nFrames only when a voice without loop ran off its end, in which case
// qwPos is left at the end.
uint32_t MixVoice(const VoiceSource& src, uint64_t& qwPos, uint64_t qwStep, bool bLoop, bool bMono, float fLeft,
                  float fRight, float* pAcc, uint32_t nFrames);

// Same as MixVoice but only advances the position (a muted voice).
uint32_t SkipVoice(const VoiceSource& src, uint64_t& qwPos, uint64_t qwStep, bool bLoop, uint32_t nFrames);

// Clamps and rounds the accumulator into 16-bit stereo, times fMaster.
void StoreS16(const float* pAcc, int16_t* pOut, uint32_t nFrames, float fMaster);

} // namespace vrn::dsmix
