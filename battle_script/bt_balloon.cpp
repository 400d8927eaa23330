/*
 * Runs a fixed pool of speech balloons and the sliding strip of the remote ability.
 * BattleBalloon_Open takes a free slot, builds the coded message in the slot's own buffer and
 * starts the message window on the slot's own speaker record; Render then copies the owner's
 * position into that record on each call. The strip's state is in g_BtHudStrip: OpenHudStrip sets
 * up the slide, UpdateHudStrip advances it and DrawHudStrip draws it at its current place.
 */
#include "battle_script/bt_balloon.h"

#include <cstdio>
#include <cstring>

#include "battle/battle_present_placeholders.h"
#include "battle_script/bt_remote.h"
#include "script/chr_status.h"
#include "battle_script/screen_util.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/math_util.h"

CBattleBalloon g_BattleBalloon[BATTLE_BALLOON_COUNT];
SBtHudStrip g_BtHudStrip;

CBattleBalloon::CBattleBalloon() = default;

void CBattleBalloon::Render()
{
    // The owner is held by plain pointer, so it must stay valid until the slot gets another owner
    // or is reset.
    if (m_pOwner)
        std::memcpy(m_Speaker.m_vPos, m_pOwner->Chr.m_vPos, sizeof(m_Speaker.m_vPos));
    CMessageWindow::Render();
}

int FormatBalloonText(char* pOut, int nSize, const char* pszText, DWORD dwMs)
{
    if (nSize <= 0)
        return 0;
    char szHead[32];
    // The time goes in as tenths of a second: 1500 ms gives "#5P#050W#15A", 12 bytes, which leaves
    // 50 of a 64-byte buffer for text.
    const int nHead = std::snprintf(szHead, sizeof(szHead), "#5P#050W#%uA", static_cast<unsigned>(dwMs / 100));
    // Codes, text, the byte 2 and the zero.
    const int nRoom = nSize - 2;
    if (nHead > nRoom) {
        pOut[0] = 0;
        return 0;
    }
    std::memcpy(pOut, szHead, nHead);
    int n = nHead;
    const BYTE* p = reinterpret_cast<const BYTE*>(pszText ? pszText : "");
    while (*p) {
        // A lead byte without its second byte would swallow the end code.
        if (IsSjisLeadByte(*p) && !p[1])
            break;
        const int nChar = IsSjisLeadByte(*p) ? 2 : 1;
        if (n + nChar > nRoom)
            break;
        std::memcpy(pOut + n, p, nChar);
        n += nChar;
        p += nChar;
    }
    pOut[n++] = 2;
    pOut[n] = 0;
    return n;
}

void BattleBalloon_Open(SBtChrDisp* pOwner, const char* pszText, DWORD dwMs)
{
    for (CBattleBalloon& b : g_BattleBalloon)
        if (b.m_pOwner == pOwner)
            b.Close();
    CBattleBalloon* pFree = nullptr;
    // Only state 0 counts as free; a balloon still closing keeps its slot, and the new text goes
    // to another.
    for (CBattleBalloon& b : g_BattleBalloon)
        if (b.m_wState == 0) {
            pFree = &b;
            break;
        }
    if (!pFree) {
        DebugTrace("見つからない\n");
        return;
    }
    CBattleBalloon& b = *pFree;
    b.m_Speaker = SFieldChr{};
    b.m_pOwner = pOwner;
    if (pOwner) {
        b.m_Speaker.m_wChrNo = pOwner->pObj ? pOwner->pObj->ChrNo : 0;
        std::memcpy(b.m_Speaker.m_vPos, pOwner->Chr.m_vPos, sizeof(b.m_Speaker.m_vPos));
    }
    const int n = FormatBalloonText(b.m_szText, BATTLE_BALLOON_TEXT, pszText, dwMs);
    // Speaker and text live in the slot itself, so they outlast this call; n + 1 steps past the
    // closing zero.
    b.Start(&b.m_Speaker, nullptr, b.m_szText, 20, false, b.m_szText + n + 1);
}

void BattleBalloon_ResetAll()
{
    for (CBattleBalloon& b : g_BattleBalloon) {
        b.m_pOwner = nullptr;
        b.SetFontSize(2);
    }
}

void BattleBalloon_CloseAll()
{
    for (CBattleBalloon& b : g_BattleBalloon)
        b.Hide();
}

// ---- the remote-ability strip ----

namespace {

bool StripActive() { return GetRemoteAbilityChr() != 255; }

}  // namespace

void OpenHudStrip()
{
    if (!StripActive())
        return;
    const float w = VirtualScaleX() * 640.0f;
    SBtHudStrip& s = g_BtHudStrip;
    // At a scale of 1 the strip travels from x 700, right of the screen, to 480.
    s.sStart = static_cast<SHORT>(w * 700.0f / 640.0f);
    s.sX = s.sStart;
    s.sEnd = static_cast<SHORT>(w * 480.0f / 640.0f);
    s.fElapsed = 0.0f;
    s.fDuration = 1000.0f;
}

void UpdateHudStrip(float fMs)
{
    SBtHudStrip& s = g_BtHudStrip;
    if (!StripActive() || s.fDuration == 0.0f)
        return;
    s.fElapsed += fMs;
    const float t = s.fElapsed / s.fDuration;
    if (t >= 1.0f) {
        // Duration 0 marks the slide as done, so later updates return early. The end value is set
        // outright because t may have passed 1.
        s.fDuration = 0.0f;
        s.sX = s.sEnd;
    } else {
        s.sX = static_cast<SHORT>(Lerp(s.sStart, s.sEnd, t));
    }
}

void DrawHudStrip()
{
    if (!StripActive())
        return;
    // The strip's x is in back-buffer pixels; the quads take 640 x 480.
    const float x = g_BtHudStrip.sX / VirtualScaleX();
    BindTexture0(GetBattleTexture(0));
    DrawVirtualRect(x, 8.0f, x + 96.0f, 24.0f, 96.0f, 64.0f, 192.0f, 80.0f, 0xFFFFFFFF);
    DrawRemoteAbilityIcons(x + 112.0f, 16.0f, 0xFFFFFFFF);
}
