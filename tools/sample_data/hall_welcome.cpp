// The hall's own welcome: a lottery line of the host's that hands out a
// prize and keeps its answer as a game's result would be kept, a guide at
// his station, the notice board, and a gift of staves on the first arrival.
#include "hall.h"
#include "testkit/script_asm.h"

namespace sample {

namespace {

constexpr int kStaff = 3;
constexpr int kClothes = 4;

}  // namespace

SHallPart HallWelcome(SFolder&)
{
    SHallPart p;
    SHallHostLine lot;
    lot.key = "lottery";
    lot.label = "くじを引く";
    // add_item answers in the result word, as a game would: 1 when given.
    lot.action = [](testkit::ScriptAsm& a) {
        HallSay(a, "おめでとうございます！\nふくが当たりました。");
        a.Cmd("add_item", {kClothes, 1});
    };
    // Where sub-operation 0's result would go: it starts no game.
    lot.nResultWork = HallResultWork(0);
    p.host.push_back(lot);

    SHallNpc guide;
    guide.station = EHallStation::Guide;
    guide.name = "案内係";
    guide.talk = [](testkit::ScriptAsm& a, int) {
        HallSay(a, "世話役に話せば、遊びを選べます。\f釣りは奥の池で、掲示板は左の壁です。");
    };
    p.npcs.push_back(guide);

    p.spots.push_back({EHallSpot::Board, [](testkit::ScriptAsm& a) { HallSay(a, "掲示板：本日も営業中。"); }});

    p.gifts.push_back([](testkit::ScriptAsm& a) { a.Cmd("add_item", {kStaff, 2}); });
    return p;
}

}  // namespace sample
