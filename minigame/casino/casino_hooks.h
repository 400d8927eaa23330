// The casino's entries into the scenario engine: the system command's
// mini-games of this library.
#pragma once

// Fills the scene command hooks of the casino's games.
void InstallCasinoHooks();
