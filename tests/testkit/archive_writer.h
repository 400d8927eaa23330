// Builds data archives ("VRN_DTxx.DIR" + "VRN_DTxx.DAT") in a folder, with
// BZ-compressed, raw and empty entries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testkit/bz_encoder.h"

namespace testkit {

class ArchiveWriter {
public:
    // Entry index of the added item within its archive.
    int Add(int archive, const std::string& name, const std::vector<uint8_t>& data, const BZOptions& options = {});
    // Stored as given (sound data, or deliberately broken entries).
    int AddRaw(int archive, const std::string& name, const std::vector<uint8_t>& stored);
    // Size 0, offset 0.
    int AddEmpty(int archive, const std::string& name);
    // Overrides the count written in the directory header (for broken files).
    void SetHeaderCount(int archive, uint32_t count) { m_archives[archive].headerCount = count; }
    // Overrides an entry's stored size or offset after the fact.
    void SetEntry(int archive, int index, uint32_t size, uint32_t offset);

    // Writes every archive that has items into folder (a Linux path).
    void Write(const std::string& folder) const;
    std::vector<uint8_t> DirBytes(int archive) const;
    std::vector<uint8_t> DatBytes(int archive) const { return m_archives.at(archive).dat; }

    // "NAME    .EXT" for "NAME.EXT".
    static std::string PaddedName(const std::string& name);

private:
    struct Entry {
        std::string name;
        uint32_t size = 0;
        uint32_t offset = 0;
    };
    struct Archive {
        std::vector<Entry> entries;
        std::vector<uint8_t> dat;
        int64_t headerCount = -1;
    };
    std::map<int, Archive> m_archives;
};

} // namespace testkit
