// Builds the battle's data in code: status-data blocks, character-data
// blocks, battle-set tables (T_BTSET1), name records with their status ids,
// drop and craft tables, raw 16-bit pictures, and packs entries into
// archives by entry id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testkit/archive_writer.h"

namespace testkit {

// One own action of a status block.
struct BtOwnAction {
    uint16_t number = 1000;
    uint8_t area = 0;                  // 16: an area of its own shape
    std::vector<uint8_t> areaData;     // kind 16: written behind the block
    int32_t areaSizeOverride = -1;     // a stored size that differs from the data
    std::string name = "Own";
    std::string help = "";
};

// A status-data block by its fields (offsets as the loader reads them).
struct BtStatus {
    uint32_t chrData = 0;
    uint16_t level = 10;
    uint32_t maxHp = 100, hp = 100;
    uint16_t maxEp = 20, ep = 20, cpCap = 200, cp = 0;
    uint16_t spd = 10, word24 = 0, mov = 4;
    uint16_t stats[6] = {10, 10, 10, 10, 10, 10};  // STR DEF ATS ADF DEX AGL
    uint16_t word40 = 0, word42 = 0, exp = 0, word46 = 0, aiType = 0;
    uint16_t scale = 1000;
    uint16_t flags = 0, flags2 = 0, dispFlags = 0, dispFlags2 = 0;
    int32_t size = 500;
    uint32_t symbol = 0, resist = 0;
    uint16_t rates[7] = {100, 100, 100, 100, 100, 100, 100};
    uint8_t kiral[7] = {};
    uint16_t drop[2] = {0xFFFF, 0xFFFF};
    uint8_t dropRate[2] = {};
    uint16_t equip[5] = {};
    uint16_t gems[4] = {};
    // The attack AI entry (at most 32 bytes over the start of the attack
    // area; the rest keeps its pattern).
    std::vector<uint8_t> attackEntry;
    // Counted tables: entry i carries i in its byte 0 and 0xA0 + table in byte 1.
    int magic = 0, craft = 0, zcraft = 0;
    std::vector<BtOwnAction> own;
    int ownCountOverride = -1;
    uint8_t aiParam[3] = {};
    std::string name = "Enemy";
    std::string text2 = "";
    // The eased section (the 44 values and the 6 drop bytes of this block).
    bool eased = false;
    uint16_t easedLevel = 1;
    uint32_t easedMaxHp = 10, easedHp = 10;
    uint16_t easedDrop[2] = {0xFFFF, 0xFFFF};
    uint16_t easedOffsetOverride = 0;  // a stored offset instead of the real one
};
std::vector<uint8_t> StatusBlockBytes(const BtStatus& s);

// A character-data block: every entry of its table points at an `end`.
struct BtChrData {
    std::vector<std::pair<uint32_t, uint32_t>> chips;  // chip file, pattern file
    std::vector<std::string> models;
    std::vector<std::string> frames;                   // linked-object frame names
    uint8_t anchors[16] = {};
    int entries = 40;
    bool unendedChips = false;                         // the chip list runs off the block
};
std::vector<uint8_t> ChrDataBytes(const BtChrData& c);

// A monster set: eight status ids, music, normal and caught-from-behind
// placement values (x | z << 8 | facing << 16).
struct BtMonsterSet {
    uint32_t ids[8] = {};
    uint32_t music = 0;
    uint32_t place[8] = {};
    uint32_t back[8] = {};
};
struct BtSet {
    int id = 1;
    uint16_t flags = 0;        // the word at byte 2
    uint8_t weights[4] = {1, 0, 0, 0};
    std::vector<BtMonsterSet> sets;  // at most 4
    uint8_t clearColour = 2;
    std::string map = "BM0101";
    // Offsets past the table for damaged sets.
    bool badPlacement = false, badInfo = false, badName = false;
};
std::vector<uint8_t> BtSetTable(const std::vector<BtSet>& sets);
inline uint32_t BtPlace(int x, int z, int facing)
{
    return static_cast<uint32_t>(x) | (static_cast<uint32_t>(z) << 8) | (static_cast<uint32_t>(facing) << 16);
}

// T_NAME with a record per character number: status ids at 20 and 24.
std::vector<uint8_t> NameTable(const std::map<int, std::pair<uint32_t, uint32_t>>& statusIds);
// T_DROPIT rows: {row id, {item, weight} x up to 8}.
std::vector<uint8_t> DropTable(const std::map<int, std::vector<std::pair<uint16_t, uint8_t>>>& rows);
// T_CRFGET: per character 0..n-1 its {level, craft} list.
std::vector<uint8_t> CraftGetTable(const std::vector<std::vector<std::pair<uint16_t, uint16_t>>>& chrs);

// A raw picture of w x h 16-bit pixels of one colour.
std::vector<uint8_t> RawPicture(int w, int h, uint16_t colour);

// Entries by id, packed into archives (missing indexes below an entry are
// empty entries, so ids land where they are asked for).
class BattleArchive {
public:
    void Put(uint32_t id, const std::vector<uint8_t>& bytes) { m_entries[id] = bytes; }
    void Write(const std::string& folder) const;
    void AddTo(ArchiveWriter& w) const;
    std::map<uint32_t, std::vector<uint8_t>> m_entries;
};

} // namespace testkit
