#include "field/feedback_blur.h"

#include "render/device_resources.h"
#include "render/transition.h"

SFeedbackBlur g_FeedbackBlur;

namespace {

void StopFromTransition(int nMode) { StopFeedbackBlur(static_cast<DWORD>(nMode)); }

} // namespace

DWORD StartFeedbackBlur(DWORD dwFadeInMs, DWORD dwColor, DWORD dwMode, BYTE byKind, DWORD dwZoom)
{
    if (!GetScreenTargetTexture())
        return 0;
    SFeedbackBlur& b = g_FeedbackBlur;
    b.byKind = byKind;
    b.dwMode = dwMode;
    b.dwZoom = dwZoom;
    b.Color[0] = static_cast<BYTE>(dwColor >> 24);
    b.Color[1] = static_cast<BYTE>(dwColor >> 16);
    b.Color[2] = static_cast<BYTE>(dwColor >> 8);
    b.Color[3] = static_cast<BYTE>(dwColor);
    b.bActive = 1;
    b.bReady = 0;
    if (dwFadeInMs == 0) {
        b.fStrength = 1.0f;
        b.fRate = 0;
    } else {
        b.fStrength = 0;
        b.fRate = 1.0f / static_cast<float>(dwFadeInMs);
    }
    return dwFadeInMs;
}

void StopFeedbackBlur(DWORD dwFadeOutMs)
{
    SFeedbackBlur& b = g_FeedbackBlur;
    if (dwFadeOutMs) {
        b.fRate = -1.0f / static_cast<float>(dwFadeOutMs);
        return;
    }
    b.fStrength = 0;
    b.fRate = 1.0f;
    b.bActive = 0;
    b.bReady = 0;
}

void UpdateFeedbackBlur(float fDelta)
{
    SFeedbackBlur& b = g_FeedbackBlur;
    if (!b.bActive || b.fRate == 0)
        return;
    const bool bRising = b.fRate > 0;
    b.fStrength += b.fRate * fDelta;
    if (bRising) {
        if (b.fStrength >= 1.0f) {
            b.fStrength = 1.0f;
            b.fRate = 0;
        }
        return;
    }
    if (b.fStrength < 0) {
        b.fStrength = 0;
        b.fRate = 0;
    }
    if (b.fStrength == 0) {
        b.bActive = 0;
        b.bReady = 0;
    }
}

void InstallFeedbackBlurHooks() { g_TransitionHooks.pfnStopFeedbackBlur = StopFromTransition; }
