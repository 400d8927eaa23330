// The loading picture: while the main thread loads, a periodic multimedia
// timer draws and presents a small animated picture from the timer thread.
// CMMTimer is the base of such periodic timers.
#pragma once

#include "mmsystem.h"

class CMMTimer {
public:
    CMMTimer();
    // A timer still running is stopped first: its callback never outlives
    // the object.
    virtual ~CMMTimer();
    // The timer id, 0 when the timer could not be made.
    virtual UINT Start(UINT uPeriod, LPTIMECALLBACK pfnCallback, DWORD_PTR dwUser);
    virtual void TimerEnd();

    UINT m_uTimerId;

protected:
    void KillTimer();
};

typedef void (*PFN_LOADINGDRAW)(void* pUnused);

class CLoadingTimer : public CMMTimer {
public:
    ~CLoadingTimer() override;
    bool Init();
    // Starts the picture (a running one is ended first).
    void Begin(PFN_LOADINGDRAW pfnExtra);
    // Stops the timer (waiting for a frame being drawn), then frees the picture.
    void End();
    void TimerEnd() override { End(); }
};

extern CLoadingTimer g_LoadingTimer;

constexpr UINT LOADING_PERIOD_MS = 100;
constexpr int LOADING_PICTURE_COUNT = 16;

void CALLBACK LoadingTimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// ---- pieces, for the tests ----
// The picture's number from a random value (0..15).
int LoadingPictureIndex(int nRandom);
// The texture rectangle of the animation frame shown at a time.
void GetLoadingFrameRect(DWORD dwTime, float* pfU0, float* pfV0, float* pfU1, float* pfV1);
// The loaded picture (null when none).
struct IDirect3DTexture8* GetLoadingPicture();
