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
    std::vector<size_t> indexAt, recordAt;
    for (const auto& index : m_indexes) {
        indexAt.push_back(at);
        at += 2 * index.size();
    }
    for (const Rec& r : m_records) {
        recordAt.push_back(at);
        at += r.bytes.size();
    }
    std::vector<uint8_t> out(at, 0);
    auto put = [&](size_t pos, size_t value) {
        if (value > 0xFFFF)
            throw std::out_of_range("table offset beyond 16 bits");
        out[pos] = static_cast<uint8_t>(value);
        out[pos + 1] = static_cast<uint8_t>(value >> 8);
    };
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
    const int last = std::max(kLastTableIndex, tables.empty() ? -1 : tables.rbegin()->first);
    for (int i = 0; i <= last; ++i) {
        auto it = tables.find(i);
        const std::string name = "DT22_" + std::to_string(i) + ".TBL";
        writer.Add(0x22, name.substr(0, 8) + ".TBL", it == tables.end() ? filler : it->second);
    }
}

} // namespace testkit
