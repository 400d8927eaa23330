/*
 * These tests drive the enemy decision code on small battle scenes and read the result from the
 * fields it leaves in the acting object. They follow a decision in its natural order: one trigger
 * is checked, a table walker takes an entry, the AI type fixes which tables are asked first, and a
 * target kind or rule chooses whom to act on. Reactions after a hit and forced, casting or waiting
 * turns come last. The scenes work on the global g_Battle and g_BtObjWork and on one shared random
 * generator, so table cases mostly build a new scene per row and seeds are set where a draw
 * matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ai_scene.h"
#include "core/frame_util.h"

namespace {

using aitest::AiScene;
using aitest::Entry;
using testkit::MakeAiEntry;

// ---- triggers ----

TEST(EnemyAiTrigger, KindsAsATable)
{
    // One row is one call of CheckAiTrigger: setup prepares the scene before it, fires is the
    // wanted answer, and after looks at side effects on the object once it has returned. A row
    // without side effects to check passes nullptr for after.
    struct Case {
        const char* name;
        testkit::AiEntry entry;
        std::function<void(AiScene&, SBtObjWork&)> setup;
        bool fires;
        std::function<void(SBtObjWork&)> after;
    };
    auto none = [](AiScene&, SBtObjWork&) {};
    // Returns a setup function that holds both numbers by value, so it stays usable after this
    // lambda has returned.
    auto hp = [](int max, int now) {
        return [max, now](AiScene&, SBtObjWork& o) {
            o.Status.m_nMaxHP = max;
            o.Status.m_nHP = now;
        };
    };
    // data0 and data1 are the trigger's own parameters and mean something different for each kind.
    // The action is the one without a target, because only the trigger is under test here.
    auto e = [](int kind, int chance, uint32_t d0 = 0, int32_t d1 = 0) {
        testkit::AiEntry x = Entry(kind, chance, aitest::kNoTarget);
        x.data0 = d0;
        x.data1 = d1;
        return x;
    };
    // Thresholds are tested on both sides. Kind 3 with data0 50 and a maximum of 200000 gives
    // 100000: 99999 HP fires and 100000 does not. Kinds 6 and 7 take distances in thousandths; the
    // party member at (8, 11) is 3 away from the enemy at (8, 8), so 2500 plus the radius reaches
    // it and 1000 plus the radius does not. Kinds 8, 10 and 31 already fire when the value equals
    // data0.
    const Case cases[] = {
        {"kind 1 fires whatever its chance", e(1, 0), none, true, nullptr},
        {"kind 2 at chance 100", e(2, 100), none, true, nullptr},
        {"a chance of 0 never fires", e(2, 0), none, false, nullptr},
        {"kind 3 just under the product", e(3, 100, 50), hp(200000, 99999), true, nullptr},
        {"kind 3 at the product", e(3, 100, 50), hp(200000, 100000), false, nullptr},
        {"kind 3 single-precision hundredth", e(3, 100, 50), hp(100, 49), true, nullptr},
        {"kind 3 one above", e(3, 100, 50), hp(100, 50), false, nullptr},
        {"kind 3 a share far above the maximum", e(3, 100, 0xFFFFFFFF), hp(200000, 200000), true, nullptr},
        {"kind 4 hit before this turn", e(4, 100), [](AiScene&, SBtObjWork& o) { EventByte(&o, 1) = EVT_HIT; }, true,
         nullptr},
        {"kind 4 hit only in this turn", e(4, 100), [](AiScene&, SBtObjWork& o) { EventByte(&o, 0) = EVT_HIT; },
         false, nullptr},
        {"kind 5 dealt damage", e(5, 100), [](AiScene&, SBtObjWork& o) { EventByte(&o, 1) = EVT_DEALT; }, true,
         nullptr},
        {"kind 6 an opponent within 2.5 + radius", e(6, 100, 2500, 1),
         [](AiScene& s, SBtObjWork&) { s.Party(0, 8, 11); }, true, nullptr},
        {"kind 6 none within 1 + radius", e(6, 100, 1000, 1), [](AiScene& s, SBtObjWork&) { s.Party(0, 8, 11); },
         false, nullptr},
        {"kind 7 an opponent far enough", e(7, 100, 2000, 1), [](AiScene& s, SBtObjWork&) { s.Party(0, 8, 11); },
         true, nullptr},
        {"kind 8 resets the total with data1 1", e(8, 100, 500, 1),
         [](AiScene&, SBtObjWork& o) { o.dwAtTotal = 700; }, true, [](SBtObjWork& o) { EXPECT_EQ(o.dwAtTotal, 0u); }},
        {"kind 8 keeps the total otherwise", e(8, 100, 500, 0),
         [](AiScene&, SBtObjWork& o) { o.dwAtTotal = 700; }, true,
         [](SBtObjWork& o) { EXPECT_EQ(o.dwAtTotal, 700u); }},
        {"kind 8 below the total", e(8, 100, 500, 1), [](AiScene&, SBtObjWork& o) { o.dwAtTotal = 499; }, false,
         [](SBtObjWork& o) { EXPECT_EQ(o.dwAtTotal, 499u); }},
        {"kind 9 marks its preparation before the roll", e(9, 0), none, false,
         [](SBtObjWork& o) { EXPECT_TRUE(EventByte(&o, 0) & EVT_PREPARED); }},
        {"kind 9 prepared last turn fires at 100", e(9, 0),
         [](AiScene&, SBtObjWork& o) { EventByte(&o, 1) = EVT_PREPARED; }, true,
         [](SBtObjWork& o) { EXPECT_FALSE(EventByte(&o, 0) & EVT_PREPARED); }},
        {"kind 10 enough CP", e(10, 100, 30), [](AiScene&, SBtObjWork& o) { o.Status.m_wCP = 30; }, true, nullptr},
        {"kind 10 too little CP", e(10, 100, 30), [](AiScene&, SBtObjWork& o) { o.Status.m_wCP = 29; }, false,
         nullptr},
        {"kind 11 never fires", e(11, 100), none, false, nullptr},
        {"kind 14 own side down", e(14, 100, 1),
         [](AiScene& s, SBtObjWork&) { SetCondition(&s.Enemy(9, 2, 2), COND_KO, 0, 0); }, true, nullptr},
        {"kind 14 only the other side down", e(14, 100, 1),
         [](AiScene& s, SBtObjWork&) { SetCondition(&s.Party(0, 2, 2), COND_KO, 0, 0); }, false, nullptr},
        {"kind 27 an opponent with the CP", e(27, 100, 50),
         [](AiScene& s, SBtObjWork&) { s.Party(0, 2, 2).Status.m_wCP = 50; }, true, nullptr},
        {"kind 31 resets the turns", e(31, 100, 3, 1), [](AiScene&, SBtObjWork& o) { o.wTurns = 3; }, true,
         [](SBtObjWork& o) { EXPECT_EQ(o.wTurns, 0); }},
        {"kind 31 keeps them with data1 0", e(31, 100, 3, 0), [](AiScene&, SBtObjWork& o) { o.wTurns = 4; }, true,
         [](SBtObjWork& o) { EXPECT_EQ(o.wTurns, 4); }},
    };
    // A new scene for each row keeps one row's event bytes, totals and conditions from deciding
    // the next row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene s;
        SBtObjWork& o = s.Enemy(8, 8, 8);
        o.wActType = BTC_CRAFT;
        c.setup(s, o);
        // The entry is a local one and stands in none of the object's tables: CheckAiTrigger works
        // from the two pointers alone.
        SBtActionEntry entry = MakeAiEntry(c.entry);
        EXPECT_EQ(CheckAiTrigger(&o, &entry), c.fires);
        // The function is empty for rows that passed nullptr, and calling an empty std::function
        // throws.
        if (c.after)
            c.after(o);
    }
}

// A trigger that refuses because of its mode must leave the random sequence untouched, or every
// later draw in the battle would shift.
TEST(EnemyAiTrigger, CloneKindDrawsNothingOutsideItsModes)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 8, 8);
    testkit::AiEntry x = Entry(24, 100, aitest::kNoTarget);
    x.data0 = 3;
    SBtActionEntry entry = MakeAiEntry(x);
    // The number drawn after the check is compared with the first number drawn after the same
    // seed. A single draw inside CheckAiTrigger would make nNext the second number of the sequence
    // instead.
    SetRandomSeed(77);
    EXPECT_FALSE(CheckAiTrigger(&o, &entry));
    const int nNext = Random();
    SetRandomSeed(77);
    EXPECT_EQ(nNext, Random());
}

// ---- table walkers ----

TEST(EnemyAiWalker, FirstPassingEntryWinsWithItsScripts)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 8, 8);
    // With no EP at all the arts entry must still be taken, since the object is an enemy.
    o.Status.m_wEP = 0;
    // Trigger kind 0 is passed over even at a chance of 100, so the walk has to go on to the next
    // entry.
    o.MagicUse[0] = MakeAiEntry(Entry(0, 100, aitest::kArts));
    testkit::AiEntry pass = Entry(1, 0, aitest::kArts);
    // The two script numbers differ, so a swap between byCastScp and byActScp would show.
    pass.castScript = 12;
    pass.actScript = 13;
    o.MagicUse[1] = MakeAiEntry(pass);
    // This entry would pass too, but the walk stops at entry 1. Its magic differs from that of
    // entry 1, so wUseMagic as well as wTableIndex would reveal a walk that went too far.
    o.MagicUse[2] = MakeAiEntry(Entry(1, 0, aitest::kNoTarget));
    ASSERT_TRUE(ThinkMagic(&o));  // an enemy's arts need no EP
    EXPECT_EQ(o.wTableIndex, 1);
    EXPECT_EQ(o.wUseMagic, aitest::kArts);
    EXPECT_EQ(o.wActType, BTC_ARTS);
    EXPECT_EQ(o.wActNo, ACT_ARTS_CAST);
    EXPECT_EQ(o.byCastScp, 12);
    EXPECT_EQ(o.byActScp, 13);
}

// An object on the party side has to afford the cost, even though the AI controls it. The same
// entry is refused with 9 EP and taken with 10, so having exactly the cost is enough.
TEST(EnemyAiWalker, AlliesPayForTheirArts)
{
    AiScene s;
    SBtObjWork& o = s.Put(4, BTF_PARTY | BTF_GUEST, 8, 8);
    o.MagicUse[0] = MakeAiEntry(Entry(1, 0, aitest::kArts));
    o.Status.m_wEP = 9;
    EXPECT_FALSE(ThinkMagic(&o));
    o.Status.m_wEP = 10;
    EXPECT_TRUE(ThinkMagic(&o));
}

// The magic's record decides the first state of a craft: one with a cast time starts in the cast
// state, the other goes straight to its run state.
TEST(EnemyAiWalker, CraftStatesFollowTheCastTime)
{
    struct Case {
        int magic;
        WORD state;
    } const cases[] = {{aitest::kNoTarget, ACT_CRAFT_RUN}, {aitest::kCastCraft, ACT_CRAFT_CAST}};
    for (const Case& c : cases) {
        AiScene s;
        SBtObjWork& o = s.Enemy(8, 8, 8);
        o.CraftUse[0] = MakeAiEntry(Entry(1, 0, c.magic));
        ASSERT_TRUE(ThinkCraft(&o));
        EXPECT_EQ(o.wActNo, c.state) << c.magic;
    }
}

// Kind 9 spans two turns. The first passing check only prepares, and the real action follows when
// the prepared mark is found in the byte of the turn before.
TEST(EnemyAiWalker, TwoStepTriggerPreparesThenActs)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 8, 8);
    o.CraftUse[0] = MakeAiEntry(Entry(9, 100, aitest::kNoTarget));
    ASSERT_TRUE(ThinkCraft(&o));
    // The preparation replaces the entry's own magic in both fields, so the action of this turn is
    // the preparation and not yet the craft.
    EXPECT_EQ(o.wUseMagic, AI_MAGIC_PREPARE);
    EXPECT_EQ(o.wCurMagic, AI_MAGIC_PREPARE);
    EXPECT_TRUE(EventByte(&o, 0) & EVT_PREPARED);
    // The next turn starts: the preparation is in last turn's byte.
    ShiftEventHistory(&o);
    o.CraftUse[0].byData[1] = 0;  // the real action needs no chance of its own
    // The chance is now 0, so only the mark in last turn's byte can make the entry pass. This time
    // wUseMagic receives the entry's real magic.
    ASSERT_TRUE(ThinkCraft(&o));
    EXPECT_EQ(o.wUseMagic, aitest::kNoTarget);
}

TEST(EnemyAiWalker, BlockingConditionsStopTheirTables)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 8, 8);
    o.MagicUse[0] = MakeAiEntry(Entry(1, 0, aitest::kNoTarget));
    o.CraftUse[0] = MakeAiEntry(Entry(1, 0, aitest::kNoTarget));
    // Condition 0x10 closes the arts table and leaves the craft table open. Both tables hold an
    // entry that fires whatever its chance, so a refusal can only come from the condition.
    SetCondition(&o, 0x10, 3, 0);
    EXPECT_FALSE(ThinkMagic(&o));
    EXPECT_TRUE(ThinkCraft(&o));
    // The first condition has to go before the second is set, otherwise ThinkMagic would still be
    // refused below.
    RemoveCondition(&o, 0x10);
    SetCondition(&o, 0x40, 3, 0);
    EXPECT_TRUE(ThinkMagic(&o));
    EXPECT_FALSE(ThinkCraft(&o));
    EXPECT_FALSE(ThinkZCraft(&o));
}

// ---- decision orders ----

TEST(EnemyAiOrder, ByAiType)
{
    // Bit values, so that one row can fill several tables at once: kCraft | kMagic is 3.
    enum Tables { kCraft = 1, kMagic = 2, kZCraft = 4 };
    // command and state are the wanted wActType and wActNo after EnemyThink. BTC_NONE as command
    // means that the row leaves wActType unchecked, as the runaway row does.
    struct Case {
        const char* name;
        int aiType;
        int tables;
        bool runaway;
        WORD command;
        WORD state;
    } const cases[] = {
        {"type 0 crafts before arts", 0, kCraft | kMagic, false, BTC_CRAFT, ACT_CRAFT_RUN},
        {"type 2 arts before crafts", 2, kCraft | kMagic, false, BTC_ARTS, ACT_ARTS_CAST},
        {"type 16 as type 2", 16, kCraft | kMagic, false, BTC_ARTS, ACT_ARTS_CAST},
        {"type 0 Z-Craft first", 0, kCraft | kZCraft, false, BTC_ZCRAFT, ACT_ZCRAFT_RUN},
        {"type 0 runs away", 0, kCraft, true, BTC_NONE, 21},
        {"type 1 never runs away", 1, kCraft, true, BTC_CRAFT, ACT_CRAFT_RUN},
        {"type 1 never uses Z-Crafts: it walks", 1, kZCraft, false, BTC_MOVE, ACT_MOVE},
        {"type 0 with nothing idles", 0, 0, false, BTC_MOVE_LIKE, ACT_AI_IDLE},
    };
    // Every table that is filled holds an entry that always fires, so the outcome depends only on
    // the order in which the AI type asks the tables. For types 0 and 2 with the same two tables
    // this gives a craft and an art.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene s;
        SBtObjWork& o = s.Enemy(8, 8, 8, c.aiType);
        if (c.tables & kCraft)
            o.CraftUse[0] = MakeAiEntry(Entry(1, 0, aitest::kNoTarget));
        if (c.tables & kMagic)
            o.MagicUse[0] = MakeAiEntry(Entry(1, 0, aitest::kNoTarget));
        if (c.tables & kZCraft)
            o.ZCraftUse[0] = MakeAiEntry(Entry(1, 0, aitest::kNoTarget));
        // Kind 3 at a chance of 100 always runs away when it is asked, so type 1 keeping its craft
        // shows that it does not ask.
        if (c.runaway)
            testkit::SetRunaway(o, 3, 100, 0);
        EnemyThink(&o);
        if (c.command != BTC_NONE) {
            EXPECT_EQ(o.wActType, c.command);
        }
        EXPECT_EQ(o.wActNo, c.state);
        // The scene records the previews that a decision requests. The list must not be empty
        // before back() is read, and the last preview must belong to the deciding object 8.
        ASSERT_FALSE(s.previews.empty());
        EXPECT_EQ(s.previews.back().first, 8);
    }
}

TEST(EnemyAiOrder, RunawayRules)
{
    AiScene s;
    // The number matters here: runaway kind 2 looks at object 8, so the leader has to be placed
    // there.
    SBtObjWork& lead = s.Enemy(8, 2, 2);
    SBtObjWork& o = s.Enemy(9, 8, 8);
    // Kind 2 waits for object 8 to be down.
    testkit::SetRunaway(o, 2, 100, 0);
    EXPECT_FALSE(ThinkRunaway(&o));
    SetCondition(&lead, COND_KO, 0, 0);
    EXPECT_TRUE(ThinkRunaway(&o));
    EXPECT_EQ(o.wUseMagic, BT_MAGIC_RUN_AWAY);
    // Kind 1 compares HP with its share of the maximum.
    SBtObjWork& p = s.Enemy(10, 4, 4);
    // The share is 30 percent of a maximum of 100. 31 HP stays and exactly 30 HP runs, so this
    // comparison includes the limit, unlike trigger kind 3, which has to be strictly below it.
    testkit::SetRunaway(p, 1, 100, 30);
    p.Status.m_nMaxHP = 100;
    p.Status.m_nHP = 31;
    EXPECT_FALSE(ThinkRunaway(&p));
    p.Status.m_nHP = 30;
    EXPECT_TRUE(ThinkRunaway(&p));
    // No chance, no running; other kinds never.
    SBtObjWork& q = s.Enemy(11, 12, 12);
    // Kind 3 has no condition besides its chance, so a chance of 0 is the only thing that holds it
    // back.
    testkit::SetRunaway(q, 3, 0, 0);
    EXPECT_FALSE(ThinkRunaway(&q));
    testkit::SetRunaway(q, 4, 100, 0);
    EXPECT_FALSE(ThinkRunaway(&q));
}

TEST(EnemyAiOrder, AttackWalksUpAndMoveChasesWhatIsOutOfReach)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 2, 2);
    o.AttackEntry = MakeAiEntry(Entry(1, 0, aitest::kMelee, 0));
    s.Party(0, 3, 3);
    // ThinkAttack is called directly here, so the test builds the distance table itself first. The
    // second half goes through EnemyThink and needs no such call.
    MakeObjDistanceTable(&o, true, true, true);
    ASSERT_TRUE(ThinkAttack(&o));
    EXPECT_EQ(o.wActNo, ACT_ATTACK);
    EXPECT_EQ(o.wTarget[0], 0);
    // MOV 1 cannot bring it next to a target across the grid: it moves
    // toward it instead.
    AiScene far;
    // Both scenes use the same global object 8, so the first scene's object must not be read any
    // more from here on.
    SBtObjWork& m = far.Enemy(8, 1, 1);
    m.AttackEntry = MakeAiEntry(Entry(1, 0, aitest::kMelee, 16));
    testkit::BattleFixture::SetStat(m, STAT_MOV, 1);
    far.Party(0, 14, 14);
    EnemyThink(&m);
    EXPECT_EQ(m.wActNo, ACT_MOVE);
    // The target that was out of reach is remembered by its object number, which is 0 for the
    // first party member.
    EXPECT_EQ(m.wUnreachTarget, 0);
    // The enemy starts at (1, 1), a sum of 2, and the target stands at (14, 14). A larger sum
    // means that the chosen cell lies on the target's side of the start.
    EXPECT_GT(m.sTargetX + m.sTargetZ, 2);
}

// ---- target kinds and rules ----

struct CandidateScene : AiScene {
    // Points at the party objects 0 to 3 in the battle's own storage; nothing here is owned.
    SBtObjWork* c[4];
    CandidateScene()
    {
        SBtObjWork& o = Enemy(8, 8, 8);
        o.wUseMagic = aitest::kMelee;
        // The party stands in a row at x 2, 5, 8 and 11 with z 2, while the enemy is at (8, 8).
        // Object 2 is therefore the nearest, 6 away, and object 0 is about 8.5 away.
        for (int i = 0; i < 4; ++i)
            c[i] = &Party(i, 2.0f + 3 * i, 2);
        // The candidate list is written by hand, so a target kind can be tested without a search
        // for candidates. A place in the list equals the object number, which lets the tests
        // compare results with plain indices.
        for (int i = 0; i < 4; ++i)
            g_Battle.m_pCandidate[i] = c[i];
        g_Battle.m_sCandidateCount = 4;
    }
};

TEST(EnemyAiTargetKind, ChoicesAndTies)
{
    // p1 and p2 are the parameters of the target kind. want is an object number, or BT_NONE when
    // the kind finds nobody.
    struct Case {
        const char* name;
        int kind;
        DWORD p1, p2;
        std::function<void(CandidateScene&)> setup;
        int want;
    };
    // Ties are settled by the kind. Kinds 7, 8, 9 and 15 compare one value, and where a row has a
    // tie the later candidate wins: HP 80, 90, 90, 50 gives object 2. Kind 11 keeps the earlier
    // one, so four equal candidates give object 0. For kind 6, p1 1 turns p2 into a place in the
    // list, and place 4 is past the four that exist.
    const Case cases[] = {
        {"highest HP, the later on a tie", 7, 0, 0,
         [](CandidateScene& s) {
             s.c[0]->Status.m_nHP = 80;
             s.c[1]->Status.m_nHP = 90;
             s.c[2]->Status.m_nHP = 90;
             s.c[3]->Status.m_nHP = 50;
         },
         2},
        {"lowest AT, the later on a tie", 8, 0, 0,
         [](CandidateScene& s) {
             // All four get the same high value first, so that only the two lowered below can be
             // the lowest.
             for (SBtObjWork* p : s.c)
                 p->dwAt = 500;
             s.c[0]->dwAt = 100;
             s.c[1]->dwAt = 100;
         },
         1},
        {"highest AT", 9, 0, 0, [](CandidateScene& s) { s.c[2]->dwAt = 900; }, 2},
        {"highest CP, the later on a tie", 15, 0, 0,
         [](CandidateScene& s) {
             s.c[0]->Status.m_wCP = 40;
             s.c[3]->Status.m_wCP = 40;
         },
         3},
        {"the most damaged, full HP skipped", 6, 0, 0,
         [](CandidateScene& s) {
             s.c[1]->Status.m_nHP = 50;
             s.c[2]->Status.m_nHP = 25;
         },
         2},
        {"all at full HP: nobody", 6, 0, 0, [](CandidateScene&) {}, BT_NONE},
        {"a place in the list that is hurt", 6, 1, 3, [](CandidateScene& s) { s.c[3]->Status.m_nHP = 1; }, 3},
        {"a place past the list", 6, 1, 4, [](CandidateScene&) {}, BT_NONE},
        {"the last one down", 12, 0, 0,
         [](CandidateScene& s) {
             SetCondition(s.c[0], COND_KO, 0, 0);
             SetCondition(s.c[2], COND_KO, 0, 0);
         },
         2},
        {"the last one with a condition", 13, COND_SLEEP, 0,
         [](CandidateScene& s) { SetCondition(s.c[1], COND_SLEEP, 3, 0); }, 1},
        {"most targets, the earlier on a tie", 11, 0, 0, [](CandidateScene&) {}, 0},
        {"the remembered target", 1, 0, 0, [](CandidateScene&) { g_BtObjWork[8].wTarget2 = 3; }, 3},
        {"a remembered target not listed", 1, 0, 0, [](CandidateScene&) { g_BtObjWork[8].wTarget2 = 9; },
         BT_NONE},
        {"nearest among kind byte 1", 5, 0, 0, [](CandidateScene& s) { s.c[0]->byStatusKind = 1; }, 0},
        {"an unknown kind", 17, 0, 0, [](CandidateScene&) {}, BT_NONE},
    };
    // The row for kind 5 gives only object 0 the kind byte 1. Object 2 is nearer, so the answer 0
    // proves that the byte filters before the distance is compared.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CandidateScene s;
        k.setup(s);
        EXPECT_EQ(g_Battle.PickTargetByRule(&g_BtObjWork[8], k.kind, k.p1, k.p2), k.want);
    }
}

TEST(EnemyAiTargetKind, EmptyListGivesNobodyAndRulesFail)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 8, 8);
    o.wUseMagic = aitest::kMelee;
    // The count alone makes the list empty; pointers left in the array must not be read.
    g_Battle.m_sCandidateCount = 0;
    for (int k = 0; k <= 16; ++k)
        EXPECT_EQ(g_Battle.PickTargetByRule(&o, k, 0, 0), BT_NONE) << k;
    // These rules depend on a candidate, so with none the decision has to report failure and not
    // leave an action without a target.
    for (int rule : {0, 1, 2, 5, 6, 8, 9, 16}) {
        SBtActionEntry e = MakeAiEntry(Entry(1, 0, aitest::kMelee, rule));
        EXPECT_FALSE(g_Battle.DecideActionTarget(&o, static_cast<BYTE>(rule), aitest::kMelee, BTC_ATTACK, &e))
            << rule;
    }
}

TEST(EnemyAiTargetRule, CellRules)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 1, 1);
    // Object 0 is one cell from the centre, and object 1 is one cell from the actor. A search
    // around the actor instead of the centre would therefore find object 1.
    s.Party(0, 8, 9);
    s.Party(1, 2, 1);
    o.wActType = BTC_ARTS;
    // The centre rule looks around (8, 8) wherever the actor stands.
    ASSERT_TRUE(g_Battle.DecideActionTarget(&o, 18, aitest::kCircle, BTC_ARTS, nullptr));
    ASSERT_EQ(o.byTargetNum, 1);
    EXPECT_EQ(o.wTarget[0], 0);
    // A fixed cell: inside the grid it is used, outside there is no target.
    testkit::AiEntry fixed = Entry(1, 0, aitest::kCircle, 27);
    // data2 and data3 are the x and z of the fixed cell. Cell (2, 2) is one away from object 1 at
    // (2, 1).
    fixed.data2 = 2;
    fixed.data3 = 2;
    SBtActionEntry e = MakeAiEntry(fixed);
    ASSERT_TRUE(g_Battle.DecideActionTarget(&o, 27, aitest::kCircle, BTC_ARTS, &e));
    EXPECT_EQ(o.sTargetX, 2);
    EXPECT_EQ(o.wTarget[0], 1);
    // One value too large for each coordinate in turn. 0xFFFFFFFF is outside the grid whether it
    // is read as a huge number or as -1.
    for (auto [x, z] : {std::pair<uint32_t, uint32_t>{17, 2}, {2, 0xFFFFFFFF}}) {
        fixed.data2 = x;
        fixed.data3 = z;
        // MakeAiEntry has already built e from the old values, so a change to fixed counts only
        // after it is built again.
        e = MakeAiEntry(fixed);
        EXPECT_FALSE(g_Battle.DecideActionTarget(&o, 27, aitest::kCircle, BTC_ARTS, &e));
    }
    // Self.
    ASSERT_TRUE(g_Battle.DecideActionTarget(&o, 12, aitest::kCircle, BTC_ARTS, nullptr));
    // The actor is object 8 at x 1, and both the target and the cell come from itself.
    EXPECT_EQ(o.wTarget[0], 8);
    EXPECT_EQ(o.sTargetX, 1);
    // Rules past the table fail, 255 keeps everything.
    EXPECT_FALSE(g_Battle.DecideActionTarget(&o, 28, aitest::kCircle, BTC_ARTS, nullptr));
    EXPECT_TRUE(g_Battle.DecideActionTarget(&o, 255, aitest::kCircle, BTC_ARTS, nullptr));
    // No target at all for an action without one.
    ASSERT_TRUE(g_Battle.DecideActionTarget(&o, 0, aitest::kNoTarget, BTC_ARTS, nullptr));
    // Earlier calls left a target in the object, so a decision without one has to clear both the
    // count and the first place.
    EXPECT_EQ(o.byTargetNum, 0);
    EXPECT_EQ(o.wTarget[0], BT_NONE);
}

TEST(EnemyAiTargetRule, GroupTargetIsSharedByTheSameKind)
{
    AiScene s;
    SBtObjWork& a = s.Enemy(8, 8, 8);
    SBtObjWork& b = s.Enemy(9, 9, 9);
    // The equal status id is what makes the two enemies one group; their object numbers play no
    // part in it.
    a.dwStatusId = b.dwStatusId = 0x300100;
    s.Party(0, 2, 2);
    s.Party(1, 14, 14);
    // Only the other enemy remembers a target, so b has to look through its group to find it.
    a.wTarget2 = 1;
    b.wActType = BTC_ATTACK;
    MakeObjDistanceTable(&b, true, true, true);
    ASSERT_TRUE(g_Battle.DecideActionTarget(&b, 1, aitest::kMelee, BTC_ATTACK, nullptr));
    EXPECT_EQ(b.wTarget[0], 1);
    // A group target that is no candidate any more is forgotten.
    a.wTarget2 = 5;
    ASSERT_TRUE(g_Battle.DecideActionTarget(&b, 1, aitest::kMelee, BTC_ATTACK, nullptr));
    // Object 5 was never placed. The stale number is cleared in the enemy that held it, and b
    // stores its own new choice so that the group can share that one.
    EXPECT_EQ(a.wTarget2, BT_NONE);
    EXPECT_EQ(b.wTarget2, b.wTarget[0]);
}

TEST(EnemyAiArea, MoreTargetsWinAndTheJitterStaysSmall)
{
    // The score of a cell contains a random part, so the rule has to hold for several seeds and
    // not for one lucky draw.
    for (DWORD seed : {1u, 2u, 3u, 99u, 12345u}) {
        SCOPED_TRACE(seed);
        AiScene s;
        SBtObjWork& o = s.Enemy(8, 16, 16);
        o.wActType = BTC_ARTS;
        o.wUseMagic = aitest::kCircle;
        // Two targets side by side near (2, 2) and two far apart near (12, 12).
        s.Party(0, 2, 2);
        s.Party(1, 3, 2);
        s.Party(2, 11, 12);
        s.Party(3, 12, 13);
        // Only the cells added below compete, whatever an earlier search left in the list.
        g_Battle.ClearRangeCells();
        g_Battle.AddRangeCell(2, 2);
        g_Battle.AddRangeCell(12, 12);
        g_Battle.AddRangeCell(8, 8);
        SeedRandom(seed);
        g_Battle.PickAreaTarget(&o);
        // (12, 12) sums two distances of 1; (2, 2) sums 0 and 1: the jitter
        // of one extra target (below 7) may pick either, never (8, 8).
        EXPECT_TRUE((o.sTargetX == 2 && o.sTargetZ == 2) || (o.sTargetX == 12 && o.sTargetZ == 12));
        EXPECT_EQ(o.byTargetNum, 2);
        // A third target near (12, 12) wins whatever the draw.
        s.Party(4, 12, 11);
        // The same seed repeats the same draws, so the added third target is the only difference
        // from the first pick.
        SeedRandom(seed);
        g_Battle.PickAreaTarget(&o);
        EXPECT_EQ(o.sTargetX, 12);
        EXPECT_EQ(o.byTargetNum, 3);
    }
}

TEST(EnemyAiArea, FarCellLosesToTheJitterBound)
{
    // Two cells with two targets each: one sums 0 + 1, the other 8 + 7. The
    // jitter of one extra target stays below 20/3, so the near one wins for
    // every seed.
    for (DWORD seed = 1; seed < 40; ++seed) {
        AiScene s;
        SBtObjWork& o = s.Enemy(8, 16, 0);
        o.wActType = BTC_ARTS;
        // The wide area lets the cell at (10, 2) reach the target 8 away as well. With a smaller
        // one it would lose by its number of targets and the distance part of the score would not
        // be tested.
        o.wUseMagic = aitest::kWideCircle;
        s.Party(0, 2, 2);
        s.Party(1, 3, 2);
        g_Battle.ClearRangeCells();
        g_Battle.AddRangeCell(2, 2);
        // The distance sums are 1 and 15, a gap of 14, while the jitter stays below about 6.7. No
        // draw can close that gap.
        g_Battle.AddRangeCell(10, 2);
        SeedRandom(seed);
        g_Battle.PickAreaTarget(&o);
        EXPECT_EQ(o.sTargetX, 2) << seed;
    }
}

// ---- after a hit ----

TEST(EnemyAiReaction, ZBreakOnlyFromBarSlotThree)
{
    // The slot is the enemy's place in the turn order bar. Slots 0 to 2 are refused, 3 and 4
    // reserve a Z-Break.
    for (int slot : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(slot);
        AiScene s;
        s.slot = slot;
        SBtObjWork& o = s.Enemy(8, 8, 8);
        o.dwAt = 400;
        // The entry stands at index 2 of its table, so the index stored with the reservation can
        // be told from a default of 0.
        o.ZCraftUse[2] = MakeAiEntry(Entry(0x20, 100, 42));
        const bool bWant = slot >= 3;
        EXPECT_EQ(g_Battle.CheckDamageReaction(&o), bWant);
        // The reservation is kept per object number, and the enemy is object 8.
        EXPECT_EQ(g_Battle.m_byZBreakReserve[8], bWant ? 1 : 0);
        EXPECT_EQ(s.zbreaks.size(), bWant ? 1u : 0u);
        if (bWant) {
            // The AT drops from 400 to 0, so the enemy's turn comes up at once.
            EXPECT_EQ(o.dwAt, 0u);
            EXPECT_EQ(o.wTableIndex, 2);
            EXPECT_EQ(g_Battle.m_bySlowState, 1);
            // A reserved Z-Break is carried out at the inserted turn.
            ASSERT_TRUE(EnemyThinkZBreak(&o));
            EXPECT_EQ(o.wActNo, ACT_ZCRAFT_RUN);
            // A second hit reserves nothing more.
            EXPECT_FALSE(g_Battle.CheckDamageReaction(&o));
        }
    }
}

// Each row spoils one condition of an enemy that has a Z-Break entry which always passes its
// chance.
TEST(EnemyAiReaction, ReservationNeedsAnEnemyThatIsNotCasting)
{
    struct Case {
        const char* name;
        std::function<void(SBtObjWork&)> change;
    } const cases[] = {
        {"casting", [](SBtObjWork& o) { o.wActNo = ACT_CRAFT_CAST; }},
        {"pillar boss", [](SBtObjWork& o) { o.wAiType = 19; }},
        {"asleep", [](SBtObjWork& o) { SetCondition(&o, COND_SLEEP, 3, 0); }},
        {"absent", [](SBtObjWork& o) { o.wFlags |= BTF_ABSENT; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene s;
        SBtObjWork& o = s.Enemy(8, 8, 8);
        o.ZCraftUse[0] = MakeAiEntry(Entry(0x20, 100, 42));
        // The change comes last, so nothing in the preparation of the scene can undo it.
        c.change(o);
        EXPECT_FALSE(g_Battle.CheckDamageReaction(&o));
        EXPECT_EQ(g_Battle.m_byZBreakReserve[8], 0);
    }
}

TEST(EnemyAiReaction, LowHpReactionFiresOnce)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 8, 8);
    // The chance is 0 and the reaction still fires: kind 22 depends on the HP share alone, here 50
    // percent of 100.
    testkit::AiEntry x = Entry(22, 0, aitest::kNoTarget);
    x.data0 = 50;
    x.actScript = 9;
    o.MagicUse[3] = MakeAiEntry(x);
    o.Status.m_nMaxHP = 100;
    o.Status.m_nHP = 50;
    EXPECT_FALSE(g_Battle.CheckDamageReaction(&o));  // strictly below
    o.Status.m_nHP = 49;
    EventByte(&o, 0) = EVT_HIT;
    ASSERT_TRUE(g_Battle.CheckDamageReaction(&o));
    // The entry stands in the arts table but runs as a craft without a cast. No table index is
    // kept, so nothing later takes it for a normal table action.
    EXPECT_EQ(o.wActType, BTC_CRAFT);
    EXPECT_EQ(o.wActNo, ACT_CRAFT_RUN);
    EXPECT_EQ(o.wTableIndex, AI_TABLE_NONE);
    EXPECT_EQ(o.byActScp, 9);
    // Clearing the trigger in the object's own table is what makes the reaction happen once. The
    // HP is still 49 at the last call, which nevertheless finds nothing to fire.
    EXPECT_EQ(AiTrigger(&o.MagicUse[3]), 0);
    EXPECT_EQ(EventByte(&o, 1), EVT_HIT);  // the history moved on
    EXPECT_FALSE(g_Battle.CheckDamageReaction(&o));
}

TEST(EnemyAiReaction, HitAndMarkReactions)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 8, 8);
    // Kind 29 looks for a hit in the byte of the current turn, so the same entry is refused before
    // the byte is set and fires after it.
    o.MagicUse[0] = MakeAiEntry(Entry(29, 0, aitest::kNoTarget));
    EXPECT_FALSE(g_Battle.CheckDamageReaction(&o));
    EventByte(&o, 0) = EVT_HIT;
    EXPECT_TRUE(g_Battle.CheckDamageReaction(&o));
    AiScene t;
    SBtObjWork& p = t.Enemy(9, 8, 8);
    p.MagicUse[0] = MakeAiEntry(Entry(30, 0, aitest::kNoTarget));
    // Kind 30 needs no hit. What it leaves behind is the turn mark in the object's flags.
    EXPECT_TRUE(g_Battle.CheckDamageReaction(&p));
    EXPECT_TRUE(p.wFlags & BTF_TURN_MARK);
}

// ---- charmed turns, casts, waits ----

TEST(EnemyAiForced, FallsBackToMoving)
{
    {
        // Nobody to attack anywhere: it stays on its own cell.
        AiScene s;
        SBtObjWork& o = s.Enemy(8, 5, 6);
        o.AttackEntry = MakeAiEntry(Entry(1, 0, aitest::kMelee, 0));
        SeedRandom(4);
        // A forced turn draws at random between attacking and walking, so several draws are made
        // to see both branches end in a move.
        for (int i = 0; i < 8; ++i) {
            g_Battle.EnemyForcedAttack(&o);
            EXPECT_EQ(o.wActType, BTC_MOVE);
            EXPECT_EQ(o.wActNo, ACT_MOVE);
            if (o.vGoal.x == 5.0f && o.vGoal.z == 6.0f)
                continue;
            // The non-attacking fifth of the draws walks to any reachable cell.
            EXPECT_TRUE(g_Battle.CanReachCell(&o, static_cast<int>(o.vGoal.x), static_cast<int>(o.vGoal.z)));
        }
    }
    {
        // Without an attack entry it never attacks, even next to a target.
        AiScene s;
        SBtObjWork& o = s.Enemy(8, 5, 5);
        s.Party(0, 6, 5);
        // No seed is set, because the result may not depend on the draw.
        for (int i = 0; i < 5; ++i) {
            g_Battle.EnemyForcedAttack(&o);
            EXPECT_EQ(o.wActNo, ACT_MOVE);
        }
    }
    {
        // Charmed: its own side first.
        AiScene s;
        SBtObjWork& o = s.Enemy(8, 5, 5);
        o.AttackEntry = MakeAiEntry(Entry(1, 0, aitest::kMelee, 0));
        // Object 9 and party member 0 both stand one cell from the actor, on opposite sides.
        // Distance cannot decide, so the choice shows which side is preferred.
        s.Enemy(9, 6, 5);
        s.Party(0, 4, 5);
        // Some draws walk instead, so attacks are counted and the target is checked only when
        // there is one.
        int attacks = 0;
        for (int i = 0; i < 20; ++i) {
            g_Battle.EnemyForcedAttack(&o);
            if (o.wActNo == ACT_ATTACK) {
                ++attacks;
                EXPECT_EQ(o.wTarget[0], 9);
                EXPECT_EQ(o.byTargetNum, 1);
            }
        }
        // Without this the loop could pass with no attack made and no target checked.
        EXPECT_GT(attacks, 0);
    }
}

TEST(EnemyAiTurn, CastsWaitsAndIdles)
{
    AiScene s;
    SBtObjWork& o = s.Enemy(8, 5, 5);
    // Only the two cast states move on to their run states. A state that is no cast, such as the
    // attack, is left alone.
    struct Case {
        WORD from, to;
    } const cases[] = {{ACT_CRAFT_CAST, ACT_CRAFT_RUN}, {ACT_ARTS_CAST, ACT_ARTS_RUN}, {ACT_ATTACK, ACT_ATTACK}};
    for (const Case& c : cases) {
        o.wActNo = c.from;
        g_Battle.EnemyContinueCast(&o);
        EXPECT_EQ(o.wActNo, c.to);
    }
    g_Battle.EnemyWaitTurn(&o);
    EXPECT_EQ(o.wActType, BTC_WAIT);
    EXPECT_EQ(o.wUseMagic, BT_MAGIC_WAIT);
    EXPECT_EQ(o.wActNo, ACT_AI_IDLE);
    g_Battle.EnemyIdle(&o);
    EXPECT_EQ(o.wActType, BTC_MOVE_LIKE);
    // The wait before left BT_MAGIC_WAIT in this field, so idling has to clear it.
    EXPECT_EQ(o.wUseMagic, 0);
    // No behaviour for the type: the action stays as it was.
    o.wAiType = 7;
    // An arbitrary state set beforehand, so that any write by EnemyThink would be seen.
    o.wActNo = 5;
    EnemyThink(&o);
    EXPECT_EQ(o.wActNo, 5);
}

TEST(EnemyAiHistory, ShiftsOneTurn)
{
    SBtObjWork o{};
    // The bytes become 1 to 8. After the shift byte 0 is empty, byte 1 holds the old 1 and byte 7
    // the old 7; the oldest value, 8, drops out.
    for (int k = 0; k < 8; ++k)
        EventByte(&o, k) = static_cast<BYTE>(k + 1);
    ShiftEventHistory(&o);
    EXPECT_EQ(EventByte(&o, 0), 0);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(EventByte(&o, k), k);
}

} // namespace
