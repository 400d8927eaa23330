#include "ui/yes_no.h"

CMenu g_YesNoMenu;
SWindowLayout g_YesNoLayout = {};

void SetYesNoMessageHooks(const SYesNoMessageHooks&) {}
bool AskYesNo(bool, int, int) { return false; }
bool AskYesNoMessage(bool, const char*) { return false; }
void OpenYesNo(BYTE, const char*) {}
int PollYesNo() { return MENU_NONE; }
void CloseYesNo() {}
