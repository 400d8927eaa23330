/*
 * Checks where the mouse pointer is drawn and how its position is read, confined and converted,
 * with hooks supplying everything from outside. The fixture resets the shared globals before each
 * test, and the tests then change the globals that the hooks report. Drawing is observed through
 * g_quads, where DrawQuad stores a copy of each quad. Position tests place the system cursor with
 * SetCursorPos and then call GetMousePos, which takes the new position in, so that order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/app_state.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "win_window.h"

namespace {

std::vector<std::vector<SCursorVertex>> g_quads;
int g_nResets = 0;
float g_fLeaderX = 0, g_fLeaderY = 0, g_fYaw = 0;
int g_nBackW = 640, g_nBackH = 480;

// WindowRect casts the CWindow pointer back to this type. The memory is not a real CWindow, so
// such a pointer may only be handed on to the hook.
struct SFakeWindow {
    float x, y;
    int w, h;
};

// Copies four vertices out of the caller's array, since the pointer need not stay valid after the
// call.
void DrawQuad(const SCursorVertex* v) { g_quads.emplace_back(v, v + 4); }
void ResetTransforms() { ++g_nResets; }
bool Leader(float* x, float* y)
{
    *x = g_fLeaderX;
    *y = g_fLeaderY;
    return true;
}
float Yaw() { return g_fYaw; }
void WindowRect(const CWindow* w, float* x, float* y, int* ww, int* wh)
{
    const auto* f = reinterpret_cast<const SFakeWindow*>(w);
    *x = f->x;
    *y = f->y;
    *ww = f->w;
    *wh = f->h;
}
void BackBuffer(int* w, int* h)
{
    *w = g_nBackW;
    *h = g_nBackH;
}

struct MouseCursorTest : ::testing::Test {
    void SetUp() override
    {
        g_quads.clear();
        g_nResets = 0;
        g_fYaw = 0;
        g_nBackW = 640;
        g_nBackH = 480;
        // The hooks are matched by position, so their order has to follow the members of the hook
        // structure.
        SetMouseCursorHooks({ResetTransforms, DrawQuad, Leader, Yaw, WindowRect});
        SetBackBufferSizeHook(BackBuffer);
        g_bActiveApp = 1;
        g_bFullScreen = 1;
        // With the client area at the screen's origin, window and screen coordinates agree unless
        // a test moves it.
        g_rcClientScreen = RECT{0, 0, 640, 480};
        g_bMouseActive = true;
        g_MouseCursor = CMouseCursor();
        g_ptLastMouse = {};
    }
    void TearDown() override
    {
        SetMouseCursorHooks({});
        SetBackBufferSizeHook(nullptr);
        // Replacing the pointer also drops m_pConfineWindow, which may still hold the address of a
        // window local to the finished test.
        g_MouseCursor = CMouseCursor();
        g_bActiveApp = 1;
    }
    // The limits start reversed, so the first vertex replaces all four. An empty quad would leave
    // them at those extremes.
    static void Bounds(const std::vector<SCursorVertex>& q, float* l, float* t, float* r, float* b)
    {
        *l = *t = 1e9f;
        *r = *b = -1e9f;
        for (const auto& v : q) {
            *l = std::min(*l, v.x);
            *t = std::min(*t, v.y);
            *r = std::max(*r, v.x);
            *b = std::max(*b, v.y);
        }
    }
};

TEST_F(MouseCursorTest, ShapesPlaceTheirCellByTheHotSpot)
{
    // The corner is the position minus the hot spot minus half a pixel: 100 - 2 - 0.5 = 97.5, or
    // 84.5 for a hot spot of 15. The texture holds 8 cells across, each 0.125 wide, so shape 10 is
    // column 2, row 1, at u = 0.25 and v = 0.125.
    struct Case {
        int shape;
        float left, top;
        float u0, v0;
    } cases[] = {
        {24, 97.5f, 97.5f, 0.0f, 0.375f},    // arrow: hot spot 2
        {10, 84.5f, 84.5f, 0.25f, 0.125f},   // hot spot 15
        {31, 97.5f, 97.5f, 0.875f, 0.375f},  // scroll arrow
        {27, 84.5f, 84.5f, 0.375f, 0.375f},
        {39, 84.5f, 84.5f, 0.875f, 0.5f},
    };
    for (const auto& c : cases) {
        g_quads.clear();
        g_MouseCursor.m_nX = 100;
        g_MouseCursor.m_nY = 100;
        SetCursorShape(c.shape);
        DrawMouseCursor();
        ASSERT_EQ(g_quads.size(), 1u) << c.shape;
        const auto& q = g_quads[0];
        float l, t, r, b;
        Bounds(q, &l, &t, &r, &b);
        EXPECT_FLOAT_EQ(l, c.left) << c.shape;
        EXPECT_FLOAT_EQ(t, c.top) << c.shape;
        EXPECT_FLOAT_EQ(r - l, 32.0f);
        EXPECT_FLOAT_EQ(b - t, 32.0f);
        // A strip: top-left, top-right, bottom-left, bottom-right.
        EXPECT_FLOAT_EQ(q[0].u, c.u0);
        EXPECT_FLOAT_EQ(q[0].v, c.v0);
        EXPECT_FLOAT_EQ(q[3].u, c.u0 + 0.125f);
        EXPECT_FLOAT_EQ(q[3].v, c.v0 + 0.125f);
        EXPECT_GT(q[1].x, q[0].x);
        EXPECT_GT(q[2].y, q[0].y);
        for (const auto& v : q) {
            EXPECT_EQ(v.z, 0.0f);
            EXPECT_EQ(v.rhw, 1.0f);
            EXPECT_EQ(v.dwDiffuse, 0xFFFFFFFFu);
            EXPECT_EQ(v.dwSpecular, 0u);
        }
    }
    EXPECT_EQ(g_nResets, 5);
    // Shape 27 lies among the arrows but keeps the central hot spot of 15, so the arrows are not
    // one unbroken range.
    for (int s = 0; s < CURSOR_SHAPE_COUNT; ++s) {
        bool arrow = s == 24 || s == 25 || s == 26 || (s >= 28 && s <= 31);
        EXPECT_EQ(GetCursorHotSpot(s), arrow ? 2 : 15) << s;
    }
}

TEST_F(MouseCursorTest, NothingIsDrawnWithoutAShapeOrWhenHidden)
{
    // Both values stand for no shape, so neither may be used to pick a texture cell.
    for (int shape : {-1, 0xFFFF}) {
        SetCursorShape(shape);
        DrawMouseCursor();
    }
    SetDefaultCursorShape();
    EXPECT_EQ(GetCursorShape(), 24);
    HideMouseCursor();
    EXPECT_FALSE(IsMouseCursorVisible());
    DrawMouseCursor();
    EXPECT_TRUE(g_quads.empty());
    ShowMouseCursor();
    DrawMouseCursor();
    EXPECT_EQ(g_quads.size(), 1u);
    EXPECT_EQ(CMouseCursor().m_nShape, -1); // a new pointer draws nothing until given a shape
}

TEST_F(MouseCursorTest, DirectionArrowTurnsFromTheLeaderTowardThePointer)
{
    g_MouseCursor.m_nX = 200;
    g_MouseCursor.m_nY = 150;
    g_fLeaderX = 320;
    g_fLeaderY = 240;
    g_ptLastMouse = POINT{320, 100};
    SetCursorShape(0);
    // Screen y grows downwards, so the difference is negated to make up the screen count as
    // forward: the pointer is 140 above the leader, giving z = 140 and x = 0.
    const int a = GetCameraRelativeAngle(-(100.0 - 240.0), 0.0);
    // Half the cell is 16, and a 45 degree tilt shortens it vertically to about 11.3. The turn
    // comes before the tilt: the corner (-16, -16) turns to (16, -16) and only then flattens to
    // (16, -11.3). Tilting first would give (11.3, -16).
    const float c = std::cos(D3DXToRadian(45.0f)) * 16.0f;
    struct Case {
        float yaw;
        float tlx, tly; // where the top-left corner lands around the centre
    } cases[] = {
        {static_cast<float>(a), -16.0f, -c},        // no turn: only the tilt
        {static_cast<float>(a) - 90.0f, 16.0f, -c}, // a quarter turn
    };
    for (const auto& k : cases) {
        g_quads.clear();
        g_fYaw = k.yaw;
        DrawMouseCursor();
        ASSERT_EQ(g_quads.size(), 1u);
        // The centre is the position less the hot spot of 15, plus half a cell, less half a pixel.
        // It follows m_nX and m_nY, while the arrow's direction comes from g_ptLastMouse.
        const float cx = 200 - 15 + 16 - 0.5f, cy = 150 - 15 + 16 - 0.5f;
        EXPECT_NEAR(g_quads[0][0].x - cx, k.tlx, 1e-3f) << k.yaw;
        EXPECT_NEAR(g_quads[0][0].y - cy, k.tly, 1e-3f) << k.yaw;
        EXPECT_EQ(g_quads[0][0].z, 0.0f);
    }
}

TEST_F(MouseCursorTest, ConfiningWindowKeepsThePointerInside)
{
    // The pointer is kept 8 inside the left and right edges and 12 inside the top and bottom: x
    // from 108 to 292 and y from 112 to 208. The window is in 640 x 480 units, so on a 1280 x 960
    // back buffer these limits double.
    SFakeWindow w{100, 100, 200, 120};
    g_MouseCursor.m_pConfineWindow = reinterpret_cast<CWindow*>(&w);
    struct Case {
        int backW, backH;
        POINT in, want;
    } cases[] = {
        {640, 480, {50, 50}, {108, 112}},
        {640, 480, {400, 300}, {292, 208}},
        {640, 480, {200, 150}, {200, 150}},
        {640, 480, {108, 112}, {108, 112}},  // on the edge stays
        {1280, 960, {50, 50}, {216, 224}},   // scaled to the back buffer
        {1280, 960, {1000, 900}, {584, 416}},
    };
    for (const auto& c : cases) {
        g_nBackW = c.backW;
        g_nBackH = c.backH;
        SetCursorPos(c.in.x, c.in.y);
        int x, y;
        GetMousePos(&x, &y);
        EXPECT_EQ(x, c.want.x) << c.in.x << "," << c.in.y << " on " << c.backW;
        EXPECT_EQ(y, c.want.y) << c.in.x << "," << c.in.y << " on " << c.backW;
        POINT sys;
        GetCursorPos(&sys);
        EXPECT_EQ(sys.x, c.want.x); // the system cursor follows
        EXPECT_EQ(sys.y, c.want.y);
    }
}

TEST_F(MouseCursorTest, PositionsMapBetweenWindowScreenAndVirtualScreen)
{
    g_bFullScreen = 0;
    // The client area is still 640 x 480, only moved, so this tests the offset without any
    // scaling.
    g_rcClientScreen = RECT{103, 222, 743, 702};
    SetCursorPos(103 + 40, 222 + 30);
    int x, y;
    GetMousePos(&x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    SetMousePosKeep(320, 240);
    POINT sys;
    GetCursorPos(&sys);
    // The position given is relative to the client area, so the system cursor lands at 103 + 320 =
    // 423 and 222 + 240 = 462.
    EXPECT_EQ(sys.x, 423);
    EXPECT_EQ(sys.y, 462);
    GetLastMousePos(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);

    g_nBackW = 1280;
    g_nBackH = 960;
    g_rcClientScreen = RECT{0, 0, 1280, 960};
    SetMousePos640(320, 240);
    GetMousePos(&x, &y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
    SetCursorPos(999, 333);
    GetMousePos640(&x, &y);
    // Halving drops the fraction: 999 / 2 = 499.5 gives 499, and 333 / 2 gives 166.
    EXPECT_EQ(x, 499);
    EXPECT_EQ(y, 166);
}

TEST_F(MouseCursorTest, MovesWhileInactiveOrHiddenAreNotMovements)
{
    // Sets the current and the last position together, so both start at 10, 10 for the checks
    // below.
    SetMousePosKeep(10, 10);
    g_bActiveApp = 0;
    // While the application is inactive the move is refused, and the system cursor must stay where
    // it was.
    EXPECT_FALSE(g_MouseCursor.SetPos(50, 60));
    int x, y;
    POINT sys;
    GetCursorPos(&sys);
    EXPECT_EQ(sys.x, 10);
    g_bActiveApp = 1;

    // Visible: SetMousePos moves but keeps the last position, so the move is seen.
    ShowMouseCursor();
    SetMousePos(70, 80);
    GetLastMousePos(&x, &y);
    EXPECT_EQ(x, 10);
    // Hidden: the last position follows, so the pointer stays hidden.
    HideMouseCursor();
    g_bMouseActive = false;
    SetMousePos(90, 95);
    GetLastMousePos(&x, &y);
    EXPECT_EQ(x, 90);
    EXPECT_EQ(y, 95);
    // The cursor is still at the last position, 90, 95, so reading it finds no movement and
    // nothing is shown again.
    GetMousePos(&x, &y);
    EXPECT_FALSE(g_bMouseActive);
    EXPECT_FALSE(IsMouseCursorVisible());
    // A real movement brings it back.
    SetCursorPos(91, 95);
    GetMousePos(&x, &y);
    EXPECT_TRUE(g_bMouseActive);
    EXPECT_TRUE(IsMouseCursorVisible());
}

TEST(PointInRect, BothEdgesAreInside)
{
    // Unlike the Windows PtInRect, which leaves out the right and bottom edges, (30, 40) counts as
    // inside here.
    RECT r{10, 20, 30, 40};
    struct Case {
        POINT p;
        bool want;
    } cases[] = {{{10, 20}, true}, {{30, 40}, true}, {{9, 20}, false}, {{30, 41}, false}, {{20, 30}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsPointInRect(&c.p, &r), c.want) << c.p.x << "," << c.p.y;
}

} // namespace
