// Blend-mode flag word shared by every drawing routine, the alpha
// reference rule, and the game-side values 2-D drawing reads.
#pragma once

#include "d3dx8math.h"
#include "win_types.h"
#include "core/hook_table.h"

constexpr DWORD BLEND_ALPHA_TEST = 0x2;
constexpr DWORD BLEND_ADD = 0x4;
constexpr DWORD BLEND_DEPTH_ONLY = 0x10;
constexpr DWORD BLEND_NO_ZTEST = 0x20;
constexpr DWORD BLEND_MULTIPLY = 0x40;
constexpr DWORD BLEND_ALPHA_TEST2 = 0x80;
constexpr DWORD BLEND_NO_ZWRITE = 0x400;
constexpr DWORD BLEND_NO_CULL = 0x800;
constexpr DWORD BLEND_NO_FOG = 0x2000;
constexpr DWORD BLEND_CULL_CW = 0x8000;
constexpr DWORD BLEND_INVERT = 0x10000;
constexpr DWORD BLEND_ADD_KEEP_FOG = 0x20000;
constexpr DWORD BLEND_NO_FOG2 = 0x80000;

// Bit of the game state's flag word A: the scene has fog.
constexpr DWORD GAME_FLAG_FOG = 0x10;

// Values of later subsystems that drawing reads. Unset: scene colour
// (1, 1, 1, 1), field brightness 1, gradient off, ambient level 0, and
// identity camera matrices kept here.
struct SDrawHooks {
    VRN_HOOK_TABLE(SDrawHooks);
    VRN_HOOK("field scene colour", pfnGetSceneColor, void(D3DXVECTOR4* pColor));
    VRN_HOOK("field scene colour", pfnGetFieldBrightness, float());
    VRN_HOOK("field", pfnIsGradientOn, bool());
    // The scene light block's ambient level (0..255).
    VRN_HOOK("field lights", pfnGetAmbientLevel, int());
    // The camera's published view, projection and view x projection. They
    // are the camera's own matrices, not copies: the encounter transition
    // swaps the view x projection while it draws and puts it back.
    VRN_HOOK("field camera", pfnGetCameraMatrices, void(D3DXMATRIX** ppView, D3DXMATRIX** ppProj, D3DXMATRIX** ppViewProj));
};
extern SDrawHooks g_DrawHooks;

D3DXVECTOR4 GetSceneColor();
float GetFieldBrightness();
bool IsGradientOn();
int GetAmbientLevel();
D3DXMATRIX* GetViewMatrix();
D3DXMATRIX* GetProjMatrix();
D3DXMATRIX* GetViewProjMatrix();

void SetBlendMode(DWORD dwFlags, BYTE bFog);
void SetAlphaRef(DWORD dwFlags, float fAlpha);
