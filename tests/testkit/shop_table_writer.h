// The shop table as the shops read it (an offset per shop index, 18-byte
// records, goods lists and names), and a data archive holding it (and any
// other tables) mounted as the program folder for the test's span.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testkit {

struct ShopSpec {
    bool present = true;  // false: the index's offset word is 0
    uint16_t id = 0;
    uint16_t type = 1;
    uint16_t count = 0xFFFF;  // 0xFFFF: the goods' count; else as given (the inn's price)
    uint8_t params[8] = {};
    std::vector<uint16_t> goods;
    std::string name = "Shop";
};

std::vector<uint8_t> BuildShopTable(const std::vector<ShopSpec>& shops);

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
