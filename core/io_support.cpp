// Stand-ins until the debug log, the message pump and the frame clock are
// in the core; they keep the file layer's behaviour observable meanwhile.
#include "core/io_support.h"

#include <cstdarg>
#include <cstdio>

#include "win_base.h"

void IoLog(const char* pszFormat, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, pszFormat);
    std::vsnprintf(buf, sizeof(buf), pszFormat, ap);
    va_end(ap);
    std::fputs(buf, stderr);
}

void IoPumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool IoPauseClock() { return false; }
void IoResumeClock() {}
