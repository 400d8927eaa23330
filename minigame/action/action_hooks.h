// The action and board games' entries into the scenario engine.
#pragma once

// Fills the scene command hooks of this library's games.
void InstallActionGameHooks();
