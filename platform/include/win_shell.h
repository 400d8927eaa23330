// Shell folders, drive types and run-time libraries.
#pragma once

#include "win_types.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_PERSONAL 0x0005
#define SHGFP_TYPE_CURRENT 0

// CSIDL_APPDATA and CSIDL_LOCAL_APPDATA are $XDG_DATA_HOME (default
// ~/.local/share), CSIDL_DESKTOP is $XDG_DESKTOP_DIR (default ~/Desktop),
// CSIDL_PERSONAL is $HOME; as Windows paths (Shift-JIS, backslashes).
HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6
// DRIVE_CDROM for a folder on an ISO 9660 or UDF file system, DRIVE_REMOTE
// for network file systems, DRIVE_NO_ROOT_DIR when the folder does not
// exist, DRIVE_FIXED otherwise.
UINT GetDriveTypeA(LPCSTR lpRootPathName);

typedef void (*FARPROC)();
// A shared library by path (a Windows path is resolved like a file name).
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);
