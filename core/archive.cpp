// Data archives and entry caches. Every size, count, index and offset that
// comes from a directory is checked before it is used.
#include "core/archive.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/bz_decode.h"
#include "core/file.h"
#include "core/app_state.h"
#include "core/io_support.h"
#include "core/work_memory.h"
#include "win_base.h"
#include "win_file.h"

// Both caches start with zero slots, so Get returns null until Init has given them some.
CEntryCache g_FaceCache;
CEntryCache g_MapPictureCache;

namespace {

BYTE* s_pDirTable = nullptr;
BYTE* s_pReadBuffer = nullptr;
DWORD s_dwReadBufferSize = 0;
DWORD s_dwCount[ARCHIVE_COUNT];
// Points into s_pDirTable. Null means the archive is not usable; it is set after the whole
// directory has been read.
SArchiveEntry* s_pSlot[ARCHIVE_COUNT];
bool s_bDirsLoaded = false;
// Empty means not worked out yet: ArchivePath fills it on first use, and SetArchiveWorkAreas and
// LoadArchiveDirs clear it.
char s_szFolder[MAX_PATH];

const DWORD* s_pFaceTable = nullptr;
DWORD s_dwFaceCount = 0;

// Builds the full path from the cached folder, which is g_szProgramDir or, while that is empty,
// the folder of the running module. The number is written in hex: archive 22 with "DIR" gives
// VRN_DT16.DIR. False when the path would not fit MAX_PATH.
bool ArchivePath(char* out, int nArchive, const char* ext)
{
    if (!s_szFolder[0] && g_szProgramDir[0]) {
        std::snprintf(s_szFolder, sizeof(s_szFolder), "%s", g_szProgramDir);
    } else if (!s_szFolder[0]) {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        char* slash = std::strrchr(path, '\\');
        if (slash)
            slash[1] = 0;
        std::memcpy(s_szFolder, path, sizeof(s_szFolder));
    }
    const int n = std::snprintf(out, MAX_PATH, "%sVRN_DT%02x.%s", s_szFolder, nArchive, ext);
    return n > 0 && n < MAX_PATH;
}

// Opens, seeks, reads and closes the shared g_File within one call. A short read counts as
// failure, and the buffer may then already hold part of the data.
bool ReadArchiveFile(void* pBuffer, int nArchive, const char* ext, DWORD dwOffset, DWORD dwSize)
{
    if (nArchive < 0 || nArchive >= ARCHIVE_COUNT)
        return false;
    char path[MAX_PATH];
    CFile& f = g_File;
    if (!ArchivePath(path, nArchive, ext) || !f.OpenRead(path))
        return false;
    const bool ok = f.Seek(dwOffset) && f.Read(pBuffer, dwSize) == dwSize;
    f.Close();
    return ok;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Decodes stored bytes already in memory into [dest, end). bCapacity: the
// caller gave that end; otherwise it only limits a destination the caller
// vouches for, and nothing past the unpacked size is written.
bool UnpackEntry(const BYTE* pIn, DWORD dwStored, BYTE** ppDest, BYTE* pEnd, bool bCapacity, DWORD dwId,
                 DWORD* pdwSize)
{
    *pdwSize = 0;
    // The first two bytes, low byte first, serve as a plausibility check: 34 12 (hex) gives 4660,
    // which is refused when only 4000 bytes are stored. Fewer than two bytes give 0, so a failed
    // read that reported 0 bytes ends here without touching the buffer.
    const DWORD first = dwStored >= 2 ? static_cast<DWORD>(pIn[0] | (pIn[1] << 8)) : 0;
    if (first == 0 || first > dwStored) {
        IoLog("LoadDataBZ Error: not BZ DATA?\n");
        return false;
    }
    const BYTE* in = pIn;
    if (!UnpackBZ(ppDest, pEnd, &in, pIn + dwStored, pdwSize, bCapacity)) {
        IoLog("LoadDataBZ Error: broken or too large [%08x]\n", dwId);
        return false;
    }
    return true;
}

BYTE* EndOf(void* pDest, DWORD dwCapacity)
{
    // No capacity: the caller vouches for the destination.
    if (dwCapacity == 0)
        dwCapacity = 0x7FFFFFFF;
    BYTE* const dest = static_cast<BYTE*>(pDest);
    BYTE* end = dest + dwCapacity;
    // Output below the read buffer (the start of BuffWork) stops where the
    // stored bytes begin instead of overwriting its own input.
    if (s_pReadBuffer && dest < s_pReadBuffer && end > s_pReadBuffer)
        end = s_pReadBuffer;
    return end;
}

} // namespace

// Keeps the pointers without taking ownership, so both areas must outlive the archive calls. The
// slots pointed into the old table and are therefore cleared; entries are found again after
// LoadArchiveDirs.
void SetArchiveWorkAreas(BYTE* pDirTable, BYTE* pReadBuffer, DWORD dwReadBufferSize)
{
    s_pDirTable = pDirTable;
    s_pReadBuffer = pReadBuffer;
    s_dwReadBufferSize = pReadBuffer ? dwReadBufferSize : 0;
    std::memset(s_dwCount, 0, sizeof(s_dwCount));
    std::memset(s_pSlot, 0, sizeof(s_pSlot));
    s_bDirsLoaded = false;
    s_szFolder[0] = 0;
}

BYTE* GetArchiveReadBuffer() { return s_pReadBuffer; }

bool ReadArchiveDir(void* pBuffer, int nArchive, DWORD dwOffset, DWORD dwSize)
{
    return ReadArchiveFile(pBuffer, nArchive, "DIR", dwOffset, dwSize);
}

bool ReadArchiveData(void* pBuffer, int nArchive, DWORD dwOffset, DWORD dwSize)
{
    // Pumped before g_File is opened, not between its opening and closing.
    IoPumpMessages();
    return ReadArchiveFile(pBuffer, nArchive, "DAT", dwOffset, dwSize);
}

void LoadArchiveDirs()
{
    // Start-up holds the work areas by the time the directories are read.
    if (!s_pDirTable && g_pLibHeader)
        SetArchiveWorkAreas(g_pLibHeader, g_pReadBuff, WORK_READ_BUFF_SIZE);
    // Forces the folder to be worked out again, so a g_szProgramDir set since the last path was
    // built takes effect.
    s_szFolder[0] = 0;
    // Each archive is first marked empty and filled in last, so every early continue leaves it
    // empty and the loop goes on with the next one.
    for (int a = 0; a < ARCHIVE_COUNT; ++a) {
        s_dwCount[a] = 0;
        s_pSlot[a] = nullptr;
        if (!s_pDirTable)
            continue;
        BYTE header[16];
        if (!ReadArchiveDir(header, a, 0, sizeof(header)))
            continue;
        DWORD count;
        std::memcpy(&count, header + 8, 4);
        // Each archive owns a fixed region of 4000 entries in the table; a larger count would run
        // into the next archive's region. The limit also keeps count * 36 at 144000 or less.
        if (count > ARCHIVE_MAX_ENTRIES) {
            IoLog("LoadArchiveDirs: VRN_DT%02x.DIR has %u entries (at most %u); archive not used\n", a, count,
                  ARCHIVE_MAX_ENTRIES);
            continue;
        }
        // Archive 2, for example, starts 2 * 4000 * 36 = 288000 bytes into the table.
        auto* slot = reinterpret_cast<SArchiveEntry*>(s_pDirTable + static_cast<size_t>(a) * ARCHIVE_MAX_ENTRIES *
                                                                         ARCHIVE_ENTRY_SIZE);
        // The entries follow the 16-byte header. A directory with no entries skips this read and
        // is still accepted.
        if (count && !ReadArchiveDir(slot, a, 16, count * ARCHIVE_ENTRY_SIZE)) {
            IoLog("LoadArchiveDirs: VRN_DT%02x.DIR is shorter than its %u entries; archive not used\n", a, count);
            continue;
        }
        // Published only now, because a failed read may have left part of a directory in the
        // region.
        s_dwCount[a] = count;
        s_pSlot[a] = slot;
    }
    // Says that loading was attempted, even if no archive could be read.
    s_bDirsLoaded = true;
}

bool AreArchiveDirsLoaded() { return s_bDirsLoaded; }

DWORD GetArchiveEntryCount(int nArchive)
{
    return (nArchive >= 0 && nArchive < ARCHIVE_COUNT) ? s_dwCount[nArchive] : 0;
}

// Id 0x00160005 is entry 5 of archive 22. ENTRY_NONE reads as index 65535 of archive 0, beyond the
// 4000 possible entries, and so gives null. The pointer leads into the table and stays meaningful
// until the directories are loaded again.
const SArchiveEntry* GetArchiveEntry(DWORD dwId)
{
    const DWORD a = EntryArchive(dwId), i = EntryIndex(dwId);
    if (a >= static_cast<DWORD>(ARCHIVE_COUNT) || !s_pSlot[a] || i >= s_dwCount[a])
        return nullptr;
    return &s_pSlot[a][i];
}

DWORD ReadArchiveEntry(void* pBuffer, DWORD dwId, DWORD dwCapacity)
{
    const SArchiveEntry* e = GetArchiveEntry(dwId);
    if (!e || e->dwSize == 0)
        return 0;
    // Checked before reading, since the stored size comes from the file and decides how much is
    // written to pBuffer.
    if (e->dwSize > dwCapacity) {
        IoLog("ReadArchiveEntry: [%08x] stores %u bytes, more than the %u bytes of its buffer\n", dwId, e->dwSize,
              dwCapacity);
        return 0;
    }
    if (!ReadArchiveData(pBuffer, static_cast<int>(EntryArchive(dwId)), e->dwOffset, e->dwSize)) {
        IoLog("ReadArchiveEntry: [%08x] cannot be read from VRN_DT%02x.DAT\n", dwId, EntryArchive(dwId));
        return 0;
    }
    return e->dwSize;
}

// Reads the stored bytes into the shared read buffer, overwriting what was there, then unpacks
// them from it into pDest. A failed read yields 0 stored bytes, which UnpackEntry refuses.
DWORD LoadDataBZ(void* pDest, DWORD dwId, DWORD dwCapacity)
{
    if (!s_pReadBuffer || !pDest)
        return 0;
    const DWORD stored = ReadArchiveEntry(s_pReadBuffer, dwId, s_dwReadBufferSize);
    // A local copy, because unpacking moves the destination pointer.
    BYTE* dest = static_cast<BYTE*>(pDest);
    DWORD size;
    const bool ok = UnpackEntry(s_pReadBuffer, stored, &dest, EndOf(pDest, dwCapacity), dwCapacity != 0, dwId, &size);
    return ok ? size : 0;
}

// Hands the caller's cursor straight to the unpacker, so successive calls lay entries back to
// back. Only pEnd bounds the output here: EndOf is not applied, so pEnd must not reach into the
// read buffer.
bool LoadDataBZnext(BYTE** ppCursor, DWORD dwId, BYTE* pEnd)
{
    if (!s_pReadBuffer || !ppCursor || !*ppCursor || pEnd < *ppCursor)
        return false;
    const DWORD stored = ReadArchiveEntry(s_pReadBuffer, dwId, s_dwReadBufferSize);
    DWORD size;
    return UnpackEntry(s_pReadBuffer, stored, ppCursor, pEnd, true, dwId, &size);
}

// Pads the name to the directory's fixed form and searches in order, ignoring ASCII case; the
// first of several equal names wins. "face.bin" becomes "face    .bin".
int FindArchiveEntry(int nArchive, const char* pszName)
{
    if (nArchive < 0 || nArchive >= ARCHIVE_COUNT || !s_pSlot[nArchive] || !pszName)
        return -1;
    const char* dot = std::strrchr(pszName, '.');
    const size_t baseLen = dot ? static_cast<size_t>(dot - pszName) : std::strlen(pszName);
    const size_t extLen = dot ? std::strlen(dot) : 0;
    // extLen counts the dot, so this allows 8 + 3 characters and keeps the copies below inside the
    // 12 characters of the key.
    if (baseLen > 8 || extLen > 4)
        return -1;
    char key[13];
    std::memset(key, ' ', 12);
    key[12] = 0;
    std::memcpy(key, pszName, baseLen);
    // A name without a dot still gets one in column 8, followed by a blank extension.
    if (dot)
        std::memcpy(key + 8, dot, extLen);
    else
        key[8] = '.';
    const SArchiveEntry* e = s_pSlot[nArchive];
    for (DWORD i = 0; i < s_dwCount[nArchive]; ++i) {
        int k = 0;
        // Compares the closing zero too, so a stored name must end at exactly 12 characters to
        // match.
        while (k < 13 && Lower(e[i].szName[k]) == Lower(key[k]))
            ++k;
        if (k == 13)
            return static_cast<int>(i);
    }
    return -1;
}

int LoadDataName(void* pBuffer, int nArchive, const char* pszName)
{
    int a = nArchive, index = -1;
    if (nArchive == -1) {
        for (a = 0; a < ARCHIVE_COUNT && index < 0; ++a)
            index = FindArchiveEntry(a, pszName);
        // Undoes the loop's last increment: a hit in archive 5 leaves the loop with a at 6.
        // Without a hit the value does not matter.
        --a;
    } else {
        index = FindArchiveEntry(nArchive, pszName);
    }
    if (index < 0)
        return -1;
    // The read buffer is checked against its real size. Any other buffer is taken to hold
    // ARCHIVE_READ_BUFFER_SIZE bytes, which the caller must provide for.
    const DWORD capacity = pBuffer == s_pReadBuffer ? s_dwReadBufferSize : ARCHIVE_READ_BUFFER_SIZE;
    return static_cast<int>(ReadArchiveEntry(pBuffer, MakeEntryId(static_cast<DWORD>(a), static_cast<DWORD>(index)),
                                             capacity));
}

DWORD LoadDataNameBZ(void* pDest, int nArchive, const char* pszName, DWORD dwCapacity)
{
    if (!s_pReadBuffer || !pDest)
        return 0;
    const int stored = LoadDataName(s_pReadBuffer, nArchive, pszName);
    // Not found (-1) and empty or unreadable (0) are treated alike.
    if (stored <= 0) {
        IoLog("LoadDataNameBZ: %s is not found. No problem.\n", pszName);
        return 0;
    }
    BYTE* dest = static_cast<BYTE*>(pDest);
    DWORD size;
    // The id is passed as 0, so a decoding error logs [00000000] whatever the entry.
    const bool ok = UnpackEntry(s_pReadBuffer, static_cast<DWORD>(stored), &dest, EndOf(pDest, dwCapacity),
                                dwCapacity != 0, 0, &size);
    return ok ? size : 0;
}

// ---- entry caches ----

CEntryCache::CEntryCache() : m_dwSlotSize(0), m_dwSlotCount(0), m_nId{}, m_nAge{}, m_pBuffer{}, m_dwSize{} {}

// Splits the memory at pBase into equal slots and empties them all; the memory stays the caller's.
// Too many slots returns false and leaves the cache as it was. With a null pBase the slots have no
// buffer and Get loads nothing.
bool CEntryCache::Init(DWORD dwSlotSize, DWORD dwSlotCount, BYTE* pBase)
{
    if (dwSlotCount > MAX_SLOTS)
        return false;
    m_dwSlotSize = dwSlotSize;
    m_dwSlotCount = dwSlotCount;
    for (DWORD i = 0; i < dwSlotCount; ++i) {
        m_nId[i] = -1;
        m_nAge[i] = 0;
        m_pBuffer[i] = pBase ? pBase + static_cast<size_t>(i) * dwSlotSize : nullptr;
    }
    return true;
}

int CEntryCache::Find(DWORD dwId) const
{
    for (DWORD i = 0; i < m_dwSlotCount; ++i)
        if (m_nId[i] == static_cast<int>(dwId))
            return static_cast<int>(i);
    return -1;
}

// The lowest age is the least recently used; on a tie the lowest slot wins. Ages stay within 0 to
// 100, so 999 is above them all, and free slots with age 0 go first.
int CEntryCache::FindOldest() const
{
    int best = 0, bestAge = 999;
    for (DWORD i = 0; i < m_dwSlotCount; ++i) {
        if (m_nAge[i] < bestAge) {
            bestAge = m_nAge[i];
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Frees the slot and raises the ages below its own by one, which cancels the drop that a following
// Touch gives them. With ages 100, 99, 98, a hit on the middle one ends as 99, 100, 98: the order
// is kept and no gap opens.
void CEntryCache::Release(int nSlot)
{
    if (nSlot < 0 || static_cast<DWORD>(nSlot) >= m_dwSlotCount)
        return;
    const int a = m_nAge[nSlot];
    m_nId[nSlot] = -1;
    m_nAge[nSlot] = 0;
    for (DWORD i = 0; i < m_dwSlotCount; ++i)
        if (m_nAge[i] < a)
            ++m_nAge[i];
}

// Makes the slot the newest at age 100 and lowers the others by one, stopping at 0. This is
// bookkeeping only; the buffer must already hold the entry.
void CEntryCache::Touch(int nSlot, DWORD dwId)
{
    if (nSlot < 0 || static_cast<DWORD>(nSlot) >= m_dwSlotCount)
        return;
    for (DWORD i = 0; i < m_dwSlotCount; ++i)
        if (m_nAge[i] > 0)
            --m_nAge[i];
    m_nId[nSlot] = static_cast<int>(dwId);
    m_nAge[nSlot] = 100;
}

// The returned buffer belongs to the cache, and its contents last until the slot is reused for
// another entry.
BYTE* CEntryCache::Get(DWORD dwId, DWORD* pdwSize)
{
    if (pdwSize)
        *pdwSize = 0;
    if (dwId == ENTRY_NONE || m_dwSlotCount == 0)
        return nullptr;
    int slot = Find(dwId);
    if (slot >= 0) {
        // Release before Touch keeps the ages dense; Touch alone would age the older slots on
        // every hit.
        Release(slot);
        Touch(slot, dwId);
        if (pdwSize)
            *pdwSize = m_dwSize[slot];
        return m_pBuffer[slot];
    }
    slot = FindOldest();
    // The old id is dropped before loading, because the load may overwrite the buffer. If it
    // fails, the slot stays free and the old entry is not found with wrong contents.
    Release(slot);
    const DWORD dwSize = m_pBuffer[slot] ? LoadDataBZ(m_pBuffer[slot], dwId, m_dwSlotSize) : 0;
    if (dwSize == 0)
        return nullptr;
    m_dwSize[slot] = dwSize;
    Touch(slot, dwId);
    if (pdwSize)
        *pdwSize = dwSize;
    return m_pBuffer[slot];
}

// Takes 16 * 32768 = 524288 bytes of pFaceWork.
void InitFaceCache(BYTE* pFaceWork) { g_FaceCache.Init(FACE_CACHE_SLOT_SIZE, FACE_CACHE_SLOTS, pFaceWork); }

// The table is not copied and must stay in place while faces are requested. A null table sets the
// count to 0, so GetFacePicture refuses every face.
void SetFaceTable(const DWORD* pTable, DWORD dwCount)
{
    s_pFaceTable = pTable;
    s_dwFaceCount = pTable ? dwCount : 0;
}

BYTE* GetFacePicture(int nFace)
{
    if (nFace < 0 || static_cast<DWORD>(nFace) >= s_dwFaceCount) {
        IoLog("GetFacePicture: face %d is not in the face table\n", nFace);
        return nullptr;
    }
    return g_FaceCache.Get(s_pFaceTable[nFace]);
}

namespace {

// The byte size of one of an archive's files; false when it cannot be opened.
bool ArchiveFileSize(int nArchive, const char* ext, ULONGLONG* pqwSize)
{
    char path[MAX_PATH];
    // A separate file object, leaving the shared g_File alone.
    CFile f;
    if (!ArchivePath(path, nArchive, ext) || !f.OpenRead(path))
        return false;
    DWORD dwHigh = 0;
    const DWORD dwLow = GetFileSize(f.GetHandle(), &dwHigh);
    f.Close();
    if (dwLow == INVALID_FILE_SIZE)
        return false;
    *pqwSize = (static_cast<ULONGLONG>(dwHigh) << 32) | dwLow;
    return true;
}

// Added in 64 bits so that the sum cannot wrap: offset 0xFFFFFFF0 plus size 0x20 gives
// 0x100000010, not 0x10.
ULONGLONG EntryEnd(const SArchiveEntry& e) { return static_cast<ULONGLONG>(e.dwOffset) + e.dwSize; }

} // namespace

// Meant for an entry that has already failed to load: it reports some fault in every case. It
// judges from the loaded directory and the file sizes and does not read the entry again.
SArchiveFault FindArchiveFault(DWORD dwId)
{
    const DWORD a = EntryArchive(dwId);
    const int nArchive = static_cast<int>(a);
    ULONGLONG qwDir = 0, qwDat = 0;
    const SArchiveEntry* e = GetArchiveEntry(dwId);
    // Not given by the directory, or given as more than any entry may
    // store: the directory is at fault.
    if (!e || e->dwSize == 0 || e->dwSize > s_dwReadBufferSize) {
        // An archive number out of range also ends as "is missing".
        const bool bDir = a < static_cast<DWORD>(ARCHIVE_COUNT) && ArchiveFileSize(nArchive, "DIR", &qwDir);
        return {EArchiveFile::Directory, bDir ? "is damaged" : "is missing"};
    }
    if (!ArchiveFileSize(nArchive, "DAT", &qwDat))
        return {EArchiveFile::Data, "is missing"};
    if (qwDat == 0)
        return {EArchiveFile::Data, "is empty"};
    if (EntryEnd(*e) <= qwDat)
        return {EArchiveFile::Data, "is damaged"};  // the bytes are there but do not unpack
    // The data ends before the entry does. A cut data file leaves other
    // entries short too, or ends inside the last one; one entry alone
    // pointing past the end is a damaged directory.
    const SArchiveEntry* pFirst = s_pSlot[a];
    // Stays true while every other non-empty entry starts before this one.
    bool bLast = true;
    for (DWORD i = 0; i < s_dwCount[a]; ++i) {
        const SArchiveEntry& o = pFirst[i];
        if (&o == e || o.dwSize == 0)
            continue;
        // Entries with an impossible size are no evidence of a cut data file. Example: with 1000
        // bytes of data and this entry at 900 to 1100, another entry ending at 1050 shows that the
        // file was cut.
        if (EntryEnd(o) > qwDat && o.dwSize <= s_dwReadBufferSize)
            return {EArchiveFile::Data, "is cut short"};
        bLast = bLast && o.dwOffset < e->dwOffset;
    }
    // In the same example without the other entry, 900 is the highest offset and lies inside the
    // file, so the cut went through the last entry. An offset of 1200 would blame the directory
    // instead.
    if (bLast && e->dwOffset < qwDat)
        return {EArchiveFile::Data, "is cut short"};
    return {EArchiveFile::Directory, "is damaged"};
}

void GetArchiveFileName(char* pszOut, int nArchive, EArchiveFile file)
{
    // The mask keeps the number to two hex digits, so the name is 12 characters and a zero, within
    // the 16 bytes.
    std::snprintf(pszOut, 16, "VRN_DT%02x.%s", static_cast<unsigned>(nArchive) & 0xFF,
                  file == EArchiveFile::Directory ? "DIR" : "DAT");
}
