/*
 * Runs the screen transitions: the wipe, the swirl and wave over a captured frame, and the
 * encounter with its model. A start function fills the shared fade state (type, direction, level,
 * rate, target), and the draw functions turn a level into geometry for one frame. The swirl, wave
 * and encounter texture their shapes with g_Capture, so the capture has to be taken before they
 * are drawn or mapped. Grid points and vertices live in static scratch arrays that each build
 * overwrites. The encounter model borrows the capture texture in its materials, and that pointer
 * is taken out again before the model is deleted.
 */
#include "render/transition.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "core/sound_effect.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/load_xfile.h"
#include "render/obj_file.h"
#include "render/picture_loader.h"
#include "render/render_hooks.h"
#include "render/screen_capture.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"

namespace {

bool LoadEncountModel(const char* pszPath, CObjFile** ppModel, int nArchive)
{
    return LoadXFile(pszPath, ppModel, false, false, false, nArchive);
}

void DrawEncountModel(CObjFile* pModel)
{
    if (g_pd3dDevice)
        pModel->Draw(g_pd3dDevice, true);
}

}  // namespace

// The model's loader and drawer are the real ones unless a test puts its own.
STransitionHooks g_TransitionHooks = {.pfnLoadModel = LoadEncountModel, .pfnDrawModel = DrawEncountModel};
VRN_REGISTER_HOOK_TABLE(g_TransitionHooks);
SEncount g_Encount;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kSwirlRate = 0.00016666666f;  // closes in 6 s
constexpr double kEncountStep = 0.06;         // animation time per ms

// ---- wipe ----

struct SWipeTile {
    int x;  // virtual x of the left edge
    float u0, v0, u1, v1;
};

// The three tiles every caption of types 6 to 10 ends with.
constexpr SWipeTile kCommonTiles[3] = {
    {208, 0.6875f, 0.125f, 0.734375f, 0.21875f},
    {320, 0.640625f, 0.21875f, 0.6875f, 0.3125f},
    {384, 0.6875f, 0.21875f, 0.734375f, 0.3125f},
};

// The caption tiles of a transition type, at most four.
int WipeTiles(BYTE byType, SWipeTile* pOut)
{
    // Types 6 to 10 add one tile of their own and then fall to the three common ones, which fills
    // the caller's array of four exactly. Types 11 and 12 return early with complete captions of
    // three and four tiles. Any other type gives 0 and leaves pOut untouched.
    int n = 0;
    auto add = [&](const SWipeTile& t) { pOut[n++] = t; };
    switch (byType) {
    case 6: add({264, 0.640625f, 0.3125f, 0.6875f, 0.40625f}); break;
    case 7: add({264, 0.6875f, 0.3125f, 0.734375f, 0.40625f}); break;
    case 8: add({264, 0.640625f, 0.40625f, 0.6875f, 0.5f}); break;
    case 9: add({264, 0.6875f, 0.40625f, 0.734375f, 0.5f}); break;
    case 10: add({264, 0.640625f, 0.5f, 0.6875f, 0.59375f}); break;
    case 11:
        add({224, 0.640625f, 0.125f, 0.6875f, 0.21875f});
        add({296, 0.640625f, 0.03125f, 0.6875f, 0.125f});
        add({368, 0.6875f, 0.03125f, 0.734375f, 0.125f});
        return n;
    case 12:
        add({190, 0.640625f, 0.59375f, 0.6875f, 0.6875f});
        add({254, 0.6875f, 0.59375f, 0.734375f, 0.6875f});
        add({320, 0.640625f, 0.21875f, 0.6875f, 0.3125f});
        add({384, 0.6875f, 0.21875f, 0.734375f, 0.3125f});
        return n;
    default: return 0;
    }
    for (const SWipeTile& t : kCommonTiles)
        add(t);
    return n;
}

int LevelByte(float fLevel)
{
    // The negated test also sends a NaN to 0, which a plain comparison with <= would let through
    // to the integer cast. Fractions are cut off, so 127.5 gives 127.
    if (!(fLevel > 0.0f))
        return 0;
    return fLevel >= 255.0f ? 255 : static_cast<int>(fLevel);
}

// ---- grid of the swirl and the wave ----

struct SGridIndices {
    WORD w[TRANSITION_GRID_INDICES];
    SGridIndices()
    {
        for (int cell = 0; cell < TRANSITION_GRID * TRANSITION_GRID; ++cell) {
            // Each cell owns four vertices and shares none with its neighbours, so cell 1 gets the
            // indices 4, 5, 6 and 5, 7, 6. The corner order must match the one ForEachGridVertex
            // writes. With 40 x 40 cells the highest index is 6399, well inside a WORD.
            const WORD i = static_cast<WORD>(cell * 4);
            WORD* p = w + cell * 6;
            p[0] = i;
            p[1] = static_cast<WORD>(i + 1);
            p[2] = static_cast<WORD>(i + 2);
            p[3] = static_cast<WORD>(i + 1);
            p[4] = static_cast<WORD>(i + 3);
            p[5] = static_cast<WORD>(i + 2);
        }
    }
};

// Calls visit(vertex, column, row) for every vertex in drawing order: rows
// from the bottom, cells from the right, corners top left, top right,
// bottom left, bottom right; column and row are grid lines 0..40.
template <class F>
void ForEachGridVertex(STransitionVertex* pVerts, F&& visit)
{
    STransitionVertex* v = pVerts;
    // The first cell visited is the bottom right one, with corners (39,39), (40,39), (39,40) and
    // (40,40). The swirl's colouring depends on this order, because its edge vertices take over a
    // value from the vertex before them.
    for (int r = TRANSITION_GRID; r >= 1; --r)
        for (int c = TRANSITION_GRID; c >= 1; --c) {
            visit(*v++, c - 1, r - 1);
            visit(*v++, c, r - 1);
            visit(*v++, c - 1, r);
            visit(*v++, c, r);
        }
}

bool OnEdge(int col, int row)
{
    return col == 0 || row == 0 || col == TRANSITION_GRID || row == TRANSITION_GRID;
}

float TexScale(int nScreen, int nTexture)
{
    // The share of the texture that the screen picture covers: a 640 pixel screen in a 1024 pixel
    // texture gives 0.625. A size of 0, as with no capture, gives 0 instead of a division by zero.
    return nTexture > 0 ? static_cast<float>(nScreen) / static_cast<float>(nTexture) : 0.0f;
}

// The undisplaced grid point with its texture coordinates.
void PlaceGridVertex(STransitionVertex& v, int col, int row, float fW, float fH, float su, float sv)
{
    // 0.025 is one fortieth, the size of a cell as a share of the screen.
    v.x = static_cast<float>(col) * (fW * 0.025f);
    v.y = static_cast<float>(row) * (fH * 0.025f);
    // Exact edges whatever the cell size rounds to.
    if (col == TRANSITION_GRID)
        v.x = fW;
    if (row == TRANSITION_GRID)
        v.y = fH;
    v.z = 0.0f;
    v.rhw = 1.0f;
    // The texture coordinates come from the undisplaced position. Callers that move the vertex
    // afterwards therefore drag the picture along with it.
    v.u = v.x / fW * su;
    v.v = v.y / fH * sv;
}

void DrawBlackBackground(int W, int H)
{
    g_TextureCache.SetTexture(0, nullptr);
    DrawRect2D(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H), 0.0f, 0.0f, 0.99609375f, 0.99609375f,
               0xFF000000, 0);
}

// One frame's grid; the main thread is the only one drawing transitions.
STransitionVertex s_GridVerts[TRANSITION_GRID_VERTICES];

void DrawGrid()
{
    // Draws whatever the last build left in s_GridVerts, so a build must come first. The vertices
    // are passed by user pointer and no vertex buffer is involved.
    g_TextureCache.SetTexture(0, g_Capture.m_pTexture);
    CacheSetVertexShader(FVF_TRANSITION_VERTEX);
    if (!g_pd3dDevice)
        return;
    g_pd3dDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, TRANSITION_GRID_VERTICES,
                                         TRANSITION_GRID_INDICES / 3, GetTransitionGridIndices(), D3DFMT_INDEX16,
                                         s_GridVerts, sizeof(STransitionVertex));
    CountDraw(TRANSITION_GRID_INDICES / 3, TRANSITION_GRID_VERTICES);
}

void PlaySe(int nNo, bool bAnother)
{
    SoundEffectPlay(nNo, bAnother, false, 0, false);
}

// Static because the view-projection hook is a plain function pointer: the lambda DrawEncount
// installs cannot capture a local matrix.
D3DXMATRIX s_matEncountViewProj;

const D3DXMATRIX& Identity()
{
    static const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return kIdentity;
}

}  // namespace

// ---- starting ----

void StartTransitionOut()
{
    // Picks the closing effect from g_nTransitionType. Types without a branch of their own end in
    // the zoom fade.
    const BYTE t = g_nTransitionType;
    if (t == TRANSITION_FADE) {
        FadeOut(0.8f, 255, 0);
    } else if (t >= FADE_TYPE_WIPE && t <= FADE_TYPE_WIPE_LAST) {
        StartWipe(0.5f);
    } else if (t == TRANSITION_LETTERBOX) {
        // The letterbox bars are taken away first, then the screen closes with the same fade as
        // the plain type.
        HideLetterbox();
        FadeOut(0.8f, 255, 0);
    } else if (t == TRANSITION_ENCOUNT) {
        StartEncountTestFadeOut();
    } else if (t == TRANSITION_SWIRL) {
        StartSwirlTransition();
    } else {
        StartZoomFade(1.0f);
    }
    if (g_TransitionHooks.pfnStopFeedbackBlur)
        g_TransitionHooks.pfnStopFeedbackBlur(0);
}

void StartTransitionIn()
{
    SetCursorShape(-1);
    // The screen counts as fully covered from here on, before the branch for the type sets up how
    // it opens.
    g_Fade.m_byState = FADE_CLEARING;
    g_fFadeLevel = 255.0f;
    const BYTE t = g_nTransitionType;
    if (t >= FADE_TYPE_WIPE && t <= FADE_TYPE_WIPE_LAST) {
        // The wipe opens by its halves sliding out.
        FadeIn(0.5f, 0);
        // Set after FadeIn so that the wipe's type is the one that stands, whatever type the call
        // leaves behind.
        g_Fade.m_byType = t;
    } else if (t == TRANSITION_ENCOUNT) {
        StartEncountFadeIn();
    } else if (t == TRANSITION_SWIRL) {
        StartSwirlTransitionIn();
    } else {
        FadeIn(0.5f, 0);
    }
}

void StartWipe(float fSeconds)
{
    // The rate is level per millisecond: 500 ms gives 255 / 500 = 0.51. The type stored is the
    // first wipe type whatever caption is wanted, since DrawWipe picks the caption from
    // g_nTransitionType.
    const int ms = FadeDurationMs(fSeconds);
    g_Fade.m_byType = FADE_TYPE_WIPE;
    g_fFadeLevel = 0.0f;
    g_Fade.m_nTarget = 255;
    g_Fade.m_byState = FADE_CLOSING;
    // No duration: closed on the next update.
    g_Fade.m_fRate = ms > 0 ? 255.0f / static_cast<float>(ms) : 255.0f;
    const RECT rc = {0, 0, 768, 512};
    // A missing picture is only logged. The fade state is already set, so the transition still
    // runs its course.
    if (!LoadVisual(WIPE_PICTURE_ENTRY, &rc))
        DebugPrintf("StartWipe: wipe picture %X not loaded\n", static_cast<unsigned>(WIPE_PICTURE_ENTRY));
}

void StartSwirlTransition()
{
    g_Fade.m_byType = FADE_TYPE_SWIRL;
    g_Fade.m_byState = FADE_CLOSING;
    // Unlike the wipe, the swirl's level runs from 0 to 1 rather than to 255, and BuildSwirlGrid
    // expects that range.
    g_Fade.m_nTarget = 1;
    g_fFadeLevel = 0.0f;
    g_Fade.m_fRate = kSwirlRate;
    CaptureTransitionFrame();
}

void StartSwirlTransitionIn()
{
    FadeIn(1.0f, 0);
}

void StartWaveTransition(float fSeconds)
{
    // FadeOut sets up level and timing, then the type is changed to the wave. Its level keeps the
    // 0 to 255 range, which BuildWaveGrid scales down itself.
    FadeOut(fSeconds, 255, 0);
    CaptureTransitionFrame();
    g_Fade.m_byType = FADE_TYPE_WAVE;
}

// ---- drawing ----

void DrawWipe(float fLevel)
{
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    SetBlendMode(0x422, 0);
    g_TextureCache.SetTexture(0, g_WorkTextures[WORK_TEXTURE_VISUAL]);
    const DWORD d = (static_cast<DWORD>(LevelByte(fLevel)) << 24) | 0xFFFFFF;
    // f is the part of the way still to go: 1 at level 0, 0 at level 255. Halfway on a 640 pixel
    // screen the top half spans -320 to 320 and the bottom half 320 to 960; at f = 0 both span 0
    // to 640 and meet.
    const float f = 1.0f - fLevel * 0.003921569f;
    const int W = g_nScreenWidth, H = g_nScreenHeight;
    const float fW = static_cast<float>(W);
    const float fMid = static_cast<float>(H * 240 / 480), fBottom = static_cast<float>(H * 480 / 480);
    // The top half enters from the left, the bottom half from the right.
    DrawRect2D(fW * (-640.0f * f) * 0.0015625f, 0.0f, fW * (-640.0f * f + 640.0f) * 0.0015625f, fMid, 0.0f, 0.0f,
               0.625f, 0.46875f, d, 0);
    DrawRect2D(fW * (640.0f * f) * 0.0015625f, fMid, fW * (640.0f * f + 640.0f) * 0.0015625f, fBottom, 0.0f,
               0.46875f, 0.625f, 0.9375f, d, 0);
    SWipeTile tiles[4];
    const int n = WipeTiles(g_nTransitionType, tiles);
    for (int i = 0; i < n; ++i) {
        const SWipeTile& t = tiles[i];
        // The caption does not slide with the halves; it only gains opacity through d. Positions
        // are on a 640 x 480 layout and scaled in integers: at 800 x 600 a tile at x 264 spans 330
        // to 410 across and 260 to 340 down, over the seam at 300.
        DrawRect2D(static_cast<float>(W * t.x / 640), static_cast<float>(H * 208 / 480),
                   static_cast<float>(W * (t.x + 64) / 640), static_cast<float>(H * 272 / 480), t.u0, t.v0, t.u1,
                   t.v1, d, 0);
    }
}

const WORD* GetTransitionGridIndices()
{
    // Built once on the first call and shared by every grid draw, since the indices do not depend
    // on the effect or the screen size.
    static const SGridIndices kIndices;
    return kIndices.w;
}

namespace {

constexpr int kGridPoints = TRANSITION_GRID + 1;

// One grid point, moved; every point is shared by up to four cells, so the
// sines are taken once per point rather than once per vertex.
struct SGridPoint {
    float x, y;
    float r;  // the swirl's distance ratio (inner points only)
};

// Writes the cells from the moved points in drawing order. colorOf(point,
// col, row) gives each vertex its colour.
template <class F>
void ScatterGrid(STransitionVertex* pVerts, const SGridPoint (&pts)[kGridPoints][kGridPoints], float fW, float fH,
                 float su, float sv, F&& colorOf)
{
    ForEachGridVertex(pVerts, [&](STransitionVertex& v, int col, int row) {
        // This fills in the texture coordinates, depth and rhw; its position is then replaced by
        // the moved point. The half pixel taken off lines texels up with pixels, as Direct3D 8
        // needs for pretransformed vertices.
        PlaceGridVertex(v, col, row, fW, fH, su, sv);
        const SGridPoint& p = pts[row][col];
        v.x = p.x - 0.5f;
        v.y = p.y - 0.5f;
        v.diffuse = colorOf(p, col, row);
    });
}

// Scratch shared by the swirl and the wave. Each builder writes all 41 x 41 points before
// scattering them, so nothing carries over from an earlier frame.
SGridPoint s_GridPoints[kGridPoints][kGridPoints];

}  // namespace

void BuildSwirlGrid(STransitionVertex* pVerts, float fLevel, int nWidth, int nHeight, int nTexWidth,
                    int nTexHeight)
{
    const float fW = static_cast<float>(nWidth), fH = static_cast<float>(nHeight);
    const float su = TexScale(nWidth, nTexWidth), sv = TexScale(nHeight, nTexHeight);
    const float cx = fW * 0.5f, cy = fH * 0.5f;
    // The distance from the centre to a corner, which makes g.r run from 0 at the centre towards 1
    // at the corners.
    const float maxd = Distance2D(0.0f, 0.0f, cx, cy);
    const float p = CosineInterp(0.0f, 1.0f, fLevel);
    // The ripple's height in pixels, in integer division: 8 at a width of 640, 10 at 800, and 12
    // at 1024.
    const float A = static_cast<float>(nWidth * 8 / 640);
    // The radius, as a ratio, inside which the picture has vanished. Up to p = 0.5 it is negative
    // and is forced to -1, so that even the centre with its ratio 0 stays opaque. After that it
    // grows from 0 to 1, and p = 0.75 clears everything within half the corner distance.
    float t = (p - 0.5f) * 2.0f;
    if (t < 0.0f)
        t = -1.0f;
    for (int row = 0; row < kGridPoints; ++row)
        for (int col = 0; col < kGridPoints; ++col) {
            SGridPoint& g = s_GridPoints[row][col];
            STransitionVertex v;
            PlaceGridVertex(v, col, row, fW, fH, 0.0f, 0.0f);
            g.x = v.x;
            g.y = v.y;
            g.r = 0.0f;
            // Border points stay put, which keeps the picture's outline on the screen edges while
            // the inside turns.
            if (OnEdge(col, row))
                continue;
            const float d = Distance2D(v.x, v.y, cx, cy);
            g.r = maxd > 0.0f ? d / maxd : 0.0f;
            const float dx = v.x - cx, dy = v.y - cy;
            const float dx2 = dx + p * A * std::sin(dx * p * 0.2f);
            const float dy2 = dy + p * A * std::sin(dy * p * 0.2f);
            // The twist fades with the fourth power of the distance to the rim. At p = 1 the
            // centre turns by 720 degrees, while a point at ratio 0.5 gets one sixteenth of that,
            // 45 degrees.
            const float q = 1.0f - g.r;
            const float a = p * (q * q * q * q) * 720.0f * kDegToRad;
            const float ca = std::cos(a), sa = std::sin(a);
            g.x = cx + ca * dx2 - sa * dy2;
            g.y = cy + ca * dy2 + sa * dx2;
        }
    const DWORD dwBase = 0xFFFFFF;
    float r = 0.0f;  // an edge vertex keeps the ratio of the one drawn before it
    ScatterGrid(pVerts, s_GridPoints, fW, fH, su, sv, [&](const SGridPoint& g, int col, int row) {
        // Edge points carry no ratio of their own. The first vertex drawn is the inner point
        // (39,39), so r holds a real ratio before an edge vertex uses it.
        if (!OnEdge(col, row))
            r = g.r;
        return r > t ? (dwBase | 0xFF000000) : dwBase;
    });
}

void BuildWaveGrid(STransitionVertex* pVerts, float fLevel, int nWidth, int nHeight, int nTexWidth,
                   int nTexHeight)
{
    const float fW = static_cast<float>(nWidth), fH = static_cast<float>(nHeight);
    const float su = TexScale(nWidth, nTexWidth), sv = TexScale(nHeight, nTexHeight);
    const float e = CosineInterp(0.0f, 1.0f, fLevel * 0.003921569f);
    // The picture darkens as the wave grows: e = 0.5 gives 127, the opaque grey 0xFF7F7F7F. The
    // clamp keeps a level outside its range from spilling into the neighbouring colour bytes.
    int g = static_cast<int>((1.0f - e) * 255.0f);
    g = g < 0 ? 0 : (g > 255 ? 255 : g);
    const DWORD dwColor = 0xFF000000 | static_cast<DWORD>(g) * 0x010101u;
    // Over the whole transition the waves travel one full turn while their height grows from 0 to
    // 80 pixels. The height is in real pixels and does not scale with the screen.
    const float phase = e * 360.0f, B = e * 80.0f;
    for (int row = 0; row < kGridPoints; ++row)
        for (int col = 0; col < kGridPoints; ++col) {
            SGridPoint& p = s_GridPoints[row][col];
            STransitionVertex v;
            PlaceGridVertex(v, col, row, fW, fH, 0.0f, 0.0f);
            p.x = v.x;
            p.y = v.y;
            p.r = 0.0f;
            if (OnEdge(col, row))
                continue;
            // Pixel values read as degrees.
            p.x = v.x + B * std::sin((v.y + phase) * kDegToRad);
            p.y = v.y + B * std::sin((v.x + phase) * kDegToRad);
        }
    ScatterGrid(pVerts, s_GridPoints, fW, fH, su, sv, [&](const SGridPoint&, int, int) { return dwColor; });
}

void DrawSwirlTransition(float fLevel)
{
    const int W = g_nScreenWidth, H = g_nScreenHeight;
    // The black goes down first because it is what shows where the swirl's vertices turn
    // transparent.
    DrawBlackBackground(W, H);
    BuildSwirlGrid(s_GridVerts, fLevel, W, H, g_Capture.m_wWidth, g_Capture.m_wHeight);
    DrawGrid();
}

void DrawWaveTransition(float fLevel)
{
    const int W = g_nScreenWidth, H = g_nScreenHeight;
    DrawBlackBackground(W, H);
    BuildWaveGrid(s_GridVerts, fLevel, W, H, g_Capture.m_wWidth, g_Capture.m_wHeight);
    SetBlendMode(0x22, 0);
    DrawGrid();
}

// ---- the encounter ----

void EncountInit()
{
    EncountTestInit();
}

void EncountTestInit()
{
    // The archive switch is global, so it is forced on for both loads and put back at the end,
    // whether they succeed or not.
    const BYTE bSaved = g_bUseArchive;
    g_bUseArchive = 1;
    // Frees the model of an earlier call, and leaves the pointer null should the load below fail.
    // UpdateEncountMesh and DrawEncount both skip a null model.
    ReleaseEncountMesh();
    CObjFile* pModel = nullptr;
    const auto pfnLoad = g_TransitionHooks.pfnLoadModel ? g_TransitionHooks.pfnLoadModel : LoadEncountModel;
    const bool bLoaded = pfnLoad(ENCOUNT_MODEL, &pModel, ENCOUNT_ARCHIVE);
    if (bLoaded && pModel) {
        g_Encount.m_pModel = pModel;
        UpdateEncountMesh(0);
        DebugTrace("EncountTestInit: Success\n");
    } else {
        DebugTrace("EncountTestInit: Failed\n");
    }
    IDirect3DTexture8* pBackdrop = nullptr;
    if (g_pd3dDevice &&
        SUCCEEDED(g_TextureCache.LoadTextureLB(1, ENCOUNT_BACKDROP, &pBackdrop, ENCOUNT_ARCHIVE, 0xFFFF0000)))
        g_Encount.m_pBackdrop = pBackdrop;
    else
        g_Encount.m_pBackdrop = nullptr;
    g_bUseArchive = bSaved;
}

void UpdateEncountMesh(int nAngle)
{
    if (!g_Encount.m_pModel)
        return;
    // The mapping reads each frame's matCombined, so the model is posed first, with the identity
    // and at time 0. Vertices are then measured in the model's own space and not where the last
    // draw put it.
    g_Encount.m_pModel->Update(&Identity(), 0.0f);
    MapCaptureOntoEncountMesh(nAngle, &g_Encount.m_pModel->m_Root);
}

void MapScreenMaterials(SObjFrame* pFrame, const char* pszCaller,
                        const std::function<void(const SObjFrame&, const D3DXVECTOR3&, float*)>& fnUV)
{
    if (!pFrame)
        return;
    // The children are handled before the frame's own meshes, and fnUV receives the frame that
    // owns each mesh, so it can apply that frame's matrix.
    for (auto& child : pFrame->children)
        MapScreenMaterials(child.get(), pszCaller, fnUV);
    for (auto& pMesh : pFrame->meshes) {
        SObjMesh& mesh = *pMesh;
        // Only the 40-byte static layout carries its texture pair last.
        if (!mesh.pVB || mesh.dwVertexSize != OBJ_VERTEX_SIZE_STATIC)
            continue;
        BYTE* p = nullptr;
        // A buffer that cannot be locked is skipped and keeps its old texture coordinates. From
        // here each path through the subsets must reach the Unlock below, hence continue and no
        // return.
        if (FAILED(mesh.pVB->Lock(0, 0, &p, D3DLOCK_NOSYSLOCK)) || !p)
            continue;
        for (SObjSubset& sub : mesh.subsets) {
            SObjMaterial* pMat = sub.pMaterial;
            if (!pMat || std::strncmp(pMat->slot[0].szName, ENCOUNT_SCREEN_MATERIAL, sizeof(pMat->slot[0].szName)))
                continue;
            const DWORD dwEnd = sub.dwVertexStart + sub.dwVertexCount;
            // The last test catches a sum that wraps around 32 bits: start 10 with count
            // 0xFFFFFFFF ends at 9, which would pass the other two.
            if (sub.dwVertexStart > mesh.dwVertexCount || dwEnd > mesh.dwVertexCount || dwEnd < sub.dwVertexStart) {
                DebugPrintf("%s: subset vertices %u+%u beyond %u\n", pszCaller, static_cast<unsigned>(sub.dwVertexStart), static_cast<unsigned>(sub.dwVertexCount),
                            static_cast<unsigned>(mesh.dwVertexCount));
                continue;
            }
            for (DWORD i = sub.dwVertexStart; i < dwEnd; ++i) {
                // The position is read from the start of the vertex and the pair is written to its
                // last 8 bytes, at offset 32 of 40. Copying through memcpy avoids treating raw
                // bytes as floats.
                BYTE* pv = p + static_cast<size_t>(i) * OBJ_VERTEX_SIZE_STATIC;
                D3DXVECTOR3 pos;
                std::memcpy(&pos, pv, sizeof(pos));
                float uv[2];
                fnUV(*pFrame, pos, uv);
                std::memcpy(pv + OBJ_VERTEX_SIZE_STATIC - sizeof(uv), uv, sizeof(uv));
            }
            // The model's own "screen" picture gives way to the capture.
            if (pMat->slot[0].pTexture != g_Capture.m_pTexture)
                g_TextureCache.DropRef(&pMat->slot[0].pTexture);
            // The pointer is borrowed, with no reference counted for it. The comparison above
            // keeps a second mapping, or a second subset with the same material, from dropping a
            // reference the model never held.
            pMat->slot[0].pTexture = g_Capture.m_pTexture;
        }
        mesh.pVB->Unlock();
    }
}

void MapCaptureOntoEncountMesh(int nAngle, SObjFrame* pFrame)
{
    // The screen part of the model spans -32 to 32 across and -24 to 24 up. Without rotation the
    // point (-32, 24) maps to (0, 0), the capture's top left, and (32, -24) to (su, sv), the
    // corner of its used area. The angle is the one DrawEncount also gives the billboard.
    const float su = TexScale(g_nScreenWidth, g_Capture.m_wWidth);
    const float sv = TexScale(g_nScreenHeight, g_Capture.m_wHeight);
    MapScreenMaterials(pFrame, "MapCaptureOntoEncountMesh", [&](const SObjFrame& frame, const D3DXVECTOR3& pos, float* uv) {
        D3DXVECTOR3 q;
        D3DXVec3TransformCoord(&q, &pos, &frame.matCombined);
        float xy[2] = {q.x, q.y};
        RotateXY(xy, static_cast<float>(nAngle));
        uv[0] = (xy[0] + 32.0f) * 0.015625f * su;
        uv[1] = (1.0f - (xy[1] + 24.0f) * 0.020833334f) * sv;
    });
}

void StartEncountTestFadeOut()
{
    DebugTrace("StartEncountTestFadeOut\n");
    g_Fade.m_dEncountProgress = 1.0;
    g_Fade.m_byType = FADE_TYPE_ENCOUNT_OUT;
    g_Fade.m_byState = FADE_CLOSING;
    g_Fade.m_nTarget = 1;
    // The capture comes before the mapping, which takes the texture pointer and its size from
    // g_Capture.
    CaptureTransitionFrame();
    // The remainder by 361 gives whole degrees from 0 to 360, both included.
    g_Encount.m_nAngle = (Random() & 0xFFFF) % 361;
    UpdateEncountMesh(g_Encount.m_nAngle);
    PlaySe(155, true);
    g_fFadeLevel = 255.0f;
    // The level has no slope here; the model's animation time comes from m_dEncountProgress
    // instead.
    g_Fade.m_fRate = 0.0f;
}

void StartEncountFadeIn()
{
    DebugTrace("エンカウント %d %d\n", g_nTransitionType, 3);
    PlaySe(994, true);
    g_Fade.m_dEncountProgress = 1.0;
    g_Fade.m_byType = FADE_TYPE_ENCOUNT_IN;
    g_Fade.m_byState = FADE_CLEARING;
    g_Fade.m_nTarget = 60;
    g_fFadeLevel = 255.0f;
    // Negative because the level falls while clearing: at 0.51 per millisecond, 255 would reach 0
    // in 500 ms.
    g_Fade.m_fRate = -0.51f;
}

void DrawEncount()
{
    // Leaves before any render state is touched when no transition is running.
    const BYTE state = g_Fade.m_byState;
    if (state == FADE_IDLE)
        return;
    const int W = g_nScreenWidth, H = g_nScreenHeight;
    const float fW = static_cast<float>(W), fH = static_cast<float>(H);

    // The backdrop: a vignette darkening toward the corners.
    DWORD c = 0xFF000000, m = 0xFFA0A0A0;
    // Closing keeps the backdrop opaque; only clearing lets its alpha follow the level. A level of
    // 127.5 gives 0x7F000000 at the corners and 0x7FA0A0A0 in the middle, and at 0 all five
    // vertices are fully transparent.
    if (state == FADE_CLEARING) {
        if (g_fFadeLevel > 0.0f) {
            c = static_cast<DWORD>(LevelByte(g_fFadeLevel)) << 24;
            m = c | 0xA0A0A0;
        } else {
            c = m = 0;
        }
    }
    const STransitionVertex quad[5] = {
        {-0.5f, -0.5f, 0.0f, 1.0f, c, 0.0f, 0.0f},
        {fW - 0.5f, -0.5f, 0.0f, 1.0f, c, 1.0f, 0.0f},
        {fW - 0.5f, fH - 0.5f, 0.0f, 1.0f, c, 1.0f, 1.0f},
        {-0.5f, fH - 0.5f, 0.0f, 1.0f, c, 0.0f, 1.0f},
        {fW / 2 - 0.5f, fH / 2 - 0.5f, 0.0f, 1.0f, m, 0.5f, 0.5f},
    };
    // Four triangles, one for each side of the screen, that share vertex 4 in the centre, so the
    // lighter middle colour blends evenly out to all corners.
    static const WORD kIndices[12] = {0, 1, 4, 0, 4, 3, 2, 4, 1, 3, 4, 2};
    g_TextureCache.SetTexture(0, g_Encount.m_pBackdrop);
    CacheSetVertexShader(FVF_TRANSITION_VERTEX);
    if (g_pd3dDevice) {
        g_pd3dDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 5, 4, kIndices, D3DFMT_INDEX16, quad,
                                             sizeof(STransitionVertex));
        CountDraw(4, 5);
    }

    // Depth left from the scene would hide parts of the model, so it is cleared after the backdrop
    // and before the model is drawn.
    if (g_TransitionHooks.pfnClearDepth)
        g_TransitionHooks.pfnClearDepth();
    else if (g_pd3dDevice)
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);

    // The model flies from a point straight ahead of the camera.
    D3DVIEWPORT8 vp = {0, 0, static_cast<DWORD>(W), static_cast<DWORD>(H), 0.0f, 1.0f};
    // Without a device the full-screen values above stand, and the matrices can still be worked
    // out.
    if (g_pd3dDevice)
        g_pd3dDevice->GetViewport(&vp);
    D3DXMATRIX* pView = GetViewMatrix();
    D3DXMATRIX* pProj = GetProjMatrix();
    D3DXMATRIX* pViewProj = GetViewProjMatrix();
    // The middle of the screen at depth 0.85, turned back into a world position, so the model sits
    // in the centre wherever the camera looks.
    const D3DXVECTOR3 screen(fW / 2, fH / 2, 0.85f);
    D3DXVECTOR3 centre;
    D3DXVec3Unproject(&centre, &screen, &vp, pProj, pView, nullptr);
    // The shared matrix is replaced for this draw and put back at the end of the function, on the
    // path without a model too.
    const D3DXMATRIX savedViewProj = *pViewProj;
    *pViewProj = *pView * *pProj;
    D3DXMATRIX world;
    const D3DXVECTOR3 scale(0.07232f, 0.07232f, 0.07232f);
    const D3DXVECTOR3 angles(0.0f, 0.0f, static_cast<float>(g_Encount.m_nAngle));
    BuildBillboardMatrix(&world, &centre, &scale, &angles);
    if (g_Encount.m_pModel) {
        // Model drawing reads the camera through its own hook: point it at
        // the same view x projection for the draw.
        s_matEncountViewProj = *pViewProj;
        // The hook and the render pass are saved and restored around the draw, because other model
        // drawing uses the same globals. The cloud shadow flag is not saved: it is simply false
        // afterwards.
        const auto pfnSavedViewProj = g_ModelHooks.pfnGetViewProj;
        g_ModelHooks.pfnGetViewProj = [] { return static_cast<const D3DXMATRIX*>(&s_matEncountViewProj); };
        const int nSavedPass = g_nRenderPass;
        g_bCloudShadowSuppress = true;
        g_nRenderPass = RENDER_PASS_OPAQUE;
        DisableStage1();
        // The progress is cut to a whole number before it serves as animation time, so 1.0 and 1.9
        // show the same pose.
        g_Encount.m_pModel->Update(&world, static_cast<float>(static_cast<int>(g_Fade.m_dEncountProgress)));
        (g_TransitionHooks.pfnDrawModel ? g_TransitionHooks.pfnDrawModel : DrawEncountModel)(g_Encount.m_pModel);
        g_bCloudShadowSuppress = false;
        g_nRenderPass = nSavedPass;
        g_ModelHooks.pfnGetViewProj = pfnSavedViewProj;
    }
    *pViewProj = savedViewProj;
}

// The capture is not the model's to drop.
void ForgetCaptureInMaterials(SObjFrame* pFrame)
{
    for (auto& child : pFrame->children)
        ForgetCaptureInMaterials(child.get());
    for (auto& pMat : pFrame->materials)
        for (SObjTexSlot& slot : pMat->slot)
            if (slot.pTexture && slot.pTexture == g_Capture.m_pTexture)
                slot.pTexture = nullptr;
}

void ReleaseEncountMesh()
{
    // Slots are recognised by comparing with the current g_Capture.m_pTexture, so this has to run
    // while that pointer is still the one that was mapped in. It also has to come before the
    // delete, while the materials still exist.
    if (g_Encount.m_pModel)
        ForgetCaptureInMaterials(&g_Encount.m_pModel->m_Root);
    delete g_Encount.m_pModel;
    g_Encount.m_pModel = nullptr;
}

void ReleaseTransitionTextures()
{
    // FreeTexture gives up the cache slot whatever its reference count, so no other holder may
    // still be using the backdrop. Clearing the pointer makes a second call harmless.
    if (g_Encount.m_pBackdrop)
        FreeTexture(&g_Encount.m_pBackdrop);
    g_Encount.m_pBackdrop = nullptr;
    ReleaseEncountMesh();
}

void FadeRelease()
{
    ReleaseTransitionTextures();
}
