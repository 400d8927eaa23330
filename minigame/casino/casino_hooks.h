// The casino's entries into the scenario engine and the shops: the system
// command's mini-games of this library and the medal exchange.
#pragma once

// Fills the scene command hooks of the casino's games and the menu hook
// of the medal exchange.
void InstallCasinoHooks();
