/*
 * Filters Direct3D 8 state changes: a setter compares the requested value with a shadow copy,
 * returns 0 when they match, and otherwise updates the copy, adds to a counter in g_DrawStats and
 * calls the device. BindDeviceStateCache has to run first; before it, and after
 * UnbindDeviceStateCache, the setters that reach the device answer D3DERR_INVALIDCALL. The shadow
 * copies are static and shared by all callers, so a state set on the device directly leaves them
 * out of step. Pixel shader constants are only counted and passed on, with no copy kept.
 */
#include "render/state_cache.h"

#include <cstring>

#include "render/texture_cache.h"

SDrawStats g_DrawStats;

namespace {

IDirect3DDevice8* s_pDevice;
DWORD s_dwRenderState[STATE_CACHE_RENDER_STATES];
DWORD s_dwStageState[STATE_CACHE_STAGES * STATE_CACHE_STAGE_TYPES];
// 0xFFFFFFFF in either shader handle means not known, so the next set goes through.
DWORD s_dwVertexShader;
DWORD s_dwPixelShader;
IDirect3DVertexBuffer8* s_pStream0;
IDirect3DIndexBuffer8* s_pIndices;
BYTE s_bStreamCacheMode;
float s_fConstants[STATE_CACHE_VS_CONSTANTS][4];
// One byte per register; zero means the device's value is not known, so the floats stored for it
// are not compared.
BYTE s_bConstantValid[STATE_CACHE_VS_CONSTANTS];
IDirect3DSurface8* s_pRenderTarget;
IDirect3DSurface8* s_pDepthSurface;
// Direct3D 8 puts the first world matrix at 256, so 300 entries reach world matrices 0 to 43; a
// higher one goes straight to the device.
DWORD s_dwTransform[STATE_CACHE_TRANSFORMS][16];
BYTE s_bTransformValid[STATE_CACHE_TRANSFORMS];

// Every render state Direct3D 8 defines, as inclusive ranges.
constexpr int kKnownStates[][2] = {{7, 10},    {14, 16},   {19, 20},   {22, 30},   {34, 38},
                                   {40, 40},   {47, 48},   {52, 60},   {128, 137}, {139, 143},
                                   {145, 148}, {151, 168}, {170, 171}};

}  // namespace

bool BindDeviceStateCache(IDirect3DDevice8* pDevice)
{
    if (!pDevice)
        return false;
    s_pDevice = pDevice;
    // Values cached for an earlier device say nothing about this one, and a leftover match would
    // suppress a call the new device needs.
    ResetRenderStateCache();
    ResetTextureStageCache();
    s_pStream0 = nullptr;
    s_pIndices = nullptr;
    std::memset(s_bConstantValid, 0, sizeof(s_bConstantValid));
    std::memset(s_fConstants, 0, sizeof(s_fConstants));
    s_dwVertexShader = 0xFFFFFFFF;
    s_dwPixelShader = 0xFFFFFFFF;
    s_pRenderTarget = nullptr;
    s_pDepthSurface = nullptr;
    s_bStreamCacheMode = 0;
    std::memset(s_bTransformValid, 0, sizeof(s_bTransformValid));
    // A new device starts with nothing bound; a texture of the old device
    // may share its address with a new one.
    g_TextureCache.ForgetBoundTextures();
    return true;
}

IDirect3DDevice8* GetStateCacheDevice() { return s_pDevice; }

void UnbindDeviceStateCache()
{
    // The shadowed render and stage states stay as they are; BindDeviceStateCache resets them
    // before the setters compare against them again.
    s_pDevice = nullptr;
    s_pStream0 = nullptr;
    s_pIndices = nullptr;
    s_pRenderTarget = nullptr;
    s_pDepthSurface = nullptr;
}

void ResetRenderStateCache()
{
    // States outside kKnownStates start at 0, so setting one of them to 0 first is dropped as
    // unchanged. The known ones start at STATE_CACHE_UNKNOWN, and even a 0 reaches the device.
    std::memset(s_dwRenderState, 0, sizeof(s_dwRenderState));
    for (const auto& range : kKnownStates)
        for (int i = range[0]; i <= range[1]; ++i)
            s_dwRenderState[i] = STATE_CACHE_UNKNOWN;
}

void ResetTextureStageCache()
{
    std::memset(s_dwStageState, 0, sizeof(s_dwStageState));
    for (int stage = 0; stage < STATE_CACHE_STAGES; ++stage) {
        DWORD* p = s_dwStageState + stage * STATE_CACHE_STAGE_TYPES;
        // Direct3D 8 numbers its stage states 1 to 28 and leaves 12 unused; entries 0, 12 and 29
        // stay 0.
        for (int t = 1; t <= 28; ++t)
            if (t != 12)
                p[t] = STATE_CACHE_UNKNOWN;
    }
}

DWORD CacheGetRenderState(D3DRENDERSTATETYPE State)
{
    // The cast to DWORD turns a negative State into a large number, so one comparison covers both
    // ends of the range.
    return static_cast<DWORD>(State) < STATE_CACHE_RENDER_STATES ? s_dwRenderState[State] : 0;
}

int CacheSetRenderState(D3DRENDERSTATETYPE State, DWORD dwValue)
{
    if (!s_pDevice)
        return D3DERR_INVALIDCALL;
    // A state past the table is not remembered and is sent on every call.
    if (static_cast<DWORD>(State) < STATE_CACHE_RENDER_STATES) {
        if (s_dwRenderState[State] == dwValue)
            return 0;
        s_dwRenderState[State] = dwValue;
    }
    ++g_DrawStats.dwRenderStates;
    return s_pDevice->SetRenderState(State, dwValue);
}

DWORD CacheGetTextureStageState(DWORD dwStage, D3DTEXTURESTAGESTATETYPE Type)
{
    if (dwStage >= STATE_CACHE_STAGES || static_cast<DWORD>(Type) >= STATE_CACHE_STAGE_TYPES)
        return 0;
    return s_dwStageState[dwStage * STATE_CACHE_STAGE_TYPES + Type];
}

int CacheSetTextureStageState(DWORD dwStage, D3DTEXTURESTAGESTATETYPE Type, DWORD dwValue)
{
    if (!s_pDevice)
        return D3DERR_INVALIDCALL;
    if (dwStage < STATE_CACHE_STAGES && static_cast<DWORD>(Type) < STATE_CACHE_STAGE_TYPES) {
        DWORD& cached = s_dwStageState[dwStage * STATE_CACHE_STAGE_TYPES + Type];
        if (cached == dwValue)
            return 0;
        cached = dwValue;
    }
    ++g_DrawStats.dwStageStates;
    return s_pDevice->SetTextureStageState(dwStage, Type, dwValue);
}

void ForgetCachedVertexShader() { s_dwVertexShader = 0xFFFFFFFF; }

int CacheSetVertexShader(DWORD dwHandle)
{
    if (!s_pDevice)
        return D3DERR_INVALIDCALL;
    if (s_dwVertexShader == dwHandle)
        return 0;
    s_dwVertexShader = dwHandle;
    ++g_DrawStats.dwShaders;
    return s_pDevice->SetVertexShader(dwHandle);
}

int CacheSetPixelShader(DWORD dwHandle)
{
    if (!s_pDevice)
        return D3DERR_INVALIDCALL;
    if (s_dwPixelShader == dwHandle)
        return 0;
    s_dwPixelShader = dwHandle;
    ++g_DrawStats.dwShaders;
    return s_pDevice->SetPixelShader(dwHandle);
}

int CacheSetStreamSource(UINT nStream, IDirect3DVertexBuffer8* pBuffer, UINT nStride)
{
    if (!s_pDevice)
        return D3DERR_INVALIDCALL;
    // With the mode off the pointer is neither compared nor stored; streams other than 0 are not
    // filtered in either mode.
    if (s_bStreamCacheMode && nStream == 0) {
        if (s_pStream0 == pBuffer)
            return 0;
        s_pStream0 = pBuffer;
    }
    ++g_DrawStats.dwStreams;
    return s_pDevice->SetStreamSource(nStream, pBuffer, nStride);
}

int CacheSetIndices(IDirect3DIndexBuffer8* pBuffer, UINT nBaseVertexIndex)
{
    if (!s_pDevice)
        return D3DERR_INVALIDCALL;
    if (s_bStreamCacheMode) {
        if (s_pIndices == pBuffer)
            return 0;
        s_pIndices = pBuffer;
    }
    ++g_DrawStats.dwStreams;
    return s_pDevice->SetIndices(pBuffer, nBaseVertexIndex);
}

void ResetStreamCache()
{
    s_pStream0 = nullptr;
    s_pIndices = nullptr;
}

void SetStreamCacheMode(BYTE bOn)
{
    // Any nonzero value becomes 1, so going from 1 to 2 is no change. On a real change the stored
    // pointers are dropped, since calls made with the mode off did not update them.
    bOn = bOn ? 1 : 0;
    if (bOn != s_bStreamCacheMode)
        ResetStreamCache();
    s_bStreamCacheMode = bOn;
}

int CacheSetVertexShaderConstant(DWORD dwFirst, const void* pData, DWORD dwCount)
{
    if (!s_pDevice)
        return D3DERR_INVALIDCALL;
    if (dwCount == 0)
        return 0;
    // Four floats make one register. The range test below subtracts instead of adding, so a huge
    // dwCount cannot wrap: first 90 with count 8 is out of range because 8 is more than 96 - 90 =
    // 6.
    const float* pf = static_cast<const float*>(pData);
    // Registers outside the file go straight to the device, uncached.
    if (dwFirst >= STATE_CACHE_VS_CONSTANTS || dwCount > STATE_CACHE_VS_CONSTANTS - dwFirst) {
        ++g_DrawStats.dwConstants;
        return s_pDevice->SetVertexShaderConstant(dwFirst, pData, dwCount);
    }
    // One differing or unset register is enough to send the whole block. A NaN compares unequal to
    // itself, so a block holding one is sent each time.
    bool bSame = true;
    for (DWORD i = dwCount; i-- > 0;) {
        const DWORD r = dwFirst + i;
        const float* v = pf + i * 4;
        if (!s_bConstantValid[r] || s_fConstants[r][0] != v[0] || s_fConstants[r][1] != v[1] ||
            s_fConstants[r][2] != v[2] || s_fConstants[r][3] != v[3]) {
            bSame = false;
            break;
        }
    }
    if (bSame)
        return 0;
    std::memcpy(s_fConstants[dwFirst], pf, dwCount * 4 * sizeof(float));
    std::memset(s_bConstantValid + dwFirst, 1, dwCount);
    ++g_DrawStats.dwConstants;
    return s_pDevice->SetVertexShaderConstant(dwFirst, pData, dwCount);
}

int SetPixelShaderConst(DWORD dwFirst, const void* pData, DWORD dwCount)
{
    if (!s_pDevice)
        return D3DERR_INVALIDCALL;
    ++g_DrawStats.dwConstants;
    return s_pDevice->SetPixelShaderConstant(dwFirst, pData, dwCount);
}

int CacheSetRenderTarget(IDirect3DSurface8* pColor, IDirect3DSurface8* pDepth)
{
    if (!s_pDevice)
        return D3DERR_INVALIDCALL;
    if (pColor == s_pRenderTarget)
        return 0;
    ++g_DrawStats.dwTargets;
    // The surfaces are stored only after the device accepts them, so a failed change is tried
    // again on the next call.
    const HRESULT hr = s_pDevice->SetRenderTarget(pColor, pDepth);
    if (FAILED(hr))
        return hr;
    s_pRenderTarget = pColor;
    s_pDepthSurface = pDepth;
    return hr;
}

IDirect3DSurface8* GetCachedRenderTarget() { return s_pRenderTarget; }
IDirect3DSurface8* GetCachedDepthSurface() { return s_pDepthSurface; }

int CacheSetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    if (!s_pDevice || !pMatrix)
        return D3DERR_INVALIDCALL;
    if (static_cast<DWORD>(State) < STATE_CACHE_TRANSFORMS) {
        DWORD* cached = s_dwTransform[State];
        // Compares the 16 floats as bytes: 0.0 and -0.0 count as different, which costs an extra
        // call but does not skip a needed one.
        if (s_bTransformValid[State] && std::memcmp(cached, pMatrix, 64) == 0)
            return 0;
        std::memcpy(cached, pMatrix, 64);
        s_bTransformValid[State] = 1;
    }
    ++g_DrawStats.dwTransforms;
    return s_pDevice->SetTransform(State, pMatrix);
}

void ResetDrawStats() { std::memset(&g_DrawStats, 0, sizeof(g_DrawStats)); }
