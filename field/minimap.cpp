/*
 * Draws the field screen's round map with its leader arrow, object markers, turn overlay, party
 * status strip and icon dial. UpdateZoom advances the animation clocks, while Draw turns them into
 * sizes and colours, and it is inside Draw that a finished opening, closing or turn display
 * changes state. For the map, Draw finds the leader's cell, has RefreshWindow copy a 256 x 256
 * piece of the large picture into a work texture when the cell changes, and samples a turned
 * square from it. The marker code relies on the leader position and texture set earlier in the
 * same frame. Layout is in 640 x 480 units and scaled on output.
 */
#include "field/minimap.h"

#include <algorithm>
#include <cmath>

#include "core/debug_log.h"
#include "core/math_util.h"
#include "core/work_memory.h"
#include "core/frame_timer.h"
#include "core/main_window.h"
#include "core/settings.h"
#include "field/actor_move.h"
#include "field/camera.h"
#include "field/field_frame.h"
#include "field/field_record.h"
#include "field/map_object.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "ui/window.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/pixel_helpers.h"
#include "render/texture_cache.h"

CMiniMap g_MiniMap;

namespace {

constexpr DWORD MINIMAP_CACHE_SLOT = 0x200000;
// Length of a full bar in virtual pixels; the bar functions below scale it by value over maximum.
constexpr float BAR_WIDTH = 58.0f;

bool BattleRequestedOrRunning() { return (FieldRecord().m_dwFlags & (0x20000 | GAME_FLAGS_A_BATTLE)) != 0; }

float Wrap360(float a)
{
    // fmod keeps the sign of its input, so a negative remainder needs one more turn: -30 becomes
    // 330.
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

} // namespace

bool CMiniMap::CreateTexture()
{
    // A texture already held is kept, so calling this again only resets the cache, zoom and cell.
    if (!m_pFrameTexture && !FillTextureFromArchive(&m_pFrameTexture, MINIMAP_FRAME_ENTRY, 256, 256))
        return false;
    if (g_pMinimapWork)
        m_PictureCache.Init(MINIMAP_CACHE_SLOT, 2, g_pMinimapWork);
    m_fZoom = 0;
    // PictureCell yields cells from 0 to 12, so -1 matches none of them and forces the next
    // RefreshWindow to copy.
    m_nCellX = m_nCellY = -1;
    return true;
}

bool CMiniMap::Rebuild() { return CreateTexture(); }

void CMiniMap::Release()
{
    if (m_pFrameTexture)
        g_TextureCache.ReleaseTexture(&m_pFrameTexture);
    m_pFrameTexture = nullptr;
}

void CMiniMap::Open(float fZoom)
{
    // The state stays at opening even when fZoom is already full; the next TakeSizeAndColor then
    // settles it to open.
    m_nState = MINIMAP_OPENING;
    m_fZoom = fZoom;
    // The arrow starts on the leader's heading, otherwise it would swing round from a stale angle
    // while the map opens.
    m_fFacing = FieldRecord().m_FieldChr[0].m_fDir;
}

void CMiniMap::Close()
{
    // A map that is already closed is left alone. The zoom is kept, so closing a half-open map
    // shrinks it from its present size.
    if (m_nState != MINIMAP_CLOSED)
        m_nState = MINIMAP_CLOSING;
}

void CMiniMap::StartTurnDisplay()
{
    if (BattleRequestedOrRunning())
        return;
    m_bTurnDisplay = 1;
    // TurnOverlayColors spends the first 250 ms of this on a fading glow and the other 500 ms on
    // fading out.
    m_fTurnTimer = 750.0f;
}

// Only the clocks move here. The state itself changes in TakeSizeAndColor, which reads the zoom
// these lines clamp between 0 and MINIMAP_ZOOM_FULL.
void CMiniMap::UpdateZoom(float fDelta)
{
    if (m_nState == MINIMAP_OPENING)
        m_fZoom = std::min(MINIMAP_ZOOM_FULL, m_fZoom + fDelta);
    else if (m_nState == MINIMAP_CLOSING)
        m_fZoom = std::max(0.0f, m_fZoom - fDelta);

    // The arrow turns the shorter way round at one degree per ms.
    const float fTarget = FieldRecord().m_FieldChr[0].m_fDir;
    // The wrapped difference lies between 0 and 360, and anything over 180 is shorter the other
    // way. From 10 to 350 it is 340, which becomes -20, so the arrow turns back through 0.
    float d = Wrap360(fTarget - m_fFacing);
    if (d > 180.0f)
        d -= 360.0f;
    // Within one step of the target the arrow lands on it exactly; a full step would overshoot and
    // make it swing back and forth.
    if (std::fabs(d) <= fDelta)
        m_fFacing = fTarget;
    else
        m_fFacing += d > 0 ? fDelta : -fDelta;
    m_fFacing = Wrap360(m_fFacing);

    // The timer may run below zero; TurnOverlayColors takes that as the end and clears the flag.
    if (m_bTurnDisplay)
        m_fTurnTimer -= fDelta;
    for (CSprite& s : m_Sprites)
        s.Update(fDelta);
}

void CMiniMap::TakeSizeAndColor(float* pfSize, DWORD* pdwColor)
{
    // A closed map falls through to the default case and keeps size 0 and alpha 0.
    float g = 0;
    DWORD c = 0;
    switch (m_nState) {
    case MINIMAP_OPEN:
        g = 64;
        c = 0xFFFFFFFF;
        break;
    case MINIMAP_OPENING:
        if (m_fZoom >= MINIMAP_ZOOM_FULL) {
            m_nState = MINIMAP_OPEN;
            g = 64;
            c = 0xFFFFFFFF;
        } else {
            // The factor 0.00125 is 1/800, so the zoom maps to 0..1. Alpha uses 0.32: a zoom of
            // 400 gives 128, and 800 would give 256, hence the cap at 255 before the shift.
            g = CosineInterp(0, 64, m_fZoom * 0.00125f);
            c = (static_cast<DWORD>(std::min(255, static_cast<int>(m_fZoom * 0.32f))) << 24) | 0xFFFFFF;
        }
        break;
    case MINIMAP_CLOSING:
        if (m_fZoom > 0) {
            g = CosineInterp(0, 64, m_fZoom * 0.00125f);
            c = (static_cast<DWORD>(std::min(255, static_cast<int>(m_fZoom * 0.32f))) << 24) | 0xFFFFFF;
        } else {
            m_nState = MINIMAP_CLOSED;
            g = 64;
            c = 0x00FFFFFF;
        }
        break;
    default: break;
    }
    *pfSize = g;
    *pdwColor = c;
}

void CMiniMap::PictureCell(float x, float z, int* pnCellX, int* pnCellY, float* pfU, float* pfV) const
{
    // The 96 pixels centre the cell in its 256-pixel window. Picture pixel 500 gives k = 404, cell
    // 6 and u = 116, which is 500 minus the window's left edge at 384. Away from the picture's
    // edges u and v stay within 96 to 160, so a square of half side 64 fits at any angle, its
    // corners reaching about 90.5 pixels.
    const float k = (x - m_fOriginX) * m_fScale - 96.0f;
    // Picture rows run downwards while z grows upwards, so z is flipped against the 1024-pixel
    // height. The clamp to 12 below keeps the window inside the picture, as 12 * 64 + 256 = 1024.
    const float l = 1024.0f - (z - m_fOriginZ) * m_fScale - 96.0f;
    *pnCellX = std::clamp(static_cast<int>(k) / 64, 0, 12);
    *pnCellY = std::clamp(static_cast<int>(l) / 64, 0, 12);
    *pfU = k - *pnCellX * 64.0f + 96.0f;
    *pfV = l - *pnCellY * 64.0f + 96.0f;
}

bool CMiniMap::RefreshWindow(int nCellX, int nCellY)
{
    // The work texture still holds this window, so the cache lookup and the copy are skipped.
    if (nCellX == m_nCellX && nCellY == m_nCellY)
        return true;
    DWORD dwSize = 0;
    const BYTE* p = m_PictureCache.Get(m_dwPictureEntry, &dwSize);
    if (!p)
        return false;
    // A short entry would be read past its end as a 1024 x 1024 picture.
    if (dwSize < MINIMAP_PICTURE_BYTES) {
        DebugPrintf("CMiniMap: map picture %08X is %u bytes, short of a 1024x1024 picture\n",
                    static_cast<unsigned>(m_dwPictureEntry), static_cast<unsigned>(dwSize));
        return false;
    }
    IDirect3DTexture8* pWork = g_WorkTextures[MINIMAP_WORK_TEXTURE];
    const RECT r = {nCellX * 64, nCellY * 64, nCellX * 64 + 256, nCellY * 64 + 256};
    const POINT at = {0, 0};
    if (!pWork || !CopyRectToTexture(reinterpret_cast<const WORD*>(p), &r, 1024, pWork, &at))
        return false;
    // The cell is recorded only after a successful copy, so a failed one is tried again on the
    // next draw.
    m_nCellX = nCellX;
    m_nCellY = nCellY;
    return true;
}

void CMiniMap::TurnOverlayColors(DWORD* pdwDiffuse, DWORD* pdwAdded)
{
    *pdwDiffuse = *pdwAdded = 0;
    if (!m_bTurnDisplay)
        return;
    if (m_fTurnTimer > 0) {
        // At the start 750 * 0.512 gives 384: alpha is capped at 255 and the excess of 128 becomes
        // the added colour 0x80808080. From 500 ms down the glow is gone and alpha falls, for
        // example to 128 at 250 ms.
        const int n = static_cast<int>(m_fTurnTimer * 0.512f);
        *pdwDiffuse = (static_cast<DWORD>(std::min(255, n)) << 24) | 0xFFFFFF;
        if (n >= 256)
            *pdwAdded = static_cast<DWORD>(std::min(255, n - 256)) * 0x01010101u;
    } else {
        // The display ends here and not in UpdateZoom, so it stays flagged until a draw sees the
        // timer run out.
        m_bTurnDisplay = 0;
    }
}

SMiniMapMarker CMiniMap::PlaceMarker(const D3DXVECTOR3& p, const D3DXVECTOR3& leader, float fAngle, int nPhase,
                                     DWORD dwGameMs) const
{
    // The offset from the leader is in picture pixels, turned by the same angle as the map. Screen
    // y grows downwards, which is why v[1] is subtracted below.
    float v[2] = {(p.x - leader.x) * m_fScale, (p.z - leader.z) * m_fScale};
    RotateXY(v, fAngle);
    SMiniMapMarker m = {};
    m.x = MINIMAP_CENTRE_X + v[0];
    m.y = MINIMAP_CENTRE_Y - v[1];
    // The test is a box and not a circle, and it leaves the marker's position unchanged.
    m.bVisible = m.x >= 502 && m.x <= 620 && m.y >= 22 && m.y <= 140;
    const float d = std::fabs(leader.y - p.y);
    const float r = d <= 10.0f ? 1.0f : std::clamp(d - 10.0f, 0.5f, 1.0f);
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    // The blink counts 0 to 100 in steps of 20 ms, a cycle of 2020 ms. Distance counts as 8 ms per
    // pixel, so the fade travels from far markers towards the centre, and nPhase sets the kinds of
    // marker apart.
    const int n = static_cast<int>((len * 8.0f + nPhase + static_cast<float>(dwGameMs)) * 0.05f) % 101;
    const float q = n * 0.01f;
    // For the first half of the cycle w is 0; then it climbs to 1, taking the alpha down towards
    // 80 before it jumps back.
    const float w = q >= 0.5f ? 2.0f * q - 1.0f : 0.0f;
    m.byAlpha = static_cast<BYTE>(Lerp(80.0f, 255.0f, r * (1.0f - w)));
    return m;
}

SStatusBar HpBarLength(int nHp, int nMaxHp)
{
    // A member whose maximum is 0 (never set up) gets no bar rather than an
    // endless one.
    if (nHp == 0 || nMaxHp == 0)
        return {false, 0};
    // Half of the maximum gives 29 pixels. At least one pixel is kept so that a small remainder,
    // such as 1 of 1000, still shows.
    return {true, std::max(1.0f, static_cast<float>(nHp) / static_cast<float>(nMaxHp) * BAR_WIDTH)};
}

SStatusBar EpBarLength(WORD wEp, WORD wMaxEp) { return HpBarLength(wEp, wMaxEp); }

SStatusBar CpBarLength(WORD wCp)
{
    if (wCp == 0)
        return {false, 0};
    // 40 CP gives 23.2 pixels; from 100 CP on this bar stays full and CpOverBarLength shows the
    // rest.
    return {true, std::max(1.0f, std::min<WORD>(wCp, 100) * 0.01f * BAR_WIDTH)};
}

SStatusBar CpOverBarLength(WORD wCp)
{
    if (wCp <= 100)
        return {false, 0};
    // Only the part above 100 counts: 150 CP gives 29 pixels and 200 CP gives 58.
    return {true, (wCp - 100) * 0.01f * BAR_WIDTH};
}

// ---- drawing ----

// A quad on the virtual screen, corners in strip order (top left, top
// right, bottom left, bottom right), scaled to the back buffer.
void DrawVirtualQuad(const float pos[4][2], const float uv[4][2], DWORD dwDiffuse, DWORD dwSpecular)
{
    // The caller must have bound the texture and set the blending; this only scales and submits
    // the four corners.
    if (!g_pd3dDevice)
        return;
    int w = 0, h = 0;
    GetBackBufferSize(&w, &h);
    const float sx = w / 640.0f, sy = h / 480.0f;
    SScreenVertex q[4];
    // Direct3D 8 puts pixel centres on whole coordinates, so the half-pixel shift lines texels up
    // with pixels. Depth 0 and w 1 suit vertices that are already in screen space.
    for (int i = 0; i < 4; ++i)
        q[i] = SScreenVertex{pos[i][0] * sx - 0.5f, pos[i][1] * sy - 0.5f, 0.0f, 1.0f, dwDiffuse, dwSpecular,
                             uv[i][0], uv[i][1]};
    CacheSetVertexShader(FVF_SCREEN_VERTEX);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(SScreenVertex));
    CountDraw(2, 4);
}

// A square of half side r turned by the angle about (x, y), with a texture
// rectangle.
void DrawTurnedSquare(float x, float y, float r, float fAngle, float u0, float v0, float u1, float v1,
                      DWORD dwDiffuse, DWORD dwSpecular)
{
    const float corner[4][2] = {{-r, -r}, {r, -r}, {-r, r}, {r, r}};
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    float pos[4][2];
    for (int i = 0; i < 4; ++i) {
        // Only the corners turn, the texture coordinates stay with them, and so the picture turns
        // as a whole. The turn is made in virtual units, before DrawVirtualQuad scales the axes.
        float p[2] = {corner[i][0], corner[i][1]};
        RotateXY(p, fAngle);
        pos[i][0] = x + p[0];
        pos[i][1] = y + p[1];
    }
    DrawVirtualQuad(pos, uv, dwDiffuse, dwSpecular);
}

namespace {

constexpr WORD CHR_HIDDEN = 0x0080;
constexpr BYTE CAMP_MENU_NO_STATUS = 0x1;

DWORD WithAlpha(DWORD dwRgb, DWORD dwAlpha) { return (dwAlpha << 24) | (dwRgb & 0xFFFFFF); }

SChrStatus* PartyMember(int i)
{
    // Without the hook there is no member; the status strip skips a null entry.
    if (g_FieldFrameHooks.pfnGetPartyMember)
        return g_FieldFrameHooks.pfnGetPartyMember(i);
    return nullptr;
}

int BattleMemberCount()
{
    if (g_FieldFrameHooks.pfnGetBattleMemberCount)
        return g_FieldFrameHooks.pfnGetBattleMemberCount();
    static bool s_bLogged = false;
    if (!s_bLogged)
        DebugPrintf("GetBattleMemberCount hook is not set\n");
    s_bLogged = true;
    // With no count the status strip draws its backdrop and no member panels. The message is
    // logged once, since this runs during drawing.
    return 0;
}

} // namespace

void CMiniMap::Draw()
{
    if (BattleRequestedOrRunning())
        return;
    float g = 0;
    DWORD c = 0;
    // Taken before the display settings are looked at, so the animation settles even with the
    // minimap switched off, and the status strip fades with the same colour.
    TakeSizeAndColor(&g, &c);

    if (g_Config.nMinimapMode != 0 && (m_nMapFlags & MINIMAP_FLAG_PICTURE)) {
        const SFieldChr& leader = FieldRecord().m_FieldChr[0];
        m_vLeader = D3DXVECTOR3(leader.m_vPos[0], leader.m_vPos[1], leader.m_vPos[2]);
        CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        // Near the picture's edge the sampled square can leave the window; clamping repeats the
        // border texels there instead of wrapping to the opposite side.
        CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);

        int nCellX = 0, nCellY = 0;
        float fU = 0, fV = 0;
        PictureCell(m_vLeader.x, m_vLeader.z, &nCellX, &nCellY, &fU, &fV);
        RefreshWindow(nCellX, nCellY);

        const float fYaw = g_Camera.GetYaw();
        // In mode 2 the map turns with the camera; the other modes that show it keep the map's own
        // fixed angle.
        const float a = Wrap360(g_Config.nMinimapMode == 2 ? fYaw : m_fMapAngle);

        if (!(FieldRecord().m_dwFlags2 & GAME_FLAG_B_NO_MAP_DISPLAY)) {
            const float corner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            float pos[4][2], uv[4][2];
            for (int i = 0; i < 4; ++i) {
                pos[i][0] = MINIMAP_CENTRE_X + corner[i][0] * g;
                pos[i][1] = MINIMAP_CENTRE_Y + corner[i][1] * g;
                // The sampled area stays at 64 pixels each way whatever g is, so an opening map
                // grows as a whole instead of being uncovered.
                float t[2] = {corner[i][0] * 64.0f, corner[i][1] * 64.0f};
                RotateXY(t, a);
                uv[i][0] = (t[0] + fU) / 256.0f;
                uv[i][1] = (t[1] + fV) / 256.0f;
            }
            g_TextureCache.SetTexture(0, g_WorkTextures[MINIMAP_WORK_TEXTURE]);
            DrawVirtualQuad(pos, uv, c, 0);
            // PlaceMarker does not scale by g, so markers would sit in the wrong place on a map
            // that is still growing or shrinking.
            if (g >= 64.0f)
                DrawObjectMarkers(a);
        }

        g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_ICONS));
        // The arrow is turned relative to the map's angle. Like the ring below, it is drawn even
        // when the picture is hidden by GAME_FLAG_B_NO_MAP_DISPLAY.
        DrawTurnedSquare(MINIMAP_CENTRE_X, MINIMAP_CENTRE_Y, 8, m_fFacing - a, 0.8125f, 0.125f, 0.875f, 0.1875f, c,
                         0);
        g_TextureCache.SetTexture(0, m_pFrameTexture);
        if (g_Config.nMinimapMode == 2)
            DrawTurnedSquare(MINIMAP_CENTRE_X, MINIMAP_CENTRE_Y, 70, m_fMapAngle - fYaw, 0.5f, 0.5f, 1.0f, 1.0f, c,
                             0);
        else
            DrawTurnedSquare(MINIMAP_CENTRE_X, MINIMAP_CENTRE_Y, 64, 0, 0.0f, 0.5f, 0.5f, 1.0f, c, 0);
    }

    DWORD dwTurn = 0, dwAdded = 0;
    // This stands outside the minimap condition, so the turn overlay also shows where the map
    // itself is off.
    TurnOverlayColors(&dwTurn, &dwAdded);
    if (dwTurn >> 24) {
        g_TextureCache.SetTexture(0, m_pFrameTexture);
        DrawTurnedSquare(MINIMAP_CENTRE_X, MINIMAP_CENTRE_Y, 64, 0, 0.5f, 0.0f, 1.0f, 0.5f, dwTurn, dwAdded);
    }

    if (g_Config.bStatusMode == 1 && !(FieldRecord().m_byCampMenu & CAMP_MENU_NO_STATUS))
        DrawStatusStrip(c);
    if (g_Config.nButtonMode != 0)
        DrawIconDial();
}

void CMiniMap::DrawStatusStrip(DWORD c)
{
    int nW = 0, nH = 0;
    GetBackBufferSize(&nW, &nH);
    const float W = static_cast<float>(nW), H = static_cast<float>(nH), sx = W / 640.0f;
    const DWORD dwAlpha = c >> 24;
    g_TextureCache.SetTexture(0, nullptr);
    // The black backdrop follows the fade but stops at alpha 0x60, so the scene stays visible
    // through it.
    DrawRect2D(0, 0.87708336f * H, W, 0.95625f * H, 0, 0, 1, 1, WithAlpha(0, std::min<DWORD>(dwAlpha, 0x60)), 0);

    const int nMembers = BattleMemberCount();
    const DWORD dwPulseMs = g_FrameTimer.m_dwGameTime;
    for (int i = 0; i < nMembers; ++i) {
        const SChrStatus* p = PartyMember(i);
        if (!p)
            continue;
        // Panels are 112 wide at a pitch of 116, giving left edges 8, 124, 240 and so on. The
        // position comes from the index, so a missing member leaves a gap.
        const float e = static_cast<float>(i * 116 + 8);
        IDirect3DTexture8* pStatus = GetWindowTexture(WINDOW_PICTURE_STATUS);
        g_TextureCache.SetTexture(0, pStatus);
        DrawRect2D(e * sx, 0.8833333f * H, (e + 112) * sx, 0.95f * H, 0, 0.75f, 0.4375f, 0.875f, c, 0);

        // P is the overlay's strongest alpha: 160 when the strip is fully shown. At 0 HP it is
        // steady; up to a fifth of the maximum it pulses between 0 and P every 1800 ms. A value of
        // -1 means no overlay.
        const float P = static_cast<float>(static_cast<int>(dwAlpha * 0.6275f));
        float fOverlay = -1;
        if (p->m_nHP == 0)
            fOverlay = P;
        else if (p->m_nHP > 0 && static_cast<double>(p->m_nHP) <= p->m_nMaxHP * 0.2)
            fOverlay = (std::sin(dwPulseMs * 0.2f * 3.14159265f / 180.0f) + 1.0f) * 0.5f * P;
        if (fOverlay >= 0)
            DrawRect2D(e * sx, 0.8833333f * H, (e + 112) * sx, 0.95f * H, 0, 0.875f, 0.4375f, 1.0f,
                       WithAlpha(0xFFFFFF, static_cast<DWORD>(fOverlay)), 0);

        int fx = 0, fy = 0;
        if (g_FieldFrameHooks.pfnGetFaceTile)
            g_FieldFrameHooks.pfnGetFaceTile(p, &fx, &fy);
        // With the top condition bit set, the face comes from the tile 32 pixels lower, one tile
        // height on the 256-pixel sheet.
        if (p->m_dwCondition & 0x80000000u)
            fy += 32;
        DrawRect2D((e + 2) * sx, 0.8833333f * H, (e + 32) * sx, 0.95f * H, fx / 256.0f, fy / 256.0f,
                   fx / 256.0f + 0.125f, fy / 256.0f + 0.125f, c, 0);

        g_TextureCache.SetTexture(0, nullptr);
        CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        struct SBar {
            SStatusBar bar;
            float y0, y1;
            DWORD rgb[4];
        };
        // The order matters: the bar for CP above 100 comes last and is taller, so it covers the
        // ordinary CP bar from the left. At height 480 it spans rows 449 to 453 against 450 to
        // 452.
        const SBar bars[4] = {
            {HpBarLength(p->m_nHP, p->m_nMaxHP), 0.8958333f, 0.9f, {0xFFAA00, 0xFFEE88, 0xBC540A, 0xEE8833}},
            {EpBarLength(p->m_wEP, p->m_wMaxEP), 0.9166667f, 0.92083335f, {0x80BBFF, 0xAAEEFF, 0x2030DF, 0x5070FF}},
            {CpBarLength(p->m_wCP), 0.9375f, 0.94166666f, {0xAAAA00, 0xEEEE80, 0x384000, 0x586000}},
            {CpOverBarLength(p->m_wCP), 0.93541664f, 0.94375f, {0x60B000, 0xDDFFAA, 0x2B6C00, 0x4B8C00}},
        };
        for (const SBar& b : bars) {
            if (!b.bar.bShown)
                continue;
            // The table holds plain RGB; each corner takes the strip's alpha so the bars fade
            // along with the panel.
            const DWORD dif[4] = {WithAlpha(b.rgb[0], dwAlpha), WithAlpha(b.rgb[1], dwAlpha),
                                  WithAlpha(b.rgb[2], dwAlpha), WithAlpha(b.rgb[3], dwAlpha)};
            const DWORD spec[4] = {0, 0, 0, 0};
            DrawRect2DGradient((e + 48) * sx, b.y0 * H, (e + 48 + b.bar.fLength) * sx, b.y1 * H, 0, 0, 1, 1, dif,
                               spec);
        }
    }
}

void CMiniMap::DrawIconDial()
{
    DWORD dwColor = 0;
    bool bShown = false;
    if (g_FieldFrameHooks.pfnGetFieldIconWindow) {
        bShown = g_FieldFrameHooks.pfnGetFieldIconWindow(&dwColor);
    } else {
        static bool s_bLogged = false;
        if (!s_bLogged)
            DebugPrintf("field icon window hook is not set\n");
        s_bLogged = true;
    }
    // A hidden icon window also suppresses the HUD buttons, which are drawn further down.
    if (!bShown)
        return;
    g_TextureCache.SetTexture(0, m_pFrameTexture);
    DrawTurnedSquare(616, 24, 64, m_fMapAngle - g_Camera.GetYaw(), 0.0f, 0.0f, 0.5f, 0.5f, dwColor, 0);
    if (g_FieldFrameHooks.pfnDrawHudButtons) {
        g_FieldFrameHooks.pfnDrawHudButtons();
    } else {
        static bool s_bLogged = false;
        if (!s_bLogged)
            DebugPrintf("DrawHudButtons hook is not set\n");
        s_bLogged = true;
    }
}

void CMiniMap::DrawObjectMarkers(float fAngle)
{
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_ICONS));
    const SGameState& gs = FieldRecord();
    if (FieldQuartzInParty(717)) {
        for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
            const SFieldActor& a = gs.m_FieldActor[i];
            // The same index reaches an actor and its character record, so both are checked before
            // the position is used.
            if ((a.m_wFlags & ACTOR_UNUSED) || !(a.m_wFlags & ACTOR_MONSTER) || (gs.m_FieldChr[i].m_wKind & CHR_HIDDEN))
                continue;
            const float* v = gs.m_FieldChr[i].m_vPos;
            DrawMarkers(D3DXVECTOR3(v[0], v[1], v[2]), fAngle, 0, 0);
        }
    }
    const bool bChests = FieldQuartzInParty(718), bDoors = FieldQuartzInParty(719);
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i) {
        const SMapObject& o = g_MapObjects[i];
        if (o.dwFlags & MOBJ_OPENED)
            continue;
        // The phases 100 and 200 shift the blink by that many milliseconds, so chests, doors and
        // monsters do not fade in step.
        if (bChests && IsChestObject(i))
            DrawMarkers(o.vPos, fAngle, 1, 100);
        else if (bDoors && IsDoorObject(i))
            DrawMarkers(o.vPos, fAngle, 2, 200);
    }
}

void CMiniMap::DrawMarkers(const D3DXVECTOR3& p, float fAngle, int nSprite, int nPhase)
{
    // Needs m_vLeader from Draw and the icon texture bound by DrawObjectMarkers.
    const SMiniMapMarker m = PlaceMarker(p, m_vLeader, fAngle, nPhase, g_FrameTimer.m_dwGameTime);
    if (!m.bVisible)
        return;
    // Marker pictures sit side by side, each a sixteenth of the texture wide, starting at the
    // second column: sprite 2 begins at 0.1875.
    const float u0 = 0.0625f * static_cast<float>(nSprite + 1);
    DrawTurnedSquare(m.x, m.y, 8, 0, u0, 0.75f, u0 + 0.0625f, 0.8125f, WithAlpha(0xFFFFFF, m.byAlpha), 0);
}
