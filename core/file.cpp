// Files and the save folder: placeholder bodies until the file layer lands.
#include "core/file.h"

#include <cstring>

CFile g_File;

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE), m_szPath{} {}
CFile::~CFile() { Close(); }
bool CFile::OpenRead(const char*) { return false; }
bool CFile::OpenWrite(const char*) { return false; }
void CFile::Close() { m_hFile = INVALID_HANDLE_VALUE; }
bool CFile::Delete(const char*) { return false; }
DWORD CFile::Read(void*, DWORD) { return 0; }
DWORD CFile::Write(const void*, DWORD) { return 0; }
bool CFile::Seek(DWORD) { return false; }
bool CFile::Flush() { return false; }
bool CFile::GetTime(SYSTEMTIME*, FILETIME*) { return false; }
bool CFile::Find(const char*, const char*, bool) { return false; }

int GetUserDataPath(char*, const char*, const char*, const char*) { return -1; }
int GetUserDataPathNT(char*, const char*, const char*) { return -1; }
int GetUserDataPath9x(char*, const char*, const char*) { return -1; }
int CreateDirectoryPath(const char*) { return 0; }
void GetSavePath(char* pszOut, char* pszFolder, const char*)
{
    pszOut[0] = 0;
    if (pszFolder)
        pszFolder[0] = 0;
}
void GetPrevSavePath(char* pszOut, char* pszFolder, const char* pszFileName) { GetSavePath(pszOut, pszFolder, pszFileName); }
void CreateSaveDirectory(const char*) {}
int LoadFile(void*, const char*, DWORD) { return -1; }
int SaveBinFile(const void*, const char*, DWORD) { return -1; }
bool DeleteDataFile(const char*) { return false; }
int64_t GetFileTimeByName(const char*) { return -1; }
void ReadMemBytes(void* pDest, const BYTE** ppCursor, DWORD dwSize)
{
    std::memcpy(pDest, *ppCursor, dwSize);
    *ppCursor += dwSize;
}
