/*
 * Lays out a shop table as an offset index, then fixed 18-byte records, then each shop's goods and
 * zero-terminated name, with offsets counted from the start.
 */
#include "testkit/shop_table_writer.h"

namespace testkit {

namespace {

void PutWord(std::vector<uint8_t>& b, size_t at, size_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> BuildShopTable(const std::vector<ShopSpec>& shops)
{
    const size_t nShops = shops.size();
    std::vector<uint8_t> b(2 * nShops + 18 * nShops, 0);
    for (size_t i = 0; i < nShops; ++i) {
        const ShopSpec& s = shops[i];
        const size_t at = 2 * nShops + 18 * i;
        // An absent shop keeps index 0, though its record is still written.
        if (s.present)
            PutWord(b, 2 * i, at);
        PutWord(b, at, s.id);
        PutWord(b, at + 2, s.type);
        // 0xFFFF means the real number of goods; other values are written as given.
        PutWord(b, at + 4, s.count == 0xFFFF ? s.goods.size() : s.count);
        for (int k = 0; k < 8; ++k)
            b[at + 6 + k] = s.params[k];
        PutWord(b, at + 14, b.size());
        for (uint16_t g : s.goods) {
            b.push_back(static_cast<uint8_t>(g));
            b.push_back(static_cast<uint8_t>(g >> 8));
        }
        PutWord(b, at + 16, b.size());
        b.insert(b.end(), s.name.begin(), s.name.end());
        b.push_back(0);
    }
    return b;
}

}  // namespace testkit
