/*
 * Keeps a picture feeding back into itself by drawing the last presented frame, tinted by a fading
 * strength, over the frame in progress. Starting or stopping only sets the shared g_FeedbackBlur
 * record; the update moves fStrength by fRate per millisecond, and the draw turns it into a vertex
 * colour. Drawing also waits for bReady, which the frame code sets after a frame has been
 * presented with the blur active.
 */
#include "field/feedback_blur.h"

#include "core/main_window.h"
#include "render/blend_mode.h"
#include "render/device_resources.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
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
    // The packed colour is split from the top byte down, so 0x80FF4020 gives A 0x80, R 0xFF, G
    // 0x40 and B 0x20.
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
        // A fade of 500 ms gives a rate of 0.002 per ms.
        b.fRate = 1.0f / static_cast<float>(dwFadeInMs);
    }
    return dwFadeInMs;
}

void StopFeedbackBlur(DWORD dwFadeOutMs)
{
    SFeedbackBlur& b = g_FeedbackBlur;
    if (dwFadeOutMs) {
        // The fade-out goes on from the present strength, and bActive stays set until the update
        // brings it to 0.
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
    // The direction is read before the step, and a rising blur returns early, so one still at
    // strength 0 isn't taken for a finished fade-out.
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

void DrawFeedbackBlur()
{
    // The copy target this frame does not render into holds the last one.
    const SRenderTarget& src = g_RenderTargets[(g_wScreenTargetIndex & 1) ^ 1];
    if (!src.m_pTexture)
        return;
    const SFeedbackBlur& b = g_FeedbackBlur;
    if (!b.bActive) {
        SetBlendMode(BLEND_NO_ZTEST | BLEND_ALPHA_TEST, 0);
        return;
    }
    if (!b.bReady)
        return;
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    DWORD dwColor;
    // Additive drawing scales the colour channels by the strength, so 200 at strength 0.5 adds
    // 100; otherwise the alpha carries the strength and the colours stay whole.
    if (b.dwMode & FEEDBACK_BLUR_ADDITIVE) {
        SetBlendMode(BLEND_NO_ZTEST | BLEND_ADD, 0);
        dwColor = 0xFF000000u | (static_cast<DWORD>(b.Color[1] * b.fStrength) << 16) |
                  (static_cast<DWORD>(b.Color[2] * b.fStrength) << 8) | static_cast<DWORD>(b.Color[3] * b.fStrength);
    } else {
        SetBlendMode(BLEND_NO_ZTEST, 0);
        dwColor = (static_cast<DWORD>(b.Color[0] * b.fStrength) << 24) | (static_cast<DWORD>(b.Color[1]) << 16) |
                  (static_cast<DWORD>(b.Color[2]) << 8) | b.Color[3];
    }
    g_TextureCache.SetTexture(0, src.m_pTexture);
    int w = 0, h = 0;
    GetBackBufferSize(&w, &h);
    const float tw = static_cast<float>(TargetWidth(src.m_dwSize)), th = static_cast<float>(TargetHeight(src.m_dwSize));
    // The frame may fill only part of the texture: 640 pixels of a 1024 wide target end at u
    // 0.625.
    const float u = tw > 0 ? w / tw : 1.0f, v = th > 0 ? h / th : 1.0f;
    float dx = 0, dy = 0;
    // The zoom counts pixels of a 640 by 480 picture. At 1280 wide a zoom of 4 pushes the left and
    // right edges out by 8 pixels.
    if (b.byKind == 1) {
        dx = static_cast<float>(b.dwZoom) * w / 640.0f;
        dy = static_cast<float>(b.dwZoom) * h / 480.0f;
    }
    DrawRect2D(-dx, -dy, w + dx, h + dy, 0, 0, u, v, dwColor, 0);
    SetBlendMode(BLEND_NO_ZTEST | BLEND_ALPHA_TEST, 0);
}

void InstallFeedbackBlurHooks() { g_TransitionHooks.pfnStopFeedbackBlur = StopFromTransition; }
