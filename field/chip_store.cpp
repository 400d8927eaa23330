/*
 * Packs variable-sized sprite data into two fixed memory areas, one for tiles and one for tile
 * layouts, and looks pictures up in them. A load decompresses a file into one scratch buffer
 * shared by both stores, checks its unit count and copies the units into a slot. The halves of an
 * area grow toward each other, and a load is refused rather than let them meet. Slots in a half
 * lie back to back, so replacing or releasing one moves those after it, and pointers into the area
 * go stale.
 */
#include "field/chip_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/work_memory.h"
#include "render/device_resources.h"
#include "render/texture_cache.h"

CChrStore g_ChrChipStore(true);
CChrStore g_ChrPatStore(false);
SChipStoreHooks g_ChipStoreHooks = {};
VRN_REGISTER_HOOK_TABLE(g_ChipStoreHooks);

namespace {

BYTE* s_pTemp = nullptr;
DWORD s_dwTempSize = 0;

unsigned AddressOf(const BYTE* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

const char* StoreName(const CChrStore& s) { return s.m_bChip ? "LoadChrChip" : "LoadChrPat"; }

// Only the pattern store says when the non-party half is full.
void LogNoRoom(const CChrStore& s, int nSlot, DWORD dwFile)
{
    if (!s.m_bChip)
        DebugPrintf("LoadChrPat( base[%d] file[%x] ): NPLパターンの読みこみ限界オーバー", nSlot, dwFile);
}

// Until start-up hands over areas of its own, the stores use the work areas
// (the scratch stops where the compressed reads begin inside BuffWork, so a
// file never decompresses over its own input).
void EnsureAreas()
{
    // SetArea empties a store, so the areas must not be handed over on every load: an area on the
    // chip store counts as all being set. While a work area is missing nothing happens, and a
    // later call tries again.
    if (g_ChrChipStore.m_pArea || !g_pChipWork || !g_pPatWork || !g_pBuffWork)
        return;
    SetChrStoreAreas(g_pChipWork, WORK_CHIP_SIZE, g_pPatWork, WORK_PAT_SIZE, g_pBuffWork, WORK_READ_BUFF_OFFSET);
}

// The file into the scratch buffer: its size, 0 on failure (logged).
DWORD ReadFile(const CChrStore& s, DWORD dwFile, int nSlot)
{
    const DWORD n = s_pTemp ? LoadDataBZ(s_pTemp, dwFile, s_dwTempSize) : 0;
    if (n == 0) {
        DebugPrintf("%s:file[%x] base[%d] : LoadDataBZ() is Failed\n", StoreName(s), dwFile, nSlot);
        return 0;
    }
    DebugPrintf("%s:file[%x] base[%d]\n", StoreName(s), dwFile, nSlot);
    return n;
}

int LoadOther(CChrStore& s, DWORD dwFile, int nSlot)
{
    EnsureAreas();
    // CHR_SLOT_LAST is 255, so it has to become a real number before the range check. In a full
    // half it becomes 128 and is refused before the file is read.
    if (nSlot == CHR_SLOT_LAST)
        nSlot = s.m_nOtherCount;
    if (nSlot >= CHR_SLOT_COUNT || nSlot < CHR_PARTY_SLOTS) {
        // Party slots would take the replace path across both halves.
        if (s.m_bChip)
            DebugPrintf("LoadChrChp( base[%d] file[%x] ): 登録数オーバー\n", nSlot, dwFile);
        else
            DebugPrintf("LoadChrPat( base[%d] file[%x] ): 登録数オーバー\n", nSlot, dwFile);
        return -1;
    }
    const DWORD n = ReadFile(s, dwFile, nSlot);
    if (n == 0)
        return -1;
    return s.Place(nSlot, s_pTemp, n, s_dwTempSize - n, dwFile);
}

int LoadParty(CChrStore& s, DWORD dwFile, int nSlot)
{
    EnsureAreas();
    if (nSlot < 0 || nSlot >= CHR_PARTY_SLOTS) {
        DebugPrintf("%s( party base[%d] file[%x] ): not a party slot\n", StoreName(s), nSlot, dwFile);
        return -1;
    }
    const DWORD n = ReadFile(s, dwFile, nSlot);
    if (n == 0)
        return -1;
    return s.PlaceParty(nSlot, s_pTemp, n, s_dwTempSize - n);
}

void ReloadList(CChrStore& s)
{
    // Each successful load registers its file again and so writes to m_nReload; the copy keeps
    // that from changing entries still to come. Files go to the next free slots, so they get their
    // old numbers only if the non-party half was emptied first.
    int aList[CHR_SLOT_COUNT];
    std::memcpy(aList, s.m_nReload, sizeof(aList));
    for (int nFile : aList) {
        if (nFile == -1)
            break;
        LoadOther(s, static_cast<DWORD>(nFile), CHR_SLOT_LAST);
    }
}

} // namespace

CChrStore::CChrStore(bool bChip, BYTE* pArea, DWORD dwAreaSize) : m_bChip(bChip)
{
    SetArea(pArea, dwAreaSize);
}

// Forgets everything held, the reload list included. The party half starts empty at the area's
// end, the other half at offset 0, and the written marks say that nothing was written yet.
void CChrStore::SetArea(BYTE* pArea, DWORD dwAreaSize)
{
    m_pArea = pArea;
    m_dwAreaSize = pArea ? dwAreaSize : 0;
    std::memset(m_dwStart, 0, sizeof(m_dwStart));
    std::memset(m_dwSize, 0, sizeof(m_dwSize));
    m_nPartyCount = 0;
    m_dwPartyBottom = m_dwAreaSize;
    m_dwStart[0] = m_dwAreaSize;
    m_nOtherCount = CHR_PARTY_SLOTS;
    m_dwTop = 0;
    m_dwWrittenTop = 0;
    m_dwWrittenBottom = m_dwAreaSize;
    ClearList();
}

const BYTE* CChrStore::Data(int nSlot) const
{
    // The count has to be tested as well as the size, since Pop and ResetParty leave old sizes
    // behind.
    if (!m_pArea || nSlot < 0 || nSlot >= CHR_SLOT_COUNT || m_dwSize[nSlot] == 0)
        return nullptr;
    if (nSlot < CHR_PARTY_SLOTS ? nSlot >= m_nPartyCount : nSlot >= m_nOtherCount)
        return nullptr;
    return m_pArea + m_dwStart[nSlot];
}

DWORD CChrStore::CheckFile(const BYTE* pFile, DWORD dwFileSize, DWORD dwFileId, int nSlot) const
{
    if (dwFileSize < 2)
        return 0;
    // The count is stored low byte first: 03 00 means 3 units, so the file needs at least 2 + 3 *
    // 512 = 1538 bytes. Even 65535 units stay far below the range of a DWORD, so the product can't
    // wrap.
    const DWORD n = static_cast<DWORD>(pFile[0] | (pFile[1] << 8));
    if (n == 0)
        return 0;
    // The count comes from the file: the units must really be there.
    if (2 + n * CHR_UNIT_SIZE > dwFileSize) {
        DebugPrintf("%s:file[%x] base[%d] : %u units in %u bytes\n", StoreName(*this), dwFileId, nSlot, n,
                    dwFileSize);
        return 0;
    }
    return n;
}

DWORD CChrStore::OthersEnd() const
{
    if (m_nOtherCount <= CHR_PARTY_SLOTS)
        return 0;
    return m_dwStart[m_nOtherCount - 1] + m_dwSize[m_nOtherCount - 1];
}

// The bytes that have to move when nSlot changes size. It serves both halves, as slots are stacked
// in the order of their numbers in each.
DWORD CChrStore::LaterBytes(int nSlot, int nCount) const
{
    DWORD n = 0;
    for (int i = nSlot + 1; i < nCount; ++i)
        n += m_dwSize[i];
    return n;
}

// Replaces a slot below the count, or appends at the top. The checks come before the first write,
// so a refused file leaves the store as it was.
int CChrStore::Place(int nSlot, const BYTE* pFile, DWORD dwFileSize, DWORD dwScratchRoom, DWORD dwFileId)
{
    if (!m_pArea)
        return -1;
    if (nSlot == CHR_SLOT_LAST)
        nSlot = m_nOtherCount;
    if (nSlot < CHR_PARTY_SLOTS || nSlot >= CHR_SLOT_COUNT)
        return -1;
    const DWORD dwUnits = CheckFile(pFile, dwFileSize, dwFileId, nSlot);
    if (dwUnits == 0)
        return -1;
    const DWORD dwSize = dwUnits * CHR_UNIT_SIZE;
    const BYTE* pSrc = pFile + 2;
    if (nSlot < m_nOtherCount) {
        const DWORD dwLater = LaterBytes(nSlot, m_nOtherCount);
        if (dwLater > dwScratchRoom)
            return -1;
        const DWORD dwOld = m_dwSize[nSlot];
        if (dwSize > dwOld && OthersEnd() + (dwSize - dwOld) > m_dwPartyBottom) {
            LogNoRoom(*this, nSlot, dwFileId);
            return -1;
        }
        const DWORD dwStart = m_dwStart[nSlot];
        // Example: slots 64 and 65 hold 1024 and 512 bytes, and 64 gets 2048. The 512 bytes move
        // from offset 1024 to 2048, slot 65 starts at 1024 - 1024 + 2048 = 2048, and the top
        // becomes 2560. Copying before moving would overwrite slot 65.
        std::memmove(m_pArea + dwStart + dwSize, m_pArea + dwStart + dwOld, dwLater);
        for (int i = nSlot + 1; i < m_nOtherCount; ++i)
            m_dwStart[i] = m_dwStart[i] - dwOld + dwSize;
        std::memcpy(m_pArea + dwStart, pSrc, dwSize);
        m_dwSize[nSlot] = dwSize;
        m_dwTop = OthersEnd();
        DebugPrintf("%s(insert) Address [%x]\n", StoreName(*this), AddressOf(m_pArea + dwStart));
    } else {
        if (m_dwTop + dwSize > m_dwPartyBottom) {
            LogNoRoom(*this, nSlot, dwFileId);
            return -1;
        }
        // Slots skipped over stay empty at the top, so the half stays contiguous.
        for (int i = m_nOtherCount; i < nSlot; ++i) {
            m_dwStart[i] = m_dwTop;
            m_dwSize[i] = 0;
        }
        m_dwStart[nSlot] = m_dwTop;
        std::memcpy(m_pArea + m_dwTop, pSrc, dwSize);
        m_dwSize[nSlot] = dwSize;
        m_dwTop += dwSize;
        m_nOtherCount = nSlot + 1;
        DebugPrintf("%s(last) Address [%x]\n", StoreName(*this), AddressOf(m_pArea + m_dwStart[nSlot]));
    }
    // The mark doesn't sink when slots are released, so FillFree still knows how far old data
    // reaches.
    m_dwWrittenTop = std::max(m_dwWrittenTop, m_dwTop);
    Register(nSlot, static_cast<int>(dwFileId));
    return nSlot;
}

// The mirror image of Place: slot 0 ends at the area's end and each further slot lies below the
// one before. In a 10000 byte area, 1024 bytes in slot 0 start at 8976 and 512 bytes in slot 1 at
// 8464. Party files don't enter the reload list.
int CChrStore::PlaceParty(int nSlot, const BYTE* pFile, DWORD dwFileSize, DWORD dwScratchRoom)
{
    if (!m_pArea || nSlot < 0 || nSlot >= CHR_PARTY_SLOTS)
        return -1;
    const DWORD dwUnits = CheckFile(pFile, dwFileSize, 0, nSlot);
    if (dwUnits == 0)
        return -1;
    const DWORD dwSize = dwUnits * CHR_UNIT_SIZE;
    const BYTE* pSrc = pFile + 2;
    if (nSlot < m_nPartyCount) {
        // In place: the slot's end stays, the slots after it (below it) move.
        const DWORD dwLater = LaterBytes(nSlot, m_nPartyCount);
        if (dwLater > dwScratchRoom)
            return -1;
        const DWORD dwOld = m_dwSize[nSlot];
        if (dwSize > dwOld) {
            const DWORD dwGrow = dwSize - dwOld;
            // The first test keeps the unsigned subtraction from wrapping, the second keeps the
            // party out of the other half.
            if (m_dwPartyBottom < dwGrow || m_dwPartyBottom - dwGrow < m_dwTop)
                return 0;
        }
        // If slot 0 in the example above shrinks to 512 bytes, the bottom rises from 8464 to 8976,
        // slot 1 moves up there, and slot 0 starts at 9488 and still ends at 10000.
        const DWORD dwBottom = m_dwPartyBottom + dwOld - dwSize;
        std::memmove(m_pArea + dwBottom, m_pArea + m_dwPartyBottom, dwLater);
        for (int i = nSlot + 1; i < m_nPartyCount; ++i)
            m_dwStart[i] = m_dwStart[i] + dwOld - dwSize;
        m_dwStart[nSlot] = m_dwStart[nSlot] + dwOld - dwSize;
        m_dwPartyBottom = dwBottom;
    } else {
        if (m_dwPartyBottom < dwSize || m_dwPartyBottom - dwSize < m_dwTop)
            return -1;
        for (int i = m_nPartyCount; i < nSlot; ++i) {
            m_dwStart[i] = m_dwPartyBottom;
            m_dwSize[i] = 0;
        }
        m_dwPartyBottom -= dwSize;
        m_dwStart[nSlot] = m_dwPartyBottom;
        m_nPartyCount = nSlot + 1;
    }
    std::memcpy(m_pArea + m_dwStart[nSlot], pSrc, dwSize);
    m_dwSize[nSlot] = dwSize;
    m_dwWrittenBottom = std::min(m_dwWrittenBottom, m_dwPartyBottom);
    return nSlot;
}

// Closes the gap by moving the later slots down. A slot in the middle stays counted with size 0,
// so the slots after it keep their numbers; releasing the last one lowers the count by one.
int CChrStore::Release(int nSlot, DWORD dwScratchRoom)
{
    if (nSlot == CHR_SLOT_LAST)
        nSlot = m_nOtherCount - 1;
    if (!m_pArea || m_nOtherCount <= CHR_PARTY_SLOTS || nSlot >= m_nOtherCount)
        return m_nOtherCount;
    if (nSlot < CHR_PARTY_SLOTS) {
        DebugPrintf("%s: release of party slot %d refused\n", StoreName(*this), nSlot);
        return m_nOtherCount;
    }
    const DWORD dwLater = LaterBytes(nSlot, m_nOtherCount);
    if (dwLater > dwScratchRoom)
        return m_nOtherCount;
    const DWORD dwSize = m_dwSize[nSlot];
    const DWORD dwStart = m_dwStart[nSlot];
    std::memmove(m_pArea + dwStart, m_pArea + dwStart + dwSize, dwLater);
    for (int i = nSlot + 1; i < m_nOtherCount; ++i)
        m_dwStart[i] -= dwSize;
    m_dwSize[nSlot] = 0;
    if (nSlot == m_nOtherCount - 1)
        --m_nOtherCount;
    m_dwTop = OthersEnd();
    return m_nOtherCount;
}

void CChrStore::Pop()
{
    if (m_nOtherCount <= CHR_PARTY_SLOTS)
        return;
    // The last slot lies at the top, so its start becomes the new top and no bytes have to move.
    --m_nOtherCount;
    m_dwTop = m_dwStart[m_nOtherCount];
}

void CChrStore::ResetParty()
{
    m_nPartyCount = 0;
    m_dwPartyBottom = m_dwAreaSize;
    m_dwStart[0] = m_dwAreaSize;
}

void CChrStore::InitOthers()
{
    m_nOtherCount = CHR_PARTY_SLOTS;
    m_dwStart[CHR_PARTY_SLOTS] = 0;
    m_dwTop = 0;
    // Only the non-party half is emptied: the party sheets stay usable.
    for (int i = CHR_PARTY_SLOTS; i < CHR_SLOT_COUNT; ++i)
        m_dwSize[i] = 0;
}

// Old data can lie in two ranges. With a written top of 3000, a written bottom of 6000 and the
// party starting at 8000, it fills 0 to 3000 and 6000 to 8000. That wipes non-party sheets still
// loaded, so InitOthers has to go with it.
void CChrStore::FillFree()
{
    if (!m_pArea)
        return;
    const DWORD dwEnd = m_dwPartyBottom;
    const DWORD dwLow = std::min(m_dwWrittenTop, dwEnd);
    std::memset(m_pArea, 0xFF, dwLow);
    const DWORD dwHigh = std::max(m_dwWrittenBottom, dwLow);
    if (dwHigh < dwEnd)
        std::memset(m_pArea + dwHigh, 0xFF, dwEnd - dwHigh);
    m_dwWrittenTop = 0;
    m_dwWrittenBottom = dwEnd;
}

void CChrStore::Register(int nSlot, int nFileId)
{
    if (nSlot >= CHR_PARTY_SLOTS && nSlot < CHR_SLOT_COUNT)
        m_nReload[nSlot - CHR_PARTY_SLOTS] = nFileId;
}

void CChrStore::ClearList()
{
    for (int& n : m_nReload)
        n = -1;
}

void SetChrStoreAreas(BYTE* pChip, DWORD dwChipSize, BYTE* pPat, DWORD dwPatSize, BYTE* pTemp, DWORD dwTempSize)
{
    g_ChrChipStore.SetArea(pChip, dwChipSize);
    g_ChrPatStore.SetArea(pPat, dwPatSize);
    s_pTemp = pTemp;
    s_dwTempSize = pTemp ? dwTempSize : 0;
}

int LoadChrChip(DWORD dwFile, int nSlot) { return LoadOther(g_ChrChipStore, dwFile, nSlot); }
int LoadChrPat(DWORD dwFile, int nSlot) { return LoadOther(g_ChrPatStore, dwFile, nSlot); }

bool LoadChrChipPat(WORD* pwChipSlot, DWORD dwChipFile, DWORD dwPatFile)
{
    const int nChip = LoadChrChip(dwChipFile, CHR_SLOT_LAST);
    *pwChipSlot = nChip < 0 ? CHR_CHIP_NONE : static_cast<WORD>(nChip);
    // The pattern file is loaded even when the chip file failed, and a sheet that did load stays
    // in its slot.
    const int nPat = LoadChrPat(dwPatFile, CHR_SLOT_LAST);
    return nChip >= 0 && nPat >= 0;
}
int LoadPartyChrChip(DWORD dwFile, int nSlot) { return LoadParty(g_ChrChipStore, dwFile, nSlot); }
int LoadPartyChrPat(DWORD dwFile, int nSlot) { return LoadParty(g_ChrPatStore, dwFile, nSlot); }

void LoadPartyChipPat()
{
    EnsureAreas();
    WriteLog("LoadPartyChipPat\n");
    // The bottoms go back to the ends as well: a second call would
    // otherwise stack the same sheets once more below the first ones.
    g_ChrChipStore.ResetParty();
    g_ChrPatStore.ResetParty();
    if (!g_ChipStoreHooks.pfnGetPartyChipFiles) {
        static bool s_bLogged = false;
        if (!s_bLogged) {
            s_bLogged = true;
            WriteLog("g_ChipStoreHooks.pfnGetPartyChipFiles is not set\n");
        }
        return;
    }
    // An occupied position takes two slots, an empty one none: members at positions 0 and 2 get
    // slots 0, 1 and 2, 3.
    int nSlot = 0;
    for (int nPos = 0; nPos < 16 && nSlot + 1 < CHR_PARTY_SLOTS; ++nPos) {
        DWORD adwFiles[4] = {};
        if (!g_ChipStoreHooks.pfnGetPartyChipFiles(nPos, adwFiles))
            continue;
        LoadPartyChrChip(adwFiles[0], nSlot);
        LoadPartyChrPat(adwFiles[2], nSlot);
        LoadPartyChrChip(adwFiles[1], nSlot + 1);
        LoadPartyChrPat(adwFiles[3], nSlot + 1);
        // Moves on even when a load failed, so that chip and pattern of one picture keep the same
        // slot number, which GetChrChipTexture relies on.
        nSlot += 2;
    }
}

int ReleaseChrChip(int nSlot) { return g_ChrChipStore.Release(nSlot, s_dwTempSize); }
int ReleaseChrPat(int nSlot) { return g_ChrPatStore.Release(nSlot, s_dwTempSize); }

void PopChrChipPat()
{
    g_ChrChipStore.Pop();
    g_ChrPatStore.Pop();
}

void ResetChrChipPatToParty()
{
    EnsureAreas();
    g_ChrChipStore.ResetParty();
    g_ChrPatStore.ResetParty();
    // Pages are asked for by slot number, and after the reset a number may stand for another
    // sheet.
    ResetChipPageCache();
}

void ReloadPartyChipPat()
{
    ResetChrChipPatToParty();
    LoadPartyChipPat();
}

// Empties the non-party half of both stores and keeps the party. The reload lists stay, so
// ReloadChrChips and ReloadChrPats can bring the files back afterwards.
void InitChrChipPatLoadNPL(bool bFill)
{
    EnsureAreas();
    ResetChipPageCache();
    if (bFill)
        g_ChrChipStore.FillFree();
    g_ChrChipStore.InitOthers();
    g_ChrPatStore.InitOthers();
}

void ClearChrChipLists()
{
    g_ChrChipStore.ClearList();
    g_ChrPatStore.ClearList();
}

void RegisterChrChip(int nSlot, int nFileId) { g_ChrChipStore.Register(nSlot, nFileId); }
void RegisterChrPat(int nSlot, int nFileId) { g_ChrPatStore.Register(nSlot, nFileId); }
void ReloadChrChips() { ReloadList(g_ChrChipStore); }
void ReloadChrPats() { ReloadList(g_ChrPatStore); }

IDirect3DTexture8* GetChrChipTexture(const SFieldChr*, int nSlot, int nPattern)
{
    // Data refuses slot numbers out of range, so it has to come before Size, which indexes without
    // a check.
    const BYTE* pChip = g_ChrChipStore.Data(nSlot);
    const BYTE* pPat = g_ChrPatStore.Data(nSlot);
    if (!pChip || !pPat || nPattern < 0)
        return nullptr;
    // The whole layout must lie inside the slot: with 1024 bytes, index 1 needs exactly 1024 and
    // passes, index 2 needs 1536 and gives null.
    if ((static_cast<DWORD>(nPattern) + 1) * CHR_UNIT_SIZE > g_ChrPatStore.Size(nSlot))
        return nullptr;
    const int nPage = GetChipPage(static_cast<SHORT>(nSlot), static_cast<SHORT>(nPattern),
                                  reinterpret_cast<const WORD*>(pChip), g_ChrChipStore.Size(nSlot) / CHR_UNIT_SIZE,
                                  reinterpret_cast<const WORD*>(pPat + nPattern * CHR_UNIT_SIZE));
    return g_WorkTextures[CHIP_PAGE_FIRST_WORK_TEXTURE + nPage];
}
