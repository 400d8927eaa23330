// Data tables for the game-state tests, built in code with the table
// writer and installed as the loaded tables for the fixture's lifetime.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "testkit/data_table_writer.h"

namespace scripttest {

using Rec = std::vector<uint8_t>;
using Texts = std::vector<std::pair<size_t, std::string>>;
using testkit::DataTableWriter;

inline void PutB(Rec& r, size_t at, int v) { r.at(at) = static_cast<uint8_t>(v); }
inline void PutW(Rec& r, size_t at, int v)
{
    r.at(at) = static_cast<uint8_t>(v);
    r.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void PutD(Rec& r, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        r.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// An item record (36 bytes): id, kind, equip class, stack limit, price,
// and any other bytes or words.
struct Item {
    int id = 0;
    int kind = 0;
    int limit = 99;
    int cls = 0;
    uint32_t price = 0;
    std::vector<std::pair<size_t, int>> bytes = {};
    std::vector<std::pair<size_t, int>> words = {};
};
inline Rec ItemRecord(const Item& it)
{
    Rec r(ITEM_RECORD_SIZE, 0);
    PutW(r, 0, it.id);
    PutB(r, 3, it.cls);
    PutB(r, 4, it.kind);
    PutW(r, 30, it.limit);
    PutD(r, 32, it.price);
    for (auto [at, v] : it.bytes)
        PutB(r, at, v);
    for (auto [at, v] : it.words)
        PutW(r, at, v);
    return r;
}

// A keyed table: index at 0, the records, then a record holding the end key.
inline std::vector<uint8_t> KeyedTable(const std::vector<std::pair<Rec, Texts>>& recs, int endKey, size_t recordSize)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (const auto& [r, t] : recs)
        w.AddIndexed(index, r, t);
    w.AddIndexed(index, DataTableWriter::Bytes(recordSize, {{0, static_cast<uint16_t>(endKey)}}));
    return w.Build();
}

// A positional table: index at 0 addressing the records by position.
inline std::vector<uint8_t> PositionalTable(const std::vector<std::pair<Rec, Texts>>& recs)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (const auto& [r, t] : recs)
        w.AddIndexed(index, r, t);
    return w.Build();
}

// An index at 0 ended by 0xFFFF.
inline std::vector<uint8_t> EndedTable(const std::vector<Rec>& recs)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (const Rec& r : recs)
        w.AddIndexed(index, r);
    w.Append(index, DataTableWriter::Word(0xFFFF));
    return w.Build();
}

// Installs blocks as the loaded tables; forgets them at the end.
class TableSet {
public:
    TableSet() { ClearTextTables(); }
    ~TableSet() { ClearTextTables(); }
    TableSet(const TableSet&) = delete;
    TableSet& operator=(const TableSet&) = delete;

    void Set(ETextTable e, std::vector<uint8_t> block)
    {
        m_Blocks[e] = std::move(block);
        SetTextTable(e, m_Blocks[e].data(), static_cast<DWORD>(m_Blocks[e].size()));
    }
    void Items(const std::vector<Item>& items, ETextTable e = T_ITEM)
    {
        std::vector<std::pair<Rec, Texts>> recs;
        for (const Item& it : items)
            recs.push_back({ItemRecord(it), {}});
        Set(e, KeyedTable(recs, 9999, ITEM_RECORD_SIZE));
    }
    // Quartz records: position q = item id - 600; element, element values.
    void Quartz(const std::map<int, std::pair<int, std::vector<int>>>& records)
    {
        std::vector<std::pair<Rec, Texts>> recs;
        const int last = records.empty() ? -1 : records.rbegin()->first;
        for (int q = 0; q <= last; ++q) {
            Rec r(QUARTZ_RECORD_SIZE, 0);
            auto it = records.find(q);
            if (it != records.end()) {
                PutW(r, 0, it->second.first);
                for (size_t k = 0; k < it->second.second.size(); ++k)
                    PutW(r, 18 + 2 * k, it->second.second[k]);
            }
            recs.push_back({r, {}});
        }
        Set(T_QUARTZ, PositionalTable(recs));
    }
    const std::vector<uint8_t>& Block(ETextTable e) { return m_Blocks.at(e); }

private:
    std::map<ETextTable, std::vector<uint8_t>> m_Blocks;
};

// Sound effects and messages of the rules, recorded.
struct NoticeRecorder {
    static inline NoticeRecorder* s_pCurrent = nullptr;
    std::vector<int> sounds;
    std::vector<std::string> messages;

    NoticeRecorder()
    {
        s_pCurrent = this;
        SetRuleNoticeHooks({[](int n) { s_pCurrent->sounds.push_back(n); },
                            [](const char* p) { s_pCurrent->messages.push_back(p); }});
    }
    ~NoticeRecorder()
    {
        SetRuleNoticeHooks({});
        s_pCurrent = nullptr;
    }
    void Clear()
    {
        sounds.clear();
        messages.clear();
    }
};

// Level rows of characters 0..18: maximum HP 10 x level, EP word 1000
// (never used: slot levels decide it), stats level + k for stat k.
inline std::vector<uint8_t> StatusTable()
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (int c = 0; c < PLAYABLE_CHR_COUNT; ++c) {
        Rec rows(STATUS_ROW_SIZE * 148, 0);
        for (int lv = 3; lv <= 150; ++lv) {
            const size_t at = STATUS_ROW_SIZE * (lv - 3);
            PutW(rows, at + 2, lv * 10);
            PutW(rows, at + 4, 1000);
            for (int k = 0; k < STAT_COUNT; ++k)
                PutW(rows, at + 6 + 2 * k, lv + k);
        }
        w.AddIndexed(index, rows);
    }
    return w.Build();
}

// Slot-level rows for characters 0..31: step j of slot s gives EP
// 10 x (j + 1) + s (halved when summed).
inline std::vector<uint8_t> SltGetTable()
{
    std::vector<Rec> recs;
    for (int c = 0; c < CHR_COUNT; ++c) {
        Rec r(SLTGET_RECORD_SIZE, 0);
        for (int s = 0; s < QUARTZ_SLOT_COUNT; ++s)
            for (int j = 0; j < 3; ++j)
                PutW(r, 52 * s + 16 * j + 6, 10 * (j + 1) + s);
        recs.push_back(r);
    }
    return EndedTable(recs);
}

// Names: record n carries key n, a chip id of 100 + n and the name
// "Name<n>".
inline std::vector<uint8_t> NameTable()
{
    DataTableWriter w;
    w.SetHeader({DataTableWriter::IndexAt(1)});
    const int first = w.AddIndex(), second = w.AddIndex();
    for (int n = 0; n < CHR_COUNT; ++n) {
        Rec r = DataTableWriter::Bytes(NAME_RECORD_SIZE, {{0, static_cast<uint16_t>(n)}, {4, static_cast<uint16_t>(100 + n)}});
        w.AddIndexed(first, r, {{32, "Name" + std::to_string(n)}});
    }
    w.AddIndexed(first, DataTableWriter::Bytes(NAME_RECORD_SIZE, {{0, 999}}));
    w.AddIndexed(second, DataTableWriter::Bytes(NAME_RECORD_SIZE, {{0, 2999}}));
    return w.Build();
}

// A zeroed live record (no new-game defaults) with the party given.
inline void ClearGameState(std::vector<int> party = {})
{
    std::memset(&g_GameState, 0, sizeof(g_GameState));
    for (DWORD& dw : g_GameState.m_dwParty)
        dw = CHR_NONE;
    for (size_t i = 0; i < party.size(); ++i)
        g_GameState.m_dwParty[i] = static_cast<DWORD>(party[i]);
    g_GameState.m_byRemoteChr = CHR_NONE;
}

} // namespace scripttest
