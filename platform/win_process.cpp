// Environment, program folder, user name, global memory and the product
// version.
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "sjis.h"
#include "win_base.h"
#include "win_file.h"

namespace {

// Copies a zero-terminated result the way the A-functions do: the length
// without the zero on success, the needed size with the zero when too small.
DWORD CopyOut(const std::string& s, LPSTR buf, DWORD size)
{
    if (!buf || s.size() + 1 > size)
        return static_cast<DWORD>(s.size() + 1);
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return static_cast<DWORD>(s.size());
}

std::mutex g_dirLock;
std::string g_strProgramDir;
bool g_bProgramDirKnown = false;

std::string FindProgramDir()
{
    if (const char* env = std::getenv("VRN_GAME_DIR"); env && *env) {
        std::string dir = env;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return ".";
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::atomic<int> g_nAllocsBeforeFailure{-1};

} // namespace

std::string VrnProgramDir()
{
    std::lock_guard<std::mutex> lock(g_dirLock);
    if (!g_bProgramDirKnown) {
        g_strProgramDir = FindProgramDir();
        g_bProgramDirKnown = true;
    }
    return g_strProgramDir;
}

void VrnResetProgramDir()
{
    std::lock_guard<std::mutex> lock(g_dirLock);
    g_bProgramDirKnown = false;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR lpFilename, DWORD nSize)
{
    if (!lpFilename || nSize == 0)
        return 0;
    // Through the file layer's conversion, so that a folder name Shift-JIS
    // cannot spell still resolves.
    std::string path = VrnToWindowsPath(VrnProgramDir());
    if (path == "/")
        path.clear();
    path += "/vrn_win3.exe";
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // Like Windows: a short buffer gets a truncated, terminated name and nSize.
    if (path.size() + 1 > nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize)
{
    const char* value = lpName ? std::getenv(lpName) : nullptr;
    if (!value)
        return 0;
    return CopyOut(value, lpBuffer, nSize);
}

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer)
{
    if (!pcbBuffer)
        return FALSE;
    // The account's name is read once: the password database is read from
    // disk on every look-up, and save paths ask for it each time. (The
    // program never changes its user.)
    static std::mutex s_lock;
    static std::string s_name;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        name = s_name;
    }
    if (name.empty()) {
        passwd entry{};
        passwd* pw = nullptr;
        char buf[1024];
        if (getpwuid_r(getuid(), &entry, buf, sizeof(buf), &pw) == 0 && pw && pw->pw_name && *pw->pw_name) {
            name = pw->pw_name;
            std::lock_guard<std::mutex> lock(s_lock);
            s_name = name;
        } else if (const char* env = std::getenv("USER")) {
            name = env;
        } else {
            return FALSE;
        }
    }
    name = VrnUtf8ToSjis(name);
    if (!lpBuffer || name.size() + 1 > *pcbBuffer) {
        *pcbBuffer = static_cast<DWORD>(name.size() + 1);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
    *pcbBuffer = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

void OutputDebugStringA(LPCSTR) {}

// A global block is a small header in front of its bytes; the handle is the
// header, the lock gives the bytes.
namespace {
struct GlobalBlock {
    SIZE_T size;
    LONG locks;
    alignas(std::max_align_t) unsigned char bytes[1];
};
} // namespace

void VrnGlobalAllocFailAfter(int n) { g_nAllocsBeforeFailure.store(n); }

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    int left = g_nAllocsBeforeFailure.load();
    if (left == 0)
        return nullptr;
    if (left > 0)
        g_nAllocsBeforeFailure.store(left - 1);
    void* mem = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, offsetof(GlobalBlock, bytes) + dwBytes)
                                         : std::malloc(offsetof(GlobalBlock, bytes) + dwBytes);
    if (!mem)
        return nullptr;
    auto* block = static_cast<GlobalBlock*>(mem);
    block->size = dwBytes;
    block->locks = 0;
    return block;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    if (!hMem)
        return nullptr;
    auto* block = static_cast<GlobalBlock*>(hMem);
    ++block->locks;
    return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    if (!hMem)
        return FALSE;
    auto* block = static_cast<GlobalBlock*>(hMem);
    if (block->locks > 0)
        --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    std::free(hMem);
    return nullptr;
}

const char* VrnProductVersionResource()
{
    // "1.0.0.1" from the build becomes the resource's "1, 0, 0, 1".
    static const std::string s_version = [] {
        std::string out;
        for (const char* p = VRN_PRODUCT_VERSION; *p; ++p) {
            if (*p == '.')
                out += ", ";
            else
                out += *p;
        }
        return out;
    }();
    return s_version.c_str();
}
