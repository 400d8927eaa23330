// File access: the per-user save folder, the file object every loader
// uses, whole-file load and save, file times and a recursive search.
// Paths are Windows-style Shift-JIS paths; the platform layer resolves them.
#pragma once

#include <cstdint>

#include "win_types.h"

// A Win32 file handle opened, used and closed within one call. Reads pause
// the game clock so that a slow disk never turns into game time.
class CFile {
public:
    CFile();
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False when already open or when the file cannot be opened.
    bool OpenRead(const char* pszPath);
    // Creates or truncates the file.
    bool OpenWrite(const char* pszPath);
    void Close();
    bool Delete(const char* pszPath);
    // Bytes read or written; 0 on failure.
    DWORD Read(void* pBuffer, DWORD dwSize);
    DWORD Write(const void* pBuffer, DWORD dwSize);
    // Position from the start of the file.
    bool Seek(DWORD dwPos);
    bool Flush();
    // Last-write time, local, in two-second steps (the DOS date-time split);
    // the day of week and milliseconds are left untouched. The raw 64-bit
    // last-write time goes to pRaw when given.
    bool GetTime(SYSTEMTIME* pTime, FILETIME* pRaw = nullptr);
    // Looks for pattern in folder (which ends with a backslash), and with
    // bSubFolders in every folder below it; the path found is kept in
    // GetPath().
    bool Find(const char* pszFolder, const char* pszPattern, bool bSubFolders);

    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
    const char* GetPath() const { return m_szPath; }
    HANDLE GetHandle() const { return m_hFile; }

private:
    HANDLE m_hFile;
    char m_szPath[MAX_PATH];
};

// The file object shared by the whole-file functions and the archive readers.
extern CFile g_File;

// The per-user folder of a user with sub-folder appended: 0, or -1 when
// there is none. pszStart is the program path to search from (none = the
// program file).
int GetUserDataPath(char* pszOut, const char* pszUser, const char* pszSubFolder, const char* pszStart);
// 0 through the user-path library, 1 through the per-user data folder, -1.
int GetUserDataPathNT(char* pszOut, const char* pszUser, const char* pszStart);
// The "\tarsil...\USERS\user\" folder above the start path: 0 or -1.
int GetUserDataPath9x(char* pszOut, const char* pszUser, const char* pszStart);
// Creates every folder of the path in turn; existing folders are fine.
int CreateDirectoryPath(const char* pszPath);
// Full path of a settings or save file of this title; creates its folder.
// pszFolder (MAX_PATH, optional) receives the folder with its final
// backslash.
void GetSavePath(char* pszOut, char* pszFolder, const char* pszFileName);
// The same path without creating the folder: for reading, probing and
// deleting, where a missing folder only means that the file is missing.
void FindSavePath(char* pszOut, char* pszFolder, const char* pszFileName);
// The same for the previous title; creates nothing.
void GetPrevSavePath(char* pszOut, char* pszFolder, const char* pszFileName);
void CreateSaveDirectory(const char* pszFolder);

// Whole file into the buffer: bytes read, 0 when the file is larger than
// the buffer or the read fails, -1 when it cannot be opened (3 tries).
int LoadFile(void* pBuffer, const char* pszPath, DWORD dwBufferSize);
// Writes the buffer as the whole file, through a temporary file renamed
// over the old one: bytes written, 0 when the write fails (the old file
// stays), -1 when the file cannot be created (5 tries).
int SaveBinFile(const void* pBuffer, const char* pszPath, DWORD dwSize);
bool DeleteDataFile(const char* pszPath);
// Last-modification time in seconds since 1970, -1 when unreadable.
int64_t GetFileTimeByName(const char* pszPath);
// Copies n bytes from the cursor and advances it.
void ReadMemBytes(void* pDest, const BYTE** ppCursor, DWORD dwSize);
