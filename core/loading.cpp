// The loading picture and the periodic multimedia timers.
#include "core/loading.h"

#include <atomic>
#include <cstdio>

#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/screen_hooks.h"
#include "d3d8.h"
#include "win_base.h"

CLoadingTimer g_LoadingTimer;

namespace {

// Written by the main thread only while the timer is stopped; read by the
// timer thread.
IDirect3DTexture8* g_pLoadingTexture = nullptr;
std::atomic<PFN_LOADINGDRAW> g_pfnLoadingExtra{nullptr};

} // namespace

CMMTimer::CMMTimer() : m_uTimerId(0) {}

CMMTimer::~CMMTimer() { KillTimer(); }

UINT CMMTimer::Start(UINT uPeriod, LPTIMECALLBACK pfnCallback, DWORD_PTR dwUser)
{
    m_uTimerId = timeSetEvent(uPeriod, uPeriod, pfnCallback, dwUser, TIME_PERIODIC);
    return m_uTimerId;
}

void CMMTimer::TimerEnd() { KillTimer(); }

void CMMTimer::KillTimer()
{
    if (m_uTimerId != 0) {
        timeKillEvent(m_uTimerId);
        m_uTimerId = 0;
    }
}

CLoadingTimer::~CLoadingTimer()
{
    // Only the timer: the device and texture cache may be gone by now.
    KillTimer();
}

int LoadingPictureIndex(int nRandom) { return (nRandom % 1600) / 100; }

void GetLoadingFrameRect(DWORD dwTime, float* pfU0, float* pfV0, float* pfU1, float* pfV1)
{
    const DWORD dwFrame = (dwTime / 250) % 4;
    const float x = (dwFrame & 1) ? 128.0f : 0.0f;
    const float y = (dwFrame & 2) ? 128.0f : 0.0f;
    *pfU0 = x / 256.0f;
    *pfV0 = y / 256.0f;
    *pfU1 = (x + 128.0f) / 256.0f;
    *pfV1 = (y + 128.0f) / 256.0f;
}

IDirect3DTexture8* GetLoadingPicture() { return g_pLoadingTexture; }

bool CLoadingTimer::Init()
{
    g_pLoadingTexture = nullptr;
    SeedRandom(timeGetTime() % 1000);
    const int n = LoadingPictureIndex(Random());
    char szName[32];
    std::snprintf(szName, sizeof(szName), "C_LOAD%02d._CH", n);
    const SScreenHooks& h = ScreenHooks();
    if (!h.pfnLoadPicture)
        return false;
    IDirect3DTexture8* pTexture = nullptr;
    if (FAILED(h.pfnLoadPicture(szName, &pTexture)) || !pTexture)
        return false;
    g_pLoadingTexture = pTexture;
    return true;
}

void CLoadingTimer::Begin(PFN_LOADINGDRAW pfnExtra)
{
    // Begin on a running picture starts it afresh; the old timer must not
    // draw the picture Init is about to replace.
    if (m_uTimerId != 0)
        End();
    Init();
    g_pfnLoadingExtra = pfnExtra;
    Start(LOADING_PERIOD_MS, LoadingTimerProc, 0);
}

void CLoadingTimer::End()
{
    CMMTimer::TimerEnd();
    if (g_pLoadingTexture) {
        if (ScreenHooks().pfnFreeTexture)
            ScreenHooks().pfnFreeTexture(&g_pLoadingTexture);
        g_pLoadingTexture = nullptr;
    }
    g_pfnLoadingExtra = nullptr;
}

void CALLBACK LoadingTimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    const SScreenHooks& h = ScreenHooks();
    IDirect3DDevice8* pDevice = h.pfnGetDevice ? h.pfnGetDevice() : nullptr;
    if (!pDevice)
        return;
    const HRESULT hr = pDevice->TestCooperativeLevel();
    if (FAILED(hr)) {
        DebugPrintf("TestCooperativeLevel() : ");
        // The device is rebuilt by the main thread when the load is over
        // (a reset here would race its device work); until then frames are
        // only skipped.
        if (hr == D3DERR_DEVICELOST)
            DebugPrintf("D3DERR_DEVICELOST\n");
        else if (hr == D3DERR_DEVICENOTRESET)
            DebugPrintf("D3DERR_DEVICENOTRESET\n");
        else
            DebugPrintf("%08X\n", static_cast<unsigned>(hr));
        return;
    }
    // The whole frame, state-cache and texture bindings included, runs inside
    // the scene: the device keeps other threads out until EndScene, so the
    // main thread's texture creation waits instead of interleaving.
    if (FAILED(pDevice->BeginScene()))
        return;
    if (h.pfnClearScreen)
        h.pfnClearScreen();
    pDevice->LightEnable(0, FALSE);
    if (h.pfnSetRenderState)
        h.pfnSetRenderState(D3DRS_LIGHTING, FALSE);
    const bool bFog = h.pfnFogOff && h.pfnFogOff();

    if (PFN_LOADINGDRAW pfnExtra = g_pfnLoadingExtra.load())
        pfnExtra(nullptr);
    if (h.pfnDrawFade)
        h.pfnDrawFade(0);

    const DWORD dwTime = timeGetTime();
    if (h.pfnDrawQuad) {
        if (h.pfnBindCursorSheet)
            h.pfnBindCursorSheet();
        const float fAngle = static_cast<float>(dwTime) * 0.1f;
        const SScreenQuad rings[3] = {
            {0, 0, -32, -32, 32, 32, 0.375f, 0.625f, 0.625f, 0.875f, fAngle},
            {0, 0, -32, -32, 32, 32, 0.625f, 0.625f, 0.875f, 0.875f, -fAngle},
            {32, 0, 0, 0, 112, 16, 0.0625f, 0.875f, 0.5f, 0.9375f, 0.0f},
        };
        for (const SScreenQuad& q : rings)
            h.pfnDrawQuad(&q);
        if (g_pLoadingTexture) {
            if (h.pfnSetTexture)
                h.pfnSetTexture(0, g_pLoadingTexture);
            SScreenQuad pic{0, 0, 0, 0, 128, 128, 0, 0, 0, 0, 0.0f};
            GetLoadingFrameRect(dwTime, &pic.u0, &pic.v0, &pic.u1, &pic.v1);
            h.pfnDrawQuad(&pic);
        }
    }
    if (h.pfnSetWorldIdentity)
        h.pfnSetWorldIdentity();
    if (h.pfnClearDepth)
        h.pfnClearDepth();
    if (bFog && h.pfnFogOn)
        h.pfnFogOn();
    pDevice->EndScene();
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
}
