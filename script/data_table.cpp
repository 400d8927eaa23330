/*
 * Holds a checked view of each loaded table block and answers look-ups by following the 16-bit
 * offsets stored inside it. LoadTextTables fills s_Tables from the archive and passes three of the
 * blocks on to their players; ClearTextTables undoes both. Most getters go through one of three
 * searches: by key, by position, or along an index that ends in a marker. Records and texts come
 * back as pointers into the block, not copies, so they must not be kept across a clear or a
 * reload. Texts are found in two steps: first the record, then the string whose offset the record
 * holds.
 */
#include "script/data_table.h"

#include <cstring>
#include <vector>

#include "core/archive.h"
#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/sound_effect.h"
#include "core/work_memory.h"
#include "ui/table_lookup.h"

namespace {

// Views only: the bytes belong to the work area or to the caller of SetTextTable.
STableView s_Tables[TEXT_TABLE_COUNT];
// Behind the last table LoadTextTables loaded; null when none are.
BYTE* s_pTableEnd = nullptr;
// The players' tables while a game has the area to itself.
std::vector<BYTE> s_KeptSe, s_KeptBgm, s_KeptFace;
BYTE s_byMemoSelector = 1;

// Indexed by ETextTable, so the order must follow the enum, not the entry numbers: T_MAGIC is 5
// and loads 0x220002. A new table needs its id at the same position here.
constexpr DWORD kEntryIds[TEXT_TABLE_COUNT] = {
    0x220000, 0x220001, 0x22000E, 0x220031, 0x220032, 0x220002, 0x220004, 0x220025, 0x220006,
    0x220007, 0x220008, 0x220010, 0x22000A, 0x22000F, 0x220011, 0x220013, 0x220014, 0x220015,
    0x22000B, 0x220003, 0x220020, 0x220022, 0x220033, 0x220016, 0x220036, 0x220035, 0x220005,
};

// The entry limits stop a walk whose end marker is absent. The end keys cannot serve as ids,
// because the searches test for the end before they compare.
constexpr int kNameEntries = 999;
constexpr WORD kNameEnd = 999;
constexpr WORD kNameEnd2 = 2999;
constexpr int kItemEntries = 1800;
constexpr WORD kItemEnd = 9999;
constexpr WORD kIndexEnd = 0xFFFF;
constexpr int kDropRows = 9999;
constexpr int kMmtRows = 80;
constexpr BYTE kMmtEnd = 255;
// Ids from here on are looked up in the second index of T_BTSET2.
constexpr int kBtlSetExFirst = 10000;

const STableView& T(ETextTable e) { return s_Tables[e]; }

// A keyed index: up to nMax offsets from dwIndex, each to a record whose
// first word is its key; wEnd ends the list. A record that does not fit
// in the block ends it too.
const BYTE* FindKeyed(const STableView& t, DWORD dwIndex, int nMax, WORD wEnd, int nKey, DWORD dwRecordSize)
{
    // Keys are 16-bit words, so an id outside that range cannot match and the walk is spared.
    if (nKey < 0 || nKey > 0xFFFF)
        return nullptr;
    for (int i = 0; i < nMax; ++i) {
        const DWORD pos = dwIndex + 2 * static_cast<DWORD>(i);
        // Word gives 0 outside the block, which would pass for an offset to the block's start;
        // hence the separate test.
        if (!t.Has(pos, 2))
            return nullptr;
        const BYTE* p = t.At(t.Word(pos), dwRecordSize);
        if (!p)
            return nullptr;
        const WORD key = ReadWord(p);
        // Tested before the key, so a search for the end value itself gives null, not the closing
        // record.
        if (key == wEnd)
            return nullptr;
        if (key == nKey)
            return p;
    }
    return nullptr;
}

// A positional index at offset 0. Its first entry points just behind it,
// so a position at or past that offset is not an index entry.
const BYTE* FindPositional(const STableView& t, int n, DWORD dwRecordSize)
{
    if (n < 0 || !t.Has(0, 2))
        return nullptr;
    const DWORD pos = 2 * static_cast<DWORD>(n);
    // The first offset doubles as the index size: if it is 20, entries 0 to 9 exist and n = 10
    // gives position 20, which is refused. Entry 0 is exempt, so a first word of 0 still leads to
    // the record at the block's start.
    if (pos >= t.Word(0) && n != 0)
        return nullptr;
    if (!t.Has(pos, 2))
        return nullptr;
    return t.At(t.Word(pos), dwRecordSize);
}

// An index at offset 0 ended by 0xFFFF: entry n, null at or after the end.
const BYTE* FindUntilEnd(const STableView& t, int n, DWORD dwRecordSize)
{
    if (n < 0)
        return nullptr;
    // Each entry up to n is checked, since a marker before n ends the index even if the bytes
    // behind it look like offsets.
    for (int i = 0; i <= n; ++i) {
        const DWORD pos = 2 * static_cast<DWORD>(i);
        if (!t.Has(pos, 2) || t.Word(pos) == kIndexEnd)
            return nullptr;
    }
    return t.At(t.Word(2 * static_cast<DWORD>(n)), dwRecordSize);
}

// The text at the offset stored in the record's word at nField.
const char* RecordText(const STableView& t, const BYTE* pRecord, DWORD dwField)
{
    // The stored offset counts from the block's start, not the record's, so t must be the block
    // pRecord came from. The field itself is read unchecked: dwField + 2 has to lie within the
    // size the record was fetched with.
    return pRecord ? t.Text(ReadWord(pRecord + dwField)) : nullptr;
}

// Turns the block pointer that GetBtlSet or GetBtlSetEx reports back into its view, so that
// further offsets can be checked against the block's size.
const STableView* BtlSetBlock(const BYTE* pBlock)
{
    for (ETextTable e : {T_BTSET1, T_BTSET2})
        if (pBlock && T(e).pData == pBlock)
            return &s_Tables[e];
    return nullptr;
}

} // namespace

// ---- blocks ----

WORD STableView::Word(DWORD dwOffset) const { return Has(dwOffset, 2) ? ReadWord(pData + dwOffset) : 0; }
DWORD STableView::Dword(DWORD dwOffset) const { return Has(dwOffset, 4) ? ReadDword(pData + dwOffset) : 0; }

const char* STableView::Text(DWORD dwOffset) const
{
    if (!pData || dwOffset >= dwSize)
        return nullptr;
    // The search covers just the bytes left in the block: with size 100 and offset 90 it looks at
    // 10.
    const void* end = std::memchr(pData + dwOffset, 0, dwSize - dwOffset);
    return end ? reinterpret_cast<const char*>(pData + dwOffset) : nullptr;
}

bool STableView::OffsetOf(const void* p, DWORD* pdwOffset) const
{
    const BYTE* b = static_cast<const BYTE*>(p);
    // The position one past the last byte counts as outside, so an offset handed out is below
    // dwSize.
    if (!pData || !b || b < pData || b >= pData + dwSize)
        return false;
    *pdwOffset = static_cast<DWORD>(b - pData);
    return true;
}

const STableView& GetTextTable(ETextTable eTable) { return s_Tables[eTable]; }
DWORD GetTextTableEntryId(ETextTable eTable) { return kEntryIds[eTable]; }

// The caller must keep the bytes alive while the table is set. The free position and the players'
// tables are left as they were.
void SetTextTable(ETextTable eTable, const BYTE* pData, DWORD dwSize)
{
    s_Tables[eTable] = STableView{pData, pData ? dwSize : 0};
}

BYTE* GetTextTableFreePos()
{
    if (!g_pTextTable)
        return nullptr;
    if (!s_pTableEnd)
        return g_pTextTable;
    // Rounds the used length up to a multiple of 4, counted from the area's start: 10 becomes 13 &
    // ~3 = 12, while 12 stays 12.
    return g_pTextTable + ((s_pTableEnd - g_pTextTable + 3) & ~static_cast<ptrdiff_t>(3));
}

// The players are reset along with the views because they were given pointers into the same area,
// which may be overwritten next.
void ClearTextTables()
{
    for (STableView& t : s_Tables)
        t = STableView{};
    s_pTableEnd = nullptr;
    SetSeTable(nullptr, 0);
    SetBgmTable(nullptr, 0);
    SetFaceTable(nullptr, 0);
}

void ClearTextTablesKeepPlayers()
{
    // A second call before the tables come back keeps the copies it has.
    const auto keep = [](ETextTable e, std::vector<BYTE>* pCopy) {
        // After a clear pData is null, so the earlier copy, which the players may be reading, is
        // left alone.
        const STableView& t = T(e);
        if (t.pData)
            pCopy->assign(t.pData, t.pData + t.dwSize);
    };
    keep(T_SE, &s_KeptSe);
    keep(T_BGMTBL, &s_KeptBgm);
    keep(T_FACE, &s_KeptFace);
    // Must come after the copies, as it drops the views they are made from, and before the three
    // calls below, as it sets the players' tables to null.
    ClearTextTables();
    SetSeTable(reinterpret_cast<const SSeEntry*>(s_KeptSe.data()), DWORD(s_KeptSe.size() / sizeof(SSeEntry)));
    SetBgmTable(reinterpret_cast<const SBgmEntry*>(s_KeptBgm.data()), DWORD(s_KeptBgm.size() / sizeof(SBgmEntry)));
    SetFaceTable(reinterpret_cast<const DWORD*>(s_KeptFace.data()), DWORD(s_KeptFace.size() / sizeof(DWORD)));
}

// A pointer outside the work area is ignored and the previous end stays.
void SetTextTableEnd(BYTE* pEnd)
{
    if (g_pTextTable && pEnd >= g_pTextTable && pEnd <= g_pTextTable + WORK_TEXT_TABLE_LIMIT)
        s_pTableEnd = pEnd;
}

// All or nothing: one table that fails clears those already loaded, so callers never see a partial
// set.
bool LoadTextTables(DWORD* pdwFailed)
{
    DebugPrintf("LoadTextTable\n");
    // Comes first so that neither the views nor the players refer to the area while it is being
    // refilled.
    ClearTextTables();
    if (!g_pTextTable) {
        DebugPrintf("LoadTextTables: no text-table work area\n");
        return false;
    }
    BYTE* const pStart = g_pTextTable;
    BYTE* const pLimit = pStart + WORK_TEXT_TABLE_LIMIT;
    BYTE* pCursor = pStart;
    for (int i = 0; i < TEXT_TABLE_COUNT; ++i) {
        // Each table starts on a 4-byte boundary, so that the tables read
        // as arrays of 32-bit records (the face table) are aligned.
        pCursor = pStart + ((pCursor - pStart + 3) & ~static_cast<ptrdiff_t>(3));
        // Kept because the load moves pCursor behind the new data; the distance between the two is
        // the table's size.
        BYTE* pTable = pCursor;
        // Rounding up can carry the cursor past the limit by itself, so that is tested before the
        // load.
        if (pCursor > pLimit || !LoadDataBZnext(&pCursor, kEntryIds[i], pLimit)) {
            DebugPrintf("LoadTextTable %06X is Failed!.\n", static_cast<unsigned>(kEntryIds[i]));
            if (pdwFailed)
                *pdwFailed = kEntryIds[i];
            ClearTextTables();
            return false;
        }
        s_Tables[i] = STableView{pTable, static_cast<DWORD>(pCursor - pTable)};
    }
    s_pTableEnd = pCursor;
    const STableView& se = T(T_SE);
    // The division counts whole entries; left-over bytes at the end of the block are not passed
    // on.
    SetSeTable(reinterpret_cast<const SSeEntry*>(se.pData), se.dwSize / sizeof(SSeEntry));
    const STableView& bgm = T(T_BGMTBL);
    SetBgmTable(reinterpret_cast<const SBgmEntry*>(bgm.pData), bgm.dwSize / sizeof(SBgmEntry));
    const STableView& face = T(T_FACE);
    SetFaceTable(reinterpret_cast<const DWORD*>(face.pData), face.dwSize / sizeof(DWORD));
    return true;
}

// ---- names ----

const BYTE* GetNameData(int nId, bool bSecond)
{
    const STableView& t = T(T_NAME);
    // Word 0 holds the offset of the second index. The first index starts right behind that word,
    // at offset 2.
    if (bSecond)
        return FindKeyed(t, t.Word(0), kNameEntries, kNameEnd2, nId, NAME_RECORD_SIZE);
    return FindKeyed(t, 2, kNameEntries, kNameEnd, nId, NAME_RECORD_SIZE);
}

const char* GetNameText(int nId, bool bSecond)
{
    if (nId == 255)
        return nullptr;
    return RecordText(T(T_NAME), GetNameData(nId, bSecond), 32);
}

// ---- arts ----

const BYTE* GetMagicData(int nId) { return FindPositional(T(T_MAGIC), nId, MAGIC_RECORD_SIZE); }
// The offsets at bytes 28 and 30 are the last two words of the 32-byte record. An absent record
// passes through RecordText as null.
const char* GetMagicName(int nId) { return RecordText(T(T_MAGIC), GetMagicData(nId), 28); }
const char* GetMagicHelp(int nId) { return RecordText(T(T_MAGIC), GetMagicData(nId), 30); }

// ---- items ----

const BYTE* FindItemData(int nId)
{
    // T_ITEM is searched first, so it wins when both tables hold the same id.
    if (const BYTE* p = FindKeyed(T(T_ITEM), 0, kItemEntries, kItemEnd, nId, ITEM_RECORD_SIZE))
        return p;
    return FindKeyed(T(T_ITEM2), 0, kItemEntries, kItemEnd, nId, ITEM_RECORD_SIZE);
}

const BYTE* GetItemData(int nId)
{
    if (const BYTE* p = FindItemData(nId))
        return p;
    const STableView& t = T(T_ITEM);
    // Whatever record the first index entry points to, regardless of its id. A caller that must
    // notice an unknown item needs FindItemData instead.
    return t.At(t.Word(0), ITEM_RECORD_SIZE);
}

const BYTE* GetItemTextData(int nId)
{
    return FindKeyed(T(T_ITTXT), 0, kItemEntries, kItemEnd, nId, ITEM_TEXT_RECORD_SIZE);
}

const BYTE* GetItemTextData2(int nId)
{
    return FindKeyed(T(T_ITTXT2), 0, kItemEntries, kItemEnd, nId, ITEM_TEXT_RECORD_SIZE);
}

namespace {

const char* ItemText(int nId, DWORD dwField)
{
    // Record and text have to come from the same block, so each table is handled on its own. Once
    // T_ITTXT has the record, T_ITTXT2 is not consulted, even if the text offset is bad.
    if (const BYTE* p = GetItemTextData(nId))
        return RecordText(T(T_ITTXT), p, dwField);
    if (const BYTE* p = GetItemTextData2(nId))
        return RecordText(T(T_ITTXT2), p, dwField);
    return nullptr;
}

} // namespace

const char* GetItemName(int nId)
{
    // Item 0's name replaces a missing record only. A record whose text lies outside the block
    // gives null, and GetItemHelp has no such fallback at all.
    if (GetItemTextData(nId) || GetItemTextData2(nId))
        return ItemText(nId, 4);
    return RecordText(T(T_ITTXT), GetItemTextData(0), 4);
}

const char* GetItemHelp(int nId) { return ItemText(nId, 6); }

// ---- battle sets ----

const BYTE* GetBtlSet(int nId, const BYTE** ppBlock)
{
    for (ETextTable e : {T_BTSET1, T_BTSET2}) {
        const STableView& t = T(e);
        // Word 0 of either block is the offset of its index. *ppBlock is written on success only,
        // so callers start it at null.
        if (const BYTE* p = FindKeyed(t, t.Word(0), 0x7FFF, kIndexEnd, nId, BTSET_RECORD_SIZE)) {
            if (ppBlock)
                *ppBlock = t.pData;
            return p;
        }
    }
    return nullptr;
}

const BYTE* GetBtlSetEx(int nId, const BYTE** ppBlock)
{
    const STableView& t = T(T_BTSET2);
    // Word 2 of T_BTSET2 leads to its second index, beside the one at word 0 that GetBtlSet uses.
    const BYTE* p = FindKeyed(t, t.Word(2), 0x7FFF, kIndexEnd, nId, BTSET_EX_RECORD_SIZE);
    if (!p) {
        DebugPrintf("Not find btlset\n");
        return nullptr;
    }
    if (ppBlock)
        *ppBlock = t.pData;
    return p;
}

const BYTE* GetBtlSetEntry(const BYTE* pRecord, int n)
{
    if (n < 0)
        return nullptr;
    for (ETextTable e : {T_BTSET1, T_BTSET2}) {
        DWORD off;
        // Finds the block that owns the record from the pointer alone. Null is in neither block,
        // so the result of a failed GetBtlSet can be passed straight in. Entry 2 starts 16 + 2 *
        // 48 = 112 bytes behind the record.
        if (T(e).OffsetOf(pRecord, &off))
            return T(e).At(off + 16 + BTSET_ENTRY_SIZE * static_cast<DWORD>(n), BTSET_ENTRY_SIZE);
    }
    return nullptr;
}

DWORD GetBtlSetValue(int nId, int nEntry, int nIndex, int nColumn)
{
    const BYTE* pBlock = nullptr;
    const BYTE* pEntry = GetBtlSetEntry(GetBtlSet(nId, &pBlock), nEntry);
    const STableView* t = BtlSetBlock(pBlock);
    // Index 7 reads the word at 32 + 14 = 46, the last of the 48-byte entry; a higher one would
    // leave it. The 0 returned here looks the same as a stored 0.
    if (!pEntry || !t || nIndex < 0 || nIndex > 7 || nColumn < 0)
        return 0;
    const DWORD base = ReadWord(pEntry + 32 + 2 * nIndex);
    return t->Dword(base + 4 * static_cast<DWORD>(nColumn));
}

const BYTE* GetBtlSetInfo(int nId)
{
    const BYTE* pBlock = nullptr;
    const BYTE* p = nId >= kBtlSetExFirst ? GetBtlSetEx(nId, &pBlock) : GetBtlSet(nId, &pBlock);
    const STableView* t = BtlSetBlock(pBlock);
    if (!p || !t)
        return nullptr;
    // The two record kinds keep this offset in different places: id 10000 reads the word at byte
    // 4, id 9999 the one at byte 10.
    return t->At(ReadWord(p + (nId >= kBtlSetExFirst ? 4 : 10)), 4);
}

const char* GetBtlSetName(int nId)
{
    const BYTE* pInfo = GetBtlSetInfo(nId);
    if (!pInfo)
        return nullptr;
    // The info pointer does not say which block it lies in, and the name's offset counts from that
    // block's start, so the owner is looked up again.
    for (ETextTable e : {T_BTSET1, T_BTSET2}) {
        DWORD off;
        if (T(e).OffsetOf(pInfo, &off))
            return T(e).Text(ReadWord(pInfo + 2));
    }
    return nullptr;
}

const BYTE* GetBtlSetEntryData(int nId, int nEntry)
{
    const BYTE* pBlock = nullptr;
    const BYTE* pEntry = GetBtlSetEntry(GetBtlSet(nId, &pBlock), nEntry);
    const STableView* t = BtlSetBlock(pBlock);
    if (!pEntry || !t)
        return nullptr;
    // Byte 44 is the same word GetBtlSetValue uses for index 6 (32 + 2 * 6). Just one byte at the
    // target is checked, so readers that go further must check for themselves.
    return t->At(ReadWord(pEntry + 44), 1);
}

// ---- towns and quests ----

const BYTE* GetTownData(int nIndex)
{
    const STableView& t = T(T_TOWN);
    // Word 0 is the number of towns and the offsets follow it, so town 3 has its offset at byte 8.
    if (nIndex < 0 || nIndex >= t.Word(0))
        return nullptr;
    const DWORD pos = 2 + 2 * static_cast<DWORD>(nIndex);
    return t.Has(pos, 2) ? t.At(t.Word(pos), 2) : nullptr;
}

const BYTE* GetQuestTable() { return T(T_QUEST).pData; }
const BYTE* GetQuestData(int nIndex) { return FindPositional(T(T_QUEST), nIndex, QUEST_RECORD_SIZE); }
const char* GetQuestName(int nIndex) { return RecordText(T(T_QUEST), GetQuestData(nIndex), 18); }
const char* GetQuestText(int nIndex) { return RecordText(T(T_QUEST), GetQuestData(nIndex), 20); }

const char* GetQuestString(int nIndex, int nOffset)
{
    const BYTE* p = GetQuestData(nIndex);
    DWORD off;
    // nOffset may reach beyond the 22 bytes GetQuestData vouches for, so the word is checked
    // against the whole block.
    if (!p || nOffset < 0 || !T(T_QUEST).OffsetOf(p, &off) || !T(T_QUEST).Has(off + nOffset, 2))
        return nullptr;
    return T(T_QUEST).Text(ReadWord(p + nOffset));
}

// ---- status ----

const BYTE* GetStatusData(int nChr, int nLevel)
{
    if (nChr < 0 || nChr > 18)
        return nullptr;
    const STableView& t = T(T_STATUS);
    if (!t.Has(2 * static_cast<DWORD>(nChr), 2))
        return nullptr;
    if (nLevel < STATUS_LEVEL_MIN)
        nLevel = STATUS_LEVEL_MIN;
    if (nLevel > STATUS_LEVEL_MAX)
        nLevel = STATUS_LEVEL_MAX;
    // Rows start at level 3: level 5 lies 2 * 22 = 44 bytes behind the character's first row.
    // Without the clamp above, a lower level would land before it.
    const DWORD row = t.Word(2 * static_cast<DWORD>(nChr)) + STATUS_ROW_SIZE * static_cast<DWORD>(nLevel - STATUS_LEVEL_MIN);
    return t.At(row, STATUS_ROW_SIZE);
}

// ---- equipment device, quartz, recipes ----

const BYTE* GetGearcoreTreeData(int nTree)
{
    const STableView& t = T(T_GEC);
    // Tree 0 and below skip the search and take the fallback; the result is null only if record 0
    // is missing as well.
    const BYTE* p = nTree > 0 ? FindUntilEnd(t, nTree, GEC_RECORD_SIZE) : nullptr;
    return p ? p : FindUntilEnd(t, 0, GEC_RECORD_SIZE);
}

const BYTE* GetMagQrtData(int nIndex) { return FindPositional(T(T_MAGQRT), nIndex, MAGQRT_RECORD_SIZE); }
const BYTE* GetQuartzData(int nIndex) { return FindPositional(T(T_QUARTZ), nIndex, QUARTZ_RECORD_SIZE); }
const BYTE* GetCookData(int nRecipe) { return FindPositional(T(T_COOK2), nRecipe, COOK_RECORD_SIZE); }
const char* GetCookName(int nRecipe) { return RecordText(T(T_COOK2), GetCookData(nRecipe), 42); }
const char* GetCookHelp(int nRecipe) { return RecordText(T(T_COOK2), GetCookData(nRecipe), 44); }
const BYTE* GetSltGetData(int nChr) { return FindUntilEnd(T(T_SLTGET), nChr, SLTGET_RECORD_SIZE); }
const BYTE* GetCraftGet(int nChr) { return FindUntilEnd(T(T_CRFGET), nChr, 4); }

// ---- memos, books, chains, drops, titles ----

void SetMemoTableSelector(BYTE bySelector) { s_byMemoSelector = bySelector; }
BYTE GetMemoTableSelector() { return s_byMemoSelector; }

const BYTE* GetMemoData(int nMemo)
{
    // With the selector at another value there is no record, and GetMemoText then gives null too.
    return s_byMemoSelector == 1 ? FindPositional(T(T_MEMO), nMemo, MEMO_RECORD_SIZE) : nullptr;
}

const char* GetMemoText(int nMemo) { return RecordText(T(T_MEMO), GetMemoData(nMemo), 4); }

const BYTE* GetBookData(DWORD dwId)
{
    const STableView& t = T(T_BOOK00);
    // No index here: 12-byte rows lie back to back with the id in the first four bytes, up to an
    // id of 0xFFFFFFFF or the end of the block.
    for (DWORD off = 0; t.Has(off, BOOK_RECORD_SIZE); off += BOOK_RECORD_SIZE) {
        const DWORD key = t.Dword(off);
        if (key == 0xFFFFFFFF)
            return nullptr;
        if (key == dwId)
            return t.pData + off;
    }
    return nullptr;
}

const BYTE* GetChainData(const BYTE* p)
{
    const STableView& t = T(T_CHAIN);
    DWORD off;
    if (!t.OffsetOf(p, &off))
        return nullptr;
    // Offset 0 means no link. Word also gives 0 when p is on the block's last byte, so that case
    // ends in null as well.
    const WORD target = t.Word(off);
    return target ? t.At(target, 2) : nullptr;
}

const BYTE* GetChainLink(int nRow, int nIndex, int nKind)
{
    const STableView& t = T(T_CHAIN);
    if (nRow < 0 || nIndex < 0 || nIndex > 0xFFFF)
        return nullptr;
    const DWORD row = t.Word(4) + CHAIN_ROW_SIZE * static_cast<DWORD>(nRow);
    DWORD field;
    // Kind 0 counts words from the row's start and other kinds from its fifth word, so kind 1 with
    // index 2 reads byte 12 of the row. Kind 8 ignores nIndex.
    if (nKind == 0)
        field = row + 2 * static_cast<DWORD>(nIndex);
    else if (nKind == 8)
        field = row + 16;
    else
        field = row + 2 * static_cast<DWORD>(nIndex + 4);
    if (!t.Has(field, 2))
        return nullptr;
    const WORD target = t.Word(field);
    return target ? t.At(target, 2) : nullptr;
}

const BYTE* GetChainSubRecord(const BYTE* pSub, int nIndex)
{
    const STableView& t = T(T_CHAIN);
    DWORD off;
    if (!pSub || nIndex < 0 || nIndex > 0xFFFF || !t.OffsetOf(pSub, &off))
        return nullptr;
    // The offsets start at byte 16 of the sub-record, so index 3 is read from byte 22.
    const DWORD field = off + 16 + 2 * static_cast<DWORD>(nIndex);
    return t.Has(field, 2) ? t.At(t.Word(field), 2) : nullptr;
}

int GetChainValue(const BYTE* pSub, int nIndex)
{
    const STableView& t = T(T_CHAIN);
    DWORD off;
    if (!pSub || nIndex < 0 || nIndex > 0xFFFF || !t.OffsetOf(pSub, &off))
        return 255;
    // Values start at byte 2, so index 7 already reaches byte 16, where the offsets for
    // GetChainSubRecord begin.
    const DWORD field = off + 2 + 2 * static_cast<DWORD>(nIndex);
    return t.Has(field, 2) ? t.Word(field) : 255;
}

const BYTE* GetDropItemData(int nId, int* pnPosition)
{
    const STableView& t = T(T_DROPIT);
    for (int i = 0; i < kDropRows; ++i) {
        const BYTE* p = t.At(DROP_RECORD_SIZE * static_cast<DWORD>(i), DROP_RECORD_SIZE);
        // The end row has the item end key, so id 9999 is not found. If an id occurs twice, the
        // first row wins; *pnPosition stays untouched when nothing matches.
        if (!p || ReadWord(p) == kItemEnd)
            return nullptr;
        if (ReadWord(p) == nId) {
            if (pnPosition)
                *pnPosition = i;
            return p;
        }
    }
    return nullptr;
}

namespace {

// The words at 0, 2 and 4 lead to three parallel lists, and dwList picks one. Only the low byte of
// the title counts: 0x102 reads title 2. 0xFFFFFFFF can mean failure because a stored word never
// exceeds 0xFFFF.
DWORD TitleField(int nTitle, DWORD dwList)
{
    const STableView& t = T(T_TITLE);
    const DWORD pos = t.Word(dwList) + 2 * static_cast<DWORD>(nTitle & 0xFF);
    return t.Has(pos, 2) ? t.Word(pos) : 0xFFFFFFFF;
}

} // namespace

const BYTE* GetTitleData(int nTitle)
{
    const DWORD off = TitleField(nTitle, 0);
    return off == 0xFFFFFFFF ? nullptr : T(T_TITLE).At(off, 1);
}

const char* GetTitleName(int nTitle)
{
    const DWORD off = TitleField(nTitle, 2);
    return off == 0xFFFFFFFF ? nullptr : T(T_TITLE).Text(off);
}

const char* GetTitleHelp(int nTitle)
{
    const DWORD off = TitleField(nTitle, 4);
    return off == 0xFFFFFFFF ? nullptr : T(T_TITLE).Text(off);
}

const BYTE* FindMmtData(int nId)
{
    const STableView& t = T(T_MMT);
    for (int i = 0; i < kMmtRows; ++i) {
        const BYTE* p = t.At(MMT_RECORD_SIZE * static_cast<DWORD>(i), MMT_RECORD_SIZE);
        if (!p || p[0] == kMmtEnd)
            return nullptr;
        // Ids are single bytes and 255 ends the list, so nId 255 or above gives null.
        if (p[0] == nId)
            return p;
    }
    return nullptr;
}

// ---- the windows' view ----

namespace {

// Adapts the look-ups to the interface the windows use. It has no state of its own and reads
// whatever tables are set at the time of the call.
class CDataTableLookup final : public ITableLookup {
public:
    int GetItemKind(int nItem) const override
    {
        // FindItemData rather than GetItemData, so an unknown item reports -1 and not the kind of
        // the first record.
        const BYTE* p = FindItemData(nItem);
        return p ? p[4] : -1;
    }
    // The leading :: reaches the free function; without it the method would call itself.
    const char* GetItemName(int nItem) const override { return ::GetItemName(nItem); }
    const char* GetItemHelp(int nItem) const override { return ::GetItemHelp(nItem); }
    int GetMagicElement(int nArt) const override
    {
        const BYTE* p = GetMagicData(nArt);
        return p ? p[4] : -1;
    }
    const char* GetMagicHelp(int nArt) const override { return ::GetMagicHelp(nArt); }
    // values is written only when the result is true. The 16-byte record has room for 7 values
    // behind the art word, so ELEMENT_VALUE_COUNT must not exceed that.
    bool GetMagicCrystals(int nArt, WORD (&values)[ELEMENT_VALUE_COUNT]) const override
    {
        // The arts-by-elements record whose first word is the art.
        for (int i = 0; i < MAGQRT_MAX_RECORDS; ++i) {
            const BYTE* p = GetMagQrtData(i);
            if (!p || ReadWord(p) == MAGQRT_END)
                return false;
            if (ReadWord(p) == nArt) {
                for (int k = 0; k < ELEMENT_VALUE_COUNT; ++k)
                    values[k] = ReadWord(p + 2 + 2 * k);
                return true;
            }
        }
        return false;
    }
    bool GetQuartz(int nQuartz, int* pnElement, WORD (&values)[ELEMENT_VALUE_COUNT]) const override
    {
        const BYTE* p = GetQuartzData(nQuartz);
        if (!p)
            return false;
        *pnElement = ReadWord(p);
        // From byte 18 the 32-byte record likewise holds 7 words at most.
        for (int k = 0; k < ELEMENT_VALUE_COUNT; ++k)
            values[k] = ReadWord(p + 18 + 2 * k);
        return true;
    }
};

// Lives as long as the program, so the pointer given to SetTableLookup stays valid.
const CDataTableLookup s_Lookup;

} // namespace

void InstallDataTableLookup() { SetTableLookup(&s_Lookup); }
