/*
 * Asks yes/no questions through one shared menu and layout, so only one question can be up at a
 * time. The modal calls list the menu, run it and unlist it before returning; the non-modal path
 * is OpenYesNo, repeated PollYesNo, then CloseYesNo. Question text goes through the hooks, and is
 * shown before the box's bottom edge is read as the menu's y.
 */
#include "ui/yes_no.h"

#include "ui/window_manager.h"

CMenu g_YesNoMenu;
SWindowLayout g_YesNoLayout = {};

namespace {

SYesNoMessageHooks s_YesNoMessageHooks = {};
VRN_REGISTER_HOOK_TABLE(s_YesNoMessageHooks);

void ShowQuestion(const char* pszText, bool bPrepare)
{
    if (s_YesNoMessageHooks.pfnShow)
        s_YesNoMessageHooks.pfnShow(pszText, bPrepare);
}

int QuestionBottom() { return s_YesNoMessageHooks.pfnGetBottom ? s_YesNoMessageHooks.pfnGetBottom() : 0; }

void CloseQuestion()
{
    if (s_YesNoMessageHooks.pfnClose)
        s_YesNoMessageHooks.pfnClose();
}

}  // namespace

void SetYesNoMessageHooks(const SYesNoMessageHooks& hooks) { s_YesNoMessageHooks = hooks; }

bool AskYesNo(bool bAllowCancel, int x, int y)
{
    CMenu& m = g_YesNoMenu;
    g_YesNoLayout.x = x;
    g_YesNoLayout.y = y;
    m.SetLayout(&g_YesNoLayout);
    // -1 centres that axis: (-1, 120) centres across and keeps y at 120.
    m.Center(x == -1, y == -1);
    AddWindow(&m, 0, 0);
    m.Open(true, false, true);
    const int nResult = RunMenu(&m, bAllowCancel, 0, 0, 0, true);
    RemoveWindow(&m);
    // Item 1 and a cancel both give false.
    return nResult == 0;
}

bool AskYesNoMessage(bool bAllowCancel, const char* pszText)
{
    ShowQuestion(pszText, true);
    const bool bYes = AskYesNo(bAllowCancel, -1, QuestionBottom());
    CloseQuestion();
    return bYes;
}

void OpenYesNo(BYTE byGroup, const char* pszText)
{
    CMenu& m = g_YesNoMenu;
    if (pszText) {
        ShowQuestion(pszText, false);
        g_YesNoLayout.y = QuestionBottom();
    }
    m.SetLayout(&g_YesNoLayout);
    // Without text both axes are centred, so a y left by an earlier question does not matter.
    m.Center(true, pszText == nullptr);
    AddWindow(&m, byGroup, 0);
    m.Open(true, false, false);
    // The group doubles as the cancel switch PollYesNo reads: group 0 forbids cancelling, group 3
    // allows it.
    m.SetCancelFlag(byGroup);
}

int PollYesNo() { return ProcessMenuInput(&g_YesNoMenu, g_YesNoMenu.GetCancelFlag() != 0); }

void CloseYesNo()
{
    RemoveWindow(&g_YesNoMenu);
    CloseQuestion();
}
