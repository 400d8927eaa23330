/*
 * Exercises the effect records that heal, hurt or start visual effects around the party on a field
 * map. A test writes a record, places the members, and then drives it by hand: ApplyFieldEffects
 * for heal and damage records, RerollFieldEffects and StepFieldEffects for spawning ones. The
 * results are read back from the global character status, the actors' wait fields and the effect
 * works started from two test effects. A touched member then waits before it can be touched again,
 * so the tests clear the waits wherever a second application has to count. Records, placements and
 * effect slots are globals, which the fixture sets up and empties around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/frame_util.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/party.h"
#include "script/party_effects.h"
#include "script/script_tables.h"
#include "effect_fixture.h"

using namespace scripttest;

namespace {

class PartyEffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Item 116 is the one the guard cases below put into equipment slot 3.
        tables.Items({{116, 13, 1}});
        ClearGameState({0, 1, 2});
        for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
            ResetActor(i);
        PlacePartyActors();
        // Round figures for the percentages: 10 % of 850 HP is 85, so one heal takes 100 to 185,
        // and 10 % of the CP cap of 200 is 20.
        for (int c = 0; c < 3; ++c) {
            SChrStatus& s = g_GameState.m_ChrStatus[c];
            s.m_nMaxHP = 850, s.m_nHP = 100, s.m_wCPMax = 200;
            g_GameState.m_wEquip[c][0] = ITEM_EMPTY_WEAPON;
        }
        InitFieldEffects();
        ResetEffectWorks();
        // The hit flash and map placement 3 play real effect data.
        g_EffectSlot[EFFECT_SLOT_FIELD_DAMAGE] = hitFlash.Get();
        // Only entry 3 is filled, at (1.5, 2.5, 3.5) with scale 2, but the count has to be 4 for
        // that index to lie within the list.
        ClearMapEffectList();
        SMapEffect& m = g_MapEffect[3];
        m.m_pData = spawned.Get();
        for (int k = 0; k < 3; ++k)
            m.m_fPos[k] = 1.5f + k, m.m_fScale[k] = 2;
        g_nMapEffectCount = 4;
    }
    void TearDown() override
    {
        // The slot and the placement hold pointers to effects owned by the fixture, which is
        // destroyed after TearDown, so both are emptied here while the effects still exist.
        ClearFieldEffects();
        ResetEffectWorks();
        g_EffectSlot[EFFECT_SLOT_FIELD_DAMAGE] = nullptr;
        ClearMapEffectList();
        g_nMapEffectCount = 0;
    }

    // Takes a position in the party, not a character number; the two agree here because the party
    // is 0, 1, 2.
    void Stand(int pos, float x, float y, float z)
    {
        float* p = g_GameState.m_FieldChr[pos].m_vPos;
        p[0] = x, p[1] = y, p[2] = z;
    }
    // The field loop's count-down of the effect waits.
    void EndWaits()
    {
        for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
            g_GameState.m_FieldActor[i].m_byEffectWait = 0;
    }
    SChrStatus& S(int c) { return g_GameState.m_ChrStatus[c]; }

    TableSet tables;
    TestEffect hitFlash, spawned;
};

} // namespace

// Each case overwrites record 5 and tries one point against one shape. For the cylinder, d is the
// radius and e the height: the rim at distance 2 still counts, (1.5, 1.5) is about 2.12 away and
// does not, and y runs from 0 up to but not including 3. Boxes likewise include their lower faces
// and exclude the upper ones, and accept their corners in either order.
TEST_F(PartyEffectTest, AreasShapesAndEdges)
{
    struct Case {
        const char* what;
        int shape;
        float a, b, c, d, e, f;
        float x, y, z;
        bool hit;
    } cases[] = {
        {"cylinder inside", 1, 0, 0, 0, 2, 3, 0, 1, 1, 1, true},
        {"cylinder rim", 1, 0, 0, 0, 2, 3, 0, 2, 0, 0, true},
        {"cylinder outside", 1, 0, 0, 0, 2, 3, 0, 1.5f, 0, 1.5f, false},
        {"cylinder top is open", 1, 0, 0, 0, 2, 3, 0, 0, 3, 0, false},
        {"cylinder below", 1, 0, 0, 0, 2, 3, 0, 0, -0.1f, 0, false},
        {"box inside", 2, 0, 0, 0, 4, 4, 4, 1, 1, 1, true},
        {"box lower corner", 2, 0, 0, 0, 4, 4, 4, 0, 0, 0, true},
        {"box upper face is open", 2, 0, 0, 0, 4, 4, 4, 4, 1, 1, false},
        {"box given swapped", 2, 4, 4, 4, 0, 0, 0, 1, 1, 1, true},
        {"unknown shape is a box", 9, 4, 0, 4, 0, 4, 0, 1, 1, 1, true},
        {"below a height", 3, -2, 0, 0, 0, 0, 0, 50, -2, 50, true},
        {"above the height", 3, -2, 0, 0, 0, 0, 0, 0, -1.9f, 0, false},
        {"no shape", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        S(0).m_nHP = 100;
        EndWaits();
        Stand(0, c.x, c.y, c.z);
        // The other two members stand outside all the shapes in the table, leaving member 0 as the
        // only one that can be healed.
        Stand(1, 99, 99, 99);
        Stand(2, 99, 99, 99);
        ASSERT_TRUE(AddFieldEffect(5, FIELD_EFFECT_HEAL, FIELD_EFFECT_ACTIVE, 10, 0, c.shape, c.a, c.b, c.c, c.d, c.e, c.f));
        ApplyFieldEffects(16);
        EXPECT_EQ(S(0).m_nHP, c.hit ? 185 : 100) << c.what;
    }
    // Index 32 is past the last record, so the add is refused.
    EXPECT_FALSE(AddFieldEffect(32, FIELD_EFFECT_HEAL, 2, 10, 0, 1, 0, 0, 0, 1, 1, 0));
    // Inactive records are left alone.
    ClearFieldEffects();
    // A height of 100 covers everyone, so only the cleared active flag can keep the HP at 100.
    AddFieldEffect(0, FIELD_EFFECT_HEAL, 0, 10, 0, 3, 100, 0, 0, 0, 0, 0);
    EndWaits();
    ApplyFieldEffects(16);
    EXPECT_EQ(S(0).m_nHP, 100);
    // The second argument picks the operation: 0 sets flag bits, 1 clears them, and 2, used
    // further down, writes a numbered field. No EndWaits is needed before the next application,
    // since an inactive record starts no wait.
    ModifyFieldEffect(0, 0, FIELD_EFFECT_ACTIVE, 0);
    ApplyFieldEffects(16);
    EXPECT_EQ(S(0).m_nHP, 185);
    ModifyFieldEffect(0, 1, FIELD_EFFECT_ACTIVE, 0);
    // Without this the unchanged HP could come from the wait left by the last heal instead of from
    // the cleared flag.
    EndWaits();
    ApplyFieldEffects(16);
    EXPECT_EQ(S(0).m_nHP, 185);
}

// Heal amounts are percentages of the maximum, while damage amounts are plain HP: 3 takes 50 to
// 47. Damage stops at 1 HP and so cannot bring a member down.
TEST_F(PartyEffectTest, HealsAndDamages)
{
    AddFieldEffect(0, FIELD_EFFECT_HEAL, FIELD_EFFECT_ACTIVE, 10, 0, 3, 100, 0, 0, 0, 0, 0);
    ApplyFieldEffects(16);
    // 10 % of 850 and of the CP cap, for every battle member.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(S(c).m_nHP, 185) << c;
        EXPECT_EQ(S(c).m_wCP, 20) << c;
    }
    const SFieldActor& a = g_GameState.m_FieldActor[1];
    // The heal itself starts the wait, 500 ms long, which is why the second application right
    // after it changes nothing.
    EXPECT_EQ(a.m_byEffectWait, 1);
    EXPECT_EQ(a.m_dwEffectWaitTime, 500u);
    EXPECT_EQ(a.m_byHold, 255);
    ApplyFieldEffects(16);  // waiting
    EXPECT_EQ(S(0).m_nHP, 185);
    // A member who is down is not healed.
    EndWaits();
    S(2).m_dwCondition = CONDITION_DOWN;
    S(2).m_nHP = 0;
    ApplyFieldEffects(16);
    EXPECT_EQ(S(2).m_nHP, 0);
    // Member 0 gains a second 85, from 185 to 270, which shows that the pass did run while member
    // 2 was left out.
    EXPECT_EQ(S(0).m_nHP, 270);

    struct Case {
        const char* what;
        int amount, shape, hp;
        bool guard;
        int expHP;
    } cases[] = {
        {"floor", 3, 3, 50, false, 47},
        {"floor with the guard item", 3, 3, 50, true, 49},  // 0.75 rounds down, raised to 1
        {"guard only counts below a height", 8, 2, 50, true, 42},
        {"never below 1", 100, 3, 50, false, 1},
        {"at 1 stays 1", 5, 3, 1, false, 1},
    };
    for (const Case& c : cases) {
        ClearFieldEffects();
        EndWaits();
        // The same six numbers serve both shapes: shape 3 reads the first as a height of 100, and
        // shape 2 takes them as a box from -100 to 100 with its corners swapped.
        AddFieldEffect(3, FIELD_EFFECT_DAMAGE, FIELD_EFFECT_ACTIVE, c.amount, 0, c.shape, 100, 100, 100, -100, -100,
                       -100);
        S(0).m_nHP = c.hp;
        g_GameState.m_wEquip[0][3] = c.guard ? 116 : 0;
        // Drops the flashes of the previous case, which would otherwise be counted again below.
        ResetEffectWorks();
        Stand(0, 2, 0.5f, 3);
        Stand(1, -4, 0.5f, 6);
        ApplyFieldEffects(16);
        EXPECT_EQ(S(0).m_nHP, c.expHP) << c.what;
        // A hit flash on members 0 and 1 (member 2 is down), 1.0 above the feet.
        const auto flashes = hitFlash.Works();
        // The flash plays for each standing member hit, even in the last case, where the HP is
        // already 1 and does not fall.
        ASSERT_EQ(flashes.size(), 2u) << c.what;
        EXPECT_EQ(flashes[0]->m_pAttachChr, &g_GameState.m_FieldChr[0]);
        EXPECT_EQ(flashes[1]->m_pAttachChr, &g_GameState.m_FieldChr[1]);
        EXPECT_FLOAT_EQ(flashes[0]->m_vPos.x, 2.0f);
        EXPECT_FLOAT_EQ(flashes[0]->m_vPos.y, 1.5f);
        EXPECT_FLOAT_EQ(flashes[1]->m_vPos.z, 6.0f);
    }
    // A member who is down stays down on a damage floor.
    EXPECT_EQ(S(2).m_nHP, 0);
    EXPECT_TRUE(IsChrDown(S(2)));
}

// A spawned map effect that hurts the party takes the record's amount from
// the members within its reach, through the hooks the engine installs.
TEST_F(PartyEffectTest, SpawnedEffectsHurtThePartyWithTheirAmount)
{
    testkit::EffPartDesc part = TestEffect::Part(1000);
    part.flags = EFP_PARTY_DAMAGE;
    part.radius = 2;
    TestEffect hurting(part);
    g_MapEffect[3].m_pData = hurting.Get();
    InstallFieldEffectHooks();
    Stand(0, 1.5f, 2.5f, 3.5f);  // on the placement
    Stand(1, 50, 0, 50);
    Stand(2, 50, 0, 50);
    AddFieldEffect(2, FIELD_EFFECT_SPAWN, 0x01, 7, 3, 0, 0, 0, 0, 0, 0, 0);
    // Fields 2 and 3 are the shortest and longest interval. With both at 10 the random part is
    // zero, so a single 10 ms step is certain to start the effect.
    ModifyFieldEffect(2, 2, 2, 10);
    ModifyFieldEffect(2, 2, 3, 10);
    RerollFieldEffects();
    StepFieldEffects(10);
    ASSERT_EQ(hurting.Works().size(), 1u);
    UpdateEffects(16);
    // Only member 0 is within the radius of 2, and loses the record's 7 HP. The effect takes no HP
    // when it starts; UpdateEffects has to run first.
    EXPECT_EQ(S(0).m_nHP, 93);
    EXPECT_EQ(S(1).m_nHP, 100);
    EXPECT_EQ(S(2).m_nHP, 100);
    EXPECT_EQ(hitFlash.Works().size(), 1u);
    // TearDown does not touch these hooks, so they are emptied here to keep them out of later
    // tests.
    g_EffectHooks = SEffectHooks{};
}

TEST_F(PartyEffectTest, SpawnIntervals)
{
    // A fixed seed makes the spread checks at the end repeatable.
    SeedRandom(1234);
    AddFieldEffect(7, FIELD_EFFECT_SPAWN, 0x01, 42, 3, 0, 0, 0, 0, 0, 0, 0);
    ModifyFieldEffect(7, 2, 2, 1000);
    ModifyFieldEffect(7, 2, 3, 3000);
    ModifyFieldEffect(7, 2, 9, 5);  // no such field
    EXPECT_EQ(g_FieldEffects[7].m_wMinMs, 1000);
    EXPECT_EQ(g_FieldEffects[7].m_wMaxMs, 3000);
    RerollFieldEffects();
    // Between spawns: 1,000 + (Random mod 100) x 2,000 / 100 ms, stepped
    // in 10 ms frames.
    std::vector<int> intervals;
    int nSince = 0;
    // The random factor runs from 0 to 99, so the longest interval is 1000 + 99 x 20 = 2980 ms,
    // not the 3000 given as the maximum.
    const int nFirst = static_cast<int>(g_FieldEffects[7].m_fCountdown);
    EXPECT_GE(nFirst, 1000);
    EXPECT_LE(nFirst, 2980);
    while (intervals.size() < 200) {
        StepFieldEffects(10);
        nSince += 10;
        const auto works = spawned.Works();
        ASSERT_LE(works.size(), 1u);
        if (!works.empty()) {
            // Placement 3's effect at its position and scale, with the
            // record's amount.
            EXPECT_FLOAT_EQ(works[0]->m_vPos.x, 1.5f);
            EXPECT_FLOAT_EQ(works[0]->m_vPos.z, 3.5f);
            EXPECT_FLOAT_EQ(works[0]->m_vScale.y, 2.0f);
            EXPECT_EQ(works[0]->m_wDamage, 42);
            intervals.push_back(nSince);
            nSince = 0;
            // Removing the finished spawn lets the next one be recognised as the only work
            // present.
            ResetEffectWorks();
        }
    }
    // Starts at the second interval; the first countdown was checked before the loop.
    for (size_t i = 1; i < intervals.size(); ++i) {
        EXPECT_GE(intervals[i], 1000);
        EXPECT_LE(intervals[i], 2980);
    }
    int nMin = 99999, nMax = 0;
    for (int v : intervals)
        nMin = std::min(nMin, v), nMax = std::max(nMax, v);
    // With steps of 20 ms, these limits need at least one factor below 15 and one above 85, so a
    // constant interval within the range would fail.
    EXPECT_LT(nMin, 1300);
    EXPECT_GT(nMax, 2700);
    // A placement past the map's list starts nothing.
    g_nMapEffectCount = 3;
    // 3000 ms is longer than the longest interval, so the countdown is sure to run out at least
    // once here.
    for (int t = 0; t < 3000; t += 10)
        StepFieldEffects(10);
    EXPECT_TRUE(spawned.Works().empty());
    // Spawns are not applied to members, active or not.
    ModifyFieldEffect(7, 0, FIELD_EFFECT_ACTIVE, 0);
    const int nHP = S(0).m_nHP;
    ApplyFieldEffects(16);
    EXPECT_EQ(S(0).m_nHP, nHP);
}
