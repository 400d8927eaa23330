// Placeholders of the camp's calls into screens that are not written yet,
// declared in camp_pages.h: the equipment device's page (entry 2) and its
// arts target, and the episode notebook the camp's icon opens. Each logs
// its name once; the screen that replaces one deletes it here. The field's
// own requests (notebook and recipe keys, area map, party editing) wait in
// game/pending.cpp; a later page's windows join the camp's focus test
// through CampMenu_AddFocusWindow.
#include "core/debug_log.h"
#include "core/input.h"
#include "menu/camp_menu.h"
#include "menu/camp_pages.h"
#include "menu/party_panel.h"

namespace {

void Pending(const char* pszName, bool* pbLogged)
{
    if (!*pbLogged) {
        *pbLogged = true;
        DebugPrintf("%s: not available in this build\n", pszName);
    }
}

}  // namespace

// The device page shows the party panel alone.
int CampGearcore_Run()
{
    static bool s_bLogged;
    Pending("CampGearcore_Run", &s_bLogged);
    if (!IsCampCurrent(&g_CampPartyPanel))
        return CampCancelOutside();
    CampChooseMember(g_dwKeyTrigger, &g_CampMenu, nullptr);
    return CAMP_STAY;
}

void CampArtsTarget(int, int, int)
{
    static bool s_bLogged;
    Pending("CampArtsTarget", &s_bLogged);
}

void Schedule_Open(int)
{
    static bool s_bLogged;
    Pending("Schedule_Open", &s_bLogged);
}
