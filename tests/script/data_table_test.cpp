/*
 * Checks the data table getters against small binary blocks built in memory. The lookup tests put
 * blocks in place through a TableSet and compare what the getters return for present keys, absent
 * keys and damaged offsets, while the window test reads the same tables through the installed
 * ITableLookup. The fixture tests instead write a real archive to a temporary game folder and let
 * LoadTextTables fill a work area from it. Tables, archive work areas, program directory, memo
 * selector and lookup are shared state, so the tests that change them put them back before they
 * end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/bgm.h"
#include "core/sound_effect.h"
#include "core/work_memory.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/script_tables.h"
#include "testkit/log_capture.h"
#include "testkit/real_device.h"
#include "ui/help_window_text.h"
#include "ui/table_lookup.h"
#include "ui/window.h"
#include "win_base.h"
#include "win_file.h"

using namespace scripttest;
namespace fs = std::filesystem;

namespace {

// Builds one record of n bytes. Each pair is a byte offset and the 16-bit value stored there, so
// {4, 0x7000} fills bytes 4 and 5.
Rec Words(size_t n, std::vector<std::pair<size_t, uint16_t>> w) { return DataTableWriter::Bytes(n, std::move(w)); }

// Turns a null text into a visible marker, because building a std::string from a null pointer is
// undefined and a plain empty string would hide the difference between "no text" and "empty text".
std::string Str(const char* p) { return p ? std::string(p) : std::string("<null>"); }

} // namespace

TEST(DataTableLookup, KeyedIndexesStopAtTheirEndKeys)
{
    TableSet tables;
    {
        // Names: first index at 2 (end key 999), second at the offset in word 0
        // (end key 2999).
        DataTableWriter w;
        w.SetHeader({DataTableWriter::IndexAt(1)});
        // The order of the AddIndex calls gives the numbers that IndexAt refers to: first is index
        // 0 and second is index 1, which is why the header names index 1.
        const int first = w.AddIndex(), second = w.AddIndex();
        w.AddIndexed(first, Words(36, {{0, 0}}), {{32, "Zero"}});
        w.AddIndexed(first, Words(36, {{0, 5}}), {{32, "Five"}});
        // A search has to stop at this key. The record with key 7 after it is intact and has a
        // text, yet asking for 7 must give null.
        w.AddIndexed(first, Words(36, {{0, 999}}));
        w.AddIndexed(first, Words(36, {{0, 7}}), {{32, "Hidden"}});  // behind the end
        w.AddIndexed(second, Words(36, {{0, 100}}), {{32, "Hundred"}});
        w.AddIndexed(second, Words(36, {{0, 2999}}));
        tables.Set(T_NAME, w.Build());
    }
    // Pairs of item id and kind. The first record is item 1 on purpose, since the fallback for
    // unknown ids below is recognised by reading id 1 back.
    tables.Items({{1, 3}, {3, 7}});
    tables.Items({{500, 9}}, T_ITEM2);
    // Record 0 has both a name and a help text, so the two getters can be told apart for an
    // unknown item: the name falls back to "Nothing", the help gives null and not "No help".
    tables.Set(T_ITTXT, KeyedTable({{Words(8, {{0, 0}}), {{4, "Nothing"}, {6, "No help"}}},
                                    {Words(8, {{0, 1}}), {{4, "Sword"}, {6, "A sword."}}}},
                                   9999, 8));
    tables.Set(T_ITTXT2, KeyedTable({{Words(8, {{0, 500}}), {{4, "Relic"}}}}, 9999, 8));

    // Both sides are held as strings, so null results and texts fit in one list and a failure
    // prints the label of its case.
    struct Case {
        const char* what;
        std::string got, expected;
    } cases[] = {
        {"name 5", Str(GetNameText(5, false)), "Five"},
        {"name 0", Str(GetNameText(0, false)), "Zero"},
        {"name behind the end key", Str(GetNameText(7, false)), "<null>"},
        {"name of the second index, first asked", Str(GetNameText(100, false)), "<null>"},
        {"name of the second index", Str(GetNameText(100, true)), "Hundred"},
        {"name 255", Str(GetNameText(255, false)), "<null>"},
        {"item name", Str(GetItemName(1)), "Sword"},
        {"second item text table", Str(GetItemName(500)), "Relic"},
        {"item without text: item 0's name", Str(GetItemName(77)), "Nothing"},
        {"item help", Str(GetItemHelp(1)), "A sword."},
        {"item without text: no help", Str(GetItemHelp(77)), "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // The kind is stored at byte 4 of the item record; item 3 was given kind 7.
    EXPECT_EQ(GetItemData(3)[4], 7);
    EXPECT_EQ(ReadWord(GetItemData(500)), 500);
    // Neither table: T_ITEM's first record, never null; out-of-block ids too.
    for (int id : {77, 9999, -1, 70000})
        EXPECT_EQ(ReadWord(GetItemData(id)), 1) << id;
    // Unlike GetItemData, this function has no fallback and lets a caller find out whether an item
    // exists. The end key 9999 does not count as an item either.
    EXPECT_EQ(FindItemData(77), nullptr);
    EXPECT_EQ(FindItemData(9999), nullptr);
}

TEST(DataTableLookup, PositionalIndexesAndTheirFallbacks)
{
    TableSet tables;
    tables.Set(T_MAGIC, PositionalTable({{Words(32, {{4, 1}}), {{28, "Fire"}, {30, "Burns."}}},
                                         {Words(32, {{4, 2}}), {{28, "Ice"}}},
                                         {Words(32, {{4, 3}}), {}}}));
    {
        // Status rows of characters 0 and 1; character 1's block ends after
        // two levels.
        DataTableWriter w;
        const int index = w.AddIndex();
        // 148 rows of 22 bytes cover levels 3 to 150. The row of level lv starts at 22 * (lv - 3)
        // and its word at offset 2 holds lv * 10, so a value read back shows which level was used.
        Rec rows0(22 * 148, 0);
        for (int lv = 3; lv <= 150; ++lv)
            PutW(rows0, 22 * (lv - 3) + 2, lv * 10);
        w.AddIndexed(index, rows0);
        // Only levels 3 and 4 exist here. Level 150 would be row 147 at offset 3234, far behind
        // these 44 bytes. The record must stay the last one added, or that offset could fall into
        // other data.
        Rec rows1(22 * 2, 0);
        PutW(rows1, 2, 77);
        w.AddIndexed(index, rows1);
        tables.Set(T_STATUS, w.Build());
    }
    tables.Set(T_SLTGET, EndedTable({Rec(SLTGET_RECORD_SIZE, 1), Rec(SLTGET_RECORD_SIZE, 2)}));
    tables.Set(T_CRFGET, EndedTable({Words(8, {{0, 0xFFFF}, {2, 0xFFFF}})}));
    // Both bytes of the marker word are equal, so looking at the first byte alone identifies the
    // record.
    tables.Set(T_GEC, EndedTable({Words(20, {{0, 0x0A0A}}), Words(20, {{0, 0x0B0B}})}));
    {
        DataTableWriter w;
        // The header word is the number of towns. The index gets three entries, so asking for town
        // 2 shows that the count decides and not the entries present.
        w.SetHeader({DataTableWriter::Word(2)});
        const int index = w.AddIndex();
        w.AddIndexed(index, Words(4, {{0, 11}}));
        w.AddIndexed(index, Words(4, {{0, 12}}));
        w.AddIndexed(index, Words(4, {{0, 13}}));  // past the count
        tables.Set(T_TOWN, w.Build());
    }
    tables.Set(T_MEMO, PositionalTable({{Words(6, {}), {{4, "Memo"}}}}));

    EXPECT_EQ(Str(GetMagicName(0)), "Fire");
    EXPECT_EQ(Str(GetMagicHelp(0)), "Burns.");
    EXPECT_EQ(GetMagicData(2)[4], 3);
    for (int id : {3, 4, -1, 1000, 40000})
        EXPECT_EQ(GetMagicData(id), nullptr) << id;

    // Reduces a status row to its marker word, or -1 when there is no row, which no stored marker
    // equals.
    auto row = [](int chr, int lv) { const BYTE* p = GetStatusData(chr, lv); return p ? ReadWord(p + 2) : -1; };
    // Levels outside the table are clamped: 200 reads the row of level 150 (1500) and 1 reads the
    // row of level 3 (30).
    EXPECT_EQ(row(0, 200), 1500);
    EXPECT_EQ(row(0, 1), 30);
    EXPECT_EQ(row(0, 90), 900);
    EXPECT_EQ(row(1, 3), 77);
    EXPECT_EQ(row(1, 150), -1);  // past the block
    EXPECT_EQ(row(19, 10), -1);
    EXPECT_EQ(row(-1, 10), -1);

    EXPECT_NE(GetSltGetData(1), nullptr);
    EXPECT_EQ(GetSltGetData(1)[0], 2);
    EXPECT_EQ(GetSltGetData(2), nullptr);   // the end marker
    EXPECT_EQ(GetSltGetData(9), nullptr);   // beyond it
    EXPECT_EQ(GetSltGetData(-1), nullptr);
    EXPECT_EQ(GetCraftGet(1), nullptr);
    // Trees beyond the index, or below 0: record 0.
    EXPECT_EQ(GetGearcoreTreeData(1)[0], 0x0B);
    EXPECT_EQ(GetGearcoreTreeData(2)[0], 0x0A);
    EXPECT_EQ(GetGearcoreTreeData(-3)[0], 0x0A);

    EXPECT_EQ(ReadWord(GetTownData(1)), 12);
    EXPECT_EQ(GetTownData(2), nullptr);
    EXPECT_EQ(GetTownData(-1), nullptr);

    EXPECT_EQ(Str(GetMemoText(0)), "Memo");
    SetMemoTableSelector(0);  // the second memo table is not loaded
    EXPECT_EQ(GetMemoData(0), nullptr);
    EXPECT_EQ(GetMemoText(0), nullptr);
    // The selector is kept outside this test's tables, so it is put back for whatever runs next.
    SetMemoTableSelector(1);
}

TEST(DataTableLookup, BattleSetsSearchTheirIndexes)
{
    TableSet tables;
    {
        DataTableWriter w;
        w.SetHeader({DataTableWriter::IndexAt(0)});
        const int index = w.AddIndex();
        // Set 7: info at record offset 10 (the fourth record), entry 0's value
        // word list at entry offset 32 points at the fifth record.
        Rec set7 = Words(16 + 48 * 2, {{0, 7}});
        w.AddIndexed(index, set7);
        w.Append(index, DataTableWriter::Word(0xFFFF));
        w.AddRecord(Words(4, {}), {{2, "Seven"}});
        w.AddRecord(Words(12, {{0, 0x1111}, {2, 0x2222}, {4, 0x3333}, {6, 0x4444}}));
        std::vector<uint8_t> b = w.Build();
        // Point the set's info and value offsets at the records behind it.
        const size_t recAt = ReadWord(b.data() + 2);
        const size_t infoAt = recAt + set7.size();
        const size_t valuesAt = infoAt + 4;
        b[recAt + 10] = static_cast<uint8_t>(infoAt);
        b[recAt + 11] = static_cast<uint8_t>(infoAt >> 8);
        b[recAt + 16 + 32] = static_cast<uint8_t>(valuesAt);
        b[recAt + 16 + 33] = static_cast<uint8_t>(valuesAt >> 8);
        // Word 44 of the entry leads to the entry data. Only its low byte is written, so valuesAt
        // has to stay below 256.
        b[recAt + 16 + 44] = static_cast<uint8_t>(valuesAt);
        tables.Set(T_BTSET1, b);
    }
    {
        // T_BTSET2: first index with 8 and 10000, second index with 10000.
        DataTableWriter w;
        w.SetHeader({DataTableWriter::IndexAt(0), DataTableWriter::IndexAt(1)});
        const int first = w.AddIndex(), second = w.AddIndex();
        w.AddIndexed(first, Words(16, {{0, 8}}));
        // A decoy: reading this record would give an info pointer 8 bytes into the block, while
        // the record in the second index gives the block's start.
        w.AddIndexed(first, Words(16, {{0, 10000}, {10, 8}}));  // info at 8 if this were searched
        w.Append(first, DataTableWriter::Word(0xFFFF));
        w.AddIndexed(second, Words(6, {{0, 10000}}));
        w.Append(second, DataTableWriter::Word(0xFFFF));
        tables.Set(T_BTSET2, w.Build());
    }
    // Offsets inside a set are relative to the table it came from, so the caller needs the block
    // as well as the set. Set 7 is in the first table, set 8 in the second.
    const BYTE* pBlock = nullptr;
    EXPECT_NE(GetBtlSet(7, &pBlock), nullptr);
    EXPECT_EQ(pBlock, GetTextTable(T_BTSET1).pData);
    EXPECT_NE(GetBtlSet(8, &pBlock), nullptr);
    EXPECT_EQ(pBlock, GetTextTable(T_BTSET2).pData);
    EXPECT_EQ(GetBtlSet(9), nullptr);
    EXPECT_EQ(Str(GetBtlSetName(7)), "Seven");
    // Value 1 is the second 32-bit number of the list, bytes 4 to 7. The words 0x3333 and 0x4444
    // combine with the low word first.
    EXPECT_EQ(GetBtlSetValue(7, 0, 0, 1), 0x44443333u);
    EXPECT_EQ(GetBtlSetValue(7, 0, 0, 2), 0u);   // past the block
    EXPECT_EQ(GetBtlSetValue(7, 5, 0, 0), 0u);   // entry past the block
    EXPECT_EQ(GetBtlSetEntryData(7, 0), GetTextTable(T_BTSET1).pData + ReadWord(GetBtlSetEntry(GetBtlSet(7), 0) + 44));
    // The set was built with entries 0 and 1, so 2 is the first index beyond them.
    EXPECT_EQ(GetBtlSetEntry(GetBtlSet(7), 2), nullptr);
    // 10000 comes from the second index only: its record there is 6 bytes,
    // its info offset (at 4) is 0, the block's start.
    EXPECT_EQ(GetBtlSetInfo(10000), GetTextTable(T_BTSET2).pData);
    {
        // Limits the capture to the two failing calls. The assertion on a non-empty log must come
        // before element 0 is read.
        CLogCapture log;
        EXPECT_EQ(GetBtlSetInfo(10001), nullptr);
        EXPECT_EQ(GetBtlSetName(10001), nullptr);
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries()[0], "Not find btlset\r\n");
    }
}

TEST(DataTableLookup, RowTablesBooksDropsTitlesAndChains)
{
    TableSet tables;
    {
        // Rows of 12 bytes with a 32-bit key at the front; the row with 0xFFFFFFFF ends the table.
        Rec b(12 * 3, 0);
        PutD(b, 0, 0x20001);
        PutD(b, 12, 0x20002);
        PutD(b, 24, 0xFFFFFFFF);
        tables.Set(T_BOOK00, b);
    }
    {
        // Rows of 28 bytes keyed by their first word, ended by 9999.
        Rec d(28 * 2, 0);
        PutW(d, 0, 40);
        PutW(d, 28, 9999);
        tables.Set(T_DROPIT, d);
    }
    {
        // Rows of 8 bytes keyed by a single byte, ended by 255.
        Rec m(8 * 2, 0);
        PutB(m, 0, 3);
        PutB(m, 8, 255);
        tables.Set(T_MMT, m);
    }
    {
        DataTableWriter w;
        w.SetHeader({DataTableWriter::IndexAt(0), DataTableWriter::IndexAt(1), DataTableWriter::IndexAt(2)});
        const int recs = w.AddIndex(), names = w.AddIndex(), helps = w.AddIndex();
        w.AddIndexed(recs, Words(2, {{0, 0x55}}));
        // This record serves to bring the text into the block. The name index is later pointed
        // straight at the text, not at this record.
        w.AddRecord(Words(2, {}), {{0, "Title"}});
        std::vector<uint8_t> b;
        w.Append(names, DataTableWriter::Word(0));
        w.Append(helps, DataTableWriter::Word(0xFFF0));  // past the block
        // "Title" and its closing zero are the last 6 bytes of the block. Anything appended behind
        // them would break this offset.
        b = w.Build();
        // Point name 0 at the text behind the records.
        const size_t text = b.size() - 6;
        // Header word 1 holds the position of the name index, whose first entry is overwritten
        // with the text's offset.
        const size_t nameAt = ReadWord(b.data() + 2);
        b[nameAt] = static_cast<uint8_t>(text);
        b[nameAt + 1] = static_cast<uint8_t>(text >> 8);
        tables.Set(T_TITLE, b);
    }
    {
        // Chain: rows at the offset in word 2; sub-records at offsets in rows.
        Rec c(64, 0);
        PutW(c, 4, 16);      // rows from 16
        PutW(c, 16, 48);     // row 0, index 0 -> 48
        PutW(c, 16 + 8, 50); // row 0, kind other, index 0 -> word 4 of the row
        PutW(c, 32, 52);     // the word 16 bytes after row 0
        PutW(c, 48 + 2, 9);  // sub-record value 0
        tables.Set(T_CHAIN, c);
    }
    EXPECT_EQ(ReadDword(GetBookData(0x20002)), 0x20002u);
    EXPECT_EQ(GetBookData(0x20003), nullptr);
    int pos = -1;
    EXPECT_NE(GetDropItemData(40, &pos), nullptr);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(GetDropItemData(41), nullptr);
    EXPECT_NE(FindMmtData(3), nullptr);
    EXPECT_EQ(FindMmtData(4), nullptr);
    EXPECT_EQ(GetTitleData(0)[0], 0x55);
    EXPECT_EQ(Str(GetTitleName(0)), "Title");
    EXPECT_EQ(GetTitleHelp(0), nullptr);
    // The index entry for title 200 would itself lie behind this small block.
    EXPECT_EQ(GetTitleName(200), nullptr);

    const BYTE* base = GetTextTable(T_CHAIN).pData;
    // The third argument chooses the word of the row that holds the offset. With row 0 at 16, kind
    // 0 reads the word at 16 (48), kind 3 the one at 24 (50) and kind 8 the one at 32 (52).
    EXPECT_EQ(GetChainLink(0, 0, 0), base + 48);
    EXPECT_EQ(GetChainLink(0, 0, 3), base + 50);
    EXPECT_EQ(GetChainLink(0, 0, 8), base + 52);
    EXPECT_EQ(GetChainLink(0, 1, 0), nullptr);    // offset 0
    EXPECT_EQ(GetChainLink(50, 0, 0), nullptr);   // row past the block
    // The first value byte sits 2 bytes into the sub-record; 255 stands for "no value". From base
    // + 62 it would be at 64, exactly the end of the 64-byte block.
    EXPECT_EQ(GetChainValue(base + 48, 0), 9);
    EXPECT_EQ(GetChainValue(nullptr, 0), 255);
    EXPECT_EQ(GetChainValue(base + 62, 0), 255);  // the value lies past the block
    EXPECT_EQ(GetChainSubRecord(nullptr, 0), nullptr);
    // Follows the offset stored at the given place: the word at 16 is 48. The word at 2 is 0, and
    // an offset of 0 means no link.
    EXPECT_EQ(GetChainData(base + 16), base + 48);
    EXPECT_EQ(GetChainData(base + 2), nullptr);
}

TEST(DataTableLookup, OffsetsAndTextsPastTheBlockGiveNull)
{
    TableSet tables;
    // Item texts: a text offset past the block, a text running to the end
    // without its zero, and an index entry pointing past the block.
    std::vector<uint8_t> b = KeyedTable({{Words(8, {{0, 1}, {4, 0x7000}}), {}},
                                         {Words(8, {{0, 2}}), {}},
                                         {Words(8, {{0, 3}}), {{4, "Fine"}}}},
                                        9999, 8);
    // The index starts at the beginning of this table, so the word at 2 is the entry of the second
    // record, item 2.
    const size_t rec2 = ReadWord(b.data() + 2);
    b.push_back('x');  // an unterminated text at the very end
    // The name offset now points at the lone last byte. It is inside the block, but no zero
    // follows, so reading it as a string would run out of the block.
    b[rec2 + 4] = static_cast<uint8_t>(b.size() - 1);
    b[rec2 + 5] = static_cast<uint8_t>((b.size() - 1) >> 8);
    tables.Set(T_ITTXT, b);
    EXPECT_EQ(GetItemName(1), nullptr);
    EXPECT_EQ(GetItemName(2), nullptr);
    EXPECT_EQ(Str(GetItemName(3)), "Fine");

    std::vector<uint8_t> broken = b;
    broken[0] = 0xF0;  // first index entry far outside
    broken[1] = 0xFF;
    tables.Set(T_ITTXT, broken);
    // Record 3 and its index entry are intact, but a search that meets the bad first entry ends
    // without reaching them.
    EXPECT_EQ(GetItemTextData(3), nullptr);
    // A block too short for a whole record.
    tables.Set(T_ITEM, {0x02, 0x00, 0x01, 0x00, 0x05});
    // The index leads to offset 2, where id 1 matches, but only 3 bytes are left there. A matching
    // key is not enough; the whole record must fit.
    EXPECT_EQ(GetItemData(1), nullptr);
    EXPECT_EQ(GetItemKind(1), ITEM_KIND_NONE);
    // No tables at all.
    ClearTextTables();
    EXPECT_EQ(GetItemName(1), nullptr);
    EXPECT_EQ(GetStatusData(0, 10), nullptr);
    // Even getters that normally fall back to record 0 must give null when there is no block to
    // fall back to.
    EXPECT_EQ(GetGearcoreTreeData(0), nullptr);
    EXPECT_EQ(GetQuestName(0), nullptr);
}

TEST(DataTableLookup, WindowsReadTheTablesThroughTheLookup)
{
    TableSet tables;
    tables.Items({{3, 7}, {601, ITEM_KIND_QUARTZ}, {602, ITEM_KIND_QUARTZ}, {699, ITEM_KIND_QUARTZ}});
    tables.Set(T_ITTXT, KeyedTable({{Words(8, {{0, 3}}), {{4, "Sword"}, {6, "A plain sword."}}},
                                    {Words(8, {{0, 601}}), {{4, "Quartz"}, {6, "Raises defence."}}}},
                                   9999, 8));
    // Quartz records are numbered from 1, and item 601 belongs to record 1. Its first number, 2,
    // selects the icon; the 5 and the 1 in the list appear again in the help text below. Item 699
    // has no record here.
    tables.Quartz({{1, {2, {0, 0, 5, 0, 0, 0, 1}}}, {2, {6, {}}}});
    tables.Set(T_MAGIC, PositionalTable({{Words(32, {}), {}},
                                         {Words(32, {{4, 3}}), {{30, "Fire art."}}}}));
    {
        // Record 1 belongs to magic 1. The 4 at offset 6 is the number shown in the magic help.
        std::vector<std::pair<Rec, Texts>> recs = {{Words(16, {{0, 1}, {6, 4}}), {}},
                                                   {Words(16, {{0, 999}}), {}}};
        tables.Set(T_MAGQRT, PositionalTable(recs));
    }
    InstallDataTableLookup();
    WindowGameFlagsA() = 0;
    const ITableLookup& t = GetTableLookup();
    EXPECT_EQ(t.GetItemKind(3), 7);
    // Through this interface a missing item is reported as -1, although GetItemData would hand out
    // the first record, whose kind is 7.
    EXPECT_EQ(t.GetItemKind(4), -1);
    EXPECT_EQ(t.GetMagicElement(1), 3);
    EXPECT_EQ(t.GetMagicElement(5), -1);
    EXPECT_EQ(GetItemIcon(3), 7);
    EXPECT_EQ(GetItemIcon(601), GetQuartzIcon(2));
    EXPECT_EQ(GetItemIcon(699), 0);  // quartz without a quartz record

    // Returns the built text, or a marker when nothing was built, in which case the uninitialised
    // buffer is not read. The checks use mode 7 with item ids and mode 1 with a magic id.
    auto help = [](int mode, int id) {
        char sz[HELP_TEXT_SIZE];
        return BuildHelpText(mode, 0, id, sz, sizeof(sz)) == EHelpText::None ? std::string("<none>") : std::string(sz);
    };
    EXPECT_EQ(help(7, 3), "A plain sword.");
    EXPECT_EQ(help(7, 601), "【属性:#91I火 属性値:#187I5 #191I1 】\nRaises defence.");
    EXPECT_EQ(help(1, 1), "【#58I火: #187I4 】Fire art.");
    // The installed lookup is global and would otherwise stay in place after this test's tables
    // are gone.
    SetTableLookup(nullptr);
}

// Start-up loads every table from archive 0x22 behind each other.
struct TableLoadTest : ::testing::Test {
    std::string folder, savedProgramDir;
    // The archive code is given raw pointers into these buffers, so they must live, without being
    // resized, until TearDown takes the pointers back.
    std::vector<BYTE> dirTable = std::vector<BYTE>(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> readBuffer = std::vector<BYTE>(1 << 20);
    std::vector<BYTE> area = std::vector<BYTE>(WORK_TEXT_TABLE_SIZE);
    testkit::ArchiveWriter w;

    void SetUp() override
    {
        folder = testkit::MakeGameFolder();
        savedProgramDir = g_szProgramDir;
        // The directory is stored with a trailing backslash. The old value was copied just before,
        // because this overwrites the global buffer.
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(folder).c_str());
        g_pTextTable = area.data();
    }
    // Undoes SetUp and Mount. The tables and both work area pointers are dropped here, before the
    // fixture's vectors are destroyed, so no global is left pointing into freed memory.
    void TearDown() override
    {
        ClearTextTables();
        g_pTextTable = nullptr;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", savedProgramDir.c_str());
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }
    // Call it after w has its final contents: the files are written first, then the buffers are
    // registered, and only then are the directories read into them.
    void Mount()
    {
        w.Write(folder);
        SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), static_cast<DWORD>(readBuffer.size()));
        LoadArchiveDirs();
    }
};

TEST_F(TableLoadTest, LoadsEveryTableAndHandsOverThePlayersTables)
{
    std::map<int, std::vector<uint8_t>> blocks;
    blocks[EntryIndex(GetTextTableEntryId(T_ITEM))] = KeyedTable({{ItemRecord({42, 5}), {}}}, 9999, ITEM_RECORD_SIZE);
    // Three rows of 12 bytes. The copy limit is at offset 2 of a row, so byte 14 belongs to sound
    // 1, and sound 3 is the first one outside the table.
    std::vector<uint8_t> se(12 * 3, 0);
    se[12 + 2] = 4;  // SE 1 may sound four times
    blocks[EntryIndex(GetTextTableEntryId(T_SE))] = se;
    // Rows of 16 bytes with the id at the front and the name from offset 4.
    std::vector<uint8_t> bgm(16 * 2, 0);
    bgm[0] = 7;
    bgm[4] = 'B';
    blocks[EntryIndex(GetTextTableEntryId(T_BGMTBL))] = bgm;
    blocks[EntryIndex(GetTextTableEntryId(T_FACE))] = std::vector<uint8_t>(4 * 5, 0);
    // An odd size before the face table: it still starts aligned.
    blocks[EntryIndex(GetTextTableEntryId(T_MMT))] = std::vector<uint8_t>(7, 0xFF);
    testkit::AddTableArchive(w, blocks);
    Mount();
    CLogCapture log;
    // The captured log is printed on failure. Going on without loaded tables would make the later
    // checks read through null pointers.
    ASSERT_TRUE(LoadTextTables()) << ::testing::PrintToString(log.Entries());
    EXPECT_EQ(ReadWord(GetItemData(42)), 42);
    EXPECT_EQ(GetItemKind(42), 5);
    for (int i = 0; i < TEXT_TABLE_COUNT; ++i) {
        const STableView& t = GetTextTable(static_cast<ETextTable>(i));
        EXPECT_GE(t.pData, area.data());
        EXPECT_LE(t.pData + t.dwSize, area.data() + WORK_TEXT_TABLE_LIMIT);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t.pData) % 4, 0u) << i;
    }
    // The free position lies behind the last table, aligned, and is the
    // area's start again once the tables are forgotten.
    const STableView& last = GetTextTable(static_cast<ETextTable>(TEXT_TABLE_COUNT - 1));
    BYTE* pFree = GetTextTableFreePos();
    EXPECT_GE(pFree, last.pData + last.dwSize);
    // Rounding up to a multiple of 4 adds at most 3 bytes, so a free position 4 or more bytes
    // behind the last table would mean wasted space.
    EXPECT_LT(pFree, last.pData + last.dwSize + 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pFree) % 4, 0u);
    // No separate set-up call is made for the sound and music tables; a successful LoadTextTables
    // is enough for their lookups to work.
    ASSERT_NE(GetSeEntry(1), nullptr);
    EXPECT_EQ(GetSeEntry(1)->wMaxCopies, 4);
    EXPECT_EQ(GetSeEntry(3), nullptr);
    ASSERT_NE(FindBgmEntry(7), nullptr);
    EXPECT_EQ(FindBgmEntry(7)->szName[0], 'B');
}

TEST_F(TableLoadTest, FailsWhenATableIsMissingOrTheTablesPassTheLimit)
{
    {
        testkit::ArchiveWriter only;
        std::map<int, std::vector<uint8_t>> blocks;
        testkit::AddTableArchive(only, blocks);
        only.SetHeaderCount(0x22, 0x11);  // the tables from entry 0x11 on are missing
        // Mount writes the fixture's writer, so the locally built archive has to be copied into it
        // first.
        w = only;
        Mount();
        CLogCapture log;
        DWORD dwFailed = 0;
        EXPECT_FALSE(LoadTextTables(&dwFailed));
        // The id combines the archive number in the high word with the entry number in the low
        // word: archive 0x22, entry 0x31.
        EXPECT_EQ(dwFailed, 0x220031u) << "the first table in loading order that the directory lacks";
        // A failed load must not leave a partial set behind, neither in the table views nor in the
        // sound lookup.
        EXPECT_EQ(GetTextTable(T_NAME).pData, nullptr);
        EXPECT_EQ(GetSeEntry(0), nullptr);
    }
    {
        testkit::ArchiveWriter big;
        std::map<int, std::vector<uint8_t>> blocks;
        blocks[0x36] = {0xFF, 0xFF};
        // Leaves 100 bytes below the limit for all other tables and their alignment. Which table
        // is reported as failing depends on this margin and on the sizes of the others.
        blocks[0x31] = std::vector<uint8_t>(WORK_TEXT_TABLE_LIMIT - 100, 0x11);
        testkit::AddTableArchive(big, blocks);
        w = big;
        Mount();
        CLogCapture log;
        DWORD dwFailed = 0;
        EXPECT_FALSE(LoadTextTables(&dwFailed));
        EXPECT_EQ(dwFailed, 0x220005u) << "the last table, with which the whole passes the limit";
        EXPECT_EQ(GetTextTable(T_ITTXT).pData, nullptr);
        // The free position is back at the start of the area, so the space taken before the
        // failure is available again.
        EXPECT_EQ(GetTextTableFreePos(), area.data());
    }
    // No work area: nothing is read.
    g_pTextTable = nullptr;
    CLogCapture log;
    EXPECT_FALSE(LoadTextTables());
    EXPECT_EQ(GetTextTableFreePos(), nullptr);
}
