/*
 * Turns sizes, colours and texture ranges into vertices on the stack and hands them to Direct3D
 * straight from user memory. The builders end in DrawUP or DrawIndexedUP, which skip the draw when
 * there is no device and otherwise report it to CountDraw. Screen quads select their own vertex
 * format, while the world shapes draw with whatever shader and transforms are set. Rings, spheres,
 * domes, helices, cylinders and beam jitter read g_ShapeTables, so InitShapeTables has to run
 * before them. DrawBeam alone also changes the cull mode.
 */
#include "render/shapes.h"

#include <cmath>

#include "core/debug_log.h"
#include "core/math_util.h"
#include "render/device_manager.h"
#include "render/state_cache.h"

// Static storage starts at zero, so before InitShapeTables the ring points sit at the origin and
// shapes built from them have no area.
SShapeTables g_ShapeTables;

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Direct3D consumes the vertices during the call, which is why callers can pass stack arrays. It
// also unbinds stream 0 afterwards, so a later draw from a vertex buffer has to set its stream
// again.
void DrawUP(D3DPRIMITIVETYPE type, UINT nPrims, const void* pVerts, UINT nVerts, UINT nStride)
{
    if (!g_pd3dDevice || nPrims == 0)
        return;
    g_pd3dDevice->DrawPrimitiveUP(type, nPrims, pVerts, nStride);
    CountDraw(nPrims, nVerts);
}

// Takes the vertex count before the primitive count, the reverse of DrawUP. Indices are 16-bit and
// relative to pVerts.
void DrawIndexedUP(UINT nVerts, UINT nPrims, const WORD* pIndices, const SShapeVertex* pVerts)
{
    if (!g_pd3dDevice)
        return;
    g_pd3dDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, nVerts, nPrims, pIndices, D3DFMT_INDEX16, pVerts,
                                         sizeof(SShapeVertex));
    CountDraw(nPrims, nVerts);
}

SShapeVertex V(float x, float y, float z, DWORD dif, DWORD spec, float u, float v)
{
    return SShapeVertex{x, y, z, dif, spec, u, v};
}

// Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up with
// pixels: a rectangle from 0 to 640 is sent as -0.5 to 639.5. An rhw of 1 means no perspective.
SScreenVertex SV(float x, float y, DWORD dif, DWORD spec, float u, float v)
{
    return SScreenVertex{x - 0.5f, y - 0.5f, 0.0f, 1.0f, dif, spec, u, v};
}

void DrawScreenQuad(const SScreenVertex (&q)[4])
{
    // This leaves the pre-transformed format selected. World shapes drawn next need
    // FVF_SHAPE_VERTEX set again by their caller.
    CacheSetVertexShader(FVF_SCREEN_VERTEX);
    DrawUP(D3DPT_TRIANGLESTRIP, 2, q, 4, sizeof(SScreenVertex));
}

// Ring point k of the angle sequence 360, 345, ... 0 on radius 0.5.
void RingPoint(int k, float r, float y, D3DXVECTOR3* p)
{
    // Points 0 and 24 coincide apart from rounding, which closes a strip while letting u run on to
    // its end value. For k = 6 the angle is 270 degrees, giving x = -0.5r and z = 0.
    const float a = (360.0f - 15.0f * static_cast<float>(k)) * kDegToRad;
    p->x = 0.5f * r * std::sin(a);
    p->y = y;
    p->z = 0.5f * r * std::cos(a);
}

// Signs of the fixed offsets of the flat ring.
constexpr signed char kFlatRingSigns[SHAPE_RING_POINTS] = {-1, 1, -1, 1, -1, 1, -1, 1, 1,  -1, 1, -1, 1,
                                                           -1, 1, -1, -1, 1, -1, 1, -1, 1, -1, 1, 1};

// Joins two rings of 25 points into one closed strip, ring A on the even vertices and ring B on
// the odd ones. Only x and z come from the table, while the heights are yA and yB, so one table
// serves walls, cones and flat rings. Note that vB comes before vA in the arguments.
void RingBand(const D3DXVECTOR3* pRings, DWORD difA, DWORD difB, DWORD specA, DWORD specB, float uStart, float vB,
              float uEnd, float vA, float scaleA, float scaleB, float yA, float yB, bool bFlat)
{
    if (!pRings)
        pRings = g_ShapeTables.m_UnitRings;
    SShapeVertex v[2 * SHAPE_RING_POINTS];
    // Twenty-five points leave 24 gaps, so point 24 lands on uEnd.
    const float du = (uEnd - uStart) / 24.0f;
    for (int k = 0; k < SHAPE_RING_POINTS; ++k) {
        const D3DXVECTOR3& a = pRings[k];
        const D3DXVECTOR3& b = pRings[SHAPE_RING_POINTS + k];
        float uA = uStart + static_cast<float>(k) * du, uB = uA, vvA = vA, vvB = vB;
        // A flat ring drops the u and v ranges and samples within 0.005 of the texture's origin,
        // with the sign taken from the table per point.
        if (bFlat) {
            const float o = 0.005f * kFlatRingSigns[k];
            uA = uB = vvA = vvB = o;
        }
        v[2 * k] = V(scaleA * a.x, yA, scaleA * a.z, difA, specA, uA, vvA);
        v[2 * k + 1] = V(scaleB * b.x, yB, scaleB * b.z, difB, specB, uB, vvB);
    }
    DrawUP(D3DPT_TRIANGLESTRIP, 48, v, 50, sizeof(SShapeVertex));
}

// The sphere's lower bands (rings first .. first + count) with y remapped.
void DomeBands(int nBands, float yScale, float yOffset, const DWORD* pColors, DWORD spec, float uStart, float vTop,
               float uEnd, float vBottom)
{
    // pColors needs nBands + 1 entries, one per ring, because band l blends from colour l to
    // colour l + 1. Rings count upward from the bottom pole, so ring 0 gets vBottom and the last
    // ring vTop. With v from 0 to 1 and six bands, band 0 runs from 1 to 5/6.
    const float h = (vBottom - vTop) / static_cast<float>(nBands);
    for (int l = 0; l < nBands; ++l) {
        const D3DXVECTOR3* pRings = &g_ShapeTables.m_SphereRings[l * SHAPE_RING_POINTS];
        // Points of one ring share their y, so the first stands for the ring. A negative yScale
        // turns the bowl over and also reverses the winding of its triangles.
        const float yA = yOffset + yScale * pRings[0].y;
        const float yB = yOffset + yScale * pRings[SHAPE_RING_POINTS].y;
        RingBand(pRings, pColors[l], pColors[l + 1], spec, spec, uStart, vBottom - static_cast<float>(l + 1) * h,
                 uEnd, vBottom - static_cast<float>(l) * h, 1.0f, 1.0f, yA, yB, false);
    }
}

}  // namespace

void InitShapeTables()
{
    SShapeTables& t = g_ShapeTables;
    // Entry i holds the angle 15i degrees. There is no 25th entry, so users of these two arrays
    // wrap the index themselves.
    for (int i = 0; i < 24; ++i) {
        t.m_fSin[i] = std::sin(static_cast<float>(i) * 15.0f * kDegToRad);
        t.m_fCos[i] = std::cos(static_cast<float>(i) * 15.0f * kDegToRad);
    }
    // The offsets are drawn once and kept, so a beam using the same set bends the same way each
    // time. Each axis stays within 0.4 before DrawBeam scales it.
    const D3DXVECTOR3 lo(-0.4f, -0.4f, -0.4f), hi(0.4f, 0.4f, 0.4f);
    for (auto& set : t.m_RandomSets)
        for (auto& p : set)
            RandomPointInBox(&p, &lo, &hi);
    // Both rings have radius 0.5, the first at y = 0 and the second at y = 1, forming a cylinder
    // one unit wide and high.
    for (int ring = 0; ring < 2; ++ring)
        for (int k = 0; k < SHAPE_RING_POINTS; ++k)
            RingPoint(k, 1.0f, static_cast<float>(ring), &t.m_UnitRings[ring * SHAPE_RING_POINTS + k]);
    // Rings climb from the bottom pole in 15 degree steps on a sphere of radius 0.5. Ring 0 has no
    // radius and y = -0.5, ring 6 is the equator with r = 1 and y = 0, and ring 12 closes at y =
    // 0.5.
    for (int ring = 0; ring < SHAPE_SPHERE_RINGS; ++ring) {
        const float r = std::sin(15.0f * static_cast<float>(ring) * kDegToRad);
        const float y = 0.5f * std::cos((180.0f - 15.0f * static_cast<float>(ring)) * kDegToRad);
        for (int k = 0; k < SHAPE_RING_POINTS; ++k)
            RingPoint(k, r, y, &t.m_SphereRings[ring * SHAPE_RING_POINTS + k]);
    }
    D3DXMatrixIdentity(&t.m_Identity);
}

void DrawRect2D(float fLeft, float fTop, float fRight, float fBottom, float u0, float v0, float u1, float v1,
                DWORD dwDiffuse, DWORD dwSpecular)
{
    const SScreenVertex q[4] = {SV(fLeft, fTop, dwDiffuse, dwSpecular, u0, v0),
                                SV(fRight, fTop, dwDiffuse, dwSpecular, u1, v0),
                                SV(fLeft, fBottom, dwDiffuse, dwSpecular, u0, v1),
                                SV(fRight, fBottom, dwDiffuse, dwSpecular, u1, v1)};
    DrawScreenQuad(q);
}

void DrawRect2DGradient(float fLeft, float fTop, float fRight, float fBottom, float u0, float v0, float u1,
                        float v1, const DWORD dwDiffuse[4], const DWORD dwSpecular[4])
{
    // The strip splits the quad along the top right to bottom left diagonal. Colours therefore
    // don't blend evenly from four corners: the centre is the average of entries 1 and 2 only.
    const SScreenVertex q[4] = {SV(fLeft, fTop, dwDiffuse[0], dwSpecular[0], u0, v0),
                                SV(fRight, fTop, dwDiffuse[1], dwSpecular[1], u1, v0),
                                SV(fLeft, fBottom, dwDiffuse[2], dwSpecular[2], u0, v1),
                                SV(fRight, fBottom, dwDiffuse[3], dwSpecular[3], u1, v1)};
    DrawScreenQuad(q);
}

void DrawRect2DSize(float x, float y, float fWidth, float fHeight, float u0, float v0, float u1, float v1,
                    DWORD dwDiffuse, DWORD dwSpecular)
{
    DrawRect2D(x, y, x + fWidth, y + fHeight, u0, v0, u1, v1, dwDiffuse, dwSpecular);
}

void DrawRect2DRaw(float x0, float y0, float z0, float x1, float y1, float z1, float u0, float v0, float u1,
                   float v1, DWORD dwDiffuse, DWORD dwSpecular, DWORD)
{
    // z0 goes with the y0 edge and z1 with the y1 edge, so the quad can lean. Equal y values with
    // different z values lay it flat on the ground. The last argument has no effect.
    const SShapeVertex q[4] = {V(x0, y0, z0, dwDiffuse, dwSpecular, u0, v0), V(x1, y0, z0, dwDiffuse, dwSpecular, u1, v0),
                               V(x0, y1, z1, dwDiffuse, dwSpecular, u0, v1), V(x1, y1, z1, dwDiffuse, dwSpecular, u1, v1)};
    DrawUP(D3DPT_TRIANGLESTRIP, 2, q, 4, sizeof(SShapeVertex));
}

void DrawQuad2DFull(const D3DXVECTOR3 c[4], float u0, float v0, float u1, float v1, const DWORD dwDiffuse[4],
                    DWORD dwSpecular)
{
    // The corners are taken in strip order, with c[3] diagonally opposite c[0]. Passing them
    // around the perimeter would fold the quad into a bow tie.
    const float u[4] = {u0, u1, u0, u1}, v[4] = {v0, v0, v1, v1};
    SShapeVertex q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = V(c[i].x, c[i].y, c[i].z, dwDiffuse[i], dwSpecular, u[i], v[i]);
    DrawUP(D3DPT_TRIANGLESTRIP, 2, q, 4, sizeof(SShapeVertex));
}

void DrawTriangle2D(const D3DXVECTOR3 c[3], const D3DXVECTOR2 uv[3], DWORD dwDiffuse, DWORD dwSpecular)
{
    SShapeVertex t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = V(c[i].x, c[i].y, c[i].z, dwDiffuse, dwSpecular, uv[i].x, uv[i].y);
    DrawUP(D3DPT_TRIANGLELIST, 1, t, 3, sizeof(SShapeVertex));
}

void DrawRect2DPair(float a0, float y0, float a1, float y1, float c, float u0, float v0, float u1, float v1,
                    DWORD dwDiffuse, DWORD dwSpecular)
{
    const DWORD d = dwDiffuse, s = dwSpecular;
    // Builds two upright quads: the first lies in the plane z = c and spans a0 to a1 in x, the
    // second lies in x = c and spans a0 to a1 in z. With a0 = -0.5, a1 = 0.5 and c = 0 they cross
    // in the middle.
    const SShapeVertex q[8] = {V(a0, y0, c, d, s, u0, v0), V(a1, y0, c, d, s, u1, v0), V(a0, y1, c, d, s, u0, v1),
                               V(a1, y1, c, d, s, u1, v1), V(c, y0, a0, d, s, u0, v0), V(c, y0, a1, d, s, u1, v0),
                               V(c, y1, a0, d, s, u0, v1), V(c, y1, a1, d, s, u1, v1)};
    // Two draws keep the quads apart. A single strip of eight vertices would add triangles joining
    // them.
    DrawUP(D3DPT_TRIANGLESTRIP, 2, q, 4, sizeof(SShapeVertex));
    DrawUP(D3DPT_TRIANGLESTRIP, 2, q + 4, 4, sizeof(SShapeVertex));
}

// Draws two pyramids base to base: tips at yTop and yBottom on the y axis, and four equator
// corners at y = 0 on the x and z axes.
void DrawRect2DDivided(float xa, float yTop, float zb, float xc, float yBottom, float zd, float u0, float v0,
                       float u1, float v1, DWORD dwDiffuse, DWORD dwSpecular)
{
    const float q = (u1 - u0) / 4.0f;
    // The equator's v follows its share of the height. With yTop = 3 and yBottom = -1 the span is
    // 4, so the equator sits three quarters of the way from v0 to v1.
    const float fSpan = std::fabs(yTop - yBottom);
    // A flat pyramid has no equator height to place; keep v at the top.
    const float ve = fSpan > 0.0f ? v0 + (yTop / fSpan) * (v1 - v0) : v0;
    const DWORD d = dwDiffuse, s = dwSpecular;
    // Vertices 2 and 6 share a position but carry u0 and u1. Without the duplicate, the side that
    // closes the loop would run the texture backwards across its full width.
    const SShapeVertex v[7] = {V(0, yTop, 0, d, s, u0 + 2 * q, v0), V(xa, 0, 0, d, s, u0 + q, ve),
                               V(0, 0, zd, d, s, u0, ve),           V(xc, 0, 0, d, s, u0 + 3 * q, ve),
                               V(0, 0, zb, d, s, u0 + 2 * q, ve),   V(0, yBottom, 0, d, s, u0 + 2 * q, v1),
                               V(0, 0, zd, d, s, u1, ve)};
    // The first four triangles meet at the top tip, vertex 0, and the last four at the bottom tip,
    // vertex 5.
    static const WORD kIndices[24] = {0, 1, 2, 0, 6, 3, 0, 3, 4, 0, 4, 1, 4, 3, 5, 4, 5, 1, 2, 1, 5, 3, 6, 5};
    DrawIndexedUP(7, 8, kIndices, v);
}

// Walks four corners, alternating between an outer and a second outline, to make four sides of two
// triangles each. The outer outline takes v1 and the second v0. Differing heights give walls, and
// differing outlines at one height give a frame.
static void BoxStrip(const float (*pOuter)[2], const float (*pSecond)[2], float yOuter, float ySecond, float u0,
                     float v0, float u1, float v1, DWORD d, DWORD s)
{
    SShapeVertex v[10];
    const float du = (u1 - u0) / 4.0f;
    for (int c = 0; c < 4; ++c) {
        v[2 * c] = V(pOuter[c][0], yOuter, pOuter[c][1], d, s, u0 + static_cast<float>(2 * c) * du, v1);
        v[2 * c + 1] = V(pSecond[c][0], ySecond, pSecond[c][1], d, s, u0 + static_cast<float>(2 * c + 1) * du, v0);
    }
    // Repeating the first pair closes the fourth side: 10 vertices make 8 triangles.
    v[8] = v[0];
    v[9] = v[1];
    DrawUP(D3DPT_TRIANGLESTRIP, 8, v, 10, sizeof(SShapeVertex));
}

void DrawRect2DStrip(float x1, float ya, float z1, float x2, float yb, float z2, float u0, float v0, float u1,
                     float v1, DWORD dwDiffuse, DWORD dwSpecular)
{
    // Both outlines are the same rectangle, so this yields four upright walls without top or
    // bottom. The edge at ya gets v0 and the edge at yb gets v1.
    const float c[4][2] = {{x1, z1}, {x1, z2}, {x2, z2}, {x2, z1}};
    BoxStrip(c, c, yb, ya, u0, v0, u1, v1, dwDiffuse, dwSpecular);
}

void DrawRect2DStripF(float x1, float dx, float z1, float x2, float dz, float z2, float u0, float v0, float u1,
                      float v1, DWORD dwDiffuse, DWORD dwSpecular)
{
    const float o[4][2] = {{x1, z1}, {x1, z2}, {x2, z2}, {x2, z1}};
    // The inset moves x1 up and z1 down, so it shrinks the outline when x1 < x2 and z1 > z2. From
    // x -1 to 1 and z 1 to -1, dx = dz = 0.25 gives an inner edge at 0.75 on each side.
    const float in[4][2] = {{x1 + dx, z1 - dz}, {x1 + dx, z2 + dz}, {x2 - dx, z2 + dz}, {x2 - dx, z1 - dz}};
    BoxStrip(o, in, 0.0f, 0.0f, u0, v0, u1, v1, dwDiffuse, dwSpecular);
}

void DrawRingBand(const D3DXVECTOR3* pRings, DWORD dwDiffuseA, DWORD dwDiffuseB, DWORD dwSpecularA,
                  DWORD dwSpecularB, float fUStart, float fVB, float fUEnd, float fVA, float fScaleA, float fScaleB,
                  float fYA, float fYB, DWORD)
{
    RingBand(pRings, dwDiffuseA, dwDiffuseB, dwSpecularA, dwSpecularB, fUStart, fVB, fUEnd, fVA, fScaleA, fScaleB,
             fYA, fYB, false);
}

void DrawFlatRing(const D3DXVECTOR3* pRings, DWORD dwDiffuseA, DWORD dwDiffuseB, DWORD dwSpecularA,
                  DWORD dwSpecularB, float fUStart, float fVB, float fUEnd, float fVA, float fScaleA, float fScaleB,
                  float fYA, float fYB, DWORD)
{
    RingBand(pRings, dwDiffuseA, dwDiffuseB, dwSpecularA, dwSpecularB, fUStart, fVB, fUEnd, fVA, fScaleA, fScaleB,
             fYA, fYB, true);
}

void DrawSphere(DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom)
{
    // Thirteen steps over twelve bands: the top thirteenth of v stays unused.
    const float h = (fVBottom - fVTop) / 13.0f;
    // Each band shares a ring with the next, so twelve bands use the thirteen rings. With v from 0
    // to 1, the bottom pole gets 1 and the top pole 1 - 12/13, about 0.077.
    for (int l = 0; l < 12; ++l) {
        const D3DXVECTOR3* pRings = &g_ShapeTables.m_SphereRings[l * SHAPE_RING_POINTS];
        RingBand(pRings, dwDiffuse, dwDiffuse, dwSpecular, dwSpecular, fUStart,
                 fVBottom - static_cast<float>(l + 1) * h, fUEnd, fVBottom - static_cast<float>(l) * h, 1.0f, 1.0f,
                 pRings[0].y, pRings[SHAPE_RING_POINTS].y, false);
    }
}

void DrawDome(float fYScale, float fYOffset, DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop,
              float fUEnd, float fVBottom)
{
    // Six bands have seven rings, hence seven equal colours. The rings used run from the bottom
    // pole to the equator, so a positive fYScale gives a bowl and a negative one a dome.
    const DWORD c[7] = {dwDiffuse, dwDiffuse, dwDiffuse, dwDiffuse, dwDiffuse, dwDiffuse, dwDiffuse};
    DomeBands(6, fYScale, fYOffset, c, dwSpecular, fUStart, fVTop, fUEnd, fVBottom);
}

static DWORD ScaleChannel(DWORD dwChannel, float f)
{
    const float x = f * static_cast<float>(dwChannel);
    // Written as a negated test so that NaN also returns 0. Converting NaN or a negative float to
    // an unsigned type is undefined.
    if (!(x > 0.0f))
        return 0;
    return x >= 255.0f ? 255 : static_cast<DWORD>(x);
}

void DrawDomeGradient(float fYScale, float fYOffset, float fDirection, float fAmount, DWORD dwColor,
                      DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom, DWORD dwMode)
{
    DWORD c[7];
    // Only the sign of fDirection counts. Zero or more starts the pole ring at full strength and
    // loses fAmount by the equator; a negative value starts at nothing and gains fAmount.
    const float f0 = fDirection >= 0.0f ? 1.0f : 0.0f;
    const float df = (fDirection >= 0.0f ? -fAmount : fAmount) / 6.0f;
    for (int r = 0; r < 7; ++r) {
        const float f = f0 + static_cast<float>(r) * df;
        const DWORD a = dwColor >> 24, red = (dwColor >> 16) & 0xFF, g = (dwColor >> 8) & 0xFF, b = dwColor & 0xFF;
        // Bit 0x4 fades the colour channels and leaves alpha at 0; otherwise alpha fades and the
        // colour stays. With fAmount 0.75 and a downward fade, ring 4 has f = 0.5, turning
        // 0x80FF8040 into 0x007F4020 with the bit and 0x40FF8040 without it.
        if (dwMode & 0x4)
            c[r] = (ScaleChannel(red, f) << 16) | (ScaleChannel(g, f) << 8) | ScaleChannel(b, f);
        else
            c[r] = (ScaleChannel(a, f) << 24) | (dwColor & 0xFFFFFF);
    }
    DomeBands(6, fYScale, fYOffset, c, dwSpecular, fUStart, fVTop, fUEnd, fVBottom);
}

void DrawSphere7(DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom, DWORD)
{
    // The sphere rings' x and z are the radii this shape needs; their y is
    // replaced by 0 and 1.
    const float h = (fVBottom - fVTop) / 7.0f;
    // Each band stands on the ground at the radius of ring m and reaches y = 1 at the radius of
    // ring m + 1, so the result is seven nested flared walls instead of a ball. Each wall takes
    // its own seventh of v.
    for (int m = 0; m < 7; ++m)
        RingBand(&g_ShapeTables.m_SphereRings[m * SHAPE_RING_POINTS], dwDiffuse, dwDiffuse, dwSpecular, dwSpecular,
                 fUStart, fVBottom - static_cast<float>(m + 1) * h, fUEnd, fVBottom - static_cast<float>(m) * h, 1.0f,
                 1.0f, 0.0f, 1.0f, false);
}

void DrawHalfCylinder(DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom,
                      float fTopScale)
{
    SShapeVertex v[24];
    const float du = (fUEnd - fUStart) / 12.0f;
    // Twelve points from 360 down to 195 degrees make eleven sides on the negative x side, and u
    // reaches 11/12 of its range. An fTopScale of 0 draws the top together into a half cone.
    for (int k = 0; k < 12; ++k) {
        D3DXVECTOR3 p;
        RingPoint(k, 1.0f, 0.0f, &p);
        const float u = fUStart + static_cast<float>(k) * du;
        v[2 * k] = V(p.x, 0.0f, p.z, dwDiffuse, dwSpecular, u, fVBottom);
        v[2 * k + 1] = V(fTopScale * p.x, 1.0f, fTopScale * p.z, dwDiffuse, dwSpecular, u, fVTop);
    }
    DrawUP(D3DPT_TRIANGLESTRIP, 22, v, 24, sizeof(SShapeVertex));
}

void DrawHelix(DWORD dwDiffuse, DWORD dwSpecular, float fUStart, float fVTop, float fUEnd, float fVBottom,
               float fTurns, float fBandHeight, float fRise, float fRadiusStart, float fRadiusEnd)
{
    constexpr float kMaxTurns = 4096.0f;
    // The negated test refuses NaN along with zero and negative turns.
    if (!(fTurns > 0.0f))
        return;
    // The limit also stops infinity, and keeps the conversion to int and the loop length bounded.
    if (fTurns > kMaxTurns) {
        DebugPrintf("DrawHelix(): %g turns refused\n", static_cast<double>(fTurns));
        return;
    }
    const int w = static_cast<int>(fTurns);
    const float s = 24.0f * fTurns;
    // Changes per 15 degree step, 24 steps to a turn. The table's radius is 0.5, so r acts as a
    // diameter: a start value of 2 begins one unit from the axis.
    const float du = (fUEnd - fUStart) / s, dr = (fRadiusEnd - fRadiusStart) / s;
    float u = fUStart, r = fRadiusStart, h = 0.0f;
    SShapeVertex v[2 * SHAPE_RING_POINTS];
    for (int i = 0; i <= w; ++i) {
        // Whole turns use the full 25 points, and the last pass draws the remainder. For 2.5
        // turns, w is 2 and the last pass has 1 + 12 = 13 points. For exactly 2 turns it has a
        // single point and draws nothing.
        const int nPoints = i == w ? 1 + static_cast<int>(24.0f * (fTurns - static_cast<float>(w))) : 25;
        for (int k = 0; k < nPoints; ++k) {
            const D3DXVECTOR3& p = g_ShapeTables.m_UnitRings[k];
            v[2 * k] = V(r * p.x, h, r * p.z, dwDiffuse, dwSpecular, u, fVBottom);
            v[2 * k + 1] = V(r * p.x, h + fBandHeight, r * p.z, dwDiffuse, dwSpecular, u, fVTop);
            u += du;
            r += dr;
            h += fRise;
        }
        // The next turn starts at the angle where this one ended. Stepping back once gives both
        // the same u, radius and height there; without it the band would break at each full turn.
        u -= du;
        r -= dr;
        h -= fRise;
        if (nPoints >= 2)
            DrawUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(2 * nPoints - 2), v, static_cast<UINT>(2 * nPoints),
                   sizeof(SShapeVertex));
    }
}

void DrawCylinder(float fWidth1, float fWidth2, float fUStart, float fV1, float fUEnd, float fV2, DWORD dwDiffuse,
                  DWORD dwSpecular)
{
    SShapeVertex v[50];
    const float du = (fUEnd - fUStart) / 24.0f;
    for (int k = 0; k < 25; ++k) {
        // Runs downward through the 24 table angles, then returns to the first so the ring closes.
        const int i = k < 24 ? 23 - k : 23;  // 345, 330, ... 0, then 345 again
        const float sn = g_ShapeTables.m_fSin[i], cs = g_ShapeTables.m_fCos[i];
        const float u = fUStart + static_cast<float>(k) * du;
        // Both edges lie at y = 0, so the widths are the diameters of a flat ring: fWidth2 takes
        // fV2 and fWidth1 takes fV1.
        v[2 * k] = V(fWidth2 / 2 * sn, 0.0f, fWidth2 / 2 * cs, dwDiffuse, dwSpecular, u, fV2);
        v[2 * k + 1] = V(fWidth1 / 2 * sn, 0.0f, fWidth1 / 2 * cs, dwDiffuse, dwSpecular, u, fV1);
    }
    DrawUP(D3DPT_TRIANGLESTRIP, 48, v, 50, sizeof(SShapeVertex));
}

void DrawHexagon(float, float, float, float, DWORD dwDiffuse, DWORD dwSpecular)
{
    // The rim keeps the colour but has alpha 0, so under alpha blending the hexagon fades out from
    // its centre. The four unnamed arguments have no effect.
    const DWORD rim = dwDiffuse & 0xFFFFFF;
    // This is 0.5 times the cosine of 30 degrees, which puts the six corners 0.5 from the centre.
    const float kX = 0.4330127f;
    const float pos[6][2] = {{0, 0.5f}, {-kX, 0.25f}, {-kX, -0.25f}, {0, -0.5f}, {kX, -0.25f}, {kX, 0.25f}};
    SShapeVertex v[7];
    v[0] = V(0, 0, 0, dwDiffuse, dwSpecular, 0.005f, 0.005f);
    for (int i = 1; i <= 6; ++i) {
        const bool bOdd = (i & 1) != 0;
        v[i] = V(pos[i - 1][0], 0, pos[i - 1][1], rim, 0, bOdd ? 0.005f : -0.005f, bOdd ? -0.005f : 0.005f);
    }
    static const WORD kIndices[18] = {0, 2, 1, 0, 1, 6, 0, 6, 5, 0, 5, 4, 0, 4, 3, 0, 3, 2};
    DrawIndexedUP(7, 6, kIndices, v);
}

void DrawBeam(const D3DXVECTOR3* pFrom, const D3DXVECTOR3* pTo, const D3DXVECTOR3* pSideA,
              const D3DXVECTOR3* pSideB, float fUStart, float fVA, float fUEnd, float fVB, DWORD dwDiffuse,
              DWORD dwSpecular, float fArch, float fRoll, float fJitterScale, DWORD dwSeedA, DWORD dwSeedB,
              DWORD dwJitter)
{
    constexpr int kMaxSegments = 23;
    const D3DXVECTOR3 d = *pTo - *pFrom;
    const float L = D3DXVec3Length(&d);
    // Must come before the segment count, since converting NaN or infinity to int is undefined.
    if (!std::isfinite(L)) {
        DebugPrintf("DrawBeam(): length not finite\n");
        return;
    }
    D3DXVECTOR3 e(0, 0, 0);
    if (L > 0.0f)
        e = d / L;
    int m;
    float fStep;
    // Short beams use unit steps plus a remainder: L = 5.4 gives m = 6, with points at 0 to 5 and
    // then the end. From 22 units on, 23 equal segments keep the fixed arrays large enough; L = 23
    // gives steps of 1.
    if (L >= 22.0f) {
        m = kMaxSegments;
        fStep = L / static_cast<float>(kMaxSegments);
    } else {
        m = static_cast<int>(L) + 1;
        fStep = 1.0f;
    }
    // Both faces of the ribbon must show. The last line sets D3DCULL_CCW whatever mode was active
    // before, and no return may be added between the two.
    CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // A vertical beam is parallel to the y axis and their cross product would vanish, so z stands
    // in. The frame is s sideways, t upward and e along the beam: for a beam along +z, s is +x and
    // t is +y.
    const D3DXVECTOR3 up = (d.x == 0.0f && d.z == 0.0f) ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0);
    D3DXVECTOR3 s, t;
    D3DXVec3Cross(&s, &up, &e);
    // A zero-length beam leaves s and t at zero, and normalizing is skipped for them.
    if (D3DXVec3Length(&s) > 0.0f)
        D3DXVec3Normalize(&s, &s);
    D3DXVec3Cross(&t, &e, &s);
    if (D3DXVec3Length(&t) > 0.0f)
        D3DXVec3Normalize(&t, &t);

    D3DXVECTOR3 pos[2 * (kMaxSegments + 1)];
    for (int k = 0; k <= m; ++k) {
        // The last point is taken from pTo itself, so neither the short last step nor rounding
        // moves the end.
        const D3DXVECTOR3 p = k < m ? *pFrom + e * (fStep * static_cast<float>(k)) : *pTo;
        pos[2 * k] = p + s * pSideA->x + t * pSideA->y + e * pSideA->z;
        pos[2 * k + 1] = p + s * pSideB->x + t * pSideB->y + e * pSideB->z;
    }
    for (int k = 0; k < m; ++k) {
        // Half a sine wave over the beam: with m = 6, point 3 rises by the full fArch. The end
        // point is left out because its rise is zero. The lift is along world y and is applied
        // before the roll, which then turns it too.
        const float rise = fArch * std::sin(static_cast<float>(k) * 180.0f / static_cast<float>(m) * kDegToRad);
        pos[2 * k].y += rise;
        pos[2 * k + 1].y += rise;
    }
    if (dwJitter & 0xFF) {
        // The set advances by one for each 100 counts of dwSeedA and each unit of dwSeedB's low
        // byte: 250 and 3 give 550 / 100 = set 5.
        const DWORD n = ((dwSeedA + (dwSeedB & 0xFF) * 100) / 100) % SHAPE_RANDOM_SETS;
        // The start and the last two points stay put, so beams of one or two segments don't
        // jitter. Both edges get the same offset, which keeps the ribbon's width.
        for (int k = 1; k <= m - 2; ++k) {
            const D3DXVECTOR3 j = g_ShapeTables.m_RandomSets[n][k] * fJitterScale;
            pos[2 * k] += j;
            pos[2 * k + 1] += j;
        }
    }
    // Rolling about a zero-length beam has no axis: skipped.
    if (fRoll != 0.0f && L > 0.0f) {
        D3DXMATRIX R;
        D3DXMatrixRotationAxis(&R, &d, fRoll * kDegToRad);
        for (int i = 0; i < 2 * (m + 1); ++i) {
            // The matrix turns about the origin, so points are made relative to pFrom first and
            // moved back afterwards.
            D3DXVECTOR3 rel = pos[i] - *pFrom, out;
            D3DXVec3TransformCoord(&out, &rel, &R);
            pos[i] = *pFrom + out;
        }
    }
    SShapeVertex v[2 * (kMaxSegments + 1)];
    for (int k = 0; k <= m; ++k) {
        // u is shared out by point number, not by distance. For L = 5.4, point 5 gets 5/6 of the
        // range although it lies at 5/5.4 of the length.
        const float u = L == 0.0f ? fUStart : fUStart + static_cast<float>(k) * (fUEnd - fUStart) / static_cast<float>(m);
        v[2 * k] = V(pos[2 * k].x, pos[2 * k].y, pos[2 * k].z, dwDiffuse, dwSpecular, u, fVA);
        v[2 * k + 1] = V(pos[2 * k + 1].x, pos[2 * k + 1].y, pos[2 * k + 1].z, dwDiffuse, dwSpecular, u, fVB);
    }
    DrawUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(2 * m), v, static_cast<UINT>(2 * (m + 1)), sizeof(SShapeVertex));
    CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}
