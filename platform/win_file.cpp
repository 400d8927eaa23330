// Win32 files on POSIX, with Windows paths resolved without regard to case.
#include "win_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "sjis.h"

namespace {

// Owns one open descriptor. Deleting the object through its base class closes it, which is how
// CloseHandle shuts a file; -1 means there is nothing to close.
struct VrnFileObject : VrnKernelObject {
    int fd = -1;
    ~VrnFileObject() override
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A finished search result: FindFirstFileA fills entries in one go and hands out the first, and
// FindNextFileA walks next up to the end. Files added or removed in the meantime do not alter it.
struct VrnFindObject : VrnKernelObject {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

// Changes ASCII letters only. Bytes of 0x80 and above pass unchanged, so multi-byte UTF-8 names
// can be compared byte by byte.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Uses lstat, so a symbolic link counts as existing even when its target is gone. If the path ends
// in a slash, the link is followed and must lead to a folder.
bool Exists(const std::string& path, struct stat* pStat = nullptr)
{
    struct stat st {};
    return ::lstat(path.c_str(), pStat ? pStat : &st) == 0;
}

// Folder listings for the case-blind look-up, kept while the folder is
// unchanged: its change time moves whenever an entry is added, removed or
// renamed. A listing is kept only once that time lies a few seconds back,
// so that a change within the clock's granularity is never missed.
struct SDirListing {
    // Device and inode tell whether the path still names the same folder. Keys may be relative,
    // and after SetCurrentDirectoryA the same key can mean another one.
    dev_t dev;
    ino_t ino;
    timespec ctime;
    timespec mtime;
    std::vector<std::string> names;  // in the order the folder gives them
};
constexpr size_t kDirListingMax = 64;
// Atomic because FindNoCase reads it without holding g_dirListLock.
std::atomic<int> g_nDirSettleSeconds{3};
// Guards g_dirLists. It is not held while a folder is read from disk, so a slow folder does not
// hold up look-ups in others.
std::mutex g_dirListLock;
std::unordered_map<std::string, SDirListing> g_dirLists;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The first of names that equals name without regard to case, or "".
std::string MatchNoCase(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (VrnEqualNoCase(n, name))
            return n;
    return {};
}

// The name in dir that equals name without regard to case, or "". (An exact
// spelling would have been found by lstat; the first match is taken.) The
// folder's status may be given when it was just read.
std::string FindNoCase(const std::string& dir, const std::string& name, const struct stat* pDirStat = nullptr)
{
    // An empty dir is the current folder; VrnResolvePath passes "" for the first part of a
    // relative path.
    const std::string key = dir.empty() ? "." : dir;
    struct stat st {};
    // The status is taken before the folder is read. If an entry changes in between, the stored
    // times are older than the folder's own, so the next call sees a mismatch and reads again.
    if (pDirStat)
        st = *pDirStat;
    else if (::stat(key.c_str(), &st) != 0)
        return {};
    if (!S_ISDIR(st.st_mode))
        return {};
    {
        std::lock_guard<std::mutex> lock(g_dirListLock);
        const auto it = g_dirLists.find(key);
        if (it != g_dirLists.end()) {
            const SDirListing& l = it->second;
            // When all four values agree, the stored names answer for the folder, and a name that
            // is not among them gives "" without another read.
            if (l.dev == st.st_dev && l.ino == st.st_ino && SameTime(l.ctime, st.st_ctim) &&
                SameTime(l.mtime, st.st_mtim))
                return MatchNoCase(l.names, name);
            // A stale listing goes at once, because the fresh one may be too recent to be stored
            // in its place further down.
            g_dirLists.erase(it);
        }
    }
    DIR* d = ::opendir(key.c_str());
    if (!d)
        return {};
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        names.emplace_back(e->d_name);
    ::closedir(d);
    // Searched before names is moved into the cache below, since its contents cannot be relied on
    // after the move.
    std::string found = MatchNoCase(names, name);
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const time_t settle = g_nDirSettleSeconds.load();
    // Both times must lie more than settle whole seconds back. With 3, a folder changed at second
    // 97 is not kept at second 100 (3 > 3 fails), but one changed at second 96 is.
    if (now.tv_sec - st.st_ctim.tv_sec > settle && now.tv_sec - st.st_mtim.tv_sec > settle) {
        std::lock_guard<std::mutex> lock(g_dirListLock);
        // A full cache is emptied as a whole, which needs no record of use; a dropped folder costs
        // one new read when it is next asked for.
        if (g_dirLists.size() >= kDirListingMax)
            g_dirLists.clear();
        g_dirLists[key] = SDirListing{st.st_dev, st.st_ino, st.st_ctim, st.st_mtim, std::move(names)};
    }
    return found;
}

// Handles are made from a VrnKernelObject pointer, so the cast goes back through that same type.
// The dynamic_cast then gives null for a handle of another kind, such as a search. The handle must
// not have been closed yet.
VrnFileObject* AsFile(HANDLE h)
{
    if (!h || h == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<VrnFileObject*>(static_cast<VrnKernelObject*>(h));
}

FILETIME ToFileTime(const timespec& ts) { return VrnUnixTimeToFileTime(ts.tv_sec, ts.tv_nsec); }

// Length of the UTF-8 sequence that starts with c.
int SeqLen(unsigned char c) { return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// '*' and '?' against a UTF-8 name, without regard to case; '?' stands for
// one character, however many bytes it takes.
bool WildMatch(const char* p, const char* s)
{
    // star marks the last '*' and resume the point in s up to which it has swallowed. On a
    // mismatch that '*' takes one more byte and matching restarts behind it. With "a*c" against
    // "abcc" the first 'c' fits too early, so the '*' goes on to take "bc" and the last 'c'
    // matches.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*s) {
        if (*p == '?') {
            ++p;
            for (int n = SeqLen(static_cast<unsigned char>(*s)); n > 0 && *s; --n)
                ++s;
        } else if (*p && *p != '*' && Lower(*p) == Lower(*s)) {
            ++p;
            ++s;
        } else if (*p == '*') {
            star = p++;
            resume = s;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars: "ab*" fits "ab", but
    // "ab?" does not.
    while (*p == '*')
        ++p;
    return *p == 0;
}

// Linux names may hold characters Shift-JIS cannot spell, or bytes that are
// not UTF-8 at all. Such bytes travel through the game's Shift-JIS paths as
// user-defined characters (U+E080..U+E0FF, one per byte) and come back
// unchanged.
constexpr unsigned kEscapeBase = 0xE000;

// Builds the three UTF-8 bytes of the user-defined character and converts them to Shift-JIS. For
// 0xC3 the code point is U+E0C3, spelled EE 83 83, which SjisToPath turns back into 0xC3.
std::string EscapeByte(unsigned char b)
{
    const unsigned cp = kEscapeBase + b;
    const char utf8[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
    return VrnUtf8ToSjis(std::string_view(utf8, 3));
}

// Stricter than SeqLen: gives 0 for a byte that cannot start a sequence, for a sequence cut off by
// the end of s, and for a wrong continuation byte. PathToSjis then escapes that single byte and
// goes on with the next. The index must lie below s.size().
int Utf8SeqLen(const std::string& s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : (c >= 0xC2 && c < 0xE0) ? 2 : (c >= 0xE0 && c < 0xF0) ? 3 : (c >= 0xF0 && c < 0xF5) ? 4 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > s.size())
        return 0;
    for (int k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80)
            return 0;
    return n;
}

std::string PathToSjis(const std::string& utf8)
{
    // If the whole name survives the trip to Shift-JIS and back, no escapes are needed. Otherwise
    // the name is rebuilt one character at a time, so that only the parts that fail are escaped.
    std::string whole = VrnUtf8ToSjis(utf8);
    if (VrnSjisToUtf8(whole) == utf8)
        return whole;
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const int n = Utf8SeqLen(utf8, i);
        if (n == 1) {
            out += utf8[i++];
            continue;
        }
        if (n > 1) {
            const std::string ch = utf8.substr(i, static_cast<size_t>(n));
            const std::string sj = VrnUtf8ToSjis(ch);
            // A character is taken over only if it comes back the same and its bytes really
            // changed in the conversion. One that fails is escaped byte by byte: if C3 A9 fails,
            // it becomes U+E0C3 followed by U+E0A9.
            if (VrnSjisToUtf8(sj) == ch && sj != ch) {
                out += sj;
                i += static_cast<size_t>(n);
                continue;
            }
        }
        const size_t count = n > 1 ? static_cast<size_t>(n) : 1;
        for (size_t k = 0; k < count; ++k)
            out += EscapeByte(static_cast<unsigned char>(utf8[i + k]));
        i += count;
    }
    return out;
}

// Undoes PathToSjis: escaped characters become the raw bytes they stand for, so the result need
// not be valid UTF-8. A null pointer is treated as an empty path.
std::string SjisToPath(LPCSTR p)
{
    std::string s = VrnSjisToUtf8(p ? p : "");
    // U+E080..U+E0FF in UTF-8: EE 82 80 .. EE 83 BF.
    size_t at = s.find("\xEE");
    if (at == std::string::npos)
        return s;
    std::string out;
    for (size_t i = 0; i < s.size();) {
        // Zero when fewer than three bytes remain, which fails the test below and so keeps s[i +
        // 2] within the string.
        const unsigned char c1 = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        if (static_cast<unsigned char>(s[i]) == 0xEE && (c1 == 0x82 || c1 == 0x83)) {
            // Rebuilds the code point from the last two bytes. EE 83 83 gives 0xE000 | 0xC0 | 0x03
            // = U+E0C3, and taking off kEscapeBase leaves the byte 0xC3.
            const unsigned cp = 0xE000 | ((c1 & 0x3F) << 6) | (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            out += static_cast<char>(cp - kEscapeBase);
            i += 3;
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::string Utf8Path(LPCSTR p)
{
    std::string s = SjisToPath(p);
    // Must come after the conversion: in Shift-JIS the second byte of a character can be 0x5C, the
    // code of a backslash, and replacing it there would break the name.
    std::replace(s.begin(), s.end(), '\\', '/');
    // The drive letter is dropped, so "C:\Data\a.txt" becomes "/Data/a.txt" and "C:a.txt" becomes
    // the relative "a.txt".
    if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        s.erase(0, 2);
    return s;
}

} // namespace

// Works for files and searches alike, because the base class destructor is virtual. The handle
// must not be used or closed again afterwards.
BOOL CloseHandle(HANDLE hObject)
{
    if (!hObject || hObject == INVALID_HANDLE_VALUE)
        return FALSE;
    delete static_cast<VrnKernelObject*>(hObject);
    return TRUE;
}

// Sets how many seconds a folder must have been at rest before its listing is kept. Listings
// stored under the former wait are dropped too.
void VrnSetFolderListingSettle(int nSeconds)
{
    g_nDirSettleSeconds = nSeconds;
    std::lock_guard<std::mutex> lock(g_dirListLock);
    g_dirLists.clear();
}

// Returns a path in the spelling found on disk. With "data/bg/a.png" on disk, "Data\BG\A.png"
// misses at first and is then matched name by name to "data/bg/a.png". Parts that do not exist
// keep the caller's spelling, so a new file or folder still lands below the existing folder
// whatever its case.
std::string VrnResolvePath(LPCSTR lpWindowsPath)
{
    const std::string path = Utf8Path(lpWindowsPath);
    // Most names are spelled as on disk: one look settles them.
    const bool bPlain = !path.empty() && path.find("//") == std::string::npos &&
                        path.find("/./") == std::string::npos && path.back() != '/';
    if (bPlain && Exists(path))
        return path;
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    for (size_t i = 0; i <= path.size();) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        // Empty parts from doubled or trailing slashes and "." parts are dropped; ".." is kept for
        // the system to resolve.
        std::string comp = path.substr(i, j - i);
        if (!comp.empty() && comp != ".")
            parts.push_back(comp);
        i = j + 1;
    }
    // Joins the first n parts. Unless n takes in the last part, the result ends in a slash, so
    // Exists accepts it only as a folder and a further name can be appended directly.
    auto join = [&](size_t n) {
        std::string p = absolute ? "/" : "";
        for (size_t k = 0; k < n; ++k) {
            p += parts[k];
            if (k + 1 < parts.size())
                p += '/';
        }
        return p;
    };
    // Every folder on the way to an existing path exists as spelled, so the
    // case-blind search starts below the longest such leading run; it is
    // looked for from the end, as mostly only the last name differs.
    // (The whole path was looked at above when it was plain; either way the
    // component after the run is then known to be missing.)
    size_t first = 0;
    size_t n = parts.size();
    // The whole path is skipped only if joining its parts gives the very string already looked at.
    // "./a" passes as plain but joins to "a", so it is looked at again.
    if (bPlain && n > 0 && join(n) == path)
        --n;
    struct stat stFirst {};
    for (; n > 0; --n) {
        // Since the search runs from the end, stFirst holds the status of the longest existing run
        // when the loop stops, and FindNoCase can use it without a second look.
        if (Exists(join(n), &stFirst)) {
            first = n;
            break;
        }
    }
    std::string cur = join(first);
    // Once a part has no match, the rest is appended as given without touching the disk.
    bool lookup = true;
    for (size_t k = first; k < parts.size(); ++k) {
        const std::string& comp = parts[k];
        std::string next = cur + comp;
        // ".." is never matched by name. The part at first is known to be missing, so it goes
        // straight to the folder search; later parts are tried as spelled first, because the
        // folder they sit in may only now have been found.
        if (lookup && comp != ".." && (k == first || !Exists(next))) {
            // The run's last folder was just looked at (it ends with a
            // slash, so its status is the folder's own).
            std::string match = FindNoCase(cur, comp, k == first && first > 0 ? &stFirst : nullptr);
            if (!match.empty())
                next = cur + match;
            else
                lookup = false;  // nothing below a missing folder exists either
        }
        cur = next;
        if (k + 1 < parts.size())
            cur += '/';
    }
    // Reached when no parts are left, as for a null path or "C:", which then mean the current
    // folder.
    if (cur.empty())
        cur = absolute ? "/" : ".";
    return cur;
}

// Adds no drive letter: "/home/a" becomes "\home\a", which Utf8Path turns back into the same path.
std::string VrnToWindowsPath(const std::string& linuxPath)
{
    std::string s = PathToSjis(linuxPath);
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

FILETIME VrnUnixTimeToFileTime(int64_t seconds, int64_t nanoseconds)
{
    // FILETIME counts 100 ns steps from 1601, and 11644473600 seconds lie between that and the
    // Unix start in 1970. Second 0 therefore gives 116444736000000000, and 250 ns add 2 steps.
    const uint64_t t = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL +
                       static_cast<uint64_t>(nanoseconds / 100);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return ft;
}

int64_t VrnFileTimeToUnixTime(const FILETIME& ft)
{
    const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // The division drops fractions of a second; FileTimeToSystemTime takes its milliseconds from
    // the raw value for that reason.
    return static_cast<int64_t>(t / 10000000ULL) - 11644473600LL;
}

// Unequal lengths settle it at once, which holds because Lower never changes the number of bytes.
bool VrnEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Opens in two steps, as spelled and then through VrnResolvePath, and wraps the descriptor in a
// VrnFileObject that CloseHandle deletes. Sharing mode, attributes and template are ignored.
// Failure gives INVALID_HANDLE_VALUE, not null.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, void*, DWORD dwCreationDisposition, DWORD,
                   HANDLE)
{
    if (!lpFileName || !*lpFileName)
        return INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC;
    const bool rd = dwDesiredAccess & GENERIC_READ;
    const bool wr = dwDesiredAccess & GENERIC_WRITE;
    flags |= (rd && wr) ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    switch (dwCreationDisposition) {
    // O_EXCL makes the open fail if the file exists. As the path is resolved first, a file that
    // differs only in case counts as existing too.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return INVALID_HANDLE_VALUE;
    }
    int fd = -1;
    // A file that must exist is opened as spelled first; the case-blind
    // look-up runs only when that name is not there. (A file that may be
    // made takes the spelling of one that exists, so it is looked up first.)
    if (!(flags & O_CREAT)) {
        const std::string direct = Utf8Path(lpFileName);
        do
            fd = ::open(direct.c_str(), flags, 0666);
        while (fd < 0 && errno == EINTR);
        // Any other error, such as a refused permission, means the name was found as spelled, so
        // no other spelling may be opened in its place.
        if (fd < 0 && errno != ENOENT && errno != ENOTDIR)
            return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        const std::string path = VrnResolvePath(lpFileName);
        do
            fd = ::open(path.c_str(), flags, 0666);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    struct stat st {};
    // Opening a folder for reading succeeds on POSIX, so folders are turned away here, by the
    // descriptor that was really opened.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    auto* f = new VrnFileObject;
    f->fd = fd;
    // The handle must hold the base class pointer, since AsFile and CloseHandle cast back to
    // exactly that type.
    return static_cast<VrnKernelObject*>(f);
}

// Repeats read until n bytes are in or the file ends. The end is no error: with 10 bytes left, a
// request for 100 returns TRUE and a count of 10. A read error returns FALSE and leaves the count
// at 0.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD n, LPDWORD lpRead, void*)
{
    if (lpRead)
        *lpRead = 0;
    VrnFileObject* f = AsFile(hFile);
    if (!f || (!lpBuffer && n))
        return FALSE;
    DWORD done = 0;
    while (done < n) {
        ssize_t r = ::read(f->fd, static_cast<char*>(lpBuffer) + done, n - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return FALSE;
        }
        if (r == 0)
            break;
        done += static_cast<DWORD>(r);
    }
    if (lpRead)
        *lpRead = done;
    return TRUE;
}

// Repeats write after short writes and interruptions. On an error it stops, reports the bytes
// written so far and returns FALSE.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, void*)
{
    if (lpWritten)
        *lpWritten = 0;
    VrnFileObject* f = AsFile(hFile);
    if (!f || (!lpBuffer && n))
        return FALSE;
    DWORD done = 0;
    while (done < n) {
        ssize_t r = ::write(f->fd, static_cast<const char*>(lpBuffer) + done, n - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        done += static_cast<DWORD>(r);
    }
    if (lpWritten)
        *lpWritten = done;
    return done == n;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistance, LPLONG lpHigh, DWORD dwMoveMethod)
{
    VrnFileObject* f = AsFile(hFile);
    if (!f || dwMoveMethod > FILE_END)
        return INVALID_SET_FILE_POINTER;
    // With lpHigh the two halves form one 64-bit distance, and the DWORD cast keeps a low half
    // with its top bit set from spreading into the high one: 1 and 0 give 4294967296. Without it
    // lDistance is signed, so -10 moves back.
    int64_t dist = lpHigh ? (static_cast<int64_t>(*lpHigh) << 32) | static_cast<DWORD>(lDistance) : lDistance;
    // Indexed by the Win32 move method, so the order must stay begin, current, end; the check
    // against FILE_END keeps the index in range.
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t r = ::lseek(f->fd, static_cast<off_t>(dist), whence[dwMoveMethod]);
    if (r < 0)
        return INVALID_SET_FILE_POINTER;
    if (lpHigh)
        *lpHigh = static_cast<LONG>(static_cast<uint64_t>(r) >> 32);
    return static_cast<DWORD>(r);
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpHigh)
{
    VrnFileObject* f = AsFile(hFile);
    struct stat st {};
    if (!f || ::fstat(f->fd, &st) != 0)
        return INVALID_FILE_SIZE;
    // A file of 5368709120 bytes reports 1 here and returns 1073741824; without lpHigh the caller
    // gets the low half alone.
    if (lpHigh)
        *lpHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    return static_cast<DWORD>(st.st_size);
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    VrnFileObject* f = AsFile(hFile);
    return f && ::fsync(f->fd) == 0;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreation, LPFILETIME lpAccess, LPFILETIME lpWrite)
{
    VrnFileObject* f = AsFile(hFile);
    struct stat st {};
    if (!f || ::fstat(f->fd, &st) != 0)
        return FALSE;
    // The creation time is filled from st_ctim, the time of the last status change, just as
    // FindFirstFileA does.
    if (lpCreation)
        *lpCreation = ToFileTime(st.st_ctim);
    if (lpAccess)
        *lpAccess = ToFileTime(st.st_atim);
    if (lpWrite)
        *lpWrite = ToFileTime(st.st_mtim);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocal)
{
    if (!lpFileTime || !lpLocal)
        return FALSE;
    const time_t t = static_cast<time_t>(VrnFileTimeToUnixTime(*lpFileTime));
    struct tm lt {};
    if (!localtime_r(&t, &lt))
        return FALSE;
    // Offset from UTC in seconds at that very moment, daylight saving included. At UTC+9 it is
    // 32400, which adds 324000000000 steps of 100 ns.
    const int64_t bias = lt.tm_gmtoff;
    const uint64_t v = ((static_cast<uint64_t>(lpFileTime->dwHighDateTime) << 32) | lpFileTime->dwLowDateTime) +
                       static_cast<uint64_t>(bias * 10000000LL);
    lpLocal->dwLowDateTime = static_cast<DWORD>(v);
    lpLocal->dwHighDateTime = static_cast<DWORD>(v >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* st)
{
    if (!lpFileTime || !st)
        return FALSE;
    const uint64_t v = (static_cast<uint64_t>(lpFileTime->dwHighDateTime) << 32) | lpFileTime->dwLowDateTime;
    const time_t t = static_cast<time_t>(VrnFileTimeToUnixTime(*lpFileTime));
    struct tm g {};
    if (!gmtime_r(&t, &g))
        return FALSE;
    st->wYear = static_cast<WORD>(g.tm_year + 1900);
    st->wMonth = static_cast<WORD>(g.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(g.tm_wday);
    st->wDay = static_cast<WORD>(g.tm_mday);
    st->wHour = static_cast<WORD>(g.tm_hour);
    st->wMinute = static_cast<WORD>(g.tm_min);
    st->wSecond = static_cast<WORD>(g.tm_sec);
    // 10000 steps of 100 ns make one millisecond; the remainder by 1000 leaves the part within the
    // second.
    st->wMilliseconds = static_cast<WORD>((v / 10000) % 1000);
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, LPWORD lpDate, LPWORD lpTime)
{
    SYSTEMTIME st{};
    // The DOS year has seven bits counted from 1980, hence 1980 to 2107. Seconds are stored
    // halved: 2004-05-06 13:30:45 packs to 12454 and 27606, and reads back as second 44.
    if (!lpDate || !lpTime || !FileTimeToSystemTime(lpFileTime, &st) || st.wYear < 1980 || st.wYear > 2107)
        return FALSE;
    *lpDate = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    *lpTime = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    if (!lpFileName)
        return FALSE;
    const std::string path = VrnResolvePath(lpFileName);
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder is removed as a file while a real folder
    // is refused.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return FALSE;
    return ::unlink(path.c_str()) == 0;
}

// If the folder exists in another case, the resolved path names it and mkdir fails, so no second
// folder differing only in case is made. Missing parents are not created.
BOOL CreateDirectoryA(LPCSTR lpPathName, void*)
{
    if (!lpPathName)
        return FALSE;
    return ::mkdir(VrnResolvePath(lpPathName).c_str(), 0777) == 0;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName)
{
    if (!lpPathName)
        return FALSE;
    return ::rmdir(VrnResolvePath(lpPathName).c_str()) == 0;
}

BOOL MoveFileExA(LPCSTR lpExisting, LPCSTR lpNew, DWORD dwFlags)
{
    if (!lpExisting || !lpNew)
        return FALSE;
    const std::string from = VrnResolvePath(lpExisting);
    const std::string to = VrnResolvePath(lpNew);
    // rename replaces an existing target without asking, so the caller's flag has to be checked
    // beforehand.
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING) && Exists(to))
        return FALSE;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return FALSE;
    // Make the rename itself durable.
    std::string dir = to.substr(0, to.find_last_of('/') == std::string::npos ? 0 : to.find_last_of('/'));
    // An empty dir means the target sits in the root ("/a.dat") or in the current folder
    // ("a.dat"). By now the rename has succeeded, so a failure to open or sync the folder does not
    // change the result.
    int dfd = ::open(dir.empty() ? (to[0] == '/' ? "/" : ".") : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    if (!lpFileName)
        return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (::stat(VrnResolvePath(lpFileName).c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Read-only means that no write bit is set for owner, group or others; it does not ask whether
    // this process may write.
    if (!(st.st_mode & 0222))
        a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

// Reads the folder once, then filters, sorts and converts all matches up front. The handle belongs
// to the caller until FindClose; if nothing matches, no handle is made.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpData)
{
    if (!lpFileName || !lpData)
        return INVALID_HANDLE_VALUE;
    // Folder part and pattern part of the Windows path, split in Shift-JIS
    // aware form through the UTF-8 conversion.
    const std::string u = Utf8Path(lpFileName);
    const size_t slash = u.find_last_of('/');
    std::string pattern = slash == std::string::npos ? u : u.substr(slash + 1);
    std::string dirPart = slash == std::string::npos ? "" : u.substr(0, slash + 1);
    if (pattern.empty())
        return INVALID_HANDLE_VALUE;
    // On Windows "*.*" also matches names without a dot, which WildMatch would refuse.
    if (pattern == "*.*")
        pattern = "*";
    // VrnResolvePath expects a Shift-JIS Windows path, so the folder part is converted back;
    // escaped bytes survive this round trip.
    const std::string dir = dirPart.empty() ? "." : VrnResolvePath(VrnToWindowsPath(dirPart).c_str());
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return INVALID_HANDLE_VALUE;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        if (WildMatch(pattern.c_str(), e->d_name))
            names.push_back(e->d_name);
    }
    ::closedir(d);
    // Windows lists "." and ".." first, then the names in order.
    auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
    // Names compare by lowered bytes, and when one is the start of the other the shorter comes
    // first: "a" before "A1" before "b".
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (Lower(a[i]) != Lower(b[i]))
                return static_cast<unsigned char>(Lower(a[i])) < static_cast<unsigned char>(Lower(b[i]));
        return a.size() < b.size();
    });
    auto* f = new VrnFindObject;
    for (const std::string& name : names) {
        struct stat st {};
        const std::string full = dir + "/" + name;
        // stat follows links, so a link whose target is gone is left out, as is a file deleted
        // since the folder was read.
        if (::stat(full.c_str(), &st) != 0)
            continue;
        const std::string sjis = PathToSjis(name);
        // The length is counted in Shift-JIS bytes and must leave room for the closing zero copied
        // below.
        if (sjis.size() >= MAX_PATH)
            continue;
        WIN32_FIND_DATAA fd{};
        fd.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        if (!(st.st_mode & 0222))
            fd.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        fd.ftCreationTime = ToFileTime(st.st_ctim);
        fd.ftLastAccessTime = ToFileTime(st.st_atim);
        fd.ftLastWriteTime = ToFileTime(st.st_mtim);
        fd.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
        fd.nFileSizeLow = static_cast<DWORD>(st.st_size);
        std::memcpy(fd.cFileName, sjis.c_str(), sjis.size() + 1);
        f->entries.push_back(fd);
    }
    if (f->entries.empty()) {
        delete f;
        return INVALID_HANDLE_VALUE;
    }
    *lpData = f->entries[0];
    // Entry 0 has already been handed out, so FindNextFileA goes on with the second.
    f->next = 1;
    return static_cast<VrnKernelObject*>(f);
}

BOOL FindNextFileA(HANDLE hFind, LPWIN32_FIND_DATAA lpData)
{
    if (!hFind || hFind == INVALID_HANDLE_VALUE || !lpData)
        return FALSE;
    // Gives null for a file handle, so passing one here returns FALSE instead of reading it as a
    // search.
    auto* f = dynamic_cast<VrnFindObject*>(static_cast<VrnKernelObject*>(hFind));
    if (!f || f->next >= f->entries.size())
        return FALSE;
    *lpData = f->entries[f->next++];
    return TRUE;
}

BOOL FindClose(HANDLE hFind)
{
    if (!hFind || hFind == INVALID_HANDLE_VALUE)
        return FALSE;
    auto* f = dynamic_cast<VrnFindObject*>(static_cast<VrnKernelObject*>(hFind));
    if (!f)
        return FALSE;
    delete f;
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    char buf[4096];
    if (!::getcwd(buf, sizeof(buf)))
        return 0;
    const std::string s = VrnToWindowsPath(buf);
    if (!lpBuffer || s.size() + 1 > nBufferLength)
        return static_cast<DWORD>(s.size() + 1);
    std::memcpy(lpBuffer, s.c_str(), s.size() + 1);
    return static_cast<DWORD>(s.size());
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName)
{
    if (!lpPathName)
        return FALSE;
    // Changes the folder for the whole process, and with it the meaning of every relative path
    // resolved later.
    return ::chdir(VrnResolvePath(lpPathName).c_str()) == 0;
}
