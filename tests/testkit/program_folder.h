// A minimal program folder: every archive entry start-up loads, with plain
// content (window frames, mouse sheet, small font, background, data
// tables), written as the game's data archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace testkit {

struct ProgramFolderOptions {
    // Entries left out (their archive still exists).
    std::set<uint32_t> omit;
    // Entries written with only this many bytes.
    std::map<uint32_t, size_t> cut;
};

void WriteProgramFolder(const std::string& folder, const ProgramFolderOptions& options = {});

}  // namespace testkit
