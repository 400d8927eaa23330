/*
 * Shows a place's name, with a subtitle above it if there is one, in a window that times itself.
 * Show reads both texts from the town table, sizes and centres the window and starts the opening
 * fade. Update then carries it through open, closing and closed by adding up scaled frame time,
 * and turns the fade level into the window's alpha. The party code reaches the window through the
 * installed hooks.
 */
#include "menu/location_window.h"

#include <algorithm>
#include <cstring>

#include "core/frame_timer.h"
#include "script/data_table.h"
#include "script/party.h"
#include "ui/window_manager.h"

CLocationWindow g_LocationWindow;

namespace {

// Only the pointer is kept, so the caller's array must outlive its use here.
const char* const* s_ppSubtitles = nullptr;
int s_nSubtitleCount = 0;

constexpr int kNameCellWidth = 8;      // font 2
constexpr int kSubtitleCellWidth = 6;  // font 1
constexpr int kNameFont = 2;
constexpr int kSubtitleFont = 1;

const char* FindSubtitle(BYTE byIndex)
{
    // The index counts from 1, so 1 reads entry 0. Index 0, one past the table and an empty text
    // give null, and callers need test nothing else.
    if (byIndex == 0 || !s_ppSubtitles || byIndex > s_nSubtitleCount)
        return nullptr;
    const char* p = s_ppSubtitles[byIndex - 1];
    return p && *p ? p : nullptr;
}

} // namespace

void SetLocationSubtitles(const char* const* ppTexts, int nCount)
{
    s_ppSubtitles = ppTexts;
    s_nSubtitleCount = ppTexts ? std::max(0, nCount) : 0;
}

CLocationWindow::CLocationWindow() : m_nPlace(0), m_fHold(0.0f), m_Name(), m_pszSubtitle(nullptr) {}

bool CLocationWindow::Show(int nPlace)
{
    // The record starts with the name; the byte after its terminator picks
    // the subtitle. Both must lie inside the table.
    const STableView& town = GetTextTable(T_TOWN);
    const BYTE* pRecord = GetTownData(nPlace);
    DWORD dwOffset = 0;
    const char* pszName = pRecord && town.OffsetOf(pRecord, &dwOffset) ? town.Text(dwOffset) : nullptr;
    if (!pszName || !*pszName)
        return false;
    // Copied: the text-table area is reloaded by some mini-games.
    m_Name = pszName;
    const size_t nNameLen = m_Name.size();
    // For a 6-byte name at offset 100 the terminator is at 106 and the subtitle byte at 107.
    m_pszSubtitle = FindSubtitle(town.Byte(dwOffset + static_cast<DWORD>(std::strlen(pszName)) + 1));
    m_nPlace = nPlace;

    int nColumns = static_cast<int>(nNameLen);
    if (m_pszSubtitle) {
        const int nSubBytes = static_cast<int>(std::strlen(m_pszSubtitle));
        // Widths are compared in pixels because the fonts differ: a 6-byte name takes 48, a
        // 12-byte subtitle 72, giving 72 / 8 = 9 columns. The division rounds down; the two
        // columns added below cover the remainder.
        if (nColumns * kNameCellWidth < nSubBytes * kSubtitleCellWidth)
            nColumns = nSubBytes * kSubtitleCellWidth / kNameCellWidth;
    }
    SetFontSize(kNameFont);
    SetGeometry(0, 58, nColumns + 2, 1);
    if (m_pszSubtitle) {
        m_nHeight += 12;
        m_nOuterHeight += 6;
    } else {
        m_nHeight += 4;
    }
    // Needs the outer width, so it follows SetGeometry.
    m_fX = static_cast<float>((640 - m_nOuterWidth) / 2);
    // Assigned, not added: closing or closed bits from an earlier place must go, or Update would
    // keep fading out or do nothing.
    m_wState = WINDOW_OPENING | WINDOW_DIRTY;
    m_fFadeLevel = 0.0f;
    AddWindow(this, 0, 0);
    m_wState |= WINDOW_READY;
    m_fHold = 0.0f;
    return true;
}

void CLocationWindow::Update()
{
    if (m_wState & WINDOW_CLOSED)
        return;
    // The rate scales the hold as well as the fades: at 0.5 the 3000 lasts 6000 ms.
    const float dt = static_cast<float>(g_FrameTimer.m_dwLastCount) * m_fFadeRate;
    // Tested before WINDOW_OPEN, which stays set during the fade-out; the other order would never
    // reach this branch.
    if (m_wState & WINDOW_CLOSING) {
        m_fFadeLevel -= dt;
        if (m_fFadeLevel <= 0.0f) {
            m_fFadeLevel = 0.0f;
            m_wState = static_cast<WORD>((m_wState & ~(WINDOW_OPENING | WINDOW_OPEN)) | WINDOW_CLOSED);
        }
    } else if (m_wState & WINDOW_OPEN) {
        m_fHold += dt;
        if (m_fHold > LOCATION_HOLD_MS) {
            m_fFadeLevel = 255.0f;
            m_wState |= WINDOW_CLOSING;
        }
    } else if (m_wState & WINDOW_OPENING) {
        m_fFadeLevel += dt;
        if (m_fFadeLevel >= 255.0f) {
            m_fFadeLevel = 255.0f;
            m_wState |= WINDOW_OPEN;
        }
    }
    // The level must stay within 0 to 255 to fit the alpha byte, hence the clamps above.
    m_dwColor = (static_cast<DWORD>(m_fFadeLevel) << 24) | 0xFFFFFF;
    m_fFadeFraction = m_fFadeLevel / 256.0f;
}

void CLocationWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const int nNameWidth = static_cast<int>(m_Name.size()) * kNameCellWidth;
    if (m_pszSubtitle) {
        m_nFontSize = kSubtitleFont;  // the text size only: row metrics stay
        PutText((m_nWidth - static_cast<int>(std::strlen(m_pszSubtitle)) * kSubtitleCellWidth) / 2, 0,
                m_pszSubtitle, 1, 0);
        m_nFontSize = kNameFont;
        PutText((m_nWidth - nNameWidth) / 2, 12, m_Name.c_str(), 0, 0);
    } else {
        PutText((m_nWidth - nNameWidth) / 2, 4, m_Name.c_str(), 0, 0);
    }
}

void InstallLocationWindowHooks()
{
    SLocationWindowHooks h;
    h.pfnIsShowing = [] { return g_LocationWindow.IsOpen(); };
    h.pfnGetPlace = [] { return g_LocationWindow.m_nPlace; };
    h.pfnClose = [] { g_LocationWindow.Close(); };
    h.pfnShow = [](int nPlace) { g_LocationWindow.Show(nPlace); };
    SetLocationWindowHooks(h);
}
