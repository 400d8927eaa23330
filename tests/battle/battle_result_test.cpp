// Outcomes and rewards, and the finish on a whole synthetic game state:
// what a retry, a scripted battle, an escape and a victory leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "render/fade.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "testkit/battle_data_writer.h"
#include "testkit/battle_fixture.h"
#include "testkit/fake_screen_device.h"

namespace {

// The restore tests compare the whole record with memcmp, so a change in its size must be noticed
// here first.
static_assert(sizeof(SGameState) == 167792);

constexpr int kPotion = 40, kStolen = 41, kDropA = 50, kDropB = 51;

class BattleResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One device for the whole run: the state cache of later tests must
        // never point at a device that is gone.
        static std::unique_ptr<testkit::FakeDevice> s_pDevice = testkit::MakeCurrentFakeDevice();
        m_pDevice = s_pDevice.get();
        g_pd3dDevice = m_pDevice;
        BindDeviceStateCache(m_pDevice);
        m_pDevice->m_Calls.clear();
        // The old fixture is destroyed before the new one is built. Assigning directly would build
        // first and destroy afterwards, and the old one's cleanup would then run over the new
        // one's setup.
        m_fix.reset();
        m_fix = std::make_unique<testkit::BattleFixture>();
        std::vector<testkit::BtItem> items;
        for (int id : {kPotion, kStolen, kDropA, kDropB})
            items.push_back({id, {{4, 1}}, {{30, 99}}});
        m_fix->SetItems(items);
        // -1 means that the retry menu has no answer yet.
        s_choice = -1;
        g_BtLifeHooks = {};
    }
    void TearDown() override
    {
        // The device itself stays alive in the static pointer of SetUp; only the global reference
        // to it is dropped.
        g_pd3dDevice = nullptr;
        g_BtLifeHooks = {};
        m_fix.reset();
    }
    // Two members (characters 0 and 3) with equipment, quartz, items and
    // Kiral, copied as the state at the request.
    void MakeState()
    {
        SGameState& g = g_GameState;
        g.m_dwParty[0] = 0;
        g.m_dwParty[1] = 3;
        for (int c : {0, 3}) {
            SChrStatus& s = g.m_ChrStatus[c];
            s.m_wLevel = 12;
            s.m_nMaxHP = 300;
            s.m_nHP = 250;
            s.m_wMaxEP = 80;
            s.m_wEP = 60;
            s.m_wCPMax = 200;
            s.m_wCP = 30;
            // Gives 100 and 103, so equipment written to the wrong character would show.
            g.m_wEquip[c][0] = static_cast<WORD>(100 + c);
            // Slot levels run 0, 1, 2, 3 and start over, which lets the victory test see whether
            // they outlive a change of quartz.
            for (int q = 0; q < QUARTZ_SLOT_COUNT; ++q)
                g.m_Quartz[c][q] = SQuartzSlot{static_cast<WORD>(700 + q), static_cast<WORD>(q % 4)};
        }
        g.m_Items[0] = {kPotion, 5};
        g.m_dwKiral[2] = 100;
        g.m_dwMoney = 777;
        g.m_wTutorialBits = 0x0001;
        g.m_wZBreak[0] = 230;
        g.m_byScenarioFlags[10] = 0x5A;
        // Comes last, so the snapshot holds everything set above. PlayBattle then changes the live
        // state alone, and the two differ by what the battle did.
        g_RetryGameState = g;
    }
    // What the battle did to the state and to its records.
    void PlayBattle(BYTE byResult, DWORD dwFlags = 0)
    {
        SGameState& g = g_GameState;
        // Assigned, not added: the flags given are all the battle has.
        g_Battle.m_dwFlags = dwFlags;
        g_Battle.m_byResult = byResult;
        g_Battle.m_dwBtlSetNo = 5;
        const int chrs[2] = {0, 3};
        for (int n = 0; n < 2; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            o.wFlags = BTF_PARTY;
            o.wChrId = static_cast<WORD>(chrs[n]);
            // Starts from the character's own status and then changes HP, EP and CP. HP is 111 for
            // the first member and 112 for the second, so a mix-up of the two cannot pass.
            o.Status = g.m_ChrStatus[chrs[n]];
            o.Status.m_nHP = 111 + n;
            o.Status.m_wEP = 22;
            o.Status.m_wCP = 150;
            std::memcpy(o.wEquip, g.m_wEquip[chrs[n]], sizeof(o.wEquip));
            // One slot differs from the state, so a write-back shows up in slot 1 while slot 0
            // must still hold 100 or 103.
            o.wEquip[1] = 555;
            // Battle quartz are numbered from 720 with level 0, against 700 and mixed levels in
            // the state, so number and level can be checked apart.
            for (int q = 0; q < QUARTZ_SLOT_COUNT; ++q)
                o.wQuartz[q] = SQuartzSlot{static_cast<WORD>(720 + q), 0};
        }
        g.m_Items[0].m_wCount = 4;           // a potion used
        g.m_Items[1] = {kStolen, 1};          // an item stolen
        g.m_dwKiral[2] = 90;                  // Kiral lost to a hit
        g.m_wTutorialBits = 0x0003;           // a help page shown
        g.m_wZBreak[0] = 240;                 // a Z-Craft registered
        g.m_byScenarioFlags[10] = 0;          // scripts ran
        // A value no outcome should keep; both the restores and the escape must bring back 777.
        g.m_dwMoney = 1;
        // Rewards are gathered in the battle record and not yet in the game state, so a finish
        // without rewards can simply leave them there.
        g_Battle.m_DropItem[0] = {kDropA, 2};
        g_Battle.m_DropItem[1] = {kDropB, 1};
        g_Battle.m_wKiral[2] = 7;
        g_Battle.m_wKiral[5] = 3;
    }
    void Finish()
    {
        // BattleFinish is called until it reports the end, and the fade is moved on between calls,
        // since a finish waiting for a fade would otherwise stand still. The bound turns an
        // endless wait into a failure.
        for (int i = 0; i < 200; ++i) {
            if (BattleFinish())
                return;
            UpdateFade(100);
        }
        FAIL() << "the finish never ended";
    }
    // Returns the count of the first slot with this number, and 0 when no slot has it.
    static int ItemCount(int id)
    {
        for (const SItemSlot& s : g_GameState.m_Items)
            if (s.m_wId == id)
                return s.m_wCount;
        return 0;
    }

    testkit::FakeDevice* m_pDevice = nullptr;
    std::unique_ptr<testkit::BattleFixture> m_fix;
    // Static because the hook lambdas capture nothing; SetUp puts it back to -1 before each test.
    static inline int s_choice = -1;
};

// ---- experience ----

TEST(BattleRewards, ExpGainByLevelDifference)
{
    // At equal levels 100 stays 100; five levels below the enemy gives 303, three above gives 12.
    // The result is at least 1, even for 0 experience, and at most 9999. The last row shows that
    // only the low 16 bits of the enemy's value count: 0x12345 is taken as 0x2345, which is 9029.
    const struct {
        int member, enemy, exp, gain;
    } kCases[] = {
        {10, 15, 100, 303}, {10, 10, 100, 100}, {13, 10, 100, 12},  {18, 10, 1, 1},
        {10, 11, 9000, 9999}, {10, 30, 5000, 9999}, {10, 10, 0, 1}, {10, 10, 0x12345, 0x2345},
    };
    // There is no fixture in this test, so both records are cleared first and owe nothing to
    // earlier tests.
    g_Battle.ClearObjWork(0);
    g_Battle.ClearObjWork(8);
    SBtObjWork& m = g_BtObjWork[0];
    SBtObjWork& e = g_BtObjWork[8];
    m.wFlags = BTF_PARTY;
    e.wFlags = BTF_ENEMY;
    for (const auto& c : kCases) {
        m.Status.m_wLevel = static_cast<WORD>(c.member);
        // The enemy's level and experience are read from its base status, the member's level from
        // its current one.
        e.BaseStatus.m_wLevel = static_cast<WORD>(c.enemy);
        e.BaseStatus.m_dwExp = static_cast<DWORD>(c.exp);
        EXPECT_EQ(CalcExpGain(&m, &e), c.gain) << c.member << " vs " << c.enemy << " exp " << c.exp;
    }
    m.wFlags = BTF_PARTY | BTF_GUEST;
    EXPECT_EQ(CalcExpGain(&m, &e), 0);
    m.wFlags = BTF_ABSENT;
    EXPECT_EQ(CalcExpGain(&m, &e), 0);
}

TEST(BattleRewards, AddGetExpRefusalsAndCap)
{
    const struct {
        WORD flags;
        DWORD cond;
        int level;
        int gain;
    } kCases[] = {
        {BTF_PARTY, 0, 10, 9999},          {BTF_PARTY, COND_KO, 10, 0}, {BTF_PARTY | BTF_GUEST, 0, 10, 0},
        {BTF_PARTY, 0, 150, 0},            {BTF_ABSENT, 0, 10, 0},
    };
    for (const auto& c : kCases) {
        g_Battle.ClearObjWork(1);
        SBtObjWork& m = g_BtObjWork[1];
        m.wFlags = c.flags;
        m.Status.m_dwCondition = c.cond;
        m.Status.m_wLevel = static_cast<WORD>(c.level);
        // 9000 and 1500 would make 10500, so an accepted gain is cut to 9999. A refused one leaves
        // 9000, which the table writes as a gain of 0.
        m.wExpGain = 9000;
        AddGetExp(&m, 1500);
        EXPECT_EQ(m.wExpGain, c.gain ? c.gain : 9000) << c.flags << " " << c.cond << " " << c.level;
    }
}

TEST(BattleRewards, DropListHoldsEightPieces)
{
    std::memset(g_Battle.m_DropItem, 0, sizeof(g_Battle.m_DropItem));
    // The limit counts pieces, not entries: 10, 11, 10 and five new items make eight pieces in
    // seven entries. That is why another 10 is refused although its entry exists.
    EXPECT_TRUE(AddDropItem(10));
    EXPECT_TRUE(AddDropItem(11));
    EXPECT_TRUE(AddDropItem(10));
    EXPECT_EQ(g_Battle.m_DropItem[0].wCount, 2);
    EXPECT_EQ(g_Battle.m_DropItem[1].wItem, 11);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(AddDropItem(static_cast<WORD>(20 + i)));
    EXPECT_FALSE(AddDropItem(10)) << "the ninth piece is lost";
    EXPECT_FALSE(AddDropItem(99));
    EXPECT_EQ(g_Battle.m_DropItem[0].wCount, 2);
}

TEST_F(BattleResultTest, ItemDropChanceAndRow)
{
    // Row 7 holds an unused entry with weight 50, a real item with weight 0 and one with weight
    // 10. Only the last can be drawn, so any other result means that empty or weightless entries
    // take part.
    std::vector<uint8_t> drops = testkit::DropTable({{7, {{0xFFFF, 50}, {kDropA, 0}, {kDropB, 10}}}});
    SetTextTable(T_DROPIT, drops.data(), static_cast<DWORD>(drops.size()));
    SBtObjWork& killer = m_fix->Obj(0, BTF_PARTY);
    SBtObjWork& e = m_fix->Obj(8, BTF_ENEMY);
    e.wDropItem[0] = 7;
    // Object 0 counts as the killer, and its quartz and equipment decide the bonus.
    e.wAttacker = 0;
    // Chance 0: only the quartz and the accessory lift it (30 each), and
    // the remote ability's rate bonus after them (the double adds its
    // amount, as the camp menus' one does, capped at 100).
    static int s_nRemote;
    g_BtMenuHooks.pfnApplyRemoteRateBonus = [](int* p) { *p = std::min(*p + s_nRemote, 100); };
    const struct {
        WORD quartz, equip;
        int bonus;
        bool sure;
        int remote;
    } kCases[] = {{0, 0, 0, false, 0},   {729, 0, 0, false, 0},  {749, 302, 0, false, 0},
                  {0, 0, 17, true, 0},   {729, 0, 0, false, 20}, {749, 302, 0, false, 60}};
    for (const auto& c : kCases) {
        killer.wQuartz[0].m_wQuartz = c.quartz;
        killer.wEquip[0] = c.equip;
        m_fix->bonusKind = c.bonus;
        s_nRemote = c.remote;
        int nTaken = 0;
        for (int i = 0; i < 400; ++i) {
            // Emptied in each round; otherwise the list would fill up after eight drops and the
            // rest would be lost.
            std::memset(g_Battle.m_DropItem, 0, sizeof(g_Battle.m_DropItem));
            AddGetItemUp(&e);
            if (g_Battle.m_DropItem[0].wItem) {
                EXPECT_EQ(g_Battle.m_DropItem[0].wItem, kDropB) << "only the weighted, used entry";
                ++nTaken;
            }
        }
        // Quartz 729 with a remote bonus of 20 makes 30 + 20 = 50. Quartz and accessory with a
        // remote bonus of 60 would make 120 and stop at 100. Bonus kind 17 makes the drop certain
        // by itself.
        const int nChance = c.sure ? 100 : std::min((c.quartz ? 30 : 0) + (c.equip ? 30 : 0) + c.remote, 100);
        // A quarter of 400 rounds is a percentage. At a chance of 50 the standard deviation is 2.5
        // points, so a margin of 9 rarely fails by luck; chances of 0 and 100 must be met exactly.
        EXPECT_NEAR(nTaken / 4.0, nChance, nChance == 0 || nChance == 100 ? 0 : 9)
            << c.quartz << " " << c.equip << " " << c.remote;
    }
    g_BtMenuHooks = {};
    e.bStolen = 1;
    std::memset(g_Battle.m_DropItem, 0, sizeof(g_Battle.m_DropItem));
    AddGetItemUp(&e);
    EXPECT_EQ(g_Battle.m_DropItem[0].wItem, 0) << "nothing from an enemy stolen from";
}

TEST_F(BattleResultTest, KiralDropsAndPartyLoss)
{
    SBtObjWork& hit = m_fix->Obj(9, BTF_ENEMY);
    m_fix->Obj(0, BTF_PARTY);
    hit.byKiralDrop[0] = 25;
    hit.byKiralDrop[3] = 200;
    // Preset so that the 200 from the hit would make 450 and run into the limit of 300.
    g_Battle.m_wKiral[3] = 250;
    g_Battle.m_nActor = 0;
    g_Battle.DropKiral(&hit, 0, true, true);
    EXPECT_EQ(g_Battle.m_wKiral[0], 25);
    EXPECT_EQ(g_Battle.m_wKiral[3], 300) << "a counter stops at 300";
    g_Battle.DropKiral(&hit, 0, false, true);
    EXPECT_EQ(g_Battle.m_wKiral[0], 25) << "neither forced nor by the accessory";
    g_Battle.m_dwFlags = BTL_SCRIPTED;
    g_Battle.DropKiral(&hit, 0, true, true);
    EXPECT_EQ(g_Battle.m_wKiral[0], 25) << "none in scripted battles";
    g_Battle.m_dwFlags = 0;
    g_Battle.DropKiral(&hit, 9, true, true);
    EXPECT_EQ(g_Battle.m_wKiral[0], 25) << "none from hitting oneself";
    // With the last argument false a tenth is dropped, rounded down: 25 gives 2, and 25 + 2 = 27.
    g_Battle.DropKiral(&hit, 0, true, false);
    EXPECT_TRUE(g_Battle.m_wKiral[0] == 27) << "a tenth of the byte";

    // A party member hit loses up to half a percent of the party's Kiral.
    g_GameState.m_dwKiral[1] = 1000;
    // For a party member the loss comes out of the game state's Kiral, not the battle's counters.
    // Half a percent of 1000 is 5, so 20 hits take at most 100. The amount may vary, so the checks
    // ask only for some loss within that bound.
    SBtObjWork& member = g_BtObjWork[0];
    for (int i = 0; i < 20; ++i)
        g_Battle.DropKiral(&member, 9, true, false);
    EXPECT_LT(g_GameState.m_dwKiral[1], 1000u);
    EXPECT_GE(g_GameState.m_dwKiral[1], 1000u - 20 * 5);
    // The return value is what was really added: an empty counter takes 300 of the 500, and once
    // full it takes 0.
    EXPECT_EQ(g_Battle.AddKiralCount(1, 500), 300);
    EXPECT_EQ(g_Battle.AddKiralCount(1, 5), 0);
}

TEST_F(BattleResultTest, OutcomeTests)
{
    // Four empty party slots count as down.
    EXPECT_TRUE(g_Battle.IsPartyDown());
    SBtObjWork& a = m_fix->Obj(0, BTF_PARTY);
    m_fix->Obj(4, BTF_PARTY | BTF_GUEST);
    EXPECT_FALSE(g_Battle.IsPartyDown());
    a.Status.m_dwCondition = COND_VANISH;
    EXPECT_TRUE(g_Battle.IsPartyDown()) << "vanished counts, an AI ally does not keep the party up";

    SBtObjWork& e1 = m_fix->Obj(8, BTF_ENEMY);
    SBtObjWork& e2 = m_fix->Obj(9, BTF_ENEMY);
    EXPECT_FALSE(g_Battle.AreEnemiesDown());
    e1.Status.m_dwCondition = COND_KO;
    // Either of the two flags takes the second enemy out of the count, so the first one's KO is
    // enough; without a flag it has to fall as well.
    e2.wFlags2 = BTF2_MARKED;
    EXPECT_TRUE(g_Battle.AreEnemiesDown()) << "a marked enemy is not needed";
    e2.wFlags2 = BTF2_NOT_NEEDED;
    EXPECT_TRUE(g_Battle.AreEnemiesDown());
    e2.wFlags2 = 0;
    EXPECT_FALSE(g_Battle.AreEnemiesDown());

    EXPECT_FALSE(g_Battle.AreEnemiesGone());
    e1.Status.m_dwCondition = e2.Status.m_dwCondition = COND_VANISH;
    EXPECT_FALSE(g_Battle.AreEnemiesGone()) << "only when an enemy ran away";
    g_Battle.m_bEnemyRanAway = 1;
    EXPECT_TRUE(g_Battle.AreEnemiesGone());

    EXPECT_FALSE(g_Battle.IsTurnLimitReached());
    // The running turn counts towards the limit: with a limit of 3, one finished turn is not
    // enough, and two are. A limit of 0, as before this line, means none.
    g_Battle.m_dwTurnLimit = 3;
    g_Battle.m_dwTurnCount = 1;
    EXPECT_FALSE(g_Battle.IsTurnLimitReached());
    g_Battle.m_dwTurnCount = 2;
    EXPECT_TRUE(g_Battle.IsTurnLimitReached());

    // -1 means that nobody is dying; otherwise the answer is the object's number.
    EXPECT_EQ(g_Battle.FindDyingObject(), -1);
    m_fix->Obj(10, BTF_ENEMY).Status.m_nHP = 0;
    EXPECT_EQ(g_Battle.FindDyingObject(), 10);
}

TEST_F(BattleResultTest, CraftsLearnedByLevel)
{
    // The pairs are level and craft: 10 at level 5, 11 at level 12, 12 at level 13. The list is
    // filled with 0xFFFF first, which marks an empty entry.
    std::vector<uint8_t> crf = testkit::CraftGetTable({{{5, 10}, {12, 11}, {13, 12}}});
    SetTextTable(T_CRFGET, crf.data(), static_cast<DWORD>(crf.size()));
    for (auto& e : g_Battle.m_LearnedCraft)
        e = {0xFFFF, 0xFFFF};
    g_GameState.m_Crafts[0][0] = {10, 1, 0};
    g_Battle.LearnCraftsByLevel(0, 12);
    EXPECT_EQ(g_Battle.m_LearnedCraft[0].wChr, 0);
    EXPECT_EQ(g_Battle.m_LearnedCraft[0].wCraft, 11) << "10 was known, 12 needs level 13";
    EXPECT_EQ(g_Battle.m_LearnedCraft[1].wCraft, 0xFFFF);
}

// ---- the finish ----

TEST_F(BattleResultTest, RetryRestoresTheRequestStateExactly)
{
    MakeState();
    // Opening the menu sets the answer to 0, and until then the choice reads -1. The finish must
    // therefore open the menu before it can see an answer.
    g_BtLifeHooks.pfnOpenRetryMenu = [](int, int, float) { s_choice = 0; };
    g_BtLifeHooks.pfnGetRetryChoice = [] { return s_choice; };
    PlayBattle(1);
    Finish();
    EXPECT_EQ(g_Battle.m_bRetrySel, 1);
    EXPECT_EQ(g_Battle.m_nPhase, 0u) << "the loop starts the battle again";
    EXPECT_EQ(g_GameState.m_wTutorialBits, 0x0003) << "shown help stays shown";
    EXPECT_EQ(g_GameState.m_wZBreak[0], 240) << "registrations stay";
    SGameState expect = g_RetryGameState;
    expect.m_wTutorialBits = 0x0003;
    expect.m_wZBreak[0] = 240;
    // The finish changes the state's flags itself, so they are taken out of the comparison; all
    // other bytes must match, for example 5 potions again and 777 money.
    g_GameState.m_dwFlags = expect.m_dwFlags;
    EXPECT_EQ(std::memcmp(&g_GameState, &expect, sizeof(expect)), 0);
}

TEST_F(BattleResultTest, ScriptedBattleRestoresExactly)
{
    MakeState();
    // Result 0 is a victory, yet the scripted flag outweighs it: nothing is won and nothing spent.
    PlayBattle(0, BTL_SCRIPTED);
    Finish();
    SGameState expect = g_RetryGameState;
    expect.m_wTutorialBits = 0x0003;
    expect.m_wZBreak[0] = 240;
    g_GameState.m_dwFlags = expect.m_dwFlags;
    EXPECT_EQ(std::memcmp(&g_GameState, &expect, sizeof(expect)), 0);
    EXPECT_EQ(ItemCount(kDropA), 0);
}

TEST_F(BattleResultTest, EscapeKeepsWhatTheBattleLeftWithoutRewards)
{
    MakeState();
    PlayBattle(2);
    Finish();
    const SGameState& g = g_GameState;
    // HP, EP and CP come from the battle objects and go back to the characters through wChrId:
    // object 1 to character 3.
    EXPECT_EQ(g.m_ChrStatus[0].m_nHP, 111);
    EXPECT_EQ(g.m_ChrStatus[3].m_nHP, 112);
    EXPECT_EQ(g.m_ChrStatus[3].m_wEP, 22);
    EXPECT_EQ(g.m_ChrStatus[3].m_wCP, 150);
    EXPECT_EQ(ItemCount(kPotion), 4) << "used items stay used";
    EXPECT_EQ(ItemCount(kStolen), 1) << "stolen items stay";
    EXPECT_EQ(ItemCount(kDropA), 0);
    EXPECT_EQ(g.m_dwKiral[2], 90u);
    // The 3 Kiral gathered in the battle are not credited, while the 90 left of kind 2 stay as
    // they are.
    EXPECT_EQ(g.m_dwKiral[5], 0u);
    EXPECT_EQ(g.m_dwMoney, 777u) << "the rest comes from the request";
    EXPECT_EQ(g.m_byScenarioFlags[10], 0x5A);
    EXPECT_TRUE(g.m_dwFlags & 0x1) << "released";
    EXPECT_FALSE(g.m_dwFlags & 0x60000);
}

TEST_F(BattleResultTest, VictoryAddsRewardsAndWritesEquipmentAndQuartz)
{
    for (BYTE byResult : {BYTE(0), BYTE(3)}) {
        SCOPED_TRACE(static_cast<int>(byResult));
        // Each result starts from a new fixture, so the rewards of the first round cannot be
        // counted in the second.
        m_fix.reset();
        m_fix = std::make_unique<testkit::BattleFixture>();
        std::vector<testkit::BtItem> items;
        for (int id : {kPotion, kStolen, kDropA, kDropB})
            items.push_back({id, {{4, 1}}, {{30, 99}}});
        m_fix->SetItems(items);
        MakeState();
        PlayBattle(byResult);
        Finish();
        const SGameState& g = g_GameState;
        EXPECT_EQ(ItemCount(kDropA), 2);
        EXPECT_EQ(ItemCount(kDropB), 1);
        EXPECT_EQ(ItemCount(kPotion), 4);
        // The 90 left after the loss plus 7 won make 97; the won part is added to the battle's
        // remainder, not to the 100 of the request.
        EXPECT_EQ(g.m_dwKiral[2], 97u);
        EXPECT_EQ(g.m_dwKiral[5], 3u);
        EXPECT_EQ(g.m_wEquip[3][1], 555);
        EXPECT_EQ(g.m_wEquip[3][0], 103);
        for (int q = 0; q < QUARTZ_SLOT_COUNT; ++q) {
            EXPECT_EQ(g.m_Quartz[0][q].m_wQuartz, 720 + q);
            // The battle records carry level 0, so a plain copy of the whole slot would wipe the
            // levels; the quartz number alone is taken over.
            EXPECT_EQ(g.m_Quartz[0][q].m_wLevel, q % 4) << "slot levels stay";
        }
        EXPECT_EQ(g.m_ChrStatus[0].m_nHP, 111);
    }
}

TEST_F(BattleResultTest, EventBattleWithAFallenAllyEndsWithFour)
{
    MakeState();
    PlayBattle(0, BTL_EVENT);
    // The battle was won with result 0, but in an event battle the fallen ally turns it into 4,
    // and the drops are withheld.
    g_Battle.m_bAllyFell = 1;
    Finish();
    EXPECT_EQ(g_Battle.m_byResult, 4);
    EXPECT_EQ(ItemCount(kDropA), 0);
}

TEST_F(BattleResultTest, ResultsPhaseOfAVictoryAndAnEscape)
{
    // Static because the lambdas cannot capture, and cleared at the start since it keeps its
    // contents between runs in the same process.
    static std::vector<std::string> s_shown;
    s_shown.clear();
    g_BtLifeHooks.pfnButtonPressed = [] { return true; };
    g_BtLifeHooks.pfnOpenExpWindows = [](const int* l, const int* e) {
        for (int n = 0; n < 4; ++n)
            s_shown.push_back("exp " + std::to_string(l[n]) + " " + std::to_string(e[n]));
    };
    g_BtLifeHooks.pfnOpenKiralWindow = [](const WORD* k) { s_shown.push_back("kiral " + std::to_string(k[2])); };
    g_BtLifeHooks.pfnOpenItemWindow = [](int i, int c) {
        s_shown.push_back("item " + std::to_string(i) + " " + std::to_string(c));
    };
    g_BtLifeHooks.pfnOpenMessage = [](const char* t) { s_shown.push_back(t); };
    SBtObjWork& m = m_fix->Obj(0, BTF_PARTY);
    m.wChrId = 0;
    m.Status.m_wLevel = 10;
    m.wExpGain = 50;
    // A guest takes a place in the window without experience and is shown as level -2; the two
    // empty places show -1.
    m_fix->Obj(1, BTF_PARTY | BTF_GUEST);
    m_fix->Obj(8, BTF_ENEMY);
    g_Battle.m_DropItem[0] = {kDropA, 2};
    g_Battle.m_wKiral[2] = 6;
    for (auto& e : g_Battle.m_LearnedCraft)
        e = {0xFFFF, 0xFFFF};
    g_Battle.m_byResult = 0;
    // ShowResults starts from mode 32, so it is set again before each result tried below.
    g_Battle.m_nMode = 32;
    int nFrames = 0;
    // A second passes between calls and the button is always down, so neither timed waits nor key
    // waits can hold the windows back.
    for (; nFrames < 100 && g_Battle.ShowResults(); ++nFrames)
        g_dwBtElapsed += 1000;
    EXPECT_LT(nFrames, 100);
    // The order of the list is part of the check: experience, then Kiral, then items.
    const std::vector<std::string> expect = {"exp 10 50", "exp -2 0", "exp -1 0", "exp -1 0", "kiral 6",
                                             "item 50 2"};
    EXPECT_EQ(s_shown, expect);
    EXPECT_GT(m.Status.m_dwExp, 0u) << "the experience was applied";
    EXPECT_TRUE(g_BtChrDisp[8].Chr.m_wKind & BTD_HIDDEN) << "enemies are hidden";

    s_shown.clear();
    g_Battle.m_byResult = 2;
    g_Battle.m_nMode = 32;
    EXPECT_TRUE(g_Battle.ShowResults());
    EXPECT_FALSE(g_Battle.ShowResults()) << "a button closes it";
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0], "パーティは退却しました・・・");

    // These results have nothing to show, so the first call already answers false.
    for (BYTE r : {BYTE(1), BYTE(6), BYTE(7), BYTE(8)}) {
        g_Battle.m_byResult = r;
        g_Battle.m_nMode = 32;
        EXPECT_FALSE(g_Battle.ShowResults()) << int(r);
    }
}

// An active remote ability adds to the experience before its window opens
// (so the added part is applied too) and to the Kiral before its window.
// The doubles stand for the camp menus' appliers: experience +50 %, each
// non-zero Kiral counter +10, both capped.
TEST_F(BattleResultTest, ResultsTakeTheRemoteBonuses)
{
    static std::vector<std::string> s_shown;
    s_shown.clear();
    g_BtLifeHooks.pfnButtonPressed = [] { return true; };
    g_BtLifeHooks.pfnOpenExpWindows = [](const int*, const int* e) { s_shown.push_back("exp " + std::to_string(e[0])); };
    g_BtLifeHooks.pfnOpenKiralWindow = [](const WORD* k) {
        s_shown.push_back("kiral " + std::to_string(k[0]) + " " + std::to_string(k[2]));
    };
    // 40 becomes 40 + 20 = 60. The window, wExpGain and the member's total must all show 60, so
    // the bonus has to come before all three.
    g_BtMenuHooks.pfnApplyRemoteStatBonus = [](int* p, int nCap) { *p = std::min(*p + *p / 2, nCap); };
    g_BtMenuHooks.pfnApplyRemoteKiralBonus = [](WORD* k, int nCap) {
        for (int i = 0; i < KIRAL_COUNT; ++i)
            if (k[i])
                k[i] = static_cast<WORD>(std::min(k[i] + 10, nCap));
    };
    SBtObjWork& m = m_fix->Obj(0, BTF_PARTY);
    m.wChrId = 0;
    m.Status.m_wLevel = 1;
    m.Status.m_dwExp = 0;
    m.wExpGain = 40;
    m_fix->Obj(8, BTF_ENEMY);
    for (auto& e : g_Battle.m_LearnedCraft)
        e = {0xFFFF, 0xFFFF};
    // 295 + 10 would be 305 and stops at 300, while the empty counter 0 gets nothing.
    g_Battle.m_wKiral[2] = 295;
    g_Battle.m_byResult = 0;
    g_Battle.m_nMode = 32;
    for (int nFrames = 0; nFrames < 100 && g_Battle.ShowResults(); ++nFrames)
        g_dwBtElapsed += 1000;
    g_BtMenuHooks = {};
    // No drop and no learned craft were set, so exactly two windows open.
    const std::vector<std::string> expect = {"exp 60", "kiral 0 300"};
    EXPECT_EQ(s_shown, expect);
    EXPECT_EQ(m.wExpGain, 60);
    EXPECT_EQ(m.Status.m_dwExp, 60u) << "the bonus is part of what is added";
}

} // namespace
