// What the battle interface answers for the battle below it: the head of
// the turn-order bar, the AT bonus, the pop-up pools, the messages and the
// gauges of the battle objects.
#pragma once

// Fills g_BtTurnHooks and g_BtPopupHooks (start-up; tests call it too).
void InstallBattleScriptHooks();

// ---- battle HUD ----
// Fills g_BtHudHooks and the HUD entries of g_BtDrawHooks: party panels,
// Z-Break buttons, the command ring, captions, the analysis window,
// tutorial help, voices, results and game over (start-up; tests too).
void InstallBattleHudHooks();
