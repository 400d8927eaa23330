/*
 * Serialises the shooter's enemy table into one little-endian buffer. Space for the header and
 * both indices is reserved first; type records, path tables and spawn lists are then appended, and
 * each offset is patched in once its target's position is known. Offsets count from the start of
 * the buffer. They are 16 bits wide except for a type's path table offset, which has 32, so
 * everything else that is pointed at must start below 65536.
 */
#include "testkit/shooter_table_writer.h"

#include <cstring>

namespace testkit {

namespace {

// Overwrites two reserved bytes, which must already exist; Add16() and Add32() append instead.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t w)
{
    v[at] = static_cast<uint8_t>(w);
    v[at + 1] = static_cast<uint8_t>(w >> 8);
}
void Add16(std::vector<uint8_t>& v, uint32_t w)
{
    v.push_back(static_cast<uint8_t>(w));
    v.push_back(static_cast<uint8_t>(w >> 8));
}
void Add32(std::vector<uint8_t>& v, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> ShooterTable(const std::vector<ShooterType>& types,
                                  const std::vector<std::vector<ShooterSpawnRow>>& stages)
{
    constexpr int kTypes = 14;
    std::vector<uint8_t> v(4 + 2 * kTypes + 2 * stages.size(), 0);
    Put16(v, 0, 4);
    // The stage index follows the 14 type offsets: 4 + 28 = 32.
    Put16(v, 2, 4 + 2 * kTypes);
    std::vector<size_t> pathWord(kTypes, 0);
    for (int i = 0; i < kTypes; ++i) {
        const ShooterType t = i < static_cast<int>(types.size()) ? types[i] : ShooterType{};
        Put16(v, 4 + 2 * i, static_cast<uint32_t>(v.size()));
        v.push_back(t.kind);
        v.push_back(t.flags);
        v.push_back(t.route);
        // Remembers where this record's path offset sits, because the path tables come after all
        // the records.
        pathWord[i] = v.size();
        Add32(v, 0);  // the path table's offset, written below
        Add32(v, static_cast<uint32_t>(t.param));
        Add16(v, t.hp);
        v.push_back(t.points);
        v.push_back(t.damage);
        Add16(v, t.speed);
        Add16(v, t.radius);
        v.push_back(t.pattern[0]);
        v.push_back(t.pattern[1]);
        Add32(v, static_cast<uint32_t>(t.chip));
        Add32(v, static_cast<uint32_t>(t.pat));
        Add16(v, t.engine);
        Add16(v, 0);
        // Writes exactly seven zero-terminated names; missing ones become a lone zero byte, and
        // those past seven are dropped.
        for (int e = 0; e < 7; ++e) {
            const std::string s = e < static_cast<int>(t.effects.size()) ? t.effects[e] : std::string();
            v.insert(v.end(), s.begin(), s.end());
            v.push_back(0);
        }
    }
    for (int i = 0; i < kTypes && i < static_cast<int>(types.size()); ++i) {
        const ShooterType& t = types[i];
        // Without paths the record keeps offset 0.
        if (t.paths.empty())
            continue;
        const size_t table = v.size();
        for (int b = 0; b < 4; ++b)
            v[pathWord[i] + b] = static_cast<uint8_t>(table >> (8 * b));
        v.resize(v.size() + 2 * t.paths.size(), 0);
        for (size_t n = 0; n < t.paths.size(); ++n) {
            const ShooterPath& p = t.paths[n];
            // An empty path keeps a zero entry, so later paths retain their numbers.
            if (p.points.empty() && p.countOverride < 0)
                continue;
            Put16(v, table + 2 * n, static_cast<uint32_t>(v.size()));
            if (p.boss)
                Add16(v, static_cast<uint16_t>(p.speed));
            // The override changes only the count word, not the points written after it.
            Add16(v, static_cast<uint32_t>(p.countOverride >= 0 ? p.countOverride : p.points.size()));
            for (const ShooterPoint& pt : p.points)
                for (int16_t c : pt)
                    Add16(v, static_cast<uint16_t>(c));
        }
    }
    for (size_t s = 0; s < stages.size(); ++s) {
        Put16(v, 4 + 2 * kTypes + 2 * s, static_cast<uint32_t>(v.size()));
        // Each row is seven 32-bit values, 28 bytes; no count or end mark is added.
        for (const ShooterSpawnRow& r : stages[s])
            for (int32_t w : {r.delay, r.kind, r.type, r.route, r.x, r.y, r.z})
                Add32(v, static_cast<uint32_t>(w));
    }
    return v;
}

}  // namespace testkit
