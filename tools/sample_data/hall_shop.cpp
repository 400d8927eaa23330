// The hall's shop and inn: a shopkeeper whose talk opens shop 0 (the
// camp's healing item and weapon, crystals bought at a rate) and an
// innkeeper whose talk opens shop 1 (20 Berk a member). The party gets
// money on the first arrival to spend there.
#include "hall.h"
#include "sample_data.h"
#include "testkit/script_asm.h"
#include "testkit/shop_table_writer.h"

namespace sample {

namespace {

constexpr uint32_t kShopTable = 0x22000C;
constexpr int kShop = 0;
constexpr int kInn = 1;
constexpr int kMoneyGift = 1000;

}  // namespace

SHallPart HallShop(SFolder& f)
{
    testkit::ShopSpec shop;
    shop.id = 1;
    shop.type = 1;
    shop.goods = {kCampPotion, kCampWeapon};
    shop.params[0] = 5;
    shop.params[2] = 8;
    shop.name = Sjis("ホールの道具屋");
    testkit::ShopSpec inn;
    inn.id = 2;
    inn.type = 3;
    inn.count = 20;
    inn.name = Sjis("ホールの宿屋");
    f.archives.Put(kShopTable, "T_SHOP.BIN", testkit::BuildShopTable({shop, inn, HallExchangeShop(), HallWorkshopShop()}));

    SHallPart p;
    SHallNpc keeper;
    keeper.station = EHallStation::Shop;
    keeper.name = "道具屋";
    keeper.talk = [](testkit::ScriptAsm& a, int) { a.Cmd("shop", {kShop}); };
    p.npcs.push_back(keeper);
    SHallNpc innkeeper;
    innkeeper.station = EHallStation::Inn;
    innkeeper.name = "宿屋";
    innkeeper.talk = [](testkit::ScriptAsm& a, int) { a.Cmd("shop", {kInn}); };
    p.npcs.push_back(innkeeper);
    p.gifts.push_back([](testkit::ScriptAsm& a) { a.Cmd("add_money", {kMoneyGift}); });
    return p;
}

}  // namespace sample
