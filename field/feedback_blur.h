// The field frame's feedback blur: the previous frame drawn over the new one
// with a strength that fades in and out.
#pragma once

#include "win_types.h"

constexpr DWORD FEEDBACK_BLUR_ADDITIVE = 0x04;

struct SFeedbackBlur {
    BYTE bActive = 0;
    BYTE bReady = 0;  // a previous frame exists
    BYTE byKind = 0;  // 0 plain, 1 zoom
    DWORD dwMode = 0;
    DWORD dwZoom = 0;
    BYTE Color[4] = {};  // A, R, G, B
    float fStrength = 0;
    float fRate = 0;  // per ms; 0 = steady
};

extern SFeedbackBlur g_FeedbackBlur;

// 0 (and nothing started) without a copy target for the back buffer.
DWORD StartFeedbackBlur(DWORD dwFadeInMs, DWORD dwColor, DWORD dwMode, BYTE byKind, DWORD dwZoom);
void StopFeedbackBlur(DWORD dwFadeOutMs);
void UpdateFeedbackBlur(float fDelta);
// The previous frame over the new one (after the scene, before overlays).
void DrawFeedbackBlur();
// Fills the transition's hook that ends the blur.
void InstallFeedbackBlurHooks();
