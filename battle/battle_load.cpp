// Battle data loading: status data, character data (script block, chip
// anchors, chips and models), the symbol atlas, the system and face
// pictures, the script blocks, the party and monster-set slots, the Z-Craft
// chip area and the device-loss release and rebuild.
//
// Every block comes from the archives and is read within its unpacked
// size: a damaged block is refused with a log line, never read past.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_map.h"
#include "battle/battle_present_placeholders.h"
#include "core/archive.h"
#include "core/debug_log.h"
#include "core/work_memory.h"
#include "battle/battle_hooks.h"
#include "field/chip_store.h"
#include "field/cut_in.h"
#include "field/effect_work.h"
#include "field/field_frame.h"
#include "field/map_cache.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field/script_model.h"
#include "render/device_manager.h"
#include "render/load_xfile.h"
#include "render/obj_file.h"
#include "render/pixel_helpers.h"
#include "render/texture_cache.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/party.h"

// One face picture per face slot. LoadFaceData creates them on first use, and ReleaseDeviceObjects
// frees them so that RebuildDeviceObjects can fill them again.
IDirect3DTexture8* g_pBtFaceTexture[BT_FACE_SLOTS] = {};

namespace {

constexpr DWORD kStatusFixed = 182;      // the fixed part of a status block
// Side in pixels of the system and face pictures and of the symbol atlas. At 16 bits a pixel, one
// full picture is 256 * 256 * 2 = 131072 bytes.
constexpr int kPicture = 256;
// Side of one symbol in the atlas, so 256 / 32 = 8 symbols fit in a row.
constexpr int kSymbol = 32;
constexpr DWORD kMagicScp = 0x300000;
constexpr DWORD kItemScp = 0x3002c9;
constexpr int kModelNameMax = 23;
constexpr BYTE kBattleAmbient = 128;
// Store slots below this one hold ordinary chips, shared through the chip cache. Slots from here
// on are filled in order by PlaceZCraft and have no cache entry.
constexpr int kZCraftFirstSlot = 116;
constexpr DWORD kEasySize = 44 + 6;     // the eased section: the 44 values, then the 6 drop bytes

// The system pictures in slot order, and the slot each fills.
constexpr DWORD kSystemEntry[5] = {0x2f0000, 0x2f0001, 0x2f0002, 0x2f0004, 0x2f0003};
// Slot 3 is left out because LoadSymbolTexture uses it for the symbol atlas. The last two entries
// are paired crosswise: 0x2f0004 goes to slot 4 and 0x2f0003 to slot 5.
constexpr int kSystemSlot[5] = {0, 1, 2, 4, 5};

// Indexed by character number. GetFaceEntry swaps in another entry for characters 2 and 14 when
// their alternate-face checks hold.
constexpr DWORD kFaceEntry[PLAYABLE_CHR_COUNT] = {
    0x2f002e, 0x2f0046, 0x2f0047, 0x2f0048, 0x2f0031, 0x2f000b, 0x2f000c, 0x2f000d, 0x2f0022, 0x2f0023,
    0x2f004a, 0x2f0025, 0x2f0026, 0x2f0027, 0x2f0028, 0x2f0029, 0x2f003b, 0x2f003d, 0x2f003e};

// Unpacked size of each object's character data.
DWORD s_dwChrSize[BT_SCRIPT_OBJ_COUNT];

// Own-action area data, kept per object and slot for as long as the record
// points at it (reloading the object replaces it).
std::vector<BYTE> s_OwnArea[BT_OBJ_COUNT][BT_OWN_CRAFTS];

// The buffer blocks and pictures are unpacked into: the shared work buffer
// below its compressed-read part, or a buffer of our own before start-up
// has made one (tests).
BYTE* WorkBuffer(DWORD* pdwCapacity)
{
    // Callers share this one buffer, so its contents last only until the next load that unpacks
    // here. Whatever is still needed must be copied out first.
    if (g_pBuffWork) {
        *pdwCapacity = WORK_READ_BUFF_OFFSET;
        return g_pBuffWork;
    }
    static std::vector<BYTE> s_Work(0x100000);
    *pdwCapacity = static_cast<DWORD>(s_Work.size());
    return s_Work.data();
}

// A bounded reader over one block.
struct SBtBlockCheck {
    // The block is borrowed, not owned, and must outlive the reader. The position stays within the
    // size, because it moves only after a successful check.
    const BYTE* p;
    DWORD size;
    DWORD pos;
    // Once set this stays set, and later reads fail too. A caller can therefore read a run of
    // values, which come back as 0 after the failure, and test the flag once at the end.
    bool bad = false;

    // Compares n with the bytes left instead of adding it to pos, so a huge n cannot wrap round.
    // With size 10 and pos 8, n = 2 fits and n = 3 does not.
    bool Has(DWORD n) const { return !bad && pos <= size && n <= size - pos; }
    // Returns a pointer into the block itself and steps past n bytes. On failure the position does
    // not move and the result is null, so callers that use the pointer directly must check it or
    // have checked the size before.
    const BYTE* Take(DWORD n)
    {
        if (!Has(n)) {
            bad = true;
            return nullptr;
        }
        const BYTE* r = p + pos;
        pos += n;
        return r;
    }
    BYTE Byte()
    {
        const BYTE* r = Take(1);
        return r ? *r : 0;
    }
    WORD Word()
    {
        const BYTE* r = Take(2);
        return r ? ReadWord(r) : 0;
    }
    DWORD Dword()
    {
        const BYTE* r = Take(4);
        return r ? ReadDword(r) : 0;
    }
    // The stored value is a signed whole number of thousandths: 1500 gives 1.5 and 0xFFFFFFFF
    // gives -0.001.
    float Thousandths() { return static_cast<int>(Dword()) * 0.001f; }
    // A zero-ended text copied into dst (cut to its size); false when it
    // does not end inside the block.
    bool Text(char* dst, size_t dstSize)
    {
        // Even an empty text needs its ending zero inside the block, so standing at the very end
        // is already a failure.
        if (bad || pos >= size) {
            bad = true;
            return false;
        }
        const void* end = std::memchr(p + pos, 0, size - pos);
        if (!end) {
            bad = true;
            return false;
        }
        const size_t len = static_cast<const BYTE*>(end) - (p + pos);
        if (dst && dstSize) {
            // Only the copy is cut, not the step. A 40-character text read into 32 bytes stores 31
            // characters and a zero, while the position still moves on by 41, so the next field is
            // read from the right place.
            const size_t n = std::min(len, dstSize - 1);
            std::memcpy(dst, p + pos, n);
            dst[n] = 0;
        }
        pos += static_cast<DWORD>(len + 1);
        return true;
    }
};

SBtChrDisp& Disp(int n) { return g_BtChrDisp[n]; }

// The 44 status bytes of offsets 4..47.
void ParseStatusValues(SBtObjWork* o, SBtBlockCheck& r)
{
    // Used for both the normal and the eased values, which share one layout. The order of the
    // reads is the layout, so none may be moved or dropped without shifting the values behind it.
    SChrStatus& s = o->BaseStatus;
    s.m_wLevel = r.Word();
    s.m_nMaxHP = static_cast<int>(r.Dword());
    const DWORD hp = r.Dword();
    // Current HP is held to the maximum: 900 of 500 becomes 500. The comparison is unsigned, so a
    // maximum with its top bit set lets large values through, and the next test then turns both
    // into 0.
    s.m_nHP = static_cast<int>(std::min<DWORD>(hp, static_cast<DWORD>(s.m_nMaxHP)));
    if (s.m_nMaxHP < 0)
        s.m_nMaxHP = s.m_nHP = 0;
    s.m_wMaxEP = r.Word();
    s.m_wEP = std::min(r.Word(), s.m_wMaxEP);
    // The CP maximum is cut to CP_CAP first, and the current CP is then cut to that lowered
    // maximum. The two steps must stay in this order.
    s.m_wCPMax = std::min<WORD>(r.Word(), CP_CAP);
    s.m_wCP = std::min(r.Word(), s.m_wCPMax);
    s.m_sStat[STAT_SPD] = static_cast<SHORT>(r.Word());
    o->wStatusWord[0] = r.Word();
    s.m_sStat[STAT_MOV] = static_cast<SHORT>(r.Word());
    for (int e = STAT_STR; e <= STAT_AGL; ++e)
        s.m_sStat[e] = static_cast<SHORT>(r.Word());
    s.m_sRNG = static_cast<SHORT>(r.Word());
    o->wStatusWord[1] = r.Word();
    // Only a word is stored here although the field is a double word, so a block can give at most
    // 65535.
    s.m_dwExp = r.Word();
    o->wPreAiWord = r.Word();
}

// The 6 drop bytes of offsets 126..131.
void ParseStatusDrops(SBtObjWork* o, SBtBlockCheck& r)
{
    // The item words come first and the rate bytes after them. 0xFFFF in the data stands for no
    // item and is turned into 0.
    for (WORD& w : o->wDropItem) {
        w = r.Word();
        if (w == 0xFFFF)
            w = 0;
    }
    for (BYTE& b : o->byDropRate)
        b = r.Byte();
}

// A counted table of 24-byte entries: at most nKeep kept, the rest consumed.
bool ParseActionTable(SBtBlockCheck& r, SBtActionEntry* pOut, int nKeep, const char* pszTrace)
{
    // The count is a single byte, so a table has at most 255 entries. Too many entries is not an
    // error: the surplus is traced and read past, which leaves the reader at the start of the next
    // table.
    const int n = r.Byte();
    if (n > nKeep)
        DebugTrace("%s", pszTrace);
    for (int i = 0; i < n; ++i) {
        const BYTE* e = r.Take(BT_ACTION_ENTRY_SIZE);
        if (!e)
            return false;
        if (i < nKeep)
            std::memcpy(pOut[i].byData, e, BT_ACTION_ENTRY_SIZE);
    }
    return !r.bad;
}

bool ParseOwnActions(SBtBlockCheck& r, SBtObjWork* o, int n)
{
    // Each action is a 28-byte record followed by two zero-ended texts, name then help, so the
    // start of a record depends on the text lengths before it. Unlike the use tables, a count
    // above BT_OWN_CRAFTS refuses the whole block.
    const int nCount = r.Byte();
    if (nCount > BT_OWN_CRAFTS) {
        DebugPrintf("Battle: status data of object %d holds %d own actions\n", n, nCount);
        return false;
    }
    for (int i = 0; i < nCount; ++i) {
        const BYTE* rec = r.Take(28);
        if (!rec)
            return false;
        std::memcpy(o->OwnCraft[i], rec, 28);
        if (!r.Text(o->OwnCraftText[i].szName, sizeof(o->OwnCraftText[i].szName)) ||
            !r.Text(o->OwnCraftText[i].szHelp, sizeof(o->OwnCraftText[i].szHelp)))
            return false;
    }
    return true;
}

// Area data of own actions with an area of their own shape (kind 16).
bool LoadOwnAreas(const BYTE* pData, DWORD dwSize, SBtObjWork* o, int n)
{
    for (int i = 0; i < BT_OWN_CRAFTS; ++i) {
        // Old area data is dropped for every slot first, so a reload with fewer such actions
        // leaves no pointer to the previous data. Clearing the pointer and size together keeps
        // them in agreement with the vector.
        s_OwnArea[n][i].clear();
        o->pOwnArea[i] = nullptr;
        o->dwOwnAreaSize[i] = 0;
        const BYTE* rec = o->OwnCraft[i];
        // A record with a zero first word is an empty slot. Kinds other than 16 carry no area data
        // in the block.
        if (ReadWord(rec) == 0 || rec[5] != 16)
            continue;
        const SHORT sOffset = ReadShort(rec + 8);
        // The offset is counted from the start of the status block and must leave room for the
        // 4-byte length. Negative values are refused before the cast to unsigned.
        if (sOffset < 0 || static_cast<DWORD>(sOffset) + 4 > dwSize) {
            DebugPrintf("Battle: area data of object %d action %d outside its block\n", n, i);
            return false;
        }
        const DWORD dwLen = ReadDword(pData + sOffset);
        // The subtraction cannot go below zero, because the test above has shown that the offset
        // plus 4 lies within the block. For a 400-byte block and offset 300, at most 96 bytes of
        // area data are accepted.
        if (dwLen > dwSize - sOffset - 4) {
            DebugPrintf("Battle: area data of object %d action %d: %u bytes past the block\n", n, i, dwLen);
            return false;
        }
        DebugTrace("魔法特殊範囲データサイズ %d", dwLen);
        // The data is copied because the block sits in the shared work buffer, which the next load
        // overwrites. The pointer is taken after the assignment, since assigning may move the
        // vector's storage.
        s_OwnArea[n][i].assign(pData + sOffset + 4, pData + sOffset + 4 + dwLen);
        o->pOwnArea[i] = s_OwnArea[n][i].data();
        o->dwOwnAreaSize[i] = dwLen;
    }
    return true;
}

bool MakeTexture(IDirect3DTexture8** pp, D3DFORMAT fmt)
{
    // An existing texture is kept and its pixels are simply copied over, so loading again needs no
    // release first.
    if (*pp)
        return true;
    return SUCCEEDED(g_TextureCache.CreateTexture(kPicture, kPicture, 1, 0, fmt, D3DPOOL_MANAGED, pp)) && *pp;
}

// A raw picture of w x h 16-bit pixels from an entry, copied to (x, y).
bool CopyPicture(IDirect3DTexture8* pTex, DWORD dwId, int w, int h, int x, int y)
{
    DWORD cap = 0;
    BYTE* buf = WorkBuffer(&cap);
    const DWORD n = LoadDataBZ(buf, dwId, cap);
    // A failed load (size 0) and a short picture are both caught here. A 32 x 32 symbol needs 2048
    // bytes; extra bytes are ignored.
    if (n < static_cast<DWORD>(w * h * 2))
        return false;
    const RECT rc = {0, 0, w, h};
    const POINT pt = {x, y};
    return CopyRectToTexture(reinterpret_cast<const WORD*>(buf), &rc, w, pTex, &pt);
}

// The Z-Craft part of a store: slots from 116 on, behind the ordinary ones.
void ResetZCraftStore(CChrStore& s)
{
    // Finds the highest end address among the ordinary slots. The largest end counts, not the last
    // slot's, because freed slots are filled again out of order.
    DWORD top = 0;
    for (int i = CHR_PARTY_SLOTS; i < std::min(s.m_nOtherCount, kZCraftFirstSlot); ++i)
        top = std::max(top, s.m_dwStart[i] + s.m_dwSize[i]);
    // Empties the unused ordinary slots as well as the Z-Craft ones. With 40 slots in use, 40 to
    // 115 become empty slots that FindFreeChipCacheSlot can hand out, and 116 onwards wait for
    // PlaceZCraft.
    for (int i = std::min(s.m_nOtherCount, kZCraftFirstSlot); i < CHR_SLOT_COUNT; ++i) {
        s.m_dwStart[i] = top;
        s.m_dwSize[i] = 0;
    }
    // Setting the count to 116 makes the next PlaceZCraft start there, even when fewer ordinary
    // slots are filled.
    s.m_nOtherCount = kZCraftFirstSlot;
    s.m_dwTop = top;
}

// Appends a file's units as the store's next Z-Craft slot; -1 on overflow.
int PlaceZCraft(CChrStore& s, const BYTE* pFile, DWORD dwFileSize, int nObj)
{
    if (dwFileSize < 2)
        return -1;
    // A file starts with a word giving its number of units, followed by the units themselves. A
    // count of 0, or one that needs more bytes than the file has, is refused; bytes behind the
    // units are ignored.
    const DWORD n = ReadWord(pFile);
    if (n == 0 || 2 + n * CHR_UNIT_SIZE > dwFileSize)
        return -1;
    const DWORD dwBytes = n * CHR_UNIT_SIZE;
    const DWORD dwEnd = s.m_dwTop + dwBytes;
    DebugTrace("LoadZCraftChip  MaxAddress[%x] NowAddress[%x] ChipAddress[%x]\n", s.m_dwPartyBottom, s.m_dwTop,
               dwEnd);
    // These units grow upwards from m_dwTop and must stop at m_dwPartyBottom, where the party's
    // part begins. The last test catches an end address that has wrapped round.
    if (!s.m_pArea || dwEnd > s.m_dwPartyBottom || dwEnd < s.m_dwTop) {
        DebugTrace(s.m_bChip ? "LoadZCraftChip: チップの読みこみ限界オーバー chr[%d]"
                             : "LoadZCraftChip: パターンの読みこみ限界オーバー chr[%d]",
                   nObj);
        return -1;
    }
    if (s.m_nOtherCount >= CHR_SLOT_COUNT) {
        DebugTrace(s.m_bChip ? "LoadZCraftChip: チップの読み込み個数オーバーchr[%d] %d/%d"
                             : "LoadZCraftChip: パターンの読み込み個数オーバーchr[%d] %d/%d)",
                   nObj, s.m_nOtherCount, CHR_SLOT_COUNT);
        return -1;
    }
    const int nSlot = s.m_nOtherCount;
    // The store changes only from here on, after the checks, so a refused file leaves it as it
    // was.
    s.m_dwStart[nSlot] = s.m_dwTop;
    s.m_dwSize[nSlot] = dwBytes;
    std::memcpy(s.m_pArea + s.m_dwTop, pFile + 2, dwBytes);
    s.m_dwTop = dwEnd;
    s.m_nOtherCount = nSlot + 1;
    return nSlot;
}

} // namespace

// ---- status data ----

bool ParseStatusBlock(const BYTE* pData, DWORD dwSize, int n, int nEasyLevel)
{
    // Fills the slot's work and display records from one block in file order: fixed part, three
    // use tables, own actions, AI bytes, names, and the list of eased sections. A false return can
    // leave the records partly filled, so the caller must drop the slot.
    if (n < 0 || n >= BT_OBJ_COUNT || !pData)
        return false;
    SBtObjWork* o = &g_BtObjWork[n];
    SBtChrDisp& d = Disp(n);
    // This one check covers the reads up to the attack entry, which is why they are not tested one
    // by one and the 32-byte Take below can be used without a null check.
    if (dwSize < kStatusFixed) {
        DebugPrintf("Battle: status data of object %d is %u bytes\n", n, dwSize);
        return false;
    }
    SBtBlockCheck r{pData, dwSize, 0};
    o->dwChrDataId = r.Dword();
    ParseStatusValues(o, r);
    o->wAiType = r.Word();
    // Stored in thousandths, so 1000 means a scale of 1.0. InitPartyStats later sets it back to
    // 1.0 for the party members it handles.
    d.fLoadScale[0] = r.Word() * 0.001f;
    d.fLoadScale[1] = 1.0f;
    d.fLoadScale[2] = 40.0f;
    d.byLoadByte = r.Byte();
    d.wLoadValue[0] = r.Byte();
    d.wLoadValue[1] = r.Byte();
    // The flag words are merged into what the slot already holds, so bits set before the load
    // survive it.
    o->wFlags |= r.Word();
    o->wFlags2 |= r.Word();
    d.Chr.m_wKind |= r.Word();
    d.wFlags2 |= r.Word();
    o->wLoadWord = r.Word();
    o->byLoadByte = r.Byte();
    o->fSize = r.Thousandths();
    d.vLoadVec.x = r.Thousandths();
    d.vLoadVec.y = r.Thousandths();
    d.vLoadVec.z = r.Thousandths();
    for (BYTE& b : d.byBounds)
        b = r.Byte();
    o->dwSymbolId = r.Dword();
    o->dwResist = r.Dword();
    // Slots before the first guest slot get this resist bit whatever their block says.
    if (n < BT_GUEST_FIRST)
        o->dwResist |= 0x800;
    for (BYTE& b : o->byLoadBytes)
        b = r.Byte();
    // Rate 0 is not in the block and is fixed at 100; the block supplies the rates from index 1
    // on.
    o->wElementRate[0] = 100;
    for (int e = 1; e < BT_ELEMENT_RATES; ++e)
        o->wElementRate[e] = r.Word();
    for (BYTE& b : o->byKiralDrop)
        b = r.Byte();
    ParseStatusDrops(o, r);
    for (WORD& w : o->wEquip)
        w = r.Word();
    for (int i = 0; i < 4; ++i)
        o->wQuartz[i].m_wQuartz = r.Word();
    // The block gives 32 bytes to this entry but only the first BT_ACTION_ENTRY_SIZE are kept.
    // Taking the full 32 keeps the reader in step.
    std::memcpy(o->AttackEntry.byData, r.Take(32), BT_ACTION_ENTRY_SIZE);

    // The tables follow one another without offsets, so each one starts where the one before
    // ended. The order of these calls must match the block, and the first failure stops the rest.
    if (!ParseActionTable(r, o->MagicUse, BT_MAGIC_ENTRIES, "MS***** 魔法使用テーブルが多すぎます") ||
        !ParseActionTable(r, o->CraftUse, BT_CRAFT_ENTRIES, "MS***** 技使用テーブルが多すぎます") ||
        !ParseActionTable(r, o->ZCraftUse, BT_ZCRAFT_ENTRIES, "MS***** 必殺技使用テーブルが多すぎます") ||
        !ParseOwnActions(r, o, n)) {
        DebugPrintf("Battle: status data of object %d ends inside its tables\n", n);
        return false;
    }
    for (BYTE& b : o->byAiParam)
        b = r.Byte();
    // One byte between the AI bytes and the names is passed over.
    r.Take(1);
    if (!r.Text(d.Chr.m_szName, sizeof(d.Chr.m_szName)) || !r.Text(o->szText2, sizeof(o->szText2))) {
        DebugPrintf("Battle: status data of object %d: names not ended\n", n);
        return false;
    }
    std::snprintf(o->szName, sizeof(o->szName), "%s", d.Chr.m_szName);
    // The eased section's offsets are a list, one per eased level.
    const DWORD listPos = r.pos;
    // This read only checks that the list has at least one word; the value is fetched again below
    // for the chosen level.
    r.Word();
    if (r.bad) {
        DebugPrintf("Battle: status data of object %d ends before its eased section\n", n);
        return false;
    }
    if (nEasyLevel > 0) {
        // Level 1 reads the word at the start of the list and level 2 the word 2 bytes further on.
        // StatusDataLoad passes 1 or 0.
        SBtBlockCheck list{pData, dwSize, listPos + 2 * static_cast<DWORD>(nEasyLevel - 1)};
        const WORD wEasy = list.Word();
        // A word of 0 means that this level has no eased section and the normal values stand.
        // Otherwise its 50 bytes must lie wholly inside the block.
        if (list.bad || (wEasy && (wEasy > dwSize || kEasySize > dwSize - wEasy))) {
            DebugPrintf("Battle: eased section of object %d outside its block\n", n);
            return false;
        }
        if (wEasy) {
            SBtBlockCheck e{pData, dwSize, wEasy};
            // The eased section overwrites the normal status values and drops, so it has to be
            // read after them. The other fields keep what the fixed part gave.
            ParseStatusValues(o, e);
            ParseStatusDrops(o, e);
        }
    }
        DebugTrace("CBattle::StatusDataLoad 名前: %s", d.Chr.m_szName);
    return LoadOwnAreas(pData, dwSize, o, n);
}

bool CBattle::StatusDataLoad(DWORD dwId, int n)
{
    if (n < 0 || n >= BT_OBJ_COUNT)
        return false;
    DebugPrintf("Battle: StatusDataLoad Chr[%d] [%x]\n", n, dwId);
    DWORD cap = 0;
    BYTE* buf = WorkBuffer(&cap);
    // Clears the part of the buffer that the load can fill, so nothing from an earlier block
    // remains behind a shorter one.
    std::memset(buf, 0, cap);
    const DWORD dwSize = LoadDataBZ(buf, dwId, cap);
    if (dwSize == 0)
        return false;
    SBtObjWork* o = &g_BtObjWork[n];
    o->dwStatusId = dwId;
    if (!ParseStatusBlock(buf, dwSize, n, m_bEasy ? 1 : 0))
        return false;
    // The symbol and character data load after the block is used up (they
    // reuse the work buffer).
    const DWORD dwChr = o->dwChrDataId;
    if (!LoadSymbolTexture(o->dwSymbolId, n))
        return false;
    // Summon templates own no script block: their character data is loaded
    // when a summon copies them into a slot that has one.
    return n >= BT_SCRIPT_OBJ_COUNT || LoadChrData(n, dwChr);
}

bool LoadSymbolTexture(DWORD dwId, int n)
{
    // The atlas is made by the first symbol and shared by the later ones. Slot n goes to column n
    // % 8 and row n / 8: slot 10 lands at pixel (64, 32).
    if (!MakeTexture(&g_pBtTexture[3], D3DFMT_A4R4G4B4) ||
        !CopyPicture(g_pBtTexture[3], dwId, kSymbol, kSymbol, (n % 8) * kSymbol, (n / 8) * kSymbol)) {
        DebugPrintf("Battle: LoadSymbolTexture[%d] failed.\n", n);
        return false;
    }
    return true;
}

bool LoadSystemData()
{
    for (int i = 0; i < 5; ++i) {
        IDirect3DTexture8** pp = &g_pBtTexture[kSystemSlot[i]];
        if (!MakeTexture(pp, D3DFMT_A4R4G4B4) || !CopyPicture(*pp, kSystemEntry[i], kPicture, kPicture, 0, 0)) {
            WriteLog("Battle: LoadSystemData Failed. \n");
            return false;
        }
    }
    return true;
}

DWORD GetFaceEntry(int nChr)
{
    // 0 stands for no face, and LoadFaceData passes over such a slot without failing. Party
    // members above the playable characters, such as 99, end up here.
    if (nChr < 0 || nChr >= PLAYABLE_CHR_COUNT)
        return 0;
    if (nChr == 2 && CheckAltFace2())
        return 0x2f0049;
    if (nChr == 14 && CheckAltFace14())
        return 0x2f004b;
    return kFaceEntry[nChr];
}

bool LoadFaceData()
{
    for (int n = 0; n < BT_FACE_SLOTS; ++n) {
        // Uses the character number that LoadParty puts into the slot, so it must run after the
        // party has been loaded.
        const SBtObjWork& o = g_BtObjWork[n];
        if (!IsPresent(&o))
            continue;
        const DWORD dwId = GetFaceEntry(o.wChrId);
        if (dwId == 0)
            continue;
        if (!MakeTexture(&g_pBtFaceTexture[n], D3DFMT_A1R5G5B5) ||
            !CopyPicture(g_pBtFaceTexture[n], dwId, kPicture, kPicture, 0, 0)) {
            DebugPrintf("Battle: LoadFaceData Failed. chr[%d] data[%x] \n", o.wChrId, dwId);
            return false;
        }
    }
    return true;
}

// ---- character data, chips and models ----

bool CBattle::LoadChrData(int n, DWORD dwId)
{
    if (n < 0 || n >= BT_SCRIPT_OBJ_COUNT)
        return false;
    DebugPrintf("Battle: Data Load char [%d][%x]\n", n, dwId);
    // Unpacked straight into the object's script block, not the work buffer, because the block
    // stays in use. After a device loss the chip and model lists are read from it again.
    BYTE* block = m_ScriptBlock[n].byData;
    std::memset(block, 0, BT_SCRIPT_BYTES);
    const DWORD dwSize = LoadDataBZ(block, dwId, BT_SCRIPT_BYTES);
    if (dwSize == 0) {
        DebugPrintf("Battle: MotionInfoDataLoad[%d] failed.\n", n);
        return false;
    }
    // Remembered because the block array has a fixed size and does not tell how much of it is real
    // data. LoadChrChipPtnData needs the true size to check the block again.
    s_dwChrSize[n] = dwSize;
    SBtChrDataLayout lay;
    if (!ParseChrDataBlock(block, dwSize, &lay)) {
        DebugPrintf("Battle: MotionInfoDataLoad[%d] failed.\n", n);
        return false;
    }
    // Eight pairs of bytes, x then y. ParseChrDataBlock has already made sure that 16 bytes follow
    // the anchor offset.
    for (int i = 0; i < 8; ++i) {
        Disp(n).Chr.m_byAnchorX[i] = block[lay.wAnchor + 2 * i];
        Disp(n).Chr.m_byAnchorY[i] = block[lay.wAnchor + 2 * i + 1];
    }
    const bool bOk = LoadChrChipPtnData(n);
    // Done on failure too, because some chips may have been loaded into the store before the
    // error.
    ResetChipPageCache();
    return bOk;
}

bool ParseChrDataBlock(const BYTE* pData, DWORD dwSize, SBtChrDataLayout* pOut)
{
    *pOut = SBtChrDataLayout{};
    if (!pData || dwSize < 6)
        return false;
    // Reading starts at offset 2 with the anchor and linked offsets, so the chip list begins at
    // offset 6.
    SBtBlockCheck r{pData, dwSize, 2};
    pOut->wAnchor = r.Word();
    const WORD wLinked = r.Word();
    if (pOut->wAnchor > dwSize || dwSize - pOut->wAnchor < 16)
        return false;
    for (;;) {
        // Entries are pairs of chip and pattern ids. The end mark is a single 0xFFFFFFFF in the
        // chip's place with no pattern behind it, so it must be tested before the pattern is read.
        const DWORD dwChip = r.Dword();
        if (r.bad)
            return false;
        if (dwChip == 0xFFFFFFFF)
            break;
        const DWORD dwPat = r.Dword();
        // The display record keeps 16 chip slots; the rest are skipped.
        if (pOut->nChips < BT_CHR_CHIPS) {
            pOut->dwChip[pOut->nChips] = dwChip;
            pOut->dwPat[pOut->nChips] = dwPat;
            ++pOut->nChips;
        } else {
            ++pOut->nSkipped;
        }
    }
    // An empty name ends the list early. When BT_OBJ_MODELS names are present the loop ends by
    // itself and no closing empty name is read.
    for (int m = 0; m < BT_OBJ_MODELS; ++m) {
        char* name = pOut->szModel[pOut->nModels];
        if (!r.Text(name, sizeof(pOut->szModel[0])))
            return false;
        if (!name[0])
            break;
        ++pOut->nModels;
    }
    // An offset of 0 means there is no linked part. Here its texts are only counted and checked to
    // end inside the block.
    if (wLinked) {
        SBtBlockCheck l{pData, dwSize, wLinked};
        l.Byte();
        for (;;) {
            char frame[32];
            const DWORD at = l.pos;
            if (!l.Text(frame, sizeof(frame)))
                return false;
            // The step taken includes the ending zero, so an empty or one-character text closes
            // the list. The step is used rather than the copied text because the copy may be cut.
            if (l.pos - at <= 2)
                break;
            ++pOut->nFrames;
        }
    }
    return true;
}

bool LoadChrChipPtnData(int n)
{
    DebugTrace("Battle: LoadChrChipPtnData Chr[%d] \n", n);
    if (n < 0 || n >= BT_SCRIPT_OBJ_COUNT)
        return false;
    SBtChrDataLayout lay;
    // The layout is worked out anew from the stored block, so this also serves
    // RebuildDeviceObjects, where nothing is read from the archive again for the block.
    if (!ParseChrDataBlock(g_Battle.m_ScriptBlock[n].byData, s_dwChrSize[n], &lay)) {
        DebugPrintf("Battle: character data of object %d is damaged\n", n);
        return false;
    }
    if (lay.nSkipped)
        DebugPrintf("Battle: object %d lists more than 16 chips\n", n);
    SBtChrDisp& d = Disp(n);
    // 255 marks an unused chip slot. Because of this fill, Z-Craft chips have to be put back after
    // this call, not before it.
    std::fill(std::begin(d.byChipSlot), std::end(d.byChipSlot), static_cast<BYTE>(255));
    for (int k = 0; k < lay.nChips; ++k) {
        const SHORT s = LoadChipPtn(lay.dwChip[k], lay.dwPat[k]);
        // Slots filled before a failure stay recorded, so that DropObject can give back exactly
        // the chips taken so far.
        if (s < 0)
            return false;
        d.byChipSlot[k] = static_cast<BYTE>(s);
    }
    for (int m = 0; m < lay.nModels; ++m) {
        DebugPrintf("Battle: Data Load xfile [%s]\n", lay.szModel[m]);
        delete d.pModel[m];
        // Cleared before the load, so a failed load does not leave a pointer to the deleted model.
        d.pModel[m] = nullptr;
        if (!LoadXFile(lay.szModel[m], &d.pModel[m], false, false, false, -1))
            return false;
        d.wFlags2 |= 0x40;
        d.vCentreOffset = D3DXVECTOR3(0, 0, 0);
        d.byShrunk = 0;
    }
    return true;
}

BYTE FindFreeChipCacheSlot()
{
    // Looks only among ordinary slots already counted, for one with neither store data nor a cache
    // entry. After ResetZCraftStore the count is at least 116, so the search then covers the whole
    // ordinary range.
    const int nEnd = std::min(g_ChrChipStore.m_nOtherCount, kZCraftFirstSlot);
    for (int i = CHR_PARTY_SLOTS; i < nEnd; ++i)
        if (g_ChrChipStore.m_dwSize[i] == 0 && g_Battle.m_dwChipCache[i] == 0xFFFFFFFF)
            return static_cast<BYTE>(i);
    return 255;
}

SHORT LoadChipPtn(DWORD dwChip, DWORD dwPattern)
{
    DebugPrintf("Battle: LoadChipPtn  Chip[%x] Ptn[%x]:", dwChip, dwPattern);
    CBattle& b = g_Battle;
    // The cache is keyed by the chip id alone; on a hit the pattern id is not looked at. Each hit
    // adds a user, which must later be balanced by one ReleaseChipSlot.
    for (int i = CHR_PARTY_SLOTS; i < CBattle::CHR_CACHE_ENTRIES; ++i) {
        if (b.m_dwChipCache[i] == dwChip) {
            ++b.m_wChipUse[i];
            DebugPrintf("Success(cache).\n");
            return static_cast<SHORT>(i);
        }
    }
    const BYTE bySlot = FindFreeChipCacheSlot();
    // No free slot is an error only once the count has reached the Z-Craft range. Below that, 255
    // is handed on to LoadChrChip as the slot.
    if (bySlot == 255 && g_ChrChipStore.m_nOtherCount >= kZCraftFirstSlot) {
        DebugPrintf(" ChipCacheRegist not enoguh. \n");
        return -1;
    }
    const int nChip = LoadChrChip(dwChip, bySlot);
    if (nChip < 0) {
        DebugPrintf("Failed.\n");
        return -1;
    }
    const int nPat = LoadChrPat(dwPattern, nChip);
    // Chip and pattern must sit at the same index, since a display record keeps one number for
    // both. If they do not, the chip just loaded is given back.
    if (nPat != nChip) {
        ReleaseChrChip(nChip);
        DebugPrintf("Failed.\n");
        return -1;
    }
    // Registered only after both parts are in place, so a failed load cannot be found as a cache
    // hit.
    b.m_dwChipCache[nChip] = dwChip;
    b.m_wChipUse[nChip] = 1;
    DebugPrintf("Success.\n");
    return static_cast<SHORT>(nChip);
}

void CBattle::ReleaseChipSlot(BYTE bySlot)
{
    // Slots without a cache entry are left alone. That includes the ones made by LoadZCraftChip,
    // which go away only when the Z-Craft area is reset.
    if (bySlot < CHR_PARTY_SLOTS || bySlot >= CBattle::CHR_CACHE_ENTRIES || m_dwChipCache[bySlot] == 0xFFFFFFFF)
        return;
    // A slot shared by several objects stays until its last user lets go.
    if (m_wChipUse[bySlot] > 1) {
        // With three users, the first two releases only bring the count down to 1 and the third
        // frees the chip and the pattern.
        --m_wChipUse[bySlot];
        return;
    }
    ReleaseChrChip(bySlot);
    ReleaseChrPat(bySlot);
    m_dwChipCache[bySlot] = 0xFFFFFFFF;
    m_wChipUse[bySlot] = 0;
}

namespace {

void FreeChipSlots(int n)
{
    for (BYTE& s : g_BtChrDisp[n].byChipSlot) {
        g_Battle.ReleaseChipSlot(s);
        // Marking the slot unused right away keeps a second call from taking another user off a
        // chip that other objects still share.
        s = 255;
    }
}

// A slot whose load failed half-way gives its chips back and stays empty.
void DropObject(int n)
{
    // The chips go first, while the display record still holds their slot numbers.
    FreeChipSlots(n);
    ReleaseBtObjWork(n);
}

} // namespace

void CBattle::ReleaseChrWork(int n)
{
    if (n < 0 || n >= BT_OBJ_COUNT)
        return;
    SBtChrDisp& d = Disp(n);
    // A record marked as not drawn is left untouched.
    if (d.Chr.m_wKind & BTD_NOT_DRAWN)
        return;
    DebugPrintf("CBattle::ReleaseChrWork %d", n);
    FreeChipSlots(n);
}

// ---- party and enemies ----

DWORD GetPartyStatusId(int nChr, int* pnKind)
{
    if (pnKind)
        *pnKind = 0;
    if (nChr < 0 || nChr >= 256)
        return 0;
    const SGameState& g = g_GameState;
    int nRecord = nChr;
    // Playable characters go through the game state's table of name records; higher numbers are
    // used as the record number directly.
    if (nChr < PLAYABLE_CHR_COUNT)
        nRecord = g.m_wNameRecordId[nChr];
    if (nRecord >= 256)
        return 0;
    // Picks which of the record's two ids is used. Values of 2 and above, and characters beyond
    // the table, count as 0, so the id is read at offset 20 or 24 of the record.
    int nSel = nChr < static_cast<int>(sizeof(g.m_byByteTable)) ? g.m_byByteTable[nChr] : 0;
    if (nSel >= 2)
        nSel = 0;
    if (pnKind)
        *pnKind = nSel;
    const BYTE* p = GetNameData(nRecord, false);
    if (!p)
        return 0;
    // The two status-data ids of a name record.
    return ReadDword(p + 20 + 4 * nSel);
}

void CBattle::InitPartyStats(SBtObjWork* o)
{
    const int c = o->wChrId;
    if (c < 0 || c >= CHR_COUNT)
        return;
    const SGameState& g = g_GameState;
    std::memcpy(o->wEquip, g.m_wEquip[c], sizeof(o->wEquip));
    std::memcpy(o->wQuartz, g.m_Quartz[c], sizeof(o->wQuartz));
    // The use tables read from the status block are thrown away here and rebuilt from what the
    // character has learned in the game state.
    std::memset(o->MagicUse, 0, sizeof(o->MagicUse));
    std::memset(o->CraftUse, 0, sizeof(o->CraftUse));
    std::memset(o->ZCraftUse, 0, sizeof(o->ZCraftUse));
    for (int i = 0; i < ART_SLOT_COUNT; ++i) {
        BYTE* e = o->MagicUse[i].byData;
        e[3] = g.m_Arts[c][i].m_byUsable;
        e[4] = 6;
        e[5] = 7;
        // The id is stored low byte first: 0x0123 becomes 0x23 in byte 6 and 0x01 in byte 7. The
        // craft and Z-Craft loops below do the same.
        e[6] = static_cast<BYTE>(g.m_Arts[c][i].m_wId);
        e[7] = static_cast<BYTE>(g.m_Arts[c][i].m_wId >> 8);
    }
    for (int i = 0; i < CRAFT_SLOT_COUNT; ++i) {
        BYTE* e = o->CraftUse[i].byData;
        e[3] = g.m_Crafts[c][i].m_byUsable;
        // Byte 5 carries the slot number counted from 16 for crafts and from 26 for Z-Crafts, so
        // craft 2 gets 18 and Z-Craft 2 gets 28.
        e[5] = static_cast<BYTE>(16 + i);
        e[6] = static_cast<BYTE>(g.m_Crafts[c][i].m_wId);
        e[7] = static_cast<BYTE>(g.m_Crafts[c][i].m_wId >> 8);
    }
    for (int i = 0; i < ZCRAFT_SLOT_COUNT; ++i) {
        BYTE* e = o->ZCraftUse[i].byData;
        e[5] = static_cast<BYTE>(26 + i);
        e[6] = static_cast<BYTE>(g.m_wZCraft[c][i]);
        e[7] = static_cast<BYTE>(g.m_wZCraft[c][i] >> 8);
    }
    // The current status comes from the game state, and the base status is then worked out from
    // that same record. Both replace what the status block gave.
    o->Status = g.m_ChrStatus[c];
    MakeBaseStatus(&o->BaseStatus, c, g.m_ChrStatus[c]);
    o->BaseStatus.m_dwCondition = 0;
    o->wPreAiWord = 0;
    o->wAiType = g.m_byChrState[c];
    if (const char* pszName = GetNameText(g.m_wNameRecordId[c], false))
        std::snprintf(o->szName, sizeof(o->szName), "%s", pszName);
    o->pDisp->fLoadScale[0] = 1.0f;
}

bool CBattle::LoadParty(int nSource)
{
    int nMain = BT_PARTY_FIRST, nGuest = BT_GUEST_FIRST;
    for (int pos = 0; pos < 8; ++pos) {
        // The party list may hold numbers above the characters (99).
        const DWORD dwListed = g_GameState.m_dwParty[pos];
        // Sources 0 to 3 are presets and higher ones read the current party list. Large list
        // entries are held to 0xFFFF, which GetPartyStatusId answers with 0, so the place is
        // skipped.
        const int c = nSource < 4 ? GetPartyPresetMember(nSource, pos)
                                  : static_cast<int>(std::min<DWORD>(dwListed, 0xFFFF));
        // 255 ends the list, so places behind it are not looked at.
        if (c == 255)
            return true;
        int nKind = 0;
        const DWORD dwId = GetPartyStatusId(c, &nKind);
        if (dwId == 0)
            continue;
        // Only playable characters and 99, with their first status id, go to the main slots. The
        // second status id or another number sends the member to the guest slots.
        const bool bMain = (c < PLAYABLE_CHR_COUNT || c == 99) && nKind == 0;
        int& cursor = bMain ? nMain : nGuest;
        // When the chosen range is full the member is left out, and the loop goes on because the
        // other range may still have room.
        if (cursor >= (bMain ? BT_GUEST_FIRST : BT_ENEMY_FIRST))
            continue;
        const int n = cursor++;
        if (!StatusDataLoad(dwId, n)) {
            // A broken member stops the whole load. Only its own slot is dropped here; those
            // filled before it stay.
            DropObject(n);
            return false;
        }
        SBtObjWork& o = g_BtObjWork[n];
        SBtChrDisp& d = Disp(n);
        o.wFlags = static_cast<WORD>((o.wFlags | BTF_PARTY) & ~BTF_ABSENT);
        d.Chr.m_wKind = static_cast<WORD>((d.Chr.m_wKind | BTF_PARTY) & ~BTD_NOT_DRAWN);
        o.wChrId = static_cast<WORD>(c);
        d.Chr.m_wChrNo = static_cast<WORD>(c);
        if (c == 99)
            o.wAiType = 255;
        if (c > 18 && c != 99)
            o.wFlags |= BTF_GUEST;
        // List places 4 to 7 are guests by position, even when the member was given a main slot.
        // Slot range and guest flag are therefore decided separately.
        if (pos >= 4) {
            o.wFlags |= BTF_GUEST;
            o.wAiType = 1;
        }
        // Full members take their values from the game state. Guests and 99 keep their status
        // block as the base and have the final status worked out from it.
        if (!(o.wFlags & BTF_GUEST) && c != 99) {
            InitPartyStats(&o);
        } else {
            CalcEquipStatus(c, &o.Status, o.BaseStatus);
        }
    }
    return true;
}

bool CBattle::LoadObjectStatus(DWORD dwId, int n)
{
    // False stands for both an empty id and a failed load; callers that treat them differently
    // have to look at the id themselves.
    if (dwId == 0 || !StatusDataLoad(dwId, n))
        return false;
    SBtObjWork& o = g_BtObjWork[n];
    Disp(n).Chr.m_wKind &= static_cast<WORD>(~BTD_NOT_DRAWN);
    o.wFlags &= static_cast<WORD>(~BTF_ABSENT);
    CalcEquipStatus(o.wChrId, &o.Status, o.BaseStatus);
    return true;
}

bool CBattle::LoadMonsterSet(const DWORD* pdwList, WORD wSetFlags)
{
    for (int i = 0; i < 8; ++i) {
        // With flag 0x10 the last two entries are summon templates and go to the template slots.
        // Otherwise entry i stands in enemy slot i, and an empty entry leaves a gap.
        const int n = (wSetFlags & 0x10) && i >= 6 ? BT_TEMPLATE_FIRST + (i - 6) : BT_ENEMY_FIRST + i;
        if (pdwList[i] == 0)
            continue;
        if (LoadObjectStatus(pdwList[i], n)) {
            g_BtObjWork[n].wFlags |= BTF_ENEMY;
        } else {
            // A broken entry leaves its slot empty; the battle goes on.
            DropObject(n);
        }
    }
    return true;
}

bool CBattle::LoadSpecialParty(const DWORD* pdwList)
{
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        if (!LoadObjectStatus(pdwList[i], n)) {
            // Only a real id that failed has something to drop. n does not move on, so the next
            // member takes the same slot: a list of A, 0, B fills slots 0 and 1.
            if (pdwList[i])
                DropObject(n);
            continue;
        }
        g_BtObjWork[n].wFlags |= BTF_PARTY;
        Disp(n).Chr.m_wKind |= BTF_PARTY;
        ++n;
    }
    return true;
}

// ---- the whole battle ----

bool GetBattleSetLists(DWORD dwSet, BYTE byMonsterSet, DWORD* pdwEnemy, DWORD* pdwParty, WORD* pwFlags)
{
    const int nSet = static_cast<int>(dwSet);
    // Sets below 10000 have several monster sets picked by byMonsterSet and name no party. Higher
    // sets hold one party and one enemy list, and byMonsterSet is not used.
    if (dwSet < 10000) {
        const BYTE* pSet = GetBtlSet(nSet);
        const BYTE* pEntry = pSet ? GetBtlSetEntry(pSet, byMonsterSet) : nullptr;
        if (!pEntry)
            return false;
        *pwFlags = ReadWord(pSet + 2);
        for (int i = 0; i < 8; ++i) {
            pdwEnemy[i] = ReadDword(pEntry + 4 * i);
            pdwParty[i] = 0;
        }
        return true;
    }
    const BYTE* pSet = GetBtlSetEx(nSet);
    const STableView& t = GetTextTable(T_BTSET2);
    DWORD off = 0;
    // The lists lie at offsets 8 to 39 and 40 to 71, inside the 76 bytes checked here, so the
    // reads below need no further test.
    if (!pSet || !t.OffsetOf(pSet, &off) || !t.Has(off, 76))
        return false;
    *pwFlags = ReadWord(pSet + 2);
    for (int i = 0; i < 8; ++i) {
        pdwParty[i] = ReadDword(pSet + 8 + 4 * i);
        pdwEnemy[i] = ReadDword(pSet + 40 + 4 * i);
    }
    return true;
}

namespace {

// The battle map's name split into its folder and file parts; false when
// the set names no map.
struct SBattleMapName {
    char szFolder[64] = {};
    char szFolderPath[66] = {};  // with the separator, as the geometry takes it
    char szFile[64] = {};
};

bool GetBattleMapName(DWORD dwSet, SBattleMapName* pOut)
{
    const char* pszMap = GetBtlSetName(static_cast<int>(dwSet));
    if (!pszMap) {
        DebugPrintf("Battle: set %u names no map\n", dwSet);
        return false;
    }
    // Split at the last backslash; the folder keeps earlier ones. A name without a backslash
    // serves as both folder and file.
    const char* pSep = std::strrchr(pszMap, '\\');
    if (pSep) {
        std::snprintf(pOut->szFolder, sizeof(pOut->szFolder), "%.*s", static_cast<int>(pSep - pszMap), pszMap);
        std::snprintf(pOut->szFile, sizeof(pOut->szFile), "%s", pSep + 1);
    } else {
        std::snprintf(pOut->szFolder, sizeof(pOut->szFolder), "%s", pszMap);
        std::snprintf(pOut->szFile, sizeof(pOut->szFile), "%s", pszMap);
    }
    std::snprintf(pOut->szFolderPath, sizeof(pOut->szFolderPath), "%s\\", pOut->szFolder);
    return true;
}

// The map's objects take their models, stand where their animations put
// them and carry the baked light; the map's faces are sorted for drawing.
void FinishMapScene()
{
    // Needs the map geometry to be loaded already. The objects are moved before the light is
    // baked, because the bake has to see them in their places. Both LoadAll and
    // RebuildDeviceObjects end their map loading with this.
    LoadMapObjectsXFile();
    UpdateMapObjects(0);
    BurnMapLight();
    if (g_pMapModel)
        g_pMapModel->BuildZSortFaces();
}

} // namespace

bool CBattle::LoadAll()
{
    SBattleMapName map;
    if (!GetBattleMapName(m_dwBtlSetNo, &map) || !LoadBattleMapGeometry(map.szFolderPath, map.szFile))
        return false;
    // The light settings, and the map light flags further down, come before FinishMapScene, which
    // bakes the light into the scene.
    SetLightDirection(D3DXVECTOR3(-0.5f, -1.0f, -0.5f), kBattleAmbient, 0);
    ResetSceneLight();
    // A battle map without objects or effects is a plain one.
    LoadMapObjects(map.szFile);
    LoadMapEffects(map.szFile);
    LoadFog();
    if (g_GameState.m_dwFlags2 & 0x1) {
        SetLightColor(0.3f, 0.3f, 0.3f);
        for (int i = 0; i < g_wMapLightCount && i < MAP_LIGHT_MAX; ++i)
            SetMapLightFlags(static_cast<BYTE>(i), 2);
    }
    PlayBattleBgm();
    FinishMapScene();
    if (!LoadBattleMapHit(map.szFolder, map.szFile))
        return false;
    CalcMapBounds();
    BattleBreakMap_Init(map.szFile);

    DWORD adwEnemy[8] = {}, adwParty[8] = {};
    WORD wFlags = 0;
    if (!GetBattleSetLists(m_dwBtlSetNo, m_byMonsterSet, adwEnemy, adwParty, &wFlags)) {
        DebugPrintf("Battle: set %u has no monster set %d\n", m_dwBtlSetNo, m_byMonsterSet);
        return false;
    }
    if (m_dwBtlSetNo < 10000) {
        // Source 4 is the current party list of the game state, and a broken member fails the
        // battle load. The fixed party of a higher set drops broken members and goes on.
        if (!LoadParty(4))
            return false;
    } else {
        LoadSpecialParty(adwParty);
    }
    LoadMonsterSet(adwEnemy, wFlags);
    ApplyElementAccessories();
    // Here 0 gives a black background and 1 a white one; other values leave the clear colour as it
    // was.
    if (const BYTE* pInfo = GetBtlSetInfo(static_cast<int>(m_dwBtlSetNo))) {
        if (pInfo[1] == 0)
            g_FieldFrame.dwClearColor = 0xff000000;
        else if (pInfo[1] == 1)
            g_FieldFrame.dwClearColor = 0xffffffff;
    }
    if (wFlags & 0x2)
        m_dwFlags |= 0x4;
    return LoadControlScp();
}

namespace {

bool LoadBlock(int nBlock, DWORD dwId)
{
    BYTE* p = g_Battle.m_ScriptBlock[nBlock].byData;
    // Clearing first leaves zeros behind a script shorter than the block.
    std::memset(p, 0, BT_SCRIPT_BYTES);
    return LoadDataBZ(p, dwId, BT_SCRIPT_BYTES) != 0;
}

} // namespace

bool LoadMagicScp()
{
    if (!LoadBlock(BT_BLOCK_MAGIC, kMagicScp)) {
        DebugPrintf("Battle: LoadMagicScp[%d] failed.\n", kMagicScp);
        return false;
    }
    // The item block is loaded along with the magic block, so success means that both are ready.
    return LoadItemScp();
}

bool LoadItemScp()
{
    if (!LoadBlock(BT_BLOCK_ITEM, kItemScp)) {
        DebugPrintf("Battle: LoadItemScp[%d] failed.\n", kItemScp);
        return false;
    }
    return true;
}

bool LoadControlScp()
{
    // Number 0 means that the battle has no control script, which counts as success.
    if (g_Battle.m_dwCtrlScpNo == 0)
        return true;
    DebugPrintf("Battle: LoadControlScp ");
    const bool bOk = LoadBlock(BT_BLOCK_CONTROL, g_Battle.m_dwCtrlScpNo);
    DebugPrintf(bOk ? "Success!\n" : "failed.\n");
    return bOk;
}

// ---- the Z-Craft chip area ----

bool LoadZCraftChip(SBtObjWork* pObj, int k, DWORD dwChip, DWORD dwPattern)
{
    if (!pObj || k < 0 || k >= 16)
        return false;
    const int nObj = ObjIndex(pObj);
    DWORD cap = 0;
    BYTE* buf = WorkBuffer(&cap);
    DWORD n = LoadDataBZ(buf, dwChip, cap);
    if (n == 0) {
        DebugPrintf("LoadZCraftChip : LoadDataBZ Failed\n");
        return false;
    }
    // The chip must be copied into its store before the pattern is loaded, because both unpack
    // into the same work buffer.
    const int nChip = PlaceZCraft(g_ChrChipStore, buf, n, nObj);
    if (nChip < 0)
        return false;
    n = LoadDataBZ(buf, dwPattern, cap);
    const int nPat = n ? PlaceZCraft(g_ChrPatStore, buf, n, nObj) : -1;
    if (nPat != nChip) {
        // Both stores keep their Z-Craft slots in step.
        g_ChrChipStore.Pop();
        if (nPat >= 0)
            g_ChrPatStore.Pop();
        return false;
    }
    SBtChrDisp& d = *pObj->pDisp;
    d.byChipSlot[k] = static_cast<BYTE>(nChip);
    // The ids are kept so that RebuildZCraftChip can load the pair again after a device loss.
    d.dwZCraftChip[k] = dwChip;
    d.dwZCraftPat[k] = dwPattern;
    DebugTrace("ZCraftチップ chr[%d]、パターン読み込み成功 [%d][%d]\n", nObj, dwChip, dwPattern);
    return true;
}

void ResetZCraftChip()
{
    ResetChipPageCache();
    ResetZCraftStore(g_ChrChipStore);
    ResetZCraftStore(g_ChrPatStore);
}

void CBattle::ReloadZCraftChips()
{
    // Empties the ordinary chips as well, so slot numbers held by display records no longer mean
    // anything. The cache must be forgotten with them, or LoadChipPtn would report hits on slots
    // that are empty.
    g_ChrChipStore.InitOthers();
    g_ChrPatStore.InitOthers();
    for (DWORD& d : m_dwChipCache)
        d = 0xFFFFFFFF;
    std::memset(m_wChipUse, 0, sizeof(m_wChipUse));
    ResetZCraftChip();
}

void ResetRebuildZCraftChip()
{
    // Forgets the recorded pairs, so a later RebuildZCraftChip has nothing to load.
    for (SBtChrDisp& d : g_BtChrDisp) {
        std::fill(std::begin(d.dwZCraftChip), std::end(d.dwZCraftChip), 0xFFFFFFFF);
        std::fill(std::begin(d.dwZCraftPat), std::end(d.dwZCraftPat), 0xFFFFFFFF);
    }
}

void RebuildZCraftChip()
{
    for (int n = 0; n < BT_OBJ_COUNT; ++n) {
        SBtChrDisp& d = g_BtChrDisp[n];
        for (int k = 0; k < 16; ++k) {
            const DWORD c = d.dwZCraftChip[k], p = d.dwZCraftPat[k];
            // Skips places without a recorded pair. A pair may land in another store slot than
            // before, which is fine because LoadZCraftChip writes the new number into the display
            // record.
            if (c != 0xFFFFFFFF && c != 0 && p != 0xFFFFFFFF)
                LoadZCraftChip(&g_BtObjWork[n], k, c, p);
        }
    }
}

// ---- device loss ----

void CBattle::ReleaseDeviceObjects()
{
    for (IDirect3DTexture8*& t : g_pBtTexture)
        FreeTexture(&t);
    for (IDirect3DTexture8*& t : g_pBtFaceTexture)
        FreeTexture(&t);
    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
        // Only device-bound things are let go. Status values and script blocks stay in memory, and
        // RebuildDeviceObjects works from them.
        if (!IsPresent(&g_BtObjWork[n]))
            continue;
        for (CObjFile*& m : g_BtChrDisp[n].pModel) {
            delete m;
            // Must be null, because LoadChrChipPtnData deletes whatever it finds here before
            // loading the model again.
            m = nullptr;
        }
    }
    ReleaseCutIns();
    InitChrChipPatLoadNPL(true);
    ResetChrChipPatToParty();
    BattleBreakMap_Release();
    ReleaseScriptXFiles();
}

bool CBattle::RebuildDeviceObjects()
{
    SBattleMapName map;
    // The map comes first, as the break map and the scene objects are built on it. A failure at
    // one of the checked steps returns at once and leaves the rest unbuilt.
    if (!GetBattleMapName(m_dwBtlSetNo, &map) || !LoadBattleMapGeometry(map.szFolderPath, map.szFile))
        return false;
    BattleBreakMap_Init(map.szFile);
    RebuildScriptXFiles();
    FinishMapScene();
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
        if (IsPresent(&g_BtObjWork[n]) && !LoadSymbolTexture(g_BtObjWork[n].dwSymbolId, n))
            return false;
    if (!LoadSystemData() || !LoadFaceData())
        return false;
    for (DWORD& d : m_dwChipCache)
        d = 0xFFFFFFFF;
    std::memset(m_wChipUse, 0, sizeof(m_wChipUse));
    // Must run before the objects' chips are loaded: it empties both stores, and the ordinary
    // slots are then filled again from the start.
    ReloadZCraftChips();
    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n)
        if (IsPresent(&g_BtObjWork[n]) && !LoadChrChipPtnData(n))
            return false;
    RebuildCutIns();
    // Comes after the loop over the objects, because LoadChrChipPtnData resets the chip slots to
    // 255 and would wipe out the Z-Craft numbers.
    RebuildZCraftChip();
    // The hook is optional. It is called once the textures have been made again, so that it can
    // pick up the new ones.
    if (g_BtHudHooks.pfnRebindTextures)
        g_BtHudHooks.pfnRebindTextures();
    RebuildFrameBindings();
    return true;
}
