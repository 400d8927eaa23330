// The shop table as the shops read it (an offset per shop index, 18-byte
// records, goods lists and names).
#pragma once

#include <cstdint>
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

}  // namespace testkit
