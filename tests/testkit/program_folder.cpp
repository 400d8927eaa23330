#include "testkit/program_folder.h"

#include <cstdio>
#include <vector>

#include "core/archive.h"
#include "game/startup.h"
#include "testkit/archive_writer.h"
#include "testkit/data_table_writer.h"

namespace testkit {

void WriteProgramFolder(const std::string& folder, const ProgramFolderOptions& options)
{
    ArchiveWriter writer;
    std::map<int, std::vector<uint8_t>> tables;
    // Archive entries are placed by index: earlier indexes stay empty.
    std::map<int, std::map<int, std::vector<uint8_t>>> byArchive;
    for (const SStartupEntry& e : GetStartupEntries()) {
        const int archive = static_cast<int>(EntryArchive(e.dwId));
        const int index = static_cast<int>(EntryIndex(e.dwId));
        if (options.omit.count(e.dwId))
            continue;
        std::vector<uint8_t> bytes;
        if (e.dwMinSize == 0) {
            bytes = {0xFF, 0xFF, 0xFF, 0xFF};
        } else {
            // A plain picture: every pixel the same opaque grey, a shade per entry.
            bytes.resize(e.dwMinSize);
            // The top four bits stay set and the index is repeated in the other three digits:
            // index 5 gives 0xF555, stored low byte first as 55 F5.
            const uint16_t px = static_cast<uint16_t>(0xF000 | ((index * 0x111) & 0x0FFF));
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                bytes[i] = static_cast<uint8_t>(px);
                bytes[i + 1] = static_cast<uint8_t>(px >> 8);
            }
        }
        // Applied after the fill, so a shortened entry keeps the start of its normal content. A
        // size above the normal one adds zero bytes.
        if (auto cut = options.cut.find(e.dwId); cut != options.cut.end())
            bytes.resize(cut->second);
        if (archive == 0x22)
            tables[index] = bytes;
        else
            byArchive[archive][index] = bytes;
    }
    for (const auto& [archive, entries] : byArchive) {
        int next = 0;
        for (const auto& [index, bytes] : entries) {
            // The map is sorted, so next only moves forward. With entries 2 and 5, places 0 and 1
            // are padded, E0002.BIN follows, then 3 and 4 are padded before E0005.BIN.
            for (; next < index; ++next)
                writer.AddEmpty(archive, "EMPTY");
            char name[16];
            std::snprintf(name, sizeof(name), "E%04X.BIN", index);
            writer.Add(archive, name, bytes);
            ++next;
        }
    }
    // Every table present unless left out; a left-out table leaves its
    // place empty.
    std::map<int, std::vector<uint8_t>> all = tables;
    AddTableArchive(writer, all);
    // Blanks the places of omitted tables once AddTableArchive has run and before the archives are
    // written.
    for (const SStartupEntry& e : GetStartupEntries())
        if (EntryArchive(e.dwId) == 0x22 && options.omit.count(e.dwId))
            writer.SetEntry(0x22, static_cast<int>(EntryIndex(e.dwId)), 0, 0);
    writer.Write(folder);
}

}  // namespace testkit
