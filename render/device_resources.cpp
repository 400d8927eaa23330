/*
 * Builds and tears down what the renderer needs from the Direct3D device: the back buffer and
 * depth surfaces, off-screen targets, work textures and a few fixed vertex buffers, kept in
 * globals. CheckDeviceLost notices a device waiting for a reset and starts the rebuild, which
 * releases these objects, recreates the device and runs the Init functions in a fixed order. The
 * order matters: targets are tested with the back buffer's surfaces at hand, and the viewport and
 * glow targets use sizes that InitRenderTarget sets. Off-screen targets may fail without failing
 * the rebuild; work textures and vertex buffers may not.
 */
#include "render/device_resources.h"

#include <cstring>
#include <initializer_list>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "render/pixel_helpers.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

// Each entry holds a texture, a separate reference to its top-level surface, and its packed size.
// A null texture or surface means that target could not be made or is switched off.
SRenderTarget g_RenderTargets[RENDER_TARGET_COUNT];
IDirect3DSurface8* g_lpBackBuffer;
// The device's own depth surface. It becomes null once InitRenderTarget has put g_lpRenderZ in its
// place.
IDirect3DSurface8* g_lpZBuffer;
// Depth surface with the size of entries 0 and 1, which share it; the back buffer uses it too
// while it exists. Null when those targets could not be made.
IDirect3DSurface8* g_lpRenderZ;
SHORT g_wScreenTargetIndex;
D3DVIEWPORT8 g_ViewPort;
IDirect3DTexture8* g_WorkTextures[WORK_TEXTURE_COUNT];
IDirect3DVertexBuffer8* g_pVBDebugWindow;
IDirect3DVertexBuffer8* g_pVBDebugWindow2;
IDirect3DVertexBuffer8* g_pVBChrSprite;
IDirect3DVertexBuffer8* g_pVBGameWindow;

namespace {

// The index last asked for through SetRenderTargetIndex. CheckRenderTarget binds surfaces on the
// device directly and does not update it.
int s_nRenderTargetIndex = RENDER_TARGET_BACKBUFFER;

// Clears the pointer as well, so a second call on the same variable does nothing.
template <typename T>
void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Comes from the description the device manager keeps, which therefore has to be current before
// any target or depth surface is made from it.
D3DFORMAT BackBufferFormat() { return g_D3DDeviceMngr.m_BackBufferDesc.Format; }

// Starts at 256 and doubles, so smaller values still give 256. A 640x480 screen gives 1024 by 512:
// 256, 512, 1024 for the width and 256, 512 for the height.
int PowerOfTwoAtLeast(int n)
{
    int p = 256;
    while (p < n)
        p *= 2;
    return p;
}

// Direct3D reads these as raw bytes, so the fields must stay in the order the vertex format fixes:
// position (16 bytes), colour (4), texture coordinates (8), 28 in all.
struct STLVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
static_assert(sizeof(STLVertex) == 28);
constexpr DWORD kFvfTL = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Untransformed counterpart: position (12 bytes), two colours (8) and texture coordinates (8). It
// also comes to 28 bytes, but the two layouts are not interchangeable.
struct SChrVertex {  // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1
    float x, y, z;
    DWORD diffuse, specular;
    float u, v;
};
static_assert(sizeof(SChrVertex) == 28);
constexpr DWORD kFvfChr = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Two triangles (6 vertices) or a strip (4) covering the rectangle.
void FillQuad(STLVertex* v, int nCount, float x0, float y0, float x1, float y1)
{
    const STLVertex tl = {x0, y0, 1.0f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f};
    const STLVertex tr = {x1, y0, 1.0f, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f};
    const STLVertex bl = {x0, y1, 1.0f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f};
    const STLVertex br = {x1, y1, 1.0f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f};
    // The list form repeats the shared edge: tl, tr, bl and then bl, tr, br, both clockwise. Any
    // count other than 6 writes four strip vertices, so the buffer must hold at least four.
    if (nCount == 6) {
        v[0] = tl, v[1] = tr, v[2] = bl, v[3] = bl, v[4] = tr, v[5] = br;
    } else {
        v[0] = tl, v[1] = tr, v[2] = bl, v[3] = br;
    }
}

bool MakeQuadBuffer(IDirect3DVertexBuffer8** ppBuffer, int nCount, float x0, float y0, float x1, float y1,
                    const char* pszWhat)
{
    if (FAILED(CreateVertecBuffer(nCount * sizeof(STLVertex), D3DUSAGE_WRITEONLY, kFvfTL, D3DPOOL_MANAGED,
                                  ppBuffer))) {
        DebugPrintf("%s\n", pszWhat);
        return false;
    }
    BYTE* p = nullptr;
    // After a failed lock the new buffer stays in *ppBuffer, where ReleaseDeviceVertexBuffers
    // finds it later.
    if (FAILED((*ppBuffer)->Lock(0, 0, &p, 0)) || !p) {
        DebugPrintf("Lock error\n");
        return false;
    }
    FillQuad(reinterpret_cast<STLVertex*>(p), nCount, x0, y0, x1, y1);
    (*ppBuffer)->Unlock();
    return true;
}

// The text planes and the debug work texture (512 rows of 1024 bytes).
void ClearDebugText()
{
    // The text planes are cleared first, so they end up empty even when the texture is absent or
    // cannot be locked.
    std::memset(g_DebugText.m_szPlane, 0, sizeof(g_DebugText.m_szPlane));
    IDirect3DTexture8* pTexture = g_WorkTextures[WORK_TEXTURE_DEBUG];
    if (!pTexture)
        return;
    D3DLOCKED_RECT lr;
    if (FAILED(pTexture->LockRect(0, &lr, nullptr, 0))) {
        DebugPrintf("DebugTexture LockError : \n");
        return;
    }
    // 1024 bytes are 512 pixels of a 16-bit format. Rows are stepped by Pitch, since the driver
    // may pad them beyond that.
    for (int y = 0; y < 512; ++y)
        std::memset(static_cast<BYTE*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch, 0, 1024);
    pTexture->UnlockRect(0);
}

}  // namespace

// ---- device loss ----

bool CheckDeviceLost()
{
    if (!g_pd3dDevice)
        return false;
    const HRESULT hr = g_pd3dDevice->TestCooperativeLevel();
    if (SUCCEEDED(hr))
        return true;
    // A lost device cannot be reset yet, so nothing is rebuilt; a later call has to ask again.
    if (hr == D3DERR_DEVICELOST) {
        DebugPrintf("------------D3DERR_DEVICELOST-------------\n");
        return false;
    }
    if (hr == D3DERR_DEVICENOTRESET) {
        DebugPrintf("------------D3DERR_DEVICENOTRESET-------------\n");
        // The frame timer is paused around the rebuild, which can take far longer than a frame.
        g_FrameTimer.Pause();
        if (!RebulidDirect3DDeivce(0))
            RaiseError("RebulidDirect3DDeivce failed\n");
        g_FrameTimer.Resume(0);
        // False even after a successful rebuild: true is kept for calls that found the device
        // ready at once.
        return false;
    }
    return true;
}

// The default release step of a rebuild, used when no pfnReleaseResources hook is set. A hook
// replaces it entirely, so it has to cover the same objects.
void ReleaseRenderDeviceResources()
{
    ReleaseDeviceVertexBuffers();
    ReleaseRenderTargets();
    ReleaseWorkTextures();
    g_TextureCache.Flush();
}

// Expects the settings for the new mode to be in place already; bChangeWindow goes only into the
// log. On false the rebuild stopped midway, and the objects after the failing step were not made.
bool RebulidDirect3DDeivce(BYTE bChangeWindow)
{
    const SRenderHooks& h = g_RenderHooks;
    DebugPrintf("-------------------- Rebuild Start --------------------\n");
    // Other subsystems let go of their device objects first, while the old device still exists.
    // Each hook is optional.
    if (h.pfnEndLoadingTimer)
        h.pfnEndLoadingTimer();
    if (h.pfnReleaseAllWindows)
        h.pfnReleaseAllWindows();
    if (h.pfnReleaseEffectDeviceObjects)
        h.pfnReleaseEffectDeviceObjects();
    if (h.pfnReleaseResources)
        h.pfnReleaseResources();
    else
        ReleaseRenderDeviceResources();
    DebugPrintf("RebulidDirect3DDeivce : ReleaseOK (ChageWindow=%d) (devive=%x)\n", bChangeWindow,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_pd3dDevice)));

    g_D3DDeviceMngr.Direct3DDisable();
    DebugPrintf("%sに切り替え\n", g_bFullScreen ? "フルスクリーン" : "ウィンドウモード");

    if (!g_D3DDeviceMngr.CreateDirect3D(true))
        return false;
    // The state cache must be tied to the new device before the first cached state call; what it
    // remembered belonged to the old one.
    if (!BindDeviceStateCache(g_pd3dDevice))
        return false;
    g_D3DDeviceMngr.SetDefaultRenderStates();

    // Has to come before InitRenderTarget, whose tests go back to g_lpBackBuffer and g_lpZBuffer
    // after drawing, and which may then release g_lpZBuffer.
    if (!InitBackBaffer())
        return false;
    InitRenderTarget();
    if (!CreateWorkTextures())
        return false;
    // Runs after InitRenderTarget because that can change the back buffer size in the present
    // parameters, which GetViewWidth and GetViewHeight read.
    if (!InitViewPort())
        return false;
    if (h.pfnCaptureCreate)
        h.pfnCaptureCreate(0);
    // Relies on InitRenderTarget for g_lpRenderZ and the size of entry 0, and finishes by
    // selecting the back buffer as the target.
    InitRenderTarget2();
    if (h.pfnInitSurfaceEffects)
        h.pfnInitSurfaceEffects();
    if (!InitGameWindow() || !InitDebugWindow() || !CreateChrSprite() || !InitDebugWindow2())
        return false;

    ResetChipPageCache();
    // Set a second time because the render target tests switch off depth testing, alpha testing
    // and fog.
    g_D3DDeviceMngr.SetDefaultRenderStates();
    if (h.pfnRestoreAllWindows)
        h.pfnRestoreAllWindows();
    // A missing hook counts as success; only a hook that reports failure stops the rebuild here.
    if (h.pfnRebuildResources && !h.pfnRebuildResources()) {
        DebugPrintf("RebulidDirect3DDeivce : RebuildResources failed\n");
        return false;
    }
    return true;
}

// ---- surfaces and render targets ----

bool InitBackBaffer()
{
    g_D3DDeviceMngr.m_bBackBufferKnown = GetFormatBits(BackBufferFormat()) != 0;
    // GetBackBuffer and GetDepthStencilSurface each add a reference, which ReleaseRenderTargets
    // gives back. The old pointers are overwritten, so they must have been released before this
    // call.
    if (!g_pd3dDevice || FAILED(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &g_lpBackBuffer)) ||
        !g_lpBackBuffer) {
        g_lpBackBuffer = nullptr;
        DebugPrintf("InitBackBaffer : GetRenderTarget( BackBuffer )  Failed\n");
        return false;
    }
    if (FAILED(g_pd3dDevice->GetDepthStencilSurface(&g_lpZBuffer)) || !g_lpZBuffer) {
        g_lpZBuffer = nullptr;
        DebugPrintf("InitBackBaffer : GetDepthStencilSurface( ZBuffer ) Failed\n");
        return false;
    }
    D3DSURFACE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    g_lpZBuffer->GetDesc(&desc);
    DebugPrintf("InitBackBaffer : ZBufferFormat is %s\n", GetFormatName(desc.Format));
    return true;
}

// Needs a live g_pd3dDevice. The back buffer format is passed as both the adapter and the target
// format, since the colour targets used with this surface are made in that format too.
bool CreateDepthStencil(IDirect3DSurface8** ppSurface, D3DFORMAT Format, int nWidth, int nHeight)
{
    *ppSurface = nullptr;
    CD3DDeviceMngr& m = g_D3DDeviceMngr;
    const D3DDEVTYPE type = m.CurrentDevice().DeviceType;
    const D3DFORMAT adapterFormat = BackBufferFormat();
    // A format that fails either check is not used.
    if (!g_pD3D ||
        FAILED(g_pD3D->CheckDeviceFormat(m.m_nAdapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                         Format)) ||
        FAILED(g_pD3D->CheckDepthStencilMatch(m.m_nAdapter, type, adapterFormat, adapterFormat, Format))) {
        DebugPrintf("CreateDepthStencil : D3DUSAGE_DEPTHSTENCIL not support.\n");
        return false;
    }
    if (FAILED(g_pd3dDevice->CreateDepthStencilSurface(nWidth, nHeight, Format, m.m_d3dpp.MultiSampleType,
                                                       ppSurface)) ||
        !*ppSurface) {
        *ppSurface = nullptr;
        DebugPrintf("CreateDepthStencil : CreateDepthStencilSurface is failed.\n");
        return false;
    }
    DebugPrintf("CreateDepthStencil : ZBufferFormat is %dx%dx%s\n", nWidth, nHeight, GetFormatName(Format));
    return true;
}

// Proves that a target really works by drawing on it: the surface is filled with opaque red,
// copied to system memory, and each pixel compared. It changes render states and leaves the back
// buffer bound, so callers must set both again as they need them.
bool CheckRenderTarget(IDirect3DSurface8* pSurface, IDirect3DSurface8* pDepth, D3DFORMAT Format, int nWidth,
                       int nHeight)
{
    IDirect3DDevice8* d = g_pd3dDevice;
    if (!d || FAILED(d->SetRenderTarget(pSurface, pDepth))) {
        DebugPrintf("CheckRenderTarget : Failed.\n");
        return false;
    }
    const D3DVIEWPORT8 vp = {0, 0, static_cast<DWORD>(nWidth), static_cast<DWORD>(nHeight), 0.0f, 1.0f};
    d->SetViewport(&vp);
    d->BeginScene();
    // The colour is cleared to 0, so any pixel the quad fails to reach differs from red and fails
    // the test.
    const DWORD dwClear = D3DCLEAR_TARGET | (pDepth ? D3DCLEAR_ZBUFFER : 0);
    d->Clear(0, nullptr, dwClear, 0, 1.0f, 0);
    // Without a depth surface there is nothing to test against, so depth testing must be off for
    // the draw.
    if (!pDepth)
        CacheSetRenderState(D3DRS_ZENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetRenderState(D3DRS_FOGENABLE, FALSE);
    CacheSetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // The quad is plain colour: whatever texture is bound must not tint it.
    g_TextureCache.SetTexture(0, nullptr);
    // The quad reaches 20 pixels past every edge, so rounding at the borders cannot leave a pixel
    // uncovered. A vertex is four floats and a colour, 20 bytes, which is the stride given to
    // DrawPrimitiveUP.
    struct {
        float x, y, z, rhw;
        DWORD color;
    } quad[4] = {{-20.0f, -20.0f, 0.0f, 1.0f, 0xFFFF0000},
                 {nWidth + 20.0f, -20.0f, 0.0f, 1.0f, 0xFFFF0000},
                 {-20.0f, nHeight + 20.0f, 0.0f, 1.0f, 0xFFFF0000},
                 {nWidth + 20.0f, nHeight + 20.0f, 0.0f, 1.0f, 0xFFFF0000}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 20);
    CacheSetRenderState(D3DRS_ZENABLE, FALSE);
    d->EndScene();
    d->SetRenderTarget(g_lpBackBuffer, g_lpZBuffer);

    bool bOk = false;
    IDirect3DSurface8* pImage = nullptr;
    // The target itself cannot be locked for reading, so its pixels are copied into an image
    // surface. Both have the same format because CopyRects does not convert.
    if (SUCCEEDED(d->CreateImageSurface(nWidth, nHeight, Format, &pImage)) && pImage &&
        SUCCEEDED(d->CopyRects(pSurface, nullptr, 0, pImage, nullptr))) {
        D3DLOCKED_RECT lr;
        // Zero bytes per pixel means a format this test cannot read, and the target is then
        // rejected.
        const int bpp = GetFormatBytes(Format);
        if (bpp && SUCCEEDED(pImage->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
            bOk = true;
            for (int y = 0; y < nHeight && bOk; ++y) {
                const BYTE* row = static_cast<const BYTE*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
                for (int x = 0; x < nWidth; ++x) {
                    // Zeroed for every pixel because a 16-bit format fills only the low two bytes.
                    DWORD px = 0;
                    std::memcpy(&px, row + x * bpp, bpp);
                    if (!IsPixelColor(Format, px, 0xFFFF0000)) {
                        bOk = false;
                        break;
                    }
                }
            }
            pImage->UnlockRect();
        }
    }
    SafeRelease(pImage);

    // Bound once more and cleared, so that the red test image does not stay in the target.
    if (FAILED(d->SetRenderTarget(pSurface, pDepth))) {
        DebugPrintf("CheckRenderTarget : 2 Failed.\n");
        bOk = false;
    } else {
        if (FAILED(d->Clear(0, nullptr, dwClear, 0, 0.0f, 0)))
            bOk = false;
        d->SetRenderTarget(g_lpBackBuffer, g_lpZBuffer);
    }
    if (bOk)
        DebugPrintf("CheckRenderTarget( %dx%dx%s ): Ok!\n", nWidth, nHeight, GetFormatName(Format));
    else
        DebugPrintf("CheckRenderTarget( %dx%dx%s ): Rendering Failed.\n", nWidth, nHeight, GetFormatName(Format));
    return bOk;
}

// Makes a texture that can be drawn to, in three stages: ask Direct3D whether the format is
// supported, create it, then test it with CheckRenderTarget. On failure both objects are given
// back. pTestDepth may be null for a target used without depth.
bool CreateRenderTarget(IDirect3DTexture8** ppTexture, IDirect3DSurface8** ppSurface, IDirect3DSurface8* pTestDepth,
                        D3DFORMAT Format, int nWidth, int nHeight)
{
    CD3DDeviceMngr& m = g_D3DDeviceMngr;
    *ppTexture = nullptr;
    *ppSurface = nullptr;
    DebugPrintf("CreateRenderTarget( %dx%dx%s )\n", nWidth, nHeight, GetFormatName(Format));
    if (!g_pD3D || FAILED(g_pD3D->CheckDeviceFormat(m.m_nAdapter, m.CurrentDevice().DeviceType, BackBufferFormat(),
                                                    D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, Format))) {
        DebugPrintf("CreateRenderTarget : D3DUSAGE_RENDERTARGET not support. %d x %d x %s\n", nWidth, nHeight,
                    GetFormatName(Format));
        return false;
    }
    if (FAILED(g_TextureCache.CreateTexture(nWidth, nHeight, 1, D3DUSAGE_RENDERTARGET, Format, D3DPOOL_DEFAULT,
                                            ppTexture))) {
        DebugPrintf("CreateRenderTarget(): CreateTexture is Failed.\n");
        return false;
    }
    // The surface carries its own reference besides the texture's, so both have to be released.
    bool bOk = SUCCEEDED((*ppTexture)->GetSurfaceLevel(0, ppSurface)) && *ppSurface;
    if (bOk && !CheckRenderTarget(*ppSurface, pTestDepth, Format, nWidth, nHeight)) {
        DebugPrintf("CreateRenderTarget(): CheckRenderTarget is Failed.\n");
        bOk = false;
    }
    if (!bOk) {
        SafeRelease(*ppSurface);
        FreeTexture(ppTexture);
    }
    return bOk;
}

// Makes the two screen-sized targets with their shared depth surface, then the shadow target. It
// returns true even when they fail; callers tell from the null pointers. With low effects on it
// returns before touching anything.
bool InitRenderTarget()
{
    if (g_Config.bLowEffect) {
        DebugPrintf("InitRenderTarget : Off\n");
        return true;
    }
    // The pointers are dropped without a release, so ReleaseRenderTargets must have run if they
    // held anything.
    for (auto& t : g_RenderTargets)
        t.m_pTexture = nullptr, t.m_pSurface = nullptr;
    g_lpRenderZ = nullptr;
    DebugPrintf("Creating RenderTarget for BackBuffer...\n");
    CD3DDeviceMngr& m = g_D3DDeviceMngr;
    const int w = PowerOfTwoAtLeast(g_nScreenWidth), h = PowerOfTwoAtLeast(g_nScreenHeight);
    const int sq = w > h ? w : h;
    const int sizes[2][2] = {{w, h}, {sq, sq}};
    int cw = 0, ch = 0;
    for (const auto& s : sizes) {
        g_RenderTargets[0].m_dwSize = g_RenderTargets[1].m_dwSize = MakeTargetSize(s[0], s[1]);
        if (!CreateDepthStencil(&g_lpRenderZ, m.m_d3dpp.AutoDepthStencilFormat, s[0], s[1]))
            continue;
        SRenderTarget& t0 = g_RenderTargets[0];
        SRenderTarget& t1 = g_RenderTargets[1];
        if (CreateRenderTarget(&t0.m_pTexture, &t0.m_pSurface, g_lpRenderZ, BackBufferFormat(), s[0], s[1]) &&
            CreateRenderTarget(&t1.m_pTexture, &t1.m_pSurface, g_lpRenderZ, BackBufferFormat(), s[0], s[1])) {
            cw = s[0], ch = s[1];
            break;
        }
        SafeRelease(g_lpRenderZ);
        for (int i = 0; i < 2; ++i) {
            SafeRelease(g_RenderTargets[i].m_pSurface);
            FreeTexture(&g_RenderTargets[i].m_pTexture);
        }
        break;
    }
    // Set only if the depth surface and both targets were made, so cw and ch are nonzero here. The
    // back buffer then uses g_lpRenderZ, and the reference to the device's own depth surface is
    // given up.
    if (g_lpRenderZ) {
        SafeRelease(g_lpZBuffer);
        DebugPrintf("  \"g_lpZBuffer\" is released. \"g_lpRenderZ\" is use. \n");
        // From here on these fields hold the target size, not the screen size. At 640x480 that is
        // 1024x512, and GetViewWidth and GetViewHeight still return 640 and 480 because they take
        // the smaller value.
        m.m_d3dpp.BackBufferWidth = cw;
        m.m_d3dpp.BackBufferHeight = ch;
    }
    DebugPrintf("Creating RenderTarget for Shadow...\n");
    // Made without a depth surface, matching SetRenderTargetIndex, which binds entries 2 to 5
    // without one.
    SRenderTarget& t2 = g_RenderTargets[RENDER_TARGET_SHADOW];
    if (CreateRenderTarget(&t2.m_pTexture, &t2.m_pSurface, nullptr, BackBufferFormat(), 256, 256))
        t2.m_dwSize = MakeTargetSize(256, 256);
    DebugPrintf("InitRenderTarget : Success!\n\n");
    return true;
}

// Adds the glow target and its two 128x128 blur targets when glow is on and g_lpRenderZ exists.
// Failure to make them is logged but does not change the result, which is true.
bool InitRenderTarget2()
{
    DebugPrintf("InitRenderTarget2 : ------------------------\n");
    if (g_Config.bLowEffect) {
        DebugPrintf("InitRenderTarget2 : Off\n");
        SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
        return true;
    }
    if (g_Config.byGlowOn && g_lpRenderZ) {
        SRenderTarget& glow = g_RenderTargets[RENDER_TARGET_GLOW];
        SRenderTarget& b1 = g_RenderTargets[RENDER_TARGET_GLOW_BLUR];
        SRenderTarget& b2 = g_RenderTargets[RENDER_TARGET_GLOW_BLUR2];
        // The same size as entry 0, because glow is drawn with the shared g_lpRenderZ and a depth
        // surface may not be smaller than its target.
        const int w = TargetWidth(g_RenderTargets[0].m_dwSize), h = TargetHeight(g_RenderTargets[0].m_dwSize);
        bool bOk;
        DebugPrintf("Creating RenderTarget for Glow...\n");
        bOk = CreateRenderTarget(&glow.m_pTexture, &glow.m_pSurface, g_lpRenderZ, BackBufferFormat(), w, h);
        // A second test with g_lpZBuffer, which InitRenderTarget has set to null by now, so this
        // one draws without depth.
        if (bOk && !CheckRenderTarget(glow.m_pSurface, g_lpZBuffer, BackBufferFormat(), w, h)) {
            DebugPrintf("CreateRenderTarget(): CheckRenderTarget is Failed.\n");
            bOk = false;
        }
        if (bOk) {
            glow.m_dwSize = MakeTargetSize(w, h);
            DebugPrintf("Creating RenderTarget for GlowBlur...\n");
            bOk = CreateRenderTarget(&b1.m_pTexture, &b1.m_pSurface, nullptr, BackBufferFormat(), 128, 128);
            if (bOk)
                b1.m_dwSize = MakeTargetSize(128, 128);
            bOk = bOk && CreateRenderTarget(&b2.m_pTexture, &b2.m_pSurface, nullptr, BackBufferFormat(), 128, 128);
            if (bOk)
                b2.m_dwSize = MakeTargetSize(128, 128);
        }
        // Glow needs all three targets, so one failure gives up the others as well and sets their
        // sizes to 0.
        if (!bOk) {
            DebugPrintf("Creating RenderTarget for Glow is Failed\n");
            for (SRenderTarget* t : {&glow, &b1, &b2}) {
                SafeRelease(t->m_pSurface);
                FreeTexture(&t->m_pTexture);
                t->m_dwSize = 0;
            }
        }
    }
    g_RenderTargets[3].m_dwSize = MakeTargetSize(256, 256);
    SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
    DebugPrintf("InitRenderTarget2 : Success!\n\n");
    return true;
}

void ReleaseRenderTargets()
{
    SafeRelease(g_lpRenderZ);
    SafeRelease(g_lpBackBuffer);
    SafeRelease(g_lpZBuffer);
    for (auto& t : g_RenderTargets) {
        FreeTexture(&t.m_pTexture);
        SafeRelease(t.m_pSurface);
    }
}

// Picks the depth surface that goes with each target. An index outside the listed cases is
// remembered but leaves the binding unchanged.
void SetRenderTargetIndex(int nIndex)
{
    s_nRenderTargetIndex = nIndex;
    if (nIndex == RENDER_TARGET_BACKBUFFER) {
        // g_lpRenderZ fits the back buffer because its sides are the screen's rounded up to powers
        // of two. Without it the device's own depth surface is used.
        CacheSetRenderTarget(g_lpBackBuffer, g_lpRenderZ ? g_lpRenderZ : g_lpZBuffer);
    } else if (nIndex == 0 || nIndex == 1) {
        CacheSetRenderTarget(g_RenderTargets[nIndex].m_pSurface, g_lpRenderZ);
    } else if (nIndex >= 2 && nIndex <= 5) {
        CacheSetRenderTarget(g_RenderTargets[nIndex].m_pSurface, nullptr);
    } else if (nIndex == RENDER_TARGET_GLOW) {
        // Glow keeps whichever depth surface is bound at the moment, so the result depends on the
        // target selected before it.
        CacheSetRenderTarget(g_RenderTargets[nIndex].m_pSurface, GetCachedDepthSurface());
    }
}

int GetRenderTargetIndex() { return s_nRenderTargetIndex; }

bool InitViewPort()
{
    if (!g_pd3dDevice)
        return false;
    D3DXMatrixIdentity(&g_matDeviceWorld);
    D3DXMatrixIdentity(&g_matDeviceView);
    D3DXMatrixIdentity(&g_matDeviceProj);
    g_ViewPort = {0, 0, static_cast<DWORD>(GetViewWidth()), static_cast<DWORD>(GetViewHeight()), 0.0f, 1.0f};
    return SUCCEEDED(g_pd3dDevice->SetViewport(&g_ViewPort));
}

// ---- work textures and vertex buffers ----

bool CreateWorkTextures()
{
    for (int i = 0; i < WORK_TEXTURE_COUNT; ++i) {
        // Defaults for every slot not listed below: 256x256, 16-bit with 4-bit alpha, in the
        // managed pool.
        UINT w = 256, h = 256;
        D3DFORMAT f = D3DFMT_A4R4G4B4;
        DWORD usage = 0;
        D3DPOOL pool = D3DPOOL_MANAGED;
        if (i == 4 || i == 5 || (i >= 203 && i <= 208)) {
            f = D3DFMT_A1R5G5B5;
        } else if (i == 11 || i == 12) {
            w = 1024, h = 512, f = D3DFMT_A1R5G5B5;
        } else if (i == 13) {
            w = h = 512, f = D3DFMT_A1R5G5B5;
        } else if (i == 18 || i == 19) {
            w = 1024, h = 512;
        } else if (i == 20) {
            // The one slot that is a render target, which Direct3D allows only in the default
            // pool. Such a texture must be released before a device reset.
            f = BackBufferFormat(), usage = D3DUSAGE_RENDERTARGET, pool = D3DPOOL_DEFAULT;
        } else if (i == 21) {
            w = h = 512;
        }
        // The first failure stops the loop; textures already made stay in their slots for
        // ReleaseWorkTextures.
        if (FAILED(g_TextureCache.CreateTexture(w, h, 1, usage, f, pool, &g_WorkTextures[i])))
            return false;
    }
    return true;
}

void ReleaseWorkTextures()
{
    for (auto& t : g_WorkTextures)
        FreeTexture(&t);
}

bool InitDebugWindow()
{
    // The half-pixel shift lines texels up with pixel centres: -0.5 to 255.5 spans exactly 256
    // pixels.
    return MakeQuadBuffer(&g_pVBDebugWindow, 6, -0.5f, -0.5f, 255.5f, 255.5f, "DEBUG window : ");
}

bool InitDebugWindow2()
{
    if (!MakeQuadBuffer(&g_pVBDebugWindow2, 4, -0.5f, -0.5f, 511.5f, 511.5f, "DEBUG window : "))
        return false;
    // The hook lets the core code clear the debug text without knowing about textures. The direct
    // call below wipes the new texture at once, so the work textures should exist by now.
    SetClearDebugTextHook(ClearDebugText);
    ClearDebugText();
    return true;
}

bool CreateChrSprite()
{
    // With software vertex processing the CPU reads the vertices, so they are kept in system
    // memory.
    const D3DPOOL pool =
        g_D3DDeviceMngr.m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED;
    if (FAILED(CreateVertecBuffer(4 * sizeof(SChrVertex), D3DUSAGE_WRITEONLY, kFvfChr, pool, &g_pVBChrSprite))) {
        DebugPrintf("CreateChrSprite() : Failed!\n");
        return false;
    }
    BYTE* p = nullptr;
    if (SUCCEEDED(g_pVBChrSprite->Lock(0, 0, &p, 0)) && p) {
        SChrVertex* v = reinterpret_cast<SChrVertex*>(p);
        // A unit quad with its origin at the middle of the bottom edge, so scaling it keeps the
        // foot point in place. The texture's top row (v = 0) is at y = 1.
        v[0] = {-0.5f, 1.0f, 0.0f, 0, 0, 0.0f, 0.0f};
        v[1] = {0.5f, 1.0f, 0.0f, 0, 0, 1.0f, 0.0f};
        v[2] = {-0.5f, 0.0f, 0.0f, 0, 0, 0.0f, 1.0f};
        v[3] = {0.5f, 0.0f, 0.0f, 0, 0, 1.0f, 1.0f};
        g_pVBChrSprite->Unlock();
    }
    DebugPrintf("CreateChrSprite() : Success!\n");
    return true;
}

bool InitGameWindow()
{
    // Scales a 640x480 layout to the real screen. At 1024x768 both factors are 1.6, and the quad
    // runs from -0.5 to 1023.5 and from -0.5 to 767.5.
    const float sx = static_cast<float>(g_nScreenWidth) / 640.0f, sy = static_cast<float>(g_nScreenHeight) / 480.0f;
    return MakeQuadBuffer(&g_pVBGameWindow, 6, 0.0f * sx - 0.5f, 0.0f * sy - 0.5f, 640.0f * sx - 0.5f,
                          480.0f * sy - 0.5f, "GameWindow ");
}

void ReleaseDeviceVertexBuffers()
{
    ReleaseVertexBuffer(&g_pVBDebugWindow);
    ReleaseVertexBuffer(&g_pVBDebugWindow2);
    ReleaseVertexBuffer(&g_pVBChrSprite);
    ReleaseVertexBuffer(&g_pVBGameWindow);
}

// ---- accessors ----

IDirect3DSurface8* GetScreenTargetSurface() { return g_RenderTargets[g_wScreenTargetIndex & 1].m_pSurface; }
// The low bit picks entry 0 or 1, so any index value stays in range: 2 gives 0, 3 gives 1.
IDirect3DTexture8* GetScreenTargetTexture() { return g_RenderTargets[g_wScreenTargetIndex & 1].m_pTexture; }
DWORD GetScreenTargetSize() { return g_RenderTargets[g_wScreenTargetIndex & 1].m_dwSize; }
IDirect3DSurface8* GetShadowTargetSurface() { return g_RenderTargets[RENDER_TARGET_SHADOW].m_pSurface; }
IDirect3DTexture8* GetShadowTargetTexture() { return g_RenderTargets[RENDER_TARGET_SHADOW].m_pTexture; }
IDirect3DTexture8* GetGlowBlurTexture() { return g_RenderTargets[RENDER_TARGET_GLOW_BLUR].m_pTexture; }
IDirect3DTexture8* GetGlowBlurTexture2() { return g_RenderTargets[RENDER_TARGET_GLOW_BLUR2].m_pTexture; }
IDirect3DTexture8* GetGlowTexture() { return g_RenderTargets[RENDER_TARGET_GLOW].m_pTexture; }

// The smaller of the screen width and the width in the present parameters, so the viewport does
// not reach past either.
int GetViewWidth()
{
    const int w = static_cast<int>(g_D3DDeviceMngr.m_d3dpp.BackBufferWidth);
    return g_nScreenWidth < w ? g_nScreenWidth : w;
}

int GetViewHeight()
{
    const int h = static_cast<int>(g_D3DDeviceMngr.m_d3dpp.BackBufferHeight);
    return g_nScreenHeight < h ? g_nScreenHeight : h;
}
