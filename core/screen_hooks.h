// What the loading picture and the movie player need of the renderer, the
// field frame and the menu loop. The renderer installs its part at start-up
// (InstallScreenHooks); the field frame and the menu loop set theirs. An
// unset entry does nothing (a getter gives null, false or 0).
#pragma once

#include "d3d8.h"
#include "core/hook_table.h"

// A white quad on the 640 x 480 virtual screen: corners relative to the
// position, texture rectangle, rotation in degrees about the position.
struct SScreenQuad {
    SHORT nX, nY;
    SHORT nLeft, nTop, nRight, nBottom;
    float u0, v0, u1, v1;
    float fRotation;
};

struct SScreenHooks {
    VRN_HOOK_TABLE(SScreenHooks);
    // ---- renderer ----
    VRN_HOOK("render", pfnGetDevice, IDirect3DDevice8*());
    // The adapter takes textures of this format in the current display mode.
    VRN_HOOK("render", pfnCanCreateTexture, bool(D3DFORMAT Format));
    VRN_HOOK("render", pfnGetBackBufferFormat, D3DFORMAT());
    VRN_HOOK("render", pfnGetBackBufferSize, void(int* pnWidth, int* pnHeight));
    // Through the device state cache.
    VRN_HOOK("render", pfnSetRenderState, void(D3DRENDERSTATETYPE State, DWORD dwValue));
    VRN_HOOK("render", pfnSetTextureStageState, void(DWORD dwStage, D3DTEXTURESTAGESTATETYPE Type, DWORD dwValue));
    VRN_HOOK("render", pfnSetVertexShader, void(DWORD dwHandle));
    VRN_HOOK("render", pfnSetWorldIdentity, void());
    // Through the texture cache.
    VRN_HOOK("render", pfnSetTexture, void(DWORD dwStage, IDirect3DTexture8* pTexture));
    // A texture about to be released is no longer taken as bound.
    VRN_HOOK("render", pfnForgetTexture, void(IDirect3DTexture8* pTexture));
    // A raw 256 x 256 A4R4G4B4 picture of the archives, by entry name.
    VRN_HOOK("render", pfnLoadPicture, HRESULT(LPCSTR pszName, IDirect3DTexture8** ppTexture));
    VRN_HOOK("render", pfnFreeTexture, void(IDirect3DTexture8** ppTexture));
    VRN_HOOK("game", pfnBindCursorSheet, void());
    VRN_HOOK("render", pfnDrawQuad, void(const SScreenQuad* pQuad));
    // Fog off, answering whether it was on; fog on.
    VRN_HOOK("render", pfnFogOff, bool());
    VRN_HOOK("render", pfnFogOn, void());
    // The screen fade overlay.
    VRN_HOOK("render", pfnFadeOut, void(float fSeconds, int nTarget, DWORD dwColor));
    VRN_HOOK("render", pfnIsFading, bool());
    VRN_HOOK("render", pfnIsFadingOut, bool());
    VRN_HOOK("render", pfnSetFadeLevel, void(float fLevel));
    VRN_HOOK("render", pfnUpdateFade, void(float fMs));
    VRN_HOOK("render", pfnDrawFade, void(BYTE byPass));
    // True: draw this frame (a lost device is rebuilt when it can be).
    VRN_HOOK("render", pfnCheckDeviceLost, bool());

    // ---- field frame ----
    VRN_HOOK("field frame", pfnClearScreen, void());  // target and depth to the clear colour
    VRN_HOOK("field frame", pfnClearDepth, void());

    // ---- menu loop ----
    VRN_HOOK("ui", pfnDrawMenuScreen, void());  // the default redraw window's backdrop
    VRN_HOOK("ui", pfnUpdateInputLock, void());
};

// The hooks in force (all unset at first).
SScreenHooks& ScreenHooks();
