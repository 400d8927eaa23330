// What the headless drawings of field characters and battle objects share:
// the vertex programs they find in the program archive (the 18 stand-ins
// and the two-colour character program), and a fixed camera handed to the
// character drawing, the display lists and the screen projection.
// Header-only so that the benchmarks can use it too.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/game_state_types.h"
#include "core/math_util.h"
#include "d3dx8math.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/field_chr.h"
#include "field/map_object.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/display_list.h"
#include "render/d3dx_bindings.h"
#include "render/device_manager.h"
#include "testkit/archive_writer.h"
#include "testkit/field_shader_programs.h"
#include "testkit/shader_programs.h"

namespace testkit {

// The two-colour character program: the picture times colour A.
inline constexpr char CHR2_PROGRAM[] = "vs.1.1\nm4x4 oPos, v0, c2\nmov oD0, c8\nmov oD1, c17\nmov oT0.xy, v3\n";

// The 18 stand-in programs and "chr2._vs" into the vertex-program archive;
// with bFieldPrograms the field's own programs take the place of the
// stand-ins of the same name.
inline void AddCharacterPrograms(ArchiveWriter& w, bool bFieldPrograms = false)
{
    const ShaderSource* progs = ShaderPrograms();
    const ShaderSource* field = FieldShaderPrograms();
    auto add = [&](const char* name, const char* text) {
        for (int k = 0; bFieldPrograms && k < FIELD_SHADER_PROGRAM_COUNT; ++k)
            if (std::strcmp(field[k].name, name) == 0)
                text = field[k].text;
        w.Add(VERTEX_SHADER_ARCHIVE, name, std::vector<uint8_t>(text, text + std::strlen(text)));
    };
    for (int i = 0; i < 18; ++i)
        add(progs[i].name, progs[i].text);
    add("chr2._vs", bFieldPrograms ? progs[0].text : CHR2_PROGRAM);
}

// The character program made on the device straight away, into its slot
// (for drawings without a program archive); false when it does not build.
inline bool CreateCharacterProgram(IDirect3DDevice8* pDevice)
{
    std::vector<DWORD> code;
    return AssembleShaderText(CHR2_PROGRAM, static_cast<UINT>(std::strlen(CHR2_PROGRAM)), &code) &&
           SUCCEEDED(
               pDevice->CreateVertexShader(ShaderDeclTokens(DECL_A), code.data(), &g_VertexShaders[VS_CHR2], 0));
}

// A camera at a fixed place: its matrices and viewport, given through the
// camera-matrix, view-projection and view-state hooks. One at a time.
struct FixedCamera {
    static inline D3DXMATRIX view, proj, viewProj;
    static inline D3DVIEWPORT8 port = {0, 0, 640, 480, 0.0f, 1.0f};

    // Looks from eye at at (y up) with the vertical field of view fFov over
    // a nWidth x nHeight screen, depth 1 to 100; sets the three hooks and
    // turns the field camera's yaw to 0. The other hooks stay as they are.
    static void LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, float fFov, UINT nWidth = 640,
                       UINT nHeight = 480)
    {
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&proj, fFov, float(nWidth) / float(nHeight), 1.0f, 100.0f);
        viewProj = view * proj;
        port = {0, 0, nWidth, nHeight, 0.0f, 1.0f};
        g_DrawHooks.pfnGetCameraMatrices = [](D3DXMATRIX** ppView, D3DXMATRIX** ppProj, D3DXMATRIX** ppViewProj) {
            *ppView = &view;
            *ppProj = &proj;
            *ppViewProj = &viewProj;
        };
        g_DispListHooks.pfnGetViewProj = [] { return static_cast<const D3DXMATRIX*>(&viewProj); };
        SetViewStateHook([](D3DVIEWPORT8* vp, D3DXMATRIX* pProj, D3DXMATRIX* pView) {
            *vp = port;
            *pProj = proj;
            *pView = view;
        });
        g_Camera.m_pParam->m_fYaw = 0;
    }

    // Where a world point lands on the screen.
    static D3DXVECTOR3 Screen(const D3DXVECTOR3& w)
    {
        D3DXVECTOR3 s;
        D3DXVec3Project(&s, &w, &port, &proj, &view, nullptr);
        return s;
    }
};

// Actor i as a character of the test sheet in chip slot nSlot, standing on
// the ground at (x, 0, 0) with a blob shadow, facing the given way.
inline SFieldChr& PlaceSheetChr(SGameState& g, int i, float x, float facing, WORD frame, int nSlot)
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
    c.m_wChip = static_cast<WORD>(nSlot);
    for (int d = 0; d < 8; ++d) {
        c.m_byAnchorX[d] = 128;
        c.m_byAnchorY[d] = 248;
    }
    return c;
}

}  // namespace testkit
