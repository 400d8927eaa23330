// The special passes of the field frame: the projected shadow of a
// model-carrying character, the glow pass, and the per-frame map animation.
#pragma once

#include "d3dx8math.h"
#include "win_types.h"

class CObjFile;

constexpr int SHADOW_TARGET_SIDE = 256;
constexpr float SHADOW_VIEW_FOV = 0.2618f;  // 15 degrees
constexpr float SHADOW_VIEW_NEAR = 2.0f;
constexpr float SHADOW_VIEW_FAR = 1000.0f;
constexpr int GLOW_BLUR_SIDE = 128;

// The map model's animation time, advanced by UpdateMapAnimation.
extern float g_fMapAnimTime;

// The field character that casts the model shadow, from the highest number
// down: live, shown, flagged for the shadow target and carrying a map
// object. -1 when none.
int FindFieldShadowCaster();
// The shadow view's eye for a caster at the position.
D3DXVECTOR3 ShadowViewEye(const D3DXVECTOR3& vPos, const D3DXVECTOR3& vLight, float fDistance);

void RenderShadowModel();
HRESULT RenderModelShadowView(const D3DXVECTOR3& vPos, CObjFile* pModel, float fDistance);
void RenderGlowPass();
void UpdateMapAnimation(float fElapsed);
