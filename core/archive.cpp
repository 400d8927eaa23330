// Data archives: placeholder bodies until the readers land.
#include "core/archive.h"

CEntryCache g_FaceCache;
CEntryCache g_MapPictureCache;

void SetArchiveWorkAreas(BYTE*, BYTE*, DWORD) {}
BYTE* GetArchiveReadBuffer() { return nullptr; }
void LoadArchiveDirs() {}
bool AreArchiveDirsLoaded() { return false; }
DWORD GetArchiveEntryCount(int) { return 0; }
const SArchiveEntry* GetArchiveEntry(DWORD) { return nullptr; }
bool ReadArchiveDir(void*, int, DWORD, DWORD) { return false; }
bool ReadArchiveData(void*, int, DWORD, DWORD) { return false; }
DWORD ReadArchiveEntry(void*, DWORD, DWORD) { return 0; }
DWORD LoadDataBZ(void*, DWORD, DWORD) { return 0; }
bool LoadDataBZnext(BYTE**, DWORD, BYTE*) { return false; }
int FindArchiveEntry(int, const char*) { return -1; }
int LoadDataName(void*, int, const char*) { return -1; }
DWORD LoadDataNameBZ(void*, int, const char*, DWORD) { return 0; }

CEntryCache::CEntryCache() : m_dwSlotSize(0), m_dwSlotCount(0), m_nId{}, m_nAge{}, m_pBuffer{} {}
bool CEntryCache::Init(DWORD, DWORD, BYTE*) { return false; }
int CEntryCache::Find(DWORD) const { return -1; }
int CEntryCache::FindOldest() const { return 0; }
void CEntryCache::Release(int) {}
void CEntryCache::Touch(int, DWORD) {}
BYTE* CEntryCache::Get(DWORD) { return nullptr; }
void InitFaceCache(BYTE*) {}
void SetFaceTable(const DWORD*, DWORD) {}
BYTE* GetFacePicture(int) { return nullptr; }
