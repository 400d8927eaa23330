// What the loading picture and the movie player need of the renderer, the
// field frame and the menu loop. The renderer installs its part at start-up
// (InstallScreenHooks); the field frame and the menu loop set theirs. An
// unset entry does nothing (a getter gives null, false or 0).
#pragma once

#include "d3d8.h"

// A white quad on the 640 x 480 virtual screen: corners relative to the
// position, texture rectangle, rotation in degrees about the position.
struct SScreenQuad {
    SHORT nX, nY;
    SHORT nLeft, nTop, nRight, nBottom;
    float u0, v0, u1, v1;
    float fRotation;
};

struct SScreenHooks {
    // ---- renderer ----
    IDirect3DDevice8* (*pfnGetDevice)();
    // The adapter takes textures of this format in the current display mode.
    bool (*pfnCanCreateTexture)(D3DFORMAT Format);
    D3DFORMAT (*pfnGetBackBufferFormat)();
    void (*pfnGetBackBufferSize)(int* pnWidth, int* pnHeight);
    // Through the device state cache.
    void (*pfnSetRenderState)(D3DRENDERSTATETYPE State, DWORD dwValue);
    void (*pfnSetTextureStageState)(DWORD dwStage, D3DTEXTURESTAGESTATETYPE Type, DWORD dwValue);
    void (*pfnSetVertexShader)(DWORD dwHandle);
    void (*pfnSetWorldIdentity)();
    // Through the texture cache.
    void (*pfnSetTexture)(DWORD dwStage, IDirect3DTexture8* pTexture);
    // A texture about to be released is no longer taken as bound.
    void (*pfnForgetTexture)(IDirect3DTexture8* pTexture);
    // A raw 256 x 256 A4R4G4B4 picture of the archives, by entry name.
    HRESULT (*pfnLoadPicture)(LPCSTR pszName, IDirect3DTexture8** ppTexture);
    void (*pfnFreeTexture)(IDirect3DTexture8** ppTexture);
    void (*pfnBindCursorSheet)();
    void (*pfnDrawQuad)(const SScreenQuad* pQuad);
    // Fog off, answering whether it was on; fog on.
    bool (*pfnFogOff)();
    void (*pfnFogOn)();
    // The screen fade overlay.
    void (*pfnFadeOut)(float fSeconds, int nTarget, DWORD dwColor);
    bool (*pfnIsFading)();
    bool (*pfnIsFadingOut)();
    void (*pfnSetFadeLevel)(float fLevel);
    void (*pfnUpdateFade)(float fMs);
    void (*pfnDrawFade)(BYTE byPass);
    // True: draw this frame (a lost device is rebuilt when it can be).
    bool (*pfnCheckDeviceLost)();

    // ---- field frame ----
    void (*pfnClearScreen)();  // target and depth to the clear colour
    void (*pfnClearDepth)();

    // ---- menu loop ----
    void (*pfnDrawMenuScreen)();  // the default redraw window's backdrop
    void (*pfnUpdateInputLock)();
};

// The hooks in force (all unset at first).
SScreenHooks& ScreenHooks();
