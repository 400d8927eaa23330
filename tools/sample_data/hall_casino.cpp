// The casino's tables in the hall: the host's lines to the blackjack
// (system 13), to the story duel against the opponent of the lowest skill
// (system 29 with argument 2), to the roulette (system 11), to the slot
// machine at a stake of one medal a line (system 12), to the poker (system
// 15) and to the poker duel against the opponent who never cheats (system
// 28 with argument 2). A game ends on a black screen: the line brings the
// hall back in. No script command gives medals: the games are played with
// what the game state holds, bought at the exchange (hall_exchange.cpp).
#include "hall.h"
#include "testkit/script_asm.h"

namespace sample {

namespace {

SHallHostLine TableLine(const std::string& key, const std::string& label, int nSubOp,
                        std::initializer_list<int32_t> args = {})
{
    SHallHostLine l = HallGameLine(key, label, nSubOp, args);
    l.action = [play = l.action](testkit::ScriptAsm& a) {
        play(a);
        a.Cmd("fade_in", {500, 0});
    };
    return l;
}

}  // namespace

SHallPart HallCasino(SFolder&)
{
    SHallPart p;
    p.host.push_back(TableLine("blackjack", "ブラックジャック", 13));
    p.host.push_back(TableLine("duel", "ブラックジャック勝負", 29, {2}));
    p.host.push_back(TableLine("roulette", "ルーレット", 11));
    p.host.push_back(TableLine("slot", "スロットマシン", 12, {1}));
    p.host.push_back(TableLine("poker", "ポーカー", 15));
    p.host.push_back(TableLine("pokerduel", "ポーカー勝負", 28, {2}));
    return p;
}

}  // namespace sample
