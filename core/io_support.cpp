// The file layer's links to the log, the message pump and the game clock.
#include "core/io_support.h"

#include <cstdarg>
#include <cstdio>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"

void IoLog(const char* pszFormat, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, pszFormat);
    std::vsnprintf(buf, sizeof(buf), pszFormat, ap);
    va_end(ap);
    DebugPrintf("%s", buf);
}

void IoPumpMessages() { PumpWaitingMessages(); }

bool IoPauseClock()
{
    const bool bWasPaused = g_FrameTimer.m_bPaused != 0;
    g_FrameTimer.Pause();
    return !bWasPaused;
}

void IoResumeClock() { g_FrameTimer.Resume(0); }
