// The magic and item tables of battles built in code (no test framework:
// the benchmarks use them too).
#include <cstdint>
#include <map>
#include <vector>

#include "script/data_table.h"
#include "testkit/battle_fixture.h"
#include "testkit/data_table_writer.h"

namespace testkit {

namespace {

void PutW(std::vector<uint8_t>& r, size_t at, int v)
{
    r.at(at) = static_cast<uint8_t>(v);
    r.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

} // namespace

std::vector<uint8_t> MagicRecord(int nNumber, const BtMagic& m)
{
    std::vector<uint8_t> r(MAGIC_RECORD_SIZE, 0);
    PutW(r, 0, nNumber);
    PutW(r, 2, m.flags);
    r[4] = static_cast<uint8_t>(m.element);
    r[5] = static_cast<uint8_t>(m.area);
    r[6] = static_cast<uint8_t>(m.kind1);
    r[7] = static_cast<uint8_t>(m.kind2);
    PutW(r, 8, m.reach);
    PutW(r, 10, m.size);
    PutW(r, 12, m.charge);
    PutW(r, 14, m.delay);
    PutW(r, 16, m.cost);
    PutW(r, 20, m.a1);
    PutW(r, 22, m.b1);
    PutW(r, 24, m.a2);
    PutW(r, 26, m.b2);
    PutW(r, 28, m.extra28);
    PutW(r, 30, m.extra30);
    return r;
}

std::vector<uint8_t> MagicTable(const std::map<int, BtMagic>& records)
{
    DataTableWriter w;
    const int index = w.AddIndex();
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
    auto record = [](const BtItem& it) {
        std::vector<uint8_t> r(ITEM_RECORD_SIZE, 0);
        PutW(r, 0, it.id);
        for (auto [at, v] : it.bytes)
            r.at(at) = static_cast<uint8_t>(v);
        for (auto [at, v] : it.words)
            PutW(r, at, v);
        return r;
    };
    w.AddIndexed(index, record(BtItem{}));
    for (const BtItem& it : items)
        w.AddIndexed(index, record(it));
    w.AddIndexed(index, record(BtItem{9999}));
    return w.Build();
}

}  // namespace testkit
