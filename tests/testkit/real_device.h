// The real device, headless (offscreen SDL, llvmpipe): the settings of a
// 640 x 480 window, the whole start-up chain and the release.
#pragma once

namespace testkit {

// Offscreen video and dummy audio (unless the environment names others), no
// creation hook, a fresh device manager and windowed default settings.
void PrepareRealDevice();
// Every start-up step of the game's device, in the game's order.
bool StartRealDevice();
// Releases what the start-up made and puts the settings back to default.
void StopRealDevice();

}  // namespace testkit

#include <string>

namespace testkit {

// A fresh, empty folder in the scratch folder (VRN_TEST_WORK) named after
// the running test, made the program folder through VRN_GAME_DIR.
std::string MakeGameFolder();

}  // namespace testkit
