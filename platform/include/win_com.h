// COM start-up and object creation, and the ANSI to wide conversion, as far
// as the movie player needs them.
#pragma once

#include "win_types.h"

typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

#define CLSCTX_INPROC_SERVER 0x1
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154u))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0u))

HRESULT CoInitialize(LPVOID pvReserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// Test seam: CoInitialize calls not yet matched by CoUninitialize on this thread.
int VrnComInitCount();

#define CP_ACP 0
#define CP_UTF8 65001
// CP_ACP is code page 932 (Shift-JIS). Returns the number of WCHARs written
// (with the terminator when cbMultiByte is -1), or the size needed when
// cchWideChar is 0; 0 on failure (the buffer too small or bad arguments).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar);
