// The per-user save folder and the file layer every loader goes through.
#include "core/file.h"

#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "core/io_support.h"
#include "win_base.h"
#include "win_file.h"
#include "win_shell.h"

// Builds the paths of the per-user save folder, and reads, writes, finds and deletes files through
// the Win32 calls. A save path starts in GetUserDataPath; if that fails, BuildSavePath falls back
// to a SAVE folder in the program folder, then adds the file name. Path pieces are joined in
// MAX_PATH buffers by Copy and Append, which refuse what does not fit. LoadFile works through the
// shared g_File, which must be closed on entry and is closed again on return, while SaveBinFile
// uses a CFile of its own. Both retry a failed open, pumping messages between tries.
CFile g_File;

namespace {

bool IsSjisLead(BYTE c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Position of the last backslash, or -1, not taking a Shift-JIS trail byte
// 0x5C for one.
int LastBackslash(const char* s)
{
    int last = -1;
    for (int i = 0; s[i]; ++i) {
        // A lead byte directly before the terminator counts as a single byte, so the skip cannot
        // step over the zero.
        if (IsSjisLead(static_cast<BYTE>(s[i])) && s[i + 1]) {
            ++i;
            continue;
        }
        if (s[i] == '\\')
            last = i;
    }
    return last;
}

// out must be a MAX_PATH buffer. Text that would not fit with its zero byte is refused and out
// stays as it was: with a MAX_PATH of 260, 250 + 9 characters fit and 250 + 10 do not.
bool Append(char* out, const char* add)
{
    const size_t a = std::strlen(out), b = std::strlen(add);
    if (a + b >= MAX_PATH)
        return false;
    std::memcpy(out + a, add, b + 1);
    return true;
}

// A source that is too long leaves out empty, not cut short. Since out is emptied first, src must
// not point into it.
bool Copy(char* out, const char* src)
{
    out[0] = 0;
    return Append(out, src);
}

// The program folder with its final backslash.
void ProgramFolder(char* out)
{
    if (g_szProgramDir[0]) {
        Copy(out, g_szProgramDir);
        return;
    }
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const int slash = LastBackslash(path);
    // The cut keeps the backslash. With none in the path slash is -1, and the result is an empty
    // string.
    path[slash + 1] = 0;
    Copy(out, path);
}

// LOG_ID goes into file names, so only name-safe characters are taken: a
// value with separators or dots would move the file elsewhere.
bool LogIdSuffix(char* suffix)
{
    char id[64] = {};
    const DWORD n = GetEnvironmentVariableA("LOG_ID", id, sizeof(id));
    // The call gives 0 for an unset variable and the needed size for one that does not fit, so
    // both cases are turned away here.
    if (n == 0 || n >= sizeof(id))
        return false;
    // Only the first three characters are checked and used, so suffix needs four bytes. "AB" gives
    // "AB", and "ab1.x" gives "ab1".
    int len = 0;
    for (; len < 3 && id[len]; ++len) {
        const char c = id[len];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-')) {
            IoLog("LOG_ID [%s] is not usable in a file name; ignored.\n", id);
            return false;
        }
    }
    std::memcpy(suffix, id, len);
    suffix[len] = 0;
    return true;
}

void BuildSavePath(char* pszOut, char* pszFolder, const char* pszFileName, const char* pszTitle, bool bCreate)
{
    char user[MAX_PATH + 1] = {};
    DWORD userLen = MAX_PATH;
    if (!GetUserNameA(user, &userLen))
        user[0] = 0;
    char folder[MAX_PATH] = {};
    // A failed attempt can leave part of a path in folder; the next Copy into it starts again from
    // an empty string.
    if (GetUserDataPath(folder, user, pszTitle, nullptr) < 0 && GetUserDataPath(folder, "", pszTitle, nullptr) < 0) {
        ProgramFolder(folder);
        Append(folder, "SAVE\\");
    }
    if (pszFolder)
        Copy(pszFolder, folder);
    if (bCreate) {
        char dir[MAX_PATH];
        Copy(dir, folder);
        const size_t n = std::strlen(dir);
        if (n > 0 && dir[n - 1] == '\\')
            dir[n - 1] = 0;
        CreateDirectoryPath(dir);
    }
    char name[MAX_PATH];
    Copy(name, pszFileName);
    char suffix[4];
    const size_t len = std::strlen(name);
    // The suffix takes the place of the last three characters, and its zero byte ends the name:
    // with "AB1" GAME.SAV becomes GAME.AB1, with "AB" it becomes GAME.AB.
    if (len >= 3 && LogIdSuffix(suffix))
        std::memcpy(name + len - 3, suffix, std::strlen(suffix) + 1);
    Copy(pszOut, folder);
    // An empty pszOut is the only sign the caller gets that folder and name did not fit together.
    if (!Append(pszOut, name))
        pszOut[0] = 0;
}

} // namespace

// ---- CFile ----

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE), m_szPath{} {}

CFile::~CFile() { Close(); }

// An object holds one file at a time: a second open fails, so the handle in use is not lost.
bool CFile::OpenRead(const char* pszPath)
{
    if (IsOpen())
        return false;
    m_hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_ARCHIVE, nullptr);
    return IsOpen();
}

bool CFile::OpenWrite(const char* pszPath)
{
    if (IsOpen())
        return false;
    // CREATE_ALWAYS empties an existing file at once, which is why SaveBinFile passes a temporary
    // name.
    m_hFile = CreateFileA(pszPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_ARCHIVE, nullptr);
    return IsOpen();
}

void CFile::Close()
{
    if (IsOpen()) {
        CloseHandle(m_hFile);
        // With the handle reset, a second Close, or the destructor after a Close, does nothing.
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

bool CFile::Delete(const char* pszPath) { return DeleteFileA(pszPath) != FALSE; }

// Returns the bytes read. 0 stands for a failed read as well as for the end of the file.
DWORD CFile::Read(void* pBuffer, DWORD dwSize)
{
    // A slow disk must not turn into game time.
    const bool bPaused = IoPauseClock();
    DWORD n = 0;
    if (!ReadFile(m_hFile, pBuffer, dwSize, &n, nullptr))
        n = 0;
    if (bPaused)
        IoResumeClock();
    return n;
}

DWORD CFile::Write(const void* pBuffer, DWORD dwSize)
{
    DWORD n = 0;
    if (!WriteFile(m_hFile, pBuffer, dwSize, &n, nullptr))
        n = 0;
    return n;
}

bool CFile::Seek(DWORD dwPos)
{
    if (!IsOpen())
        return false;
    // Passing the high half makes the offset 64 bits wide, so a position of 2 GB or more is not
    // taken as negative.
    LONG high = 0;
    const DWORD r = SetFilePointer(m_hFile, static_cast<LONG>(dwPos), &high, FILE_BEGIN);
    return r == dwPos && high == 0;
}

bool CFile::Flush() { return FlushFileBuffers(m_hFile) != FALSE; }

// Gives the last write time: pTime in local time, pRaw as the file system's unconverted value.
// Either may be null, and on failure neither is written. The weekday and milliseconds of pTime are
// left as they were.
bool CFile::GetTime(SYSTEMTIME* pTime, FILETIME* pRaw)
{
    FILETIME ft, local;
    WORD date, time;
    if (!GetFileTime(m_hFile, nullptr, nullptr, &ft) || !FileTimeToLocalFileTime(&ft, &local) ||
        !FileTimeToDosDateTime(&local, &date, &time))
        return false;
    if (pTime) {
        pTime->wYear = static_cast<WORD>(date / 512 + 1980);
        pTime->wMonth = static_cast<WORD>((date / 32) % 16);
        pTime->wDay = static_cast<WORD>(date % 32);
        // The DOS time holds hours, minutes and half seconds in 5, 6 and 5 bits, so the seconds
        // come out even: 26794 gives 13:05:20.
        pTime->wHour = static_cast<WORD>(time / 2048);
        pTime->wMinute = static_cast<WORD>((time / 32) % 64);
        pTime->wSecond = static_cast<WORD>((time % 32) * 2);
    }
    if (pRaw)
        *pRaw = ft;
    return true;
}

// Looks in the folder itself first, then depth first through its subfolders, and stops at the
// first match, whose full path goes to m_szPath. pszFolder must end with a backslash because the
// pattern is appended directly. Without a match m_szPath keeps its old value.
bool CFile::Find(const char* pszFolder, const char* pszPattern, bool bSubFolders)
{
    char path[MAX_PATH];
    WIN32_FIND_DATAA fd;
    if (!Copy(path, pszFolder) || !Append(path, pszPattern))
        return false;
    HANDLE h = FindFirstFileA(path, &fd);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        Copy(path, pszFolder);
        if (Append(path, fd.cFileName)) {
            Copy(m_szPath, path);
            return true;
        }
    }
    if (!bSubFolders)
        return false;
    Copy(path, pszFolder);
    if (!Append(path, "*"))
        return false;
    h = FindFirstFileA(path, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    // Only "." and ".." are skipped: a listing need not start with them.
    do {
        // In a do loop, continue jumps to the condition, so a skipped entry still advances the
        // listing.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !std::strcmp(fd.cFileName, ".") ||
            !std::strcmp(fd.cFileName, ".."))
            continue;
        char sub[MAX_PATH];
        // The added backslash meets the rule for pszFolder one level down. A subfolder whose path
        // does not fit is passed over.
        if (Copy(sub, pszFolder) && Append(sub, fd.cFileName) && Append(sub, "\\") && Find(sub, pszPattern, true))
            found = true;
    } while (!found && FindNextFileA(h, &fd));
    FindClose(h);
    return found;
}

// ---- the user folder ----

int GetUserDataPathNT(char* pszOut, const char* pszUser, const char* pszStart)
{
    char start[MAX_PATH] = {};
    if (pszStart)
        Copy(start, pszStart);
    else
        GetModuleFileNameA(nullptr, start, MAX_PATH);
    // The user-path library is taken only from the program folder: one
    // planted in a parent folder would run inside the game.
    const int slash = LastBackslash(start);
    if (slash >= 0) {
        char lib[MAX_PATH];
        Copy(lib, start);
        // Cut at the backslash, C:\GAME\RUN.EXE leads to C:\GAME\hostenv.dll.
        lib[slash] = 0;
        if (Append(lib, "\\hostenv.dll")) {
            if (HMODULE h = LoadLibraryA(lib)) {
                typedef int (*GetUserPathFn)(const char*, char*);
                auto fn = reinterpret_cast<GetUserPathFn>(GetProcAddress(h, "GetUserPath"));
                char path[1024] = {};
                if (fn && fn(pszUser, path) && Copy(pszOut, path) && Append(pszOut, "\\Application Data\\TARSIL\\"))
                    return 0;
                FreeLibrary(h);
            }
        }
    }
    // The per-user data folder plays the part of "Application Data".
    char data[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data) != S_OK)
        return -1;
    if (!Copy(pszOut, data) || !Append(pszOut, "\\TARSIL\\"))
        return -1;
    // 1 marks the application data folder and 0 the library's answer; GetUserDataPath tests only
    // for a negative value.
    return 1;
}

// Climbs from the start path to the nearest folder whose name begins with "tarsil" in any case,
// and puts USERS and the user name below it: C:\TARSIL\GAME\RUN.EXE gives C:\TARSIL\USERS\name\.
// Returns -1 when no such folder is above or the result does not fit.
int GetUserDataPath9x(char* pszOut, const char* pszUser, const char* pszStart)
{
    char path[MAX_PATH] = {};
    if (pszStart)
        Copy(path, pszStart);
    else
        GetModuleFileNameA(nullptr, path, MAX_PATH);
    for (;;) {
        const int slash = LastBackslash(path);
        if (slash < 0)
            return -1;
        if (strncasecmp(path + slash, "\\tarsil", 7) == 0)
            break;
        path[slash] = 0;
    }
    if (!Copy(pszOut, path) || !Append(pszOut, "\\USERS\\"))
        return -1;
    // A null or empty user is no error; the path then ends at USERS\.
    if (pszUser && *pszUser && !(Append(pszOut, pszUser) && Append(pszOut, "\\")))
        return -1;
    return 0;
}

int GetUserDataPath(char* pszOut, const char* pszUser, const char* pszSubFolder, const char* pszStart)
{
    // This system is always of the NT kind.
    if (GetUserDataPathNT(pszOut, pszUser, pszStart) < 0)
        return -1;
    // Appended as it stands, so the subfolder has to bring its own final backslash.
    if (pszSubFolder && !Append(pszOut, pszSubFolder))
        return -1;
    return 0;
}

// Returns 0 in every case, so a folder that could not be made shows only when a file in it fails
// to open.
int CreateDirectoryPath(const char* pszPath)
{
    char part[MAX_PATH];
    if (!Copy(part, pszPath))
        return 0;
    // A folder that is there already has every parent.
    const DWORD dwAttr = GetFileAttributesA(part);
    if (dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    bool first = true;
    for (int i = 0; part[i]; ++i) {
        if (IsSjisLead(static_cast<BYTE>(part[i])) && part[i + 1]) {
            ++i;
            continue;
        }
        if (part[i] != '\\')
            continue;
        // The first backslash follows the drive, which cannot be created: for C:\A\B the loop
        // makes C:\A, and the call after it makes C:\A\B.
        if (first) {
            first = false;
            continue;
        }
        part[i] = 0;
        // The result is ignored because the call also fails for a parent that already exists.
        CreateDirectoryA(part, nullptr);
        part[i] = '\\';
    }
    CreateDirectoryA(part, nullptr);
    return 0;
}

void GetSavePath(char* pszOut, char* pszFolder, const char* pszFileName)
{
    BuildSavePath(pszOut, pszFolder, pszFileName, "VR_KAZE3\\", true);
}

// Gives the same path as GetSavePath but creates no folder, which suits a mere look for a file.
void FindSavePath(char* pszOut, char* pszFolder, const char* pszFileName)
{
    BuildSavePath(pszOut, pszFolder, pszFileName, "VR_KAZE3\\", false);
}

void GetPrevSavePath(char* pszOut, char* pszFolder, const char* pszFileName)
{
    BuildSavePath(pszOut, pszFolder, pszFileName, "VR_KAZE2\\", false);
}

// Makes one level only, so the parent must exist. A folder that is already there passes without a
// log line.
void CreateSaveDirectory(const char* pszFolder)
{
    if (CreateDirectoryA(pszFolder, nullptr))
        IoLog("CreateSaveDirectory: セーブフォルダ作成 [%s]\n", pszFolder);
}

// ---- whole files ----

int LoadFile(void* pBuffer, const char* pszPath, DWORD dwBufferSize)
{
    CFile& f = g_File;
    bool opened = false;
    // Up to three tries with half a second after each failure, so a missing file costs about 1.5
    // seconds before -1 is returned.
    for (int i = 0; i < 3 && !(opened = f.OpenRead(pszPath)); ++i) {
        IoPumpMessages();
        Sleep(500);
    }
    if (!opened) {
        IoLog("[%s]- FileOpen ERROR!\n", pszPath);
        return -1;
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(f.GetHandle(), &high);
    // A file larger than the buffer is refused whole, not read in part. The 0 returned here is
    // also what an empty file or a failed read gives.
    if (high != 0 || size == INVALID_FILE_SIZE || size > dwBufferSize) {
        f.Close();
        return 0;
    }
    int n = 0;
    if (f.Seek(0))
        n = static_cast<int>(f.Read(pBuffer, size));
    f.Close();
    return n;
}

int SaveBinFile(const void* pBuffer, const char* pszPath, DWORD dwSize)
{
    // Written beside the target and renamed over it, so a failed write
    // leaves the previous file whole.
    char temp[MAX_PATH];
    if (!Copy(temp, pszPath) || !Append(temp, ".tmp")) {
        IoLog("[%s]- FileCreate ERROR!\n", pszPath);
        return -1;
    }
    CFile f;
    bool opened = false;
    for (int i = 0; i < 5 && !(opened = f.OpenWrite(temp)); ++i) {
        IoPumpMessages();
        Sleep(500);
    }
    if (!opened) {
        IoLog("[%s]- FileCreate ERROR!\n", pszPath);
        return -1;
    }
    const DWORD n = f.Write(pBuffer, dwSize);
    // Flushed before the rename, so the data is on its way to disk before the target's name refers
    // to it.
    const bool ok = n == dwSize && f.Flush();
    // The file was opened without delete sharing, so it must be closed before it can be renamed.
    f.Close();
    // 0 means that writing or renaming failed and the temporary file was removed; -1 above means
    // it could not be created.
    if (!ok || !MoveFileExA(temp, pszPath, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp);
        IoLog("[%s]- FileWrite ERROR!\n", pszPath);
        return 0;
    }
    return static_cast<int>(n);
}

bool DeleteDataFile(const char* pszPath)
{
    if (DeleteFileA(pszPath))
        return true;
    IoLog("[%s]- FileDelete ERROR!\n", pszPath);
    return false;
}

int64_t GetFileTimeByName(const char* pszPath)
{
    HANDLE h = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    FILETIME ft;
    const bool ok = GetFileTime(h, nullptr, nullptr, &ft);
    // Closed before the result is looked at, so the handle is released on failure too.
    CloseHandle(h);
    return ok ? VrnFileTimeToUnixTime(ft) : -1;
}

void ReadMemBytes(void* pDest, const BYTE** ppCursor, DWORD dwSize)
{
    // Nothing is checked here: the caller must know that dwSize bytes remain at the cursor. Reads
    // of 4 and then 2 bytes leave it 6 bytes further on.
    std::memcpy(pDest, *ppCursor, dwSize);
    *ppCursor += dwSize;
}
