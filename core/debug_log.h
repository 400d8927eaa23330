// Debug log (written only with /LOG), the fatal error, the error message box,
// the product version and the debug hooks other modules call.
#pragma once

#include "win_types.h"

// The one integer thrown for a fatal error; WinMain catches it and shuts down
// in order.
constexpr int THROW_ABORT_PROGRAM = 0x12345678;

// Creates the log file (when the log is on) and writes its header.
void OpenDebugLog();
// Writes the trailer and closes the file (when the log is on).
void CloseDebugLog();
// Writes the text and its terminating zero byte, then flushes. False when
// the log is off or the write fails. Safe from any thread.
BOOL WriteLog(const char* pszText);
// Formats into 256 bytes (at most 255 characters); a final "\n" is written
// as "\r\n". Safe from any thread.
BOOL DebugPrintf(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
// Documents an internal state at its call site; writes nothing.
inline void DebugTrace(const char*, ...) {}
inline int DebugQuery(int) { return 0; }
inline bool IsDebugMode() { return false; }
inline int IsDebugMode2() { return 0; }

// Logs the message (a format, as DebugPrintf) and throws THROW_ABORT_PROGRAM.
[[noreturn]] void RaiseError(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
// An error box captioned with the title (text formatted into 256 bytes).
void ErrorMessageBox(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Reads the product version of the program ("1, 0, 0, 1" becomes "1.0.0.1").
void ReadProductVersion();
const char* GetProductVersion();
// The log file's name as OpenDebugLog chooses it (LOG_ID replaces "WIN").
void GetDebugLogName(char (&szName)[12]);

// ---- debug hooks ----
// Nothing displays these; they keep what the debug calls write.
constexpr int DEBUG_TEXT_ROWS = 60;
constexpr int DEBUG_TEXT_COLS = 64;
struct SDebugText {
    char m_szPlane[2][DEBUG_TEXT_ROWS][DEBUG_TEXT_COLS];
    char m_szConsole[DEBUG_TEXT_ROWS][DEBUG_TEXT_COLS];
    int m_nConsoleLines;   // index of the console line being written
    int m_nConsoleColumn;  // next column in that line
};
extern SDebugText g_DebugText;

// Set by the renderer: clears the text planes and the debug work texture.
// While unset, ClearDebugConsole clears the planes itself.
void SetClearDebugTextHook(void (*pfnClearDebugText)());

void ResetDebugState();
void ResetFpsCounter();
void DrawFpsCounter();
void ClearDebugLines();
void ClearDebugConsole();
void DebugConsolePrintf(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
