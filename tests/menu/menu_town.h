// A town table for menu tests: place records of a name, its terminator and
// a subtitle byte, installed as the loaded T_TOWN table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "script/script_tables.h"

namespace menutest {

// Places 0.. in order: {name, subtitle byte}.
inline void SetTowns(scripttest::TableSet& tables, const std::vector<std::pair<std::string, int>>& places)
{
    testkit::DataTableWriter w;
    w.SetHeader({testkit::DataTableWriter::Word(static_cast<uint16_t>(places.size()))});
    const int index = w.AddIndex();
    for (const auto& [name, sub] : places) {
        std::vector<uint8_t> r(name.begin(), name.end());
        r.push_back(0);
        r.push_back(static_cast<uint8_t>(sub));
        w.AddIndexed(index, r);
    }
    tables.Set(T_TOWN, w.Build());
}

}  // namespace menutest
