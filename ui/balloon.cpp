// The balloon pool: which pool window a speaker gets, and where a balloon
// stands next to its speaker.
#include <algorithm>
#include <cmath>

#include "core/debug_log.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

// On false, PlaceAtSpeaker leaves the window where it is.
bool GetSpeakerPosition(const SFieldChr* pChr, D3DXVECTOR3* pPos);

namespace {

// The world point on the 640 x 480 virtual screen.
D3DXVECTOR3 ProjectVirtual(const D3DXVECTOR3& p)
{
    D3DXVECTOR3 s;
    ProjectToScreen(&p, &s, nullptr);
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    // Scales back-buffer pixels to virtual ones: at 1280 x 960, x = 640 becomes 320. A zero size
    // skips the division.
    if (w > 0 && h > 0) {
        s.x = s.x * 640.0f / static_cast<float>(w);
        s.y = s.y * 480.0f / static_cast<float>(h);
    }
    return s;
}

bool UsesHead(int nType) { return nType == 1 || nType == 2 || nType == 5 || nType == 11; }

}  // namespace

// A negative placement means there is nothing to do, 0 means choose one here, and a positive one
// is used as given. The choice is written back to m_nPlacement, so with m_bKeepPlacement set later
// calls follow the speaker without choosing a side again.
void CMessageWindow::PlaceAtSpeaker()
{
    D3DXVECTOR3 p;
    if (m_Text.m_nPlacement < 0 || !GetSpeakerPosition(m_pSpeaker, &p))
        return;
    const float fHead = 2.2f;
    if (m_Text.m_nPlacement == 0) {
        const D3DXVECTOR3 F = ProjectVirtual(p);
        const D3DXVECTOR3 H = ProjectVirtual(D3DXVECTOR3(p.x, p.y + fHead, p.z));
        int c;
        if (F.x < 32.0f)
            c = 7;
        else if (F.x > 608.0f)
            c = 8;
        else if (F.x < 304.0f)
            c = 1;
        else if (F.x <= 336.0f)
            c = 3;
        else
            c = 2;
        // In the middle of the screen the window's height decides. With an outer height of 100,
        // feet at 240 and head at 150 put it above; feet at 300 leave room below (400 <= 496);
        // feet at 400 do not, so it goes above.
        bool bAbove;
        if (H.y > 480.0f)
            bAbove = false;
        else if (H.y < 32.0f)
            bAbove = true;
        else if (F.y < 248.0f && H.y > static_cast<float>(m_nOuterHeight - 32))
            bAbove = true;
        else
            bAbove = !(F.y + static_cast<float>(m_nOuterHeight) <= 496.0f);
        // Column 3 only marks the centre here and turns into 5 or 6. The others keep their number
        // above and gain 2 below, so 1 becomes 3 and 8 becomes 10.
        m_Text.m_nPlacement = bAbove ? (c == 3 ? 5 : c) : (c == 3 ? 6 : c + 2);
    }
    const int t = m_Text.m_nPlacement;
    D3DXVECTOR3 S = ProjectVirtual(UsesHead(t) ? D3DXVECTOR3(p.x, p.y + fHead, p.z) : p);
    // No number (a speaker behind the camera): the middle of the screen.
    if (!std::isfinite(S.x))
        S.x = 320.0f;
    if (!std::isfinite(S.y))
        S.y = 240.0f;
    PlaceAt(t, S.x, S.y, UsesHead(t));
    // Going back to -1 makes the placement a one-time act: the next call returns at once.
    if (!m_Text.m_bKeepPlacement)
        m_Text.m_nPlacement = -1;
}

// Starts from a window centred on fX, then shifts it and sets the two state bits by type. Types 1
// to 4 move sideways by half the width less 32: a window 200 wide moves 68, so its near edge ends
// 32 past the speaker.
void CMessageWindow::PlaceAt(int nPlacement, float fX, float fY, bool bAbove)
{
    const int t = nPlacement;
    float x = fX - static_cast<float>(m_nOuterWidth / 2);
    const float y = bAbove ? fY - static_cast<float>(m_nHeight) - 48.0f : fY + 20.0f;
    // The two bits together encode four cases, so each branch settles both and nothing lingers
    // from an earlier placement.
    WORD& ms = m_Text.m_wMsgState;
    const float fShift = static_cast<float>(m_nOuterWidth / 2 - 32);
    switch (t) {
    case 1:
    case 3:
        ms = static_cast<WORD>((ms | MSG_TAIL_LEFT) & ~MSG_FACE_RIGHT);
        x -= fShift;
        break;
    case 2:
    case 4:
        ms = static_cast<WORD>((ms | MSG_FACE_RIGHT) & ~MSG_TAIL_LEFT);
        x += fShift;
        break;
    case 5:
    case 6: ms = static_cast<WORD>((ms | MSG_TAIL_LEFT) & ~MSG_FACE_RIGHT); break;
    case 7:
    case 9: ms = static_cast<WORD>(ms & ~(MSG_TAIL_LEFT | MSG_FACE_RIGHT)); break;
    case 8:
    case 10: ms = static_cast<WORD>(ms | MSG_TAIL_LEFT | MSG_FACE_RIGHT); break;
    case 11:
    case 12: ms = static_cast<WORD>((ms | MSG_FACE_RIGHT) & ~MSG_TAIL_LEFT); break;
    default: break;
    }
    SetPosition(x, y);
    // Taken from the speaker's point, not from the window's x, so the sideways shift does not move
    // the tail.
    m_fTailX = fX - 8.0f;
    const bool bBottomTail = t == 1 || t == 2 || t == 5 || t == 9 || t == 10 || t == 11;
    m_wTailSide = bBottomTail ? 2 : 1;
    // Both corners get the same point, an empty rectangle at the speaker.
    m_fZoomRect[0] = m_fZoomRect[2] = fX;
    m_fZoomRect[1] = m_fZoomRect[3] = bBottomTail ? fY + 48.0f : fY;
}

// Looks first for the window this speaker already has on show, then for the first unlisted one, so
// a new line replaces the speaker's old one instead of opening a second balloon. A null speaker
// matches a listed window whose speaker is null.
const BYTE* ShowMessage(SFieldChr* pSpeaker, const char* pszName, const char* pszText, const char* pszTextEnd)
{
    for (CMessageWindow& w : g_MessagePool)
        if (IsWindowListed(&w) && w.m_pSpeaker == pSpeaker) {
            RemoveWindow(&w);
            return w.Start(pSpeaker, pszName, pszText, MESSAGE_DEFAULT_DELAY, false, pszTextEnd);
        }
    for (CMessageWindow& w : g_MessagePool)
        if (!IsWindowListed(&w))
            return w.Start(pSpeaker, pszName, pszText, MESSAGE_DEFAULT_DELAY, false, pszTextEnd);
    // With the whole pool listed, the last window is taken from whoever holds it, and its text
    // starts with a delay of 0 instead of the default.
    CMessageWindow& last = g_MessagePool[MESSAGE_POOL_SIZE - 1];
    RemoveWindow(&last);
    DebugTrace("not find free message window\n");
    return last.Start(pSpeaker, pszName, pszText, 0, false, pszTextEnd);
}
