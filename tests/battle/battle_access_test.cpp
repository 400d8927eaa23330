/*
 * Checks the small lookups and state changes of the battle code against hand-built objects. Each
 * test creates a BattleFixture, fills object slots through fx.Obj, calls one group of functions
 * and reads the result from the return value or the shared globals g_Battle, g_BtObjWork and
 * g_BtChrDisp. In the checks here 255 stands for no object, party members sit in the low slots and
 * enemies from slot 8 on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "battle/battle.h"
#include "battle/battle_placeholders.h"
#include "render/obj_file.h"
#include "script/data_table.h"
#include "testkit/battle_fixture.h"

namespace {

using testkit::BattleFixture;

TEST(BattleMagicData, OwnCraftsItemsAndNumbersWithoutARecord)
{
    BattleFixture fx;
    // Each record carries a different delay, which is read back at index 14, so the value tells
    // which record was chosen: 1 for record 0, 3 for record 3, 7 for record 7.
    fx.SetMagic({{0, {.delay = 1}}, {3, {.delay = 3}}, {7, {.delay = 7}}});
    SBtObjWork& o = fx.Obj(8, BTF_ENEMY);
    // Own crafts are numbered from 1000, so 1015 reads row 15, the last one.
    o.OwnCraft[15][14] = 99;
    std::strcpy(o.OwnCraftText[15].szName, "Own");
    EXPECT_EQ(GetBattleMagicData(&o, 7)[14], 7);
    EXPECT_EQ(GetBattleMagicData(&o, 1015)[14], 99);
    // Only 16 own crafts exist: 1016 and above read record 0, without texts.
    EXPECT_EQ(GetBattleMagicData(&o, 1016)[14], 1);
    // Without an object there are no own crafts to look in, so the number falls back to record 0.
    EXPECT_EQ(GetBattleMagicData(nullptr, 1000)[14], 1);
    EXPECT_STREQ(GetBattleMagicName(&o, 1015), "Own");
    EXPECT_EQ(GetBattleMagicName(&o, 1016), nullptr);
    EXPECT_EQ(GetBattleMagicHelp(nullptr, 1003), nullptr);
    // An item action reads record 3 whatever the number.
    o.wActType = BTC_ITEM;
    EXPECT_EQ(GetBattleMagicData(&o, 7)[14], 3);
    // A number past the table reads record 0; no table at all an empty record.
    o.wActType = BTC_ATTACK;
    EXPECT_EQ(GetBattleMagicData(&o, 500)[14], 1);
    ClearTextTables();
    // The pointer must stay non-null even with no table loaded, because the callers here index the
    // result directly.
    ASSERT_NE(GetBattleMagicData(&o, 5), nullptr);
    EXPECT_EQ(GetBattleMagicData(&o, 5)[14], 0);
}

TEST(BattleLists, PartyEnemiesAndGuests)
{
    BattleFixture fx;
    fx.Obj(0, BTF_PARTY).wChrId = 7;
    fx.Obj(1, BTF_PARTY).wChrId = 3;
    SetCondition(&fx.Obj(2, BTF_PARTY), COND_KO, 0, 0);
    fx.Obj(4, BTF_PARTY | BTF_GUEST);
    // This guest has left: CountGuests(true) drops it, while CountGuests(false) and both party
    // lists still include it.
    fx.Obj(5, BTF_PARTY | BTF_GUEST).wFlags2 = BTF2_LEFT;
    fx.Obj(9, BTF_ENEMY);
    SetCondition(&fx.Obj(10, BTF_ENEMY), COND_KO, 0, 0);

    EXPECT_EQ(FindBtObjByChrNo(3), 1);
    EXPECT_EQ(FindBtObjByChrNo(11), 255);
    EXPECT_EQ(g_Battle.CountGuests(false), 2);
    EXPECT_EQ(g_Battle.CountGuests(true), 1);
    WORD list[16];
    // The knocked out slot 2 is skipped, which leaves 0, 1, 4 and 5, so index 2 holds object 4.
    // Passing true lets slot 2 in and makes five.
    ASSERT_EQ(ListPartyObjects(list, false), 4);
    EXPECT_EQ(list[2], 4);
    EXPECT_EQ(ListPartyObjects(list, true), 5);
    ASSERT_EQ(ListLivingEnemies(list), 1);
    EXPECT_EQ(list[0], 9);
    // Slots 9 and 10 are taken, the second by a knocked out enemy; 8 is still unused.
    EXPECT_EQ(FindFreeEnemySlot(), 8);
}

TEST(BattleLinks, LinkedObjectOfTheScriptBlock)
{
    BattleFixture fx;
    fx.Obj(9, BTF_ENEMY);
    fx.Obj(11, BTF_ENEMY);
    BYTE* d = g_Battle.m_ScriptBlock[9].byData;
    EXPECT_EQ(g_Battle.GetLinkedObject(9), 255);
    // The link is indirect: byte 4 holds the index of the byte that names the linked object, here
    // 40, and byte 40 names object 11. While byte 4 is zero there is no link.
    d[4] = 40;
    d[40] = 11;
    EXPECT_EQ(g_Battle.GetLinkedObject(9), 11);
    EXPECT_EQ(g_Battle.GetLinkedObject(19), 255);
    // Showing and hiding follow the link; a cycle stops.
    g_Battle.m_ScriptBlock[11].byData[4] = 40;
    g_Battle.m_ScriptBlock[11].byData[40] = 9;
    g_Battle.HideObject(9);
    EXPECT_TRUE(g_BtChrDisp[11].Chr.m_wKind & BTD_HIDDEN);
    g_Battle.ShowObject(9, false);
    EXPECT_FALSE(g_BtChrDisp[11].Chr.m_wKind & BTD_HIDDEN);
    EXPECT_FALSE(g_BtChrDisp[9].wFlags2 & BTD2_CAMERA_HIDDEN);
}

// A facing in degrees, a point relative to the origin and the side it should fall on: 2 ahead, 1
// right, 0 left.
struct SideCase {
    float facing;
    float x, z;
    int expected;
};

class BattleSides : public ::testing::TestWithParam<SideCase> {};

TEST_P(BattleSides, PointSide)
{
    const SideCase& c = GetParam();
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    g_Battle.SetFacing(&o, c.facing);
    const D3DXVECTOR3 p(c.x, 0, c.z);
    EXPECT_EQ(GetPointSide(&o, &p), c.expected) << c.facing << " " << c.x << " " << c.z;
}

// Facing 0 looks along +z and 90 along +x. So (0, 5) is ahead at 0, on the left at 90 and on the
// right at 270. A point straight behind, (0, -5) at facing 0, counts as right.
INSTANTIATE_TEST_SUITE_P(Table, BattleSides,
                         ::testing::Values(SideCase{0, 0, 5, 2}, SideCase{0, 0, -5, 1}, SideCase{0, 5, 0, 1},
                                           SideCase{0, -5, 0, 0}, SideCase{90, 5, 0, 2}, SideCase{90, 0, 5, 0},
                                           SideCase{270, 0, 5, 1}));

TEST(BattleSides, TargetCellAndWalkToward)
{
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    // With nothing to walk toward the answer is 2, the same as straight ahead.
    EXPECT_EQ(GetWalkTowardSide(&o), 2);
    SBtObjWork& e = fx.Obj(8, BTF_ENEMY);
    e.pDisp->Chr.m_vPos[0] = 3;
    o.wWalkToward = 8;
    EXPECT_EQ(GetWalkTowardSide(&o), 1);
    o.sTargetX = -2;
    o.sTargetZ = 0;
    EXPECT_EQ(GetTargetCellSide(&o), 0);
}

TEST(BattleKnockback, BaseByMode)
{
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    o.pDisp->Chr.m_vPos[0] = 5;
    o.pDisp->Chr.m_vPos[2] = 5;
    o.sTargetX = 2;
    o.sTargetZ = 3;
    D3DXVECTOR3 v;
    // Mode 1 takes the two numbers as a fixed place in the battle, so neither the object's
    // position nor its target cell matters.
    g_Battle.SetKnockbackBase(&o, 1, 0, 1);
    g_Battle.GetKnockbackBase(&v, &o);
    EXPECT_FLOAT_EQ(v.x, 1);
    EXPECT_FLOAT_EQ(v.z, 0);
    // Mode 2 adds the offset to the target cell: (2, 3) plus (1, 0) gives (3, 3).
    g_Battle.SetKnockbackBase(&o, 1, 0, 2);
    g_Battle.GetKnockbackBase(&v, &o);
    EXPECT_FLOAT_EQ(v.x, 3);
    EXPECT_FLOAT_EQ(v.z, 3);
    // Relative to the facing: a point to the object's side, turned with it.
    g_Battle.SetFacing(&o, 90);
    // Mode 0 starts from the object's position. At facing 90 the offset (0, 1) turns into (1, 0),
    // so (5, 5) becomes (6, 5); the turn needs a tolerance.
    g_Battle.SetKnockbackBase(&o, 0, 1, 0);
    g_Battle.GetKnockbackBase(&v, &o);
    EXPECT_NEAR(v.x, 6, 1e-5);
    EXPECT_NEAR(v.z, 5, 1e-5);
    EXPECT_FLOAT_EQ(v.y, 0);
}

TEST(BattleTint, CurrentModelOnly)
{
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(8, BTF_ENEMY);
    SBtObjWork& a = fx.Obj(0, BTF_PARTY);
    CObjFile model;
    o.pDisp->pModel[1] = &model;
    o.pDisp->wModelNo = 1;
    a.wTarget[0] = 8;
    a.byTargetNum = 1;
    // The call takes the acting object and tints its targets, not itself; object 8 is reached
    // through wTarget.
    g_Battle.TintMarked(&a);
    EXPECT_FLOAT_EQ(model.m_ExtraColor[0], 1.0f);
    EXPECT_FLOAT_EQ(model.m_ExtraColor[1], 0.0f);
    g_Battle.ClearTint(&a);
    EXPECT_FLOAT_EQ(model.m_ExtraColor[0], 0.0f);
    // The model in place 1 is no longer the current one, so the tint must not land on it.
    o.pDisp->wModelNo = 16;
    SetObjectTint(8, 0xFFFFFF);
    EXPECT_FLOAT_EQ(model.m_ExtraColor[0], 0.0f);
    SetObjectTint(255, 0xFFFFFF);
    // The model is a local of this test, so the display entry must let go of its address before
    // the test ends.
    o.pDisp->pModel[1] = nullptr;
}

TEST(BattleChain, MemberListAndCosts)
{
    BattleFixture fx;
    g_Battle.ClearChain();
    SBtObjWork& leader = fx.Obj(0, BTF_PARTY);
    leader.wUseMagic = 141;
    g_Battle.m_nActor = 0;
    for (int n = 0; n < 4; ++n) {
        fx.Obj(n == 0 ? 16 : n, BTF_PARTY);
    }
    // Nine adds: 0, 1, 2, 3, then 16 five times. Repeats are accepted, but the list holds eight,
    // so the last add is dropped.
    for (int i = 0; i < 9; ++i)
        AddChainChr(i < 4 ? i : 16);
    EXPECT_EQ(g_Battle.m_sChainCount, 8);
    EXPECT_TRUE(g_Battle.IsChainMember(2));
    EXPECT_EQ(g_BtObjWork[2].wActType, BTC_CHAIN);
    // Members take over the craft number of the acting object, m_nActor, which is the leader here.
    EXPECT_EQ(g_BtObjWork[2].wUseMagic, 141);
    EXPECT_EQ(g_Battle.GetChainMember(1), &g_BtObjWork[1]);
    EXPECT_EQ(g_Battle.GetChainMember(8), nullptr);
    // Members leave from the end: four times 16, then 3, so the next pop returns 2 and puts that
    // object back to a plain attack.
    for (int i = 0; i < 5; ++i)
        g_Battle.PopChainChr();
    EXPECT_EQ(g_Battle.PopChainChr(), 2);
    EXPECT_EQ(g_BtObjWork[2].wActType, BTC_ATTACK);
    g_Battle.ClearChain();
    EXPECT_EQ(g_Battle.PopChainChr(), 255);

    const BYTE rec[32] = {};
    EXPECT_EQ(g_Battle.GetChainCost(rec, 0), 20);
    EXPECT_EQ(g_Battle.GetChainCost(rec, 3), 50);
    EXPECT_EQ(g_Battle.GetChainCost(nullptr, 1), 0);
    g_dwDebugFlags = BTDBG_FREE_EP;
    EXPECT_EQ(g_Battle.GetChainCost(rec, 2), 0);
    EXPECT_TRUE(IsChainCraftNo(140) && IsChainCraftNo(142) && !IsChainCraftNo(143));
    EXPECT_TRUE(IsZCraftNo(230) && IsZCraftNo(299) && !IsZCraftNo(300));
}

TEST(BattleActionState, StatesFacingAndRunningAway)
{
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    fx.Obj(1, BTF_PARTY);
    o.wActCount = 7;
    g_Battle.SetActionType(3, &o);
    EXPECT_EQ(o.wActNo, 3);
    // State 3, the hit reaction, is not remembered as the previous state, so the interrupted one
    // can be resumed. State 24 below is remembered.
    EXPECT_EQ(o.wPrevActNo, 0);
    EXPECT_EQ(o.wSavedCount, 7);
    g_Battle.SetActionType(24, &o);
    EXPECT_EQ(o.wPrevActNo, 24);
    EXPECT_EQ(o.bCastReady, 1);
    g_Battle.SetRunAway(&o);
    EXPECT_EQ(g_BtObjWork[1].wActNo, 21);
    EXPECT_EQ(g_Battle.m_bPartyRanAway, 1);
    g_Battle.FacePosition(&o, 1, 0);
    EXPECT_FLOAT_EQ(o.fDir, 90);
    EXPECT_FLOAT_EQ(o.pDisp->Chr.m_fDir, 90);
    g_Battle.FaceObject(&o, 255, true);
    EXPECT_FLOAT_EQ(o.fDir, 90);
}

TEST(BattleCp, UseAndAddRules)
{
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    o.Status.m_wCP = 195;
    g_Battle.AddCp(&o, 20);
    EXPECT_EQ(o.Status.m_wCP, 200);
    // Asking for more than there is spends what is left: 200 of the 250.
    EXPECT_EQ(g_Battle.UseCp(&o, 250, true), 200);
    EXPECT_EQ(o.Status.m_wCP, 0);
    g_dwDebugFlags = BTDBG_FREE_CP;
    o.Status.m_wCP = 50;
    EXPECT_EQ(g_Battle.UseCp(&o, 30, false), 0);
    // No CP for the knocked out.
    SetCondition(&o, COND_KO, 0, 0);
    g_Battle.AddCp(&o, 20);
    EXPECT_EQ(o.Status.m_wCP, 50);
}

TEST(BattleSteal, SmallestRateWinsAndMissesFail)
{
    BattleFixture fx;
    SBtObjWork& a = fx.Obj(0, BTF_PARTY);
    SBtObjWork& t = fx.Obj(8, BTF_ENEMY);
    t.wDropItem[0] = 30;
    t.byDropRate[0] = 20;
    t.wDropItem[1] = 31;
    // Both rates are 20; on a tie the later drop slot wins, giving item 31.
    t.byDropRate[1] = 20;
    EXPECT_TRUE(g_Battle.StealItem(&a, &t));
    EXPECT_EQ(g_Battle.m_wStolenItem, 31);
    a.byMiss[8] = 1;
    EXPECT_FALSE(g_Battle.StealItem(&a, &t));
    EXPECT_EQ(g_Battle.m_wStolenItem, 9999);
    // The miss is still set, yet the result is 0 and not 9999: an already robbed target is checked
    // before the roll.
    t.bStolen = 1;
    EXPECT_FALSE(g_Battle.StealItem(&a, &t));
    EXPECT_EQ(g_Battle.m_wStolenItem, 0);
}

} // namespace
