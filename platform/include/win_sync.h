// Named mutexes and the window look-up across processes, for the
// single-instance guard. A named mutex is a lock file in the user's runtime
// folder ($XDG_RUNTIME_DIR, or /tmp/vrn-<uid>), held with flock by the
// process that created it, so a crashed instance never leaves it behind.
// Each process with windows answers look-ups and raise requests on a Unix
// socket in the same folder, which only the same user can reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win_types.h"

#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_ALREADY_EXISTS 183

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Creates the named mutex, or opens it when another holder exists
// (then the last error is ERROR_ALREADY_EXISTS). Null on failure.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// Opens the named mutex when some process holds it; otherwise null and the
// last error ERROR_FILE_NOT_FOUND.
HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);
// The result of the last synchronisation call of this thread.
DWORD VrnSyncLastError();

// The folder of lock files and sockets (created with mode 0700 when missing);
// empty when no private folder can be had.
std::string VrnRuntimeDir();
// Test seam: another runtime folder (empty = the default rule again).
void VrnSetRuntimeDir(const std::string& dir);

// Starts answering look-ups from other processes (the window layer calls it
// when the first window is created). Safe to call more than once.
void VrnStartInstanceServer();
void VrnStopInstanceServer();
// The instance server's requests (outside data: any process of the user can
// send them). The size of the complete request at the start of the bytes,
// 0 when more bytes are needed, -1 when they are malformed.
constexpr size_t kMaxInstanceRequest = 6 + 2 * 1024;
int VrnInstanceRequestSize(const uint8_t* pData, size_t nSize);
// The answer to one complete request (empty when it is not one).
std::string VrnAnswerInstanceRequest(const uint8_t* pData, size_t nSize);
// Raise requests received from other processes so far (tests).
int VrnRaiseRequestCount();

// ---- used by the window layer ----
// Windows this process answers look-ups for.
void VrnPublishWindow(HWND hWnd, const std::string& className, const std::string& title);
void VrnUnpublishWindow(HWND hWnd);
// A handle FindWindowA made for another process's window: asks that process
// to raise it. False when the handle is not such a window or the process is
// gone.
bool VrnRaiseRemoteWindow(HWND hWnd);
bool VrnIsRemoteWindow(HWND hWnd);
// Windows of this process that others asked to raise since the last call.
void VrnTakeRaiseRequests(void (*pfnRaise)(HWND));
