/*
 * Keeps one picture of the screen in three places and moves it between them. CaptureInit comes
 * first and sets up the texture, the system-memory surface and the backup. CaptureScreen fills the
 * texture, copies it to the surface and from there to the backup, while DrawCapture shows the
 * texture over the screen. Around a device reset, CaptureReleaseSurfaces drops the device objects
 * but not the backup, and CaptureCreate(false) makes them anew and restores the picture. The
 * surfaces take the back buffer's format because CopyRects does not convert between formats.
 */
#include "render/screen_capture.h"

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/pixel_helpers.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

SCapture g_Capture;
IDirect3DSurface8* g_psurfCaptureImg;

namespace {

D3DFORMAT CurrentFormat()
{
    return g_D3DDeviceMngr.m_BackBufferDesc.Format;
}

template <class T>
void SafeRel(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Makes the texture and its level 0 surface at one size. The size fields are written only on
// success, so they stay 0 when CaptureCreate has failed with every size.
bool TrySize(int w, int h)
{
    SCapture& c = g_Capture;
    if (c.m_bRenderTarget) {
        if (!CreateRenderTarget(&c.m_pTexture, &c.m_pSurface, nullptr, CurrentFormat(), w, h))
            return false;
        DebugPrintf("CaptureInit :  CreateRenderTarget is Success (%dx%d).\n", w, h);
    } else {
        if (FAILED(g_TextureCache.CreateTexture(w, h, 1, 0, CurrentFormat(), D3DPOOL_MANAGED, &c.m_pTexture)) ||
            !c.m_pTexture)
            return false;
        if (FAILED(c.m_pTexture->GetSurfaceLevel(0, &c.m_pSurface)) || !c.m_pSurface) {
            c.m_pSurface = nullptr;
            FreeTexture(&c.m_pTexture);
            return false;
        }
        DebugPrintf("CaptureInit :  CreateTexture is Success (%dx%d).\n", w, h);
    }
    c.m_wWidth = static_cast<WORD>(w);
    c.m_wHeight = static_cast<WORD>(h);
    return true;
}

}  // namespace

bool CaptureInit()
{
    DebugPrintf("CaptureInit()\n");
    // Restoring is skipped because the backup is not allocated until the next call.
    CaptureCreate(true);
    AllocCaptureBackup();
    return true;
}

// Expects CaptureReleaseSurfaces to have run if there was an earlier capture, since the pointers
// are overwritten. The result is true even when no texture could be made; a width of 0 marks that
// case.
bool CaptureCreate(bool bSkipRestore)
{
    SCapture& c = g_Capture;
    const int W = g_nScreenWidth, H = g_nScreenHeight;
    const bool bTargets = g_RenderTargets[0].m_pTexture && g_RenderTargets[1].m_pTexture;
    c.m_wWidth = c.m_wHeight = 0;
    bool bDone = false;
    // Pass 0 tries a render target, and only when both screen targets exist; pass 1 falls back to
    // a plain texture.
    for (int pass = bTargets ? 0 : 1; pass < 2 && !bDone; ++pass) {
        c.m_bRenderTarget = pass == 0;
        int aw = 256, ah = 256, bw = 256, bh = 256, sq = 256;
        // Three sizes are tried in order: a power of two for each side, multiples of 256, then a
        // square power of two. For 640 x 480 they are 1024 x 512, 768 x 512 and 1024 x 1024.
        while (aw < W)
            aw *= 2;
        while (ah < H)
            ah *= 2;
        while (bw < W)
            bw += 256;
        while (bh < H)
            bh += 256;
        while (sq < W || sq < H)
            sq *= 2;
        bDone = TrySize(aw, ah) || TrySize(bw, bh) || TrySize(sq, sq);
        if (!bDone)
            DebugPrintf("CaptureInit :  CreateTexture is Failed.\n");
    }
    if (!bDone)
        c.m_bRenderTarget = false;
    if (g_pd3dDevice && FAILED(g_pd3dDevice->CreateImageSurface(W, H, CurrentFormat(), &g_psurfCaptureImg))) {
        g_psurfCaptureImg = nullptr;
        DebugTrace("CapteruInit() : g_psurfCaptureImg is create failed.\n");
    }
    if (!bSkipRestore)
        CaptureBackup_Resume();
    return true;
}

void CaptureScreen(bool bGrey)
{
    SCapture& c = g_Capture;
    // Remembered so that a timer the caller had already paused is not resumed at the end.
    const bool bWasPaused = g_FrameTimer.m_bPaused != 0;
    g_FrameTimer.Pause();
    const RECT rc = {0, 0, GetViewWidth(), GetViewHeight()};
    if (g_pd3dDevice && c.m_pSurface) {
        IDirect3DTexture8* pCopy = c.m_bRenderTarget ? GetScreenTargetTexture() : nullptr;
        if (pCopy) {
            if (SUCCEEDED(g_pd3dDevice->BeginScene())) {
                // The current target and depth surface are kept and put back after EndScene, even
                // when switching to the capture surface failed.
                IDirect3DSurface8* pKeptTarget = GetCachedRenderTarget();
                IDirect3DSurface8* pKeptDepth = GetCachedDepthSurface();
                if (SUCCEEDED(CacheSetRenderTarget(c.m_pSurface, nullptr))) {
                    CacheSetRenderState(D3DRS_ZENABLE, FALSE);
                    CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
                    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
                    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                    CacheSetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
                    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
                    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
                    g_TextureCache.SetTexture(0, pCopy);
                    const DWORD dwSize = GetScreenTargetSize();
                    const float W = static_cast<float>(g_nScreenWidth), H = static_cast<float>(g_nScreenHeight);
                    const int tw = TargetWidth(dwSize), th = TargetHeight(dwSize);
                    // The screen fills only the top left part of the target texture, so u and v
                    // end at the used share: 640 of 1024 gives 0.625.
                    if (tw > 0 && th > 0)
                        DrawRect2D(0, 0, W, H, 0, 0, W / static_cast<float>(tw), H / static_cast<float>(th),
                                   0xFFFFFFFF, 0);
                }
                g_pd3dDevice->EndScene();
                CacheSetRenderTarget(pKeptTarget, pKeptDepth);
            }
        } else if (g_lpBackBuffer) {
            g_pd3dDevice->CopyRects(g_lpBackBuffer, &rc, 1, c.m_pSurface, nullptr);
        }
        if (g_psurfCaptureImg) {
            g_pd3dDevice->CopyRects(c.m_pSurface, &rc, 1, g_psurfCaptureImg, nullptr);
            if (bGrey) {
                // Grey is worked out in system memory and copied back, so the texture and the
                // backup both receive the grey picture.
                ConvertSurfaceToMono(g_psurfCaptureImg);
                g_pd3dDevice->CopyRects(g_psurfCaptureImg, &rc, 1, c.m_pSurface, nullptr);
            }
            SaveCaptureBackup();
        }
    }
    if (!bWasPaused)
        g_FrameTimer.Resume(0);
}

void DrawCapture(DWORD dwDiffuse)
{
    SCapture& c = g_Capture;
    if (!c.m_pTexture || c.m_wWidth == 0 || c.m_wHeight == 0 || !g_pd3dDevice)
        return;
    // Filters and fog are read from the device so that they can be put back after the quad; these
    // presets stand in if a query fails.
    DWORD dwMin = D3DTEXF_LINEAR, dwMag = D3DTEXF_LINEAR, dwFog = FALSE;
    g_pd3dDevice->GetTextureStageState(0, D3DTSS_MINFILTER, &dwMin);
    g_pd3dDevice->GetTextureStageState(0, D3DTSS_MAGFILTER, &dwMag);
    g_pd3dDevice->GetRenderState(D3DRS_FOGENABLE, &dwFog);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    CacheSetRenderState(D3DRS_FOGENABLE, FALSE);
    g_TextureCache.SetTexture(0, c.m_pTexture);
    const float W = static_cast<float>(g_nScreenWidth), H = static_cast<float>(g_nScreenHeight);
    DrawRect2D(0, 0, W, H, 0, 0, W / c.m_wWidth, H / c.m_wHeight, dwDiffuse, 0);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, dwMin);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, dwMag);
    CacheSetRenderState(D3DRS_FOGENABLE, dwFog);
}

void AllocCaptureBackup()
{
    // Four bytes per pixel hold the largest supported format, so 640 x 480 takes 1228800 bytes.
    // The zeros show as black until something is saved.
    g_Capture.m_Backup.assign(static_cast<size_t>(g_nScreenWidth) * g_nScreenHeight * 4, 0);
    g_Capture.m_BackupFormat = CurrentFormat();
}

void FreeCaptureBackup()
{
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity. While m_Backup is empty, SaveCaptureBackup does nothing.
    std::vector<BYTE>().swap(g_Capture.m_Backup);
}

void SaveCaptureBackup()
{
    SCapture& c = g_Capture;
    if (c.m_Backup.empty() || !g_psurfCaptureImg)
        return;
    D3DLOCKED_RECT lr;
    if (FAILED(g_psurfCaptureImg->LockRect(&lr, nullptr, 0)))
        return;
    const int W = g_nScreenWidth, H = g_nScreenHeight;
    const int bpp = GetFormatBytes(CurrentFormat());
    // The row length is in pixels; a surface with padded rows cannot be
    // copied with it.
    if (bpp > 0 && lr.Pitch == W * bpp && c.m_Backup.size() >= static_cast<size_t>(W) * H * bpp) {
        const RECT rc = {0, 0, W, H};
        const POINT pt = {0, 0};
        CopyRectSameFormat(lr.pBits, &rc, W, CurrentFormat(), c.m_Backup.data(), &pt, W, c.m_BackupFormat);
    }
    g_psurfCaptureImg->UnlockRect();
}

void CaptureBackup_Resume()
{
    SCapture& c = g_Capture;
    // Bytes saved in another pixel format cannot be reused, so a zeroed backup takes their place
    // and the restored picture is black.
    if (CurrentFormat() != c.m_BackupFormat) {
        FreeCaptureBackup();
        AllocCaptureBackup();
    }
    if (c.m_Backup.empty() || !g_psurfCaptureImg)
        return;
    DebugTrace("CaptureBackup_Resume");
    const int W = g_nScreenWidth, H = g_nScreenHeight;
    const RECT rc = {0, 0, W, H};
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(g_psurfCaptureImg->LockRect(&lr, nullptr, 0))) {
        const int bpp = GetFormatBytes(CurrentFormat());
        if (bpp > 0 && lr.Pitch == W * bpp && c.m_Backup.size() >= static_cast<size_t>(W) * H * bpp) {
            const POINT pt = {0, 0};
            CopyRectSameFormat(c.m_Backup.data(), &rc, W, c.m_BackupFormat, lr.pBits, &pt, W, CurrentFormat());
        }
        g_psurfCaptureImg->UnlockRect();
    }
    if (c.m_pSurface && g_pd3dDevice)
        g_pd3dDevice->CopyRects(g_psurfCaptureImg, &rc, 1, c.m_pSurface, nullptr);
}

// Leaves m_Backup alone for CaptureBackup_Resume. Pointers and sizes are cleared, so DrawCapture
// returns at once until the next create, and a second call finds nothing to release.
void CaptureReleaseSurfaces()
{
    SCapture& c = g_Capture;
    SafeRel(c.m_pSurface);
    if (c.m_pTexture)
        FreeTexture(&c.m_pTexture);
    c.m_pTexture = nullptr;
    c.m_wWidth = c.m_wHeight = 0;
    SafeRel(g_psurfCaptureImg);
}

void CaptureRelease()
{
    CaptureReleaseSurfaces();
    FreeCaptureBackup();
}
