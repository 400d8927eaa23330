// The camp's page handlers, each run once a frame while its page is open:
// 0 stay, 4 close the camp (a cancel that was not for one of its windows).
#pragma once

int CampStatus_Run();
int CampEquip_Run();
// Entry 2, the equipment device's page, and its windows opened for a
// character and closed as the camp switches pages.
int CampGearcore_Run();
void CampGearcore_Open(int nChr);
void CampGearcore_Close();
int CampItem_Run();
int CampOption_Run();
// The member an art of the device page is used on (the whole party for
// arts that act on it), and the use.
void CampArtsTarget(int nUnused1, int nUnused2, int nArt);
// The episode notebook (mode 1 from the camp's notebook icon and key); a
// placeholder that opens nothing until the notebook is in.
void Schedule_Open(int nMode);
// A page's windows opened, raised or closed as the camp switches pages.
void CampPage_Open(int nPage, bool bPointer);
void CampPage_Close(int nPage, int nNext);
// The page's main window opened again when its entry is chosen again.
void CampPage_Reopen(int nPage);
