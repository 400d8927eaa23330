// Device loss and the device-dependent resources every later drawing step
// takes for granted: back-buffer and depth surfaces, render targets, the
// viewport, the work textures and four small vertex buffers.
#pragma once

#include "d3d8.h"

constexpr int RENDER_TARGET_COUNT = 7;
constexpr int RENDER_TARGET_BACKBUFFER = -1;
constexpr int RENDER_TARGET_SHADOW = 2;
constexpr int RENDER_TARGET_GLOW_BLUR = 4;
constexpr int RENDER_TARGET_GLOW_BLUR2 = 5;
constexpr int RENDER_TARGET_GLOW = 6;
constexpr int WORK_TEXTURE_COUNT = 209;
constexpr int WORK_TEXTURE_DEBUG = 21;  // 512 x 512, the debug text picture

struct SRenderTarget {
    IDirect3DTexture8* m_pTexture;
    IDirect3DSurface8* m_pSurface;
    DWORD m_dwSize;  // width in the low 16 bits, height in the high 16 bits
};

extern SRenderTarget g_RenderTargets[RENDER_TARGET_COUNT];
extern IDirect3DSurface8* g_lpBackBuffer;
extern IDirect3DSurface8* g_lpZBuffer;
extern IDirect3DSurface8* g_lpRenderZ;
extern SHORT g_wScreenTargetIndex;
extern D3DVIEWPORT8 g_ViewPort;
extern IDirect3DTexture8* g_WorkTextures[WORK_TEXTURE_COUNT];
extern IDirect3DVertexBuffer8* g_pVBDebugWindow;
extern IDirect3DVertexBuffer8* g_pVBDebugWindow2;
extern IDirect3DVertexBuffer8* g_pVBChrSprite;
extern IDirect3DVertexBuffer8* g_pVBGameWindow;

inline DWORD MakeTargetSize(int w, int h) { return (static_cast<DWORD>(h & 0xFFFF) << 16) | (w & 0xFFFF); }
inline int TargetWidth(DWORD dwSize) { return static_cast<SHORT>(dwSize & 0xFFFF); }
inline int TargetHeight(DWORD dwSize) { return static_cast<SHORT>(dwSize >> 16); }

// True: draw this frame. Rebuilds a device that needs it; a failed rebuild
// is the fatal error.
bool CheckDeviceLost();
bool RebulidDirect3DDeivce(BYTE bChangeWindow);
bool InitBackBaffer();
bool InitRenderTarget();
bool InitRenderTarget2();
bool CreateRenderTarget(IDirect3DTexture8** ppTexture, IDirect3DSurface8** ppSurface, IDirect3DSurface8* pTestDepth,
                        D3DFORMAT Format, int nWidth, int nHeight);
bool CheckRenderTarget(IDirect3DSurface8* pSurface, IDirect3DSurface8* pDepth, D3DFORMAT Format, int nWidth,
                       int nHeight);
bool CreateDepthStencil(IDirect3DSurface8** ppSurface, D3DFORMAT Format, int nWidth, int nHeight);
void ReleaseRenderTargets();
void SetRenderTargetIndex(int nIndex);
int GetRenderTargetIndex();
bool InitViewPort();
bool CreateWorkTextures();
void ReleaseWorkTextures();
bool InitDebugWindow();
bool InitDebugWindow2();
bool CreateChrSprite();
bool InitGameWindow();
void ReleaseDeviceVertexBuffers();
// What this module and the texture cache hold on the device: render
// targets, work textures, the vertex buffers above, every cached texture.
void ReleaseRenderDeviceResources();

IDirect3DSurface8* GetScreenTargetSurface();
IDirect3DTexture8* GetScreenTargetTexture();
DWORD GetScreenTargetSize();
IDirect3DSurface8* GetShadowTargetSurface();
IDirect3DTexture8* GetShadowTargetTexture();
IDirect3DTexture8* GetGlowBlurTexture();
IDirect3DTexture8* GetGlowBlurTexture2();
IDirect3DTexture8* GetGlowTexture();
int GetViewWidth();
int GetViewHeight();
