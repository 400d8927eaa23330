/*
 * Checks the life of battle conditions: how they are requested, stored in slots, counted down,
 * turned into damage and recovered. SetCondition places a condition directly, while
 * RequestCondition first weighs resistance, guards, protection and the kinds already held. A held
 * condition shows up both in a slot of the object and as a bit in its status mask, and the tests
 * read whichever side matters. CountDownConditions then takes turns off according to the counting
 * mode stored in the slot. Nearly all tests start from a fresh Pair, as the battle state behind it
 * is global.
 */
#include <gtest/gtest.h>

#include "battle/battle.h"
#include "battle/battle_placeholders.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"

namespace {

using testkit::BattleFixture;

// Object 8 is the enemy that causes a condition and object 0 the party member that receives it.
// Its action is magic 1, a record with default values, so an effect seen in a test comes from what
// that test sets up.
struct Pair {
    // Declared first because members are built in declaration order and both references are taken
    // from the fixture.
    BattleFixture fx;
    SBtObjWork& a;
    SBtObjWork& t;
    Pair() : a(fx.Obj(8, BTF_ENEMY)), t(fx.Obj(0, BTF_PARTY)) { fx.SetMagic({{1, {}}}); a.wUseMagic = 1; }
};

// Kinds 1 to 30 map to bit n - 1, so kind 30 is 0x20000000. Kind 32 takes the next bit,
// 0x40000000, and kind 31 has none in this direction.
TEST(BattleConditionTable, BitsAndKindNumbers)
{
    EXPECT_EQ(ConditionBit(1), 0x1u);
    EXPECT_EQ(ConditionBit(30), 0x20000000u);
    EXPECT_EQ(ConditionBit(31), 0u);
    EXPECT_EQ(ConditionBit(32), 0x40000000u);
    EXPECT_EQ(ConditionBit(0), 0u);
    EXPECT_EQ(ConditionBit(33), 0u);
    for (int n = 1; n <= 32; ++n) {
        if (n != 31) {
            EXPECT_EQ(ConditionKindNumber(ConditionBit(n)), n);
        }
    }
    // The top bit reads back as 31 although ConditionBit(31) gives 0, which is why the loop leaves
    // 31 out. A mask of two bits names no single kind and gives 0.
    EXPECT_EQ(ConditionKindNumber(0x80000000), 31);
    EXPECT_EQ(ConditionKindNumber(0x3), 0);
}

TEST(BattleConditionRequest, BlockingAndReplacingLists)
{
    {
        // Kind 2 is not set while kind 3 holds.
        Pair p;
        // Masks are bits, not kind numbers: 0x4 is kind 3 and 0x2 is kind 2.
        SetCondition(&p.t, 0x4, 10, 0);
        EXPECT_FALSE(RequestCondition(&p.a, &p.t, 0x2, 10, 0));
        EXPECT_EQ(FindCondition(&p.t, 0x2), nullptr);
    }
    {
        // Kind 3 ends kind 2 first.
        Pair p;
        SetCondition(&p.t, 0x2, 10, 0);
        EXPECT_TRUE(RequestCondition(&p.a, &p.t, 0x4, 10, 0));
        EXPECT_EQ(FindCondition(&p.t, 0x2), nullptr);
        EXPECT_NE(FindCondition(&p.t, 0x4), nullptr);
    }
    {
        // A request ends an older instance of the same kind.
        Pair p;
        RequestCondition(&p.a, &p.t, COND_STR_UP, 3, 10);
        RequestCondition(&p.a, &p.t, COND_STR_UP, 5, 20);
        int n = 0;
        // Counted over the slots, since FindCondition returns a single one and would not reveal a
        // leftover duplicate.
        for (const SBtCondition& c : p.t.Cond)
            n += c.dwKind == COND_STR_UP;
        EXPECT_EQ(n, 1);
        EXPECT_EQ(FindCondition(&p.t, COND_STR_UP)->sValue, 20);
    }
}

TEST(BattleConditionRequest, ResistanceAgainstTheForcedMask)
{
    Pair p;
    p.t.dwResist = 0x1;
    EXPECT_FALSE(RequestCondition(&p.a, &p.t, 0x1, 10, 0));
    EXPECT_EQ(p.fx.CountMessages("RESIST"), 1);
    EXPECT_EQ(FindCondition(&p.t, 0x1), nullptr);
    // The forced mask overrides resistance: the request refused above now succeeds, though
    // dwResist is unchanged.
    g_Battle.m_dwForcedCond = 0x1;
    EXPECT_TRUE(RequestCondition(&p.a, &p.t, 0x1, 10, 0));
    EXPECT_NE(FindCondition(&p.t, 0x1), nullptr);

    // Resisted bits fail the whole request; the others still take.
    Pair q;
    q.t.dwResist = 0x1;
    // The result is false even though 0x20 was set, so a caller cannot read false as "nothing
    // changed". It also relies on the forced mask set above no longer being in effect.
    EXPECT_FALSE(RequestCondition(&q.a, &q.t, 0x1 | 0x20, 10, 0));
    EXPECT_NE(FindCondition(&q.t, 0x20), nullptr);
}

TEST(BattleConditionRequest, GuardAndDebugResistEverything)
{
    for (int i = 0; i < 2; ++i) {
        Pair p;
        if (i == 0)
            SetCondition(&p.t, COND_COND_GUARD, 10, 0);
        else
            g_dwDebugFlags = BTDBG_ALL_RESIST;
        EXPECT_FALSE(RequestCondition(&p.a, &p.t, COND_STR_UP, 10, 0));
        EXPECT_EQ(p.fx.CountMessages("RESIST"), 1);
        EXPECT_EQ(FindCondition(&p.t, COND_STR_UP), nullptr);
        // A request without bits reports failure too.
        EXPECT_FALSE(RequestCondition(&p.a, &p.t, 0, 10, 0));
    }
}

TEST(BattleConditionRequest, ProtectionResistsButAReflectPassesSilently)
{
    Pair p;
    // Byte 6 holds the protection kind; kind 1 covers condition bit 0x1.
    p.fx.SetItems({{.id = 400, .bytes = {{5, 1}, {6, 1}}}});
    p.t.wEquip[3] = 400;
    EXPECT_FALSE(RequestCondition(&p.a, &p.t, 0x1, 10, 0));
    EXPECT_EQ(p.fx.CountMessages("RESIST"), 1);
    p.t.wEquip[3] = 0;
    p.t.wQuartz[0].m_wQuartz = 650;
    EXPECT_FALSE(RequestCondition(&p.a, &p.t, 0x1, 10, 0));
    // The count is still the 1 from the accessory, so the refusal by the reflect quartz added no
    // message.
    EXPECT_EQ(p.fx.CountMessages("RESIST"), 1);
    EXPECT_EQ(FindCondition(&p.t, 0x1), nullptr);
}

TEST(BattleConditionDuration, ZeroAndForever)
{
    Pair p;
    RequestCondition(&p.a, &p.t, COND_STR_UP, 0, 10);
    // A request for 0 turns is stored as 400.
    EXPECT_EQ(FindCondition(&p.t, COND_STR_UP)->dwTurns, 400u);
    RequestCondition(&p.a, &p.t, COND_DEF_UP, 9999, 10);
    EXPECT_EQ(FindCondition(&p.t, COND_DEF_UP)->byMode, 4);
    // 9999 turns gave mode 4, which none of the calls in modes 0 to 3 touches, even with a huge
    // amount and its kind named. The 400 turns of COND_STR_UP run out in the same loop.
    for (int mode : {0, 1, 2, 3})
        g_Battle.CountDownConditions(&p.t, 100000, mode, COND_DEF_UP);
    EXPECT_NE(FindCondition(&p.t, COND_DEF_UP), nullptr);
    EXPECT_EQ(FindCondition(&p.t, COND_STR_UP), nullptr);
}

TEST(BattleConditionDuration, VanishForeverTakesHpAndCp)
{
    Pair p;
    p.t.Status.m_wCP = 120;
    // 1000 turns count as forever here, whereas the 300 turns in the table further down still
    // count down. The lasting form also empties HP, CP and EP and takes the object off the AT
    // list.
    SetCondition(&p.t, COND_VANISH, 1000, 0);
    const SBtCondition* c = FindCondition(&p.t, COND_VANISH);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->byMode, 4);
    EXPECT_EQ(p.t.Status.m_nHP, 0);
    EXPECT_EQ(p.t.Status.m_wCP, 0);
    EXPECT_EQ(p.t.Status.m_wEP, 0);
    EXPECT_TRUE(p.t.pDisp->Chr.m_wKind & BTD_HIDDEN);
    EXPECT_EQ(p.fx.atRemoved, std::vector<int>{0});
    g_Battle.CountDownConditions(&p.t, 1, 3, 0);
    EXPECT_NE(FindCondition(&p.t, COND_VANISH), nullptr);
    // A vanished object stays hidden when shown.
    g_Battle.ShowObject(0, true);
    EXPECT_TRUE(p.t.pDisp->Chr.m_wKind & BTD_HIDDEN);
}

TEST(BattleConditionDuration, VanishForAWhileReturns)
{
    Pair p;
    SetCondition(&p.t, COND_VANISH, 2, 0);
    EXPECT_EQ(FindCondition(&p.t, COND_VANISH)->byMode, 3);
    EXPECT_EQ(p.t.Status.m_nHP, 100);
    // Mode 3 takes one turn per call, so two calls use up the 2 turns. The object is then shown
    // again, enters action 22 and returns to the AT list.
    g_Battle.CountDownConditions(&p.t, 1, 3, 0);
    g_Battle.CountDownConditions(&p.t, 1, 3, 0);
    EXPECT_EQ(FindCondition(&p.t, COND_VANISH), nullptr);
    EXPECT_FALSE(p.t.pDisp->Chr.m_wKind & (BTD_HIDDEN | BTD_VANISHED));
    EXPECT_EQ(p.t.wActNo, 22);
    EXPECT_EQ(p.fx.atAdded, std::vector<int>{0});
}

struct CountCase {
    const char* what;
    DWORD kind;
    int callMode;
    // Matters to the mode 2 rows, where the call names the kind it counts; the other rows pass 0.
    DWORD callKind;
    DWORD amount;
    DWORD left;  // turns left of a 300-turn condition
};

class BattleConditionCountDown : public ::testing::TestWithParam<CountCase> {};

TEST_P(BattleConditionCountDown, ByMode)
{
    const CountCase& c = GetParam();
    Pair p;
    SetCondition(&p.t, c.kind, 300, 0);
    g_Battle.CountDownConditions(&p.t, c.amount, c.callMode, c.callKind);
    const SBtCondition* s = FindCondition(&p.t, c.kind);
    // With no turns left the slot itself must be gone, not merely stand at 0.
    if (c.left == 0) {
        EXPECT_EQ(s, nullptr) << c.what;
    } else {
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->dwTurns, c.left) << c.what;
    }
}

// The condition's own mode follows from its kind, and a call in another mode leaves it alone. Mode
// 0 takes off the amount, 300 - 120 = 180, while modes 1 and 3 take one turn whatever the amount,
// giving 299.
INSTANTIATE_TEST_SUITE_P(
    Table, BattleConditionCountDown,
    ::testing::Values(CountCase{"mode 0 by the AT amount", COND_STR_UP, 0, 0, 120, 180},
                      CountCase{"mode 0 ends at 300", COND_STR_UP, 0, 0, 300, 0},
                      CountCase{"mode 0 ignores mode 3 calls", COND_STR_UP, 3, 0, 120, 300},
                      CountCase{"mode 1 by one", COND_DEF_DOWN_A, 1, 0, 120, 299},
                      CountCase{"mode 1 ignores mode 0", COND_DEF_DOWN_A, 0, 0, 120, 300},
                      CountCase{"mode 3 by one", COND_VANISH, 3, 0, 120, 299},
                      CountCase{"mode 2 of its kind", COND_CRAFT_GUARD, 2, COND_CRAFT_GUARD, 1, 299},
                      CountCase{"mode 2 of another kind", COND_CRAFT_GUARD, 2, COND_MAX_GUARD, 1, 300}));

TEST(BattleConditionDamage, EachPoisonSlotDealsItsShare)
{
    for (int nSlots : {1, 2}) {
        Pair p;
        p.t.Status.m_nMaxHP = p.t.Status.m_nHP = 1000;
        // SetCondition does not replace an older poison, so two calls fill two slots. Each deals
        // 100 to 150 of the 1000 maximum HP, hence 200 to 300 together.
        for (int i = 0; i < nSlots; ++i)
            SetCondition(&p.t, COND_POISON, 10, 0);
        EXPECT_TRUE(g_Battle.ConditionDamage(&p.t));
        const int lost = 1000 - p.t.Status.m_nHP;
        EXPECT_GE(lost, 100 * nSlots);
        EXPECT_LE(lost, 150 * nSlots);
    }
    Pair q;
    EXPECT_FALSE(g_Battle.ConditionDamage(&q.t));
    // At least 1 each, even for a tiny maximum.
    q.t.Status.m_nMaxHP = 1;
    SetCondition(&q.t, 0x2, 10, 0);
    EXPECT_TRUE(g_Battle.ConditionDamage(&q.t));
    // HP still stood at 100, so 99 shows a loss of exactly the minimum of 1.
    EXPECT_EQ(q.t.Status.m_nHP, 99);
}

TEST(BattleConditionSlots, AThirtyFourthIsDropped)
{
    Pair p;
    // Repeating one kind is enough to fill the array, as SetCondition gives each call its own
    // slot.
    for (int i = 0; i < BT_COND_SLOTS; ++i)
        SetCondition(&p.t, COND_MOV_UP, 10, 1);
    SetCondition(&p.t, COND_ATS_UP, 10, 1);
    EXPECT_EQ(FindCondition(&p.t, COND_ATS_UP), nullptr);
    // A dropped condition must not leave its bit in the mask, or mask and slots would disagree.
    EXPECT_FALSE(p.t.Status.m_dwCondition & COND_ATS_UP);
    ClearAllConditionSlots(&p.t);
    EXPECT_EQ(p.t.Status.m_dwCondition, 0u);
    for (const SBtCondition& c : p.t.Cond)
        EXPECT_EQ(c.dwKind, 0u);
}

TEST(BattleConditionSlots, DisablingKindsStopTheObject)
{
    Pair p;
    // Starts in action 6 so that the fall back to 0 can be seen.
    p.t.wActNo = 6;
    SetCondition(&p.t, 0x2, 10, 0);
    EXPECT_EQ(p.t.wActNo, 0);
    ASSERT_FALSE(p.fx.scripts.empty());
    EXPECT_EQ(p.fx.scripts.back(), std::make_pair(0, 12));
    EXPECT_EQ(p.fx.zbreakDisabled, std::vector<int>{0});
    // Kind 10 takes the whole HP and leaves at once.
    SetCondition(&p.t, 0x200, 10, 0);
    EXPECT_EQ(p.t.Status.m_nHP, 0);
    // Kind 10 acts once: it takes the HP and does not stay in the mask.
    EXPECT_FALSE(p.t.Status.m_dwCondition & 0x200);
}

TEST(BattleConditionRecovery, DarkenedStateKeepsBlindnessUnlessTheAccessoryIsWorn)
{
    Pair p;
    SetCondition(&p.t, COND_BLIND, 10, 0);
    // While this flag is set, recovery leaves blindness in place; accessory 336 in slot 3 lifts
    // that, as the second call shows.
    g_GameState.m_dwFlags2 |= 0x1;
    g_Battle.RecoverCondition(&p.t, COND_BLIND);
    EXPECT_NE(FindCondition(&p.t, COND_BLIND), nullptr);
    p.t.wEquip[3] = 336;
    g_Battle.RecoverCondition(&p.t, COND_BLIND);
    EXPECT_EQ(FindCondition(&p.t, COND_BLIND), nullptr);
}

TEST(BattleConditionRecovery, KnockOutKeptAndRevival)
{
    Pair p;
    SetCondition(&p.t, COND_KO, 0, 0);
    SetCondition(&p.t, COND_STR_UP, 10, 5);
    g_Battle.ClearConditionsKeepKo(&p.t);
    // Equality with COND_KO proves that the strength bonus went and nothing else stayed.
    EXPECT_EQ(p.t.Status.m_dwCondition, COND_KO);
    p.t.wDropItem[0] = 5;
    g_Battle.ReviveByEffect(&p.t);
    EXPECT_EQ(p.t.Status.m_dwCondition, 0u);
    EXPECT_EQ(p.t.wActNo, 22);
    EXPECT_EQ(p.t.wDropItem[0], 0);
    // Kind 8 recovers a whole list of bad conditions.
    SetCondition(&p.t, 0x1, 10, 0);
    SetCondition(&p.t, COND_SHRINK, 10, 2);
    SetCondition(&p.t, COND_STR_UP, 10, 5);
    g_Battle.RecoverBadConditions(&p.t);
    // The good condition survives while 0x1 and COND_SHRINK end.
    EXPECT_EQ(p.t.Status.m_dwCondition, COND_STR_UP);
}

} // namespace
