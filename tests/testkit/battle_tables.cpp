// The magic and item tables of battles built in code (no test framework:
// the benchmarks use them too).
#include <cstdint>
#include <map>
#include <vector>

#include "script/data_table.h"
#include "testkit/battle_fixture.h"
#include "testkit/bytes.h"
#include "testkit/data_table_writer.h"

namespace testkit {

// Byte fields keep only their low 8 bits, so an area of 300 would be stored as 44. Bytes 18 and 19
// are not written and stay zero.
std::vector<uint8_t> MagicRecord(int nNumber, const BtMagic& m)
{
    std::vector<uint8_t> r(MAGIC_RECORD_SIZE, 0);
    Set16At(r, 0, nNumber);
    Set16At(r, 2, m.flags);
    r[4] = static_cast<uint8_t>(m.element);
    r[5] = static_cast<uint8_t>(m.area);
    r[6] = static_cast<uint8_t>(m.kind1);
    r[7] = static_cast<uint8_t>(m.kind2);
    Set16At(r, 8, m.reach);
    Set16At(r, 10, m.size);
    Set16At(r, 12, m.charge);
    Set16At(r, 14, m.delay);
    Set16At(r, 16, m.cost);
    Set16At(r, 20, m.a1);
    Set16At(r, 22, m.b1);
    Set16At(r, 24, m.a2);
    Set16At(r, 26, m.b2);
    Set16At(r, 28, m.extra28);
    Set16At(r, 30, m.extra30);
    return r;
}

std::vector<uint8_t> MagicTable(const std::map<int, BtMagic>& records)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    // Gaps are filled so that a record's position equals its number: a map holding only key 5
    // gives six records. An empty map still gives record 0.
    const int last = records.empty() ? 0 : records.rbegin()->first;
    for (int n = 0; n <= last; ++n) {
        auto it = records.find(n);
        w.AddIndexed(index, MagicRecord(n, it == records.end() ? BtMagic{} : it->second));
    }
    return w.Build();
}

std::vector<uint8_t> ItemTable(const std::vector<BtItem>& items)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    // Bytes are written before words, so a word wins where the two overlap. A byte offset beyond
    // the record throws.
    auto record = [](const BtItem& it) {
        std::vector<uint8_t> r(ITEM_RECORD_SIZE, 0);
        Set16At(r, 0, it.id);
        for (auto [at, v] : it.bytes)
            r.at(at) = static_cast<uint8_t>(v);
        for (auto [at, v] : it.words)
            Set16At(r, at, v);
        return r;
    };
    w.AddIndexed(index, record(BtItem{}));
    // Items keep the order given; nothing sorts them or rejects a repeated id. The record with id
    // 9999 must stay last, as it ends the table.
    for (const BtItem& it : items)
        w.AddIndexed(index, record(it));
    w.AddIndexed(index, record(BtItem{9999}));
    return w.Build();
}

}  // namespace testkit
