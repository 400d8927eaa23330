// A clean battle for rule tests: the battle records cleared, a running
// battle in the game state, magic and item tables built in code, a fixed
// random seed, and recording doubles of the battle's hook tables.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"

struct IDirect3DTexture8;

namespace testkit {

// The six battle system textures (256 x 256, A4R4G4B4) made on the current
// device and handed to the battle interface. Every 16 x 16 cell of texture
// n is opaque with red = cell column, green = cell row and blue = 15 - n (all in
// 4 bits), so a drawn cell can be told by its colour; the gauge strip of
// texture 0 (176..256 x 184..200) is white. Released by the destructor.
class BattleTextures {
public:
    BattleTextures();
    ~BattleTextures();
    BattleTextures(const BattleTextures&) = delete;
    BattleTextures& operator=(const BattleTextures&) = delete;
    IDirect3DTexture8* tex[6] = {};
    // The colour (0xRRGGBB) of texel (u, v) of texture n.
    static DWORD Texel(int n, int u, int v);
};

// A magic record (32 bytes) by its fields.
struct BtMagic {
    WORD flags = 0;       // the word at 2 (byte 3 bit 0x01: sure hit)
    int element = 0;
    int area = 0;
    int kind1 = 0, kind2 = 0;
    int reach = 0, size = 0;
    int charge = 0, delay = 0;
    int cost = 0;
    int a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    int extra28 = 0, extra30 = 0;  // the words after entry 2
};
std::vector<uint8_t> MagicRecord(int nNumber, const BtMagic& m);

// An item record (36 bytes): id, then bytes and words at offsets.
struct BtItem {
    int id = 0;
    std::vector<std::pair<size_t, int>> bytes = {};
    std::vector<std::pair<size_t, int>> words = {};
};

// T_MAGIC holding records 0..the largest number given (others zero).
std::vector<uint8_t> MagicTable(const std::map<int, BtMagic>& records);
// T_ITEM: an empty record 0, the items, and the end record.
std::vector<uint8_t> ItemTable(const std::vector<BtItem>& items);

class BattleFixture {
public:
    BattleFixture();
    ~BattleFixture();
    BattleFixture(const BattleFixture&) = delete;
    BattleFixture& operator=(const BattleFixture&) = delete;

    // T_MAGIC holding records 0..the largest number given (others zero).
    void SetMagic(const std::map<int, BtMagic>& records);
    // T_ITEM holding the items (and an empty record 0 first).
    void SetItems(const std::vector<BtItem>& items);

    // T_BTSET1 with one battle set whose monster sets 0..nMonsterSet all
    // point at one data block holding the bytes (the AT bonus weights);
    // the block ends the table.
    void SetBonusWeights(int nBtlSet, int nMonsterSet, const std::vector<uint8_t>& weights);

    // Object n made present on a side: HP/EP 100 of 100, CP 0 of 200,
    // every stat 10 (base and current), element rates 100, radius 0.5.
    SBtObjWork& Obj(int n, WORD wSide);
    static void SetStat(SBtObjWork& o, EStat e, int v);

    // ---- what the battle told its interface ----
    struct Msg {
        int obj;
        std::string text;
        DWORD color;
    };
    std::vector<Msg> messages;
    std::vector<std::pair<int, int>> systemMsgs;           // object, type
    std::vector<std::tuple<int, int, int>> popups;         // object, value, type
    std::vector<std::pair<int, int>> scripts;              // object, entry
    std::vector<int> atAdded, atRemoved, zbreakDisabled;
    std::vector<std::string> captions;
    int bonusKind = 0;        // the AT bonus the bar answers
    bool scriptIdle = true;

    int CountMessages(const std::string& text) const;
    void ClearRecords();

private:
    std::map<int, std::vector<uint8_t>> m_Blocks;
    static inline BattleFixture* s_pCurrent = nullptr;
};

} // namespace testkit
