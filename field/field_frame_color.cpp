/*
 * Two colours move linearly from where they stand towards a target on the game clock, and a
 * brightness factor moves by elapsed time passed in. None advances by itself: a start, dim or
 * undim call sets the goal and repeated Update calls carry it out. A dim either fades the scene
 * colour's alpha and hides the map effects, or lowers the factor to 0.4. Drawing and depth sorting
 * read the results through the callbacks installed at the end.
 */
#include "field/field_frame_color.h"

#include "core/frame_timer.h"
#include "field/effect_calls.h"
#include "render/blend_mode.h"
#include "render/zsort.h"

SColorTransition g_SceneColor;
SColorTransition g_SceneColor2;
SSceneDim g_SceneDim;

namespace {

void DrawSceneColor(D3DXVECTOR4* pColor) { *pColor = g_SceneColor.current; }

void ZSortSceneColor(float* pColor)
{
    pColor[0] = g_SceneColor.current.x;
    pColor[1] = g_SceneColor.current.y;
    pColor[2] = g_SceneColor.current.z;
    pColor[3] = g_SceneColor.current.w;
}

float DimFactor() { return g_SceneDim.fFactor; }

} // namespace

void SColorTransition::Start(const D3DXVECTOR4& to, DWORD dwMs)
{
    // Starting from the current colour lets a timed transition take over a running one without a
    // jump.
    start = current;
    target = to;
    dwStartTime = g_FrameTimer.m_dwGameTime;
    dwDuration = dwMs;
    if (dwMs == 0)
        current = to;
}

void SColorTransition::Update()
{
    float t = 1.0f;
    if (dwDuration != 0) {
        // The signed cast turns a clock behind the start into a negative t, which is clamped to 0.
        // Going from 1.0 to 0.0 over 500 ms, t is 0.25 after 125 ms and the colour 0.75.
        t = static_cast<float>(static_cast<int>(g_FrameTimer.m_dwGameTime - dwStartTime)) /
            static_cast<float>(dwDuration);
        if (t >= 1.0f) {
            t = 1.0f;
            dwDuration = 0;
        } else if (t < 0.0f) {
            t = 0.0f;
        }
    }
    // The end lands on the target itself, not on a rounded sum.
    current = t == 1.0f ? target : start + (target - start) * t;
}

D3DXVECTOR4 GetFieldSceneColor() { return g_SceneColor.current; }

// Target and timing stay as they are, so the next UpdateSceneColor overwrites this colour.
void SetFieldSceneColor(const D3DXVECTOR4& c) { g_SceneColor.current = c; }

void SetSceneColor(float r, float g, float b, float a, DWORD dwMs)
{
    g_SceneColor.Start(D3DXVECTOR4(r, g, b, a), dwMs);
}

void UpdateSceneColor() { g_SceneColor.Update(); }

bool IsSceneColorMoving() { return g_SceneColor.dwDuration != 0; }

void SetSceneColor2(float r, float g, float b, DWORD dwMs)
{
    // Alpha goes on towards its earlier target, as the caller gives none.
    g_SceneColor2.Start(D3DXVECTOR4(r, g, b, g_SceneColor2.target.w), dwMs);
}

void UpdateSceneColor2() { g_SceneColor2.Update(); }

void ResetSceneDim() { g_SceneDim = SSceneDim{}; }

void DimScene(int, BYTE byMode, DWORD dwMs)
{
    SSceneDim& d = g_SceneDim;
    d.byMode = byMode;
    d.byState = SCENE_DIM_DIMMING;
    if (byMode == SCENE_DIM_COLOR) {
        const D3DXVECTOR4& c = g_SceneColor.current;
        SetSceneColor(c.x, c.y, c.z, 0.0f, dwMs);
        HideMapEffects();
        return;
    }
    if (dwMs == 0) {
        // A rate of 0 would dim for ever: no time means at once.
        d.fFactor = SCENE_DIM_LOWEST;
        d.fRate = 0;
        d.byState = SCENE_DIM_IDLE;
        return;
    }
    // The rate covers a full 1.0: with dwMs 1000 it is 0.001, and the drop from 1.0 to 0.4 takes
    // 600 units of fDelta.
    d.fRate = 1.0f / static_cast<float>(dwMs);
}

void UndimScene(DWORD dwMs)
{
    SSceneDim& d = g_SceneDim;
    d.byState = SCENE_DIM_UNDIMMING;
    if (d.byMode != SCENE_DIM_COLOR) {
        d.fRate = dwMs ? 1.0f / static_cast<float>(dwMs) : 1.0f;
        // A zero step leaves the factor alone, but in factor mode it ends the undim at once if the
        // factor is already 1.
        UpdateSceneDim(0);
        return;
    }
    const D3DXVECTOR4& c = g_SceneColor.current;
    SetSceneColor(c.x, c.y, c.z, 1.0f, dwMs);
    ShowMapEffects();
}

void UpdateSceneDim(float fDelta)
{
    SSceneDim& d = g_SceneDim;
    if (d.byMode != SCENE_DIM_FACTOR)
        return;
    d.fElapsed += fDelta;
    if (d.byState == SCENE_DIM_DIMMING) {
        d.fFactor -= fDelta * d.fRate;
        if (d.fFactor <= SCENE_DIM_LOWEST) {
            d.fFactor = SCENE_DIM_LOWEST;
            d.byState = SCENE_DIM_IDLE;
        }
    } else if (d.byState == SCENE_DIM_UNDIMMING) {
        d.fFactor += fDelta * d.fRate;
        if (d.fFactor >= 1.0f) {
            d.fFactor = 1.0f;
            d.byState = SCENE_DIM_IDLE;
            d.byMode = SCENE_DIM_FINISHED;
        }
    }
}

void InstallFieldSceneColorHooks()
{
    g_DrawHooks.pfnGetSceneColor = DrawSceneColor;
    g_DrawHooks.pfnGetFieldBrightness = DimFactor;
    g_ZSortHooks.pfnGetSceneColor = ZSortSceneColor;
    g_ZSortHooks.pfnGetBrightness = DimFactor;
}
