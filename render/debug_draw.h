// Debug drawing: numbers from the small font's digit strip, and a short
// list of world-space triangles.
#pragma once

#include "d3d8.h"

constexpr int DEBUG_TRIANGLE_POINTS = 30;

struct SDebugPoint {
    float x, y, z;
    DWORD color;
    float u, v;
};
static_assert(sizeof(SDebugPoint) == 24);

struct SDebugTriangles {
    SDebugPoint m_Points[DEBUG_TRIANGLE_POINTS];
    int m_nCount;
};
extern SDebugTriangles g_DebugTriangles;

// The small-font texture (its right half holds the digit strip); whoever
// loads the small font sets it.
extern IDirect3DTexture8* g_pMiniFontTexture;

void DrawDigits(int nValue, float x, float y, DWORD dwColor);
// Any point missing empties the list.
void AddDebugTriangle(const float* p0, const float* p1, const float* p2);
void DrawDebugTriangles();
