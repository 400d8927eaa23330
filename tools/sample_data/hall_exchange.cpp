// The hall's exchange counter: a clerk whose talk opens shop 2 of the shop
// table, the medal exchange, where the party buys medals with its money
// and takes the camp's weapon or healing item as prizes for medals.
#include "hall.h"
#include "sample_data.h"
#include "testkit/script_asm.h"
#include "testkit/shop_table_writer.h"

namespace sample {

testkit::ShopSpec HallExchangeShop()
{
    testkit::ShopSpec s;
    s.id = 3;
    s.type = 6;
    s.goods = {kCampWeapon, kCampPotion};
    s.name = Sjis("ホールの交換所");
    return s;
}

SHallPart HallExchange(SFolder&)
{
    SHallPart p;
    SHallNpc clerk;
    clerk.station = EHallStation::Exchange;
    clerk.name = "交換所";
    clerk.talk = [](testkit::ScriptAsm& a, int) { a.Cmd("shop", {kHallExchangeShop}); };
    p.npcs.push_back(clerk);
    return p;
}

}  // namespace sample
