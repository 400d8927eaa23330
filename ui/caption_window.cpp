/*
 * Shows a one-line caption at the top centre and up to 16 name captions that follow field
 * characters. Both kinds size themselves from their text and open through ShowAtTop; a name
 * caption is then moved by FollowCharacter on each Draw. The game state is read through a table of
 * hooks, which are tested for null before use.
 */
#include "ui/caption_window.h"

#include <cstring>

#include "ui/caption_anchor.h"
#include "ui/help_window.h"
#include "ui/window_manager.h"

CCaptionWindow g_CaptionWindow;
CNameCaption g_NameCaptions[NAME_CAPTION_COUNT];

namespace {

SNameCaptionHooks s_NameCaptionHooks{};
VRN_REGISTER_HOOK_TABLE(s_NameCaptionHooks);

// Placed at the top centre, unfolding from its middle line.
void ShowAtTop(CWindow& w)
{
    // Reads the outer size, so SetGeometry must come first. A height of 48 puts the middle line at
    // 16 + 24 = 40, where the zoom rectangle starts with no height.
    w.m_fX = static_cast<float>(320 - w.m_nOuterWidth / 2);
    w.m_fY = 16.0f;
    w.m_dwColor = 0xFFFFFFFF;
    const float fMiddle = 16.0f + static_cast<float>(w.m_nOuterHeight / 2);
    w.m_fZoomRect[0] = w.m_fX;
    w.m_fZoomRect[1] = fMiddle;
    w.m_fZoomRect[2] = w.m_fX + static_cast<float>(w.m_nOuterWidth);
    w.m_fZoomRect[3] = fMiddle;
    AddWindow(&w, 1, 0);
    w.Open(false, false, true);
    w.m_wState |= WINDOW_ZOOM;
}

int TextColumns(const char* pszText)
{
    // One column per byte: a double-byte character takes two.
    return static_cast<int>(std::strlen(pszText));
}

} // namespace

void SetNameCaptionHooks(const SNameCaptionHooks& hooks)
{
    s_NameCaptionHooks = hooks;
}

const SNameCaptionHooks& GetNameCaptionHooks() { return s_NameCaptionHooks; }

void CCaptionWindow::Update()
{
    UpdateFadeWithoutDimming(this);
}

void CCaptionWindow::Show(const char* pszText)
{
    if (!pszText)
        return;
    m_bTallLines = 0;
    SetGeometry(0, 0, TextColumns(pszText), 1);
    SetText(pszText);
    ShowAtTop(*this);
}

void CNameCaption::Update()
{
    if (m_wState & WINDOW_CLOSED)
        return;
    if (m_wState & WINDOW_CLOSING) {
        // Plain assignment drops the open and zoom bits too. Clearing the top byte of the colour
        // sets its alpha to 0.
        m_wState = WINDOW_CLOSED;
        m_fFadeLevel = 0.0f;
        m_dwColor &= 0x00FFFFFF;
        m_fFadeFraction = 0.0f;
    } else if (!(m_wState & WINDOW_OPEN)) {
        m_wState |= WINDOW_OPEN;
        m_fFadeLevel = 255.0f;
        m_dwColor = 0xFFFFFFFF;
        m_fFadeFraction = 0.99609375f;
    }
}

void CNameCaption::Show(SFieldChr* pChr, SFieldChr* pNameRecord)
{
    if (IsWindowListed(this))
        return;
    const char* pszName = (pNameRecord && s_NameCaptionHooks.pfnGetName) ? s_NameCaptionHooks.pfnGetName(pNameRecord) : nullptr;
    if (!pszName)
        return;
    // The record is kept by pointer and used again on each Draw, so it must stay valid while the
    // caption is shown.
    m_pFieldChr = pChr;
    SetFontSize(1);
    m_bTallLines = 0;
    SetGeometry(0, 0, TextColumns(pszName), 1);
    SetText(pszName);
    ShowAtTop(*this);
}

void CNameCaption::FollowCharacter()
{
    if (!m_pFieldChr || !s_NameCaptionHooks.pfnGetFieldChr || !s_NameCaptionHooks.pfnGetPosition || !s_NameCaptionHooks.pfnGetViewProj)
        return;
    const SFieldChr* pLeader = s_NameCaptionHooks.pfnGetFieldChr(0);
    D3DXMATRIX view, proj;
    // Without a leader or a view the caption stays where it was last put, at first the top centre.
    if (!pLeader || !s_NameCaptionHooks.pfnGetViewProj(&view, &proj))
        return;
    const D3DXVECTOR3 anchor =
        GetNameCaptionAnchor(s_NameCaptionHooks.pfnGetPosition(m_pFieldChr), s_NameCaptionHooks.pfnGetPosition(pLeader));
    const D3DXVECTOR3 p = ProjectNameCaptionAnchor(anchor, view, proj);
    PlaceNameCaption(p.x, p.y, m_nOuterWidth, m_nOuterHeight, &m_fX, &m_fY);
}

void CNameCaption::Draw()
{
    CreateImage();
    // Moves the window before the background and text are drawn, so both use the same position.
    FollowCharacter();
    DrawBackground();
    DrawContents();
    UnlockSurface();
    Blit(m_fX + 16.0f, m_fY + 16.0f);
}

void ShowNameCaptions()
{
    if (!s_NameCaptionHooks.pfnGetFieldChr || !s_NameCaptionHooks.pfnGetCaptionMarker)
        return;
    int nNext = 0;
    for (int i = NAME_CAPTION_FIRST_CHR; i < FIELD_CHR_COUNT && nNext < NAME_CAPTION_COUNT; ++i) {
        SFieldChr* pChr = s_NameCaptionHooks.pfnGetFieldChr(i);
        // A slot is used up even when Show returns early for a missing name or a listed caption. A
        // second call therefore leaves shown captions with their characters.
        if (pChr && s_NameCaptionHooks.pfnGetCaptionMarker(pChr) == NAME_CAPTION_MARKER)
            g_NameCaptions[nNext++].Show(pChr, pChr);
    }
}

void HideNameCaptions()
{
    // The number of slots in use is not kept, so all 16 are gone through.
    for (CNameCaption& caption : g_NameCaptions)
        RemoveWindow(&caption);
}
