// The game-data tables (archive 0x22 entries "DT22_T_NAME", "DT22_T_ITEM"
// and the others), loaded once at start-up into the text-table work area,
// and the look-ups every subsystem reads them through.
//
// Each table is one block; offsets inside it are 16-bit from the block's
// start. A look-up never reads outside its block: a position, offset or
// text that lies past it gives null (or the fallback named below), and a
// record is handed out only when the bytes its readers use are inside.
#pragma once

#include "win_types.h"

enum ETextTable {
    T_NAME, T_ITEM, T_ITEM2, T_ITTXT, T_ITTXT2, T_MAGIC, T_BTSET1, T_BTSET2, T_TOWN, T_QUEST,
    T_STATUS, T_GEC, T_SLTGET, T_QUARTZ, T_COOK2, T_MEMO, T_BGMTBL, T_MAGQRT, T_CRFGET, T_SE,
    T_WORLD, T_CHAIN, T_DROPIT, T_BOOK00, T_TITLE, T_MMT, T_FACE,
    TEXT_TABLE_COUNT
};

// The archive entry of each table, in loading order.
DWORD GetTextTableEntryId(ETextTable eTable);

// Loads every table behind the previous one into g_pTextTable (the whole
// may use WORK_TEXT_TABLE_LIMIT bytes) and hands the sound-effect, music
// and face tables to their players. False, with a log line, when a table
// cannot be loaded or the limit is passed; the entry of that table then
// goes to *pdwFailed when given.
bool LoadTextTables(DWORD* pdwFailed = nullptr);
// Forgets every table (and the players' references to them).
void ClearTextTables();
// Forgets every table for a game that loads its own into the area from its
// start; the sound-effect, music and face players keep copies of theirs
// until LoadTextTables runs again.
void ClearTextTablesKeepPlayers();
// Where the tables in the area end (GetTextTableFreePos is behind it).
void SetTextTableEnd(BYTE* pEnd);
// The first free byte behind the loaded tables (4-byte aligned), where the
// screens and games that bring a table of their own load it, up to
// g_pTextTable + WORK_TEXT_TABLE_LIMIT. The area's start while no tables are
// loaded (tests that set their own); null without the work area.
BYTE* GetTextTableFreePos();
// Makes a block the given table (tests and fuzzing build their own).
void SetTextTable(ETextTable eTable, const BYTE* pData, DWORD dwSize);

// A checked view of one block.
struct STableView {
    const BYTE* pData = nullptr;
    DWORD dwSize = 0;

    bool Has(DWORD dwOffset, DWORD dwBytes) const
    {
        return pData && dwOffset <= dwSize && dwBytes <= dwSize - dwOffset;
    }
    // 0 outside the block.
    WORD Word(DWORD dwOffset) const;
    DWORD Dword(DWORD dwOffset) const;
    BYTE Byte(DWORD dwOffset) const { return Has(dwOffset, 1) ? pData[dwOffset] : 0; }
    // dwBytes from the offset, null when they do not all lie inside.
    const BYTE* At(DWORD dwOffset, DWORD dwBytes) const { return Has(dwOffset, dwBytes) ? pData + dwOffset : nullptr; }
    // A zero-terminated text that ends inside the block; null otherwise.
    const char* Text(DWORD dwOffset) const;
    // The offset of a pointer into the block; false when it is not inside.
    bool OffsetOf(const void* p, DWORD* pdwOffset) const;
};
const STableView& GetTextTable(ETextTable eTable);

// Little-endian reads of record fields (records need no alignment).
inline WORD ReadWord(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline SHORT ReadShort(const BYTE* p) { return static_cast<SHORT>(ReadWord(p)); }
inline DWORD ReadDword(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// Record sizes the look-ups guarantee (the last field their readers use).
constexpr DWORD NAME_RECORD_SIZE = 36;
constexpr DWORD ITEM_RECORD_SIZE = 36;
constexpr DWORD ITEM_TEXT_RECORD_SIZE = 8;
constexpr DWORD MAGIC_RECORD_SIZE = 32;
constexpr DWORD BTSET_RECORD_SIZE = 16;
constexpr DWORD BTSET_EX_RECORD_SIZE = 6;
constexpr DWORD BTSET_ENTRY_SIZE = 48;
constexpr DWORD QUEST_RECORD_SIZE = 22;
constexpr DWORD STATUS_ROW_SIZE = 22;
constexpr DWORD GEC_RECORD_SIZE = 10;
constexpr DWORD SLTGET_RECORD_SIZE = 52 * 6 + 16 * 2 + 8;
constexpr DWORD QUARTZ_RECORD_SIZE = 32;
constexpr DWORD COOK_RECORD_SIZE = 46;
constexpr DWORD MEMO_RECORD_SIZE = 6;
constexpr DWORD MAGQRT_RECORD_SIZE = 16;
constexpr DWORD BOOK_RECORD_SIZE = 12;
constexpr DWORD CHAIN_ROW_SIZE = 16;
constexpr DWORD DROP_RECORD_SIZE = 28;
constexpr DWORD MMT_RECORD_SIZE = 8;
constexpr int MAGQRT_MAX_RECORDS = 150;
constexpr WORD MAGQRT_END = 999;
constexpr int STATUS_LEVEL_MIN = 3;
constexpr int STATUS_LEVEL_MAX = 150;

// ---- names ----
// Without the flag the first index (end key 999), with it the second
// (end key 2999); null when absent.
const BYTE* GetNameData(int nId, bool bSecond);
// Id 255 or no record: null.
const char* GetNameText(int nId, bool bSecond);

// ---- arts and crafts (by position) ----
const BYTE* GetMagicData(int nId);
const char* GetMagicName(int nId);
const char* GetMagicHelp(int nId);

// ---- items ----
// T_ITEM, else T_ITEM2, else T_ITEM's first record (null only without it).
const BYTE* GetItemData(int nId);
// The record with that id in T_ITEM or T_ITEM2; null when neither has it.
const BYTE* FindItemData(int nId);
const BYTE* GetItemTextData(int nId);
const BYTE* GetItemTextData2(int nId);
// T_ITTXT, else T_ITTXT2, else item 0's T_ITTXT name; null when none.
const char* GetItemName(int nId);
const char* GetItemHelp(int nId);

// ---- battle sets ----
// T_BTSET1's index, else T_BTSET2's first index; *ppBlock gets the block.
const BYTE* GetBtlSet(int nId, const BYTE** ppBlock = nullptr);
// T_BTSET2's second index (ids from 10,000); absent: logged, null.
const BYTE* GetBtlSetEx(int nId, const BYTE** ppBlock = nullptr);
// Entry n (48 bytes from record offset 16); null past the block.
const BYTE* GetBtlSetEntry(const BYTE* pRecord, int n);
// The 32-bit value at the block offset in word `index` of the entry (from
// entry offset 32) plus 4 x column; 0 when any part lies outside.
DWORD GetBtlSetValue(int nId, int nEntry, int nIndex, int nColumn);
const BYTE* GetBtlSetInfo(int nId);
const char* GetBtlSetName(int nId);
const BYTE* GetBtlSetEntryData(int nId, int nEntry);

// ---- towns and quests ----
const BYTE* GetTownData(int nIndex);
const BYTE* GetQuestTable();
const BYTE* GetQuestData(int nIndex);
const char* GetQuestName(int nIndex);
const char* GetQuestText(int nIndex);
// The text at the offset stored at byte nOffset of the record.
const char* GetQuestString(int nIndex, int nOffset);

// ---- status ----
inline DWORD CalcLevelExp(int nLevel) { return static_cast<DWORD>(nLevel * nLevel * 10); }
// The row of the level clamped to 3..150; characters above 18: null.
const BYTE* GetStatusData(int nChr, int nLevel);

// ---- equipment device, quartz, recipes ----
// Beyond the index (or below 0): record 0.
const BYTE* GetGearcoreTreeData(int nTree);
inline int GetGearcoreTreeIndex(int nChr) { return nChr; }
const BYTE* GetMagQrtData(int nIndex);
const BYTE* GetQuartzData(int nIndex);
const BYTE* GetCookData(int nRecipe);
const char* GetCookName(int nRecipe);
const char* GetCookHelp(int nRecipe);
// Entry n of the index; the end marker at or before it: null.
const BYTE* GetSltGetData(int nChr);
const BYTE* GetCraftGet(int nChr);

// ---- memos, books, chains, drops, titles ----
// The engine's memo-table selector: 1 reads T_MEMO; 0 the second memo
// table, which is not loaded, so those look-ups answer empty.
void SetMemoTableSelector(BYTE bySelector);
BYTE GetMemoTableSelector();
const BYTE* GetMemoData(int nMemo);
const char* GetMemoText(int nMemo);
const BYTE* GetBookData(DWORD dwId);
// p points at a 16-bit offset inside T_CHAIN: the block + that offset;
// offset 0 (or p outside the block): null.
const BYTE* GetChainData(const BYTE* p);
const BYTE* GetChainLink(int nRow, int nIndex, int nKind);
const BYTE* GetChainSubRecord(const BYTE* pSub, int nIndex);
// Null sub-record (or one outside the block): 255.
int GetChainValue(const BYTE* pSub, int nIndex);
const BYTE* GetDropItemData(int nId, int* pnPosition = nullptr);
const BYTE* GetTitleData(int nTitle);
const char* GetTitleName(int nTitle);
const char* GetTitleHelp(int nTitle);
const BYTE* FindMmtData(int nId);

// The window framework's view of these tables.
void InstallDataTableLookup();
