/*
 * Builds a small, fixed game world for tests of the camp menus. The constructor saves the global
 * game state, makes the item, name, status and craft tables in memory, registers them for lookup
 * and fills the state with a known party, inventory and formation. The destructor takes the tables
 * out again and puts the saved state back. Table contents and state are chosen to agree, for
 * example in levels, maximum HP and picture ids, so a change on one side usually needs the same
 * change on the other. Hook sets are saved and restored apart from this, by a guard object.
 */
#include "testkit/camp_fixture.h"

#include <cstring>
#include <string>

#include "battle/battle_hooks.h"
#include "menu/camp_item_list.h"
#include "menu/camp_menu.h"
#include "menu/formation.h"
#include "menu/hud_buttons.h"
#include "menu/option_window.h"
#include "menu/party_panel.h"
#include "menu/save_list.h"
#include "ui/help_window.h"
#include "ui/menu_globals.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"
#include "battle_script/bt_remote.h"
#include "field/field_frame.h"
#include "script/chr_status.h"
#include "script/cmd_text.h"
#include "script/game_state.h"
#include "script/item_use.h"
#include "script/scene.h"
#include "script/script.h"
#include "testkit/battle_fixture.h"
#include "testkit/data_table_writer.h"
#include "ui/table_lookup.h"

namespace testkit {

namespace {

using Rec = std::vector<uint8_t>;

// Stores the low 16 bits, low byte first. The record must already be long enough, because at()
// throws past its end.
void PutW(Rec& r, size_t at, int v)
{
    r.at(at) = static_cast<uint8_t>(v);
    r.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// One item, used twice: the numbers go into the item table and the name into the text table. words
// lists pairs of record offset and 16-bit value.
struct SItemSpec {
    int id;
    int kind;
    int flags;
    int cls;
    const char* name;
    std::vector<std::pair<size_t, int>> words;
    int effect;
};

// Both item tables are built from this one list, so an item added here gets its numbers and its
// texts together. The list is made on the first call and then kept.
const std::vector<SItemSpec>& Items()
{
    static const std::vector<SItemSpec> items = {
        {CampFixture::kSword, 1, 0x08, 0, "Sword", {{32, 3}}, 0},
        {CampFixture::kBlade, 1, 0, 2, "Blade", {{14, 5}}, 0},
        {CampFixture::kMail, 10, 0, 0, "Mail", {{16, 3}, {32, 400}}, 0},
        {CampFixture::kBoots, 12, 0, 0, "Boots", {}, 0},
        {CampFixture::kRing, 13, 0, 0, "Ring", {{18, 2}}, 0},
        {CampFixture::kAmulet, 13, 0, 0, "Amulet", {}, 0},
        {CampFixture::kPotion, 14, 0x0E, 0, "Potion", {{14, 50}, {32, 100}}, 3},
        {CampFixture::kSnack, 15, 0x0C, 0, "Snack", {}, 0},
        {CampFixture::kRelic, 20, 0, 0, "Relic", {}, 0},
        {CampFixture::kKeyItem, 21, 0x42, 0, "Key", {}, 0},
        {CampFixture::kKeyTarget, 21, 0x02, 0, "Charm", {}, 0},
        {CampFixture::kQuartz, 18, 0x04, 0, "Quartz", {}, 0},
        {522, 21, 0x42, 0, "Notebook", {}, 0},
        {525, 21, 0x42, 0, "Recipes", {}, 0},
        {529, 21, 0x42, 0, "Jewel", {}, 0},
        {811, 21, 0x42, 0, "Map", {}, 0},
        {ITEM_EMPTY_WEAPON, 1, 0, 0, "", {}, 0},
    };
    return items;
}

std::vector<uint8_t> ItemTexts(const std::vector<CampFixture::ExtraItem>& extra)
{
    // Each record starts as zeros with its id in front; the name hangs on the word at 4 and the
    // help on the word at 6. Extra items follow the fixed ones, and a record with id 9999 and no
    // texts comes last.
    DataTableWriter w;
    const int index = w.AddIndex();
    for (const SItemSpec& it : Items()) {
        Rec r(ITEM_TEXT_RECORD_SIZE, 0);
        PutW(r, 0, it.id);
        w.AddIndexed(index, r, {{4, it.name}, {6, std::string(it.name) + " help"}});
    }
    for (const CampFixture::ExtraItem& it : extra) {
        Rec r(ITEM_TEXT_RECORD_SIZE, 0);
        PutW(r, 0, it.id);
        w.AddIndexed(index, r, {{4, it.name}, {6, it.name + " help"}});
    }
    w.AddIndexed(index, DataTableWriter::Bytes(ITEM_TEXT_RECORD_SIZE, {{0, 9999}}));
    return w.Build();
}

// Names "Name<n>", each with its status picture.
std::vector<uint8_t> NameTable()
{
    DataTableWriter w;
    w.SetHeader({DataTableWriter::IndexAt(1)});
    const int first = w.AddIndex(), second = w.AddIndex();
    for (int n = 0; n < CHR_COUNT; ++n) {
        Rec r = DataTableWriter::Bytes(NAME_RECORD_SIZE, {{0, static_cast<uint16_t>(n)}});
        // The 32-bit picture id is split into a low word at 28 and a high word at 30. ResetState
        // puts the same id into the state's name record.
        PutW(r, 28, static_cast<int>(CampFixture::PictureId(n) & 0xFFFF));
        PutW(r, 30, static_cast<int>(CampFixture::PictureId(n) >> 16));
        w.AddIndexed(first, r, {{32, "Name" + std::to_string(n)}});
    }
    w.AddIndexed(first, DataTableWriter::Bytes(NAME_RECORD_SIZE, {{0, 999}}));
    w.AddIndexed(second, DataTableWriter::Bytes(NAME_RECORD_SIZE, {{0, 2999}}));
    return w.Build();
}

// Level rows: maximum HP 10 x level, stats level + k.
std::vector<uint8_t> StatusTable()
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (int c = 0; c < PLAYABLE_CHR_COUNT; ++c) {
        // One block per character holds the rows of all levels back to back, so a row is found by
        // its distance from the lowest level. The row of level 12 has 120 at 2, 100 at 4 and 12,
        // 13, 14 and so on from 6. All characters get equal rows.
        Rec rows(STATUS_ROW_SIZE * (STATUS_LEVEL_MAX - STATUS_LEVEL_MIN + 1), 0);
        for (int lv = STATUS_LEVEL_MIN; lv <= STATUS_LEVEL_MAX; ++lv) {
            const size_t at = STATUS_ROW_SIZE * static_cast<size_t>(lv - STATUS_LEVEL_MIN);
            PutW(rows, at + 2, lv * 10);
            PutW(rows, at + 4, 100);
            for (int k = 0; k < STAT_COUNT; ++k)
                PutW(rows, at + 6 + 2 * static_cast<size_t>(k), lv + k);
        }
        w.AddIndexed(index, rows);
    }
    return w.Build();
}

// Crafts and Z-Crafts 0..240: name, help and the sort key (word at 18).
std::vector<uint8_t> MagicTable()
{
    // Maps a craft id to its sort key and name. CraftB, CraftC and CraftD share key 1, so the key
    // alone does not settle their order.
    const std::map<int, std::pair<int, const char*>> named = {
        {CampFixture::kCraftA, {2, "CraftA"}}, {CampFixture::kCraftB, {1, "CraftB"}},
        {CampFixture::kCraftC, {1, "CraftC"}}, {CampFixture::kCraftD, {1, "CraftD"}},
        {CampFixture::kZCraftA, {0, "ZCraftA"}}, {CampFixture::kZCraftB, {0, "ZCraftB"}}};
    DataTableWriter w;
    const int index = w.AddIndex();
    for (int n = 0; n <= 240; ++n) {
        Rec r(MAGIC_RECORD_SIZE, 0);
        PutW(r, 0, n);
        const auto it = named.find(n);
        // Ids without a name still get a record, which keeps the record for id n at index n.
        if (it == named.end()) {
            w.AddIndexed(index, r);
            continue;
        }
        PutW(r, 18, it->second.first);
        w.AddIndexed(index, r, {{28, it->second.second}, {30, std::string(it->second.second) + " help"}});
    }
    return w.Build();
}

// Learn levels of character 0: CraftB at 20, CraftC at 5, CraftA at 1;
// the others have empty records.
std::vector<uint8_t> CraftGetTable()
{
    DataTableWriter w;
    const int index = w.AddIndex();
    for (int c = 0; c < CHR_COUNT; ++c) {
        Rec r;
        // Grows the record by four bytes before writing, since PutW cannot extend it.
        const auto pair = [&r](int lv, int craft) {
            r.resize(r.size() + 4);
            PutW(r, r.size() - 4, lv);
            PutW(r, r.size() - 2, craft);
        };
        // CraftD has no learn level here although ResetState gives it to character 0. The levels
        // 20, 5, 1 are deliberately out of order in the record.
        if (c == 0) {
            pair(20, CampFixture::kCraftB);
            pair(5, CampFixture::kCraftC);
            pair(1, CampFixture::kCraftA);
        }
        // Every list ends with this pair, so a character without crafts has a record of just these
        // four bytes.
        pair(0xFFFF, 0xFFFF);
        w.AddIndexed(index, r);
    }
    w.Append(index, DataTableWriter::Word(0xFFFF));
    return w.Build();
}

}  // namespace

// The member initialisers take the snapshot when the object is created. A further hook set needs a
// member here and a matching line in the guard's destructor.
struct CampHookGuard::SSaved {
    SSceneCommandHooks scene = g_SceneCommandHooks;
    SCampItemListHooks itemList = GetCampItemListHooks();
    SScriptMenuHooks scriptMenus = GetScriptMenuHooks();
    SItemScreenHooks itemScreens = GetItemScreenHooks();
    SRemoteAbilityHooks remote = GetRemoteAbilityHooks();
    SBtMenuHooks btMenu = g_BtMenuHooks;
    SBtRemoteHooks btRemote = g_BtRemoteHooks;
    SFieldFrameHooks fieldFrame = g_FieldFrameHooks;
};

// Tells whether the listed camp windows have settled. A window counts as moving while it glides,
// or while its opening flag is set without the open flag; windows that are not listed are passed
// over.
bool CampWindowsReady()
{
    const CWindow* const windows[] = {&g_CampMenuBar,     &g_CampPicture,      &g_CampMoney,          &g_HelpWindow,
                                      &g_CampNotebookIcon, &g_CampMenu.m_StatusWindow, &g_CampPartyPanel,
                                      &g_EquipSlots,       &g_CraftsWindow,     &g_EquipCandidates,    &g_CampPortrait,
                                      &g_CampItemList,     &g_ItemActionMenu,   &g_KiralWindow,        &g_FormationMenu,
                                      &g_WalkOrderMenu,    &g_FormationGrid,    &g_ZBreakMenu,         &g_ZCraftList,
                                      &g_CampDataMenu,     &g_CampExitMenu,     &g_SaveListMenu,       &g_SaveDetailWindow,
                                      &g_OptionWindow,     &g_YesNoMenu};
    for (const CWindow* w : windows) {
        const WORD s = w->GetState();
        if (IsWindowListed(w) && ((s & WINDOW_GLIDE) || ((s & WINDOW_OPENING) && !(s & WINDOW_OPEN))))
            return false;
    }
    return true;
}

CampHookGuard::CampHookGuard() : m_pSaved(std::make_unique<SSaved>()) {}

// Puts back every set taken by SSaved, some by assigning the global and others through their
// setter.
CampHookGuard::~CampHookGuard()
{
    const SSaved& s = *m_pSaved;
    g_SceneCommandHooks = s.scene;
    SetCampItemListHooks(s.itemList);
    SetScriptMenuHooks(s.scriptMenus);
    SetItemScreenHooks(s.itemScreens);
    SetRemoteAbilityHooks(s.remote);
    g_BtMenuHooks = s.btMenu;
    g_BtRemoteHooks = s.btRemote;
    g_FieldFrameHooks = s.fieldFrame;
}

// The state is copied in the initialiser list, before ResetState at the end of the body wipes it.
CampFixture::CampFixture(const std::vector<ExtraItem>& extra) : m_pSaved(std::make_unique<SGameState>(g_GameState))
{
    std::vector<BtItem> items;
    for (const SItemSpec& it : Items()) {
        BtItem b{it.id, {{2, it.flags}, {3, it.cls}, {4, it.kind}, {5, it.effect}}, it.words};
        // Every item, fixed or extra, also gets 99 in the word at 30.
        b.words.push_back({30, 99});
        items.push_back(b);
    }
    for (const ExtraItem& it : extra) {
        // Extra items get only flags and kind by default; a test supplies other bytes itself, and
        // they are appended after these two.
        BtItem b{it.id, {{2, it.flags}, {4, it.kind}}, it.words};
        b.bytes.insert(b.bytes.end(), it.bytes.begin(), it.bytes.end());
        b.words.push_back({30, 99});
        items.push_back(b);
    }
    Set(T_ITEM, ItemTable(items));
    Set(T_ITTXT, ItemTexts(extra));
    Set(T_NAME, NameTable());
    Set(T_STATUS, StatusTable());
    Set(T_MAGIC, MagicTable());
    Set(T_CRFGET, CraftGetTable());
    InstallDataTableLookup();
    ResetState();
}

CampFixture::~CampFixture()
{
    // The lookup and the table pointers go first, while m_Blocks still owns the bytes; members are
    // destroyed only after this body has run.
    SetTableLookup(nullptr);
    ClearTextTables();
    g_GameState = *m_pSaved;
}

void CampFixture::Set(ETextTable e, std::vector<uint8_t> block)
{
    // The block is moved into its lasting place before its address is taken, because the table is
    // registered by raw pointer. Setting the same table again replaces the bytes behind the
    // earlier pointer.
    m_Blocks[e] = std::move(block);
    SetTextTable(e, m_Blocks[e].data(), static_cast<DWORD>(m_Blocks[e].size()));
}

void CampFixture::ResetState()
{
    SGameState& g = g_GameState;
    // Everything not set below stays zero, so a test can call this again to drop all earlier
    // changes. Unused party slots need CHR_NONE instead, as zero is the number of a character.
    std::memset(static_cast<void*>(&g), 0, sizeof(g));
    for (DWORD& dw : g.m_dwParty)
        dw = CHR_NONE;
    for (int i = 0; i < 5; ++i)
        g.m_dwParty[i] = static_cast<DWORD>(kPartyChrs[i]);
    g.m_byRemoteChr = CHR_NONE;
    g.m_dwFlags = 0x1000000;
    for (int c = 0; c < PLAYABLE_CHR_COUNT; ++c) {
        SChrStatus& s = g.m_ChrStatus[c];
        // Character 3 gets level 13 and 130 HP, the same maximum that StatusTable gives for that
        // level.
        s.m_wLevel = static_cast<WORD>(10 + c);
        s.m_nMaxHP = s.m_nHP = 10 * s.m_wLevel;
        s.m_wMaxEP = s.m_wEP = 100;
        s.m_dwExp = 500;
        s.m_wChrNo = static_cast<WORD>(c);
        g.m_NameRecord[c].m_dwPicture = PictureId(c);
        g.m_wEquip[c][0] = ITEM_EMPTY_WEAPON;
    }
    // The reserves.
    g.m_byFlagSetB[0] = (1 << 6) | (1 << 7);
    // Equipment, the inventory over every tab.
    g.m_wEquip[0][0] = kSword;
    // The sword and ring worn here are not taken from the inventory below, which lists its own two
    // swords and one ring.
    g.m_wEquip[0][3] = kRing;
    const std::pair<int, int> inventory[] = {{kSword, 2}, {kBlade, 1}, {kMail, 1},  {kBoots, 1}, {kRing, 1},
                                             {kAmulet, 3}, {kPotion, 5}, {kSnack, 2}, {kRelic, 1}, {kKeyItem, 1},
                                             {kKeyTarget, 1}, {kQuartz, 1}};
    int n = 0;
    for (const auto& [id, count] : inventory)
        g.m_Items[n++] = SItemSlot{static_cast<WORD>(id), static_cast<WORD>(count)};
    // Crafts and Z-Crafts of character 0 in no order.
    const WORD crafts[] = {kCraftA, kCraftD, kCraftB, kCraftC};
    for (size_t i = 0; i < std::size(crafts); ++i)
        g.m_Crafts[0][i].m_wId = crafts[i];
    // Slots 0 and 2 stay zero, so the Z-Crafts have gaps between them as well as no order.
    g.m_wZCraft[0][1] = kZCraftB;
    g.m_wZCraft[0][3] = kZCraftA;
    g.m_wZBreak[0] = kZCraftA;
    // Formation cells: column, row.
    const BYTE cells[4][2] = {{1, 2}, {3, 2}, {1, 0}, {5, 4}};
    // Only the first four of the five party members are given a cell.
    for (int i = 0; i < 4; ++i) {
        g.m_byFormation[kPartyChrs[i]][0] = cells[i][0];
        g.m_byFormation[kPartyChrs[i]][1] = cells[i][1];
    }
}

// Adds up all slots with this id, so split stacks count together and a missing item gives 0. Worn
// equipment is not included: after ResetState the sword counts 2, not 3.
int CampFixture::ItemCount(int nItem) const
{
    int n = 0;
    for (const SItemSlot& s : g_GameState.m_Items)
        if (s.m_wId == nItem)
            n += s.m_wCount;
    return n;
}

}  // namespace testkit
