// The 63 numbered data archives (directory "VRN_DTxx.DIR" + data
// "VRN_DTxx.DAT" in the program folder), loading of their BZ-compressed
// entries by id or by 8.3 name, and the entry caches.
#pragma once

#include "win_types.h"

constexpr int ARCHIVE_COUNT = 63;
constexpr DWORD ARCHIVE_MAX_ENTRIES = 4000;
constexpr DWORD ARCHIVE_ENTRY_SIZE = 36;
// The directory table: one slot of 4000 entries per archive (LibHeader area).
constexpr DWORD ARCHIVE_DIR_TABLE_SIZE = ARCHIVE_COUNT * ARCHIVE_MAX_ENTRIES * ARCHIVE_ENTRY_SIZE;
// The compressed read buffer (BuffWork from 10 MiB on).
constexpr DWORD ARCHIVE_READ_BUFFER_SIZE = 6 * 1024 * 1024;

// Entry id: archive * 65536 + index within the archive.
constexpr DWORD MakeEntryId(DWORD dwArchive, DWORD dwIndex) { return (dwArchive << 16) | (dwIndex & 0xFFFF); }
constexpr DWORD EntryArchive(DWORD dwId) { return dwId >> 16; }
constexpr DWORD EntryIndex(DWORD dwId) { return dwId & 0xFFFF; }
// Passed to a cache: no entry.
constexpr DWORD ENTRY_NONE = 0xFFFF;

// One directory entry as stored.
struct SArchiveEntry {
    char szName[13];   // "NAME    .EXT" and a zero
    BYTE byPad[3];
    DWORD dwSize;      // stored (compressed) size, 0 = empty entry
    BYTE byUnused[12];
    DWORD dwOffset;    // of the stored bytes in the data file
};
static_assert(sizeof(SArchiveEntry) == ARCHIVE_ENTRY_SIZE);

// Start-up hands over the work areas: the directory table (at least
// ARCHIVE_DIR_TABLE_SIZE bytes) and the compressed read buffer (its size;
// the game passes ARCHIVE_READ_BUFFER_SIZE). Also forgets loaded directories.
void SetArchiveWorkAreas(BYTE* pDirTable, BYTE* pReadBuffer, DWORD dwReadBufferSize);
BYTE* GetArchiveReadBuffer();

// Reads every directory into the table; an unreadable or malformed
// directory leaves its archive empty.
void LoadArchiveDirs();
bool AreArchiveDirsLoaded();
// Entry count of an archive (0 when it has no directory).
DWORD GetArchiveEntryCount(int nArchive);
const SArchiveEntry* GetArchiveEntry(DWORD dwId);

bool ReadArchiveDir(void* pBuffer, int nArchive, DWORD dwOffset, DWORD dwSize);
bool ReadArchiveData(void* pBuffer, int nArchive, DWORD dwOffset, DWORD dwSize);
// The entry's stored bytes: stored size, 0 for an empty or unknown entry
// and for one larger than dwCapacity or unreadable.
DWORD ReadArchiveEntry(void* pBuffer, DWORD dwId, DWORD dwCapacity = ARCHIVE_READ_BUFFER_SIZE);

// Decompresses the entry into the destination: the unpacked size, or 0
// (not found, empty, not BZ data, corrupt, or larger than the capacity).
// A capacity of 0 means no limit: only for destinations known to be large
// enough.
DWORD LoadDataBZ(void* pDest, DWORD dwId, DWORD dwCapacity = 0);
// Decompresses behind *ppCursor, bounded by pEnd, and advances the cursor
// past the output.
bool LoadDataBZnext(BYTE** ppCursor, DWORD dwId, BYTE* pEnd);

// Which file of its archive keeps an entry from loading, for the message
// that names it: the directory (missing, unreadable, not giving the entry,
// or giving it beyond any stored size) or the data file (missing, empty,
// shorter than the directory says, or holding bytes that do not unpack).
enum class EArchiveFile { Directory, Data };
struct SArchiveFault {
    EArchiveFile file;
    const char* pszState;  // "is missing", "is damaged", "is empty", "is cut short"
};
SArchiveFault FindArchiveFault(DWORD dwId);
// "VRN_DTxx.DIR" or "VRN_DTxx.DAT" of an archive into pszOut (16 bytes).
void GetArchiveFileName(char* pszOut, int nArchive, EArchiveFile file);

// Index of the name in the archive, -1 when not there.
int FindArchiveEntry(int nArchive, const char* pszName);
// Stored bytes of a named entry of one archive, or of the first of
// archives 0..62 that has it (nArchive -1): stored size, 0 (empty) or -1
// (not found).
int LoadDataName(void* pBuffer, int nArchive, const char* pszName);
// As LoadDataBZ, by name.
DWORD LoadDataNameBZ(void* pDest, int nArchive, const char* pszName, DWORD dwCapacity = 0);

// A least-recently-used cache of decompressed entries of a fixed size.
class CEntryCache {
public:
    static constexpr DWORD MAX_SLOTS = 256;

    CEntryCache();
    bool Init(DWORD dwSlotSize, DWORD dwSlotCount, BYTE* pBase);
    int Find(DWORD dwId) const;
    int FindOldest() const;
    void Release(int nSlot);
    void Touch(int nSlot, DWORD dwId);
    // The entry's buffer, loading it into the oldest slot when not cached;
    // none for ENTRY_NONE or when it cannot be loaded.
    // With pdwSize, the entry's unpacked size.
    BYTE* Get(DWORD dwId, DWORD* pdwSize = nullptr);

    DWORD GetSlotCount() const { return m_dwSlotCount; }
    int GetSlotId(int nSlot) const { return m_nId[nSlot]; }
    int GetSlotAge(int nSlot) const { return m_nAge[nSlot]; }

private:
    DWORD m_dwSlotSize;
    DWORD m_dwSlotCount;
    int m_nId[MAX_SLOTS];
    int m_nAge[MAX_SLOTS];
    BYTE* m_pBuffer[MAX_SLOTS];
    DWORD m_dwSize[MAX_SLOTS];
};

extern CEntryCache g_FaceCache;
extern CEntryCache g_MapPictureCache;

constexpr DWORD FACE_CACHE_SLOT_SIZE = 0x8000;
constexpr DWORD FACE_CACHE_SLOTS = 16;
// The face cache in the faceWork area (at least 16 * 0x8000 bytes).
void InitFaceCache(BYTE* pFaceWork);
// The face-number to entry-id table ("DT22_T_FACE"), set when the data
// tables are loaded.
void SetFaceTable(const DWORD* pTable, DWORD dwCount);
// The 128 x 128 picture of a face, none when unknown or unreadable.
BYTE* GetFacePicture(int nFace);
