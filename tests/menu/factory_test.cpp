// The workshop: slot costs read within T_SLTGET, slot states along the
// device's lines with their help, upgrades and their refusals, synthesis
// and its refusals, the member chooser, the type-8 element menu over the
// catalogue, the workshop menu's enables and the crystal window's costs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/input.h"
#include "gearcore_fixture.h"
#include "script/party.h"
#include "testkit/mounted_tables.h"
#include "testkit/shop_table_writer.h"
#include "ui/help_window.h"

namespace {

using namespace devicetest;

std::string HelpLine(int n) { return reinterpret_cast<const char*>(g_HelpWindow.m_btItemStr[n]); }

// The type-8 workshop's element menu while it is listed.
CMenu* ElementMenu()
{
    for (CDrawObject* p : g_WindowList)
        if (CMenu* m = dynamic_cast<CMenu*>(p); m && m->m_pfnSelect == ElementHelp)
            return m;
    return nullptr;
}

class WorkshopTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        g_ShopData = SShopData{};
        g_ShopData.wType = SHOP_TYPE_FACTORY;
        std::strcpy(g_ShopData.szName, "Workshop");
        const int goods[] = {kIgnis, kAqua, kRain};
        std::copy(std::begin(goods), std::end(goods), g_ShopData.nGoods);
        g_ShopData.nGoodsCount = 3;
        g_ShopData.wCount = 3;
        g_ShopData.byParam[1] = 5;
    }
    void TearDown() override
    {
        for (CWindow* w : std::initializer_list<CWindow*>{&g_ShopMenu, &g_ShopLineWindow, &g_ShopMoney,
                                                          &g_CaptionWindow, &g_FactoryMemberMenu, &g_SynthesisList,
                                                          &g_ExchangeList})
            w->Hide();
        DeviceTest::TearDown();
    }
public:
    void Confirm(int nWait = 8) { Key(KEY_ENTER, nWait); }
    // The question starts on "no".
    void Yes()
    {
        Key(KEY_UP);
        Confirm();
    }

protected:
    void Run(void (*pfnScreen)())
    {
        pfnScreen();
        EXPECT_TRUE(std::all_of(m_Steps.begin(), m_Steps.end(), [](const SStep& st) { return st.dwKeys == 0; }))
            << "the screen left before the script ended";
    }
    int Count(int n) const { return static_cast<int>(std::count(m_Sounds.begin(), m_Sounds.end(), n)); }
};

}  // namespace

TEST_F(WorkshopTest, SlotCostsAreReadWithinTheTable)
{
    // Every cost word holds its own offset in the record.
    const auto offsets = [](int, int s, int l, int k) { return static_cast<uint16_t>(6 + 52 * s + 16 * l + 2 * k); };
    m_pCamp->Set(T_SLTGET, testkit::SltGetTable(3, offsets));
    int costs[KIRAL_COUNT];
    const struct {
        int nSlot, nLevel;
    } read[] = {{0, 0}, {3, 1}, {6, 2}, {6, 0}};
    for (const auto& c : read) {
        ASSERT_TRUE(GetSlotUpgradeCosts(2, c.nSlot, c.nLevel, costs)) << c.nSlot << " " << c.nLevel;
        for (int k = 0; k < KIRAL_COUNT; ++k)
            EXPECT_EQ(costs[k], 6 + 52 * c.nSlot + 16 * c.nLevel + 2 * k);
    }
    const struct {
        const char* what;
        int nChr, nSlot, nLevel;
    } refused[] = {{"level 3 has no cost", 2, 1, 3}, {"a level below 0", 2, 1, -1}, {"slot 7", 2, 7, 0},
                   {"a character past the records", 3, 0, 0}, {"character -1", -1, 0, 0}};
    for (const auto& c : refused) {
        EXPECT_FALSE(GetSlotUpgradeCosts(c.nChr, c.nSlot, c.nLevel, costs)) << c.what;
        EXPECT_EQ(costs[0], 0) << c.what;
    }
    // The record as long as the look-up guarantees: its last block lies past
    // the table's end.
    m_pCamp->Set(T_SLTGET, testkit::SltGetTable(1, offsets, SLTGET_RECORD_SIZE));
    EXPECT_TRUE(GetSlotUpgradeCosts(0, 6, 1, costs));
    EXPECT_FALSE(GetSlotUpgradeCosts(0, 6, 2, costs));
}

// Along each line from the centre: level 1 or 2 can be upgraded, level 0
// opened (the walk of that line stops there), level 3 not; a slot behind
// an unopened one cannot be reached. The help says which.
TEST_F(WorkshopTest, SlotStatesFollowTheLines)
{
    g_GameState.m_Quartz[0][0].m_wLevel = 3;
    g_GearcoreMenu.Open(0);
    FactorySlotRows(0);
    const CGearcoreMenu& m = g_GearcoreMenu;
    const struct {
        const char* text;
        DWORD enable;
        const char* help;
    } rows[GEARCORE_SLOTS] = {
        {"--------", 0, "スロット[ 1 ]はこれ以上強化出来ません。"},
        {"強化可能", 1, "スロット[ 2 ]はレベル3に強化可能です。"},
        {"開封可能", 1, "スロット[ 3 ]の開封を行えます。"},
        {"強化可能", 1, "スロット[ 4 ]はレベル2に強化可能です。"},
        {"開封可能", 1, "スロット[ 5 ]の開封を行えます。"},
        {"開封可能", 1, "スロット[ 6 ]の開封を行えます。"},
        {"--------", 0, "スロット[ 7 ]は動力回路が接続していないため、"},
    };
    ASSERT_EQ(m.m_nItemCount, GEARCORE_SLOTS);
    for (int s = 0; s < GEARCORE_SLOTS; ++s) {
        SCOPED_TRACE(s);
        EXPECT_STREQ(m.m_pszRows[s], rows[s].text);
        EXPECT_EQ(m.m_dwEnables[s], rows[s].enable);
        SlotHelp(0, s, nullptr);
        EXPECT_EQ(HelpLine(0), rows[s].help);
        EXPECT_EQ(g_KiralWindow.m_nSelection, s);
    }
    EXPECT_EQ(HelpLine(1), "開封できません。");
    EXPECT_EQ(m.GetSltIcon(2), 40) << "an openable slot";
    SlotHelp(0, -1, nullptr);
    EXPECT_EQ(HelpLine(0), "開封したいスロットを選択してください。");
    EXPECT_EQ(g_KiralWindow.m_nSelection, -1);
}

// Slot 2 raised from level 2 takes the level-2 block (earth 120, water
// 31); then it shows "--------" and cannot go further. Slot 3 opened from
// level 0. Choosing the full slot again does nothing.
TEST_F(WorkshopTest, UpgradesTakeTheirLevelsCostBlock)
{
    bool bFull = false;
    std::string strHelp;
    Confirm();            // slots
    Confirm();            // the leader (position 0)
    Key(KEY_DOWN);        // slot 2 (index 1)
    Confirm();
    Confirm(20);          // the message
    Probe([&] {
        bFull = std::string(g_GearcoreMenu.m_pszRows[1]) == "--------" && g_GearcoreMenu.m_dwEnables[1] == 0;
        strHelp = HelpLine(0);
    });
    Confirm();            // refused: a disabled row
    Key(KEY_DOWN);        // slot 3, not opened
    Confirm();
    Confirm(20);
    Key(KEY_ESC, 20);     // the slot screen
    Key(KEY_ESC, 20);     // the chooser
    Key(KEY_ESC, 20);     // the workshop
    Run(FactoryMain);
    EXPECT_TRUE(bFull);
    EXPECT_EQ(strHelp, "スロット[ 2 ]はこれ以上強化出来ません。");
    EXPECT_EQ(g_GameState.m_Quartz[0][1].m_wLevel, 3);
    EXPECT_EQ(g_GameState.m_Quartz[0][2].m_wLevel, 1);
    EXPECT_EQ(g_GameState.m_dwKiral[0], 1000u - 120 - 40);
    EXPECT_EQ(g_GameState.m_dwKiral[1], 100u - 31 - 12);
    EXPECT_EQ(Count(FACTORY_SE_UPGRADED), 2);
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_wMaxEP, 100 + 60 + 20) << "the new levels' EP";
    EXPECT_EQ(g_GearcoreMenu.m_nMode, GEARCORE_MODE_SLOTS) << "left in slots-only mode";
    EXPECT_EQ(g_KiralWindow.m_nMode, 5);
}

TEST_F(WorkshopTest, TooFewCrystalsTakeNothing)
{
    g_GameState.m_dwKiral[1] = 30;  // slot 2 from level 2 needs 31
    const std::unique_ptr<SGameState> before = std::make_unique<SGameState>(g_GameState);
    int nMode = 0;
    Confirm();
    Confirm();
    Key(KEY_DOWN);
    Probe([&] { nMode = g_KiralWindow.m_nMode; });
    Confirm();
    Confirm(20);  // "not enough"
    Key(KEY_ESC, 20);
    Key(KEY_ESC, 20);
    Key(KEY_ESC, 20);
    Run(FactoryMain);
    EXPECT_EQ(nMode, 2) << "the crystal window shows the slot's costs";
    EXPECT_EQ(std::memcmp(before.get(), &g_GameState, sizeof(SGameState)), 0);
    EXPECT_EQ(Count(FACTORY_SE_REFUSED), 1);
    EXPECT_EQ(Count(FACTORY_SE_UPGRADED), 0);
}

TEST_F(WorkshopTest, SynthesisAndItsRefusals)
{
    struct Case {
        const char* what;
        int nItem;
        std::function<void()> setup;
        std::function<void(WorkshopTest*)> keys;
        int nSound;
        int nRainAfter;
        DWORD dwWaterAfter;
    };
    const Case cases[] = {
        {"made", kRain, [] {}, [](WorkshopTest* t) { t->Yes(); t->Confirm(20); }, FACTORY_SE_SYNTHESISED, 2, 99},
        {"declined", kRain, [] {}, [](WorkshopTest* t) { t->Confirm(); }, -1, 1, 100},
        {"too few crystals", kAqua, [] {}, [](WorkshopTest* t) { t->Confirm(20); }, FACTORY_SE_REFUSED, 1, 100},
        {"no room: refused before anything is spent", kRain,
         [] {
             for (SItemSlot& s : g_GameState.m_Items)
                 if (s.m_wId == kRain)
                     s.m_wCount = 99;
         },
         [](WorkshopTest* t) { t->Confirm(20); }, FACTORY_SE_REFUSED, 99, 100},
        {"not a quartz", testkit::CampFixture::kPotion, [] {}, [](WorkshopTest*) {}, FACTORY_SE_REFUSED, 1, 100},
    };
    const SGameState saved = g_GameState;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_GameState = saved;
        m_Sounds.clear();
        m_Steps.clear();
        c.setup();
        c.keys(this);
        FactorySynthesize(c.nItem);
        EXPECT_EQ(m_pCamp->ItemCount(kRain), c.nRainAfter);
        EXPECT_EQ(g_GameState.m_dwKiral[1], c.dwWaterAfter);
        if (c.nSound >= 0) {
            EXPECT_EQ(Count(c.nSound), 1);
        }
        EXPECT_EQ(Count(FACTORY_SE_SYNTHESISED), c.nSound == FACTORY_SE_SYNTHESISED ? 1 : 0);
    }
}

// The list: the goods sorted as the inventory sorts (element, then id),
// each with its element's icon and its mark; the line window shows the
// count held.
TEST_F(WorkshopTest, SynthesisListShowsTheWorkshopsGoods)
{
    g_ShopData.nGoods[3] = 0;
    g_ShopData.nGoodsCount = 4;
    std::vector<int> ids;
    std::string strLine;
    int nSelection = -2;
    Key(KEY_DOWN);
    Confirm();  // quartz
    Probe([&] {
        const CItemList& w = g_SynthesisList;
        for (int r = 0; r < w.m_nItemCount; ++r)
            ids.push_back(w.m_nIds[r]);
        strLine = reinterpret_cast<const char*>(g_ShopLineWindow.m_btItemStr[0]);
        nSelection = g_KiralWindow.m_nSelection;
    });
    Key(KEY_ESC, 20);
    Key(KEY_ESC, 20);
    Run(FactoryMain);
    EXPECT_EQ(ids, (std::vector<int>{kAqua, kRain, kIgnis}));
    EXPECT_EQ(g_SynthesisList.m_bySheetIcons[2], 2);
    EXPECT_EQ(g_SynthesisList.m_byItemIcons[2], GetQuartzIcon(2));
    EXPECT_EQ(strLine, "現在の所持数：   2個");
    EXPECT_EQ(nSelection, kAqua);
}

TEST_F(WorkshopTest, WorkshopMenuEnables)
{
    struct Case {
        const char* what;
        WORD wCount;
        BYTE byRate;
        std::vector<DWORD> enables;
    };
    const Case cases[] = {{"goods and rates", 3, 5, {1, 1, 1, 1}},
                          {"no goods: no synthesis", 0, 5, {1, 0, 1, 1}},
                          {"no rates: no exchange", 3, 0, {1, 1, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_ShopData.wCount = c.wCount;
        g_ShopData.byParam[1] = c.byRate;
        m_Steps.clear();
        std::vector<DWORD> enables;
        Probe([&] {
            const CMenu& m = g_ShopMenu;
            enables.assign(m.m_pdwEnables, m.m_pdwEnables + m.m_nItemCount);
        });
        Key(KEY_ESC, 20);
        Run(FactoryMain);
        EXPECT_EQ(enables, c.enables);
        EXPECT_FALSE(IsWindowListed(&g_ShopMenu) && (g_ShopMenu.GetState() & WINDOW_OPEN) &&
                     !(g_ShopMenu.GetState() & WINDOW_CLOSING));
    }
}

TEST_F(WorkshopTest, ChooseMemberAnswersThePartyPosition)
{
    // Position 1 holds nobody who can be chosen: three rows.
    g_GameState.m_dwParty[1] = 20;
    int nRows = 0;
    Probe([&] { nRows = g_FactoryMemberMenu.m_nItemCount; }, 10);
    Key(KEY_DOWN);
    Confirm();
    EXPECT_EQ(ChooseMember(140, 78, true, 0, 0, 0, true, false), 2);
    EXPECT_EQ(nRows, 3);
    EXPECT_STREQ(g_FactoryMemberMenu.m_ppItems[1], "Name2");
    // The cursor is remembered; without the keep flag this call starts on
    // the first row and the remembered one comes back after.
    m_Steps.clear();
    Confirm();
    EXPECT_EQ(ChooseMember(140, 78, true, 0, 0, 0, true, false), 2);
    m_Steps.clear();
    Confirm();
    EXPECT_EQ(ChooseMember(140, 78, false, 0, 0, 0, true, false), 0);
    m_Steps.clear();
    Key(KEY_ESC);
    EXPECT_EQ(ChooseMember(140, 78, true, 0, 0, 0, true, false), FACTORY_NO_MEMBER);
    // Nobody at all: nothing is shown and nothing chosen.
    for (int p = 0; p < 4; ++p)
        g_GameState.m_dwParty[p] = 20 + p;
    g_FactoryMemberMenu.Hide();
    EXPECT_EQ(ChooseMember(140, 78, true, 0, 0, 0, true, false), FACTORY_NO_MEMBER);
    EXPECT_FALSE(IsWindowListed(&g_FactoryMemberMenu));
}

// A type-8 workshop offers the quartz of the workshops named in the
// active catalogue entries' T_MMT rows, element by element.
TEST_F(WorkshopTest, CatalogueWorkshopsGiveTheElements)
{
    testkit::ShopSpec self, first, second;
    self.type = SHOP_TYPE_FACTORY2;
    first.type = second.type = SHOP_TYPE_FACTORY;
    first.goods = {kAqua, kIgnis};
    second.goods = {kRain, kTerra, kAqua, testkit::CampFixture::kPotion};
    const std::vector<uint8_t> table = testkit::BuildShopTable({self, first, second});
    testkit::MountedTables tables({{0x0C, table}});
    // T_MMT rows: id, shop, workshop.
    std::vector<uint8_t> mmt = {3, 0, 1, 0, 0, 0, 0, 0, 5, 0, 2, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    SetTextTable(T_MMT, mmt.data(), static_cast<DWORD>(mmt.size()));
    const DWORD dwSize = static_cast<DWORD>(table.size());
    EXPECT_EQ(CollectCatalogueElements(table.data(), dwSize), 0) << "no active entry";
    SetChrFlagA(5);
    EXPECT_EQ(CollectCatalogueElements(table.data(), dwSize), 0b011);
    SetChrFlagA(3);
    EXPECT_EQ(CollectCatalogueElements(table.data(), dwSize), 0b111);
    ASSERT_EQ(CollectCatalogueQuartz(table.data(), dwSize, 1), 2);
    EXPECT_EQ(g_ShopData.nGoods[0], kAqua) << "entry 3's workshop first";
    EXPECT_EQ(g_ShopData.nGoods[1], kRain) << "Aqua once";
    EXPECT_EQ(CollectCatalogueQuartz(table.data(), dwSize, 2), 1);

    // The element menu lists earth, water and fire; water's list is run and
    // left, then the menu.
    g_ShopData.wType = SHOP_TYPE_FACTORY2;
    std::vector<std::string> names;
    std::vector<int> water;
    Probe([&] {
        if (CMenu* m = ElementMenu())
            for (int r = 0; r < m->m_nItemCount; ++r)
                names.push_back(m->m_ppItems[r]);
    });
    Key(KEY_DOWN);
    Confirm();
    Probe([&] {
        for (int r = 0; r < g_SynthesisList.m_nItemCount; ++r)
            water.push_back(g_SynthesisList.m_nIds[r]);
    });
    Key(KEY_ESC, 20);
    Key(KEY_ESC, 20);
    Run([] { RunFactoryScreen(FACTORY_SCREEN_SYNTHESIS, -1); });
    EXPECT_EQ(names, (std::vector<std::string>{"地属性", "水属性", "火属性"}));
    EXPECT_EQ(water, (std::vector<int>{kAqua, kRain}));
    EXPECT_EQ(ElementMenu(), nullptr) << "the stack menu has left the window list";

    // No active entry: an empty element menu, left with a cancel.
    std::memset(g_GameState.m_byFlagSetA, 0, sizeof(g_GameState.m_byFlagSetA));
    int nRows = -1;
    m_Steps.clear();
    Probe([&] {
        if (CMenu* m = ElementMenu())
            nRows = m->m_nItemCount;
    });
    Key(KEY_ESC, 20);
    Run([] { RunFactoryScreen(FACTORY_SCREEN_SYNTHESIS, -1); });
    EXPECT_EQ(nRows, 0);
}

// The crystal window's brackets: a slot's costs (zeros too) or a quartz's
// (only what it costs), red where the party holds fewer.
TEST_F(WorkshopTest, CrystalWindowCostColours)
{
    g_GameState.m_dwKiral[1] = 30;
    struct Cell {
        const char* text;
        int color;
    };
    struct Case {
        const char* what;
        int nMode, nSelection;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"slot 2 from level 2: earth 120 held, water 31 short", 2, 1,
         {{"  120 ", 5}, {"   31 ", 2}, {"    0 ", 5}, {"    0 ", 5}, {"    0 ", 5}, {"    0 ", 5}, {"    0 ", 5}}},
        {"a slot at level 3", 2, 0,
         {{" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}}},
        {"no slot", 2, -1,
         {{" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}, {" ---- ", 2}}},
        {"Aqua: water held, phantom short, nothing else", 3, kAqua,
         {{"", 0}, {"    5 ", 5}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"    2 ", 2}}},
        {"the rates' mode shows none", 5, kAqua, {{"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    };
    g_GameState.m_Quartz[0][0].m_wLevel = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SKiralCostCell cells[KIRAL_COUNT];
        GetKiralCostCells(c.nMode, 0, c.nSelection, cells);
        for (int k = 0; k < KIRAL_COUNT; ++k) {
            EXPECT_STREQ(cells[k].szText, c.cells[static_cast<size_t>(k)].text) << k;
            EXPECT_EQ(cells[k].nColor, c.cells[static_cast<size_t>(k)].color) << k;
        }
    }
}
