/*
 * Runs the full-screen fades and the letterbox bars. A start routine sets type, state, target and
 * a rate per millisecond in g_Fade; UpdateFade then moves g_fFadeLevel, where 0 is clear and 255
 * fully covered, and DrawFade picks the drawing routine from the type. Closing ends in the held
 * state with the type kept, so the overlay stays up, while clearing ends idle with no type, so
 * drawing stops. The encounter types end by their own progress counter instead of the level. The
 * letterbox has a separate level and state and can run alongside a fade.
 */
#include "render/fade.h"

#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/math_util.h"
#include "core/sound_effect.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/render_hooks.h"
#include "render/screen_capture.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "render/transition.h"

SFadeState g_Fade;
float g_fFadeLevel;
BYTE g_nTransitionType;
SLetterbox g_Letterbox;
void (*g_pfnCaptureFieldFrame)(bool bGrey);

namespace {

// Level units per millisecond: 255 / 0.51 makes a full slide of the level take 500 ms.
constexpr float kLetterboxRate = 0.51f;

int ToMs(float fSeconds)
{
    return FadeDurationMs(fSeconds);
}

void CaptureFrame()
{
    CaptureTransitionFrame();
}

// With depth test and depth writes off, the overlay covers the scene whatever its depth and leaves
// the depth buffer as it was. The states are not put back afterwards.
void SetOverlayStates()
{
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    CacheSetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    CacheSetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    CacheSetRenderState(D3DRS_ZENABLE, FALSE);
}

int LevelByte(float fLevel)
{
    // Written as a negated test so that NaN also ends up as 0.
    if (!(fLevel > 0.0f))
        return 0;
    return fLevel >= 255.0f ? 255 : static_cast<int>(fLevel);
}

}  // namespace

int FadeDurationMs(float fSeconds)
{
    const float ms = fSeconds * 1000.0f;
    // The limits lie inside the int range, and NaN fails both comparisons, so the cast below is
    // defined. 0.5 s gives 500; less than one millisecond gives 0.
    if (!(ms > -2e9f && ms < 2e9f))
        return 0;
    return static_cast<int>(ms);
}

void CaptureTransitionFrame()
{
    if (g_pfnCaptureFieldFrame)
        g_pfnCaptureFieldFrame(false);
    else
        CaptureScreen(false);
}

void InitFade()
{
    // Starts fully covered in colour 0 while idle, so the screen stays hidden until a fade clears
    // it.
    g_fFadeLevel = 255.0f;
    g_Fade.m_byState = FADE_IDLE;
    g_Fade.m_byType = FADE_TYPE_COLOR;
    g_Fade.m_fRate = 0.0f;
    g_Fade.m_nTarget = 0;
    g_Fade.m_dwColor = 0;
    g_Fade.m_dEncountProgress = 0.0;
    g_nTransitionType = 0;
    g_Encount.m_pBackdrop = nullptr;
}

void FadeIn(float fSeconds, DWORD dwColor)
{
    const int ms = ToMs(fSeconds);
    g_Fade.m_byState = FADE_CLEARING;
    g_Fade.m_nTarget = 0;
    // Starts from the current level, so an interrupted fade does not jump. From 255 over 0.5 s the
    // rate is -0.51 per ms; with no duration one millisecond is enough to clear.
    g_Fade.m_fRate = ms != 0 ? -g_fFadeLevel / static_cast<float>(ms) : -255.0f;
    g_Fade.m_byType = FADE_TYPE_COLOR;
    // The top byte is left free because DrawFadeColor puts the level there as alpha.
    g_Fade.m_dwColor = dwColor & 0xFFFFFF;
}

void FadeOut(float fSeconds, int nTarget, DWORD dwColor)
{
    g_Fade.m_byState = FADE_CLOSING;
    g_Fade.m_nTarget = nTarget;
    g_Fade.m_byType = FADE_TYPE_COLOR;
    g_Fade.m_dwColor = dwColor & 0xFFFFFF;
    // At or above the target the next update just holds there.
    if (nTarget <= 0 || g_fFadeLevel >= static_cast<float>(nTarget)) {
        g_Fade.m_fRate = 0.0f;
        return;
    }
    // Shortens the time to the part still to go, which keeps the speed of a full fade. At level
    // 127.5 with target 255 and 1 s, 500 ms remain and the rate is 0.255, the same as 255 / 1000.
    const int ms = ToMs((1.0f - g_fFadeLevel / static_cast<float>(nTarget)) * fSeconds);
    if (ms != 0)
        g_Fade.m_fRate = (static_cast<float>(nTarget) - g_fFadeLevel) / static_cast<float>(ms);
    else
        g_fFadeLevel = static_cast<float>(nTarget);
}

void FadeFromCapture(float fSeconds)
{
    // The frame is captured first; it then starts opaque at 255 and thins out over whatever is
    // drawn beneath it.
    CaptureFrame();
    const int ms = ToMs(fSeconds);
    g_Fade.m_byState = FADE_CLEARING;
    g_fFadeLevel = 255.0f;
    g_Fade.m_byType = FADE_TYPE_CAPTURE;
    g_Fade.m_fRate = ms != 0 ? -255.0f / static_cast<float>(ms) : -255.0f;
}

void StartZoomFade(float fSeconds)
{
    CaptureFrame();
    if (g_nTransitionType == TRANSITION_ZOOM_EFFECT) {
        D3DXVECTOR3 pos(0.0f, 0.0f, 0.0f);
        if (!g_TransitionHooks.pfnGetEncountChrPosition || !g_TransitionHooks.pfnGetEncountChrPosition(&pos)) {
            if (g_RenderHooks.pfnGetCameraTarget)
                g_RenderHooks.pfnGetCameraTarget(&pos);
        } else {
            // The raise applies to the encounter character's position only; the camera target is
            // used as it is.
            pos.y += 1.0f;
        }
        if (g_TransitionHooks.pfnPutZoomEffect)
            g_TransitionHooks.pfnPutZoomEffect(&pos);
        SoundEffectPlay(84, false, false, 0, false);
    }
    const int ms = ToMs(fSeconds);
    g_Fade.m_byType = FADE_TYPE_ZOOM;
    g_fFadeLevel = 0.0f;
    g_Fade.m_nTarget = 255;
    g_Fade.m_byState = FADE_CLOSING;
    // No duration: closed on the next update.
    g_Fade.m_fRate = ms > 0 ? 255.0f / static_cast<float>(ms) : 255.0f;
}

// Freezes the level but keeps the type, so DrawFade goes on drawing the overlay at that level.
void StopFade()
{
    g_Fade.m_byState = FADE_IDLE;
}

// The held state counts as not fading, even though the screen may still be covered.
bool IsFading()
{
    return g_Fade.m_byState == FADE_CLEARING || g_Fade.m_byState == FADE_CLOSING;
}

bool IsFadingIn()
{
    return g_Fade.m_byState == FADE_CLEARING;
}

bool IsFadingOut()
{
    return g_Fade.m_byState == FADE_CLOSING;
}

bool StepEncountFade(float fMs)
{
    // 0.06 per millisecond is 60 units a second, so a target of 30 is reached after 500 ms.
    g_Fade.m_dEncountProgress += 0.06 * fMs;
    if (g_Fade.m_dEncountProgress >= g_Fade.m_nTarget) {
        g_Fade.m_dEncountProgress = g_Fade.m_nTarget;
        return true;
    }
    return false;
}

void UpdateFade(float fMs)
{
    SFadeState& f = g_Fade;
    if (f.m_byType == FADE_TYPE_NONE)
        return;
    if (f.m_byType == FADE_TYPE_ENCOUNT_OUT || f.m_byType == FADE_TYPE_ENCOUNT_IN) {
        g_fFadeLevel += f.m_fRate * fMs;
        if (StepEncountFade(fMs)) {
            // The level is dropped once the counter finishes, because the counter and not the
            // level decides the end for these types.
            g_fFadeLevel = 0.0f;
            if (f.m_byState == FADE_CLOSING) {
                f.m_byState = FADE_HELD;
            } else if (f.m_byState == FADE_CLEARING) {
                f.m_byType = FADE_TYPE_NONE;
                f.m_byState = FADE_IDLE;
            }
        }
        return;
    }
    if (f.m_byState == FADE_CLOSING) {
        g_fFadeLevel += f.m_fRate * fMs;
        if (g_fFadeLevel >= static_cast<float>(f.m_nTarget)) {
            g_fFadeLevel = static_cast<float>(f.m_nTarget);
            f.m_byState = FADE_HELD;
        }
    } else if (f.m_byState == FADE_CLEARING) {
        g_fFadeLevel += f.m_fRate * fMs;
        if (g_fFadeLevel <= 0.0f) {
            g_fFadeLevel = 0.0f;
            f.m_byType = FADE_TYPE_NONE;
            f.m_byState = FADE_IDLE;
        }
    }
}

// Looks at the type, not the state, so held and idle overlays are drawn too. Pass 0 and pass 1
// serve different types, so the caller has to make both passes for the full set to appear.
void DrawFade(BYTE byPass)
{
    const BYTE t = g_Fade.m_byType;
    if (t == FADE_TYPE_NONE)
        return;
    const int L = LevelByte(g_fFadeLevel);
    if (byPass == 0) {
        if (t >= FADE_TYPE_WIPE && t <= FADE_TYPE_WIPE_LAST) {
            DrawWipe(g_fFadeLevel);
            return;
        }
        switch (t) {
        case FADE_TYPE_COLOR: DrawFadeColor(L); break;
        case FADE_TYPE_CAPTURE: DrawFadeCapture(L); break;
        case FADE_TYPE_ZOOM: DrawFadeZoom(L); break;
        case FADE_TYPE_ENCOUNT_OUT: DrawEncount(); break;
        case FADE_TYPE_WAVE: DrawWaveTransition(g_fFadeLevel); break;
        default: break;
        }
    } else if (byPass == 1) {
        if (t == FADE_TYPE_ENCOUNT_IN)
            DrawEncount();
        else if (t == FADE_TYPE_SWIRL)
            DrawSwirlTransition(g_fFadeLevel);
    }
}

void DrawFadeColor(int nLevel)
{
    if (!g_pd3dDevice)
        return;
    SetOverlayStates();
    BYTE* p = nullptr;
    if (!g_pVBGameWindow || FAILED(g_pVBGameWindow->Lock(0, 0, &p, 0)) || !p) {
        WriteLog("Lock error");
        return;
    }
    // Level 128 over colour 0 gives 0x80000000. Only this field of the six 28-byte vertices is
    // rewritten; the positions already in the buffer are reused.
    const DWORD c = (static_cast<DWORD>(nLevel & 0xFF) << 24) | g_Fade.m_dwColor;
    for (int i = 0; i < 6; ++i) {
        // x, y, z, rhw, then the colour.
        std::memcpy(p + i * 28 + 16, &c, 4);
    }
    g_pVBGameWindow->Unlock();
    g_TextureCache.SetTexture(0, nullptr);
    CacheSetStreamSource(0, g_pVBGameWindow, 28);
    CacheSetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    g_pd3dDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    CountDraw(2, 6);
}

void DrawFadeCapture(int nLevel)
{
    SetOverlayStates();
    DrawCapture((static_cast<DWORD>(nLevel & 0xFF) << 24) | 0xFFFFFF);
}

void DrawFadeZoom(int nLevel)
{
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    SetBlendMode(0x422, 0);
    // The states above are already changed when this returns without drawing.
    if (nLevel <= 64)
        return;
    // The factor is 1/191, the span from 64 to 255. Level 160 gives 96/191 of 255, so step is 128.
    const int step = static_cast<int>(Lerp(0.0f, 255.0f, static_cast<float>(nLevel - 64) * 0.005235602f));
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    const float W = static_cast<float>(g_nScreenWidth), H = static_cast<float>(g_nScreenHeight);
    const SCapture& cap = g_Capture;
    // Maps only the screen-sized part of the capture: a 640-wide screen in a 1024-wide texture
    // gives 0.625. The zero test avoids a division by zero.
    const float u1 = cap.m_wWidth ? W / cap.m_wWidth : 0.0f, v1 = cap.m_wHeight ? H / cap.m_wHeight : 0.0f;
    int acc = step;
    for (int layer = 0; layer < 8; ++layer, acc += step) {
        // Spreads the layers evenly up to step: for 128, k runs 16, 32 and so on to 128. The
        // picture grows about its centre, so scale 1.5 on a 640-wide screen overhangs 160 on
        // either side.
        const int k = acc / 8;
        const float s = CosineInterp(1.0f, 1.5f, static_cast<float>(k) * 0.003921569f);
        g_TextureCache.SetTexture(0, cap.m_pTexture);
        const float ex = (W * s - W) / 2, ey = (H * s - H) / 2;
        DrawRect2D(-ex, -ey, W + ex, H + ey, 0, 0, u1, v1, 0x33FFFFFF, 0);
    }
}

void ResetLetterbox()
{
    g_Letterbox.m_byState = 0;
    g_Letterbox.m_fRate = 0.0f;
    g_Letterbox.m_fLevel = 0.0f;
}

// States are 0 hidden, 1 appearing, 2 shown and 3 leaving. Without bAtOnce the level is left
// alone, so bars caught while leaving turn back from where they are.
void ShowLetterbox(BYTE bAtOnce)
{
    if (bAtOnce) {
        g_Letterbox.m_fLevel = 255.0f;
        g_Letterbox.m_byState = 2;
        return;
    }
    g_Letterbox.m_byState = 1;
    g_Letterbox.m_fRate = kLetterboxRate;
}

void HideLetterbox()
{
    g_Letterbox.m_byState = 3;
    g_Letterbox.m_fRate = -kLetterboxRate;
}

void UpdateLetterbox(float fMs)
{
    SLetterbox& b = g_Letterbox;
    if (b.m_byState == 1) {
        b.m_fLevel += b.m_fRate * fMs;
        if (b.m_fLevel >= 255.0f) {
            b.m_fLevel = 255.0f;
            b.m_byState = 2;
        }
    } else if (b.m_byState == 3) {
        b.m_fLevel += b.m_fRate * fMs;
        if (b.m_fLevel <= 0.0f) {
            b.m_fLevel = 0.0f;
            b.m_byState = 0;
        }
    }
}

void DrawLetterbox()
{
    if (g_Letterbox.m_byState == 0)
        return;
    g_TextureCache.SetTexture(0, nullptr);
    const DWORD c = static_cast<DWORD>(LevelByte(g_Letterbox.m_fLevel) & 0xFF) << 24;
    const int W = g_nScreenWidth, H = g_nScreenHeight;
    // Multiplying before dividing keeps the integer result exact for scaled heights: 480 gives
    // bars at 0-40 and 440-480, 720 gives 0-60 and 660-720.
    DrawRect2D(0, 0, static_cast<float>(W), static_cast<float>(H * 40 / 480), 0, 0, 0, 0, c, 0);
    DrawRect2D(0, static_cast<float>(H * 440 / 480), static_cast<float>(W), static_cast<float>(H), 0, 0, 0, 0, c, 0);
}
