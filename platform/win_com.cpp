// COM start-up counting, the one class the game creates, and the ANSI
// (Shift-JIS) to UTF-16 conversion of file names.
#include <cstring>
#include <string>

#include "amstream.h"
#include "sjis.h"
#include "win_com.h"

namespace {
// Counted per thread: CoInitialize on one thread does not enable CoCreateInstance on another.
thread_local int t_nComInit = 0;

// UTF-8 to UTF-16; bytes that are not valid UTF-8 become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& s)
{
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            if (i + n > s.size()) {
                n = 1;
            } else {
                // Keeps the payload bits of the lead byte: masks 0x1F, 0x0F and 0x07 for lengths
                // 2, 3 and 4. E3 81 82 starts as 3, then becomes 0xC1 and finally 0x3042.
                cp = c & (0x7F >> n);
                for (size_t k = 1; k < n; ++k) {
                    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        // Skips only the bytes accepted so far, so the byte that broke the
                        // sequence is read again as a lead: E3 41 42 gives U+FFFD, 'A', 'B'.
                        n = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            }
        }
        i += n;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp));
        }
    }
    return out;
}
} // namespace

HRESULT CoInitialize(LPVOID)
{
    // S_FALSE is a success code too; it still raises the count and needs its own CoUninitialize.
    return t_nComInit++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_nComInit > 0)
        --t_nComInit;
}

int VrnComInitCount() { return t_nComInit; }

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (t_nComInit == 0)
        return CO_E_NOTINITIALIZED;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER) || rclsid != CLSID_AMMultiMediaStream)
        return REGDB_E_CLASSNOTREG;
    IAMMultiMediaStream* pStream = nullptr;
    HRESULT hr = VrnCreateMultiMediaStream(&pStream);
    if (FAILED(hr))
        return hr;
    // QueryInterface takes its own reference for the caller, so the creation reference is dropped
    // either way; if the interface is refused, that frees the object.
    hr = pStream->QueryInterface(riid, ppv);
    pStream->Release();
    return hr;
}

// Returns the count of UTF-16 units, or 0 on failure. CP_ACP input passes through UTF-8 on the
// way.
int MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar)
{
    if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr))
        return 0;
    if (CodePage != CP_ACP && CodePage != CP_UTF8)
        return 0;
    // A negative length means NUL-terminated input, and the terminator is then converted and
    // counted: "abc" with -1 gives 4. With an explicit length no terminator is added.
    const bool bTerminated = cbMultiByte < 0;
    std::string in = bTerminated ? std::string(lpMultiByteStr)
                                 : std::string(lpMultiByteStr, static_cast<size_t>(cbMultiByte));
    std::u16string w = Utf8ToUtf16(CodePage == CP_ACP ? VrnSjisToUtf8(in) : in);
    if (bTerminated)
        w.push_back(u'\0');
    const int n = static_cast<int>(w.size());
    if (cchWideChar == 0)
        return n;
    // A short buffer is left untouched rather than filled with a truncated name.
    if (n > cchWideChar)
        return 0;
    std::memcpy(lpWideCharStr, w.data(), w.size() * sizeof(WCHAR));
    return n;
}
