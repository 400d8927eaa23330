// Picture files written in code for the texture-loader tests and benchmarks:
// PNG and JPEG through libpng and libjpeg-turbo, BMP and TGA by hand. Pixels are
// A8R8G8B8 values, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

namespace testkit {

// 8-bit RGB, or RGBA when bAlpha.
std::vector<uint8_t> WritePng(unsigned w, unsigned h, const std::vector<uint32_t>& argb, bool bAlpha);
// Baseline JPEG, or progressive when asked; grey keeps the green channel.
std::vector<uint8_t> WriteJpeg(unsigned w, unsigned h, const std::vector<uint32_t>& argb, int nQuality,
                               bool bProgressive = false, bool bGrey = false);

// 24-bit BMP with a 40-byte header, rows bottom-up.
std::vector<uint8_t> WriteBmp24(unsigned w, unsigned h, const std::vector<uint32_t>& argb);

struct TgaOptions {
    int nBits = 24;          // 16, 24 or 32 true colour; 8 with bMapped (a map of 24-bit entries)
    bool bMapped = false;
    bool bRle = false;       // runs of equal pixels, raw packets otherwise
    bool bTopDown = false;   // rows stored top first
    bool bGrey = false;      // 8 bits of grey: the green channel
};
std::vector<uint8_t> WriteTga(unsigned w, unsigned h, const std::vector<uint32_t>& argb, const TgaOptions& opt);

// A picture with varied content: colour gradients, hard edges and, in the
// alpha channel, a ramp (opaque everywhere unless bAlpha).
std::vector<uint32_t> TestPattern(unsigned w, unsigned h, bool bAlpha = false);

} // namespace testkit
