/*
 * Tracks the mouse pointer in client pixels, can hold it inside a window, and draws it as a quad
 * cut from a grid of shapes. GetPos polls the system and stores the position; Draw uses whatever
 * GetPos or SetPos stored last, so a poll should come before it. The free functions act on the one
 * global cursor and convert between back-buffer pixels and the 640 x 480 virtual screen.
 * g_ptLastMouse is shared state: GetPos compares against it to decide whether a hidden pointer
 * should return.
 */
#include "core/mouse_cursor.h"

#include <cmath>

#include "core/app_state.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "d3dx8math.h"
#include "win_window.h"

CMouseCursor g_MouseCursor;

namespace {

// Starts with every hook null, so each call site tests its hook first; without pfnDrawQuad no
// cursor is drawn.
SMouseCursorHooks s_MouseCursorHooks = {};
VRN_REGISTER_HOOK_TABLE(s_MouseCursorHooks);

constexpr float kTo640 = 0.0015625f;
constexpr float kTo480 = 0.0020833334f;

} // namespace

void SetMouseCursorHooks(const SMouseCursorHooks& hooks) { s_MouseCursorHooks = hooks; }
const SMouseCursorHooks& GetMouseCursorHooks() { return s_MouseCursorHooks; }

// One offset serves both axes: Draw places the image's top-left corner this many pixels left of
// and above the pointer.
int GetCursorHotSpot(int nShape)
{
    switch (nShape) {
    case 24:
    case 25:
    case 26:
    case 28:
    case 29:
    case 30:
    case 31:
        return 2;
    default:
        return 15;
    }
}

CMouseCursor::CMouseCursor() : m_nShape(CURSOR_SHAPE_NONE), m_nX(0), m_nY(0), m_bVisible(true), m_pConfineWindow(nullptr)
{
}

void CMouseCursor::GetPos(int* pnX, int* pnY)
{
    POINT pt{};
    GetCursorPos(&pt);
    if (!g_bFullScreen) {
        pt.x -= g_rcClientScreen.left;
        pt.y -= g_rcClientScreen.top;
    }
    m_nX = pt.x;
    m_nY = pt.y;
    // A mouse movement brings the pointer back.
    if (!g_bMouseActive && (m_nX != g_ptLastMouse.x || m_nY != g_ptLastMouse.y)) {
        Show();
        g_bMouseActive = true;
    }
    // The window rectangle is in 640 x 480 units. Margins of 8 across and 12 down apply inside
    // each edge: x = 100 and width 200 on a 1280 wide buffer keep the pointer between 216 and 584.
    // SetPos updates the stored position, so a later check on the other axis keeps the earlier
    // correction.
    if (m_pConfineWindow && s_MouseCursorHooks.pfnGetWindowRect) {
        float wx = 0, wy = 0;
        int ww = 0, wh = 0;
        s_MouseCursorHooks.pfnGetWindowRect(m_pConfineWindow, &wx, &wy, &ww, &wh);
        int W, H;
        GetBackBufferSize(&W, &H);
        const int ix = static_cast<int>(wx), iy = static_cast<int>(wy);
        if (static_cast<float>(m_nX) < (wx + 8.0f) * static_cast<float>(W) * kTo640)
            SetPos((ix + 8) * W / 640, m_nY);
        if (static_cast<float>(m_nY) < (wy + 12.0f) * static_cast<float>(H) * kTo480)
            SetPos(m_nX, (iy + 12) * H / 480);
        if (static_cast<float>(m_nX) > (static_cast<float>(ww) + wx + 8.0f - 16.0f) * static_cast<float>(W) * kTo640)
            SetPos((ix + ww - 8) * W / 640, m_nY);
        if (static_cast<float>(m_nY) > (static_cast<float>(wh) + wy + 12.0f - 24.0f) * static_cast<float>(H) * kTo480)
            SetPos(m_nX, (iy + wh - 12) * H / 480);
    }
    if (pnX)
        *pnX = m_nX;
    if (pnY)
        *pnY = m_nY;
}

bool CMouseCursor::SetPos(int nX, int nY)
{
    // While another application is active the system pointer is left alone and the stored position
    // does not change, so GetPos may then report a point outside the confining window.
    if (!g_bActiveApp)
        return false;
    m_nX = nX;
    m_nY = nY;
    SetCursorPos(nX + g_rcClientScreen.left, nY + g_rcClientScreen.top);
    return true;
}

void CMouseCursor::Draw()
{
    if (!m_bVisible || m_nShape < 0 || m_nShape == 0xFFFF || !s_MouseCursorHooks.pfnDrawQuad)
        return;
    const int h = GetCursorHotSpot(m_nShape);
    const float cx = static_cast<float>(m_nX - h + 16), cy = static_cast<float>(m_nY - h + 16);
    // The texture is an 8 x 8 grid of shapes: shape 10 is column 2, row 1, so u0 = 0.25 and v0 =
    // 0.125.
    const float u0 = static_cast<float>(m_nShape % 8) * 0.125f, v0 = static_cast<float>(m_nShape / 8) * 0.125f;
    static const float kCorner[4][2] = {{-16, -16}, {16, -16}, {-16, 16}, {16, 16}};
    SCursorVertex v[4];
    D3DXMATRIX m;
    if (m_nShape == 0) {
        // The field's direction arrow points from the leader toward the
        // pointer and lies tilted like a mark on the ground.
        float px = 0, py = 0;
        if (s_MouseCursorHooks.pfnGetLeaderScreenPos)
            s_MouseCursorHooks.pfnGetLeaderScreenPos(&px, &py);
        // Screen y grows downward, so it is negated to make up count as heading 0: a pointer
        // straight above the leader gives 0, one to the right 90, before the yaw is added. That
        // yaw is taken off again in the rotation below.
        const int a = GetCameraRelativeAngle(-(static_cast<double>(g_ptLastMouse.y) - py),
                                             static_cast<double>(g_ptLastMouse.x) - px);
        const float yaw = s_MouseCursorHooks.pfnGetCameraYaw ? s_MouseCursorHooks.pfnGetCameraYaw() : 0.0f;
        D3DXMATRIX rz, rx, t;
        D3DXMatrixRotationZ(&rz, D3DXToRadian(static_cast<float>(a) - yaw));
        D3DXMatrixRotationX(&rx, D3DXToRadian(45.0f));
        D3DXMatrixTranslation(&t, cx, cy, 0.0f);
        // The turn comes before the tilt, so the flattening stays vertical on screen whichever way
        // the arrow points. The move comes last, keeping both rotations about the quad's centre.
        D3DXMatrixMultiply(&m, &rz, &rx);
        D3DXMatrixMultiply(&m, &m, &t);
    } else {
        D3DXMatrixTranslation(&m, cx, cy, 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
        D3DXVECTOR3 in(kCorner[i][0], kCorner[i][1], 0.0f), out;
        D3DXVec3TransformCoord(&out, &in, &m);
        // Pre-transformed vertices stay on the screen plane.
        v[i].x = out.x - 0.5f;
        v[i].y = out.y - 0.5f;
        v[i].z = 0.0f;
        v[i].rhw = 1.0f;
        v[i].dwDiffuse = 0xFFFFFFFFu;
        v[i].dwSpecular = 0;
        v[i].u = u0 + (kCorner[i][0] > 0 ? 0.125f : 0.0f);
        v[i].v = v0 + (kCorner[i][1] > 0 ? 0.125f : 0.0f);
    }
    s_MouseCursorHooks.pfnDrawQuad(v);
}

void GetMousePos(int* pnX, int* pnY) { g_MouseCursor.GetPos(pnX, pnY); }

void GetMousePos640(int* pnX, int* pnY)
{
    int x, y, W, H;
    // This is more than a read: it polls the system and may show the pointer or move it back into
    // its window.
    g_MouseCursor.GetPos(&x, &y);
    GetBackBufferSize(&W, &H);
    if (pnX)
        *pnX = x * 640 / W;
    if (pnY)
        *pnY = y * 480 / H;
}

void GetLastMousePos(int* pnX, int* pnY)
{
    if (pnX)
        *pnX = g_ptLastMouse.x;
    if (pnY)
        *pnY = g_ptLastMouse.y;
}

void SetMousePos(int nX, int nY)
{
    g_MouseCursor.SetPos(nX, nY);
    // A move made while the pointer is hidden is not a mouse movement.
    if (!g_MouseCursor.m_bVisible)
        g_ptLastMouse = POINT{nX, nY};
}

void SetMousePosKeep(int nX, int nY)
{
    g_MouseCursor.SetPos(nX, nY);
    // Makes the new position the reference, so GetPos does not take this jump for a mouse
    // movement, whether the pointer is visible or not.
    g_ptLastMouse = POINT{nX, nY};
}

void SetMousePos640(int nX, int nY)
{
    int W, H;
    GetBackBufferSize(&W, &H);
    // Multiplied before dividing, since integer division first would lose the value: 5 * 1280 /
    // 640 is 10, but 5 / 640 is 0.
    g_MouseCursor.SetPos(nX * W / 640, nY * H / 480);
}

void HideMouseCursor() { g_MouseCursor.Hide(); }
void ShowMouseCursor() { g_MouseCursor.Show(); }
bool IsMouseCursorVisible() { return g_MouseCursor.m_bVisible; }
int GetCursorShape() { return g_MouseCursor.m_nShape; }

int SetCursorShape(int nShape)
{
    g_MouseCursor.m_nShape = nShape;
    return nShape;
}

void SetDefaultCursorShape() { g_MouseCursor.m_nShape = CURSOR_SHAPE_DEFAULT; }

void DrawMouseCursor()
{
    if (s_MouseCursorHooks.pfnResetTransforms)
        s_MouseCursorHooks.pfnResetTransforms();
    g_MouseCursor.Draw();
}

bool IsPointInRect(const POINT* pPoint, const RECT* pRect)
{
    // All four edges count as inside, unlike Win32's PtInRect, so a rectangle from 0 to 10 covers
    // 11 columns.
    return pPoint->x >= pRect->left && pPoint->x <= pRect->right && pPoint->y >= pRect->top &&
           pPoint->y <= pRect->bottom;
}
