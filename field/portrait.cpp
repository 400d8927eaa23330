/*
 * Keeps a fixed set of portrait sprites and the order in which they overlap. OpenPortrait fills a
 * slot and puts it in front; moving, updating and drawing go through the order list, so a slot
 * outside it is left alone. Textures can be released and rebuilt while the sprites keep their
 * state, because each portrait remembers its name, source and format.
 */
#include "field/portrait.h"

#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "render/blend_mode.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

CPortrait g_Portraits[PORTRAIT_COUNT];
// Pointers into g_Portraits, front first and without gaps; null marks the unused tail.
CPortrait* g_pPortraitOrder[PORTRAIT_COUNT];

CPortrait::CPortrait()
    : m_pTexture(nullptr), m_szName{}, m_byId(0), m_byLayer(0), m_nSource(0), m_nFormat(0), m_wPicWidth(0),
      m_wPicHeight(0)
{
}

void CPortrait::Reset()
{
    // The reference is given back before the pointer is cleared, or it would be lost.
    if (m_pTexture)
        g_TextureCache.DropRef(&m_pTexture);
    Clear();
    m_pTexture = nullptr;
    std::memset(m_szName, 0, sizeof(m_szName));
    m_byId = 0;
    m_byLayer = 0;
    m_nSource = 0;
    m_nFormat = 0;
    m_wPicWidth = 0;
    m_wPicHeight = 0;
}

bool CPortrait::Create(int nSlot, SHORT nLeft, SHORT nTop, SHORT nRight, SHORT nBottom, SHORT x, SHORT y,
                       WORD wPicWidth, WORD wPicHeight, float u0, float v0, float u1, float v1, DWORD dwColor,
                       INT nSource, INT nFormat, const char* pszName)
{
    if (!pszName || std::strlen(pszName) >= sizeof(m_szName)) {
        DebugPrintf("CPortrait2::Create: picture name too long\n");
        return false;
    }
    // A size of 0 becomes 1 to avoid dividing by zero; the coordinates then pass through
    // unchanged.
    const float w = wPicWidth ? static_cast<float>(wPicWidth) : 1.0f;
    const float h = wPicHeight ? static_cast<float>(wPicHeight) : 1.0f;
    // Texture coordinates arrive in texels: 64 on a width of 256 becomes 0.25.
    Set(nLeft, nTop, nRight, nBottom, u0 / w, v0 / h, u1 / w, v1 / h, dwColor, 0);
    m_Sprite.SetPos(x, y);
    std::snprintf(m_szName, sizeof(m_szName), "%s", pszName);
    m_nSource = nSource;
    m_nFormat = nFormat;
    m_wPicWidth = wPicWidth;
    m_wPicHeight = wPicHeight;
    m_byId = static_cast<BYTE>(nSlot);
    m_byLayer = 0;
    if (!Rebuild())
        return false;
    D3DSURFACE_DESC desc = {};
    // When the loaded texture has another size, the uv is worked out again from the real one:
    // texel 128 is 0.5 of the stated 256 but 0.25 of an actual 512.
    if (SUCCEEDED(m_pTexture->GetLevelDesc(0, &desc)) && desc.Width && desc.Height &&
        (desc.Width != wPicWidth || desc.Height != wPicHeight)) {
        const float rw = static_cast<float>(desc.Width), rh = static_cast<float>(desc.Height);
        m_Sprite.SetUV(u0 / rw, v0 / rh, u1 / rw, v1 / rh);
    }
    return true;
}

bool CPortrait::Rebuild()
{
    HRESULT hr;
    // Drops the old pointer without releasing it, so ReleasePortraitTextures or Reset has to come
    // first.
    m_pTexture = nullptr;
    // The source picks the loader: -1 reads a file below the data directory, a name containing
    // "._DS" goes through LoadTextureLB, and the rest load with the stored format and size.
    if (m_nSource == -1) {
        char szPath[MAX_PATH];
        std::snprintf(szPath, sizeof(szPath), "%s%s", g_szDataDir, m_szName);
        hr = g_TextureCache.LoadTexture(1, szPath, &m_pTexture, static_cast<D3DFORMAT>(m_nFormat));
    } else if (std::strstr(m_szName, "._DS")) {
        hr = g_TextureCache.LoadTextureLB(1, m_szName, &m_pTexture, m_nSource, 0);
    } else {
        hr = LoadTextureLB_G32(m_szName, &m_pTexture, m_nSource, static_cast<D3DFORMAT>(m_nFormat), m_wPicWidth,
                               m_wPicHeight);
    }
    if (FAILED(hr) || !m_pTexture) {
        m_pTexture = nullptr;
        DebugPrintf("CPortrait2::Create( %s ): LoadTexture is Failed.\n", m_szName);
        return false;
    }
    return true;
}

CPortrait* FindPortrait(int nId, int* pnOrder)
{
    // Searches the order list, so only opened portraits are found. pnOrder is written only on a
    // hit.
    for (int i = 0; i < PORTRAIT_COUNT; ++i) {
        if (g_pPortraitOrder[i] && g_pPortraitOrder[i]->m_byId == nId) {
            if (pnOrder)
                *pnOrder = i;
            return g_pPortraitOrder[i];
        }
    }
    return nullptr;
}

namespace {

void RemoveFromOrder(int nPos)
{
    // Closes the gap by moving later entries forward, then empties the last place, which would
    // otherwise hold a duplicate.
    for (int i = nPos; i + 1 < PORTRAIT_COUNT; ++i)
        g_pPortraitOrder[i] = g_pPortraitOrder[i + 1];
    g_pPortraitOrder[PORTRAIT_COUNT - 1] = nullptr;
}

bool PutInFront(CPortrait* p)
{
    // A full list is refused rather than pushing out the rearmost portrait.
    if (g_pPortraitOrder[PORTRAIT_COUNT - 1])
        return false;
    // Shifts from the back so that no entry is overwritten before it is copied.
    for (int i = PORTRAIT_COUNT - 1; i > 0; --i)
        g_pPortraitOrder[i] = g_pPortraitOrder[i - 1];
    g_pPortraitOrder[0] = p;
    return true;
}

void DrawLayer(BYTE byLayer)
{
    SetBlendMode(0x22, 0);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    // Goes from back to front, so entry 0 is drawn last and lies on top.
    for (int i = PORTRAIT_COUNT - 1; i >= 0; --i) {
        CPortrait* p = g_pPortraitOrder[i];
        if (!p || p->m_byLayer != byLayer)
            continue;
        g_TextureCache.SetTexture(0, p->m_pTexture);
        p->Draw();
    }
}

} // namespace

bool OpenPortrait(int nSlot, SHORT nLeft, SHORT nTop, SHORT nRight, SHORT nBottom, SHORT x, SHORT y, WORD wPicWidth,
                  WORD wPicHeight, float u0, float v0, float u1, float v1, DWORD dwColor, INT nSource, INT nFormat,
                  const char* pszName)
{
    if (nSlot < 0 || nSlot >= PORTRAIT_COUNT || !pszName || std::strlen(pszName) >= PORTRAIT_NAME_SIZE)
        return false;
    // Takes the slot out of the order first, which prevents a second entry for it and leaves room
    // for PutInFront.
    ClosePortrait(nSlot);
    CPortrait& p = g_Portraits[nSlot];
    const bool bOk = p.Create(nSlot, nLeft, nTop, nRight, nBottom, x, y, wPicWidth, wPicHeight, u0, v0, u1, v1,
                              dwColor, nSource, nFormat, pszName);
    // The portrait joins the order even when its picture failed to load, so RebuildPortraits will
    // reach it.
    PutInFront(&p);
    return bOk;
}

void ClosePortrait(int nId)
{
    if (nId == -1) {
        // Resets all slots, not just the ordered ones, and then empties the order.
        for (CPortrait& p : g_Portraits)
            p.Reset();
        for (CPortrait*& p : g_pPortraitOrder)
            p = nullptr;
        return;
    }
    int nPos = 0;
    if (CPortrait* p = FindPortrait(nId, &nPos)) {
        RemoveFromOrder(nPos);
        p->Reset();
    }
}

void MovePortrait(int nId, int nKind, INT a, INT b, INT nMs)
{
    int nPos = 0;
    CPortrait* p = FindPortrait(nId, &nPos);
    if (!p)
        return;
    // Positions, scales and angles come in thousandths: 1500 means 1.5. Kinds 2 and 3 take their
    // duration from b instead of nMs, and kind 3 reads a as a raw colour.
    const float fa = static_cast<float>(a) / 1000.0f, fb = static_cast<float>(b) / 1000.0f;
    const float fMs = static_cast<float>(nMs);
    switch (nKind) {
    case 0: p->MoveTo(fa, fb, fMs, false); break;
    case 7: p->MoveTo(fa, fb, fMs, true); break;
    case 1: p->ScaleTo(fa, fb, fMs, false); break;
    case 2: p->RotateTo(fa, static_cast<float>(b)); break;
    case 3: p->ColorTo(static_cast<DWORD>(a), static_cast<float>(b)); break;
    case 4:
        // Removing first frees the last place, so putting it in front cannot fail.
        RemoveFromOrder(nPos);
        PutInFront(p);
        break;
    default: break;
    }
}

bool IsPortraitMoving(int nId, BYTE byWhich)
{
    if (nId == -1) {
        for (CPortrait* p : g_pPortraitOrder)
            if (p && p->IsAnimating(byWhich))
                return true;
        return false;
    }
    const CPortrait* p = FindPortrait(nId, nullptr);
    // An unknown id counts as not moving.
    return p && p->IsAnimating(byWhich);
}

void UpdatePortraits(float fMs)
{
    for (CPortrait* p : g_pPortraitOrder)
        if (p)
            p->Update(fMs);
}

void DrawPortraits() { DrawLayer(0); }
void DrawPortraitsFront() { DrawLayer(1); }

void ReleasePortraitTextures()
{
    // Visits all slots, while the rebuild below visits only those in the order.
    for (CPortrait& p : g_Portraits)
        if (p.m_pTexture)
            g_TextureCache.ReleaseTexture(&p.m_pTexture);
}

void RebuildPortraits()
{
    for (CPortrait* p : g_pPortraitOrder)
        if (p)
            p->Rebuild();
}

void ResetPortraits() { ClosePortrait(-1); }
