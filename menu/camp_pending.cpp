// Placeholders of the camp's calls into screens that are not written yet:
// the equipment device's page and arts target.
// Each logs its name once.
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
