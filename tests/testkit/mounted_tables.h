// A data archive 0x22 holding tables (the shop table and any others),
// mounted as the program folder for a test's span.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testkit {

// Archive 0x22 with the tables by entry index (0x0C for the shop table),
// written into a fresh folder and mounted; unmounted when it goes.
class MountedTables {
public:
    explicit MountedTables(const std::map<int, std::vector<uint8_t>>& tables);
    ~MountedTables();
    MountedTables(const MountedTables&) = delete;
    MountedTables& operator=(const MountedTables&) = delete;

private:
    std::string m_savedProgramDir;
    std::vector<uint8_t> m_dirTable;
    std::vector<uint8_t> m_readBuffer;
};

}  // namespace testkit
