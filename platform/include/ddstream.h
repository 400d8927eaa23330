// The video stream of a multimedia stream as DirectDraw surfaces.
#pragma once

#include "ddraw.h"
#include "mmstream.h"

extern const IID IID_IDirectDrawMediaStream;
extern const IID IID_IDirectDrawStreamSample;

struct IDirectDrawPalette;
struct IDirectDrawStreamSample;

struct IDirectDrawMediaStream : IMediaStream {
    // The frame size and the decoder's native format (24-bit RGB).
    virtual HRESULT GetFormat(LPDDSURFACEDESC pCurrent, IDirectDrawPalette** ppPalette, LPDDSURFACEDESC pDesired,
                              DWORD* pdwFlags) = 0;
    virtual HRESULT GetDirectDraw(IDirectDraw** ppDD) = 0;
    // A sample that decodes into the surface (whole surface; pRect null),
    // converting to the surface's pixel format and size.
    virtual HRESULT CreateSample(IDirectDrawSurface* pSurface, const RECT* pRect, DWORD dwFlags,
                                 IDirectDrawStreamSample** ppSample) = 0;
    virtual HRESULT GetTimePerFrame(STREAM_TIME* pFrameTime) = 0;
};

struct IDirectDrawStreamSample : IStreamSample {
    virtual HRESULT GetSurface(IDirectDrawSurface** ppSurface, RECT* pRect) = 0;
};
