#include "core/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "platform/input_script.h"
#include "sjis.h"
#include "win_base.h"

namespace {

// The log file. Entries come from the main thread and from the timer
// thread; one lock keeps each entry's write and flush together.
std::mutex g_LogLock;
int g_nLogFile = -1;

char g_szProductVersion[256] = {};

// ---- file access of the log (kept apart so it can move onto CFile) ----

int LogFileCreate(const char* pszName)
{
    return ::open(pszName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool LogFileWrite(int nFile, const void* pData, size_t nBytes)
{
    const auto* p = static_cast<const char*>(pData);
    while (nBytes > 0) {
        const ssize_t n = ::write(nFile, p, nBytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        nBytes -= static_cast<size_t>(n);
    }
    return ::fdatasync(nFile) == 0;
}

void LogFileClose(int nFile) { ::close(nFile); }

// ---- debug text ----

void (*g_pfnClearDebugText)() = nullptr;

DWORD g_dwFpsStart = 0;
int g_nFpsFrames = 0;
int g_nFpsShown = 0;

int g_nDebugLineCount = 0;  // the debug line list; nothing adds to it

void ConsoleNewLine()
{
    g_DebugText.m_nConsoleColumn = 0;
    if (++g_DebugText.m_nConsoleLines < DEBUG_TEXT_ROWS)
        return;
    std::memmove(g_DebugText.m_szConsole[0], g_DebugText.m_szConsole[1],
                 sizeof(g_DebugText.m_szConsole[0]) * (DEBUG_TEXT_ROWS - 1));
    std::memset(g_DebugText.m_szConsole[DEBUG_TEXT_ROWS - 1], 0, sizeof(g_DebugText.m_szConsole[0]));
    g_DebugText.m_nConsoleLines = DEBUG_TEXT_ROWS - 1;
}

} // namespace

SDebugText g_DebugText = {};

// ---- log ----

void GetDebugLogName(char (&szName)[12])
{
    std::memcpy(szName, "VRN_WIN.LOG", sizeof(szName));
    // LOG_ID's first three characters stand in for "WIN"; a shorter value
    // ends the name early.
    if (const char* pszId = std::getenv("LOG_ID")) {
        bool bEnded = false;
        for (int i = 0; i < 3; ++i) {
            if (!bEnded && pszId[i] == '\0')
                bEnded = true;
            szName[4 + i] = bEnded ? '\0' : pszId[i];
        }
    }
}

void OpenDebugLog()
{
    if (!g_bLogOn)
        return;
    char szName[12];
    GetDebugLogName(szName);
    {
        std::lock_guard<std::mutex> lock(g_LogLock);
        if (g_nLogFile >= 0)
            LogFileClose(g_nLogFile);
        g_nLogFile = LogFileCreate(szName);
        if (g_nLogFile < 0) {
            g_bLogOn = 0;
            return;
        }
    }
    char szDir[MODULE_DIR_SIZE];
    GetModuleDir(nullptr, szDir);
    const char* pszUser = std::getenv("LOGNAME");
    const std::string strUser = pszUser ? VrnUtf8ToSjis(pszUser) : std::string("(null)");
    DebugPrintf("%s for Windows. Version[%s]. LogFile\n\n", g_szAppTitle, GetProductVersion());
    DebugPrintf("起動ディレクトリ[%s]\n", szDir);
    DebugPrintf("ユーザー名[%s]\n\n", strUser.c_str());
}

void CloseDebugLog()
{
    if (!g_bLogOn)
        return;
    WriteLog(";--- End of debug log ------------------------------\n");
    std::lock_guard<std::mutex> lock(g_LogLock);
    if (g_nLogFile >= 0)
        LogFileClose(g_nLogFile);
    g_nLogFile = -1;
}

BOOL WriteLog(const char* pszText)
{
    if (!g_bLogOn || !pszText)
        return FALSE;
    const size_t nBytes = std::strlen(pszText) + 1;
    std::lock_guard<std::mutex> lock(g_LogLock);
    if (g_nLogFile < 0)
        return FALSE;
    VrnInputScriptLogLine(pszText);
    return LogFileWrite(g_nLogFile, pszText, nBytes) ? TRUE : FALSE;
}

namespace {

BOOL DebugVPrintf(const char* pszFormat, va_list args)
{
    char szBuf[256] = {};
    std::vsnprintf(szBuf, sizeof(szBuf), pszFormat, args);
    const size_t nLen = std::strlen(szBuf);
    if (nLen >= 2 && nLen <= 254 && szBuf[nLen - 1] == '\n' && szBuf[nLen - 2] != '\r') {
        szBuf[nLen - 1] = '\r';
        szBuf[nLen] = '\n';
    }
    if (nLen == 0)
        return FALSE;
    return WriteLog(szBuf);
}

} // namespace

BOOL DebugPrintf(const char* pszFormat, ...)
{
    // Most calls happen with the log off: skip the formatting then.
    if (!g_bLogOn || !pszFormat)
        return FALSE;
    va_list args;
    va_start(args, pszFormat);
    const BOOL bResult = DebugVPrintf(pszFormat, args);
    va_end(args);
    return bResult;
}

void RaiseError(const char* pszFormat, ...)
{
    if (g_bLogOn && pszFormat) {
        va_list args;
        va_start(args, pszFormat);
        DebugVPrintf(pszFormat, args);
        va_end(args);
    }
    throw THROW_ABORT_PROGRAM;
}

void ErrorMessageBox(const char* pszFormat, ...)
{
    char szBuf[256] = {};
    if (pszFormat) {
        va_list args;
        va_start(args, pszFormat);
        std::vsnprintf(szBuf, sizeof(szBuf), pszFormat, args);
        va_end(args);
    }
    MessageBoxA(nullptr, szBuf, g_szAppTitle, MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND);
}

// ---- product version ----

void ReadProductVersion()
{
    g_szProductVersion[0] = '\0';
    const char* pszResource = VrnProductVersionResource();
    if (!pszResource)
        return;
    size_t n = 0;
    for (const char* p = pszResource; *p && n < sizeof(g_szProductVersion) - 1; ++p) {
        if (*p == ' ')
            continue;
        g_szProductVersion[n++] = *p == ',' ? '.' : *p;
    }
    g_szProductVersion[n] = '\0';
}

const char* GetProductVersion() { return g_szProductVersion; }

// ---- debug hooks ----

void SetClearDebugTextHook(void (*pfnClearDebugText)()) { g_pfnClearDebugText = pfnClearDebugText; }

void ResetDebugState() {}

void ResetFpsCounter()
{
    g_dwFpsStart = timeGetTime();
    g_nFpsFrames = 0;
    g_nFpsShown = 0;
}

void DrawFpsCounter()
{
    ++g_nFpsFrames;
    const DWORD dwNow = timeGetTime();
    if (dwNow - g_dwFpsStart >= 1000) {
        g_nFpsShown = g_nFpsFrames;
        g_nFpsFrames = 0;
        g_dwFpsStart = dwNow;
    }
    std::snprintf(g_DebugText.m_szPlane[0][0], DEBUG_TEXT_COLS, "FPS %3d %f", g_nFpsShown,
                  static_cast<double>(g_FrameTimer.m_fLastDelta));
}

void ClearDebugLines() { g_nDebugLineCount = 0; }

void ClearDebugConsole()
{
    if (g_pfnClearDebugText)
        g_pfnClearDebugText();
    else
        std::memset(g_DebugText.m_szPlane, 0, sizeof(g_DebugText.m_szPlane));
    std::memset(g_DebugText.m_szConsole, 0, sizeof(g_DebugText.m_szConsole));
    g_DebugText.m_nConsoleLines = 0;
    g_DebugText.m_nConsoleColumn = 0;
}

void DebugConsolePrintf(const char* pszFormat, ...)
{
    char szBuf[256] = {};
    if (!pszFormat)
        return;
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szBuf, sizeof(szBuf), pszFormat, args);
    va_end(args);
    for (const char* p = szBuf; *p; ++p) {
        if (*p == '\n') {
            ConsoleNewLine();
            continue;
        }
        if (g_DebugText.m_nConsoleColumn >= DEBUG_TEXT_COLS)
            ConsoleNewLine();
        g_DebugText.m_szConsole[g_DebugText.m_nConsoleLines][g_DebugText.m_nConsoleColumn++] = *p;
    }
}
