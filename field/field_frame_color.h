// The field frame's scene colour with its timed transitions, the second
// colour, and the scene dim. The scene colour multiplies every lit draw and
// the dim factor is the drawing code's field brightness; both are read
// through the drawing hooks.
#pragma once

#include "d3dx8math.h"
#include "win_types.h"

struct SColorTransition {
    D3DXVECTOR4 current = {1, 1, 1, 1};
    D3DXVECTOR4 start = {1, 1, 1, 1};
    D3DXVECTOR4 target = {1, 1, 1, 1};
    DWORD dwStartTime = 0;
    DWORD dwDuration = 0;  // 0: no transition

    void Start(const D3DXVECTOR4& to, DWORD dwMs);
    void Update();
};

enum ESceneDimMode : BYTE { SCENE_DIM_COLOR = 0, SCENE_DIM_FACTOR = 1, SCENE_DIM_FINISHED = 255 };
enum ESceneDimState : BYTE { SCENE_DIM_IDLE = 0, SCENE_DIM_DIMMING = 1, SCENE_DIM_UNDIMMING = 2 };
constexpr float SCENE_DIM_LOWEST = 0.4f;

struct SSceneDim {
    float fFactor = 1.0f;
    BYTE byMode = SCENE_DIM_COLOR;
    BYTE byState = SCENE_DIM_IDLE;
    float fRate = 0;
    float fElapsed = 0;
};

extern SColorTransition g_SceneColor;
extern SColorTransition g_SceneColor2;
extern SSceneDim g_SceneDim;

D3DXVECTOR4 GetFieldSceneColor();
// Sets the current colour only (no transition), for a draw that needs a
// colour of its own and puts the old one back.
void SetFieldSceneColor(const D3DXVECTOR4& c);

void SetSceneColor(float r, float g, float b, float a, DWORD dwMs);
void UpdateSceneColor();
bool IsSceneColorMoving();
void SetSceneColor2(float r, float g, float b, DWORD dwMs);
void UpdateSceneColor2();

void ResetSceneDim();
void DimScene(int nUnused, BYTE byMode, DWORD dwMs);
void UndimScene(DWORD dwMs);
void UpdateSceneDim(float fDelta);

// Fills the drawing and depth-sort hooks that read the scene colour and the
// dim factor.
void InstallFieldSceneColorHooks();
