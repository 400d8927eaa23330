/*
 * Drives the battle's summon and clone code against a small scene, with a caster in slot 8 at (8,
 * 8) and a template in slot 19. The tests pass in the magic records for 303, 304 or 308, call
 * Summon, then read the new object in slot 9 and what the caster was given: wTarget, wSummonObj
 * and the sTargetX/sTargetZ cell. The clone tests work in two stages, a craft check that creates
 * hidden copies and PlaceClones, which shows them. All of it lives in global battle tables, so
 * objects must be in place before the distance table is built and the call is made.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ai_scene.h"
#include "testkit/fake_screen_device.h"
#include "testkit/log_capture.h"

namespace {

using aitest::AiScene;
using testkit::BtMagic;

// actor and tmpl point at the global object works, so a test can alter either one after
// construction and Summon sees the change.
struct SummonScene : AiScene {
    SBtObjWork* actor;
    SBtObjWork* tmpl;
    explicit SummonScene(BtMagic m303 = {}, BtMagic m308 = {})
    {
        fx.SetMagic({{303, m303}, {304, BtMagic{}}, {308, m308}});
        actor = &Enemy(8, 8, 8);
        // Ten HP is enough for the split magic 304; the same scene with 1 HP is refused.
        actor->Status.m_nHP = 10;
        tmpl = &Enemy(19, 0, 0);
        tmpl->dwStatusId = 0x300200;
        // An unusual value, so that a copy of the template can be told from a freshly cleared
        // slot.
        tmpl->Status.m_nMaxHP = 777;
        // Built last, once caster and template have their places. A test that adds objects near
        // the caster has to build it again.
        MakeObjDistanceTable(actor, true, true, true);
    }
};

TEST(BattleSummon, LimitedSummonPlacesACopyOfTheTemplate)
{
    // a2 is the number of summons allowed: with 2, the count goes 0, 1, 2 and the third call is
    // refused. a1 = 0 finds the template in slot 19, while a1 = 2 in the refusal table finds none.
    SummonScene s({}, BtMagic{.a1 = 0, .a2 = 2});
    ASSERT_TRUE(g_Battle.Summon(s.actor, 308));
    const SBtObjWork& c = g_BtObjWork[9];
    EXPECT_TRUE(IsPresent(&c));
    EXPECT_EQ(c.ChrNo, 9);
    // Copying the template's work as a whole would leave pDisp on slot 19, so the link is checked
    // in both directions.
    EXPECT_EQ(c.pDisp, &g_BtChrDisp[9]);
    EXPECT_EQ(c.pDisp->pObj, &c);
    EXPECT_EQ(c.dwStatusId, 0x300200u);
    EXPECT_EQ(c.Status.m_nMaxHP, 777);
    EXPECT_FLOAT_EQ(c.fDir, 180.0f);
    // Fails only when both coordinates match the caster's: sharing a row or a column with it is
    // fine, sharing the cell is not.
    EXPECT_FALSE(DispPos(&c)[0] == 8.0f && DispPos(&c)[2] == 8.0f);
    // The new object becomes the caster's single target, and its position, cut to whole units, the
    // target point.
    EXPECT_EQ(s.actor->wTarget[0], 9);
    EXPECT_EQ(s.actor->byTargetNum, 1);
    EXPECT_EQ(s.actor->sTargetX, static_cast<SHORT>(DispPos(&c)[0]));
    EXPECT_EQ(g_Battle.m_bySummonCount, 1);
    // The record counts down: one summon left, then none.
    ASSERT_TRUE(g_Battle.Summon(s.actor, 308));
    EXPECT_EQ(g_Battle.m_bySummonCount, 2);
    EXPECT_FALSE(g_Battle.Summon(s.actor, 308));
}

TEST(BattleSummon, RefusalsAndTheLoggedSearch)
{
    // Each change runs on the finished scene just before the call. The last case gives the
    // template a radius of 40, too large for any spot near the caster, and is the one refusal that
    // writes to the log.
    struct Case {
        const char* name;
        BtMagic m;
        void (*change)(SummonScene&);
        bool logged;
    } const cases[] = {
        {"used up", BtMagic{.a2 = 0}, [](SummonScene&) {}, false},
        {"template not ready", BtMagic{.a2 = 255}, [](SummonScene& s) { s.tmpl->pDisp->Chr.m_wKind |= BTD_NOT_DRAWN; },
         false},
        {"template absent", BtMagic{.a2 = 255}, [](SummonScene& s) { s.tmpl->wFlags |= BTF_ABSENT; }, false},
        {"a third template", BtMagic{.a1 = 2, .a2 = 255}, [](SummonScene&) {}, false},
        {"no free slot", BtMagic{.a2 = 255},
         [](SummonScene& s) {
             // Slots 9 to 15 are the ones a summon may take, so seven more enemies use them up.
             // They stand at z = 16, away from the caster.
             for (int n = 9; n < 16; ++n)
                 s.Enemy(n, 0.0f + n, 16);
         },
         false},
        {"nowhere to stand", BtMagic{.a2 = 255}, [](SummonScene& s) { s.tmpl->fRadius = 40.0f; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogCapture log;
        {
            SummonScene s({}, c.m);
            c.change(s);
            EXPECT_FALSE(g_Battle.Summon(s.actor, 308));
            EXPECT_EQ(g_Battle.m_bySummonCount, 0);
        }
        const std::string bytes = log.Bytes();
        // Comparing with c.logged checks both ways: the message must appear for the failed
        // position search and must be absent for the other refusals. Its leading 8 is the caster's
        // slot.
        EXPECT_EQ(bytes.find("8は、召還座標が見つからず") != std::string::npos, c.logged);
    }
}

TEST(BattleSummon, TemplateCallTakesTheCastersPlace)
{
    // b2 and a2 together spell the template's status id: 0x30 << 16 | 0x0200 = 0x300200.
    SummonScene s(BtMagic{.flags = 0x10, .area = 14, .reach = 2, .size = 2, .a1 = 0, .b1 = 1, .a2 = 0x0200, .b2 = 0x30});
    // Differs from the 180 that the limited summon gives, so the facing checked below can only
    // have come from the caster.
    s.actor->fDir = 90.0f;
    ASSERT_TRUE(g_Battle.Summon(s.actor, 303));
    const SBtObjWork& c = g_BtObjWork[9];
    EXPECT_EQ(s.actor->wSummonObj, 9);
    EXPECT_EQ(c.dwStatusId, 0x300200u);
    EXPECT_TRUE(c.wFlags & BTF_ENEMY);
    EXPECT_FLOAT_EQ(DispPos(&c)[0], 8.0f);
    EXPECT_FLOAT_EQ(c.fDir, 90.0f);
    // One of that kind already around and a maximum of one: nothing happens.
    SummonScene t(BtMagic{.flags = 0x10, .area = 14, .reach = 2, .size = 2, .a1 = 0, .b1 = 1, .a2 = 0x0200, .b2 = 0x30});
    // The one already around is in the party, so the limit counts objects of that status id on
    // either side.
    t.Party(0, 9, 8).dwStatusId = 0x300200;
    t.actor->wActType = BTC_ARTS;  // the walker has written the action
    t.actor->wUseMagic = 303;
    EXPECT_FALSE(g_Battle.Summon(t.actor, 303));
    // Scene t is built while s still exists. Slot 9 held the first scene's copy, so this also
    // relies on the new scene having cleared the table.
    EXPECT_FALSE(IsPresent(&g_BtObjWork[9]));
}

TEST(BattleSummon, SplitNeedsHpAndFindsANearCell)
{
    // The cell is drawn at random; several seeds show that the limits hold for more than one draw.
    for (DWORD seed : {1u, 5u, 9u}) {
        SummonScene s;
        SeedRandom(seed);
        ASSERT_TRUE(g_Battle.Summon(s.actor, 304));
        EXPECT_EQ(s.actor->wSummonObj, 9);
        EXPECT_LE(std::abs(s.actor->sTargetX - 8), 1);
        EXPECT_LE(std::abs(s.actor->sTargetZ - 8), 1);
        EXPECT_FALSE(s.actor->sTargetX == 8 && s.actor->sTargetZ == 8);
    }
    SummonScene low;
    low.actor->Status.m_nHP = 1;
    EXPECT_FALSE(g_Battle.Summon(low.actor, 304));
    // Ordinary magic agrees at once.
    EXPECT_TRUE(g_Battle.Summon(low.actor, aitest::kMelee));
}

TEST(BattleSummon, SplitUsesTheOffsetListAsItStands)
{
    // The eight cells around the caster are promised to objects walking
    // there (their goals): the split looks at the next sixteen offsets, a
    // list that never names (0, -2) or (2, -1).
    for (DWORD seed = 1; seed <= 30; ++seed) {
        SummonScene s;
        const int around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        for (int i = 0; i < 8; ++i) {
            // The eight stand along z = 16, so only their goals, not their bodies, block the cells
            // around the caster.
            SBtObjWork& b = s.Party(i, 2.0f * i, 16);
            b.vGoal = D3DXVECTOR3(8.0f + around[i][0], 0.0f, 8.0f + around[i][1]);
        }
        // The table from the constructor knows nothing of these eight objects.
        MakeObjDistanceTable(s.actor, true, true, true);
        SeedRandom(seed);
        ASSERT_TRUE(g_Battle.Summon(s.actor, 304));
        const int dx = s.actor->sTargetX - 8, dz = s.actor->sTargetZ - 8;
        EXPECT_TRUE(std::abs(dx) == 2 || std::abs(dz) == 2) << dx << " " << dz;
        EXPECT_FALSE(dx == 0 && dz == -2);
        EXPECT_FALSE(dx == 2 && dz == -1);
    }
}

TEST(BattleClone, OneFreeSlotLeavesNothingMarked)
{
    SummonScene s;
    // Fills 9 to 14 and leaves only slot 15, one short of the pair. The check must fail before it
    // takes that slot or spends a use.
    for (int n = 9; n < 15; ++n)
        s.Enemy(n, 0.0f + n, 16);
    testkit::AiEntry x = aitest::Entry(24, 100, 0);
    x.spare = 2;
    SBtActionEntry e = testkit::MakeAiEntry(x);
    EXPECT_FALSE(Algo04530_Craft00_Check(s.actor, &e));
    EXPECT_FALSE(IsPresent(&g_BtObjWork[15]));
    EXPECT_EQ(e.byData[3], 2);
}

TEST(BattleClone, TwoClonesFromTheTemplateThenPlaced)
{
    // Placing the clones fits the camera, which sets the view on the device:
    // a device that lives as long as the program, bound for this test.
    static const std::unique_ptr<testkit::FakeDevice> s_pDevice = testkit::MakeCurrentFakeDevice();
    BindDeviceStateCache(s_pDevice.get());
    // Set before PlaceClones and cleared at the end, but the state cache stays bound, which is why
    // the device is static.
    g_pd3dDevice = s_pDevice.get();
    SummonScene s;
    s.Party(0, 8, 14);
    SetCondition(s.actor, COND_STR_UP, 3, 25);
    testkit::AiEntry x = aitest::Entry(24, 100, 0);
    x.spare = 2;
    x.data0 = 1;
    x.data1 = 1234;
    SBtActionEntry e = testkit::MakeAiEntry(x);
    ASSERT_TRUE(Algo04530_Craft00_Check(s.actor, &e));
    // The pair costs one use: 2 goes to 1, although two objects were made.
    EXPECT_EQ(e.byData[3], 1);
    for (int n : {9, 10}) {
        const SBtObjWork& c = g_BtObjWork[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(c.dwStatusId, 0x300200u);
        EXPECT_EQ(c.dwLoadValue, 1234u);
        EXPECT_TRUE(c.pDisp->Chr.m_wKind & BTD_HIDDEN);
        EXPECT_TRUE(c.wFlags & BTF_ENEMY);
    }
    EXPECT_EQ(g_Battle.m_wClone[0], 9);
    EXPECT_EQ(g_Battle.m_wClone[1], 10);
    // The caster's own place is unchanged until the clones are placed.
    EXPECT_FLOAT_EQ(DispPos(s.actor)[0], 8.0f);
    // Changed after the clones exist, so finding 321 in them proves that HP is copied at placing
    // and not at creation.
    s.actor->Status.m_nHP = 321;
    ASSERT_TRUE(g_Battle.PlaceClones(s.actor));
    // The caster moves too, to the target cell chosen during the check.
    EXPECT_FLOAT_EQ(DispPos(s.actor)[0], s.actor->sTargetX);
    for (int n : {9, 10}) {
        const SBtObjWork& c = g_BtObjWork[n];
        SCOPED_TRACE(n);
        EXPECT_FALSE(c.pDisp->Chr.m_wKind & BTD_HIDDEN);
        EXPECT_TRUE(c.wFlags2 & 0x2000);
        EXPECT_EQ(c.Status.m_nHP, 321);
        EXPECT_EQ(c.pDisp->wLoadValue[0], 1);
        EXPECT_EQ(c.pDisp->wLoadValue[1], 4);
        EXPECT_EQ(c.wActNo, ACT_APPEAR);
        const SBtCondition* k = FindCondition(&c, COND_STR_UP);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->sValue, 25);
    }
    EXPECT_EQ(s.fx.atAdded, (std::vector<int>{9, 10}));
    g_pd3dDevice = nullptr;
}

} // namespace
