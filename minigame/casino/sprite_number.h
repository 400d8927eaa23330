// The colours of the games' counters: white with an alpha, and the alpha of
// a colour as a fraction.
#pragma once

#include "win_types.h"

// White with alpha trunc(clamp(x, 0, 1) x 255) in the top byte.
inline DWORD MakeAlphaWhite(float x)
{
    const float f = !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
    const DWORD dwAlpha = static_cast<DWORD>(f * 255.0f);
    return (dwAlpha << 24) | 0xFFFFFF;
}

// The top byte of the colour x (1 / 255).
inline float ColourAlpha(DWORD dwColour) { return static_cast<float>(dwColour >> 24) * (1.0f / 255.0f); }
