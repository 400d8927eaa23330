// A camp to open: data tables built in code (items of every tab, names
// with their pictures, level rows, crafts and Z-Crafts with their sort
// keys and learn levels) installed as the loaded tables, and a game state
// with a party of four and a fifth member, two reserves, an inventory in
// all tabs, equipment, crafts, Z-Crafts and formation cells. The game
// state is put back as it was at the end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game_state_types.h"
#include "script/data_table.h"

namespace testkit {

// Every hook table the camp's install function fills, put back as it was
// when the guard goes (tests that install the camp leave no trace).
class CampHookGuard {
public:
    CampHookGuard();
    ~CampHookGuard();
    CampHookGuard(const CampHookGuard&) = delete;
    CampHookGuard& operator=(const CampHookGuard&) = delete;

private:
    struct SSaved;
    std::unique_ptr<SSaved> m_pSaved;
};

// No camp window fades in or glides the pointer: a key now is taken.
bool CampWindowsReady();

class CampFixture {
public:
    // Items by tab.
    // Prices and the sell flag: sword 3 and mail 400 Berk, potion 100;
    // sword, potion and snack may be sold.
    static constexpr int kSword = 3;    // weapon, anyone
    static constexpr int kBlade = 4;    // weapon, character 1 only, STR +5
    static constexpr int kMail = 5;     // armour, DEF +3
    static constexpr int kBoots = 6;
    static constexpr int kRing = 7;     // accessory, ATS +2
    static constexpr int kAmulet = 8;   // accessory
    static constexpr int kPotion = 40;  // recovery: HP +50, usable and discardable
    static constexpr int kSnack = 42;   // food: discard only
    static constexpr int kRelic = 43;   // neither: a disabled row
    static constexpr int kKeyItem = 530;      // key item, no target needed
    static constexpr int kKeyTarget = 531;    // key item used on a member
    static constexpr int kQuartz = 650;
    // Crafts (sort key, then learn level) and Z-Crafts.
    static constexpr int kCraftA = 150;  // key 2
    static constexpr int kCraftB = 151;  // key 1, learnt at 20
    static constexpr int kCraftC = 152;  // key 1, learnt at 5
    static constexpr int kCraftD = 153;  // key 1, not in the learn record
    static constexpr int kZCraftA = 230;
    static constexpr int kZCraftB = 231;
    // Party 0, 1, 2, 3, 4 (the first four fight); reserves 6 and 7.
    static constexpr int kPartyChrs[5] = {0, 1, 2, 3, 4};
    // The status picture of character n.
    static constexpr uint32_t PictureId(int n) { return 0x300000u + static_cast<uint32_t>(n); }

    // Items a test adds to the camp's (T_ITEM and its names).
    struct ExtraItem {
        int id = 0;
        int kind = 0;
        int flags = 0;
        std::string name;
        std::vector<std::pair<size_t, int>> bytes = {};
        std::vector<std::pair<size_t, int>> words = {};
    };

    explicit CampFixture(const std::vector<ExtraItem>& extra = {});
    ~CampFixture();
    CampFixture(const CampFixture&) = delete;
    CampFixture& operator=(const CampFixture&) = delete;

    // The game state the fixture starts from (also after a test changed it).
    void ResetState();
    int ItemCount(int nItem) const;
    // A table of the test's own in place of the camp's (kept until the end).
    void Set(ETextTable e, std::vector<uint8_t> block);

private:
    CampHookGuard m_Hooks;
    std::map<ETextTable, std::vector<uint8_t>> m_Blocks;
    std::unique_ptr<SGameState> m_pSaved;
};

}  // namespace testkit
