/*
 * Runs a place-name banner as a timed sequence over three sprites that share one 256 x 256
 * texture. Open ends the running banner, loads the picture, cuts the sprites from it and starts
 * the sequence; Update then needs the elapsed milliseconds on each call and closes the banner once
 * its lines have faded. Release gives up the texture but keeps name and stage, so that Rebuild can
 * load it again and the banner can go on.
 */
#include "field/place_name.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "render/state_cache.h"
#include "render/texture_cache.h"

CPlaceName g_PlaceName;

namespace {

constexpr DWORD kOpaque = 0xFFFFFFFF;
// White at zero alpha, so a fade to or from kOpaque changes only the alpha.
constexpr DWORD kClear = 0x00FFFFFF;

// Slides in: fade to opaque, move by dx eased, 0.95 back to full size.
void SlideIn(CSprite& s, float dx)
{
    s.ColorTo(kOpaque, 1000.0f);
    s.MoveBy(dx, 0.0f, 1500.0f, true);
    // A duration of 0 sets the small size at once and has to come before the slow growth.
    s.ScaleTo(0.95f, 0.95f, 0.0f, false);
    s.ScaleTo(1.0f, 1.0f, 1000.0f, false);
}

void FadeOut(CSprite& s)
{
    s.ColorTo(kClear, 1000.0f);
    s.ScaleTo(0.95f, 0.95f, 1000.0f, false);
}

} // namespace

CPlaceName::CPlaceName() : m_pTexture(nullptr), m_szName{}, m_byStage(0), m_fClock(0), m_nX(0), m_nY(0) {}

bool CPlaceName::Rebuild()
{
    // With no name stored there is nothing to load, which counts as success.
    if (m_szName[0] == 0)
        return true;
    // Overwrites the pointer without giving the texture back, so that has to happen first, as Open
    // does through Close.
    m_pTexture = nullptr;
    if (FAILED(LoadTextureLB_G32(m_szName, &m_pTexture, PLACE_NAME_ARCHIVE, D3DFMT_A4R4G4B4, 256, 256)) ||
        !m_pTexture) {
        m_pTexture = nullptr;
        return false;
    }
    return true;
}

bool CPlaceName::Open(INT x, INT y, const char* pszName, int nRow, float fDelayMs)
{
    if (!pszName || std::strlen(pszName) >= sizeof(m_szName) || nRow < 0 || nRow > 2)
        return false;
    Close();
    std::snprintf(m_szName, sizeof(m_szName), "%s", pszName);
    if (!Rebuild()) {
        // Forgets the failed name, so a later Rebuild does not try it again.
        m_szName[0] = 0;
        return false;
    }
    m_byStage = 1;
    m_fClock = fDelayMs;
    m_nX = x;
    m_nY = y;
    // Each row takes 80 texels, 48 for the name and 32 for the subtitle: row 1 spans 80 to 128 and
    // 128 to 160.
    const float fNameY = static_cast<float>(nRow * 80), fSubY = fNameY + 48.0f;
    m_Name.Set(-128, -24, 128, 24, 0.0f, fNameY / 256.0f, 1.0f, (fNameY + 48.0f) / 256.0f, kClear, 0);
    m_Sub.Set(-128, -16, 128, 16, 0.0f, fSubY / 256.0f, 1.0f, (fSubY + 32.0f) / 256.0f, kClear, 0);
    m_Band.Set(-128, -40, 128, 40, 0.0f, 0.625f, 1.0f, 0.9375f, kClear, 0);
    // The name starts 40 to the left and the subtitle 40 to the right; the slides of +40 and -40
    // bring both to x.
    m_Name.m_Sprite.SetPos(static_cast<SHORT>(x - 40), static_cast<SHORT>(y));
    m_Sub.m_Sprite.SetPos(static_cast<SHORT>(x + 40), static_cast<SHORT>(y + 30));
    m_Band.m_Sprite.SetPos(static_cast<SHORT>(x), static_cast<SHORT>(y + 16));
    for (CSprite* s : {&m_Name, &m_Sub, &m_Band})
        s->m_Sprite.SetScale(1.0f, 1.0f);
    return true;
}

void CPlaceName::Update(float fMs)
{
    // A wait that runs out goes on into the next stage in the same call;
    // the time past its end counts towards the next wait.
    if (m_byStage >= 1 && m_byStage <= 6)
        m_fClock -= fMs;
    for (bool bMore = true; bMore;) {
        bMore = false;
        switch (m_byStage) {
        case 1:
            m_byStage = 2;
            bMore = true;
            break;
        case 2:
            if (m_fClock <= 0.0f) {
                SlideIn(m_Name, 40.0f);
                m_Band.ColorTo(kOpaque, 1000.0f);
                m_byStage = 4;
                // Adding keeps the overshoot: a clock at -30 becomes 470. From the end of the
                // delay, the subtitle follows at 500 ms, the name fades at 2500 and the subtitle
                // at 3000.
                m_fClock += 500.0f;
                bMore = true;
            }
            break;
        case 4:
            if (m_fClock <= 0.0f) {
                SlideIn(m_Sub, -40.0f);
                m_byStage = 5;
                m_fClock += 2000.0f;
                bMore = true;
            }
            break;
        case 5:
            if (m_fClock <= 0.0f) {
                FadeOut(m_Name);
                m_byStage = 6;
                m_fClock += 500.0f;
                bMore = true;
            }
            break;
        case 6:
            if (m_fClock <= 0.0f) {
                FadeOut(m_Sub);
                m_Band.ColorTo(kClear, 1000.0f);
                m_byStage = 7;
            }
            break;
        case 7:
            // The band needs no test, as its fade starts together with the subtitle's and lasts as
            // long.
            if (!m_Name.IsAnimating(255) && !m_Sub.IsAnimating(255))
                Close();
            break;
        default:
            break;
        }
    }
    // Runs after the stage changes, so an animation started in this call already receives this
    // step.
    m_Name.Update(fMs);
    m_Sub.Update(fMs);
    m_Band.Update(fMs);
}

void CPlaceName::Draw()
{
    if (m_byStage == 0)
        return;
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    g_TextureCache.SetTexture(0, m_pTexture);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    m_Band.Draw();
    m_Name.Draw();
    m_Sub.Draw();
}

void CPlaceName::Close()
{
    // The band's sprite and the stored name survive a Close; Reset clears those too.
    m_Name.Clear();
    m_Sub.Clear();
    if (m_pTexture)
        g_TextureCache.DropRef(&m_pTexture);
    m_pTexture = nullptr;
    m_byStage = 0;
}

void CPlaceName::Reset()
{
    Close();
    m_Band.Clear();
    m_szName[0] = 0;
    m_fClock = 0;
}

void CPlaceName::Release()
{
    if (m_pTexture)
        g_TextureCache.ReleaseTexture(&m_pTexture);
    m_pTexture = nullptr;
}
