/*
 * Serialises battle records into little-endian byte blocks and packs such blocks into archives.
 * The builders append fields in order; where an offset points to data that comes later, they leave
 * a placeholder word, remember its position and patch it once the data's place is known. Offsets
 * are 16-bit and count from the start of the block, so a block has to stay below 64 KB for them to
 * be right.
 */
#include "testkit/battle_data_writer.h"

#include <cstdio>

#include "testkit/bytes.h"

namespace testkit {

namespace {

// An empty string gives a single zero byte, which ChrDataBytes uses to end its name lists.
void PutText(std::vector<uint8_t>& v, const std::string& s)
{
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
}

// Patches a word that is already in v; it doesn't grow the vector.
void Set16(std::vector<uint8_t>& v, size_t at, uint16_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

// Appends 44 bytes. Level and HP are parameters because the normal and the eased section differ in
// them, while the other values come from s in both.
void PutValues(std::vector<uint8_t>& v, const BtStatus& s, uint16_t level, uint32_t maxHp, uint32_t hp)
{
    Put16(v, level);
    Put32(v, maxHp);
    Put32(v, hp);
    Put16(v, s.maxEp);
    Put16(v, s.ep);
    Put16(v, s.cpCap);
    Put16(v, s.cp);
    Put16(v, s.spd);
    Put16(v, s.word24);
    Put16(v, s.mov);
    for (uint16_t x : s.stats)
        Put16(v, x);
    Put16(v, s.word40);
    Put16(v, s.word42);
    Put16(v, s.exp);
    Put16(v, s.word46);
}

// Writes a count byte and n entries of 24 bytes. Entry 2 of table 1 starts with 02 A1, so an entry
// can be told by its table and position.
void PutTable(std::vector<uint8_t>& v, int n, int table)
{
    v.push_back(uint8_t(n));
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> e(24, 0);
        e[0] = uint8_t(i);
        e[1] = uint8_t(0xA0 + table);
        v.insert(v.end(), e.begin(), e.end());
    }
}

} // namespace

std::vector<uint8_t> StatusBlockBytes(const BtStatus& s)
{
    std::vector<uint8_t> v;
    Put32(v, s.chrData);
    PutValues(v, s, s.level, s.maxHp, s.hp);
    Put16(v, s.aiType);
    Put16(v, s.scale);
    // These three bytes, like the other literals further down, are fixed and can't be set through
    // BtStatus.
    v.push_back(1);
    v.push_back(2);
    v.push_back(3);
    Put16(v, s.flags);
    Put16(v, s.flags2);
    Put16(v, s.dispFlags);
    Put16(v, s.dispFlags2);
    Put16(v, 0x6363);
    v.push_back(0x65);
    Put32(v, uint32_t(s.size));
    for (int32_t x : {1000, 2000, -3000})
        Put32(v, uint32_t(x));
    for (uint8_t b : {10, 20, 240, 250})
        v.push_back(b);
    Put32(v, s.symbol);
    Put32(v, s.resist);
    for (int i = 0; i < 11; ++i)
        v.push_back(uint8_t(94 + i));
    for (uint16_t r : s.rates)
        Put16(v, r);
    for (uint8_t k : s.kiral)
        v.push_back(k);
    Put16(v, s.drop[0]);
    Put16(v, s.drop[1]);
    v.push_back(s.dropRate[0]);
    v.push_back(s.dropRate[1]);
    for (uint16_t e : s.equip)
        Put16(v, e);
    for (uint16_t g : s.gems)
        Put16(v, g);
    // The area always takes 32 bytes. A 24-byte attackEntry leaves bytes 24 to 31 with the pattern
    // D8 to DF; anything past 32 bytes is ignored.
    for (int i = 0; i < 32; ++i)
        v.push_back(i < int(s.attackEntry.size()) ? s.attackEntry[size_t(i)] : uint8_t(0xC0 + i));
    PutTable(v, s.magic, 0);
    PutTable(v, s.craft, 1);
    PutTable(v, s.zcraft, 2);
    // The override changes only the stored count; the actions written below are still those in
    // s.own.
    v.push_back(uint8_t(s.ownCountOverride >= 0 ? s.ownCountOverride : int(s.own.size())));
    std::vector<size_t> areaField;
    for (const BtOwnAction& a : s.own) {
        Put16(v, a.number);
        Put16(v, 0);
        v.push_back(0);
        v.push_back(a.area);
        v.push_back(0);
        v.push_back(0);
        // Position of the first of the ten words below. One position is kept per action, whatever
        // its area, so that areaField and s.own share their indexes.
        areaField.push_back(v.size());
        for (int i = 0; i < 10; ++i)
            Put16(v, 0);
        PutText(v, a.name);
        PutText(v, a.help);
    }
    for (uint8_t b : s.aiParam)
        v.push_back(b);
    v.push_back(0);
    PutText(v, s.name);
    PutText(v, s.text2);
    // Placeholder for the offset of the eased section; it stays 0 when there is none.
    const size_t easedField = v.size();
    Put16(v, 0);
    for (size_t i = 0; i < s.own.size(); ++i) {
        const BtOwnAction& a = s.own[i];
        if (a.area != 16)
            continue;
        // The offset points at the 32-bit size, which comes right before the area data.
        Set16(v, areaField[i], uint16_t(v.size()));
        Put32(v, a.areaSizeOverride >= 0 ? uint32_t(a.areaSizeOverride) : uint32_t(a.areaData.size()));
        v.insert(v.end(), a.areaData.begin(), a.areaData.end());
    }
    if (s.eased) {
        // An override of 0 means the real offset, so a stored 0 can't be forced this way.
        Set16(v, easedField, s.easedOffsetOverride ? s.easedOffsetOverride : uint16_t(v.size()));
        PutValues(v, s, s.easedLevel, s.easedMaxHp, s.easedHp);
        Put16(v, s.easedDrop[0]);
        Put16(v, s.easedDrop[1]);
        // The eased section has its own drop items but repeats the drop rates of the normal one.
        v.push_back(s.dropRate[0]);
        v.push_back(s.dropRate[1]);
    }
    return v;
}

std::vector<uint8_t> ChrDataBytes(const BtChrData& c)
{
    // Room for three offsets, patched below: the entry table at 0, the anchors at 2 and the frame
    // names at 4. The last stays 0 without frames.
    std::vector<uint8_t> v(6, 0);
    for (const auto& [chip, pat] : c.chips) {
        Put32(v, chip);
        Put32(v, pat);
    }
    // Stops before the end mark, with all three offsets still 0.
    if (c.unendedChips)
        return v;
    Put32(v, 0xFFFFFFFF);
    for (const std::string& m : c.models)
        PutText(v, m);
    PutText(v, "");
    Set16(v, 2, uint16_t(v.size()));
    v.insert(v.end(), c.anchors, c.anchors + 16);
    if (!c.frames.empty()) {
        Set16(v, 4, uint16_t(v.size()));
        v.push_back(uint8_t(c.frames.size()));
        for (const std::string& f : c.frames)
            PutText(v, f);
        PutText(v, "");
    }
    Set16(v, 0, uint16_t(v.size()));
    // All entries point at the single byte behind the table: a table at 100 with 40 entries gives
    // 180.
    const size_t endByte = v.size() + 2 * size_t(c.entries);
    for (int i = 0; i < c.entries; ++i)
        Put16(v, uint16_t(endByte));
    v.push_back(0);
    return v;
}

// Lays out a word holding the index position (2), the index, and then per set a fixed record
// followed by its placement lists, info block and map name.
std::vector<uint8_t> BtSetTable(const std::vector<BtSet>& sets)
{
    constexpr size_t kRecord = 16 + 48 * 4;
    std::vector<uint8_t> v;
    Put16(v, 2);
    const size_t index = v.size();
    // One slot more than there are sets; the last keeps 0xFFFF as the end of the index.
    for (size_t i = 0; i <= sets.size(); ++i)
        Put16(v, 0xFFFF);
    for (size_t i = 0; i < sets.size(); ++i) {
        const BtSet& s = sets[i];
        const size_t rec = v.size();
        Set16(v, index + 2 * i, uint16_t(rec));
        // Room for four monster sets is reserved even if fewer are given. From here on v grows
        // behind the record, so its fields are reached by offset, as a pointer could be left
        // dangling.
        v.resize(rec + kRecord, 0);
        Set16(v, rec, uint16_t(s.id));
        Set16(v, rec + 2, s.flags);
        for (int w = 0; w < 4; ++w)
            v[rec + 12 + w] = s.weights[w];
        for (size_t m = 0; m < s.sets.size() && m < 4; ++m) {
            const BtMonsterSet& ms = s.sets[m];
            const size_t e = rec + 16 + 48 * m;
            for (int k = 0; k < 8; ++k)
                for (int b = 0; b < 4; ++b)
                    v[e + 4 * k + b] = uint8_t(ms.ids[k] >> (8 * b));
            for (int b = 0; b < 4; ++b)
                v[e + 36 + b] = uint8_t(ms.music >> (8 * b));
            for (int t = 0; t < 2; ++t) {
                // The normal list's offset goes to byte 32 of the entry and the caught-from-behind
                // one to byte 34. The lists are written even when a bad offset is stored.
                Set16(v, e + 32 + 2 * t, s.badPlacement ? 0xFFF0 : uint16_t(v.size()));
                for (uint32_t x : t ? ms.back : ms.place)
                    Put32(v, x);
            }
        }
        Set16(v, rec + 10, s.badInfo ? 0xFFF0 : uint16_t(v.size()));
        const size_t info = v.size();
        v.push_back(0);
        v.push_back(s.clearColour);
        Put16(v, 0);
        Set16(v, info + 2, s.badName ? 0xFFF0 : uint16_t(v.size()));
        PutText(v, s.map);
    }
    return v;
}

std::vector<uint8_t> NameTable(const std::map<int, std::pair<uint32_t, uint32_t>>& statusIds)
{
    std::vector<uint8_t> v;
    Put16(v, 0);  // no second index
    const size_t index = v.size();
    // The slot past the last record keeps 999; the others are overwritten with record offsets.
    for (size_t i = 0; i <= statusIds.size(); ++i)
        Put16(v, 999);
    size_t i = 0;
    for (const auto& [chr, ids] : statusIds) {
        Set16(v, index + 2 * i++, uint16_t(v.size()));
        const size_t rec = v.size();
        v.resize(rec + 36, 0);
        Set16(v, rec, uint16_t(chr));
        for (int b = 0; b < 4; ++b) {
            v[rec + 20 + b] = uint8_t(ids.first >> (8 * b));
            v[rec + 24 + b] = uint8_t(ids.second >> (8 * b));
        }
    }
    return v;
}

std::vector<uint8_t> DropTable(const std::map<int, std::vector<std::pair<uint16_t, uint8_t>>>& rows)
{
    std::vector<uint8_t> v;
    for (const auto& [id, items] : rows) {
        const size_t r = v.size();
        // A row has 28 bytes: the id at 0, eight item words from 4 and eight weight bytes from 20.
        // Unused places stay 0, and items past the eighth are dropped.
        v.resize(r + 28, 0);
        Set16(v, r, uint16_t(id));
        for (size_t i = 0; i < items.size() && i < 8; ++i) {
            Set16(v, r + 4 + 2 * i, items[i].first);
            v[r + 20 + i] = items[i].second;
        }
    }
    // The closing row has the same 28 bytes, with 9999 as its id.
    Put16(v, 9999);
    v.resize(v.size() + 26, 0);
    return v;
}

std::vector<uint8_t> CraftGetTable(const std::vector<std::vector<std::pair<uint16_t, uint16_t>>>& chrs)
{
    std::vector<uint8_t> v;
    // One offset per character plus a last 0xFFFF: with two characters the first list starts at
    // byte 6. Each list ends with a pair of 0xFFFF words.
    for (size_t i = 0; i <= chrs.size(); ++i)
        Put16(v, 0xFFFF);
    for (size_t c = 0; c < chrs.size(); ++c) {
        Set16(v, 2 * c, uint16_t(v.size()));
        for (const auto& [level, craft] : chrs[c]) {
            Put16(v, level);
            Put16(v, craft);
        }
        Put16(v, 0xFFFF);
        Put16(v, 0xFFFF);
    }
    return v;
}

std::vector<uint8_t> RawPicture(int w, int h, uint16_t colour)
{
    std::vector<uint8_t> v;
    v.reserve(size_t(w) * h * 2);
    for (int i = 0; i < w * h; ++i)
        Put16(v, colour);
    return v;
}

void BattleArchive::Write(const std::string& folder) const
{
    ArchiveWriter w;
    AddTo(w);
    w.Write(folder);
}

void BattleArchive::AddTo(ArchiveWriter& w) const
{
    // Next free index per archive. It starts at 0, so w must not already have entries in these
    // archives if ids are to match indexes.
    std::map<int, int> next;
    for (const auto& [id, bytes] : m_entries) {
        // The high word of the id is the archive, the low word the index. The map is sorted by id,
        // so indexes rise within an archive. With 0x00010002 alone, archive 1 gets two empty
        // entries and then the data at index 2.
        const int archive = int(id >> 16), index = int(id & 0xFFFF);
        int& n = next[archive];
        for (; n < index; ++n) {
            char name[16];
            std::snprintf(name, sizeof(name), "E%05d._DT", n);
            w.AddEmpty(archive, name);
        }
        char name[16];
        std::snprintf(name, sizeof(name), "E%05d._DT", n++);
        w.Add(archive, name, bytes);
    }
}

} // namespace testkit
