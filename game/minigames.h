// The mini-games' rebuild hooks in the order a device reset runs them
// (each does nothing unless its game is running).
#pragma once

#include <span>

struct SMiniGameRebuild {
    const char* pszName;
    void (*pfnRebuild)();
};
std::span<const SMiniGameRebuild> MiniGameRebuilds();
