// The equipment device's tables as the game reads them: device trees
// (T_GEC), slot-upgrade costs (T_SLTGET), quartz records (T_QUARTZ) and the
// element totals that grant arts (T_MAGQRT).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace testkit {

// Slot restrictions (0 any, 1..7 one element) and the lines' slot numbers.
struct GearcoreTree {
    std::array<uint8_t, 7> restrict = {};
    std::vector<std::vector<uint8_t>> lines;
};
// Record n is the tree of character n; the index ends with 0xFFFF.
std::vector<uint8_t> GecTable(const std::vector<GearcoreTree>& trees);

// A record per character of nRecordBytes (the game's records are 364
// bytes: the costs of slot 6 end there): the word at byte 6 + 52 s + 16 l
// + 2 k is cost(chr, s, l, k).
std::vector<uint8_t> SltGetTable(int nChrs, const std::function<uint16_t(int chr, int slot, int level, int kind)>& cost,
                                 size_t nRecordBytes = 364);

// Quartz n of the table is item 600 + n.
struct QuartzRecord {
    uint16_t element = 0;                 // 0..6, the record's first word
    std::array<uint16_t, 7> costs = {};   // crystals of kinds 0..6
    std::array<uint16_t, 7> values = {};  // element values
};
std::vector<uint8_t> QuartzTable(const std::vector<QuartzRecord>& records);

// An art granted when a line's totals reach the thresholds.
struct ArtThreshold {
    uint16_t art = 0;
    std::array<uint16_t, 7> need = {};
};
std::vector<uint8_t> MagQrtTable(const std::vector<ArtThreshold>& rows);

}  // namespace testkit
