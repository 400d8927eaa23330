// The screen-wide overlays: fades to and from a colour, the cross-fade from
// a captured frame, the zoom of the captured frame; and the letterbox bars.
#pragma once

#include "win_types.h"

constexpr BYTE FADE_IDLE = 0;
constexpr BYTE FADE_CLEARING = 1;
constexpr BYTE FADE_HELD = 2;
constexpr BYTE FADE_CLOSING = 3;

constexpr BYTE FADE_TYPE_COLOR = 0;
constexpr BYTE FADE_TYPE_CAPTURE = 1;
constexpr BYTE FADE_TYPE_ZOOM = 2;
constexpr BYTE FADE_TYPE_ENCOUNT_OUT = 16;
constexpr BYTE FADE_TYPE_ENCOUNT_IN = 17;
constexpr BYTE FADE_TYPE_NONE = 255;

struct SFadeState {
    BYTE m_byState;
    BYTE m_byType;
    DWORD m_dwColor;
    float m_fRate;
    int m_nTarget;
    double m_dEncountProgress;
};
extern SFadeState g_Fade;
extern float g_fFadeLevel;
extern BYTE g_nTransitionType;

struct SLetterbox {
    float m_fLevel;
    BYTE m_byState;
    float m_fRate;
};
extern SLetterbox g_Letterbox;

// Renders a field frame without overlays into the capture; unset: a plain
// capture of the current frame.
extern void (*g_pfnCaptureFieldFrame)(bool bGrey);

// Whole milliseconds of a duration in seconds, toward zero.
int FadeDurationMs(float fSeconds);
// The field frame without overlays into the capture (or the plain capture).
void CaptureTransitionFrame();

void InitFade();
void FadeIn(float fSeconds, DWORD dwColor);
void FadeOut(float fSeconds, int nTarget, DWORD dwColor);
void FadeFromCapture(float fSeconds);
void StartZoomFade(float fSeconds);
void StopFade();
bool IsFading();
bool IsFadingIn();
bool IsFadingOut();
void UpdateFade(float fMs);
bool StepEncountFade(float fMs);
void DrawFade(BYTE byPass);
void DrawFadeColor(int nLevel);
void DrawFadeCapture(int nLevel);
void DrawFadeZoom(int nLevel);

void ResetLetterbox();
void ShowLetterbox(BYTE bAtOnce);
void HideLetterbox();
void UpdateLetterbox(float fMs);
void DrawLetterbox();
