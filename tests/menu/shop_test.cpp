// Shops: the shop table read with its bounds, the catalogue over flag set A
// and T_MMT, the script's shop command answering by the shop's type, the
// inn's price and rest, and the buy, sell and exchange screens run with
// scripted keys.
#include <gtest/gtest.h>

#include <cstring>

#include "camp_screen_fixture.h"
#include "core/input.h"
#include "menu/menu_hooks.h"
#include "menu/factory.h"
#include "menu/shop.h"
#include "script/data_table.h"
#include "script/party.h"
#include "script/scene.h"
#include "ui/caption_window.h"
#include "ui/count_dialog.h"
#include "ui/message_box.h"
#include "script/script_fixture.h"
#include "testkit/battle_fixture.h"
#include "testkit/camp_fixture.h"
#include "testkit/log_capture.h"
#include "testkit/mounted_tables.h"
#include "testkit/shop_table_writer.h"

namespace {

using testkit::CampFixture;
using testkit::ShopSpec;

constexpr int kPotion = CampFixture::kPotion;  // price 100, sellable
constexpr int kSword = CampFixture::kSword;    // weapon, price 3, sellable
constexpr int kMail = CampFixture::kMail;      // armour, price 400
constexpr int kRing = CampFixture::kRing;      // accessory
constexpr int kSnack = CampFixture::kSnack;    // price 0, sellable
constexpr int kRelic = CampFixture::kRelic;    // an ingredient

// A shop's place in the list is its index in the table, which the tests later pass to
// ParseShopRecord, to T_MMT rows and to the script command.
std::vector<uint8_t> Table(const std::vector<ShopSpec>& shops) { return testkit::BuildShopTable(shops); }

// Writes the low 16 bits of v, low byte first, to overwrite an offset inside a built table. The
// at() calls throw on a position outside the buffer, so a wrong offset in a test cannot write over
// other memory.
void PutWord(std::vector<uint8_t>& b, size_t at, size_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

}  // namespace

TEST(ShopTable, RecordsAreReadWithinTheTableOrRefused)
{
    CampFixture camp;
    ShopSpec shop;
    shop.id = 7;
    shop.type = 1;
    shop.params[2] = 9;
    // The mail stands twice and the goods are out of sorted order, so that sorting or dropping
    // repeats would both show in the checks below.
    shop.goods = {kMail, kPotion, kMail};
    shop.name = "Armoury";
    ShopSpec inn;
    inn.type = 3;
    inn.count = 20;
    inn.name = "Inn";
    ShopSpec absent;
    absent.present = false;
    ShopSpec factory;
    factory.type = 5;
    // Given as potion, mail, sword; the type 5 check further down expects them reversed, which
    // tells sorting apart from plain copying.
    factory.goods = {kPotion, kMail, kSword};
    const std::vector<uint8_t> good = Table({shop, inn, absent, factory});
    // Four shops give four 16-bit offsets, so shop 0's record starts at byte 8. Its goods offset
    // is then the word at 8 + 4 = 12 and its name offset the word at 8 + 16 = 24, the two words
    // the cases below spoil.
    const size_t rec0 = 2 * 4;  // the records follow the four offsets

    // A null mutate leaves the table as built. With ok false the parser must both refuse the
    // record and leave the output alone.
    struct Case {
        const char* what;
        int index;
        std::function<void(std::vector<uint8_t>&)> mutate;
        bool ok;
    };
    // Index 4 is the first one past the four offsets. A record at size - 4 has four bytes left,
    // too few to reach its name offset at + 16. Cutting the table to one byte leaves half of the
    // first offset. The lost last byte is the one damage that is accepted: the name then ends with
    // the table.
    const Case cases[] = {
        {"a shop", 0, nullptr, true},
        {"the inn", 1, nullptr, true},
        {"offset 0", 2, nullptr, false},
        {"past the offset table", 4, nullptr, false},
        {"far past it", 30000, nullptr, false},
        {"a negative index", -1, nullptr, false},
        {"a record past the end", 0, [](std::vector<uint8_t>& b) { PutWord(b, 0, b.size() - 4); }, false},
        {"goods past the end", 0, [&](std::vector<uint8_t>& b) { PutWord(b, rec0 + 4, b.size()); }, false},
        {"a name past the end", 0, [&](std::vector<uint8_t>& b) { PutWord(b, rec0 + 16, b.size()); }, false},
        {"a name without its end", 0, [](std::vector<uint8_t>& b) { b.pop_back(); }, true},
        {"a table cut in the offsets", 0, [](std::vector<uint8_t>& b) { b.resize(1); }, false},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy, so that one case's damage does not carry over to the
        // next.
        std::vector<uint8_t> b = good;
        if (c.mutate)
            c.mutate(b);
        SShopData d;
        // A marker that no shop above uses as its id; if it is still there after a refusal, the
        // parser did not write the id before it found the fault.
        d.wId = 0xBEEF;
        EXPECT_EQ(ParseShopRecord(b.data(), static_cast<DWORD>(b.size()), c.index, &d), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(d.wId, 0xBEEF) << c.what << ": a refused record changes nothing";
        }
    }

    // The same structure is filled again and again from here on, so a parse must also replace what
    // the previous shop left behind.
    SShopData d;
    ASSERT_TRUE(ParseShopRecord(good.data(), static_cast<DWORD>(good.size()), 0, &d));
    EXPECT_EQ(d.wId, 7);
    EXPECT_EQ(d.wType, 1);
    EXPECT_EQ(d.byParam[2], 9);
    EXPECT_STREQ(d.szName, "Armoury");
    ASSERT_EQ(d.nGoodsCount, 3);
    EXPECT_EQ(std::vector<int>(d.nGoods, d.nGoods + 3), (std::vector<int>{kMail, kPotion, kMail}))
        << "an ordinary shop keeps the table's order and repeats";
    // The inn has no goods, so the count must drop from the 3 of the shop before it to 0.
    ASSERT_TRUE(ParseShopRecord(good.data(), static_cast<DWORD>(good.size()), 1, &d));
    EXPECT_EQ(d.wCount, 20) << "the inn's price";
    EXPECT_EQ(d.nGoodsCount, 0);
    ASSERT_TRUE(ParseShopRecord(good.data(), static_cast<DWORD>(good.size()), 3, &d));
    EXPECT_EQ(std::vector<int>(d.nGoods, d.nGoods + 3), (std::vector<int>{kSword, kMail, kPotion}))
        << "type 5 sorts its goods as the inventory sorts";

    // More goods than the array holds: the record is still accepted and the list is cut at
    // SHOP_GOODS_MAX, so a long shop loses its tail instead of being refused.
    ShopSpec big;
    big.goods.assign(300, kPotion);
    const std::vector<uint8_t> b = Table({big});
    ASSERT_TRUE(ParseShopRecord(b.data(), static_cast<DWORD>(b.size()), 0, &d));
    EXPECT_EQ(d.nGoodsCount, SHOP_GOODS_MAX);

    // A 200 character name is cut to SHOP_NAME_SIZE - 1, which leaves the last byte for the
    // terminating zero that strlen needs.
    ShopSpec longName;
    longName.name = std::string(200, 'x');
    const std::vector<uint8_t> n = Table({longName});
    ASSERT_TRUE(ParseShopRecord(n.data(), static_cast<DWORD>(n.size()), 0, &d));
    EXPECT_EQ(std::strlen(d.szName), static_cast<size_t>(SHOP_NAME_SIZE - 1));
}

TEST(ShopTable, KindsGiveCategories)
{
    // Several kinds can share a category: 10 and 12 both give 12, and 9, 1, 30 and 11 all give 0.
    // The last four pairs show kinds without a place of their own falling to 17.
    const std::pair<int, int> cases[] = {{9, 0}, {1, 0}, {30, 0}, {11, 0}, {10, 12}, {12, 12}, {13, 13},
                                         {14, 14}, {20, 15}, {0, 17}, {15, 17}, {18, 17}, {255, 17}};
    for (auto [kind, category] : cases)
        EXPECT_EQ(GetShopCategory(kind), category) << "kind " << kind;
    EXPECT_STREQ(GetShopCategoryName(12), "  防  具");
    EXPECT_STREQ(GetShopCategoryName(17), "");
}

// The rules that take no screen: selling values, the inn's price and rest.
TEST(ShopRules, SellValuesInnPriceAndRest)
{
    CampFixture camp;
    // The value is a quarter of the price, rounded down for one item and at least 1, then
    // multiplied by the count. Price 7 gives 1, so two sell for 2, where a quarter of the total 14
    // would be 3. Price 100 gives 25, so five sell for 125, and four free items still bring 4.
    const struct {
        DWORD price;
        int count;
        DWORD value;
    } sells[] = {{3, 1, 1}, {0, 1, 1}, {0, 4, 4}, {100, 5, 125}, {7, 2, 2}};
    for (const auto& s : sells)
        EXPECT_EQ(CalcSellValue(s.price, s.count), s.value) << s.price << " x " << s.count;

    SGameState& g = g_GameState;
    g_ShopData.wCount = 20;
    // The gap in slot 3 cuts the party short for the price: three members at 20 make 60, although
    // characters 3 and 4 stand behind it.
    const DWORD party[6] = {0, 1, 2, CHR_NONE, 3, 4};
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
        g.m_dwParty[i] = i < 6 ? party[i] : CHR_NONE;
    EXPECT_EQ(GetInnPrice(), 60) << "members after the first gap do not pay";

    // Closing the gap puts characters 0 to 4 in the first five slots, so that the limit of four
    // resting members can be seen on character 4.
    g.m_dwParty[3] = 3;
    g.m_dwParty[4] = 4;
    // Worn-down values for all five, so that a member who rests differs clearly from one who does
    // not.
    for (int c = 0; c <= 4; ++c) {
        g.m_ChrStatus[c].m_nHP = 1;
        g.m_ChrStatus[c].m_wEP = 2;
        g.m_ChrStatus[c].m_dwCondition = 0x40;
    }
    // The actors' flags start from zero, so the result does not depend on what an earlier step
    // left in them.
    for (int a = 0; a < 4; ++a)
        g.m_FieldActor[a].m_wFlags = 0;
    // The leader and the third member start at different places; after the rest the member must
    // have taken both the leader's position and direction.
    g.m_FieldChr[0].m_vPos[0] = 5.0f;
    g.m_FieldChr[0].m_fDir = 90.0f;
    g.m_FieldChr[2].m_vPos[0] = -3.0f;
    InnRestoreParty();
    for (int c = 0; c <= 3; ++c) {
        EXPECT_EQ(g.m_ChrStatus[c].m_nHP, g.m_ChrStatus[c].m_nMaxHP) << c;
        EXPECT_EQ(g.m_ChrStatus[c].m_wEP, g.m_ChrStatus[c].m_wMaxEP) << c;
        EXPECT_EQ(g.m_ChrStatus[c].m_dwCondition, 0u) << c;
    }
    EXPECT_EQ(g.m_ChrStatus[4].m_nHP, 1) << "the fifth member does not rest";
    EXPECT_EQ(g.m_FieldChr[2].m_vPos[0], 5.0f) << "the party stands on the leader";
    EXPECT_EQ(g.m_FieldChr[2].m_fDir, 90.0f);

    // All parameters are cleared first, so that byte 7 alone decides the second answer.
    std::memset(g_ShopData.byParam, 0, sizeof(g_ShopData.byParam));
    EXPECT_FALSE(ShopHasExchange());
    g_ShopData.byParam[7] = 1;
    EXPECT_TRUE(ShopHasExchange()) << "the spare byte enables the exchange too";
}

// The catalogue: the shops of the flag-A entries that have a T_MMT row.
TEST(ShopCatalogue, CategoriesAndGoodsOverTheActiveEntries)
{
    CampFixture camp;
    ShopSpec a;
    a.goods = {kPotion, kMail, kSword, kPotion, kRelic, kSnack};
    ShopSpec b;
    b.goods = {kRing, kSword, CampFixture::kQuartz};
    ShopSpec c;
    c.goods = {kRelic};
    ShopSpec absent;
    absent.present = false;
    // Held by pointer so that this shop table can be unmounted before the larger one is mounted at
    // the end of the test.
    auto pTables = std::make_unique<testkit::MountedTables>(std::map<int, std::vector<uint8_t>>{{0x0C, Table({a, b, c, absent})}});
    // T_MMT rows: id, shop index.
    std::vector<uint8_t> mmt = {3, 0, 0, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0, 0, 0, 0, 6, 2, 0, 0, 0, 0, 0, 0,
                                9, 3, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    SetTextTable(T_MMT, mmt.data(), static_cast<DWORD>(mmt.size()));

    // No flag has been set yet, so the rows of T_MMT by themselves must not bring any shop into
    // the catalogue.
    int cats[SHOP_CATEGORY_COUNT];
    EXPECT_EQ(CollectCatalogueCategories(cats), 0) << "no active entry: an empty menu";
    EXPECT_EQ(CollectCatalogueItems(0), 0);

    // Entries 3 and 5 lead to shops 0 and 1. Shop 2 stays out until flag 6 is set further down.
    SetChrFlagA(3);
    SetChrFlagA(5);
    SetChrFlagA(6 + 1);  // set but without a row
    SetChrFlagA(9);      // its shop's offset is 0: skipped
    const int n = CollectCatalogueCategories(cats);
    // The categories come in rising order and once each, although shop 0 lists its potion before
    // its mail and its sword.
    EXPECT_EQ(std::vector<int>(cats, cats + n), (std::vector<int>{0, 12, 13, 14, 15}));
    // The call returns the count and leaves the items in g_ShopData.nGoods, so they have to be
    // read before the next call replaces them. The sword is in both active shops but makes one
    // row.
    ASSERT_EQ(CollectCatalogueItems(0), 1);
    EXPECT_EQ(g_ShopData.nGoods[0], kSword) << "each item once";
    ASSERT_EQ(CollectCatalogueItems(14), 1);
    EXPECT_EQ(g_ShopData.nGoods[0], kPotion);
    EXPECT_EQ(CollectCatalogueItems(15), 1) << "shop 2 is not in the catalogue";
    // This adds shop 2, whose one item is the relic that shop 0 already brought in, so the count
    // stays at 1.
    SetChrFlagA(6);
    EXPECT_EQ(CollectCatalogueItems(15), 1) << "the relic of two shops once";
    pTables.reset();

    // 300 different ids, 1000 to 1299, are needed here: the catalogue drops repeats, so 300
    // potions would end as a single row and never reach the limit.
    ShopSpec many;
    for (int i = 0; i < 300; ++i)
        many.goods.push_back(static_cast<uint16_t>(1000 + i));
    std::vector<testkit::BtItem> items;
    // The ids need item rows of their own, with kind 14, or they would not fall into the category
    // asked for below.
    for (int i = 0; i < 300; ++i)
        items.push_back({1000 + i, {{4, 14}}, {{30, 99}}});
    const std::vector<uint8_t> itemTable = testkit::ItemTable(items);
    SetTextTable(T_ITEM, itemTable.data(), static_cast<DWORD>(itemTable.size()));
    testkit::MountedTables big({{0x0C, Table({many})}});
    std::vector<uint8_t> mmt2 = {0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    SetTextTable(T_MMT, mmt2.data(), static_cast<DWORD>(mmt2.size()));
    // The flags set earlier are still on, but the new T_MMT has a row for entry 0 alone, so they
    // add nothing.
    SetChrFlagA(0);
    EXPECT_EQ(CollectCatalogueItems(14), SHOP_GOODS_MAX) << "at most 256";
}

// The script's shop command answers by what the shop is.
class ShopCommandTest : public scripttest::ScriptTest {
protected:
    void SetUp() override
    {
        m_pCamp = std::make_unique<CampFixture>();
        ScriptTest::SetUp();
        // The hooks are kept for TearDown; the test works on a copy in which the medal exchange
        // alone is taken away, so that opening that shop has to go through the log.
        m_SavedHooks = GetMenuHooks();
        SMenuHooks h = m_SavedHooks;
        h.pfnMedalExchangeMain = nullptr;
        SetMenuHooks(h);
        // Ties the script's shop command to the real OpenShop, whose answer Run then reads from
        // the result word.
        g_SceneCommandHooks.pfnOpenShop = OpenShop;
    }
    void TearDown() override
    {
        SetMenuHooks(m_SavedHooks);
        g_SceneCommandHooks = {};
        m_pCamp.reset();
    }
    // Assembles a script of two commands, runs it to its end and returns the result word.
    int Run(int nShop)
    {
        scripttest::ScriptAsm a;
        a.Function(0).Cmd("shop", {nShop}).Cmd("end_thread");
        Load(0, a);
        Start(Event());
        // Neither 0 nor 1, so an answer of 0 proves that the command wrote the word and did not
        // just leave it.
        g_Script.m_nResult = 1234;
        g_Script.RunThread(&Event());
        return g_Script.m_nResult;
    }
    std::unique_ptr<CampFixture> m_pCamp;
    SMenuHooks m_SavedHooks;
};

TEST_F(ShopCommandTest, TheResultWordFollowsTheType)
{
    ShopSpec none;
    none.type = 4;
    ShopSpec odd;
    odd.type = 9;
    ShopSpec medal;
    medal.type = 6;
    ShopSpec absent;
    absent.present = false;
    // The order sets the indices used below: 0 opens nothing, 1 is the unknown type, 2 the medal
    // exchange and 3 the absent shop.
    testkit::MountedTables tables({{0x0C, Table({none, odd, medal, absent})}});
    EXPECT_EQ(Run(0), 0) << "type 4 opens nothing";
    EXPECT_EQ(Run(1), 1) << "an unknown type opens nothing but answers 1";
    EXPECT_EQ(Run(3), 0) << "a shop that cannot be read";
    EXPECT_EQ(Run(40), 0) << "an index past the table";
    {
        CLogCapture log;
        // Run twice on purpose: both calls answer 1, but the log may name the missing screen once,
        // which the second search, started just after the first hit, confirms.
        EXPECT_EQ(Run(2), 1);
        EXPECT_EQ(Run(2), 1);
        const std::string s = log.Bytes();
        const size_t at = s.find("MedalExchangeMain");
        ASSERT_NE(at, std::string::npos) << s;
        EXPECT_EQ(s.find("MedalExchangeMain", at + 1), std::string::npos) << "logged once";
    }
}

TEST_F(ShopCommandTest, NoTableAnswersZero)
{
    // A table is mounted, but under 0x0B and not the 0x0C that holds the shops in the other tests.
    testkit::MountedTables tables({{0x0B, {1, 2, 3}}});
    EXPECT_EQ(Run(0), 0);
}

// The screens with scripted keys over the camp's tables and party.
class ShopScreenTest : public CampScreenTest {
protected:
    void SetUp() override
    {
        CampScreenTest::SetUp();
        // The shop is filled in directly instead of being read from a table, so the screen tests
        // do not depend on the parser.
        g_ShopData = SShopData{};
        g_ShopData.wType = SHOP_TYPE_SHOP;
        // Rates for the exchange: parameter 0 pays 10 for one piece of kind 0, parameter 2 pays 30
        // for one of kind 2.
        g_ShopData.byParam[0] = 10;
        g_ShopData.byParam[2] = 30;
        std::strcpy(g_ShopData.szName, "Shop");
        const int goods[] = {kPotion, kMail, kSword};
        std::copy(std::begin(goods), std::end(goods), g_ShopData.nGoods);
        g_ShopData.nGoodsCount = 3;
        g_GameState.m_dwMoney = 1000;
    }
    void TearDown() override
    {
        // These windows are globals and outlive the test, so they are reset here or a screen left
        // half open would show up in the next test. The list's type is spelled out because the
        // pointers are of different classes.
        for (CWindow* w : std::initializer_list<CWindow*>{&g_ShopMenu, &g_ShopBuyList, &g_ShopSellList,
                                                          &g_PartyStatusWindow, &g_ShopLineWindow, &g_ExchangeList,
                                                          &g_ShopMoney, &g_CountDialog, &g_CaptionWindow})
            w->Reset();
        CampScreenTest::TearDown();
    }
    // Runs a screen over the keys queued beforehand. A step that still has its key afterwards was
    // never read, which means the screen closed too early and the test's later checks would
    // mislead.
    void Run(void (*pfnScreen)())
    {
        pfnScreen();
        EXPECT_TRUE(std::all_of(m_Steps.begin(), m_Steps.end(), [](const SStep& st) { return st.dwKeys == 0; }))
            << "the screen left before the script ended";
    }
    // The camp's and the shop's windows have settled (and the message box
    // has typed its text): a key now is taken by the window it is meant for.
    static bool Settled()
    {
        return SettledWith({&g_ShopMenu, &g_ShopBuyList, &g_ShopSellList, &g_PartyStatusWindow, &g_ShopLineWindow,
                            &g_ExchangeList, &g_ShopMoney, &g_CountDialog, &g_CaptionWindow});
    }
    // Queues a key that is held back until Settled is true, so the script does not depend on how
    // many frames a window takes to open.
    void Key(DWORD dwKey, int nWait = 8) { KeyWhen(Settled, dwKey, nWait); }
    void Confirm(int nWait = 8) { Key(KEY_ENTER, nWait); }
    // The question starts on "no".
    void Yes()
    {
        Key(KEY_UP);
        Confirm();
    }
};

TEST_F(ShopScreenTest, BuyingTwoPotionsAndSellingOne)
{
    // The potion alone: the sell list's first row.
    for (SItemSlot& slot : g_GameState.m_Items)
        slot = SItemSlot{};
    // A stack of five leaves the potion in the sell list after one is sold, and gives the final
    // count: 5 + 2 - 1 = 6.
    g_GameState.m_Items[0] = SItemSlot{kPotion, 5};
    const int nHeld = 5;
    // From here to Run the keys are merely queued; the screen reads them once ShopMain is running.
    Confirm();              // buy
    Confirm();              // the potion (row 0)
    // The count starts at 1 when buying, so a single step up asks for two.
    Key(KEY_UP);            // 2
    Confirm();              // OK
    Yes();
    Confirm();              // the message
    Key(KEY_ESC, 30);       // back to the menu
    Key(KEY_DOWN);
    Confirm();              // sell
    Confirm();
    Key(KEY_UP);            // 2 ...
    Key(KEY_DOWN);          // ... and back to 1, the pointer on OK
    Confirm();
    Yes();
    Confirm();              // the message
    Key(KEY_ESC, 30);
    Key(KEY_ESC, 30);       // leave
    Run(ShopMain);
    EXPECT_EQ(m_pCamp->ItemCount(kPotion), nHeld + 1);
    // Two potions cost 2 x 100, and one sells for a quarter of 100, so 1000 becomes 825.
    EXPECT_EQ(g_GameState.m_dwMoney, 1000u - 200u + 25u);
}

TEST_F(ShopScreenTest, RefusalsForRoomAndMoney)
{
    // Room: the stack limit (99) is held, one of them equipped.
    g_GameState.m_wEquip[1][3] = kRing;
    for (SItemSlot& s : g_GameState.m_Items)
        if (s.m_wId == kRing)
            s.m_wCount = 98;
    // Takes the mail's place in row 1, one step below the potion.
    g_ShopData.nGoods[1] = kRing;
    // Enough for one potion at 100 but not for two, so the refusal must come from the total and
    // not from the single price.
    g_GameState.m_dwMoney = 150;
    Key(KEY_DOWN);
    Confirm();              // the ring: refused at once
    Confirm();              // the message
    Key(KEY_UP);
    Confirm();              // the potion
    Key(KEY_UP);            // 2 x 100 > 150
    Confirm();
    Confirm();              // the message
    Key(KEY_ESC, 30);
    Run([] { ShopBuy(-1); });
    EXPECT_EQ(g_GameState.m_dwMoney, 150u);
    // One sound 3 for each refusal, the full stack and the short purse.
    EXPECT_EQ(std::count(m_Sounds.begin(), m_Sounds.end(), 3), 2);
}

TEST_F(ShopScreenTest, HoveringLeavesEveryMemberUnchanged)
{
    // Character 0 wears a ring in the first accessory slot: a second one
    // goes to the second slot.
    const auto before = std::make_unique<SGameState>(g_GameState);
    // The window is asked to show what an item would change for the members. Any change it makes
    // to the game state for that must be undone by the time the drawing ends, as the whole state
    // is compared byte by byte.
    PartyStatusWindow_Open(464, 16);
    for (int nItem : {kMail, kRing, kSword, kPotion, -1}) {
        g_PartyStatusWindow.SetItem(nItem);
        DrawMenuScreen(&g_PartyStatusWindow);
        EXPECT_EQ(std::memcmp(before.get(), &g_GameState, sizeof(SGameState)), 0) << nItem;
    }
}

TEST_F(ShopScreenTest, ExchangeSkipsTheTotalAndPaysAtTheRates)
{
    g_GameState.m_dwKiral[0] = 5;
    g_GameState.m_dwKiral[2] = 4;
    // The list has not been opened yet, so its row counts are set by hand for the cursor to have
    // something to move over.
    g_ExchangeList.m_nItemCount = EXCHANGE_ROWS;
    g_ExchangeList.m_nRows = EXCHANGE_ROWS;
    // Row 7 shows the total and cannot be chosen: up from 8 lands on 6 and down from 6 on 8. With
    // no row chosen (-1) both directions go to row 0, and up from row 0 wraps to 8.
    const struct {
        int from;
        bool up;
        int to;
    } moves[] = {{8, true, 6}, {6, false, 8}, {-1, true, 0}, {-1, false, 0}, {0, true, 8}, {5, false, 6}};
    for (const auto& m : moves) {
        g_ExchangeList.m_nCursor = m.from;
        m.up ? g_ExchangeList.CursorUp() : g_ExchangeList.CursorDown();
        EXPECT_EQ(g_ExchangeList.m_nCursor, m.to) << m.from << (m.up ? " up" : " down");
    }

    // Nine below the limit, so the 50 earned cannot all fit: 9 are added and 41 are lost.
    g_GameState.m_dwMoney = 99999990;
    Confirm();              // kind 0 (row 0)
    // The count starts at 0 here, unlike when buying, so two steps up give 2.
    Key(KEY_UP);
    Key(KEY_UP);            // 2
    Confirm();
    Key(KEY_DOWN);
    Key(KEY_DOWN);          // row 2
    Confirm();
    Key(KEY_UP);            // 1
    Confirm();
    // Checked between two keys while the screen runs, because the amounts are back to zero once
    // the exchange is done.
    Probe([] { EXPECT_EQ(g_ExchangeList.Total(), 2 * 10 + 30); });
    // Five steps from row 2 pass rows 3, 4, 5 and 6 and then jump over the total to row 8.
    for (int i = 0; i < 5; ++i)
        Key(KEY_DOWN);      // rows 3 to 6, then the exchange
    Confirm();
    Yes();
    Confirm();              // the message
    Key(KEY_ESC, 30);
    Run([] { RunFactoryScreen(6, 0); });
    EXPECT_EQ(g_GameState.m_dwMoney, 99999999u) << "the purse is full; the rest is lost";
    // The full amounts are taken, 5 - 2 and 4 - 1, even though the purse could not hold all the
    // money.
    EXPECT_EQ(g_GameState.m_dwKiral[0], 3u);
    EXPECT_EQ(g_GameState.m_dwKiral[2], 3u);
    EXPECT_EQ(g_ExchangeList.Total(), 0);
}
