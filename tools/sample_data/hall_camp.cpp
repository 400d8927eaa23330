// The camp's part of the hall: on the first arrival the party gets the
// camp's weapon and healing items and learns its crafts, and the leader
// comes in hurt, so that the camp has something to equip, to use and to
// show. The camp itself opens with the cancel key anywhere in the field.
#include "hall.h"
#include "sample_data.h"
#include "testkit/script_asm.h"

namespace sample {

namespace {

constexpr int kLeader = 8;
constexpr int kStatusHp = 2;
constexpr int kHurtHp = 300;
// add_craft's "the crafts of the character's level".
constexpr int kCraftsByLevel = 0;

}  // namespace

SHallPart HallCamp(SFolder&)
{
    SHallPart p;
    p.gifts.push_back([](testkit::ScriptAsm& a) {
        a.Cmd("add_item", {kCampWeapon, 1});
        a.Cmd("add_item", {kCampPotion, 3});
        for (int c : {8, 9})
            a.Cmd("add_craft", {c, kCraftsByLevel});
        a.Cmd("set_chr_status", {kLeader, kStatusHp, kHurtHp});
    });
    return p;
}

}  // namespace sample
