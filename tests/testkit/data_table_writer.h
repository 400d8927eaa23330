// Builds data-table blocks as the game's table look-ups read them: header
// words, indexes of 16-bit record offsets (keyed by the record's first word
// or by position, with end markers), records, and zero-terminated texts
// reached by 16-bit offsets. Also packs tables into a data archive 0x22.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testkit/archive_writer.h"

namespace testkit {

class DataTableWriter {
public:
    // A word of the header or of an index: a literal, or the offset of an
    // index or record once the block is laid out.
    struct Ref {
        enum Kind { Literal, Index, Record } kind = Literal;
        uint32_t value = 0;
    };
    static Ref Word(uint16_t v) { return {Ref::Literal, v}; }
    static Ref IndexAt(int n) { return {Ref::Index, static_cast<uint32_t>(n)}; }
    static Ref RecordAt(int n) { return {Ref::Record, static_cast<uint32_t>(n)}; }

    // Words at the very start of the block (before any index).
    void SetHeader(std::vector<Ref> words) { m_header = std::move(words); }
    // A new, empty index; its number.
    int AddIndex();
    // A record laid out after every index, in the order added; texts are
    // appended after the records and their offsets written at the given
    // byte offsets of the record. Its number.
    int AddRecord(std::vector<uint8_t> bytes, std::vector<std::pair<size_t, std::string>> texts = {});
    // Index entries.
    void Append(int index, Ref entry) { m_indexes.at(index).push_back(entry); }
    // A record and its entry in the index.
    int AddIndexed(int index, std::vector<uint8_t> bytes, std::vector<std::pair<size_t, std::string>> texts = {})
    {
        const int r = AddRecord(std::move(bytes), std::move(texts));
        Append(index, RecordAt(r));
        return r;
    }

    std::vector<uint8_t> Build() const;

    // A record of n zero bytes with 16-bit words set at byte offsets.
    static std::vector<uint8_t> Bytes(size_t n, std::vector<std::pair<size_t, uint16_t>> words = {});

private:
    struct Rec {
        std::vector<uint8_t> bytes;
        std::vector<std::pair<size_t, std::string>> texts;
    };
    std::vector<Ref> m_header;
    std::vector<std::vector<Ref>> m_indexes;
    std::vector<Rec> m_records;
};

// T_COOK2: recipe n at position n (positions without a recipe get an
// unlisted record), ingredient pairs in words 1 to 16, flags at 34, the made
// item or CP at 36, HP at 40, name and help.
struct CookRecipe {
    int recipe = 0;
    std::vector<std::pair<int, int>> pairs;  // {item, count}
    uint16_t flags = 0;
    uint16_t value = 0;
    uint16_t hp = 0;
    std::string name;
    std::string help;
};
std::vector<uint8_t> CookTable(const std::vector<CookRecipe>& recipes);

// T_BOOK00 rows {id, text table entry, text index}, ended by id -1; a book
// text table: u16 offsets, then the texts.
struct BookRow {
    uint32_t id = 0;
    uint32_t entry = 0;
    uint16_t text = 0;
};
std::vector<uint8_t> BookTable(const std::vector<BookRow>& rows);
std::vector<uint8_t> BookTextTable(const std::vector<std::string>& texts);

// T_QUEST: record n at position n (position 0 and gaps get id 0), the
// last one followed by id 999. Strings are the step texts (investigations)
// or episode line, place, question, answer, contents, bonus and title.
struct QuestRecord {
    int index = 0;
    uint16_t id = 0;
    uint8_t kind = 0;
    uint8_t picture = 255;
    uint8_t sort = 0;
    uint16_t reward = 0;
    std::string name;
    std::string text;
    std::vector<std::string> strings;
};
std::vector<uint8_t> QuestTable(const std::vector<QuestRecord>& quests);

// T_MEMO: memo n at position n with its text; positions without a memo
// get id 999 (absent).
std::vector<uint8_t> MemoTable(const std::map<int, std::string>& memos, int count);

// Writes archive 0x22 holding the given tables by entry index (the low
// word of the entry id); every other index up to the last table of the
// game gets the filler block, so that every table loads.
void AddTableArchive(ArchiveWriter& writer, const std::map<int, std::vector<uint8_t>>& tables,
                     const std::vector<uint8_t>& filler = {0xFF, 0xFF, 0xFF, 0xFF});

} // namespace testkit
