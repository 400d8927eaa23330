// Calls from the rendering core into later subsystems. Each subsystem sets
// its entries at start-up; an unset entry does nothing (or gives the
// default named beside it).
#pragma once

#include "d3dx8math.h"
#include "win_types.h"

struct SRenderHooks {
    // Main window (created or re-styled for the window mode); false fails
    // device creation. Unset: no window, the device opens its own.
    bool (*pfnCreateMainWindow)(bool bWindowed);
    // Field lighting: spot mode on, the party leader's position, the game
    // state's flag word A. Unset: off, origin, 0.
    bool (*pfnIsSpotModeOn)();
    void (*pfnGetLeaderPosition)(D3DXVECTOR3* pPos);
    DWORD (*pfnGetGameFlagsA)();
    // Camera eye, target and field of view (radians). Unset: eye (0, 0, -10),
    // target origin, 45 degrees.
    void (*pfnGetCameraEye)(D3DXVECTOR3* pEye);
    void (*pfnGetCameraTarget)(D3DXVECTOR3* pTarget);
    float (*pfnGetCameraFov)();
    // Current scene name for the texture table dump. Unset: "".
    const char* (*pfnGetSceneName)();

    // Device rebuild, in the order they run.
    void (*pfnEndLoadingTimer)();
    void (*pfnReleaseAllWindows)();
    void (*pfnReleaseEffectDeviceObjects)();
    void (*pfnReleaseResources)();
    bool (*pfnCaptureCreate)(int nMode);
    void (*pfnInitSurfaceEffects)();
    void (*pfnRestoreAllWindows)();
    // False fails the device rebuild.
    bool (*pfnRebuildResources)();
};

extern SRenderHooks g_RenderHooks;
