/*
 * Checks what an action does to its target once it lands. ApplyActionEffects is the main path: it
 * weighs misses, guards and reflection, then applies the effects the magic record names. The
 * damage step, the quartz effects on a hit and the protection against conditions are also called
 * directly, so their numbers can be tested alone. Results are read from the objects, from the
 * global battle state and from the messages, captions and popups the fixture records. Much of this
 * state is indexed by object number, which is why the numbers 0 and 8 return throughout.
 */
#include <gtest/gtest.h>

#include "battle/battle.h"
#include "battle/battle_placeholders.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"

namespace {

using testkit::BattleFixture;
using testkit::BtMagic;

// Actor 0 and target 8; the actor's action is magic 1 with command cmd.
struct Action {
    // Must precede the references, which are initialised from it.
    BattleFixture fx;
    SBtObjWork& a;
    SBtObjWork& t;
    Action(const BtMagic& m, WORD cmd = BTC_ATTACK) : a(fx.Obj(0, BTF_PARTY)), t(fx.Obj(8, BTF_ENEMY))
    {
        fx.SetMagic({{1, m}});
        a.wUseMagic = 1;
        a.wActType = cmd;
        // STR 10 against DEF 6 makes a plain kind 1 hit deal 16, the number the drain test builds
        // on.
        BattleFixture::SetStat(a, STAT_STR, 10);
        BattleFixture::SetStat(t, STAT_DEF, 6);
        // 1000 HP leave room for a hit without a knock-out, and a full bar makes the smallest loss
        // visible.
        t.Status.m_nHP = t.Status.m_nMaxHP = 1000;
    }
};

TEST(BattleActionEffects, FullGuardComesFirstAndSpendsOneUse)
{
    Action x({.kind1 = 1});
    SetCondition(&x.t, COND_MAX_GUARD, 2, 0);
    SetCondition(&x.t, COND_CRAFT_GUARD, 2, 0);
    g_Battle.ApplyActionEffects(&x.a, &x.t);
    EXPECT_EQ(x.t.Status.m_nHP, 1000);
    EXPECT_EQ(x.fx.CountMessages("GUARD"), 1);
    EXPECT_EQ(x.t.bGuarded, 1);
    EXPECT_EQ(FindCondition(&x.t, COND_MAX_GUARD)->dwTurns, 1u);
    // Both guards could stop this attack, yet one use goes from the full guard (2 to 1) and the
    // craft guard keeps its 2.
    EXPECT_EQ(FindCondition(&x.t, COND_CRAFT_GUARD)->dwTurns, 2u);
    // A target guarded earlier in the action takes nothing more.
    RemoveCondition(&x.t, COND_MAX_GUARD | COND_CRAFT_GUARD);
    // No guard condition is left now; it is the bGuarded mark from the first call that stops this
    // hit.
    g_Battle.ApplyActionEffects(&x.a, &x.t);
    EXPECT_EQ(x.t.Status.m_nHP, 1000);
}

TEST(BattleActionEffects, FullGuardLetsAHealThrough)
{
    Action x({.kind1 = 3, .a1 = 30}, BTC_ARTS);
    x.t.Status.m_nHP = 50;
    SetCondition(&x.t, COND_MAX_GUARD, 2, 0);
    g_Battle.ApplyActionEffects(&x.a, &x.t);
    // 50 + 30 = 80: the heal passes the full guard and shows no "GUARD".
    EXPECT_EQ(x.t.Status.m_nHP, 80);
    EXPECT_EQ(x.fx.CountMessages("GUARD"), 0);
}

TEST(BattleActionEffects, CraftAndArtsGuardsMatchTheirCommands)
{
    {
        // The craft guard does not stop arts.
        Action x({.kind1 = 2}, BTC_ARTS);
        SetCondition(&x.t, COND_CRAFT_GUARD, 2, 0);
        g_Battle.ApplyActionEffects(&x.a, &x.t);
        EXPECT_LT(x.t.Status.m_nHP, 1000);
    }
    {
        // The arts guard counts one use per guarded hit and ends with the last.
        Action x({.kind1 = 2}, BTC_ARTS);
        SetCondition(&x.t, COND_ARTS_GUARD, 2, 0);
        for (int i = 0; i < 2; ++i) {
            // Without this reset the mark from the first hit would stop the second one, and the
            // guard's last use would not be spent.
            x.t.bGuarded = 0;
            g_Battle.ApplyActionEffects(&x.a, &x.t);
        }
        EXPECT_EQ(x.t.Status.m_nHP, 1000);
        EXPECT_EQ(x.fx.CountMessages("GUARD"), 2);
        EXPECT_EQ(FindCondition(&x.t, COND_ARTS_GUARD), nullptr);
    }
}

TEST(BattleActionEffects, DrainUsesTheLastDamage)
{
    // The order of the two kinds matters: the hit leaves its 16 in g_nLastDamage, and the drain
    // then gives that to the attacker, 10 + 16 = 26.
    Action x({.kind1 = 1, .kind2 = 8});
    x.a.Status.m_nHP = 10;
    g_Battle.ApplyActionEffects(&x.a, &x.t);
    EXPECT_EQ(x.t.Status.m_nHP, 1000 - 16);
    EXPECT_EQ(g_nLastDamage, 16);
    EXPECT_EQ(x.a.Status.m_nHP, 26);
}

TEST(BattleActionEffects, MissesAndRefusals)
{
    {
        Action x({.kind1 = 1});
        x.a.byMiss[8] = 1;
        g_Battle.ApplyActionEffects(&x.a, &x.t);
        EXPECT_EQ(x.t.Status.m_nHP, 1000);
        ASSERT_EQ(x.fx.systemMsgs.size(), 1u);
        // The pair holds the target's object number and the message number.
        EXPECT_EQ(x.fx.systemMsgs[0], std::make_pair(8, 0));
    }
    {
        // Nothing while an action settles.
        Action x({.kind1 = 1});
        // Settling ends the call before any message, unlike a miss, which leaves HP alone but is
        // announced.
        g_Battle.m_dwFlags |= BTL_SETTLE;
        g_Battle.ApplyActionEffects(&x.a, &x.t);
        EXPECT_EQ(x.t.Status.m_nHP, 1000);
        EXPECT_TRUE(x.fx.systemMsgs.empty());
    }
    {
        // An effect that takes nowhere shows "MISS".
        Action x({.kind1 = 66});
        g_Battle.ApplyActionEffects(&x.a, &x.t);
        EXPECT_EQ(x.fx.systemMsgs.size(), 1u);
    }
}

TEST(BattleActionEffects, ReflectQuartzStopsTheHit)
{
    Action x({.kind1 = 1});
    // Here the quartz merely stops the hit; sending it back is the job of the wait after the
    // action.
    x.t.wQuartz[0].m_wQuartz = 650;
    g_Battle.ApplyActionEffects(&x.a, &x.t);
    EXPECT_EQ(x.t.Status.m_nHP, 1000);
}

struct KindCase {
    const char* what;
    BtMagic m;
    // A plain function pointer, so the lambdas in the table cannot capture anything and see just
    // the two objects.
    void (*check)(const SBtObjWork& a, const SBtObjWork& t);
};

class BattleMagicAddition : public ::testing::TestWithParam<KindCase> {};

TEST_P(BattleMagicAddition, Kinds)
{
    const KindCase& c = GetParam();
    Action x(c.m);
    // The same starting values serve every row, and the expected results are worked out from them:
    // the target has 500 of 1000 HP, 40 EP, 30 CP and AT 100, the attacker 50 HP and 10 EP.
    x.t.Status.m_nHP = 500;
    x.t.Status.m_wEP = 40;
    x.t.Status.m_wCP = 30;
    x.t.dwAt = 100;
    x.a.Status.m_nHP = 50;
    x.a.Status.m_wEP = 10;
    g_Battle.ApplyActionEffects(&x.a, &x.t);
    c.check(x.a, x.t);
}

// The meaning of a1 depends on the kind. For kinds 3, 4 and 62 it is added as it stands (500 + 25,
// 40 + 25, 30 + 15), for kind 7 an a1 of 500 becomes 5000 AT, and for kind 10 it is the chance,
// with b1 as the turns.
INSTANTIATE_TEST_SUITE_P(
    Table, BattleMagicAddition,
    ::testing::Values(
        KindCase{"3 heal", {.kind1 = 3, .a1 = 25}, [](auto&, auto& t) { EXPECT_EQ(t.Status.m_nHP, 525); }},
        KindCase{"4 EP", {.kind1 = 4, .a1 = 25}, [](auto&, auto& t) { EXPECT_EQ(t.Status.m_wEP, 65); }},
        KindCase{"7 AT delay", {.kind1 = 7, .a1 = 500},
                 [](auto&, auto& t) { EXPECT_EQ(t.dwAt, 100u + 5000u); }},
        KindCase{"9 EP drain", {.kind1 = 9, .a1 = 100},
                 [](auto& a, auto& t) {
                     // The drain is limited by what the target has: 100 are asked, 40 are there,
                     // and the attacker gets those 40 on top of its 10.
                     EXPECT_EQ(t.Status.m_wEP, 0);
                     EXPECT_EQ(a.Status.m_wEP, 50);
                 }},
        KindCase{"24 CP drain", {.kind1 = 24, .a1 = 20},
                 [](auto& a, auto& t) {
                     // Exactly a1 changes hands: the target drops from 30 to 10 and the attacker
                     // gains 20.
                     EXPECT_EQ(t.Status.m_wCP, 10);
                     EXPECT_EQ(a.Status.m_wCP, 20);
                 }},
        KindCase{"25 STR up", {.kind1 = 25, .a1 = 30, .b1 = 3},
                 [](auto&, auto& t) {
                     ASSERT_NE(FindCondition(&t, COND_STR_UP), nullptr);
                     EXPECT_EQ(FindCondition(&t, COND_STR_UP)->sValue, 30);
                     EXPECT_EQ(FindCondition(&t, COND_STR_UP)->dwTurns, 3u);
                 }},
        KindCase{"10 with chance 100", {.kind1 = 10, .a1 = 100, .b1 = 4},
                 [](auto&, auto& t) { EXPECT_NE(FindCondition(&t, 0x1), nullptr); }},
        KindCase{"10 with chance 0", {.kind1 = 10, .a1 = 0, .b1 = 4},
                 [](auto&, auto& t) { EXPECT_EQ(FindCondition(&t, 0x1), nullptr); }},
        KindCase{"35 AT advance", {.kind1 = 35}, [](auto&, auto& t) { EXPECT_EQ(t.dwAt, 0u); }},
        KindCase{"36 HP to CP", {.kind1 = 36, .a1 = 10, .b1 = 7},
                 [](auto&, auto& t) {
                     // An a1 of 10 costs 100 HP, a tenth of the maximum 1000 and not of the
                     // current 500. The CP gained are b1: 30 + 7.
                     EXPECT_EQ(t.Status.m_nHP, 400);
                     EXPECT_EQ(t.Status.m_wCP, 37);
                 }},
        KindCase{"64 two bits", {.kind1 = 64, .a1 = 20, .b1 = 2},
                 [](auto&, auto& t) {
                     EXPECT_NE(FindCondition(&t, COND_STR_UP), nullptr);
                     EXPECT_NE(FindCondition(&t, COND_DEF_UP), nullptr);
                 }},
        KindCase{"62 CP", {.kind1 = 62, .a1 = 15}, [](auto&, auto& t) { EXPECT_EQ(t.Status.m_wCP, 45); }}));

TEST(BattleActionEffects, ItemBreakRemovesAHeldBreakableItem)
{
    Action x({.kind1 = 23, .a1 = 100});
    // The two items differ in bit 0x01 of byte 2, and the one that has it is broken. One piece
    // goes, not the whole stack: 2 becomes 1.
    x.fx.SetItems({{.id = 50, .bytes = {{2, 0x09}}}, {.id = 51, .bytes = {{2, 0x08}}}});
    g_GameState.m_Items[0] = {50, 2};
    g_GameState.m_Items[1] = {51, 1};
    g_Battle.ApplyActionEffects(&x.a, &x.t);
    EXPECT_EQ(g_GameState.m_Items[0].m_wCount, 1);
    EXPECT_EQ(g_GameState.m_Items[1].m_wCount, 1);
    EXPECT_EQ(x.fx.captions.size(), 1u);
}

struct CpCase {
    const char* what;
    // maxHp is the M of the row names: the CP gains depend on the damage measured against it.
    int attackerCp, targetCp, damage, maxHp;
    WORD cmd;
    WORD attackerEquip;
    int attackerGain, targetGain;
};

class BattleHitCp : public ::testing::TestWithParam<CpCase> {};

TEST_P(BattleHitCp, BothSidesGainCp)
{
    const CpCase& c = GetParam();
    BattleFixture fx;
    SBtObjWork& a = fx.Obj(0, BTF_PARTY);
    SBtObjWork& t = fx.Obj(8, BTF_ENEMY);
    a.Status.m_wCP = static_cast<WORD>(c.attackerCp);
    t.Status.m_wCP = static_cast<WORD>(c.targetCp);
    t.Status.m_nMaxHP = c.maxHp;
    // Set apart from the maximum so that the target survives the largest hit in the table whatever
    // maxHp the row gives.
    t.Status.m_nHP = 10000;
    a.wActType = c.cmd;
    a.wEquip[4] = c.attackerEquip;
    g_Battle.ApplyHpDamage(&t, &a, c.damage);
    EXPECT_EQ(a.Status.m_wCP - c.attackerCp, c.attackerGain) << c.what;
    EXPECT_EQ(t.Status.m_wCP - c.targetCp, c.targetGain) << c.what;
    EXPECT_EQ(t.wAttacker, 0);
}

// A hit for half of M gives 9 to the attacker and 20 to the target. From 100 CP up gains are
// halved and rounded down, 9 to 4 and 20 to 10. A gain that passes 100 is split: from 98, 2 of the
// 20 count in full and the other 18 as 9, giving 11. Quartz 328 doubles the attacker's share
// alone, and a maximum HP of 0 gives nobody CP.
INSTANTIATE_TEST_SUITE_P(Table, BattleHitCp,
                         ::testing::Values(CpCase{"no damage", 0, 0, 0, 100, BTC_ATTACK, 0, 10, 5},
                                           CpCase{"no damage, craft", 0, 0, 0, 100, BTC_CRAFT, 0, 5, 5},
                                           CpCase{"half of M", 0, 0, 50, 100, BTC_ATTACK, 0, 9, 20},
                                           CpCase{"twice M", 0, 0, 200, 100, BTC_ATTACK, 0, 3, 40},
                                           CpCase{"above 100", 150, 150, 50, 100, BTC_ATTACK, 0, 4, 10},
                                           CpCase{"passing 100 counts half", 0, 98, 50, 100, BTC_ATTACK, 0, 9, 11},
                                           CpCase{"quartz 328", 0, 0, 50, 100, BTC_ATTACK, 328, 18, 20},
                                           CpCase{"no maximum HP", 0, 0, 50, 0, BTC_ATTACK, 0, 0, 0}));

TEST(BattleHitCp, SleepEndsAndPetrifiedShatters)
{
    BattleFixture fx;
    SBtObjWork& t = fx.Obj(8, BTF_ENEMY);
    SetCondition(&t, COND_SLEEP, 5, 0);
    // The attacker may be null: damage without a source still wakes the target.
    g_Battle.ApplyHpDamage(&t, nullptr, 1);
    EXPECT_EQ(FindCondition(&t, COND_SLEEP), nullptr);
    SetCondition(&t, COND_PETRIFY, 5, 0);
    g_Battle.ApplyHpDamage(&t, nullptr, 1);
    // One point of damage is enough to take all HP from a petrified target.
    EXPECT_EQ(t.Status.m_nHP, 0);
}

struct QuartzCase {
    const char* what;
    int quartz;
    int chance;
    DWORD turnBits;
    bool critical;
};

class BattleQuartzOnHit : public ::testing::TestWithParam<QuartzCase> {};

TEST_P(BattleQuartzOnHit, Table)
{
    const QuartzCase& c = GetParam();
    BattleFixture fx;
    // The word at 12 of the item record is the chance in percent; rows use 0 and 100 to keep the
    // result free of luck.
    fx.SetItems({{.id = c.quartz, .words = {{12, c.chance}}}});
    SBtObjWork& a = fx.Obj(0, BTF_PARTY);
    SBtObjWork& t = fx.Obj(8, BTF_ENEMY);
    a.wQuartz[2].m_wQuartz = static_cast<WORD>(c.quartz);
    g_Battle.ApplyQuartzOnHit(&t, &a);
    // The effect bits are collected under the target's object number, whereas a critical is noted
    // in a flag of its own. The 645 row therefore expects no bits at all.
    EXPECT_EQ(g_Battle.m_dwTurnEffects[8], c.turnBits) << c.what;
    EXPECT_EQ(g_Battle.m_bCriticalPending, c.critical ? 1 : 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, BattleQuartzOnHit,
                         ::testing::Values(QuartzCase{"637", 637, 100, 0x01, false},
                                           QuartzCase{"683", 683, 100, 0x02, false},
                                           QuartzCase{"738", 738, 100, 0x80, false},
                                           QuartzCase{"680", 680, 100, 0x200, false},
                                           QuartzCase{"690", 690, 100, 0x100, false},
                                           QuartzCase{"645 critical", 645, 100, 0, true},
                                           QuartzCase{"chance 0", 637, 0, 0, false},
                                           QuartzCase{"other quartz", 600, 100, 0, false}));

TEST(BattleQuartzOnHit, MissesAndShieldedTargetsTakeNothing)
{
    BattleFixture fx;
    fx.SetItems({{.id = 637, .words = {{12, 100}}}, {.id = 705, .words = {{12, 100}}}});
    SBtObjWork& a = fx.Obj(0, BTF_PARTY);
    SBtObjWork& t = fx.Obj(8, BTF_ENEMY);
    a.wQuartz[0].m_wQuartz = 637;
    a.byMiss[8] = 1;
    g_Battle.ApplyQuartzOnHit(&t, &a);
    // The miss mark is taken back so that BTF2_NO_QUARTZ_HIT is the sole reason left for the
    // second refusal.
    a.byMiss[8] = 0;
    t.wFlags2 |= BTF2_NO_QUARTZ_HIT;
    g_Battle.ApplyQuartzOnHit(&t, &a);
    EXPECT_EQ(g_Battle.m_dwTurnEffects[8], 0u);
    // A cast-breaking quartz against a casting target.
    t.wFlags2 = 0;
    a.wQuartz[0].m_wQuartz = 705;
    // Action 6 is the cast, and it is set as the previous action as well as the current one before
    // the hit breaks it.
    t.wPrevActNo = 6;
    t.wActNo = 6;
    g_Battle.ApplyQuartzOnHit(&t, &a);
    EXPECT_EQ(t.bCastBroken, 1);
    EXPECT_EQ(t.wActNo, 0);
}

struct ProtectCase {
    int kind;
    DWORD bits;
    bool blocked;
};

class BattleProtection : public ::testing::TestWithParam<ProtectCase> {};

TEST_P(BattleProtection, AccessoriesInSlots3And4)
{
    const ProtectCase& c = GetParam();
    BattleFixture fx;
    fx.SetMagic({{1, {}}});
    // Byte 6 carries the protection kind under test.
    fx.SetItems({{.id = 400, .bytes = {{5, 1}, {6, c.kind}}}});
    SBtObjWork& a = fx.Obj(8, BTF_ENEMY);
    SBtObjWork& t = fx.Obj(0, BTF_PARTY);
    a.wUseMagic = 1;
    t.wEquip[4] = 400;
    EXPECT_EQ(g_Battle.IsConditionBlocked(&a, &t, c.bits), c.blocked) << c.kind;
    t.wEquip[4] = 0;
    // The same accessory in slot 2 gives no protection, even for the kinds that block from slot 4.
    t.wEquip[2] = 400;
    EXPECT_FALSE(g_Battle.IsConditionBlocked(&a, &t, c.bits));
}

// Kinds 1 and 10 guard the bit of their own number, 0x1 and 0x200, but others do not: kind 11
// covers 0x4, 13 covers 0x100 and 23 covers 0x1. New rows therefore need the bit spelled out.
INSTANTIATE_TEST_SUITE_P(Table, BattleProtection,
                         ::testing::Values(ProtectCase{1, 0x1, true}, ProtectCase{1, 0x2, false},
                                           ProtectCase{10, 0x200, true}, ProtectCase{11, 0x4, true},
                                           ProtectCase{13, 0x100, true}, ProtectCase{17, 0x4, false},
                                           ProtectCase{20, 0x8000, true}, ProtectCase{22, 0x2000000, true},
                                           ProtectCase{23, 0x1, true}, ProtectCase{24, 0x1, false}));

TEST(BattleProtection, AReflectedActionIsBlockedToo)
{
    BattleFixture fx;
    fx.SetMagic({{1, {}}});
    SBtObjWork& a = fx.Obj(8, BTF_ENEMY);
    SBtObjWork& t = fx.Obj(0, BTF_PARTY);
    a.wUseMagic = 1;
    t.wQuartz[0].m_wQuartz = 650;
    EXPECT_TRUE(g_Battle.IsConditionBlocked(&a, &t, 0x1));
    // Its own quartz does not block a condition that an object puts on itself.
    EXPECT_FALSE(g_Battle.IsConditionBlocked(&t, &t, 0x1));
}

} // namespace

namespace {

TEST(BattlePopups, ChangesQueueTheirNumbers)
{
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(9, BTF_ENEMY);
    g_Battle.ApplyHpDamage(&o, nullptr, 30);
    // The popup shows the change that took effect: the hit left 70 of 100 HP, so a heal of 200 is
    // queued as 30.
    g_Battle.ChangeHp(&o, 200, true);
    // Losses are queued as positive numbers, and the third value of the entry tells the sort. EP
    // uses 2, while CP lost and CP gained share 6.
    g_Battle.ChangeEp(&o, -40, true);
    g_Battle.UseCp(&o, 5, true);
    o.Status.m_wCP = 10;
    g_Battle.AddCpWithPopup(&o, 15, true);
    using P = std::tuple<int, int, int>;
    // HP damage, the HP change up to the maximum, EP, CP lost (the hit gave
    // 12), CP gained.
    EXPECT_EQ(fx.popups, (std::vector<P>{{9, 30, 0}, {9, 30, 1}, {9, 40, 2}, {9, 5, 6}, {9, 15, 6}}));
    EXPECT_EQ(o.Status.m_nHP, 100);
    EXPECT_EQ(o.Status.m_wEP, 60);
}

} // namespace
