// The DirectDraw subset the movie stream uses: a system-memory surface that
// a stream sample decodes into and the game locks to copy from.
#pragma once

#include "win_types.h"

#define DD_OK S_OK
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_INVALIDPIXELFORMAT (static_cast<HRESULT>(0x88760091u))
#define DDERR_SURFACEBUSY (static_cast<HRESULT>(0x887601AEu))
#define DDERR_NOTLOCKED (static_cast<HRESULT>(0x887602E6u))
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY

#define DDLOCK_WAIT 0x00000001
#define DDLOCK_READONLY 0x00000010
#define DDLOCK_WRITEONLY 0x00000020

#define DDSD_CAPS 0x00000001
#define DDSD_HEIGHT 0x00000002
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
#define DDSD_LPSURFACE 0x00000800
#define DDSD_PIXELFORMAT 0x00001000

#define DDPF_RGB 0x00000040

#define DDSCAPS_OFFSCREENPLAIN 0x00000040
#define DDSCAPS_SYSTEMMEMORY 0x00000800

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
typedef DDSURFACEDESC* LPDDSURFACEDESC;

struct IDirectDrawSurface : IUnknown {
    // The whole surface only (pRect must be null); one lock at a time.
    virtual HRESULT Lock(RECT* pRect, LPDDSURFACEDESC pDesc, DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT Unlock(LPVOID pRect) = 0;
    virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC pDesc) = 0;
};
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;

struct IDirectDraw : IUnknown {
    // A system-memory surface of the description's width, height and RGB
    // pixel format (16, 24 or 32 bits).
    virtual HRESULT CreateSurface(LPDDSURFACEDESC pDesc, IDirectDrawSurface** ppSurface, IUnknown* pOuter) = 0;
};
typedef IDirectDraw* LPDIRECTDRAW;

// The DirectDraw object that movie streams hand out.
HRESULT VrnDirectDrawCreate(IDirectDraw** ppDD);
