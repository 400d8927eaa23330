// Yes/no questions on the shared two-item menu, modal and non-modal, with
// the question text shown in the message box.
#pragma once

#include "ui/menu.h"
#include "core/hook_table.h"

// Items " は  い" (0) and " いいえ" (1); its layout is set up at start-up.
extern CMenu g_YesNoMenu;
extern SWindowLayout g_YesNoLayout;

// What the questions need of the message box (it lives with the message
// windows, which set these at start-up). Unset entries do nothing; without
// a box the menu is placed as if the box had no height.
struct SYesNoMessageHooks {
    VRN_HOOK_TABLE(SYesNoMessageHooks);
    // Shows the text at once (no typing delay), centred, opened. With
    // bPrepare the box is first set up as for a modal message (tall lines,
    // no pictures, text colour 5); without it pictures and colour stay.
    VRN_HOOK("ui", pfnShow, void(const char* pszText, bool bPrepare));
    // The box's bottom edge on the virtual screen (top + outer height).
    VRN_HOOK("ui", pfnGetBottom, int());
    VRN_HOOK("ui", pfnClose, void());
};
void SetYesNoMessageHooks(const SYesNoMessageHooks& hooks);

// True exactly when "yes" (item 0) is decided.
bool AskYesNo(bool bAllowCancel, int x, int y);
bool AskYesNoMessage(bool bAllowCancel, const char* pszText);
void OpenYesNo(BYTE byGroup, const char* pszText);
// 0 yes, 1 no, -2 cancel, -1 nothing (paging and moves count as nothing).
int PollYesNo();
void CloseYesNo();
