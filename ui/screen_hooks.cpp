/*
 * Fills in the two menu entries of the hook table that ScreenHooks() returns.
 */
#include "ui/screen_hooks.h"

#include "core/screen_hooks.h"
#include "ui/menu.h"
#include "ui/yes_no.h"

void InstallMenuScreenHooks()
{
    SScreenHooks& h = ScreenHooks();
    h.pfnDrawMenuScreen = [] { DrawMenuScreen(&g_YesNoMenu); };
    h.pfnUpdateInputLock = UpdateInputLock;
}
