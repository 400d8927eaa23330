// The camp's page handlers, each run once a frame while its page is open:
// 0 stay, 4 close the camp (a cancel that was not for one of its windows).
#pragma once

int CampStatus_Run();
int CampEquip_Run();
// Entry 2, the equipment device's page: a placeholder (camp_pending.cpp)
// shows the party panel alone until the device menu replaces it.
int CampGearcore_Run();
int CampItem_Run();
int CampOption_Run();
// The arts target of the device page (the device menu's part; a
// placeholder until then).
void CampArtsTarget(int nUnused1, int nUnused2, int nArt);
// The episode notebook (mode 1 from the camp's notebook icon and key); a
// placeholder that opens nothing until the notebook is in.
void Schedule_Open(int nMode);
// A page's windows opened, raised or closed as the camp switches pages.
void CampPage_Open(int nPage, bool bPointer);
void CampPage_Close(int nPage, int nNext);
// The page's main window opened again when its entry is chosen again.
void CampPage_Reopen(int nPage);
