// The medal exchange entered through the script's shop command with a
// type-6 record over the camp's tables and party, run with scripted keys:
// medals bought at the rate up to the cap, prizes taken for medals with
// their refusals, and the rate window's buttons under the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/input.h"
#include "menu/camp_screen_fixture.h"
#include "menu/menu_hooks.h"
#include "menu/shop.h"
#include "minigame/casino/casino_hooks.h"
#include "minigame/casino/medal_exchange.h"
#include "script/data_table.h"
#include "script/scene.h"
#include "script/script_fixture.h"
#include "testkit/camp_fixture.h"
#include "testkit/mounted_tables.h"
#include "testkit/shop_table_writer.h"
#include "ui/caption_window.h"
#include "ui/count_dialog.h"

namespace {

using testkit::CampFixture;

// The four goods cover the price cases: 100 for the plain purchase, 0 for a free prize, and a
// price whose double no longer fits in 32 bits.
constexpr int kPotion = CampFixture::kPotion;  // price 100
constexpr int kSnack = CampFixture::kSnack;    // price 0
constexpr int kRing = CampFixture::kRing;      // worn by character 1
constexpr int kAmulet = CampFixture::kAmulet;  // priced at 2^31 here
// Two amulets cost 2 * 0x80000000 = 2^32, which wraps to 0 in a DWORD, so a total kept in 32 bits
// would make the pair look free.
constexpr DWORD kAmuletPrice = 0x80000000u;

// The tests queue their keys and probes first, and RunShop then plays them in that order while the
// script's shop command runs. A probe therefore sees, and may change, the state in the middle of
// the run, while checks written after RunShop see the end state.
class MedalExchangeTest : public CampScreenTest {
protected:
    void SetUp() override
    {
        CampScreenTest::SetUp();
        scripttest::ResetScriptEngine();
        BindDeviceStateCache(m_pDevice.get());
        m_pCamp->ResetState();
        // Both hook sets are saved before InstallCasinoHooks, so that TearDown can put back what
        // stood before this test. OpenShop is assigned after the install, so it is the handler in
        // force whatever the install sets.
        m_SavedMenuHooks = GetMenuHooks();
        m_SavedSceneHooks = g_SceneCommandHooks;
        g_SceneCommandHooks = {};
        InstallCasinoHooks();
        g_SceneCommandHooks.pfnOpenShop = OpenShop;
        // The camp's items, the amulet priced past half of 32 bits.
        const STableView& items = GetTextTable(T_ITEM);
        // The price is patched in a copy held by the fixture, which leaves the camp's own table
        // bytes as they were.
        m_Items.assign(items.pData, items.pData + items.dwSize);
        const BYTE* pAmulet = FindItemData(kAmulet);
        ASSERT_NE(pAmulet, nullptr);
        // The record's distance from the start of the table is also its place in the copy. The
        // price is the four bytes at offset 32 of the record, which the GetItemPrice check below
        // confirms once the copy is in use.
        const size_t at = static_cast<size_t>(pAmulet - items.pData) + 32;
        std::memcpy(&m_Items[at], &kAmuletPrice, 4);
        SetTextTable(T_ITEM, m_Items.data(), static_cast<DWORD>(m_Items.size()));
        ASSERT_EQ(GetItemPrice(kAmulet), kAmuletPrice);
        testkit::ShopSpec exchange;
        exchange.type = SHOP_TYPE_MEDAL;
        // The order matters: the prize test walks down this list with KEY_DOWN, from ring to
        // amulet, snack and potion.
        exchange.goods = {kRing, kAmulet, kSnack, kPotion};
        exchange.name = "Exchange";
        m_pTables = std::make_unique<testkit::MountedTables>(
            std::map<int, std::vector<uint8_t>>{{0x0C, testkit::BuildShopTable({exchange})}});
        g_GameState.m_dwMoney = 1000;
        g_GameState.m_dwMedals = 0;
    }
    void TearDown() override
    {
        // The windows are globals, so one left open by a failed test would carry its state into
        // the next.
        for (CWindow* w : Windows())
            w->Reset();
        m_pTables.reset();
        SetMenuHooks(m_SavedMenuHooks);
        g_SceneCommandHooks = m_SavedSceneHooks;
        CampScreenTest::TearDown();
    }
    static std::vector<CWindow*> Windows()
    {
        return {&g_ShopMenu,  &g_ShopBuyList, &g_PartyStatusWindow, &g_ShopLineWindow,
                &g_ShopMoney, &g_CountDialog, &g_CaptionWindow,     &g_MedalRateWindow};
    }
    // The counter's windows have settled.
    static bool Settled()
    {
        return SettledWith({&g_ShopMenu, &g_ShopBuyList, &g_PartyStatusWindow, &g_ShopLineWindow, &g_ShopMoney,
                               &g_CountDialog, &g_CaptionWindow, &g_MedalRateWindow});
    }
    // Only queues the key, to be pressed once the counter's windows have settled. The tests pass a
    // longer wait of 30 with the ESC keys that leave a window or the counter.
    void Key(DWORD dwKey, int nWait = 8) { KeyWhen(Settled, dwKey, nWait); }
    void Confirm(int nWait = 8) { Key(KEY_ENTER, nWait); }
    // The question starts on "no".
    void Yes()
    {
        Key(KEY_UP);
        Confirm();
    }
    // The shop command of the sample's script on the event thread; the
    // script's result word after it.
    int RunShop(int nShop)
    {
        // The script is one function that runs the shop command and ends its thread. Only one shop
        // record is mounted, so the tests pass 0.
        scripttest::ScriptAsm a;
        a.Function(0).Cmd("shop", {nShop}).Cmd("end_thread");
        const testkit::ScriptBytes b = a.Build(nullptr);
        EXPECT_TRUE(g_Script.SetSlotImage(0, b.data(), static_cast<DWORD>(b.size())));
        g_Script.BindSceneSections();
        // A value the tests never expect, so the 1 they check must have been written during the
        // run.
        g_Script.m_nResult = 1234;
        g_Script.EventStart(&g_GameState.m_EventThread, 0, 0, SCRIPT_VALUE_NONE);
        g_Script.RunThread(&g_GameState.m_EventThread);
        // A step whose keys are still set was never played. Without this check a counter that
        // closed early could pass with part of the scenario skipped.
        EXPECT_TRUE(std::all_of(m_Steps.begin(), m_Steps.end(), [](const SStep& st) { return st.dwKeys == 0; }))
            << "the counter closed before the keys ended";
        return g_Script.m_nResult;
    }
    int Sounds(int n) const { return static_cast<int>(std::count(m_Sounds.begin(), m_Sounds.end(), n)); }

    SMenuHooks m_SavedMenuHooks;
    SSceneCommandHooks m_SavedSceneHooks;
    std::vector<BYTE> m_Items;
    std::unique_ptr<testkit::MountedTables> m_pTables;
};

}  // namespace

TEST_F(MedalExchangeTest, SevenMedalsCostThirtyFiveAndTooLittleMoneyStartsTheCountAgain)
{
    g_GameState.m_dwMoney = 34;
    Confirm();                                   // money for medals
    // The limit is 9999 although 34 buys only six medals: it does not depend on the money, which
    // is checked on confirming.
    Probe([] { EXPECT_EQ(g_MedalRateWindow.m_nMaximum, 9999); });
    for (int i = 0; i < 6; ++i)
        Key(KEY_UP);                             // 7
    Probe([] { EXPECT_EQ(g_MedalRateWindow.m_nValue, 7); });
    Confirm();                                   // 35 > 34
    Confirm();                                   // the message
    // The refusal leaves the window open with the count back at 1 and the first row selected, so
    // six more KEY_UP are needed to reach 7. The probe also raises the money to 35, the exact
    // price of 7 medals at 5 each.
    Probe([] {
        EXPECT_EQ(g_MedalRateWindow.m_nValue, 1);
        EXPECT_EQ(g_MedalRateWindow.m_nSelected, 0);
        g_GameState.m_dwMoney = 35;
    });
    for (int i = 0; i < 6; ++i)
        Key(KEY_UP);
    Confirm();
    Yes();
    Confirm();                                   // the message
    Key(KEY_ESC, 30);                            // the window
    Key(KEY_ESC, 30);                            // the counter
    EXPECT_EQ(RunShop(0), 1);
    EXPECT_EQ(g_GameState.m_dwMoney, 0u);
    EXPECT_EQ(g_GameState.m_dwMedals, 7u);
    EXPECT_EQ(Sounds(3), 1);
    EXPECT_EQ(Sounds(20), 1);
    EXPECT_TRUE(g_MedalRateWindow.GetState() & (WINDOW_CLOSING | WINDOW_CLOSED));
}

// Every case meets exactly one refusal: at once when the medals are at or past the cap, or on the
// second try after the purchase that reaches it. A count past the cap is left as it is, not cut
// down to 999999.
TEST_F(MedalExchangeTest, TheCapOfMedals)
{
    struct Case {
        const char* what;
        DWORD medals;
        int maximum;  // of the rate window, -1 when it does not open
        DWORD wantMedals;
    } cases[] = {
        {"nine short of the cap: a purchase reaching it closes the window", 999990, 9, 999999},
        {"at the cap: refused", 999999, -1, 999999},
        {"past it (a save's count): refused", 1200000, -1, 1200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the sounds of the case before would otherwise be counted
        // again.
        m_Sounds.clear();
        g_GameState.m_dwMoney = 1000;
        g_GameState.m_dwMedals = c.medals;
        Confirm();
        if (c.maximum >= 0) {
            // Capturing the loop's case by reference is sound because RunShop plays the probe
            // within the same iteration.
            Probe([&] { EXPECT_EQ(g_MedalRateWindow.m_nMaximum, c.maximum); });
            Key(KEY_LEFT);                       // past the top digit: the maximum
            Confirm();
            Yes();
            Confirm();                           // the message; the window goes by itself
            Probe([] { EXPECT_FALSE(g_MedalRateWindow.GetState() & WINDOW_OPEN); }, 40);
            Confirm();                           // money for medals again: refused
        }
        Confirm();                               // the refusal's message
        Key(KEY_ESC, 30);
        EXPECT_EQ(RunShop(0), 1);
        EXPECT_EQ(g_GameState.m_dwMedals, c.wantMedals);
        // With 999990 medals the maximum is 9, which costs 45 and leaves 955.
        EXPECT_EQ(g_GameState.m_dwMoney, c.maximum >= 0 ? 1000u - 5u * static_cast<DWORD>(c.maximum) : 1000u);
        EXPECT_EQ(Sounds(3), 1);
    }
}

TEST_F(MedalExchangeTest, PrizesForMedalsWithTheirRefusals)
{
    // The ring: 98 held and one worn, its stack limit 99.
    g_GameState.m_wEquip[1][3] = kRing;
    for (SItemSlot& s : g_GameState.m_Items)
        if (s.m_wId == kRing)
            s.m_wCount = 98;
    g_GameState.m_dwMedals = 100;
    const int nSnacks = m_pCamp->ItemCount(kSnack), nPotions = m_pCamp->ItemCount(kPotion);
    const int nAmulets = m_pCamp->ItemCount(kAmulet);
    Key(KEY_DOWN);
    Confirm();                                   // prizes
    Confirm();                                   // the ring: no room
    Confirm();                                   // its message
    Key(KEY_DOWN);
    Confirm();                                   // two amulets: 2^32 medals
    // KEY_UP raises the count from 1 to 2. After the refusal's message the keys act on the list
    // again, so the next KEY_DOWN moves to the snack.
    Key(KEY_UP);
    Confirm();
    Confirm();                                   // too few medals
    Key(KEY_DOWN);
    Confirm();                                   // a snack for nothing
    Confirm();
    Yes();
    Confirm();
    Key(KEY_DOWN);
    Confirm();                                   // two potions: 200
    Key(KEY_UP);
    Confirm();
    Confirm();                                   // too few medals
    // The same 100 medals that fell short of two potions pay for one exactly, since the snack
    // before it took none.
    Confirm();                                   // one potion: 100
    Confirm();
    Yes();
    Confirm();
    Key(KEY_ESC, 30);
    Key(KEY_ESC, 30);
    EXPECT_EQ(RunShop(0), 1);
    EXPECT_EQ(g_GameState.m_dwMedals, 0u);
    EXPECT_EQ(m_pCamp->ItemCount(kSnack), nSnacks + 1);
    EXPECT_EQ(m_pCamp->ItemCount(kPotion), nPotions + 1);
    EXPECT_EQ(m_pCamp->ItemCount(kAmulet), nAmulets);
    EXPECT_EQ(m_pCamp->ItemCount(kRing), 98);
    EXPECT_EQ(g_GameState.m_dwMoney, 1000u) << "prizes take no money";
    // Three refusals (ring, two amulets, two potions) and two purchases (snack, one potion) give
    // the counts of 3 and 2.
    EXPECT_EQ(Sounds(3), 3);
    EXPECT_EQ(Sounds(20), 2);
}

// Works on the window directly, without the script or queued keys, so the pointer fields are set
// by hand before each query.
TEST_F(MedalExchangeTest, TheRateWindowsButtonsAtTheirEdges)
{
    CMedalRateWindow& w = g_MedalRateWindow;
    w.Open(188, 75, 4, 1, 9999, 1);
    w.m_fX = 188.0f;
    // The client area starts 16 in; OK and CANCEL 88 and 148 right of -28, 10 below 164.
    const int cx = 188 + 16, cy = 75 + 16;
    // Relative to the client area, OK covers x 60 to 107 and CANCEL x 120 to 167, both with y 174
    // to 193. The cases take the edge pixels and their outer neighbours; the gap between the
    // buttons gives -1.
    struct Case {
        int x, y, row;
    } cases[] = {
        {60, 174, 0},   {59, 174, -1},  {107, 193, 0},  {108, 180, -1}, {60, 173, -1},
        {60, 194, -1},  {120, 180, 1},  {119, 180, -1}, {167, 193, 1},  {168, 180, -1},
    };
    for (const Case& c : cases) {
        w.m_nPointerX = cx + c.x;
        w.m_nPointerY = cy + c.y;
        EXPECT_EQ(w.GetRowAtPoint(), c.row) << c.x << "," << c.y;
    }
    POINT pt;
    w.GetCursorPoint(&pt);
    w.m_nPointerX = pt.x;
    w.m_nPointerY = pt.y;
    EXPECT_EQ(w.GetRowAtPoint(), 0) << "keys leave the pointer on OK";
    // The maximum is the room left below 999999, held between 0 and 9999: 989999 leaves 10000 and
    // gives 9999, 990001 leaves 9998. Past the cap it is 0, where a plain unsigned subtraction
    // would wrap to a huge number.
    EXPECT_EQ(MedalExchangeMaximum(0), 9999);
    EXPECT_EQ(MedalExchangeMaximum(989999), 9999);
    EXPECT_EQ(MedalExchangeMaximum(990001), 9998);
    EXPECT_EQ(MedalExchangeMaximum(999999), 0);
    EXPECT_EQ(MedalExchangeMaximum(2000000), 0);
    w.Close();
}
