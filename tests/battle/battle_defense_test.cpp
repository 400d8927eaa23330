// The defence after an action: reflect quartz firing 600 ms apart onto the
// sources whose hits landed, and the revive items.
#include <gtest/gtest.h>

#include <vector>

#include "battle/battle_turn.h"
#include "testkit/battle_fixture.h"

namespace {

using testkit::BattleFixture;

// Object 0 attacks with magic 1. Target adds enemies to its target list, and Run then plays the
// wait after the action and reports when each object reflected.
struct DefenceScene {
    BattleFixture fx;
    SBtObjWork& a;
    DefenceScene() : a(fx.Obj(0, BTF_PARTY))
    {
        fx.SetMagic({{1, {.area = 4, .reach = 100}}});
        a.wActType = BTC_ATTACK;
        a.wUseMagic = 1;
        g_Battle.m_nActor = 0;
        // The wait goes on over many calls, so its starting point is laid down by hand: no
        // defender chosen, loop index 0 and timer 0.
        g_Battle.m_nDefender = -1;
        g_Battle.m_wLoopIndex = 0;
        g_Battle.m_fTurnTimer = 0.0f;
    }
    SBtObjWork& Target(int n, bool bReflect, bool bMissed)
    {
        SBtObjWork& t = fx.Obj(n, BTF_ENEMY);
        if (bReflect)
            t.wQuartz[0].m_wQuartz = 650;
        a.wTarget[a.byTargetNum++] = static_cast<WORD>(n);
        // The miss marks are indexed by the target's object number, not by its place in the target
        // list.
        a.byMiss[n] = bMissed;
        return t;
    }
    // Passes of the condition-turn wait until it lets go; the times at
    // which each object entered the reflect action.
    std::vector<float> Run(float fStep = 20.0f)
    {
        // -1 stays for an object that did not reflect, so a start below 0 means "not at all".
        std::vector<float> start(BT_RULE_OBJ_COUNT, -1.0f);
        g_fBtFrameTime = fStep;
        float t = 0.0f;
        for (int i = 0; i < 1000; ++i) {
            const bool bWait = g_Battle.CheckDefenseQuartz(&a);
            for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
                if (start[n] < 0 && g_BtObjWork[n].wActNo == 16)
                    start[n] = t;
                // Reflecting objects are advanced here too, so that their action can run its
                // course while the wait continues.
                if (g_BtObjWork[n].wActNo == 16)
                    g_Battle.UpdateAction(&g_BtObjWork[n]);
            }
            // Tested after the objects were looked at, so a reflect begun on the last pass is
            // still recorded.
            if (!bWait)
                break;
            t += fStep;
        }
        g_fBtFrameTime = 0.0f;
        return start;
    }
};

TEST(BattleDefence, TwoReflectsAre600MsApartAndAMissedTargetDoesNotReflect)
{
    DefenceScene s;
    s.Target(8, true, false);
    s.Target(9, true, true);
    s.Target(10, true, false);
    const std::vector<float> start = s.Run();
    EXPECT_EQ(start[8], 0.0f);
    EXPECT_LT(start[9], 0.0f) << "the attacker missed it";
    // The wait is met on a 20 ms pass, so the start may lie up to one pass after 600. The missed
    // object 9 costs no interval of its own, or object 10 would start near 1200.
    EXPECT_GE(start[10], 600.0f);
    EXPECT_LE(start[10], 620.0f);
    EXPECT_EQ(g_BtObjWork[8].wDefenseKind, 650);
    EXPECT_EQ(g_BtObjWork[8].wReflectSrc[0], 0);
    EXPECT_EQ(g_BtObjWork[8].byTargetNum, 1);
    EXPECT_EQ(g_BtObjWork[9].byTargetNum, 0);
}

TEST(BattleDefence, ChainHitIsReflectedOntoEveryMemberWhoseHitLanded)
{
    DefenceScene s;
    SBtObjWork& b = s.fx.Obj(1, BTF_PARTY);
    SBtObjWork& c = s.fx.Obj(2, BTF_PARTY);
    s.a.wActType = BTC_CHAIN;
    s.Target(8, true, false);
    AddChainChr(0);
    AddChainChr(1);
    AddChainChr(2);
    b.byMiss[8] = 0;
    // Target already marked the actor's hit on 8 as landed. With member 1 landing and member 2
    // missing, the sources are 0 and 1, packed without a gap.
    c.byMiss[8] = 1;
    s.Run();
    const SBtObjWork& t = g_BtObjWork[8];
    ASSERT_EQ(t.byTargetNum, 2);
    EXPECT_EQ(t.wReflectSrc[0], 0);
    EXPECT_EQ(t.wReflectSrc[1], 1);
}

TEST(BattleDefence, ReviveItemFullBeforePlain)
{
    DefenceScene s;
    SBtObjWork& p = s.fx.Obj(1, BTF_PARTY);
    p.wChrId = 1;
    // The plain item sits in the earlier slot, so choosing 320 shows that the kind decides and not
    // the slot order.
    p.wEquip[3] = 325;
    p.wEquip[4] = 320;
    p.Status.m_nHP = 0;
    p.Status.m_wEP = 5;
    SetCondition(&p, COND_KO, 0, 0);
    // The item is spent as soon as the check succeeds, while HP and EP are filled by the action 16
    // it starts.
    ASSERT_TRUE(g_Battle.CheckReviveItem(&p));
    EXPECT_EQ(p.wDefenseKind, 320);
    EXPECT_EQ(p.wEquip[4], 0) << "the full revive is used up";
    EXPECT_EQ(p.wEquip[3], 325) << "the plain one is kept";
    EXPECT_EQ(p.wActNo, 16);
    g_fBtFrameTime = 100.0f;
    // 30 passes of 100 ms give the action up to 3000 ms; the check for action 0 below catches one
    // that has not ended.
    for (int i = 0; i < 30 && p.wActNo == 16; ++i)
        g_Battle.UpdateAction(&p);
    g_fBtFrameTime = 0.0f;
    EXPECT_EQ(p.wActNo, 0);
    EXPECT_EQ(p.Status.m_nHP, p.Status.m_nMaxHP);
    EXPECT_EQ(p.Status.m_wEP, p.Status.m_wMaxEP);
    EXPECT_EQ(FindCondition(&p, COND_KO), nullptr);
}

TEST(BattleDefence, NoReviveWhenVanishedOrWithoutItem)
{
    DefenceScene s;
    SBtObjWork& p = s.fx.Obj(1, BTF_PARTY);
    EXPECT_FALSE(g_Battle.CheckReviveItem(&p));
    p.wEquip[4] = 325;
    SetCondition(&p, COND_VANISH, 0, 0);
    EXPECT_FALSE(g_Battle.CheckReviveItem(&p));
    // A refused revival must not use up the item.
    EXPECT_EQ(p.wEquip[4], 325);
}

}  // namespace
