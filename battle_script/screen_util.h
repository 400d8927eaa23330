// Drawing on the 640 x 480 screen of the battle interface: the conversion
// to back-buffer pixels (less half a pixel, so texels fall on pixels),
// quads with one or four colours, and a world point's place on the screen.
#pragma once

#include "d3dx8math.h"
#include "win_types.h"

struct IDirect3DTexture8;

// Back-buffer pixels per 640 x 480 unit.
float VirtualScaleX();
float VirtualScaleY();
// A 640 x 480 quad; u and v in texels of a 256 x 256 picture.
void DrawVirtualRect(float l, float t, float r, float b, float u0, float v0, float u1, float v1, DWORD dwDiffuse,
                     DWORD dwSpecular = 0);
// Corner colours top left, top right, bottom left, bottom right.
void DrawVirtualRectGradient(float l, float t, float r, float b, float u0, float v0, float u1, float v1,
                             const DWORD dwDiffuse[4], DWORD dwSpecular = 0);
// The world point on the 640 x 480 screen.
void ProjectToVirtual(const D3DXVECTOR3& vWorld, float* px, float* py);
// Texture stage 0 (null: untextured).
void BindTexture0(IDirect3DTexture8* pTexture);
// Linear filtering on stage 0 through the state cache.
void SetLinearFilter0();
