#include "minigame/action/action_hooks.h"

void InstallActionGameHooks()
{
    // Each game of this library puts its entries here.
}
