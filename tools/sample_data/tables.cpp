// The 27 data tables: music, sound and face tables, a party of two with
// an NPC's name, their level rows, a few items, one place and the chapter
// titles; the others are filler blocks the sample never reads.
#include <cstring>

#include "core/bgm.h"
#include "core/sound_effect.h"
#include "sample_data.h"
#include "script/data_table.h"
#include "testkit/data_table_writer.h"

namespace sample {

namespace {

template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& records)
{
    std::vector<uint8_t> v(records.size() * sizeof(T));
    std::memcpy(v.data(), records.data(), v.size());
    return v;
}

std::vector<uint8_t> MusicTable()
{
    // Number, file, loops: the logo, the title, the field, the battle and
    // the dice board's select.
    const struct {
        int nNo;
        const char* pszName;
        bool bLoop;
    } pieces[] = {{184, "logo", false}, {200, "title", true}, {1, "field", true}, {2, "field", true},
                  {kBattleMusic, "battle", true}, {72, "dice", true}};
    std::vector<SBgmEntry> t;
    for (const auto& p : pieces) {
        SBgmEntry e{};
        e.nNo = p.nNo;
        std::strncpy(e.szName, p.pszName, sizeof(e.szName) - 1);
        e.byFlags = p.bLoop ? 1 : 0;
        t.push_back(e);
    }
    t.push_back(SBgmEntry{});
    return Bytes(t);
}

// Every sound number has a record; the first ones sound, in turn, the
// sample's few effects.
std::vector<uint8_t> SoundTable(const std::vector<uint32_t>& soundIds)
{
    constexpr int kNumbers = 2000, kSounding = 100;
    std::vector<SSeEntry> t(kNumbers, SSeEntry{});
    for (int n = 0; n < kSounding && !soundIds.empty(); ++n) {
        t[static_cast<size_t>(n)].wMaxCopies = 2;
        t[static_cast<size_t>(n)].dwEntryId = soundIds[static_cast<size_t>(n) % soundIds.size()];
        t[static_cast<size_t>(n)].wPreload = n < static_cast<int>(soundIds.size()) ? 1 : 0;
    }
    return Bytes(t);
}

using testkit::DataTableWriter;
using Rec = std::vector<uint8_t>;

void PutW(Rec& r, size_t at, int v)
{
    r.at(at) = static_cast<uint8_t>(v);
    r.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// A keyed table: one index of records, then the record holding the end key.
std::vector<uint8_t> Keyed(const std::vector<std::pair<Rec, std::string>>& recs, size_t textAt, uint16_t endKey,
                           size_t recordSize)
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (const auto& [r, text] : recs)
        w.AddIndexed(index, r, {{textAt, Sjis(text)}});
    w.AddIndexed(index, DataTableWriter::Bytes(recordSize, {{0, endKey}}));
    return w.Build();
}

// Names by character number, each with its chip sheet and pattern files
// (both looks the same) and its battle status block: character 8, whom a new game puts at the head of
// the party, and 9 wear the party's two sheets, 2 is the NPC; the second
// index is empty.
std::vector<uint8_t> NameTable()
{
    const struct {
        int nChr;
        const char* pszName;
        int nSheet;
        uint32_t dwStatus;
    } chrs[] = {{8, "ハル", 0, PartyStatusId(0)}, {9, "ナツ", 1, PartyStatusId(1)}, {2, "村人", 2, 0}};
    DataTableWriter w;
    w.SetHeader({DataTableWriter::IndexAt(1)});
    const int first = w.AddIndex(), second = w.AddIndex();
    for (const auto& c : chrs) {
        Rec r = DataTableWriter::Bytes(NAME_RECORD_SIZE, {{0, static_cast<uint16_t>(c.nChr)}});
        const uint32_t dwPicture = c.dwStatus ? CampPortraitId(c.nChr) : 0;
        const std::pair<size_t, uint32_t> files[] = {{4, ChrChipId(c.nSheet)}, {8, ChrChipId(c.nSheet)},
                                                     {12, ChrPatternId(c.nSheet)}, {16, ChrPatternId(c.nSheet)},
                                                     {20, c.dwStatus}, {28, dwPicture}};
        for (const auto& [at, id] : files) {
            PutW(r, at, static_cast<int>(id & 0xFFFF));
            PutW(r, at + 2, static_cast<int>(id >> 16));
        }
        w.AddIndexed(first, r, {{32, Sjis(c.pszName)}});
    }
    w.AddIndexed(first, DataTableWriter::Bytes(NAME_RECORD_SIZE, {{0, 999}}));
    w.AddIndexed(second, DataTableWriter::Bytes(NAME_RECORD_SIZE, {{0, 2999}}));
    return w.Build();
}

// Level rows of the playable characters: HP 10 per level, stats growing by one.
std::vector<uint8_t> StatusTable()
{
    constexpr int kPlayable = 19, kStats = 7;
    DataTableWriter w;
    const int index = w.AddIndex();
    for (int c = 0; c < kPlayable; ++c) {
        Rec rows(STATUS_ROW_SIZE * (STATUS_LEVEL_MAX - STATUS_LEVEL_MIN + 1), 0);
        for (int lv = STATUS_LEVEL_MIN; lv <= STATUS_LEVEL_MAX; ++lv) {
            const size_t at = STATUS_ROW_SIZE * static_cast<size_t>(lv - STATUS_LEVEL_MIN);
            PutW(rows, at + 2, lv * 10);
            PutW(rows, at + 4, 100 + lv);
            for (int k = 0; k < kStats; ++k)
                PutW(rows, at + 6 + 2 * static_cast<size_t>(k), lv + k);
        }
        w.AddIndexed(index, rows);
    }
    return w.Build();
}

// A few items: id, kind, stack limit and price, their names apart.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> ItemTables()
{
    const struct {
        int id, kind, price;
        const char* name;
    } items[] = {{1, 0, 10, "きずぐすり"}, {2, 0, 30, "どくけし"}, {3, 1, 100, "ぼう"}, {4, 2, 80, "ふく"}};
    std::vector<std::pair<Rec, std::string>> records, texts;
    for (const auto& it : items) {
        Rec r(ITEM_RECORD_SIZE, 0);
        PutW(r, 0, it.id);
        r[4] = static_cast<uint8_t>(it.kind);
        PutW(r, 30, 99);
        PutW(r, 32, it.price);
        records.emplace_back(r, "");
        Rec t(ITEM_TEXT_RECORD_SIZE, 0);
        PutW(t, 0, it.id);
        texts.emplace_back(t, it.name);
    }
    // The camp's and the cooking's: flags, use effect and bonuses.
    std::vector<SCampItem> more = CampItems();
    for (const SCampItem& it : CookingBookItems())
        more.push_back(it);
    for (const SCampItem& it : WorkshopItems())
        more.push_back(it);
    for (const SCampItem& it : more) {
        Rec r(ITEM_RECORD_SIZE, 0);
        PutW(r, 0, it.id);
        r[2] = static_cast<uint8_t>(it.flags);
        r[4] = static_cast<uint8_t>(it.kind);
        r[5] = static_cast<uint8_t>(it.effect);
        r[7] = static_cast<uint8_t>(it.sortKey);
        for (const auto& [at, v] : it.words)
            PutW(r, at, v);
        PutW(r, 30, 99);
        PutW(r, 32, it.price);
        records.emplace_back(r, "");
        Rec t(ITEM_TEXT_RECORD_SIZE, 0);
        PutW(t, 0, it.id);
        texts.emplace_back(t, it.name);
    }
    DataTableWriter w;
    const int index = w.AddIndex();
    for (const auto& [r, unused] : records)
        w.AddIndexed(index, r);
    w.AddIndexed(index, DataTableWriter::Bytes(ITEM_RECORD_SIZE, {{0, 9999}}));
    return {w.Build(), Keyed(texts, 4, 9999, ITEM_TEXT_RECORD_SIZE)};
}

// One place: a count, the offset of each record, a record of the name and
// the subtitle byte after it (none).
std::vector<uint8_t> TownTable()
{
    const std::string name = Sjis("サンプルの村");
    std::vector<uint8_t> v = {1, 0, 4, 0};
    v.insert(v.end(), name.begin(), name.end());
    v.push_back(0);
    v.push_back(0xFF);
    return v;
}

// Chapter titles: three lists (data, name, help) of one offset per title.
std::vector<uint8_t> TitleTable()
{
    const char* const titles[][2] = {{"序章", "はじまりの章"}, {"第一章", "サンプルの章"}};
    constexpr size_t kTitles = 2;
    std::vector<uint8_t> v(6 + 3 * 2 * kTitles, 0);
    auto word = [&v](size_t at, size_t x) {
        v[at] = static_cast<uint8_t>(x);
        v[at + 1] = static_cast<uint8_t>(x >> 8);
    };
    for (size_t list = 0; list < 3; ++list)
        word(2 * list, 6 + list * 2 * kTitles);
    for (size_t t = 0; t < kTitles; ++t) {
        word(6 + 2 * t, v.size());
        v.push_back(static_cast<uint8_t>(t));
        for (size_t k = 0; k < 2; ++k) {
            word(6 + (k + 1) * 2 * kTitles + 2 * t, v.size());
            const std::string text = Sjis(titles[t][k]);
            v.insert(v.end(), text.begin(), text.end());
            v.push_back(0);
        }
    }
    return v;
}

}  // namespace

void AddTables(SFolder& f, const std::vector<uint32_t>& faceIds, const std::vector<uint32_t>& soundIds)
{
    for (int t = 0; t < TEXT_TABLE_COUNT; ++t) {
        const ETextTable e = static_cast<ETextTable>(t);
        std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF};
        if (e == T_BGMTBL)
            bytes = MusicTable();
        else if (e == T_SE)
            bytes = SoundTable(soundIds);
        else if (e == T_FACE)
            bytes = Bytes(faceIds);
        else if (e == T_NAME)
            bytes = NameTable();
        else if (e == T_STATUS)
            bytes = StatusTable();
        else if (e == T_ITEM)
            bytes = ItemTables().first;
        else if (e == T_ITTXT)
            bytes = ItemTables().second;
        else if (e == T_TOWN)
            bytes = TownTable();
        else if (e == T_TITLE)
            bytes = TitleTable();
        else if (std::vector<uint8_t> t = CookingBookTable(e); !t.empty())
            bytes = std::move(t);
        else if (std::vector<uint8_t> w = WorkshopTable(e); !w.empty())
            bytes = std::move(w);
        char name[32];
        std::snprintf(name, sizeof(name), "DT22_T%02d.BIN", t);
        f.archives.Put(GetTextTableEntryId(e), name, bytes);
    }
}

}  // namespace sample
