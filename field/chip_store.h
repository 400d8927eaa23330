// The character chip and pattern stores: sprite sheets of 16 x 16 tiles and
// the layouts that arrange them into 256 x 256 pictures. Each store has 128
// slots over one data area: party sheets (slots 0 to 63) are stacked down
// from the area's end, all others (slots 64 to 127) up from its start.
#pragma once

#include "win_types.h"
#include "core/hook_table.h"

struct IDirect3DTexture8;
struct SFieldChr;

constexpr int CHR_SLOT_COUNT = 128;
constexpr int CHR_PARTY_SLOTS = 64;
constexpr int CHR_SLOT_LAST = 255;      // "the next free" (loads) / "the last" (releases)
constexpr DWORD CHR_UNIT_SIZE = 512;
constexpr DWORD CHR_TEMP_SIZE = 0x1000000;

class CChrStore {
public:
    // bChip picks the log lines; the area is not owned.
    CChrStore(bool bChip, BYTE* pArea = nullptr, DWORD dwAreaSize = 0);
    void SetArea(BYTE* pArea, DWORD dwAreaSize);

    // The loaders on a decompressed file (u16 count, then the units) held in
    // the scratch buffer at pFile: slot or -1 (party: -1, or 0 for growth
    // that does not fit). pScratchEnd bounds the room for moving slots.
    int Place(int nSlot, const BYTE* pFile, DWORD dwFileSize, DWORD dwScratchRoom, DWORD dwFileId);
    int PlaceParty(int nSlot, const BYTE* pFile, DWORD dwFileSize, DWORD dwScratchRoom);
    // Other count after the release.
    int Release(int nSlot, DWORD dwScratchRoom);
    void Pop();
    void ResetParty();
    void InitOthers();
    // Fills everything below the party part with 0xFF, as far as it was
    // written since the area was handed over or last filled: bytes no sheet
    // ever held are left untouched (nothing reads the free part).
    void FillFree();
    void Register(int nSlot, int nFileId);
    void ClearList();

    const BYTE* Data(int nSlot) const;
    DWORD Size(int nSlot) const { return m_dwSize[nSlot]; }
    DWORD Start(int nSlot) const { return m_dwStart[nSlot]; }
    DWORD AreaSize() const { return m_dwAreaSize; }

    bool m_bChip;
    BYTE* m_pArea;
    DWORD m_dwAreaSize;
    DWORD m_dwStart[CHR_SLOT_COUNT];  // offsets into the area
    DWORD m_dwSize[CHR_SLOT_COUNT];
    int m_nPartyCount;
    DWORD m_dwPartyBottom;
    int m_nOtherCount;
    DWORD m_dwTop;
    int m_nReload[CHR_SLOT_COUNT];    // entry i: file of slot 64 + i, -1 none
    // Since the area was handed over or last filled: the end of what the
    // non-party half wrote, and the lowest offset the party half wrote.
    DWORD m_dwWrittenTop;
    DWORD m_dwWrittenBottom;

private:
    // Units of a file, 0 when it is malformed (logged).
    DWORD CheckFile(const BYTE* pFile, DWORD dwFileSize, DWORD dwFileId, int nSlot) const;
    DWORD OthersEnd() const;
    DWORD LaterBytes(int nSlot, int nCount) const;
};

extern CChrStore g_ChrChipStore;
extern CChrStore g_ChrPatStore;

// The areas and the scratch buffer each file is decompressed into (the game
// hands over its work areas; tests hand over small ones).
void SetChrStoreAreas(BYTE* pChip, DWORD dwChipSize, BYTE* pPat, DWORD dwPatSize, BYTE* pTemp, DWORD dwTempSize);

int LoadChrChip(DWORD dwFile, int nSlot);
int LoadChrPat(DWORD dwFile, int nSlot);
// A chip file into the next free chip slot, whose number goes to the out
// slot (CHR_CHIP_NONE when it failed), and a pattern file into the next
// free pattern slot; true when both loaded.
constexpr WORD CHR_CHIP_NONE = 0xFFFF;
bool LoadChrChipPat(WORD* pwChipSlot, DWORD dwChipFile, DWORD dwPatFile);
int LoadPartyChrChip(DWORD dwFile, int nSlot);
int LoadPartyChrPat(DWORD dwFile, int nSlot);
void LoadPartyChipPat();
int ReleaseChrChip(int nSlot);
int ReleaseChrPat(int nSlot);
void PopChrChipPat();
void ResetChrChipPatToParty();
void ReloadPartyChipPat();
void InitChrChipPatLoadNPL(bool bFill);
void ClearChrChipLists();
void RegisterChrChip(int nSlot, int nFileId);
void RegisterChrPat(int nSlot, int nFileId);
void ReloadChrChips();
void ReloadChrPats();
// The chip page of (slot, pattern index), null when the slot holds no sheet
// or the index lies past the pattern data.
IDirect3DTexture8* GetChrChipTexture(const SFieldChr* pChr, int nSlot, int nPattern);

// What the scenario engine tells the loader about the party.
struct SChipStoreHooks {
    VRN_HOOK_TABLE(SChipStoreHooks);
    // The chip and pattern files of the member at party position 0..15
    // (after the appearance table): chip 1, chip 2, pattern 1, pattern 2.
    // False when the position is empty.
    VRN_HOOK("party", pfnGetPartyChipFiles, bool(int nPosition, DWORD (&adwFiles)[4]));
};
extern SChipStoreHooks g_ChipStoreHooks;
