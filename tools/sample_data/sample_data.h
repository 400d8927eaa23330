// The sample program folder: every file the game reads on its first road
// (start-up, title, a new game, one small map), made in code and labelled
// as sample data. The parts fill one set of archives and write loose files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testkit {
struct ShopSpec;
struct ModelMesh;
struct ModelDesc;
class ScriptAsm;
struct ShopSpec;
}

namespace sample {

// Archive entries by id, written as the game's data archives; indexes
// nobody fills stay empty.
class CArchives {
public:
    // An entry at its fixed id; BZ-compressed unless bRaw.
    void Put(uint32_t dwId, const std::string& name, std::vector<uint8_t> bytes, bool bRaw = false);
    // An entry after the last one of the archive; its id.
    uint32_t Append(int nArchive, const std::string& name, std::vector<uint8_t> bytes, bool bRaw = false);
    void Write(const std::string& folder) const;
    size_t Count() const;

private:
    struct SItem {
        std::string name;
        std::vector<uint8_t> bytes;
        bool bRaw = false;
    };
    std::map<int, std::map<int, SItem>> m_items;
};

struct SFolder {
    std::string dir;  // ends in '/'
    CArchives archives;
    // What the sample leaves out on purpose, as text of the log lines that
    // report it missing (the road test allows those), one a line.
    std::vector<std::string> leftOut;
    // The font files by size, as written.
    std::vector<std::vector<uint8_t>> fonts;
};

// Entry ids the parts share.
constexpr int kFaceArchive = 0x25;
constexpr int kSoundArchive = 0x26;
constexpr int kMapArchive = 0x27;
constexpr int kFaceCount = 4;
constexpr int kSoundCount = 12;
// The chip sheet and pattern files of sheet n (0 and 1 the party's, 2 the
// NPC's), at fixed ids of the map archive past the first ones, which the
// dice board game's character sets name.
constexpr int kChrCount = 3;
constexpr uint32_t kChrFirstIndex = 0x100;
constexpr uint32_t ChrChipId(int n)
{
    return static_cast<uint32_t>(kMapArchive) << 16 | (kChrFirstIndex + static_cast<uint32_t>(2 * n));
}
constexpr uint32_t ChrPatternId(int n) { return ChrChipId(n) + 1; }
// The two monster symbols' sheets (the battle draws them too).
constexpr int kWeakSheet = 3;
constexpr int kStrongSheet = 4;

// The battles: the weak monster's set and the strong one's after it, their
// music, the scenario flag the weak one's defeat sets, and the archive of
// the battle's status and character-data blocks (the party's status
// blocks first, one for each of the two party characters).
constexpr int kWeakBattleSet = 1;
constexpr int kStrongBattleSet = 2;
constexpr int kBattleMusic = 159;
constexpr int kWeakWinFlag = 100;
constexpr uint32_t kBattleArchive = 0x30;
// The system effect table's slots the sample fills: a blow's hit, and the
// level-up of the result window.
constexpr int kHitEffectSlot = 8;
constexpr int kLevelUpEffectSlot = 56;
constexpr uint32_t PartyStatusId(int n) { return kBattleArchive << 16 | static_cast<uint32_t>(1 + n); }

void AddStartupPictures(SFolder& f);   // frames, pointer, mini font, background
void AddFonts(SFolder& f);             // the six bitmap fonts
// Whether every character of every text made by Sjis has a glyph with
// pixels in each font size that has a place for it; names those that lack one.
bool CheckFontsCoverTexts(const SFolder& f);
void AddTitleAndLoading(SFolder& f);   // title sheets, loading pictures
std::vector<uint32_t> AddFacesAndMarkers(SFolder& f);  // faces (their ids), balloons, markers
void AddTables(SFolder& f, const std::vector<uint32_t>& faceIds, const std::vector<uint32_t>& soundIds);
std::vector<uint32_t> AddSounds(SFolder& f);  // sound effects; music files under BGM/
void AddLogoMovie(SFolder& f);
void AddShadersAndModels(SFolder& f);  // archive 46's vertex programs, the encounter model
void AddMap(SFolder& f);               // the small map, its objects and the character chips
void AddOpeningScene(SFolder& f);      // the opening scene and its entry records
void AddHall(SFolder& f);              // the hall of side roads (hall.h), its map and scene
void AddBattles(SFolder& f);           // battle tables, blocks, pictures and map; after AddTables
void AddEffects(SFolder& f);           // the battle's hit and level-up effects
void AddCasinoSheets(SFolder& f);      // the card games' sheets of archive 58
void AddCampPictures(SFolder& f);      // the camp's sheet, picture, portraits and faces; after AddStartupPictures

// A window frame picture (window pictures are made of these).
class CCanvas;
CCanvas FramePicture(int n);

// ---- the exchange: shop 2 of the shop table, the medal exchange ----
constexpr int kHallExchangeShop = 2;
testkit::ShopSpec HallExchangeShop();

// ---- the camp's part of the tables and the opening ----
// Items the party gets on arrival: a weapon and a healing item.
constexpr int kCampWeapon = 10;
constexpr int kCampPotion = 11;
struct SCampItem {
    int id, kind, flags, effect, sortKey, price;
    const char* name;
    std::vector<std::pair<size_t, int>> words;
};
std::vector<SCampItem> CampItems();
// The status-screen picture of a party character.
uint32_t CampPortraitId(int nChr);
// Crafts 10 and 11: their names (magic records), learned from level 1.
constexpr int kCampCraftFirst = 10;
constexpr int kCampCraftCount = 2;
std::vector<std::pair<size_t, std::string>> CampCraftTexts(int nId);
std::vector<std::vector<std::pair<uint16_t, uint16_t>>> CampCraftRows();
void AddDiceBoard(SFolder& f);         // the dice board's tables, chips, effects and pictures

// ---- cooking, a book and the episode notebook ----
// The key items that open the notebook (520 without its memo pages, 522
// with them) and the recipe list, a book, an ingredient and the dish the
// one recipe makes of it.
constexpr int kNotebookItem = 520;
constexpr int kScheduleItem = 522;
constexpr int kRecipeBookItem = 525;
constexpr int kSampleBook = 540;
constexpr int kCookIngredient = 30;
constexpr int kCookDish = 31;
constexpr int kCookRecipe = 1;
constexpr int kCookIngredientsEach = 2;
// An investigation the hall opens, and an episode with its picture, each
// of its own tab.
constexpr int kSampleQuest = 1;
constexpr int kSampleQuestKind = 3;
constexpr int kSampleEpisode = 2;
constexpr int kSampleEpisodeKind = 12;
std::vector<SCampItem> CookingBookItems();
// The recipe, book, quest and memo tables (ETextTable); empty for others.
std::vector<uint8_t> CookingBookTable(int nTable);
void AddCookingBookPictures(SFolder& f);  // cooking picture, dish, book page, notebook sheet and pages

// ---- the equipment device and its workshop (hall_workshop.cpp) ----
// A water quartz (water 3 grants the healing art) and a fire quartz; a
// level step of any slot costs earth and water crystals; the art is the
// magic record after the camp's crafts.
constexpr int kWaterQuartz = 600;
constexpr int kFireQuartz = 601;
constexpr int kWaterQuartzCost = 5;
constexpr int kFireQuartzCost = 5;
constexpr int kSlotEarth = 10;
constexpr int kSlotWater = 5;
constexpr int kWorkshopArt = kCampCraftFirst + kCampCraftCount;
std::vector<SCampItem> WorkshopItems();
// T_GEC, T_SLTGET, T_QUARTZ and T_MAGQRT (ETextTable); empty for others.
std::vector<uint8_t> WorkshopTable(int nTable);
std::vector<uint8_t> WorkshopArtRecord();
std::vector<std::pair<size_t, std::string>> WorkshopArtTexts();
// The workshop's record of the shop table (shop 3).
testkit::ShopSpec HallWorkshopShop();

// "folder\name.eff" to the effect archive's "name._EF".
std::string EffectEntryName(const char* pszFile);
// An effect of one untextured square of half-size fHalf in one colour.
std::vector<uint8_t> SquareEffectFile(const char* pszName, float fHalf, float fLifeMs, uint32_t argb);

// A room of the sample's maps: a 16 x 16 floor inside four walls, and
// boxes standing on it, each walked on or walked around.
struct SRoomBlock {
    float x0, y0, z0, x1, y1, z1;
    uint32_t dwColour;
    bool bWalkOnTop;
};
struct SRoom {
    uint32_t dwFloor = 0xFF70A060;
    uint32_t dwWallsZ = 0xFFA08060;  // the walls at the back and the front
    uint32_t dwWallsX = 0xFF9070A0;  // the walls on the left and the right
    std::vector<SRoomBlock> blocks;
};
// The room's model, move octree and map-object file under the map name.
void AddRoomMap(SFolder& f, const std::string& name, const SRoom& room);

// A box as a mesh: its six faces as quads, in one vertex colour.
void AddBox(testkit::ModelMesh& m, float x0, float y0, float z0, float x1, float y1, float z1, uint32_t colour);
// A one-frame, one-material model of the mesh (made one subset), with the
// bounds (box min, box max, sphere centre, radius) on mesh and model.
testkit::ModelDesc BoxModel(const char* pszFrame, testkit::ModelMesh m, const float (&bounds)[10]);

// Text for the game: UTF-8 to Shift-JIS. Every text made so is kept for
// the font check.
std::string Sjis(const std::string& utf8);
const std::vector<std::string>& SjisTexts();

}  // namespace sample
