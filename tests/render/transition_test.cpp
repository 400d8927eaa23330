/*
 * Follows screen transitions from choosing a fade, through the vertices and draw calls, to
 * rendered pixels. Most tests set g_nTransitionType or g_Fade, move time on with UpdateFade and
 * compare the recorded draws with values worked out by hand. The grid tests call the builders
 * directly, the encounter tests load a small model through a hook or an archive, and the last test
 * draws on a real device and reads the frame back. Fade state, screen size, capture and hooks are
 * globals that these parts share, so the fixtures put them into a known state first and clear or
 * restore them afterwards.
 */
#include "render/transition.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "draw_capture.h"
#include "render/blend_mode.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/obj_file.h"
#include "render/picture_loader.h"
#include "render/render_hooks.h"
#include "render/screen_capture.h"
#include "render/shapes.h"
#include "testkit/log_capture.h"
#include "testkit/model_writer.h"

namespace {

// The counters and values here are filled by the hook lambdas, which capture nothing and so can
// reach a test only through globals.
int g_nFeedbackStops = 0;
int g_nFeedbackMode = -1;
// The model that the load hook hands out next. The hook passes it on and sets this to null, so
// TearDown deletes only a model that nobody took.
CObjFile* g_pNextModel = nullptr;
int g_nModelDraws = 0;
std::string g_LoadedPath;
int g_nLoadedArchive = 0;

class TransitionTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        m_nW = g_nScreenWidth;
        m_nH = g_nScreenHeight;
        // The screen size is fixed because the expected numbers depend on it: with 40 cells each
        // way, a grid cell is 640 / 40 = 16 by 480 / 40 = 12 pixels.
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        InitFade();
        ResetLetterbox();
        // An empty function, so a transition that asks for a field frame leaves g_Capture as the
        // test set it.
        g_pfnCaptureFieldFrame = [](bool) {};
        m_SavedHooks = g_TransitionHooks;
        g_TransitionHooks = STransitionHooks{};
        g_TransitionHooks.pfnStopFeedbackBlur = [](int n) {
            ++g_nFeedbackStops;
            g_nFeedbackMode = n;
        };
        // A model is handed out once; a second request gets null and false, which is also how a
        // test simulates a missing file.
        g_TransitionHooks.pfnLoadModel = [](const char* path, CObjFile** pp, int archive) {
            g_LoadedPath = path;
            g_nLoadedArchive = archive;
            *pp = g_pNextModel;
            g_pNextModel = nullptr;
            return *pp != nullptr;
        };
        g_TransitionHooks.pfnDrawModel = [](CObjFile*) { ++g_nModelDraws; };
        g_nFeedbackStops = 0;
        g_nFeedbackMode = -1;
        g_nModelDraws = 0;
        g_Capture.m_pTexture = nullptr;
        g_Capture.m_wWidth = g_Capture.m_wHeight = 0;
    }
    void TearDown() override
    {
        // The mesh is released while g_Encount still points to it; clearing the struct first would
        // lose the pointer.
        ReleaseEncountMesh();
        delete g_pNextModel;
        g_pNextModel = nullptr;
        g_Encount = SEncount{};
        g_TransitionHooks = m_SavedHooks;
        g_pfnCaptureFieldFrame = nullptr;
        // g_Capture only borrows the texture. It is cleared before the fixture gives up its own
        // reference.
        g_Capture.m_pTexture = nullptr;
        g_Capture.m_wWidth = g_Capture.m_wHeight = 0;
        if (m_pCapture)
            m_pCapture->Release();
        g_nScreenWidth = m_nW;
        g_nScreenHeight = m_nH;
        g_nTransitionType = 0;
        DrawTest::TearDown();
    }
    // A 1024 x 512 capture of the 640 x 480 screen.
    void MakeCapture()
    {
        // The screen covers 640 / 1024 = 0.625 of the texture's width and 480 / 512 = 0.9375 of
        // its height, two numbers that return in the texture coordinates below.
        ASSERT_EQ(Dev().CreateTexture(1024, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &m_pCapture), D3D_OK);
        g_Capture.m_pTexture = m_pCapture;
        g_Capture.m_wWidth = 1024;
        g_Capture.m_wHeight = 512;
    }
    IDirect3DTexture8* m_pCapture = nullptr;
    STransitionHooks m_SavedHooks;
    int m_nW = 0, m_nH = 0;
};

// The listed types 4 to 14 wipe, 0 and 15 fade in colour, 16 starts the encounter, 30 the swirl,
// and the rest zoom. The level usually climbs from 0 to 255; the swirl runs from 0 to 1, and the
// encounter starts at 255 with target 1. Type 15 alone also hides the letterbox.
TEST_F(TransitionTest, TransitionOutByType)
{
    struct {
        int type;
        BYTE fadeType;
        float level;
        int target;
        bool letterboxHides;
    } cases[] = {
        {0, FADE_TYPE_COLOR, 0.0f, 255, false},
        {4, FADE_TYPE_WIPE, 0.0f, 255, false},
        {9, FADE_TYPE_WIPE, 0.0f, 255, false},
        {14, FADE_TYPE_WIPE, 0.0f, 255, false},
        {15, FADE_TYPE_COLOR, 0.0f, 255, true},
        {16, FADE_TYPE_ENCOUNT_OUT, 255.0f, 1, false},
        {30, FADE_TYPE_SWIRL, 0.0f, 1, false},
        {1, FADE_TYPE_ZOOM, 0.0f, 255, false},
        {3, FADE_TYPE_ZOOM, 0.0f, 255, false},
        {17, FADE_TYPE_ZOOM, 0.0f, 255, false},
        {29, FADE_TYPE_ZOOM, 0.0f, 255, false},
        {31, FADE_TYPE_ZOOM, 0.0f, 255, false},
        {255, FADE_TYPE_ZOOM, 0.0f, 255, false},
    };
    CLogCapture log;  // the wipe picture is missing here
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        InitFade();
        g_fFadeLevel = 0.0f;
        ShowLetterbox(1);
        g_nTransitionType = static_cast<BYTE>(c.type);
        // The counter keeps growing over the cases, so each one compares with the value just
        // before its own start and expects one more stop.
        const int stops = g_nFeedbackStops;
        StartTransitionOut();
        EXPECT_EQ(g_Fade.m_byType, c.fadeType);
        EXPECT_EQ(g_Fade.m_byState, FADE_CLOSING);
        EXPECT_EQ(g_fFadeLevel, c.level);
        EXPECT_EQ(g_Fade.m_nTarget, c.target);
        EXPECT_EQ(g_Letterbox.m_byState, c.letterboxHides ? 3 : 2);
        EXPECT_EQ(g_nFeedbackStops, stops + 1);
        EXPECT_EQ(g_nFeedbackMode, 0);
    }
}

// For the wipes the fade type on the way in is the transition number itself, 4, 7 or 14. A rate of
// -255 / 500 = -0.51 per ms clears the screen in half a second, and the swirl's type 30 takes a
// full one. The encounter has the same rate but 60 as its target.
TEST_F(TransitionTest, TransitionInByType)
{
    struct {
        int type;
        BYTE fadeType;
        float rate;  // per ms
        int target;
    } cases[] = {
        {0, FADE_TYPE_COLOR, -255.0f / 500.0f, 0},
        {4, 4, -255.0f / 500.0f, 0},
        {7, 7, -255.0f / 500.0f, 0},
        {14, 14, -255.0f / 500.0f, 0},
        {15, FADE_TYPE_COLOR, -255.0f / 500.0f, 0},
        {16, FADE_TYPE_ENCOUNT_IN, -0.51f, 60},
        {30, FADE_TYPE_COLOR, -255.0f / 1000.0f, 0},
        {200, FADE_TYPE_COLOR, -255.0f / 500.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        InitFade();
        // A level unlike 255 shows that the start itself sets it. The cursor shape next to it
        // likewise differs from the -1 expected afterwards.
        g_fFadeLevel = 3.0f;
        SetCursorShape(2);
        g_nTransitionType = static_cast<BYTE>(c.type);
        StartTransitionIn();
        EXPECT_EQ(GetCursorShape(), -1);
        EXPECT_EQ(g_Fade.m_byType, c.fadeType);
        EXPECT_EQ(g_Fade.m_byState, FADE_CLEARING);
        EXPECT_EQ(g_fFadeLevel, 255.0f);
        EXPECT_FLOAT_EQ(g_Fade.m_fRate, c.rate);
        EXPECT_EQ(g_Fade.m_nTarget, c.target);
    }
    // The cursor shape is global and the fixture does not reset it, so the test does.
    SetDefaultCursorShape();
}

TEST_F(TransitionTest, SwirlClosesInSixSecondsAndWaveRisesLikeAFade)
{
    StartSwirlTransition();
    // Half of the six seconds gives level 0.5.
    UpdateFade(3000.0f);
    EXPECT_NEAR(g_fFadeLevel, 0.5f, 1e-4f);
    EXPECT_EQ(g_Fade.m_byState, FADE_CLOSING);
    // 3000 + 3001 ms is 1 ms more than the swirl needs; the level has to stop at exactly 1 and the
    // fade to be held.
    UpdateFade(3001.0f);
    EXPECT_EQ(g_fFadeLevel, 1.0f);
    EXPECT_EQ(g_Fade.m_byState, FADE_HELD);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_SWIRL);

    InitFade();
    g_fFadeLevel = 0.0f;
    // With a duration of 1 second the level grows by 255 / 1000 per ms, so 500 ms give 127.5.
    StartWaveTransition(1.0f);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_WAVE);
    UpdateFade(500.0f);
    EXPECT_FLOAT_EQ(g_fFadeLevel, 127.5f);
    UpdateFade(500.0f);
    EXPECT_EQ(g_Fade.m_byState, FADE_HELD);
}

// Answer of the position hook in the next test: whether there is an encounter character to take
// the position from.
bool g_bActor = false;
int g_nEffects = 0;
D3DXVECTOR3 g_EffectPos;

TEST_F(TransitionTest, ZoomOfTypeThreePutsItsEffectAtTheEncounter)
{
    // TransitionTest saves the transition hooks but not the render hooks, so they are saved here
    // and put back at the end.
    const SRenderHooks saved = g_RenderHooks;
    g_RenderHooks.pfnGetCameraTarget = [](D3DXVECTOR3* p) { *p = D3DXVECTOR3(5.0f, 6.0f, 7.0f); };
    g_TransitionHooks.pfnGetEncountChrPosition = [](D3DXVECTOR3* p) {
        *p = D3DXVECTOR3(2.0f, 3.0f, 4.0f);
        return g_bActor;
    };
    g_TransitionHooks.pfnPutZoomEffect = [](const D3DXVECTOR3* p) {
        ++g_nEffects;
        g_EffectPos = *p;
    };
    struct {
        int type;
        bool actor;
        int effects;
        D3DXVECTOR3 pos;
    } cases[] = {
        {3, true, 1, {2.0f, 4.0f, 4.0f}},   // the actor, raised by 1
        {3, false, 1, {5.0f, 6.0f, 7.0f}},  // no actor: the camera target
        {1, true, 0, {}},
        {17, true, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        g_bActor = c.actor;
        g_nEffects = 0;
        g_nTransitionType = static_cast<BYTE>(c.type);
        StartTransitionOut();
        EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_ZOOM);
        EXPECT_EQ(g_nEffects, c.effects);
        if (c.effects) {
            EXPECT_EQ(g_EffectPos, c.pos);
        }
    }
    g_RenderHooks = saved;
}

// ---- wipe ----

struct SRect {
    // Edges in whole pixels, then texture coordinates of the top left and bottom right corners, in
    // the order RectOf fills them.
    float l, t, r, b, u0, v0, u1, v1;
    DWORD diffuse;
};

// Reads a quad from its first and fourth vertices, the top left and bottom right corners, so the
// draw needs at least four. The 0.5 added back undoes the half-pixel shift that Direct3D 8 screen
// vertices need for texels to line up with pixels.
SRect RectOf(const SCapturedDraw& d)
{
    const auto v = d.As<SScreenVertex>();
    return {v[0].x + 0.5f, v[0].y + 0.5f, v[3].x + 0.5f, v[3].y + 0.5f, v[0].u, v[0].v, v[3].u, v[3].v, v[0].diffuse};
}

TEST_F(TransitionTest, WipeHalvesSlideInFromOppositeSides)
{
    struct {
        float level;
        float topLeft, bottomLeft;
        DWORD diffuse;
    } cases[] = {
        {0.0f, -640.0f, 640.0f, 0x00FFFFFF},
        {127.5f, -320.0f, 320.0f, 0x7FFFFFFF},
        {255.0f, 0.0f, 0.0f, 0xFFFFFFFF},
    };
    // Type 4 has no caption, so a wipe is exactly two draws, the top half followed by the bottom
    // half.
    g_nTransitionType = 4;
    DrawWipe(0.0f);
    // Alpha reference 8 and blend word 0x422: alpha test, no depth test or write.
    EXPECT_EQ(Dev().State(D3DRS_ALPHAREF), 8u);
    EXPECT_EQ(Dev().State(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(Dev().State(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(Dev().State(D3DRS_ALPHATESTENABLE), 1u);
    // The top half starts at -640 x (1 - level / 255) and the bottom half mirrors it. At 127.5
    // that is -320 and 320, and the alpha is 127.5 cut to 127, or 0x7F.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Forget();
        DrawWipe(c.level);
        ASSERT_EQ(Dev().m_Draws.size(), 2u);
        const SRect top = RectOf(Dev().m_Draws[0]), bottom = RectOf(Dev().m_Draws[1]);
        EXPECT_NEAR(top.l, c.topLeft, 0.05f);
        EXPECT_NEAR(top.r, c.topLeft + 640.0f, 0.05f);
        EXPECT_EQ(top.t, 0.0f);
        EXPECT_EQ(top.b, 240.0f);
        EXPECT_NEAR(bottom.l, c.bottomLeft, 0.05f);
        EXPECT_EQ(bottom.t, 240.0f);
        EXPECT_EQ(bottom.b, 480.0f);
        EXPECT_EQ(top.diffuse, c.diffuse);
        EXPECT_EQ(bottom.diffuse, c.diffuse);
        // The halves meet at 240 / 512 = 0.46875 of the picture and end at 480 / 512 = 0.9375; the
        // right edge is 640 / 1024 = 0.625.
        EXPECT_FLOAT_EQ(top.v1, 0.46875f);
        EXPECT_FLOAT_EQ(bottom.v0, 0.46875f);
        EXPECT_FLOAT_EQ(bottom.v1, 0.9375f);
        EXPECT_FLOAT_EQ(bottom.u1, 0.625f);
    }
}

// Types 6 to 12 draw a caption over the wipe, and the other types in the table draw none.
// Positions are given on a 640 x 480 virtual screen and scaled to the real one.
TEST_F(TransitionTest, WipeCaptionTilesByTransitionType)
{
    struct {
        int type;
        int tiles;
        int firstX;  // virtual
        float u0, v0;
    } cases[] = {
        {4, 0, 0, 0, 0},       {5, 0, 0, 0, 0},
        {6, 4, 264, 0.640625f, 0.3125f},
        {7, 4, 264, 0.6875f, 0.3125f},
        {8, 4, 264, 0.640625f, 0.40625f},
        {9, 4, 264, 0.6875f, 0.40625f},
        {10, 4, 264, 0.640625f, 0.5f},
        {11, 3, 224, 0.640625f, 0.125f},
        {12, 4, 190, 0.640625f, 0.59375f},
        {13, 0, 0, 0, 0},      {14, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},       {16, 0, 0, 0, 0},
    };
    // 800 x 600: the tile corners go through integer arithmetic.
    g_nScreenWidth = 800;
    g_nScreenHeight = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        g_nTransitionType = static_cast<BYTE>(c.type);
        Forget();
        DrawWipe(255.0f);
        // The two halves come first, so the first caption tile is draw 2 and the last of four
        // tiles is draw 5.
        ASSERT_EQ(Dev().m_Draws.size(), 2u + c.tiles);
        if (c.tiles == 0)
            continue;
        const SRect t = RectOf(Dev().m_Draws[2]);
        // Integer division has to match the drawing code. For type 12, 800 x 190 / 640 is 237 and
        // not 237.5; a 64-unit tile is 80 pixels wide at this size.
        EXPECT_EQ(t.l, static_cast<float>(800 * c.firstX / 640));
        EXPECT_EQ(t.r, static_cast<float>(800 * (c.firstX + 64) / 640));
        EXPECT_EQ(t.t, 260.0f);  // trunc(600 x 208 / 480)
        EXPECT_EQ(t.b, 340.0f);
        EXPECT_FLOAT_EQ(t.u0, c.u0);
        EXPECT_FLOAT_EQ(t.v0, c.v0);
        // 0.046875 x 1024 and 0.09375 x 512 are both 48, so a tile takes a square of 48 texels
        // from a 1024 x 512 picture.
        EXPECT_FLOAT_EQ(t.u1 - t.u0, 0.046875f);
        EXPECT_FLOAT_EQ(t.v1 - t.v0, 0.09375f);
        if (c.type >= 6 && c.type <= 10) {
            // The common tiles end every caption of these types.
            const SRect last = RectOf(Dev().m_Draws[5]);
            EXPECT_EQ(last.l, static_cast<float>(800 * 384 / 640));
            EXPECT_FLOAT_EQ(last.u0, 0.6875f);
            EXPECT_FLOAT_EQ(last.v0, 0.21875f);
        }
    }
}

// ---- swirl and wave grids ----

std::vector<STransitionVertex> Grid(bool swirl, float level, int w = 640, int h = 480, int tw = 1024, int th = 512)
{
    // The builders fill a caller's buffer of this fixed size: 40 x 40 cells with four vertices
    // each, 6400 in all. Neighbouring cells do not share vertices.
    std::vector<STransitionVertex> v(TRANSITION_GRID_VERTICES);
    if (swirl)
        BuildSwirlGrid(v.data(), level, w, h, tw, th);
    else
        BuildWaveGrid(v.data(), level, w, h, tw, th);
    return v;
}

// Grid line coordinates of vertex i in drawing order.
void GridPoint(int i, int* col, int* row)
{
    // Cells run from the bottom right to the left and then upwards. In a corner number bit 0 means
    // right and bit 1 means bottom. Vertex 0 is corner 0 of cell 0: r and c are 40, so it lies on
    // column 39 and row 39, which is (624, 468) on a 640 x 480 screen.
    const int cell = i / 4, corner = i % 4;
    const int r = TRANSITION_GRID - cell / TRANSITION_GRID;  // 40 .. 1
    const int c = TRANSITION_GRID - cell % TRANSITION_GRID;
    *col = c - 1 + (corner & 1);
    *row = r - 1 + (corner >> 1);
}

TEST_F(TransitionTest, GridOrderTexturesAndIndices)
{
    const auto v = Grid(false, 0.0f);
    // First cell: the bottom-right one.
    EXPECT_FLOAT_EQ(v[0].x, 624.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, 468.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[3].x, 640.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[3].y, 480.0f - 0.5f);
    // Texture coordinates cover W / TW by H / TH.
    EXPECT_FLOAT_EQ(v[3].u, 0.625f);
    EXPECT_FLOAT_EQ(v[3].v, 0.9375f);
    // The last cell is the top left one, and its first corner is the screen's origin.
    const auto& last = v[TRANSITION_GRID_VERTICES - 4];
    EXPECT_FLOAT_EQ(last.x, -0.5f);
    EXPECT_FLOAT_EQ(last.y, -0.5f);
    EXPECT_FLOAT_EQ(last.u, 0.0f);
    for (const auto& p : v) {
        ASSERT_EQ(p.z, 0.0f);
        ASSERT_EQ(p.rhw, 1.0f);
    }
    const WORD* idx = GetTransitionGridIndices();
    // Two triangles per cell that share the edge between corners 1 and 2.
    const WORD first[6] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(idx[i], first[i]);
    // A cell's six indices end with corners 3 and 2, so the highest vertex number stands second
    // from the end.
    EXPECT_EQ(idx[TRANSITION_GRID_INDICES - 2], TRANSITION_GRID_VERTICES - 1);
    // Without a capture no texture coordinates are made up.
    const auto bare = Grid(true, 0.3f, 640, 480, 0, 0);
    // The grid above was built with a texture size of 0 x 0, which cannot be divided by; the
    // coordinates must stay 0.
    for (const auto& p : bare)
        ASSERT_TRUE(p.u == 0.0f && p.v == 0.0f);
}

TEST_F(TransitionTest, SwirlKeepsTheEdgesAndTwistsTheMiddle)
{
    for (float level : {0.0f, 0.3f, 0.6f, 1.0f}) {
        SCOPED_TRACE(level);
        // At 800 x 600 a cell measures 20 by 15 pixels, the factors used for the edge points
        // below. The edge must not move at any level, or the background would show at the border
        // of the screen.
        const auto v = Grid(true, level, 800, 600);
        for (int i = 0; i < TRANSITION_GRID_VERTICES; ++i) {
            int c, r;
            GridPoint(i, &c, &r);
            if (c == 0 || r == 0 || c == TRANSITION_GRID || r == TRANSITION_GRID) {
                ASSERT_FLOAT_EQ(v[i].x, c * 20.0f - 0.5f) << i;
                ASSERT_FLOAT_EQ(v[i].y, r * 15.0f - 0.5f) << i;
            }
        }
    }
    // The centre stays; a point 16 pixels right of it turns by
    // p (1 - r)^4 x 720 degrees after the sine push.
    const auto v = Grid(true, 0.5f);
    bool sawCentre = false, sawNeighbour = false;
    for (int i = 0; i < TRANSITION_GRID_VERTICES; ++i) {
        int c, r;
        GridPoint(i, &c, &r);
        if (c == 20 && r == 20) {
            sawCentre = true;
            EXPECT_FLOAT_EQ(v[i].x, 319.5f);
            EXPECT_FLOAT_EQ(v[i].y, 239.5f);
        }
        if (c == 21 && r == 20) {
            sawNeighbour = true;
            // The distance is measured against half the screen's diagonal: the root of 320 x 320 +
            // 240 x 240 is 400, so 16 pixels are 0.04.
            const double p = 0.5, rr = 16.0 / 400.0;
            // The push is 4 x sin(1.6), about 4.0, so the radius grows from 16 to about 20. The
            // turn is 0.5 x 0.96^4 x 720, about 305.8 degrees.
            const double dx = 16.0 + p * 8.0 * std::sin(16.0 * p * 0.2);
            const double a = p * std::pow(1.0 - rr, 4) * 720.0 * 3.14159265358979 / 180.0;
            EXPECT_NEAR(v[i].x, 320.0 + std::cos(a) * dx - 0.5, 1e-3);
            EXPECT_NEAR(v[i].y, 240.0 + std::sin(a) * dx - 0.5, 1e-3);
        }
    }
    // Without this, a wrong vertex order could mean that neither point is met and the checks
    // inside the loop are skipped unnoticed.
    EXPECT_TRUE(sawCentre && sawNeighbour);
}

// Four cells meet at the centre point (20, 20) and each has its own vertex there, which is why the
// count falls by exactly four half way through.
TEST_F(TransitionTest, SwirlMiddleVanishesInTheSecondHalf)
{
    // Counts fully opaque vertices and checks on the way that the colour stays white, so the swirl
    // changes alpha alone.
    auto opaque = [](const std::vector<STransitionVertex>& v) {
        int n = 0;
        for (const auto& p : v) {
            EXPECT_EQ(p.diffuse & 0xFFFFFF, 0xFFFFFFu);
            n += (p.diffuse >> 24) == 0xFF;
        }
        return n;
    };
    EXPECT_EQ(opaque(Grid(true, 0.0f)), TRANSITION_GRID_VERTICES);
    EXPECT_EQ(opaque(Grid(true, 0.4f)), TRANSITION_GRID_VERTICES);  // threshold still -1
    // Half way the threshold is 0: only the four corners at the centre go.
    EXPECT_EQ(opaque(Grid(true, 0.5f)), TRANSITION_GRID_VERTICES - 4);
    // At the end every vertex is transparent: only the black background.
    EXPECT_EQ(opaque(Grid(true, 1.0f)), 0);
    // In between the centre goes first.
    const auto v = Grid(true, 0.8f);
    const int n = opaque(v);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, TRANSITION_GRID_VERTICES);
    for (int i = 0; i < TRANSITION_GRID_VERTICES; ++i) {
        int c, r;
        GridPoint(i, &c, &r);
        if (c == 20 && r == 20) {
            EXPECT_EQ(v[i].diffuse >> 24, 0u);
        }
        if (c == 1 && r == 1) {
            EXPECT_EQ(v[i].diffuse >> 24, 0xFFu);
        }
    }
}

TEST_F(TransitionTest, WaveRipplesAndDarkens)
{
    const auto still = Grid(false, 0.0f);
    for (int i = 0; i < TRANSITION_GRID_VERTICES; ++i) {
        int c, r;
        GridPoint(i, &c, &r);
        // At level 0 the wave has no amplitude and no darkening, so the grid is the plain
        // undistorted screen in white.
        ASSERT_FLOAT_EQ(still[i].x, c * 16.0f - 0.5f);
        ASSERT_FLOAT_EQ(still[i].y, r * 12.0f - 0.5f);
        ASSERT_EQ(still[i].diffuse, 0xFFFFFFFFu);
    }
    // Fully closed: black, amplitude 80, phase 360 degrees.
    const auto v = Grid(false, 255.0f);
    for (int i = 0; i < TRANSITION_GRID_VERTICES; ++i) {
        int c, r;
        GridPoint(i, &c, &r);
        ASSERT_EQ(v[i].diffuse, 0xFF000000u);
        const float x = c * 16.0f, y = r * 12.0f;
        if (c == 0 || r == 0 || c == TRANSITION_GRID || r == TRANSITION_GRID) {
            ASSERT_FLOAT_EQ(v[i].x, x - 0.5f);
            ASSERT_FLOAT_EQ(v[i].y, y - 0.5f);
        } else {
            // The formula works in degrees, with x moved by a sine of y and y by a sine of x. At
            // the centre (320, 240) the shifts are 80 x sin(600) = -69.3 and 80 x sin(680) = -51.4
            // pixels.
            const double k = 3.14159265358979 / 180.0;
            ASSERT_NEAR(v[i].x, x + 80.0 * std::sin((y + 360.0) * k) - 0.5, 1e-2) << c << " " << r;
            ASSERT_NEAR(v[i].y, y + 80.0 * std::sin((x + 360.0) * k) - 0.5, 1e-2) << c << " " << r;
        }
    }
    // Half way: grey trunc((1 - e) x 255) with e = 0.5 exactly.
    EXPECT_EQ(Grid(false, 127.5f)[0].diffuse, 0xFF7F7F7Fu);
}

// The wave, the wipe and the encounter's closing belong to pass 0, the swirl and the encounter's
// opening to pass 1, and pass 2 draws none of the cases. Swirl and wave take two draws, a black
// background and the grid; the wipe's two are its halves, as transition type 0 has no caption.
TEST_F(TransitionTest, DrawFadeDrawsEachTransitionInItsPass)
{
    MakeCapture();
    struct {
        BYTE type;
        BYTE state;
        float level;
        size_t pass0, pass1;  // draw calls
    } cases[] = {
        {FADE_TYPE_SWIRL, FADE_CLOSING, 0.5f, 0, 2},
        {FADE_TYPE_WAVE, FADE_CLOSING, 100.0f, 2, 0},
        {FADE_TYPE_WIPE, FADE_CLOSING, 100.0f, 2, 0},
        {FADE_TYPE_ENCOUNT_OUT, FADE_HELD, 255.0f, 1, 0},
        {FADE_TYPE_ENCOUNT_IN, FADE_CLEARING, 200.0f, 0, 1},
        {FADE_TYPE_ENCOUNT_IN, FADE_IDLE, 200.0f, 0, 0},
        {15, FADE_CLOSING, 100.0f, 0, 0},
        {FADE_TYPE_NONE, FADE_IDLE, 100.0f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        g_Fade.m_byType = c.type;
        g_Fade.m_byState = c.state;
        g_fFadeLevel = c.level;
        Forget();
        DrawFade(0);
        EXPECT_EQ(Dev().m_Draws.size(), c.pass0);
        Forget();
        DrawFade(1);
        EXPECT_EQ(Dev().m_Draws.size(), c.pass1);
        Forget();
        DrawFade(2);
        EXPECT_TRUE(Dev().m_Draws.empty());
    }
    // The grid: one indexed list of 3200 triangles over 6400 vertices of 28
    // bytes, on the capture, after the black background.
    g_Fade.m_byType = FADE_TYPE_WAVE;
    g_Fade.m_byState = FADE_CLOSING;
    Forget();
    BindDeviceStateCache(&Dev());  // every state sent again
    DrawFade(0);
    ASSERT_EQ(Dev().m_Draws.size(), 2u);
    const auto bg = RectOf(Dev().m_Draws[0]);
    EXPECT_EQ(bg.diffuse, 0xFF000000u);
    // 0.99609375 is 255 / 256.
    EXPECT_FLOAT_EQ(bg.u1, 0.99609375f);
    const SCapturedDraw& g = Dev().m_Draws[1];
    EXPECT_EQ(g.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(g.nPrims, 3200u);
    // Seven values of four bytes: x, y, z, rhw, the diffuse colour, u and v.
    EXPECT_EQ(g.nStride, 28u);
    // The capture keeps vertices as raw bytes, so the count is multiplied by the stride.
    EXPECT_EQ(g.verts.size(), 6400u * 28u);
    EXPECT_EQ(g_TextureCache.GetBoundTexture(0), m_pCapture);
    EXPECT_EQ(Dev().State(D3DRS_ZENABLE), 0u);  // blend word 0x22
}

// ---- encounter ----

TEST_F(TransitionTest, EncounterBackdropVignette)
{
    // While closing or held, the backdrop is opaque whatever the level. While clearing, the level
    // cut to an integer is the alpha, so 127.9 gives 0x7F. A negative level gives 0 for the whole
    // colour; the opening does run below 0 while its animation finishes.
    struct {
        BYTE state;
        float level;
        DWORD corner, centre;
    } cases[] = {
        {FADE_HELD, 255.0f, 0xFF000000, 0xFFA0A0A0},
        {FADE_CLOSING, 0.0f, 0xFF000000, 0xFFA0A0A0},
        {FADE_CLEARING, 127.9f, 0x7F000000, 0x7FA0A0A0},
        {FADE_CLEARING, -40.0f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        g_Fade.m_byState = c.state;
        g_fFadeLevel = c.level;
        Forget();
        DrawEncount();
        ASSERT_EQ(Dev().m_Draws.size(), 1u);
        const SCapturedDraw& d = Dev().m_Draws[0];
        const auto v = d.As<STransitionVertex>();
        // Four corners and the centre: the darker rim comes from interpolating between the black
        // corners and the grey middle.
        ASSERT_EQ(v.size(), 5u);
        EXPECT_EQ(d.nPrims, 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i].diffuse, c.corner);
        EXPECT_EQ(v[4].diffuse, c.centre);
        EXPECT_FLOAT_EQ(v[2].x, 639.5f);
        EXPECT_FLOAT_EQ(v[2].y, 479.5f);
        EXPECT_FLOAT_EQ(v[4].x, 319.5f);
        EXPECT_FLOAT_EQ(v[4].u, 0.5f);
        // Four triangles, one on each screen edge, all meeting at vertex 4 in the centre.
        const std::vector<WORD> want = {0, 1, 4, 0, 4, 3, 2, 4, 1, 3, 4, 2};
        EXPECT_EQ(d.indices, want);
        EXPECT_EQ(Dev().Count("Clear"), 1);
    }
}

// A quad with the "screen" material spanning (-32, -24) to (32, 24), and a
// second subset with another material that must be left alone.
testkit::ModelDesc EncountModel()
{
    // Starts from the ready-made quad with four vertices and one subset; the steps below rely on
    // that shape.
    testkit::ModelDesc d = testkit::MakeStaticQuadModel();
    testkit::ModelFrame& f = d.frames[0];
    f.materials[0].texture[0] = "screen.bmp";
    testkit::ModelMaterial other;
    other.texture[0] = "screen.BMP";  // case matters
    f.materials.push_back(other);
    testkit::ModelMesh& m = f.meshes[0];
    const float p[4][2] = {{-32, -24}, {-32, 24}, {32, 24}, {32, -24}};
    for (int i = 0; i < 4; ++i) {
        m.vertices[i].pos[0] = p[i][0];
        m.vertices[i].pos[1] = p[i][1];
        // A copy of each corner becomes vertices 4 to 7 of the second subset. Their u of 7 is a
        // marker: if the mapping touched the wrong material, it would be overwritten.
        m.vertices.push_back(m.vertices[i]);
        m.vertices.back().uv[0] = 7.0f;
    }
    // The second six indices are the first six plus 4, the same quad built on the copied vertices.
    m.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    m.subsets[0].faceCount = 2;
    m.subsets[0].vertexCount = 4;
    testkit::ModelSubset s;
    // Counted in triangles, so the second subset begins at index 6.
    s.faceStart = 2;
    s.faceCount = 2;
    s.vertexStart = 4;
    s.vertexCount = 4;
    s.material = 1;
    m.subsets.push_back(s);
    return d;
}

// The quad's mesh hangs on the root's first child. The at() calls throw if the tree has another
// shape, instead of reading past its end.
SObjMesh& QuadMesh(CObjFile& model)
{
    return *model.m_Root.children.at(0)->meshes.at(0);
}

// Returns u and v of all vertices in buffer order, so vertex i is found at 2i and 2i + 1. Sizes 0,
// 0 in Lock ask for the whole buffer.
std::vector<float> Uvs(CObjFile& model)
{
    SObjMesh& mesh = QuadMesh(model);
    BYTE* p = nullptr;
    EXPECT_EQ(mesh.pVB->Lock(0, 0, &p, 0), D3D_OK);
    std::vector<float> uv;
    for (DWORD i = 0; i < mesh.dwVertexCount; ++i) {
        float f[2];
        // A vertex takes 40 bytes and its texture coordinates are the last 8 of them, from offset
        // 32.
        std::memcpy(f, p + i * 40 + 32, sizeof f);
        uv.push_back(f[0]);
        uv.push_back(f[1]);
    }
    mesh.pVB->Unlock();
    return uv;
}

TEST_F(TransitionTest, EncounterModelCarriesTheCapture)
{
    MakeCapture();
    const auto image = testkit::WriteModel(EncountModel());
    auto pModel = std::make_unique<CObjFile>();
    ASSERT_TRUE(pModel->Create(&Dev(), image.data(), image.size(), "encount._X3", false));
    // The raw pointer outlives the unique_ptr: release() hands the model to g_pNextModel, and
    // EncountInit takes it from there. It is good until the model is released near the end of the
    // test.
    CObjFile* pRaw = pModel.get();
    g_pNextModel = pModel.release();
    EncountInit();
    EXPECT_EQ(g_LoadedPath, "encount.x3");
    EXPECT_EQ(g_nLoadedArchive, 32);
    ASSERT_EQ(g_Encount.m_pModel, pRaw);

    // Angle 0: the rectangle maps onto the captured screen's part of the
    // texture, (0, H / TH) at the bottom left to (W / TW, 0) at the top right.
    auto uv = Uvs(*pRaw);
    // In vertex order bottom left, top left, top right, bottom right. u is (x + 32) / 64 x 0.625
    // and v is (1 - (y + 24) / 48) x 0.9375, as v grows downwards while the model's y grows
    // upwards.
    const float want0[8] = {0.0f, 0.9375f, 0.0f, 0.0f, 0.625f, 0.0f, 0.625f, 0.9375f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(uv[i], want0[i], 1e-5f) << i;
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(uv[i * 2], 7.0f) << "other material untouched";
    SObjMaterial* pScreen = QuadMesh(*pRaw).subsets[0].pMaterial;
    EXPECT_EQ(pScreen->slot[0].pTexture, m_pCapture);
    EXPECT_NE(QuadMesh(*pRaw).subsets[1].pMaterial->slot[0].pTexture, m_pCapture);

    // A quarter turn: the corner (-32, -24) goes to (24, -32).
    UpdateEncountMesh(90);
    uv = Uvs(*pRaw);
    // 56 x 0.015625 is 0.875, times 0.625 gives u = 0.546875.
    EXPECT_NEAR(uv[0], (24.0f + 32.0f) * 0.015625f * 0.625f, 1e-5f);
    // 1 + 8 / 48 is about 1.1667, times 0.9375 gives v = 1.09375. It passes 1 because the turned
    // corner lies outside the unturned rectangle.
    EXPECT_NEAR(uv[1], (1.0f - (-32.0f + 24.0f) * 0.020833334f) * 0.9375f, 1e-5f);

    // Closing: held after the first update, the model drawn over the backdrop.
    StartEncountTestFadeOut();
    EXPECT_GE(g_Encount.m_nAngle, 0);
    EXPECT_LE(g_Encount.m_nAngle, 360);
    UpdateFade(16.0f);
    EXPECT_EQ(g_Fade.m_byState, FADE_HELD);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_ENCOUNT_OUT);
    Forget();
    DrawFade(0);
    EXPECT_EQ(g_nModelDraws, 1);

    // Opening: ends when the animation reaches 60 (about 983 ms).
    g_nTransitionType = TRANSITION_ENCOUNT;
    StartTransitionIn();
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_ENCOUNT_IN);
    UpdateFade(980.0f);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_ENCOUNT_IN);
    // 255 - 0.51 x 980 is about -245. The level passing 0 does not end this fade; the animation
    // does, which is still just short of 60.
    EXPECT_LT(g_fFadeLevel, 0.0f);
    DrawFade(1);
    EXPECT_EQ(g_nModelDraws, 2);
    UpdateFade(4.0f);
    EXPECT_EQ(g_Fade.m_byType, FADE_TYPE_NONE);

    // Releasing the model leaves the capture alone.
    ReleaseTransitionTextures();
    EXPECT_EQ(g_Encount.m_pModel, nullptr);
    // The capture is only lent to the screen material, so releasing the model must not clear or
    // free it.
    EXPECT_EQ(g_Capture.m_pTexture, m_pCapture);
}

// Counts calls to the outer view x projection hook; a call during the encounter draw would mean
// that the swap did not take place.
int g_nOuterViewProj = 0;


// The encounter draw changes the render pass, cloud shadow flag and view x projection hook for its
// model. The test gives them recognisable values first and expects the same values after the draw.
TEST_F(TransitionTest, EncounterDrawsItsModelInTheOpaquePassWithoutCloudShadow)
{
    MakeCapture();
    const auto image = testkit::WriteModel(EncountModel());
    auto pModel = std::make_unique<CObjFile>();
    ASSERT_TRUE(pModel->Create(&Dev(), image.data(), image.size(), "encount._X3", false));
    SObjMesh& mesh = QuadMesh(*pModel);
    if (!mesh.pIB) {
        // The fake device makes no index buffers; the draw needs one.
        auto* pIB = new testkit::FakeIndexBuffer(0);
        pIB->m_bFailLock = true;
        mesh.pIB = pIB;
    }
    g_pNextModel = pModel.release();
    EncountTestInit();
    ASSERT_NE(g_Encount.m_pModel, nullptr);
    // With no draw hook the code falls back to drawing the model itself, so device calls can be
    // counted.
    g_TransitionHooks.pfnDrawModel = nullptr;  // the model's own drawing
    const SModelHooks saved = g_ModelHooks;
    g_ModelHooks.pfnGetViewProj = [] {
        ++g_nOuterViewProj;
        return static_cast<const D3DXMATRIX*>(nullptr);
    };
    g_VertexShaders[VS_MAP] = 77;
    // Deliberately not the opaque pass that the model is drawn in; otherwise a pass that was never
    // put back would go unnoticed.
    g_nRenderPass = RENDER_PASS_SORTED;
    g_bCloudShadowSuppress = false;
    StartEncountTestFadeOut();
    UpdateFade(16.0f);
    Forget();
    g_nOuterViewProj = 0;
    DrawFade(0);
    // Count also matches longer names that begin alike, so the UP calls, which draw the backdrop,
    // are subtracted to leave those of the model.
    EXPECT_GT(Dev().Count("DrawIndexedPrimitive") - Dev().Count("DrawIndexedPrimitiveUP"), 0) << "the model";
    EXPECT_EQ(g_nOuterViewProj, 0) << "the camera's view x projection is swapped for the draw";
    EXPECT_EQ(g_nRenderPass, RENDER_PASS_SORTED);
    EXPECT_FALSE(g_bCloudShadowSuppress);
    EXPECT_EQ(g_ModelHooks.pfnGetViewProj(), nullptr);
    // The count goes from 0 to 1 with the direct call just made, which proves that the test's own
    // hook is installed again.
    EXPECT_EQ(g_nOuterViewProj, 1);
    g_VertexShaders[VS_MAP] = 0;
    g_nRenderPass = RENDER_PASS_OPAQUE;
    g_ModelHooks = saved;
}

// A failed load is not an error for the transition: the fade still runs, and the vignette is its
// one draw.
TEST_F(TransitionTest, EncounterWithoutModelDrawsTheBackdropOnly)
{
    g_pNextModel = nullptr;
    EncountTestInit();
    EXPECT_EQ(g_Encount.m_pModel, nullptr);
    StartEncountTestFadeOut();
    UpdateFade(16.0f);
    Forget();
    DrawFade(0);
    EXPECT_EQ(Dev().m_Draws.size(), 1u);
    EXPECT_EQ(g_nModelDraws, 0);
}

TEST_F(TransitionTest, SubsetBeyondTheVerticesIsRefused)
{
    MakeCapture();
    const auto image = testkit::WriteModel(EncountModel());
    auto pModel = std::make_unique<CObjFile>();
    ASSERT_TRUE(pModel->Create(&Dev(), image.data(), image.size(), "encount._X3", false));
    // The loader checks ranges; the mapping does not rely on it.
    QuadMesh(*pModel).subsets[0].dwVertexStart = 6;
    // Start 6 plus 4 vertices would reach 10, but the buffer holds 8. The coordinates are kept to
    // show that nothing is written, not even for the two vertices that do exist.
    const auto before = Uvs(*pModel);
    CLogCapture log;
    MapCaptureOntoEncountMesh(0, &pModel->m_Root);
    EXPECT_EQ(Uvs(*pModel), before);
    EXPECT_NE(log.Bytes().find("MapCaptureOntoEncountMesh"), std::string::npos);
}

}  // namespace

// ---- the encounter's files from the archives ----

#include "core/app_state.h"
#include "core/work_memory.h"
#include "capture_over_archives.h"

namespace {

// Leaves the transition hooks empty, so the model is loaded from the mounted archives instead of
// coming from a test hook.
class EncountFiles : public CaptureDeviceOverArchives {
protected:
    void SetUp() override
    {
        CaptureDeviceOverArchives::SetUp();
        m_SavedHooks = g_TransitionHooks;
        g_TransitionHooks = STransitionHooks{};
    }
    void TearDown() override
    {
        // The model and backdrop belong to the fixture's device, so they go before the base class
        // takes it down.
        ReleaseTransitionTextures();
        g_TransitionHooks = m_SavedHooks;
        g_bUseArchive = 0;
        CaptureDeviceOverArchives::TearDown();
    }
    STransitionHooks m_SavedHooks;
};

// The encounter's files are read from their archive even with g_bUseArchive at 0, and the switch
// has its old value afterwards. Loading, releasing and loading again follows the path of a device
// reset.
TEST_F(EncountFiles, ModelAndBackdropComeFromArchive32WhateverTheSwitch)
{
    archives.Add(ENCOUNT_ARCHIVE, "encount._X3", testkit::WriteModel(testkit::MakeStaticQuadModel()));
    archives.Add(ENCOUNT_ARCHIVE, "ENCBACK._DS", std::vector<uint8_t>(64, 3));
    MountArchives();
    g_bUseArchive = 0;
    EncountInit();
    EXPECT_NE(g_Encount.m_pModel, nullptr);
    EXPECT_NE(g_Encount.m_pBackdrop, nullptr);
    EXPECT_EQ(g_bUseArchive, 0) << "the switch is put back";
    // Released before a device reset, loaded again after it.
    ReleaseTransitionTextures();
    EXPECT_EQ(g_Encount.m_pModel, nullptr);
    EXPECT_EQ(g_Encount.m_pBackdrop, nullptr);
    EncountInit();
    EXPECT_NE(g_Encount.m_pModel, nullptr);
}

TEST_F(EncountFiles, MissingFilesLeaveTheBackdropVignetteOnly)
{
    MountArchives();
    EncountInit();
    EXPECT_EQ(g_Encount.m_pModel, nullptr);
    EXPECT_EQ(g_Encount.m_pBackdrop, nullptr);
    // The held state makes the vignette opaque without a running fade.
    g_Fade.m_byState = FADE_HELD;
    dev->m_Draws.clear();
    DrawEncount();
    EXPECT_EQ(dev->m_Draws.size(), 1u);
}

}  // namespace

// ---- one transition frame on the real device (headless) ----

#include "testkit/real_device.h"
#include "testkit/screen_shot.h"

#include <cstdlib>

#include "core/app_state.h"
#include "core/settings.h"
#include "render/state_cache.h"

namespace {

// The picture the capture holds: a checkerboard of 32-pixel squares whose
// red and green follow x and y.
DWORD PicturePixel(int x, int y)
{
    // Blue is 0xFF or 0x40 and never 0, so a picture pixel can be mistaken neither for the black
    // background nor for the pure red scene. Red and green repeat every 256 pixels; the pixel at
    // (0, 0) is 0xFF000040.
    const DWORD b = ((x / 32 + y / 32) & 1) ? 0xFF : 0x40;
    return 0xFF000000u | (static_cast<DWORD>(x & 0xFF) << 16) | (static_cast<DWORD>(y & 0xFF) << 8) | b;
}

// Runs on a real Direct3D device, without the recording one, so what is checked is the finished
// frame. TearDown undoes the whole start-up and sets the fade and settings back to defaults.
class TransitionOnScreen : public ::testing::Test {
protected:
    void SetUp() override { testkit::PrepareRealDevice(); }
    void TearDown() override
    {
        // The borrowed capture pointer is dropped first, then the resources, the device and
        // Direct3D itself go in that order, since each depends on the next.
        g_Capture.m_pTexture = nullptr;
        g_Capture.m_wWidth = g_Capture.m_wHeight = 0;
        ReleaseRenderDeviceResources();
        Direct3DDisable();
        g_D3DDeviceMngr.ReleaseDirect3D();
        g_Config = SConfig{};
        g_bFullScreen = 1;
        InitFade();
    }
    // A 1024 x 512 capture holding the picture in its top left 640 x 480.
    bool MakeCapture()
    {
        IDirect3DTexture8* pTex = nullptr;
        // The managed pool allows the CPU to lock the texture; an ordinary texture in the default
        // pool could not be filled this way.
        if (FAILED(g_TextureCache.CreateTexture(1024, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTex)))
            return false;
        D3DLOCKED_RECT lr;
        if (FAILED(pTex->LockRect(0, &lr, nullptr, 0)))
            return false;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 1024; ++x) {
                const DWORD px = PicturePixel(x, y);
                // Rows lie Pitch bytes apart, which may be more than 1024 x 4, so each address is
                // worked out from the pitch.
                std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &px, 4);
            }
        pTex->UnlockRect(0);
        g_Capture.m_pTexture = pTex;
        g_Capture.m_wWidth = 1024;
        g_Capture.m_wHeight = 512;
        return true;
    }
    // Draws one overlay frame of the fade state over a red scene and reads
    // the 640 x 480 frame back as 0x00RRGGBB.
    std::vector<DWORD> DrawFrame(BYTE byPass)
    {
        g_pd3dDevice->BeginScene();
        // Red does not occur in the picture or the background, so a red pixel left over means that
        // the overlay did not cover it.
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0);
        SetBlendMode(BLEND_NO_ZTEST | BLEND_NO_ZWRITE | BLEND_NO_CULL, 0);
        // Sets stage 0 to texture times diffuse for colour and alpha, since the grids darken
        // through vertex colour and vanish through vertex alpha.
        CacheSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        CacheSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        CacheSetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        CacheSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        CacheSetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        CacheSetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        DrawFade(byPass);
        g_pd3dDevice->EndScene();
        return testkit::ReadBackBuffer();
    }
    static void PngOf(const std::vector<DWORD>& frame, const char* pszName)
    {
        EXPECT_TRUE(testkit::WritePng(pszName, frame, 640, 480)) << pszName;
    }
};

TEST_F(TransitionOnScreen, SwirlAndWaveFramesOfTheCapture)
{
    // Each step needs the one before it, and && stops at the first that fails.
    ASSERT_TRUE(CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitViewPort());
    ASSERT_EQ(g_nScreenWidth, 640);
    ASSERT_TRUE(MakeCapture());

    // The wave at rest lays the capture 1:1: every pixel exact, no blur.
    InitFade();
    g_Fade.m_byType = FADE_TYPE_WAVE;
    g_Fade.m_byState = FADE_CLOSING;
    g_fFadeLevel = 0.0f;
    auto frame = DrawFrame(0);
    // Ends the test on a short read, as the loops below index the frame without further checks.
    ASSERT_EQ(frame.size(), 640u * 480u);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(frame[y * 640 + x], PicturePixel(x, y) & 0xFFFFFF) << x << "," << y;

    // Half closed: rippled and darkened; the corners stay in place.
    g_fFadeLevel = 160.0f;
    frame = DrawFrame(0);
    PngOf(frame, "transition_wave.png");
    // Repeats the wave's darkening: the eased level e leaves a grey of (1 - e) x 255, cut to an
    // integer.
    const float e = CosineInterp(0.0f, 1.0f, 160.0f * 0.003921569f);
    const int g = static_cast<int>((1.0f - e) * 255.0f);
    const DWORD corner = PicturePixel(0, 0);
    // Each channel of the corner pixel is multiplied by the grey and divided by 255. Red and green
    // are 0 there, so blue is the channel that tells; a difference of 2 allows for the device's
    // rounding.
    const DWORD want = ((((corner >> 16) & 0xFF) * g / 255) << 16) | ((((corner >> 8) & 0xFF) * g / 255) << 8) |
                       ((corner & 0xFF) * g / 255);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(static_cast<int>((frame[0] >> (ch * 8)) & 0xFF), static_cast<int>((want >> (ch * 8)) & 0xFF), 2);

    // The swirl late in its run: the middle has vanished into the black
    // background, the corners still show the picture, no red scene anywhere.
    InitFade();
    g_Fade.m_byType = FADE_TYPE_SWIRL;
    g_Fade.m_byState = FADE_CLOSING;
    // Past one half, where the middle starts to vanish, but before 1, where the corners would be
    // gone too.
    g_fFadeLevel = 0.8f;
    frame = DrawFrame(1);
    PngOf(frame, "transition_swirl.png");
    // Black comes from the background drawn under the grid; a picture pixel would have at least
    // some blue.
    EXPECT_EQ(frame[240 * 640 + 320], 0u);
    EXPECT_EQ(frame[0], PicturePixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(frame[479 * 640 + 639], PicturePixel(639, 479) & 0xFFFFFF);
    for (DWORD px : frame)
        ASSERT_NE(px, 0xFF0000u);
    // Early on the whole picture still shows, twisted about the centre.
    g_fFadeLevel = 0.35f;
    frame = DrawFrame(1);
    PngOf(frame, "transition_swirl_early.png");
    EXPECT_EQ(frame[0], PicturePixel(0, 0) & 0xFFFFFF);
    EXPECT_NE(frame[240 * 640 + 320], 0u);
    // And nothing in pass 0.
    frame = DrawFrame(0);
    EXPECT_EQ(frame[240 * 640 + 320], 0xFF0000u);
}

}  // namespace
