// What the battle interface answers for the battle below it: the head of
// the turn-order bar, the AT bonus, the pop-up pools, the messages and the
// gauges of the battle objects.
#pragma once

// Fills g_BtTurnHooks and g_BtPopupHooks (start-up; tests call it too).
void InstallBattleScriptHooks();
