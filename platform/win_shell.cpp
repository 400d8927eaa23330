// Shell folders on the XDG layout, drive types from the file system kind,
// and run-time libraries through dlopen.
#include "win_shell.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "win_file.h"

namespace {

// Translates Windows shell, drive and library calls to their Linux counterparts. Folder look-ups
// start from an XDG variable or the home directory and leave through VrnToWindowsPath, while drive
// and library names come in through VrnResolvePath. A module handle is the dlopen handle itself,
// so GetProcAddress and FreeLibrary pass it straight on.
std::string HomeDir()
{
    if (const char* h = std::getenv("HOME"); h && *h == '/')
        return h;
    if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgDir(const char* var, const char* fallbackBelowHome)
{
    if (const char* v = std::getenv(var); v && *v == '/')
        return v;
    std::string home = HomeDir();
    // An unknown home stays empty instead of becoming "/.local/share", so SHGetFolderPathA can
    // report E_FAIL.
    return home.empty() ? std::string() : home + "/" + fallbackBelowHome;
}

} // namespace

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR pszPath)
{
    if (!pszPath)
        return E_INVALIDARG;
    std::string dir;
    // The mask drops flag bits above the folder number: 0x801A is handled as 0x1A.
    switch (csidl & 0xFF) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: dir = XdgDir("XDG_DATA_HOME", ".local/share"); break;
    case CSIDL_DESKTOP: dir = XdgDir("XDG_DESKTOP_DIR", "Desktop"); break;
    case CSIDL_PERSONAL: dir = HomeDir(); break;
    default: return E_INVALIDARG;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const std::string win = VrnToWindowsPath(dir);
    // pszPath must have room for MAX_PATH bytes; the test leaves one for the zero.
    if (dir.empty() || win.size() >= MAX_PATH) {
        pszPath[0] = 0;
        return E_FAIL;
    }
    std::memcpy(pszPath, win.c_str(), win.size() + 1);
    return S_OK;
}

UINT GetDriveTypeA(LPCSTR lpRootPathName)
{
    const std::string path = VrnResolvePath(lpRootPathName ? lpRootPathName : ".");
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return DRIVE_NO_ROOT_DIR;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
        return DRIVE_CDROM;
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
        return DRIVE_REMOTE;
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
        return DRIVE_RAMDISK;
    default:
        return DRIVE_FIXED;
    }
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName || !*lpLibFileName)
        return nullptr;
    const std::string path = VrnResolvePath(lpLibFileName);
    // Anything but an existing regular file is refused before dlopen can run a library's
    // initialisers.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // RTLD_NOW makes unresolved functions fail here rather than at their first call.
    return reinterpret_cast<HMODULE>(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (!hModule || !lpProcName)
        return nullptr;
    return reinterpret_cast<FARPROC>(::dlsym(reinterpret_cast<void*>(hModule), lpProcName));
}

// dlclose counts references, so each successful LoadLibraryA needs its own FreeLibrary.
BOOL FreeLibrary(HMODULE hLibModule)
{
    return hLibModule && ::dlclose(reinterpret_cast<void*>(hLibModule)) == 0;
}
