// The sample's battles: two monster symbols' battle sets (a weak monster
// the party beats, and one it cannot), the tables the battle reads, the
// status and character-data blocks with their action scripts, the system
// pictures and faces, the battle map with its grid, the game-over picture
// and the battle music.
#include <cstring>

#include "battle/battle_map.h"
#include "canvas.h"
#include "sample_data.h"
#include "script/data_table.h"
#include "testkit/battle_data_writer.h"
#include "testkit/bs_assembler.h"
#include "testkit/chip_writer.h"
#include "testkit/data_table_writer.h"
#include "testkit/model_writer.h"
#include "testkit/octree_writer.h"

namespace sample {

namespace {

constexpr uint32_t kMagicScript = 0x300000;
constexpr uint32_t kItemScript = 0x3002c9;
constexpr uint32_t kSystemPicture = 0x2f0000;
constexpr int kSystemPictures = 5;
// The faces of the two party characters (8 and 9).
constexpr uint32_t kFace[2] = {0x2f0022, 0x2f0023};
constexpr uint32_t kGameOverPicture = 0x240007;
// Status, character-data and symbol-picture blocks of the battle's objects.
enum { kParty0, kParty1, kWeak, kStrong, kObjects };
constexpr uint32_t StatusId(int n) { return PartyStatusId(n); }
constexpr uint32_t ChrDataId(int n) { return kBattleArchive << 16 | static_cast<uint32_t>(16 + n); }
constexpr uint32_t SymbolPictureId(int n) { return kBattleArchive << 16 | static_cast<uint32_t>(32 + n); }
constexpr int kMapModelArchive = 42;
constexpr int kMoveOctreeArchive = 43;
constexpr const char* kMapName = "bmap\\BM0101";
constexpr const char* kMapFile = "BM0101";
// The attack: magic record 1, action script entry 5 of the character data.
constexpr int kAttackMagic = 1;
constexpr int kAttackScript = 5;
// The script the battle starts when an object falls.
constexpr int kDownScript = 4;

std::vector<uint8_t> Le16(std::vector<uint8_t> v, size_t at, int x)
{
    v.at(at) = static_cast<uint8_t>(x);
    v.at(at + 1) = static_cast<uint8_t>(x >> 8);
    return v;
}

// T_MAGIC records 0..9: 1 the attack (physical damage on one target in
// reach of the whole field), 4 running away, 6 waiting; then the camp's
// named crafts.
std::vector<uint8_t> MagicTable()
{
    testkit::DataTableWriter w;
    const int index = w.AddIndex();
    for (int n = 0; n < kCampCraftFirst + kCampCraftCount; ++n) {
        std::vector<uint8_t> r = testkit::DataTableWriter::Bytes(MAGIC_RECORD_SIZE, {{0, static_cast<uint16_t>(n)}});
        if (n >= kCampCraftFirst) {
            w.AddIndexed(index, r, CampCraftTexts(n));
            continue;
        }
        if (n == kAttackMagic) {
            r = Le16(r, 2, 0x0010);  // offensive
            r[5] = 4;                // one target
            r[6] = 1;                // physical damage
            r = Le16(r, 8, 100);     // the whole field
            r = Le16(r, 14, 30);     // AT delay
            r = Le16(r, 20, 100);
        } else if (n == 4 || n == 6) {
            r[5] = 50;  // no target
            r = Le16(r, 14, 20);
        }
        w.AddIndexed(index, r);
    }
    // The device's art follows the crafts.
    w.AddIndexed(index, WorkshopArtRecord(), WorkshopArtTexts());
    return w.Build();
}

// The attack entry every object's status block holds at 150: always,
// nearest target, action script 5, the attack's magic.
void PutAttackEntry(std::vector<uint8_t>& block)
{
    std::memset(block.data() + 150, 0, 32);
    block[150] = 1;    // trigger: always
    block[151] = 100;  // chance
    block[155] = kAttackScript;
    block[156] = kAttackMagic;
}

struct SObject {
    const char* name;
    uint16_t level;
    uint32_t hp;
    uint16_t str, def, spd, exp;
    uint16_t aiType;
    int sheet;  // chip sheet
};

// The party's two and the two monsters. The weak one falls to one blow of
// the party leader; the strong one takes no harm worth telling and fells
// the leader at its first blow.
constexpr SObject kObject[kObjects] = {
    {"ハル", 90, 900, 90, 90, 100, 0, 255, 0},
    {"ナツ", 90, 900, 90, 90, 100, 0, 255, 1},
    {"ぷるぷる", 1, 30, 5, 1, 60, 12, 0, kWeakSheet},
    {"いわおとこ", 99, 60000, 4000, 4000, 200, 999, 0, kStrongSheet},
};

std::vector<uint8_t> StatusBlock(int n)
{
    const SObject& o = kObject[n];
    testkit::BtStatus s;
    s.chrData = ChrDataId(n);
    s.level = o.level;
    s.maxHp = s.hp = o.hp;
    s.spd = o.spd;
    s.mov = 4;
    for (uint16_t& x : s.stats)
        x = o.def;
    s.stats[0] = o.str;
    s.exp = o.exp;
    s.aiType = o.aiType;
    s.symbol = SymbolPictureId(n);
    if (n == kWeak) {
        s.drop[0] = 1;  // the drop row
        s.dropRate[0] = 100;
    }
    s.name = Sjis(o.name);
    std::vector<uint8_t> v = testkit::StatusBlockBytes(s);
    PutAttackEntry(v);
    return v;
}

// Character data: the object's chip sheet, and its scripts. Every entry
// the battle starts by number ends at once but the attack, which shows the
// blow on its target and applies it, and the fall, which takes the object
// down (a monster's drops with it).
std::vector<uint8_t> ChrData(int sheet)
{
    testkit::BsAsm a;
    const testkit::BsLabel end = a.Label(), attack = a.Label(), down = a.Label();
    for (int e = 0; e < 40; ++e)
        a.Entry(e, e == kAttackScript ? attack : e == kDownScript ? down : end);
    a.Anchors({128, 248, 128, 248, 128, 248, 128, 248, 128, 248, 128, 248, 128, 248, 128, 248});
    a.Chips({{ChrChipId(sheet), ChrPatternId(sheet)}});
    a.Bind(end).Op("end");
    a.Bind(down).Op("die").Op("end");
    a.Bind(attack)
        .Op("wait_set", {int64_t{200}})
        .Op("wait")
        // The hit on the target's body, 1 above its feet: the system
        // table's hit effect at its own size, held by no handle.
        .Op("effect_put", {testkit::sel::acting, int64_t{0}, testkit::sel::target, int64_t{kHitEffectSlot}, int64_t{0},
                           testkit::Milli(1.0), int64_t{0}, int64_t{0}, int64_t{0}, int64_t{0}, int64_t{1000}, int64_t{1000},
                           int64_t{1000}, int64_t{255}})
        .Op("damage_anime", {testkit::sel::every_target, int64_t{0}, int64_t{0}})
        .Op("apply_result", {testkit::sel::every_target})
        .Op("wait_set", {int64_t{300}})
        .Op("wait")
        .Op("end");
    return a.Image();
}

// A script block with no scripts of its own (magic and items).
std::vector<uint8_t> EmptyScripts()
{
    testkit::BsAsm a;
    const testkit::BsLabel end = a.Label();
    for (int e = 0; e < 40; ++e)
        a.Entry(e, end);
    a.Bind(end).Op("end");
    return a.Image();
}

// The battle set's record as the symbols read it: the flags byte (0x04:
// always fully shown), then the sight range, the view angle and the
// movement type (3: it stands still) as words at 4, 6 and 8.
void PutSymbolFields(std::vector<uint8_t>& table, int nSet)
{
    const size_t rec = static_cast<size_t>(table[2 + 2 * nSet] | table[3 + 2 * nSet] << 8);
    table[rec + 2] |= 0x04;
    table = Le16(table, rec + 4, 3000);
    table = Le16(table, rec + 6, 60);
    table = Le16(table, rec + 8, 3);
}

std::vector<uint8_t> BattleSets()
{
    std::vector<testkit::BtSet> sets(2);
    for (int i = 0; i < 2; ++i) {
        testkit::BtSet& s = sets[static_cast<size_t>(i)];
        s.id = kWeakBattleSet + i;
        s.map = kMapName;
        s.clearColour = 0;
        testkit::BtMonsterSet m;
        m.ids[0] = StatusId(i == 0 ? kWeak : kStrong);
        m.music = kBattleMusic;
        m.place[0] = m.back[0] = testkit::BtPlace(8, 11, 180);
        s.sets.push_back(m);
    }
    std::vector<uint8_t> t = testkit::BtSetTable(sets);
    PutSymbolFields(t, 0);
    PutSymbolFields(t, 1);
    return t;
}

// The battle map: a stone floor of the 17 x 17 grid with a low rim.
testkit::ModelDesc MapModel()
{
    testkit::ModelMesh m;
    m.name = "ground";
    AddBox(m, -2, -0.5f, -2, 19, 0, 19, 0xFF8C8070);
    AddBox(m, -2, 0, 18.5f, 19, 1, 19, 0xFF605850);
    return BoxModel("bmap", std::move(m), {-2, -0.5f, -2, 19, 1, 19, 8.5f, 0.25f, 8.5f, 15.0f});
}

// The grid: every cell free but the outer ring.
std::vector<uint8_t> MapHit()
{
    std::vector<uint8_t> v(BT_MAPHIT_SIZE, 0);
    for (int z = 0; z < 17; ++z)
        for (int x = 0; x < 17; ++x)
            v[4 + static_cast<size_t>(z) * 17 + static_cast<size_t>(x)] = (x == 0 || z == 0 || x == 16 || z == 16);
    return v;
}

// A system picture: 256 x 256, A4R4G4B4, 16-pixel cells, each a lighter
// frame around a colour of its own, so whatever the interface draws from
// it shows.
std::vector<uint8_t> SystemPicture(int n)
{
    CCanvas c(256, 256, 0);
    for (int cy = 0; cy < 16; ++cy)
        for (int cx = 0; cx < 16; ++cx) {
            const uint32_t colour = 0xFF000000 | static_cast<uint32_t>(0x40 + 12 * cx) << 16 |
                                    static_cast<uint32_t>(0x40 + 12 * cy) << 8 | static_cast<uint32_t>(0x60 + 40 * n);
            c.Fill(16 * cx, 16 * cy, 16, 16, colour);
            c.Box(16 * cx, 16 * cy, 16, 16, 2, 0xFFF0F0F0);
        }
    return c.Argb4444();
}

// The battle's number and letter sheet (system picture 2): white glyphs on
// clear 16 x 32 cells, A to P on the row at 0, Q to Z at 32, the digits at
// 64 with "%+-" from x 160; each glyph thickened into its outline 96 below,
// the digits' heavier outline on the row at 192, and small 8 x 16 digits
// from (84, 240), 16 apart. Damage numbers and condition words are drawn
// from it, tinted.
constexpr int kNumberSheet = 2;

std::vector<uint8_t> NumberSheet()
{
    CCanvas c(256, 256, 0);
    constexpr uint32_t kWhite = 0xFFFFFFFF;
    auto glyph = [&c](int x, int y, const std::string& g, int nRadius) {
        for (int dy = -nRadius; dy <= nRadius; ++dy)
            for (int dx = -nRadius; dx <= nRadius; ++dx)
                if (dx * dx + dy * dy <= nRadius * nRadius)
                    c.TextCentred(x + 8 + dx, y + 16 + dy, 20, g, kWhite);
    };
    auto cell = [&glyph](int x, int y, const std::string& g) {
        glyph(x, y, g, 0);
        glyph(x, y + 96, g, 1);
    };
    for (int i = 0; i < 26; ++i)
        cell(16 * (i % 16), 32 * (i / 16), std::string(1, static_cast<char>('A' + i)));
    for (int d = 0; d < 10; ++d) {
        const std::string g(1, static_cast<char>('0' + d));
        cell(16 * d, 64, g);
        glyph(16 * d, 192, g, 2);
        c.TextCentred(84 + 16 * d + 4, 248, 14, g, kWhite);
    }
    for (int i = 0; i < 3; ++i)
        cell(160 + 16 * i, 64, std::string(1, "%+-"[i]));
    return c.Argb4444();
}

std::vector<uint8_t> FacePicture(int n)
{
    CCanvas c(256, 256, n ? 0xFF6090D0 : 0xFFD08040);
    c.Disc(128, 110, 70, 0xFFF0D0B0);
    c.TextCentred(128, 220, 40, n ? "ナツ" : "ハル", 0xFFFFFFFF);
    return c.Argb1555();
}

std::vector<uint8_t> SymbolPicture(int n)
{
    CCanvas c(32, 32, 0);
    c.Disc(16, 16, 14, n == kStrong ? 0xFF804020 : n == kWeak ? 0xFF40C040 : 0xFF4060E0);
    return c.Argb4444();
}

// The game-over picture, as the full-screen visuals are stored (768 x 512).
std::vector<uint8_t> GameOverPicture()
{
    CCanvas c(768, 512, 0xFF000000);
    c.Gradient(0, 0, 640, 480, 0xFF300808, 0xFF100000);
    c.TextCentred(320, 200, 48, "GAME OVER", 0xFFE04040);
    c.TextCentred(320, 260, 20, "sample data", 0xFFC0C0C0);
    return c.Argb1555();
}

}  // namespace

void AddBattles(SFolder& f)
{
    auto table = [&f](ETextTable e, std::vector<uint8_t> bytes) {
        char name[32];
        std::snprintf(name, sizeof(name), "DT22_T%02d.BIN", static_cast<int>(e));
        f.archives.Put(GetTextTableEntryId(e), name, std::move(bytes));
    };
    table(T_BTSET1, BattleSets());
    table(T_MAGIC, MagicTable());
    table(T_DROPIT, testkit::DropTable({{1, {{1, 100}}}}));
    table(T_CRFGET, testkit::CraftGetTable(CampCraftRows()));

    auto put = [&f](uint32_t id, std::vector<uint8_t> bytes) {
        char name[32];
        std::snprintf(name, sizeof(name), "BT%06X._DT", id);
        f.archives.Put(id, name, std::move(bytes));
    };
    for (int n = 0; n < kSystemPictures; ++n)
        put(kSystemPicture + static_cast<uint32_t>(n), n == kNumberSheet ? NumberSheet() : SystemPicture(n));
    for (int n = 0; n < 2; ++n)
        put(kFace[n], FacePicture(n));
    put(kMagicScript, EmptyScripts());
    put(kItemScript, EmptyScripts());
    for (int n = 0; n < kObjects; ++n) {
        put(StatusId(n), StatusBlock(n));
        put(ChrDataId(n), ChrData(kObject[n].sheet));
        put(SymbolPictureId(n), SymbolPicture(n));
    }
    put(kGameOverPicture, GameOverPicture());

    f.archives.Append(kMapModelArchive, std::string(kMapFile) + "._X3", testkit::WriteModel(MapModel()));
    f.archives.Append(kMoveOctreeArchive, std::string(kMapFile) + "._CT",
                      testkit::WriteOctree(testkit::OctLeaf({-2, -1, -2}, {19, 3, 19}, testkit::OctFloor(-2, -2, 19, 19, 0))));
    f.archives.Append(BT_MAPHIT_ARCHIVE, std::string(kMapFile) + "._MH", MapHit());
    // Like the field's map, the battle map has no scrolling, cast shadows
    // or colour map; nor map objects or map effects of its own.
    for (const char* ext : {"._CL", "._HD", "._LM", "._op", "._EP"})
        f.leftOut.push_back(kMapFile + std::string(ext));
    // The battle's own loading picture is not made: the sample's battles
    // load at once.
    f.leftOut.push_back("C_LOAD02._CH");

    // The two monsters' chip sheets: the direction-coded pictures, every
    // direction in the monster's own colour (yellow the weak one, amber the
    // strong one), so neither looks like the party or the NPC.
    const testkit::DirectionSheet sheet = testkit::MakeDirectionSheet();
    const struct {
        int n;
        const char* name;
        uint16_t colour;  // A4R4G4B4
    } monsters[] = {{kWeakSheet, "MONS0", 0xFFF0}, {kStrongSheet, "MONS1", 0xFFA0}};
    for (const auto& m : monsters) {
        std::vector<uint16_t> tiles(8, m.colour);
        for (int k = 0; k < 8; ++k)
            tiles.push_back(testkit::FrameColour(k));
        tiles.push_back(testkit::kAnchorColour);
        f.archives.Put(ChrChipId(m.n), std::string(m.name) + "._CP", testkit::SolidChipFile(tiles));
        f.archives.Put(ChrPatternId(m.n), std::string(m.name) + "._PT", sheet.patterns);
    }
}

}  // namespace sample
