/*
 * Checks the battle rules directly, without running a battle loop: damage, hit rolls, turn delays,
 * cast times and ranges. A test builds a BattleFixture, fills in only the magic records, items and
 * stats the rule reads, calls the rule and compares the result. Rules with a random part are
 * called many times, and the results are compared with an exact set or a range. Battle flags and
 * debug flags are globals that tests change without restoring, so later tests depend on a new
 * fixture starting from default values.
 */
#include <gtest/gtest.h>

#include <set>

#include "battle/battle.h"
#include "battle/battle_placeholders.h"
#include "core/frame_util.h"
#include "testkit/battle_fixture.h"

namespace {

using testkit::BattleFixture;
using testkit::BtMagic;

// An attacker 0 with STR and a target 8 with DEF, attacking with magic 1.
struct Duel {
    // Must stay the first member: a and t are bound to objects obtained from fx, and members are
    // initialized in declaration order.
    BattleFixture fx;
    SBtObjWork& a;
    SBtObjWork& t;
    Duel(int str, int def, int hp = 1000)
        : a(fx.Obj(0, BTF_PARTY)), t(fx.Obj(8, BTF_ENEMY))
    {
        fx.SetMagic({{1, {}}});
        BattleFixture::SetStat(a, STAT_STR, str);
        BattleFixture::SetStat(t, STAT_DEF, def);
        t.Status.m_nHP = t.Status.m_nMaxHP = hp;
        a.wUseMagic = 1;
    }
};

TEST(BattleDamage, SpreadOfRawDamage)
{
    SetRandomSeed(1);
    // Raw 0 against DEF 40: the random bound is 0 and 0 < 40 / 40.
    EXPECT_EQ(SpreadRawDamage(0, 40), 1);
    EXPECT_EQ(SpreadRawDamage(0, 39), 0);
    // The bonus starts at raw 15: 14 stays 14, 15 gets exactly 1, and 30 gets 2 to 4.
    EXPECT_EQ(SpreadRawDamage(15, 0), 16);
    std::set<long long> seen;
    // With only three possible results, 200 draws make it practically certain that each one
    // appears, so the whole set can be compared.
    for (int i = 0; i < 200; ++i)
        seen.insert(SpreadRawDamage(30, 0));
    EXPECT_EQ(seen, (std::set<long long>{32, 33, 34}));
    EXPECT_EQ(SpreadRawDamage(14, 0), 14);
}

// The stat pairs fit raw = 3 * STR - 2.5 * DEF: 30 - 15 = 15, 45 - 15 = 30 and 99 - 100 = -1. The
// HP column tests the finishing rule: damage that would leave 2 HP takes everything (1 on 3, 16 on
// 18), while 1 on 4 leaves 3 and stays 1.
struct DamageCase {
    const char* what;
    int str, def, hp;
    std::set<int> expected;
};

class BattleDamageCases : public ::testing::TestWithParam<DamageCase> {};

TEST_P(BattleDamageCases, PhysicalDamage)
{
    const DamageCase& c = GetParam();
    Duel d(c.str, c.def, c.hp);
    std::set<int> seen;
    // The repetition relies on GetDamage only computing the amount. If it also took HP, the 4 HP
    // case would be at 3 on the second call and return 3 instead of 1.
    for (int i = 0; i < 100; ++i)
        seen.insert(GetDamage(&d.a, &d.t, 0));
    EXPECT_EQ(seen, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BattleDamageCases,
    ::testing::Values(DamageCase{"raw 15", 10, 6, 1000, {16}}, DamageCase{"raw 30", 15, 6, 1000, {32, 33, 34}},
                      // Raw -1 against DEF 40 always gives 1.
                      DamageCase{"raw -1, DEF 40", 33, 40, 1000, {1}},
                      DamageCase{"1 on 3 HP takes all", 33, 40, 3, {3}},
                      DamageCase{"1 on 4 HP stays", 33, 40, 4, {1}},
                      DamageCase{"16 on 18 HP takes all", 10, 6, 18, {18}}));

TEST(BattleDamage, ElementRateZeroOnEveryBitGivesZeroAndOneGuardPerBit)
{
    // STR 50 against DEF 10 would do plenty of damage, so a result of 0 can only come from the
    // element rates.
    Duel d(50, 10);
    d.fx.SetMagic({{1, {.element = 1}}});
    d.fx.SetItems({{.id = 20, .bytes = {{4, 1}, {7, 3}}}});
    d.a.wEquip[0] = 20;
    d.t.wElementRate[1] = 0;
    d.t.wElementRate[3] = 0;
    EXPECT_EQ(GetDamage(&d.a, &d.t, 0), 0);
    EXPECT_EQ(d.fx.CountMessages("ATT GUARD"), 2);

    // Arts take no equipment elements.
    d.fx.ClearRecords();
    // The item is still equipped and both rates are still 0. The count falls from 2 to 1 because
    // only the magic record's element is left.
    d.a.wActType = BTC_ARTS;
    GetDamage(&d.a, &d.t, 0);
    EXPECT_EQ(d.fx.CountMessages("ATT GUARD"), 1);
}

// STR 10 against DEF 6 gives exactly 16 with no spread, so a modifier can be read straight from
// the result: 8 is half, 32 is double, and 40 is 16 * 2.5.
TEST(BattleDamage, ModifiersOfTheRule)
{
    {
        // A guarded target takes nothing.
        Duel d(10, 6);
        d.t.bGuarded = 1;
        EXPECT_EQ(GetDamage(&d.a, &d.t, 0), 0);
    }
    {
        // A petrified target takes its HP.
        Duel d(10, 6, 777);
        SetCondition(&d.t, COND_PETRIFY, 10, 0);
        EXPECT_EQ(GetDamage(&d.a, &d.t, 0), 777);
    }
    {
        // Scripted battles: the script's value plus up to 299.
        Duel d(10, 6);
        g_Battle.m_dwFlags |= BTL_SCRIPTED;
        g_Battle.m_dwScriptDamage = 1000;
        const int n = GetDamage(&d.a, &d.t, 0);
        EXPECT_GE(n, 1000);
        EXPECT_LT(n, 1300);
    }
    {
        // Quartz 741 halves physical damage to a party member, 742 doubles it.
        Duel d(10, 6);
        // The quartz protect a party member, so the roles are swapped: a new enemy strikes the
        // Duel's attacker and needs its own magic and STR.
        SBtObjWork& e = d.fx.Obj(9, BTF_ENEMY);
        e.wUseMagic = 1;
        BattleFixture::SetStat(e, STAT_STR, 10);
        BattleFixture::SetStat(d.a, STAT_DEF, 6);
        d.a.Status.m_nHP = d.a.Status.m_nMaxHP = 1000;
        d.a.wQuartz[0].m_wQuartz = 741;
        EXPECT_EQ(GetDamage(&e, &d.a, 0), 8);
        d.a.wQuartz[0].m_wQuartz = 742;
        EXPECT_EQ(GetDamage(&e, &d.a, 0), 32);
    }
    {
        // STR up 50 % of base STR 10 makes STR 15: raw 30.
        Duel d(10, 6);
        SetCondition(&d.a, COND_STR_UP, 10, 50);
        const int n = GetDamage(&d.a, &d.t, 0);
        EXPECT_GE(n, 32);
        EXPECT_LE(n, 34);
    }
    {
        // A damage factor of the combination bonus.
        Duel d(10, 6);
        d.a.wCmbType = 3;
        d.a.CmbValue.fFactor = 2.5f;
        EXPECT_EQ(GetDamage(&d.a, &d.t, 0), 40);
    }
}

TEST(BattleDamage, AtBonusCriticalRaisesSmallAmountsFirst)
{
    BattleFixture fx;
    SBtObjWork& t = fx.Obj(8, BTF_ENEMY);
    fx.bonusKind = 12;
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(g_Battle.ShowCritical(&t, 2));
    // The amount 2 first becomes 3, 4 or 5 and is then multiplied by 1.5 and truncated: 4.5 to 4,
    // 6 to 6, 7.5 to 7. The amount 10 is not raised first and gives 15.
    EXPECT_EQ(seen, (std::set<int>{4, 6, 7}));
    EXPECT_EQ(g_Battle.ShowCritical(&t, 10), 15);
    // One message per critical: 200 from the loop and one from the call with 10.
    EXPECT_EQ(fx.CountMessages("CRITICAL"), 201);
    fx.bonusKind = 0;
    EXPECT_EQ(g_Battle.ShowCritical(&t, 2), 2);
    EXPECT_EQ(g_Battle.m_bCriticalPending, 0);
}

enum class Hit { Yes, No };

struct HitCase {
    const char* what;
    // Runs after the defaults are set, so a case changes only what it is about. A plain function
    // pointer is enough because the lambdas capture nothing.
    void (*setup)(SBtObjWork& a, SBtObjWork& t);
    Hit expected;
};

class BattleRollHit : public ::testing::TestWithParam<HitCase> {};

TEST_P(BattleRollHit, TruthTable)
{
    const HitCase& c = GetParam();
    BattleFixture fx;
    fx.SetMagic({{1, {}}, {2, {.flags = 0x0100}}});
    SBtObjWork& a = fx.Obj(0, BTF_PARTY);
    SBtObjWork& t = fx.Obj(8, BTF_ENEMY);
    a.wUseMagic = 1;
    // By default the roll always misses: no DEX against AGL.
    BattleFixture::SetStat(a, STAT_DEX, 0);
    BattleFixture::SetStat(t, STAT_AGL, 10);
    c.setup(a, t);
    for (int i = 0; i < 20; ++i) {
        const bool bHit = RollHit(&a, &t);
        EXPECT_EQ(bHit, c.expected == Hit::Yes) << c.what;
        // byMiss is indexed by the target's object number. It is a flag rather than a counter:
        // after 20 misses in a row it is still 1.
        EXPECT_EQ(a.byMiss[8], bHit ? 0 : 1) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BattleRollHit,
    ::testing::Values(
        HitCase{"evasion wins", [](SBtObjWork&, SBtObjWork&) {}, Hit::No},
        HitCase{"no evasion", [](SBtObjWork&, SBtObjWork& t) { BattleFixture::SetStat(t, STAT_AGL, 0); }, Hit::Yes},
        HitCase{"sure-hit record", [](SBtObjWork& a, SBtObjWork&) { a.wUseMagic = 2; }, Hit::Yes},
        HitCase{"always-missed target beats sure hit",
                [](SBtObjWork& a, SBtObjWork& t) {
                    a.wUseMagic = 2;
                    t.wFlags2 |= BTF2_ALWAYS_MISSED;
                },
                Hit::No},
        HitCase{"same side", [](SBtObjWork&, SBtObjWork& t) { t.wFlags = BTF_PARTY; }, Hit::Yes},
        HitCase{"debug all miss beats all hit",
                [](SBtObjWork&, SBtObjWork& t) {
                    // AGL 0 would make the hit land by itself, so the all-miss flag has to beat
                    // both that and the all-hit flag.
                    BattleFixture::SetStat(t, STAT_AGL, 0);
                    g_dwDebugFlags = BTDBG_ALL_MISS | BTDBG_ALL_HIT;
                },
                Hit::No},
        HitCase{"debug all hit", [](SBtObjWork&, SBtObjWork&) { g_dwDebugFlags = BTDBG_ALL_HIT; }, Hit::Yes},
        HitCase{"battle flag every hit lands", [](SBtObjWork&, SBtObjWork&) { g_Battle.m_dwFlags = BTL_ALL_HIT; },
                Hit::Yes},
        HitCase{"scripted battle", [](SBtObjWork&, SBtObjWork&) { g_Battle.m_dwFlags = BTL_SCRIPTED; }, Hit::Yes},
        HitCase{"disabled target", [](SBtObjWork&, SBtObjWork& t) { SetCondition(&t, COND_SLEEP, 5, 0); },
                Hit::Yes},
        HitCase{"arts never miss", [](SBtObjWork& a, SBtObjWork&) { a.wActType = BTC_ARTS; }, Hit::Yes},
        HitCase{"evasion down cancels AGL",
                [](SBtObjWork&, SBtObjWork& t) { SetCondition(&t, COND_AGL_DOWN, 5, 10); }, Hit::Yes}));

// Blindness is tried once as a condition and once through the debug flag. AGL 0 makes each roll
// land first, so about 30 % of 2000, or 600, should remain. The bounds lie 150 to either side,
// over seven standard deviations, so chance failures are negligible.
TEST(BattleRollHit, BlindMissesSeventyPercentOfLandedHits)
{
    for (DWORD dwDebug : {0u, BTDBG_BLIND}) {
        BattleFixture fx;
        fx.SetMagic({{1, {}}});
        SBtObjWork& a = fx.Obj(0, BTF_PARTY);
        SBtObjWork& t = fx.Obj(8, BTF_ENEMY);
        a.wUseMagic = 1;
        BattleFixture::SetStat(t, STAT_AGL, 0);
        if (dwDebug)
            g_dwDebugFlags = dwDebug;
        else
            SetCondition(&a, COND_BLIND, 10, 0);
        int nHits = 0;
        for (int i = 0; i < 2000; ++i)
            nHits += RollHit(&a, &t);
        EXPECT_GT(nHits, 450);
        EXPECT_LT(nHits, 750);
    }
}

struct AtCase {
    const char* what;
    // 0 means that no condition is set.
    DWORD cond;
    SHORT value;
    int spd;
    DWORD expected;
};

class BattleAtDelay : public ::testing::TestWithParam<AtCase> {};

TEST_P(BattleAtDelay, SpeedConditions)
{
    const AtCase& c = GetParam();
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    BattleFixture::SetStat(o, STAT_SPD, c.spd);
    if (c.cond)
        SetCondition(&o, c.cond, 10, c.value);
    EXPECT_EQ(CalcAtDelay(&o, 1000), c.expected) << c.what;
}

// The delay is 1000 * 100 / SPD, truncated. SPD 10 gives 10000, 15 gives 6666 and 5 gives 20000.
// Shrinking acts like SPD 3, giving 33333, except with value 2, which leaves the speed alone. A
// speed of 0 or below gives 0 instead of a division by zero.
INSTANTIATE_TEST_SUITE_P(Table, BattleAtDelay,
                         ::testing::Values(AtCase{"plain", 0, 0, 10, 10000}, AtCase{"SPD up 50", COND_SPD_UP, 50, 10, 6666},
                                           AtCase{"SPD down 50", COND_SPD_DOWN, 50, 10, 20000},
                                           AtCase{"shrunk", COND_SHRINK, 0, 10, 33333},
                                           AtCase{"shrunk, value 2", COND_SHRINK, 2, 10, 10000},
                                           AtCase{"SPD 0", 0, 0, 0, 0},
                                           AtCase{"down below 0", COND_SPD_DOWN, 200, 10, 0}));

TEST(BattleAtDelay, AddCapsAndAdvanceFloors)
{
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    o.dwAt = 9000;
    AddAtDelay(&o, 1000);
    EXPECT_EQ(o.dwAt, 9999u);
    AdvanceAt(&o, 500);
    EXPECT_EQ(o.dwAt, 9499u);
    AdvanceAt(&o, 20000);
    EXPECT_EQ(o.dwAt, 0u);
    // The total counts the requested advances in full, 500 + 20000, even though dwAt had only 9499
    // left to lose.
    EXPECT_EQ(o.dwAtTotal, 20500u);
}

TEST(BattleAtDelay, ActionDelaysByCommand)
{
    BattleFixture fx;
    // Items and waiting ignore the magic number passed in and use records 3 and 6, hence 33 and 66
    // below. The last argument selects record 10's charge (true) or its delay (false).
    fx.SetMagic({{3, {.delay = 33}}, {6, {.delay = 66}}, {10, {.charge = 500, .delay = 100}}});
    fx.SetItems({{.id = 710, .words = {{12, 10}}}});
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    EXPECT_EQ(GetActionAtDelay(&o, BTC_ATTACK, 10, false), 100);
    EXPECT_EQ(GetActionAtDelay(&o, BTC_CRAFT, 10, true), 500);
    EXPECT_EQ(GetActionAtDelay(&o, BTC_CRAFT, 10, false), 100);
    o.wQuartz[0].m_wQuartz = 710;
    // The quartz cuts the arts charge by 10 %: 500 becomes 450.
    EXPECT_EQ(GetActionAtDelay(&o, BTC_ARTS, 10, true), 450);
    EXPECT_EQ(GetActionAtDelay(&o, BTC_ITEM, 10, false), 33);
    EXPECT_EQ(GetActionAtDelay(&o, BTC_WAIT, 10, false), 66);
    fx.bonusKind = 16;
    EXPECT_EQ(GetActionAtDelay(&o, BTC_ATTACK, 10, false), 0);
}

TEST(BattleCastTime, QuartzCutTheRunningTime)
{
    BattleFixture fx;
    fx.SetMagic({{10, {.charge = 2000}}});
    fx.SetItems({{.id = 710, .words = {{12, 10}}}, {.id = 711, .words = {{12, 10}}}});
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    EXPECT_EQ(GetCastTime(&o, 10), 2000);
    o.wQuartz[1].m_wQuartz = 710;
    EXPECT_EQ(GetCastTime(&o, 10), 1800);
    o.wQuartz[5].m_wQuartz = 711;
    // Each quartz cuts what the previous one left: 10 % of 1800 is 180, giving 1620. Adding the
    // percentages first would give 1600.
    EXPECT_EQ(GetCastTime(&o, 10), 1620);
    g_dwDebugFlags = BTDBG_NO_CAST;
    EXPECT_EQ(GetCastTime(&o, 10), 0);
}

TEST(BattleCastTime, NegativeCutsFromBadDataStopAtSixteenBits)
{
    BattleFixture fx;
    fx.SetMagic({{10, {.charge = 60000}}});
    // Read as a signed 16-bit value, 0x8000 is -32768, so the cut becomes an increase of about 328
    // times per slot. Without a limit, 60000 would outgrow 32 bits at the second slot.
    fx.SetItems({{.id = 710, .words = {{12, 0x8000}}}});
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    for (SQuartzSlot& q : o.wQuartz)
        q.m_wQuartz = 710;
    EXPECT_EQ(GetCastTime(&o, 10), 0xFFFF);
}

TEST(BattleRange, AreaAndReach)
{
    BattleFixture fx;
    fx.SetMagic({{1, {.area = 2, .reach = 2, .size = 3}}, {2, {.area = 13, .reach = 100, .size = 1}},
                 {3, {.area = 17, .reach = 1, .size = 0}}});
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    o.wUseMagic = 1;
    o.BaseStatus.m_sRNG = 1;
    WORD wKind = 0;
    float fSize = 0;
    EXPECT_FLOAT_EQ(g_Battle.GetActionRange(&o, &wKind, &fSize), 3.0f);
    EXPECT_EQ(wKind, 2);
    // Attack reach: record 2 + base RNG 1 + radius 0.5, then the movement.
    EXPECT_FLOAT_EQ(GetObjectActionRange(&o, false), 3.5f);
    EXPECT_FLOAT_EQ(GetObjectActionRange(&o, true), 13.5f);
    SetCondition(&o, COND_SHRINK, 10, 0);
    // Shrinking scales the area to 0.6 of its size, 3.0 to 1.8, and halves the movement from 10 to
    // 5. Both output pointers may be null.
    EXPECT_FLOAT_EQ(g_Battle.GetActionRange(&o, nullptr, nullptr), 1.8f);
    EXPECT_FLOAT_EQ(GetModifiedMov(&o), 5.0f);
    // Otherwise the shrink factor would also distort the ranges checked below.
    RemoveCondition(&o, COND_SHRINK);

    o.wUseMagic = 2;
    o.wActType = BTC_ARTS;
    EXPECT_NEAR(g_Battle.GetActionRange(&o, nullptr, nullptr), 12.0208f, 1e-3);
    // For arts the result is 0, although the record's reach is 100.
    EXPECT_FLOAT_EQ(GetObjectActionRange(&o, false), 0.0f);
    o.wUseMagic = 3;
    EXPECT_FLOAT_EQ(g_Battle.GetActionRange(&o, nullptr, nullptr), 1.0f);
}

} // namespace
