// The renderer behind the screen hooks of the loading picture and movies.
#include "render/screen_hooks.h"

#include "core/screen_hooks.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/fog.h"
#include "render/sprite.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

namespace {

// Read at each call, so the hook follows g_pd3dDevice when the device is rebuilt.
IDirect3DDevice8* GetDevice() { return g_pd3dDevice; }

bool CanCreateTexture(D3DFORMAT Format)
{
    if (!g_pD3D)
        return false;
    CD3DDeviceMngr& m = g_D3DDeviceMngr;
    // CheckDeviceFormat needs a concrete display format; when the present parameters leave it
    // unknown, the format of the back buffer description is used.
    const D3DFORMAT display = m.m_d3dpp.BackBufferFormat != D3DFMT_UNKNOWN ? m.m_d3dpp.BackBufferFormat
                                                                           : m.m_BackBufferDesc.Format;
    return SUCCEEDED(g_pD3D->CheckDeviceFormat(m.m_nAdapter, m.CurrentDevice().DeviceType, display, 0,
                                               D3DRTYPE_TEXTURE, Format));
}

D3DFORMAT GetBackBufferFormat() { return g_D3DDeviceMngr.m_BackBufferDesc.Format; }

void GetBackBufferSize(int* pnWidth, int* pnHeight)
{
    *pnWidth = static_cast<int>(g_D3DDeviceMngr.m_BackBufferDesc.Width);
    *pnHeight = static_cast<int>(g_D3DDeviceMngr.m_BackBufferDesc.Height);
}

// Goes through the state cache like the other setters here; a direct device call would leave the
// cached value out of step with the device.
void SetRenderState(D3DRENDERSTATETYPE State, DWORD dwValue) { CacheSetRenderState(State, dwValue); }

void SetTextureStageState(DWORD dwStage, D3DTEXTURESTAGESTATETYPE Type, DWORD dwValue)
{
    CacheSetTextureStageState(dwStage, Type, dwValue);
}

void SetVertexShader(DWORD dwHandle) { CacheSetVertexShader(dwHandle); }

void SetWorldIdentity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    CacheSetTransform(D3DTS_WORLD, &m);
}

void SetTexture(DWORD dwStage, IDirect3DTexture8* pTexture) { g_TextureCache.SetTexture(dwStage, pTexture); }

// Clears each stage the texture is bound to, so that the cache no longer refers to it once the
// caller frees it.
void ForgetTexture(IDirect3DTexture8* pTexture)
{
    for (DWORD s = 0; s < TEXTURE_STAGE_COUNT; ++s)
        if (g_TextureCache.GetBoundTexture(s) == pTexture)
            g_TextureCache.SetTexture(s, nullptr);
}

HRESULT LoadPicture(LPCSTR pszName, IDirect3DTexture8** ppTexture)
{
    return LoadTextureLB_G32(pszName, ppTexture, -1, D3DFMT_A4R4G4B4, 256, 256);
}

void DrawQuad(const SScreenQuad* q)
{
    SSprite s;
    s.Set(q->nLeft, q->nTop, q->nRight, q->nBottom, q->u0, q->v0, q->u1, q->v1, 0xFFFFFFFF, 0);
    s.SetPos(q->nX, q->nY);
    s.SetRotation(q->fRotation);
    s.Draw();
}

// The device is asked before FogOff, since afterwards the earlier state is lost. The result tells
// the caller whether fog has to be switched on again; without a device it is false.
bool FogOffWasOn()
{
    IDirect3DDevice8* pDevice = GetStateCacheDevice();
    DWORD dwFog = FALSE;
    if (pDevice)
        pDevice->GetRenderState(D3DRS_FOGENABLE, &dwFog);
    FogOff();
    return dwFog != FALSE;
}

void SetFadeLevel(float fLevel) { g_fFadeLevel = fLevel; }

// Clears to opaque black and to depth 1.0, the far end of the range, so that later drawing is not
// hidden by old depth values.
void ClearTargetAndDepth()
{
    if (g_pd3dDevice)
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
}

// Without D3DCLEAR_TARGET the colour argument is ignored, so the picture on the target stays.
void ClearDepthOnly()
{
    if (g_pd3dDevice)
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

} // namespace

// Fills the shared table through which the loading picture and movies reach the renderer, so it
// has to run before they draw.
void InstallScreenHooks()
{
    SScreenHooks& h = ScreenHooks();
    h.pfnGetDevice = GetDevice;
    h.pfnCanCreateTexture = CanCreateTexture;
    h.pfnGetBackBufferFormat = GetBackBufferFormat;
    h.pfnGetBackBufferSize = GetBackBufferSize;
    h.pfnSetRenderState = SetRenderState;
    h.pfnSetTextureStageState = SetTextureStageState;
    h.pfnSetVertexShader = SetVertexShader;
    h.pfnSetWorldIdentity = SetWorldIdentity;
    h.pfnSetTexture = SetTexture;
    h.pfnForgetTexture = ForgetTexture;
    h.pfnLoadPicture = LoadPicture;
    h.pfnFreeTexture = FreeTexture;
    h.pfnDrawQuad = DrawQuad;
    h.pfnFogOff = FogOffWasOn;
    h.pfnFogOn = FogOn;
    h.pfnFadeOut = FadeOut;
    h.pfnIsFading = IsFading;
    h.pfnIsFadingOut = IsFadingOut;
    h.pfnSetFadeLevel = SetFadeLevel;
    h.pfnUpdateFade = UpdateFade;
    h.pfnDrawFade = DrawFade;
    h.pfnCheckDeviceLost = CheckDeviceLost;
    // The two clear hooks are set only while empty, so one installed earlier stays, whereas the
    // entries above are overwritten on each call.
    if (!h.pfnClearScreen)
        h.pfnClearScreen = ClearTargetAndDepth;
    if (!h.pfnClearDepth)
        h.pfnClearDepth = ClearDepthOnly;
}
