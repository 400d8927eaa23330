// Calls from the rendering core into later subsystems. Each subsystem sets
// its entries at start-up; an unset entry does nothing (or gives the
// default named beside it).
#pragma once

#include "d3dx8math.h"
#include "win_types.h"
#include "core/hook_table.h"

struct SRenderHooks {
    VRN_HOOK_TABLE(SRenderHooks);
    // Main window (created or re-styled for the window mode); false fails
    // device creation. Unset: no window, the device opens its own.
    VRN_HOOK("game", pfnCreateMainWindow, bool(bool bWindowed));
    // Field lighting: spot mode on, the party leader's position, the game
    // state's flag word A. Unset: off, origin, 0.
    VRN_HOOK("field frame", pfnIsSpotModeOn, bool());
    VRN_HOOK("field camera", pfnGetLeaderPosition, void(D3DXVECTOR3* pPos));
    VRN_HOOK("game", pfnGetGameFlagsA, DWORD());
    // Camera eye, target and field of view (radians). Unset: eye (0, 0, -10),
    // target origin, 45 degrees.
    VRN_HOOK("field camera", pfnGetCameraEye, void(D3DXVECTOR3* pEye));
    VRN_HOOK("field camera", pfnGetCameraTarget, void(D3DXVECTOR3* pTarget));
    VRN_HOOK("field camera", pfnGetCameraFov, float());
    // Current scene name for the texture table dump. Unset: "".
    VRN_HOOK("scenes", pfnGetSceneName, const char*());

    // Device rebuild, in the order they run.
    VRN_HOOK("game", pfnEndLoadingTimer, void());
    VRN_HOOK("ui windows", pfnReleaseAllWindows, void());
    VRN_HOOK("effects", pfnReleaseEffectDeviceObjects, void());
    VRN_HOOK("game", pfnReleaseResources, void());
    VRN_HOOK("game", pfnCaptureCreate, bool(int nMode));
    VRN_HOOK("game", pfnInitSurfaceEffects, void());
    VRN_HOOK("ui windows", pfnRestoreAllWindows, void());
    // False fails the device rebuild.
    VRN_HOOK("game", pfnRebuildResources, bool());
};

extern SRenderHooks g_RenderHooks;
