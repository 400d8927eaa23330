// The equipment device in the hall: every character's device has two
// lines that share the centre slot; opening and upgrading a slot costs
// earth and water crystals; a water quartz (whose water 3 grants a healing
// art) and a fire quartz, both synthesised in the workshop, which the
// host's line "装置工房" opens (shop 3, type 5). The party's two characters
// have device pictures. The first arrival gives 30 crystals of each kind;
// the quartz are made in the workshop (a quartz given outright would sort
// among the items that other parts' roads count rows of).
#include <cmath>

#include "canvas.h"
#include "hall.h"
#include "sample_data.h"
#include "script/data_table.h"
#include "testkit/gearcore_tables.h"
#include "testkit/script_asm.h"
#include "testkit/shop_table_writer.h"

namespace sample {

namespace {

constexpr int kChrs = 19;
constexpr int kAllKinds = 255;
constexpr int kKiralGift = 30;
constexpr int kWorkshopShop = 3;
// Where the diagram's slot points fall on the 512 x 512 picture drawn from
// x 160 of the screen.
constexpr int kSlotPoints[7][2] = {{368, 270}, {288, 320}, {288, 224}, {368, 174},
                                   {448, 224}, {448, 320}, {368, 366}};
const std::vector<std::vector<uint8_t>> kLines = {{0, 1, 2, 3}, {0, 4, 5, 6}};

// A groove of small discs from one slot point to the next.
void Groove(CCanvas& c, int a, int b, int r, uint32_t argb)
{
    const double dx = kSlotPoints[b][0] - kSlotPoints[a][0], dy = kSlotPoints[b][1] - kSlotPoints[a][1];
    const int n = static_cast<int>(std::hypot(dx, dy) / 2.0);
    for (int i = 0; i <= n; ++i)
        c.Disc(kSlotPoints[a][0] + static_cast<int>(dx * i / n), kSlotPoints[a][1] + static_cast<int>(dy * i / n), r,
               argb);
}

// The device: a round plate with the lines' grooves and a socket at each
// slot, tinted per character.
std::vector<uint8_t> DevicePicture(uint32_t tint)
{
    CCanvas c(512, 512, 0);
    c.Disc(368, 270, 150, 0xFF303840);
    c.Disc(368, 270, 142, tint);
    c.Disc(368, 270, 60, 0xFF404850);
    for (const std::vector<uint8_t>& line : kLines)
        for (size_t k = 0; k + 1 < line.size(); ++k)
            Groove(c, line[k], line[k + 1], 5, 0xFF202428);
    for (const auto& p : kSlotPoints) {
        c.Disc(p[0], p[1], 22, 0xFF181C20);
        c.Disc(p[0], p[1], 18, 0xFF606870);
    }
    c.TextCentred(368, 440, 18, "GEARCORE", 0xFFC0C8D0);
    return c.Argb4444();
}

}  // namespace

std::vector<SCampItem> WorkshopItems()
{
    // Kind 18 (quartz); byte 9 (the word at 8's high byte) is the slot
    // level a quartz needs.
    return {{kWaterQuartz, 18, 0x04, 0, 0, 0, "水のクオーツ", {{8, 1 << 8}}},
            {kFireQuartz, 18, 0x04, 0, 0, 0, "火のクオーツ", {{8, 1 << 8}}}};
}

std::vector<uint8_t> WorkshopTable(int nTable)
{
    switch (nTable) {
    case T_GEC: {
        testkit::GearcoreTree t;
        t.lines = kLines;
        return testkit::GecTable(std::vector<testkit::GearcoreTree>(kChrs, t));
    }
    case T_SLTGET:
        // Earth 10 and water 5 a level step; half the earth is the step's EP.
        return testkit::SltGetTable(kChrs, [](int, int, int l, int k) {
            return static_cast<uint16_t>(k == 0 ? kSlotEarth * (l + 1) : k == 1 ? kSlotWater * (l + 1) : 0);
        });
    case T_QUARTZ: {
        testkit::QuartzRecord water, fire;
        water.element = 1;
        water.values = {0, 3, 0, 0, 0, 0, 0};
        water.costs = {0, kWaterQuartzCost, 0, 0, 0, 0, 0};
        fire.element = 2;
        fire.values = {0, 0, 3, 0, 0, 0, 0};
        fire.costs = {0, 0, kFireQuartzCost, 0, 0, 0, 0};
        return testkit::QuartzTable({water, fire});
    }
    case T_MAGQRT:
        return testkit::MagQrtTable({{static_cast<uint16_t>(kWorkshopArt), {0, 3, 0, 0, 0, 0, 0}}});
    default:
        return {};
    }
}

std::vector<uint8_t> WorkshopArtRecord()
{
    std::vector<uint8_t> r(MAGIC_RECORD_SIZE, 0);
    r[0] = static_cast<uint8_t>(kWorkshopArt);
    r[4] = 2;   // water
    r[5] = 4;   // one member
    r[6] = 3;   // restores HP
    r[16] = 5;  // EP
    r[20] = 50;
    return r;
}

std::vector<std::pair<size_t, std::string>> WorkshopArtTexts()
{
    return {{28, Sjis("ヒール")}, {30, Sjis("仲間一人のＨＰを回復する。")}};
}

testkit::ShopSpec HallWorkshopShop()
{
    testkit::ShopSpec s;
    s.id = 4;
    s.type = 5;
    s.goods = {kWaterQuartz, kFireQuartz};
    s.params[1] = 10;
    s.name = Sjis("ホールの装置工房");
    return s;
}

SHallPart HallWorkshop(SFolder& f)
{
    f.archives.Put(0x240014, "GEARC08._CH", DevicePicture(0xFF506070));
    f.archives.Put(0x240015, "GEARC09._CH", DevicePicture(0xFF605870));
    SHallPart p;
    SHallHostLine line;
    line.key = "workshop";
    line.label = "装置工房";
    line.action = [](testkit::ScriptAsm& a) { a.Cmd("shop", {kWorkshopShop}); };
    p.host.push_back(line);
    p.gifts.push_back([](testkit::ScriptAsm& a) { a.Cmd("add_kiral", {kAllKinds, kKiralGift}); });
    return p;
}

}  // namespace sample
