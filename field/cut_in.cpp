/*
 * Plays cut-in pictures in the slots of g_CutIn, each with its own name, texture, timer and state.
 * ShowCutIn starts one in slot 0; UpdateCutIns and DrawCutIns then have to be called regularly to
 * move and paint it. The name outlives ReleaseCutIns, which lets RebuildCutIns load the same
 * picture again. Release comes first, because rebuilding overwrites the texture pointer without
 * freeing it.
 */
#include "field/cut_in.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/math_util.h"
#include "core/sound_effect.h"
#include "render/device_manager.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

CCutIn g_CutIn[CUT_IN_COUNT];

bool CCutIn::Load(const char* pszName)
{
    // Names come from scripts and battle data: one that does not fit is refused
    // rather than cut, so a wrong picture is never shown.
    if (!pszName || std::strlen(pszName) >= sizeof(m_szName)) {
        DebugPrintf("CCutIn: name too long [%.32s]\n", pszName ? pszName : "");
        return false;
    }
    std::snprintf(m_szName, sizeof(m_szName), "%s", pszName);
    ReleaseTexture();
    Rebuild();
    return true;
}

void CCutIn::Rebuild()
{
    DebugTrace("CCutIn::Rebuild( [%s] )\n", m_szName);
    // The longest accepted name has 15 characters, so with the 4-character suffix and the
    // terminator it needs 20 of these 24 bytes.
    char szEntry[CUT_IN_NAME_SIZE + 8];
    std::snprintf(szEntry, sizeof(szEntry), "%s._CH", m_szName);
    m_pTexture = nullptr;
    if (FAILED(LoadTextureLB_G32(szEntry, &m_pTexture, CUT_IN_ARCHIVE, D3DFMT_A1R5G5B5, 256, 256))) {
        DebugPrintf("CCutIn: Rebuild is Faiiled. [%s]\n", szEntry);
        m_pTexture = nullptr;
    }
}

void CCutIn::Open()
{
    m_fTimer = CUT_IN_STATE_MS;
    m_bState = CUT_IN_SLIDE_IN;
}

void CCutIn::SetPos(float x, float y)
{
    m_fX = x;
    m_fY = y;
}

void CCutIn::Update(float fDelta)
{
    if (m_bState == CUT_IN_CLOSED)
        return;
    m_fTimer -= fDelta;
    if (m_fTimer >= 0.0f)
        return;
    // The overshoot is not carried into the next state.
    switch (m_bState) {
    case CUT_IN_SLIDE_IN: m_bState = CUT_IN_FLASH; break;
    case CUT_IN_FLASH: m_bState = CUT_IN_HOLD; break;
    case CUT_IN_HOLD: m_bState = CUT_IN_SLIDE_OUT; break;
    default:
        // Close drops only the name and texture, so the state is set here to stop Draw.
        m_bState = CUT_IN_CLOSED;
        Close();
        return;
    }
    m_fTimer = CUT_IN_STATE_MS;
}

void CCutIn::Draw()
{
    if (m_bState == CUT_IN_CLOSED)
        return;
    // The timer counts down, so t runs from 1 to 0 and the second Lerp argument is the value a
    // state starts with. In the slide in, e goes from 640 at 500 ms through 336 at 250 ms to 32,
    // where the flash takes over.
    const float t = m_fTimer * 0.002f;
    float e = 0.0f, f = 0.0f, h = 0.0f;
    DWORD c = 0;
    switch (m_bState) {
    case CUT_IN_SLIDE_IN:
        e = Lerp(32.0f, 640.0f, t);
        f = Lerp(0.0f, 640.0f, t);
        h = 1.0f;
        c = 0xFFFFFFFF;
        break;
    case CUT_IN_FLASH: {
        e = Lerp(0.0f, 32.0f, t);
        h = CosineInterp(32.0f, 1.0f, t);
        // Copies one level into all four bytes: t = 0.5 gives 127, so c is 0x7F7F7F7F.
        const DWORD g = static_cast<DWORD>(static_cast<int>(t * 255.0f)) & 0xFF;
        c = g * 0x01010101u;
        break;
    }
    case CUT_IN_HOLD:
        e = Lerp(-16.0f, 0.0f, t);
        h = 32.0f;
        break;
    default:
        e = Lerp(-32.0f, -16.0f, t);
        h = CosineInterp(0.0f, 32.0f, t);
        break;
    }
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    g_TextureCache.SetTexture(0, m_pTexture);
    const float W = static_cast<float>(g_nScreenWidth);
    const float H = static_cast<float>(g_nScreenHeight);
    const float top = H * (m_fY - h) / 480.0f;
    const float bottom = H * (m_fY + h) / 480.0f;
    const float ms = static_cast<float>(g_FrameTimer.m_dwGameTime) * 0.01f;
    // Only the fraction is kept, so s stays below 1; s + 1 passes the texture edge and relies on
    // the wrap addressing set above.
    const float s = ms - std::floor(ms);
    const float fBand = W * f / 640.0f;
    DrawRect2D(fBand, top, fBand + W, bottom, s, 0.75f, s + 1.0f, 1.0f, 0xFFFFFFFF, c);
    // The 640-wide picture is stored as three 64-high rows, 256, 256 and 128 wide. These are the
    // row centres, so h = 32 shows a whole row (64 to 128 for i = 1) and a smaller h just its
    // middle.
    static const float kRowV[3] = {32.0f, 96.0f, 160.0f};
    for (int i = 0; i < 3; ++i) {
        const float x0 = W * (e + 256.0f * i) / 640.0f;
        const float x1 = W * (i == 2 ? e + 640.0f : e + 256.0f * (i + 1)) / 640.0f;
        DrawRect2D(x0, top, x1, bottom, 0.0f, (kRowV[i] - h) / 256.0f, i == 2 ? 0.5f : 1.0f,
                   (kRowV[i] + h) / 256.0f, 0xFFFFFFFF, c);
    }
}

void CCutIn::Close()
{
    m_szName[0] = '\0';
    ReleaseTexture();
}

void CCutIn::ReleaseTexture()
{
    if (m_pTexture)
        FreeTexture(&m_pTexture);
    m_pTexture = nullptr;
}

void ShowCutIn(const char* pszName)
{
    SoundEffectPlay(CUT_IN_SOUND, false, false, 0, false);
    CCutIn& c = g_CutIn[0];
    // A refused name shows like a missing picture: the band runs untextured.
    if (!c.Load(pszName))
        c.Close();
    c.Open();
    c.SetPos(0.0f, 200.0f);
}

void UpdateCutIns(float fDelta)
{
    for (CCutIn& c : g_CutIn)
        c.Update(fDelta);
}

void DrawCutIns()
{
    for (CCutIn& c : g_CutIn)
        c.Draw();
}

void CloseCutIns()
{
    for (CCutIn& c : g_CutIn)
        c.Close();
}

void ClearCutInNames()
{
    for (CCutIn& c : g_CutIn)
        c.ClearName();
}

void ReleaseCutIns()
{
    for (CCutIn& c : g_CutIn)
        c.ReleaseTexture();
}

void RebuildCutIns()
{
    for (CCutIn& c : g_CutIn)
        c.Rebuild();
}
