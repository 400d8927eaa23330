/*
 * Holds the fog colour, range and density in a parameter block that can be swapped, and sends them
 * to the device through the state cache. Set, FadeTo and Update change only the block or the
 * fade's own values; Enable and Apply copy the block to the render states, so a change shows after
 * the next such call.
 */
#include "render/fog.h"

#include <cstring>

#include "render/state_cache.h"

namespace {
constexpr SFogParam kDefaultFog = {0xFFFFFFFF, 20.0f, 120.0f, 0.0f};
SFogParam g_DefaultFogParam = kDefaultFog;

// Copies the bits rather than converting, as float render states travel in a DWORD: 1.0f gives
// 0x3F800000, where a cast would give 1.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}
}  // namespace

CFog g_Fog;

CFog::CFog()
{
    Reset();
}

void CFog::Reset()
{
    // Set and fades can write into the default block, so its values are restored as well.
    g_DefaultFogParam = kDefaultFog;
    m_bFading = 0;
    m_fDuration = 0.0f;
    m_fElapsed = 0.0f;
    m_Origin = kDefaultFog;
    m_fTargetStart = 20.0f;
    m_fTargetEnd = 120.0f;
    m_fDefaultStart = 20.0f;
    m_fDefaultEnd = 120.0f;
    m_pParam = &g_DefaultFogParam;
}

void CFog::Set(DWORD dwColor, float fStart, float fEnd, float fDensity)
{
    if (!m_pParam)
        return;
    m_pParam->m_dwColor = dwColor;
    m_pParam->m_fStart = fStart;
    m_pParam->m_fEnd = fEnd;
    m_pParam->m_fDensity = fDensity;
}

void CFog::Enable()
{
    if (!m_pParam)
        return;
    CacheSetRenderState(D3DRS_FOGENABLE, TRUE);
    CacheSetRenderState(D3DRS_FOGCOLOR, m_pParam->m_dwColor);
    CacheSetRenderState(D3DRS_FOGDENSITY, FloatBits(m_pParam->m_fDensity));
    CacheSetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    CacheSetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    CacheSetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
}

void CFog::Apply()
{
    if (!m_pParam)
        return;
    CacheSetRenderState(D3DRS_FOGSTART, FloatBits(m_pParam->m_fStart));
    CacheSetRenderState(D3DRS_FOGEND, FloatBits(m_pParam->m_fEnd));
}

void CFog::FadeTo(float fStart, float fEnd, DWORD dwMs)
{
    if (!m_pParam)
        return;
    m_fTargetStart = fStart == 0.0f ? m_fDefaultStart : fStart;
    m_fTargetEnd = fEnd == 0.0f ? m_fDefaultEnd : fEnd;
    if (dwMs == 0) {
        m_pParam->m_fStart = m_fTargetStart;
        m_pParam->m_fEnd = m_fTargetEnd;
        m_bFading = 0;
        return;
    }
    m_bFading = 1;
    m_fDuration = static_cast<float>(dwMs);
    m_fElapsed = 0.0f;
    // The fade starts from the current range, so one begun in the middle of another does not jump.
    m_Origin = *m_pParam;
}

void CFog::Update(float fElapsedMs)
{
    if (!m_bFading || !m_pParam || m_fDuration == 0.0f)
        return;
    m_fElapsed += fElapsedMs;
    float t = m_fElapsed / m_fDuration;
    if (t >= 1.0f) {
        t = 1.0f;
        m_bFading = 0;
    }
    // Interpolates from the origin, not the last value: 20 to 120 at t 0.5 gives 70.
    m_pParam->m_fStart = m_Origin.m_fStart + (m_fTargetStart - m_Origin.m_fStart) * t;
    m_pParam->m_fEnd = m_Origin.m_fEnd + (m_fTargetEnd - m_Origin.m_fEnd) * t;
}

void SetFogRangeUnit()
{
    // Linear fog is (end - d) / (end - start), so 1 and 0 make the factor d itself.
    CacheSetRenderState(D3DRS_FOGSTART, FloatBits(1.0f));
    CacheSetRenderState(D3DRS_FOGEND, FloatBits(0.0f));
}

void FogOn()
{
    CacheSetRenderState(D3DRS_FOGENABLE, TRUE);
}

void FogOff()
{
    CacheSetRenderState(D3DRS_FOGENABLE, FALSE);
}
