// The device state cache: the last value sent to the device for every render
// state, stage state, shader, stream, constant, render target and transform,
// so that a change to the value already in effect costs one comparison.
// Bound to one device at a time; no lock (the loading picture's timer thread
// and the main thread never draw at once).
#pragma once

#include "d3d8.h"

constexpr int STATE_CACHE_RENDER_STATES = 180;
constexpr int STATE_CACHE_STAGES = 4;
constexpr int STATE_CACHE_STAGE_TYPES = 30;
constexpr int STATE_CACHE_VS_CONSTANTS = 96;
constexpr int STATE_CACHE_TRANSFORMS = 300;
// A cached render or stage state that any other value replaces.
constexpr DWORD STATE_CACHE_UNKNOWN = 0x7FFFFFFF;

// Binds the device and forgets everything cached. False for a null device.
bool BindDeviceStateCache(IDirect3DDevice8* pDevice);
// The device is being released: the cache lets go of it (calls then fail
// until a device is bound again).
void UnbindDeviceStateCache();
IDirect3DDevice8* GetStateCacheDevice();

int CacheSetRenderState(D3DRENDERSTATETYPE State, DWORD dwValue);
// The value last set through the cache (0 for states it does not keep).
DWORD CacheGetRenderState(D3DRENDERSTATETYPE State);
int CacheSetTextureStageState(DWORD dwStage, D3DTEXTURESTAGESTATETYPE Type, DWORD dwValue);
// The stage state last set through the cache (0 for those it does not keep).
DWORD CacheGetTextureStageState(DWORD dwStage, D3DTEXTURESTAGESTATETYPE Type);
int CacheSetVertexShader(DWORD dwHandle);
// The next CacheSetVertexShader reaches the device whatever it sets.
void ForgetCachedVertexShader();
int CacheSetPixelShader(DWORD dwHandle);
// Stream 0 and indices are compared only while the stream-cache mode is on.
int CacheSetStreamSource(UINT nStream, IDirect3DVertexBuffer8* pBuffer, UINT nStride);
int CacheSetIndices(IDirect3DIndexBuffer8* pBuffer, UINT nBaseVertexIndex);
void ResetStreamCache();
void SetStreamCacheMode(BYTE bOn);
int CacheSetVertexShaderConstant(DWORD dwFirst, const void* pData, DWORD dwCount);
int SetPixelShaderConst(DWORD dwFirst, const void* pData, DWORD dwCount);
// Compares the colour surface only; caches both on success.
int CacheSetRenderTarget(IDirect3DSurface8* pColor, IDirect3DSurface8* pDepth);
IDirect3DSurface8* GetCachedRenderTarget();
IDirect3DSurface8* GetCachedDepthSurface();
int CacheSetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix);
void ResetRenderStateCache();
void ResetTextureStageCache();

// Per-frame counters of what reached the device.
struct SDrawStats {
    DWORD dwRenderStates;
    DWORD dwStageStates;
    DWORD dwShaders;
    DWORD dwStreams;
    DWORD dwConstants;
    DWORD dwTargets;
    DWORD dwTransforms;
    DWORD dwDrawCalls;
    DWORD dwPrimitives;
    DWORD dwVertices;
};
extern SDrawStats g_DrawStats;
void ResetDrawStats();
// Drawing routines add their draws here.
inline void CountDraw(DWORD dwPrimitives, DWORD dwVertices)
{
    ++g_DrawStats.dwDrawCalls;
    g_DrawStats.dwPrimitives += dwPrimitives;
    g_DrawStats.dwVertices += dwVertices;
}
