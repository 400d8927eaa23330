// Immediate drawing from user memory: screen-space quads in pixels, flat
// world-space primitives and the table-driven shapes (rings, spheres,
// domes, helices, beams) that particles and markers draw.
#pragma once

#include "d3dx8math.h"
#include "win_types.h"

// Position, diffuse, specular, one texture pair.
struct SShapeVertex {
    float x, y, z;
    DWORD diffuse;
    DWORD specular;
    float u, v;
};
// DrawUP's callers pass this size as the stride, while the format reads 12 + 4 + 4 + 8 bytes.
// Padding or an added field would shift the vertices that follow.
static_assert(sizeof(SShapeVertex) == 28);

// Pre-transformed: x, y in pixels, z, rhw.
struct SScreenVertex {
    // Four floats come first because XYZRHW expects them so. These vertices skip the transforms,
    // hence the pixel coordinates.
    float x, y, z, rhw;
    DWORD diffuse;
    DWORD specular;
    float u, v;
};
// 16 bytes of position, 8 of colours and 8 of texture coordinates, matching FVF_SCREEN_VERTEX.
static_assert(sizeof(SScreenVertex) == 32);

// The format code fixes the field order, so a change to either struct needs the matching change
// here.
constexpr DWORD FVF_SHAPE_VERTEX = 0x1C2;   // XYZ | DIFFUSE | SPECULAR | TEX1
constexpr DWORD FVF_SCREEN_VERTEX = 0x1C4;  // XYZRHW | DIFFUSE | SPECULAR | TEX1

// 24 steps of 15 degrees plus the start point again, to close the strip. Strip sizes such as 50
// vertices and 48 triangles in the drawing code depend on it.
constexpr int SHAPE_RING_POINTS = 25;
constexpr int SHAPE_RANDOM_SETS = 10;
// DrawBeam indexes a set by beam point, and its longest beam has 24 points.
constexpr int SHAPE_RANDOM_POINTS = 24;
// 180 degrees in steps of 15, counting both poles: 12 + 1.
constexpr int SHAPE_SPHERE_RINGS = 13;

struct SShapeTables {
    float m_fSin[24];
    float m_fCos[24];
    D3DXVECTOR3 m_RandomSets[SHAPE_RANDOM_SETS][SHAPE_RANDOM_POINTS];
    // Ring A at y = 0, then ring B at y = 1. Also the helix's source of angles.
    D3DXVECTOR3 m_UnitRings[2 * SHAPE_RING_POINTS];
    // Rings are stored back to back, so a pointer to ring n doubles as a 50-point table of rings n
    // and n + 1. The last valid start is therefore ring 11.
    D3DXVECTOR3 m_SphereRings[SHAPE_SPHERE_RINGS * SHAPE_RING_POINTS];
    D3DXMATRIX m_Identity;
};
extern SShapeTables g_ShapeTables;

// Call before drawing table shapes. Calling it again picks new random sets, which changes the look
// of jittered beams.
void InitShapeTables();

// ---- screen-space quads (pixels) ----
void DrawRect2D(float fLeft, float fTop, float fRight, float fBottom, float u0, float v0, float u1, float v1,
                DWORD dwDiffuse, DWORD dwSpecular);
// Corner order: top left, top right, bottom left, bottom right.
void DrawRect2DGradient(float fLeft, float fTop, float fRight, float fBottom, float u0, float v0, float u1,
                        float v1, const DWORD dwDiffuse[4], const DWORD dwSpecular[4]);
void DrawRect2DSize(float x, float y, float fWidth, float fHeight, float u0, float v0, float u1, float v1,
                    DWORD dwDiffuse, DWORD dwSpecular);

// ---- flat primitives (caller sets shader and transforms) ----
void DrawRect2DRaw(float x0, float y0, float z0, float x1, float y1, float z1, float u0, float v0, float u1,
                   float v1, DWORD dwDiffuse, DWORD dwSpecular, DWORD dwFlags);
// Corners go top left, top right, bottom left, bottom right, and dwDiffuse follows the same order.
void DrawQuad2DFull(const D3DXVECTOR3 corners[4], float u0, float v0, float u1, float v1, const DWORD dwDiffuse[4],
                    DWORD dwSpecular);
void DrawTriangle2D(const D3DXVECTOR3 corners[3], const D3DXVECTOR2 uv[3], DWORD dwDiffuse, DWORD dwSpecular);
// a0 and a1 are used as x in one quad and as z in the other; c is the fixed coordinate of both.
void DrawRect2DPair(float a0, float y0, float a1, float y1, float c, float u0, float v0, float u1, float v1,
                    DWORD dwDiffuse, DWORD dwSpecular);
// xa and xc are the equator's corners on the x axis, zb and zd those on the z axis.
void DrawRect2DDivided(float xa, float yTop, float zb, float xc, float yBottom, float zd, float u0, float v0,
                       float u1, float v1, DWORD dwDiffuse, DWORD dwSpecular);
void DrawRect2DStrip(float x1, float ya, float z1, float x2, float yb, float z2, float u0, float v0, float u1,
                     float v1, DWORD dwDiffuse, DWORD dwSpecular);
// dx and dz are the frame's border widths, not a second corner.
void DrawRect2DStripF(float x1, float dx, float z1, float x2, float dz, float z2, float u0, float v0, float u1,
                      float v1, DWORD dwDiffuse, DWORD dwSpecular);

// ---- shapes from the tables ----
// Ring table: 50 points (ring A then ring B); null uses the unit rings.
void DrawRingBand(const D3DXVECTOR3* pRings, DWORD dwDiffuseA, DWORD dwDiffuseB, DWORD dwSpecularA,
                  DWORD dwSpecularB, float fUStart, float fVB, float fUEnd, float fVA, float fScaleA, float fScaleB,
                  float fYA, float fYB, DWORD dwFlags);
// The u and v arguments are accepted but don't affect the result.
void DrawFlatRing(const D3DXVECTOR3* pRings, DWORD dwDiffuseA, DWORD dwDiffuseB, DWORD dwSpecularA,
                  DWORD dwSpecularB, float fUStart, float fVB, float fUEnd, float fVA, float fScaleA, float fScaleB,
                  float fYA, float fYB, DWORD dwFlags);
void DrawSphere(DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom);
void DrawDome(float fYScale, float fYOffset, DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop,
              float fUEnd, float fVBottom);
// dwMode bit 0x4 chooses between fading colour and fading alpha.
void DrawDomeGradient(float fYScale, float fYOffset, float fDirection, float fAmount, DWORD dwColor,
                      DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom, DWORD dwMode);
void DrawSphere7(DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom,
                 DWORD dwFlags);
void DrawHalfCylinder(DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom,
                      float fTopScale);
// fRise is the climb per 15 degree step, so a full turn rises by 24 times fRise. More than 4096
// turns are refused with a debug message.
void DrawHelix(DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom,
               float fTurns, float fBandHeight, float fRise, float fRadiusStart, float fRadiusEnd);
void DrawCylinder(float fWidth1, float fWidth2, float fUStart, float fV1, float fUEnd, float fV2, DWORD dwDiffuse,
                  DWORD dwSpecular);
void DrawHexagon(float, float, float, float, DWORD dwDiffuse, DWORD dwSpecular);
// pSideA and pSideB are offsets in the beam's own frame (x sideways, y up, z along it), and the
// distance between them is the ribbon's width. fRoll is in degrees.
void DrawBeam(const D3DXVECTOR3* pFrom, const D3DXVECTOR3* pTo, const D3DXVECTOR3* pSideA,
              const D3DXVECTOR3* pSideB, float fUStart, float fVA, float fUEnd, float fVB, DWORD dwDiffuse,
              DWORD dwSpecular, float fArch, float fRoll, float fJitterScale, DWORD dwSeedA, DWORD dwSeedB,
              DWORD dwJitter);
