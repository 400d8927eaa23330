// What the battle draws over its objects: the range overlay on the grid,
// the cursor and target arrows, condition icons, chain markers, the
// interface layers of the draw hook, and the breakable floor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "battle/battle_draw.h"
#include "battle/battle_hooks.h"
#include "battle/battle_present.h"
#include "battle/battle_grid.h"
#include "battle/battle_map.h"
#include "battle/battle_present_placeholders.h"
#include "core/frame_timer.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "field/cut_in.h"
#include "field/map_light.h"
#include "render/blend_mode.h"
#include "render/d3dx_bindings.h"
#include "render/debug_draw.h"
#include "render/device_manager.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"
#include "script/game_state.h"

namespace {

// Draws the marks and interface layers of a battle, with its mode, actor, cursor and target list
// deciding what shows. Grid cells and walls are gathered as coloured world-space quads in a
// CQuadBatch, arrows are camera-facing quads, and icons and chain markers are rectangles laid out
// on a 640 x 480 screen and scaled to the back buffer. DrawHook runs the interface layers in a
// fixed order for the current phase. BattleBreakMap_Draw works apart from these, with its own
// vertex program that is made on first use and kept in s_FloorShader until
// ReleaseBattleFloorShader.
constexpr DWORD kModeTargetCursor = 13;
constexpr DWORD kModeMoveCursor = 15;
constexpr DWORD kModeChainPartner = 29;
constexpr DWORD kOverlayBlend = 0x400;  // blended, no depth writes
constexpr float kCellHalf = 0.48f;
// Raises the quads a little so that they do not fight with a floor at height 0 for the same depth.
constexpr float kOverlayLift = 0.02f;
// One colour per corner in the order of CQuadBatch::Cell: -x +z, +x +z, -x -z, +x -z. The shade
// therefore runs across the cell, lightest at the last corner.
constexpr DWORD kFreeColors[4] = {0x883333CC, 0x886666FF, 0x886666FF, 0x888888FF};
constexpr DWORD kCursorColors[4] = {0xBB4444DD, 0xBB6666FF, 0xBB6666FF, 0xBB8888FF};
constexpr DWORD kRangeColors[4] = {0x88440000, 0x88661111, 0x88661111, 0x88883333};
// Foot and top share the same RGB and differ in alpha, so a wall fades out upwards without
// changing its tint.
constexpr DWORD kWallFoot = 0xFF666688;
constexpr DWORD kWallTop = 0x00666688;
constexpr DWORD kGreyCursor = 0xFF888888;
constexpr DWORD kCursorColor = 0xFFFFFFFF;

// The layout has to match D3DFVF_XYZ | D3DFVF_DIFFUSE, which BeginWorldOverlay sets.
struct SColorVertex {
    float x, y, z;
    DWORD dwColor;
};

struct STexVertex {
    float x, y, z;
    DWORD dwColor;
    float u, v;
};

// Cell quads of one kind, as a triangle list.
class CQuadBatch {
public:
    // Cell (3, 5) covers x 2.52 to 3.48 and z 4.52 to 5.48.
    void Cell(int x, int z, const DWORD (&c)[4])
    {
        const float fx = static_cast<float>(x), fz = static_cast<float>(z);
        const SColorVertex a = {fx - kCellHalf, kOverlayLift, fz + kCellHalf, c[0]};
        const SColorVertex b = {fx + kCellHalf, kOverlayLift, fz + kCellHalf, c[1]};
        const SColorVertex d = {fx - kCellHalf, kOverlayLift, fz - kCellHalf, c[2]};
        const SColorVertex e = {fx + kCellHalf, kOverlayLift, fz - kCellHalf, c[3]};
        Quad(a, b, d, e);
    }
    // Corners come in zigzag order, as for a strip: a and b on one edge, c and d on the opposite
    // one. They become the triangles a b c and c b d, six vertices in all.
    void Quad(const SColorVertex& a, const SColorVertex& b, const SColorVertex& c, const SColorVertex& d)
    {
        m_Verts.insert(m_Verts.end(), {a, b, c, c, b, d});
    }
    void Draw()
    {
        if (!m_Verts.empty())
            g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(m_Verts.size() / 3), m_Verts.data(),
                                          sizeof(SColorVertex));
        // Emptied after drawing, so the batch can be filled again without repeating the old quads.
        m_Verts.clear();
    }

private:
    std::vector<SColorVertex> m_Verts;
};

// Sets up drawing for SColorVertex quads given in world units, hence the identity world matrix.
// Culling is off because a border wall is seen from either side. Later draws with textures must
// set their own states.
void BeginWorldOverlay()
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    CacheSetTransform(D3DTS_WORLD, &identity);
    SetBlendMode(kOverlayBlend, 1);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_TextureCache.SetTexture(0, nullptr);
    DisableStage1();
    CacheSetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
}

bool InGrid(int x, int z) { return x >= 0 && x < BT_GRID && z >= 0 && z < BT_GRID; }

// The walls round the free cells, standing on the grid bounds.
void DrawBorder(CQuadBatch* pBatch)
{
    // The second bound of each pair is one past the last cell. Bounds 2 and 10 put the walls at
    // 1.5 and 9.5, on the outer edges of cells 2 to 9.
    const BYTE* b = g_Battle.m_byMapBounds;
    const float x0 = b[0] - 0.5f, x1 = b[1] - 0.5f, z0 = b[2] - 0.5f, z1 = b[3] - 0.5f;
    const float xs[5] = {x0, x1, x1, x0, x0}, zs[5] = {z0, z0, z1, z1, z0};
    for (int i = 0; i < 4; ++i) {
        const SColorVertex a = {xs[i], 1.0f, zs[i], kWallTop}, c = {xs[i + 1], 1.0f, zs[i + 1], kWallTop};
        const SColorVertex d = {xs[i], 0.0f, zs[i], kWallFoot}, e = {xs[i + 1], 0.0f, zs[i + 1], kWallFoot};
        pBatch->Quad(a, c, d, e);
    }
}

// A quad facing the camera at a world point, size in world units.
void DrawBillboardQuad(const D3DXVECTOR3& at, float fSize, float u0, float v0, float u1, float v1, DWORD dwColor)
{
    D3DXMATRIX world;
    const D3DXVECTOR3 scale(fSize, fSize, 1.0f), angles(0, 0, 0);
    BuildBillboardMatrix(&world, &at, &scale, &angles);
    CacheSetTransform(D3DTS_WORLD, &world);
    // The quad rises from y = 0 to 1, so the given point is the middle of its bottom edge, not its
    // centre.
    const STexVertex q[4] = {{-0.5f, 1.0f, 0, dwColor, u0, v0},
                             {0.5f, 1.0f, 0, dwColor, u1, v0},
                             {-0.5f, 0.0f, 0, dwColor, u0, v1},
                             {0.5f, 0.0f, 0, dwColor, u1, v1}};
    CacheSetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(STexVertex));
}

// Turns back buffer pixels into 640-wide units: on a buffer 1280 wide, x = 640 becomes 320.
// DrawVirtualRect does the reverse.
float VirtualX(float x)
{
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    return x * 640.0f / static_cast<float>(w);
}

float VirtualY(float y)
{
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    return y * 480.0f / static_cast<float>(h);
}

// A rectangle given on the 640 x 480 screen.
void DrawVirtualRect(float x, float y, float w, float h, float u0, float v0, float u1, float v1, DWORD dwColor)
{
    int sw = 640, sh = 480;
    GetBackBufferSize(&sw, &sh);
    const float kx = static_cast<float>(sw) / 640.0f, ky = static_cast<float>(sh) / 480.0f;
    DrawRect2D(x * kx, y * ky, (x + w) * kx, (y + h) * ky, u0, v0, u1, v1, dwColor, 0);
}

// Texel positions on a texture 256 wide. Real cells start at multiples of 16, so 255 can stand for
// no icon.
struct SIconCell {
    BYTE u, v;
};
// Cells of the condition icons on battle texture 0, by table index; 255 none.
constexpr SIconCell kIconCells[33] = {
    {255, 255}, {0, 224},   {16, 224},  {32, 224},  {48, 224},  {64, 224},  {80, 224},  {96, 224},  {112, 224},
    {128, 224}, {144, 224}, {48, 240},  {160, 224}, {176, 240}, {192, 240}, {0, 208},   {16, 208},  {0, 240},
    {16, 240},  {32, 240},  {48, 240},  {64, 240},  {80, 240},  {96, 240},  {112, 240}, {128, 240}, {144, 240},
    {160, 240}, {0, 192},   {32, 208},  {16, 192},  {255, 255}, {48, 192},
};

// The floor's vertex program: the combined camera matrix in c2-c5, the
// light colour in c8, the cloud layer's scroll in c1 (scale, offset).
const char kFloorShader[] =
    "vs.1.1\n"
    "dp4 oPos.x, v0, c2\n"
    "dp4 oPos.y, v0, c3\n"
    "dp4 oPos.z, v0, c4\n"
    "dp4 oPos.w, v0, c5\n"
    "mul oD0, v2, c8\n"
    "mov oT0.xy, v4.xy\n"
    "mad oT1.xy, v0.xz, c1.xy, c1.zw\n";
// Lists the whole 48-byte vertex, 12 + 12 + 4 + 4 + 8 + 8, although the program reads just v0, v2
// and v4. Direct3D works out the offsets from the order, so the entries between have to stay.
const DWORD kFloorDecl[] = {D3DVSD_STREAM(0),
                            D3DVSD_REG(0, D3DVSDT_FLOAT3),
                            D3DVSD_REG(1, D3DVSDT_FLOAT3),
                            D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
                            D3DVSD_REG(3, D3DVSDT_D3DCOLOR),
                            D3DVSD_REG(4, D3DVSDT_FLOAT2),
                            D3DVSD_REG(5, D3DVSDT_FLOAT2),
                            D3DVSD_END()};

struct SFloorShader {
    IDirect3DDevice8* pDevice = nullptr;
    DWORD dwHandle = 0;
};
// A handle is valid only on the device that made it, so the two are kept together and compared
// before use.
SFloorShader s_FloorShader;

// The floor's program on the current device, made on first use (and again
// on a new device).
DWORD FloorShader()
{
    if (s_FloorShader.pDevice == g_pd3dDevice && s_FloorShader.dwHandle)
        return s_FloorShader.dwHandle;
    // Cleared first, so that a failed assembly or creation leaves no handle behind and the next
    // call tries again. The caller sees 0 and skips the floor.
    s_FloorShader = {};
    std::vector<DWORD> code;
    if (!AssembleShaderText(kFloorShader, static_cast<UINT>(std::strlen(kFloorShader)), &code))
        return 0;
    DWORD h = 0;
    if (FAILED(g_pd3dDevice->CreateVertexShader(kFloorDecl, code.data(), &h, 0)))
        return 0;
    s_FloorShader = {g_pd3dDevice, h};
    return h;
}

// D3DX matrices are meant for row vectors, while the program takes the dot product of the position
// with one register per output. Transposing puts each column into a register; four are written
// from dwReg on.
void SetTransposed(DWORD dwReg, const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    CacheSetVertexShaderConstant(dwReg, &t, 4);
}

}  // namespace

// Deletes the program only if it was made on the current device; otherwise the handle is just
// forgotten. FloorShader makes a new one when it is next needed.
void ReleaseBattleFloorShader()
{
    if (s_FloorShader.dwHandle && s_FloorShader.pDevice == g_pd3dDevice && g_pd3dDevice)
        g_pd3dDevice->DeleteVertexShader(s_FloorShader.dwHandle);
    s_FloorShader = {};
}

// ---- the draw hook ----

void CBattle::DrawHook()
{
    if (m_nPhase == 1 || m_nPhase == 10)
        return;
    if (m_nPhase == 4 || m_nPhase == 5) {
        DrawPopups();
        return;
    }
    // From here on the call order is the layer order: popups cover gauges and panels, the menu
    // covers popups, and the target marks lie on top.
    DrawConditionIcons();
    DrawCutIns();
    BT_DRAW(pfnDrawAtBonusBar);
    BT_DRAW(pfnDrawAtBar);
    DrawChainMarkers();
    BT_DRAW(pfnDrawPartyPanels);
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
        if (IsPresent(&g_BtObjWork[n]) && !(g_BtChrDisp[n].Chr.m_wKind & (BTD_NOT_DRAWN | BTD_HIDDEN)))
            BT_DRAW(pfnDrawGauge, n);
    BT_DRAW(pfnDrawHudStrip);
    DrawPopups();
    BT_DRAW(pfnDrawCommandMenu);
    BT_DRAW(pfnDrawZBreakPanel);
    DrawTargetMarks();
}

// ---- grid overlay and marks ----

void CBattle::DrawRangeOverlay()
{
    if ((m_nMode != kModeTargetCursor && m_nMode != kModeMoveCursor) || !g_pd3dDevice)
        return;
    const SBtObjWork* pActor = BtObj(m_nActor);
    if (!pActor)
        return;
    WORD wKind = 0;
    float fSize = 0;
    GetActionRange(const_cast<SBtObjWork*>(pActor), &wKind, &fSize);
    bool bFree = false, bCursor = false;
    switch (pActor->wActType) {
    case BTC_ITEM:
        bFree = true;
        break;
    case BTC_ATTACK:
    case BTC_MOVE:
        bFree = true;
        bCursor = m_nCursorObj == -1;
        break;
    case BTC_ARTS:
    case BTC_CRAFT:
    case BTC_ZCRAFT:
        // Range kinds from 10 up show the cursor cell, and 15 and 19 show the free cells as well:
        // kind 5 shows neither, 12 the cursor and 15 both.
        bCursor = wKind >= 10;
        bFree = wKind == 15 || wKind == 19;
        break;
    default:
        break;
    }
    BeginWorldOverlay();
    CQuadBatch batch;
    if (bFree) {
        // Range cells show red instead of blue.
        const SBtCellList& range = m_RangeCells;
        const DWORD nRange = std::min<DWORD>(range.dwCount, BT_GRID_CELLS);
        bool bRange[BT_GRID][BT_GRID] = {};
        // Range cells are marked first, indexed z then x, so that the free-cell pass can leave
        // them out. The quads are translucent, and two on one cell would mix blue into the red.
        for (DWORD i = 0; i < nRange; ++i)
            if (InGrid(range.sCell[i][0], range.sCell[i][1]))
                bRange[range.sCell[i][1]][range.sCell[i][0]] = true;
        for (int z = 0; z < BT_GRID; ++z)
            for (int x = 0; x < BT_GRID; ++x)
                if (!IsCellBlocked(x, z, m_nDistWork) && !bRange[z][x])
                    batch.Cell(x, z, kFreeColors);
        for (DWORD i = 0; i < nRange; ++i)
            if (InGrid(range.sCell[i][0], range.sCell[i][1]))
                batch.Cell(range.sCell[i][0], range.sCell[i][1], kRangeColors);
        DrawBorder(&batch);
    }
    if (bCursor && InGrid(m_sCursorX, m_sCursorZ))
        batch.Cell(m_sCursorX, m_sCursorZ, kCursorColors);
    // Quads blend in the order they were added, so the cursor cell comes out over the range
    // colours.
    batch.Draw();
}

// Sets just the texture and the quad, so the caller must have chosen the blend mode, as
// DrawTargetMarks does. The arrow is half a world unit in size.
void CBattle::DrawTargetArrow(const D3DXVECTOR3& vAt, bool bPrimary)
{
    // Two arrows side by side on battle texture 0.
    const float u0 = bPrimary ? 0.75f : 0.875f;
    g_TextureCache.SetTexture(0, g_pBtTexture[0]);
    DrawBillboardQuad(vAt, 0.5f, u0, 0.0f, u0 + 0.125f, 0.125f, 0xFFFFFFFF);
}

void CBattle::DrawTargetMarks()
{
    if ((m_nMode != kModeTargetCursor && m_nMode != kModeMoveCursor && m_nMode != kModeChainPartner) ||
        !g_pd3dDevice)
        return;
    const SBtObjWork* pActor = BtObj(m_nActor);
    if (!pActor)
        return;
    if (InGrid(m_sCursorX, m_sCursorZ)) {
        BeginWorldOverlay();
        const DWORD c = m_nCursorObj == -11 ? kGreyCursor : kCursorColor;
        const DWORD corners[4] = {c, c, c, c};
        CQuadBatch batch;
        batch.Cell(m_sCursorX, m_sCursorZ, corners);
        batch.Draw();
    }
    if (m_nMode == kModeMoveCursor)
        return;
    WORD wKind = 0;
    float fSize = 0;
    GetActionRange(const_cast<SBtObjWork*>(pActor), &wKind, &fSize);
    // Replaces the overlay blending set for the cursor cell. Without the depth test an arrow is
    // not hidden by objects in front of it.
    SetBlendMode(BLEND_ALPHA_TEST | BLEND_NO_ZTEST, 1);
    // The arrow sinks by 0.1 every 100 units of game time and jumps back after eight steps: time
    // 350 gives 0.3, time 700 gives 0.7 and time 800 gives 0 again.
    const float fSink = 0.1f * static_cast<float>((g_FrameTimer.m_dwGameTime / 100) % 8);
    for (int i = 0; i < pActor->byTargetNum && i < BT_TARGET_MAX; ++i) {
        const int t = pActor->wTarget[i];
        if (t >= BT_OBJ_COUNT)
            continue;
        const float* p = g_BtChrDisp[t].Chr.m_vPos;
        const D3DXVECTOR3 at(p[0], p[1] + 1.0f + g_BtChrDisp[t].vCentreOffset.y - fSink, p[2]);
        // The primary arrow goes to the first target alone, and not for range kinds from 10 up,
        // which are aimed at a cell.
        DrawTargetArrow(at, i == 0 && wKind < 10 && m_sCursorX >= 0);
    }
}

void DrawConditionIcon(int nIndex, float x, float y, DWORD dwColor)
{
    // Also stops the blank cells 0 and 31. The texture and blend mode are those the caller has
    // set.
    if (nIndex < 0 || nIndex > 32 || kIconCells[nIndex].u == 255)
        return;
    const float u = kIconCells[nIndex].u / 256.0f, v = kIconCells[nIndex].v / 256.0f;
    DrawVirtualRect(x, y, 16.0f, 16.0f, u, v, u + 16.0f / 256.0f, v + 16.0f / 256.0f, dwColor);
}

void CBattle::DrawConditionIcons()
{
    if (m_bIconSuppress || (m_dwFlags & 0x20000) || !g_pd3dDevice)
        return;
    g_TextureCache.SetTexture(0, g_pBtTexture[0]);
    SetBlendMode(0x22, 1);
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork& o = g_BtObjWork[n];
        const SBtChrDisp& d = g_BtChrDisp[n];
        if (!IsPresent(&o) || (d.Chr.m_wKind & (BTD_NOT_DRAWN | BTD_HIDDEN)))
            continue;
        D3DXVECTOR3 s;
        const D3DXVECTOR3 p(d.Chr.m_vPos[0], d.Chr.m_vPos[1], d.Chr.m_vPos[2]);
        ProjectToScreen(&p, &s, nullptr);
        if (s.z < 0.0f || s.z > 1.0f)  // behind the camera
            continue;
        // Centres the first 16-wide icon on the object's screen rectangle; further icons follow to
        // the right, 16 apart. The 24 above the top edge is the icon's height plus a gap of 8.
        const float x0 = VirtualX(static_cast<float>(d.nScreenLeft + d.nScreenRight) * 0.5f) - 8.0f;
        const float y0 = VirtualY(static_cast<float>(d.nScreenTop)) - 24.0f;
        const DWORD dwColor = (static_cast<DWORD>(d.Chr.m_fFadeAlpha) << 24) | 0xFFFFFF;
        int k = 0;
        for (int i = 1; i <= 32; ++i) {
            const DWORD bit = ConditionBit(i);
            if (!bit || !FindCondition(&o, bit))
                continue;
            const float x = x0 + 16.0f * static_cast<float>(k);
            DrawConditionIcon(i, x, y0, dwColor);
            // With debug display on, the turns left are written below the icon. Every second
            // number sits 8 lower, so that neighbours do not run into each other.
            if (g_dwDebugDisplay)
                if (const SBtCondition* c = FindCondition(&o, bit))
                    DrawDigits(static_cast<int>(c->dwTurns), x, y0 + 16.0f + (k % 2) * 8.0f, dwColor);
            ++k;
        }
    }
}

void CBattle::DrawChainMarkers()
{
    if (m_nMode != kModeChainPartner || m_nActor < 0 || !g_pd3dDevice)
        return;
    g_TextureCache.SetTexture(0, g_pBtTexture[0]);
    SetBlendMode(0x22, 1);
    for (int i = 0; i < m_sChainCount && i < BT_CHAIN_MAX; ++i) {
        const int n = m_wChain[i];
        if (n >= BT_OBJ_COUNT)
            continue;
        const float* p = g_BtChrDisp[n].Chr.m_vPos;
        const D3DXVECTOR3 v(p[0], p[1], p[2]);
        D3DXVECTOR3 s;
        ProjectToScreen(&v, &s, nullptr);
        // Subtracting 24 and 8 centres the 48 x 16 marker on the projected position of the object.
        DrawVirtualRect(VirtualX(s.x) - 24.0f, VirtualY(s.y) - 8.0f, 48.0f, 16.0f, 0.5625f, 0.1875f, 0.7421875f,
                        0.24609375f, 0xFFFFFFFF);
    }
}

// ---- the breakable floor ----

void BattleBreakMap_Draw()
{
    const SBreakMap& f = g_BreakMap;
    if (!g_Battle.m_bBreakMapInUse || !g_pVBFloor || !g_pIBFloor || !g_pd3dDevice)
        return;
    const DWORD dwRef = CacheGetRenderState(D3DRS_ALPHAREF);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    const DWORD dwShader = FloorShader();
    // A failed program gives 0, and the floor is then not drawn at all.
    if (g_fSceneFade != 0.0f && f.dwTris != 0 && dwShader) {
        CacheSetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        CacheSetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        CacheSetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        CacheSetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        CacheSetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        // The scroll offset runs far beyond 0..1, so the cloud texture has to repeat.
        CacheSetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        CacheSetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        const bool bSoftware = g_D3DDeviceMngr.m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING;
        if (bSoftware)
            CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);
        CacheSetStreamSource(0, g_pVBFloor, 48);
        CacheSetIndices(g_pIBFloor, 0);

        // No world matrix is applied, so the floor's vertices have to be in world coordinates
        // already.
        SetTransposed(2, *GetViewProjMatrix());
        SetTransposed(9, *GetViewMatrix());
        const D3DXVECTOR4 light(g_SceneLight.dir.vDir.x, g_SceneLight.dir.vDir.y, g_SceneLight.dir.vDir.z, 0.0f);
        const D3DXVECTOR4 color(g_SceneLight.fColor[0], g_SceneLight.fColor[1], g_SceneLight.fColor[2], 1.0f);
        const D3DXVECTOR4 one(1, 1, 1, 1), zero(0, 0, 0, 0), screen(1.0f, 1.0f, 0.5f, -0.5f);
        CacheSetVertexShaderConstant(7, &light, 1);
        CacheSetVertexShaderConstant(8, &color, 1);
        CacheSetVertexShaderConstant(22, &one, 1);
        CacheSetVertexShaderConstant(17, &zero, 1);
        CacheSetVertexShaderConstant(6, &screen, 1);
        // The cloud layer drifts across once every 16 seconds.
        const float s = static_cast<float>(g_FrameTimer.m_dwGameTime % 16000) * 0.0000625f * 119.0f + 51.5f;
        // Over one cycle the offset grows by exactly 119, from 44.0625 to 163.0625. That is a
        // whole number of texture repeats, so under wrap addressing the jump back does not show.
        // The opposite signs move the layer along a diagonal.
        const D3DXVECTOR4 scroll(1.0f / 119.0f, 1.0f / 119.0f, s - 7.4375f, 7.4375f - s);
        CacheSetVertexShaderConstant(1, &scroll, 1);
        CacheSetVertexShader(dwShader);
        SetBlendMode(0, 1);
        g_TextureCache.SetTexture(0, f.pTex[f.bAltBase ? 1 : 0]);
        g_TextureCache.SetTexture(1, f.pTex[2]);
        g_pd3dDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, f.dwVerts, 0, f.dwTris);
        // Stage 1 is switched off again, or later draws with one texture would still be multiplied
        // by the clouds.
        g_TextureCache.SetTexture(1, nullptr);
        CacheSetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        if (bSoftware)
            CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
    }
    CacheSetRenderState(D3DRS_ALPHAREF, dwRef);
}
