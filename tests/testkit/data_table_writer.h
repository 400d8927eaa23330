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

// Writes archive 0x22 holding the given tables by entry index (the low
// word of the entry id); every other index up to the last table of the
// game gets the filler block, so that every table loads.
void AddTableArchive(ArchiveWriter& writer, const std::map<int, std::vector<uint8_t>>& tables,
                     const std::vector<uint8_t>& filler = {0xFF, 0xFF, 0xFF, 0xFF});

} // namespace testkit
