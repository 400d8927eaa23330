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

namespace chrscene {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kSheetArchive = 7;
constexpr int kSlot = CHR_PARTY_SLOTS;
constexpr DWORD kBackground = 0x404040;
inline const D3DXVECTOR3 kBlobColor(0.2f, 0.2f, 0.8f);

inline D3DXMATRIX g_View, g_Proj, g_ViewProj;
inline D3DVIEWPORT8 g_Port = {0, 0, kWidth, kHeight, 0.0f, 1.0f};

inline void CameraMatrices(D3DXMATRIX** ppView, D3DXMATRIX** ppProj, D3DXMATRIX** ppViewProj)
{
    *ppView = &g_View;
    *ppProj = &g_Proj;
    *ppViewProj = &g_ViewProj;
}
inline const D3DXMATRIX* ViewProj() { return &g_ViewProj; }
inline void ViewState(D3DVIEWPORT8* vp, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *vp = g_Port;
    *proj = g_Proj;
    *view = g_View;
}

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

inline D3DXVECTOR3 Screen(const D3DXVECTOR3& w)
{
    D3DXVECTOR3 s;
    D3DXVec3Project(&s, &w, &g_Port, &g_Proj, &g_View, nullptr);
    return s;
}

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
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMatrixLookAtLH(&g_View, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&g_Proj, 0.8f, float(kWidth) / kHeight, 1.0f, 100.0f);
    g_ViewProj = g_View * g_Proj;
    g_DrawHooks = SDrawHooks{};
    g_DrawHooks.pfnGetCameraMatrices = CameraMatrices;
    g_DispListHooks = SDispListHooks{};
    g_DispListHooks.pfnGetViewProj = ViewProj;
    SetViewStateHook(ViewState);
    InstallFieldChrHooks();
    g_Camera.m_pParam->m_fYaw = 0;
    g_Camera.m_vEyePos = eye;
    g_Camera.m_vViewDir = at - eye;
    g_Camera.m_vViewDirUnit = D3DXVECTOR3(0, 0, 1);  // level: the pictures face along +z
    g_Camera.m_fViewDist = 0;
    D3DXMatrixIdentity(&g_Camera.m_matBillboard);
}

// A character of the test sheet standing on the ground at (x, 0, 0).
inline SFieldChr& PlaceChr(SGameState& g, int i, float x, float facing, WORD frame)
{
    g.m_FieldActor[i].m_wFlags = 0;
    g.m_FieldActor[i].m_wMapObject = MAP_OBJECT_NONE;
    SFieldChr& c = g.m_FieldChr[i];
    c.m_wKind = CHR_HAS_SHADOW;
    c.m_dwIndex = static_cast<DWORD>(i);
    c.m_dwColor = 0xFFFFFFFF;
    c.m_vPos[0] = x;
    c.m_vPos[1] = 0;
    c.m_vPos[2] = 0;
    c.m_vScale[0] = c.m_vScale[1] = c.m_vScale[2] = 1.0f;
    c.m_fShadowSize = 1.2f;
    c.m_fDir = facing;
    c.m_wFrame = frame;
    c.m_wChip = kSlot;
    for (int d = 0; d < 8; ++d) {
        c.m_byAnchorX[d] = 128;
        c.m_byAnchorY[d] = 248;
    }
    return c;
}

}  // namespace chrscene
