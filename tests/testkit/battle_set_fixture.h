// A whole loadable battle built in code: one party member (character 0)
// against one enemy on a small battle map.
//
// Use:
//   testkit::BattleSetOptions o;           // defaults: a battle the member wins alone
//   testkit::BattleSetFixture fx(o);       // writes, mounts and installs everything
//   BattleEntry(o.set, 0, 2, 0, 0);        // encounter 2: the member acts first
//   g_Battle.Begin();
//   g_Battle.Run();
//
// What it holds (MakeBattleSet, reusable without the class, e.g. by a data
// generator that links the testkit):
// - data tables (by ETextTable): T_BTSET1 with one normal set (monster set 0
//   holding the enemy in slot 8, both placement tables at kBsEnemyCell,
//   music, info record with clear colour 0 naming the map), T_MAGIC records
//   0..30 (1, 2 and 9: a sure physical attack), T_ITEM (fallback record 0
//   and the end record), T_NAME (character 0's status id);
// - archive entries by id: the five battle pictures 0x2f0000-0x2f0004,
//   character 0's face 0x2f002e, the magic and item script blocks, both
//   status blocks, both character-data blocks and the symbol picture;
// - named entries: the map's draw model, move octree and map-hit grid.
// Character data of both objects: entries 0..kBsEntries-1 end at once,
// except kBsAttackScript: walk to the target, play the damage, apply the
// result, end. The attack entry of each status block names that script
// (trigger: always; rule: nearest; magic 1). The member's block keeps it on
// the field when it is felled (second flag word 0x0004), as party members'
// blocks do.
// SetBattleParty fills the game state: party {0}, character 0's status,
// formation (3, 3) -> cell (8, 5), name record 0 and its AI byte.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "testkit/archive_writer.h"

class CCamera;

namespace testkit {

class FakeDevice;

constexpr uint32_t kBsMemberStatus = 0x310001, kBsEnemyStatus = 0x310002;
constexpr uint32_t kBsMemberChr = 0x310011, kBsEnemyChr = 0x310012;
constexpr uint32_t kBsSymbol = 0x310020;
constexpr uint32_t kBsMagicBlock = 0x300000, kBsItemBlock = 0x3002c9;
constexpr int kBsAttackScript = 20;
constexpr int kBsEntries = 40;
// The member's cell (formation column + 5, row + 2) and the enemy's cell
// with its facing.
constexpr int kBsMemberCell[2] = {8, 5};
constexpr int kBsEnemyCell[3] = {8, 6, 180};

struct BattleSetOptions {
    int set = 1;
    // The set's flags word: 0x80 skips the results, 0x20 no retry menu,
    // 0x02 the party cannot run, 0x40 no pinch music.
    uint16_t setFlags = 0x80 | 0x20;
    uint32_t music = 40;
    std::string map = "BM0101";
    // Character 0's AI byte names AI type 0: the member thinks for itself
    // and no input is needed. False: 255, the player commands it.
    bool memberAi = true;
    // An enemy the party cannot beat: 60,000 HP, every stat 999.
    bool strongEnemy = false;
    // The member runs away at its first turn (its AI's run-away rule:
    // always, at 100 per cent).
    bool memberRuns = false;
    uint32_t enemyHp = 50;
    int memberHp = 300;
    int memberStr = 100;
    // The map carries a map-object file: one object "crate" with its model,
    // one point light and a scene light of ambient kBsMapAmbient.
    bool mapObject = false;
};
constexpr uint8_t kBsMapAmbient = 90;

struct BattleSetData {
    std::map<uint32_t, std::vector<uint8_t>> entries;                         // by entry id
    std::vector<std::tuple<int, std::string, std::vector<uint8_t>>> named;    // archive, name, bytes
    std::map<int, std::vector<uint8_t>> tables;                               // by ETextTable
};

BattleSetData MakeBattleSet(const BattleSetOptions& o);
// Adds every entry, named entry and table (archive 0x22 by each table's
// entry id) to the writer.
void AddBattleSet(ArchiveWriter& w, const BattleSetData& d);
// Hands the tables to the look-ups; the blocks must outlive their use.
void InstallBattleSetTables(const BattleSetData& d);
// The game state of the party (cleared first).
void SetBattleParty(const BattleSetOptions& o);

// Writes the set into a fresh program folder under the test's work folder,
// points the program at it, mounts the archives, installs the tables, sets
// the game state and the chip store areas, and makes a fake device current.
// The destructor releases the battle's objects and undoes the rest. The
// folder is "btset_" + name; the fixture needs no test framework, so a
// benchmark may use it too.
class BattleSetFixture {
public:
    explicit BattleSetFixture(const BattleSetOptions& o = {}, const std::string& name = "run");
    ~BattleSetFixture();
    BattleSetFixture(const BattleSetFixture&) = delete;
    BattleSetFixture& operator=(const BattleSetFixture&) = delete;

    BattleSetOptions options;
    BattleSetData data;
    std::string folder;
    FakeDevice* device = nullptr;

private:
    std::vector<uint8_t> m_dirTable, m_readBuffer, m_chip, m_pat, m_temp;
    std::string m_savedProgramDir;
};

// The field's side around a battle on the set: camera, game record, core's
// manual clock and the battle's hook tables as start-up installs them.
class BattleSetScene {
public:
    explicit BattleSetScene(const BattleSetOptions& o = {}, const std::string& name = "run");
    ~BattleSetScene();
    BattleSetScene(const BattleSetScene&) = delete;
    BattleSetScene& operator=(const BattleSetScene&) = delete;

    // One pass of the loop after a 30 Hz tick; false when the loop returns.
    bool Pass();
    // Passes until the loop returns; false when it has not after nLimit.
    bool Run(int nLimit = 20000);

    BattleSetFixture fx;
    int passes = 0;
    bool first = false;

private:
    std::unique_ptr<CCamera> m_savedCamera;
};

}  // namespace testkit
