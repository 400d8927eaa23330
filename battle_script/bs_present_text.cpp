/*
 * Passes balloon and caption requests on to the battle windows, after copying each one into a
 * record of the last text shown. With the record-only switch set, no window opens and both queries
 * answer false. The record is written in either mode.
 */
#include "battle_script/bs_present_text.h"

#include <cstdio>

#include "battle_script/bt_balloon.h"
#include "battle_script/bt_caption.h"
#include "ui/window_manager.h"

SBsShownText g_BsLastBalloon, g_BsLastCaption;
bool g_bBsTextRecordOnly = false;

namespace {

void Record(SBsShownText& r, SBtChrDisp* pOwner, const char* pszText, DWORD dwMs)
{
    r.pOwner = pOwner;
    // Text longer than 255 bytes is cut to fit, and a null text is recorded as an empty string.
    std::snprintf(r.szText, sizeof(r.szText), "%s", pszText ? pszText : "");
    r.dwMs = dwMs;
    ++r.nCount;
}

}  // namespace

void BsOpenBalloon(SBtChrDisp* pOwner, const char* pszText, DWORD dwMs)
{
    Record(g_BsLastBalloon, pOwner, pszText, dwMs);
    if (!g_bBsTextRecordOnly)
        BattleBalloon_Open(pOwner, pszText, dwMs);
}

bool BattleBalloon_IsAnyOpen()
{
    if (g_bBsTextRecordOnly)
        return false;
    for (CBattleBalloon& b : g_BattleBalloon)
        if (IsWindowListed(&b))
            return true;
    return false;
}

void BattleCaption_Open(const char* pszText, int nMs)
{
    Record(g_BsLastCaption, nullptr, pszText, static_cast<DWORD>(nMs));
    if (!g_bBsTextRecordOnly)
        g_BattleCaptionWindow.Open(pszText, nMs);
}

bool BattleCaption_IsOpen() { return !g_bBsTextRecordOnly && IsWindowListed(&g_BattleCaptionWindow); }
