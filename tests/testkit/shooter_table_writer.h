// Builds the shooter's enemy table: the type index, the stage index, type
// records with their effect names, path tables (route paths and the boss's
// path records) and the stages' spawn lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

using ShooterPoint = std::array<int16_t, 3>;

// Path n of a type: a route path (count and points) or, with boss set, a
// boss path record (speed in thousandths, count, points).
struct ShooterPath {
    std::vector<ShooterPoint> points;
    bool boss = false;
    int16_t speed = 0;
    // A count word larger than the points written (a lying table).
    int countOverride = -1;
};

struct ShooterType {
    uint8_t kind = 0, flags = 0, route = 0;
    int32_t param = 0;
    uint16_t hp = 1;
    uint8_t points = 0, damage = 10;
    uint16_t speed = 10, radius = 1000;  // thousandths
    uint8_t pattern[2] = {0, 0};
    int32_t chip = 0, pat = 0;
    uint16_t engine = 0;
    std::vector<std::string> effects;  // up to seven; missing ones are empty
    std::vector<ShooterPath> paths;    // by path number; empty slots are none
};

struct ShooterSpawnRow {
    int32_t delay = 0, kind = 1, type = 0, route = 255, x = 0, y = 0, z = 0;
};

// Types beyond the list are written as empty records (14 in all).
std::vector<uint8_t> ShooterTable(const std::vector<ShooterType>& types,
                                  const std::vector<std::vector<ShooterSpawnRow>>& stages);

}  // namespace testkit
