// The game's own mouse pointer: a 32 by 32 cell of a 256 by 256 sheet of
// 40 shapes, placed by a per-shape hot spot and drawn last in every frame;
// its position in back-buffer pixels, kept with the system cursor.
#pragma once

#include "win_types.h"
#include "core/hook_table.h"

class CWindow;

// One pre-transformed vertex (position, rhw, diffuse, specular, one texture pair).
struct SCursorVertex {
    float x, y, z, rhw;
    DWORD dwDiffuse;
    DWORD dwSpecular;
    float u, v;
};
static_assert(sizeof(SCursorVertex) == 32);

constexpr int CURSOR_SHAPE_NONE = -1;
constexpr int CURSOR_SHAPE_DEFAULT = 24;
constexpr int CURSOR_SHAPE_COUNT = 40;
constexpr DWORD CURSOR_SHEET_ENTRY = 0x00200000;

class CMouseCursor {
public:
    CMouseCursor();
    void GetPos(int* pnX, int* pnY);
    bool SetPos(int nX, int nY);
    void Hide() { m_bVisible = false; }
    void Show() { m_bVisible = true; }
    void Draw();

    int m_nShape;
    int m_nX;
    int m_nY;
    bool m_bVisible;
    CWindow* m_pConfineWindow;
};
extern CMouseCursor g_MouseCursor;

void GetMousePos(int* pnX, int* pnY);
void GetMousePos640(int* pnX, int* pnY);
void GetLastMousePos(int* pnX, int* pnY);
void SetMousePos(int nX, int nY);
void SetMousePosKeep(int nX, int nY);
void SetMousePos640(int nX, int nY);
void HideMouseCursor();
void ShowMouseCursor();
bool IsMouseCursorVisible();
int GetCursorShape();
int SetCursorShape(int nShape);
void SetDefaultCursorShape();
void DrawMouseCursor();
// Inside when left <= x <= right and top <= y <= bottom.
bool IsPointInRect(const POINT* pPoint, const RECT* pRect);
// The hot-spot offset of a shape (the same for x and y).
int GetCursorHotSpot(int nShape);

// What drawing needs of the renderer, the camera and the windows.
struct SMouseCursorHooks {
    VRN_HOOK_TABLE(SMouseCursorHooks);
    // World transform to identity, view transform from the stored view matrix.
    VRN_HOOK("game", pfnResetTransforms, void());
    // Alpha blending on, alpha test off, linear clamped stage 0, the pointer
    // sheet bound, then one strip of two triangles from these four vertices.
    VRN_HOOK("game", pfnDrawQuad, void(const SCursorVertex* pVertices));
    // The party leader's position projected to the screen (shape 0); false
    // when there is none.
    VRN_HOOK("field camera", pfnGetLeaderScreenPos, bool(float* pfX, float* pfY));
    // The camera's current yaw in degrees.
    VRN_HOOK("field camera", pfnGetCameraYaw, float());
    // A window's position on the virtual screen and its outer size.
    VRN_HOOK("game", pfnGetWindowRect, void(const CWindow* pWindow, float* pfX, float* pfY, int* pnWidth, int* pnHeight));
};
void SetMouseCursorHooks(const SMouseCursorHooks& hooks);
const SMouseCursorHooks& GetMouseCursorHooks();
