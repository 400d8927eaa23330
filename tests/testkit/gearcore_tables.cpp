/*
 * Builds data tables in memory from plain test values. Each function lays out fixed-offset
 * records, adds them through one index of a DataTableWriter and returns the built bytes. The ends
 * differ: two tables close the index with the word 0xFFFF, one adds an end record, and the quartz
 * table has no end mark.
 */
#include "testkit/gearcore_tables.h"

#include <algorithm>

#include "script/data_table.h"
#include "testkit/data_table_writer.h"

namespace testkit {

namespace {

// Low byte first; a write past the record throws.
void Put16(std::vector<uint8_t>& r, size_t at, int v)
{
    r.at(at) = static_cast<uint8_t>(v);
    r.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> GecTable(const std::vector<GearcoreTree>& trees)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (const GearcoreTree& t : trees) {
        // Filled with 255, so unused slots of a line stay 255. No lines still gives room for one:
        // 18 bytes, with a count of 0.
        std::vector<uint8_t> r(10 + 8 * std::max<size_t>(t.lines.size(), 1), 255);
        for (size_t s = 0; s < 7; ++s)
            r[s] = t.restrict[s];
        r[7] = r[8] = 0;
        r[9] = static_cast<uint8_t>(t.lines.size());
        for (size_t l = 0; l < t.lines.size(); ++l)
            for (size_t k = 0; k < t.lines[l].size() && k < 8; ++k)
                r[10 + 8 * l + k] = t.lines[l][k];
        w.AddIndexed(index, r);
    }
    w.Append(index, DataTableWriter::Word(0xFFFF));
    return w.Build();
}

std::vector<uint8_t> SltGetTable(int nChrs, const std::function<uint16_t(int, int, int, int)>& cost,
                                 size_t nRecordBytes)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (int c = 0; c < nChrs; ++c) {
        std::vector<uint8_t> r(nRecordBytes, 0);
        for (int s = 0; s < 7; ++s)
            for (int l = 0; l < 3; ++l)
                for (int k = 0; k < 7; ++k) {
                    // Lines are 16 bytes apart and slots 52; the last cost (s 6, l 2, k 6) sits at
                    // 6 + 312 + 32 + 12 = 362, so a full record needs 364 bytes.
                    const size_t at = 6 + 52 * static_cast<size_t>(s) + 16 * static_cast<size_t>(l) + 2 * k;
                    // Costs that don't fit a shorter record are left out.
                    if (at + 2 <= r.size())
                        Put16(r, at, cost(c, s, l, k));
                }
        w.AddIndexed(index, r);
    }
    w.Append(index, DataTableWriter::Word(0xFFFF));
    return w.Build();
}

std::vector<uint8_t> QuartzTable(const std::vector<QuartzRecord>& records)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (const QuartzRecord& q : records) {
        std::vector<uint8_t> r(QUARTZ_RECORD_SIZE, 0);
        Put16(r, 0, q.element);
        for (size_t k = 0; k < 7; ++k) {
            // Costs fill bytes 4 to 17 and values 18 to 31; bytes 2 and 3 stay 0.
            Put16(r, 4 + 2 * k, q.costs[k]);
            Put16(r, 18 + 2 * k, q.values[k]);
        }
        w.AddIndexed(index, r);
    }
    return w.Build();
}

std::vector<uint8_t> MagQrtTable(const std::vector<ArtThreshold>& rows)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (const ArtThreshold& a : rows) {
        std::vector<uint8_t> r(MAGQRT_RECORD_SIZE, 0);
        Put16(r, 0, a.art);
        for (size_t k = 0; k < 7; ++k)
            Put16(r, 2 + 2 * k, a.need[k]);
        w.AddIndexed(index, r);
    }
    // The end mark takes a whole record, indexed like the others.
    w.AddIndexed(index, DataTableWriter::Bytes(MAGQRT_RECORD_SIZE, {{0, MAGQRT_END}}));
    return w.Build();
}

}  // namespace testkit
