// The 27 data tables: music, sound and face tables as the game reads them;
// the tables of the game state (party names, items, places, chapter
// titles) are filler blocks until the sample's scene uses them.
#include <cstring>

#include "core/bgm.h"
#include "core/sound_effect.h"
#include "sample_data.h"
#include "script/data_table.h"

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
    // Number, file, loops: the logo, the title and the field.
    const struct {
        int nNo;
        const char* pszName;
        bool bLoop;
    } pieces[] = {{184, "logo", false}, {200, "title", true}, {1, "field", true}, {2, "field", true}};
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
        char name[32];
        std::snprintf(name, sizeof(name), "DT22_T%02d.BIN", t);
        f.archives.Put(GetTextTableEntryId(e), name, bytes);
    }
}

}  // namespace sample
