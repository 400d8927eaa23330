#include "field/minimap.h"

#include <algorithm>
#include <cmath>

#include "core/debug_log.h"
#include "core/math_util.h"
#include "core/work_memory.h"
#include "field/field_record.h"
#include "render/device_resources.h"
#include "render/pixel_helpers.h"
#include "render/texture_cache.h"

CMiniMap g_MiniMap;

namespace {

constexpr DWORD MINIMAP_CACHE_SLOT = 0x200000;
constexpr float BAR_WIDTH = 58.0f;

bool BattleRequestedOrRunning() { return (FieldRecord().m_dwFlags & (0x20000 | GAME_FLAGS_A_BATTLE)) != 0; }

float Wrap360(float a)
{
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

} // namespace

bool CMiniMap::CreateTexture()
{
    if (!m_pFrameTexture && !FillTextureFromArchive(&m_pFrameTexture, MINIMAP_FRAME_ENTRY, 256, 256))
        return false;
    if (g_pMinimapWork)
        m_PictureCache.Init(MINIMAP_CACHE_SLOT, 2, g_pMinimapWork);
    m_fZoom = 0;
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
    m_nState = MINIMAP_OPENING;
    m_fZoom = fZoom;
    m_fFacing = FieldRecord().m_FieldChr[0].m_fDir;
}

void CMiniMap::Close()
{
    if (m_nState != MINIMAP_CLOSED)
        m_nState = MINIMAP_CLOSING;
}

void CMiniMap::StartTurnDisplay()
{
    if (BattleRequestedOrRunning())
        return;
    m_bTurnDisplay = 1;
    m_fTurnTimer = 750.0f;
}

void CMiniMap::UpdateZoom(float fDelta)
{
    if (m_nState == MINIMAP_OPENING)
        m_fZoom = std::min(MINIMAP_ZOOM_FULL, m_fZoom + fDelta);
    else if (m_nState == MINIMAP_CLOSING)
        m_fZoom = std::max(0.0f, m_fZoom - fDelta);

    // The arrow turns the shorter way round at one degree per ms.
    const float fTarget = FieldRecord().m_FieldChr[0].m_fDir;
    float d = Wrap360(fTarget - m_fFacing);
    if (d > 180.0f)
        d -= 360.0f;
    if (std::fabs(d) <= fDelta)
        m_fFacing = fTarget;
    else
        m_fFacing += d > 0 ? fDelta : -fDelta;
    m_fFacing = Wrap360(m_fFacing);

    if (m_bTurnDisplay)
        m_fTurnTimer -= fDelta;
    for (CSprite& s : m_Sprites)
        s.Update(fDelta);
}

void CMiniMap::TakeSizeAndColor(float* pfSize, DWORD* pdwColor)
{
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
    const float k = (x - m_fOriginX) * m_fScale - 96.0f;
    const float l = 1024.0f - (z - m_fOriginZ) * m_fScale - 96.0f;
    *pnCellX = std::clamp(static_cast<int>(k) / 64, 0, 12);
    *pnCellY = std::clamp(static_cast<int>(l) / 64, 0, 12);
    *pfU = k - *pnCellX * 64.0f + 96.0f;
    *pfV = l - *pnCellY * 64.0f + 96.0f;
}

bool CMiniMap::RefreshWindow(int nCellX, int nCellY)
{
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
        const int n = static_cast<int>(m_fTurnTimer * 0.512f);
        *pdwDiffuse = (static_cast<DWORD>(std::min(255, n)) << 24) | 0xFFFFFF;
        if (n >= 256)
            *pdwAdded = static_cast<DWORD>(std::min(255, n - 256)) * 0x01010101u;
    } else {
        m_bTurnDisplay = 0;
    }
}

SMiniMapMarker CMiniMap::PlaceMarker(const D3DXVECTOR3& p, const D3DXVECTOR3& leader, float fAngle, int nPhase,
                                     DWORD dwGameMs) const
{
    float v[2] = {(p.x - leader.x) * m_fScale, (p.z - leader.z) * m_fScale};
    RotateXY(v, fAngle);
    SMiniMapMarker m = {};
    m.x = MINIMAP_CENTRE_X + v[0];
    m.y = MINIMAP_CENTRE_Y - v[1];
    m.bVisible = m.x >= 502 && m.x <= 620 && m.y >= 22 && m.y <= 140;
    const float d = std::fabs(leader.y - p.y);
    const float r = d <= 10.0f ? 1.0f : std::clamp(d - 10.0f, 0.5f, 1.0f);
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    const int n = static_cast<int>((len * 8.0f + nPhase + static_cast<float>(dwGameMs)) * 0.05f) % 101;
    const float q = n * 0.01f;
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
    return {true, std::max(1.0f, static_cast<float>(nHp) / static_cast<float>(nMaxHp) * BAR_WIDTH)};
}

SStatusBar EpBarLength(WORD wEp, WORD wMaxEp) { return HpBarLength(wEp, wMaxEp); }

SStatusBar CpBarLength(WORD wCp)
{
    if (wCp == 0)
        return {false, 0};
    return {true, std::max(1.0f, std::min<WORD>(wCp, 100) * 0.01f * BAR_WIDTH)};
}

SStatusBar CpOverBarLength(WORD wCp)
{
    if (wCp <= 100)
        return {false, 0};
    return {true, (wCp - 100) * 0.01f * BAR_WIDTH};
}
