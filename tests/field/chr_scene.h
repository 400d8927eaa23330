// The camera and the pixel look-ups shared by the headless tests that draw
// field characters from the direction-coded test sheet: a fixed camera
// looking along +z, where a picture pixel and a world point land on the
// screen, and a colour comparison with a tolerance.
#pragma once

#include <cstdlib>

#include "field/chip_store.h"
#include "field/field_chr.h"
#include "d3dx8math.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "field/map_object.h"
#include "render/display_list.h"
#include "render/chr_shader.h"
#include "testkit/chr_camera.h"

namespace chrscene {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kSheetArchive = 7;
constexpr int kSlot = CHR_PARTY_SLOTS;
constexpr DWORD kBackground = 0x404040;
inline const D3DXVECTOR3 kBlobColor(0.2f, 0.2f, 0.8f);

// The fixed camera's matrices and viewport.
inline D3DXMATRIX& g_View = testkit::FixedCamera::view;
inline D3DXMATRIX& g_Proj = testkit::FixedCamera::proj;
inline D3DXMATRIX& g_ViewProj = testkit::FixedCamera::viewProj;
inline D3DVIEWPORT8& g_Port = testkit::FixedCamera::port;

// The picture's pixel (px, py) of a character's quad, on the screen.
inline D3DXVECTOR3 PicturePixel(const SFieldChr& c, float px, float py, int nDir)
{
    const float ax = c.m_byAnchorX[nDir], ay = c.m_byAnchorY[nDir];
    D3DXMATRIX local, scale, tilt, face;
    D3DXMatrixTranslation(&local, (128.0f - ax) / 256.0f, -(256.0f - ay) / 256.0f, -0.3f);
    D3DXMatrixScaling(&scale, 4.6f, 4.6f, 1.0f);
    D3DXMatrixRotationX(&tilt, 0.3490659f);
    D3DXMatrixTranslation(&face, c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);  // the camera looks along +z
    const D3DXMATRIX world = local * scale * tilt * face;
    const D3DXVECTOR3 quad(-0.5f + px / 256.0f, 1.0f - py / 256.0f, 0.0f);
    D3DXVECTOR3 w, s;
    D3DXVec3TransformCoord(&w, &quad, &world);
    D3DXVec3Project(&s, &w, &g_Port, &g_Proj, &g_View, nullptr);
    return s;
}

inline D3DXVECTOR3 Screen(const D3DXVECTOR3& w) { return testkit::FixedCamera::Screen(w); }

inline bool Near(DWORD got, DWORD want, int tol = 4)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(static_cast<int>((got >> s) & 0xFF) - static_cast<int>((want >> s) & 0xFF)) > tol)
            return false;
    return true;
}

// The fixed camera at eye looking at at, given to the character drawing,
// the display lists and the billboards.
inline void UseFixedCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
{
    g_DrawHooks = SDrawHooks{};
    g_DispListHooks = SDispListHooks{};
    testkit::FixedCamera::LookAt(eye, at, 0.8f, kWidth, kHeight);
    InstallFieldChrHooks();
    g_Camera.m_vEyePos = eye;
    g_Camera.m_vViewDir = at - eye;
    g_Camera.m_vViewDirUnit = D3DXVECTOR3(0, 0, 1);  // level: the pictures face along +z
    g_Camera.m_fViewDist = 0;
    D3DXMatrixIdentity(&g_Camera.m_matBillboard);
}

// A character of the test sheet standing on the ground at (x, 0, 0).
inline SFieldChr& PlaceChr(SGameState& g, int i, float x, float facing, WORD frame)
{
    return testkit::PlaceSheetChr(g, i, x, facing, frame, kSlot);
}

}  // namespace chrscene
