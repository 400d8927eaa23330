#include "core/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "platform/input_script.h"
#include "sjis.h"
#include "win_base.h"

namespace {

// The log file. Entries come from the main thread and from the timer
// thread, and a line is often made of several entries ("InitSoundEffect: ",
// later "Success!"). The thread whose entry leaves a line open has the file
// until an entry of its own ends that line; its entries are written and
// flushed at once, so a crash still shows the open line. Meanwhile the
// entries of other threads wait, in the order they came, and go out when the
// line is ended: lines of two threads never mix. All of it under g_LogLock.
std::mutex g_LogLock;
int g_nLogFile = -1;
bool g_bLineOpen = false;
std::thread::id g_LineOwner;
std::vector<std::pair<std::thread::id, std::string>> g_Waiting;
// A line left open this long (by a thread that never ends it) lets the
// waiting entries through.
constexpr size_t kMaxWaiting = 64 << 10;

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

// Writes a thread's entries (each with its zero byte); the line stays that
// thread's while the last entry does not end it.
bool WriteEntries(std::thread::id who, const char* pBytes, size_t nBytes)
{
    const bool bOk = LogFileWrite(g_nLogFile, pBytes, nBytes);
    g_bLineOpen = !(nBytes >= 2 && pBytes[nBytes - 2] == '\n');
    g_LineOwner = who;
    return bOk;
}

// Writes the waiting entries, oldest thread first, until one leaves a line
// open; bAll writes them all (the log closes).
void WriteWaiting(bool bAll)
{
    while ((bAll || !g_bLineOpen) && !g_Waiting.empty()) {
        const auto [who, bytes] = std::move(g_Waiting.front());
        g_Waiting.erase(g_Waiting.begin());
        WriteEntries(who, bytes.data(), bytes.size());
    }
}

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
        g_Waiting.clear();
        g_bLineOpen = false;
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
    {
        std::lock_guard<std::mutex> lock(g_LogLock);
        if (g_nLogFile >= 0)
            WriteWaiting(true);
        g_bLineOpen = false;
    }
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
    const std::thread::id self = std::this_thread::get_id();
    if (g_bLineOpen && g_LineOwner != self) {
        auto it = std::find_if(g_Waiting.begin(), g_Waiting.end(), [&](const auto& w) { return w.first == self; });
        if (it == g_Waiting.end())
            it = g_Waiting.emplace(g_Waiting.end(), self, std::string());
        it->second.append(pszText, nBytes);
        if (it->second.size() > kMaxWaiting) {
            g_bLineOpen = false;
            WriteWaiting(false);
        }
        return TRUE;
    }
    const bool bOk = WriteEntries(self, pszText, nBytes);
    WriteWaiting(false);
    return bOk ? TRUE : FALSE;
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
