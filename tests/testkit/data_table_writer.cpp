/*
 * Builds binary game tables whose parts refer to each other by 16-bit offsets from the table's
 * start. DataTableWriter collects indexes and records under plain numbers, and Build turns those
 * into offsets once all the sizes are known. The cook, quest and memo tables go through it, adding
 * their records in number order with placeholders in the gaps, while the two book tables are
 * written byte by byte. AddTableArchive then packs finished tables into an archive.
 */
#include "testkit/data_table_writer.h"

#include <algorithm>
#include <stdexcept>

namespace testkit {

int DataTableWriter::AddIndex()
{
    m_indexes.emplace_back();
    return static_cast<int>(m_indexes.size()) - 1;
}

int DataTableWriter::AddRecord(std::vector<uint8_t> bytes, std::vector<std::pair<size_t, std::string>> texts)
{
    m_records.push_back({std::move(bytes), std::move(texts)});
    return static_cast<int>(m_records.size()) - 1;
}

std::vector<uint8_t> DataTableWriter::Bytes(size_t n, std::vector<std::pair<size_t, uint16_t>> words)
{
    std::vector<uint8_t> v(n, 0);
    for (const auto& [at, w] : words) {
        // Both bytes of the word must fit: in a 6-byte record the last valid position is 4.
        if (at + 2 > n)
            throw std::out_of_range("record word outside the record");
        v[at] = static_cast<uint8_t>(w);
        v[at + 1] = static_cast<uint8_t>(w >> 8);
    }
    return v;
}

std::vector<uint8_t> DataTableWriter::Build() const
{
    // Lay out: header, indexes, records, texts.
    size_t at = 2 * m_header.size();
    // Positions are fixed in a first pass, so that a header word or index entry can refer to
    // something laid out after it.
    std::vector<size_t> indexAt, recordAt;
    for (const auto& index : m_indexes) {
        indexAt.push_back(at);
        at += 2 * index.size();
    }
    for (const Rec& r : m_records) {
        recordAt.push_back(at);
        at += r.bytes.size();
    }
    // Ends where the records end; the texts are appended later, so their offsets never move what
    // is already placed.
    std::vector<uint8_t> out(at, 0);
    auto put = [&](size_t pos, size_t value) {
        if (value > 0xFFFF)
            throw std::out_of_range("table offset beyond 16 bits");
        out[pos] = static_cast<uint8_t>(value);
        out[pos + 1] = static_cast<uint8_t>(value >> 8);
    };
    // References to an index or record become its offset, and at() throws when the number was
    // never added. Any other kind is written as the literal value.
    auto resolve = [&](const Ref& r) -> size_t {
        switch (r.kind) {
        case Ref::Index:
            return indexAt.at(r.value);
        case Ref::Record:
            return recordAt.at(r.value);
        default:
            return r.value;
        }
    };
    for (size_t i = 0; i < m_header.size(); ++i)
        put(2 * i, resolve(m_header[i]));
    for (size_t k = 0; k < m_indexes.size(); ++k)
        for (size_t i = 0; i < m_indexes[k].size(); ++i)
            put(indexAt[k] + 2 * i, resolve(m_indexes[k][i]));
    for (size_t k = 0; k < m_records.size(); ++k) {
        const Rec& r = m_records[k];
        std::copy(r.bytes.begin(), r.bytes.end(), out.begin() + static_cast<long>(recordAt[k]));
        for (const auto& [field, text] : r.texts) {
            if (field + 2 > r.bytes.size())
                throw std::out_of_range("text field outside the record");
            // The offset is taken before the text is appended, and replaces whatever the record's
            // bytes held there. With one header word, one index entry and one 6-byte record at 4,
            // a text field at 4 puts the offset 10 into bytes 8 and 9.
            put(recordAt[k] + field, out.size());
            out.insert(out.end(), text.begin(), text.end());
            out.push_back(0);
        }
    }
    return out;
}

namespace {
// The highest entry index of the game's tables (the title table).
constexpr int kLastTableIndex = 0x36;
} // namespace

void AddTableArchive(ArchiveWriter& writer, const std::map<int, std::vector<uint8_t>>& tables,
                     const std::vector<uint8_t>& filler)
{
    // The empty check guards rbegin(), which has no element to give on an empty map. Each index
    // from 0 to last gets an entry, so the order of the entries follows the table numbers even
    // when a test supplies only a few.
    const int last = std::max(kLastTableIndex, tables.empty() ? -1 : tables.rbegin()->first);
    for (int i = 0; i <= last; ++i) {
        auto it = tables.find(i);
        const std::string name = "DT22_" + std::to_string(i) + ".TBL";
        writer.Add(0x22, name.substr(0, 8) + ".TBL", it == tables.end() ? filler : it->second);
    }
}

namespace {

void PutWord(std::vector<uint8_t>& r, size_t at, int v)
{
    r.at(at) = static_cast<uint8_t>(v);
    r.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> CookTable(const std::vector<CookRecipe>& recipes)
{
    int last = 0;
    for (const CookRecipe& c : recipes)
        last = std::max(last, c.recipe);
    DataTableWriter w;
    const int index = w.AddIndex();
    // Runs over all numbers, not just the given recipes, so that a record's place equals its
    // recipe number. An empty list still yields record 0, marked as unlisted.
    for (int n = 0; n <= last; ++n) {
        std::vector<uint8_t> r(46, 0);
        PutWord(r, 0, n);
        // The first match wins, so a second recipe with the same number is ignored.
        const auto it = std::find_if(recipes.begin(), recipes.end(), [n](const CookRecipe& c) { return c.recipe == n; });
        if (it == recipes.end()) {
            r[34] = 0x80;  // never listed
            w.AddIndexed(index, r);
            continue;
        }
        // Eight pairs of four bytes fill 2 to 33, right up to the flags at 34; a ninth pair would
        // overwrite them, so extra ones are dropped.
        for (size_t i = 0; i < it->pairs.size() && i < 8; ++i) {
            PutWord(r, 2 + 4 * i, it->pairs[i].first);
            PutWord(r, 4 + 4 * i, it->pairs[i].second);
        }
        PutWord(r, 34, it->flags);
        PutWord(r, 36, it->value);
        PutWord(r, 40, it->hp);
        w.AddIndexed(index, r, {{42, it->name}, {44, it->help}});
    }
    return w.Build();
}

std::vector<uint8_t> BookTable(const std::vector<BookRow>& rows)
{
    std::vector<uint8_t> out;
    auto dword = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Each row takes 12 bytes: two dwords, the text number and two bytes of zero.
    for (const BookRow& b : rows) {
        dword(b.id);
        dword(b.entry);
        out.push_back(static_cast<uint8_t>(b.text));
        out.push_back(static_cast<uint8_t>(b.text >> 8));
        out.push_back(0);
        out.push_back(0);
    }
    // The closing row has the same 12 bytes as the others, with all bits set in its id, so two
    // books make 36 bytes.
    dword(0xFFFFFFFF);
    out.resize(out.size() + 8, 0);
    return out;
}

std::vector<uint8_t> BookTextTable(const std::vector<std::string>& texts)
{
    // The offsets come first, one word per text: "ab" and "c" get 4 and 7, and the table ends at 9
    // bytes.
    std::vector<uint8_t> out(2 * texts.size(), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Only the start of a text has to fit in 16 bits; the last one may run past that.
        if (out.size() > 0xFFFF)
            throw std::out_of_range("book text offset beyond 16 bits");
        PutWord(out, 2 * i, static_cast<int>(out.size()));
        out.insert(out.end(), texts[i].begin(), texts[i].end());
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> QuestTable(const std::vector<QuestRecord>& quests)
{
    int last = 0;
    for (const QuestRecord& q : quests)
        last = std::max(last, q.index);
    DataTableWriter w;
    const int index = w.AddIndex();
    // Goes one past the highest index, where no quest can match, so the table always closes with a
    // record of id 999. Quests 0 and 2 give four records: 0, a blank with id 0, 2 and the closing
    // one.
    for (int n = 0; n <= last + 1; ++n) {
        const auto it = std::find_if(quests.begin(), quests.end(), [n](const QuestRecord& q) { return q.index == n; });
        if (it == quests.end()) {
            std::vector<uint8_t> r(22, 0);
            PutWord(r, 0, n == last + 1 ? 999 : 0);
            r[3] = 255;
            w.AddIndexed(index, r);
            continue;
        }
        // The record grows by one offset word per string, after the fixed 22 bytes: the third
        // string's offset sits at 26.
        std::vector<uint8_t> r(22 + 2 * it->strings.size(), 0);
        PutWord(r, 0, it->id);
        r[2] = it->kind;
        r[3] = it->picture;
        r[4] = it->sort;
        PutWord(r, 6, it->reward);
        std::vector<std::pair<size_t, std::string>> texts = {{18, it->name}, {20, it->text}};
        for (size_t i = 0; i < it->strings.size(); ++i)
            texts.push_back({22 + 2 * i, it->strings[i]});
        w.AddIndexed(index, r, texts);
    }
    return w.Build();
}

std::vector<uint8_t> MemoTable(const std::map<int, std::string>& memos, int count)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    // The table has exactly count records; memos numbered outside 0 to count - 1 are left out.
    for (int n = 0; n < count; ++n) {
        std::vector<uint8_t> r(6, 0);
        const auto it = memos.find(n);
        // A number without a memo keeps its place under id 999, and its text offset stays 0.
        PutWord(r, 0, it == memos.end() ? 999 : n);
        if (it == memos.end())
            w.AddIndexed(index, r);
        else
            w.AddIndexed(index, r, {{4, it->second}});
    }
    return w.Build();
}

} // namespace testkit
